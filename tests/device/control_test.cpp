/*
 * Checks how the device functions turn the global settings and state into driver calls. The fake
 * driver writes each call it receives as text into fakeQelvix.log, and the tests compare those
 * lines, and often the globals left behind, with what they expect. ThresholdToAdc is tested on its
 * own first; the fixtures then cover opening, starting, releasing and stopping a unit. The globals
 * outlive a test, so SetUp puts back a known state, and loops that read the log or depend on a
 * cleared handle reset these themselves for each case.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "probe_window.h"
#include "support/fake_qelvix.h"

namespace {

// Must not be 0, which stands for no open unit. The expected call texts spell the handle out as 7,
// so a change here means changing those strings too.
const int16_t kHandle = 7;

// ---------------------------------------------------------------- ThresholdToAdc

struct ThresholdCase {
    int16_t thresholdMv;
    int16_t range;
    int16_t expected;
};

// The expected value is threshold * 32767 / full scale in millivolts, cut toward zero and held to
// -32767..32767. For 10 mV on the 20 mV range that is 16383.5, so 16383; for 999 mV on the 1000 mV
// range it is 32734.2, so 32734. The lower limit is -32767 and not -32768, which keeps both signs
// symmetrical.
const ThresholdCase kThresholdCases[] = {
    // 20 mV range: half scale, full scale and beyond, both signs.
    {10, 1, 16383},
    {-10, 1, -16383},
    {20, 1, 32767},
    {21, 1, 32767},
    {-20, 1, -32767},
    {-21, 1, -32767},
    {0, 1, 0},
    // 1000 mV range: truncated toward zero, not rounded or floored.
    {1, 6, 32},
    {-1, 6, -32},
    {999, 6, 32734},
    // 10 mV entry, reached through a disabled trigger channel.
    {5, 0, 16383},
    {10, 0, 32767},
    {11, 0, 32767},
    {-11, 0, -32767},
    // 20 V range, the far end of the table, and the extreme thresholds.
    {10000, 10, 16383},
    {20000, 10, 32767},
    {32767, 10, 32767},
    {-32768, 10, -32767},
    {-32768, 1, -32767},
    // Codes outside the table scale against its nearest end.
    {10, 11, 16},
    {20000, 11, 32767},
    {-10000, 32767, -16383},
    {5, -1, 16383},
    {-10, -1, -32767},
    {5, -32768, 16383},
};

TEST(ThresholdToAdc, ConvertsMillivoltsAgainstTheRange)
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
    // failing rows, each with its index and inputs.
    for (size_t i = 0; i < sizeof(kThresholdCases) / sizeof(kThresholdCases[0]); ++i) {
        const ThresholdCase &c = kThresholdCases[i];
        EXPECT_EQ(c.expected, ThresholdToAdc(c.thresholdMv, c.range))
            << "case " << i << ": " << c.thresholdMv << " mV, range " << c.range;
    }
}

TEST(ThresholdToAdc, EveryRangeCodeHasItsFullScale)
{
    // A second copy of the table in millivolts, kept apart from voltageRange so that a changed or
    // misplaced entry there shows up as a difference.
    const int16_t fullScaleMv[11] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    for (int16_t range = 0; range < 11; ++range) {
        int16_t f = fullScaleMv[range];
        EXPECT_FLOAT_EQ((float)f, voltageRange[range]) << "range " << range;
        EXPECT_EQ(32767, ThresholdToAdc(f, range)) << "range " << range;
        EXPECT_EQ(-32767, ThresholdToAdc((int16_t)-f, range)) << "range " << range;
        // One millivolt past full scale must clamp: on the 10 mV range, 11 mV would scale to
        // 36043, which does not fit 16 bits. The largest input here, 20001, still fits int16_t.
        EXPECT_EQ(32767, ThresholdToAdc((int16_t)(f + 1), range)) << "range " << range;
        // The full scales are all even, so f / 2 is exactly half and gives 16383.5 before
        // truncation, the same 16383 for each range.
        EXPECT_EQ(16383, ThresholdToAdc((int16_t)(f / 2), range)) << "range " << range;
    }
}

// ---------------------------------------------------------------- fixture

class DeviceControl : public ::testing::Test {
protected:
    // Leaves zeroed settings, an open unit, no run and no window. Tests that need a closed unit, a
    // running capture or a window change these globals afterwards.
    void SetUp() override
    {
        FakeQelvixReset();
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        unitHandle = kHandle;
        streaming = 0;
        hWndMain = NULL;
        // The window's reactions to the runs, as it registers them.
        ListenToRunsForWindow();
    }

    // Clears the handle and the run flag without calling the driver, so code that runs after the
    // test finds no unit to stop or close.
    void TearDown() override
    {
        unitHandle = 0;
        streaming = 0;
        hWndMain = NULL;
    }

    // The settings a file without keys would give.
    static void DefaultSettings()
    {
        // Fills in only the values that differ from zero or matter to the test. The rest, such as
        // a disabled trigger, comes from the memset in SetUp, so this has to run after it.
        SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
        s.Interval = 600;
        s.Units = 0;
        s.NoOfSample = 1000000;
        s.Numerator = 1;
        s.Denominator = 1000;
        s.AutoStop = 0;
        for (int n = 0; n < 4; ++n) {
            AcquisitionSettings.ChannelSettings[n].Enabled = 0;
            AcquisitionSettings.ChannelSettings[n].Range = 0;
            AcquisitionSettings.ChannelSettings[n].Coupling = 1;
        }
        // Set although AutoTrigger stays 0: the expected trigger call ends in 0, which shows that
        // the time is not passed on while auto trigger is off.
        AcquisitionSettings.TriggerSettings.AutoTriggerTime = 1000;
    }

    // Picks out the calls whose text begins with the prefix, in the order they were made. A test
    // can then check one driver function without depending on what else was called.
    static std::vector<std::string> CallsNamed(const char *prefix)
    {
        std::vector<std::string> calls;
        for (const std::string &line : fakeQelvix.log)
            if (line.compare(0, strlen(prefix), prefix) == 0)
                calls.push_back(line);
        return calls;
    }
};

// ---------------------------------------------------------------- OpenUnit

TEST_F(DeviceControl, OpenUnitStoresTheDriversHandle)
{
    // A positive, a negative and a zero answer: OpenUnit stores whatever the driver returns and
    // leaves its meaning to the callers.
    const int16_t results[] = {5, -3, 0};
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        FakeQelvixReset();
        // Without this the second case would find handle 5 from the first, and OpenUnit calls
        // nothing while a unit is open.
        unitHandle = 0;
        fakeQelvix.openResult = results[i];
        OpenUnit();
        EXPECT_EQ(std::vector<std::string>{"qelvix_open_unit()"}, fakeQelvix.log) << "case " << i;
        EXPECT_EQ(results[i], unitHandle) << "case " << i;
    }
}

TEST_F(DeviceControl, OpenUnitWithAUnitOpenCallsNothing)
{
    unitHandle = 4;
    fakeQelvix.openResult = 9;
    OpenUnit();
    EXPECT_TRUE(fakeQelvix.log.empty());
    EXPECT_EQ(4, unitHandle);
}

TEST_F(DeviceControl, OpenUnitTriesAgainAfterAFailedOpen)
{
    unitHandle = 0;
    fakeQelvix.openResult = 0;
    OpenUnit();
    fakeQelvix.openResult = 3;
    OpenUnit();
    // The log is not reset between the two calls, so two entries prove that a stored 0 counts as
    // no unit and the driver was asked again.
    EXPECT_EQ(2u, fakeQelvix.log.size());
    EXPECT_EQ(3, unitHandle);
}

// ---------------------------------------------------------------- StartStreaming

TEST_F(DeviceControl, StartStreamingWithDefaultSettingsMakesTheseCallsInOrder)
{
    // With these settings the channel calls read handle, channel, enabled, coupling, range:
    // coupling 1 lands before range 0, although the settings are assigned in another order.
    DefaultSettings();
    StartStreaming();
    const std::vector<std::string> expected = {
        "qelvix_set_channel(7, 0, 0, 1, 0)",
        "qelvix_set_channel(7, 1, 0, 1, 0)",
        "qelvix_set_channel(7, 2, 0, 1, 0)",
        "qelvix_set_channel(7, 3, 0, 1, 0)",
        "qelvix_set_ets(7, 0, 0, 0)",
        "qelvix_set_trigger(7, 5, 0, 0, 0, 0)",
        "qelvix_run_streaming_ns(7, 600, 0, 1000000, 0, 1000, 18349)",
    };
    EXPECT_EQ(expected, fakeQelvix.log);
}

struct ChannelCase {
    int16_t enabled;
    int32_t range;
    int16_t coupling;
};

TEST_F(DeviceControl, StartStreamingSetsEveryChannelInOrderEnabledOrNot)
{
    // The rows differ from each other so that swapped channels or arguments would show. 65536 + 10
    // arrives as 10, and -1 keeps its sign; the range is passed on unchecked even for a disabled
    // channel.
    const ChannelCase channels[4] = {
        {1, 3, 0},
        {0, 0, 1},
        {1, 65536 + 10, 1},  // only the low 16 bits reach the driver
        {0, -1, 0},
    };
    for (int n = 0; n < 4; ++n) {
        AcquisitionSettings.ChannelSettings[n].Enabled = channels[n].enabled;
        AcquisitionSettings.ChannelSettings[n].Range = channels[n].range;
        AcquisitionSettings.ChannelSettings[n].Coupling = channels[n].coupling;
    }
    StartStreaming();
    const std::vector<std::string> expected = {
        "qelvix_set_channel(7, 0, 1, 0, 3)",
        "qelvix_set_channel(7, 1, 0, 1, 0)",
        "qelvix_set_channel(7, 2, 1, 1, 10)",
        "qelvix_set_channel(7, 3, 0, 0, -1)",
    };
    EXPECT_EQ(expected, CallsNamed("qelvix_set_channel"));
    // The channels come first, then ETS off, then the trigger, then the run.
    ASSERT_EQ(7u, fakeQelvix.log.size());
    // Entries 0 to 3 are the channel calls, so ETS is entry 4. The size is asserted beforehand
    // because a shorter log would make these indexes invalid.
    EXPECT_EQ("qelvix_set_ets(7, 0, 0, 0)", fakeQelvix.log[4]);
    EXPECT_EQ(0u, fakeQelvix.log[5].find("qelvix_set_trigger("));
    EXPECT_EQ(0u, fakeQelvix.log[6].find("qelvix_run_streaming_ns("));
}

struct TriggerCase {
    int16_t enabled;
    // Compared with the channel numbers at its full 32 bits. 65536 cut to 16 bits would be 0 and
    // arm channel A, but the expected source is 5, no trigger.
    int32_t channel;
    // Only the low 16 bits reach the driver: 65537 arrives as 1.
    int32_t direction;
    int16_t threshold;
    int16_t delay;
    int16_t autoTrigger;
    // Passed as its low 16 bits when AutoTrigger is set, otherwise as 0: 70000 - 65536 gives the
    // 4464 in the expected call, and -1 stays -1.
    int32_t autoTriggerTime;
    const char *expected;
};

// Channel ranges for these cases: A 20 mV, B off, C 1 V, D off.
const TriggerCase kTriggerCases[] = {
    // Off: source 5 and threshold 0, stored direction and delay passed on.
    {0, 2, 1, 500, 20, 0, 1000, "qelvix_set_trigger(7, 5, 0, 1, 20, 0)"},
    // The auto-trigger time follows AutoTrigger alone.
    {0, -1, 0, 0, 0, 1, 1000, "qelvix_set_trigger(7, 5, 0, 0, 0, 1000)"},
    {1, 0, 0, 10, 0, 0, 1000, "qelvix_set_trigger(7, 0, 16383, 0, 0, 0)"},
    {1, 0, 1, -21, 30, 1, 250, "qelvix_set_trigger(7, 0, -32767, 1, 30, 250)"},
    {1, 2, 1, -1, 50, 1, 70000, "qelvix_set_trigger(7, 2, -32, 1, 50, 4464)"},
    {1, 2, 0, 1, -10, 1, -1, "qelvix_set_trigger(7, 2, 32, 0, -10, -1)"},
    // A disabled source channel (range 0) scales against 10 mV.
    {1, 3, 0, 5, 0, 0, 0, "qelvix_set_trigger(7, 3, 16383, 0, 0, 0)"},
    {1, 1, 65537, 10, 0, 0, 0, "qelvix_set_trigger(7, 1, 32767, 1, 0, 0)"},
    // A source outside A to D arms no trigger.
    {1, 4, 1, 10, 25, 0, 0, "qelvix_set_trigger(7, 5, 0, 1, 25, 0)"},
    {1, -1, 0, 10, 0, 1, 500, "qelvix_set_trigger(7, 5, 0, 0, 0, 500)"},
    {1, 65536, 0, 10, 0, 0, 0, "qelvix_set_trigger(7, 5, 0, 0, 0, 0)"},
};

TEST_F(DeviceControl, StartStreamingArmsTheTriggerFromItsSettings)
{
    for (size_t i = 0; i < sizeof(kTriggerCases) / sizeof(kTriggerCases[0]); ++i) {
        const TriggerCase &c = kTriggerCases[i];
        FakeQelvixReset();
        // Channels B and D must be back at range 0, since the cases that trigger on them expect
        // scaling against 10 mV: 5 mV gives 16383 and 10 mV gives 32767.
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        // Range codes 1 and 6 select 20 mV and 1000 mV. This is why 10 mV on A becomes 16383 while
        // 1 mV on C becomes 32.
        AcquisitionSettings.ChannelSettings[0] = {1, 1, 1};
        AcquisitionSettings.ChannelSettings[2] = {1, 6, 0};
        TRIGGER_SETTINGS &t = AcquisitionSettings.TriggerSettings;
        t.Enabled = c.enabled;
        t.Channel = c.channel;
        t.Direction = c.direction;
        t.Threshold = c.threshold;
        t.Delay = c.delay;
        t.AutoTrigger = c.autoTrigger;
        t.AutoTriggerTime = c.autoTriggerTime;
        StartStreaming();
        EXPECT_EQ(std::vector<std::string>{c.expected}, CallsNamed("qelvix_set_trigger"))
            << "case " << i;
    }
}

// The fields reach the driver unaltered. Interval, sample count and denominator are unsigned, so
// 4294967295 must not appear as -1, whereas autoStop is signed and its -1 must stay.
struct RunCase {
    uint32_t interval;
    int32_t units;
    uint32_t noOfSample;
    int16_t autoStop;
    uint32_t denominator;
    const char *expected;
};

const RunCase kRunCases[] = {
    {600, 0, 1000000, 0, 1000, "qelvix_run_streaming_ns(7, 600, 0, 1000000, 0, 1000, 18349)"},
    {250, 3, 5000000, 1, 64, "qelvix_run_streaming_ns(7, 250, 3, 5000000, 1, 64, 18349)"},
    {1, 5, 0, -1, 1, "qelvix_run_streaming_ns(7, 1, 5, 0, -1, 1, 18349)"},
    {4294967295u, 4, 4294967295u, 0, 4294967295u,
     "qelvix_run_streaming_ns(7, 4294967295, 4, 4294967295, 0, 4294967295, 18349)"},
    {100, 2, 1000, 0, 0, "qelvix_run_streaming_ns(7, 100, 2, 1000, 0, 0, 18349)"},
};

TEST_F(DeviceControl, StartStreamingRunsWithTheSampleSettings)
{
    for (size_t i = 0; i < sizeof(kRunCases) / sizeof(kRunCases[0]); ++i) {
        const RunCase &c = kRunCases[i];
        FakeQelvixReset();
        // The settings are not cleared between cases, because each row sets all the fields that
        // show up in the run call.
        SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
        s.Interval = c.interval;
        s.Units = c.units;
        s.NoOfSample = c.noOfSample;
        s.AutoStop = c.autoStop;
        s.Denominator = c.denominator;
        s.Numerator = 12345;  // plays no part in a run
        StartStreaming();
        EXPECT_EQ(std::vector<std::string>{c.expected}, CallsNamed("qelvix_run_streaming_ns"))
            << "case " << i;
        // A double holds every 32-bit value exactly, so equality can be tested without a tolerance
        // even for 4294967295. A denominator of 0 is stored as 0 too.
        EXPECT_EQ((double)c.denominator, samplesPerAggregate) << "case " << i;
    }
}

TEST_F(DeviceControl, StartStreamingReturnsTheRunResult)
{
    // 300 would be lost in 8 bits, and -32768 shows that the sign survives the widening to int.
    const int16_t results[] = {1, 0, -3, 300, -32768};
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        fakeQelvix.runResult = results[i];
        // The run is started again with no stop in between, so StartStreaming must ask the driver
        // each time and not refuse because an earlier start succeeded.
        EXPECT_EQ((int)results[i], StartStreaming()) << "case " << i;
    }
}

TEST_F(DeviceControl, StartStreamingResetsTheRunButNotTheDisplayWindow)
{
    DefaultSettings();
    // Every value from here on differs from what a start leaves behind, so a variable the reset
    // skips is noticed.
    autoStopReached = 1;
    startTimeOffset = 123.5;
    samplesTaken = 99;
    displayCount = 1000;
    overflow = 2;
    rawCount = 77;
    rawCountShown = true;
    samplesPerAggregate = 3.5;
    displayBuffers[0][0] = 1111;
    // The first value of the first buffer and the last of the last one stand for the whole display
    // window. A start sets displayCount to 0, which makes the old points invalid without wiping
    // them.
    displayBuffers[7][999] = -2222;
    fakeQelvix.runResult = 0;  // the reset happens whether the run starts or not

    StartStreaming();

    EXPECT_EQ(0, autoStopReached);
    EXPECT_EQ(0.0, startTimeOffset);
    EXPECT_EQ(0u, samplesTaken);
    EXPECT_EQ(0u, displayCount);
    EXPECT_EQ(0, overflow);
    EXPECT_EQ(0u, rawCount);
    EXPECT_FALSE(rawCountShown);
    // Not cleared like the others but taken from the Denominator of the default settings.
    EXPECT_EQ(1000.0, samplesPerAggregate);
    EXPECT_EQ(1111, displayBuffers[0][0]);
    EXPECT_EQ(-2222, displayBuffers[7][999]);
}

// ---------------------------------------------------------------- release

struct ReleaseCase {
    int16_t handle;
    // Tested for nonzero only: -5 counts as running just as 1 does.
    int32_t streaming;
    std::vector<std::string> expected;
};

TEST_F(DeviceControl, ReleaseUnitOnExitStopsClosesAndForgetsTheUnit)
{
    // The stop must come before the close, which needs a handle that is still open. A negative
    // handle is a unit like any other; only 0 means none, and then no call is made.
    const ReleaseCase cases[] = {
        {7, 1, {"qelvix_stop(7)", "qelvix_close_unit(7)"}},
        {7, 0, {"qelvix_close_unit(7)"}},
        {-2, -5, {"qelvix_stop(-2)", "qelvix_close_unit(-2)"}},
        {0, 1, {}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        FakeQelvixReset();
        unitHandle = cases[i].handle;
        streaming = cases[i].streaming;
        ReleaseUnitOnExit();
        EXPECT_EQ(cases[i].expected, fakeQelvix.log) << "case " << i;
        EXPECT_EQ(0, unitHandle) << "case " << i;
        // With a unit the run flag is cleared. Without one the function leaves it alone, so the
        // last case still finds 1.
        EXPECT_EQ(cases[i].handle ? 0 : cases[i].streaming, streaming) << "case " << i;
    }
}

// Makes the same driver calls as ReleaseUnitOnExit but leaves the handle and the run flag set, so
// callers cannot tell from these globals that the unit was closed.
TEST_F(DeviceControl, ReleaseUnitOnDestroyStopsAndClosesButKeepsTheState)
{
    const ReleaseCase cases[] = {
        {7, 1, {"qelvix_stop(7)", "qelvix_close_unit(7)"}},
        {7, 0, {"qelvix_close_unit(7)"}},
        {0, 1, {}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        FakeQelvixReset();
        unitHandle = cases[i].handle;
        streaming = cases[i].streaming;
        ReleaseUnitOnDestroy();
        EXPECT_EQ(cases[i].expected, fakeQelvix.log) << "case " << i;
        EXPECT_EQ(cases[i].handle, unitHandle) << "case " << i;
        EXPECT_EQ(cases[i].streaming, streaming) << "case " << i;
    }
}

// ---------------------------------------------------------------- StopStreaming

// Stop writes the dump into the working directory, so these run in a
// directory of their own that is removed afterwards.
class StopStreamingTest : public DeviceControl {
protected:
    void SetUp() override
    {
        // Has to come first: the base sets hWndMain to NULL and would otherwise drop the probe
        // window assigned at the end.
        DeviceControl::SetUp();
        // Read before the directory changes, because TearDown needs the old one to go back to.
        GetCurrentDirectoryA(sizeof(oldDirectory), oldDirectory);
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps test processes running at the same time out of each other's
        // directory. GetTempPathA ends its path with a backslash, so none is added.
        snprintf(directory, sizeof(directory), "%svestrel-stop-%lu", temp, GetCurrentProcessId());
        // The result is ignored because a directory left by an earlier run will do as well; the
        // assertion on entering it is what decides.
        CreateDirectoryA(directory, NULL);
        ASSERT_TRUE(SetCurrentDirectoryA(directory));
        AcquisitionSettings.SampleSettings.NoOfSample = 1000;
        probe = CreateProbeWindow();
        hWndMain = probe;
    }

    void TearDown() override
    {
        DestroyProbeWindow(probe);
        // The name may belong to a file or, in the test that blocks the dump, to a folder. Each of
        // these two calls fails harmlessly on the other kind.
        DeleteFileA("streamingdump.txt");
        RemoveDirectoryA("streamingdump.txt");
        // Windows does not remove a directory that is a process's current one, so the test has to
        // leave it first. It must also be empty by then.
        SetCurrentDirectoryA(oldDirectory);
        RemoveDirectoryA(directory);
        DeviceControl::TearDown();
    }

    static bool DumpFileExists()
    {
        // True for a folder of that name as well, since only the attributes are asked for.
        return GetFileAttributesA("streamingdump.txt") != INVALID_FILE_ATTRIBUTES;
    }

    char oldDirectory[MAX_PATH] = {};
    char directory[MAX_PATH] = {};
    // TearDown also runs when an assertion in SetUp fails, and the window may not have been
    // created by then.
    HWND probe = NULL;
};

// Once data flows, what the unit has ready is fetched before it is told to
// stop and what it made meanwhile after it, so the plot ends where the
// capture does; then the dump, and the capture's length for the plot's time
// base, with the unit still open.
TEST_F(StopStreamingTest, StopsTheRunDumpsItThenRepaintsWithErasing)
{
    // A folder in the dump file's place: the dump still fetches the run
    // from the driver but cannot write its 610 MB file.
    ASSERT_TRUE(CreateDirectoryA("streamingdump.txt", NULL));
    // With dataReady 0 the stop stands alone in the log; with 1 it has a fetch on either side.
    for (int32_t ready = 0; ready <= 1; ++ready) {
        FakeQelvixReset();
        // The unit has the run ready for the dump: one request (an empty
        // answer would be asked again).
        fakeQelvix.rawA.assign(1000, 1);
        streaming = 1;
        dataReady = ready;
        std::vector<std::string> stop;
        if (ready)
            stop.push_back("qelvix_get_streaming_last_values(7, ptr)");
        stop.push_back("qelvix_stop(7)");
        if (ready)
            stop.push_back("qelvix_get_streaming_last_values(7, ptr)");
        // The index of the first dump request: 1 without the fetches, 3 with them. The calls
        // before it must match exactly, while those after it are checked only by name.
        const size_t dump = stop.size();

        StopStreaming();

        ASSERT_LE(dump + 1, fakeQelvix.log.size()) << "dataReady " << ready;
        EXPECT_EQ(stop, std::vector<std::string>(fakeQelvix.log.begin(), fakeQelvix.log.begin() + dump));
        EXPECT_EQ(0u, fakeQelvix.log[dump].find("qelvix_get_streaming_values_no_aggregation(7, "))
            << fakeQelvix.log[dump];
        // Whatever else is asked (the capture's length), with aggregation,
        // of the unit still open.
        for (size_t k = dump + 1; k < fakeQelvix.log.size(); ++k)
            EXPECT_EQ(0u, fakeQelvix.log[k].find("qelvix_get_streaming_values(7, ")) << fakeQelvix.log[k];
        EXPECT_EQ(0, streaming);
        EXPECT_EQ(7, unitHandle);
        EXPECT_TRUE(ProbeNeedsPaint(probe));
        EXPECT_TRUE(ProbePaintErased(probe));
        // Clears the pending repaint, so that the second pass sees the one its own StopStreaming
        // causes and not a leftover from the first.
        ValidateRect(probe, NULL);
    }
}

TEST_F(StopStreamingTest, WithoutARunOrUnitDoesNothing)
{
    // Both a handle and a run are needed. With a run flag but no unit the flag stays 1, as the
    // check on streaming below expects.
    const struct { int16_t handle; int32_t streaming; } cases[] = {{7, 0}, {0, 1}, {0, 0}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        FakeQelvixReset();
        unitHandle = cases[i].handle;
        streaming = cases[i].streaming;
        StopStreaming();
        EXPECT_TRUE(fakeQelvix.log.empty()) << "case " << i;
        EXPECT_EQ(cases[i].streaming, streaming) << "case " << i;
        EXPECT_FALSE(DumpFileExists()) << "case " << i;
        EXPECT_FALSE(ProbeNeedsPaint(probe)) << "case " << i;
    }
}

}  // namespace
