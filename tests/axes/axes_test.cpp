// The plot's scale: its texts for the facts of a capture, its times against
// the samples the simulated unit's counter puts under the grid lines, which
// channels it tags OVER for the signals it is fed, a picture that the scale
// leaves untouched while off, and labels that stand apart at every DPI.
#include "export/export_support.h"
#include "display/gdi_capture.h"

#include "axes/axes.h"
#include "app/listeners.h"
#include "display/display.h"
#include "retrieval/retrieval.h"
#include "resources/resource.h"

#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const double kNsPerUnit[] = {1, 1e3, 1e6, 1e9};  // ns, µs, ms, s
const double kPi = 3.14159265358979323846;

// --- the texts --------------------------------------------------------------

struct DivisionCase {
    uint32_t interval;
    int32_t units;
    double perPoint;
    const char *want;
};

// A division is a tenth of the 1000 points.
const DivisionCase kDivisions[] = {
    {600, UNITS_NS, 1000, "60 ms/div"},       // the settings of a new file
    {1, UNITS_US, 200, "20 ms/div"},
    {100, UNITS_NS, 1, "10 \xC2\xB5s/div"},
    {1, UNITS_NS, 1, "100 ns/div"},
    {16, UNITS_NS, 1, "1.6 \xC2\xB5s/div"},
    {333, UNITS_NS, 7, "233.1 \xC2\xB5s/div"},
    {1, UNITS_S, 1, "100 s/div"},
    {1, UNITS_MS, 37, "3.7 s/div"},
    {7, UNITS_NS, 3, "2.1 \xC2\xB5s/div"},
    {1, UNITS_US, 1, "100 \xC2\xB5s/div"},
};

TEST(AxesTexts, TimePerDivisionOfTheSettings)
{
    for (const DivisionCase &c : kDivisions) {
        SCOPED_TRACE(c.want);
        AXES_TEXT text;
        DivisionText(100.0 * c.perPoint * c.interval * kNsPerUnit[c.units - UNITS_NS], text);
        EXPECT_STREQ(c.want, text);
    }
}

struct TimesCase {
    const char *what;
    double firstNs, stepNs;   // the nine lines' times
    const char *want[GRID_LINE_COUNT];
};

const TimesCase kTimes[] = {
    {"60 ms apart from the first division", 60e6, 60e6,
     {"60 ms", "120 ms", "180 ms", "240 ms", "300 ms", "360 ms", "420 ms", "480 ms", "540 ms"}},
    {"the trigger in the middle: negative before it", -240e6, 60e6,
     {"-240 ms", "-180 ms", "-120 ms", "-60 ms", "0 ms", "60 ms", "120 ms", "180 ms", "240 ms"}},
    {"beyond a second: seconds, a tenth apart", 0.6e9, 0.6e9,
     {"0.6 s", "1.2 s", "1.8 s", "2.4 s", "3.0 s", "3.6 s", "4.2 s", "4.8 s", "5.4 s"}},
    {"a deep zoom far into the capture", 12.345678e9, 6e3,
     {"12.345678 s", "12.345684 s", "12.345690 s", "12.345696 s", "12.345702 s",
      "12.345708 s", "12.345714 s", "12.345720 s", "12.345726 s"}},
    {"nanoseconds", 100, 100,
     {"100 ns", "200 ns", "300 ns", "400 ns", "500 ns", "600 ns", "700 ns", "800 ns", "900 ns"}},
    {"a hair before 0 is 0", -1e3, 25e6 / 3,
     {"-0 ms", "8 ms", "17 ms", "25 ms", "33 ms", "42 ms", "50 ms", "58 ms", "67 ms"}},
    {"microseconds with a fraction", -3.5e3, 1.5e3,
     {"-3.5 \xC2\xB5s", "-2.0 \xC2\xB5s", "-0.5 \xC2\xB5s", "1.0 \xC2\xB5s", "2.5 \xC2\xB5s",
      "4.0 \xC2\xB5s", "5.5 \xC2\xB5s", "7.0 \xC2\xB5s", "8.5 \xC2\xB5s"}},
};

