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

HANDLE stalledDisk;               // while reset, each write waits for it: a disk that hangs
volatile LONG writesWaiting = 0;
// The next write to the disk waits for the interrupt, then goes on.
volatile LONG holdNextWrite;
HANDLE writeHeld = CreateEventA(NULL, FALSE, FALSE, NULL);

}  // namespace

// The writer's one call to the disk, which the test can hold up.
DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes)
{
    DWORD written = 0;

    if (InterlockedExchange(&holdNextWrite, 0)) {
        SetEvent(writeHeld);
        WaitForInterrupt(30000);
    }
    if (stalledDisk != NULL && WaitForSingleObject(stalledDisk, 0) != WAIT_OBJECT_0) {
        InterlockedIncrement(&writesWaiting);
        WaitForSingleObject(stalledDisk, INFINITE);
        InterlockedDecrement(&writesWaiting);
    }
    if (!WriteFile(file, data, bytes, &written, NULL))
        return GetLastError();
    return written == bytes ? 0 : ERROR_DISK_FULL;
}

namespace {

const char kCfg[] = "rig.cfg";
const char kCsv[] = "run.csv";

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
    // Two outputs, or an output and the settings read, that are one file:
    // names that differ in case or in the way to the file are one all the
    // same ("<folder>" stands for the current folder's full path).
    { {"--capture", "1", "--record", "x.csv", "--export", "x.csv"},
      "--record and --export name one file, \"x.csv\"", false },
    { {"--capture", "1", "--record", "x.csv", "--export", "X.CSV"},
      "--record and --export name one file, \"X.CSV\"", false },
    { {"--capture", "1", "--record", "x.csv", "--export", ".\\x.csv"},
      "--record and --export name one file, \".\\x.csv\"", false },
    { {"--capture", "1", "--record", "<folder>\\X.csv", "--export", "x.csv"},
      "--record and --export name one file, \"x.csv\"", false },
    { {"--capture", "1", "--export", "streamingdump.txt", "--dump"},
      "--export and --dump name one file, \"streamingdump.txt\"", false },
    { {"--capture", "1", "--measure", "--export", "StreamingDump.TXT", "--dump"},
      "--export and --dump name one file, \"streamingdump.txt\"", false },
    { {"--capture", "1", "--record", "rig.cfg", "--settings", "rig.cfg"},
      "--record and --settings name one file, \"rig.cfg\"", false },
    { {"--capture", "1", "--export", "<folder>\\RIG.CFG", "--settings", "rig.cfg"},
      "--export and --settings name one file, \"rig.cfg\"", false },
    { {"--capture", "1", "--export", "x.csv", "--spectrum", ".\\X.csv"},
      "--export and --spectrum name one file, \".\\X.csv\"", false },
    { {"--capture", "1", "--spectrum", "rig.cfg", "--settings", "rig.cfg"},
      "--spectrum and --settings name one file, \"rig.cfg\"", false },
    { {"--driver"}, "--driver needs a value" },
    { {"--driver", ""}, "--driver needs a file name, not an empty one" },
    { {"--driver", "a", "--driver", "b"}, "--driver is given twice" },
    { {"--driver", "--capture", "1", "--export", kCsv},
      "--driver needs a value, not the option \"--capture\"" },
    // Beside other options --driver names the run's driver, not the window's.
    { {"--driver", "sim", "--dump"}, "--capture SECONDS and --export FILE are both needed" },
};

// The options of a case, "<folder>" put in for the current folder.
std::vector<std::string> InFolder(const std::vector<std::string> &options)
{
    char folder[PATH_CAPACITY];
    GetCurrentDirectoryA(sizeof(folder), folder);
    std::vector<std::string> given = options;
    for (std::string &o : given)
        if (o.compare(0, 8, "<folder>") == 0)
            o = folder + o.substr(8);
    return given;
}

