/*
 * Prints text to a console, a pipe or a file; text without a handle gathers in one buffer, which
 * RunFromCommandLine shows in a message box at the end.
 */
#include "text.h"

#include <string.h>

/* What was meant for standard output or error where there is neither. */
static char unprinted[8192];

void ConsolePrint(HANDLE handle, const char *text)
{
    static WCHAR wide[8192];
    DWORD mode;
    DWORD written;
    int length;

    if (handle == NULL || handle == INVALID_HANDLE_VALUE) {
        size_t used = strlen(unprinted);
        lstrcpynA(unprinted + used, text, (int)(sizeof(unprinted) - used));
        return;
    }
    if (GetConsoleMode(handle, &mode)) {
        length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, sizeof(wide) / sizeof(wide[0]));
        // The length counts the ending zero. A conversion that fails, as for text too long for
        // wide, gives 0 and falls through to the plain bytes.
        if (length > 1) {
            WriteConsoleW(handle, wide, (DWORD)(length - 1), &written, NULL);
            return;
        }
    }
    WriteFile(handle, text, (DWORD)strlen(text), &written, NULL);
}

void ConsolePrintLine(HANDLE handle, const char *text)
{
    ConsolePrint(handle, text);
    ConsolePrint(handle, "\n");
}

void ConsoleProblem(HANDLE err, const char *text)
{
    ConsolePrint(err, "vestrel: ");
    ConsolePrintLine(err, text);
}

const char *UnprintedText(void)
{
    return unprinted;
}
