/*
 * Shows the spectrum in a modeless dialog: a plot with a pointer readout, controls for the axis,
 * window function and segment length, and a table of figures. Opening the window, a change of view
 * and a new choice all go through Refresh, which has Recompute fill the shared result or a note,
 * then updates the texts and invalidates the plot. Painting and the pointer only read that result,
 * through AXES, which maps frequencies and levels to pixels. The helpers reach the dialog through
 * spectrumWindow, so it must be set before they run; it is NULL while the window is closed. The
 * choices and the window's place outlive the dialog.
 */
#include "spectrum.h"
#include "../display/view.h"
#include "../resources/resource.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Sizes in pixels at 96 dpi. */
#define MARGIN        8
#define PLOT_WIDTH    600
#define PLOT_HEIGHT   300
#define AXIS_LEFT     56          /* room for the level labels */
#define AXIS_BELOW    20          /* and for the frequency labels */
#define LINE_HEIGHT   18
// Nine lines are fixed: the stretch, the estimate's settings, the column heads and six figures.
// The rest is room for the channels' reasons.
#define TABLE_LINES   16
/* Levels shown below the highest. */
#define LEVEL_SPAN_DB   160.0

// The tabbed, padded and remembered tables share this size. Were shownTable smaller, a long table
// would be cut there and never compare equal.
#define TABLE_TEXT 4096

static HWND spectrumWindow;
static HFONT tableFont;
// Only left and top are used; the size is worked out anew at each opening.
static RECT place;
static int placeKnown;
static int logarithmic;
/* The estimate's choices, kept while the program runs, like the toggle. */
static int chosenWindow = SPECTRUM_HANN;
static uint32_t chosenSegment = SPECTRUM_DEFAULT_SEGMENT;

// Set by Recompute along with result; SpectrumTable reads it only once computed is 1, so it is not
// NULL there.
static const CAPTURE_DESCRIPTION *capture;
static SPECTRUM_RESULT result;
// It is 1 even when the estimate failed, so readers must look at result.status as well.
static int computed;          /* result is of the stretch on show */
static char note[160];        /* instead of the spectrum: why there is none yet */


HWND SpectrumWindow(void)
{
    return spectrumWindow;
}

// Pixels at 96 dpi to the window's own: 600 becomes 900 at 144 dpi. MulDiv rounds and keeps the
// product in 64 bits. The horizontal resolution serves for heights too.
static int Scaled(int pixels)
{
    HDC hdc = GetDC(spectrumWindow);
    int scaled = MulDiv(pixels, GetDeviceCaps(hdc, LOGPIXELSX), 96);
    ReleaseDC(spectrumWindow, hdc);
    return scaled;
}

// Worked out afresh at each call, so painting, invalidating and the pointer agree on the same
// rectangle. At 96 dpi it runs from (64, 8) to (664, 308).
static RECT PlotRect(void)
{
    RECT rect;
    rect.left = Scaled(MARGIN + AXIS_LEFT);
    rect.top = Scaled(MARGIN);
    rect.right = Scaled(MARGIN + AXIS_LEFT + PLOT_WIDTH);
    rect.bottom = Scaled(MARGIN + PLOT_HEIGHT);
    return rect;
}

/* The spectrum of the stretch the Measurements window speaks of: the whole
   capture after a stop, what the plot shows after a zoom or a reset. */
static void Recompute(void)
{
    uint64_t first = 0, count = 0;

    // Cleared first, so that each early return leaves the note to show and no old result passes
    // for the present stretch.
    computed = 0;
    note[0] = '\0';
    if (streaming != 0) {
        lstrcpynA(note, "A run is streaming: the spectrum comes after the stop.", sizeof(note));
        return;
    }
    if (unitHandle == 0 || runSettingsSet == 0) {
        lstrcpynA(note, "No capture yet: the spectrum comes after a run has stopped.", sizeof(note));
        return;
    }
    capture = StoredCapture();
    // When the view has no stretch to give, the whole capture stands in for it.
    if (ViewShows() == VIEW_WHOLE_CAPTURE || !ShownStretch(capture, &first, &count)) {
        first = 0;
        count = capture->samples;
    }
    SpectrumOfStretch(capture, first, count, chosenSegment, chosenWindow, &result);
    // Set whatever status came back: a failed estimate is shown by its reason, not by the note.
    computed = 1;
}