TEST_F(CommandLineTest, BadArgumentsStopBeforeTheUnit)
{
    PutFile(kCfg, SettingsText(kRig));
    for (size_t c = 0; c < sizeof(kBadArguments) / sizeof(kBadArguments[0]); ++c) {
        qelvix_sim_log_clear();
        EXPECT_EQ(EXIT_BAD_ARGUMENTS, Run(InFolder(kBadArguments[c].options))) << "case " << c;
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

// A driver that has nothing for any raw request after the stop (nothing
// for the first few alone is waited out).
void DriverWithholdsTheCapture()
{
    QelvixSimDriver withholding = {0, 0, 0, 32767, 0};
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

// Paths near the 259 UTF-16 units a path may have, padded from the length
// of this test's own folder: the file is written whole, with no temporary
// left beside it, or, past the limit, refused before the run. A path of
// Cyrillic letters is longer in UTF-8 bytes than in units.
struct LongPathCase {
    const char *option;       // --export or --record
    size_t units;             // of the file's full path
    size_t nameUnits;         // of its last part, ".csv" included
    bool cyrillic;            // the name's letters are Cyrillic
    bool written;             // otherwise refused before the run
};

const LongPathCase kLongPaths[] = {
    { "--export", 245, 8, false, true },
    { "--export", 250, 13, false, true },
    { "--export", 255, 18, false, true },
    { "--export", 259, 22, false, true },
    { "--export", 259, 12, true, true },
    { "--export", 260, 23, false, false },
    { "--record", 245, 8, false, true },
    { "--record", 250, 13, false, true },
    { "--record", 255, 18, false, true },
    { "--record", 259, 22, false, true },
    { "--record", 259, 12, true, true },
    { "--record", 260, 23, false, false },
};

size_t Units(const std::string &utf8)
{
    return (size_t)MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, NULL, 0) - 1;
}

// A folder under the current one whose full path has `units` UTF-16 units.
std::string PaddedFolder(size_t units)
{
    char here[PATH_CAPACITY];
    GetCurrentDirectoryA(sizeof(here), here);
    std::string folder = std::string(here) + "\\";
    folder += std::string(units - Units(folder), 'p');
    return folder;
}

// Empties a folder of files and removes it.
void RemoveFolder(const std::string &folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string &folder)
{
    char here[PATH_CAPACITY];
    GetCurrentDirectoryA(sizeof(here), here);
    SetCurrentDirectoryA(folder.c_str());
    std::vector<std::string> names = FolderContents();
    SetCurrentDirectoryA(here);
    return names;
}

TEST_F(CommandLineTest, LongPathsAreWrittenOrRefusedBeforeTheRun)
{
    PutFile(kCfg, SettingsText(kRig));
    const CounterCsv exported = { "Time (s),A (V),C (V)", 20000, 0, 0, 1000.0, {1000, 2000}, {} };
    const CounterRecording recorded = { "AC", {6, 7}, 1000, 1000 };
    for (const LongPathCase &k : kLongPaths) {
        SCOPED_TRACE(std::string(k.option) + " " + std::to_string(k.units) + " units"
                     + (k.cyrillic ? ", Cyrillic" : ""));
        std::string name;
        for (size_t i = 0; i + 4 < k.nameUnits; ++i)
            name += k.cyrillic ? u8"д" : "r";
        name += ".csv";
        const std::string folder = PaddedFolder(k.units - 1 - k.nameUnits);
        const std::string file = folder + "\\" + name;
        ASSERT_LE(Units(folder), 248u) << "a folder Windows can make";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
        ASSERT_EQ(k.units, Units(file));
        qelvix_sim_log_clear();

        int code = Run({"--capture", "10", k.option, file, "--settings", kCfg});

        if (k.written) {
            EXPECT_EQ(EXIT_EXPORTED, code) << err;
            EXPECT_EQ("", err);
            EXPECT_EQ(std::vector<std::string>{name}, NamesIn(folder)) << "no temporary beside it";
            if (strcmp(k.option, "--export") == 0) {
                EXPECT_TRUE(HoldsTheCounter(file.c_str(), exported));
            } else {
                std::string problem;
                RecordedLines lines = ReadRecording(file.c_str(), recorded, &problem);
                EXPECT_EQ("", problem);
                EXPECT_EQ(20u, lines.size());
                EXPECT_TRUE(HoldPoints(recorded, lines, 0, lines.size(), 0));
            }
        } else {
            EXPECT_EQ(EXIT_FILE_NOT_WRITABLE, code);
            EXPECT_EQ(0u, err.find(std::string("vestrel: Could not ")
                                   + (strcmp(k.option, "--export") == 0 ? "export" : "record")
                                   + " to " + file + ": ")) << err;
            EXPECT_FALSE(DriverCalled()) << "refused before the run";
            EXPECT_TRUE(NamesIn(folder).empty());
        }
        RemoveFolder(folder);
    }
}

// The dump in a current folder so deep that streamingdump.txt.vestrel-tmp
// would pass the limit: the dump is written whole all the same, with no
// temporary left beside it.
TEST_F(CommandLineTest, DumpIsWrittenInADeepFolder)
{
    PutFile(kCfg, SettingsText(kRig));
    char settings[PATH_CAPACITY];
    GetFullPathNameA(kCfg, sizeof(settings), settings, NULL);
    const std::string folder = PaddedFolder(235);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

    int code = Run({"--dump", "--capture", "10", "--export", kCsv, "--settings", settings});

    std::vector<std::string> names = FolderContents();
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    BOOL found = GetFileAttributesExA(DUMP_FILE_NAME, GetFileExInfoStandard, &data);
    std::string head;
    FILE *f = fopen(DUMP_FILE_NAME, "rb");
    if (f != NULL) {
        char line[200] = "";
        fgets(line, sizeof(line), f);
        head = line;
        fclose(f);
    }
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    RemoveFolder(folder);
    EXPECT_EQ(EXIT_EXPORTED, code) << err;
    EXPECT_EQ("", err);
    EXPECT_EQ((std::vector<std::string>{kCsv, DUMP_FILE_NAME}), names) << "no temporary beside them";
    EXPECT_TRUE(found);
    EXPECT_EQ(610000063u, data.nFileSizeLow);
    EXPECT_EQ("hello trace file 070312_2 !!\r\n", head);
    EXPECT_EQ(20000u, rawCount);
}

// Ctrl+C, Ctrl+Break or the console closing, during the run or while the
// export is being written. The handler is called on a thread of its own, as
// the system calls it, and returns only once the main thread has stopped the
// run, closed the unit and removed the temporary file. The export's first
// write, or the first request for samples once the export has taken
// run.csv's place, is held until the handler has been called, so the
// interrupt comes where the case says however busy the machine is.
struct Interrupter {
    DWORD type;
    HANDLE due;            // set where the interrupt is to come; NULL: once streaming
    BOOL answer;
    bool releasedBefore;   // the unit was closed before the handler returned
};

DWORD WINAPI InterruptWhenDue(LPVOID parameter)
{
    Interrupter *i = (Interrupter *)parameter;
    if (i->due != NULL) {
        WaitForSingleObject(i->due, 30000);
    } else {
        ULONGLONG give_up = GetTickCount64() + 30000;
        while (streaming == 0 && GetTickCount64() < give_up)
            Sleep(1);
    }
    i->answer = ConsoleInterruptHandler(i->type);
    i->releasedBefore = unitHandle == 0;
    return 0;
}

// The next request for raw samples once run.csv holds more than
// kOldCsv waits for the interrupt, then goes on.
volatile LONG holdReadAfterExport;
HANDLE readHeld = CreateEventA(NULL, FALSE, FALSE, NULL);
const char kOldCsv[] = "Time (s),A (V)\r\n0,1\r\n";

}  // namespace

// Stands in for the unit's request for raw samples, which it passes on to
// the simulated unit; held first when a case asks for it.
extern "C" uint32_t qelvix_get_streaming_values_no_aggregation(
    int16_t handle, double *startTime, int16_t *a, int16_t *b, int16_t *c, int16_t *d,
    int16_t *overflow, int32_t *triggerAt, int16_t *triggered, uint32_t noOfSamples)
{
    typedef uint32_t (*RAW_REQUEST)(int16_t, double *, int16_t *, int16_t *, int16_t *, int16_t *,
                                    int16_t *, int32_t *, int16_t *, uint32_t);
    static RAW_REQUEST unit = (RAW_REQUEST)(void *)GetProcAddress(
        GetModuleHandleA("QELVIX.dll"), "qelvix_get_streaming_values_no_aggregation");
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (holdReadAfterExport && GetFileAttributesExA(kCsv, GetFileExInfoStandard, &data)
        && data.nFileSizeLow > sizeof(kOldCsv) && InterlockedExchange(&holdReadAfterExport, 0)) {
        SetEvent(readHeld);
        WaitForInterrupt(30000);
    }
    return unit(handle, startTime, a, b, c, d, overflow, triggerAt, triggered, noOfSamples);
}

namespace {

// The temporary file goes once the write in progress has returned; that
// may be a moment after the program's end.
bool OnlyTheSettingsRemain()
{
    ULONGLONG give_up = GetTickCount64() + 10000;
    while (FolderContents() != std::vector<std::string>{kCfg} && GetTickCount64() < give_up)
        Sleep(10);
    return FolderContents() == std::vector<std::string>{kCfg};
}

// At 100 ns and one sample per point the unit makes some fifty times what
// its overview buffer holds between two polls: the recording marks the
// gaps, the first ones on standard error as they are found, one gap line
// each, and no loss without one.
TEST_F(CommandLineTest, GapsGoToStandardError)
{
    CounterRun fast = { "A", {6, 6, 6, 6}, 100, UNITS_NS, 1000000, 0, 0, 0, 0, 0 };
    std::string text = SettingsText(fast);
    text.replace(text.find("Denominator=1000"), 16, "Denominator=1");
    PutFile(kCfg, text);

    EXPECT_EQ(EXIT_EXPORTED, Run({"--capture", "1.5", "--record", "rec.csv", "--settings", kCfg}));

    size_t noticed = 0;
    for (size_t at = err.find("vestrel: gap at "); at != std::string::npos;
         at = err.find("vestrel: gap at ", at + 1))
        ++noticed;
    const CounterRecording made = { "A", {6}, 1, 100 };
    std::string problem;
    RecordedLines lines = ReadRecording("rec.csv", made, &problem);
    EXPECT_EQ("", problem);
    size_t gapLines = std::count_if(lines.begin(), lines.end(),
                                    [](const std::vector<std::string> &f) { return f[1].empty(); });
    EXPECT_GT(gapLines, 3u) << "a gap at every poll";
    // The first gaps one by one, then a line that says the summary counts them.
    EXPECT_EQ(std::min<size_t>(gapLines, 10), noticed) << err;
    EXPECT_EQ(gapLines > 10, err.find("vestrel: more gaps follow: the summary counts them all\n")
                                 != std::string::npos) << err;
    EXPECT_NE(std::string::npos, out.find(" to rec.csv; " + std::to_string(gapLines) + " gaps"))
        << out;
    // Channel A carries the counter: two value lines in a row step by one
    // count unless a gap line separates them.
    bool afterGap = true;
    int previous = 0;
    size_t steps = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i][1].empty()) {
            afterGap = true;
            continue;
        }
        int count = made.CountOf(lines[i][1], 0);
        if (!afterGap) {
            ASSERT_EQ(previous == 32767 ? -32767 : previous + 1, count)
                << "line " << i + 2 << " follows a lost point without a gap line";
            ++steps;
        }
        previous = count;
        afterGap = false;
    }
    EXPECT_GT(steps, 100000u);
}

