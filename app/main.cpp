#include "window.h"
#include "state.h"
#include "notices.h"
#include "../resources/resource.h"
#include "../settings/settings.h"
#include "command_line.h"
#include "../device/driver_loader.h"
#include "../measure/measure.h"
#include "../writer/writer.h"
#include "../spectrum/spectrum.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hPrevInstance;
    (void)lpCmdLine;
    MSG msg;
    int exitCode;

    /* Before any library is loaded: never one from the current folder. */
    ConfineLibrarySearch();

    /* With options: a capture and export for test rigs, and no window. */
    if (RunFromCommandLine(LoadChosenDriver, &exitCode))
        return exitCode;

    /* Without a driver it can use, Vestrel only says why: no window, and
       the settings file is only read, for its Driver setting. */
    PlaceSettingsFileToRead();
    if (!DriverReady(WindowDriverOption()))
        return 1;
    PlaceSettingsFile();

    startTimeOffset = 0.0;
    LoadStringA(hInstance, IDS_APP_TITLE, szTitle, sizeof(szTitle));
    LoadStringA(hInstance, IDS_WINDOW_CLASS, szWindowClass, sizeof(szWindowClass));
    RegisterMainWindowClass(hInstance);

    /* Without a window there is no loop and nothing to save. */
    if (!CreateMainWindow(hInstance, nCmdShow))
        return 0;

    HACCEL hAccelTable = LoadAcceleratorsA(hInstance, MAKEINTRESOURCEA(IDR_ACCELERATORS));

    while (GetMessageA(&msg, NULL, 0, 0)) {
        if (MeasureWindowMessage(&msg) || SpectrumWindowMessage(&msg))
            continue;
        if (!TranslateAcceleratorA(msg.hwnd, hAccelTable, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    SaveSettingsAtExit();
    /* A file given up while its write hung goes before the process. */
    WriterEndAbandoned(WRITER_PATIENCE_MS);
    return (int)msg.wParam;
}
