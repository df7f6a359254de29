// The Measurements window through Vestrel's own window procedure, on the
// simulated unit's manual clock: the counter on A numbers every sample, a
// sine is on B. What the readout, the cursors and the measures of a zoomed
// stretch show is checked against the samples the plot's points hold.
#include <gtest/gtest.h>
#include <windows.h>
#include <direct.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/window.h"
#include "display/display.h"
#include "measure/measure.h"
#include "resources/resource.h"
#include "sim/sim_support.h"
#include "spectrum/spectrum.h"

namespace {

const double kCount = 1.0 / 32767;   // volts of a count on the 1 V range
const uint64_t kSamples = 60000;     // the capture, 1 us a sample
const uint32_t kPerPoint = 60;       // the plot holds it whole

// The run sample with the counter value v, within the first 65535.
uint64_t CounterIndex(int v)
{
    return (uint64_t)((v + 65535) % 65535);
}

typedef std::map<std::string, std::vector<std::string>> Table;

// The window's table as its rows' cells, by the first cell.
Table ReadTable()
{
    static char text[65536];
    MeasureTable(text, sizeof(text));
    Table table;
    char *line = text;
    while (*line) {
        char *end = strstr(line, "\r\n");
        std::string row(line, end ? end - line : strlen(line));
        std::vector<std::string> cells;
        size_t from = 0;
        for (;;) {
            size_t tab = row.find('\t', from);
            cells.push_back(row.substr(from, tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        table[cells[0].substr(0, cells[0].find(':'))] = cells;
        line = end ? end + 2 : line + strlen(line);
    }
    return table;
}

double Cell(const Table &t, const char *row, size_t column)
{
    auto it = t.find(row);
    if (it == t.end() || it->second.size() <= column)
        return NAN;
    return strtod(it->second[column].c_str(), nullptr);
}

class MeasureWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        strcat(dir, "vestrel-measure-tests");
        CreateDirectoryA(dir, NULL);
        _chdir(dir);
        // A folder in the dump's place: no file is written at the stops.
        CreateDirectoryA("streamingdump.txt", NULL);
        hInst = GetModuleHandleA(NULL);
        strcpy(szWindowClass, "VESTREL_MEASURE");
        strcpy(szTitle, "Vestrel");
        RegisterMainWindowClass(hInst);
    }

    void SetUp() override
    {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
        SetSource(1, MakeSource(QELVIX_SIM_SINE, 0, 600, 5000));
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
        s.Interval = 1;
        s.Units = UNITS_US;
        s.NoOfSample = (uint32_t)kSamples;
        s.Numerator = 1;
        s.Denominator = kPerPoint;
        s.AutoStop = 1;
        AcquisitionSettings.ChannelSettings[0] = {1, 6, 1};
        AcquisitionSettings.ChannelSettings[1] = {1, 6, 1};
        hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                               NULL, hInst, NULL);
        ASSERT_TRUE(hWnd != NULL);
        RECT r = {0, 0, 1237, 600};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
        SetWindowPos(hWnd, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
        GetClientRect(hWnd, &client);
    }

    void TearDown() override
    {
        Command(IDM_EXIT);
        Pump();
        qelvix_sim_reset();
    }

    void Command(WORD command) { SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0); }
    void Key(char c) { SendMessageA(hWnd, WM_CHAR, (WPARAM)c, 0); }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (MeasureWindowMessage(&msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Open, start, ticks while the clock runs to the auto stop.
    void RunToAutoStop()
    {
        Command(IDM_OPEN_DEVICE);
        Command(IDM_START);
        ASSERT_NE(0, streaming);
        for (int tick = 0; tick < 20 && streaming; ++tick) {
            qelvix_sim_advance_samples(10000);
            SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
            Pump();
        }
        ASSERT_EQ(0, streaming) << "the run stops by itself";
    }

    int SlotPixel(double k) const { return (int)((k + 0.5) * client.right / 1000.0); }

    // The slot of the 1000 that a pixel shows, as the plot draws them.
    int PixelSlot(int x) const
    {
        for (int k = 0; k < 1000; ++k)
            if (SlotX(client, k) <= x && x < SlotX(client, k + 1))
                return k;
        return -1;
    }

    // Display point i of channel A: the counter's samples [first, first + n).
    uint64_t PointFirst(uint32_t i) const { return CounterIndex(displayBuffers[1][i]); }

    // The slot of the drawn point whose samples hold run sample s, the
    // newest point ending with the run's sample `end`; -1 for none.
    int SlotHolding(uint64_t s, uint64_t end) const
    {
        for (uint32_t i = 0; i < displayCount; ++i) {
            uint64_t to = i + 1 < displayCount ? PointFirst(i + 1) : end;
            if (PointFirst(i) <= s && s < to)
                return (int)(1000 - displayCount + i);
        }
        return -1;
    }

    // Whether pixel column x is one the plot draws slot k in: from its x to
    // the next slot's, and its own x where several slots share a pixel.
    bool InSlotColumns(int x, int k) const
    {
        int from = SlotX(client, k), to = std::max(from + 1, SlotX(client, k + 1));
        return from <= x && x < to;
    }

    // The slots drawn in pixel column x, first to last; none when first > last.
    void SlotsIn(int x, int *first, int *last) const
    {
        *first = 1000;
        *last = -1;
        for (int k = 0; k < 1000; ++k)
            if (InSlotColumns(x, k)) {
                *first = std::min(*first, k);
                *last = k;
            }
    }

    void Drag(int a, int b)
    {
        int x1 = SlotPixel(a), x2 = SlotPixel(b);
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, 300));
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x2, 300));
        SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x2, 300));
        Pump();
    }

    void RightClick(int x)
    {
        SendMessageA(hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, 200));
        SendMessageA(hWnd, WM_RBUTTONUP, 0, MAKELPARAM(x, 200));
        Pump();
    }

    std::string TimeText(uint64_t sample) const
    {
        char text[32];
        snprintf(text, sizeof(text), "%.6f", sample * 1e-6);
        return text;
    }

    HWND hWnd = NULL;
    RECT client;
};

