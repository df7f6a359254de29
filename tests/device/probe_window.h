// A visible window that stands in for the main window: it counts what
// reaches it, so a test can see whether the code under test invalidated it
// (and with erasing) or sent or posted it a command.
#ifndef VESTREL_TEST_PROBE_WINDOW_H
#define VESTREL_TEST_PROBE_WINDOW_H

#include <windows.h>

struct ProbeCounts {
    int paints = 0;
    int erases = 0;
    int commands = 0;
};

extern ProbeCounts probeCounts;

// Created, shown and fully painted once; the counts are then cleared.
HWND CreateProbeWindow();
void DestroyProbeWindow(HWND hWnd);

// Whether anything invalidated the window since the last paint.
bool ProbeNeedsPaint(HWND hWnd);
// Paints the pending update region now; true when the paint erased the
// background, i.e. the invalidation asked for erasing.
bool ProbePaintErased(HWND hWnd);

#endif
