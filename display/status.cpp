#include "display.h"
#include "../app/state.h"

#include <stdio.h>
#include <string.h>

#define SAMPLES_LABEL "Samples Taken:"

void FormatSamplesTaken(char *stringMsg, uint32_t count)
{
    char stringCount[11];
    size_t digits;
    size_t i;

    memset(stringMsg, 0, STATUS_MSG_CAPACITY);
    memset(stringCount, 0, sizeof(stringCount));

    /* The count is padded to ten digits behind one space, so the text keeps
       its length and its right-aligned left end stays put as it grows. */
    snprintf(stringCount, sizeof(stringCount), "%u", (unsigned)count);
    digits = strlen(stringCount);
    memset(stringCount, 0, sizeof(stringCount));
    stringCount[0] = ' ';
    for (i = 0; i + digits < 10; i++)
        stringCount[1 + i] = '0';
    snprintf(stringMsg, STATUS_MSG_CAPACITY, "%s%s%u", SAMPLES_LABEL, stringCount, (unsigned)count);
}

/* A note may name a file in any script. The ANSI text call would read it
   in the font's code page rather than as UTF-8, so it goes out as UTF-16. */
static void DrawNote(HDC hdc, int x, int y, const char *note)
{
    static WCHAR wide[STATUS_NOTE_CAPACITY];
    int length = MultiByteToWideChar(CP_ACP, 0, note, -1, wide, STATUS_NOTE_CAPACITY);

    if (length > 1)
        TextOutW(hdc, x, y, wide, length - 1);
}

void DrawStatusLine(HDC hdc, int32_t x, int32_t y)
{
    char stringMsg[STATUS_MSG_CAPACITY];
    char stringMsgOv[3] = "Ov";
    char stringMsgRaw[33] = "Unagregated samples recieved: %u";
    char str[80];
    HFONT font = CreateStatusFont(hdc);
    HGDIOBJ previousFont = font != NULL ? SelectObject(hdc, font) : NULL;

    /* One alignment for all three texts: each ends on the right at its x. */
    SetTextAlign(hdc, TA_RIGHT);

    FormatSamplesTaken(stringMsg, samplesTaken);
    TextOutA(hdc, x, y, stringMsg, STATUS_COUNT_LENGTH);

    if (overflow != 0)
        TextOutA(hdc, ScalePixels(30), y, stringMsgOv, 2);

    if (rawCountShown) {
        snprintf(str, sizeof(str), stringMsgRaw, (unsigned)rawCount);
        TextOutA(hdc, ScalePixels(450), y, str, (int)strlen(str));
    }

    /* A row of its own below the counts, from the left: it may be long. */
    if (statusNote[0] != '\0') {
        SetTextAlign(hdc, TA_LEFT);
        DrawNote(hdc, ScalePixels(STATUS_NOTE_X), y + ScalePixels(STATUS_NOTE_BELOW), statusNote);
    }
    /* The recording's row follows, in the first row free. */
    if (recordNote[0] != '\0') {
        int rows = statusNote[0] != '\0' ? 2 : 1;
        SetTextAlign(hdc, TA_LEFT);
        DrawNote(hdc, ScalePixels(STATUS_NOTE_X), y + ScalePixels(rows * STATUS_NOTE_BELOW),
                 recordNote);
    }

    if (font != NULL) {
        SelectObject(hdc, previousFont);
        DeleteObject(font);
    }
}
