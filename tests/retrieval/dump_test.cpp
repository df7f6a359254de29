// DumpUnaggregated: what it asks the driver for, what it keeps, and the file
// it writes, read back line by line against a reading of the format of its
// own. Every test runs in a fresh temporary folder; a full dump is about
// 610 MB, so only a few tests write one, and each removes it.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/state.h"
#include "retrieval/retrieval.h"
#include "retrieval/driver_calls.h"
#include "support/temp_folder.h"

namespace {

const char kNoAggregation[] = "qelvix_get_streaming_values_no_aggregation";
const uint32_t kSlots = RAW_BUFFER_SAMPLES;
const uint32_t kLastLine = kSlots + 3;

// Arguments of qelvix_get_streaming_values_no_aggregation as recorded.
enum { ARG_HANDLE = 0, ARG_START = 1, ARG_A = 2, ARG_B = 3, ARG_C = 4, ARG_D = 5,
       ARG_OVERFLOW = 6, ARG_TRIGGER_AT = 7, ARG_TRIGGERED = 8, ARG_WANTED = 9 };

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = EnterTempFolder("vestrel-dump-", previous_, sizeof(previous_));
        ASSERT_FALSE(folder_.empty());
        Prepare();
    }

    void TearDown() override
    {
        LeaveTempFolder(folder_, previous_);
    }

    static void Prepare()
    {
        FakeQelvixReset();
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        AcquisitionSettings.SampleSettings.Interval = 600;
        AcquisitionSettings.SampleSettings.Units = UNITS_NS;
        AcquisitionSettings.SampleSettings.NoOfSample = kSlots;
        unitHandle = 0;
        rawCount = 12345;
        rawCountShown = false;
    }

    // A folder under the dump's name: the file cannot be created, and the
    // retrieval can be looked at without writing 610 MB.
    static void BlockTheFile()
    {
        ASSERT_TRUE(CreateDirectoryA(DUMP_FILE_NAME, NULL));
    }

    char previous_[MAX_PATH];
    std::string folder_;
};

// ---------------------------------------------------------------------------
// The retrieval, with the file blocked.

struct RequestCase {
    const char *what;
    uint32_t noOfSample;
    int16_t delay;            // 0: the trigger is off
    long long wantStartSample;  // the sample the start handed over falls in
    uint32_t wantWanted;
};

// 600 ns per sample throughout. The trigger delay d starts the request d
// percent of No. of Samples after the capture's first sample.
const RequestCase kRequestCases[] = {
    { "trigger off", 1000000, 0, 0, 1000000 },
    { "delay 50 of 1000000 samples", 1000000, 50, 500000, 1000000 },
    // 7 / 100 has no exact binary value.
    { "delay 7 of 5000000 samples", 5000000, 7, 350000, 5000000 },
    { "negative delay", 5000000, -17, -850000, 5000000 },
    { "nothing asked for", 0, 0, 0, 0 },
    { "one past the buffers", 5000001, 0, 0, 5000000 },
    { "more than the buffers, delay from the setting", 6000000, 50, 3000000, 5000000 },
    { "largest count", 4294967295u, 0, 0, 5000000 },
};

TEST_F(DumpTest, AsksForTheRunWithinTheBuffers)
{
    BlockTheFile();
    for (size_t c = 0; c < sizeof(kRequestCases) / sizeof(kRequestCases[0]); ++c) {
        const RequestCase &r = kRequestCases[c];
        Prepare();
        AcquisitionSettings.SampleSettings.NoOfSample = r.noOfSample;
        AcquisitionSettings.TriggerSettings.Enabled = r.delay != 0;
        AcquisitionSettings.TriggerSettings.Delay = r.delay;

        DumpUnaggregated();

        std::vector<CallArgs> calls = CallsTo(kNoAggregation);
        ASSERT_EQ(1u, calls.size()) << "case " << c << ": " << r.what;
        const CallArgs &a = calls[0];
        EXPECT_EQ("0", a[ARG_HANDLE]) << "case " << c;
        EXPECT_EQ(r.wantStartSample, SampleOfTime(ArgDouble(a[ARG_START]), 600.0))
            << "case " << c << ": " << r.what << ", start " << a[ARG_START];
        EXPECT_EQ("ptr", a[ARG_A]) << "case " << c;
        EXPECT_EQ("ptr", a[ARG_B]) << "case " << c;
        EXPECT_EQ("null", a[ARG_C]) << "case " << c;
        EXPECT_EQ("null", a[ARG_D]) << "case " << c;
        EXPECT_EQ("ptr", a[ARG_OVERFLOW]) << "case " << c;
        EXPECT_EQ("ptr", a[ARG_TRIGGER_AT]) << "case " << c;
        EXPECT_EQ("ptr", a[ARG_TRIGGERED]) << "case " << c;
        EXPECT_EQ(r.wantWanted, ArgUnsigned(a[ARG_WANTED])) << "case " << c << ": " << r.what;
    }
}

