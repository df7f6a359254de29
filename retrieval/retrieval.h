/* Stored-capture retrieval: zoom, display reset and the unaggregated dump. */
#ifndef VESTREL_RETRIEVAL_H
#define VESTREL_RETRIEVAL_H

#include <windows.h>
#include <stdint.h>

#include "../app/text.h"

#define DUMP_FILE_NAME "streamingdump.txt"

/* buffers: the eight 1000-value display arrays, back to back. */
int32_t ZoomToSelection(int32_t x1, int32_t x2, int16_t *buffers,
                        int32_t *triggerIndex, int16_t *triggeredFlag,
                        RECT rect);
int32_t ResetDisplayData(int16_t *buffers, int32_t *triggerIndex,
                         int16_t *triggeredFlag);
/* The longest the dump waits for the disk to take a block, or to close the
   file; then it is given up (ERROR_TIMEOUT) and the dump there before
   stays. */
#define DUMP_DISK_WAIT_MS 5000
void DumpUnaggregated(void);
/* The command line's --dump: what kept the file from being written on
   standard error. EXIT_EXPORTED, or EXIT_FILE_NOT_WRITABLE. */
int DumpFromCommandLine(const CONSOLE *console);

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

/* What the unit's stored capture is, worked out once and handed to every
   reader of it (the plot's mapping, the export, the measurements, the
   cursors and the readout), so that they agree by construction. */
typedef struct {
    uint64_t samples;        /* per channel; 0 when the unit holds none */
    int triggerFound;        /* the trigger sample lies among them */
    uint64_t trigger;        /* its index */
    int originKnown;
    int64_t origin;          /* index of time 0: the trigger, or without it
                                the time the unit gives the first sample */
    double interval;         /* ns */
    double firstTime;        /* the driver's time of the first sample */
    unsigned channels;       /* bit n: channel n was on in the run */
    /* The points the run left on the plot, right-aligned: `perPoint`
       samples each, the newest holding the capture's last `lastPoint`
       (fewer than perPoint when the run stopped inside a point). */
    uint64_t perPoint;
    uint64_t lastPoint;
} CAPTURE_DESCRIPTION;

/* The description of the last run's capture (CaptureSettings); made when
   first asked for after a Start or a stop. */
const CAPTURE_DESCRIPTION *StoredCapture(void);
/* At a stop, with the run's points still on the plot: describes the
   capture now, and where the plot's newest point begins in it. */
void DescribeStoredCapture(void);
/* A run started: the capture is no longer the one described. */
void ForgetStoredCapture(void);

/* After a stop: gives the plot on show the time base of the stored
   capture, whose last samples its newest point holds. */
void MatchTimeBaseToCapture(void);

#endif
