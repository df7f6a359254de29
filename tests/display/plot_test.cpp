/*
 * Plot drawing is checked from two sides: a metafile recording gives exact coordinates, order and
 * pens, and a memory bitmap shows which pixels end up in which colour. A test sets the global
 * acquisition and display state, which the fixture resets before it, then calls DrawPlot or one of
 * the single drawing functions and compares. The usual area is 1000 by 600, so a display slot is
 * one pixel wide and the expected numbers can be worked out by hand. Some loops call SetUp again
 * because their cases change that state. The last tests cover a real window's paint message and
 * the added overlays.
 */
#include "display_fixture.h"

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kMagenta = RGB(238, 0, 238);
const COLORREF kMarker = RGB(204, 187, 170);

using PlotTest = DisplayTest;

// Consecutive "line" steps collapse into one, so the order of the drawing
// operations reads plainly.
std::vector<std::string> Operations(const Recording &r)
{
    // The steps are read in order and a run of lines is added once: "pen", "line", "line",
    // "polygon" becomes "pen", "lines", "polygon". The empty check comes before back(), which
    // needs an element.
    std::vector<std::string> ops;
    for (const std::string &step : r.steps)
        if (step != "line" || ops.empty() || ops.back() != "lines")
            ops.push_back(step == "line" ? "lines" : step);
    return ops;
}

// ---------------------------------------------------------------- order and pens

TEST_F(PlotTest, PaintDrawsFrameSelectionStatusGridTracesMarkerInThatOrder)
{
    Enable("ABCD");
    // Three points are enough for each trace to yield lines, and with triggerAt = 1 the marker
    // falls in slot 1000 - 3 + 1 + 1 = 999, inside the window.
    displayCount = 3;
    Trigger(0, 0, 1);
    triggered = 1;
    triggerAt = 1;
    selectionHidden = 0;
    selStartX = 100;
    selStartY = 100;
    selEndX = 200;
    selEndY = 200;

    Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });

    const std::vector<std::string> expected = {
        "rect", "rect", "text",
        "pen", "lines",  // grid
        "pen", "lines", "pen", "lines", "pen", "lines", "pen", "lines",  // A to D
        "pen", "polygon",  // marker
    };
    EXPECT_EQ(expected, Operations(r));
    ASSERT_EQ(6u, r.pens.size());
    const UINT styles[6] = {PS_DOT, PS_SOLID, PS_SOLID, PS_SOLID, PS_SOLID, PS_SOLID};
    const COLORREF colours[6] = {kBlack, kRed, kGreen, kBlue, kMagenta, kMarker};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(styles[i], r.pens[i].style) << "pen " << i;
        EXPECT_EQ(colours[i], r.pens[i].colour) << "pen " << i;
        EXPECT_EQ(0, r.pens[i].width) << "pen " << i;
    }
    // The message operand is evaluated only when the check fails, so penFaults[0] is read only
    // when there is an element.
    EXPECT_TRUE(r.penFaults.empty()) << r.penFaults[0];
    // The frame covers the whole client area (the record holds inclusive
    // corners).
    ASSERT_FALSE(r.rectangles.empty());
    EXPECT_EQ(0, r.rectangles[0].left);
    EXPECT_EQ(0, r.rectangles[0].top);
    EXPECT_EQ(999, r.rectangles[0].right);
    EXPECT_EQ(599, r.rectangles[0].bottom);
}

// One drawing call with the state it needs and the number of pens it should create. The setup runs
// after the reset, so it names only what differs from the quiet state.
struct PenCase {
    const char *name;
    std::function<void(const RECT &)> setup;
    std::function<void(HDC, const RECT &)> draw;
    size_t pensMade;
};

