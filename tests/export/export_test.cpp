// ExportCapture against the simulated unit's counter source: what the file
// holds for a few settings, read back as a table against the samples the
// run is known to hold; the chunks it asks the driver for; captures longer
// than the dump's 5,000,000 samples; and the ways an export fails or is
// cancelled without touching the file already there.
#include "export_support.h"

#include "export/export.h"
#include "resources/resource.h"
#include "retrieval/retrieval.h"
#include "app/command_line.h"
#include "app/window.h"

namespace {

const char kFile[] = "run.csv";
const char kNoAggregation[] = "qelvix_get_streaming_values_no_aggregation(";

class ExportTest : public ExportFolderTest {
protected:
    // A fresh unit and no file for each case of a table.
    static void Fresh()
    {
        FreshUnit();
        DeleteFileA(kFile);
    }

    static int Export(const char *file, EXPORT_RESULT *result)
    {
        return ExportCapture(file, NULL, NULL, result);
    }
};

struct ContentCase {
    const char *what;
    CounterRun run;
    CounterCsv want;
};

// Threshold 100 mV on the 1 V range is count 3276 (100 / 1000 of 32767,
// truncated): the counter rises through it at run sample 3276, the trigger.
const ContentCase kContentCases[] = {
    { "channel A alone, 1 V, 1 us, no trigger",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 1000, 1, 0, 0, 0, 2000 },
      { "Time (s),A (V)", 1000, 0, 0, 1000.0, {1000},
        { {1, "0.000000,0.00000"}, {2, "0.000001,0.00003"}, {1000, "0.000999,0.03049"} } } },
    { "four channels on four ranges, 600 ns",
      { "ABCD", {0, 4, 8, 10}, 600, UNITS_NS, 5000, 1, 0, 0, 0, 6000 },
      { "Time (s),A (V),B (V),C (V),D (V)", 5000, 0, 0, 600.0, {10, 200, 5000, 20000},
        { {2, "0.0000006,0.0000003,0.000006,0.0002,0.0006"},
          {5000, "0.0029994,0.0015256,0.030512,0.7628,3.0512"} } } },
    { "channels A and C on one range, B on another",
      { "ABC", {6, 8, 6, 6}, 600, UNITS_NS, 5000, 1, 0, 0, 0, 6000 },
      { "Time (s),A (V),B (V),C (V)", 5000, 0, 0, 600.0, {1000, 5000, 1000},
        { {2, "0.0000006,0.00003,0.0002,0.00003"},
          {5000, "0.0029994,0.15256,0.7628,0.15256"} } } },
    { "channels B and D only",
      { "BD", {0, 6, 0, 7}, 1, UNITS_US, 100, 1, 0, 0, 0, 200 },
      { "Time (s),B (V),D (V)", 100, 0, 0, 1000.0, {1000, 2000},
        { {2, "0.000001,0.00003,0.00006"} } } },
    { "trigger, delay -10 %: time 0 at the trigger, earlier samples negative",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 10000, 1, 1, 100, -10, 20000 },
      { "Time (s),A (V)", 10000, 2276, 3276, 1000.0, {1000},
        { {1, "-0.001000,0.06946"}, {1001, "0.000000,0.09998"} } } },
    { "trigger, delay -50 %: more than the run had before the trigger",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 10000, 1, 1, 100, -50, 20000 },
      { "Time (s),A (V)", 10000, 0, 3276, 1000.0, {1000},
        { {1, "-0.003276,0.00000"}, {3277, "0.000000,0.09998"} } } },
    { "trigger, delay +20 %: the capture begins after the trigger",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 10000, 1, 1, 100, 20, 20000 },
      { "Time (s),A (V)", 10000, 5276, 3276, 1000.0, {1000},
        { {1, "0.002000,0.16102"} } } },
    { "600 ns, trigger, delay -50 %: negative times in steps that do not divide 1000",
      { "A", {6, 6, 6, 6}, 600, UNITS_NS, 10000, 1, 1, 100, -50, 20000 },
      { "Time (s),A (V)", 10000, 0, 3276, 600.0, {1000},
        { {1, "-0.0019656,0.00000"}, {3276, "-0.0000006,0.09995"}, {3277, "0.0000000,0.09998"},
          {3278, "0.0000006,0.10001"} } } },
    { "milliseconds, 2 V: the time carries over into the seconds",
      { "A", {7, 6, 6, 6}, 1, UNITS_MS, 2000, 1, 0, 0, 0, 2100 },
      { "Time (s),A (V)", 2000, 0, 0, 1e6, {2000},
        { {2, "0.001,0.00006"}, {100, "0.099,0.00604"}, {1000, "0.999,0.06098"},
          {1001, "1.000,0.06104"}, {1002, "1.001,0.06110"} } } },
    { "2 ms, trigger, delay -50 %: negative times down through -1 s to 0",
      { "A", {6, 6, 6, 6}, 2, UNITS_MS, 10000, 1, 1, 100, -50, 20000 },
      { "Time (s),A (V)", 10000, 0, 3276, 2e6, {1000},
        { {1, "-6.552,0.00000"}, {2777, "-1.000,0.08472"}, {2778, "-0.998,0.08475"},
          {3277, "0.000,0.09998"}, {3278, "0.002,0.10001"} } } },
    { "seconds, 20 V: whole seconds",
      { "A", {10, 6, 6, 6}, 2, UNITS_S, 10, 1, 0, 0, 0, 20 },
      { "Time (s),A (V)", 10, 0, 0, 2e9, {20000},
        { {1, "0,0.0000"}, {10, "18,0.0055"} } } },
    { "no auto stop: the capture kept the newest samples, time 0 at its first",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 1000, 0, 0, 0, 0, 5000 },
      { "Time (s),A (V)", 1000, 4000, 4000, 1000.0, {1000},
        { {1, "0.000000,0.12207"} } } },
};

