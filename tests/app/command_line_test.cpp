// The command line against the simulated unit on its real clock: each exit
// code with its message, the summary line and the file it names, and the
// settings files left as they were.
#include "record/record_support.h"

#include "app/command_line.h"
#include "app/console_interrupt.h"
#include "export/export.h"
#include "retrieval/retrieval.h"
#include "version.h"
#include "measure/stats.h"

namespace {

const char kCfg[] = "rig.cfg";
const char kCsv[] = "run.csv";

// The 25 keys, as a hand-written settings file would hold them.
std::string SettingsText(const CounterRun &r)
{
    char text[2048];
    int n = snprintf(text, sizeof(text),
                     "[TriggerSettings]\r\nEnabled=%d\r\nChannel=0\r\nDirection=0\r\nThreshold=%d\r\n"
                     "Delay=%d\r\nAutoTrigger=0\r\nAutoTriggerTime=1000\r\n[ChannelSettings]\r\n",
                     r.triggerOn, r.thresholdMv, r.delay);
    for (int ch = 0; ch < 4; ++ch)
        n += snprintf(text + n, sizeof(text) - n, "Enabled%d=%d\r\nRange%d=%d\r\nCoupling%d=1\r\n",
                      ch, strchr(r.channels, 'A' + ch) != NULL, ch, (int)r.ranges[ch], ch);
    snprintf(text + n, sizeof(text) - n,
             "[SampleSettings]\r\nInterval=%u\r\nUnits=%d\r\nNoOfSample=%u\r\nNumerator=1\r\n"
             "Denominator=1000\r\nAutoStop=%d\r\n",
             r.interval, (int)r.units, r.noOfSample, r.autoStop);
    return text;
}

// Channels A and C, 1 us, 20000 samples and auto stop: 20 ms of running.
const CounterRun kRig = { "AC", {6, 6, 7, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 0 };

class CommandLineTest : public ExportFolderTest {
protected:
    void SetUp() override
    {
        ExportFolderTest::SetUp();
        qelvix_sim_use_manual_clock(0);
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof(windows));
        windowsCfg_ = std::string(windows) + "\\Streaming.cfg";
        windowsCfgBefore_ = FileText(windowsCfg_.c_str());
    }

    void TearDown() override
    {
        EXPECT_EQ(windowsCfgBefore_, FileText(windowsCfg_.c_str()))
            << "Streaming.cfg in the Windows folder is neither read into a save nor written";
        ExportFolderTest::TearDown();
    }

    // Runs the command line with these options; out and err take what it
    // printed.
    int Run(const std::vector<std::string> &options)
    {
        std::vector<char *> argv;
        for (const std::string &o : options)
            argv.push_back(const_cast<char *>(o.c_str()));
        HANDLE outFile = CreateFileA("out.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
        HANDLE errFile = CreateFileA("err.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
        int code = RunCommandLine((int)argv.size(), argv.data(), outFile, errFile, NULL);
        CloseHandle(outFile);
        CloseHandle(errFile);
        out = FileText("out.txt");
        err = FileText("err.txt");
        DeleteFileA("out.txt");
        DeleteFileA("err.txt");
        return code;
    }

    static bool DriverCalled()
    {
        return qelvix_sim_log_count() != 0;
    }

    std::string out, err;
    std::string windowsCfg_, windowsCfgBefore_;
};

struct BadArgumentsCase {
    std::vector<std::string> options;
    const char *message;
    bool usage = true;   // the usage follows the message
};

const BadArgumentsCase kBadArguments[] = {
    { {}, "--capture SECONDS and --export FILE are both needed" },
    { {"--capture"}, "--capture needs a value" },
    { {"--capture", "1"}, "--capture SECONDS and --export FILE are both needed" },
    { {"--export", kCsv}, "--capture SECONDS and --export FILE are both needed" },
    { {"--capture", "0", "--export", kCsv}, "--capture takes a number of seconds above 0, not \"0\"" },
    { {"--capture", "-2", "--export", kCsv}, "--capture takes a number of seconds above 0, not \"-2\"" },
    { {"--capture", "1s", "--export", kCsv}, "--capture takes a number of seconds above 0, not \"1s\"" },
    { {"--capture", "1", "--export", kCsv, "--frobnicate"}, "unknown option \"--frobnicate\"" },
    { {"--capture", "1", "--export", kCsv, "--settings", "missing.cfg"},
      "no settings file \"missing.cfg\"", false },
    // A value that is itself an option is a forgotten value, not a file.
    { {"--capture", "1", "--export", "--dump"}, "--export needs a value, not the option \"--dump\"" },
    { {"--capture", "--export", kCsv}, "--capture needs a value, not the option \"--export\"" },
    { {"--capture", "1", "--export", kCsv, "--settings", "--help"},
      "--settings needs a value, not the option \"--help\"" },
    { {"--capture", "1", "--export", kCsv, "--settings", "--rig.cfg"},
      "--settings needs a value, not the option \"--rig.cfg\"" },
    { {"--capture", "1", "--export", kCsv, "--settings"}, "--settings needs a value" },
    // Each option once.
    { {"--capture", "1", "--export", kCsv, "--export", "other.csv"}, "--export is given twice" },
    { {"--capture", "1", "--capture", "2", "--export", kCsv}, "--capture is given twice" },
    { {"--dump", "--capture", "1", "--export", kCsv, "--dump"}, "--dump is given twice" },
    { {"--help", "-h"}, "-h is given twice" },
    // An empty file name.
    { {"--capture", "1", "--export", ""}, "--export needs a file name, not an empty one" },
    { {"--capture", "1", "--export", kCsv, "--settings", ""},
      "--settings needs a file name, not an empty one" },
    // Not an option at all.
    { {"--capture", "1", "--export", kCsv, kCfg}, "\"rig.cfg\" is not an option" },
    { {"run.csv", "--capture", "1", "--export", kCsv}, "\"run.csv\" is not an option" },
    { {"--capture", "1", "--export", kCsv, "-x"}, "unknown option \"-x\"" },
    { {"--measure"}, "--measure needs --capture SECONDS" },
    { {"--measure", "--export", kCsv}, "--measure needs --capture SECONDS" },
    { {"--capture", "1", "--record"}, "--record needs a value" },
    { {"--record", "rec.csv"}, "--record FILE needs --capture SECONDS" },
    { {"--capture", "1", "--record", "a.csv", "--record", "b.csv"}, "--record is given twice" },
    { {"--capture", "1", "--record", ""}, "--record needs a file name, not an empty one" },
    { {"--driver"}, "--driver needs a value" },
    { {"--driver", ""}, "--driver needs a file name, not an empty one" },
    { {"--driver", "a", "--driver", "b"}, "--driver is given twice" },
    { {"--driver", "--capture", "1", "--export", kCsv},
      "--driver needs a value, not the option \"--capture\"" },
    // Beside other options --driver names the run's driver, not the window's.
    { {"--driver", "sim", "--dump"}, "--capture SECONDS and --export FILE are both needed" },
};

TEST_F(CommandLineTest, BadArgumentsStopBeforeTheUnit)
{
    PutFile(kCfg, SettingsText(kRig));
    for (size_t c = 0; c < sizeof(kBadArguments) / sizeof(kBadArguments[0]); ++c) {
        qelvix_sim_log_clear();
        EXPECT_EQ(EXIT_BAD_ARGUMENTS, Run(kBadArguments[c].options)) << "case " << c;
        EXPECT_EQ(0u, err.find(std::string("vestrel: ") + kBadArguments[c].message + "\n"))
            << "case " << c << ": " << err;
        EXPECT_EQ(kBadArguments[c].usage,
                  err.find("Usage: vestrel.exe --capture SECONDS --export FILE") != std::string::npos)
            << "case " << c;
        EXPECT_EQ("", out) << "case " << c;
        EXPECT_FALSE(DriverCalled()) << "case " << c;
    }
    EXPECT_EQ(std::vector<std::string>{kCfg}, FolderContents());
}

// --driver alone asks for the window with that driver: nothing is run or
// printed here.
TEST_F(CommandLineTest, DriverAloneAsksForTheWindow)
{
    EXPECT_EQ(EXIT_SHOW_WINDOW, Run({"--driver", "D:\\Qelvix"}));
    ASSERT_NE(nullptr, WindowDriverOption());
    EXPECT_STREQ("D:\\Qelvix", WindowDriverOption());
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
    EXPECT_FALSE(DriverCalled());
}

TEST_F(CommandLineTest, HelpPrintsTheUsage)
{
    EXPECT_EQ(EXIT_EXPORTED, Run({"--help"}));
    EXPECT_EQ(0u, out.find("Usage: vestrel.exe --capture SECONDS --export FILE [--settings FILE] [--dump]\n"));
    EXPECT_NE(std::string::npos, out.find("Exit codes: 0 exported, 1 bad arguments, 2 no unit (or no driver Vestrel\n"
                                          "can use), 3 run refused, 4 nothing captured, 5 file not writable,\n"
                                          "6 capture not read whole, 7 interrupted."));
    EXPECT_EQ("", err);
    EXPECT_FALSE(DriverCalled());
}

TEST_F(CommandLineTest, VersionPrintsTheBuildsVersion)
{
    EXPECT_EQ(EXIT_EXPORTED, Run({"--version"}));
    EXPECT_EQ("Vestrel " VESTREL_VERSION_TEXT "\n", out);
    EXPECT_EQ("", err);
    EXPECT_FALSE(DriverCalled());
}

// Paths outside any single-byte code page, one script each: the settings
// file read, the file exported, and the summary that names it.
TEST_F(CommandLineTest, ExportsToAndReadsSettingsFromNamesInAnyScript)
{
    const char settings[] = u8"ρύθμιση-設定.cfg";
    const char csv[] = u8"Документы-😀.csv";
    PutFile(settings, SettingsText(kRig));

    EXPECT_EQ(EXIT_EXPORTED, Run({"--capture", "10", "--export", csv, "--settings", settings}));

    EXPECT_EQ(std::string("Exported 20000 samples of channels A, C (0.02 s) to ") + csv + "\n", out);
    EXPECT_EQ("", err);
    CounterCsv want = { "Time (s),A (V),C (V)", 20000, 0, 0, 1000.0, {1000, 2000},
                        { {20000, "0.019999,0.61034,1.22068"} } };
    EXPECT_TRUE(HoldsTheCounter(csv, want));
    std::vector<std::string> files = { csv, settings };
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, FolderContents());
}

struct FailureCase {
    const char *what;
    CounterRun run;
    void (*prepare)();
    int code;
    const char *message;
};

void OpenTheUnitElsewhere()
{
    ASSERT_NE(0, qelvix_open_unit());
}

void FolderInTheFilesPlace()
{
    ASSERT_TRUE(CreateDirectoryA(kCsv, NULL));
}

void ReadOnlyFileInThePlace()
{
    FILE *f = fopen(kCsv, "wb");
    ASSERT_TRUE(f != NULL);
    fputs("kept\r\n", f);
    fclose(f);
    ASSERT_TRUE(SetFileAttributesA(kCsv, FILE_ATTRIBUTE_READONLY));
}

// A driver that has nothing for the first raw request after the stop.
void DriverWithholdsTheCapture()
{
    QelvixSimDriver withholding = {0, 0, 0, 1, 0};
    qelvix_sim_set_driver(&withholding);
}

// The unit opens once: a second open, as by another program, gets no unit.
// The unit refuses intervals below 100 ns. A run with no channel on holds
// nothing.
const FailureCase kFailures[] = {
    { "no unit", kRig, OpenTheUnitElsewhere, EXIT_NO_UNIT,
      "vestrel: no unit: the driver opened no oscilloscope\n" },
    { "run refused", { "AC", {6, 6, 6, 6}, 10, UNITS_NS, 20000, 1, 0, 0, 0, 0 }, nullptr,
      EXIT_RUN_REFUSED, "vestrel: the unit refused to start a run with these settings\n" },
    { "nothing captured", { "", {6, 6, 6, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 0 }, nullptr,
      EXIT_NOTHING_CAPTURED, "vestrel: Nothing to export: no channel was on in the last run\n" },
    { "file not writable", kRig, FolderInTheFilesPlace, EXIT_FILE_NOT_WRITABLE,
      "vestrel: Could not export to run.csv: A folder of that name is in the way\n" },
    { "file read-only", kRig, ReadOnlyFileInThePlace, EXIT_FILE_NOT_WRITABLE,
      "vestrel: Could not export to run.csv: The file is read-only\n" },
    { "capture withheld", kRig, DriverWithholdsTheCapture, EXIT_READ_FAILED,
      "vestrel: Could not export to run.csv: the unit returned 0 of the 20000 samples it holds\n" },
    { "interval 0", { "AC", {6, 6, 6, 6}, 0, UNITS_NS, 20000, 1, 0, 0, 0, 0 }, nullptr,
      EXIT_RUN_REFUSED, "vestrel: the unit refused to start a run with these settings\n" },
};

TEST_F(CommandLineTest, EachFailureHasItsCodeAndMessage)
{
    for (size_t c = 0; c < sizeof(kFailures) / sizeof(kFailures[0]); ++c) {
        const FailureCase &k = kFailures[c];
        qelvix_sim_reset();
        unitHandle = 0;
        RemoveDirectoryA(kCsv);
        SetFileAttributesA(kCsv, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(kCsv);
        PutFile(kCfg, SettingsText(k.run));
        if (k.prepare)
            k.prepare();
        std::vector<std::string> before = FolderContents();

        EXPECT_EQ(k.code, Run({"--capture", "10", "--export", kCsv, "--settings", kCfg}))
            << "case " << c << ": " << k.what;

        EXPECT_EQ(k.message, err) << "case " << c;
        EXPECT_EQ("", out) << "case " << c;
        EXPECT_EQ(before, FolderContents()) << "case " << c << ": nothing written";
        EXPECT_EQ(SettingsText(k.run), FileText(kCfg)) << "case " << c;
        // A file that cannot be written is found before the unit is opened.
        if (k.code == EXIT_FILE_NOT_WRITABLE) {
            EXPECT_FALSE(DriverCalled()) << "case " << c;
        }
        EXPECT_EQ(0, unitHandle) << "case " << c << ": the unit is released";
    }
    SetFileAttributesA(kCsv, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kCsv);
}

TEST_F(CommandLineTest, ExportsTheRunAndSaysSoInOneLine)
{
    PutFile(kCfg, SettingsText(kRig));

    EXPECT_EQ(EXIT_EXPORTED, Run({"--capture", "10", "--export", kCsv, "--settings", kCfg}));

    EXPECT_EQ("Exported 20000 samples of channels A, C (0.02 s) to run.csv\n", out);
    EXPECT_EQ("", err);
    CounterCsv want = { "Time (s),A (V),C (V)", 20000, 0, 0, 1000.0, {1000, 2000},
                        { {20000, "0.019999,0.61034,1.22068"} } };
    EXPECT_TRUE(HoldsTheCounter(kCsv, want));
    EXPECT_EQ(SettingsText(kRig), FileText(kCfg)) << "the settings file is never written";
    std::vector<std::string> files = { kCsv, kCfg };
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, FolderContents()) << "no streamingdump.txt without --dump";
    EXPECT_EQ(0, unitHandle) << "the unit is released";
    EXPECT_STREQ("qelvix_close_unit(1)", qelvix_sim_log_entry(qelvix_sim_log_count() - 1));
}

// Without auto stop the run goes on for the seconds given; the capture then
// holds the newest NoOfSample samples, from time 0.
TEST_F(CommandLineTest, StopsAfterTheSecondsGiven)
{
    CounterRun endless = kRig;
    endless.channels = "A";
    endless.autoStop = 0;
    endless.noOfSample = 1000;
    PutFile(kCfg, SettingsText(endless));
    DWORD started = GetTickCount();

    EXPECT_EQ(EXIT_EXPORTED, Run({"--capture", "0.3", "--export", kCsv, "--settings", kCfg}));

    EXPECT_GE(GetTickCount() - started, 300u);
    EXPECT_EQ("Exported 1000 samples of channel A (0.001 s) to run.csv\n", out);
    // Which run sample comes first depends on the clock; the counter's
    // value on the first line tells it.
    CsvReader csv(kCsv);
    std::string line;
    ASSERT_TRUE(csv.Next(line) && csv.Next(line));
    int first = (int)lround(strtod(line.substr(line.find(',') + 1).c_str(), nullptr) * 32767.0);
    CounterCsv want = { "Time (s),A (V)", 1000, (uint64_t)((first + 65535) % 65535), 0, 1000.0,
                        {1000}, {} };
    want.zeroRunSample = (int64_t)want.firstRunSample;
    EXPECT_TRUE(HoldsTheCounter(kCsv, want));
}

// --record writes every point of the run as it comes, with the export or
// without; one line says what was recorded.
TEST_F(CommandLineTest, RecordsTheRunWithAndWithoutExport)
{
    const char kRecording[] = "rec.csv";
    const std::string recorded = "Recorded 20 points (0.020 s) to rec.csv, no gaps\n";
    const std::string exported = "Exported 20000 samples of channels A, C (0.02 s) to run.csv\n";
    const CounterRecording made = { "AC", {6, 7}, 1000, 1000 };
    PutFile(kCfg, SettingsText(kRig));
    for (int withExport = 0; withExport < 2; ++withExport) {
        std::vector<std::string> options = {"--capture", "10", "--record", kRecording, "--settings", kCfg};
        if (withExport)
            options.insert(options.end(), {"--export", kCsv});

        EXPECT_EQ(EXIT_EXPORTED, Run(options)) << "with export " << withExport;

        EXPECT_EQ(withExport ? recorded + exported : recorded, out);
        EXPECT_EQ("", err);
        std::string problem;
        RecordedLines lines = ReadRecording(kRecording, made, &problem);
        EXPECT_EQ("", problem);
        EXPECT_EQ(20u, lines.size());
        EXPECT_TRUE(HoldPoints(made, lines, 0, lines.size(), 0));
        std::vector<std::string> files = { kCfg, kRecording };
        if (withExport)
            files.push_back(kCsv);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, FolderContents());
        EXPECT_EQ(0, unitHandle) << "the unit is released";
        DeleteFileA(kRecording);
        DeleteFileA(kCsv);
    }

    // A file that cannot be written is found before the unit is opened.
    ASSERT_TRUE(CreateDirectoryA(kRecording, NULL));
    qelvix_sim_log_clear();
    EXPECT_EQ(EXIT_FILE_NOT_WRITABLE, Run({"--capture", "10", "--record", kRecording, "--settings", kCfg}));
    EXPECT_EQ("vestrel: Could not record to rec.csv: A folder of that name is in the way\n", err);
    EXPECT_FALSE(DriverCalled());
    RemoveDirectoryA(kRecording);
}

// At 100 ns and one sample per point the unit makes some fifty times what
// its overview buffer holds between two polls: the recording marks the
// gaps, each on standard error as it is found, one gap line each.
TEST_F(CommandLineTest, GapsGoToStandardError)
{
    CounterRun fast = { "A", {6, 6, 6, 6}, 100, UNITS_NS, 1000000, 0, 0, 0, 0, 0 };
    std::string text = SettingsText(fast);
    text.replace(text.find("Denominator=1000"), 16, "Denominator=1");
    PutFile(kCfg, text);

    EXPECT_EQ(EXIT_EXPORTED, Run({"--capture", "0.5", "--record", "rec.csv", "--settings", kCfg}));

    size_t noticed = 0;
    for (size_t at = err.find("vestrel: gap at "); at != std::string::npos;
         at = err.find("vestrel: gap at ", at + 1))
        ++noticed;
    EXPECT_GT(noticed, 0u) << err;
    EXPECT_NE(std::string::npos, out.find(" to rec.csv; " + std::to_string(noticed) + " gap")) << out;
    const CounterRecording made = { "A", {6}, 1, 100 };
    std::string problem;
    RecordedLines lines = ReadRecording("rec.csv", made, &problem);
    EXPECT_EQ("", problem);
    size_t gapLines = std::count_if(lines.begin(), lines.end(),
                                    [](const std::vector<std::string> &f) { return f[1].empty(); });
    EXPECT_EQ(noticed, gapLines);
}

TEST_F(CommandLineTest, DumpOnlyWhenAskedFor)
{
    PutFile(kCfg, SettingsText(kRig));
    EXPECT_EQ(EXIT_EXPORTED, Run({"--dump", "--capture", "10", "--export", kCsv, "--settings", kCfg}));
    EXPECT_EQ("", err);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(DUMP_FILE_NAME, GetFileExInfoStandard, &data));
    EXPECT_EQ(610000063u, data.nFileSizeLow);
    EXPECT_EQ(20000u, rawCount);
}

// Ctrl+C, Ctrl+Break or the console closing, during the run or while the
// export is being written. The handler is called on a thread of its own, as
// the system calls it, and returns only once the main thread has stopped the
// run, closed the unit and removed the temporary file.
struct Interrupter {
    DWORD type;
    bool duringExport;
    BOOL answer;
    bool releasedBefore;   // the unit was closed before the handler returned
};

DWORD WINAPI InterruptWhenDue(LPVOID parameter)
{
    Interrupter *i = (Interrupter *)parameter;
    const std::string temporary = std::string(kCsv) + ".vestrel-tmp";
    ULONGLONG give_up = GetTickCount64() + 30000;
    while (GetTickCount64() < give_up) {
        bool due = i->duringExport ? GetFileAttributesA(temporary.c_str()) != INVALID_FILE_ATTRIBUTES
                                   : streaming != 0;
        if (due)
            break;
        Sleep(1);
    }
    i->answer = ConsoleInterruptHandler(i->type);
    i->releasedBefore = unitHandle == 0;
    return 0;
}

TEST_F(CommandLineTest, InterruptStopsTheRunAndLeavesNoFile)
{
    struct Case {
        const char *what;
        DWORD type;
        bool duringExport;
    } cases[] = {
        { "Ctrl+C during the run", CTRL_C_EVENT, false },
        { "Ctrl+Break during the run", CTRL_BREAK_EVENT, false },
        { "console closed during the run", CTRL_CLOSE_EVENT, false },
        { "Ctrl+C while the export is written", CTRL_C_EVENT, true },
    };
    // Endless for the run; four channels of 8,000,000 samples (0.8 s at
    // 100 ns) for an export long enough to be caught writing.
    CounterRun endless = kRig;
    endless.autoStop = 0;
    const CounterRun large = { "ABCD", {6, 6, 6, 6}, 100, UNITS_NS, 8000000, 1, 0, 0, 0, 0 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        unitHandle = 0;
        PutFile(kCfg, SettingsText(c.duringExport ? large : endless));
        Interrupter interrupter = { c.type, c.duringExport, FALSE, false };
        HANDLE thread = CreateThread(NULL, 0, InterruptWhenDue, &interrupter, 0, NULL);
        ULONGLONG started = GetTickCount64();

        EXPECT_EQ(EXIT_INTERRUPTED, Run({"--capture", "30", "--export", kCsv, "--settings", kCfg}));

        EXPECT_LT(GetTickCount64() - started, 25000u) << "ended at the interrupt";
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
        CloseHandle(thread);
        EXPECT_TRUE(interrupter.answer);
        EXPECT_TRUE(interrupter.releasedBefore);
        EXPECT_EQ("vestrel: interrupted: the run was stopped and run.csv left as it was\n", err);
        EXPECT_EQ(std::vector<std::string>{kCfg}, FolderContents()) << "no file, no temporary";
        bool stopped = false;
        for (uint32_t k = 0; k < qelvix_sim_log_count(); ++k)
            stopped |= strcmp(qelvix_sim_log_entry(k), "qelvix_stop(1)") == 0;
        EXPECT_TRUE(stopped);
        EXPECT_STREQ("qelvix_close_unit(1)", qelvix_sim_log_entry(qelvix_sim_log_count() - 1));
    }
}

// --measure: standard output is the CSV table alone, a line per channel and
// measure in order, parsed back here against the counter's samples 0 to
// 19999 (a ramp: no period, so Freq, Period and Duty are empty); with
// --export the summary goes to standard error and the file is written.
TEST_F(CommandLineTest, MeasurePrintsTheTableAsCsv)
{
    PutFile(kCfg, SettingsText(kRig));
    for (bool withExport : {false, true}) {
        SCOPED_TRACE(withExport);
        DeleteFileA(kCsv);
        std::vector<std::string> options = {"--capture", "10", "--measure", "--settings", kCfg};
        if (withExport) {
            options.push_back("--export");
            options.push_back(kCsv);
        }
        EXPECT_EQ(EXIT_EXPORTED, Run(options));
        EXPECT_EQ(withExport ? "Exported 20000 samples of channels A, C (0.02 s) to run.csv\n" : "", err);
        EXPECT_EQ(withExport, GetFileAttributesA(kCsv) != INVALID_FILE_ATTRIBUTES);

        std::vector<std::vector<std::string>> rows;
        size_t from = 0;
        while (from < out.size()) {
            size_t end = out.find('\n', from);
            ASSERT_NE(std::string::npos, end) << "every line ends";
            rows.push_back(SplitFields(out.substr(from, end - from)));
            from = end + 1;
        }
        ASSERT_EQ(1u + 2 * MEASURE_COUNT, rows.size()) << out;
        EXPECT_EQ((std::vector<std::string>{"Channel", "Measure", "Value", "Unit"}), rows[0]);
        // A on 1 V, C on 2 V; the counter's 0 .. 19999, mean 9999.5.
        const double fullScale[2] = {1.0, 2.0};
        const double want[MEASURE_COUNT] = {0, 19999, 19999, 9999.5, 0, 0, 0, 0, 0};
        double squares = 0;
        for (int k = 0; k < 20000; ++k)
            squares += (double)k * k;
        const double rms = sqrt(squares / 20000), acrms = sqrt(squares / 20000 - 9999.5 * 9999.5);
        for (int c = 0; c < 2; ++c)
            for (int m = 0; m < MEASURE_COUNT; ++m) {
                const std::vector<std::string> &row = rows[1 + c * MEASURE_COUNT + m];
                SCOPED_TRACE(out);
                ASSERT_EQ(4u, row.size());
                EXPECT_EQ(std::string(1, c ? 'C' : 'A'), row[0]);
                EXPECT_EQ(measureName[m], row[1]);
                EXPECT_EQ(measureUnit[m], row[3]);
                double counts = m == MEASURE_RMS ? rms : m == MEASURE_ACRMS ? acrms : want[m];
                if (m >= MEASURE_FREQ) {
                    EXPECT_EQ("", row[2]) << measureName[m];
                    continue;
                }
                EXPECT_EQ(std::string::npos, row[2].find_first_not_of("-0123456789.")) << row[2];
                // Printed to tell one count from the next.
                EXPECT_NEAR(counts * fullScale[c] / 32767, strtod(row[2].c_str(), nullptr),
                            fullScale[c] / 32767 / 2)
                    << measureName[m];
            }
    }
}

}  // namespace
