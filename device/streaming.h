/* Device streaming: control of the unit, and the poll with its callback. */
#ifndef VESTREL_STREAMING_H
#define VESTREL_STREAMING_H

#include <stdint.h>
#include "qelvix.h"

#define OVERVIEW_BUFFER_SIZE 18349
#define TRIGGER_SOURCE_NONE  5

extern const float voltageRange[11];

void OpenUnit(void);
int StartStreaming(void);
/* Full scale in mV of a range code, the nearest end of the table for a code
   outside it. */
float RangeFullScale(int32_t range);
int16_t ThresholdToAdc(int16_t thresholdMv, int16_t range);
/* Stops the unit; while it had data ready, what it made until the stop
   reaches `callback`, before and after the stop. */
void StopKeepingLastValues(int16_t ready, QELVIX_OVERVIEW_CALLBACK callback);
void StopStreaming(void);
void ReleaseUnitOnExit(void);
void ReleaseUnitOnDestroy(void);

void PollStreaming(void);
void OverviewCallback(int16_t **overviewBuffers, int16_t overflowFlags,
                      int32_t triggeredAt, int16_t triggerFlag,
                      int16_t autoStopFlag, uint32_t nValues);

#endif