TEST_F(ExportTest, FileHoldsTheRunAsTheCounterMadeIt)
{
    for (size_t c = 0; c < sizeof(kContentCases) / sizeof(kContentCases[0]); ++c) {
        const ContentCase &k = kContentCases[c];
        Fresh();
        RunAndStop(k.run);
        EXPORT_RESULT result;

        ASSERT_EQ(EXPORT_DONE, Export(kFile, &result)) << "case " << c << ": " << result.reason;

        EXPECT_TRUE(HoldsTheCounter(kFile, k.want)) << "case " << c << ": " << k.what;
        EXPECT_EQ(k.want.lines, result.samples) << "case " << c;
        EXPECT_EQ(std::vector<std::string>{kFile}, FolderContents()) << "case " << c;
    }
}

// The driver's freedoms, each a way the instrument's own driver may answer
// within its contract. Under every one that hands the samples over the file
// is the same, byte for byte; under one that withholds them the export
// fails and leaves nothing. No manner has to write into a null array.
struct Manner {
    const char *what;
    QelvixSimDriver driver;
    bool withholds;
};

const Manner kManners[] = {
    { "every request answered whole", {0, 0, 0, 0, 0}, false },
    { "A and B written whatever is on", {0, 0, 0, 0, 1}, false },
    { "at most 777 samples a call", {777, 0, 0, 0, 1}, false },
    { "whole aggregated points only", {0, 1, 0, 0, 1}, false },
    { "start moved back to its block of 1000", {0, 0, 1, 0, 1}, false },
    { "blocks and at most 4000 a call", {4000, 1, 1, 0, 1}, false },
    { "nothing for the first raw request after the stop", {0, 0, 0, 1, 1}, false },
    { "nothing for the first three raw requests after the stop", {0, 0, 0, 3, 1}, false },
    { "nothing for any raw request after the stop", {0, 0, 0, 32767, 1}, true },
};