/* The table as lines of cells apart by tabs. */
static size_t Put(char *text, size_t size, size_t used, const char *format, ...)
{
    va_list args;
    int n;
    if (used >= size)
        return used;
    // vsnprintf returns the full length wanted even when it cuts the text. used may therefore pass
    // size, and each later call then returns at once, leaving the text terminated where it was
    // cut. After a cut, used is no longer the length of the text.
    va_start(args, format);
    n = vsnprintf(text + used, size - used, format, args);
    va_end(args);
    return n < 0 ? used : used + (size_t)n;
}

void SpectrumTable(char *text, size_t size)
{
    size_t used = 0;
    int channel, f;

    if (size == 0)
        return;
    text[0] = '\0';
    if (!computed) {
        Put(text, size, used, "%s\r\n", note);
        return;
    }
    if (result.status != SPECTRUM_DONE) {
        Put(text, size, used, "No spectrum: %s\r\n", result.reason);
        return;
    }
    // The bounds decide the title, not the view's mode: a shown stretch that covers every sample
    // is also called the whole capture.
    used = Put(text, size, used, "%s: %llu samples\r\n",
               result.first == 0 && result.count == capture->samples ? "Whole capture" : "Shown stretch",
               (unsigned long long)result.count);
    used = Put(text, size, used, "%s window, N = %u, %llu segments, %.6g Hz a bin\r\n",
               spectrumWindowTitle[result.window], result.segment,
               (unsigned long long)result.segments, result.binHz);
    used = Put(text, size, used, "Figure\tUnit");
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (result.channels & (1u << channel))
            used = Put(text, size, used, "\t%c", CHANNEL_LETTER(channel));
    used = Put(text, size, used, "\r\n");
    for (f = 0; f < FIGURE_COUNT; f++) {
        used = Put(text, size, used, "%s\t%s", figureName[f], figureUnit[f]);
        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            char value[48];
            const SPECTRUM_FIGURES *figures = &result.figures[channel];
            if (!(result.channels & (1u << channel)))
                continue;
            // A figure that is missing gives an empty cell; its tab is still written, so later
            // channels stay in their columns.
            FormatFigure(value, sizeof(value), f, figures->value[f], figures->present[f]);
            used = Put(text, size, used, "\t%s", value);
        }
        used = Put(text, size, used, "\r\n");
    }
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if ((result.channels & (1u << channel)) && result.figures[channel].reason[0] != '\0')
            used = Put(text, size, used, "%c: %s\r\n", CHANNEL_LETTER(channel),
                       result.figures[channel].reason);
}

/* The tabbed lines in columns padded to their widest cell, for the
   fixed-pitch font; a line without tabs stays as it is. */
#define TABLE_COLUMNS (2 + CHANNEL_COUNT)
static void PaddedTable(const char *tabbed, char *text, size_t size)
{
    size_t width[TABLE_COLUMNS] = {0};
    size_t used = 0, cell = 0;
    int column = 0, pass;
    const char *p;

    // The first pass only measures, the second writes. Both step through columns and cells by the
    // same rules, so the widths found fit the cells written.
    for (pass = 0; pass < 2; pass++) {
        cell = 0;
        column = 0;
        for (p = tabbed; *p != '\0'; p++) {
            if (*p == '\r')
                continue;
            if (*p == '\n' || *p == '\t') {
                // A newline in column 0 ends a line without tabs, such as a title or a reason;
                // measuring it would stretch the first column to that line's length.
                if (pass == 0 && (*p == '\t' || column > 0) && cell > width[column])
                    width[column] = cell;
                // Two blanks part the columns. With "Peak frequency" (14 characters) the widest
                // first cell, "THD" is followed by 13 blanks, up to 16. The last cell of a line
                // gets no padding, as no tab follows it.
                if (pass == 1 && *p == '\t')
                    for (; cell < width[column] + 2 && used + 1 < size; cell++)
                        text[used++] = ' ';
                // The line end goes in whole or not at all, and one byte is always kept for the
                // terminator.
                if (pass == 1 && *p == '\n' && used + 2 < size) {
                    text[used++] = '\r';
                    text[used++] = '\n';
                }
                column = *p == '\t' && column + 1 < TABLE_COLUMNS ? column + 1 : 0;
                cell = 0;
                continue;
            }
            if (pass == 1 && used + 1 < size)
                text[used++] = *p;
            cell++;
        }
    }
    text[used] = '\0';
}