TEST_F(MeasureWindowTest, OpensWithMAndSaysMeasuresComeAfterTheStop)
{
    Key('m');
    ASSERT_TRUE(MeasureWindow() != NULL);
    char title[64] = "";
    GetWindowTextA(MeasureWindow(), title, sizeof(title));
    EXPECT_STREQ("Measurements", title);
    EXPECT_EQ(hWnd, GetWindow(MeasureWindow(), GW_OWNER));
    EXPECT_EQ(1u, ReadTable().count("No capture yet"));

    Command(IDM_OPEN_DEVICE);
    Command(IDM_START);
    EXPECT_EQ(1u, ReadTable().count("A run is streaming"));
    qelvix_sim_advance_samples(kSamples + 10);
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    Pump();
    ASSERT_EQ(0, streaming);
    Table t = ReadTable();
    ASSERT_EQ(1u, t.count("Whole capture")) << "measured at the stop";
    EXPECT_EQ("Whole capture: 60000 samples", t["Whole capture"][0]);
    EXPECT_EQ((std::vector<std::string>{"Measure", "Unit", "A", "B"}), t["Measure"]);
    EXPECT_NEAR(32767 * kCount, Cell(t, "Max", 2), kCount / 2);
    EXPECT_NEAR(5000.0, Cell(t, "Freq", 3), 0.5);

    // Esc in it closes it; it comes back where it was left.
    SetWindowPos(MeasureWindow(), NULL, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    MSG esc = {};
    esc.hwnd = MeasureWindow();
    esc.message = WM_KEYDOWN;
    esc.wParam = VK_ESCAPE;
    EXPECT_TRUE(MeasureWindowMessage(&esc));
    EXPECT_TRUE(MeasureWindow() == NULL);
    Key('m');
    ASSERT_TRUE(MeasureWindow() != NULL);
    RECT place;
    GetWindowRect(MeasureWindow(), &place);
    EXPECT_EQ(50, place.left);
    EXPECT_EQ(60, place.top);

    // Ctrl+C in it: the table as tab-separated text.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG copy = esc;
    copy.hwnd = MeasureWindow();
    copy.wParam = 'C';
    EXPECT_TRUE(MeasureWindowMessage(&copy));
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    static char table[65536];
    MeasureTable(table, sizeof(table));
    ASSERT_TRUE(OpenClipboard(hWnd));
    HANDLE data = GetClipboardData(CF_TEXT);
    std::string copied = data ? (const char *)GlobalLock(data) : "";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(table, copied);
    EXPECT_NE(std::string::npos, copied.find("Min\tV\t-1.00000\t"));
}

// A measure that fails says why in one line across the table, with its
// reason whole however long: here a driver that never hands over the
// samples.
TEST_F(MeasureWindowTest, FailureShowsItsWholeReason)
{
    const QelvixSimDriver nothing = {0, 0, 0, 32767, 0};
    qelvix_sim_set_driver(&nothing);
    Key('m');
    RunToAutoStop();
    Table t = ReadTable();
    ASSERT_EQ(1u, t.count("Nothing measured"));
    EXPECT_EQ(std::vector<std::string>{"Nothing measured: the unit returned 0 of the 60000 samples "
                                       "asked for"},
              t["Nothing measured"]);
}

// The readout under the pointer: the time of the point's first sample and
// the extremes of the points drawn in the pixel's column.
TEST_F(MeasureWindowTest, ReadoutShowsThePointsUnderThePointer)
{
    RunToAutoStop();
    Key('m');
    ASSERT_EQ(1000u, displayCount);
    for (int x : {3, 400, 618, 1200}) {
        SCOPED_TRACE(x);
        SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, 250));
        int k = PixelSlot(x);
        uint32_t i = (uint32_t)k - (1000 - displayCount);
        Table t = ReadTable();
        ASSERT_EQ(1u, t.count("Pointer"));
        EXPECT_EQ(TimeText(PointFirst(i)), t["Pointer"][2]);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(displayBuffers[2 * ch][i] * kCount, Cell(t, "Pointer max", 2 + ch), kCount / 2);
            EXPECT_NEAR(displayBuffers[2 * ch + 1][i] * kCount, Cell(t, "Pointer min", 2 + ch),
                        kCount / 2);
        }
    }
}

