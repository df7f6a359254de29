// What Vestrel shows and keeps, against the simulated unit's counter: every
// sample of a run is a known number, so each plot point, each zoom, each
// reset and the dump can be checked against the samples they must hold. The
// program's own window procedure drives every run (Open, Start, timer ticks,
// Stop, a settings dialog, drags and Reset) on the unit's manual clock.
#include <gtest/gtest.h>
#include <windows.h>
#include <direct.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>

#include "app/state.h"
#include "app/window.h"
#include "resources/resource.h"
#include "export/export.h"
#include "qelvix_sim.h"

namespace {

// Sample k of a run from the counter source.
int16_t CounterAt(uint64_t k)
{
    return (int16_t)((int64_t)((k + 32767) % 65535) - 32767);
}

struct Extent {
    int16_t max, min;
};

Extent CounterExtent(uint64_t from, uint64_t to)
{
    Extent e = {-32768, 32767};
    for (uint64_t k = from; k < to; ++k) {
        e.max = std::max(e.max, CounterAt(k));
        e.min = std::min(e.min, CounterAt(k));
    }
    return e;
}

enum { TRIGGER_OFF, TRIGGER_ON, TRIGGER_NO_SUCH_CHANNEL };

// A rising trigger on channel A at 100 mV of its 1 V range is 3276 counts:
// the counter reaches it at sample 3276.
const uint64_t kTriggerSample = 3276;

struct TruthCase {
    const char *name;
    uint32_t noOfSample;
    uint32_t denominator;
    int trigger;
    int16_t delay;
    int16_t autoStop;
    uint64_t runSamples;  // how far the clock moves during the run
    bool stopByDialog;    // stopped by accepting "No. of Samples" 100
    uint64_t untilStop = 0;  // samples made after the last tick, before the stop
};

const TruthCase kCases[] = {
    {"defaults, run longer than the plot", 1000000, 1000, TRIGGER_OFF, 0, 0, 1500000, false},
    {"capture shorter than the plot", 200000, 1000, TRIGGER_OFF, 0, 0, 1500000, false},
    {"capture as long as the plot", 10000, 10, TRIGGER_OFF, 0, 0, 50000, false},
    {"5,000,000 samples, longer than the plot", 5000000, 1000, TRIGGER_OFF, 0, 0, 6000000, false},
    {"capture beyond the dump's buffers", 6000000, 5000, TRIGGER_OFF, 0, 0, 6500000, false},
    {"one sample per point, run shorter than the plot", 100000, 1, TRIGGER_OFF, 0, 0, 400, false},
    {"trigger, delay 0", 100000, 10, TRIGGER_ON, 0, 0, 300000, false},
    {"trigger, delay 50", 100000, 1000, TRIGGER_ON, 50, 0, 500000, false},
    {"trigger, delay -50, capture slides on", 4000, 10, TRIGGER_ON, -50, 0, 100000, false},
    {"trigger, delay -50, auto stop", 4000, 10, TRIGGER_ON, -50, 1, 100000, false},
    {"trigger on no channel, delay 50", 100000, 100, TRIGGER_NO_SUCH_CHANNEL, 50, 0, 300000, false},
    {"auto stop inside a point", 250500, 1000, TRIGGER_OFF, 0, 1, 1000000, false},
    {"auto stop, trigger delay 50", 100000, 100, TRIGGER_ON, 50, 1, 400000, false},
    {"dialog accepted during the run", 1000000, 1000, TRIGGER_OFF, 0, 0, 1200000, true},
    // A busy window stops a run some time after its last tick: the unit
    // goes on sampling until the stop, into the capture.
    {"samples made between the last tick and the stop", 1000000, 1000, TRIGGER_OFF, 0, 0, 1500000,
     false, 12345},
    {"stop after the last tick, trigger delay -50", 40000, 10, TRIGGER_ON, -50, 0, 100000, false, 777},
};

// Manners of driver the contract allows; the zoom, the reset and the dump
// each make their one request however the driver answers it.
struct TruthManner {
    const char *name;
    QelvixSimDriver driver;
};

const TruthManner kManners[] = {
    { "every request answered whole", {0, 0, 0, 0, 0} },
    { "at most 777 values a call", {777, 0, 0, 0, 1} },
    { "whole points only", {0, 1, 0, 0, 1} },
    { "start moved back to its block of 1000", {0, 0, 1, 0, 1} },
    { "nothing for the first raw request after the stop", {0, 0, 0, 1, 1} },
};

// Points a request of up to 1000 from sample `start` brings.
uint32_t PointsAnswered(const QelvixSimDriver &d, uint64_t start, uint64_t end, uint64_t per)
{
    uint64_t points = d.wholePoints ? (end - start) / per : (end - start + per - 1) / per;
    points = std::min<uint64_t>(points, 1000);
    if (d.maxPerCall)
        points = std::min<uint64_t>(points, d.maxPerCall);
    return (uint32_t)points;
}

// What the unit holds after a run, from its documented behaviour: the
// capture starts at the trigger plus Delay percent of NoOfSample (or with
// the run), auto stop ends the run once it holds NoOfSample samples, and
// otherwise it keeps the newest NoOfSample samples.
struct Expected {
    uint64_t produced;     // samples the run made
    uint64_t first;        // run sample of the capture's first sample
    uint64_t count;        // samples in the capture
    uint64_t points;       // points delivered to the plot
    bool autoStopped;
};

Expected Model(const TruthCase &c)
{
    Expected e = {};
    uint64_t start = 0;
    if (c.trigger == TRIGGER_ON) {
        int64_t s = (int64_t)kTriggerSample + (int64_t)c.delay * (int64_t)c.noOfSample / 100;
        start = s < 0 ? 0 : (uint64_t)s;
    }
    e.produced = c.runSamples + c.untilStop;
    if (c.autoStop && e.produced >= start + c.noOfSample) {
        e.produced = start + c.noOfSample;
        e.autoStopped = true;
    }
    uint64_t end = e.produced;
    uint64_t begin = end > c.noOfSample ? end - c.noOfSample : 0;
    begin = std::max(begin, start);
    e.first = begin;
    e.count = end > begin ? end - begin : 0;
    // The run's last, partial group makes a point too, whether the run
    // ends by itself or is stopped.
    e.points = (e.produced + c.denominator - 1) / c.denominator;
    return e;
}

// Display point i of the enabled channels holds the extent of run samples
// [from + i * per, ...), cut at `end`. All four channels carry the counter.
::testing::AssertionResult PlotHolds(uint64_t from, uint64_t per, uint64_t end, uint32_t points)
{
    if (displayCount != points)
        return ::testing::AssertionFailure() << displayCount << " points shown, expected " << points;
    for (uint32_t i = 0; i < points; ++i) {
        uint64_t a = from + i * per;
        Extent e = CounterExtent(a, std::min(a + per, end));
        for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
            if (displayBuffers[2 * ch][i] != e.max || displayBuffers[2 * ch + 1][i] != e.min)
                return ::testing::AssertionFailure()
                       << "channel " << ch << " point " << i << " shows " << displayBuffers[2 * ch][i]
                       << "/" << displayBuffers[2 * ch + 1][i] << ", samples " << a << " on hold "
                       << e.max << "/" << e.min;
    }
    return ::testing::AssertionSuccess();
}

// The run sample at which the zoomed plot begins: the start near `near`
// whose groups of `per` samples give what the first points show.
bool FindZoomStart(uint64_t nearFrom, uint64_t nearTo, uint64_t per, uint64_t end, uint64_t *start)
{
    uint32_t check = std::min<uint32_t>(displayCount, 3);
    for (uint64_t s = nearFrom; s <= nearTo; ++s) {
        bool all = true;
        for (uint32_t i = 0; i < check && all; ++i) {
            uint64_t a = s + i * per;
            Extent e = CounterExtent(a, std::min(a + per, end));
            all = displayBuffers[0][i] == e.max && displayBuffers[1][i] == e.min;
        }
        if (all) {
            *start = s;
            return true;
        }
    }
    return false;
}

HHOOK dialogHook;
const char *dialogCount;

// Answers the Sampling dialog as a user would: types the number of samples
// and presses OK.
LRESULT CALLBACK AnswerDialog(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND hDlg = (HWND)wParam;
        char className[16] = "";
        GetClassNameA(hDlg, className, sizeof(className));
        if (strcmp(className, "#32770") == 0) {
            SetDlgItemTextA(hDlg, IDC_SAMPLE_COUNT, dialogCount);
            PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(dialogHook, code, wParam, lParam);
}

class TruthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A folder in the dump file's place: every stop still fetches the
        // run into the raw buffers, without writing 610 MB each time.
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        strcat(dir, "vestrel-truth-tests");
        CreateDirectoryA(dir, NULL);
        _chdir(dir);
        CreateDirectoryA("streamingdump.txt", NULL);

        hInst = GetModuleHandleA(NULL);
        strcpy(szWindowClass, "VESTREL_TRUTH");
        strcpy(szTitle, "Vestrel");
        RegisterMainWindowClass(hInst);
    }

