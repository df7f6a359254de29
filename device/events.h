/* Inside the device layer: telling the listeners (streaming.h). */
#ifndef VESTREL_DEVICE_EVENTS_H
#define VESTREL_DEVICE_EVENTS_H

#include "streaming.h"

void TellRunStarted(const ACQUISITION_SETTINGS *settings);
void TellFetchStarts(void);
/* Hands on the caller's array pointers uncopied, so a value one listener changes is seen changed
   by those called after it. */
void TellDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues);
void TellRunStopped(void);
void TellAutoStopReached(void);
void TellUnitReleased(void);
void TellCaptureForgotten(void);

#endif