// What the table control holds now, so that an unchanged table is not set again. It must be
// emptied when the window goes, or a new window with the same table would be left without it.
static char shownTable[TABLE_TEXT];

static void ShowTable(void)
{
    static char tabbed[TABLE_TEXT], padded[TABLE_TEXT];

    SpectrumTable(tabbed, sizeof(tabbed));
    PaddedTable(tabbed, padded, sizeof(padded));
    if (strcmp(padded, shownTable) != 0) {
        SetDlgItemTextA(spectrumWindow, IDC_SPECTRUM_TABLE, padded);
        lstrcpynA(shownTable, padded, sizeof(shownTable));
    }
}

/* Where frequencies and levels lie in the plot. */
typedef struct {
    RECT rect;
    double lowHz, highHz;     /* the axis' ends */
    // topDb is a multiple of 20, so the grid's steps of 20 dB land on both ends.
    double topDb, bottomDb;
} AXES;

// Returns 0 when there is nothing to plot, and axes must not be used then.
static int AxesOf(RECT rect, AXES *axes)
{
    double highest = -1e300;
    int channel;
    uint32_t k;

    // Three bins put highHz at no less than twice binHz, so the logarithmic axis has two different
    // ends and XOf never divides by log10(1) = 0.
    if (!computed || result.status != SPECTRUM_DONE || result.bins < 3)
        return 0;
    axes->rect = rect;
    axes->highHz = (double)(result.bins - 1) * result.binHz;
    // A logarithmic axis has no place for 0 Hz, so it begins at bin 1.
    axes->lowHz = logarithmic ? result.binHz : 0.0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (result.channels & (1u << channel))
            for (k = 0; k < result.bins; k++) {
                double level = SpectrumBinDbv(&result, channel, k);
                if (level > highest)
                    highest = level;
            }
    // Rounded up to the next 20 dB over all channels: a highest level of -23.5 gives ceil(-1.175)
    // * 20 = -20 at the top and -180 at the bottom.
    axes->topDb = ceil(highest / 20.0) * 20.0;
    axes->bottomDb = axes->topDb - LEVEL_SPAN_DB;
    return 1;
}

// Linear, with 500 kHz at the right end of 600 pixels, 125 kHz lies 150 pixels in; logarithmic
// from 100 Hz to 100 kHz, 1 kHz lies a third of the way, 200 pixels in. On a logarithmic axis hz
// must be above 0.
static double XOf(const AXES *axes, double hz)
{
    double width = (double)(axes->rect.right - axes->rect.left);
    double part = logarithmic ? log10(hz / axes->lowHz) / log10(axes->highHz / axes->lowHz)
                              : (hz - axes->lowHz) / (axes->highHz - axes->lowHz);
    return axes->rect.left + part * width;
}

// The inverse of XOf; the two must change together, or the readout would name another frequency
// than the one drawn under the pointer.
static double HzAt(const AXES *axes, int x)
{
    double part = (double)(x - axes->rect.left) / (double)(axes->rect.right - axes->rect.left);
    return logarithmic ? axes->lowHz * pow(axes->highHz / axes->lowHz, part)
                       : axes->lowHz + part * (axes->highHz - axes->lowHz);
}

// Levels beyond the ends are held at the edges. With 0 dBV at the top of 300 pixels and -160 at
// the bottom, -40 dBV lies 75 pixels down.
static int YOf(const AXES *axes, double db)
{
    double part = (axes->topDb - db) / (axes->topDb - axes->bottomDb);
    if (part < 0.0) part = 0.0;
    if (part > 1.0) part = 1.0;
    return axes->rect.top + (int)(part * (axes->rect.bottom - axes->rect.top) + 0.5);
}