    // Each case gets a fresh unit, settings and main window.
    void BeginCase()
    {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        QelvixSimSource counter = {};
        counter.kind = QELVIX_SIM_COUNTER;
        for (int16_t ch = 0; ch < 4; ++ch)
            qelvix_sim_set_source(ch, &counter);

        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               NULL, NULL, hInst, NULL);
        ASSERT_TRUE(hWnd != NULL);
        // A width that is no multiple of the 1000 slots, so a drag must be
        // mapped with the window's own client rectangle.
        RECT r = {0, 0, 1237, 600};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
        SetWindowPos(hWnd, NULL, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOMOVE);
        RECT client;
        GetClientRect(hWnd, &client);
        width = client.right;
        ASSERT_GT(width, 100);
        EXPECT_NE(0, width % 1000) << "client width " << width;
    }

    void EndCase()
    {
        SendCommand(IDM_EXIT);
        Pump();
        qelvix_sim_reset();
    }

    void SendCommand(WORD command) { SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    void Configure(const TruthCase &c)
    {
        SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
        s.Interval = 100;
        s.Units = UNITS_NS;
        s.NoOfSample = c.noOfSample;
        s.Numerator = 1;
        s.Denominator = c.denominator;
        s.AutoStop = c.autoStop;
        for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
            AcquisitionSettings.ChannelSettings[ch] = {1, 6, 1};
        TRIGGER_SETTINGS &t = AcquisitionSettings.TriggerSettings;
        t.Enabled = c.trigger != TRIGGER_OFF;
        t.Channel = c.trigger == TRIGGER_NO_SUCH_CHANNEL ? 4 : 0;
        t.Threshold = 100;
        t.Delay = c.delay;
    }

    // Start, ticks as the clock moves on, and the stop.
    void Run(const TruthCase &c)
    {
        Configure(c);
        SendCommand(IDM_OPEN_DEVICE);
        SendCommand(IDM_START);
        ASSERT_NE(0, streaming) << c.name;
        // No tick may bring more than the unit's overview buffer holds (the
        // first only sees that data is ready).
        uint64_t perTick = std::min<uint64_t>(100000, 9000ull * c.denominator);
        uint64_t moved = 0;
        while (moved < c.runSamples && streaming) {
            uint64_t step = std::min(perTick, c.runSamples - moved);
            qelvix_sim_advance_samples(step);
            moved += step;
            SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
            Pump();
        }
        // The tick after the last move fetches what it brought.
        if (streaming) {
            SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
            Pump();
        }
        if (streaming)
            qelvix_sim_advance_samples(c.untilStop);
        if (streaming && c.stopByDialog) {
            dialogCount = "100";
            dialogHook = SetWindowsHookExA(WH_CBT, AnswerDialog, NULL, GetCurrentThreadId());
            SendCommand(IDM_SAMPLING);
            UnhookWindowsHookEx(dialogHook);
        } else if (streaming) {
            SendCommand(IDM_STOP);
        }
        Pump();
        EXPECT_EQ(0, streaming) << c.name;
    }

    // Drags across the plot from slot a to slot b with the left button, as
    // the mouse would, and lets go.
    void Drag(int a, int b)
    {
        int x1 = SlotPixel(a), x2 = SlotPixel(b);
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, 300));
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x1 + x2) / 2, 320));
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x2, 340));
        SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x2, 340));
        Pump();
    }

    // A pixel inside slot k, and the slot a pixel lies in.
    int SlotPixel(int k) const { return (int)((k + 0.5) * width / 1000.0); }
    int PixelSlot(int x) const { return (int)((int64_t)x * 1000 / width); }

    // The run sample under the left edge of pixel x, on a plot whose slot k
    // holds the run samples from slotSample(k), `per` samples a point: the
    // edge lies that far into its slot, and so into the slot's samples.
    template <typename SlotSample>
    uint64_t SampleAtPixel(int x, uint64_t per, SlotSample slotSample) const
    {
        int k = PixelSlot(x);
        double into = (double)x * 1000.0 / width - k;
        return slotSample(k) + (uint64_t)(into * (double)per);
    }

    // Checks a drag from slot a to slot b of a plot whose slot k holds the
    // run samples from slotSample(k), `per` samples a point. The zoomed plot
    // must start at the sample under the pixel where the drag began (or the
    // capture's first, when that lies before it), to within a sample of
    // rounding, and reach the sample under b as closely as the whole
    // samples per point allow.
    template <typename SlotSample>
    void CheckDrag(const char *what, int a, int b, uint64_t per, const Expected &e,
                   const QelvixSimDriver &d, SlotSample slotSample)
    {
        // A driver that answers from the start of the block of 1000 may
        // begin that much earlier.
        const uint64_t back = d.blockStart ? 999 : 0;
        uint64_t want = std::max<uint64_t>(SampleAtPixel(SlotPixel(a), per, slotSample), e.first);
        uint64_t wantEnd = slotSample(PixelSlot(SlotPixel(b)));
        double before = samplesPerAggregate;
        Drag(a, b);
        uint64_t n = (uint64_t)samplesPerAggregate;
        if (per == 1) {
            EXPECT_EQ(before, samplesPerAggregate) << what << ": nothing finer than one sample";
            return;
        }
        ASSERT_GE(n, 1u) << what;
        ASSERT_LT(n, per) << what << ": the zoom shows fewer samples per point";
        uint64_t end = e.first + e.count;
        uint64_t lo = want > per + n + back ? want - per - n - back : 0;
        uint64_t start = 0;
        ASSERT_TRUE(FindZoomStart(lo, want + per + n, n, end, &start))
            << what << ": the zoomed plot does not start near sample " << want;
        EXPECT_TRUE(start + back + 1 >= want && start <= want + 1)
            << what << ": starts at " << start << ", the drag began at " << want;
        uint32_t shown = PointsAnswered(d, start, end, n);
        EXPECT_TRUE(PlotHolds(start, n, end, shown)) << what;
        if (shown == 1000) {
            uint64_t reached = start + 1000 * n;
            EXPECT_LE((int64_t)std::max(reached, wantEnd) - (int64_t)std::min(reached, wantEnd),
                      (int64_t)(per + 500 + back))
                << what << ": reaches " << reached << ", the drag ended at " << wantEnd;
        }
    }

    HWND hWnd = NULL;
    int width = 1000;
};