// A zoom measures what the plot then shows: the samples of its points, no
// more and no fewer. The cursors keep their samples across a zoom while
// those are shown.
TEST_F(MeasureWindowTest, ZoomMeasuresTheShownStretchAndKeepsCursorsOnShow)
{
    RunToAutoStop();
    Key('m');
    Drag(200, 700);
    ASSERT_EQ(30.0, samplesPerAggregate);
    const MEASURE_RESULT &r = measureView.result;
    ASSERT_EQ(MEASURED, r.status) << r.reason;
    EXPECT_EQ(PointFirst(0), r.first) << "the stretch begins with the first point's first sample";
    EXPECT_EQ(CounterIndex(displayBuffers[0][displayCount - 1]) + 1, r.first + r.count)
        << "and ends with the last point's last";
    Table t = ReadTable();
    EXPECT_EQ("Shown stretch: " + std::to_string(r.count) + " samples", t["Shown stretch"][0]);
    int lowest = 32767;
    for (uint64_t k = r.first; k < r.first + r.count; ++k)
        lowest = std::min<int>(lowest, CounterAt(k));
    EXPECT_NEAR(lowest * kCount, Cell(t, "Min", 2), kCount / 2);
    EXPECT_NEAR(5000.0, Cell(t, "Freq", 3), 0.5);

    // Two right clicks place cursors 1 and 2 on samples under them.
    int x1 = SlotPixel(300), x2 = SlotPixel(500);
    RightClick(x1);
    RightClick(x2);
    ASSERT_EQ(2, measureView.cursors);
    uint64_t c1 = measureView.cursor[0], c2 = measureView.cursor[1];
    uint32_t p1 = (uint32_t)PixelSlot(x1), p2 = (uint32_t)PixelSlot(x2);
    EXPECT_TRUE(c1 >= PointFirst(p1) && c1 < PointFirst(p1) + 30) << c1;
    EXPECT_TRUE(c2 >= PointFirst(p2) && c2 < PointFirst(p2) + 30) << c2;
    t = ReadTable();
    EXPECT_EQ(TimeText(c1), t["Cursor 1"][2]);
    EXPECT_EQ(TimeText(c2 - c1), t["dt"][2]);
    EXPECT_NEAR(1e6 / (double)(c2 - c1), Cell(t, "1/dt", 2), 1e-3);
    EXPECT_NEAR(CounterAt(c1) * kCount, Cell(t, "At cursor 1", 2), kCount / 2);
    EXPECT_NEAR(CounterAt(c2) * kCount, Cell(t, "At cursor 2", 2), kCount / 2);
    EXPECT_NEAR((CounterAt(c2) - CounterAt(c1)) * kCount, Cell(t, "Difference", 2), kCount / 2);

    // A zoom that still shows both keeps them and their dt.
    Drag(250, 550);
    ASSERT_EQ(9.0, samplesPerAggregate);
    ASSERT_EQ(2, measureView.cursors);
    EXPECT_EQ(TimeText(c2 - c1), ReadTable()["dt"][2]);
    // A third click moves the nearer one.
    RightClick(SlotPixel(900));
    EXPECT_EQ(c1, measureView.cursor[0]);
    EXPECT_NE(c2, measureView.cursor[1]);
    c2 = measureView.cursor[1];
    // One that goes out of sight is dropped.
    double slot1 = PlotSlotOfIndex(measureView.capture.stored, (double)c1);
    Drag((int)slot1 - 50, (int)slot1 + 50);
    ASSERT_EQ(1, measureView.cursors);
    EXPECT_EQ(c1, measureView.cursor[0]);
    EXPECT_EQ(0u, ReadTable().count("Cursor 2"));

    // Esc in the main window clears them; a reset measures its own view.
    Key(27);
    EXPECT_EQ(0, measureView.cursors);
    Command(IDM_RESET_DISPLAY);
    t = ReadTable();
    EXPECT_EQ("Shown stretch: 60000 samples", t["Shown stretch"][0]);
}

