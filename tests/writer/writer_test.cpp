// The block writer, and the dump and the export on a disk that fills up
// part-way. This program links a stand-in for the writer's one call to the
// disk: it writes through until a set number of bytes, then writes what
// still fits and reports a full disk, as WriteFile does.
#include "export/export_support.h"

#include "export/export.h"
#include "retrieval/retrieval.h"
#include "writer/writer.h"
#include "app/listeners.h"
#include "resources/resource.h"

namespace {

const uint64_t kNoLimit = UINT64_MAX;
uint64_t diskRoom = kNoLimit;    // bytes the disk still takes
uint32_t writeCalls = 0;
std::vector<DWORD> writeSizes;   // of every call, in order
uint32_t endProcessAtCall = 0;   // the program ends at this write, as if killed; 0 never
HANDLE stalledDisk = NULL;       // set: the first write waits until the test lets it go
volatile LONG writesWaiting = 0;
volatile LONG stallTaken = 0;    // a write is, or was, held: the later ones go through

}  // namespace

DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes)
{
    DWORD fits = bytes < diskRoom ? bytes : (DWORD)diskRoom;
    DWORD written = 0;

    if (stalledDisk != NULL && InterlockedCompareExchange(&stallTaken, 1, 0) == 0) {
        InterlockedIncrement(&writesWaiting);
        WaitForSingleObject(stalledDisk, INFINITE);
        InterlockedDecrement(&writesWaiting);
    }
    if (++writeCalls == endProcessAtCall)
        TerminateProcess(GetCurrentProcess(), 9);
    writeSizes.push_back(bytes);
    if (fits > 0 && !WriteFile(file, data, fits, &written, NULL))
        return GetLastError();
    if (diskRoom != kNoLimit)
        diskRoom -= written;
    return written == bytes ? 0 : ERROR_DISK_FULL;
}

namespace {

const char kName[] = "blocks.bin";
static BLOCK_WRITER writer;

class WriterTest : public ExportFolderTest {
protected:
    void SetUp() override
    {
        ExportFolderTest::SetUp();
        diskRoom = kNoLimit;
        writeCalls = 0;
        writeSizes.clear();
    }
    void TearDown() override
    {
        diskRoom = kNoLimit;
        ExportFolderTest::TearDown();
    }

