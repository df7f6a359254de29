// Recording against the simulated unit's counter, through Vestrel's own
// window procedure on the unit's manual clock, with Vestrel's clock moved
// in step: each recorded value is a sample's count, so every line can be
// checked against the run sample it must hold. This program links a
// stand-in for the writer's one call to the disk, which can fill up.
#include "record/record_support.h"

#include "app/window.h"
#include "record/record.h"
#include "resources/resource.h"
#include "writer/writer.h"

namespace {

const uint64_t kNoLimit = UINT64_MAX;
uint64_t diskRoom = kNoLimit;   // bytes the disk still takes
HANDLE diskFull;                 // set when a write meets the full disk
HANDLE stalledDisk;              // while reset, each write waits for it: a disk that hangs
volatile LONG writesWaiting = 0;

}  // namespace

// Writes what still fits, then reports a full disk, as WriteFile does; a
// stalled disk holds every write until the test lets it go.
DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes)
{
    if (WaitForSingleObject(stalledDisk, 0) != WAIT_OBJECT_0) {
        InterlockedIncrement(&writesWaiting);
        WaitForSingleObject(stalledDisk, INFINITE);
        InterlockedDecrement(&writesWaiting);
    }
    DWORD part = diskRoom < bytes ? (DWORD)diskRoom : bytes;
    DWORD written = 0;

    if (part > 0 && !WriteFile(file, data, part, &written, NULL))
        return GetLastError();
    if (diskRoom != kNoLimit)
        diskRoom -= written;
    if (written == bytes)
        return 0;
    SetEvent(diskFull);
    return ERROR_DISK_FULL;
}

namespace {

const char kFile[] = "recording.csv";
const uint64_t kTickNs = 100000000;

// Vestrel's clock: moved with the unit's.
uint64_t clockNs = 1000000000;
uint64_t TestClock()
{
    return clockNs;
}

// The run sample nearest to `around` whose count is `count`.
int64_t SampleWithCount(int count, double around)
{
    int64_t k = ((int64_t)count % 65535 + 65535) % 65535;
    int64_t laps = (int64_t)floor((around - (double)k) / 65535.0 + 0.5);
    return k + laps * 65535;
}

struct RunShape {
    const char *channels;
    uint32_t intervalNs;
    uint32_t denominator;
};

class RecordTest : public ExportFolderTest {
protected:
    static void SetUpTestSuite()
    {
        hInst = GetModuleHandleA(NULL);
        strcpy(szWindowClass, "VESTREL_RECORD");
        strcpy(szTitle, "Vestrel");
        RegisterMainWindowClass(hInst);
        RecordUseClock(TestClock);
        diskFull = CreateEventA(NULL, TRUE, FALSE, NULL);
        stalledDisk = CreateEventA(NULL, TRUE, TRUE, NULL);
    }

    void SetUp() override
    {
        ExportFolderTest::SetUp();
        diskRoom = kNoLimit;
        ResetEvent(diskFull);
        recordNote[0] = '\0';
        hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                               NULL, NULL, hInst, NULL);
        ASSERT_TRUE(hWnd != NULL);
    }

    void TearDown() override
    {
        if (Recording())
            RecordEnd();
        SendCommand(IDM_EXIT);
        Pump();
        diskRoom = kNoLimit;
        SetEvent(stalledDisk);
        // An abandoned write ends and its thread closes the file.
        for (ULONGLONG end = GetTickCount64() + 20000; writesWaiting != 0 && GetTickCount64() < end;)
            Sleep(5);
        RecordQueueBytes(0);
        RecordCloseWait(RECORD_CLOSE_WAIT_MS);
        ExportFolderTest::TearDown();
    }

    void Configure(const RunShape &s)
    {
        CounterRun r = { s.channels, {6, 7, 8, 9}, s.intervalNs, UNITS_NS, 1000000, 0, 0, 0, 0, 0 };
        Settle(r);
        AcquisitionSettings.SampleSettings.Denominator = s.denominator;
        setup = s;
    }

