#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

#define PROBE_POINTS 1000

/* The driver tells how many values it delivers from a start time, not how
   long its capture is. Ask for 1000 points spanning at least NoOfSample
   samples (a capture never holds more), then narrow into the last point
   that came back, a thousandth at a time, down to single samples. */
uint64_t CaptureSampleCount(void)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double interval = IntervalNsOf(settings);
    double origin = TriggerOffsetNs(settings);
    uint64_t per = ((uint64_t)settings->SampleSettings.NoOfSample + PROBE_POINTS - 1) / PROBE_POINTS;
    uint64_t base = 0;
    int16_t probe[DISPLAY_BUFFER_COUNT][PROBE_POINTS];
    int16_t overflowFlags = 0;
    int32_t triggerIndex = 0;
    int16_t triggerFlag = 0;

    if (per == 0)
        per = 1;
    for (;;) {
        double start = origin + (double)base * interval;
        uint32_t n = qelvix_get_streaming_values(unitHandle, &start,
                                                 probe[0], probe[1], probe[2], probe[3],
                                                 probe[4], probe[5], probe[6], probe[7],
                                                 &overflowFlags, &triggerIndex, &triggerFlag,
                                                 PROBE_POINTS, (uint32_t)per);
        if (n > PROBE_POINTS)
            n = PROBE_POINTS;
        if (n == 0)
            return base;
        if (per == 1)
            return base + n;
        base += (uint64_t)(n - 1) * per;
        per = (per + PROBE_POINTS - 1) / PROBE_POINTS;
    }
}
