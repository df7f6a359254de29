#include "measure.h"
#include "../retrieval/reader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

MEASURE_VIEW measureView;

/* Cursor 1 dark orange, cursor 2 teal. */
const COLORREF cursorColour[CURSOR_COUNT] = { RGB(255, 140, 0), RGB(0, 150, 150) };

static int PlotStopped(void)
{
    return StoppedCaptureThere() && displayCount != 0;
}

static int CaptureKnown(void)
{
    if (measureView.capture.stored == NULL)
        FindMeasureCapture(&measureView.capture);
    return measureView.capture.stored->samples != 0;
}

/* The measures of the stretch the window speaks of: the whole capture
   after a stop, what the plot shows after a zoom or a reset. */
static void Remeasure(void)
{
    uint64_t first = 0, count = 0;

    measureView.measured = 0;
    /* Only a stopped run's capture can be read whole. */
    if (!StoppedCaptureThere())
        return;
    if (!CaptureKnown()) {
        MeasureStretch(&measureView.capture, 0, 0, &measureView.result);
        measureView.measured = 1;
        return;
    }
    if (ViewShows() == VIEW_WHOLE_CAPTURE)
        count = measureView.capture.stored->samples;
    else if (!ShownStretch(measureView.capture.stored, &first, &count))
        count = 0;
    MeasureStretch(&measureView.capture, first, count, &measureView.result);
    measureView.measured = 1;
}

void RefreshMeasures(void)
{
    if (MeasureWindow() == NULL)
        return;
    if (!measureView.measured && streaming == 0)
        Remeasure();
    UpdateMeasureWindow();
}

/* A run started or stopped: nothing of the capture before stays. */
static void MeasureAnew(void)
{
    memset(&measureView, 0, sizeof(measureView));
    RefreshMeasures();
}

/* A zoom or a reset: the stretch on show. */
static void MeasureAfterView(void)
{
    uint64_t first = 0, count = 0;
    int kept = 0;
    int k;

    measureView.measured = 0;
    measureView.pointerShown = 0;
    /* A cursor stays while its sample is still on show. */
    if (measureView.cursors != 0 && ShownStretch(measureView.capture.stored, &first, &count))
        for (k = 0; k < measureView.cursors; k++) {
            uint64_t c = measureView.cursor[k];
            if (c < first || c >= first + count)
                continue;
            measureView.cursor[kept] = c;
            measureView.cursorRead[kept] = measureView.cursorRead[k];
            memcpy(measureView.cursorValue[kept], measureView.cursorValue[k],
                   sizeof(measureView.cursorValue[k]));
            kept++;
        }
    measureView.cursors = kept;
    InvalidateRect(hWndMain, NULL, TRUE);
    RefreshMeasures();
}

void MeasureViewChanged(void)
{
    if (ViewShows() == VIEW_STRETCH)
        MeasureAfterView();
    else
        MeasureAnew();
}

void MeasurePointer(HWND hWnd, int x, int y)
{
    RECT rect;
    int firstSlot, lastSlot, k, channel;
    uint32_t n = displayCount;

    if (MeasureWindow() == NULL || !PlotStopped() || measureView.capture.stored == NULL)
        return;
    GetClientRect(hWnd, &rect);
    measureView.pointerShown = 0;
    if (y >= rect.top && y < rect.bottom) {
        SlotsAtPixel(rect, x, &firstSlot, &lastSlot);
        if (firstSlot < (int)(DISPLAY_POINTS - n))
            firstSlot = (int)(DISPLAY_POINTS - n);
        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            measureView.pointerHas[channel] = 0;
            measureView.pointerMax[channel] = INT16_MIN;
            measureView.pointerMin[channel] = INT16_MAX;
        }
        /* The points drawn in this pixel's column, right-aligned. */
        for (k = firstSlot; k <= lastSlot; k++) {
            uint32_t i = (uint32_t)k - (DISPLAY_POINTS - n);
            for (channel = 0; channel < CHANNEL_COUNT; channel++) {
                int16_t high = displayBuffers[2 * channel][i];
                int16_t low = displayBuffers[2 * channel + 1][i];
                if (!(measureView.capture.stored->channels & (1u << channel))
                    || high == NO_DATA_VALUE || low == NO_DATA_VALUE)
                    continue;
                measureView.pointerHas[channel] = 1;
                if (high > measureView.pointerMax[channel]) measureView.pointerMax[channel] = high;
                if (low < measureView.pointerMin[channel]) measureView.pointerMin[channel] = low;
            }
        }
        if (firstSlot <= lastSlot) {
            measureView.pointerShown = 1;
            measureView.pointerIndex = PlotIndexAtSlot(measureView.capture.stored, firstSlot);
        }
    }
    UpdateMeasureWindow();
}