// The first line of the Spectrum window's table: which stretch it is of.
std::string SpectrumHeading()
{
    static char text[65536];
    SpectrumTable(text, sizeof(text));
    return std::string(text, strcspn(text, "\r"));
}

// Both tool windows follow what the plot shows the moment it changes, with
// no timer in between: the stop, a zoom, a reset and the next run.
TEST_F(MeasureWindowTest, ToolWindowsFollowTheViewAtOnce)
{
    Key('m');
    Key('f');
    ASSERT_TRUE(SpectrumWindow() != NULL);
    RunToAutoStop();
    EXPECT_EQ("Whole capture: 60000 samples", ReadTable()["Whole capture"][0]);
    EXPECT_EQ("Whole capture: 60000 samples", SpectrumHeading());

    Drag(200, 700);
    ASSERT_EQ(30.0, samplesPerAggregate);
    // The samples of the points on show, by the counter they carry.
    uint64_t first = PointFirst(0);
    uint64_t end = CounterIndex(displayBuffers[0][displayCount - 1]) + 1;
    std::string shown = "Shown stretch: " + std::to_string(end - first) + " samples";
    EXPECT_EQ(shown, ReadTable()["Shown stretch"][0]);
    EXPECT_EQ(shown, SpectrumHeading());

    Command(IDM_RESET_DISPLAY);
    EXPECT_EQ("Shown stretch: 60000 samples", ReadTable()["Shown stretch"][0]);
    EXPECT_EQ("Whole capture: 60000 samples", SpectrumHeading()) << "the reset shows it all";

    Command(IDM_START);
    ASSERT_NE(0, streaming);
    EXPECT_EQ(1u, ReadTable().count("A run is streaming"));
    EXPECT_EQ(0u, SpectrumHeading().find("A run is streaming"));
}

