/*
 * Registers and creates the main window, then turns its messages into actions on the program-wide
 * state. Letter keys become the same WM_COMMAND messages the menu sends, so both pass the guards
 * in OnCommand, which read unitHandle and streaming to decide whether a step makes sense now.
 * While a run is on, the timer polls the driver; once it is stopped, mouse moves drag out a
 * selection to zoom into or go to the measuring cursors. The class must be registered before the
 * window is created, with szWindowClass filled before both.
 */
#include "window.h"
#include "state.h"
#include "listeners.h"
#include "../resources/resource.h"
#include "../settings/settings.h"
#include "../device/streaming.h"
#include "../display/display.h"
#include "../retrieval/retrieval.h"
#include "../export/export.h"
#include "../measure/measure.h"
#include "../record/record.h"
#include "../spectrum/spectrum.h"
#include "../axes/axes.h"

#include <string.h>

ATOM RegisterMainWindowClass(HINSTANCE hInstance)
{
    // Not zeroed, so each member has to be assigned below; one left out would hand Windows a stray
    // value.
    WNDCLASSEXA wcex;

    wcex.cbSize = sizeof(WNDCLASSEXA);
    // A change of width or height repaints the whole client area, as the plot is scaled to it;
    // otherwise only the newly uncovered part would be drawn.
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = MainWindowProc;
    wcex.cbClsExtra = 0;
    wcex.cbWndExtra = 0;
    wcex.hInstance = hInstance;
    wcex.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_VESTREL));
    wcex.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wcex.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wcex.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wcex.lpszClassName = szWindowClass;
    wcex.hIconSm = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_SMALL));

    return RegisterClassExA(&wcex);
}

BOOL CreateMainWindow(HINSTANCE hInstance, int nCmdShow)
{
    // Cleared before loading, so a field that loading leaves alone is zero. Both come before the
    // window exists, as its first messages arrive during creation.
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    LoadSettings();
    hInst = hInstance;

    /* WM_CREATE sets hWndMain and starts the timer inside this call. */
    HWND hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                NULL, NULL, hInstance, NULL);
    if (!hWnd)
        return FALSE;

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    return TRUE;
}

// Sent, not posted: OnCommand has finished by the time this returns.
static void SendCommand(HWND hWnd, WORD command)
{
    SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

/* What draws over the plot and who follows what it shows. */
static void RegisterViewHooks(void)
{
    AddPlotOverlay(DrawMeasureCursors);
    AddViewListener(MeasureViewChanged);
    AddViewListener(SpectrumViewChanged);
    AddPlotOverlay(DrawAxes);
    AddViewListener(AxesViewChanged);
}

static void OnCreate(HWND hWnd)
{
    hWndMain = hWnd;
    RegisterViewHooks();
    ListenToRunsForWindow();
    UseWindowDpi(hWnd);
    streaming = 0;
    unitHandle = 0;
    SetTimer(hWnd, MAIN_TIMER_ID, MAIN_TIMER_PERIOD, NULL);
    triggered = 0;
    triggerAt = 0;
}

// Reached from the close box as well as from Exit. Exit has already called its own release, so the
// handle is tested again here.
static void OnDestroy(void)
{
    if (unitHandle != 0)
        ReleaseUnitOnDestroy();
    PostQuitMessage(0);
}

// WM_CHAR carries the character after Shift and Caps Lock, hence both cases of each letter.
static void OnChar(HWND hWnd, WPARAM character)
{
    switch (character) {
    case ' ':
        /* Only the run state decides; the command's guard checks the unit. */
        SendCommand(hWnd, streaming ? IDM_STOP : IDM_START);
        break;
    case 'C': case 'c': SendCommand(hWnd, IDM_CHANNEL); break;
    case 'O': case 'o': SendCommand(hWnd, IDM_OPEN_DEVICE); break;
    case 'S': case 's': SendCommand(hWnd, IDM_SAMPLING); break;
    case 'T': case 't': SendCommand(hWnd, IDM_TRIGGER); break;
    case 'E': case 'e': SendCommand(hWnd, IDM_EXPORT_CAPTURE); break;
    case 'M': case 'm': SendCommand(hWnd, IDM_MEASUREMENTS); break;
    case VK_ESCAPE:     ClearMeasureCursors(hWnd); break;
    case 'R': case 'r': SendCommand(hWnd, IDM_RECORD); break;
    case 'F': case 'f': SendCommand(hWnd, IDM_SPECTRUM); break;
    case 'G': case 'g': SendCommand(hWnd, IDM_SCALE); break;
    }
}

// The caller has checked that a unit is open and idle. The old trigger mark is cleared before the
// start, and streaming takes the start's result: with 0 the timer does not poll and Start stays
// available.
static void OnStart(void)
{
    triggered = 0;
    triggerAt = 0;
    streaming = StartStreaming();
    dataReady = 0;
}

/* An accepted settings dialog stops a running stream, so the new settings
   take effect at the next Start. A dialog that cannot be created (-1)
   counts as accepted. */
static void RunSettingsDialog(HWND hWnd, int dialog, DLGPROC proc)
{
    // With no run on, the guard of IDM_STOP makes this do nothing.
    if (DialogBoxParamA(hInst, MAKEINTRESOURCEA(dialog), hWnd, proc, 0) != 0)
        SendCommand(hWnd, IDM_STOP);
}

static LRESULT OnCommand(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDM_OPEN_DEVICE:
        if (unitHandle == 0) OpenUnit();
        break;
    case IDM_EXIT:
        if (unitHandle != 0) ReleaseUnitOnExit();
        // Sends WM_DESTROY at once, so OnDestroy runs inside this call.
        DestroyWindow(hWnd);
        break;
    case IDM_START:
        if (unitHandle != 0 && streaming == 0) OnStart();
        break;
    case IDM_STOP:
        if (unitHandle != 0 && streaming != 0) StopStreaming();
        break;
    case IDM_RESET_DISPLAY:
        if (ResetDisplayData(&displayBuffers[0][0], &triggerAt, &triggered) != 0)
            ViewZoomed();
        InvalidateRect(hWnd, NULL, FALSE);
        break;
    case IDM_SAVE_UNAGGREGATED:
        DumpUnaggregated();
        break;
    case IDM_CHANNEL:  RunSettingsDialog(hWnd, IDD_CHANNEL, ChannelDialogProc); break;
    case IDM_TRIGGER:  RunSettingsDialog(hWnd, IDD_TRIGGER, TriggerDialogProc); break;
    case IDM_SAMPLING: RunSettingsDialog(hWnd, IDD_SAMPLING, SamplingDialogProc); break;
    case IDM_EXPORT_CAPTURE: if (StoppedCaptureThere()) ExportCaptureCommand(hWnd); break;
    case IDM_MEASUREMENTS: MeasureCommand(hWnd); break;
    case IDM_RECORD:   RecordCommand(hWnd); break;
    case IDM_SPECTRUM: SpectrumCommand(hWnd); break;
    case IDM_SCALE:    ScaleCommand(hWnd); break;
    case IDM_ABOUT:
        DialogBoxParamA(hInst, MAKEINTRESOURCEA(IDD_ABOUTBOX), hWnd, AboutDialogProc, 0);
        break;
    default:
        return DefWindowProcA(hWnd, message, wParam, lParam);
    }
    return 0;
}