// A driver that writes all it is asked for: with 6,000,000 samples set,
// only the buffers' 5,000,000 may arrive, and rawBufferB stays whole.
TEST_F(DumpTest, DriverCannotBeAskedPastTheBuffers)
{
    BlockTheFile();
    AcquisitionSettings.SampleSettings.NoOfSample = 6000000;
    fakeQelvix.rawA.assign(6000000, 5);
    rawBufferB[0] = -9;

    DumpUnaggregated();

    EXPECT_EQ(5000000u, rawCount);
    EXPECT_EQ(5, rawBufferA[kSlots - 1]);
    EXPECT_EQ(-9, rawBufferB[0]);
}

// Whatever this run did not deliver reads 0 in both buffers, and a count
// above the request is held to it. A driver that delivers nothing leaves
// both buffers as they were: the file is the last dump again, not zeros.
TEST_F(DumpTest, SlotsPastTheRunReadZero)
{
    const struct { uint32_t noOfSample, delivered, reported, wantCount; } cases[] = {
        { 1000, 10, 0, 10 },
        { 1000, 1000, 4000000000u, 1000 },
        { 6000000, 5000000, 6000000, 5000000 },
    };
    BlockTheFile();
    for (uint32_t noOfSample : { 1000u, 0u }) {
        Prepare();
        std::fill(rawBufferA, rawBufferA + kSlots, 1234);
        std::fill(rawBufferB, rawBufferB + kSlots, -1234);
        AcquisitionSettings.SampleSettings.NoOfSample = noOfSample;

        DumpUnaggregated();

        EXPECT_EQ(0u, rawCount) << noOfSample;
        EXPECT_EQ(kSlots, (uint32_t)std::count(rawBufferA, rawBufferA + kSlots, 1234)) << noOfSample;
        EXPECT_EQ(kSlots, (uint32_t)std::count(rawBufferB, rawBufferB + kSlots, -1234)) << noOfSample;
    }
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
        Prepare();
        std::fill(rawBufferA, rawBufferA + kSlots, 1234);
        std::fill(rawBufferB, rawBufferB + kSlots, -1234);
        AcquisitionSettings.SampleSettings.NoOfSample = cases[c].noOfSample;
        fakeQelvix.rawA.assign(cases[c].delivered, 5);
        fakeQelvix.rawB.assign(cases[c].delivered, 6);
        fakeQelvix.rawCountReported = cases[c].reported;

        DumpUnaggregated();

        uint32_t n = cases[c].wantCount;
        EXPECT_EQ(n, rawCount) << "case " << c;
        EXPECT_EQ(kSlots, (uint32_t)std::count(rawBufferA, rawBufferA + n, 5)
                              + (uint32_t)std::count(rawBufferA + n, rawBufferA + kSlots, 0))
            << "case " << c;
        EXPECT_EQ(kSlots, (uint32_t)std::count(rawBufferB, rawBufferB + n, 6)
                              + (uint32_t)std::count(rawBufferB + n, rawBufferB + kSlots, 0))
            << "case " << c;
    }
}

struct CountCase {
    size_t delivered;
    bool shownBefore;
    uint32_t wantCount;
    bool wantShown;
};

const CountCase kCountCases[] = {
    { 0, false, 0, false },
    { 0, true, 0, true },
    { 10, false, 10, true },
    { 10, true, 10, true },
};

TEST_F(DumpTest, KeepsTheDriversCount)
{
    BlockTheFile();
    for (size_t c = 0; c < sizeof(kCountCases) / sizeof(kCountCases[0]); ++c) {
        const CountCase &k = kCountCases[c];
        Prepare();
        fakeQelvix.rawA.assign(k.delivered, 1);
        rawCountShown = k.shownBefore;

        DumpUnaggregated();

        EXPECT_EQ(k.wantCount, rawCount) << "case " << c;
        EXPECT_EQ(k.wantShown, rawCountShown) << "case " << c;
    }
}

