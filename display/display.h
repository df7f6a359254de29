/* Display: the plot and the status line. The drawing functions take a
   device context and the client rectangle, so they draw into any bitmap. */
#ifndef VESTREL_DISPLAY_H
#define VESTREL_DISPLAY_H

#include <windows.h>
#include <stdint.h>

#include "view.h"

#define TRIGGER_MARKER_COLOUR ((COLORREF)0xAABBCC)

void PaintMainWindow(HWND hWnd);
/* The whole picture of one paint, into any device context: the plot, then
   the overlays. */
void DrawPlot(HDC hdc, RECT rect);
void DrawGrid(HDC hdc, RECT rect);
void DrawTrace(HDC hdc, const int16_t *maxBuffer, const int16_t *minBuffer,
               RECT rect, COLORREF colour);
void DrawTriggerMarker(HDC hdc, RECT rect, int32_t triggerIndex);
void DrawStatusLine(HDC hdc, int32_t x, int32_t y);

/* The sample-count text of the status line: "Samples Taken:", a space and
   the count in ten digits with leading zeros, always 25 characters. */
#define STATUS_MSG_CAPACITY 251
#define STATUS_COUNT_LENGTH 25
void FormatSamplesTaken(char *stringMsg, uint32_t count);

/* The window's DPI (scale.cpp), at its creation. */
void UseWindowDpi(HWND hWnd);
/* WM_DPICHANGED: the window moved to a display of another scale. */
void OnDpiChanged(HWND hWnd, WPARAM wParam, LPARAM lParam);

#endif