    static std::string ErrorText(DWORD error)
    {
        char text[200];
        WriterErrorText(error, text, sizeof(text));
        return text;
    }
};

// Pieces of these sizes, put one after another, each byte numbered.
struct PieceCase {
    const char *what;
    std::vector<size_t> pieces;
    bool reserve;   // through WriterReserve and WriterCommit, else WriterPut
};

const size_t B = WRITER_BLOCK_BYTES;

const PieceCase kPieceCases[] = {
    { "nothing", {}, false },
    { "one byte", {1}, false },
    { "just under a block, then across it", {B - 1, 2}, false },
    { "whole blocks", {B, B, 5}, false },
    { "one piece of several blocks", {3 * B + 7}, false },
    { "lines reserved and committed", std::vector<size_t>(30000, 122), true },
};

TEST_F(WriterTest, EveryByteArrivesInOrder)
{
    for (size_t c = 0; c < sizeof(kPieceCases) / sizeof(kPieceCases[0]); ++c) {
        const PieceCase &k = kPieceCases[c];
        std::string want;
        ASSERT_TRUE(WriterOpen(&writer, kName)) << "case " << c;
        for (size_t piece : k.pieces) {
            std::string bytes;
            for (size_t i = 0; i < piece; ++i)
                bytes += (char)('a' + (want.size() + i) % 23);
            if (k.reserve) {
                memcpy(WriterReserve(&writer, piece), bytes.data(), piece);
                WriterCommit(&writer, piece);
            } else {
                WriterPut(&writer, bytes.data(), bytes.size());
            }
            want += bytes;
        }
        EXPECT_EQ(0u, WriterClose(&writer)) << "case " << c;
        EXPECT_TRUE(want == FileText(kName)) << "case " << c << ": " << k.what;
        DeleteFileA(kName);
    }
}

// Every write but the last ends on a page boundary of the file, also after
// a short block handed over on purpose (the dump's first lines).
TEST_F(WriterTest, WritesEndOnPageBoundaries)
{
    const char head[] = "the first lines\r\n";
    for (int headFirst = 0; headFirst < 2; ++headFirst) {
        writeSizes.clear();
        ASSERT_TRUE(WriterOpen(&writer, kName));
        if (headFirst) {
            WriterPutText(&writer, head);
            WriterHandOver(&writer);
        }
        for (int line = 0; line < 30000; ++line) {
            memset(WriterReserve(&writer, 122), 'x', 122);
            WriterCommit(&writer, 122);
        }
        EXPECT_EQ(0u, WriterClose(&writer));

        uint64_t end = 0;
        size_t first = headFirst ? 1 : 0;
        ASSERT_LT(first + 2, writeSizes.size()) << "several blocks";
        for (size_t k = 0; k < writeSizes.size(); ++k) {
            end += writeSizes[k];
            if (k >= first && k + 1 < writeSizes.size())
                EXPECT_EQ(0u, end % WRITER_ALIGN) << "write " << k << " ends at " << end;
        }
        EXPECT_EQ(30000u * 122 + (headFirst ? strlen(head) : 0), end);
        EXPECT_EQ(end, FileText(kName).size());
        DeleteFileA(kName);
    }
}

// A file already there is written over from the start and ends where the
// new bytes end, whether it was longer or shorter.
TEST_F(WriterTest, FileThereIsReplacedWhole)
{
    const size_t before[] = { 3 * B + 11, 5, 0 };
    for (size_t size : before) {
        PutFile(kName, std::string(size, 'z'));
        std::string want;
        for (size_t i = 0; i < B + 300; ++i)
            want += (char)('a' + i % 19);
        want.resize(size == 5 ? B + 300 : 40);

        ASSERT_TRUE(WriterOpen(&writer, kName)) << size;
        WriterPut(&writer, want.data(), want.size());
        EXPECT_EQ(0u, WriterClose(&writer)) << size;
        EXPECT_TRUE(want == FileText(kName)) << "over a file of " << size << " bytes";
        DeleteFileA(kName);
    }
}

// After the disk is full the writer keeps taking blocks, drops them, and
// reports the full disk at the close; nothing waits for ever.
TEST_F(WriterTest, FullDiskIsKeptAndReported)
{
    diskRoom = 2 * B + B / 2;
    ASSERT_TRUE(WriterOpen(&writer, kName));
    std::string block(B, 'x');
    for (int k = 0; k < 10; ++k)
        WriterPut(&writer, block.data(), block.size());
    uint32_t callsBefore = writeCalls;
    EXPECT_EQ((DWORD)ERROR_DISK_FULL, WriterError(&writer));
    EXPECT_EQ((DWORD)ERROR_DISK_FULL, WriterClose(&writer));
    EXPECT_EQ(2 * B + B / 2, FileText(kName).size()) << "what fitted stays until the caller removes it";
    EXPECT_GE(3u, callsBefore) << "blocks after the failure are not written";
    EXPECT_NE("", ErrorText(ERROR_DISK_FULL));
}

TEST_F(WriterTest, FolderInTheWayFailsTheOpen)
{
    ASSERT_TRUE(CreateDirectoryA(kName, NULL));
    EXPECT_EQ(0, WriterOpen(&writer, kName));
    EXPECT_NE(0u, WriterError(&writer));
    EXPECT_TRUE(GetFileAttributesA(kName) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(WriterTest, ErrorTextIsOneLineWithoutFullStop)
{
    const DWORD errors[] = { ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, 0x20001234 };
    for (DWORD error : errors) {
        std::string text = ErrorText(error);
        EXPECT_FALSE(text.empty()) << error;
        EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << error;
        EXPECT_NE('.', text.back()) << error;
    }
}

// The dump on a full disk: no cut-short file, the dump there before stays
// whole, the status line gets the reason, and the retrieval stands.
TEST_F(WriterTest, DumpOnAFullDiskIsRemovedAndTheReasonShown)
{
    const uint32_t samples = 100000;
    const std::string oldDump = "hello trace file 070312_2 !!\r\n(an older run)\r\n";
    for (int before = 0; before < 2; ++before) {
    SCOPED_TRACE(before ? "over an older dump" : "no dump before");
    FreshUnit();
    DeleteFileA(DUMP_FILE_NAME);
    if (before)
        PutFile(DUMP_FILE_NAME, oldDump);
    RunAndStop({ "A", {6, 6, 6, 6}, 1, UNITS_US, samples, 1, 0, 0, 0, samples + 10 });
    rawCountShown = false;
    diskRoom = 5 * B;

    DumpUnaggregated();

    EXPECT_EQ(samples, rawCount);
    EXPECT_TRUE(rawCountShown);
    for (uint32_t k = 0; k < samples; k += 997)
        ASSERT_EQ(CounterAt(k), rawBufferA[k]) << k;
    if (before) {
        EXPECT_EQ(oldDump, FileText(DUMP_FILE_NAME));
        EXPECT_EQ(std::vector<std::string>{DUMP_FILE_NAME}, FolderContents()) << "no temporary";
    } else {
        EXPECT_TRUE(FolderContents().empty()) << "no cut-short " << DUMP_FILE_NAME;
    }
    EXPECT_EQ(std::string(DUMP_FILE_NAME) + " not written: " + ErrorText(ERROR_DISK_FULL),
              std::string(statusNote));

    // Room again: the next dump is whole and the note goes.
    diskRoom = kNoLimit;
    DumpUnaggregated();
    EXPECT_STREQ("", statusNote);
    EXPECT_EQ(std::vector<std::string>{DUMP_FILE_NAME}, FolderContents());
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(DUMP_FILE_NAME, GetFileExInfoStandard, &data));
    EXPECT_EQ(610000063u, data.nFileSizeLow) << "the whole dump";
    }
}

// Vestrel ended part-way through a dump (killed, a crash, the power): a
// child run of this program dumps over an older dump and ends itself at its
// fourth write to the disk. The older dump is still there, whole; the next
// dump is whole and takes its place.
// Runs one case of this program as a child process in this folder, the
// folder named to it in `variable`; its exit code.
DWORD RunChildCase(const char *variable, const char *filter)
{
    char exe[MAX_PATH], command[2 * MAX_PATH], folder[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    snprintf(command, sizeof(command), "\"%s\" --gtest_filter=%s", exe, filter);
    GetCurrentDirectoryA(sizeof(folder), folder);
    SetEnvironmentVariableA(variable, folder);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    SetEnvironmentVariableA(variable, NULL);
    EXPECT_TRUE(started);
    if (!started)
        return (DWORD)-1;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

const char kChildFolder[] = "VESTREL_DUMP_CHILD_FOLDER";

TEST_F(WriterTest, DumpEndedPartWayLeavesTheOldDumpWhole)
{
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA(kChildFolder, folder, sizeof(folder)) != 0) {
        GTEST_SKIP() << "run as the child of the case below";
    }
    const std::string oldDump = "hello trace file 070312_2 !!\r\n(an older run)\r\n";
    PutFile(DUMP_FILE_NAME, oldDump);
    DWORD code = RunChildCase(kChildFolder, "WriterChild.DumpsUntilItIsEnded");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(9u, code) << "the child ended part-way through its dump";

    EXPECT_EQ(oldDump, FileText(DUMP_FILE_NAME));

    RunAndStop({ "A", {6, 6, 6, 6}, 1, UNITS_US, 1000, 1, 0, 0, 0, 1010 });
    DumpUnaggregated();
    EXPECT_STREQ("", statusNote);
    EXPECT_EQ(std::vector<std::string>{DUMP_FILE_NAME}, FolderContents()) << "the part-way file goes";
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(DUMP_FILE_NAME, GetFileExInfoStandard, &data));
    EXPECT_EQ(610000063u, data.nFileSizeLow);
}

TEST(WriterChild, DumpsUntilItIsEnded)
{
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA(kChildFolder, folder, sizeof(folder)) == 0) {
        GTEST_SKIP() << "only as the child of DumpEndedPartWayLeavesTheOldDumpWhole";
    }
    SetCurrentDirectoryA(folder);
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    AcquisitionSettings.SampleSettings = { 1, UNITS_US, 100000, 1, 1000, 1 };
    AcquisitionSettings.ChannelSettings[0] = { 1, 6, 1 };
    ListenToRunsForWindow();
    OpenUnit();
    streaming = StartStreaming();
    qelvix_sim_advance_samples(100010);
    endProcessAtCall = 4;
    DumpUnaggregated();
    ADD_FAILURE() << "the dump ran to its end";
}

// A file given up while the disk still holds its write (a cancelled
// export, then Exit or Ctrl+C): a child run of this program gives it up and
// ends with the write still held. The temporary file is gone once the
// child has ended; the target is as it was.
const char kAbandonFolder[] = "VESTREL_ABANDON_CHILD_FOLDER";

TEST_F(WriterTest, FileGivenUpIsGoneWhenTheProcessEnds)
{
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA(kAbandonFolder, folder, sizeof(folder)) != 0) {
        GTEST_SKIP() << "run as the child of the case below";
    }
    const std::string old = "Time (s),A (V)\r\n0,1\r\n";
    PutFile("run.csv", old);
    DWORD code = RunChildCase(kAbandonFolder, "WriterChild.GivesUpAHeldFileAndEnds");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(5u, code) << "the child ended with its write still held";