TEST_F(DumpTest, FileThatCannotBeCreatedIsSkipped)
{
    BlockTheFile();
    fakeQelvix.rawA.assign(100, 7);

    DumpUnaggregated();

    EXPECT_EQ(100u, rawCount) << "the retrieval still happens";
    EXPECT_TRUE(rawCountShown);
    EXPECT_EQ(7, rawBufferA[99]);
    DWORD attributes = GetFileAttributesA(DUMP_FILE_NAME);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(std::vector<std::string>{ DUMP_FILE_NAME }, FolderContents());
    // The status line says why, beside the count.
    EXPECT_EQ(0u, std::string(statusNote).find(DUMP_FILE_NAME " not written: ")) << statusNote;
    EXPECT_GT(strlen(statusNote), strlen(DUMP_FILE_NAME " not written: "));

    // The folder is not left in the way of the files the program writes next.
    FILE *f = fopen("Streaming.cfg", "w");
    ASSERT_TRUE(f != NULL);
    fclose(f);
    EXPECT_TRUE(DeleteFileA("Streaming.cfg"));
}

// ---------------------------------------------------------------------------
// The file.

// A data line as the format reads: 100 graph characters, the index and the
// sample, each in 8 columns with zeros after the sign.
void ExpectedDataLine(uint32_t j, int32_t lowval, int32_t highval, char *line, size_t size)
{
    int32_t offset = lowval < 0 ? -lowval : 0;
    int32_t span = highval - lowval;
    auto column = [&](int32_t v) {
        int32_t c = 0;
        if (span != 0)
            c = (int32_t)((double)(v + offset) / (double)span * 100.0);
        if (c <= 0) return 0;
        if (c >= 99) return 99;
        return (int)c;
    };
    int32_t sample = rawBufferA[j];
    // The last sample has nothing after it in the buffer: no fill.
    int32_t next = j + 1 < kSlots ? rawBufferA[j + 1] : sample;
    int p = column(sample), q = column(next);
    char graph[101];
    for (int k = 0; k < 100; ++k)
        graph[k] = (k > p && k < q) || (k >= q && k < p) ? '_' : ' ';
    graph[p] = '|';
    graph[100] = 0;
    snprintf(line, size, "%s:%08d) %08d ", graph, (int)j, (int)sample);
}

std::string Graph(int bar, int fillFrom, int fillTo)
{
    std::string g(100, ' ');
    for (int k = fillFrom; k < fillTo; ++k)
        g[k] = '_';
    g[bar] = '|';
    return g;
}

// Reads the whole file: 5,000,003 lines, each ending in CR LF; the header,
// the summary and the trailer as written; every data line 120 characters
// and as the format reads. Keeps the lines asked for in `kept`.
::testing::AssertionResult WholeFileAsRead(const std::string &line3,
                                           std::map<uint32_t, std::string> &kept)
{
    int32_t lowval = *std::min_element(rawBufferA, rawBufferA + kSlots);
    int32_t highval = *std::max_element(rawBufferA, rawBufferA + kSlots);
    FILE *f = fopen(DUMP_FILE_NAME, "rb");
    if (!f)
        return ::testing::AssertionFailure() << "no " << DUMP_FILE_NAME;
    static char chunk[1 << 22];
    std::string pending;
    uint32_t lineNo = 0;
    uint32_t wrong = 0;
    std::string firstWrong;
    char data[160];
    auto check = [&](const std::string &text) {
        ++lineNo;
        const char *want = "";
        if (lineNo == 1)
            want = "hello trace file 070312_2 !!";
        else if (lineNo == 2)
            want = "big_graph:i:retreive_data close file  records read:5000000 ";
        else if (lineNo == 3)
            want = line3.c_str();
        else if (lineNo == kLastLine)
            want = "goodbye trace file 070312_2 !!";
        else if (lineNo < kLastLine) {
            ExpectedDataLine(lineNo - 3, lowval, highval, data, sizeof(data));
            want = data;
        }
        bool good = text == want && (lineNo <= 3 || lineNo == kLastLine || text.size() == 120);
        if (!good && wrong++ == 0)
            firstWrong = "line " + std::to_string(lineNo) + " reads\n[" + text + "]\nexpected\n["
                       + std::string(want) + "]";
        if (kept.count(lineNo))
            kept[lineNo] = text;
    };
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        const char *p = chunk, *end = chunk + n;
        while (p < end) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
            if (!nl) {
                pending.append(p, end);
                break;
            }
            pending.append(p, nl);
            if (pending.empty() || pending.back() != '\r') {
                fclose(f);
                return ::testing::AssertionFailure()
                       << "line " << lineNo + 1 << " does not end in CR LF";
            }
            pending.pop_back();
            check(pending);
            pending.clear();
            p = nl + 1;
        }
    }
    fclose(f);
    if (!pending.empty())
        return ::testing::AssertionFailure() << "the file ends inside a line";
    if (lineNo != kLastLine)
        return ::testing::AssertionFailure() << lineNo << " lines, expected " << kLastLine;
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " lines differ; first: " << firstWrong;
    return ::testing::AssertionSuccess();
}

