#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "resources/resource.h"
#include "probe_window.h"
#include "support/fake_qelvix.h"

namespace {

const int16_t kHandle = 7;

// Old contents of the display window: distinct per buffer and position.
int16_t OldValue(int k, int i)
{
    return (int16_t)(10000 + 1000 * k + i % 1000);
}

// Values of a delivery: distinct per buffer and index, and never equal to
// an old value.
int16_t NewValue(int k, uint32_t i)
{
    return (int16_t)(-1 - 2000 * k - (int)(i % 2000));
}

class Streaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeQelvixReset();
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        unitHandle = kHandle;
        streaming = 1;
        dataReady = 1;
        autoStopReached = 0;
        samplesTaken = 0;
        overflow = 0;
        triggered = 0;
        triggerAt = 0;
        FillWindow(0);
        probe = CreateProbeWindow();
        hWndMain = probe;
        // The window's reactions to the runs, as it registers them.
        ListenToRunsForWindow();
    }

    void TearDown() override
    {
        DestroyProbeWindow(probe);
        hWndMain = NULL;
        unitHandle = 0;
        streaming = 0;
    }

    static void EnableChannels(const char *channels)
    {
        for (const char *c = channels; *c; ++c)
            AcquisitionSettings.ChannelSettings[*c - 'A'].Enabled = 1;
    }

    // Every buffer holds old values; the first `count` points are valid.
    static void FillWindow(uint32_t count)
    {
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < 1000; ++i)
                displayBuffers[k][i] = OldValue(k, i);
        displayCount = count;
    }

    // A delivery of n values in every one of the eight arrays.
    struct Delivery {
        std::vector<int16_t> arrays[8];
        int16_t *pointers[8];

        explicit Delivery(uint32_t n)
        {
            for (int k = 0; k < 8; ++k) {
                arrays[k].resize(n ? n : 1);
                for (uint32_t i = 0; i < n; ++i)
                    arrays[k][i] = NewValue(k, i);
                pointers[k] = arrays[k].data();
            }
        }
    };

    static void Deliver(uint32_t n, int16_t triggerFlag = 0, int32_t triggeredAt = 0,
                        int16_t overflowFlags = 0, int16_t autoStopFlag = 0)
    {
        Delivery d(n);
        OverviewCallback(d.pointers, overflowFlags, triggeredAt, triggerFlag, autoStopFlag, n);
    }

    // Expects display positions [from, from + count) of buffer k to hold the
    // old points starting at oldFrom.
    static void ExpectOld(int k, int from, int count, int oldFrom, const char *what)
    {
        for (int i = 0; i < count; ++i)
            if (displayBuffers[k][from + i] != OldValue(k, oldFrom + i)) {
                ADD_FAILURE() << what << ": buffer " << k << " position " << from + i
                              << " holds " << displayBuffers[k][from + i]
                              << ", expected old point " << oldFrom + i;
                return;
            }
    }

    // Expects positions [from, from + count) of buffer k to hold the new
    // values starting at index newFrom of the delivery.
    static void ExpectNew(int k, int from, int count, uint32_t newFrom, const char *what)
    {
        for (int i = 0; i < count; ++i)
            if (displayBuffers[k][from + i] != NewValue(k, newFrom + i)) {
                ADD_FAILURE() << what << ": buffer " << k << " position " << from + i
                              << " holds " << displayBuffers[k][from + i]
                              << ", expected new value " << newFrom + i;
                return;
            }
    }

    bool StopPosted()
    {
        MSG msg;
        bool posted = false;
        while (PeekMessageA(&msg, probe, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (msg.wParam == IDM_STOP && msg.lParam == 0)
                posted = true;
        return posted;
    }

    HWND probe = NULL;
};

// ---------------------------------------------------------------- worked examples

TEST_F(Streaming, DeliveryIntoAlmostFullWindowScrollsByTheOverhang)
{
    EnableChannels("A");
    FillWindow(998);
    samplesTaken = 40;

    Deliver(5);

    EXPECT_EQ(45u, samplesTaken);
    EXPECT_EQ(1000u, displayCount);
    for (int k = 0; k < 2; ++k) {
        ExpectOld(k, 0, 995, 3, "old points 3 to 997 moved to 0 to 994");
        ExpectNew(k, 995, 5, 0, "new values at 995 to 999");
    }
    EXPECT_TRUE(ProbeNeedsPaint(probe));
    EXPECT_TRUE(ProbePaintErased(probe));
}

TEST_F(Streaming, TriggeredDeliveryCountsFromTheTriggerAndMarksIt)
{
    EnableChannels("A");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    FillWindow(998);

    Deliver(5, 1, 2);

    EXPECT_EQ(3u, samplesTaken);
    EXPECT_EQ(997, triggerAt);
    EXPECT_EQ(1, triggered);
    ExpectOld(0, 0, 995, 3, "scrolled as without a trigger");
    ExpectNew(0, 995, 5, 0, "new values");

    // The following delivery scrolls the trigger point with the window.
    Deliver(5);

    EXPECT_EQ(8u, samplesTaken);
    EXPECT_EQ(992, triggerAt);
    EXPECT_EQ(1, triggered);
    ExpectNew(0, 990, 5, 0, "first delivery moved left by 5");
    ExpectNew(0, 995, 5, 0, "second delivery");
}

TEST_F(Streaming, DeliveryIntoAWindowWithRoomMovesNothing)
{
    EnableChannels("A");
    FillWindow(400);

    Deliver(5);

    EXPECT_EQ(405u, displayCount);
    ExpectOld(0, 0, 400, 0, "existing points stay");
    ExpectNew(0, 400, 5, 0, "appended");
    ExpectNew(1, 400, 5, 0, "appended");
    ExpectOld(0, 405, 595, 405, "the rest untouched");
}

TEST_F(Streaming, DeliveryOfExactlyTheFreeRoomFillsTheWindow)
{
    EnableChannels("A");
    FillWindow(998);

    Deliver(2);

    EXPECT_EQ(1000u, displayCount);
    ExpectOld(0, 0, 998, 0, "nothing moves");
    ExpectNew(0, 998, 2, 0, "values at 998 and 999");
}

TEST_F(Streaming, DeliveryOfAThousandReplacesTheFullWindow)
{
    EnableChannels("A");
    FillWindow(1000);

    Deliver(1000);

    EXPECT_EQ(1000u, displayCount);
    EXPECT_EQ(1000u, samplesTaken);
    ExpectNew(0, 0, 1000, 0, "every point replaced");
    ExpectNew(1, 0, 1000, 0, "every point replaced");
}

// The plot ends with the newest value, however much a tick brings.
TEST_F(Streaming, DeliveryBeyondTheWindowCountsAllAndShowsTheNewestThousand)
{
    EnableChannels("A");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    FillWindow(300);

    Deliver(1500, 1, 1200);

    EXPECT_EQ(300u, samplesTaken);
    EXPECT_EQ(1000u, displayCount);
    ExpectNew(0, 0, 1000, 500, "last 1000 values");
    ExpectNew(1, 0, 1000, 500, "last 1000 values");
    EXPECT_EQ(700, triggerAt);

    // The next 1500 values move the trigger 1500 points on.
    Deliver(1500);
    EXPECT_EQ(1800u, samplesTaken);
    EXPECT_EQ(-800, triggerAt);

    // A trigger among the values left out lies left of the window.
    Deliver(1500, 1, 100);
    EXPECT_EQ(-400, triggerAt);
}

TEST_F(Streaming, TriggerInAWindowThatIsNotFull)
{
    EnableChannels("A");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    FillWindow(400);

    Deliver(5, 1, 2);
    EXPECT_EQ(402, triggerAt);
    // No scroll happens while the window fills, so the trigger stays put.
    Deliver(5);
    EXPECT_EQ(402, triggerAt);
}

TEST_F(Streaming, LaterTriggerMovesTheMarkToTheNewPoint)
{
    EnableChannels("A");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    FillWindow(1000);
    triggered = 1;
    triggerAt = 100;
    samplesTaken = 10;

    Deliver(10, 3, 4);

    EXPECT_EQ(994, triggerAt);
    EXPECT_EQ(3, triggered);
    EXPECT_EQ(20u, samplesTaken);  // already triggered: everything counts
}

TEST_F(Streaming, TriggerPositionGoesNegativeAsTheWindowScrolls)
{
    EnableChannels("A");
    FillWindow(1000);
    triggered = 1;
    triggerAt = 2;

    Deliver(5);
    EXPECT_EQ(-3, triggerAt);
    Deliver(100);
    EXPECT_EQ(-103, triggerAt);
    Deliver(1000);
    EXPECT_EQ(-1103, triggerAt);
}

TEST_F(Streaming, UntriggeredWindowKeepsItsTriggerPosition)
{
    EnableChannels("A");
    FillWindow(1000);
    triggered = 0;
    triggerAt = 50;

    Deliver(5);
    EXPECT_EQ(50, triggerAt);
    EXPECT_EQ(0, triggered);
}

// ---------------------------------------------------------------- counting

struct CountCase {
    int16_t triggerEnabled;
    int16_t triggeredBefore;
    int16_t triggerFlag;
    int32_t triggeredAt;
    uint32_t n;
    uint32_t before;
    uint32_t expected;
    int32_t channel = 0;  // trigger source
};

const CountCase kCountCases[] = {
    {0, 0, 0, 0, 5, 0, 5},
    {0, 0, 1, 3, 5, 0, 5},  // trigger off: a reported trigger changes no count
    {1, 1, 0, 0, 5, 10, 15},
    {1, 1, 1, 4, 5, 10, 15},
    {1, 0, 1, 2, 5, 0, 3},
    {1, 0, 1, 0, 5, 0, 5},
    {1, 0, 0, 0, 5, 7, 7},  // before the trigger nothing counts
    {0, 0, 0, 0, 1500, 0, 1500},
    {0, 0, 0, 0, 3, 4294967295u, 2},  // wraps at 32 bits
    // An index outside the delivery is held to it: from before it (after
    // dropped deliveries) all of it counts, from past it nothing.
    {1, 0, 1, -5, 5, 0, 5},
    {1, 0, 1, INT32_MIN, 5, 0, 5},
    {1, 0, 1, 7, 5, 0, 0},
    {1, 0, 1, INT32_MAX, 5, 0, 0},
    // A trigger on a channel that does not exist is no trigger: all counts.
    {1, 0, 0, 0, 5, 0, 5, 4},
    {1, 0, 0, 0, 5, 0, 5, -1},
};

TEST_F(Streaming, SampleCountFollowsTheTriggerRules)
{
    EnableChannels("A");
    for (size_t i = 0; i < sizeof(kCountCases) / sizeof(kCountCases[0]); ++i) {
        const CountCase &c = kCountCases[i];
        FillWindow(0);
        AcquisitionSettings.TriggerSettings.Enabled = c.triggerEnabled;
        AcquisitionSettings.TriggerSettings.Channel = c.channel;
        triggered = c.triggeredBefore;
        samplesTaken = c.before;
        Deliver(c.n, c.triggerFlag, c.triggeredAt);
        EXPECT_EQ(c.expected, samplesTaken) << "case " << i;
    }
}

// ---------------------------------------------------------------- hostile answers

// Trigger indexes near the ends of the int32 range neither overflow as the
// window scrolls nor wrap to the other sign; the next good delivery is
// shown as usual.
struct WildTriggerCase {
    const char *what;
    uint32_t countBefore;
    int16_t triggeredBefore;
    int32_t triggerAtBefore;
    int16_t triggerFlag;
    int32_t triggeredAt;
    int32_t expected;
};

const WildTriggerCase kWildTriggers[] = {
    {"scrolled far left", 1000, 1, INT32_MIN + 2, 0, 0, INT32_MIN},
    {"index near 2^31", 1000, 0, 0, 1, INT32_MAX, INT32_MAX},
    {"index near -2^31", 1000, 0, 0, 1, INT32_MIN, INT32_MIN + 995},
    {"negative index into an empty window", 0, 0, 0, 1, -3, -3},
    {"index past a delivery that fills the window", 998, 0, 0, 1, 1000, 1995},
};

TEST_F(Streaming, WildTriggerIndexesStayInRange)
{
    EnableChannels("A");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    for (const WildTriggerCase &c : kWildTriggers) {
        FillWindow(c.countBefore);
        triggered = c.triggeredBefore;
        triggerAt = c.triggerAtBefore;

        Deliver(5, c.triggerFlag, c.triggeredAt);
        EXPECT_EQ(c.expected, triggerAt) << c.what;

        FillWindow(1000);
        Deliver(5, 1, 2);
        EXPECT_EQ(997, triggerAt) << c.what;
        ExpectNew(0, 995, 5, 0, c.what);
    }
}

// An enabled channel's array that the driver leaves out shows as points
// without data, not as what the window held before; the other arrays and
// the next delivery are shown as usual.
TEST_F(Streaming, MissingArrayShowsNoData)
{
    EnableChannels("AB");
    FillWindow(1000);
    Delivery d(5);
    d.pointers[0] = NULL;
    d.pointers[3] = NULL;
    OverviewCallback(d.pointers, 0, 0, 0, 0, 5);
    for (int k : {0, 3})
        for (int i = 995; i < 1000; ++i)
            EXPECT_EQ(NO_DATA_VALUE, displayBuffers[k][i]) << "buffer " << k << " position " << i;
    ExpectNew(1, 995, 5, 0, "A min");
    ExpectNew(2, 995, 5, 0, "B max");

    OverviewCallback(NULL, 0, 0, 0, 0, 3);
    for (int k = 0; k < 4; ++k)
        for (int i = 997; i < 1000; ++i)
            EXPECT_EQ(NO_DATA_VALUE, displayBuffers[k][i]) << "no arrays: buffer " << k;

    Deliver(5);
    for (int k = 0; k < 4; ++k)
        ExpectNew(k, 995, 5, 0, "next delivery");
    EXPECT_EQ(13u, samplesTaken);
}

TEST_F(Streaming, OverflowKeepsTheFirstReport)
{
    const int16_t sequences[][3] = {
        {1, 2, 0},
        {0, 2, 1},
        {0, 0, 0},
        {-4, 0, 8},
    };
    const int16_t expected[] = {1, 2, 0, -4};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        overflow = 0;
        for (int d = 0; d < 3; ++d)
            Deliver(5, 0, 0, sequences[i][d]);
        EXPECT_EQ(expected[i], overflow) << "case " << i;
    }
}

