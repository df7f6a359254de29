// The main window procedure: guards, keys, the selection state machine and
// the two ways out, observed through the recording driver and a hook that
// sees every command the window sends itself.
#include <gtest/gtest.h>

#include <direct.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/state.h"
#include "display/display.h"
#include "app/window.h"
#include "resources/resource.h"
#include "support/fake_qelvix.h"

namespace {

std::vector<WPARAM> sentCommands;
std::vector<std::string> dialogCaptions;
WPARAM dialogAnswer = IDCANCEL;
HHOOK callHook;
HHOOK cbtHook;

LRESULT CALLBACK RecordCommands(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && msg->message == WM_COMMAND && msg->hwnd == hWndMain)
        sentCommands.push_back(msg->wParam);
    return CallNextHookEx(callHook, code, wParam, lParam);
}

// Answers every dialog as soon as it is shown, so a modal loop ends by itself.
LRESULT CALLBACK AnswerDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND hDlg = (HWND)wParam;
        char className[16] = "";
        GetClassNameA(hDlg, className, sizeof(className));
        if (strcmp(className, "#32770") == 0) {
            char caption[64] = "";
            GetWindowTextA(hDlg, caption, sizeof(caption));
            dialogCaptions.push_back(caption);
            PostMessageA(hDlg, WM_COMMAND, dialogAnswer, 0);
        }
    }
    return CallNextHookEx(cbtHook, code, wParam, lParam);
}

bool HasCall(const char *prefix)
{
    for (const std::string &line : fakeQelvix.log)
        if (line.compare(0, strlen(prefix), prefix) == 0)
            return true;
    return false;
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A directory in the dump file's place keeps the Stop path from
        // writing 610 MB in every case; the retrieval itself still runs.
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        strcat(dir, "vestrel-app-tests");
        CreateDirectoryA(dir, NULL);
        _chdir(dir);
        CreateDirectoryA("streamingdump.txt", NULL);

        hInst = GetModuleHandleA(NULL);
        strcpy(szWindowClass, "VESTREL_TEST");
        strcpy(szTitle, "Vestrel");
        RegisterMainWindowClass(hInst);
    }

    void SetUp() override
    {
        FakeQelvixReset();
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        AcquisitionSettings.SampleSettings.Interval = 600;
        AcquisitionSettings.SampleSettings.NoOfSample = 1000;
        AcquisitionSettings.SampleSettings.Denominator = 1000;
        sentCommands.clear();
        dialogCaptions.clear();
        dialogAnswer = IDCANCEL;
        selecting = 0;
        selectionHidden = 1;
        hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 1016, 700,
                               NULL, NULL, hInst, NULL);
        ASSERT_NE((HWND)NULL, hWnd);
        callHook = SetWindowsHookExA(WH_CALLWNDPROC, RecordCommands, NULL, GetCurrentThreadId());
        cbtHook = SetWindowsHookExA(WH_CBT, AnswerDialogs, NULL, GetCurrentThreadId());
        fakeQelvix.log.clear();
    }

    void TearDown() override
    {
        UnhookWindowsHookEx(callHook);
        UnhookWindowsHookEx(cbtHook);
        unitHandle = 0;
        streaming = 0;
        if (IsWindow(hWnd))
            DestroyWindow(hWnd);
        DrainQuit();
    }

    // WM_DESTROY posts WM_QUIT; take it off the queue so the next case
    // starts clean.
    static void DrainQuit()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
    }

    LRESULT Command(WORD id) { return SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    HWND hWnd = NULL;
};

TEST_F(MainWindowTest, CreationResetsTheRunState)
{
    EXPECT_EQ(hWnd, hWndMain);
    EXPECT_EQ(0, streaming);
    EXPECT_EQ(0, unitHandle);
    EXPECT_EQ(0, triggered);
    EXPECT_EQ(0, triggerAt);
    // The 100 ms timer exists: killing it succeeds only if it was set.
    EXPECT_TRUE(KillTimer(hWnd, MAIN_TIMER_ID));
}

