/* Drawing at the window's scale. Vestrel is aware of each display's DPI, so
   the system no longer stretches its window as a bitmap; whatever it draws
   in pixels grows with the DPI itself. At 96 DPI (100 %) every length, pen
   and font is the one it always was, pixel for pixel. */
#include "display.h"
#include "view.h"

HFONT CreateStatusFont(HDC hdc)
{
    LOGFONTA font;
    int systemDpi = GetDeviceCaps(hdc, LOGPIXELSY);

    /* At 100 % the context's own font, as ever. */
    if (displayDpi == DEFAULT_DPI && systemDpi == DEFAULT_DPI)
        return NULL;
    if (systemDpi <= 0 || !GetObjectA(GetStockObject(SYSTEM_FONT), sizeof(font), &font))
        return NULL;
    /* The system font is made for the system's DPI; the window may stand on
       a display of another. Its width follows from the height, so that the
       letters keep their shape. */
    font.lfHeight = MulDiv(font.lfHeight, (int)displayDpi, systemDpi);
    font.lfWidth = 0;
    return CreateFontIndirectA(&font);
}

void UseWindowDpi(HWND hWnd)
{
    UINT dpi = GetDpiForWindow(hWnd);

    displayDpi = dpi != 0 ? dpi : DEFAULT_DPI;
}

void OnDpiChanged(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    const RECT *suggested = (const RECT *)lParam;

    /* The new DPI comes twice, as x and y; they are always the same. */
    displayDpi = HIWORD(wParam) != 0 ? HIWORD(wParam) : DEFAULT_DPI;
    /* The place and size the system works out keep the window as large,
       to the eye, as it was. */
    SetWindowPos(hWnd, NULL, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hWnd, NULL, TRUE);
}
