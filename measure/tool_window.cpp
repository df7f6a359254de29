/*
 * Shows the measurements in a modeless window and gives the same rows as tab-separated text.
 * BuildCells turns measureView into a static grid of cells, which MeasureTable joins with tabs and
 * PaddedTable lines up in columns. The grid is shared and rebuilt by each BuildCells call, so
 * PaddedTable has to follow one directly. MeasureCommand creates the window, then sets DPI, font,
 * place and size in that order, since the later steps read what the earlier ones store.
 */
#include "measure.h"
#include "../resources/resource.h"

#include <stdio.h>
#include <string.h>

/* The table as cells: a label, a unit, then one column per channel of the
   run. A row of one cell is a line of text across the table. */
#define TABLE_ROWS    32
#define TABLE_COLUMNS (2 + CHANNEL_COUNT)
/* A line across the table lives in one cell too: room for the longest,
   a failure's lead and its whole reason. */
#define CELL_SIZE     (32 + sizeof(((MEASURE_RESULT *)0)->reason))
// A cell holds at most CELL_SIZE - 1 characters and is followed by at most two, so even a full
// grid leaves room for the terminator.
#define TABLE_TEXT    (TABLE_ROWS * TABLE_COLUMNS * (CELL_SIZE + 2))
/* Room around the table and below it for the button, in pixels at 96 dpi. */
#define MARGIN        8
#define BUTTON_HEIGHT 24
#define BUTTON_WIDTH  100

static char cells[TABLE_ROWS][TABLE_COLUMNS][CELL_SIZE];
// Cells in use per row, up to the rightmost one asked for; 1 makes the row a line across the
// table.
static int cellsUsed[TABLE_ROWS];
static int rows;

static HWND measureWindow;
// Owned here: the table control uses the font but does not free it.
static HFONT tableFont;
/* The DPI of the display the window stands on; 96 at 100 %. */
static UINT measureDpi = 96;
// Where the window was last put. Only left and top position it; its size is worked out anew.
static RECT place;
static int placeKnown;

HWND MeasureWindow(void)
{
    return measureWindow;
}

// Asking for a cell makes it count as used, along with those to its left: Cell(row, 4) on a new
// row sets cellsUsed to 5. Skipped cells stay blank, so later columns keep their place.
static char *Cell(int row, int column)
{
    if (column + 1 > cellsUsed[row])
        cellsUsed[row] = column + 1;
    return cells[row][column];
}

// Starts a cleared row and returns its index, so that the caller can fill it from column 2 on.
// When the grid is full the last row is overwritten, never one past the end. A NULL unit leaves a
// single cell in use.
static int AddRow(const char *label, const char *unit)
{
    int row = rows < TABLE_ROWS ? rows++ : TABLE_ROWS - 1;

    memset(cells[row], 0, sizeof(cells[row]));
    cellsUsed[row] = 0;
    lstrcpynA(Cell(row, 0), label, CELL_SIZE);
    if (unit != NULL)
        lstrcpynA(Cell(row, 1), unit, CELL_SIZE);
    return row;
}

static void AddLine(const char *text)
{
    AddRow(text, NULL);
}

/* The run's channels, in order, as table columns. */
static int Columns(int *channels)
{
    int count = 0, channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (measureView.capture.stored != NULL && (measureView.capture.stored->channels & (1u << channel)))
            channels[count++] = channel;
    // With channel bits 0 and 2 set, channels holds 0 and 2 and the count is 2; without a known
    // capture the count is 0.
    return count;
}