// A move to a display of another scale: the window takes the new DPI for
// its drawing and the place and size the system suggests; back at 100 % it
// draws as ever.
TEST_F(MainWindowTest, DpiChangeTakesTheNewScaleAndTheSuggestedSize)
{
    EXPECT_EQ((UINT)DEFAULT_DPI, displayDpi) << "the test display is at 100 %";
    const struct {
        UINT dpi;
        RECT suggested;
    } moves[] = {{192, {40, 30, 1240, 1000}}, {144, {10, 20, 910, 720}}, {96, {0, 0, 1016, 700}}};
    for (const auto &m : moves) {
        RECT suggested = m.suggested;
        EXPECT_EQ(0, SendMessageA(hWnd, WM_DPICHANGED, MAKEWPARAM(m.dpi, m.dpi), (LPARAM)&suggested));
        EXPECT_EQ(m.dpi, displayDpi);
        RECT now;
        GetWindowRect(hWnd, &now);
        EXPECT_EQ(m.suggested.left, now.left) << m.dpi;
        EXPECT_EQ(m.suggested.top, now.top) << m.dpi;
        EXPECT_EQ(m.suggested.right, now.right) << m.dpi;
        EXPECT_EQ(m.suggested.bottom, now.bottom) << m.dpi;
    }
}

struct GuardCase {
    WORD command;
    int16_t unit;
    int32_t streamingBefore;
    const char *expectedCall;  // first driver call, or NULL for none
};

// Each guarded command acts only in its own state.
const GuardCase kGuardCases[] = {
    {IDM_OPEN_DEVICE, 0, 0, "qelvix_open_unit()"},
    {IDM_OPEN_DEVICE, 1, 0, NULL},
    {IDM_START, 0, 0, NULL},
    {IDM_START, 1, 1, NULL},
    {IDM_START, 1, 0, "qelvix_set_channel(1, 0,"},
    {IDM_STOP, 0, 1, NULL},
    {IDM_STOP, 1, 0, NULL},
    {IDM_STOP, 1, 1, "qelvix_stop(1)"},
    {IDM_RESET_DISPLAY, 0, 0, "qelvix_get_streaming_values(0,"},
    {IDM_RESET_DISPLAY, 1, 1, "qelvix_get_streaming_values(1,"},
    {IDM_SAVE_UNAGGREGATED, 0, 0, "qelvix_get_streaming_values_no_aggregation(0,"},
    {IDM_SAVE_UNAGGREGATED, 1, 1, "qelvix_get_streaming_values_no_aggregation(1,"},
};

TEST_F(MainWindowTest, CommandGuards)
{
    for (size_t i = 0; i < sizeof(kGuardCases) / sizeof(kGuardCases[0]); ++i) {
        const GuardCase &c = kGuardCases[i];
        FakeQelvixReset();
        unitHandle = c.unit;
        streaming = c.streamingBefore;
        EXPECT_EQ(0, Command(c.command)) << "case " << i;
        if (c.expectedCall == NULL) {
            EXPECT_TRUE(fakeQelvix.log.empty()) << "case " << i << ": " << fakeQelvix.log.front();
        } else {
            ASSERT_FALSE(fakeQelvix.log.empty()) << "case " << i;
            EXPECT_EQ(0u, fakeQelvix.log.front().find(c.expectedCall))
                << "case " << i << ": " << fakeQelvix.log.front();
        }
    }
}

TEST_F(MainWindowTest, OpenStoresTheHandleAndStartStoresTheRunResult)
{
    fakeQelvix.openResult = 7;
    Command(IDM_OPEN_DEVICE);
    EXPECT_EQ(7, unitHandle);

    triggered = 1;
    triggerAt = 55;
    dataReady = 1;
    fakeQelvix.runResult = 0;
    Command(IDM_START);
    EXPECT_EQ(0, streaming) << "a refused run leaves the program idle";
    EXPECT_EQ(0, triggered);
    EXPECT_EQ(0, triggerAt);
    EXPECT_EQ(0, dataReady);

    fakeQelvix.runResult = 1;
    dataReady = 1;
    Command(IDM_START);
    EXPECT_EQ(1, streaming);
    EXPECT_EQ(0, dataReady);
}