    void SendCommand(WORD command) { SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Time passes for the unit and for Vestrel; the window gets no tick.
    static void Hold(uint64_t ns)
    {
        qelvix_sim_advance_ns(ns);
        clockNs += ns;
    }

    // One timer period: the poll, the callback and the recording.
    void Tick()
    {
        Hold(kTickNs);
        SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
        Pump();
    }

    void Start()
    {
        SendCommand(IDM_OPEN_DEVICE);
        SendCommand(IDM_START);
        ASSERT_NE(0, streaming);
        Tick();   // the tick that sees the unit ready fetches nothing
    }

    void Begin()
    {
        char problem[256] = "";
        ASSERT_TRUE(RecordBegin(kFile, NULL, NULL, problem, sizeof(problem))) << problem;
    }

    bool Checked() const
    {
        return (GetMenuState(GetMenu(hWnd), IDM_RECORD, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }

    // Points per tick.
    uint64_t TickPoints() const { return kTickNs / setup.intervalNs / setup.denominator; }
    double PointSeconds() const { return Made().PointSeconds(); }

    CounterRecording Made() const
    {
        CounterRecording r = { setup.channels, {}, setup.denominator, setup.intervalNs };
        for (const char *c = setup.channels; *c; ++c)
            r.ranges.push_back(6 + (*c - 'A'));
        return r;
    }

    RecordedLines Lines(std::string *problem = nullptr) const
    {
        return ReadRecording(kFile, Made(), problem);
    }

    ::testing::AssertionResult HoldPoints(const RecordedLines &lines, size_t from, size_t to,
                                          uint64_t first) const
    {
        return ::HoldPoints(Made(), lines, from, to, first);
    }

    // The file reads as whole lines up to point `last`, within a few seconds:
    // the writer's thread puts each delivery on the disk.
    bool OnDiskUpTo(uint64_t last)
    {
        for (int tries = 0; tries < 500; ++tries) {
            std::string problem;
            RecordedLines lines = Lines(&problem);
            if (problem.empty() && !lines.empty() && HoldsPoint(Made(), lines.back(), last))
                return true;
            Sleep(10);
        }
        return false;
    }

    HWND hWnd = NULL;
    RunShape setup = {};
};

const RunShape kSetups[] = {
    {"ABD", 20000, 1},     // one sample per point: one value per channel
    {"ABCD", 1000, 100},   // minimum and maximum of 100 samples
    {"ABCD", 600, 1},      // 166,667 points a tick: far above the overview buffer
    {"ABCD", 5000, 1},     // 20,000 a tick: a little above it
    {"ABCD", 5450, 1},     // 18,349 a tick: the buffer's own rate
    {"AC", 10000, 1},      // 10,000 a tick: two ticks before the first delivery overflow it
};

// Rows whose run never makes more between two deliveries than the unit
// keeps (the first delivery comes two ticks after Start).
bool Gapless(const RunShape &s)
{
    return 2 * 100000000.0 / s.intervalNs / s.denominator <= OVERVIEW_BUFFER_SIZE;
}

// A recording checked against the counter alone: every value line holds
// the point its time names; wherever two value lines in a row hold points
// that are not consecutive (or the first is not point `from`), one gap line
// sits between them at the time of the first point missing, and nowhere
// else; the last value line holds point `last`. Gap lines and points lost
// are counted in gaps and lost.
::testing::AssertionResult TrueToTheCounter(const CounterRecording &r, const RecordedLines &lines,
                                            uint64_t from, uint64_t last, uint32_t *gaps,
                                            uint64_t *lost)
{
    int64_t previous = (int64_t)from - 1;
    const std::vector<std::string> *gapLine = nullptr;
    *gaps = 0;
    *lost = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> &f = lines[i];
        double t = strtod(f[0].c_str(), nullptr);
        int64_t point = llround(t / r.PointSeconds());
        if (f.size() > 1 && f[1].empty()) {
            if (gapLine != nullptr)
                return ::testing::AssertionFailure() << "two gap lines in a row at line " << i + 1;
            gapLine = &f;
            ++*gaps;
            continue;
        }
        ::testing::AssertionResult holds = HoldsPoint(r, f, (uint64_t)point);
        if (!holds)
            return holds << " (line " << i + 1 << ")";
        if (point <= previous)
            return ::testing::AssertionFailure() << "point " << point << " after " << previous
                                                 << " (line " << i + 1 << ")";
        if (point != previous + 1) {
            if (gapLine == nullptr)
                return ::testing::AssertionFailure() << "points " << previous + 1 << " to "
                                                     << point - 1 << " lost without a gap line"
                                                     << " (line " << i + 1 << ")";
            double at = strtod((*gapLine)[0].c_str(), nullptr);
            if (llround(at / r.PointSeconds()) != previous + 1
                || fabs(at - (previous + 1) * r.PointSeconds()) > 1e-12 * std::max(1.0, at))
                return ::testing::AssertionFailure() << "gap line at " << (*gapLine)[0]
                                                     << " for the first point lost, "
                                                     << previous + 1 << " (line " << i << ")";
            *lost += point - previous - 1;
        } else if (gapLine != nullptr) {
            return ::testing::AssertionFailure() << "a gap line where nothing was lost (line " << i
                                                 << ")";
        }
        gapLine = nullptr;
        previous = point;
    }
    if (previous != (int64_t)last)
        return ::testing::AssertionFailure() << "the last point is " << previous << ", not " << last;
    return ::testing::AssertionSuccess();
}

// Begun before Start: every point of the run once, in order, at its exact
// time, those the unit made between the last tick and the stop too; on the
// disk as whole lines after every delivery; a file that was there is
// replaced from its first byte.
TEST_F(RecordTest, GaplessRecordingHoldsEveryPointOnceInOrder)
{
    for (size_t c = 0; c < sizeof(kSetups) / sizeof(kSetups[0]); ++c) {
        if (!Gapless(kSetups[c]))
            continue;
        FreshUnit();
        Configure(kSetups[c]);
        PutFile(kFile, std::string(5000000, 'x'));
        Begin();
        EXPECT_TRUE(Checked()) << "case " << c;
        Start();
        for (int t = 0; t < 12; ++t)
            Tick();
        EXPECT_TRUE(OnDiskUpTo(13 * TickPoints() - 1)) << "case " << c << ": not on the disk";
        const uint64_t late = TickPoints() / 3;
        Hold(late * setup.denominator * setup.intervalNs);
        SendCommand(IDM_STOP);

        const RECORD_STATUS *s = RecordStatus();
        EXPECT_EQ(RECORD_DONE, s->state) << "case " << c;
        EXPECT_FALSE(Checked()) << "case " << c;
        uint64_t points = 13 * TickPoints() + late;
        EXPECT_EQ(points, s->points) << "case " << c;
        EXPECT_EQ(0u, s->gaps) << "case " << c;
        std::string problem;
        RecordedLines lines = Lines(&problem);
        EXPECT_EQ("", problem) << "case " << c;
        ASSERT_EQ(points, lines.size()) << "case " << c;
        EXPECT_TRUE(HoldPoints(lines, 0, lines.size(), 0)) << "case " << c;
        char note[STATUS_NOTE_CAPACITY];
        snprintf(note, sizeof(note), "Recorded %llu points (1.3 s) to %s, no gaps",
                 (unsigned long long)points, kFile);
        EXPECT_STREQ(note, recordNote) << "case " << c;
        SendCommand(IDM_EXIT);
        Pump();
        hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                               NULL, NULL, hInst, NULL);
    }
}

// Every loss, at every rate, whatever its cause: the unit's overview buffer
// overrun at every poll, a poll held back a second, a disk that stalls
// while the lines wait in a queue too small for the stall. Checked against
// the counter alone, and against what the status says.
TEST_F(RecordTest, EveryLossIsAGapLineWhereItHappened)
{
    enum Scenario { kSteady, kHeldBack, kDiskStall };
    const char *const names[] = {"steady", "poll held back 1 s", "disk stalled 30 ticks"};
    for (size_t c = 0; c < sizeof(kSetups) / sizeof(kSetups[0]); ++c)
        for (Scenario scenario : {kSteady, kHeldBack, kDiskStall}) {
            SCOPED_TRACE(::testing::Message() << "row " << c << " (" << kSetups[c].intervalNs
                                              << " ns, " << kSetups[c].denominator
                                              << " per point), " << names[scenario]);
            FreshUnit();
            Configure(kSetups[c]);
            RecordQueueBytes(scenario == kDiskStall ? 1 << 20 : 0);
            Begin();
            const uint64_t startNs = clockNs;
            Start();
            for (int t = 0; t < 5; ++t)
                Tick();
            if (scenario == kHeldBack)
                Hold(1000000000);
            if (scenario == kDiskStall) {
                ResetEvent(stalledDisk);
                for (int t = 0; t < 30; ++t)
                    Tick();
                for (ULONGLONG end = GetTickCount64() + 30000;
                     writesWaiting == 0 && GetTickCount64() < end;)
                    Sleep(1);
                EXPECT_EQ(1, writesWaiting) << "the ticks went on while a write was held";
                SetEvent(stalledDisk);
                for (ULONGLONG end = GetTickCount64() + 30000;
                     writesWaiting != 0 && GetTickCount64() < end;)
                    Sleep(1);
            }
            const uint64_t pointNs = (uint64_t)setup.intervalNs * setup.denominator;
            for (int t = 0; t < 5; ++t)
                Tick();
            Hold(1234 * pointNs);   // whole points past the last tick
            SendCommand(IDM_STOP);

            const uint64_t last = (clockNs - startNs) / pointNs - 1;
            const RECORD_STATUS *s = RecordStatus();
            ASSERT_EQ(RECORD_DONE, s->state) << s->reason;
            std::string problem;
            RecordedLines lines = Lines(&problem);
            ASSERT_EQ("", problem);
            uint32_t gaps;
            uint64_t lost;
            EXPECT_TRUE(TrueToTheCounter(Made(), lines, 0, last, &gaps, &lost));
            EXPECT_EQ(gaps, s->gaps);
            EXPECT_EQ(lost, s->pointsLost);
            EXPECT_EQ(lines.size() - gaps, s->points);
            // Certain losses: more made between two polls than the unit keeps
            // (before the first delivery the unit may keep more).
            bool overrun = 100000000 / pointNs > (uint64_t)OVERVIEW_BUFFER_SIZE
                        || (scenario == kHeldBack
                            && 1100000000 / pointNs > (uint64_t)OVERVIEW_BUFFER_SIZE);
            if (overrun || scenario == kDiskStall)
                EXPECT_LT(0u, gaps);
            if (Gapless(setup) && scenario == kSteady)
                EXPECT_EQ(0u, gaps);
            if (scenario == kDiskStall) {
                EXPECT_LT(0u, s->diskGaps) << "the stall dropped lines";
                EXPECT_NE(std::string::npos, std::string(recordNote).find("because the disk was too slow"))
                    << recordNote;
            }
            SendCommand(IDM_EXIT);
            Pump();
            hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                   NULL, NULL, hInst, NULL);
        }
}

