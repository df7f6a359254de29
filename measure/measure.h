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
#include "../display/view.h"
#include "stats.h"

/* The capture the unit holds: its one description (StoredCapture), with
   what the measures add to it. */
typedef struct {
    const CAPTURE_DESCRIPTION *stored;   /* NULL until found */
    /* Time 0: the description's origin; when it has none, where the
       reader's times put it once read. */
    int originKnown;
    int64_t origin;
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

/* The capture's description, with the volts of a count on each channel;
   0 when it holds no samples. */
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
    int measured;            /* result is of the stretch the view speaks of */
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

/* Reached from the window procedure, one call each. */
void MeasureCommand(HWND owner);                 /* "Measurements..." and the key m */
void MeasurePointer(HWND hWnd, int x, int y);
void MeasureRightClick(HWND hWnd, int x, int y);
void ClearMeasureCursors(HWND hWnd);             /* Esc */
/* The plot's overlay (AddPlotOverlay): the cursor lines; nothing without
   cursors. */
void DrawMeasureCursors(HDC hdc, RECT rect);
/* The view's listener (AddViewListener): a run started, a stop, a zoom or
   a reset. */
void MeasureViewChanged(void);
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
