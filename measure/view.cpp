#include "measure.h"
#include "../display/display.h"
#include "../retrieval/reader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

MEASURE_VIEW measureView;

/* Cursor 1 dark orange, cursor 2 teal. */
const COLORREF cursorColour[CURSOR_COUNT] = { RGB(255, 140, 0), RGB(0, 150, 150) };

/* Slots and capture samples meet in time: slot k lies at startTimeOffset
   + k points of samplesPerAggregate samples, in the time the zoom hands
   the driver less the trigger offset; the capture's first sample lies
   where the driver put it. */
double PlotIndexAtSlot(const MEASURE_CAPTURE *capture, double slot)
{
    double time = startTimeOffset + slot * samplesPerAggregate * capture->interval;
    return (time + TriggerOffsetNs(CaptureSettings()) - capture->firstTime) / capture->interval;
}

double PlotSlotOfIndex(const MEASURE_CAPTURE *capture, double index)
{
    double time = index * capture->interval + capture->firstTime - TriggerOffsetNs(CaptureSettings());
    return (time - startTimeOffset) / (samplesPerAggregate * capture->interval);
}

/* The sample that holds a time, kept clear of a rounding just below it. */
static int64_t SampleAt(double index)
{
    return (int64_t)floor(index + 1e-6);
}

int ShownStretch(const MEASURE_CAPTURE *capture, uint64_t *first, uint64_t *count)
{
    int64_t from, to;

    if (displayCount == 0 || !(samplesPerAggregate > 0.0) || !(capture->interval > 0.0))
        return 0;
    from = SampleAt(PlotIndexAtSlot(capture, DISPLAY_POINTS - (double)displayCount));
    to = SampleAt(PlotIndexAtSlot(capture, DISPLAY_POINTS));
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

/* Where in the slots a pixel lies: within the one slot it shows, by its
   place among that slot's pixels; the first of several that share it. */
static double SlotAtPixel(RECT rect, int x)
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

static int PlotStopped(void)
{
    return StoppedCaptureThere() && displayCount != 0;
}

static int CaptureKnown(void)
{
    if (!measureView.capture.known)
        FindMeasureCapture(&measureView.capture);
    return measureView.capture.samples != 0;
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
    if (measureView.wholeCapture)
        count = measureView.capture.samples;
    else if (!ShownStretch(&measureView.capture, &first, &count))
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

void MeasureRunStarted(void)
{
    memset(&measureView, 0, sizeof(measureView));
    RefreshMeasures();
}

void MeasureAfterStop(void)
{
    memset(&measureView, 0, sizeof(measureView));
    measureView.wholeCapture = 1;
    RefreshMeasures();
}

void MeasureAfterView(HWND hWnd)
{
    uint64_t first = 0, count = 0;
    int kept = 0;
    int k;

    measureView.measured = 0;
    measureView.wholeCapture = 0;
    measureView.pointerShown = 0;
    /* A cursor stays while its sample is still on show. */
    if (measureView.cursors != 0 && ShownStretch(&measureView.capture, &first, &count))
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
    InvalidateRect(hWnd, NULL, TRUE);
    RefreshMeasures();
}

void MeasurePointer(HWND hWnd, int x, int y)
{
    RECT rect;
    int firstSlot, lastSlot, k, channel;
    uint32_t n = displayCount;

    if (MeasureWindow() == NULL || !PlotStopped() || !measureView.capture.known)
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
                if (!(measureView.capture.channels & (1u << channel))
                    || high == NO_DATA_VALUE || low == NO_DATA_VALUE)
                    continue;
                measureView.pointerHas[channel] = 1;
                if (high > measureView.pointerMax[channel]) measureView.pointerMax[channel] = high;
                if (low < measureView.pointerMin[channel]) measureView.pointerMin[channel] = low;
            }
        }
        if (firstSlot <= lastSlot) {
            measureView.pointerShown = 1;
            measureView.pointerIndex = PlotIndexAtSlot(&measureView.capture, firstSlot);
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
    CaptureReaderOpen(&reader, measureView.cursor[k], 1, measureView.capture.channels,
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
    if (rect.right - rect.left <= 0 || !ShownStretch(&measureView.capture, &first, &count))
        return;
    slot = SlotAtPixel(rect, x);
    if (slot < DISPLAY_POINTS - (double)displayCount)
        return;
    index = SampleAt(PlotIndexAtSlot(&measureView.capture, slot));
    /* The newest point may hold fewer samples than the pixels across it
       stand for: past its last sample, the cursor takes that one. */
    if (index >= (int64_t)(first + count)
        && SampleAt(PlotIndexAtSlot(&measureView.capture, floor(slot))) < (int64_t)(first + count))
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

    for (k = 0; k < measureView.cursors; k++) {
        double slot = PlotSlotOfIndex(&measureView.capture, (double)measureView.cursor[k]);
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
