#include "view.h"
#include "../app/state.h"
#include "../device/streaming.h"

#include <math.h>

const COLORREF colRef[4] = { 0x0000FF, 0x00FF00, 0xFF0000, 0xEE00EE };

UINT displayDpi = DEFAULT_DPI;

int ScalePixels(int pixels)
{
    return MulDiv(pixels, (int)displayDpi, DEFAULT_DPI);
}

HPEN CreateScaledPen(int style, COLORREF colour)
{
    int width = ScalePixels(1);
    LOGBRUSH brush;

    /* Width 0 is the one-pixel pen of 100 %. */
    if (width <= 1)
        return CreatePen(style, 0, colour);
    if (style == PS_SOLID || style == PS_INSIDEFRAME)
        return CreatePen(style, width, colour);
    /* A wide pen of the plain kind draws a dotted style solid. */
    brush.lbStyle = BS_SOLID;
    brush.lbColor = colour;
    brush.lbHatch = 0;
    return ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT, (DWORD)width, &brush, 0, NULL);
}

int SlotX(RECT rect, int64_t slot)
{
    return (int)(((rect.right - rect.left) / 1000.0) * (double)slot);
}

void SlotsAtPixel(RECT rect, int x, int *firstSlot, int *lastSlot)
{
    int k;

    *firstSlot = DISPLAY_POINTS;
    *lastSlot = -1;
    /* Under 1000 pixels several slots share a pixel: all of them. */
    for (k = 0; k < DISPLAY_POINTS; k++) {
        int from = SlotX(rect, k);
        if (from == x || (from <= x && x < SlotX(rect, k + 1))) {
            if (*firstSlot == DISPLAY_POINTS)
                *firstSlot = k;
            *lastSlot = k;
        }
    }
}

double SlotAtPixel(RECT rect, int x)
{
    int firstSlot, lastSlot, pixels;

    SlotsAtPixel(rect, x, &firstSlot, &lastSlot);
    if (firstSlot > lastSlot)
        return -1.0;
    pixels = SlotX(rect, firstSlot + 1) - SlotX(rect, firstSlot);
    if (firstSlot < lastSlot || pixels <= 1)
        return firstSlot;
    return firstSlot + (double)(x - SlotX(rect, firstSlot)) / pixels;
}

/* Slots and capture samples meet in time: slot k lies at startTimeOffset
   + k points of samplesPerAggregate samples, in the time the zoom hands
   the driver less the trigger offset; the capture's first sample lies
   where the driver put it. */
double PlotIndexAtSlot(const CAPTURE_DESCRIPTION *capture, double slot)
{
    double time = startTimeOffset + slot * samplesPerAggregate * capture->interval;
    return (time + TriggerOffsetNs(CaptureSettings()) - capture->firstTime) / capture->interval;
}

double PlotSlotOfIndex(const CAPTURE_DESCRIPTION *capture, double index)
{
    double time = index * capture->interval + capture->firstTime - TriggerOffsetNs(CaptureSettings());
    return (time - startTimeOffset) / (samplesPerAggregate * capture->interval);
}

/* Kept clear of a rounding just below the sample's start. */
int64_t SampleAtIndex(double index)
{
    return (int64_t)floor(index + 1e-6);
}

int ShownStretch(const CAPTURE_DESCRIPTION *capture, uint64_t *first, uint64_t *count)
{
    int64_t from, to;

    if (displayCount == 0 || !(samplesPerAggregate > 0.0) || !(capture->interval > 0.0))
        return 0;
    from = SampleAtIndex(PlotIndexAtSlot(capture, DISPLAY_POINTS - (double)displayCount));
    to = SampleAtIndex(PlotIndexAtSlot(capture, DISPLAY_POINTS));
    if (from < 0)
        from = 0;
    if (to > (int64_t)capture->samples)
        to = (int64_t)capture->samples;
    if (to <= from)
        return 0;
    *first = (uint64_t)from;
    *count = (uint64_t)(to - from);
    return 1;
}

double ViewVoltsPerCount(int channel)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();

    if (channel < 0 || channel >= CHANNEL_COUNT)
        return 0.0;
    return RangeFullScale(settings->ChannelSettings[channel].Range) / 32767.0 / 1000.0;
}

static int shows = VIEW_LIVE;

int ViewShows(void)
{
    return shows;
}

/* A few of each: the cursors, the scale, whatever comes next. */
#define VIEW_HOOKS 16

static PLOT_OVERLAY overlays[VIEW_HOOKS];
static int overlayCount;
static VIEW_LISTENER listeners[VIEW_HOOKS];
static int listenerCount;

void AddPlotOverlay(PLOT_OVERLAY draw)
{
    int k;

    for (k = 0; k < overlayCount; k++)
        if (overlays[k] == draw)
            return;
    if (draw != NULL && overlayCount < VIEW_HOOKS)
        overlays[overlayCount++] = draw;
}

void DrawPlotOverlays(HDC hdc, RECT rect)
{
    int k;

    for (k = 0; k < overlayCount; k++)
        overlays[k](hdc, rect);
}

void AddViewListener(VIEW_LISTENER changed)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k] == changed)
            return;
    if (changed != NULL && listenerCount < VIEW_HOOKS)
        listeners[listenerCount++] = changed;
}

static void Shows(int what)
{
    int k;

    shows = what;
    for (k = 0; k < listenerCount; k++)
        listeners[k]();
}

void ViewRunStarted(void)
{
    Shows(VIEW_LIVE);
}

void ViewStopped(void)
{
    Shows(VIEW_WHOLE_CAPTURE);
}

void ViewZoomed(void)
{
    Shows(VIEW_STRETCH);
}
