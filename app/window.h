/* The main window: class registration, creation and its procedure. */
#ifndef VESTREL_WINDOW_H
#define VESTREL_WINDOW_H

#include <windows.h>

#define MAIN_TIMER_ID     0
#define MAIN_TIMER_PERIOD 100

ATOM RegisterMainWindowClass(HINSTANCE hInstance);
BOOL CreateMainWindow(HINSTANCE hInstance, int nCmdShow);
LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