// A file named by --record is made only once the run has a point for it:
// a refused start, a run with no channel on and an interrupt before the
// first delivery leave the file there as it was.
TEST_F(CommandLineTest, RecordingLeavesTheFileWhenNothingIsRecorded)
{
    const char kRecording[] = "rec.csv";
    const std::string kept = "Time (s),A (V)\r\n0,1\r\n";
    CounterRun endless = kRig;
    endless.autoStop = 0;
    struct Case {
        const char *what;
        CounterRun run;
        bool interrupt;
        int code;
        const char *message;
    } cases[] = {
        { "run refused", { "AC", {6, 6, 6, 6}, 10, UNITS_NS, 20000, 1, 0, 0, 0, 0 }, false,
          EXIT_RUN_REFUSED, "vestrel: the unit refused to start a run with these settings\n" },
        { "interval 0", { "AC", {6, 6, 6, 6}, 0, UNITS_NS, 20000, 1, 0, 0, 0, 0 }, false,
          EXIT_RUN_REFUSED, "vestrel: the unit refused to start a run with these settings\n" },
        { "no channel on", { "", {6, 6, 6, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 0 }, false,
          EXIT_NOTHING_CAPTURED, "vestrel: Nothing recorded to rec.csv: no channel was on in the run\n" },
        { "interrupted before the first delivery", endless, true, EXIT_INTERRUPTED,
          "vestrel: Nothing recorded to rec.csv: no point arrived\n"
          "vestrel: interrupted: the run was stopped\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        unitHandle = 0;
        PutFile(kCfg, SettingsText(c.run));
        PutFile(kRecording, kept);
        std::vector<std::string> before = FolderContents();
        Interrupter interrupter = { CTRL_C_EVENT, NULL, FALSE, false };
        HANDLE thread = c.interrupt ? CreateThread(NULL, 0, InterruptWhenDue, &interrupter, 0, NULL)
                                    : NULL;

        EXPECT_EQ(c.code, Run({"--capture", "30", "--record", kRecording, "--settings", kCfg}));

        if (thread != NULL) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
            CloseHandle(thread);
        }
        EXPECT_EQ(c.message, err);
        EXPECT_EQ("", out);
        EXPECT_EQ(before, FolderContents()) << "nothing written";
        EXPECT_EQ(kept, FileText(kRecording)) << "the file stays as it was";
        EXPECT_EQ(SettingsText(c.run), FileText(kCfg));
        EXPECT_EQ(0, unitHandle) << "the unit is released";
    }
}

// A disk that stops taking bytes: the end of --capture, and Ctrl+C, each
// end the run while the write is still held; what the disk took stays.
TEST_F(CommandLineTest, StalledDiskNeverHoldsTheEnd)
{
    CounterRun endless = { "ABCD", {6, 6, 6, 6}, 600, UNITS_NS, 1000000, 0, 0, 0, 0, 0 };
    PutFile(kCfg, SettingsText(endless));
    stalledDisk = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "Ctrl+C" : "the end of --capture");
        qelvix_sim_reset();
        unitHandle = 0;
        ResetEvent(stalledDisk);
        Interrupter interrupter = { CTRL_C_EVENT, NULL, FALSE, false };
        struct Held {
            Interrupter *interrupter;
            LONG waitingWhenAnswered;
        } held = { &interrupter, -1 };
        HANDLE thread = NULL;
        if (interrupt)
            thread = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
                Held *h = (Held *)p;
                for (ULONGLONG end = GetTickCount64() + 30000;
                     writesWaiting == 0 && GetTickCount64() < end;)
                    Sleep(1);
                h->interrupter->answer = ConsoleInterruptHandler(CTRL_C_EVENT);
                h->waitingWhenAnswered = writesWaiting;
                return 0;
            }, &held, 0, NULL);
        ULONGLONG started = GetTickCount64();

        int code = Run({"--capture", interrupt ? "60" : "1", "--record", "rec.csv", "--settings", kCfg});

        LONG waiting = writesWaiting;
        printf("[ ended %llu ms after the start ]\n", (unsigned long long)(GetTickCount64() - started));
        EXPECT_EQ(1, waiting) << "ended while the write was still held";
        EXPECT_EQ(interrupt ? EXIT_INTERRUPTED : EXIT_FILE_NOT_WRITABLE, code);
        EXPECT_NE(std::string::npos, err.find("ended: the disk took no lines for ")) << err;
        if (thread != NULL) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
            CloseHandle(thread);
            EXPECT_TRUE(interrupter.answer);
            EXPECT_EQ(1, held.waitingWhenAnswered) << "the handler returned while the write was held";
        }
        SetEvent(stalledDisk);
        for (ULONGLONG end = GetTickCount64() + 20000; writesWaiting != 0 && GetTickCount64() < end;)
            Sleep(1);
        EXPECT_EQ(0, writesWaiting);
        EXPECT_EQ(0, unitHandle) << "the unit is released";
    }
    CloseHandle(stalledDisk);
    stalledDisk = NULL;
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
    // 100 ns) for an export of many blocks.
    CounterRun endless = kRig;
    endless.autoStop = 0;
    const CounterRun large = { "ABCD", {6, 6, 6, 6}, 100, UNITS_NS, 8000000, 1, 0, 0, 0, 0 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        unitHandle = 0;
        PutFile(kCfg, SettingsText(c.duringExport ? large : endless));
        holdNextWrite = c.duringExport;
        Interrupter interrupter = { c.type, c.duringExport ? writeHeld : NULL, FALSE, false };
        HANDLE thread = CreateThread(NULL, 0, InterruptWhenDue, &interrupter, 0, NULL);
        ULONGLONG started = GetTickCount64();

        EXPECT_EQ(EXIT_INTERRUPTED, Run({"--capture", "30", "--export", kCsv, "--settings", kCfg}));

        EXPECT_LT(GetTickCount64() - started, 25000u) << "ended at the interrupt";
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
        CloseHandle(thread);
        EXPECT_EQ(0, holdNextWrite) << "the export was written";
        EXPECT_TRUE(interrupter.answer);
        EXPECT_TRUE(interrupter.releasedBefore);
        EXPECT_EQ("vestrel: interrupted: the run was stopped and run.csv left as it was\n", err);
        EXPECT_TRUE(OnlyTheSettingsRemain()) << "no file, no temporary";
        bool stopped = false;
        for (uint32_t k = 0; k < qelvix_sim_log_count(); ++k)
            stopped |= strcmp(qelvix_sim_log_entry(k), "qelvix_stop(1)") == 0;
        EXPECT_TRUE(stopped);
        EXPECT_STREQ("qelvix_close_unit(1)", qelvix_sim_log_entry(qelvix_sim_log_count() - 1));
    }
}