TEST_F(TruthTest, PlotZoomResetAndDumpHoldTheRunsSamples)
{
    for (const TruthManner &m : kManners)
    for (const TruthCase &c : kCases) {
        SCOPED_TRACE(std::string(m.name) + ": " + c.name);
        const QelvixSimDriver &d = m.driver;
        BeginCase();
        qelvix_sim_set_driver(&d);
        Expected e = Model(c);
        uint64_t per = c.denominator;

        Run(c);

        // The plot: the newest points delivered, up to the stop.
        uint32_t dc = (uint32_t)std::min<uint64_t>(1000, e.points);
        uint64_t firstPoint = e.points - dc;
        EXPECT_TRUE(PlotHolds(firstPoint * per, per, e.produced, dc));
        uint64_t countedFrom = c.trigger == TRIGGER_ON ? kTriggerSample / per : 0;
        EXPECT_EQ(e.points - countedFrom, samplesTaken) << "Samples Taken";

        // The dump: the run's channel A capture, in order, then zeros; as
        // much of it as the driver's one answer holds. A driver with
        // nothing ready for the first request is asked again.
        uint64_t dumped = std::min<uint64_t>(e.count, RAW_BUFFER_SAMPLES);
        if (d.maxPerCall)
            dumped = std::min<uint64_t>(dumped, d.maxPerCall);
        EXPECT_EQ(dumped, rawCount);
        uint64_t wrong = 0, firstWrong = 0;
        for (uint64_t i = 0; i < RAW_BUFFER_SAMPLES; ++i) {
            int16_t want = i < dumped ? CounterAt(e.first + i) : 0;
            if (rawBufferA[i] != want && wrong++ == 0)
                firstWrong = i;
        }
        EXPECT_EQ(0u, wrong) << "dump slots wrong, the first at " << firstWrong;

        // A drag across the stopped plot, over the part the capture holds.
        auto stoppedSlot = [&](int k) {
            return (firstPoint + (uint64_t)(k - (1000 - (int)dc))) * per;
        };
        int lo = 1000 - (int)dc;
        while (lo < 999 && stoppedSlot(lo) < e.first)
            ++lo;
        int a = lo + (1000 - lo) * 3 / 10, b = lo + (1000 - lo) * 6 / 10;
        if (b - a >= 2)
            CheckDrag("drag on the stopped plot", a, b, per, e, d, stoppedSlot);

        // Reset: the capture from its first stored sample.
        SendCommand(IDM_RESET_DISPLAY);
        uint32_t resetPoints = PointsAnswered(d, e.first, e.first + e.count, per);
        if (resetPoints != 0) {
            EXPECT_TRUE(PlotHolds(e.first, per, e.first + e.count, resetPoints)) << "after Reset";
        }

        // A drag across the reset plot.
        auto resetSlot = [&](int k) {
            return e.first + (uint64_t)(k - (1000 - (int)resetPoints)) * per;
        };
        lo = 1000 - (int)resetPoints;
        a = lo + (1000 - lo) * 3 / 10;
        b = lo + (1000 - lo) * 6 / 10;
        if (b - a >= 2)
            CheckDrag("drag on the reset plot", a, b, per, e, d, resetSlot);

        if (c.stopByDialog) {
            EXPECT_EQ(100u, AcquisitionSettings.SampleSettings.NoOfSample)
                << "the dialog's value waits for the next run";
        }
        EXPECT_EQ(0u, qelvix_sim_null_array_writes());
        EndCase();
    }
}

