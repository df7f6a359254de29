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

#define LIST_COUNT(list) ((int)(sizeof(list) / sizeof((list)[0])))

/* Numbers the dialogs read back keep only their low 16 bits in the 16-bit
   fields: 65535 typed as a threshold is -1. */
static int16_t Low16(UINT value)
{
    int low = (int)(value & 0xFFFFu);
    return (int16_t)(low >= 0x8000 ? low - 0x10000 : low);
}

static void AddListItems(HWND hDlg, int id, const char *const *items, int count)
{
    int i;

    for (i = 0; i < count; i++)
        SendDlgItemMessageA(hDlg, id, CB_ADDSTRING, 0, (LPARAM)items[i]);
}

/* An index outside the list leaves it without a selection. The offset is
   added in unsigned arithmetic, so no stored value can overflow it. */
static void SelectListItem(HWND hDlg, int id, int32_t value, int offset)
{
    INT index = (INT)((UINT)value + (UINT)offset);

    SendDlgItemMessageA(hDlg, id, CB_SETCURSEL, (WPARAM)index, 0);
}

/* -1 when nothing is selected. */
static int GetListSelection(HWND hDlg, int id)
{
    return (int)SendDlgItemMessageA(hDlg, id, CB_GETCURSEL, 0, 0);
}

static void SetCheck(HWND hDlg, int id, int16_t state)
{
    SendDlgItemMessageA(hDlg, id, BM_SETCHECK, (WPARAM)(INT_PTR)state, 0);
}

static int16_t GetCheck(HWND hDlg, int id)
{
    return (int16_t)SendDlgItemMessageA(hDlg, id, BM_GETCHECK, 0, 0);
}

static void SetSigned(HWND hDlg, int id, int32_t value)
{
    SetDlgItemInt(hDlg, id, (UINT)value, TRUE);
}

static void SetUnsigned(HWND hDlg, int id, uint32_t value)
{
    SetDlgItemInt(hDlg, id, value, FALSE);
}

/* Text the platform cannot read as a number gives 0, and 0 is stored. */
static UINT GetSigned(HWND hDlg, int id)
{
    return GetDlgItemInt(hDlg, id, NULL, TRUE);
}

/* A minus sign is no unsigned number: Windows reads it as 0, but Wine's
   GetDlgItemInt wraps "-5" to 4294967291, which would hand the driver a
   huge sample count. So a leading minus is refused here first. The buffer
   is longer than the text GetDlgItemInt itself looks at. */
static UINT GetUnsigned(HWND hDlg, int id)
{
    char text[32] = "";
    const char *p = text;

    GetDlgItemTextA(hDlg, id, text, sizeof(text));
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    if (*p == '-')
        return 0;
    return GetDlgItemInt(hDlg, id, NULL, FALSE);
}

static void InitChannelDialog(HWND hDlg)
{
    int n;

    /* Enabled is not consulted: the range list alone says whether a
       channel is on. */
    for (n = 0; n < CHANNEL_COUNT; n++) {
        const CHANNEL_SETTINGS *channel = &AcquisitionSettings.ChannelSettings[n];
        AddListItems(hDlg, IDC_RANGE_A + n, szVoltage, LIST_COUNT(szVoltage));
        AddListItems(hDlg, IDC_COUPLING_A + n, szCoupling, LIST_COUNT(szCoupling));
        SelectListItem(hDlg, IDC_RANGE_A + n, channel->Range, 0);
        SelectListItem(hDlg, IDC_COUPLING_A + n, channel->Coupling, 0);
    }
}

static void ReadChannelDialog(HWND hDlg)
{
    int n;

    for (n = 0; n < CHANNEL_COUNT; n++) {
        CHANNEL_SETTINGS *channel = &AcquisitionSettings.ChannelSettings[n];
        int range = GetListSelection(hDlg, IDC_RANGE_A + n);
        channel->Enabled = range > 0 ? 1 : 0;
        channel->Range = channel->Enabled ? range : 0;
        channel->Coupling = (int16_t)GetListSelection(hDlg, IDC_COUPLING_A + n);
    }
}

