#include "export.h"
#include "../app/state.h"
#include "../resources/resource.h"
#include "../writer/target.h"
#include "../writer/writer.h"

#include <stdio.h>
#include <string.h>

typedef struct {
    HWND owner;
    HWND dialog;        /* shown once the export has run a while */
    DWORD started;
    DWORD delayMs;      /* before the dialog shows */
    int percent;        /* shown in the dialog */
    int cancelled;
} EXPORT_PROGRESS_STATE;

void UpdateExportMenuItem(HMENU menu)
{
    EnableMenuItem(menu, IDM_EXPORT_CAPTURE,
                   MF_BYCOMMAND | (StoppedCaptureThere() ? MF_ENABLED : MF_GRAYED));
}

static INT_PTR CALLBACK ExportProgressProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    EXPORT_PROGRESS_STATE *state;

    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hDlg, GWLP_USERDATA, lParam);
        return TRUE;
    case WM_COMMAND:
        /* The Cancel button, and Esc through IsDialogMessage. */
        if (LOWORD(wParam) == IDCANCEL) {
            state = (EXPORT_PROGRESS_STATE *)GetWindowLongPtrA(hDlg, GWLP_USERDATA);
            if (state != NULL)
                state->cancelled = 1;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

/* Between chunks: the percentage, and the messages that came meanwhile, so
   the window repaints and the Cancel button and Esc work. The main window
   is disabled, so no key reaches it to start a run under the export. */
static int ShowProgress(void *context, uint64_t done, uint64_t total)
{
    EXPORT_PROGRESS_STATE *state = (EXPORT_PROGRESS_STATE *)context;
    int percent = total != 0 ? (int)(done * 100 / total) : 100;
    MSG msg;

    if (state->dialog == NULL && GetTickCount() - state->started >= state->delayMs) {
        state->dialog = CreateDialogParamA(hInst, MAKEINTRESOURCEA(IDD_EXPORT_PROGRESS),
                                           state->owner, ExportProgressProc, (LPARAM)state);
        state->percent = -1;
    }
    if (state->dialog != NULL && percent != state->percent) {
        char text[64];
        snprintf(text, sizeof(text), "Exported %d %%", percent);
        SetDlgItemTextA(state->dialog, IDC_EXPORT_PERCENT, text);
        state->percent = percent;
    }
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            /* Left for the message loop, which ends the program. */
            PostQuitMessage((int)msg.wParam);
            state->cancelled = 1;
            break;
        }
        if (state->dialog == NULL || !IsDialogMessageA(state->dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return !state->cancelled;
}

int ExportWithProgress(HWND owner, const char *path, DWORD delayMs, EXPORT_RESULT *result)
{
    EXPORT_PROGRESS_STATE state;
    HWND focus = GetFocus();

    memset(&state, 0, sizeof(state));
    state.owner = owner;
    state.started = GetTickCount();
    state.delayMs = delayMs;
    EnableWindow(owner, FALSE);
    ExportCapture(path, ShowProgress, &state, result);
    /* The owner first, so it becomes active again when the dialog goes;
       disabling it took the keyboard focus away. */
    EnableWindow(owner, TRUE);
    if (state.dialog != NULL)
        DestroyWindow(state.dialog);
    if (focus != NULL)
        SetFocus(focus);
    return result->status;
}

void ExportCaptureCommand(HWND owner)
{
    char path[PATH_CAPACITY] = "capture.csv";
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT result;

    if (!AskForCsvFile(owner, "Export Capture", path))
        return;
    ExportWithProgress(owner, path, PROGRESS_DELAY_MS, &result);
    ExportSummary(&result, text, sizeof(text));
    if (result.status == EXPORT_DONE || result.status == EXPORT_CANCELLED) {
        lstrcpynA(statusNote, text, sizeof(statusNote));
        InvalidateRect(owner, NULL, TRUE);
    } else {
        MessageBoxA(owner, text, "Export Capture", MB_OK | MB_ICONERROR);
    }
}

/* An interrupt cancels the export; its temporary file goes. */
static int GoOnUnlessInterrupted(void *context, uint64_t done, uint64_t total)
{
    const CONSOLE *console = (const CONSOLE *)context;
    (void)done;
    (void)total;
    return !console->interrupted();
}

int ExportFromCommandLine(const CONSOLE *console, const char *path, HANDLE summary,
                          int *replaced)
{
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT result;

    ExportCapture(path, GoOnUnlessInterrupted, (void *)console, &result);
    ExportSummary(&result, text, sizeof(text));
    /* What happened to the file decides, not when the interrupt came: an
       export that took FILE's place is told, even with an interrupt. */
    if (result.status == EXPORT_DONE) {
        *replaced = 1;
        ConsolePrintLine(summary, text);
        return console->interrupted() ? EXIT_INTERRUPTED : EXIT_EXPORTED;
    }
    if (console->interrupted())
        return EXIT_INTERRUPTED;
    switch (result.status) {
    case EXPORT_NOTHING_CAPTURED:
        ConsoleProblem(console->err, text);
        return EXIT_NOTHING_CAPTURED;
    case EXPORT_READ_FAILED:
        ConsoleProblem(console->err, text);
        return EXIT_READ_FAILED;
    default:
        ConsoleProblem(console->err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
}