TEST_F(PlotTest, EveryOperationMakesOnePenAndLeavesNoneBehind)
{
    const PenCase cases[] = {
        {"grid", [](const RECT &) {}, [](HDC dc, const RECT &r) { DrawGrid(dc, r); }, 1},
        {"trace", [](const RECT &) { displayCount = 1000; },
         [](HDC dc, const RECT &r) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], r, 0x0000FF); }, 1},
        {"marker", [](const RECT &) { displayCount = 1000; AcquisitionSettings.TriggerSettings.Enabled = 1; },
         [](HDC dc, const RECT &r) { DrawTriggerMarker(dc, r, 499); }, 1},
        {"hidden marker", [](const RECT &) { displayCount = 1000; },
         [](HDC dc, const RECT &r) { DrawTriggerMarker(dc, r, 499); }, 0},
        {"status line", [](const RECT &) { overflow = 1; rawCountShown = true; },
         [](HDC dc, const RECT &) { DrawStatusLine(dc, 980, 10); }, 0},
        {"empty plot", [](const RECT &) {}, [](HDC dc, const RECT &r) { DrawPlot(dc, r); }, 1},
        {"full plot",
         [](const RECT &) {
             // Six pens are due: one for the grid, one for each of the four traces and one for the
             // marker.
             AcquisitionSettings.ChannelSettings[0].Enabled = 1;
             AcquisitionSettings.ChannelSettings[1].Enabled = 1;
             AcquisitionSettings.ChannelSettings[2].Enabled = 1;
             AcquisitionSettings.ChannelSettings[3].Enabled = 1;
             AcquisitionSettings.TriggerSettings.Enabled = 1;
             displayCount = 1000;
             triggered = 1;
             triggerAt = 700;
             selectionHidden = 0;
         },
         [](HDC dc, const RECT &r) { DrawPlot(dc, r); }, 6},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // The cases write to globals, so each one starts from a fresh reset; otherwise the
        // settings of "marker" would show up in "hidden marker".
        SetUp();
        cases[i].setup(rect);

        Recording r = Record([&](HDC dc) { cases[i].draw(dc, rect); });
        EXPECT_EQ(cases[i].pensMade, r.pens.size()) << cases[i].name;
        for (const std::string &fault : r.penFaults)
            ADD_FAILURE() << cases[i].name << ": pen " << fault;

        // The pen selected in the context is the same before and after,
        // whatever pen that is.
        MemoryBitmap bitmap(1000, 600);
        // A pen of the test's own exposes a function that puts back a stock pen rather than the
        // one it found, which a context with its default pen would hide.
        HPEN own = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
        HGDIOBJ stock = SelectObject(bitmap.dc(), own);
        cases[i].draw(bitmap.dc(), rect);
        EXPECT_EQ((HGDIOBJ)own, GetCurrentObject(bitmap.dc(), OBJ_PEN)) << cases[i].name;
        SelectObject(bitmap.dc(), stock);
        DeleteObject(own);
    }
}

// ---------------------------------------------------------------- frame, selection, empty plot

TEST_F(PlotTest, EmptyWindowShowsOnlyFrameStatusLineAndGrid)
{
    // Buffers, channels and trigger are all filled in, so only displayCount = 0 can be what keeps
    // traces and marker away.
    Enable("ABCD");
    Flat('A', 16384, -16384);
    Flat('B', 8192, 100);
    Flat('C', -100, -8192);
    Flat('D', 32767, -32767);
    Trigger(0, 5, 3);
    triggered = 1;
    triggerAt = 500;
    displayCount = 0;

    Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });
    EXPECT_EQ(1u, r.rectangles.size());
    EXPECT_EQ(1u, r.texts.size());
    EXPECT_EQ(1u, r.pens.size());
    EXPECT_EQ(10u, r.segments.size());
    EXPECT_TRUE(r.polygons.empty());

    MemoryBitmap bitmap(1000, 600);
    // Starting from grey makes the white client area something DrawPlot has to paint; a grey also
    // stays out of CountColoured.
    bitmap.Clear(RGB(9, 9, 9));
    DrawPlot(bitmap.dc(), rect);
    EXPECT_EQ(0, bitmap.CountColoured());
    // The frame: a black outline around a white client area (the dotted
    // grid, drawn later, paints its gaps white where it crosses it).
    EXPECT_EQ(290, bitmap.CountInColumn(0, 0, 290, kBlack));
    EXPECT_EQ(290, bitmap.CountInColumn(999, 0, 290, kBlack));
    EXPECT_EQ(98, bitmap.CountInRow(0, 1, 99, kBlack));
    EXPECT_EQ(98, bitmap.CountInRow(599, 1, 99, kBlack));
    EXPECT_EQ(kWhite, bitmap.Pixel(550, 250));
}

struct SelectionCase {
    int32_t streaming;
    int32_t hidden;
    bool drawn;
};

// The selection rectangle is due only when streaming and selectionHidden are both 0; the other
// three combinations leave the frame as the only rectangle.
TEST_F(PlotTest, SelectionShowsOnlyWhileDraggingAndIdle)
{
    const SelectionCase cases[] = {
        {0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false},
    };
    // Dragged to the left and upwards, clear of the grid lines.
    selStartX = 720;
    selStartY = 410;
    selEndX = 330;
    selEndY = 110;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        streaming = cases[i].streaming;
        selectionHidden = cases[i].hidden;
        Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });
        ASSERT_EQ(cases[i].drawn ? 2u : 1u, r.rectangles.size()) << "case " << i;

        MemoryBitmap bitmap(1000, 600);
        DrawPlot(bitmap.dc(), rect);
        // GDI leaves out the right and bottom edge of a rectangle, so the corners at 720 and 410
        // put the outline at 719 and 409. The spans end at 290 and 390 to miss the grid lines at y
        // = 300 and x = 400.
        int edge = bitmap.CountInColumn(330, 120, 290, kBlack) +
                   bitmap.CountInColumn(719, 120, 290, kBlack) +
                   bitmap.CountInRow(110, 340, 390, kBlack) + bitmap.CountInRow(409, 340, 390, kBlack);
        // Two vertical spans of 290 - 120 = 170 pixels and two horizontal ones of 390 - 340 = 50.
        EXPECT_EQ(cases[i].drawn ? 170 + 170 + 50 + 50 : 0, edge) << "case " << i;
        EXPECT_EQ(0, bitmap.CountInColumn(329, 120, 290, kBlack)) << "case " << i;
        EXPECT_EQ(0, bitmap.CountInColumn(720, 120, 290, kBlack)) << "case " << i;
    }
}