/* "250 kHz", "1.5 MHz", "20 Hz" */
static void HzLabel(char *text, size_t size, double hz)
{
    if (hz >= 1e6)
        snprintf(text, size, "%g MHz", hz / 1e6);
    else if (hz >= 1e3)
        snprintf(text, size, "%g kHz", hz / 1e3);
    else
        snprintf(text, size, "%g Hz", hz);
}

static void GridLine(HDC hdc, int x1, int y1, int x2, int y2)
{
    MoveToEx(hdc, x1, y1, NULL);
    LineTo(hdc, x2, y2);
}

static void DrawAxes(HDC hdc, const AXES *axes)
{
    HPEN pen = CreateScaledPen(PS_DOT, RGB(200, 200, 200));
    HGDIOBJ previous = SelectObject(hdc, pen);
    RECT r = axes->rect;
    char label[32];
    double db, hz, step;

    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    // The small margin keeps the lowest line should rounding put db a hair under the bottom.
    for (db = axes->topDb; db >= axes->bottomDb - 1e-9; db -= 20.0) {
        int y = YOf(axes, db);
        GridLine(hdc, r.left, y, r.right, y);
        // A highest level between -20 and 0 dBV makes ceil return negative zero, which would print
        // as "-0 dBV"; the comparison replaces it with plain 0.
        snprintf(label, sizeof(label), "%.0f dBV", db + 0.0 == 0.0 ? 0.0 : db);
        SetTextAlign(hdc, TA_RIGHT | TA_TOP);
        TextOutA(hdc, r.left - Scaled(4), y - Scaled(7), label, (int)strlen(label));
    }
    SetTextAlign(hdc, TA_CENTER | TA_TOP);
    if (logarithmic) {
        // Starts at the first power of ten on the axis: with bins 30 Hz apart, at 100 Hz.
        for (hz = pow(10.0, ceil(log10(axes->lowHz))); hz <= axes->highHz; hz *= 10.0) {
            int x = (int)XOf(axes, hz);
            GridLine(hdc, x, r.top, x, r.bottom);
            HzLabel(label, sizeof(label), hz);
            TextOutA(hdc, x, r.bottom + Scaled(3), label, (int)strlen(label));
        }
    } else {
        /* 1, 2 or 5 times a power of ten: five to ten lines. */
        double decade = pow(10.0, floor(log10(axes->highHz / 5.0)));
        // For 125 kHz the decade is 10 kHz; 12.5 steps are too many, so it becomes 20 kHz, with
        // lines from 0 to 120 kHz. For 250 kHz, 20 kHz still gives 12.5 steps and 50 kHz is taken.
        step = decade;
        if (axes->highHz / step > 10.0) step = 2.0 * decade;
        if (axes->highHz / step > 10.0) step = 5.0 * decade;
        for (hz = 0.0; hz <= axes->highHz * (1.0 + 1e-9); hz += step) {
            int x = (int)XOf(axes, hz);
            GridLine(hdc, x, r.top, x, r.bottom);
            HzLabel(label, sizeof(label), hz);
            TextOutA(hdc, x, r.bottom + Scaled(3), label, (int)strlen(label));
        }
    }
    // A pen must be out of the device context before it can be deleted, so the earlier one goes
    // back first.
    SelectObject(hdc, previous);
    DeleteObject(pen);
}

/* One channel's bins: where several share a pixel column, their highest,
   so that a tone never falls between the columns. */
static void DrawChannel(HDC hdc, const AXES *axes, int channel)
{
    static POINT points[4096];
    int count = 0, lastX = -1;
    uint32_t k;
    HPEN pen = CreateScaledPen(PS_SOLID, colRef[channel]);
    HGDIOBJ previous = SelectObject(hdc, pen);

    // Bin 0 is left out on the logarithmic axis, where log10(0) has no pixel.
    for (k = logarithmic ? 1 : 0; k < result.bins; k++) {
        int x = (int)XOf(axes, (double)k * result.binHz);
        int y = YOf(axes, SpectrumBinDbv(&result, channel, k));
        // x never falls as k rises, so bins of one column follow each other and comparing with the
        // last point is enough. A smaller y is a higher level.
        if (x == lastX && count > 0) {
            if (y < points[count - 1].y)
                points[count - 1].y = y;
            continue;
        }
        if (count == (int)(sizeof(points) / sizeof(points[0])))
            break;
        points[count].x = x;
        points[count].y = y;
        count++;
        lastX = x;
    }
    if (count > 1)
        Polyline(hdc, points, count);
    SelectObject(hdc, previous);
    DeleteObject(pen);
}