    EXPECT_EQ(std::vector<std::string>{"run.csv"}, FolderContents()) << "no temporary file left";
    EXPECT_EQ(old, FileText("run.csv"));
}

int GiveUp(void *)
{
    return 0;
}

TEST(WriterChild, GivesUpAHeldFileAndEnds)
{
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA(kAbandonFolder, folder, sizeof(folder)) == 0) {
        GTEST_SKIP() << "only as the child of FileGivenUpIsGoneWhenTheProcessEnds";
    }
    SetCurrentDirectoryA(folder);
    stalledDisk = CreateEventA(NULL, TRUE, FALSE, NULL);   // never let go
    stallTaken = 0;
    static BLOCK_WRITER held;
    char temporary[PATH_CAPACITY];
    ASSERT_TRUE(WriterOpenReplacement(&held, "run.csv", temporary));
    WriterPutText(&held, "Time (s),A (V)\r\n0,2\r\n");
    WriterHandOver(&held);
    for (ULONGLONG end = GetTickCount64() + 30000; writesWaiting == 0 && GetTickCount64() < end;)
        Sleep(1);
    ASSERT_EQ(1, writesWaiting) << "the disk held the write";
    WriterSetWaitHook(&held, GiveUp, NULL);
    EXPECT_NE(0u, WriterCloseReplacement(&held, temporary, "run.csv", 1));
    EXPECT_EQ(1, writesWaiting) << "given up while the write is still held";
    WriterEndAbandoned(200);
    ExitProcess(5);
}