// A modal settings dialog dispatches timer messages too, so a run goes on being polled while one
// is open.
static void OnTimer(void)
{
    if (unitHandle != 0 && streaming != 0)
        PollStreaming();
}

// Zooms to the dragged stretch. The trigger's index goes to a local first, so triggerAt keeps its
// value when the zoom gives no points or no trigger.
static void EndSelection(HWND hWnd)
{
    RECT rect;
    int32_t triggerIndex = 0;

    GetClientRect(hWnd, &rect);
    int32_t count = ZoomToSelection(selStartX, selEndX, &displayBuffers[0][0],
                                    &triggerIndex, &triggered, rect);
    if (count != 0 && triggered != 0)
        triggerAt = triggerIndex;
    selectionHidden = 1;
    selecting = 0;
    InvalidateRect(hWnd, NULL, TRUE);
    if (count != 0)
        ViewZoomed();
}

static void OnMouseMove(HWND hWnd, WPARAM keys, LPARAM lParam)
{
    // Through int16_t to keep the sign: a low word of 0xFFF6 is -10, not 65526.
    int32_t x = (int16_t)LOWORD(lParam);
    int32_t y = (int16_t)HIWORD(lParam);

    if (streaming != 0)
        return;
    /* Exactly the left button: Shift, Ctrl or a second button end a drag
       just as releasing the button does. */
    if (keys == MK_LBUTTON) {
        // Button presses are not handled, so a drag starts where the first move with the button
        // down is seen.
        if (selecting == 0) {
            selStartX = x;
            selStartY = y;
            selecting = 1;
            selectionHidden = 0;
        }
        selEndX = x;
        selEndY = y;
        InvalidateRect(hWnd, NULL, TRUE);
    } else if (selecting != 0) {
        // Releases are not handled either: the first move without the button ends the drag, at the
        // last dragged position rather than this one.
        EndSelection(hWnd);
    } else {
        MeasurePointer(hWnd, x, y);
    }
}

/* "Record..." is checked while a recording is open. */
static void OnRecordChanged(HWND hWnd)
{
    CheckMenuItem(GetMenu(hWnd), IDM_RECORD,
                  MF_BYCOMMAND | (Recording() ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(hWnd, NULL, TRUE);
}

// Cases that return 0 are finished here; those that break still get the default handling.
LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:    OnCreate(hWnd); return 0;
    case WM_DESTROY:   OnDestroy(); return 0;
    case WM_PAINT:     PaintMainWindow(hWnd); return 0;
    case WM_CHAR:      OnChar(hWnd, wParam); return 0;
    case WM_COMMAND:   return OnCommand(hWnd, message, wParam, lParam);
    case WM_TIMER:     OnTimer(); return 0;
    case WM_MOUSEMOVE: OnMouseMove(hWnd, wParam, lParam); return 0;
    case WM_RBUTTONDOWN:
        MeasureRightClick(hWnd, (int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam));
        return 0;
    case WM_INITMENUPOPUP:
        // Called for whichever popup is opening; CheckMenuItem changes nothing in a menu without
        // the item.
        UpdateExportMenuItem((HMENU)wParam);
        UpdateScaleMenuItem((HMENU)wParam);
        break;
    case WM_RECORD_CHANGED: OnRecordChanged(hWnd); return 0;
    case WM_DPICHANGED: OnDpiChanged(hWnd, wParam, lParam); return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
