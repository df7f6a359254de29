/* The spectrum of the stored capture: Welch's estimate over every raw
   sample of a stretch (read through the one reader), its figures per
   channel, the "Spectrum" tool window that shows the stretch on show, and
   the command line's job. */
#ifndef VESTREL_SPECTRUM_H
#define VESTREL_SPECTRUM_H

#include <windows.h>
#include <stdint.h>

#include "../app/state.h"
#include "../display/view.h"
#include "figures.h"
#include "welch.h"

enum {
    SPECTRUM_DONE = 0,
    SPECTRUM_NOTHING,        /* no channel on, or no samples */
    SPECTRUM_READ_FAILED     /* the unit did not give the stretch whole; see reason */
};

typedef struct {
    int status;
    uint64_t first, count;   /* the stretch, capture indices */
    unsigned channels;
    uint32_t segment;        /* N used: the one asked for, or the stretch's length */
    int window;
    uint64_t segments;       /* averaged, per channel */
    uint32_t bins;
    double binHz;
    double enbw;
    double voltsPerCount[CHANNEL_COUNT];
    SPECTRUM_FIGURES figures[CHANNEL_COUNT];
    char reason[160];
} SPECTRUM_RESULT;

/* The estimate of samples [first, first + count) of every channel of the
   run `capture` describes, with segments of `segment` samples through
   `window`. The bins stay
   until the next estimate. Returns result->status. */
int SpectrumOfStretch(const CAPTURE_DESCRIPTION *capture, uint64_t first, uint64_t count, uint32_t segment,
                      int window, SPECTRUM_RESULT *result);
/* A bin of a channel of the last estimate: V^2, and as dBV. */
double SpectrumBinPower(const SPECTRUM_RESULT *result, int channel, uint32_t bin);
double SpectrumBinDbv(const SPECTRUM_RESULT *result, int channel, uint32_t bin);

/* The command line's job: the whole capture's spectrum to `path` as CSV,
   put in place only when whole, and its figures as CSV lines
   Channel,Measure,Value,Unit into table. A failure, or what a figure
   lacks, into `problem`; the header line only with `header` (another
   table may have begun standard output). Returns SPECTRUM_DONE,
   SPECTRUM_NOTHING, SPECTRUM_READ_FAILED, or SPECTRUM_FILE_FAILED. */
enum { SPECTRUM_FILE_FAILED = SPECTRUM_READ_FAILED + 1 };
int SpectrumToFile(const char *path, uint32_t segment, int window, int header, char *table,
                   size_t tableSize, char *problem, size_t problemSize);
/* The command line's option values: 0 with a message when not one. */
/* The command line's --spectrum FILE: SpectrumToFile, its figures on
   standard output (with their header unless the measures' lines came
   first), what a figure lacks on standard error, which does not fail the
   run. An exit code. */
int SpectrumFromCommandLine(const CONSOLE *console, const char *path, uint32_t segment,
                            int window, int header);
int ParseSpectrumSegment(const char *text, uint32_t *segment, char *problem, size_t size);
int ParseSpectrumWindow(const char *text, int *window, char *problem, size_t size);

/* Reached from the window procedure, one call each. */
void SpectrumCommand(HWND owner);            /* "Spectrum..." and the key f */
int SpectrumWindowMessage(MSG *msg);         /* from the message loop */
/* The view's listener (AddViewListener): the open window follows the
   stretch the view speaks of. */
void SpectrumViewChanged(void);
HWND SpectrumWindow(void);
/* The window's picture of the last spectrum, into any device context. */
void DrawSpectrumPlot(HDC hdc, RECT rect);
/* The table the window shows, a line per row, cells apart by tabs. */
void SpectrumTable(char *text, size_t size);

#endif