static void AddMeasures(const int *channels, int columns)
{
    const MEASURE_CAPTURE *capture = &measureView.capture;
    const MEASURE_RESULT *result = &measureView.result;
    char first[32], last[32];
    int row, c, m;

    SampleTimeText(capture, (double)result->first, first, sizeof(first));
    // The end is the last sample itself: 50 samples from 100 on end at 149.
    SampleTimeText(capture, (double)(result->first + result->count - 1), last, sizeof(last));
    row = AddRow("", NULL);
    snprintf(Cell(row, 0), CELL_SIZE, "%s: %llu samples", ViewShows() == VIEW_WHOLE_CAPTURE ? "Whole capture"
             : "Shown stretch", (unsigned long long)result->count);
    row = AddRow("", NULL);
    snprintf(Cell(row, 0), CELL_SIZE, "from %s s to %s s", first, last);

    row = AddRow("Measure", "Unit");
    for (c = 0; c < columns; c++)
        snprintf(Cell(row, 2 + c), CELL_SIZE, "%c%s", CHANNEL_LETTER(channels[c]),
                 result->channel[channels[c]].clipped ? " (clipped)" : "");
    for (m = 0; m < MEASURE_COUNT; m++) {
        row = AddRow(measureName[m], measureUnit[m]);
        for (c = 0; c < columns; c++)
            MeasureText(capture, result, channels[c], m, Cell(row, 2 + c), CELL_SIZE);
    }
}

// The time stands in the first channel column. A channel without data at the pointer is skipped,
// and its cell shows as blank when a later channel has data.
static void AddPointer(const int *channels, int columns)
{
    const MEASURE_CAPTURE *capture = &measureView.capture;
    int high, low, c;

    high = AddRow("Pointer", "s");
    SampleTimeText(capture, measureView.pointerIndex, Cell(high, 2), CELL_SIZE);
    high = AddRow("Pointer max", "V");
    low = AddRow("Pointer min", "V");
    for (c = 0; c < columns; c++) {
        int channel = channels[c];
        if (!measureView.pointerHas[channel])
            continue;
        VoltsText(capture, channel, measureView.pointerMax[channel], Cell(high, 2 + c), CELL_SIZE);
        VoltsText(capture, channel, measureView.pointerMin[channel], Cell(low, 2 + c), CELL_SIZE);
    }
}

static void AddCursors(const int *channels, int columns)
{
    const MEASURE_CAPTURE *capture = &measureView.capture;
    static const char *const label[CURSOR_COUNT] = { "Cursor 1", "Cursor 2" };
    static const char *const atLabel[CURSOR_COUNT] = { "At cursor 1", "At cursor 2" };
    int row, k, c;

    if (measureView.cursors == 0) {
        AddLine("Right-click the plot for cursors 1 and 2.");
        return;
    }
    for (k = 0; k < measureView.cursors; k++) {
        row = AddRow(label[k], "s");
        SampleTimeText(capture, (double)measureView.cursor[k], Cell(row, 2), CELL_SIZE);
    }
    if (measureView.cursors == CURSOR_COUNT) {
        int64_t span = (int64_t)measureView.cursor[1] - (int64_t)measureView.cursor[0];
        // The interval is in nanoseconds: cursors 1000 samples apart at an interval of 4 give 4e-6
        // s, so 1/dt is 250000 Hz. The sign is dropped here, while dt itself is written from the
        // signed span.
        double seconds = (double)(span < 0 ? -span : span) * capture->stored->interval * 1e-9;
        row = AddRow("dt", "s");
        IntervalsText(capture, span, Cell(row, 2), CELL_SIZE);
        row = AddRow("1/dt", "Hz");
        // Two cursors on one sample give 0 seconds; the value is then passed as not present, which
        // avoids the division and leaves the cell empty. The closing 1.0, volts per count, plays
        // no part in formatting a frequency.
        FormatMeasure(Cell(row, 2), CELL_SIZE, MEASURE_FREQ, seconds > 0.0 ? 1.0 / seconds : 0.0,
                      seconds > 0.0, 1.0);
    }
    for (k = 0; k < measureView.cursors; k++) {
        row = AddRow(atLabel[k], "V");
        // A cursor whose sample was not read keeps its row, with label and unit alone.
        for (c = 0; c < columns && measureView.cursorRead[k]; c++)
            VoltsText(capture, channels[c], measureView.cursorValue[k][channels[c]],
                      Cell(row, 2 + c), CELL_SIZE);
    }
    if (measureView.cursors == CURSOR_COUNT && measureView.cursorRead[0] && measureView.cursorRead[1]) {
        row = AddRow("Difference", "V");
        // Cursor 2 minus cursor 1, so the sign agrees with the span above.
        for (c = 0; c < columns; c++)
            VoltsText(capture, channels[c],
                      (double)measureView.cursorValue[1][channels[c]]
                      - (double)measureView.cursorValue[0][channels[c]],
                      Cell(row, 2 + c), CELL_SIZE);
    }
}

