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

void DrawStatusLine(HDC hdc, int32_t x, int32_t y)
{
    char stringMsg[STATUS_MSG_CAPACITY];
    char stringMsgOv[3] = "Ov";
    char stringMsgRaw[33] = "Unagregated samples recieved: %u";
    char str[80];

    /* One alignment for all three texts: each ends on the right at its x. */
    SetTextAlign(hdc, TA_RIGHT);

    FormatSamplesTaken(stringMsg, samplesTaken);
    TextOutA(hdc, x, y, stringMsg, STATUS_COUNT_LENGTH);

    if (overflow != 0)
        TextOutA(hdc, 30, y, stringMsgOv, 2);

    if (rawCountShown) {
        snprintf(str, sizeof(str), stringMsgRaw, (unsigned)rawCount);
        TextOutA(hdc, 450, y, str, (int)strlen(str));
    }

    /* A row of its own below the counts, from the left: it may be long. */
    if (statusNote[0] != '\0') {
        SetTextAlign(hdc, TA_LEFT);
        TextOutA(hdc, STATUS_NOTE_X, y + STATUS_NOTE_BELOW, statusNote, (int)strlen(statusNote));
    }
    /* The recording's row follows, in the first row free. */
    if (recordNote[0] != '\0') {
        int rows = statusNote[0] != '\0' ? 2 : 1;
        SetTextAlign(hdc, TA_LEFT);
        TextOutA(hdc, STATUS_NOTE_X, y + rows * STATUS_NOTE_BELOW, recordNote, (int)strlen(recordNote));
    }
}