// A poll held back long enough for the unit to drop points: one gap line
// where they were lost, its time and length from the clock, and the times
// after it true to the counter to the point.
TEST_F(RecordTest, HeldBackPollGivesOneGapLine)
{
    const uint64_t holdNs = 1000000000;
    Configure(kSetups[0]);
    Begin();
    Start();
    for (int t = 0; t < 5; ++t)
        Tick();
    uint64_t before = 6 * TickPoints();   // delivered before the hold
    Hold(holdNs);
    for (int t = 0; t < 5; ++t)
        Tick();
    SendCommand(IDM_STOP);

    // The unit keeps the newest 18,349 points of the held time.
    uint64_t made = before + holdNs / setup.intervalNs + TickPoints();
    uint64_t firstAfter = made - OVERVIEW_BUFFER_SIZE;
    const RECORD_STATUS *s = RecordStatus();
    EXPECT_EQ(1u, s->gaps);
    EXPECT_NEAR((double)(firstAfter - before), (double)s->lastGap.points, 1.0);
    EXPECT_NEAR(before * PointSeconds(), s->lastGap.startSeconds, 1e-9);

    RecordedLines lines = Lines();
    ASSERT_GT(lines.size(), before + 1);
    EXPECT_TRUE(HoldPoints(lines, 0, before, 0));
    const std::vector<std::string> &gap = lines[before];
    EXPECT_EQ(std::vector<std::string>({gap[0], "", "", ""}), gap) << "the gap line";
    EXPECT_NEAR(before * PointSeconds(), strtod(gap[0].c_str(), nullptr), 1e-9);
    size_t gapLines = 0;
    for (size_t i = before + 1; i < lines.size(); ++i) {
        gapLines += lines[i][1].empty();
        double t = strtod(lines[i][0].c_str(), nullptr);
        int64_t sample = SampleWithCount(Made().CountOf(lines[i][1], 0), t / PointSeconds());
        ASSERT_NEAR((double)sample, t / PointSeconds(), 1.0) << "line " << i + 1;
        ASSERT_EQ(sample - (int64_t)(i - before - 1), (int64_t)firstAfter) << "line " << i + 1;
    }
    EXPECT_EQ(0u, gapLines) << "one gap line only";
    EXPECT_EQ(made + 4 * TickPoints() - firstAfter, lines.size() - before - 1);
    EXPECT_NE(std::string::npos, std::string(recordNote).find("; 1 gap, "));
}

