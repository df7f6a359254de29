/* Device streaming: control of the unit, and the poll with its callback. */
#ifndef VESTREL_STREAMING_H
#define VESTREL_STREAMING_H

#include <windows.h>
#include <stdint.h>
#include "qelvix.h"
#include "../app/state.h"

#define OVERVIEW_BUFFER_SIZE 18349
#define TRIGGER_SOURCE_NONE  5

extern const float voltageRange[11];

/* What happens to the unit's runs, told to whoever listens (the window's
   plot, the recording, the stored capture, the dump, the measures): this
   layer only talks to the driver. Any member may be NULL; listeners are
   called in the order they were added. */
typedef struct {
    void (*runStarted)(const ACQUISITION_SETTINGS *settings); /* a run started with these */
    void (*fetchStarts)(void);                                 /* just before each fetch */
    /* after the display window took the points (a headless run has none) */
    void (*delivery)(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues);
    void (*runStopped)(void);      /* the run stopped; the unit holds its whole capture */
    void (*autoStopReached)(void); /* after the fetch that brought the unit's auto stop */
    void (*unitReleased)(void);    /* the unit is let go, its run ended: nothing more comes */
    /* the unit holds no capture that was described: one opens, a run starts,
       or it is closed */
    void (*captureForgotten)(void);
} STREAM_LISTENER;

/* Adding one already there, or removing one that is not, does nothing. */
void AddStreamListener(const STREAM_LISTENER *listener);
void RemoveStreamListener(const STREAM_LISTENER *listener);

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
/* Waits up to ms before the next poll of a timed run; nonzero ends the run
   now. */
typedef int (*STREAM_PAUSE)(DWORD ms);
/* A run without a window: polls it every pollMs as the window's timer
   would, until ms have passed or pause ends it, then stops it with what
   the unit made until the stop. Deliveries reach the listeners only. */
void StreamFor(ULONGLONG ms, DWORD pollMs, STREAM_PAUSE pause);
void OverviewCallback(int16_t **overviewBuffers, int16_t overflowFlags,
                      int32_t triggeredAt, int16_t triggerFlag,
                      int16_t autoStopFlag, uint32_t nValues);

#endif