TEST(AxesTexts, GridTimesInOneUnitWithTheFewestDecimalsThatTellThemApart)
{
    for (const TimesCase &c : kTimes) {
        SCOPED_TRACE(c.what);
        double ns[GRID_LINE_COUNT];
        AXES_TEXT texts[GRID_LINE_COUNT];
        for (int n = 0; n < GRID_LINE_COUNT; ++n)
            ns[n] = c.firstNs + n * c.stepNs;
        TimeTexts(ns, GRID_LINE_COUNT, texts);
        for (int n = 0; n < GRID_LINE_COUNT; ++n) {
            // "-0 ms" stands for the text a time just below 0 must not get.
            if (strcmp(c.want[n], "-0 ms") == 0) {
                EXPECT_STREQ("0 ms", texts[n]) << "line " << n + 1;
                continue;
            }
            EXPECT_STREQ(c.want[n], texts[n]) << "line " << n + 1;
        }
    }
}

struct RangeCase {
    int channel;
    int32_t range;
    int16_t coupling;
    const char *legend, *top, *bottom;
};

// The instrument's full scales by range code, 10 mV to 20 V; a code outside
// the table is read as its nearest end.
const RangeCase kRanges[] = {
    {0, 0, 1, "A 10 mV DC", "+10 mV", "-10 mV"},
    {1, 1, 0, "B 20 mV AC", "+20 mV", "-20 mV"},
    {2, 2, 1, "C 50 mV DC", "+50 mV", "-50 mV"},
    {3, 3, 1, "D 100 mV DC", "+100 mV", "-100 mV"},
    {0, 4, 1, "A 200 mV DC", "+200 mV", "-200 mV"},
    {0, 5, 0, "A 500 mV AC", "+500 mV", "-500 mV"},
    {0, 6, 1, "A 1 V DC", "+1 V", "-1 V"},
    {1, 7, 1, "B 2 V DC", "+2 V", "-2 V"},
    {2, 8, 1, "C 5 V DC", "+5 V", "-5 V"},
    {3, 9, 0, "D 10 V AC", "+10 V", "-10 V"},
    {3, 10, 1, "D 20 V DC", "+20 V", "-20 V"},
    {0, -3, 1, "A 10 mV DC", "+10 mV", "-10 mV"},
    {1, 99, 1, "B 20 V DC", "+20 V", "-20 V"},
};

TEST(AxesTexts, LegendAndVoltsOfEveryRange)
{
    for (const RangeCase &c : kRanges) {
        SCOPED_TRACE(c.legend);
        AXES_TEXT legend, top, middle, bottom;
        RangeTexts(c.channel, c.range, c.coupling, legend, top, middle, bottom);
        EXPECT_STREQ(c.legend, legend);
        EXPECT_STREQ(c.top, top);
        EXPECT_STREQ("0 V", middle);
        EXPECT_STREQ(c.bottom, bottom);
    }
}

// A label back as ns, and the half of its last digit it may be off by.
bool ParseTime(const char *text, double *ns, double *halfDigit)
{
    char *end = NULL;
    double value = strtod(text, &end);
    std::string unit(end);
    // A division's text ends in "/div".
    if (unit.size() > 4 && unit.compare(unit.size() - 4, 4, "/div") == 0)
        unit.resize(unit.size() - 4);
    if (end == text)
        return false;
    const char *dot = strchr(text, '.');
    int decimals = dot && dot < end ? (int)(end - dot - 1) : 0;
    const char *names[] = {" ns", " \xC2\xB5s", " ms", " s"};
    for (int u = 0; u < 4; ++u)
        if (unit == names[u]) {
            *ns = value * kNsPerUnit[u];
            *halfDigit = 0.5 * pow(10.0, -decimals) * kNsPerUnit[u];
            return true;
        }
    return false;
}

// --- against the counter ----------------------------------------------------

class AxesRunTest : public ExportFolderTest {
protected:
    void SetUp() override
    {
        ExportFolderTest::SetUp();
        // As the window has them: the scale hears of runs and of the view.
        ListenToRunsForWindow();
        AddViewListener(AxesViewChanged);
        SetScaleShown(1);
        memset(displayBuffers, 0, sizeof(displayBuffers));
        displayCount = 0;
        overflow = 0;
        triggered = 0;
        triggerAt = 0;
        displayDpi = DEFAULT_DPI;
    }
    void TearDown() override
    {
        SetScaleShown(0);
        ExportFolderTest::TearDown();
    }