TEST_F(MainWindowTest, StopClearsStreamingAndDumps)
{
    unitHandle = 1;
    streaming = 1;
    Command(IDM_STOP);
    EXPECT_EQ(0, streaming);
    EXPECT_EQ(1, unitHandle);
    EXPECT_TRUE(HasCall("qelvix_stop(1)"));
    EXPECT_TRUE(HasCall("qelvix_get_streaming_values_no_aggregation(1,"));
}

TEST_F(MainWindowTest, UnknownCommandGoesToDefaultHandling)
{
    EXPECT_EQ(0, Command(40000));
    EXPECT_TRUE(fakeQelvix.log.empty());
}

struct KeyCase {
    char key;
    int32_t streamingBefore;
    WORD sent;  // 0: nothing is sent
};

const KeyCase kKeyCases[] = {
    {' ', 0, IDM_START},   {' ', 1, IDM_STOP},
    {'c', 0, IDM_CHANNEL}, {'C', 0, IDM_CHANNEL},
    {'o', 0, IDM_OPEN_DEVICE}, {'O', 0, IDM_OPEN_DEVICE},
    {'s', 0, IDM_SAMPLING}, {'S', 0, IDM_SAMPLING},
    {'t', 0, IDM_TRIGGER}, {'T', 0, IDM_TRIGGER},
    {'e', 0, IDM_EXPORT_CAPTURE}, {'E', 0, IDM_EXPORT_CAPTURE},
    {'x', 0, 0}, {'a', 0, 0}, {'1', 0, 0}, {'\r', 0, 0}, {'?', 0, 0},
};

TEST_F(MainWindowTest, TypedKeysSendTheirCommands)
{
    for (size_t i = 0; i < sizeof(kKeyCases) / sizeof(kKeyCases[0]); ++i) {
        const KeyCase &c = kKeyCases[i];
        sentCommands.clear();
        // No unit: the sent command's own guard keeps it from acting.
        unitHandle = 0;
        streaming = c.streamingBefore;
        EXPECT_EQ(0, SendMessageA(hWnd, WM_CHAR, (WPARAM)(unsigned char)c.key, 0)) << "case " << i;
        if (c.sent == 0) {
            EXPECT_TRUE(sentCommands.empty()) << "case " << i;
        } else {
            ASSERT_FALSE(sentCommands.empty()) << "case " << i;
            EXPECT_EQ(MAKEWPARAM(c.sent, 0), sentCommands.front()) << "case " << i;
        }
    }
}

struct DialogCase {
    WORD command;
    const char *caption;
};

const DialogCase kDialogCases[] = {
    {IDM_CHANNEL, "Channel Setting"},
    {IDM_TRIGGER, "Tigger"},
    {IDM_SAMPLING, "Sample Info"},
};

// Accepting a settings dialog sends Stop, which ends a run; cancelling
// leaves the run going.
TEST_F(MainWindowTest, AcceptedSettingsDialogStopsTheRun)
{
    for (size_t i = 0; i < sizeof(kDialogCases) / sizeof(kDialogCases[0]); ++i) {
        for (int accept = 0; accept < 2; ++accept) {
            FakeQelvixReset();
            dialogCaptions.clear();
            sentCommands.clear();
            unitHandle = 1;
            streaming = 1;
            dialogAnswer = accept ? IDOK : IDCANCEL;
            Command(kDialogCases[i].command);
            ASSERT_EQ(1u, dialogCaptions.size()) << "case " << i;
            EXPECT_EQ(kDialogCases[i].caption, dialogCaptions[0]) << "case " << i;
            EXPECT_EQ(accept ? 0 : 1, streaming) << "case " << i << " accept " << accept;
            EXPECT_EQ(accept != 0, HasCall("qelvix_stop(1)")) << "case " << i << " accept " << accept;
        }
    }
}

