#include "streaming.h"
#include "../app/state.h"
#include "../resources/resource.h"

#include <windows.h>
#include <string.h>

void PollStreaming(void)
{
    if (unitHandle == 0 || streaming == 0)
        return;
    /* The tick that sees readiness fetches nothing; fetching starts on the
       next one. */
    if (dataReady == 0) {
        dataReady = qelvix_ready(unitHandle);
        return;
    }
    qelvix_get_streaming_last_values(unitHandle, OverviewCallback);
    /* Posted, not sent: the Stop runs after this tick has returned. */
    if (autoStopReached != 0)
        PostMessageA(hWndMain, WM_COMMAND, MAKEWPARAM(IDM_STOP, 0), 0);
}

static void CountSamples(uint32_t nValues, int32_t triggeredAt, int16_t triggerFlag)
{
    /* With the trigger on, values before the trigger point are not counted. */
    if (AcquisitionSettings.TriggerSettings.Enabled == 0 || triggered != 0)
        samplesTaken += nValues;
    else if (triggerFlag != 0)
        samplesTaken += nValues - (uint32_t)triggeredAt;
}

void OverviewCallback(int16_t **overviewBuffers, int16_t overflowFlags,
                      int32_t triggeredAt, int16_t triggerFlag,
                      int16_t autoStopFlag, uint32_t nValues)
{
    uint32_t n = nValues;
    uint32_t freeRoom;
    int channel;
    int k;

    if (n != 0) {
        CountSamples(n, triggeredAt, triggerFlag);

        /* The first delivery that reports an overflow is the one kept. */
        if (overflow == 0)
            overflow = overflowFlags;

        if (n > DISPLAY_POINTS)
            n = DISPLAY_POINTS;

        freeRoom = DISPLAY_POINTS - displayCount;
        displayCount = displayCount + n < DISPLAY_POINTS ? displayCount + n : DISPLAY_POINTS;

        if (displayCount == DISPLAY_POINTS) {
            uint32_t shift = n - freeRoom;

            if (triggered != 0)
                triggerAt -= (int32_t)shift;
            /* memmove: the ranges overlap with the destination lower, and it
               gives what a point-by-point ascending copy would. */
            for (channel = 0; channel < CHANNEL_COUNT; channel++) {
                if (AcquisitionSettings.ChannelSettings[channel].Enabled == 0)
                    continue;
                for (k = 2 * channel; k <= 2 * channel + 1; k++)
                    memmove(&displayBuffers[k][0], &displayBuffers[k][shift],
                            (DISPLAY_POINTS - shift) * sizeof(displayBuffers[k][0]));
            }
        }

        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            if (AcquisitionSettings.ChannelSettings[channel].Enabled == 0)
                continue;
            for (k = 2 * channel; k <= 2 * channel + 1; k++)
                memcpy(&displayBuffers[k][displayCount - n], overviewBuffers[k],
                       n * sizeof(displayBuffers[k][0]));
        }

        if (triggerFlag != 0) {
            triggerAt = (int32_t)displayCount - ((int32_t)n - triggeredAt);
            triggered = triggerFlag;
        }
        InvalidateRect(hWndMain, NULL, TRUE);
    }

    if (autoStopFlag != 0)
        autoStopReached = 1;
}