// ---------------------------------------------------------------- grid

TEST_F(PlotTest, GridIsDottedOnTheTenthsAndTheMiddle)
{
    MemoryBitmap bitmap(1000, 600);
    DrawPlot(bitmap.dc(), rect);

    for (int n = 1; n <= 9; ++n) {
        int x = 100 * n;
        // Below the status line, away from the middle line.
        int black = bitmap.CountInColumn(x, 40, 290, kBlack);
        int white = bitmap.CountInColumn(x, 40, 290, kWhite);
        // More than a fifth of the 250 rows, 50, must be black and more than 50 white. That tells
        // a dotted line from a solid or missing one without tying the test to the exact dot
        // pattern.
        EXPECT_GT(black, 250 / 5) << "x " << x;
        EXPECT_GT(white, 250 / 5) << "x " << x << ": a solid line, not a dotted one";
        EXPECT_EQ(0, bitmap.CountInColumn(x - 1, 40, 290, kBlack)) << "x " << x - 1;
        EXPECT_EQ(0, bitmap.CountInColumn(x + 1, 40, 290, kBlack)) << "x " << x + 1;
    }
    int black = bitmap.CountInRow(300, 1, 999, kBlack);
    EXPECT_GT(black, 998 / 5);
    EXPECT_GT(bitmap.CountInRow(300, 1, 999, kWhite), 998 / 5);
    EXPECT_EQ(0, bitmap.CountInRow(299, 1, 99, kBlack));
    EXPECT_EQ(0, bitmap.CountInRow(301, 1, 99, kBlack));
    // Between the grid lines, below the status line, the plot is empty.
    EXPECT_EQ(0, bitmap.CountInRect(1, 40, 99, 299, kBlack));
    EXPECT_EQ(0, bitmap.CountInRect(501, 301, 599, 599, kBlack));
}

struct GridCase {
    RECT rect;
    int step;
    int middle;
};

TEST_F(PlotTest, GridStepIsTheTruncatedTenthOfTheWidth)
{
    // Divisions drop the remainder: 805 / 10 gives step 80, 601 / 2 gives middle 300. In the 9 by
    // 1 area the step is 0, so the nine verticals all fall on x = 0 but are still drawn.
    const GridCase cases[] = {
        {{0, 0, 1000, 600}, 100, 300},
        {{0, 0, 805, 601}, 80, 300},
        {{0, 0, 9, 1}, 0, 0},
        {{0, 0, 1919, 1007}, 191, 503},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const GridCase &c = cases[i];
        Recording r = Record([&](HDC dc) { DrawGrid(dc, c.rect); });
        // The middle line comes first, and the order matters in the comparison. The last member is
        // a filler, because Segment equality ignores the colour.
        std::vector<Segment> expected = {{0, c.middle, (int)c.rect.right, c.middle, 0}};
        for (int n = 1; n <= 9; ++n)
            expected.push_back({c.step * n, 0, c.step * n, (int)c.rect.bottom, 0});
        EXPECT_EQ(expected, r.segments) << "case " << i;
    }
}

// ---------------------------------------------------------------- trace geometry

struct HeightCase {
    int height;
    int16_t value;
    int y;
};

// The rows agree with y = H / 2 in whole pixels minus value * (H / 2.0) / 32767, cut toward zero.
// With H = 600 and 16384 that is 300 - 150.005 = 149.995, so 149; with H = 601 and 32767 it is 300
// - 300.5 = -0.5, so 0.
const HeightCase kHeightCases[] = {
    {600, 32767, 0},
    {600, 0, 300},
    {600, -32767, 600},
    {600, 16384, 149},   // 149.995 truncated
    {600, -16384, 450},  // 450.005 truncated
    {600, 1, 299},
    {600, -1, 300},
    {601, 32767, 0},     // -0.5 truncates toward zero
    {601, -32767, 600},  // H - 1 for an odd height
    {601, 0, 300},
    {1, 32767, 0},
    {0, -32767, 0},
};