// An interrupt once the export has taken run.csv's place, while the
// measures are read: run.csv holds the new capture, and the message says
// so instead of claiming it was left as it was.
TEST_F(CommandLineTest, InterruptAfterTheExportSaysTheFileHoldsIt)
{
    PutFile(kCfg, SettingsText(kRig));
    PutFile(kCsv, kOldCsv);
    holdReadAfterExport = 1;
    Interrupter interrupter = { CTRL_C_EVENT, readHeld, FALSE, false };
    HANDLE thread = CreateThread(NULL, 0, InterruptWhenDue, &interrupter, 0, NULL);

    EXPECT_EQ(EXIT_INTERRUPTED, Run({"--capture", "10", "--measure", "--export", kCsv, "--settings", kCfg}));

    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(0, holdReadAfterExport) << "the measures were read after the export";
    EXPECT_TRUE(interrupter.answer);
    EXPECT_TRUE(interrupter.releasedBefore);
    EXPECT_EQ("Exported 20000 samples of channels A, C (0.02 s) to run.csv\n"
              "vestrel: interrupted after the export: run.csv holds the new capture\n", err);
    CounterCsv want = { "Time (s),A (V),C (V)", 20000, 0, 0, 1000.0, {1000, 2000}, {} };
    EXPECT_TRUE(HoldsTheCounter(kCsv, want));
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