// The first condition that holds decides the table: streaming, no capture, not measured yet,
// failed, and then the full set of rows. In the not measured case no rows are left, and the text
// comes out empty.
static void BuildCells(void)
{
    int channels[CHANNEL_COUNT];
    int columns = Columns(channels);

    rows = 0;
    if (streaming != 0) {
        AddLine("A run is streaming: measurements come after the stop.");
        return;
    }
    if (unitHandle == 0 || runSettingsSet == 0) {
        AddLine("No capture yet: measurements come after a run has stopped.");
        return;
    }
    if (!measureView.measured)
        return;
    if (measureView.result.status != MEASURED) {
        char text[CELL_SIZE];
        // The lead takes 18 characters, within the 32 that CELL_SIZE adds to the reason, so the
        // reason is not cut.
        snprintf(text, sizeof(text), "Nothing measured: %s", measureView.result.reason);
        AddLine(text);
        return;
    }
    AddMeasures(channels, columns);
    if (measureView.pointerShown)
        AddPointer(channels, columns);
    AddCursors(channels, columns);
}

// Rebuilds the grid first, so it needs no open window and no earlier update.
void MeasureTable(char *text, size_t size)
{
    size_t used = 0;
    int row, column;

    BuildCells();
    if (size == 0)
        return;
    text[0] = '\0';
    // used counts what snprintf would have written, so it can pass size. From then on each call
    // gets the last byte with room for 1, which rewrites the terminator and nothing else.
    for (row = 0; row < rows; row++)
        for (column = 0; column < cellsUsed[row]; column++)
            used += (size_t)snprintf(text + (used < size ? used : size - 1), used < size ? size - used : 1,
                                     "%s%s", cells[row][column],
                                     column + 1 < cellsUsed[row] ? "\t" : "\r\n");
}

/* The same cells, in columns padded to their widest cell, for the
   window's fixed-pitch font. */
static void PaddedTable(char *text, size_t size)
{
    size_t width[TABLE_COLUMNS] = {0};
    size_t used = 0;
    int row, column;

    // One-cell rows are left out, or a long line of text would widen the label column.
    for (row = 0; row < rows; row++)
        for (column = 0; column < cellsUsed[row] && cellsUsed[row] > 1; column++)
            if (strlen(cells[row][column]) > width[column])
                width[column] = strlen(cells[row][column]);
    text[0] = '\0';
    for (row = 0; row < rows; row++) {
        // The last cell gets width 0, so no spaces trail at the line end. The loop stops once just
        // the terminator fits, which keeps size - used from wrapping below zero.
        for (column = 0; column < cellsUsed[row] && used + 1 < size; column++) {
            int last = column + 1 == cellsUsed[row];
            used += (size_t)snprintf(text + used, size - used, "%-*s%s", last ? 0 : (int)width[column],
                                     cells[row][column], last ? "\r\n" : "  ");
        }
        if (used >= size)
            used = size - 1;
    }
}

// Copies the tab-separated form, not the padded one on show, so that a spreadsheet can split it
// into columns.
static void CopyTable(void)
{
    static char text[TABLE_TEXT];
    size_t length;
    HGLOBAL memory;

    MeasureTable(text, sizeof(text));
    length = strlen(text) + 1;
    if (!OpenClipboard(measureWindow))
        return;
    EmptyClipboard();
    // The clipboard requires movable memory. Once SetClipboardData succeeds the system owns the
    // block, so it is freed here only on failure.
    memory = GlobalAlloc(GMEM_MOVEABLE, length);
    if (memory != NULL) {
        memcpy(GlobalLock(memory), text, length);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_TEXT, memory) == NULL)
            GlobalFree(memory);
    }
    CloseClipboard();
}