// ---------------------------------------------------------------- channels

TEST_F(Streaming, DisabledChannelsAreNeitherReadNorTouched)
{
    EnableChannels("AC");
    FillWindow(1000);

    Delivery d(7);
    d.pointers[2] = NULL;  // B and D: reading them would fault
    d.pointers[3] = NULL;
    d.pointers[6] = NULL;
    d.pointers[7] = NULL;
    OverviewCallback(d.pointers, 0, 0, 0, 0, 7);

    for (int k : {0, 1, 4, 5}) {
        ExpectOld(k, 0, 993, 7, "enabled channel scrolled");
        ExpectNew(k, 993, 7, 0, "enabled channel appended");
    }
    for (int k : {2, 3, 6, 7})
        ExpectOld(k, 0, 1000, 0, "disabled channel untouched");
}

TEST_F(Streaming, NoChannelEnabledStillCountsAndRepaints)
{
    FillWindow(990);
    Deliver(20);
    EXPECT_EQ(20u, samplesTaken);
    EXPECT_EQ(1000u, displayCount);
    for (int k = 0; k < 8; ++k)
        ExpectOld(k, 0, 1000, 0, "no channel enabled");
    EXPECT_TRUE(ProbeNeedsPaint(probe));
}

// ---------------------------------------------------------------- empty and auto stop

