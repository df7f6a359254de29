/*
 * Messages that reach the window are tallied in one global set of counts that a test can read
 * around the code under test. Creation pumps the window's own messages and then clears the counts,
 * so it has to come before the measuring. The queries look at the pending update region or force
 * the paint at once, without a message loop.
 */
#include "probe_window.h"

ProbeCounts probeCounts;

static LRESULT CALLBACK ProbeWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        probeCounts.erases++;
        // Nonzero reports the background as erased, so BeginPaint does not leave the erase
        // pending.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        probeCounts.paints++;
        return 0;
    }
    case WM_COMMAND:
        probeCounts.commands++;
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

HWND CreateProbeWindow()
{
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ProbeWindowProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "VestrelProbeWindow";
        atom = RegisterClassA(&wc);
    }
    HWND hWnd = CreateWindowExA(0, "VestrelProbeWindow", "probe", WS_OVERLAPPEDWINDOW,
                                0, 0, 400, 300, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hWnd);
    ValidateRect(hWnd, NULL);
    MSG msg;
    while (PeekMessageA(&msg, hWnd, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    // Clearing comes last, or the erase and paint caused by showing the window would count against
    // the test.
    probeCounts = ProbeCounts();
    return hWnd;
}

void DestroyProbeWindow(HWND hWnd)
{
    // Commands posted to the window would otherwise reach the next one.
    MSG msg;
    while (PeekMessageA(&msg, hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    DestroyWindow(hWnd);
}

bool ProbeNeedsPaint(HWND hWnd)
{
    return GetUpdateRect(hWnd, NULL, FALSE) != 0;
}

bool ProbePaintErased(HWND hWnd)
{
    int erasesBefore = probeCounts.erases;
    UpdateWindow(hWnd);
    return probeCounts.erases > erasesBefore;
}
