/* Measuring what the plot shows: per-channel measures of the stretch on
   show from every raw sample (through the one reader of the stored
   capture), a readout under the pointer from the points on show, two time
   cursors, the "Measurements" tool window that shows all of it, and the
   command line's table. */
#ifndef VESTREL_MEASURE_H
#define VESTREL_MEASURE_H

#include <windows.h>
#include <stdint.h>

#include "../app/state.h"
#include "stats.h"

/* The capture the unit holds, as its one description gives it
   (StoredCapture), with the volts of a count on each channel. */
typedef struct {
    int known;
    uint64_t samples;        /* per channel */
    int originKnown;
    int64_t origin;          /* capture index of time 0 (the export's) */
    double interval;         /* ns */
    double firstTime;        /* the driver's time of the capture's first sample */
    unsigned channels;       /* bit n: channel n was on in the run */
    double voltsPerCount[CHANNEL_COUNT];
} MEASURE_CAPTURE;

enum {
    MEASURED = 0,
    MEASURE_NOTHING,         /* no channel on, or no samples */
    MEASURE_READ_FAILED      /* the unit did not give the stretch whole; see reason */
};

typedef struct {
    int status;
    uint64_t first, count;   /* the stretch, capture indices */
    unsigned channels;
    CHANNEL_MEASURES channel[CHANNEL_COUNT];
    char reason[160];
} MEASURE_RESULT;

/* The capture's length, trigger and time base, from its description. */
int FindMeasureCapture(MEASURE_CAPTURE *capture);
/* Measures samples [first, first + count) of every channel of the run:
   the extremes from the driver's points, then one pass of the reader.
   Fills capture->origin when not known. Returns result->status. */
int MeasureStretch(MEASURE_CAPTURE *capture, uint64_t first, uint64_t count,
                   MEASURE_RESULT *result);
/* A measure of a channel as text, empty where there is none. */
void MeasureText(const MEASURE_CAPTURE *capture, const MEASURE_RESULT *result, int channel,
                 int measure, char *text, size_t size);
/* Seconds from time 0 of capture sample `index`, and of a number of
   sample intervals, as text with the decimals the interval needs. */
void SampleTimeText(const MEASURE_CAPTURE *capture, double index, char *text, size_t size);
void IntervalsText(const MEASURE_CAPTURE *capture, int64_t intervals, char *text, size_t size);
/* Volts of `count` on a channel, as text with the decimals of one count. */
void VoltsText(const MEASURE_CAPTURE *capture, int channel, double count, char *text, size_t size);

/* The plot and its measures, as the window shows them. */
#define CURSOR_COUNT 2
typedef struct {
    MEASURE_CAPTURE capture;
    MEASURE_RESULT result;
    int measured;            /* result is of the stretch on show */
    int wholeCapture;        /* and that is the whole capture (after a stop) */
    /* under the pointer */
    int pointerShown;
    double pointerIndex;     /* capture index at the pointer */
    int pointerHas[CHANNEL_COUNT];
    int16_t pointerMax[CHANNEL_COUNT], pointerMin[CHANNEL_COUNT];
    /* the cursors, as capture indices, 1 then 2 */
    int cursors;
    uint64_t cursor[CURSOR_COUNT];
    int cursorRead[CURSOR_COUNT];
    int16_t cursorValue[CURSOR_COUNT][CHANNEL_COUNT];
} MEASURE_VIEW;

extern MEASURE_VIEW measureView;

/* Cursor line colours, apart from every trace's and the marker's. */
extern const COLORREF cursorColour[CURSOR_COUNT];

/* The plot's mapping: the capture index (with its fraction) at a slot of
   the 1000, and the slot of a capture index. */
double PlotIndexAtSlot(const MEASURE_CAPTURE *capture, double slot);
double PlotSlotOfIndex(const MEASURE_CAPTURE *capture, double index);
/* The capture's samples under the points on show; 0 when none. */
int ShownStretch(const MEASURE_CAPTURE *capture, uint64_t *first, uint64_t *count);
/* The slot a pixel of the client width lies in (the first of several when
   the width is under 1000), and the last. */
void SlotsAtPixel(RECT rect, int x, int *firstSlot, int *lastSlot);

/* Reached from the window procedure, one call each. */
void MeasureCommand(HWND owner);                 /* "Measurements..." and the key m */
void MeasureRunStarted(void);
void MeasureAfterStop(void);
void MeasureAfterView(HWND hWnd);                /* a zoom or a reset */
void MeasurePointer(HWND hWnd, int x, int y);
void MeasureRightClick(HWND hWnd, int x, int y);
void ClearMeasureCursors(HWND hWnd);             /* Esc */
/* From the paint: the cursor lines over the plot; nothing without cursors. */
void DrawMeasureCursors(HDC hdc, RECT rect);
/* From the message loop: the tool window's keys. Nonzero when taken. */
int MeasureWindowMessage(MSG *msg);

/* Brings the window's figures up to date when it is open (measuring what
   has not been measured); otherwise the work waits until it opens. */
void RefreshMeasures(void);

/* The tool window itself. */
HWND MeasureWindow(void);
void UpdateMeasureWindow(void);
/* The table the window shows, a line per row, cells apart by tabs. */
void MeasureTable(char *text, size_t size);

/* The command line: measures of the whole capture as CSV lines,
   Channel,Measure,Value,Unit, into text. Returns a MEASURE_ status; a
   failure, or a warning of clipped channels, into `problem` (empty when
   there is nothing to say). */
int MeasureCsv(char *text, size_t size, char *problem, size_t problemSize);
/* The command line's --measure: that CSV on standard output; a clipped
   channel is told on standard error, and does not fail the run. An exit
   code. */
int MeasureFromCommandLine(const CONSOLE *console);

#endif
