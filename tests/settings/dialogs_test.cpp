// The three settings dialogs, each run modally from its real template: the
// test reads what the dialog shows, sets controls as a user would, closes
// it with OK, Enter, Cancel, Escape or the close box, and reads the record.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "app/state.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "record_text.h"

namespace {

enum Close { PRESS_OK, PRESS_CANCEL, KEY_ENTER, KEY_ESCAPE, CLOSE_BOX };

const int KEEP = -100;  // leave a list as the dialog set it

const UINT WM_RUN_SCRIPT = WM_APP;
const UINT WM_SCRIPT_DONE = WM_APP + 1;
const INT_PTR STILL_OPEN = -7;

DLGPROC gProc;
std::function<void(HWND)> gScript;

// Wraps the dialog's own procedure. Once the dialog is set up the script
// runs from the dialog's own modal loop. Closing may take a few posted
// messages (the close box posts Cancel), so a marker goes round the queue a
// bounded number of times; a dialog still open after that is ended with
// STILL_OPEN, so that no test can hang.
INT_PTR CALLBACK HarnessProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RUN_SCRIPT) {
        gScript(hDlg);
        PostMessageA(hDlg, WM_SCRIPT_DONE, 0, 0);
        return TRUE;
    }
    if (message == WM_SCRIPT_DONE) {
        if (wParam < 10)
            PostMessageA(hDlg, WM_SCRIPT_DONE, wParam + 1, 0);
        else
            EndDialog(hDlg, STILL_OPEN);
        return TRUE;
    }
    INT_PTR result = gProc(hDlg, message, wParam, lParam);
    if (message == WM_INITDIALOG)
        PostMessageA(hDlg, WM_RUN_SCRIPT, 0, 0);
    return result;
}

INT_PTR RunDialog(int dialogId, DLGPROC proc, std::function<void(HWND)> script)
{
    gProc = proc;
    gScript = script;
    return DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(dialogId), NULL,
                           HarnessProc, 0);
}