// Threshold 100 mV on 1 V: the trigger is run sample 3276. Delay 3 % of
// 100050 samples is 3001.5, cut down by the unit to 3001 after the trigger
// or to 3002 before it.
const ContentCase kMannerSettings[] = {
    { "no trigger, four channels, two chunks and a tail",
      { "ABCD", {6, 6, 6, 6}, 1, UNITS_US, 150000, 1, 0, 0, 0, 200000 },
      { "Time (s),A (V),B (V),C (V),D (V)", 150000, 0, 0, 1000.0, {1000, 1000, 1000, 1000}, {} } },
    { "trigger, delay -3 % of 100050",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 100050, 1, 1, 100, -3, 200000 },
      { "Time (s),A (V)", 100050, 274, 3276, 1000.0, {1000},
        { {1, "-0.003002,0.00836"}, {3003, "0.000000,0.09998"} } } },
    { "trigger, delay +3 % of 100050",
      { "A", {6, 6, 6, 6}, 1, UNITS_US, 100050, 1, 1, 100, 3, 250000 },
      { "Time (s),A (V)", 100050, 6277, 3276, 1000.0, {1000}, { {1, "0.003001,0.19156"} } } },
    { "channel B alone",
      { "B", {6, 6, 6, 6}, 1, UNITS_US, 70001, 1, 0, 0, 0, 80000 },
      { "Time (s),B (V)", 70001, 0, 0, 1000.0, {1000}, {} } },
    { "channels C and D only, trigger on A",
      { "CD", {6, 6, 6, 6}, 1, UNITS_US, 65537, 1, 1, 100, 0, 80000 },
      { "Time (s),C (V),D (V)", 65537, 3276, 3276, 1000.0, {1000, 1000}, {} } },
};

TEST_F(ExportTest, EveryMannerOfDriverGivesTheSameFile)
{
    for (size_t c = 0; c < sizeof(kMannerSettings) / sizeof(kMannerSettings[0]); ++c) {
        const ContentCase &k = kMannerSettings[c];
        std::string reference;
        for (const Manner &m : kManners) {
            SCOPED_TRACE(std::string(k.what) + ", " + m.what);
            Fresh();
            qelvix_sim_set_driver(&m.driver);
            RunAndStop(k.run);
            EXPORT_RESULT result;
            int status = Export(kFile, &result);
            EXPECT_EQ(0u, qelvix_sim_null_array_writes());

            if (m.withholds) {
                EXPECT_EQ(EXPORT_READ_FAILED, status);
                EXPECT_STREQ(("the unit returned 0 of the " + std::to_string(k.want.lines)
                              + " samples it holds").c_str(), result.reason);
                EXPECT_TRUE(FolderContents().empty()) << "no file, no temporary";
                continue;
            }
            ASSERT_EQ(EXPORT_DONE, status) << result.reason;
            EXPECT_EQ(k.want.lines, result.samples);
            if (reference.empty()) {
                EXPECT_TRUE(HoldsTheCounter(kFile, k.want));
                reference = FileText(kFile);
            } else {
                EXPECT_TRUE(FileText(kFile) == reference) << "differs from the first manner's";
            }
        }
    }
}