void DrawSpectrumPlot(HDC hdc, RECT rect)
{
    AXES axes;
    HPEN frame;
    HGDIOBJ previous;
    HRGN clip;
    int channel;

    FillRect(hdc, &rect, (HBRUSH)GetStockObject(WHITE_BRUSH));
    frame = CreateScaledPen(PS_SOLID, RGB(0, 0, 0));
    previous = SelectObject(hdc, frame);
    // With the hollow brush Rectangle draws only the frame. A stock brush needs no deleting.
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(hdc, previous);
    DeleteObject(frame);
    if (!AxesOf(rect, &axes))
        return;
    DrawAxes(hdc, &axes);
    // Set only after the axes, whose labels lie outside rect. It holds the curves inside the plot:
    // the last bin falls on rect.right, one column past the frame.
    clip = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(hdc, clip);
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (result.channels & (1u << channel))
            DrawChannel(hdc, &axes, channel);
    // SelectClipRgn works with a copy, so the region is still ours to delete.
    SelectClipRgn(hdc, NULL);
    DeleteObject(clip);
}

/* The frequency under the pointer and each channel's level at its bin. */
static void PointerReadout(int x, int y)
{
    RECT rect = PlotRect();
    AXES axes;
    char text[256], value[48];
    size_t used;
    double hz;
    uint32_t k;
    int channel;

    // Outside the plot the readout keeps its last text. AxesOf also guards the division by binHz
    // below.
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom
        || !AxesOf(rect, &axes))
        return;
    hz = HzAt(&axes, x);
    // The nearest bin: with bins 100 Hz apart, 1260 Hz gives bin 13, and the readout says 1300 Hz,
    // the bin's own frequency.
    k = (uint32_t)floor(hz / result.binHz + 0.5);
    if (k >= result.bins)
        k = result.bins - 1;
    FormatFigure(value, sizeof(value), FIGURE_PEAK_FREQUENCY, (double)k * result.binHz, 1);
    used = (size_t)snprintf(text, sizeof(text), "%s Hz", value);
    for (channel = 0; channel < CHANNEL_COUNT && used < sizeof(text); channel++)
        if (result.channels & (1u << channel))
            used += (size_t)snprintf(text + used, sizeof(text) - used, "   %c %.2f dBV",
                                     CHANNEL_LETTER(channel), SpectrumBinDbv(&result, channel, k));
    SetDlgItemTextA(spectrumWindow, IDC_SPECTRUM_READOUT, text);
}

static void Refresh(void)
{
    RECT rect = PlotRect();

    Recompute();
    SetDlgItemTextA(spectrumWindow, IDC_SPECTRUM_READOUT,
                    computed && result.status == SPECTRUM_DONE
                    ? "Move the pointer over the spectrum for its levels." : "");
    ShowTable();
    // Grown to take in the labels left of and below the plot. They are drawn without a background,
    // so the old ones must be erased or the new would be written over them.
    InflateRect(&rect, Scaled(AXIS_LEFT), Scaled(AXIS_BELOW));
    InvalidateRect(spectrumWindow, &rect, TRUE);
}

void SpectrumViewChanged(void)
{
    // While the window is closed nothing is computed; opening it makes a fresh estimate.
    if (spectrumWindow != NULL)
        Refresh();
}

static HFONT MakeTableFont(void)
{
    HDC hdc = GetDC(spectrumWindow);
    // 9 points: at 96 dpi 9 * 96 / 72 = 12. The minus sign asks for that character height without
    // the internal leading.
    int height = -MulDiv(9, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    ReleaseDC(spectrumWindow, hdc);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FIXED_PITCH | FF_MODERN, "Courier New");
}

/* Sized once: the plot with its labels, the readout and the toggle under
   it, then the table. */