    // The unit's own signals, as at power-on, on the manual clock.
    static void DefaultSignals()
    {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        runSettingsSet = 0;
        unitHandle = 0;
        streaming = 0;
    }

    // Start as the window does, deliveries every `perTick` samples until
    // `samples` are made, then Stop: the program's own calls.
    static void Run(const CounterRun &r, uint32_t perPoint = 1000, uint64_t perTick = 5000)
    {
        Settle(r);
        AcquisitionSettings.SampleSettings.Denominator = perPoint;
        OpenUnit();
        ASSERT_NE(0, unitHandle);
        triggered = 0;
        triggerAt = 0;
        streaming = StartStreaming();
        ASSERT_NE(0, streaming);
        dataReady = 1;
        for (uint64_t made = 0; made < r.advance && streaming; made += perTick) {
            qelvix_sim_advance_samples(std::min(perTick, r.advance - made));
            PollStreaming();
        }
        PollStreaming();
        StopStreaming();
    }

    static void Zoom(RECT rect, int x1, int x2)
    {
        int32_t index = 0;
        ASSERT_NE(0, ZoomToSelection(x1, x2, &displayBuffers[0][0], &index, &triggered, rect));
        if (triggered)
            triggerAt = index;
        ViewZoomed();
    }
};

struct LineTimeCase {
    const char *what;
    int16_t triggerOn, delay;
    uint32_t noOfSample;
    int zoomFrom, zoomTo;     // slots; equal: no zoom
    LONG width;
};

// 100 ns a sample, 30 samples a point: every run stays below 32768 samples,
// where the counter's value is the run sample's number. A rising trigger at
// 100 mV of the 1 V range is count 3276: run sample 3276.
const uint64_t kTriggerSample = 3276;
const LineTimeCase kLineTimes[] = {
    {"no trigger: from the capture's first sample", 0, 0, 30000, 0, 0, 1000},
    {"trigger, delay 0", 1, 0, 25000, 0, 0, 1000},
    {"trigger, delay -10: the capture begins before it", 1, -10, 29000, 0, 0, 1000},
    {"trigger, delay -10, zoomed across it", 1, -10, 29000, 50, 250, 1000},
    {"no trigger, zoomed", 0, 0, 30000, 300, 420, 1000},
    {"a width that is no multiple of ten", 1, -10, 29000, 0, 0, 1237},
};

TEST_F(AxesRunTest, GridTimesAreTheTimesOfTheSamplesUnderTheLines)
{
    for (const LineTimeCase &c : kLineTimes) {
        SCOPED_TRACE(c.what);
        FreshUnit();
        CounterRun r = {"A", {6, 6, 6, 6}, 100, UNITS_NS, c.noOfSample, 1, c.triggerOn, 100, c.delay,
                        32000};
        Run(r, 30);
        RECT rect = {0, 0, c.width, 600};
        if (c.zoomTo > c.zoomFrom)
            Zoom(rect, c.zoomFrom * c.width / 1000, c.zoomTo * c.width / 1000);
        ASSERT_GT(displayCount, 900u);
        const int firstSlot = DISPLAY_POINTS - (int)displayCount;

        AXES_TIME_TEXTS texts;
        PlotTimeTexts(rect, &texts);
        ASSERT_EQ(GRID_LINE_COUNT, texts.lineCount);
        uint64_t zero = c.triggerOn ? kTriggerSample : 0;
        uint64_t per = (uint64_t)samplesPerAggregate;
        for (int n = 1; n <= GRID_LINE_COUNT; ++n) {
            // The slot the line's pixel lies in, and how far into it.
            LONG x = c.width / 10 * n;
            int slot = (int)((int64_t)x * 1000 / c.width);
            double into = (double)x * 1000.0 / c.width - slot;
            // The counter's lowest value in the point is its first sample.
            ASSERT_GE(slot, firstSlot);
            double sample = displayBuffers[1][slot - firstSlot] + into * per;
            double truth = (sample - (double)zero) * 100.0;
            double ns = 0, half = 0;
            ASSERT_TRUE(ParseTime(texts.line[n - 1], &ns, &half)) << texts.line[n - 1];
            EXPECT_NEAR(truth, ns, half + 1e-6) << "line " << n << ": " << texts.line[n - 1];
        }
        char want[32];
        AXES_TEXT division;
        snprintf(want, sizeof(want), "%g", 100.0 * per * 100.0);
        DivisionText(100.0 * per * 100.0, division);
        double ns = 0, half = 0;
        ASSERT_TRUE(ParseTime(division, &ns, &half)) << division;
        EXPECT_DOUBLE_EQ(100.0 * per * 100.0, ns) << want;
    }
}