// A stretch that begins inside the capture, read through short answers that
// start further back than asked: each sample once, in order, with its time.
// A driver that moves every start back to its block of 1000 and answers
// fewer than 1000 samples can never get past a block: the read fails, it
// does not go round for ever.
TEST_F(ExportTest, ReaderHandsOverAStretchOnceWithItsTimes)
{
    struct Case {
        QelvixSimDriver driver;
        int status;
        uint64_t reached;
    } cases[] = {
        { {0, 0, 0, 0, 1}, READ_COMPLETE, 70123 + 12345 },
        { {777, 0, 0, 0, 1}, READ_COMPLETE, 70123 + 12345 },
        { {0, 0, 1, 0, 1}, READ_COMPLETE, 70123 + 12345 },
        { {4000, 0, 1, 0, 1}, READ_COMPLETE, 70123 + 12345 },
        { {777, 0, 1, 0, 1}, READ_NO_PROGRESS, 70777 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.driver.maxPerCall) + (c.driver.blockStart ? " in blocks" : ""));
        Fresh();
        qelvix_sim_set_driver(&c.driver);
        // Trigger at 3276, delay -3 % of 100050: the capture's first sample
        // is run sample 274, 3002 intervals before the trigger.
        RunAndStop({ "AC", {6, 6, 6, 6}, 1, UNITS_US, 100050, 1, 1, 100, -3, 200000 });
        CAPTURE_READER reader;
        static CAPTURE_BUFFERS buffers;
        CaptureReaderOpen(&reader, 70123, 12345, 0x4, &buffers);
        uint64_t next = 70123;
        uint64_t wrong = 0;
        while (CaptureReaderNext(&reader)) {
            const CAPTURE_CHUNK &k = reader.chunk;
            EXPECT_EQ(next, k.first);
            EXPECT_EQ((int64_t)k.first - 3002, k.time);
            EXPECT_TRUE(k.samples[0] == NULL && k.samples[2] != NULL);
            for (uint32_t i = 0; i < k.count; ++i)
                wrong += k.samples[2][i] != CounterAt(274 + k.first + i);
            next += k.count;
        }
        EXPECT_EQ(c.status, reader.status);
        EXPECT_EQ(c.reached, next);
        EXPECT_EQ(0u, wrong);
        EXPECT_EQ(0u, qelvix_sim_null_array_writes());
    }
}

// A unit that took an interval of 0 (a hand-edited settings file; a
// driver may read it as its fastest): the export refuses, as no line would
// have a time, and the zoom, the reset and the dump divide by nothing.
TEST_F(ExportTest, IntervalZeroDividesNothingAndTheExportRefuses)
{
    RunAndStop({ "AB", {6, 6, 6, 6}, 1, UNITS_US, 5000, 1, 1, 100, -10, 20000 });
    runSettings.SampleSettings.Interval = 0;
    samplesPerAggregate = 1000;
    startTimeOffset = 0.0;

    EXPORT_RESULT result;
    EXPECT_EQ(EXPORT_READ_FAILED, Export(kFile, &result));
    EXPECT_STREQ("the sample interval is 0, so no sample has a time", result.reason);
    EXPECT_TRUE(FolderContents().empty());

    RECT rect = {0, 0, 1000, 600};
    int32_t index = 0;
    int16_t flag = 0;
    EXPECT_EQ(0, ZoomToSelection(100, 600, &displayBuffers[0][0], &index, &flag, rect));
    EXPECT_EQ(1000.0, samplesPerAggregate) << "the zoom fetched nothing";
    EXPECT_NE(0, ResetDisplayData(&displayBuffers[0][0], &triggerAt, &triggered));
    EXPECT_TRUE(isfinite(startTimeOffset));
    MatchTimeBaseToCapture();
    EXPECT_TRUE(isfinite(startTimeOffset));
    // A folder in the dump's place: the retrieval without 610 MB of file.
    ASSERT_TRUE(CreateDirectoryA(DUMP_FILE_NAME, NULL));
    DumpUnaggregated();
    EXPECT_EQ(4500u, rawCount) << "asked at time 0, the trigger, 500 samples into the capture";
    RemoveDirectoryA(DUMP_FILE_NAME);
}

TEST_F(ExportTest, SummarySaysWhatWentWhere)
{
    RunAndStop({ "AC", {6, 6, 6, 6}, 600, UNITS_NS, 1000000, 1, 0, 0, 0, 1000000 });
    EXPORT_RESULT result;
    ASSERT_EQ(EXPORT_DONE, Export(kFile, &result));
    char text[STATUS_NOTE_CAPACITY];
    ExportSummary(&result, text, sizeof(text));
    EXPECT_STREQ("Exported 1000000 samples of channels A, C (0.6 s) to run.csv", text);
}