TEST_F(WriterTest, ExportOnAFullDiskLeavesTheOldFile)
{
    RunAndStop({ "ABCD", {6, 6, 6, 6}, 100, UNITS_NS, 1000000, 1, 0, 0, 0, 1000010 });
    const std::string old = "Time (s),A (V)\r\n0,1\r\n";
    PutFile("run.csv", old);
    diskRoom = 3 * B;

    EXPORT_RESULT result;
    EXPECT_EQ(EXPORT_FILE_FAILED, ExportCapture("run.csv", NULL, NULL, &result));

    EXPECT_EQ(ErrorText(ERROR_DISK_FULL), result.reason);
    EXPECT_EQ(old, FileText("run.csv"));
    EXPECT_EQ(std::vector<std::string>{"run.csv"}, FolderContents()) << "no temporary file left";
}

// Cancel in the export's progress window while the disk has stopped taking
// bytes: while the writer waits for a block, and while it writes the last
// one at the close. The window answers at the writer's next look outside
// (every 50 ms), without waiting for the write in progress; a second export
// meanwhile does not wait for it either; the temporary file goes once the
// disk lets go. A watchdog lets the disk go after a minute and fails the
// test, so that a regression fails instead of hanging.
volatile LONG watchdogFired = 0;

DWORD WINAPI LetTheDiskGoAfterAMinute(LPVOID stop)
{
    if (WaitForSingleObject((HANDLE)stop, 60000) == WAIT_TIMEOUT) {
        InterlockedExchange(&watchdogFired, 1);
        SetEvent(stalledDisk);
    }
    return 0;
}

HWND progressDialog;
HHOOK progressHook;
ULONGLONG cancelPostedAt;