TEST_F(AxesRunTest, WhileStreamingTheRightEdgeIsTheTimeSinceTheRunsStart)
{
    CounterRun r = {"AB", {6, 6, 6, 6}, 1, UNITS_US, 1000000, 0, 0, 0, 0, 0};
    Settle(r);
    OpenUnit();
    streaming = StartStreaming();
    ASSERT_NE(0, streaming);
    dataReady = 1;
    // 1000 samples a point of 1 us: a point is 1 ms.
    const struct {
        uint64_t samples;
        const char *edge;
    } steps[] = {{250000, "250 ms"}, {400000, "650 ms"}, {600000, "1.25 s"}};
    RECT rect = {0, 0, 1000, 600};
    for (const auto &s : steps) {
        qelvix_sim_advance_samples(s.samples);
        PollStreaming();
        AXES_TIME_TEXTS texts;
        PlotTimeTexts(rect, &texts);
        EXPECT_EQ(0, texts.lineCount);
        EXPECT_STREQ("100 ms/div", texts.perDivision);
        EXPECT_STREQ(s.edge, texts.rightEdge);
    }
    StopStreaming();
}

// --- which channel clipped ----------------------------------------------------

TEST_F(AxesRunTest, TheDefaultSignalOfAClipsOnTheTwoHundredMillivoltRangeAndHoldsUntilStart)
{
    // The unit's own signals; A swings from about 50 to 850 mV.
    DefaultSignals();
    CounterRun r = {"AB", {4, 6, 6, 6}, 1, UNITS_US, 200000, 1, 0, 0, 0, 200000};
    Run(r, 200);
    EXPECT_EQ(1u, ClippedChannels()) << "A alone";

    // A new run on ranges that hold both: nothing from the last one.
    r.ranges[0] = 7;
    Settle(r);
    streaming = StartStreaming();
    ASSERT_NE(0, streaming);
    EXPECT_EQ(0u, ClippedChannels()) << "cleared at Start";
    dataReady = 1;
    qelvix_sim_advance_samples(100000);
    PollStreaming();
    StopStreaming();
    EXPECT_EQ(0u, ClippedChannels());
}

struct StretchCase {
    double fromMs, toMs;
};

// A 10 Hz sine of 300 mV on the 200 mV range goes past it wherever
// |sin| > 2/3; the whole run of 100 ms is one period.
const StretchCase kStretches[] = {{0, 5}, {20, 30}, {45, 55}, {70, 80}, {90, 99}, {2, 40}};

TEST_F(AxesRunTest, AZoomedPlotIsTaggedByWhatItsStretchHolds)
{
    RECT rect = {0, 0, 1000, 600};
    for (const StretchCase &s : kStretches) {
        SCOPED_TRACE(std::to_string(s.fromMs) + " to " + std::to_string(s.toMs) + " ms");
        FreshUnit();
        SetSource(0, MakeSource(QELVIX_SIM_SINE, 0, 300, 10));
        SetSource(1, MakeSource(QELVIX_SIM_SINE, 0, 300, 10));
        // 1 us a sample, 100 a point: slot k begins at k / 10 ms.
        CounterRun r = {"AB", {4, 6, 6, 6}, 1, UNITS_US, 100000, 1, 0, 0, 0, 100000};
        Run(r, 100);
        EXPECT_EQ(1u, ClippedChannels()) << "the run: A alone";
        Zoom(rect, (int)(s.fromMs * 10), (int)(s.toMs * 10));

        bool past = false;
        for (double t = s.fromMs; t <= s.toMs; t += 0.001)
            past = past || fabs(300.0 * sin(2 * kPi * 10.0 * t / 1000.0)) > 200.5;
        EXPECT_EQ(past ? 1u : 0u, ClippedChannels());
    }
}