// Chunks of EXPORT_CHUNK_SAMPLES: every sample once, across each boundary,
// with arrays for A and B always (the driver may write both) and none for
// C and D, which are off; progress after each chunk.
TEST_F(ExportTest, ChunksMeetWithoutGapOrOverlap)
{
    const uint32_t chunk = EXPORT_CHUNK_SAMPLES;
    const uint32_t counts[] = { chunk - 1, chunk, chunk + 1, 2 * chunk + 1 };
    for (size_t c = 0; c < sizeof(counts) / sizeof(counts[0]); ++c) {
        Fresh();
        RunAndStop({ "A", {6, 6, 6, 6}, 100, UNITS_NS, counts[c], 1, 0, 0, 0, counts[c] + 10 });
        qelvix_sim_log_clear();
        std::vector<std::pair<uint64_t, uint64_t>> progress;
        auto record = [](void *context, uint64_t done, uint64_t total) {
            ((std::vector<std::pair<uint64_t, uint64_t>> *)context)->push_back({done, total});
            return 1;
        };
        EXPORT_RESULT result;
        ASSERT_EQ(EXPORT_DONE, ExportCapture(kFile, record, &progress, &result)) << "case " << c;

        // Sample 65535 is where the counter wraps to 0 (32767, -32767, ... 0).
        CounterCsv want = { "Time (s),A (V)", counts[c], 0, 0, 100.0, {1000},
                            { {chunk, "0.0065535,0.00000"}, {chunk + 1, "0.0065536,0.00003"} } };
        if (counts[c] < chunk + 1)
            want.exact.erase(chunk + 1);
        if (counts[c] < chunk)
            want.exact.clear();
        EXPECT_TRUE(HoldsTheCounter(kFile, want)) << "case " << c;

        uint32_t requests = 0, asked = 0;
        for (uint32_t i = 0; i < qelvix_sim_log_count(); ++i) {
            std::string call = qelvix_sim_log_entry(i);
            if (call.compare(0, strlen(kNoAggregation), kNoAggregation) != 0)
                continue;
            ++requests;
            EXPECT_NE(std::string::npos, call.find(", ptr, ptr, null, null, ")) << call;
            uint32_t wanted = (uint32_t)strtoul(call.substr(call.rfind(", ") + 2).c_str(), nullptr, 10);
            EXPECT_LE(wanted, chunk) << call;
            asked += wanted;
        }
        EXPECT_EQ((counts[c] + chunk - 1) / chunk, requests) << "case " << c;
        EXPECT_EQ(counts[c], asked) << "case " << c;
        ASSERT_EQ(requests, progress.size()) << "case " << c;
        EXPECT_EQ(std::make_pair((uint64_t)counts[c], (uint64_t)counts[c]), progress.back());
        for (size_t p = 0; p + 1 < progress.size(); ++p)
            EXPECT_EQ((p + 1) * chunk, progress[p].first) << "case " << c << " chunk " << p;
    }
}

// The dump stops at its buffers' 5,000,000 samples; the export takes every
// sample the unit holds.
TEST_F(ExportTest, CaptureLongerThanTheDumpComesWhole)
{
    const uint32_t samples = 6000000;
    RunAndStop({ "A", {6, 6, 6, 6}, 100, UNITS_NS, samples, 1, 0, 0, 0, samples + 10 });
    EXPORT_RESULT result;
    ASSERT_EQ(EXPORT_DONE, Export(kFile, &result)) << result.reason;
    EXPECT_EQ(samples, result.samples);
    // Sample 5999999: (5999999 + 32767) mod 65535 - 32767 = -29221.
    CounterCsv want = { "Time (s),A (V)", samples, 0, 0, 100.0, {1000},
                        { {samples, "0.5999999,-0.89178"} } };
    EXPECT_TRUE(HoldsTheCounter(kFile, want));
}

