#include "display.h"
#include "../app/state.h"

void DrawStatusLine(HDC hdc, int32_t x, int32_t y)
{
    (void)hdc;
    (void)x;
    (void)y;
}
