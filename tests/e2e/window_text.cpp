// For the end-to-end cases: prints the texts of the child windows (a
// message box's text and buttons, a dialog's labels) of the first visible
// top-level window of a class, optionally with a given title, one text per
// line, as the program holds them. Exits with 1 when there is no such
// window. Usage: window_text.exe CLASS [TITLE]
#include <windows.h>
#include <stdio.h>

static BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    char text[4096];
    DWORD_PTR length = 0;

    // WM_GETTEXT reaches a window of another process; GetWindowText would
    // give only captions there.
    if (SendMessageTimeoutA(child, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG,
                            5000, &length) && length > 0)
        printf("%s\n", text);
    return TRUE;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: window_text CLASS [TITLE]\n");
        return 2;
    }
    HWND window = FindWindowA(argv[1], argc > 2 ? argv[2] : NULL);
    if (!window || !IsWindowVisible(window))
        return 1;
    EnumChildWindows(window, PrintText, 0);
    return 0;
}
