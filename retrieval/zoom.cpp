#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

#include <math.h>
#include <string.h>

/* Every request asks for one display window's worth of points. */
#define RETRIEVE_POINTS 1000

/* Fetches 1000 points from startTime into the eight local retrieval
   buffers and, when any came, copies them into the display window for the
   run's enabled channels and hands on the driver's overflow and trigger
   answers. A request that brings nothing leaves the picture as it was. The
   display arrays hold 1000 values, so a driver that reports more than it
   was asked for cannot make the copy run past them. Returns the number of
   points copied, 0 when none came. */
static int32_t FetchWindow(const ACQUISITION_SETTINGS *settings, double *startTime,
                           int16_t *buffers, int32_t *triggerIndex, int16_t *triggeredFlag,
                           uint32_t samplesPerPoint)
{
    int16_t pbuffer_a_max[RETRIEVE_POINTS], pbuffer_a_min[RETRIEVE_POINTS];
    int16_t pbuffer_b_max[RETRIEVE_POINTS], pbuffer_b_min[RETRIEVE_POINTS];
    int16_t pbuffer_c_max[RETRIEVE_POINTS], pbuffer_c_min[RETRIEVE_POINTS];
    int16_t pbuffer_d_max[RETRIEVE_POINTS], pbuffer_d_min[RETRIEVE_POINTS];
    int16_t *const retrieved[DISPLAY_BUFFER_COUNT] = {
        pbuffer_a_max, pbuffer_a_min, pbuffer_b_max, pbuffer_b_min,
        pbuffer_c_max, pbuffer_c_min, pbuffer_d_max, pbuffer_d_min
    };
    int16_t overflowFlags = overflow;
    int32_t index = *triggerIndex;
    int16_t flag = *triggeredFlag;
    uint32_t count;
    int channel;

    count = qelvix_get_streaming_values(unitHandle, startTime,
                                        pbuffer_a_max, pbuffer_a_min, pbuffer_b_max, pbuffer_b_min,
                                        pbuffer_c_max, pbuffer_c_min, pbuffer_d_max, pbuffer_d_min,
                                        &overflowFlags, &index, &flag,
                                        RETRIEVE_POINTS, samplesPerPoint);
    if (count == 0)
        return 0;
    if (count > DISPLAY_POINTS)
        count = DISPLAY_POINTS;

    overflow = overflowFlags;
    *triggerIndex = index;
    *triggeredFlag = flag;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        int maxIndex = 2 * channel;
        int minIndex = 2 * channel + 1;

        if (!settings->ChannelSettings[channel].Enabled)
            continue;
        memcpy(buffers + maxIndex * DISPLAY_POINTS, retrieved[maxIndex], count * sizeof(int16_t));
        memcpy(buffers + minIndex * DISPLAY_POINTS, retrieved[minIndex], count * sizeof(int16_t));
    }
    return (int32_t)count;
}

/* The plot draws every fetched point, right-aligned, so its first slot lies
   (1000 - count) points before the first point fetched. */
static void ShowFetched(int32_t count, double firstPointTime, double perPoint, double interval)
{
    displayCount = (uint32_t)count;
    samplesPerAggregate = perPoint;
    startTimeOffset = firstPointTime - (DISPLAY_POINTS - count) * perPoint * interval;
}

int32_t ZoomToSelection(int32_t x1, int32_t x2, int16_t *buffers,
                        int32_t *triggerIndex, int16_t *triggeredFlag,
                        RECT rect)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    int32_t xmin = x1 < x2 ? x1 : x2;
    int32_t xmax = x1 < x2 ? x2 : x1;
    int32_t width = rect.right - rect.left;
    double interval = IntervalNsOf(settings);
    double span, start_time, requested, end, triggerOffset, aggregate;
    uint32_t n;
    int32_t count;

    /* A rectangle without width maps no pixel to a time. */
    if (width <= 0)
        return 0;

    span = (samplesPerAggregate * 1000.0) * interval;
    start_time = ((xmin * 100.0) / width) * span / 100.0 + startTimeOffset;
    end = ((xmax * 100.0) / width) * span / 100.0 + startTimeOffset;
    triggerOffset = TriggerOffsetNs(settings);
    aggregate = (end - start_time) / (1000.0 * interval) + 0.5;
    requested = start_time;
    start_time = start_time + triggerOffset;

    /* Below one sample per point there is nothing finer to fetch. Without
       a time base (interval 0) the aggregate is not a number, and the
       driver takes at most 32 bits: neither case can be fetched. */
    if (!(aggregate >= 1.0) || aggregate >= 4294967296.0)
        return 0;
    n = (uint32_t)aggregate;

    count = FetchWindow(settings, &start_time, buffers, triggerIndex, triggeredFlag, n);
    if (count == 0)
        return 0;
    /* The driver may move the start to where its data really begins; a
       start it leaves unusable keeps the one asked for. */
    ShowFetched(count, isfinite(start_time) ? start_time - triggerOffset : requested, n, interval);
    return count;
}

int32_t ResetDisplayData(int16_t *buffers, int32_t *triggerIndex,
                         int16_t *triggeredFlag)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double perPoint = settings->SampleSettings.Denominator;
    double ClientAreaStartTime = TriggerOffsetNs(settings);
    int32_t count;

    count = FetchWindow(settings, &ClientAreaStartTime, buffers, triggerIndex, triggeredFlag,
                        (uint32_t)perPoint);
    /* Whatever start the driver reports, this window begins with the
       capture's first sample. */
    if (count != 0)
        ShowFetched(count, 0.0, perPoint, IntervalNsOf(settings));
    return count;
}

void MatchTimeBaseToCapture(void)
{
    const CAPTURE_DESCRIPTION *capture = StoredCapture();

    /* Nothing stored (a trigger that never came): nothing to map onto. */
    if (capture->samples == 0)
        return;
    /* The newest point, in the last slot, begins lastPoint samples before
       the capture's end; the points before it are whole. */
    startTimeOffset = ((double)capture->samples - (double)capture->lastPoint
                       - (DISPLAY_POINTS - 1) * samplesPerAggregate) * capture->interval;
}