// A Start the unit refuses leaves the last run's capture in it: a drag, a
// reset and an export still read it with the settings that made it, not
// with the new ones that the unit refused.
TEST_F(TruthTest, RefusedStartLeavesTheLastCaptureReadable)
{
    const TruthCase c = {"refused start", 100000, 100, TRIGGER_OFF, 0, 1, 200000, false};
    BeginCase();
    Expected e = Model(c);
    Run(c);
    const uint32_t capturePoints = (uint32_t)(e.count / c.denominator);

    // 10 ns is faster than the unit can sample.
    AcquisitionSettings.SampleSettings.Interval = 10;
    AcquisitionSettings.SampleSettings.Denominator = 7;
    SendCommand(IDM_START);
    ASSERT_EQ(0, streaming) << "the unit refused the run";
    EXPECT_EQ(0u, displayCount);
    EXPECT_EQ(0u, samplesTaken);

    // The empty plot maps onto the capture from its start, 100 a point.
    CheckDrag("drag after the refused start", 200, 500, c.denominator, e, kManners[0].driver,
              [&](int k) { return (uint64_t)k * c.denominator; });

    SendCommand(IDM_RESET_DISPLAY);
    EXPECT_TRUE(PlotHolds(e.first, c.denominator, e.first + e.count,
                          std::min<uint32_t>(1000, capturePoints))) << "after Reset";

    EXPORT_RESULT result;
    ASSERT_EQ(EXPORT_DONE, ExportCapture("refused.csv", NULL, NULL, &result)) << result.reason;
    EXPECT_EQ(e.count, result.samples);
    char text[STATUS_NOTE_CAPACITY];
    ExportSummary(&result, text, sizeof(text));
    EXPECT_STREQ("Exported 100000 samples of channels A, B, C, D (0.01 s) to refused.csv", text)
        << "the run's 100 ns a sample";
    DeleteFileA("refused.csv");
    EndCase();
}

}  // namespace
