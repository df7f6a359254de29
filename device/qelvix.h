/* The instrument's driver library QELVIX.dll: the eleven functions the
   program imports and the overview callback it hands over. The simulated
   unit in sim/ builds its DLL from this same header. */
#ifndef VESTREL_QELVIX_H
#define VESTREL_QELVIX_H

#include <stdint.h>

#if defined(QELVIX_BUILDING_DLL)
#define QELVIX_API __declspec(dllexport)
#else
/* Plain declarations: the import library's thunks resolve them against the
   DLL, and a test can link a recording double in the DLL's place. */
#define QELVIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* overviewBuffers: eight arrays, A max, A min, B max, B min, C max, C min,
   D max, D min, each holding nValues values. */
typedef void (*QELVIX_OVERVIEW_CALLBACK)(int16_t **overviewBuffers,
                                         int16_t overflowFlags,
                                         int32_t triggeredAt,
                                         int16_t triggerFlag,
                                         int16_t autoStopFlag,
                                         uint32_t nValues);

QELVIX_API int16_t qelvix_open_unit(void);
QELVIX_API int16_t qelvix_close_unit(int16_t handle);
QELVIX_API int16_t qelvix_stop(int16_t handle);
QELVIX_API int16_t qelvix_set_channel(int16_t handle, int16_t channel,
                                      int16_t enabled, int16_t dc,
                                      int16_t range);
QELVIX_API int16_t qelvix_set_ets(int16_t handle, int16_t mode,
                                  int16_t cycles, int16_t interleave);
QELVIX_API int16_t qelvix_set_trigger(int16_t handle, int16_t source,
                                      int16_t threshold, int16_t direction,
                                      int16_t delay, int16_t autoTriggerMs);
QELVIX_API int16_t qelvix_run_streaming_ns(int16_t handle,
                                           uint32_t sampleInterval,
                                           int32_t timeUnits,
                                           uint32_t maxSamples,
                                           int16_t autoStop,
                                           uint32_t samplesPerAggregate,
                                           uint32_t overviewBufferSize);
QELVIX_API int16_t qelvix_ready(int16_t handle);
QELVIX_API int16_t qelvix_get_streaming_last_values(
    int16_t handle, QELVIX_OVERVIEW_CALLBACK callback);
QELVIX_API uint32_t qelvix_get_streaming_values(
    int16_t handle, double *startTime,
    int16_t *aMax, int16_t *aMin, int16_t *bMax, int16_t *bMin,
    int16_t *cMax, int16_t *cMin, int16_t *dMax, int16_t *dMin,
    int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
    uint32_t noOfValues, uint32_t samplesPerAggregate);
QELVIX_API uint32_t qelvix_get_streaming_values_no_aggregation(
    int16_t handle, double *startTime,
    int16_t *a, int16_t *b, int16_t *c, int16_t *d,
    int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
    uint32_t noOfSamples);

#ifdef __cplusplus
}
#endif

#endif