struct FullDumpCase {
    const char *what;
    void (*prepare)();
    const char *line3;
    // Lines stated by hand: the data line of sample j, j + 3 in the file.
    std::vector<std::pair<uint32_t, std::string>> lines;
};

// A short run over an older, longer one: the older samples past this run's
// count must not show, nor widen the minimum and maximum.
void NegativeMinimum()
{
    static const int16_t fixture[] = { 0, -400, -300, -400, -123, 499, -500, 7, 7, 0, 500 };
    std::fill(rawBufferA, rawBufferA + kSlots, 9999);
    rawBufferA[kSlots - 1] = -9999;
    fakeQelvix.rawA.assign(fixture, fixture + 11);
    // Whatever follows channel A's buffer must not show in its last line.
    fakeQelvix.rawB.assign(10, -500);
}

void AllZero()
{
    std::fill(rawBufferA, rawBufferA + kSlots, 0);
}

void HundredAndHundredOne()
{
    fakeQelvix.rawA.resize(kSlots);
    for (uint32_t i = 0; i < kSlots; ++i)
        fakeQelvix.rawA[i] = (int16_t)(i % 3 == 1 ? 101 : 100);
}

// The ends of the 16-bit range: -32768 sits at column 0, 32767 at 99.
void FullRange()
{
    static const int16_t fixture[] = { 0, -32768, 32767, 0 };
    fakeQelvix.rawA.assign(fixture, fixture + 4);
}

// With lowval -500 and highval 500 a sample v sits at column (v + 500) / 10.
const FullDumpCase kFullDumps[] = {
    { "negative minimum, older samples past the count", NegativeMinimum,
      "big_graph:i:Retreive_data lowval:    -500, highval:     500 ",
      { { 1, Graph(10, 11, 20) + ":00000001) -0000400 " },            // rising
        { 2, Graph(20, 10, 20) + ":00000002) -0000300 " },            // falling
        { 4, Graph(37, 38, 99) + ":00000004) -0000123 " },            // to the clamped top
        { 5, Graph(99, 0, 99) + ":00000005) 00000499 " },             // down to column 0
        { 6, Graph(0, 1, 50) + ":00000006) -0000500 " },
        { 7, Graph(50, 0, 0) + ":00000007) 00000007 " },              // same column
        { 9, Graph(50, 51, 99) + ":00000009) 00000000 " },            // up to the last sample
        { 10, Graph(99, 50, 99) + ":00000010) 00000500 " },           // down to a cleared slot
        { 11, Graph(50, 0, 0) + ":00000011) 00000000 " },
        { 4999999, Graph(50, 0, 0) + ":04999999) 00000000 " } } },    // last: no fill
    { "all zero: span 0", AllZero,
      "big_graph:i:Retreive_data lowval:       0, highval:       0 ",
      { { 1, Graph(0, 0, 0) + ":00000001) 00000000 " },
        { 4999999, Graph(0, 0, 0) + ":04999999) 00000000 " } } },
    { "the ends of the 16-bit range", FullRange,
      "big_graph:i:Retreive_data lowval:  -32768, highval:   32767 ",
      { { 1, Graph(0, 1, 99) + ":00000001) -0032768 " },
        { 2, Graph(99, 50, 99) + ":00000002) 00032767 " },
        { 3, Graph(50, 0, 0) + ":00000003) 00000000 " } } },
    { "minimum 100, maximum 101", HundredAndHundredOne,
      "big_graph:i:Retreive_data lowval:     100, highval:     101 ",
      { { 1, Graph(99, 0, 0) + ":00000001) 00000101 " },
        { 2, Graph(99, 0, 0) + ":00000002) 00000100 " } } },
};

TEST_F(DumpTest, WholeFileReadsAsTheFormat)
{
    for (size_t c = 0; c < sizeof(kFullDumps) / sizeof(kFullDumps[0]); ++c) {
        const FullDumpCase &d = kFullDumps[c];
        Prepare();
        d.prepare();

        DumpUnaggregated();

        EXPECT_EQ(fakeQelvix.rawA.size(), rawCount) << "case " << c;
        std::map<uint32_t, std::string> kept;
        for (const auto &line : d.lines)
            kept[line.first + 3] = "";
        EXPECT_TRUE(WholeFileAsRead(d.line3, kept)) << "case " << c << ": " << d.what;
        for (const auto &line : d.lines)
            EXPECT_EQ(line.second, kept[line.first + 3])
                << "case " << c << ": " << d.what << ", sample " << line.first;
        EXPECT_TRUE(DeleteFileA(DUMP_FILE_NAME));
    }
}

}  // namespace