TEST_F(AxesRunTest, PointsAtFullScaleCountWithoutTheDriversFlags)
{
    // The counter is no analogue signal: the unit flags nothing, but it
    // reaches count 32767 at run sample 32767.
    const struct {
        uint64_t samples;
        unsigned want;
    } cases[] = {{32000, 0u}, {40000, 0x5u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.samples);
        FreshUnit();
        CounterRun r = {"AC", {6, 6, 6, 6}, 100, UNITS_NS, 1000000, 0, 0, 0, 0, c.samples};
        Run(r, 100);
        EXPECT_EQ(c.want, ClippedChannels());
    }
}

TEST_F(AxesRunTest, OverflowFlagsNameTheirChannelBitByBit)
{
    AcquisitionSettings.ChannelSettings[0].Enabled = 1;
    AcquisitionSettings.ChannelSettings[2].Enabled = 1;
    AcquisitionSettings.ChannelSettings[3].Enabled = 1;
    runSettingsSet = 0;
    std::vector<int16_t> quiet(10, 100);
    int16_t *arrays[8];
    for (int k = 0; k < 8; ++k)
        arrays[k] = quiet.data();
    const struct {
        int16_t flags;
        unsigned want;
    } cases[] = {{0, 0u}, {1, 1u}, {4, 4u}, {8, 8u}, {(int16_t)0xFFF0, 0u}, {0x9, 9u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        AxesRunStarted(&AcquisitionSettings);
        AxesDelivery(arrays, c.flags, 10);
        AxesDelivery(arrays, 0, 10);
        EXPECT_EQ(c.want, ClippedChannels());
    }
}

// --- the picture ------------------------------------------------------------

class AxesPictureTest : public AxesRunTest {};

bool SamePixels(const MemoryBitmap &a, const MemoryBitmap &b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

TEST_F(AxesPictureTest, OffOrAnyOtherValueLeavesThePictureAsItWas)
{
    CounterRun r = {"ABCD", {4, 6, 7, 9}, 100, UNITS_NS, 40000, 0, 0, 0, 0, 40000};
    Run(r, 40);
    RECT rect = {0, 0, 1000, 600};
    const char *values[] = {"0", "", "yes", "2", "on", "1x", " 1", "-1", "1"};
    MemoryBitmap plain(1000, 600);
    plain.Clear(RGB(128, 128, 128));
    DrawPlot(plain.dc(), rect);
    for (const char *value : values) {
        SCOPED_TRACE(std::string("Scale=") + value);
        lstrcpynA(VestrelSettings.Scale, value, sizeof(VestrelSettings.Scale));
        MemoryBitmap scaled(1000, 600);
        scaled.Clear(RGB(128, 128, 128));
        DrawPlot(scaled.dc(), rect);
        DrawAxes(scaled.dc(), rect);
        EXPECT_EQ(strcmp(value, "1") != 0, SamePixels(plain, scaled));
    }
}

struct Box {
    LONG left, top, right, bottom;
    std::string text;
};

// Where each text of a recording stands, measured with the font the
// window draws with at that DPI.
std::string Where(const Box &b)
{
    return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right)
           + "," + std::to_string(b.bottom) + ")";
}

std::vector<Box> TextBoxes(const Recording &recording)
{
    std::vector<Box> boxes;
    HDC dc = CreateCompatibleDC(NULL);
    HFONT font = CreateStatusFont(dc);
    HGDIOBJ previous = font ? SelectObject(dc, font) : NULL;
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    for (const RecordedText &t : recording.texts) {
        WCHAR wide[256];
        int n = MultiByteToWideChar(CP_UTF8, 0, t.text.c_str(), (int)t.text.size(), wide, 256);
        SIZE size = {0, 0};
        GetTextExtentPoint32W(dc, wide, n, &size);
        Box b;
        UINT h = t.align & (TA_CENTER | TA_RIGHT | TA_LEFT);
        b.left = h == TA_CENTER ? t.x - size.cx / 2 : h == TA_RIGHT ? t.x - size.cx : t.x;
        b.top = (t.align & TA_BOTTOM) ? t.y - metrics.tmHeight : t.y;
        b.right = b.left + size.cx;
        b.bottom = b.top + metrics.tmHeight;
        b.text = t.text;
        boxes.push_back(b);
    }
    if (font) {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return boxes;
}

TEST_F(AxesPictureTest, FourChannelsStayApartAtEveryDpi)
{
    // Every channel on, each on its own range, all past them, the status
    // line full: the most there is to show.
    for (int16_t ch = 0; ch < 4; ++ch)
        SetSource(ch, MakeSource(QELVIX_SIM_SINE, 0, 30000, 10));
    CounterRun r = {"ABCD", {4, 6, 7, 10}, 1, UNITS_US, 100000, 1, 1, 100, -50, 100000};
    Run(r, 100);
    samplesTaken = 4000000000u;
    overflow = 1;
    const struct {
        UINT dpi;
        LONG width, height;
    } cases[] = {{96, 1000, 600}, {144, 1000, 600}, {192, 1000, 600},
                 {144, 1500, 900}, {192, 2000, 1200}, {96, 640, 400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " DPI, " + std::to_string(c.width) + " wide");
        displayDpi = c.dpi;
        RECT rect = {0, 0, c.width, c.height};
        // The status line's own texts come first; they may meet each other
        // in a narrow window, as they always could.
        size_t status = Record([&](HDC dc) { DrawPlot(dc, rect); }).texts.size();
        Recording recording = Record([&](HDC dc) {
            DrawPlot(dc, rect);
            DrawAxes(dc, rect);
        });
        std::vector<Box> boxes = TextBoxes(recording);
        int overs = 0;
        for (const Box &b : boxes)
            overs += b.text == "OVER";
        EXPECT_EQ(4, overs);
        ASSERT_GE(boxes.size(), status + 4 + 4 * 4 + 1);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box &a = boxes[i];
            if (i >= status) {
                EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= c.width && a.bottom <= c.height)
                    << "[" << a.text << "] leaves the plot";
            }
            for (size_t j = std::max(i + 1, status); j < boxes.size(); ++j) {
                const Box &b = boxes[j];
                bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top
                             || b.bottom <= a.top;
                EXPECT_TRUE(apart) << "[" << a.text << "] " << Where(a) << " and [" << b.text << "] "
                                   << Where(b) << " overlap";
            }
        }
    }
}