TEST_F(PlotTest, ValueHeightsFollowTheVerticalScale)
{
    // A single point sits in slot 999, and with equal maximum and minimum its vertical shrinks to
    // a line of no length, so the one segment gives the height directly.
    displayCount = 1;
    for (size_t i = 0; i < sizeof(kHeightCases) / sizeof(kHeightCases[0]); ++i) {
        const HeightCase &c = kHeightCases[i];
        RECT r = {0, 0, 1000, c.height};
        displayBuffers[0][0] = c.value;
        displayBuffers[1][0] = c.value;
        Recording rec = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], r, 0x0000FF); });
        EXPECT_EQ((std::vector<Segment>{Segment{999, c.y, 999, c.y, 0}}), rec.segments) << "case " << i;
    }
}

TEST_F(PlotTest, FlatTracesLieAtTopMiddleAndBottomPixels)
{
    const struct { int16_t value; int y; } cases[] = {{32767, 0}, {0, 300}, {-32767, 600}};
    Enable("A");
    displayCount = 1000;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        Flat('A', cases[i].value, cases[i].value);
        // One row taller than the client area, so the bottom edge y = 600
        // can be seen.
        MemoryBitmap bitmap(1000, 601);
        DrawPlot(bitmap.dc(), rect);
        EXPECT_EQ(kRed, bitmap.Pixel(550, cases[i].y)) << "case " << i;
        // LineTo does not draw its end pixel, so the row may fall a little short of 1000.
        EXPECT_GT(bitmap.CountInRow(cases[i].y, 0, 1000, kRed), 990) << "case " << i;
        EXPECT_EQ(bitmap.CountInRow(cases[i].y, 0, 1000, kRed), bitmap.CountColoured()) << "case " << i;
    }
}

TEST_F(PlotTest, PointsAreRightAlignedWithTheNewestInSlot999)
{
    // The first point stands in slot 1000 - count, so 500 points start at x = 500 and a full
    // window at 0.
    const struct { uint32_t count; int firstX; } cases[] = {{1, 999}, {2, 998}, {500, 500}, {999, 1}, {1000, 0}};
    Enable("A");
    Flat('A', 16384, -16384);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        displayCount = cases[i].count;
        Recording r = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], rect, 0x0000FF); });
        // Each point gives a vertical and each neighbouring pair a connecting line: 500 points
        // make 500 + 499 = 999 segments.
        ASSERT_EQ(2 * cases[i].count - 1, r.segments.size()) << "case " << i;
        EXPECT_EQ((Segment{cases[i].firstX, 450, cases[i].firstX, 149, 0}), r.segments.front()) << "case " << i;
        EXPECT_EQ((Segment{999, 450, 999, 149, 0}), r.segments.back()) << "case " << i;

        MemoryBitmap bitmap(1000, 600);
        DrawPlot(bitmap.dc(), rect);
        EXPECT_EQ(0, bitmap.CountInRect(0, 0, cases[i].firstX, 600, kRed)) << "case " << i;
        // The stroke from 450 up to 149 leaves out its end pixel, so rows 450 to 150 are coloured,
        // 301 in all.
        EXPECT_GE(bitmap.CountInColumn(cases[i].firstX, 150, 451, kRed), 450 - 149) << "case " << i;
        EXPECT_GE(bitmap.CountInColumn(999, 150, 451, kRed), 450 - 149) << "case " << i;
        EXPECT_EQ(0, bitmap.CountInRect(0, 0, 1000, 149, kRed)) << "case " << i;
        EXPECT_EQ(0, bitmap.CountInRect(0, 451, 1000, 600, kRed)) << "case " << i;
    }
}

TEST_F(PlotTest, TraceIsAZigZagThroughMinThenMax)
{
    displayCount = 3;
    // In pixel rows the points span 300 to 0, 600 to 149 and 450 to 300, from minimum to maximum.
    // Each connecting line runs from a point's maximum to the next point's minimum, as from
    // (997,0) to (998,600).
    const int16_t maxValues[3] = {32767, 16384, 0};
    const int16_t minValues[3] = {0, -32767, -16384};
    for (int i = 0; i < 3; ++i) {
        displayBuffers[0][i] = maxValues[i];
        displayBuffers[1][i] = minValues[i];
    }
    Recording r = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], rect, 0x0000FF); });
    const std::vector<Segment> expected = {
        {997, 300, 997, 0, 0},
        {997, 0, 998, 600, 0},
        {998, 600, 998, 149, 0},
        {998, 149, 999, 450, 0},
        {999, 450, 999, 300, 0},
    };
    EXPECT_EQ(expected, r.segments);
}

