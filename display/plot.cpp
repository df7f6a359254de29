#include "display.h"
#include "../app/state.h"

const COLORREF colRef[4] = { 0x0000FF, 0x00FF00, 0xFF0000, 0xEE00EE };

void PaintMainWindow(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rect;
    GetClientRect(hWnd, &rect);
    DrawPlot(hdc, rect);
    EndPaint(hWnd, &ps);
}

void DrawPlot(HDC hdc, RECT rect)
{
    (void)hdc;
    (void)rect;
}

void DrawGrid(HDC hdc, RECT rect)
{
    (void)hdc;
    (void)rect;
}

void DrawTrace(HDC hdc, const int16_t *maxBuffer, const int16_t *minBuffer,
               RECT rect, COLORREF colour)
{
    (void)hdc;
    (void)maxBuffer;
    (void)minBuffer;
    (void)rect;
    (void)colour;
}

void DrawTriggerMarker(HDC hdc, RECT rect, int32_t triggerIndex)
{
    (void)hdc;
    (void)rect;
    (void)triggerIndex;
}