LRESULT CALLBACK NoteTheProgressWindow(int code, WPARAM wParam, LPARAM lParam)
{
    char className[16] = "";
    if (code == HCBT_ACTIVATE && GetClassNameA((HWND)wParam, className, sizeof(className))
        && strcmp(className, "#32770") == 0)
        progressDialog = (HWND)wParam;
    return CallNextHookEx(progressHook, code, wParam, lParam);
}

// The user presses Cancel once a write is stuck on the disk.
void CALLBACK CancelOnceStuck(HWND, UINT, UINT_PTR, DWORD)
{
    if (cancelPostedAt == 0 && progressDialog != NULL && writesWaiting > 0) {
        cancelPostedAt = GetTickCount64();
        PostMessageA(GetDlgItem(progressDialog, IDCANCEL), BM_CLICK, 0, 0);
    }
}

TEST_F(WriterTest, CancelIsAnsweredWhileTheDiskHangs)
{
    struct Case {
        const char *what;
        const char *channels;
        uint32_t samples;
    } cases[] = {
        { "blocks waiting for the disk", "ABCD", 1000000 },
        { "the last block being written", "A", 20000 },
    };
    hInst = GetModuleHandleA(NULL);
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                                 NULL, hInst, NULL);
    ASSERT_TRUE(owner != NULL);
    const std::string old = "Time (s),A (V)\r\n0,1\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshUnit();
        RunAndStop({ c.channels, {6, 6, 6, 6}, 100, UNITS_NS, c.samples, 1, 0, 0, 0, c.samples + 10 });
        PutFile("run.csv", old);
        stalledDisk = CreateEventA(NULL, TRUE, FALSE, NULL);
        stallTaken = 0;
        HANDLE stopWatchdog = CreateEventA(NULL, TRUE, FALSE, NULL);
        HANDLE watchdog = CreateThread(NULL, 0, LetTheDiskGoAfterAMinute, stopWatchdog, 0, NULL);
        progressDialog = NULL;
        cancelPostedAt = 0;
        progressHook = SetWindowsHookExA(WH_CBT, NoteTheProgressWindow, NULL, GetCurrentThreadId());
        UINT_PTR timer = SetTimer(NULL, 0, 10, CancelOnceStuck);

        EXPORT_RESULT result;
        EXPECT_EQ(EXPORT_CANCELLED, ExportWithProgress(owner, "run.csv", 0, &result));
        ULONGLONG answered = GetTickCount64();
        LONG stillWriting = writesWaiting;

        KillTimer(NULL, timer);
        UnhookWindowsHookEx(progressHook);
        ASSERT_NE(0u, cancelPostedAt) << "the disk never held a write up";
        printf("[ cancel answered in %llu ms with %s ]\n",
               (unsigned long long)(answered - cancelPostedAt), c.what);
        EXPECT_LT(answered - cancelPostedAt, 5000u);
        EXPECT_EQ(1, stillWriting) << "answered while the write was still held up";
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(old, FileText("run.csv"));

        // A second export while the first one's write still hangs: it ends
        // (done, or failed on the temporary file still held) and gives the
        // window back, the first write still held.
        int second = ExportWithProgress(owner, "run.csv", 0, &result);
        EXPECT_TRUE(second == EXPORT_DONE || second == EXPORT_FILE_FAILED) << second;
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(1, writesWaiting) << "ended while the first write was still held up";
        EXPECT_EQ(0, watchdogFired);

        // The disk lets go: the temporary file goes.
        SetEvent(stalledDisk);
        SetEvent(stopWatchdog);
        WaitForSingleObject(watchdog, 10000);
        CloseHandle(watchdog);
        CloseHandle(stopWatchdog);
        ULONGLONG giveUp = GetTickCount64() + 10000;
        while ((FolderContents().size() > 1 || writesWaiting != 0) && GetTickCount64() < giveUp)
            Sleep(5);
        EXPECT_EQ(std::vector<std::string>{"run.csv"}, FolderContents());
        // The next export waits for nothing and writes the file whole.
        CloseHandle(stalledDisk);
        stalledDisk = NULL;
        EXPECT_EQ(EXPORT_DONE, ExportCapture("run.csv", NULL, NULL, &result)) << result.reason;
        EXPECT_EQ(c.samples, result.samples);
    }
    DestroyWindow(owner);
}

}  // namespace