TEST_F(PlotTest, SlotsScaleWithTheWidthWhileTheGridStepIsTruncated)
{
    RECT narrow = {0, 0, 805, 600};
    displayCount = 1000;
    Flat('A', 100, -100);
    Recording r = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], narrow, 0x0000FF); });
    // Without gaps, point i's vertical is segment 2i.
    ASSERT_EQ(1999u, r.segments.size());
    // x is slot * 805 / 1000 cut to a whole pixel: point 2 gives 1.61, so 1, and point 500 gives
    // 402.5, so 402. Stepping by a rounded slot width would drift away from these values.
    const struct { int point; int x; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {100, 80}, {500, 402}, {999, 804}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Segment &v = r.segments[2 * cases[i].point];
        EXPECT_EQ(cases[i].x, v.x1) << "point " << cases[i].point;
        EXPECT_EQ(cases[i].x, v.x2) << "point " << cases[i].point;
    }
}

// Three points at x = 997, 998, 999; heights: 32767 -> 0, 16384 -> 149,
// 0 -> 300, -16384 -> 450, -32767 -> 600.
struct BreakCase {
    const char *name;
    int point;
    int16_t maxValue;  // 1 keeps the base value
    int16_t minValue;
    std::vector<Segment> expected;
};

TEST_F(PlotTest, NoDataValuesBreakTheTrace)
{
    const int16_t baseMax[3] = {16384, 32767, 16384};
    const int16_t baseMin[3] = {-16384, -32767, 0};
    // The v segments are the points' own verticals from minimum to maximum; the c segments join
    // the maximum of one point to the minimum of the next.
    const Segment v0 = {997, 450, 997, 149, 0};
    const Segment c01 = {997, 149, 998, 600, 0};
    const Segment v1 = {998, 600, 998, 0, 0};
    const Segment c12 = {998, 0, 999, 300, 0};
    const Segment v2 = {999, 300, 999, 149, 0};
    // -32768 marks a missing value. A missing maximum takes away the point's vertical and the line
    // leaving it; a missing minimum takes away the vertical and the line arriving. Nothing bridges
    // a gap, so a middle point with both missing leaves just v0 and v2.
    const BreakCase cases[] = {
        {"no gap", 0, 1, 1, {v0, c01, v1, c12, v2}},
        {"middle max missing", 1, -32768, 1, {v0, c01, v2}},
        {"middle min missing", 1, 1, -32768, {v0, c12, v2}},
        {"middle both missing", 1, -32768, -32768, {v0, v2}},
        {"first max missing", 0, -32768, 1, {v1, c12, v2}},
        {"first min missing", 0, 1, -32768, {c01, v1, c12, v2}},
        {"first both missing", 0, -32768, -32768, {v1, c12, v2}},
        {"last max missing", 2, -32768, 1, {v0, c01, v1, c12}},
        {"last min missing", 2, 1, -32768, {v0, c01, v1}},
    };
    displayCount = 3;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const BreakCase &c = cases[i];
        // The base values are written anew each time, or the gap of the previous case would
        // remain.
        for (int p = 0; p < 3; ++p) {
            displayBuffers[0][p] = baseMax[p];
            displayBuffers[1][p] = baseMin[p];
        }
        if (c.maxValue != 1)
            displayBuffers[0][c.point] = c.maxValue;
        if (c.minValue != 1)
            displayBuffers[1][c.point] = c.minValue;
        Recording r = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], rect, 0x0000FF); });
        EXPECT_EQ(c.expected, r.segments) << c.name;
    }
}

TEST_F(PlotTest, OnlyDataPointOfOneMissesNothingElse)
{
    // A single point with one end missing draws nothing at all.
    displayCount = 1;
    const int16_t ends[][2] = {{-32768, 5}, {5, -32768}, {-32768, -32768}};
    for (size_t i = 0; i < 3; ++i) {
        displayBuffers[0][0] = ends[i][0];
        displayBuffers[1][0] = ends[i][1];
        Recording r = Record([&](HDC dc) { DrawTrace(dc, displayBuffers[0], displayBuffers[1], rect, 0x0000FF); });
        EXPECT_TRUE(r.segments.empty()) << "case " << i;
        EXPECT_TRUE(r.penFaults.empty()) << "case " << i;
    }
}

// ---------------------------------------------------------------- colours

