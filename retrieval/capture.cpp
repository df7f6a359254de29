#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

#define PROBE_POINTS 1000

typedef struct {
    uint32_t count;       /* points delivered, at most PROBE_POINTS */
    int16_t triggered;    /* the trigger lies within them */
    int32_t triggerAt;    /* the point that holds it */
} PROBE;

/* Up to 1000 points of `per` samples each, from sample `base` of the
   stored capture of the last run. */
static PROBE ProbeCapture(uint64_t base, uint64_t per)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double start = TriggerOffsetNs(settings) + (double)base * IntervalNsOf(settings);
    int16_t probe[DISPLAY_BUFFER_COUNT][PROBE_POINTS];
    int16_t overflowFlags = 0;
    PROBE result = { 0, 0, 0 };

    result.count = qelvix_get_streaming_values(unitHandle, &start,
                                               probe[0], probe[1], probe[2], probe[3],
                                               probe[4], probe[5], probe[6], probe[7],
                                               &overflowFlags, &result.triggerAt,
                                               &result.triggered, PROBE_POINTS, (uint32_t)per);
    if (result.count > PROBE_POINTS)
        result.count = PROBE_POINTS;
    return result;
}

/* Samples per point for 1000 points spanning `samples`, at least 1. */
static uint64_t PerPoint(uint64_t samples)
{
    uint64_t per = (samples + PROBE_POINTS - 1) / PROBE_POINTS;
    return per == 0 ? 1 : per;
}

/* The driver tells how many values it delivers from a start time, not how
   long its capture is. Ask for 1000 points spanning at least NoOfSample
   samples (a capture never holds more), then narrow into the last point
   that came back, a thousandth at a time, down to single samples. */
uint64_t CaptureSampleCount(void)
{
    uint64_t per = PerPoint(CaptureSettings()->SampleSettings.NoOfSample);
    uint64_t base = 0;

    for (;;) {
        PROBE probe = ProbeCapture(base, per);
        if (probe.count == 0)
            return base;
        if (per == 1)
            return base + probe.count;
        base += (uint64_t)(probe.count - 1) * per;
        per = PerPoint(per);
    }
}

/* The same narrowing, into the point that the driver says holds the
   trigger, down to the single sample. */
int CaptureTriggerIndex(uint64_t count, uint64_t *index)
{
    uint64_t per = PerPoint(count);
    uint64_t base = 0;

    for (;;) {
        PROBE probe = ProbeCapture(base, per);
        if (probe.count == 0 || !probe.triggered || probe.triggerAt < 0
            || (uint32_t)probe.triggerAt >= probe.count)
            return 0;
        base += (uint64_t)probe.triggerAt * per;
        if (per == 1) {
            *index = base;
            return 1;
        }
        per = PerPoint(per);
    }
}
