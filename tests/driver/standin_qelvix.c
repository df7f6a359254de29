/* A stand-in for the driver library that does nothing: built as a 64-bit
   library lacking qelvix_set_ets (STANDIN_LACKS_SET_ETS), and complete as
   a 32-bit one, to see what Vestrel says about each. Never run. */
#define QELVIX_BUILDING_DLL
#include "qelvix.h"

/* Each parameter is cast to void so that the definitions compile without unused-parameter warnings
   while keeping their full signatures. Zero here means no unit: the tests take a nonzero result as
   the handle of an opened one. */
int16_t qelvix_open_unit(void) { return 0; }
int16_t qelvix_close_unit(int16_t handle) { (void)handle; return 0; }
int16_t qelvix_stop(int16_t handle) { (void)handle; return 0; }

int16_t qelvix_set_channel(int16_t handle, int16_t channel, int16_t enabled, int16_t dc,
                           int16_t range)
{
    (void)handle; (void)channel; (void)enabled; (void)dc; (void)range;
    return 0;
}

#ifndef STANDIN_LACKS_SET_ETS
/* The only definition under a condition: with STANDIN_LACKS_SET_ETS set, the library has ten of
   the eleven functions, and a lookup of this name by GetProcAddress gives NULL. */
int16_t qelvix_set_ets(int16_t handle, int16_t mode, int16_t cycles, int16_t interleave)
{
    (void)handle; (void)mode; (void)cycles; (void)interleave;
    return 0;
}
#endif

int16_t qelvix_set_trigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                           int16_t delay, int16_t autoTriggerMs)
{
    (void)handle; (void)source; (void)threshold; (void)direction; (void)delay;
    (void)autoTriggerMs;
    return 0;
}

/* Zero is the value the tests treat as a refused run, so no streaming would start from this. */
int16_t qelvix_run_streaming_ns(int16_t handle, uint32_t sampleInterval, int32_t timeUnits,
                                uint32_t maxSamples, int16_t autoStop,
                                uint32_t samplesPerAggregate, uint32_t overviewBufferSize)
{
    (void)handle; (void)sampleInterval; (void)timeUnits; (void)maxSamples; (void)autoStop;
    (void)samplesPerAggregate; (void)overviewBufferSize;
    return 0;
}

int16_t qelvix_ready(int16_t handle) { (void)handle; return 0; }

/* The callback is dropped without being called or stored, so no overview buffers reach the caller. */
int16_t qelvix_get_streaming_last_values(int16_t handle, QELVIX_OVERVIEW_CALLBACK callback)
{
    (void)handle; (void)callback;
    return 0;
}

/* The result is a count of aggregated points, for instance 25 for 250 samples at 10 per aggregate.
   Zero goes with leaving every buffer and output pointer untouched, so null pointers do no harm
   here. */
uint32_t qelvix_get_streaming_values(int16_t handle, double *startTime,
                                     int16_t *aMax, int16_t *aMin, int16_t *bMax, int16_t *bMin,
                                     int16_t *cMax, int16_t *cMin, int16_t *dMax, int16_t *dMin,
                                     int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
                                     uint32_t noOfValues, uint32_t samplesPerAggregate)
{
    (void)handle; (void)startTime; (void)aMax; (void)aMin; (void)bMax; (void)bMin;
    (void)cMax; (void)cMin; (void)dMax; (void)dMin; (void)overflow; (void)triggerAt;
    (void)triggered; (void)noOfValues; (void)samplesPerAggregate;
    return 0;
}

/* This one counts single samples, having no aggregate size. Again nothing is written, so the
   caller's start time, overflow and trigger variables keep their earlier values. */
uint32_t qelvix_get_streaming_values_no_aggregation(int16_t handle, double *startTime,
                                                    int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                                                    int16_t *overflow, int32_t *triggerAt,
                                                    int16_t *triggered, uint32_t noOfSamples)
{
    (void)handle; (void)startTime; (void)a; (void)b; (void)c; (void)d; (void)overflow;
    (void)triggerAt; (void)triggered; (void)noOfSamples;
    return 0;
}