void CloseDialog(HWND hDlg, Close how)
{
    switch (how) {
    case PRESS_OK:
        SendDlgItemMessageA(hDlg, IDOK, BM_CLICK, 0, 0);
        break;
    case PRESS_CANCEL:
        SendDlgItemMessageA(hDlg, IDCANCEL, BM_CLICK, 0, 0);
        break;
    case KEY_ENTER:
        PostMessageA(hDlg, WM_KEYDOWN, VK_RETURN, 0);
        break;
    case KEY_ESCAPE:
        PostMessageA(hDlg, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
    case CLOSE_BOX:
        PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

// A list as the user sees it: the selected item's text, or "<none>".
std::string ShownList(HWND hDlg, int id)
{
    if (SendDlgItemMessageA(hDlg, id, CB_GETCURSEL, 0, 0) == CB_ERR)
        return "<none>";
    char text[64] = "";
    GetDlgItemTextA(hDlg, id, text, sizeof(text));
    return text;
}

std::string ShownText(HWND hDlg, int id)
{
    char text[64] = "";
    GetDlgItemTextA(hDlg, id, text, sizeof(text));
    return text;
}

std::string ShownCheck(HWND hDlg, int id)
{
    return std::to_string(SendDlgItemMessageA(hDlg, id, BM_GETCHECK, 0, 0));
}

void PickItem(HWND hDlg, int id, int index)
{
    if (index != KEEP)
        SendDlgItemMessageA(hDlg, id, CB_SETCURSEL, (WPARAM)index, 0);
}

void TypeText(HWND hDlg, int id, const char *text)
{
    if (text)
        SetDlgItemTextA(hDlg, id, text);
}

void SetCheckBox(HWND hDlg, int id, int state)
{
    if (state != KEEP)
        SendDlgItemMessageA(hDlg, id, BM_SETCHECK, (WPARAM)state, 0);
}

// Every field outside the part a dialog edits gets values of its own, so a
// dialog that writes beyond its part shows.
void FillRecordWithOthers()
{
    AcquisitionSettings.TriggerSettings = {3, 2, 1, -77, 45, 1, 31000};
    for (int n = 0; n < CHANNEL_COUNT; ++n)
        AcquisitionSettings.ChannelSettings[n] = {(int16_t)(n & 1), 2 + n, (int16_t)(n >> 1)};
    AcquisitionSettings.SampleSettings = {333, 4, 4444, 5, 66, 1};
}

// ---------------------------------------------------------------- Trigger

struct TriggerInput {
    int channel;
    int direction;
    const char *threshold;
    const char *delay;
    const char *autoTime;
    int autoTrigger;
};

const TriggerInput kNoTriggerInput = {KEEP, KEEP, nullptr, nullptr, nullptr, KEEP};

// Sets the Trigger dialog's controls as a user would.
void EnterTrigger(HWND h, const TriggerInput &input)
{
    PickItem(h, IDC_TRIGGER_CHANNEL, input.channel);
    PickItem(h, IDC_TRIGGER_DIRECTION, input.direction);
    TypeText(h, IDC_TRIGGER_THRESHOLD, input.threshold);
    TypeText(h, IDC_TRIGGER_DELAY, input.delay);
    TypeText(h, IDC_TRIGGER_AUTO_TIME, input.autoTime);
    SetCheckBox(h, IDC_TRIGGER_AUTO, input.autoTrigger);
}

struct TriggerCase {
    TRIGGER_SETTINGS before;
    const char *shown;  // source, direction, threshold, delay, auto time, auto check
    TriggerInput input;
    Close close;
    INT_PTR result;
    TRIGGER_SETTINGS after;
};

const TriggerCase kTriggerCases[] = {
    // Defaults: the trigger is off but Channel 0 shows "ChA", so OK turns it on.
    {{0, 0, 0, 0, 0, 0, 1000}, "ChA Rising 0 0 1000 0", kNoTriggerInput,
     PRESS_OK, 1, {1, 0, 0, 0, 0, 0, 1000}},
    // "OFF" stores Enabled 0 and Channel -1, and opens as "OFF" again.
    {{0, 0, 0, 0, 0, 0, 1000}, "ChA Rising 0 0 1000 0", {0, KEEP, nullptr, nullptr, nullptr, KEEP},
     PRESS_OK, 1, {0, -1, 0, 0, 0, 0, 1000}},
    {{0, -1, 0, 0, 0, 0, 1000}, "OFF Rising 0 0 1000 0", kNoTriggerInput,
     KEY_ENTER, 1, {0, -1, 0, 0, 0, 0, 1000}},
    // Every control changed; thresholds keep 16 bits, the auto time all 32.
    {{1, 1, 1, -100, 20, 1, 500}, "ChB Falling -100 20 500 1", {4, 0, "65535", "-5", "65636", 0},
     PRESS_OK, 1, {1, 3, 0, -1, -5, 0, 65636}},
    {{0, 0, 0, 0, 0, 0, 1000}, "ChA Rising 0 0 1000 0", {2, 1, "-100", "70000", "0", 1},
     PRESS_OK, 1, {1, 1, 1, -100, 4464, 1, 0}},
    {{0, 0, 0, 0, 0, 0, 1000}, "ChA Rising 0 0 1000 0", {KEEP, KEEP, "99999", "500", nullptr, KEEP},
     PRESS_OK, 1, {1, 0, 0, -31073, 500, 0, 1000}},
    // A negative auto time shows as its unsigned twin and comes back unchanged.
    {{1, 2, 1, 10, 10, 1, -1}, "ChC Falling 10 10 4294967295 1", kNoTriggerInput,
     PRESS_OK, 1, {1, 2, 1, 10, 10, 1, -1}},
    // Values outside the lists select nothing; nothing selected stores
    // Enabled 0, Channel -2 and Direction -1.
    {{1, 7, 5, 0, 0, 0, 1000}, "<none> <none> 0 0 1000 0", kNoTriggerInput,
     PRESS_OK, 1, {0, -2, -1, 0, 0, 0, 1000}},
    {{1, INT32_MAX, INT32_MIN, 0, 0, 0, 1000}, "<none> <none> 0 0 1000 0", {KEEP, 1, nullptr, nullptr, nullptr, KEEP},
     PRESS_OK, 1, {0, -2, 1, 0, 0, 0, 1000}},
    {{1, 2, 0, 0, 0, 0, 1000}, "ChC Rising 0 0 1000 0", {-1, -1, nullptr, nullptr, nullptr, KEEP},
     PRESS_OK, 1, {0, -2, -1, 0, 0, 0, 1000}},
    // Text that is no number stores 0; so does a minus sign in the unsigned
    // auto time and a threshold beyond the signed 32-bit range.
    {{1, 0, 0, 50, 60, 1, 1000}, "ChA Rising 50 60 1000 1", {KEEP, KEEP, "abc", "", "-1", KEEP},
     PRESS_OK, 1, {1, 0, 0, 0, 0, 1, 0}},
    {{1, 0, 0, 50, 60, 1, 1000}, "ChA Rising 50 60 1000 1", {KEEP, KEEP, "2147483648", nullptr, "4294967296", KEEP},
     PRESS_OK, 1, {1, 0, 0, 0, 60, 1, 0}},
    // Cancel, Escape and the close box leave the record as it was.
    {{0, 0, 0, 0, 0, 0, 1000}, "ChA Rising 0 0 1000 0", {3, 1, "5", "6", "7", 1},
     PRESS_CANCEL, 0, {0, 0, 0, 0, 0, 0, 1000}},
    {{1, 3, 1, -9, 9, 1, 99}, "ChD Falling -9 9 99 1", {0, 0, "5", "6", "7", 0},
     KEY_ESCAPE, 0, {1, 3, 1, -9, 9, 1, 99}},
    {{1, 3, 1, -9, 9, 1, 99}, "ChD Falling -9 9 99 1", {0, 0, "5", "6", "7", 0},
     CLOSE_BOX, 0, {1, 3, 1, -9, 9, 1, 99}},
};

TEST(TriggerDialog, ShowsTheRecordAndStoresWhatOkReads)
{
    for (size_t i = 0; i < sizeof(kTriggerCases) / sizeof(kTriggerCases[0]); ++i) {
        const TriggerCase &c = kTriggerCases[i];
        FillRecordWithOthers();
        AcquisitionSettings.TriggerSettings = c.before;
        ACQUISITION_SETTINGS expected = AcquisitionSettings;
        expected.TriggerSettings = c.after;

        std::string shown;
        INT_PTR result = RunDialog(IDD_TRIGGER, TriggerDialogProc, [&](HWND h) {
            shown = ShownList(h, IDC_TRIGGER_CHANNEL) + " " + ShownList(h, IDC_TRIGGER_DIRECTION) +
                " " + ShownText(h, IDC_TRIGGER_THRESHOLD) + " " + ShownText(h, IDC_TRIGGER_DELAY) +
                " " + ShownText(h, IDC_TRIGGER_AUTO_TIME) + " " + ShownCheck(h, IDC_TRIGGER_AUTO);
            EnterTrigger(h, c.input);
            CloseDialog(h, c.close);
        });

        EXPECT_EQ(c.shown, shown) << "case " << i;
        EXPECT_EQ(c.result, result) << "case " << i;
        EXPECT_EQ(DescribeRecord(expected), DescribeRecord(AcquisitionSettings)) << "case " << i;
    }
}

// ---------------------------------------------------------------- Channel

struct ChannelCase {
    CHANNEL_SETTINGS before[CHANNEL_COUNT];
    const char *shown;  // range and coupling of A to D
    int range[CHANNEL_COUNT];
    int coupling[CHANNEL_COUNT];
    Close close;
    INT_PTR result;
    CHANNEL_SETTINGS after[CHANNEL_COUNT];
};

#define CHANNEL_DEFAULTS {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}
#define KEEP_ALL {KEEP, KEEP, KEEP, KEEP}

const ChannelCase kChannelCases[] = {
    {CHANNEL_DEFAULTS, "Off DC | Off DC | Off DC | Off DC", KEEP_ALL, KEEP_ALL,
     PRESS_OK, 1, CHANNEL_DEFAULTS},
    // Enabled is not shown: the range alone decides, and OK switches it on.
    {{{0, 5, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}}, "500mV DC | Off AC | Off DC | Off DC",
     KEEP_ALL, KEEP_ALL, KEY_ENTER, 1, {{1, 5, 1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}}},
    // "Off" stores Enabled 0 and Range 0; any other range its index.
    {{{0, 0, 1}, {0, 0, 1}, {1, 7, 0}, {0, 0, 1}}, "Off DC | Off DC | 2V AC | Off DC",
     {1, 10, 0, 6}, {KEEP, 0, KEEP, 0}, PRESS_OK, 1,
     {{1, 1, 1}, {1, 10, 0}, {0, 0, 0}, {1, 6, 0}}},
    // Outside the lists nothing is selected: the channel goes off and an
    // unselected coupling stores -1.
    {{{1, 11, 1}, {1, -1, 0}, {1, 3, 2}, {1, INT32_MIN, -1}},
     "<none> DC | <none> AC | 100mV <none> | <none> <none>", KEEP_ALL, KEEP_ALL,
     PRESS_OK, 1, {{0, 0, 1}, {0, 0, 0}, {1, 3, -1}, {0, 0, -1}}},
    {{{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 0, 1}}, "200mV DC | 5V AC | Off DC | Off DC",
     {-1, KEEP, KEEP, KEEP}, {KEEP, -1, KEEP, KEEP}, PRESS_OK, 1,
     {{0, 0, 1}, {1, 8, -1}, {0, 0, 1}, {0, 0, 1}}},
    // Cancel, Escape and the close box leave every channel as it was.
    {{{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}, "200mV DC | 5V AC | Off DC | 10V DC",
     {0, 0, 5, 5}, {0, 1, 0, 0}, PRESS_CANCEL, 0,
     {{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}},
    {{{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}, "200mV DC | 5V AC | Off DC | 10V DC",
     {0, 0, 5, 5}, {0, 1, 0, 0}, KEY_ESCAPE, 0,
     {{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}},
    {{{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}, "200mV DC | 5V AC | Off DC | 10V DC",
     {0, 0, 5, 5}, {0, 1, 0, 0}, CLOSE_BOX, 0,
     {{1, 4, 1}, {1, 8, 0}, {0, 0, 1}, {0, 9, 1}}},
};

TEST(ChannelDialog, ShowsTheRecordAndStoresWhatOkReads)
{
    for (size_t i = 0; i < sizeof(kChannelCases) / sizeof(kChannelCases[0]); ++i) {
        const ChannelCase &c = kChannelCases[i];
        FillRecordWithOthers();
        ACQUISITION_SETTINGS expected = AcquisitionSettings;
        for (int n = 0; n < CHANNEL_COUNT; ++n) {
            AcquisitionSettings.ChannelSettings[n] = c.before[n];
            expected.ChannelSettings[n] = c.after[n];
        }

        std::string shown;
        INT_PTR result = RunDialog(IDD_CHANNEL, ChannelDialogProc, [&](HWND h) {
            for (int n = 0; n < CHANNEL_COUNT; ++n) {
                shown += (n ? " | " : "") + ShownList(h, IDC_RANGE_A + n) + " " +
                    ShownList(h, IDC_COUPLING_A + n);
                PickItem(h, IDC_RANGE_A + n, c.range[n]);
                PickItem(h, IDC_COUPLING_A + n, c.coupling[n]);
            }
            CloseDialog(h, c.close);
        });

        EXPECT_EQ(c.shown, shown) << "case " << i;
        EXPECT_EQ(c.result, result) << "case " << i;
        EXPECT_EQ(DescribeRecord(expected), DescribeRecord(AcquisitionSettings)) << "case " << i;
    }
}

// ---------------------------------------------------------------- Sampling

struct SamplingInput {
    int units;
    const char *interval;
    const char *count;
    const char *numerator;
    const char *denominator;
    int autoStop;
};

const SamplingInput kNoSamplingInput = {KEEP, nullptr, nullptr, nullptr, nullptr, KEEP};

struct SamplingCase {
    SAMPLE_SETTINGS before;
    const char *shown;  // units, interval, samples, numerator, denominator, auto stop
    SamplingInput input;
    Close close;
    INT_PTR result;
    SAMPLE_SETTINGS after;
};

const SamplingCase kSamplingCases[] = {
    // Units 0 selects no unit, and OK without a choice stores 1.
    {{600, 0, 1000000, 1, 1000, 0}, "<none> 600 1000000 1 1000 0", kNoSamplingInput,
     PRESS_OK, 1, {600, 1, 1000000, 1, 1000, 0}},
    {{600, 0, 1000000, 1, 1000, 0}, "<none> 600 1000000 1 1000 0", {0, nullptr, nullptr, nullptr, nullptr, KEEP},
     PRESS_OK, 1, {600, 2, 1000000, 1, 1000, 0}},
    {{600, 2, 1000000, 1, 1000, 0}, "Nano 600 1000000 1 1000 0", {1, nullptr, nullptr, nullptr, nullptr, KEEP},
     PRESS_OK, 1, {600, 3, 1000000, 1, 1000, 0}},
    {{600, 3, 1000000, 1, 1000, 0}, "Micro 600 1000000 1 1000 0", {2, nullptr, nullptr, nullptr, nullptr, KEEP},
     KEY_ENTER, 1, {600, 4, 1000000, 1, 1000, 0}},
    {{600, 4, 1000000, 1, 1000, 1}, "Milli 600 1000000 1 1000 1", {3, nullptr, nullptr, nullptr, nullptr, 0},
     PRESS_OK, 1, {600, 5, 1000000, 1, 1000, 0}},
    {{600, 5, 1000000, 1, 1000, 0}, "Sec 600 1000000 1 1000 0", {-1, nullptr, nullptr, nullptr, nullptr, 1},
     PRESS_OK, 1, {600, 1, 1000000, 1, 1000, 1}},
    // Zeros show substitutes; Cancel keeps the zeros and OK stores what shows.
    {{0, 0, 0, 0, 0, 0}, "<none> 600 1000000 1 1000 0", kNoSamplingInput,
     PRESS_CANCEL, 0, {0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0}, "<none> 600 1000000 1 1000 0", kNoSamplingInput,
     PRESS_OK, 1, {600, 1, 1000000, 1, 1000, 0}},
    // The interval is shown unsigned and survives; the other three are shown
    // signed, so a negative one comes back through the unsigned read as 0.
    {{4294966696u, 4, 4294967291u, 2147483648u, 7, 1}, "Milli 4294966696 -5 -2147483648 7 1",
     kNoSamplingInput, PRESS_OK, 1, {4294966696u, 4, 0, 0, 7, 1}},
    {{600, 2, 1000000, 1, 1000, 0}, "Nano 600 1000000 1 1000 0",
     {KEEP, "-600", "4000000000", "4294967296", "0", KEEP}, PRESS_OK, 1,
     {0, 2, 4000000000u, 0, 0, 0}},
    {{600, 2, 1000000, 1, 1000, 0}, "Nano 600 1000000 1 1000 0",
     {KEEP, "", "lots", " 12", "+8", KEEP}, PRESS_OK, 1, {0, 2, 0, 12, 8, 0}},
    // Units outside 2 to 5 select nothing, whatever their size.
    {{1, INT32_MIN, 2, 3, 4, 0}, "<none> 1 2 3 4 0", kNoSamplingInput,
     PRESS_OK, 1, {1, 1, 2, 3, 4, 0}},
    {{1, 7, 2, 3, 4, 0}, "<none> 1 2 3 4 0", kNoSamplingInput,
     PRESS_OK, 1, {1, 1, 2, 3, 4, 0}},
    // Escape and the close box leave the record as it was.
    {{9, 3, 8, 7, 6, 1}, "Micro 9 8 7 6 1", {0, "1", "2", "3", "4", 0},
     KEY_ESCAPE, 0, {9, 3, 8, 7, 6, 1}},
    {{9, 3, 8, 7, 6, 1}, "Micro 9 8 7 6 1", {0, "1", "2", "3", "4", 0},
     CLOSE_BOX, 0, {9, 3, 8, 7, 6, 1}},
};

TEST(SamplingDialog, ShowsTheRecordAndStoresWhatOkReads)
{
    for (size_t i = 0; i < sizeof(kSamplingCases) / sizeof(kSamplingCases[0]); ++i) {
        const SamplingCase &c = kSamplingCases[i];
        FillRecordWithOthers();
        AcquisitionSettings.SampleSettings = c.before;
        ACQUISITION_SETTINGS expected = AcquisitionSettings;
        expected.SampleSettings = c.after;

        std::string shown;
        INT_PTR result = RunDialog(IDD_SAMPLING, SamplingDialogProc, [&](HWND h) {
            shown = ShownList(h, IDC_SAMPLE_UNITS) + " " + ShownText(h, IDC_SAMPLE_INTERVAL) +
                " " + ShownText(h, IDC_SAMPLE_COUNT) + " " + ShownText(h, IDC_SAMPLE_NUMERATOR) +
                " " + ShownText(h, IDC_SAMPLE_DENOMINATOR) + " " + ShownCheck(h, IDC_SAMPLE_AUTO_STOP);
            PickItem(h, IDC_SAMPLE_UNITS, c.input.units);
            TypeText(h, IDC_SAMPLE_INTERVAL, c.input.interval);
            TypeText(h, IDC_SAMPLE_COUNT, c.input.count);
            TypeText(h, IDC_SAMPLE_NUMERATOR, c.input.numerator);
            TypeText(h, IDC_SAMPLE_DENOMINATOR, c.input.denominator);
            SetCheckBox(h, IDC_SAMPLE_AUTO_STOP, c.input.autoStop);
            CloseDialog(h, c.close);
        });

        EXPECT_EQ(c.shown, shown) << "case " << i;
        EXPECT_EQ(c.result, result) << "case " << i;
        EXPECT_EQ(DescribeRecord(expected), DescribeRecord(AcquisitionSettings)) << "case " << i;
    }
}

// ---------------------------------------------------------------- Round trip

// What OK stores, written by SaveSettings at exit and read by LoadSettings
// at the next start, is the same record, and the dialogs show the same text.
struct RoundTripCase {
    TriggerInput trigger;
    const char *interval, *count, *numerator, *denominator;
};

const RoundTripCase kRoundTrips[] = {
    {{1, 0, "100", "50", "40000", 1}, "600", "1000000", "1", "1000"},
    {{4, 1, "-32768", "-100", "65535", 1}, "4294967295", "5000000", "4294967295", "1"},
    {{0, 1, "32767", "32767", "2147483647", 0}, "100", "2147483647", "0", "4294967295"},
    {{2, 0, "-1", "-32768", "65536", 1}, "1", "1", "7", "5000"},
};

// The numbers the Trigger and Sampling dialogs show for the record.
std::string ShownNumbers()
{
    std::string shown;
    RunDialog(IDD_TRIGGER, TriggerDialogProc, [&](HWND h) {
        shown = ShownText(h, IDC_TRIGGER_THRESHOLD) + " " + ShownText(h, IDC_TRIGGER_DELAY) + " " +
                ShownText(h, IDC_TRIGGER_AUTO_TIME);
        CloseDialog(h, PRESS_CANCEL);
    });
    RunDialog(IDD_SAMPLING, SamplingDialogProc, [&](HWND h) {
        shown += " | " + ShownText(h, IDC_SAMPLE_INTERVAL) + " " + ShownText(h, IDC_SAMPLE_COUNT) +
                 " " + ShownText(h, IDC_SAMPLE_NUMERATOR) + " " +
                 ShownText(h, IDC_SAMPLE_DENOMINATOR);
        CloseDialog(h, PRESS_CANCEL);
    });
    return shown;
}

TEST(SettingsDialogs, WhatOkStoresSurvivesExitAndRestart)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    std::string file = std::string(folder) + "vestrel-roundtrip-" +
                       std::to_string(GetCurrentProcessId()) + ".cfg";
    std::string previous = SettingsFile();
    SetSettingsFile(file.c_str());

    for (size_t i = 0; i < sizeof(kRoundTrips) / sizeof(kRoundTrips[0]); ++i) {
        const RoundTripCase &c = kRoundTrips[i];
        FillRecordWithOthers();
        RunDialog(IDD_TRIGGER, TriggerDialogProc, [&](HWND h) {
            EnterTrigger(h, c.trigger);
            CloseDialog(h, PRESS_OK);
        });
        RunDialog(IDD_SAMPLING, SamplingDialogProc, [&](HWND h) {
            TypeText(h, IDC_SAMPLE_INTERVAL, c.interval);
            TypeText(h, IDC_SAMPLE_COUNT, c.count);
            TypeText(h, IDC_SAMPLE_NUMERATOR, c.numerator);
            TypeText(h, IDC_SAMPLE_DENOMINATOR, c.denominator);
            CloseDialog(h, PRESS_OK);
        });
        ACQUISITION_SETTINGS stored = AcquisitionSettings;
        std::string shownBefore = ShownNumbers();
        DeleteFileA(file.c_str());
        SaveSettings();

        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        LoadSettings();
        EXPECT_EQ(DescribeRecord(stored), DescribeRecord(AcquisitionSettings)) << "case " << i;
        EXPECT_EQ(shownBefore, ShownNumbers()) << "case " << i;
        // 40000 used to come back as 4294941760, sign-extended from 16 bits.
        EXPECT_EQ(atol(c.trigger.autoTime), (long)AcquisitionSettings.TriggerSettings.AutoTriggerTime)
            << "case " << i;
    }
    DeleteFileA(file.c_str());
    SetSettingsFile(previous.c_str());
}

// ---------------------------------------------------------------- Lists

std::vector<std::string> ListItems(HWND hDlg, int id)
{
    std::vector<std::string> items;
    LRESULT count = SendDlgItemMessageA(hDlg, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64] = "";
        SendDlgItemMessageA(hDlg, id, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        items.push_back(text);
    }
    return items;
}

struct ListCase {
    int dialog;
    DLGPROC proc;
    int list;
    std::vector<std::string> items;
};

TEST(SettingsDialogs, ListsHoldTheirItemsOnceInOrder)
{
    const std::vector<std::string> ranges = {"Off", "20mV", "50mV", "100mV", "200mV", "500mV",
                                             "1V", "2V", "5V", "10V", "20V"};
    const std::vector<std::string> couplings = {"AC", "DC"};
    const ListCase cases[] = {
        {IDD_CHANNEL, ChannelDialogProc, IDC_RANGE_A, ranges},
        {IDD_CHANNEL, ChannelDialogProc, IDC_RANGE_B, ranges},
        {IDD_CHANNEL, ChannelDialogProc, IDC_RANGE_C, ranges},
        {IDD_CHANNEL, ChannelDialogProc, IDC_RANGE_D, ranges},
        {IDD_CHANNEL, ChannelDialogProc, IDC_COUPLING_A, couplings},
        {IDD_CHANNEL, ChannelDialogProc, IDC_COUPLING_B, couplings},
        {IDD_CHANNEL, ChannelDialogProc, IDC_COUPLING_C, couplings},
        {IDD_CHANNEL, ChannelDialogProc, IDC_COUPLING_D, couplings},
        {IDD_TRIGGER, TriggerDialogProc, IDC_TRIGGER_CHANNEL, {"OFF", "ChA", "ChB", "ChC", "ChD"}},
        {IDD_TRIGGER, TriggerDialogProc, IDC_TRIGGER_DIRECTION, {"Rising", "Falling"}},
        {IDD_SAMPLING, SamplingDialogProc, IDC_SAMPLE_UNITS, {"Nano", "Micro", "Milli", "Sec"}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        std::vector<std::string> items;
        RunDialog(cases[i].dialog, cases[i].proc, [&](HWND h) {
            items = ListItems(h, cases[i].list);
            CloseDialog(h, PRESS_CANCEL);
        });
        EXPECT_EQ(cases[i].items, items) << "case " << i;
    }
}

// ---------------------------------------------------------------- Templates

struct TemplateControl {
    int id;
    std::string className;  // "Button", "Edit", "Static", "ComboBox"
    std::string text;
    short x, y, cx, cy;
    DWORD style;
};

struct DialogTemplateInfo {
    DWORD style;
    short x, y, cx, cy;
    std::string caption;
    WORD pointSize;
    std::string font;
    std::vector<TemplateControl> controls;
};

std::string ReadTemplateString(const WORD *&p)
{
    std::string text;
    if (*p == 0xFFFF) {
        WORD atom = p[1];
        p += 2;
        switch (atom) {
        case 0x80: return "Button";
        case 0x81: return "Edit";
        case 0x82: return "Static";
        case 0x85: return "ComboBox";
        }
        return "#" + std::to_string(atom);
    }
    while (*p)
        text += (char)*p++;
    ++p;
    return text;
}

// The dialog as the resource holds it, in the program's English (UK) language.
bool LoadDialogTemplate(int id, DialogTemplateInfo *info)
{
    HRSRC res = FindResourceExA(GetModuleHandleA(NULL), (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(id),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
    if (!res)
        return false;
    const BYTE *base = (const BYTE *)LockResource(LoadResource(GetModuleHandleA(NULL), res));
    const DLGTEMPLATE *dlg = (const DLGTEMPLATE *)base;
    info->style = dlg->style;
    info->x = dlg->x;
    info->y = dlg->y;
    info->cx = dlg->cx;
    info->cy = dlg->cy;
    const WORD *p = (const WORD *)(base + 18);
    ReadTemplateString(p);  // menu
    ReadTemplateString(p);  // class
    info->caption = ReadTemplateString(p);
    if (dlg->style & DS_SETFONT) {
        info->pointSize = *p++;
        info->font = ReadTemplateString(p);
    }
    for (int i = 0; i < dlg->cdit; ++i) {
        p = (const WORD *)(((uintptr_t)p + 3) & ~(uintptr_t)3);
        const DLGITEMTEMPLATE *item = (const DLGITEMTEMPLATE *)p;
        TemplateControl c;
        c.id = (short)item->id;
        c.x = item->x;
        c.y = item->y;
        c.cx = item->cx;
        c.cy = item->cy;
        c.style = item->style;
        p = (const WORD *)((const BYTE *)p + 18);
        c.className = ReadTemplateString(p);
        c.text = ReadTemplateString(p);
        WORD extra = *p++;
        p = (const WORD *)((const BYTE *)p + extra);
        info->controls.push_back(c);
    }
    return true;
}

struct ExpectedControl {
    int id;
    const char *className;
    const char *text;
    short x, y, cx, cy;
};

struct ExpectedDialog {
    int id;
    const char *caption;
    short cx, cy;
    std::vector<ExpectedControl> controls;
};

// Each kind of control carries the style the dialogs rely on: editable,
// unsorted drop-down lists with a scroll bar, bordered auto-scrolling edit
// fields, automatic check boxes, OK as the default button; all tab stops.
std::string StyleProblem(const TemplateControl &c)
{
    DWORD s = c.style;
    if (c.className == "ComboBox") {
        if ((s & 3) != CBS_DROPDOWN) return "not a drop-down combo box with an edit field";
        if (s & CBS_SORT) return "sorted";
        if (!(s & WS_VSCROLL)) return "no vertical scroll bar";
        if (!(s & WS_TABSTOP)) return "no tab stop";
    } else if (c.className == "Edit") {
        if (!(s & WS_BORDER)) return "no border";
        if (!(s & WS_TABSTOP)) return "no tab stop";
        if (!(s & ES_AUTOHSCROLL)) return "no horizontal auto-scroll";
        if (s & (ES_NUMBER | ES_READONLY)) return "restricts its input";
    } else if (c.className == "Button") {
        DWORD kind = s & 0xF;
        DWORD want = c.id == IDOK ? BS_DEFPUSHBUTTON : c.id == IDCANCEL ? BS_PUSHBUTTON : BS_AUTOCHECKBOX;
        if (kind != want) return "wrong kind of button";
        if (!(s & WS_TABSTOP)) return "no tab stop";
    }
    return "";
}

INT_PTR CALLBACK InertProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

struct PlacedControl {
    std::string className, text;
    RECT rect;  // in the dialog's client area, pixels
};

// Each control of dialog `id` where the system places it when it builds the
// dialog from the template, with the template's font. A drop-down combo
// box's window is its closed field; its list is a window of its own.
std::vector<PlacedControl> PlaceControls(HWND hDlg)
{
    std::vector<PlacedControl> placed;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        PlacedControl p;
        char text[256] = "", cls[64] = "";
        GetWindowTextA(c, text, sizeof(text));
        GetClassNameA(c, cls, sizeof(cls));
        p.className = cls;
        p.text = text;
        GetWindowRect(c, &p.rect);
        MapWindowPoints(NULL, hDlg, (POINT *)&p.rect, 2);
        placed.push_back(p);
    }
    return placed;
}

std::string Describe(const PlacedControl &c)
{
    return c.className + " \"" + c.text + "\" at " + std::to_string(c.rect.left) + "," +
           std::to_string(c.rect.top) + "-" + std::to_string(c.rect.right) + "," +
           std::to_string(c.rect.bottom);
}

// Laid out by the system with the template's own font, each dialog keeps
// every control inside its client area, no two controls on top of each
// other, and every label's and check box's text within its own rectangle,
// so that no field covers or cuts off a word.
TEST(SettingsDialogs, TemplatesLayOutControlsApartAndInside)
{
    for (int id : { IDD_CHANNEL, IDD_TRIGGER, IDD_SAMPLING }) {
        HWND hDlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(id), NULL,
                                       InertProc, 0);
        ASSERT_TRUE(hDlg != NULL) << "dialog " << id;
        RECT client;
        GetClientRect(hDlg, &client);
        std::vector<PlacedControl> controls = PlaceControls(hDlg);
        DialogTemplateInfo info;
        ASSERT_TRUE(LoadDialogTemplate(id, &info));
        EXPECT_EQ(info.controls.size(), controls.size()) << "dialog " << id;

        HFONT font = (HFONT)SendMessageA(hDlg, WM_GETFONT, 0, 0);
        HDC dc = GetDC(hDlg);
        HGDIOBJ old = SelectObject(dc, font);
        for (size_t i = 0; i < controls.size(); ++i) {
            const PlacedControl &c = controls[i];
            std::string where = "dialog " + std::to_string(id) + ": " + Describe(c);
            EXPECT_TRUE(c.rect.left >= 0 && c.rect.top >= 0 && c.rect.right <= client.right &&
                        c.rect.bottom <= client.bottom)
                << where << " lies outside the client area " << client.right << " x "
                << client.bottom;
            for (size_t j = i + 1; j < controls.size(); ++j) {
                RECT both;
                EXPECT_FALSE(IntersectRect(&both, &c.rect, &controls[j].rect))
                    << where << " overlaps " << Describe(controls[j]);
            }
            bool label = c.className == "Static";
            bool check = c.className == "Button" && c.text != "OK" && c.text != "Cancel";
            if (label || check) {
                SIZE extent;
                ASSERT_TRUE(GetTextExtentPoint32A(dc, c.text.c_str(), (int)c.text.size(), &extent));
                // A check box draws its box and a gap before the text.
                int room = c.rect.right - c.rect.left -
                           (check ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 0);
                EXPECT_LE(extent.cx, room) << where << ": the text is cut off";
                EXPECT_LE(extent.cy, c.rect.bottom - c.rect.top) << where << ": the text is cut off";
            }
        }
        SelectObject(dc, old);
        ReleaseDC(hDlg, dc);
        DestroyWindow(hDlg);
    }
}

TEST(SettingsDialogs, TemplatesHoldTheControlsTheProceduresUse)
{
    const int L = -1;  // labels have no id
    const ExpectedDialog dialogs[] = {
        {IDD_CHANNEL, "Channel Setting", 186, 90, {
            {IDOK, "Button", "OK", 129, 7, 50, 14},
            {IDCANCEL, "Button", "Cancel", 129, 24, 50, 14},
            // The Ch, "Channel:", "Sample Time Units" and "Auto Trigger
            // Time(ms)" labels reach up to their fields, so wider fonts do
            // not wrap or cut them.
            {L, "Static", "Ch A", 7, 15, 22, 8},
            {L, "Static", "Ch B", 7, 31, 22, 8},
            {L, "Static", "Ch C", 7, 50, 22, 8},
            {L, "Static", "Ch D", 7, 64, 22, 8},
            {IDC_RANGE_A, "ComboBox", "", 32, 14, 48, 56},
            {IDC_COUPLING_A, "ComboBox", "", 85, 14, 33, 48},
            {IDC_RANGE_B, "ComboBox", "", 31, 31, 48, 52},
            {IDC_RANGE_C, "ComboBox", "", 31, 45, 48, 54},
            {IDC_RANGE_D, "ComboBox", "", 31, 63, 48, 40},
            {IDC_COUPLING_B, "ComboBox", "", 85, 31, 33, 45},
            {IDC_COUPLING_C, "ComboBox", "", 85, 45, 33, 46},
            {IDC_COUPLING_D, "ComboBox", "", 85, 62, 33, 42}}},
        {IDD_TRIGGER, "Tigger", 186, 100, {
            {IDOK, "Button", "OK", 129, 7, 50, 14},
            {IDCANCEL, "Button", "Cancel", 129, 24, 50, 14},
            {IDC_TRIGGER_CHANNEL, "ComboBox", "", 52, 7, 73, 59},
            {IDC_TRIGGER_DIRECTION, "ComboBox", "", 52, 21, 48, 50},
            {IDC_TRIGGER_THRESHOLD, "Edit", "", 51, 36, 48, 14},
            {IDC_TRIGGER_DELAY, "Edit", "", 50, 52, 50, 14},
            {L, "Static", "Channel:", 7, 7, 44, 11},
            {L, "Static", "Direction:", 7, 24, 32, 8},
            {L, "Static", "Threshold:", 7, 41, 35, 8},
            {L, "Static", "Delay:", 7, 55, 22, 8},
            {IDC_TRIGGER_AUTO, "Button", "Auto Trigger", 7, 68, 56, 10},
            {L, "Static", "Auto Trigger Time(ms)", 7, 80, 77, 8},
            {IDC_TRIGGER_AUTO_TIME, "Edit", "", 85, 77, 40, 14}}},
        {IDD_SAMPLING, "Sample Info", 186, 113, {
            {IDOK, "Button", "OK", 129, 12, 50, 14},
            {IDCANCEL, "Button", "Cancel", 129, 29, 50, 14},
            {L, "Static", "Sample Interval:", 7, 14, 54, 8},
            {L, "Static", "Sample Time Units", 7, 28, 63, 8},
            {L, "Static", "No. of Samples", 7, 45, 49, 8},
            {L, "Static", "Aggregation:", 7, 60, 43, 8},
            {L, "Static", "Denominator:", 83, 75, 44, 8},
            {L, "Static", "Numerator:", 7, 75, 38, 8},
            {IDC_SAMPLE_NUMERATOR, "Edit", "", 45, 75, 33, 12},
            {IDC_SAMPLE_DENOMINATOR, "Edit", "", 129, 75, 40, 12},
            {IDC_SAMPLE_INTERVAL, "Edit", "", 71, 12, 40, 14},
            {IDC_SAMPLE_COUNT, "Edit", "", 71, 43, 40, 14},
            {IDC_SAMPLE_UNITS, "ComboBox", "", 71, 28, 41, 47},
            {IDC_SAMPLE_AUTO_STOP, "Button", "Auto Stop", 7, 92, 48, 10}}},
    };

    for (size_t d = 0; d < sizeof(dialogs) / sizeof(dialogs[0]); ++d) {
        const ExpectedDialog &want = dialogs[d];
        DialogTemplateInfo got;
        ASSERT_TRUE(LoadDialogTemplate(want.id, &got)) << "dialog " << want.id;
        const DWORD frame = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
        EXPECT_EQ(frame, got.style & frame) << "dialog " << want.id;
        EXPECT_EQ(want.caption, got.caption) << "dialog " << want.id;
        EXPECT_EQ(0, got.x) << "dialog " << want.id;
        EXPECT_EQ(0, got.y) << "dialog " << want.id;
        EXPECT_EQ(want.cx, got.cx) << "dialog " << want.id;
        EXPECT_EQ(want.cy, got.cy) << "dialog " << want.id;
        EXPECT_EQ(8, got.pointSize) << "dialog " << want.id;
        EXPECT_EQ("MS Shell Dlg", got.font) << "dialog " << want.id;
        ASSERT_EQ(want.controls.size(), got.controls.size()) << "dialog " << want.id;

        for (size_t i = 0; i < want.controls.size(); ++i) {
            const ExpectedControl &w = want.controls[i];
            const TemplateControl &g = got.controls[i];
            std::string where = "dialog " + std::to_string(want.id) + " control " + std::to_string(i);
            EXPECT_EQ(w.id, g.id) << where;
            EXPECT_EQ(w.className, g.className) << where;
            EXPECT_EQ(w.text, g.text) << where;
            EXPECT_EQ(w.x, g.x) << where;
            EXPECT_EQ(w.y, g.y) << where;
            EXPECT_EQ(w.cx, g.cx) << where;
            EXPECT_EQ(w.cy, g.cy) << where;
            EXPECT_EQ("", StyleProblem(g)) << where;
        }
    }
}

}  // namespace