// The cursor lines stand where their samples are drawn, in colours of their
// own; without cursors none of those colours is drawn.
TEST_F(MeasureWindowTest, CursorLinesAreDrawnOverTheirSamples)
{
    RunToAutoStop();
    HDC screen = GetDC(NULL);
    HDC hdc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(NULL, screen);
    HGDIOBJ old = SelectObject(hdc, bitmap);
    auto columnsOf = [&](COLORREF colour) {
        std::vector<int> xs;
        DrawPlot(hdc, client);
        for (int x = 0; x < client.right; ++x)
            if (GetPixel(hdc, x, 5) == colour && GetPixel(hdc, x, client.bottom - 5) == colour)
                xs.push_back(x);
        return xs;
    };
    EXPECT_TRUE(columnsOf(cursorColour[0]).empty());
    EXPECT_TRUE(columnsOf(cursorColour[1]).empty());

    RightClick(SlotPixel(250));
    RightClick(SlotPixel(750));
    ASSERT_EQ(2, measureView.cursors);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k + 1);
        int slot = SlotHolding(measureView.cursor[k], kSamples);
        ASSERT_GE(slot, 0) << "no drawn point holds sample " << measureView.cursor[k];
        std::vector<int> xs = columnsOf(cursorColour[k]);
        ASSERT_EQ(1u, xs.size()) << "one line a pixel wide";
        EXPECT_TRUE(InSlotColumns(xs[0], slot)) << "line at x " << xs[0] << ", its point in slot "
                                                << slot;
    }
    SelectObject(hdc, old);
    DeleteObject(bitmap);
    DeleteDC(hdc);
}

// A run stopped by hand inside a point: the plot's newest point holds fewer
// samples than the others. The readout gives the first sample of the point
// under the pointer, and a cursor lies inside the point drawn where it was
// placed and is drawn there, up to the newest point, at widths above and
// below 1000 pixels (where several slots share a pixel), for a capture that
// begins with the run and for one that keeps only the newest samples.
struct ManualStopCase {
    int width;
    uint32_t noOfSample;
    uint64_t stopAt;    // run samples made before the stop
};

const ManualStopCase kManualStops[] = {
    {1237, 60000, 45678},
    {640, 60000, 45678},
    {1237, 30000, 45678},
    {640, 30000, 45678},
};

TEST_F(MeasureWindowTest, ReadoutAndCursorsFollowTheDrawnPointsAfterAStopInsideAPoint)
{
    for (const ManualStopCase &c : kManualStops) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", No. of Samples " +
                     std::to_string(c.noOfSample));
        TearDown();
        SetUp();
        AcquisitionSettings.SampleSettings.NoOfSample = c.noOfSample;
        AcquisitionSettings.SampleSettings.AutoStop = 0;
        RECT r = {0, 0, c.width, 600};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
        SetWindowPos(hWnd, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
        GetClientRect(hWnd, &client);
        ASSERT_EQ(c.width, client.right);

        Command(IDM_OPEN_DEVICE);
        Command(IDM_START);
        ASSERT_NE(0, streaming);
        for (uint64_t made = 0; made < c.stopAt;) {
            uint64_t step = std::min<uint64_t>(10000, c.stopAt - made);
            qelvix_sim_advance_samples(step);
            made += step;
            SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
            Pump();
        }
        Command(IDM_STOP);
        Pump();
        ASSERT_EQ(0, streaming);
        ASSERT_NE(0u, c.stopAt % kPerPoint) << "the run ends inside a point";
        ASSERT_EQ((c.stopAt + kPerPoint - 1) / kPerPoint, displayCount);
        // The unit keeps the newest No. of Samples; without a trigger time 0
        // is its first.
        const uint64_t kept = c.stopAt > c.noOfSample ? c.stopAt - c.noOfSample : 0;
        Key('m');

        // From a point the capture holds to the newest one's last pixel.
        std::vector<int> xs;
        for (int slot : {600, 700, 900, 998, 999})
            xs.push_back(SlotPixel(slot));
        xs.push_back(c.width - 1);
        for (int x : xs) {
            SCOPED_TRACE("x " + std::to_string(x));
            int first, last;
            SlotsIn(x, &first, &last);
            ASSERT_LE(first, last);
            uint32_t i = (uint32_t)first - (1000 - displayCount);
            ASSERT_GE(PointFirst(i), kept);
            SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, 250));
            Table t = ReadTable();
            ASSERT_EQ(1u, t.count("Pointer"));
            EXPECT_EQ(TimeText(PointFirst(i) - kept), t["Pointer"][2])
                << "the first sample of the point in slot " << first;

            ClearMeasureCursors(hWnd);
            RightClick(x);
            ASSERT_EQ(1, measureView.cursors) << "a cursor on a drawn point";
            uint64_t cursor = measureView.cursor[0] + kept;
            uint64_t lastEnd = last + 1 < 1000 ? PointFirst(last + 1 - (1000 - displayCount))
                                               : c.stopAt;
            EXPECT_TRUE(cursor >= PointFirst(i) && cursor < lastEnd)
                << "cursor on run sample " << cursor << ", the points in the column hold "
                << PointFirst(i) << " to " << lastEnd - 1;
            EXPECT_EQ(TimeText(cursor - kept), ReadTable()["Cursor 1"][2]);
            EXPECT_NEAR(CounterAt(cursor) * kCount, Cell(ReadTable(), "At cursor 1", 2), kCount / 2);

            HDC screen = GetDC(NULL);
            HDC hdc = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
            ReleaseDC(NULL, screen);
            HGDIOBJ old = SelectObject(hdc, bitmap);
            DrawPlot(hdc, client);
            std::vector<int> lines;
            for (int px = 0; px < client.right; ++px)
                if (GetPixel(hdc, px, 5) == cursorColour[0]
                    && GetPixel(hdc, px, client.bottom - 5) == cursorColour[0])
                    lines.push_back(px);
            SelectObject(hdc, old);
            DeleteObject(bitmap);
            DeleteDC(hdc);
            int slot = SlotHolding(cursor, c.stopAt);
            ASSERT_EQ(1u, lines.size());
            EXPECT_TRUE(InSlotColumns(lines[0], slot))
                << "line at x " << lines[0] << ", its sample drawn in slot " << slot;
        }
    }
}