TEST_F(ExportTest, NothingCapturedWritesNothing)
{
    struct Case {
        const char *what;
        const char *channels;
        bool run;
        const char *reason;
    };
    const Case cases[] = {
        { "no run since the unit was opened", "A", false, "the unit holds no samples of the last run" },
        { "a run with every channel off", "", true, "no channel was on in the last run" },
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
        const CounterRun run = { cases[c].channels, {6, 6, 6, 6}, 1, UNITS_US, 1000, 1, 0, 0, 0, 2000 };
        Fresh();
        if (cases[c].run) {
            RunAndStop(run);
        } else {
            Settle(run);
            OpenUnit();
        }
        EXPORT_RESULT result;
        EXPECT_EQ(EXPORT_NOTHING_CAPTURED, Export(kFile, &result)) << "case " << c;
        EXPECT_STREQ(cases[c].reason, result.reason) << "case " << c;
        EXPECT_TRUE(FolderContents().empty()) << "case " << c << ": " << cases[c].what;
    }
}

struct FailureCase {
    const char *what;
    const char *file;
    const char *oldFile;      // made before the export, with kOldText
    bool folderInPlace;       // a folder under the file's name instead
    bool cancel;              // the progress asks to stop after the first chunk
    int wantStatus;
};

const char kOldText[] = "Time (s),A (V)\r\n0,1\r\n";

const FailureCase kFailureCases[] = {
    { "a folder in the file's place", kFile, nullptr, true, false, EXPORT_FILE_FAILED },
    { "an invalid name", "bad|name.csv", nullptr, false, false, EXPORT_FILE_FAILED },
    { "a folder that does not exist", "missing\\run.csv", nullptr, false, false, EXPORT_FILE_FAILED },
    { "cancelled halfway", kFile, kFile, false, true, EXPORT_CANCELLED },
};

// Whatever stood under the name before stands as it was, and no temporary
// file is left beside it.
TEST_F(ExportTest, FailureOrCancelLeavesTheOldFileAndNoTemporary)
{
    for (size_t c = 0; c < sizeof(kFailureCases) / sizeof(kFailureCases[0]); ++c) {
        const FailureCase &k = kFailureCases[c];
        Fresh();
        RemoveDirectoryA(kFile);
        RunAndStop({ "ABCD", {6, 6, 6, 6}, 100, UNITS_NS, 4 * EXPORT_CHUNK_SAMPLES, 1, 0, 0, 0,
                     4 * EXPORT_CHUNK_SAMPLES + 10 });
        if (k.oldFile)
            PutFile(k.oldFile, kOldText);
        if (k.folderInPlace) {
            ASSERT_TRUE(CreateDirectoryA(k.file, NULL));
        }
        std::vector<std::string> before = FolderContents();
        int calls = 0;
        auto stopAtOnce = [](void *context, uint64_t, uint64_t) { return ++*(int *)context > 1 ? 1 : 0; };
        auto goOn = [](void *context, uint64_t, uint64_t) { ++*(int *)context; return 1; };

        EXPORT_RESULT result;
        EXPECT_EQ(k.wantStatus, ExportCapture(k.file, k.cancel ? stopAtOnce : goOn, &calls, &result))
            << "case " << c << ": " << k.what;

        EXPECT_EQ(before, FolderContents()) << "case " << c << ": " << k.what;
        if (k.oldFile) {
            EXPECT_EQ(kOldText, FileText(k.oldFile)) << "case " << c;
        }
        if (k.folderInPlace) {
            EXPECT_TRUE(GetFileAttributesA(k.file) & FILE_ATTRIBUTE_DIRECTORY) << "case " << c;
        }
        if (k.cancel)
            EXPECT_EQ(1, calls) << "case " << c << ": it stops at the first chunk";
        else
            EXPECT_EQ(0, calls) << "case " << c << ": it fails before writing";
        if (k.wantStatus == EXPORT_FILE_FAILED) {
            EXPECT_STRNE("", result.reason) << "case " << c;
        }
        char text[STATUS_NOTE_CAPACITY];
        ExportSummary(&result, text, sizeof(text));
        EXPECT_NE(std::string::npos, std::string(text).find(k.file))
            << "case " << c << ": the message names the file: " << text;
    }
}