TEST_F(MainWindowTest, AboutOnlyOpensTheAboutBox)
{
    unitHandle = 1;
    streaming = 1;
    dialogAnswer = IDOK;
    Command(IDM_ABOUT);
    ASSERT_EQ(1u, dialogCaptions.size());
    EXPECT_EQ("About", dialogCaptions[0]);
    EXPECT_EQ(1, streaming);
    EXPECT_TRUE(fakeQelvix.log.empty());
}

// The menu as the user sees it: the specified items keep their places and
// numbers, and "Export Capture..." then "Measurements..." follow them in
// Streaming.
TEST_F(MainWindowTest, MenuHoldsTheItemsInTheirPlaces)
{
    struct Item {
        int popup;
        int position;
        UINT id;
        const char *text;
    };
    const Item items[] = {
        {0, 0, IDM_OPEN_DEVICE, "Open Device"}, {0, 1, IDM_EXIT, "E&xit"},
        {1, 0, IDM_START, "Start"}, {1, 1, IDM_STOP, "Stop"},
        {1, 2, IDM_RESET_DISPLAY, "Reset Display Data"},
        {1, 3, IDM_SAVE_UNAGGREGATED, "Save Unagregated"},
        {1, 4, IDM_EXPORT_CAPTURE, "Export Capture..."},
        {1, 5, IDM_MEASUREMENTS, "Measurements..."},
        {1, 6, IDM_RECORD, "Record..."},
        {1, 7, IDM_SPECTRUM, "Spectrum..."},
        {1, 8, IDM_SCALE, "Scale"},
        {2, 0, IDM_CHANNEL, "Channel..."}, {2, 1, IDM_TRIGGER, "Trigger..."},
        {2, 2, IDM_SAMPLING, "Sampling..."}, {3, 0, IDM_ABOUT, "&About ..."},
    };
    const int counts[] = {2, 9, 3, 1};
    HMENU menu = GetMenu(hWnd);
    ASSERT_EQ(4, GetMenuItemCount(menu));
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(counts[p], GetMenuItemCount(GetSubMenu(menu, p))) << "drop-down " << p;
    for (const Item &item : items) {
        HMENU popup = GetSubMenu(menu, item.popup);
        char text[64] = "";
        GetMenuStringA(popup, item.position, text, sizeof(text), MF_BYPOSITION);
        EXPECT_EQ(item.id, GetMenuItemID(popup, item.position)) << item.text;
        EXPECT_STREQ(item.text, text);
    }
}