TEST_F(Streaming, EmptyDeliveryChangesOnlyTheAutoStopFlag)
{
    EnableChannels("ABCD");
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    FillWindow(500);
    samplesTaken = 12;

    Deliver(0, 1, 0, 3, 1);

    EXPECT_EQ(1, autoStopReached);
    EXPECT_EQ(12u, samplesTaken);
    EXPECT_EQ(500u, displayCount);
    EXPECT_EQ(0, overflow);
    EXPECT_EQ(0, triggered);
    EXPECT_EQ(0, triggerAt);
    EXPECT_FALSE(ProbeNeedsPaint(probe));
    for (int k = 0; k < 8; ++k)
        ExpectOld(k, 0, 1000, 0, "empty delivery");
}

TEST_F(Streaming, AutoStopFlagIsKeptAlongsideData)
{
    EnableChannels("A");
    Deliver(5, 0, 0, 0, 1);
    EXPECT_EQ(1, autoStopReached);
    Deliver(5);
    EXPECT_EQ(1, autoStopReached);
}

// ---------------------------------------------------------------- PollStreaming

TEST_F(Streaming, PollWaitsForReadinessThenFetchesEveryTick)
{
    EnableChannels("A");
    dataReady = 0;
    fakeQelvix.readyResult = 0;
    FakeDelivery delivery;
    delivery.nValues = 4;
    delivery.values[0] = {1, 2, 3, 4};
    fakeQelvix.deliveries.push_back(delivery);
    fakeQelvix.deliveries.push_back(delivery);

    PollStreaming();
    EXPECT_EQ(0, dataReady);
    fakeQelvix.readyResult = -2;  // any nonzero answer, widened with its sign
    PollStreaming();
    EXPECT_EQ(-2, dataReady);
    EXPECT_EQ(0u, displayCount);  // the ready tick fetches nothing
    PollStreaming();
    PollStreaming();

    const std::vector<std::string> expected = {
        "qelvix_ready(7)",
        "qelvix_ready(7)",
        "qelvix_get_streaming_last_values(7, ptr)",
        "qelvix_get_streaming_last_values(7, ptr)",
    };
    EXPECT_EQ(expected, fakeQelvix.log);
    EXPECT_EQ(8u, displayCount);
    EXPECT_EQ(8u, samplesTaken);
    EXPECT_EQ(4, displayBuffers[0][7]);
    EXPECT_FALSE(StopPosted());
}