static void SizeSpectrumWindow(void)
{
    HWND table = GetDlgItem(spectrumWindow, IDC_SPECTRUM_TABLE);
    HDC hdc = GetDC(table);
    HGDIOBJ previous = SelectObject(hdc, tableFont);
    TEXTMETRICA metrics;
    RECT frame;
    int margin = Scaled(MARGIN), line = Scaled(LINE_HEIGHT);
    // The 24 beyond the plot, with the right margin, leave room for half of the centred label at
    // the right end of the axis.
    int width = Scaled(AXIS_LEFT + PLOT_WIDTH) + Scaled(24);
    int y = Scaled(MARGIN + PLOT_HEIGHT + AXIS_BELOW) + margin;
    int tableHeight, row = line;
    RECT box;

    GetTextMetricsA(hdc, &metrics);
    SelectObject(hdc, previous);
    ReleaseDC(table, hdc);
    // The metrics are those of tableFont, which must therefore exist before this is called.
    tableHeight = metrics.tmHeight * TABLE_LINES;
    /* The toggle's line holds the choices' boxes too. */
    if (GetWindowRect(GetDlgItem(spectrumWindow, IDC_SPECTRUM_WINDOW), &box)
        && box.bottom - box.top > row)
        row = box.bottom - box.top;
    MoveWindow(GetDlgItem(spectrumWindow, IDC_SPECTRUM_READOUT), margin, y, width, line, FALSE);
    y += line;
    MoveWindow(GetDlgItem(spectrumWindow, IDC_SPECTRUM_LOG), margin, y, Scaled(220), row, FALSE);
    /* A drop-down list's height is that of its list; the box keeps its own. */
    MoveWindow(GetDlgItem(spectrumWindow, IDC_SPECTRUM_WINDOW), margin + Scaled(230), y,
               Scaled(170), Scaled(120), FALSE);
    MoveWindow(GetDlgItem(spectrumWindow, IDC_SPECTRUM_SEGMENT), margin + Scaled(410), y,
               Scaled(130), Scaled(280), FALSE);
    y += row + margin;
    MoveWindow(table, margin, y, width, tableHeight, FALSE);
    frame.left = 0;
    frame.top = 0;
    frame.right = width + 2 * margin;
    frame.bottom = y + tableHeight + margin;
    // The frame so far is the client area; this adds the borders and title for the window's actual
    // styles.
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(spectrumWindow, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(spectrumWindow, GWL_EXSTYLE));
    SetWindowPos(spectrumWindow, NULL, place.left, place.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

/* The window functions and the powers of two N may be, the chosen ones
   selected. */
static void FillChoices(void)
{
    HWND windows = GetDlgItem(spectrumWindow, IDC_SPECTRUM_WINDOW);
    HWND segments = GetDlgItem(spectrumWindow, IDC_SPECTRUM_SEGMENT);
    char text[48];
    uint32_t n;
    int w, item;

    for (w = 0; w < SPECTRUM_WINDOW_COUNT; w++) {
        snprintf(text, sizeof(text), "%s window", spectrumWindowTitle[w]);
        item = (int)SendMessageA(windows, CB_ADDSTRING, 0, (LPARAM)text);
        // The value is kept with the item, and OnChoice reads it back from there, so neither
        // depends on the order of the list or on its text.
        SendMessageA(windows, CB_SETITEMDATA, (WPARAM)item, (LPARAM)w);
        if (w == chosenWindow)
            SendMessageA(windows, CB_SETCURSEL, (WPARAM)item, 0);
    }
    for (n = SPECTRUM_MIN_SEGMENT; n <= SPECTRUM_MAX_SEGMENT; n *= 2) {
        snprintf(text, sizeof(text), "N = %u", n);
        item = (int)SendMessageA(segments, CB_ADDSTRING, 0, (LPARAM)text);
        SendMessageA(segments, CB_SETITEMDATA, (WPARAM)item, (LPARAM)n);
        if (n == chosenSegment)
            SendMessageA(segments, CB_SETCURSEL, (WPARAM)item, 0);
    }
}

/* A choice changed: the estimate made again with it. */
static void OnChoice(int id)
{
    HWND box = GetDlgItem(spectrumWindow, id);
    LRESULT item = SendMessageA(box, CB_GETCURSEL, 0, 0);
    LRESULT value;

    if (item == CB_ERR)
        return;
    value = SendMessageA(box, CB_GETITEMDATA, (WPARAM)item, 0);
    if (id == IDC_SPECTRUM_WINDOW)
        chosenWindow = (int)value;
    else
        chosenSegment = (uint32_t)value;
    Refresh();
}

/* Esc in an open list closes the list, not the window. */
static int ChoiceDropped(void)
{
    return SendDlgItemMessageA(spectrumWindow, IDC_SPECTRUM_WINDOW, CB_GETDROPPEDSTATE, 0, 0)
        || SendDlgItemMessageA(spectrumWindow, IDC_SPECTRUM_SEGMENT, CB_GETDROPPEDSTATE, 0, 0);
}

static void CloseSpectrumWindow(void)
{
    if (spectrumWindow == NULL)
        return;
    // The place must be read while the window still exists. Only a close through here remembers
    // it.
    if (GetWindowRect(spectrumWindow, &place))
        placeKnown = 1;
    DestroyWindow(spectrumWindow);
}

static void OnPaint(HWND hDlg)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hDlg, &ps);
    DrawSpectrumPlot(hdc, PlotRect());
    EndPaint(hDlg, &ps);
}