// A recording that never got a point leaves the file there as it was:
// "Record..." chosen again before the run, and Exit while it waits for its
// Start.
TEST_F(RecordTest, NothingRecordedLeavesTheFileAsItWas)
{
    const std::string kept = "Time (s),A (V)\r\n0,1\r\n";
    for (WORD end : {(WORD)IDM_RECORD, (WORD)IDM_EXIT}) {
        SCOPED_TRACE(end == IDM_RECORD ? "Record... again" : "Exit");
        Configure(kSetups[0]);
        PutFile(kFile, kept);
        SendCommand(IDM_OPEN_DEVICE);
        Begin();
        EXPECT_TRUE(Checked());
        SendCommand(end);
        Pump();
        EXPECT_FALSE(end == IDM_RECORD && Recording()) << "chosen again, it ends";
        EXPECT_EQ(kept, FileText(kFile));
        EXPECT_EQ(std::vector<std::string>{kFile}, FolderContents());
        if (end == IDM_EXIT)
            hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                   NULL, NULL, hInst, NULL);
    }
}

// Begun and ended while the run streams: the points between, at their time
// in the run; the run goes on; "Record..." is checked only meanwhile.
TEST_F(RecordTest, BegunAndEndedWhileStreaming)
{
    Configure(kSetups[1]);
    Start();
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_FALSE(Checked());
    Begin();
    EXPECT_TRUE(Checked());
    for (int t = 0; t < 4; ++t)
        Tick();
    SendCommand(IDM_RECORD);
    EXPECT_FALSE(Checked());
    EXPECT_NE(0, streaming) << "the run goes on";
    Tick();

    EXPECT_EQ(RECORD_DONE, RecordStatus()->state);
    RecordedLines lines = Lines();
    ASSERT_EQ(4 * TickPoints(), lines.size());
    EXPECT_TRUE(HoldPoints(lines, 0, lines.size(), 4 * TickPoints()));
    EXPECT_NE(std::string::npos, std::string(recordNote).find("Recorded 4000 points (0.400 s) to "));
}

