// vestrel.exe loads QELVIX.dll itself and reaches it through eleven
// forwards. Here the program's own streaming, retrieval and release code
// runs through those forwards into the simulated unit (found beside the
// test, as vestrel.exe finds it): every call must arrive with the same
// arguments in the same order, and the samples must come back whole.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/listeners.h"
#include "device/driver_loader.h"
#include "device/streaming.h"
#include "qelvix_sim.h"
#include "retrieval/retrieval.h"

namespace {

// The simulated unit's own controls, from the library the loader loaded:
// the test links no import library, so these come by name too.
struct SimControls {
    decltype(&qelvix_sim_reset) reset;
    decltype(&qelvix_sim_use_manual_clock) useManualClock;
    decltype(&qelvix_sim_advance_samples) advanceSamples;
    decltype(&qelvix_sim_set_source) setSource;
    decltype(&qelvix_sim_log_count) logCount;
    decltype(&qelvix_sim_log_entry) logEntry;
    decltype(&qelvix_sim_log_clear) logClear;
};

template <typename F>
void Find(HMODULE library, const char *name, F *function)
{
    *function = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, name)));
    ASSERT_NE(nullptr, *function) << name;
}

// What the counter source gives at sample k of a run.
int16_t CounterAt(uint64_t k)
{
    return (int16_t)((int64_t)((k + 32767) % 65535) - 32767);
}

class DriverForwards : public ::testing::Test {
protected:
    void SetUp() override
    {
        char message[DRIVER_MESSAGE_SIZE] = "";
        ASSERT_TRUE(LoadDriver(message, sizeof(message))) << message;
        HMODULE library = GetModuleHandleA(DRIVER_FILE_NAME);
        ASSERT_NE(nullptr, library);
        Find(library, "qelvix_sim_reset", &sim.reset);
        Find(library, "qelvix_sim_use_manual_clock", &sim.useManualClock);
        Find(library, "qelvix_sim_advance_samples", &sim.advanceSamples);
        Find(library, "qelvix_sim_set_source", &sim.setSource);
        Find(library, "qelvix_sim_log_count", &sim.logCount);
        Find(library, "qelvix_sim_log_entry", &sim.logEntry);
        Find(library, "qelvix_sim_log_clear", &sim.logClear);

        sim.reset();
        sim.useManualClock(1);
        QelvixSimSource counter = {};
        counter.kind = QELVIX_SIM_COUNTER;
        for (int16_t c = 0; c < CHANNEL_COUNT; ++c)
            sim.setSource(c, &counter);
        sim.logClear();

        // Somewhere for the callback's invalidation and posted commands.
        hWndMain = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        unitHandle = 0;
        streaming = 0;
        dataReady = 0;
        runSettingsSet = 0;
        // The window's reactions to the runs, as it registers them.
        ListenToRunsForWindow();
    }

    void TearDown() override
    {
        if (sim.reset)
            sim.reset();
        DestroyWindow(hWndMain);
        hWndMain = NULL;
    }

    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < sim.logCount(); ++i)
            lines.push_back(sim.logEntry(i));
        return lines;
    }

    SimControls sim = {};
};

TEST_F(DriverForwards, ProgramCallsArriveUnchangedAndSamplesComeBackWhole)
{
    // Every argument a value of its own, so a swapped or cut one shows.
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    const int16_t enabled[CHANNEL_COUNT] = {1, 1, 0, 1};
    const int32_t range[CHANNEL_COUNT] = {6, 7, 3, 8};
    const int16_t coupling[CHANNEL_COUNT] = {1, 0, 1, 1};
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        AcquisitionSettings.ChannelSettings[c].Enabled = enabled[c];
        AcquisitionSettings.ChannelSettings[c].Range = range[c];
        AcquisitionSettings.ChannelSettings[c].Coupling = coupling[c];
    }
    AcquisitionSettings.TriggerSettings.Direction = 1;
    AcquisitionSettings.TriggerSettings.AutoTrigger = 1;
    AcquisitionSettings.TriggerSettings.AutoTriggerTime = 2500;
    AcquisitionSettings.SampleSettings.Interval = 3;
    AcquisitionSettings.SampleSettings.Units = UNITS_US;
    AcquisitionSettings.SampleSettings.NoOfSample = 40000;
    AcquisitionSettings.SampleSettings.Denominator = 10;

    OpenUnit();
    ASSERT_EQ(1, unitHandle);
    streaming = StartStreaming();
    ASSERT_NE(0, streaming);
    ASSERT_NE(0, sim.advanceSamples(250));
    PollStreaming();  // sees readiness
    ASSERT_NE(0, dataReady);
    PollStreaming();  // fetches: 25 points of 10 samples each

    // Through the callback: point p holds samples 10p to 10p + 9.
    ASSERT_EQ(25u, displayCount);
    for (uint32_t p = 0; p < displayCount; ++p) {
        EXPECT_EQ(CounterAt(10 * p + 9), displayBuffers[0][p]) << "A max, point " << p;
        EXPECT_EQ(CounterAt(10 * p), displayBuffers[1][p]) << "A min, point " << p;
        EXPECT_EQ(CounterAt(10 * p + 9), displayBuffers[6][p]) << "D max, point " << p;
    }

    streaming = 0;
    qelvix_stop(unitHandle);
    memset(displayBuffers, 0, sizeof(displayBuffers));
    int32_t triggerIndex = -1;
    int16_t triggeredFlag = -1;
    // Through qelvix_get_streaming_values: the whole capture again.
    ASSERT_EQ(25, ResetDisplayData(&displayBuffers[0][0], &triggerIndex, &triggeredFlag));
    for (int p = 0; p < 25; ++p) {
        EXPECT_EQ(CounterAt(10 * p + 9), displayBuffers[2][p]) << "B max, point " << p;
        EXPECT_EQ(CounterAt(10 * p), displayBuffers[3][p]) << "B min, point " << p;
    }

    // Through qelvix_get_streaming_values_no_aggregation: sample for sample.
    int16_t a[300], b[300];
    double start = 0.0;
    int16_t overflowFlags = -1;
    ASSERT_EQ(250u, qelvix_get_streaming_values_no_aggregation(
                        unitHandle, &start, a, b, NULL, NULL, &overflowFlags, &triggerIndex,
                        &triggeredFlag, 300));
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(CounterAt(i), a[i]) << "A sample " << i;
        EXPECT_EQ(CounterAt(i), b[i]) << "B sample " << i;
    }
    ReleaseUnitOnExit();

    const std::vector<std::string> expected = {
        "qelvix_open_unit()",
        "qelvix_set_channel(1, 0, 1, 1, 6)",
        "qelvix_set_channel(1, 1, 1, 0, 7)",
        "qelvix_set_channel(1, 2, 0, 1, 3)",
        "qelvix_set_channel(1, 3, 1, 1, 8)",
        "qelvix_set_ets(1, 0, 0, 0)",
        "qelvix_set_trigger(1, 5, 0, 1, 0, 2500)",
        "qelvix_run_streaming_ns(1, 3, 3, 40000, 0, 10, 18349)",
        "qelvix_ready(1)",
        "qelvix_get_streaming_last_values(1, ptr)",
        "qelvix_stop(1)",
        "qelvix_get_streaming_values(1, 0, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, "
        "1000, 10)",
        "qelvix_get_streaming_values_no_aggregation(1, 0, ptr, ptr, null, null, ptr, ptr, ptr, 300)",
        "qelvix_close_unit(1)",
    };
    EXPECT_EQ(expected, Log());
}

}  // namespace