// "Export Capture..." is greyed before any run has stopped and while one
// streams; the command does nothing then.
TEST_F(MainWindowTest, ExportWaitsForAStoppedRun)
{
    HMENU streamingMenu = GetSubMenu(GetMenu(hWnd), 1);
    auto greyed = [&]() {
        SendMessageA(hWnd, WM_INITMENUPOPUP, (WPARAM)streamingMenu, MAKELPARAM(1, FALSE));
        return (GetMenuState(streamingMenu, IDM_EXPORT_CAPTURE, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    runSettingsSet = 0;
    EXPECT_TRUE(greyed()) << "no unit";
    Command(IDM_EXPORT_CAPTURE);
    Command(IDM_OPEN_DEVICE);
    EXPECT_TRUE(greyed()) << "no run yet";
    Command(IDM_EXPORT_CAPTURE);
    Command(IDM_START);
    ASSERT_EQ(1, streaming);
    EXPECT_TRUE(greyed()) << "streaming";
    Command(IDM_EXPORT_CAPTURE);
    EXPECT_TRUE(dialogCaptions.empty()) << "nothing opens while the export is greyed";

    Command(IDM_STOP);
    EXPECT_FALSE(greyed()) << "after the stop";
    // Available: the Save As dialog opens; cancelled, nothing is fetched.
    fakeQelvix.log.clear();
    Command(IDM_EXPORT_CAPTURE);
    EXPECT_EQ(std::vector<std::string>{"Export Capture"}, dialogCaptions);
    EXPECT_TRUE(fakeQelvix.log.empty());
}

LPARAM Point(int x, int y)
{
    return MAKELPARAM((WORD)(int16_t)x, (WORD)(int16_t)y);
}

TEST_F(MainWindowTest, DragRecordsCornersAndZoomsWhenItEnds)
{
    samplesPerAggregate = 1000.0;
    startTimeOffset = 0.0;
    fakeQelvix.valuesResult = 1000;
    fakeQelvix.triggeredOut = 1;
    fakeQelvix.triggerAtOut = 321;
    triggerAt = 5;

    // Mouse moves without the button change nothing.
    SendMessageA(hWnd, WM_MOUSEMOVE, 0, Point(10, 10));
    EXPECT_EQ(0, selecting);
    EXPECT_EQ(1, selectionHidden);

    // The start corner is where the first move with the button happens.
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(500, 40));
    EXPECT_EQ(1, selecting);
    EXPECT_EQ(0, selectionHidden);
    EXPECT_EQ(500, selStartX);
    EXPECT_EQ(40, selStartY);
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(-20, 70));
    EXPECT_EQ(500, selStartX);
    EXPECT_EQ(-20, selEndX) << "coordinates are signed 16-bit";
    EXPECT_EQ(70, selEndY);
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(250, 90));
    EXPECT_TRUE(fakeQelvix.log.empty()) << "nothing is fetched during the drag";

    // Releasing ends the drag; the end position of that move is not kept.
    SendMessageA(hWnd, WM_MOUSEMOVE, 0, Point(900, 300));
    EXPECT_EQ(0, selecting);
    EXPECT_EQ(1, selectionHidden);
    EXPECT_EQ(250, selEndX);
    ASSERT_EQ(1u, fakeQelvix.log.size());
    EXPECT_EQ(0u, fakeQelvix.log[0].find("qelvix_get_streaming_values(0,")) << fakeQelvix.log[0];
    EXPECT_EQ(321, triggerAt) << "a zoom that fetched a trigger moves the marker";
}

// The zoom gets the selection's x values and the client rectangle of the
// moment: a drag over the second quarter of the window asks for the second
// quarter of the window's time, whatever the window's width.
TEST_F(MainWindowTest, DragMapsTheSelectionOntoTheLiveClientWidth)
{
    const int widths[] = {1000, 1237, 640};
    for (int width : widths) {
        RECT frame = {0, 0, width, 500};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, 0);
        SetWindowPos(hWnd, NULL, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOMOVE);
        RECT client;
        GetClientRect(hWnd, &client);
        int w = client.right;
        samplesPerAggregate = 1000.0;
        startTimeOffset = 0.0;
        fakeQelvix.valuesResult = 1000;
        fakeQelvix.log.clear();

        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(w / 4, 40));
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(w / 2, 90));
        SendMessageA(hWnd, WM_MOUSEMOVE, 0, Point(w / 2, 90));

        ASSERT_EQ(1u, fakeQelvix.log.size()) << "width " << w;
        double start = 0;
        unsigned aggregate = 0;
        ASSERT_EQ(2, sscanf(fakeQelvix.log[0].c_str(),
                            "qelvix_get_streaming_values(0, %lf, ptr, ptr, ptr, ptr, ptr, ptr, "
                            "ptr, ptr, ptr, ptr, ptr, 1000, %u)", &start, &aggregate))
            << fakeQelvix.log[0];
        // The window spans 1000 points of 1000 samples of 600 ns, 600 ms:
        // its second quarter starts at 150 ms, within a pixel's worth.
        EXPECT_NEAR(150e6, start, 600e6 / w) << "width " << w;
        EXPECT_NEAR(250.0, aggregate, 1.0) << "width " << w;
    }
}

