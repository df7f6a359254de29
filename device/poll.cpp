#include "streaming.h"
#include "../app/state.h"
#include "../resources/resource.h"
#include "../record/record.h"
#include "../axes/axes.h"  /* axes hook: goes with the stream listeners */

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
    RecordFetchStarts();
    qelvix_get_streaming_last_values(unitHandle, OverviewCallback);
    /* Posted, not sent: the Stop runs after this tick has returned. */
    if (autoStopReached != 0)
        PostMessageA(hWndMain, WM_COMMAND, MAKEWPARAM(IDM_STOP, 0), 0);
}

/* With the trigger armed, values before the trigger point are not counted.
   The driver's index is held to the delivery: one from before it (a
   negative index after dropped deliveries) counts the whole delivery, one
   past it counts nothing. */
static void CountSamples(const ACQUISITION_SETTINGS *settings, uint32_t nValues,
                         int32_t triggeredAt, int16_t triggerFlag)
{
    if (!TriggerArmed(settings) || triggered != 0) {
        samplesTaken += nValues;
    } else if (triggerFlag != 0) {
        uint32_t before = 0;
        if (triggeredAt > 0)
            before = (uint32_t)triggeredAt < nValues ? (uint32_t)triggeredAt : nValues;
        samplesTaken += nValues - before;
    }
}

/* Trigger positions are kept in 64 bits and held to the int32 range, so a
   wild index from the driver cannot overflow as the window scrolls. */
static int32_t ClampIndex(int64_t index)
{
    if (index > INT32_MAX)
        return INT32_MAX;
    if (index < INT32_MIN)
        return INT32_MIN;
    return (int32_t)index;
}

/* A driver that hands no array for an enabled channel leaves those points
   without data rather than showing what the window held before. */
static void CopyDelivered(int16_t *destination, const int16_t *values, uint32_t n)
{
    uint32_t i;

    if (values != NULL) {
        memcpy(destination, values, n * sizeof(*destination));
        return;
    }
    for (i = 0; i < n; i++)
        destination[i] = NO_DATA_VALUE;
}

void OverviewCallback(int16_t **overviewBuffers, int16_t overflowFlags,
                      int32_t triggeredAt, int16_t triggerFlag,
                      int16_t autoStopFlag, uint32_t nValues)
{
    /* The run's own settings: a dialog accepted during the run has already
       changed the record when its Stop fetches the last values. */
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    uint32_t n = nValues;
    uint32_t freeRoom;
    uint32_t skipped;
    int channel;
    int k;

    if (n != 0) {
        CountSamples(settings, n, triggeredAt, triggerFlag);

        /* The first delivery that reports an overflow is the one kept. */
        if (overflow == 0)
            overflow = overflowFlags;

        /* The plot ends with the newest value: of a delivery larger than
           the window only its last 1000 values are shown. */
        if (n > DISPLAY_POINTS)
            n = DISPLAY_POINTS;
        skipped = nValues - n;

        freeRoom = DISPLAY_POINTS - displayCount;
        displayCount = displayCount + n < DISPLAY_POINTS ? displayCount + n : DISPLAY_POINTS;

        if (displayCount == DISPLAY_POINTS) {
            uint32_t shift = n - freeRoom;

            /* The values left out of a large delivery scrolled by too. */
            if (triggered != 0)
                triggerAt = ClampIndex((int64_t)triggerAt - shift - skipped);
            /* memmove: the ranges overlap with the destination lower, and it
               gives what a point-by-point ascending copy would. */
            for (channel = 0; channel < CHANNEL_COUNT; channel++) {
                if (settings->ChannelSettings[channel].Enabled == 0)
                    continue;
                for (k = 2 * channel; k <= 2 * channel + 1; k++)
                    memmove(&displayBuffers[k][0], &displayBuffers[k][shift],
                            (DISPLAY_POINTS - shift) * sizeof(displayBuffers[k][0]));
            }
        }

        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            if (settings->ChannelSettings[channel].Enabled == 0)
                continue;
            for (k = 2 * channel; k <= 2 * channel + 1; k++)
                CopyDelivered(&displayBuffers[k][displayCount - n],
                              overviewBuffers && overviewBuffers[k] ? overviewBuffers[k] + skipped : NULL,
                              n);
        }

        if (triggerFlag != 0) {
            triggerAt = ClampIndex((int64_t)displayCount - ((int64_t)nValues - triggeredAt));
            triggered = triggerFlag;
        }
        InvalidateRect(hWndMain, NULL, TRUE);
    }
    RecordDelivery(overviewBuffers, nValues);
    AxesDelivery(overviewBuffers, overflowFlags, nValues);  /* axes hook: listener delivery */

    if (autoStopFlag != 0)
        autoStopReached = 1;
}