// The window the menu's export shows while it runs: Esc and its Cancel
// button both stop it, the file stays as it was and the owner is enabled
// again.
HHOOK progressHook;
std::vector<std::string> progressCaptions;
int cancelWith;  // 0: Esc, 1: the Cancel button

LRESULT CALLBACK CancelTheProgress(int code, WPARAM wParam, LPARAM lParam)
{
    char className[16] = "";
    if (code == HCBT_ACTIVATE && GetClassNameA((HWND)wParam, className, sizeof(className))
        && strcmp(className, "#32770") == 0) {
        HWND hDlg = (HWND)wParam;
        char caption[64] = "";
        GetWindowTextA(hDlg, caption, sizeof(caption));
        progressCaptions.push_back(caption);
        if (cancelWith == 0)
            PostMessageA(hDlg, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            PostMessageA(GetDlgItem(hDlg, IDCANCEL), BM_CLICK, 0, 0);
    }
    return CallNextHookEx(progressHook, code, wParam, lParam);
}

TEST_F(ExportTest, ProgressWindowCancelsWithEscOrItsButton)
{
    hInst = GetModuleHandleA(NULL);
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                                 NULL, hInst, NULL);
    ASSERT_TRUE(owner != NULL);
    for (cancelWith = 0; cancelWith < 2; ++cancelWith) {
        Fresh();
        RunAndStop({ "ABCD", {6, 6, 6, 6}, 100, UNITS_NS, 4 * EXPORT_CHUNK_SAMPLES, 1, 0, 0, 0,
                     4 * EXPORT_CHUNK_SAMPLES + 10 });
        PutFile(kFile, kOldText);
        progressCaptions.clear();
        progressHook = SetWindowsHookExA(WH_CBT, CancelTheProgress, NULL, GetCurrentThreadId());

        EXPORT_RESULT result;
        EXPECT_EQ(EXPORT_CANCELLED, ExportWithProgress(owner, kFile, 0, &result)) << cancelWith;

        UnhookWindowsHookEx(progressHook);
        EXPECT_EQ(std::vector<std::string>{"Export Capture"}, progressCaptions) << cancelWith;
        EXPECT_EQ(kOldText, FileText(kFile)) << cancelWith;
        EXPECT_EQ(std::vector<std::string>{kFile}, FolderContents()) << cancelWith;
        EXPECT_TRUE(IsWindowEnabled(owner)) << cancelWith;
    }
    DestroyWindow(owner);
}

// A driver with nothing ready for the first requests without aggregation
// after the stop: every caller waits it out alike. The command line's
// export makes the first request after its stop; in the window the Stop's
// dump does, and the export follows it. A driver that never has anything
// fails both exports, and the dump keeps the samples of the last run it got
// (its file is written from them) instead of zeros.
struct EmptyAnswers {
    const char *what;
    int16_t empty;      // raw requests after each stop that get nothing
    bool waitedOut;
};

const EmptyAnswers kEmptyAnswers[] = {
    { "nothing for the first request", 1, true },
    { "nothing for the first three", 3, true },
    { "nothing for any request", 32767, false },
};

// Counter samples 0 .. held - 1 of channel A, then zeros.
::testing::AssertionResult DumpHolds(uint32_t held)
{
    for (uint32_t i = 0; i < RAW_BUFFER_SAMPLES; ++i)
        if (rawBufferA[i] != (i < held ? CounterAt(i) : 0))
            return ::testing::AssertionFailure() << "slot " << i << " holds " << rawBufferA[i];
    return ::testing::AssertionSuccess();
}

