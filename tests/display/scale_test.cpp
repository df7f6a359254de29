// The picture at the window's scale: at 150 % and 200 % every length given
// in pixels, every pen and the status line's font grow in proportion; at
// 100 % the other tests' pixel checks hold as they are.
#include "display_fixture.h"

#include <windows.h>
#include <string>

namespace {

using ScaleTest = DisplayTest;

struct ScaleCase {
    UINT dpi;
    int penWidth;       // 0: the one-pixel pen
    int markerHalf;     // the diamond's half width and height
    int countRight;     // the sample count ends here, 20 at 100 % in from 1000
    int top;            // of the texts, 10 at 100 %
    int overflowRight;  // 30 at 100 %
    int rawRight;       // 450 at 100 %
    int noteX, noteY;   // 10, 30 at 100 %
};

// The client area is the same 1000 x 600 at 100 % in each case.
const ScaleCase kScales[] = {
    {96, 0, 3, 980, 10, 30, 450, 10, 30},
    {144, 2, 5, 1470, 15, 45, 675, 15, 45},
    {192, 2, 6, 1960, 20, 60, 900, 20, 60},
};

TEST_F(ScaleTest, LengthsPensAndTextPlacesFollowTheDpi)
{
    for (const ScaleCase &c : kScales) {
        displayDpi = c.dpi;
        RECT scaled = {0, 0, (LONG)(1000 * c.dpi / 96), (LONG)(600 * c.dpi / 96)};
        Enable("A");
        displayCount = 1000;
        Trigger(0, 0, 6);
        triggered = 1;
        triggerAt = 499;
        overflow = 1;
        rawCountShown = true;
        rawCount = 5000000;
        strcpy(statusNote, "streamingdump.txt not written: Disk full");

        Recording r = Record([&](HDC dc) { DrawPlot(dc, scaled); });

        for (const std::string &fault : r.penFaults)
            ADD_FAILURE() << c.dpi << ": " << fault;
        // The frame takes the context's own pen at 100 %, a wider one above.
        size_t grid = c.penWidth == 0 ? 0 : 1;
        ASSERT_EQ(grid + 3, r.pens.size()) << c.dpi << ": frame, grid, trace, marker";
        for (const RecordedPen &pen : r.pens)
            EXPECT_EQ(c.penWidth, pen.width) << c.dpi;
        EXPECT_EQ((UINT)PS_DOT, r.pens[grid].style & PS_STYLE_MASK) << c.dpi << ": the grid stays dotted";

        ASSERT_EQ(4u, r.texts.size()) << c.dpi;
        const int rights[4][2] = {{c.countRight, c.top}, {c.overflowRight, c.top},
                                  {c.rawRight, c.top}, {c.noteX, c.noteY}};
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(rights[t][0], r.texts[t].x) << c.dpi << " text " << t;
            EXPECT_EQ(rights[t][1], r.texts[t].y) << c.dpi << " text " << t;
        }

        ASSERT_EQ(1u, r.polygons.size()) << c.dpi;
        const std::vector<POINT> &d = r.polygons[0];
        ASSERT_EQ(4u, d.size());
        EXPECT_EQ(2 * c.markerHalf, d[2].x - d[0].x) << c.dpi;
        EXPECT_EQ(2 * c.markerHalf, d[3].y - d[1].y) << c.dpi;
    }
}

// The ink of the status line's sample count: its width and height.
SIZE CountInk(UINT dpi)
{
    displayDpi = dpi;
    samplesTaken = 1234567890;
    MemoryBitmap bitmap(1000, 200);
    bitmap.Clear(RGB(255, 255, 255));
    DrawStatusLine(bitmap.dc(), 900, 10);
    int left = 1000, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 1000; ++x)
            if (bitmap.Pixel(x, y) != RGB(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    SIZE ink = {right - left + 1, bottom - top + 1};
    return ink;
}

TEST_F(ScaleTest, StatusTextGrowsInProportion)
{
    SIZE at100 = CountInk(96);
    ASSERT_GT(at100.cx, 100);
    ASSERT_GT(at100.cy, 5);
    const struct {
        UINT dpi;
        double scale;
    } cases[] = {{144, 1.5}, {192, 2.0}};
    for (const auto &c : cases) {
        SIZE ink = CountInk(c.dpi);
        // Taller within a fifth of the scale; wider at least so, as the
        // system font at a larger size may run a little wider.
        EXPECT_NEAR(c.scale, (double)ink.cy / at100.cy, c.scale / 5) << c.dpi;
        EXPECT_GE((double)ink.cx / at100.cx, c.scale * 0.8) << c.dpi;
        EXPECT_LE((double)ink.cx / at100.cx, c.scale * 4 / 3) << c.dpi;
    }
}

}  // namespace