// Moved to a display of another scale, the window lays itself out and sets
// its type for that scale: at 192 DPI (200 %) the 9-point table font is 24
// pixels high and every length of 96 DPI is twice as long.
TEST_F(MeasureWindowTest, FollowsItsDisplaysScale)
{
    Key('m');
    HWND window = MeasureWindow();
    ASSERT_TRUE(window != NULL);
    auto fontHeight = [&]() {
        LOGFONTA font = {};
        HFONT handle = (HFONT)SendDlgItemMessageA(window, IDC_MEASURE_TABLE, WM_GETFONT, 0, 0);
        if (handle == NULL || !GetObjectA(handle, sizeof(font), &font))
            return 0L;
        return font.lfHeight;
    };
    auto controlRect = [&](int id) {
        RECT r;
        GetWindowRect(GetDlgItem(window, id), &r);
        MapWindowPoints(NULL, window, (POINT *)&r, 2);
        return r;
    };
    const struct {
        UINT dpi;
        LONG fontHeight;
        int margin, buttonWidth, buttonHeight;
    } kScales[] = {
        {96, -12, 8, 100, 24},
        {192, -24, 16, 200, 48},
        {144, -18, 12, 150, 36},
        {96, -12, 8, 100, 24},
    };
    for (const auto &k : kScales) {
        SCOPED_TRACE(k.dpi);
        RECT suggested;
        GetWindowRect(window, &suggested);
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(k.dpi, k.dpi), (LPARAM)&suggested);
        EXPECT_EQ(k.fontHeight, fontHeight());
        RECT table = controlRect(IDC_MEASURE_TABLE), button = controlRect(IDC_MEASURE_CLEAR);
        EXPECT_EQ(k.margin, table.left);
        EXPECT_EQ(k.margin, table.top);
        EXPECT_EQ(k.buttonWidth, button.right - button.left);
        EXPECT_EQ(k.buttonHeight, button.bottom - button.top);
        EXPECT_EQ(table.bottom + k.margin, button.top);
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(button.bottom + k.margin, client.bottom) << "the window fits its table";
        EXPECT_EQ(suggested.left, [&] { RECT w; GetWindowRect(window, &w); return w.left; }())
            << "where the system put it";
    }
}

}  // namespace