TEST_F(ExportTest, EmptyRawAnswersAreWaitedOutByEveryCaller)
{
    const CounterRun before = { "AC", {6, 6, 7, 6}, 1, UNITS_US, 15000, 1, 0, 0, 0, 16000 };
    const CounterRun run = { "AC", {6, 6, 7, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 30000 };
    const CounterCsv want = { "Time (s),A (V),C (V)", 20000, 0, 0, 1000.0, {1000, 2000}, {} };
    hInst = GetModuleHandleA(NULL);
    strcpy(szWindowClass, "VESTREL_EXPORT");
    strcpy(szTitle, "Vestrel");
    RegisterMainWindowClass(hInst);
    for (const EmptyAnswers &k : kEmptyAnswers) {
        SCOPED_TRACE(k.what);
        const QelvixSimDriver driver = {0, 0, 0, k.empty, 0};

        // The command line, on the unit's real clock.
        Fresh();
        qelvix_sim_use_manual_clock(0);
        qelvix_sim_set_driver(&driver);
        PutFile("rig.cfg", SettingsText(run));
        const char *argv[] = { "--capture", "10", "--export", "cl.csv", "--settings", "rig.cfg" };
        HANDLE out = CreateFileA("out.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
        HANDLE err = CreateFileA("err.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
        int code = RunCommandLine(6, (char **)argv, out, err, NULL);
        CloseHandle(out);
        CloseHandle(err);
        if (k.waitedOut) {
            EXPECT_EQ(EXIT_EXPORTED, code) << FileText("err.txt");
            EXPECT_TRUE(HoldsTheCounter("cl.csv", want));
        } else {
            EXPECT_EQ(EXIT_READ_FAILED, code);
            EXPECT_EQ("vestrel: Could not export to cl.csv: the unit returned 0 of the 20000 "
                      "samples it holds\n", FileText("err.txt"));
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("cl.csv"));
        }
        DeleteFileA("cl.csv");

        // The window, on the manual clock: a run the unit answers for, then
        // this one. A folder in the dump's place spares 610 MB a Stop; the
        // dump's samples are in the raw buffers it is written from.
        Fresh();
        ASSERT_TRUE(CreateDirectoryA(DUMP_FILE_NAME, NULL));
        HWND hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                    NULL, NULL, hInst, NULL);
        ASSERT_TRUE(hWnd != NULL);
        Settle(before);
        SendMessageA(hWnd, WM_COMMAND, IDM_OPEN_DEVICE, 0);
        SendMessageA(hWnd, WM_COMMAND, IDM_START, 0);
        ASSERT_TRUE(qelvix_sim_advance_samples(before.advance));
        SendMessageA(hWnd, WM_COMMAND, IDM_STOP, 0);
        EXPECT_EQ(15000u, rawCount);

        qelvix_sim_set_driver(&driver);
        Settle(run);
        SendMessageA(hWnd, WM_COMMAND, IDM_START, 0);
        ASSERT_NE(0, streaming);
        ASSERT_TRUE(qelvix_sim_advance_samples(run.advance));
        SendMessageA(hWnd, WM_COMMAND, IDM_STOP, 0);
        EXPECT_EQ(k.waitedOut ? 20000u : 0u, rawCount);
        EXPECT_TRUE(DumpHolds(k.waitedOut ? 20000 : 15000));

        EXPORT_RESULT result;
        EXPECT_EQ(k.waitedOut ? EXPORT_DONE : EXPORT_READ_FAILED,
                  ExportWithProgress(hWnd, "win.csv", INFINITE, &result)) << result.reason;
        if (k.waitedOut) {
            EXPECT_TRUE(HoldsTheCounter("win.csv", want));
        } else {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("win.csv"));
        }
        DeleteFileA("win.csv");
        DestroyWindow(hWnd);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        RemoveDirectoryA(DUMP_FILE_NAME);
    }
}

}  // namespace