TEST_F(PlotTest, EachChannelKeepsItsOwnColour)
{
    // A at y 149, B at 224, C at 375, D at 450.
    const char channels[4] = {'A', 'B', 'C', 'D'};
    // Half and quarter scale in both directions give four well separated rows: 8192 is about 75
    // pixels of 300, so 300 - 75.002 = 224.998 is cut to 224.
    const int16_t levels[4] = {16384, 8192, -8192, -16384};
    const int rows[4] = {149, 224, 375, 450};
    const COLORREF colours[4] = {kRed, kGreen, kBlue, kMagenta};
    const char *enabledSets[] = {"ABCD", "C", "AC", "BD", "D"};
    for (int n = 0; n < 4; ++n)
        Flat(channels[n], levels[n], levels[n]);
    displayCount = 1000;
    for (size_t i = 0; i < sizeof(enabledSets) / sizeof(enabledSets[0]); ++i) {
        // Only the settings are cleared here; SetUp would also wipe displayCount and the levels
        // that Flat wrote.
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        Enable(enabledSets[i]);
        MemoryBitmap bitmap(1000, 600);
        DrawPlot(bitmap.dc(), rect);
        int coloured = 0;
        for (int n = 0; n < 4; ++n) {
            bool on = AcquisitionSettings.ChannelSettings[n].Enabled != 0;
            int count = bitmap.CountInRow(rows[n], 0, 1000, colours[n]);
            coloured += count;
            if (on)
                EXPECT_GT(count, 990) << enabledSets[i] << " channel " << channels[n];
            else
                EXPECT_EQ(0, count) << enabledSets[i] << " channel " << channels[n];
        }
        // The four rows account for all coloured pixels, so no channel paints in another's colour
        // or place.
        EXPECT_EQ(coloured, bitmap.CountColoured()) << enabledSets[i];
    }
}

// ---------------------------------------------------------------- trigger marker

TEST_F(PlotTest, MarkerIsADiamondOneSlotRightOfTheTrigger)
{
    // 500 mV on the 1 V range: 16383 counts, drawn at y = 150.
    Trigger(0, 500, 6);
    displayCount = 1000;
    triggered = 1;
    // This gives slot 1000 - 1000 + 499 + 1 = 500, exactly on a grid line.
    triggerAt = 499;

    Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });
    ASSERT_EQ(1u, r.polygons.size());
    const std::vector<POINT> &p = r.polygons[0];
    ASSERT_EQ(4u, p.size());
    // Left, top, right and bottom, each three pixels from the centre (500, 150).
    const POINT expected[4] = {{497, 150}, {500, 147}, {503, 150}, {500, 153}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].x, p[i].x) << "vertex " << i;
        EXPECT_EQ(expected[i].y, p[i].y) << "vertex " << i;
    }
    EXPECT_EQ(kMarker, r.polygonColours[0]);

    MemoryBitmap bitmap(1000, 600);
    DrawPlot(bitmap.dc(), rect);
    EXPECT_EQ(kMarker, bitmap.Pixel(500, 147));
    EXPECT_EQ(kMarker, bitmap.Pixel(497, 150));
    EXPECT_EQ(kMarker, bitmap.Pixel(502, 151));
    // Filled white, over the grid line at x = 500.
    EXPECT_EQ(kWhite, bitmap.Pixel(500, 150));
    EXPECT_EQ(0, bitmap.CountInRect(0, 0, 495, 600, kMarker));
    EXPECT_EQ(0, bitmap.CountInRect(505, 0, 1000, 600, kMarker));
    EXPECT_EQ(0, bitmap.CountInRect(0, 0, 1000, 145, kMarker));
}

struct MarkerCase {
    const char *name;
    int16_t enabled;
    int32_t channel;
    uint32_t count;
    int32_t triggerIndex;
    int x;  // -1: no marker
};

