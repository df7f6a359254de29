#include "display.h"
#include "../app/state.h"
#include "../device/streaming.h"
#include "../measure/measure.h"
#include "../axes/axes.h"  /* axes hook: goes with the overlay list */

const COLORREF colRef[4] = { 0x0000FF, 0x00FF00, 0xFF0000, 0xEE00EE };

int SlotX(RECT rect, int64_t slot)
{
    return (int)(((rect.right - rect.left) / 1000.0) * (double)slot);
}

/* Height of an ADC value: 32767 at the top, 0 in the middle. */
static int ValueY(RECT rect, int16_t value)
{
    int height = rect.bottom - rect.top;
    double middle = (double)(height / 2);
    return (int)(middle - (height / 65534.0) * value);
}

static void Segment(HDC hdc, int x1, int y1, int x2, int y2)
{
    MoveToEx(hdc, x1, y1, NULL);
    LineTo(hdc, x2, y2);
}

/* The frame and the selection: the context's own pen at 100 %, a black one
   as much wider as the scale above it. */
static void Outline(HDC hdc, int left, int top, int right, int bottom)
{
    HPEN pen = ScalePixels(1) > 1 ? CreateScaledPen(PS_INSIDEFRAME, RGB(0, 0, 0)) : NULL;
    HGDIOBJ previous = pen != NULL ? SelectObject(hdc, pen) : NULL;

    Rectangle(hdc, left, top, right, bottom);
    if (pen != NULL) {
        SelectObject(hdc, previous);
        DeleteObject(pen);
    }
}

void PaintMainWindow(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rect;
    GetClientRect(hWnd, &rect);
    DrawPlot(hdc, rect);
    DrawAxes(hdc, rect);  /* axes hook: AddPlotOverlay(DrawAxes) */
    EndPaint(hWnd, &ps);
}

void DrawPlot(HDC hdc, RECT rect)
{
    /* The plot holds the last run's data: its channels and trigger are the
       run's, whatever a dialog has changed since. */
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    int channel;

    /* The context's own pen and brush: a black outline filled white, which
       also clears the whole client area. */
    Outline(hdc, rect.left, rect.top, rect.right, rect.bottom);
    if (streaming == 0 && selectionHidden == 0)
        Outline(hdc, selStartX, selStartY, selEndX, selEndY);

    DrawStatusLine(hdc, rect.right - ScalePixels(20), rect.top + ScalePixels(10));
    DrawGrid(hdc, rect);

    if (displayCount == 0)
        return;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled != 0)
            DrawTrace(hdc, displayBuffers[2 * channel], displayBuffers[2 * channel + 1],
                      rect, colRef[channel]);
    if (triggered != 0)
        DrawTriggerMarker(hdc, rect, triggerAt);
    DrawMeasureCursors(hdc, rect);
}

void DrawGrid(HDC hdc, RECT rect)
{
    HPEN pen = CreateScaledPen(PS_DOT, RGB(0, 0, 0));
    HGDIOBJ previous = SelectObject(hdc, pen);
    /* The step is the integer R / 10, so on widths that are not a multiple
       of 10 the lines sit slightly left of the trace slots 100, 200, ... */
    LONG step = rect.right / 10;
    int n;

    Segment(hdc, rect.left, rect.bottom / 2, rect.right, rect.bottom / 2);
    for (n = 1; n <= 9; n++)
        Segment(hdc, step * n, rect.top, step * n, rect.bottom);

    SelectObject(hdc, previous);
    DeleteObject(pen);
}

void DrawTrace(HDC hdc, const int16_t *maxBuffer, const int16_t *minBuffer,
               RECT rect, COLORREF colour)
{
    uint32_t n = displayCount;
    uint32_t i;
    int previousX;
    int previousHigh = 0;
    int previousHighPresent;
    HPEN pen;
    HGDIOBJ previous;

    if (n == 0)
        return;
    pen = CreateScaledPen(PS_SOLID, colour);
    previous = SelectObject(hdc, pen);
    /* Right-aligned: the newest point always sits in slot 999. */
    previousX = SlotX(rect, DISPLAY_POINTS - n);
    previousHighPresent = maxBuffer[0] != NO_DATA_VALUE;
    if (previousHighPresent)
        previousHigh = ValueY(rect, maxBuffer[0]);
    if (previousHighPresent && minBuffer[0] != NO_DATA_VALUE)
        Segment(hdc, previousX, ValueY(rect, minBuffer[0]), previousX, previousHigh);

    /* A no-data end breaks the zig-zag: no segment starts or ends there. */
    for (i = 1; i < n; i++) {
        int x = SlotX(rect, DISPLAY_POINTS - n + i);
        int lowPresent = minBuffer[i] != NO_DATA_VALUE;
        int highPresent = maxBuffer[i] != NO_DATA_VALUE;
        int low = lowPresent ? ValueY(rect, minBuffer[i]) : 0;
        int high = highPresent ? ValueY(rect, maxBuffer[i]) : 0;

        if (lowPresent && previousHighPresent)
            Segment(hdc, previousX, previousHigh, x, low);
        if (lowPresent && highPresent)
            Segment(hdc, x, low, x, high);
        previousX = x;
        previousHigh = high;
        previousHighPresent = highPresent;
    }

    SelectObject(hdc, previous);
    DeleteObject(pen);
}

void DrawTriggerMarker(HDC hdc, RECT rect, int32_t triggerIndex)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    const TRIGGER_SETTINGS *trigger = &settings->TriggerSettings;
    int64_t slot;
    int x;
    int y;
    int half = ScalePixels(3);
    POINT points[4];
    HPEN pen;
    HGDIOBJ previous;

    if (!TriggerArmed(settings) && (int64_t)triggerIndex + 1 >= 0)
        return;
    /* A source outside A to D (the trigger dialog's "OFF" stores -1) has no
       range to give the marker a height. */
    if (trigger->Channel < 0 || trigger->Channel >= CHANNEL_COUNT)
        return;
    /* The marker stands one slot right of the trigger point. A trigger
       scrolled out of the window, or one past its right edge, has nothing
       to mark. */
    slot = DISPLAY_POINTS - ((int64_t)displayCount - ((int64_t)triggerIndex + 1));
    if (slot < 0 || slot > DISPLAY_POINTS)
        return;

    x = SlotX(rect, slot);
    y = ValueY(rect, ThresholdToAdc(trigger->Threshold,
                                    (int16_t)settings->ChannelSettings[trigger->Channel].Range));
    points[0].x = x - half; points[0].y = y;
    points[1].x = x;        points[1].y = y - half;
    points[2].x = x + half; points[2].y = y;
    points[3].x = x;        points[3].y = y + half;

    pen = CreateScaledPen(PS_SOLID, TRIGGER_MARKER_COLOUR);
    previous = SelectObject(hdc, pen);
    Polygon(hdc, points, 4);
    SelectObject(hdc, previous);
    DeleteObject(pen);
}
