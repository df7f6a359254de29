// Two ways to look at what a drawing function did: a 32-bit memory bitmap
// whose pixels a test reads, and an enhanced-metafile recording that lists
// the exact lines, polygons, rectangles, texts and pen traffic.
#ifndef VESTREL_TEST_GDI_CAPTURE_H
#define VESTREL_TEST_GDI_CAPTURE_H

#include <windows.h>
#include <stdint.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class MemoryBitmap {
public:
    MemoryBitmap(int width, int height);
    ~MemoryBitmap();
    MemoryBitmap(const MemoryBitmap &) = delete;
    MemoryBitmap &operator=(const MemoryBitmap &) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void Clear(COLORREF colour);
    // The pixel as a COLORREF (0x00BBGGRR), to compare with RGB(...).
    COLORREF Pixel(int x, int y) const;
    int CountInColumn(int x, int y0, int y1, COLORREF colour) const;
    int CountInRow(int y, int x0, int x1, COLORREF colour) const;
    int CountInRect(int x0, int y0, int x1, int y1, COLORREF colour) const;
    // Pixels of any colour other than black, white and the greys that
    // smoothed text may leave.
    int CountColoured() const;

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ oldBitmap_;
    uint32_t *bits_;
    int width_;
    int height_;
};

struct Segment {
    int x1, y1, x2, y2;
    COLORREF colour;
    bool operator==(const Segment &o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

struct RecordedText {
    int x, y;
    std::string text;  // exactly the characters passed, by count
    UINT align;        // text alignment in force when drawn
};

struct RecordedPen {
    UINT style;
    COLORREF colour;
    int width;
};

struct Recording {
    std::vector<Segment> segments;
    std::vector<std::vector<POINT>> polygons;
    std::vector<COLORREF> polygonColours;
    std::vector<RECT> rectangles;
    std::vector<RecordedText> texts;
    std::vector<RecordedPen> pens;  // in the order they were made
    // One word per drawing step, in order: "rect", "text", "pen",
    // "line", "polygon".
    std::vector<std::string> steps;
    // Breaches of "create, select, draw, select the previous, delete".
    std::vector<std::string> penFaults;
};

// Runs draw on a metafile context and returns what it recorded.
Recording Record(const std::function<void(HDC)> &draw);

std::string Describe(const Segment &s);
// Lets GoogleTest print segments in failure messages.
void PrintTo(const Segment &s, std::ostream *os);

#endif