TEST_F(PlotTest, MarkerShowsOnlyWhereItHasASlotAndASource)
{
    // The slot is 1000 - count + index + 1, drawn when it lies from 0 to 1000: with 400 points and
    // index 10 it is 611, with 1000 points and index -2 it is -1 and nothing shows. Indexes at the
    // 32-bit limits must not wrap back into that range. With the trigger disabled, index -2 in a
    // half-filled window is the one case here that draws, at 1000 - 500 - 2 + 1 = 499.
    const MarkerCase cases[] = {
        {"enabled, mid window", 1, 0, 1000, 499, 500},
        {"enabled, first slot", 1, 0, 1000, -1, 0},
        {"enabled, window filling", 1, 2, 400, 10, 611},
        {"enabled, newest point", 1, 3, 1000, 999, 1000},
        {"enabled, right of the window", 1, 0, 1000, 1200, -1},
        {"enabled, on the right edge", 1, 0, 1000, 999, 1000},
        {"enabled, index near 2^31", 1, 0, 1000, 2147483647, -1},
        {"enabled, index near -2^31", 1, 0, 1000, -2147483647 - 1, -1},
        {"disabled, index near -2^31", 0, 0, 1000, -2147483647 - 1, -1},
        {"enabled, scrolled out", 1, 0, 1000, -2, -1},
        {"enabled, far scrolled out", 1, 1, 1000, -5000, -1},
        {"enabled, filling, scrolled out", 1, 0, 400, -602, -1},
        {"disabled", 0, 0, 1000, 499, -1},
        {"disabled, t = -1", 0, 0, 1000, -1, -1},
        {"disabled, t = -2, window filling", 0, 0, 500, -2, 499},
        {"disabled, t = -2, full window", 0, 0, 1000, -2, -1},
        {"disabled, source OFF", 0, -1, 500, -2, -1},
        {"enabled, source -1", 1, -1, 1000, 499, -1},
        {"enabled, source 4", 1, 4, 1000, 499, -1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const MarkerCase &c = cases[i];
        SetUp();
        Trigger(c.channel, 0, 6);
        // This must follow Trigger, which sets Enabled to 1.
        AcquisitionSettings.TriggerSettings.Enabled = c.enabled;
        displayCount = c.count;
        Recording r = Record([&](HDC dc) { DrawTriggerMarker(dc, rect, c.triggerIndex); });
        if (c.x < 0) {
            EXPECT_TRUE(r.polygons.empty()) << c.name;
            EXPECT_TRUE(r.pens.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, r.polygons.size()) << c.name;
            // Vertex 1 is the top one: it has the centre's x and, for a threshold of 0, lies 3
            // pixels above the middle row 300.
            EXPECT_EQ(c.x, r.polygons[0][1].x) << c.name;
            EXPECT_EQ(297, r.polygons[0][1].y) << c.name;
        }
        EXPECT_TRUE(r.penFaults.empty()) << c.name;
    }
}

TEST_F(PlotTest, MarkerHeightFollowsTheSourceChannelsRange)
{
    // y is the centre's row. A threshold of 10 mV on range 1 is half scale, 16383 counts and row
    // 150. Range numbers off either end of the table use the nearest entry: 10 mV against 20 V is
    // 16.4 counts, cut to 16, and 300 - 0.15 is cut to row 299.
    const struct { int32_t channel; int16_t threshold; int32_t range; int y; } cases[] = {
        {0, 10, 1, 150},    // 16383 counts
        {1, -20, 1, 600},   // -32767
        {2, 1000, 6, 0},    // full scale
        {3, 5, 0, 150},     // a disabled channel scales against 10 mV
        {0, 10, 99, 299},   // outside the table: against 20 V, 16 counts
        {0, 10000, 11, 150},
        {1, 5, -5, 150},    // below the table: against 10 mV
    };
    displayCount = 1000;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SetUp();
        // SetUp has just set the count to 0; the slot would then be 1500, outside the window.
        displayCount = 1000;
        Trigger(cases[i].channel, cases[i].threshold, cases[i].range);
        Recording r = Record([&](HDC dc) { DrawTriggerMarker(dc, rect, 499); });
        ASSERT_EQ(1u, r.polygons.size()) << "case " << i;
        EXPECT_EQ(cases[i].y, r.polygons[0][0].y) << "case " << i;
    }
}

TEST_F(PlotTest, PaintDrawsTheMarkerOnlyWhenTriggeredWithData)
{
    const struct { int16_t triggered; uint32_t count; size_t polygons; } cases[] = {
        {1, 1000, 1}, {0, 1000, 0}, {1, 0, 0}, {5, 1, 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SetUp();
        Trigger(0, 0, 6);
        triggered = cases[i].triggered;
        displayCount = cases[i].count;
        // The index moves with the count, so the slot is 1000 - count + count - 100 + 1 = 901 in
        // each case and the marker is never hidden for want of a slot. The cast comes first
        // because 1 - 100 in unsigned arithmetic would wrap.
        triggerAt = (int32_t)cases[i].count - 100;
        Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });
        EXPECT_EQ(cases[i].polygons, r.polygons.size()) << "case " << i;
    }
}

// ---------------------------------------------------------------- degenerate client areas

TEST_F(PlotTest, EmptyClientAreasPaintWithoutFault)
{
    // Neither width nor height, no height, no width, and a single pixel: scaling to the size must
    // cope with 0.
    const RECT rects[] = {{0, 0, 0, 0}, {0, 0, 1000, 0}, {0, 0, 0, 600}, {0, 0, 1, 1}};
    Enable("ABCD");
    Flat('A', 32767, -32767);
    Flat('B', -32768, 5);
    Flat('C', 100, -100);
    Flat('D', 0, 0);
    Trigger(1, 10, 1);
    displayCount = 1000;
    triggered = 1;
    triggerAt = 500;
    selectionHidden = 0;
    for (size_t i = 0; i < sizeof(rects) / sizeof(rects[0]); ++i) {
        MemoryBitmap bitmap(10, 10);
        HGDIOBJ pen = GetCurrentObject(bitmap.dc(), OBJ_PEN);
        DrawPlot(bitmap.dc(), rects[i]);
        EXPECT_EQ(pen, GetCurrentObject(bitmap.dc(), OBJ_PEN)) << "case " << i;
        Recording r = Record([&](HDC dc) { DrawPlot(dc, rects[i]); });
        EXPECT_TRUE(r.penFaults.empty()) << "case " << i;
        // Right and bottom count as inside here, since a trace at full negative scale may lie on y
        // = height, as with row 600 of a height of 600.
        for (const Segment &s : r.segments) {
            EXPECT_LE(s.x1, rects[i].right) << "case " << i;
            EXPECT_LE(s.y2, rects[i].bottom) << "case " << i;
        }
    }
}

