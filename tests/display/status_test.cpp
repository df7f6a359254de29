/*
 * Checks the wording, order and position of the status line's texts. One test calls the formatter
 * directly; the others set the shared display globals, then draw through DrawStatusLine or
 * DrawPlot. Most drawing goes through Record, whose list of texts is compared entry by entry in
 * drawing order, while the last test draws into a bitmap and looks for ink. Globals a test leaves
 * unset must be at their quiet defaults when it starts, or extra texts would upset the expected
 * counts.
 */
#include "display_fixture.h"

#include <windows.h>
#include <string>
#include <vector>

namespace {

using StatusLineTest = DisplayTest;

struct CountCase {
    uint32_t count;
    const char *expected;
};

// The label with its trailing space is 15 characters and the number is padded to 10 digits, which
// makes 25. The last row is the largest uint32_t, itself 10 digits long, so no count can widen the
// text.
const CountCase kCountCases[] = {
    {0, "Samples Taken: 0000000000"},
    {7, "Samples Taken: 0000000007"},
    {12345, "Samples Taken: 0000012345"},
    {999999999, "Samples Taken: 0999999999"},
    {1000000000, "Samples Taken: 1000000000"},
    {4294967295u, "Samples Taken: 4294967295"},
};

TEST_F(StatusLineTest, SampleCountIsAlwaysTwentyFiveCharacters)
{
    for (size_t i = 0; i < sizeof(kCountCases) / sizeof(kCountCases[0]); ++i) {
        char text[STATUS_MSG_CAPACITY];
        // Filling the buffer first exposes a missing terminator, which leftover zeros could
        // otherwise hide.
        memset(text, 'x', sizeof(text));
        FormatSamplesTaken(text, kCountCases[i].count);
        EXPECT_STREQ(kCountCases[i].expected, text) << "case " << i;
        EXPECT_EQ(25u, strlen(text)) << "case " << i;
    }
}

struct LineCase {
    uint32_t samples;
    int16_t overflowFlags;
    bool rawShown;
    uint32_t raw;
    int32_t x, y;
    // In drawing order; a text that must not appear is simply left out, and the size check then
    // catches it.
    std::vector<RecordedText> expected;
};

TEST_F(StatusLineTest, DrawsCountOverflowAndUnaggregatedTextsRightAligned)
{
    // The rows vary x and y to show that only the count follows x, while "Ov" stays at 30 and the
    // raw count at 450, all on the same y. Raw 77 with rawShown false must stay hidden, and -2
    // shows that a negative overflow value still draws "Ov".
    const LineCase cases[] = {
        {0, 0, false, 0, 980, 10, {{980, 10, "Samples Taken: 0000000000", TA_RIGHT}}},
        {12345, 1, false, 77, 980, 10,
         {{980, 10, "Samples Taken: 0000012345", TA_RIGHT}, {30, 10, "Ov", TA_RIGHT}}},
        {4294967295u, -2, true, 5000000, 500, 40,
         {{500, 40, "Samples Taken: 4294967295", TA_RIGHT},
          {30, 40, "Ov", TA_RIGHT},
          {450, 40, "Unagregated samples recieved: 5000000", TA_RIGHT}}},
        {3, 0, true, 4294967295u, 1200, 0,
         {{1200, 0, "Samples Taken: 0000000003", TA_RIGHT},
          {450, 0, "Unagregated samples recieved: 4294967295", TA_RIGHT}}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const LineCase &c = cases[i];
        samplesTaken = c.samples;
        overflow = c.overflowFlags;
        rawCountShown = c.rawShown;
        rawCount = c.raw;
        Recording r = Record([&](HDC dc) { DrawStatusLine(dc, c.x, c.y); });
        // Stops the test on a mismatch, since the loop below indexes r.texts by the expected size.
        ASSERT_EQ(c.expected.size(), r.texts.size()) << "case " << i;
        for (size_t t = 0; t < c.expected.size(); ++t) {
            EXPECT_EQ(c.expected[t].text, r.texts[t].text) << "case " << i << " text " << t;
            EXPECT_EQ(c.expected[t].x, r.texts[t].x) << "case " << i << " text " << t;
            EXPECT_EQ(c.expected[t].y, r.texts[t].y) << "case " << i << " text " << t;
            EXPECT_EQ(c.expected[t].align, r.texts[t].align) << "case " << i << " text " << t;
        }
        EXPECT_TRUE(r.pens.empty()) << "case " << i;
    }
}

TEST_F(StatusLineTest, PaintPlacesTheCountTwentyLeftOfTheRightEdge)
{
    // The 10-wide rectangle puts the anchor at 10 - 20 = -10: the text is still drawn, without
    // clamping.
    const RECT rects[] = {{0, 0, 1000, 600}, {0, 0, 805, 300}, {0, 0, 10, 5}};
    samplesTaken = 42;
    for (size_t i = 0; i < sizeof(rects) / sizeof(rects[0]); ++i) {
        Recording r = Record([&](HDC dc) { DrawPlot(dc, rects[i]); });
        ASSERT_EQ(1u, r.texts.size()) << "case " << i;
        EXPECT_EQ(rects[i].right - 20, r.texts[0].x) << "case " << i;
        EXPECT_EQ(rects[i].top + 10, r.texts[0].y) << "case " << i;
        EXPECT_EQ("Samples Taken: 0000000042", r.texts[0].text) << "case " << i;
    }
}

// What became of the last file (a dump that could not be written, an
// export) goes on a row of its own from the left, below the counts, which
// stay as they are.
TEST_F(StatusLineTest, NoteGoesBelowTheCounts)
{
    const char note[] = "streamingdump.txt not written: Disk full";
    rawCountShown = true;
    rawCount = 1000000;
    strcpy(statusNote, note);
    Recording r = Record([&](HDC dc) { DrawStatusLine(dc, 980, 10); });
    // Overflow is not set here, so the note is the third text, not the fourth.
    ASSERT_EQ(3u, r.texts.size());
    EXPECT_EQ("Samples Taken: 0000000000", r.texts[0].text);
    EXPECT_EQ("Unagregated samples recieved: 1000000", r.texts[1].text);
    EXPECT_EQ(note, r.texts[2].text);
    EXPECT_EQ(10, r.texts[2].x);
    EXPECT_EQ(30, r.texts[2].y);
    EXPECT_EQ((UINT)TA_LEFT, r.texts[2].align);
}

TEST_F(StatusLineTest, TextsEndAtTheirAnchors)
{
    samplesTaken = 12345;
    overflow = 1;
    rawCountShown = true;
    rawCount = 5000000;
    MemoryBitmap bitmap(1000, 600);
    DrawStatusLine(bitmap.dc(), 980, 10);

    const COLORREF white = RGB(255, 255, 255);
    // Non-white pixels in rows 10 to 39: the area less its white pixels, so a blank 40-wide strip
    // gives 1200 - 1200 = 0. The band includes row 30, where a note would be drawn, so the note
    // must be empty.
    auto inked = [&](int x0, int x1) {
        return (x1 - x0) * 30 - bitmap.CountInRect(x0, 10, x1, 40, white);
    };
    // The sample count: ink just left of 980, none right of it.
    EXPECT_GT(inked(940, 980), 0);
    // Starting at 981 leaves column 980 unchecked, a pixel of leeway at the anchor; 31 and 451
    // below do the same.
    EXPECT_EQ(0, inked(981, 1000));
    // "Ov" ends at 30; the unaggregated text ends at 450 and starts well
    // left of it.
    EXPECT_GT(inked(0, 30), 0);
    EXPECT_EQ(0, inked(31, 60));
    EXPECT_GT(inked(420, 450), 0);
    EXPECT_GT(inked(250, 300), 0);
    EXPECT_EQ(0, inked(451, 600));
    // Nothing above the line's top.
    EXPECT_EQ(10 * 1000, bitmap.CountInRect(0, 0, 1000, 10, white));
}

}  // namespace
