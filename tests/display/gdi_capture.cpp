/*
 * Drawing is observed in two ways. MemoryBitmap gives the drawing code a device context whose
 * pixels lie in memory the tests can read, and flushes GDI before it touches that memory. Record
 * runs the drawing into a metafile, closes it and replays its records through a Recorder, which
 * tracks the pen, position and text alignment in force while it notes lines, polygons, rectangles
 * and texts. Finish must run after the last record, since only then can it tell which pens were
 * left over.
 */
#include "gdi_capture.h"

#include <stdio.h>
#include <string.h>
#include <map>

MemoryBitmap::MemoryBitmap(int width, int height)
    : width_(width), height_(height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row y at bits_ + y * width
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    dc_ = CreateCompatibleDC(NULL);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    bits_ = (uint32_t *)bits;
    // The bitmap that came with the context is kept, because the destructor must select it back
    // before the new one can be deleted.
    oldBitmap_ = SelectObject(dc_, bitmap_);
    Clear(RGB(255, 255, 255));
}

MemoryBitmap::~MemoryBitmap()
{
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void MemoryBitmap::Clear(COLORREF colour)
{
    // GDI may batch drawing calls; without the flush an earlier one could land on top of the
    // cleared pixels.
    GdiFlush();
    // The memory holds 0x00RRGGBB, the reverse byte order of a COLORREF: RGB(10, 120, 200) is
    // stored as 0x000A78C8.
    uint32_t pixel = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int i = 0; i < width_ * height_; ++i)
        bits_[i] = pixel;
}

COLORREF MemoryBitmap::Pixel(int x, int y) const
{
    GdiFlush();
    // Nothing is clipped here, so x and y must lie inside the bitmap.
    uint32_t p = bits_[y * width_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int MemoryBitmap::CountInColumn(int x, int y0, int y1, COLORREF colour) const
{
    // Upper bounds are exclusive, so a column is a rectangle from x to x + 1.
    return CountInRect(x, y0, x + 1, y1, colour);
}

int MemoryBitmap::CountInRow(int y, int x0, int x1, COLORREF colour) const
{
    return CountInRect(x0, y, x1, y + 1, colour);
}

int MemoryBitmap::CountInRect(int x0, int y0, int x1, int y1, COLORREF colour) const
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Pixel(x, y) == colour)
                ++count;
    return count;
}

int MemoryBitmap::CountColoured() const
{
    int count = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            COLORREF c = Pixel(x, y);
            // A grey has three equal parts, so one inequality is enough to call the pixel
            // coloured: (9, 9, 9) is not, (204, 187, 170) is.
            if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c))
                ++count;
        }
    return count;
}

namespace {

const DWORD kStockFlag = 0x80000000;

struct Recorder {
    Recording out;
    POINT current = {0, 0};
    UINT align = 0;
    // Metafile object index -> position in out.pens.
    std::map<DWORD, size_t> pens;
    std::map<DWORD, bool> deleted;
    // A new context starts with the stock black pen, so a recording that selects no pen still has
    // one in force.
    DWORD selectedPen = kStockFlag | BLACK_PEN;
    COLORREF penColour = RGB(0, 0, 0);

    static bool IsStockPen(DWORD ih)
    {
        DWORD index = ih & ~kStockFlag;
        // Stock brushes and fonts are selected through the same record type; they must not count
        // as a change of pen.
        return (ih & kStockFlag) &&
               (index == WHITE_PEN || index == BLACK_PEN || index == NULL_PEN || index == DC_PEN);
    }

    void Fault(const char *what, DWORD ih)
    {
        char line[80];
        snprintf(line, sizeof(line), "%s (object %lu)", what, (unsigned long)(ih & ~kStockFlag));
        out.penFaults.push_back(line);
    }

    void AddText(const ENHMETARECORD *record, bool wide)
    {
        const EMREXTTEXTOUTA *t = (const EMREXTTEXTOUTA *)record;
        RecordedText text;
        text.x = t->emrtext.ptlReference.x;
        text.y = t->emrtext.ptlReference.y;
        text.align = align;
        const BYTE *base = (const BYTE *)record + t->emrtext.offString;
        // The count decides, not a terminator, and a wide character is cut to its low byte, which
        // keeps plain ASCII text intact.
        for (DWORD i = 0; i < t->emrtext.nChars; ++i)
            text.text.push_back(wide ? (char)((const WCHAR *)base)[i] : (char)base[i]);
        out.texts.push_back(text);
        out.steps.push_back("text");
    }