static INT_PTR CALLBACK SpectrumDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Nothing is set up here: CreateDialogParamA has not returned yet, so spectrumWindow is
        // still NULL. SpectrumCommand does the filling and sizing afterwards.
        return TRUE;
    case WM_PAINT:
        OnPaint(hDlg);
        return TRUE;
    case WM_MOUSEMOVE:
        // The coordinates are signed 16-bit values; without the casts -1 would arrive as 65535.
        PointerReadout((int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            CloseSpectrumWindow();
            return TRUE;
        case IDC_SPECTRUM_LOG:
            logarithmic = IsDlgButtonChecked(hDlg, IDC_SPECTRUM_LOG) == BST_CHECKED;
            // Only the axis changes, so the estimate stays and the window is just painted again.
            InvalidateRect(hDlg, NULL, TRUE);
            return TRUE;
        case IDC_SPECTRUM_WINDOW:
        case IDC_SPECTRUM_SEGMENT:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                OnChoice(LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // From here on view changes and messages pass the window by, and SpectrumCommand will
        // create a new one.
        spectrumWindow = NULL;
        shownTable[0] = '\0';
        if (tableFont != NULL)
            DeleteObject(tableFont);
        tableFont = NULL;
        break;
    }
    return FALSE;
}

void SpectrumCommand(HWND owner)
{
    RECT ownerRect;

    // There is one window at most; a second command brings the open one forward.
    if (spectrumWindow != NULL) {
        ShowWindow(spectrumWindow, SW_SHOW);
        SetActiveWindow(spectrumWindow);
        return;
    }
    spectrumWindow = CreateDialogParamA(hInst, MAKEINTRESOURCEA(IDD_SPECTRUM), owner,
                                        SpectrumDialogProc, 0);
    if (spectrumWindow == NULL)
        return;
    // The order matters: the font must exist before sizing, which measures it, and place must be
    // set before sizing moves the window there. The window is shown last, already filled.
    tableFont = MakeTableFont();
    SendDlgItemMessageA(spectrumWindow, IDC_SPECTRUM_TABLE, WM_SETFONT, (WPARAM)tableFont, FALSE);
    CheckDlgButton(spectrumWindow, IDC_SPECTRUM_LOG, logarithmic ? BST_CHECKED : BST_UNCHECKED);
    FillChoices();
    /* The first time over the plot's left part; then where it was left. */
    if (!placeKnown && GetWindowRect(owner, &ownerRect)) {
        place.left = ownerRect.left + Scaled(40);
        place.top = ownerRect.top + Scaled(80);
    }
    SizeSpectrumWindow();
    Refresh();
    ShowWindow(spectrumWindow, SW_SHOW);
}

int SpectrumWindowMessage(MSG *msg)
{
    if (spectrumWindow == NULL
        || (msg->hwnd != spectrumWindow && !IsChild(spectrumWindow, msg->hwnd)))
        return 0;
    // Esc is taken before IsDialogMessageA sees it. The 1 tells the message loop the message is
    // dealt with, as its window is gone by then.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !ChoiceDropped()) {
        CloseSpectrumWindow();
        return 1;
    }
    return IsDialogMessageA(spectrumWindow, msg);
}