TEST_F(MainWindowTest, DragEndsOnAnyOtherKeyState)
{
    const WPARAM endings[] = {0, MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_CONTROL,
                              MK_LBUTTON | MK_RBUTTON, MK_RBUTTON, MK_MBUTTON};
    for (size_t i = 0; i < sizeof(endings) / sizeof(endings[0]); ++i) {
        SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(100, 10));
        ASSERT_EQ(1, selecting) << "case " << i;
        SendMessageA(hWnd, WM_MOUSEMOVE, endings[i], Point(200, 10));
        EXPECT_EQ(0, selecting) << "case " << i;
        EXPECT_EQ(1, selectionHidden) << "case " << i;
    }
    // With another key state and no drag in progress nothing happens.
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, Point(200, 10));
    EXPECT_EQ(0, selecting);
}

TEST_F(MainWindowTest, ZoomThatFetchesNothingKeepsTheTrigger)
{
    samplesPerAggregate = 1000.0;
    fakeQelvix.valuesResult = 0;
    fakeQelvix.triggeredOut = 1;
    fakeQelvix.triggerAtOut = 321;
    triggerAt = 5;
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(100, 10));
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(400, 10));
    SendMessageA(hWnd, WM_MOUSEMOVE, 0, Point(400, 10));
    EXPECT_EQ(5, triggerAt);
    EXPECT_EQ(1, selectionHidden);
}

TEST_F(MainWindowTest, MouseIsIgnoredWhileStreaming)
{
    streaming = 1;
    unitHandle = 1;
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(100, 10));
    EXPECT_EQ(0, selecting);
    EXPECT_EQ(1, selectionHidden);

    // A drag that was going on when a run started waits for the run to end.
    streaming = 0;
    SendMessageA(hWnd, WM_MOUSEMOVE, MK_LBUTTON, Point(100, 10));
    streaming = 1;
    SendMessageA(hWnd, WM_MOUSEMOVE, 0, Point(300, 10));
    EXPECT_EQ(1, selecting);
    EXPECT_TRUE(fakeQelvix.log.empty());
}

TEST_F(MainWindowTest, TimerPollsOnlyWhileStreaming)
{
    fakeQelvix.readyResult = 1;
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    unitHandle = 1;
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    EXPECT_TRUE(fakeQelvix.log.empty());

    streaming = 1;
    dataReady = 0;
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    ASSERT_EQ(1u, fakeQelvix.log.size());
    EXPECT_EQ("qelvix_ready(1)", fakeQelvix.log[0]);
}

// Exit stops and closes the unit itself, so the destruction that follows
// finds no unit.
TEST_F(MainWindowTest, ExitReleasesTheUnitWithoutADump)
{
    unitHandle = 1;
    streaming = 1;
    Command(IDM_EXIT);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(0, unitHandle);
    EXPECT_EQ(0, streaming);
    std::vector<std::string> expected = {"qelvix_stop(1)", "qelvix_close_unit(1)"};
    EXPECT_EQ(expected, fakeQelvix.log);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

// The system close leaves the release to the destruction, which gives the
// unit its pause before closing it and leaves the handle as it is.
TEST_F(MainWindowTest, SystemCloseReleasesTheUnitWithoutADump)
{
    unitHandle = 1;
    streaming = 1;
    DWORD before = GetTickCount();
    SendMessageA(hWnd, WM_CLOSE, 0, 0);
    DWORD elapsed = GetTickCount() - before;
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(1, unitHandle);
    EXPECT_EQ(1, streaming);
    std::vector<std::string> expected = {"qelvix_stop(1)", "qelvix_close_unit(1)"};
    EXPECT_EQ(expected, fakeQelvix.log);
    EXPECT_GE(elapsed, 40u);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainWindowTest, ExitWithoutAUnitOnlyClosesTheWindow)
{
    Command(IDM_EXIT);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_TRUE(fakeQelvix.log.empty());
}

}  // namespace
