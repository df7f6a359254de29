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

}  // namespace

// Writes what still fits, then reports a full disk, as WriteFile does.
DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes)
{
    DWORD part = diskRoom < bytes ? (DWORD)diskRoom : bytes;
    DWORD written = 0;

    if (part > 0 && !WriteFile(file, data, part, &written, NULL))
        return GetLastError();
    if (diskRoom != kNoLimit)
        diskRoom -= written;
    return written == bytes ? 0 : ERROR_DISK_FULL;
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
    }

    void SetUp() override
    {
        ExportFolderTest::SetUp();
        diskRoom = kNoLimit;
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
};

// Begun before Start: every point of the run once, in order, at its exact
// time, those the unit made between the last tick and the stop too; on the
// disk as whole lines after every delivery; a file that was there is
// replaced from its first byte.
TEST_F(RecordTest, GaplessRecordingHoldsEveryPointOnceInOrder)
{
    for (size_t c = 0; c < sizeof(kSetups) / sizeof(kSetups[0]); ++c) {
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

// A poll held back long enough for the unit to drop points: one gap line
// where they were lost, its time and length from the clock, and the times
// after it true to the counter within a tick.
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
    EXPECT_NEAR((double)(firstAfter - before), (double)s->lastGap.points, (double)TickPoints());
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
        ASSERT_NEAR((double)sample, t / PointSeconds(), (double)TickPoints()) << "line " << i + 1;
        ASSERT_EQ(sample - (int64_t)(i - before - 1), (int64_t)firstAfter) << "line " << i + 1;
    }
    EXPECT_EQ(0u, gapLines) << "one gap line only";
    EXPECT_EQ(made + 4 * TickPoints() - firstAfter, lines.size() - before - 1);
    EXPECT_NE(std::string::npos, std::string(recordNote).find("; 1 gap, "));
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
// keeps whole lines (as many as the status says), and the run goes on.
TEST_F(RecordTest, FullDiskKeepsWholeLines)
{
    Configure(kSetups[0]);
    Begin();
    Start();
    diskRoom = 1000000;
    for (int t = 0; t < 30 && Recording(); ++t) {
        Tick();
        Sleep(20);   // lets the writer's thread meet the full disk
    }
    for (int t = 0; t < 200 && Recording(); ++t) {
        Sleep(10);
        Tick();
    }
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
}

}  // namespace
