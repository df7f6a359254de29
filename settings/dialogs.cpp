#include "settings.h"
#include "../app/state.h"
#include "../resources/resource.h"

const char *const szVoltage[11] = {
    "Off", "20mV", "50mV", "100mV", "200mV", "500mV",
    "1V", "2V", "5V", "10V", "20V"
};
const char *const szCoupling[2] = { "AC", "DC" };
const char *const szChannel[5] = { "OFF", "ChA", "ChB", "ChC", "ChD" };
const char *const szDirection[2] = { "Rising", "Falling" };
const char *const szUnits[4] = { "Nano", "Micro", "Milli", "Sec" };

/* The settings dialogs end with 1 on OK and 0 on Cancel. */
static INT_PTR EndSettingsDialog(HWND hDlg, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        EndDialog(hDlg, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK ChannelDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        return EndSettingsDialog(hDlg, wParam);
    }
    return FALSE;
}

INT_PTR CALLBACK TriggerDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        return EndSettingsDialog(hDlg, wParam);
    }
    return FALSE;
}

INT_PTR CALLBACK SamplingDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        return EndSettingsDialog(hDlg, wParam);
    }
    return FALSE;
}

INT_PTR CALLBACK AboutDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}