/* The window's own DPI: the system's may be another display's. */
static UINT WindowDpi(HWND hWnd)
{
    UINT dpi = GetDpiForWindow(hWnd);
    return dpi != 0 ? dpi : 96;
}

/* 9 points at the window's DPI. */
static HFONT MakeTableFont(UINT dpi)
{
    // A negative height asks for the height of the characters without the internal leading: -12 at
    // 96 dpi, -18 at 144.
    return CreateFontA(-MulDiv(9, (int)dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FIXED_PITCH | FF_MODERN, "Courier New");
}

static int Scaled(UINT dpi, int pixels)
{
    return MulDiv(pixels, (int)dpi, 96);
}

/* A new table font for the window's DPI, in place of the last. */
static void UseTableFont(void)
{
    HFONT previous = tableFont;

    tableFont = MakeTableFont(measureDpi);
    SendDlgItemMessageA(measureWindow, IDC_MEASURE_TABLE, WM_SETFONT, (WPARAM)tableFont, FALSE);
    // The old font goes only after the control has been given the new one, as the control would
    // otherwise hold a deleted handle.
    if (previous != NULL)
        DeleteObject(previous);
}

/* The window is sized once, for the longest table of four channels, so it
   neither jumps nor needs repainting in a new size as rows come and go. */
#define TABLE_CHARACTERS 80
// The longest table has 22 rows: 12 for the measures, 3 for the pointer and 7 for two cursors.
#define TABLE_LINES      24

static void SizeMeasureWindow(void)
{
    HWND table = GetDlgItem(measureWindow, IDC_MEASURE_TABLE);
    HDC hdc = GetDC(table);
    // A fresh DC carries the system font, so the table's font must be selected before its metrics
    // are read.
    HGDIOBJ previous = SelectObject(hdc, tableFont);
    TEXTMETRICA metrics;
    RECT frame;
    int margin = Scaled(measureDpi, MARGIN);
    int buttonHeight = Scaled(measureDpi, BUTTON_HEIGHT);
    int width, height;

    GetTextMetricsA(hdc, &metrics);
    SelectObject(hdc, previous);
    ReleaseDC(table, hdc);
    width = metrics.tmAveCharWidth * TABLE_CHARACTERS;
    height = metrics.tmHeight * TABLE_LINES;
    MoveWindow(table, margin, margin, width, height, FALSE);
    MoveWindow(GetDlgItem(measureWindow, IDC_MEASURE_CLEAR), margin, 2 * margin + height,
               Scaled(measureDpi, BUTTON_WIDTH), buttonHeight, FALSE);
    frame.left = 0;
    frame.top = 0;
    frame.right = width + 2 * margin;
    frame.bottom = height + 3 * margin + buttonHeight;
    // Widens the client area to the whole window. Left and top may go negative, which is why the
    // size is taken as differences below.
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(measureWindow, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(measureWindow, GWL_EXSTYLE));
    SetWindowPos(measureWindow, NULL, place.left, place.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

/* What the table control holds: it repaints all of it at each new text,
   and most pointer moves change nothing. */
static char shownTable[TABLE_TEXT];

// Does nothing without a window, so callers may call it at any change of measureView.
void UpdateMeasureWindow(void)
{
    static char text[TABLE_TEXT];

    if (measureWindow == NULL)
        return;
    BuildCells();
    PaddedTable(text, sizeof(text));
    if (strcmp(text, shownTable) != 0) {
        SetDlgItemTextA(measureWindow, IDC_MEASURE_TABLE, text);
        lstrcpynA(shownTable, text, sizeof(shownTable));
    }
    EnableWindow(GetDlgItem(measureWindow, IDC_MEASURE_CLEAR), measureView.cursors != 0);
}

static void CloseMeasureWindow(void)
{
    if (measureWindow == NULL)
        return;
    // The place must be read before DestroyWindow, whose WM_DESTROY also sets measureWindow to
    // NULL.
    if (GetWindowRect(measureWindow, &place))
        placeKnown = 1;
    DestroyWindow(measureWindow);
}

/* WM_DPICHANGED: moved to a display of another scale, the window takes
   the place the system suggests and lays itself out again for it. */
static void OnMeasureDpiChanged(WPARAM wParam, LPARAM lParam)
{
    const RECT *suggested = (const RECT *)lParam;

    // The high word of wParam is the new DPI. It has to be stored before the font is made, and the
    // font before the window is sized from its metrics.
    measureDpi = HIWORD(wParam) != 0 ? HIWORD(wParam) : 96;
    place = *suggested;
    UseTableFont();
    SizeMeasureWindow();
    // The controls were moved without repainting, so the whole window is redrawn here.
    InvalidateRect(measureWindow, NULL, TRUE);
}

static INT_PTR CALLBACK MeasureDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DPICHANGED:
        OnMeasureDpiChanged(wParam, lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // The close box arrives here too, as the dialog's default handling turns WM_CLOSE into
        // IDCANCEL.
        case IDCANCEL:          CloseMeasureWindow(); return TRUE;
        case IDC_MEASURE_CLEAR: ClearMeasureCursors(GetWindow(hDlg, GW_OWNER)); return TRUE;
        }
        break;
    case WM_DESTROY:
        measureWindow = NULL;
        // A new window's control starts without this text; a remembered copy would make
        // UpdateMeasureWindow take an unchanged table as already shown.
        shownTable[0] = '\0';
        if (tableFont != NULL)
            DeleteObject(tableFont);
        tableFont = NULL;
        break;
    }
    return FALSE;
}

// Opens the window, or brings forward the one already open. RefreshMeasures comes after
// measureWindow is set, because it returns at once without a window.
void MeasureCommand(HWND owner)
{
    RECT ownerRect;

    if (measureWindow != NULL) {
        ShowWindow(measureWindow, SW_SHOW);
        SetActiveWindow(measureWindow);
        return;
    }
    measureWindow = CreateDialogParamA(hInst, MAKEINTRESOURCEA(IDD_MEASUREMENTS), owner,
                                       MeasureDialogProc, 0);
    if (measureWindow == NULL)
        return;
    measureDpi = WindowDpi(measureWindow);
    UseTableFont();
    /* The first time beside the plot's right edge; then where it was left. */
    if (!placeKnown && GetWindowRect(owner, &ownerRect)) {
        UINT ownerDpi = WindowDpi(owner);
        // At 96 dpi this is 520 pixels in from the right edge: an owner from 1000 to 2000 gives
        // 1480. An owner narrower than that gives its own left edge instead.
        place.left = ownerRect.right - Scaled(ownerDpi, 40) - Scaled(ownerDpi, 480);
        place.top = ownerRect.top + Scaled(ownerDpi, 80);
        if (place.left < ownerRect.left)
            place.left = ownerRect.left;
    }
    SizeMeasureWindow();
    /* Whatever has not been measured yet is measured now. */
    RefreshMeasures();
    ShowWindow(measureWindow, SW_SHOW);
}

// Gives nonzero when the message has been dealt with, and the message loop must then not translate
// or dispatch it.
int MeasureWindowMessage(MSG *msg)
{
    if (measureWindow == NULL
        || (msg->hwnd != measureWindow && !IsChild(measureWindow, msg->hwnd)))
        return 0;
    // Key messages go to the focused control, so the shortcut is caught here, before any child
    // sees it. The high bit of GetKeyState means the key is down.
    if (msg->message == WM_KEYDOWN && msg->wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        CopyTable();
        return 1;
    }
    // Handled ahead of IsDialogMessageA; the window is gone afterwards, so the function returns
    // without using the handle again.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        CloseMeasureWindow();
        return 1;
    }
    return IsDialogMessageA(measureWindow, msg);
}
