#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

#include <string.h>

/* Every request asks for one display window's worth of points. */
#define RETRIEVE_POINTS 1000

/* The trigger delay shifts the capture by Delay percent of the run's
   window: 1000 points of samplesPerPoint samples each; zero when the
   trigger is off. The products stay in this order so that the driver is
   handed the same start time to the last bit. */
static double TriggerOffsetNs(double samplesPerPoint, double interval)
{
    if (!AcquisitionSettings.TriggerSettings.Enabled)
        return 0.0;
    return (samplesPerPoint * interval)
         * ((AcquisitionSettings.TriggerSettings.Delay / 100.0) * 1000.0);
}

/* Fetches 1000 points from startTime into the eight local retrieval
   buffers and copies what the driver delivered into the display window, for
   the enabled channels only. The display arrays hold 1000 values, so a
   driver that reports more than it was asked for cannot make the copy run
   past them. Returns the number of points copied, 0 when none came. */
static int32_t FetchWindow(double *startTime, int16_t *buffers, int32_t *triggerIndex,
                           int16_t *triggeredFlag, uint32_t samplesPerPoint)
{
    int16_t pbuffer_a_max[RETRIEVE_POINTS], pbuffer_a_min[RETRIEVE_POINTS];
    int16_t pbuffer_b_max[RETRIEVE_POINTS], pbuffer_b_min[RETRIEVE_POINTS];
    int16_t pbuffer_c_max[RETRIEVE_POINTS], pbuffer_c_min[RETRIEVE_POINTS];
    int16_t pbuffer_d_max[RETRIEVE_POINTS], pbuffer_d_min[RETRIEVE_POINTS];
    int16_t *const retrieved[DISPLAY_BUFFER_COUNT] = {
        pbuffer_a_max, pbuffer_a_min, pbuffer_b_max, pbuffer_b_min,
        pbuffer_c_max, pbuffer_c_min, pbuffer_d_max, pbuffer_d_min
    };
    uint32_t count;
    int channel;

    count = qelvix_get_streaming_values(unitHandle, startTime,
                                        pbuffer_a_max, pbuffer_a_min, pbuffer_b_max, pbuffer_b_min,
                                        pbuffer_c_max, pbuffer_c_min, pbuffer_d_max, pbuffer_d_min,
                                        &overflow, triggerIndex, triggeredFlag,
                                        RETRIEVE_POINTS, samplesPerPoint);
    if (count > DISPLAY_POINTS)
        count = DISPLAY_POINTS;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        int maxIndex = 2 * channel;
        int minIndex = 2 * channel + 1;

        if (!AcquisitionSettings.ChannelSettings[channel].Enabled)
            continue;
        memcpy(buffers + maxIndex * DISPLAY_POINTS, retrieved[maxIndex], count * sizeof(int16_t));
        memcpy(buffers + minIndex * DISPLAY_POINTS, retrieved[minIndex], count * sizeof(int16_t));
    }
    return (int32_t)count;
}

int32_t ZoomToSelection(int32_t x1, int32_t x2, int16_t *buffers,
                        int32_t *triggerIndex, int16_t *triggeredFlag,
                        RECT rect)
{
    int32_t xmin = x1 < x2 ? x1 : x2;
    int32_t xmax = x1 < x2 ? x2 : x1;
    int32_t width = rect.right - rect.left;
    double interval = SampleIntervalNs();
    double span, start_time, end, triggerOffset, aggregate;
    uint32_t n;
    int32_t count;

    /* A rectangle without width maps no pixel to a time. */
    if (width <= 0)
        return 0;

    span = (samplesPerAggregate * 1000.0) * interval;
    start_time = ((xmin * 100.0) / width) * span / 100.0 + startTimeOffset;
    end = ((xmax * 100.0) / width) * span / 100.0 + startTimeOffset;
    triggerOffset = TriggerOffsetNs((double)AcquisitionSettings.SampleSettings.Denominator,
                                    interval);
    aggregate = (end - start_time) / (1000.0 * interval) + 0.5;
    start_time = start_time + triggerOffset;

    /* Below one sample per point there is nothing finer to fetch. Without
       a time base (interval 0) the aggregate is not a number, and the
       driver takes at most 32 bits: neither case can be fetched. */
    if (!(aggregate >= 1.0) || aggregate >= 4294967296.0)
        return 0;
    n = (uint32_t)aggregate;
    samplesPerAggregate = n;

    count = FetchWindow(&start_time, buffers, triggerIndex, triggeredFlag, n);
    /* The driver may move the start to where its data really begins. */
    if (count != 0)
        startTimeOffset = start_time - triggerOffset;
    return count;
}

int32_t ResetDisplayData(int16_t *buffers, int32_t *triggerIndex,
                         int16_t *triggeredFlag)
{
    double interval = SampleIntervalNs();
    double ClientAreaStartTime;
    int32_t count;

    /* Back to the run's own aggregation, whatever the driver answers. */
    samplesPerAggregate = AcquisitionSettings.SampleSettings.Denominator;
    ClientAreaStartTime = TriggerOffsetNs(samplesPerAggregate, interval);

    count = FetchWindow(&ClientAreaStartTime, buffers, triggerIndex, triggeredFlag,
                        (uint32_t)samplesPerAggregate);
    if (count != 0)
        startTimeOffset = 0.0;
    return count;
}