TEST_F(Streaming, PollWithoutUnitOrRunCallsNothing)
{
    const struct { int16_t handle; int32_t streaming; int32_t ready; } cases[] = {
        {0, 1, 1}, {7, 0, 1}, {0, 1, 0}, {7, 0, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        FakeQelvixReset();
        unitHandle = cases[i].handle;
        streaming = cases[i].streaming;
        dataReady = cases[i].ready;
        autoStopReached = 1;
        PollStreaming();
        EXPECT_TRUE(fakeQelvix.log.empty()) << "case " << i;
        EXPECT_EQ(cases[i].ready, dataReady) << "case " << i;
        EXPECT_FALSE(StopPosted()) << "case " << i;
    }
}

TEST_F(Streaming, AutoStopPostsStopFromTheSameTick)
{
    FakeDelivery last;
    last.nValues = 0;
    last.autoStopFlag = 1;
    fakeQelvix.deliveries.push_back(last);

    PollStreaming();

    EXPECT_EQ(1, autoStopReached);
    // Posted, not sent: it waits in the queue and the window has not seen it.
    EXPECT_EQ(0, probeCounts.commands);
    EXPECT_TRUE(StopPosted());
    EXPECT_FALSE(ProbeNeedsPaint(probe));
    EXPECT_EQ(1, streaming);  // the Stop itself runs later, from the queue
}

// ---------------------------------------------------------------- StreamFor

// What a listener is told goes into the unit's log, between its calls.
int autoStopTold = 0;
void Told(const std::string &what)
{
    fakeQelvix.log.push_back("told " + what);
}
void ToldStarted(const ACQUISITION_SETTINGS *) { Told("runStarted"); }
void ToldFetch() { Told("fetchStarts"); }
void ToldDelivery(int16_t **, int16_t, uint32_t n) { Told("delivery " + std::to_string(n)); }
void ToldStopped() { Told("runStopped"); }
void ToldAutoStop()
{
    Told("autoStopReached");
    autoStopTold = 1;
}
void ToldReleased() { Told("unitReleased"); }
void ToldForgotten() { Told("captureForgotten"); }
const STREAM_LISTENER logger = { ToldStarted, ToldFetch, ToldDelivery, ToldStopped, ToldAutoStop,
                                 ToldReleased, ToldForgotten };
// The listener decides when the run ends: at auto stop.
int PauseUntilAutoStop(DWORD)
{
    return autoStopTold;
}

// A run without a window: readiness first, then a fetch per poll, each told
// before it starts and each delivery after it; auto stop ends the run at the
// listener's word; what the unit made until the stop arrives around the
// stop, before the run is told it stopped; the unit is then let go.
TEST_F(Streaming, TimedRunTellsTheListenersBetweenTheUnitsCalls)
{
    ListenToRunsForCommandLine();  // the window's would dump at the stop
    AddStreamListener(&logger);
    autoStopTold = 0;
    streaming = 0;
    EnableChannels("A");
    for (uint32_t n : {3u, 0u, 2u}) {
        FakeDelivery delivery;
        delivery.nValues = n;
        delivery.autoStopFlag = n == 0;
        fakeQelvix.deliveries.push_back(delivery);
    }

    ASSERT_NE(0, StartStreaming());
    EXPECT_NE(0, streaming) << "running when its start is told";
    StreamFor(600000, 1, PauseUntilAutoStop);
    ReleaseUnitOnExit();
    RemoveStreamListener(&logger);

    std::vector<std::string> calls;
    for (const std::string &line : fakeQelvix.log)
        if (line.compare(0, 15, "qelvix_set_chan") != 0 && line.compare(0, 14, "qelvix_set_ets") != 0
            && line.compare(0, 18, "qelvix_set_trigger") != 0)
            calls.push_back(line.substr(0, line.find('(')));
    const std::vector<std::string> expected = {
        "qelvix_run_streaming_ns", "told captureForgotten", "told runStarted",
        "qelvix_ready",
        "told fetchStarts", "qelvix_get_streaming_last_values", "told delivery 3",
        "told fetchStarts", "qelvix_get_streaming_last_values", "told delivery 0",
        "told autoStopReached",
        "told fetchStarts", "qelvix_get_streaming_last_values", "told delivery 2",
        "qelvix_stop",
        "told fetchStarts", "qelvix_get_streaming_last_values",
        "told runStopped",
        "told unitReleased", "qelvix_close_unit", "told captureForgotten",
    };
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(0, streaming);
    EXPECT_FALSE(StopPosted()) << "no window to post Stop to";
}

}  // namespace
