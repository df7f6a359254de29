/* Stored-capture retrieval: zoom, display reset and the unaggregated dump. */
#ifndef VESTREL_RETRIEVAL_H
#define VESTREL_RETRIEVAL_H

#include <windows.h>
#include <stdint.h>

#define DUMP_FILE_NAME "streamingdump.txt"

/* buffers: the eight 1000-value display arrays, back to back. */
int32_t ZoomToSelection(int32_t x1, int32_t x2, int16_t *buffers,
                        int32_t *triggerIndex, int16_t *triggeredFlag,
                        RECT rect);
int32_t ResetDisplayData(int16_t *buffers, int32_t *triggerIndex,
                         int16_t *triggeredFlag);
void DumpUnaggregated(void);

/* Number of samples per channel that the unit holds for the last run
   (CaptureSettings); 0 when it holds none. */
uint64_t CaptureSampleCount(void);
/* Where the trigger sample lies among the first `count` samples of that
   capture, as the driver reports it: nonzero with its index when it lies
   among them. */
int CaptureTriggerIndex(uint64_t count, uint64_t *index);

/* The extreme samples of each channel among the capture's samples
   [first, first + count), from the driver's aggregated points, which it
   makes from every sample: a few requests, whatever the length. Channels
   without data keep INT16_MIN and INT16_MAX. 0 when the unit did not
   answer for the whole stretch. */
int CaptureExtent(uint64_t first, uint64_t count, int16_t *maxima, int16_t *minima);

/* After a stop: gives the plot on show the time base of the stored capture,
   whose newest sample is the plot's newest point. */
void MatchTimeBaseToCapture(void);

#endif