// The disk fills part-way: the recording ends with the reason, the file
// keeps whole lines (as many as the status says), and the run goes on. The
// writer's thread has fallen behind first (the disk held its first write
// while the run went on), so more than the disk takes waits for it at once.
TEST_F(RecordTest, FullDiskKeepsWholeLines)
{
    Configure(kSetups[0]);
    Begin();
    Start();
    diskRoom = 1000000;
    ResetEvent(stalledDisk);
    // More than the disk takes is queued; once the writer's thread has met
    // the full disk, the next delivery ends the recording.
    for (int t = 0; t < 10; ++t)
        Tick();
    SetEvent(stalledDisk);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(diskFull, 30000)) << "the disk never filled";
    Tick();
    const RECORD_STATUS *s = RecordStatus();
    ASSERT_EQ(RECORD_FAILED, s->state);
    EXPECT_FALSE(Checked());
    EXPECT_NE(0, streaming) << "the run goes on";
    char reason[200];
    WriterErrorText(ERROR_DISK_FULL, reason, sizeof(reason));
    EXPECT_STREQ(reason, s->reason);
    EXPECT_NE(std::string::npos, std::string(recordNote).find(std::string(" ended: ") + reason));

    std::string problem;
    RecordedLines lines = Lines(&problem);
    EXPECT_EQ("", problem) << "whole lines only";
    EXPECT_GT(lines.size(), 0u);
    EXPECT_EQ(s->points, lines.size());
    EXPECT_TRUE(HoldPoints(lines, 0, lines.size(), 0));
    EXPECT_LE(FileText(kFile).size(), 1000000u);
    EXPECT_GT(FileText(kFile).size(), 500000u) << "the whole lines the disk took, not the first write's alone";
}