// --- the menu ------------------------------------------------------------------

TEST(AxesMenu, ScaleFollowsVestrelsOwnItemsAndCarriesTheCheckMark)
{
    HMODULE program = LoadLibraryExA("vestrel.exe", NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program != NULL);
    HMENU menu = LoadMenuA(program, MAKEINTRESOURCEA(109));
    ASSERT_TRUE(menu != NULL);
    HMENU streamingMenu = GetSubMenu(menu, 1);
    ASSERT_TRUE(streamingMenu != NULL);
    int last = GetMenuItemCount(streamingMenu) - 1;
    char text[64] = "";
    GetMenuStringA(streamingMenu, (UINT)last, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("Scale", text);
    EXPECT_EQ((UINT)IDM_SCALE, GetMenuItemID(streamingMenu, last));
    // After the four it was given first, and after Vestrel's other items.
    EXPECT_GT(last, 4);
    for (int shown = 1; shown >= 0; --shown) {
        SetScaleShown(shown);
        UpdateScaleMenuItem(streamingMenu);
        EXPECT_EQ(shown ? (UINT)MF_CHECKED : 0u,
                  GetMenuState(streamingMenu, (UINT)last, MF_BYPOSITION) & MF_CHECKED);
    }
    DestroyMenu(menu);
    FreeLibrary(program);
}

}  // namespace