    void Handle(const ENHMETARECORD *record)
    {
        switch (record->iType) {
        case EMR_CREATEPEN: {
            const EMRCREATEPEN *p = (const EMRCREATEPEN *)record;
            // Handle indexes are reused after deletion, so a new pen overwrites the old entry and
            // clears its deleted mark, while out.pens keeps both.
            pens[p->ihPen] = out.pens.size();
            deleted[p->ihPen] = false;
            out.pens.push_back({p->lopn.lopnStyle, p->lopn.lopnColor, (int)p->lopn.lopnWidth.x});
            out.steps.push_back("pen");
            break;
        }
        case EMR_EXTCREATEPEN: {
            const EMREXTCREATEPEN *p = (const EMREXTCREATEPEN *)record;
            pens[p->ihPen] = out.pens.size();
            deleted[p->ihPen] = false;
            out.pens.push_back({p->elp.elpPenStyle & PS_STYLE_MASK, p->elp.elpColor,
                                (int)p->elp.elpWidth});
            out.steps.push_back("pen");
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
            // A font may take the slot of a pen deleted before it.
            pens.erase(((const EMREXTCREATEFONTINDIRECTW *)record)->ihFont);
            break;
        case EMR_SELECTOBJECT: {
            DWORD ih = ((const EMRSELECTOBJECT *)record)->ihObject;
            if (pens.count(ih)) {
                if (deleted[ih])
                    Fault("selected after deletion", ih);
                selectedPen = ih;
                penColour = out.pens[pens[ih]].colour;
            } else if (IsStockPen(ih)) {
                selectedPen = ih;
                penColour = RGB(0, 0, 0);
            }
            break;
        }
        case EMR_DELETEOBJECT: {
            DWORD ih = ((const EMRDELETEOBJECT *)record)->ihObject;
            if (pens.count(ih)) {
                // Both checks come before the mark is set, or the first deletion would report
                // itself as the second.
                if (ih == selectedPen)
                    Fault("deleted while selected", ih);
                if (deleted[ih])
                    Fault("deleted twice", ih);
                deleted[ih] = true;
            }
            break;
        }
        case EMR_MOVETOEX: {
            const EMRMOVETOEX *m = (const EMRMOVETOEX *)record;
            current.x = m->ptl.x;
            current.y = m->ptl.y;
            break;
        }
        case EMR_LINETO: {
            const EMRLINETO *l = (const EMRLINETO *)record;
            out.segments.push_back({(int)current.x, (int)current.y, (int)l->ptl.x, (int)l->ptl.y,
                                    penColour});
            // A line ends where the next one starts, so EMR_LINETO records in a row form a
            // connected path.
            current.x = l->ptl.x;
            current.y = l->ptl.y;
            out.steps.push_back("line");
            break;
        }
        case EMR_POLYGON16: {
            const EMRPOLYGON16 *p = (const EMRPOLYGON16 *)record;
            std::vector<POINT> points;
            for (DWORD i = 0; i < p->cpts; ++i)
                points.push_back({p->apts[i].x, p->apts[i].y});
            out.polygons.push_back(points);
            out.polygonColours.push_back(penColour);
            out.steps.push_back("polygon");
            break;
        }
        case EMR_POLYGON: {
            const EMRPOLYGON *p = (const EMRPOLYGON *)record;
            std::vector<POINT> points;
            for (DWORD i = 0; i < p->cptl; ++i)
                points.push_back({p->aptl[i].x, p->aptl[i].y});
            out.polygons.push_back(points);
            out.polygonColours.push_back(penColour);
            out.steps.push_back("polygon");
            break;
        }
        case EMR_RECTANGLE: {
            const EMRRECTANGLE *r = (const EMRRECTANGLE *)record;
            // The record holds inclusive corners: a 1000 by 600 rectangle at the origin gives 999
            // and 599 as right and bottom.
            out.rectangles.push_back({r->rclBox.left, r->rclBox.top, r->rclBox.right,
                                      r->rclBox.bottom});
            out.steps.push_back("rect");
            break;
        }
        case EMR_SETTEXTALIGN:
            align = ((const EMRSETTEXTALIGN *)record)->iMode;
            break;
        case EMR_EXTTEXTOUTA:
            AddText(record, false);
            break;
        case EMR_EXTTEXTOUTW:
            AddText(record, true);
            break;
        }
    }

    void Finish()
    {
        // There is one entry per handle index, with the state of the last pen that used it.
        for (const auto &entry : deleted)
            if (!entry.second)
                Fault("never deleted", entry.first);
        if (selectedPen != (kStockFlag | BLACK_PEN))
            Fault("left selected at the end", selectedPen);
    }
};

int CALLBACK EnumRecord(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM data)
{
    ((Recorder *)data)->Handle(record);
    // Zero would stop the enumeration early.
    return 1;
}

}  // namespace

Recording Record(const std::function<void(HDC)> &draw)
{
    HDC dc = CreateEnhMetaFileA(NULL, NULL, NULL, NULL);
    draw(dc);
    // Closing the context ends the recording and yields the handle needed for the replay.
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    Recorder recorder;
    EnumEnhMetaFile(NULL, emf, EnumRecord, &recorder, NULL);
    DeleteEnhMetaFile(emf);
    recorder.Finish();
    return recorder.out;
}

std::string Describe(const Segment &s)
{
    char text[80];
    snprintf(text, sizeof(text), "(%d,%d)-(%d,%d)", s.x1, s.y1, s.x2, s.y2);
    return text;
}

void PrintTo(const Segment &s, std::ostream *os)
{
    *os << Describe(s);
}
