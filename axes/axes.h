/* The plot's scale: the time across (per division, and at each grid line
   once a run has stopped), each channel's volts and legend, which channel
   clipped, and ticks at the edge where points reach full scale. Drawn over
   the plot when "Scale" is on; with it off nothing here draws. */
#ifndef VESTREL_AXES_H
#define VESTREL_AXES_H

#include <windows.h>
#include <stdint.h>

#include "../app/state.h"
#include "../numbers/numbers.h"

/* Every label fits this, its terminator included. */
#define AXES_TEXT_CAPACITY SI_TEXT_CAPACITY
#define GRID_LINE_COUNT    9
/* A sample at or beyond this count, either way, reached the ADC's limit. */
#define FULL_SCALE_COUNT   32767

typedef SI_TEXT AXES_TEXT;

/* --- Texts (axes_text.cpp), pure --- */

/* A time span per division of the grid with an SI prefix: "60 ms/div". */
void DivisionText(double divisionNs, AXES_TEXT text);
/* Times (ns) in one unit, the one of the largest, with as few decimals as
   tell neighbours apart, each within a quarter of their spacing:
   "-0.6 s", "0 s", "0.6 s". */
void TimeTexts(const double *ns, int count, AXES_TEXT *texts);
/* A channel's range: its legend ("A 1 V DC") and the volts at the top,
   middle and bottom of the plot ("+1 V", "0 V", "-1 V"). */
void RangeTexts(int channel, int32_t range, int16_t coupling, AXES_TEXT legend,
                AXES_TEXT top, AXES_TEXT middle, AXES_TEXT bottom);

/* --- What the plot shows (axes.cpp) --- */

/* Whether the scale is shown: the Scale setting is exactly "1"; anything
   else, a hand-edited value above all, is off. */
int ScaleShown(void);
void SetScaleShown(int shown);

typedef struct {
    AXES_TEXT perDivision;
    /* Once stopped, zoomed or reset: the times of the nine vertical grid
       lines from time 0 (the trigger, or the capture's origin). */
    int lineCount;
    AXES_TEXT line[GRID_LINE_COUNT];
    /* While streaming: the time at the right edge since the run's start. */
    AXES_TEXT rightEdge;
} AXES_TIME_TEXTS;

/* The time texts of the plot on show, in a client area `rect`. */
void PlotTimeTexts(RECT rect, AXES_TIME_TEXTS *texts);

/* Bit n: channel n reached the limit of its range. During and after a run,
   anywhere in it (the driver's flags or a point at full scale); on a
   zoomed or reset plot, in the stretch on show. */
unsigned ClippedChannels(void);

/* The run's events. */
void AxesRunStarted(const ACQUISITION_SETTINGS *settings);
void AxesDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues);
/* The plot shows another stretch (a zoom, a reset). */
void AxesViewChanged(void);

/* The overlay: over the plot, into any device context. */
void DrawAxes(HDC hdc, RECT rect);

/* "Scale" and the key g: shows or hides it at once; the menu's check. */
void ScaleCommand(HWND hWnd);
void UpdateScaleMenuItem(HMENU menu);

#endif