/* The cursors' own chunk of the capture. */
static CAPTURE_BUFFERS cursorBuffers;

/* Each channel's sample at the cursor, read as every raw sample is. */
static void ReadCursor(int k)
{
    CAPTURE_READER reader;
    int channel;

    measureView.cursorRead[k] = 0;
    CaptureReaderOpen(&reader, measureView.cursor[k], 1, measureView.capture.stored->channels,
                      &cursorBuffers);
    if (!CaptureReaderNext(&reader))
        return;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (reader.chunk.samples[channel] != NULL)
            measureView.cursorValue[k][channel] = reader.chunk.samples[channel][0];
    measureView.cursorRead[k] = 1;
}

void MeasureRightClick(HWND hWnd, int x, int y)
{
    RECT rect;
    uint64_t first, count, at;
    int64_t index;
    double slot;
    int k;

    (void)y;
    if (!PlotStopped() || !CaptureKnown())
        return;
    GetClientRect(hWnd, &rect);
    if (rect.right - rect.left <= 0 || !ShownStretch(measureView.capture.stored, &first, &count))
        return;
    slot = SlotAtPixel(rect, x);
    if (slot < DISPLAY_POINTS - (double)displayCount)
        return;
    index = SampleAtIndex(PlotIndexAtSlot(measureView.capture.stored, slot));
    /* The newest point may hold fewer samples than the pixels across it
       stand for: past its last sample, the cursor takes that one. */
    if (index >= (int64_t)(first + count)
        && SampleAtIndex(PlotIndexAtSlot(measureView.capture.stored, floor(slot))) < (int64_t)(first + count))
        index = (int64_t)(first + count) - 1;
    if (index < (int64_t)first || index >= (int64_t)(first + count))
        return;
    at = (uint64_t)index;
    /* 1, then 2, then whichever is nearer moves. */
    if (measureView.cursors < CURSOR_COUNT)
        k = measureView.cursors++;
    else
        k = llabs((int64_t)at - (int64_t)measureView.cursor[0])
                <= llabs((int64_t)at - (int64_t)measureView.cursor[1]) ? 0 : 1;
    measureView.cursor[k] = at;
    ReadCursor(k);
    InvalidateRect(hWnd, NULL, TRUE);
    UpdateMeasureWindow();
}

void ClearMeasureCursors(HWND hWnd)
{
    if (measureView.cursors == 0)
        return;
    measureView.cursors = 0;
    InvalidateRect(hWnd, NULL, TRUE);
    UpdateMeasureWindow();
}

void DrawMeasureCursors(HDC hdc, RECT rect)
{
    int k;

    if (displayCount == 0)
        return;
    for (k = 0; k < measureView.cursors; k++) {
        double slot = PlotSlotOfIndex(measureView.capture.stored, (double)measureView.cursor[k]);
        int x;
        HPEN pen;
        HGDIOBJ previous;

        int64_t whole;

        if (!(slot >= DISPLAY_POINTS - (double)displayCount - 1e-6 && slot <= DISPLAY_POINTS))
            continue;
        /* Within the columns its point is drawn in, as far into them as the
           sample lies into the point. */
        whole = (int64_t)floor(slot + 1e-6);
        if (whole >= DISPLAY_POINTS)
            whole = DISPLAY_POINTS - 1;
        x = SlotX(rect, whole);
        if (SlotX(rect, whole + 1) > x + 1)
            x += (int)((SlotX(rect, whole + 1) - x) * (slot - (double)whole));
        if (x >= SlotX(rect, whole + 1) && SlotX(rect, whole + 1) > SlotX(rect, whole))
            x = SlotX(rect, whole + 1) - 1;
        /* A pixel wide at 100 %, wider in proportion above. */
        pen = CreateScaledPen(PS_SOLID, cursorColour[k]);
        previous = SelectObject(hdc, pen);
        MoveToEx(hdc, x, rect.top, NULL);
        LineTo(hdc, x, rect.bottom);
        SelectObject(hdc, previous);
        DeleteObject(pen);
    }
}
