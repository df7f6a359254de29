/* The one plot view: what the main window's plot shows and where. Its
   colours and scale, the mapping between its 1000 slots, the pixels of the
   client width and the indexes of the stored capture (from the capture's
   one description, StoredCapture, and the display window's time base),
   which stretch it speaks of, the overlays drawn over it and the listeners
   told when it shows another stretch. Every consumer of the plot uses this
   header and nothing else of display/. */
#ifndef VESTREL_VIEW_H
#define VESTREL_VIEW_H

#include <windows.h>
#include <stdint.h>

#include "../retrieval/retrieval.h"

/* Channel A to D's trace colours. */
extern const COLORREF colRef[4];

/* The window's scale: its DPI, 96 at 100 %, where everything is drawn
   exactly as the lengths in pixels say. */
#define DEFAULT_DPI 96
extern UINT displayDpi;
/* A length given in pixels at 96 DPI, at displayDpi. */
int ScalePixels(int pixels);
/* A pen of one pixel at 96 DPI (width 0), wider in proportion above. */
HPEN CreateScaledPen(int style, COLORREF colour);
/* The status line's font at displayDpi: NULL at 96 DPI, where the
   context's own font serves; otherwise the system font at that scale, for
   the caller to select and delete. Overlays write in it. */
HFONT CreateStatusFont(HDC hdc);
/* Where the status note (statusNote) begins: from the left, one row below
   the counts (pixels at 96 DPI); the status lines take rows of this. */
#define STATUS_NOTE_X     10
#define STATUS_NOTE_BELOW 20

/* x of slot k of the 1000 across the client width. */
int SlotX(RECT rect, int64_t slot);
/* The slot a pixel of the client width lies in (the first of several when
   the width is under 1000), and the last; first > last when none. */
void SlotsAtPixel(RECT rect, int x, int *firstSlot, int *lastSlot);
/* Where in the slots a pixel lies: within the one slot it shows, by its
   place among that slot's pixels; the first of several that share it; -1
   outside the slots. */
double SlotAtPixel(RECT rect, int x);

/* The capture index (with its fraction) at a slot of the 1000, and the
   slot of a capture index, for the capture `capture` describes. */
double PlotIndexAtSlot(const CAPTURE_DESCRIPTION *capture, double slot);
double PlotSlotOfIndex(const CAPTURE_DESCRIPTION *capture, double index);
/* The capture's samples under the points on show; 0 when none. */
int ShownStretch(const CAPTURE_DESCRIPTION *capture, uint64_t *first, uint64_t *count);
/* The sample that holds a fractional capture index. */
int64_t SampleAtIndex(double index);
/* Volts of one count of a channel of the stored capture, at the range of
   the run that made it. */
double ViewVoltsPerCount(int channel);

/* What the view speaks of. */
enum {
    VIEW_LIVE = 0,           /* a run streams, or none has stopped yet */
    VIEW_WHOLE_CAPTURE,      /* a run stopped: its whole capture */
    VIEW_STRETCH             /* a zoom or a reset: the stretch on show */
};
int ViewShows(void);

/* Drawn over the plot, in the order added, after the traces and the
   trigger marker; each draws into rect, the client area. */
typedef void (*PLOT_OVERLAY)(HDC hdc, RECT rect);
void AddPlotOverlay(PLOT_OVERLAY draw);
void DrawPlotOverlays(HDC hdc, RECT rect);

/* Told, in the order added, after the view shows another stretch: a run
   started, a stop, a zoom or a reset. ViewShows() says which. */
typedef void (*VIEW_LISTENER)(void);
void AddViewListener(VIEW_LISTENER changed);

/* From the window procedure, as the view changes. */
void ViewRunStarted(void);
void ViewStopped(void);
void ViewZoomed(void);       /* a zoom or a reset that took */

#endif
