/* Drawing the scale over the plot, and its menu item. Everything is laid
   out from the text's own measured size at the window's DPI, so that no
   label stands on another at any scale: the times along the bottom, the
   legend a row above them, each channel's volts in a column of its own at
   the left, clear of the status lines at the top. */
#include "axes.h"
#include "../display/view.h"
#include "../resources/resource.h"

#include <string.h>

#define OVER_COLOUR  RGB(255, 0, 0)
#define OVER_TEXT    "OVER"
#define LABEL_COLOUR RGB(0, 0, 0)
/* Pixels at 96 DPI: a margin, the room between labels, a tick's length. */
#define MARGIN 4
#define GAP    8
#define TICK   6
/* The status line and the two notes under it. */
#define STATUS_ROWS 3

/* Text is UTF-8; drawn as UTF-16, whatever the context's code page. */
static int Wide(const char *text, WCHAR *wide, int capacity)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, capacity);
    return length > 0 ? length - 1 : 0;
}

/* Texts are measured in a memory context with the same font: a context
   that records (a metafile) may not measure at all. */
static HDC measuring;

static int TextWidth(HDC hdc, const char *text)
{
    WCHAR wide[AXES_TEXT_CAPACITY];
    int length = Wide(text, wide, AXES_TEXT_CAPACITY);
    SIZE size = { 0, 0 };

    (void)hdc;
    GetTextExtentPoint32W(measuring, wide, length, &size);
    return size.cx;
}

static void Label(HDC hdc, int x, int y, UINT align, COLORREF colour, const char *text)
{
    WCHAR wide[AXES_TEXT_CAPACITY];
    int length = Wide(text, wide, AXES_TEXT_CAPACITY);

    SetTextAlign(hdc, align);
    SetTextColor(hdc, colour);
    TextOutW(hdc, x, y, wide, length);
}

/* The grid lines' times along the bottom, centred on their lines: every
   one when they fit apart, otherwise every second, third, ... line. */
static void DrawLineTimes(HDC hdc, RECT rect, const AXES_TIME_TEXTS *texts, int baseline)
{
    int widths[GRID_LINE_COUNT];
    int stride, n;

    for (n = 0; n < texts->lineCount; n++)
        widths[n] = TextWidth(hdc, texts->line[n]);
    for (stride = 1; stride < GRID_LINE_COUNT; stride++) {
        int fits = 1;
        LONG previousRight = rect.left;
        for (n = stride; n <= texts->lineCount && fits; n += stride) {
            LONG x = (rect.right / 10) * n;
            LONG left = x - widths[n - 1] / 2;
            fits = left >= previousRight + (n == stride ? 0 : ScalePixels(GAP))
                   && left + widths[n - 1] <= rect.right;
            previousRight = left + widths[n - 1];
        }
        if (fits)
            break;
    }
    for (n = stride; n <= texts->lineCount; n += stride)
        Label(hdc, (rect.right / 10) * n, baseline, TA_CENTER | TA_BOTTOM, LABEL_COLOUR,
              texts->line[n - 1]);
}

/* The legend, left to right from the bottom row up, leaving `reserved`
   pixels at the right; returns the top of its highest row. */
static int DrawLegend(HDC hdc, RECT rect, const ACQUISITION_SETTINGS *settings, unsigned clipped,
                      int bottom, int lineHeight, int reserved)
{
    int x = rect.left + ScalePixels(MARGIN);
    int rowBottom = bottom;
    int channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const CHANNEL_SETTINGS *c = &settings->ChannelSettings[channel];
        AXES_TEXT legend, top, middle, lowest;
        int width, overWidth = 0;

        if (c->Enabled == 0)
            continue;
        RangeTexts(channel, c->Range, c->Coupling, legend, top, middle, lowest);
        width = TextWidth(hdc, legend);
        if (clipped & (1u << channel))
            overWidth = ScalePixels(MARGIN) + TextWidth(hdc, OVER_TEXT);
        /* A full row goes on one row higher. */
        if (x > rect.left + ScalePixels(MARGIN)
            && x + width + overWidth > rect.right - reserved - ScalePixels(GAP)) {
            x = rect.left + ScalePixels(MARGIN);
            rowBottom -= lineHeight;
        }
        Label(hdc, x, rowBottom, TA_LEFT | TA_BOTTOM, colRef[channel], legend);
        if (overWidth != 0)
            Label(hdc, x + width + ScalePixels(MARGIN), rowBottom, TA_LEFT | TA_BOTTOM,
                  OVER_COLOUR, OVER_TEXT);
        x += width + overWidth + ScalePixels(GAP) * 2;
    }
    return rowBottom - lineHeight;
}

/* Each channel's volts in a column of its own: full scale near the top,
   0 V on the middle line, minus full scale above the legend. */
static void DrawVolts(HDC hdc, RECT rect, const ACQUISITION_SETTINGS *settings, int top,
                      int bottom, int lineHeight)
{
    int x = rect.left + ScalePixels(MARGIN);
    int channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const CHANNEL_SETTINGS *c = &settings->ChannelSettings[channel];
        AXES_TEXT legend, high, middle, low;
        int width;

        if (c->Enabled == 0)
            continue;
        RangeTexts(channel, c->Range, c->Coupling, legend, high, middle, low);
        width = TextWidth(hdc, high);
        if (TextWidth(hdc, middle) > width)
            width = TextWidth(hdc, middle);
        if (TextWidth(hdc, low) > width)
            width = TextWidth(hdc, low);
        /* In a low window the ends give way to the middle. */
        if (top + 2 * lineHeight <= rect.bottom / 2)
            Label(hdc, x, top, TA_LEFT | TA_TOP, colRef[channel], high);
        Label(hdc, x, rect.bottom / 2, TA_LEFT | TA_BOTTOM, colRef[channel], middle);
        if (bottom - lineHeight >= rect.bottom / 2 + lineHeight)
            Label(hdc, x, bottom, TA_LEFT | TA_BOTTOM, colRef[channel], low);
        x += width + ScalePixels(GAP);
    }
}