namespace {

// A caller that never cancels, as the command line without an interrupt.
int NeverCancel(void *, uint64_t, uint64_t)
{
    return 1;
}

// A disk that has stopped taking bytes, with nobody to cancel: the dump and
// the export each give the file up once their stated wait has passed, keep
// the file that was there before, and their temporary file goes once the
// disk lets go. The watchdog lets the disk go after a minute, so a wait
// without a bound fails instead of hanging.
TEST_F(WriterTest, HeldDiskIsGivenUpAfterTheStatedWait)
{
    enum Job { WINDOW_EXPORT, COMMAND_LINE_EXPORT, DUMP };
    struct Case {
        const char *what;
        Job job;
        DWORD waitMs;
        const char *file;
    } cases[] = {
        { "the window's export", WINDOW_EXPORT, EXPORT_DISK_WAIT_MS, "run.csv" },
        { "an export that is never cancelled", COMMAND_LINE_EXPORT, EXPORT_DISK_WAIT_MS,
          "run.csv" },
        { "the dump", DUMP, DUMP_DISK_WAIT_MS, DUMP_FILE_NAME },
    };
    hInst = GetModuleHandleA(NULL);
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                                 NULL, hInst, NULL);
    ASSERT_TRUE(owner != NULL);
    const std::string old = "an older file\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshUnit();
        RunAndStop({ "A", {6, 6, 6, 6}, 100, UNITS_NS, 1000000, 1, 0, 0, 0, 1000010 });
        PutFile(c.file, old);
        stalledDisk = CreateEventA(NULL, TRUE, FALSE, NULL);
        stallTaken = 0;
        watchdogFired = 0;
        HANDLE stopWatchdog = CreateEventA(NULL, TRUE, FALSE, NULL);
        HANDLE watchdog = CreateThread(NULL, 0, LetTheDiskGoAfterAMinute, stopWatchdog, 0, NULL);
        statusNote[0] = '\0';

        ULONGLONG started = GetTickCount64();
        EXPORT_RESULT result;
        int status = EXPORT_FILE_FAILED;
        if (c.job == WINDOW_EXPORT)
            status = ExportWithProgress(owner, c.file, 0, &result);
        else if (c.job == COMMAND_LINE_EXPORT)
            status = ExportCapture(c.file, NeverCancel, NULL, &result);
        else
            DumpUnaggregated();
        ULONGLONG took = GetTickCount64() - started;
        LONG stillHeld = writesWaiting;

        printf("[ %s gave up after %llu ms ]\n", c.what, (unsigned long long)took);
        EXPECT_EQ(0, watchdogFired) << "waited for the disk without a bound";
        EXPECT_EQ(1, stillHeld) << "ended only once the disk let go";
        EXPECT_GE(took, (ULONGLONG)c.waitMs);
        // The margin: formatting what fits into the blocks, on a loaded machine.
        EXPECT_LT(took, (ULONGLONG)c.waitMs + 10000);
        if (c.job == DUMP) {
            EXPECT_EQ(std::string(DUMP_FILE_NAME) + " not written: " + ErrorText(ERROR_TIMEOUT),
                      std::string(statusNote));
        } else {
            EXPECT_EQ(EXPORT_FILE_FAILED, status);
            EXPECT_EQ(ErrorText(ERROR_TIMEOUT), result.reason);
        }
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(FileText(c.file) == old) << "the file there before was changed";

        // The disk lets go: the temporary file goes.
        SetEvent(stalledDisk);
        SetEvent(stopWatchdog);
        WaitForSingleObject(watchdog, 10000);
        CloseHandle(watchdog);
        CloseHandle(stopWatchdog);
        ULONGLONG giveUp = GetTickCount64() + 10000;
        while ((FolderContents().size() > 1 || writesWaiting != 0) && GetTickCount64() < giveUp)
            Sleep(5);
        EXPECT_EQ(std::vector<std::string>{c.file}, FolderContents());
        CloseHandle(stalledDisk);
        stalledDisk = NULL;
        DeleteFileA(c.file);
    }
    DestroyWindow(owner);
}

}  // namespace