// A disk that stops taking bytes never holds the window up: while a write
// is held, the ticks, "Record..." (ending the recording, after its bounded
// wait), Stop and Exit each return. A watchdog lets the disk go after a
// minute and fails the test, so that a regression fails instead of hanging.
volatile LONG watchdogFired = 0;
HANDLE watchdogStop;

DWORD WINAPI Watchdog(LPVOID)
{
    if (WaitForSingleObject(watchdogStop, 60000) == WAIT_TIMEOUT) {
        InterlockedExchange(&watchdogFired, 1);
        SetEvent(stalledDisk);
    }
    return 0;
}

TEST_F(RecordTest, StalledDiskNeverHoldsTheWindow)
{
    Configure(kSetups[2]);
    Begin();
    Start();
    Tick();
    Tick();
    ResetEvent(stalledDisk);
    watchdogStop = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE watchdog = CreateThread(NULL, 0, Watchdog, NULL, 0, NULL);
    for (int t = 0; t < 10; ++t)
        Tick();
    for (ULONGLONG end = GetTickCount64() + 30000; writesWaiting == 0 && GetTickCount64() < end;)
        Sleep(1);
    ASSERT_EQ(1, writesWaiting) << "a write is held";

    ULONGLONG asked = GetTickCount64();
    SendCommand(IDM_RECORD);
    ULONGLONG took = GetTickCount64() - asked;
    EXPECT_LE(1, writesWaiting) << "ended while the write was still held";
    printf("[ the recording ended %llu ms after it was asked to ]\n", (unsigned long long)took);
    EXPECT_LT(took, RECORD_CLOSE_WAIT_MS + 5000u);
    const RECORD_STATUS *s = RecordStatus();
    EXPECT_EQ(RECORD_FAILED, s->state);
    EXPECT_STREQ("the disk took no lines for 5.0 s", s->reason);
    EXPECT_FALSE(Checked());
    for (int t = 0; t < 10; ++t)
        Tick();
    SendCommand(IDM_STOP);
    EXPECT_EQ(0, streaming);
    SendCommand(IDM_EXIT);
    Pump();
    EXPECT_LE(1, writesWaiting) << "Stop and Exit returned while the write was still held";
    EXPECT_EQ(0, watchdogFired);

    // The disk lets go: the held write ends whole, and nothing after it.
    SetEvent(stalledDisk);
    SetEvent(watchdogStop);
    WaitForSingleObject(watchdog, 10000);
    CloseHandle(watchdog);
    CloseHandle(watchdogStop);
    for (ULONGLONG end = GetTickCount64() + 20000; writesWaiting != 0 && GetTickCount64() < end;)
        Sleep(1);
    std::string problem;
    RecordedLines lines;
    for (ULONGLONG end = GetTickCount64() + 20000; GetTickCount64() < end; Sleep(5)) {
        lines = Lines(&problem);
        if (problem.empty() && lines.size() >= s->points)
            break;
    }
    EXPECT_EQ("", problem);
    EXPECT_LE(s->points, lines.size()) << "the file keeps at least what the status says";
    uint32_t gaps;
    uint64_t lost;
    if (!lines.empty()) {
        uint64_t last = llround(strtod(lines.back()[0].c_str(), nullptr) / PointSeconds());
        EXPECT_TRUE(TrueToTheCounter(Made(), lines, 0, last, &gaps, &lost));
    }
}

}  // namespace