// ---------------------------------------------------------------- the paint handler

LRESULT CALLBACK PaintingWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // DefWindowProcA would validate the window itself, so WM_PAINT does not go there: a validated
    // window is then the work of PaintMainWindow alone.
    if (message == WM_PAINT) {
        PaintMainWindow(hWnd);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(PlotTest, PaintHandlerValidatesTheWindowAtAnySize)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PaintingWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "VestrelPaintTest";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "VestrelPaintTest", "paint", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                480, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_TRUE(hWnd != NULL);
    Enable("AB");
    Flat('A', 1000, -1000);
    displayCount = 1000;
    Trigger(0, 0, 6);
    triggered = 1;
    triggerAt = 10;

    const int shows[] = {SW_SHOWNOACTIVATE, SW_MINIMIZE, SW_RESTORE};
    for (size_t i = 0; i < sizeof(shows) / sizeof(shows[0]); ++i) {
        ShowWindow(hWnd, shows[i]);
        InvalidateRect(hWnd, NULL, TRUE);
        UpdateWindow(hWnd);
        EXPECT_FALSE(GetUpdateRect(hWnd, NULL, FALSE)) << "case " << i;
    }
    // A window class cannot be unregistered while a window of it exists.
    DestroyWindow(hWnd);
    UnregisterClassA("VestrelPaintTest", GetModuleHandleA(NULL));
}

// ---------------------------------------------------------------- overlays

// Overlays stay added for the rest of the process: these draw only while a
// test arms them.
bool overlaysArmed = false;
const COLORREF kFirstOverlay = RGB(10, 120, 200);
const COLORREF kSecondOverlay = RGB(200, 120, 10);

void OverlayLine(HDC dc, COLORREF colour, int from, int to, int y)
{
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, from, y, NULL);
    LineTo(dc, to, y);
    SelectObject(dc, previous);
    DeleteObject(pen);
}

// Across the whole middle row, where a trace of zeros and the grid lie.
void FirstOverlay(HDC dc, RECT r)
{
    if (overlaysArmed)
        OverlayLine(dc, kFirstOverlay, r.left, r.right, r.bottom / 2);
}

// Over the first one's left half.
void SecondOverlay(HDC dc, RECT r)
{
    // For a 1000 pixel area this ends at 500, so the first overlay stays visible from there on.
    if (overlaysArmed)
        OverlayLine(dc, kSecondOverlay, r.left, (r.left + r.right) / 2, r.bottom / 2);
}

TEST_F(PlotTest, OverlaysDrawOverThePlotInTheOrderAddedOnceEach)
{
    AddPlotOverlay(FirstOverlay);
    AddPlotOverlay(SecondOverlay);
    AddPlotOverlay(FirstOverlay);  // already there: still drawn once, first
    Enable("A");
    Flat('A', 0, 0);
    const struct { uint32_t count; const char *name; } cases[] = {
        {1000, "over a trace of zeros"}, {0, "over an empty plot"}};
    for (const auto &c : cases) {
        displayCount = c.count;
        overlaysArmed = true;
        MemoryBitmap bitmap(1000, 600);
        DrawPlot(bitmap.dc(), rect);
        Recording r = Record([&](HDC dc) { DrawPlot(dc, rect); });
        // Disarmed before the checks, because a failing ASSERT leaves the test at once and the
        // overlays would keep drawing in later tests.
        overlaysArmed = false;

        // The second overlay covers columns 0 to 499 of the first, which proves that it is drawn
        // later.
        EXPECT_EQ(500, bitmap.CountInRow(300, 0, 1000, kSecondOverlay)) << c.name;
        EXPECT_EQ(500, bitmap.CountInRow(300, 500, 1000, kFirstOverlay)) << c.name;
        EXPECT_EQ(0, bitmap.CountInRow(300, 0, 1000, kRed)) << c.name << ": the trace lies under them";
        ASSERT_GE(r.pens.size(), 2u) << c.name;
        EXPECT_EQ(kFirstOverlay, r.pens[r.pens.size() - 2].colour) << c.name;
        EXPECT_EQ(kSecondOverlay, r.pens.back().colour) << c.name;
        size_t firsts = 0;
        // The comparison adds 1 or 0; had the repeated AddPlotOverlay taken effect, the sum would
        // be 2.
        for (const RecordedPen &pen : r.pens)
            firsts += pen.colour == kFirstOverlay;
        EXPECT_EQ(1u, firsts) << c.name;
    }
}

}  // namespace