/* A small red tick at the top edge over each point whose maximum reached
   full scale, at the bottom edge under each whose minimum did. */
static void DrawClipTicks(HDC hdc, RECT rect, const ACQUISITION_SETTINGS *settings)
{
    uint32_t n = displayCount;
    int length = ScalePixels(TICK);
    HPEN pen;
    HGDIOBJ previous;
    uint32_t i;
    int channel;

    if (n == 0 || n > DISPLAY_POINTS)
        return;
    pen = CreateScaledPen(PS_SOLID, OVER_COLOUR);
    previous = SelectObject(hdc, pen);
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const int16_t *high = displayBuffers[2 * channel];
        const int16_t *low = displayBuffers[2 * channel + 1];
        if (settings->ChannelSettings[channel].Enabled == 0)
            continue;
        for (i = 0; i < n; i++) {
            int x = SlotX(rect, DISPLAY_POINTS - n + i);
            if (high[i] >= FULL_SCALE_COUNT) {
                MoveToEx(hdc, x, rect.top, NULL);
                LineTo(hdc, x, rect.top + length);
            }
            if (low[i] <= -FULL_SCALE_COUNT && low[i] != NO_DATA_VALUE) {
                MoveToEx(hdc, x, rect.bottom - 1, NULL);
                LineTo(hdc, x, rect.bottom - 1 - length);
            }
        }
    }
    SelectObject(hdc, previous);
    DeleteObject(pen);
}

void DrawAxes(HDC hdc, RECT rect)
{
    const ACQUISITION_SETTINGS *settings;
    AXES_TIME_TEXTS texts;
    TEXTMETRICA metrics;
    HFONT font, measuringFont;
    HGDIOBJ previousFont = NULL, previousMeasuringFont = NULL;
    UINT previousAlign;
    COLORREF previousColour, previousBack;
    int previousMode;
    int lineHeight, timeBaseline, legendBottom, legendTop, reserved;

    if (!ScaleShown())
        return;
    /* The plot holds the last run's data: its channels and ranges. */
    settings = CaptureSettings();
    font = CreateStatusFont(hdc);
    if (font != NULL)
        previousFont = SelectObject(hdc, font);
    measuring = CreateCompatibleDC(NULL);
    measuringFont = CreateStatusFont(measuring);
    if (measuringFont != NULL)
        previousMeasuringFont = SelectObject(measuring, measuringFont);
    previousAlign = GetTextAlign(hdc);
    previousColour = GetTextColor(hdc);
    previousBack = SetBkColor(hdc, RGB(255, 255, 255));
    previousMode = SetBkMode(hdc, OPAQUE);
    GetTextMetricsA(measuring, &metrics);
    lineHeight = metrics.tmHeight;

    /* The ticks first: a label over them stays whole. */
    DrawClipTicks(hdc, rect, settings);
    PlotTimeTexts(rect, &texts);
    timeBaseline = rect.bottom - ScalePixels(MARGIN / 2);
    legendBottom = timeBaseline - lineHeight - ScalePixels(MARGIN / 2);
    reserved = TextWidth(hdc, texts.perDivision) + ScalePixels(MARGIN);
    if (texts.lineCount != 0)
        DrawLineTimes(hdc, rect, &texts, timeBaseline);
    if (texts.rightEdge[0] != '\0')
        Label(hdc, rect.right - ScalePixels(MARGIN), timeBaseline, TA_RIGHT | TA_BOTTOM,
              LABEL_COLOUR, texts.rightEdge);
    Label(hdc, rect.right - ScalePixels(MARGIN), legendBottom, TA_RIGHT | TA_BOTTOM, LABEL_COLOUR,
          texts.perDivision);
    legendTop = DrawLegend(hdc, rect, settings, ClippedChannels(), legendBottom, lineHeight,
                           reserved);
    DrawVolts(hdc, rect, settings,
              rect.top + ScalePixels(10 + STATUS_ROWS * STATUS_NOTE_BELOW),
              legendTop - ScalePixels(MARGIN / 2), lineHeight);

    SetBkMode(hdc, previousMode);
    SetBkColor(hdc, previousBack);
    SetTextColor(hdc, previousColour);
    SetTextAlign(hdc, previousAlign);
    if (font != NULL) {
        SelectObject(hdc, previousFont);
        DeleteObject(font);
    }
    if (measuringFont != NULL) {
        SelectObject(measuring, previousMeasuringFont);
        DeleteObject(measuringFont);
    }
    DeleteDC(measuring);
    measuring = NULL;
}

void ScaleCommand(HWND hWnd)
{
    SetScaleShown(!ScaleShown());
    UpdateScaleMenuItem(GetMenu(hWnd));
    InvalidateRect(hWnd, NULL, TRUE);
}

void UpdateScaleMenuItem(HMENU menu)
{
    if (menu != NULL)
        CheckMenuItem(menu, IDM_SCALE, MF_BYCOMMAND | (ScaleShown() ? MF_CHECKED : MF_UNCHECKED));
}