static void InitTriggerDialog(HWND hDlg)
{
    const TRIGGER_SETTINGS *trigger = &AcquisitionSettings.TriggerSettings;

    /* Enabled is not consulted: the source list starts with "OFF", so a
       trigger that is off but has Channel 0 shows "ChA". */
    AddListItems(hDlg, IDC_TRIGGER_DIRECTION, szDirection, LIST_COUNT(szDirection));
    AddListItems(hDlg, IDC_TRIGGER_CHANNEL, szChannel, LIST_COUNT(szChannel));
    SetCheck(hDlg, IDC_TRIGGER_AUTO, trigger->AutoTrigger);
    SelectListItem(hDlg, IDC_TRIGGER_CHANNEL, trigger->Channel, 1);
    SelectListItem(hDlg, IDC_TRIGGER_DIRECTION, trigger->Direction, 0);
    SetUnsigned(hDlg, IDC_TRIGGER_AUTO_TIME, (uint32_t)trigger->AutoTriggerTime);
    SetSigned(hDlg, IDC_TRIGGER_DELAY, trigger->Delay);
    SetSigned(hDlg, IDC_TRIGGER_THRESHOLD, trigger->Threshold);
}

static void ReadTriggerDialog(HWND hDlg)
{
    TRIGGER_SETTINGS *trigger = &AcquisitionSettings.TriggerSettings;
    int source = GetListSelection(hDlg, IDC_TRIGGER_CHANNEL);

    trigger->Enabled = source > 0 ? 1 : 0;
    trigger->Channel = source - 1;
    trigger->Direction = GetListSelection(hDlg, IDC_TRIGGER_DIRECTION);
    trigger->Threshold = Low16(GetSigned(hDlg, IDC_TRIGGER_THRESHOLD));
    trigger->AutoTrigger = GetCheck(hDlg, IDC_TRIGGER_AUTO);
    trigger->AutoTriggerTime = (int32_t)GetUnsigned(hDlg, IDC_TRIGGER_AUTO_TIME);
    trigger->Delay = Low16(GetSigned(hDlg, IDC_TRIGGER_DELAY));
}

static void InitSamplingDialog(HWND hDlg)
{
    const SAMPLE_SETTINGS *sample = &AcquisitionSettings.SampleSettings;

    AddListItems(hDlg, IDC_SAMPLE_UNITS, szUnits, LIST_COUNT(szUnits));
    SelectListItem(hDlg, IDC_SAMPLE_UNITS, sample->Units, -UNITS_NS);
    SetCheck(hDlg, IDC_SAMPLE_AUTO_STOP, sample->AutoStop);
    /* Zero shows a usable value, but the record keeps its 0 unless OK is
       pressed. */
    SetUnsigned(hDlg, IDC_SAMPLE_INTERVAL, sample->Interval ? sample->Interval : 600);
    SetSigned(hDlg, IDC_SAMPLE_COUNT, (int32_t)(sample->NoOfSample ? sample->NoOfSample : 1000000));
    SetSigned(hDlg, IDC_SAMPLE_NUMERATOR, (int32_t)(sample->Numerator ? sample->Numerator : 1));
    SetSigned(hDlg, IDC_SAMPLE_DENOMINATOR, (int32_t)(sample->Denominator ? sample->Denominator : 1000));
}

static void ReadSamplingDialog(HWND hDlg)
{
    SAMPLE_SETTINGS *sample = &AcquisitionSettings.SampleSettings;

    /* No unit selected gives -1, so Units 1. */
    sample->Units = GetListSelection(hDlg, IDC_SAMPLE_UNITS) + UNITS_NS;
    sample->AutoStop = GetCheck(hDlg, IDC_SAMPLE_AUTO_STOP);
    sample->Interval = GetUnsigned(hDlg, IDC_SAMPLE_INTERVAL);
    sample->NoOfSample = GetUnsigned(hDlg, IDC_SAMPLE_COUNT);
    sample->Numerator = GetUnsigned(hDlg, IDC_SAMPLE_NUMERATOR);
    sample->Denominator = GetUnsigned(hDlg, IDC_SAMPLE_DENOMINATOR);
}

/* The common frame of the three settings dialogs: OK reads every control
   into the record and ends with 1; Cancel, Escape and the close box end
   with 0 and leave the record alone. */
static INT_PTR SettingsDialog(HWND hDlg, UINT message, WPARAM wParam,
                              void (*init)(HWND), void (*read)(HWND))
{
    switch (message) {
    case WM_INITDIALOG:
        init(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            read(hDlg);
            EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK ChannelDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    return SettingsDialog(hDlg, message, wParam, InitChannelDialog, ReadChannelDialog);
}

INT_PTR CALLBACK TriggerDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    return SettingsDialog(hDlg, message, wParam, InitTriggerDialog, ReadTriggerDialog);
}

INT_PTR CALLBACK SamplingDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    return SettingsDialog(hDlg, message, wParam, InitSamplingDialog, ReadSamplingDialog);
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
