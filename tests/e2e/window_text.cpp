// For the end-to-end cases: prints the texts of the child windows (a
// message box's text and buttons, a dialog's labels) of the first visible
// top-level window of a class, optionally with a given title, one text per
// line, as the program holds them. With --focused, only the text of the
// control that has the keyboard focus in that window (an empty line when it
// is empty), so a case can read back the field it types into. Exits with 1
// when there is no such window, or no focus in it. With --idle, prints
// nothing and returns once the window's thread has handled everything that
// was queued for it before (two round trips of WM_NULL: the first may come
// before the queued input, the second comes after it); 1 when it does not
// answer within 30 s.
// Usage: window_text.exe [--focused | --idle] CLASS [TITLE]
#include <windows.h>
#include <stdio.h>
#include <string.h>

// WM_GETTEXT reaches a window of another process; GetWindowText would
// give only captions there. 0 when the window does not answer.
static int TextOf(HWND child, char *text, size_t size, DWORD_PTR *length)
{
    text[0] = 0;
    *length = 0;
    return SendMessageTimeoutA(child, WM_GETTEXT, size, (LPARAM)text, SMTO_ABORTIFHUNG, 5000,
                               length) != 0;
}

static BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    char text[4096];
    DWORD_PTR length;

    if (TextOf(child, text, sizeof(text), &length) && length > 0)
        printf("%s\n", text);
    return TRUE;
}

int main(int argc, char **argv)
{
    int focused = argc > 1 && strcmp(argv[1], "--focused") == 0;
    int idle = argc > 1 && strcmp(argv[1], "--idle") == 0;
    int option = focused || idle;
    if (argc < 2 + option) {
        fprintf(stderr, "usage: window_text [--focused | --idle] CLASS [TITLE]\n");
        return 2;
    }
    HWND window = FindWindowA(argv[1 + option], argc > 2 + option ? argv[2 + option] : NULL);
    if (!window || !IsWindowVisible(window))
        return 1;
    if (idle) {
        DWORD_PTR result;
        for (int round = 0; round < 2; ++round)
            if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result))
                return 1;
        return 0;
    }
    if (!focused) {
        EnumChildWindows(window, PrintText, 0);
        return 0;
    }
    // The focus belongs to the thread of the window, not to this program.
    GUITHREADINFO info;
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) || !info.hwndFocus ||
        (info.hwndFocus != window && !IsChild(window, info.hwndFocus)))
        return 1;
    char text[4096];
    DWORD_PTR length;
    if (!TextOf(info.hwndFocus, text, sizeof(text), &length))
        return 1;
    printf("%s\n", text);
    return 0;
}
