// ZoomToSelection and ResetDisplayData against the recording driver double:
// what each asks the driver for, what each keeps of the answer.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "app/state.h"
#include "retrieval/retrieval.h"
#include "retrieval/driver_calls.h"

namespace {

const char kGetValues[] = "qelvix_get_streaming_values";

// Arguments of qelvix_get_streaming_values as recorded.
enum { ARG_HANDLE = 0, ARG_START = 1, ARG_FIRST_BUFFER = 2, ARG_OVERFLOW = 10,
       ARG_TRIGGER_AT = 11, ARG_TRIGGERED = 12, ARG_COUNT = 13, ARG_AGGREGATE = 14 };

// What the display window held before, and what the driver delivers: each
// value tells its array and index apart.
int16_t Old(int k, uint32_t i)
{
    return (int16_t)(-(k * 1000 + (int)i) - 1);
}

int16_t Fetched(int k, uint32_t i)
{
    return (int16_t)(k * 1000 + (int)i + 1);
}

RECT Client(int32_t left, int32_t right)
{
    RECT r = { left, 0, right, 600 };
    return r;
}

// Runs one of the two operations with the window's own variables, as the
// window procedure does.
typedef int32_t (*Operation)(int32_t *triggerIndex);

int32_t ZoomHalf(int32_t *triggerIndex)
{
    return ZoomToSelection(0, 500, &displayBuffers[0][0], triggerIndex, &triggered,
                           Client(0, 1000));
}

int32_t Reset(int32_t *triggerIndex)
{
    return ResetDisplayData(&displayBuffers[0][0], triggerIndex, &triggered);
}

struct NamedOperation {
    const char *name;
    Operation run;
};

const NamedOperation kOperations[] = { { "zoom", ZoomHalf }, { "reset", Reset } };

class RetrievalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeQelvixReset();
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        AcquisitionSettings.SampleSettings.Interval = 600;
        AcquisitionSettings.SampleSettings.Units = UNITS_NS;
        AcquisitionSettings.SampleSettings.Denominator = 1000;
        AcquisitionSettings.SampleSettings.NoOfSample = 1000000;
        for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
            AcquisitionSettings.ChannelSettings[ch].Enabled = 1;
        unitHandle = 3;
        startTimeOffset = 0.0;
        samplesPerAggregate = 1000.0;
        overflow = 0;
        triggered = 0;
        triggerAt = 0;
        displayCount = 1000;
        FillOld();
        fakeQelvix.fill = Fetched;
        fakeQelvix.valuesResult = 1000;
    }

    static void FillOld()
    {
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            for (uint32_t i = 0; i < DISPLAY_POINTS; ++i)
                displayBuffers[k][i] = Old(k, i);
    }

    // Array k holds the driver's values up to `fetched`, the old ones after.
    static ::testing::AssertionResult BufferHolds(int k, uint32_t fetched)
    {
        for (uint32_t i = 0; i < DISPLAY_POINTS; ++i) {
            int16_t want = i < fetched ? Fetched(k, i) : Old(k, i);
            if (displayBuffers[k][i] != want)
                return ::testing::AssertionFailure()
                       << "array " << k << " index " << i << " holds " << displayBuffers[k][i]
                       << ", expected " << want;
        }
        return ::testing::AssertionSuccess();
    }
};

struct ZoomCase {
    const char *what;
    int32_t x1, x2;
    int32_t width;
    double samplesPerPoint;    // samplesPerAggregate before
    double offset;             // startTimeOffset before
    int16_t delay;             // trigger delay; 0 here means the trigger is off
    double driverStart;        // what the driver writes back; NAN leaves it alone
    long long wantStartSample; // the sample the start handed to the driver falls in
    uint32_t wantAggregate;
    long long wantOffsetSample;  // the sample startTimeOffset falls in after
};

// W = 1000 and 600 ns per sample unless the case says otherwise. The
// selection starts at sample offset + xmin / W * 1000 points * samples per
// point; a trigger delay of d adds d percent of 1000 points of 1000
// samples (the Denominator).
const ZoomCase kZoomCases[] = {
    { "500 to 250, leftwards", 500, 250, 1000, 1000, 0, 0, NAN, 250000, 250, 250000 },
    { "250 to 500, rightwards", 250, 500, 1000, 1000, 0, 0, NAN, 250000, 250, 250000 },
    { "500 to 250, trigger delay 10", 500, 250, 1000, 1000, 0, 10, NAN, 350000, 250, 250000 },
    { "0 to 500 at 1 sample per point", 0, 500, 1000, 1, 0, 0, NAN, 0, 1, 0 },
    // 150 ms is sample 250,000; 100 px of 250 samples a point add 25,000.
    { "a zoom into a zoomed window", 100, 600, 1000, 250, 150e6, 0, NAN, 275000, 125, 275000 },
    // 17 / 1263 of 1,000,000 samples is 13,460.0158: inside sample 13,460.
    { "odd width", 17, 1111, 1263, 1000, 0, 0, NAN, 13460, 866, 13460 },
    // The driver's 220 ms less the 60 ms of the delay: 160 ms, inside
    // sample 266,666.
    { "driver moves the start", 500, 250, 1000, 1000, 0, 10, 220e6, 350000, 250, 266666 },
};

TEST_F(RetrievalTest, ZoomAsksForTheSelectedSpan)
{
    for (size_t c = 0; c < sizeof(kZoomCases) / sizeof(kZoomCases[0]); ++c) {
        const ZoomCase &z = kZoomCases[c];
        SetUp();
        samplesPerAggregate = z.samplesPerPoint;
        startTimeOffset = z.offset;
        AcquisitionSettings.TriggerSettings.Enabled = z.delay != 0;
        AcquisitionSettings.TriggerSettings.Delay = z.delay;
        fakeQelvix.writeStartTime = !isnan(z.driverStart);
        fakeQelvix.startTimeOut = z.driverStart;
        int32_t triggerIndex = -7;

        int32_t count = ZoomToSelection(z.x1, z.x2, &displayBuffers[0][0], &triggerIndex,
                                        &triggered, Client(0, z.width));

        std::vector<CallArgs> calls = CallsTo(kGetValues);
        ASSERT_EQ(1u, calls.size()) << "case " << c << ": " << z.what;
        const CallArgs &a = calls[0];
        EXPECT_EQ("3", a[ARG_HANDLE]) << "case " << c;
        EXPECT_EQ(z.wantStartSample, SampleOfTime(ArgDouble(a[ARG_START]), 600.0))
            << "case " << c << ": " << z.what << ", start " << a[ARG_START];
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ("ptr", a[ARG_FIRST_BUFFER + k]) << "case " << c << " buffer " << k;
        EXPECT_EQ(1000u, ArgUnsigned(a[ARG_COUNT])) << "case " << c;
        EXPECT_EQ(z.wantAggregate, ArgUnsigned(a[ARG_AGGREGATE])) << "case " << c << ": " << z.what;
        EXPECT_EQ(1000, count) << "case " << c;
        EXPECT_EQ((double)z.wantAggregate, samplesPerAggregate) << "case " << c;
        EXPECT_EQ(z.wantOffsetSample, SampleOfTime(startTimeOffset, 600.0))
            << "case " << c << ": " << z.what << ", offset " << startTimeOffset;
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, 1000)) << "case " << c;
    }
}

struct NoZoomCase {
    const char *what;
    int32_t x1, x2;
    int32_t left, right;
    double samplesPerPoint;
    uint32_t interval;
};

const NoZoomCase kNoZoomCases[] = {
    { "equal x", 300, 300, 0, 1000, 1000, 600 },
    { "0 to 499 at 1 sample per point", 0, 499, 0, 1000, 1, 600 },
    { "zero-width client area", 10, 20, 0, 0, 1000, 600 },
    { "zero-width client area away from 0", 10, 20, 100, 100, 1000, 600 },
    { "client area of negative width", 10, 20, 50, 10, 1000, 600 },
    { "no time base: interval 0", 100, 600, 0, 1000, 1000, 0 },
    { "window of 0 samples per point", 100, 600, 0, 1000, 0, 600 },
};

TEST_F(RetrievalTest, ZoomWithoutASampleEachPointChangesNothing)
{
    for (size_t c = 0; c < sizeof(kNoZoomCases) / sizeof(kNoZoomCases[0]); ++c) {
        const NoZoomCase &z = kNoZoomCases[c];
        SetUp();
        samplesPerAggregate = z.samplesPerPoint;
        startTimeOffset = 42e6;
        AcquisitionSettings.SampleSettings.Interval = z.interval;
        int32_t triggerIndex = -7;

        int32_t count = ZoomToSelection(z.x1, z.x2, &displayBuffers[0][0], &triggerIndex,
                                        &triggered, Client(z.left, z.right));

        EXPECT_EQ(0, count) << "case " << c << ": " << z.what;
        EXPECT_TRUE(fakeQelvix.log.empty()) << "case " << c << ": " << z.what;
        EXPECT_EQ(z.samplesPerPoint, samplesPerAggregate) << "case " << c;
        EXPECT_EQ(42e6, startTimeOffset) << "case " << c;
        EXPECT_EQ(-7, triggerIndex) << "case " << c;
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, 0)) << "case " << c;
    }
}

TEST_F(RetrievalTest, ZoomHandsTheTriggerToTheCallerAndTheFlagsToTheDriver)
{
    fakeQelvix.triggerAtOut = 412;
    fakeQelvix.triggeredOut = 1;
    fakeQelvix.overflowOut = 2;
    triggerAt = 55;
    int32_t triggerIndex = -7;

    ZoomToSelection(500, 250, &displayBuffers[0][0], &triggerIndex, &triggered, Client(0, 1000));

    EXPECT_EQ(412, triggerIndex);
    EXPECT_EQ(1, triggered);
    EXPECT_EQ(2, overflow);
    EXPECT_EQ(55, triggerAt) << "the caller decides whether the trigger index is used";
}

// A request that brings nothing leaves the time base, the picture and the
// trigger mark as they were, so the next zoom still maps the plot on show.
TEST_F(RetrievalTest, RequestThatFetchesNothingKeepsTimeBaseAndPicture)
{
    for (const NamedOperation &op : kOperations) {
        SetUp();
        fakeQelvix.valuesResult = 0;
        fakeQelvix.writeStartTime = true;
        fakeQelvix.startTimeOut = 999e6;
        fakeQelvix.triggerAtOut = 321;
        fakeQelvix.triggeredOut = 1;
        fakeQelvix.overflowOut = 4;
        samplesPerAggregate = 25;
        startTimeOffset = 42e6;
        displayCount = 700;
        triggerAt = 55;
        int32_t triggerIndex = -7;

        EXPECT_EQ(0, op.run(&triggerIndex)) << op.name;

        EXPECT_EQ(25.0, samplesPerAggregate) << op.name;
        EXPECT_EQ(42e6, startTimeOffset) << op.name;
        EXPECT_EQ(700u, displayCount) << op.name;
        EXPECT_EQ(55, triggerAt) << op.name;
        EXPECT_EQ(0, triggered) << op.name;
        EXPECT_EQ(0, overflow) << op.name;
        EXPECT_EQ(-7, triggerIndex) << op.name;
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, 0)) << op.name;

        // The next answer that brings values is shown as usual.
        fakeQelvix.valuesResult = 1000;
        fakeQelvix.writeStartTime = false;
        EXPECT_EQ(1000, op.run(&triggerIndex)) << op.name;
        EXPECT_TRUE(BufferHolds(0, 1000)) << op.name;
    }
}

// A start time the driver writes back as not a number or infinite cannot
// be a time base: the zoom keeps the start it asked for.
TEST_F(RetrievalTest, ZoomIgnoresAStartTimeThatIsNoNumber)
{
    const double answers[] = { NAN, INFINITY, -INFINITY };
    for (size_t c = 0; c < sizeof(answers) / sizeof(answers[0]); ++c) {
        SetUp();
        fakeQelvix.writeStartTime = true;
        fakeQelvix.startTimeOut = answers[c];
        int32_t triggerIndex = 0;

        EXPECT_EQ(1000, ZoomToSelection(500, 250, &displayBuffers[0][0], &triggerIndex,
                                        &triggered, Client(0, 1000))) << "case " << c;
        EXPECT_EQ(150e6, startTimeOffset) << "case " << c;
        EXPECT_EQ(250.0, samplesPerAggregate) << "case " << c;

        // A later zoom maps from there: the first tenth of 250 samples per
        // point is 25 samples per point from 150 ms.
        fakeQelvix.writeStartTime = false;
        fakeQelvix.log.clear();
        ZoomToSelection(0, 100, &displayBuffers[0][0], &triggerIndex, &triggered, Client(0, 1000));
        std::vector<CallArgs> calls = CallsTo(kGetValues);
        ASSERT_EQ(1u, calls.size()) << "case " << c;
        EXPECT_EQ(150e6, ArgDouble(calls[0][ARG_START])) << "case " << c;
        EXPECT_EQ(25u, ArgUnsigned(calls[0][ARG_AGGREGATE])) << "case " << c;
    }
}

struct ResetCase {
    const char *what;
    int16_t delay;             // 0: the trigger is off
    uint32_t denominator;
    double driverStart;        // NAN leaves the start time alone
    double wantStart;
    uint32_t noOfSample;
};

// The capture begins Delay percent of the run's NoOfSample samples from the
// trigger, whatever the aggregation.
const ResetCase kResetCases[] = {
    { "trigger off", 0, 1000, NAN, 0.0, 1000000 },
    { "trigger delay 10", 10, 1000, NAN, 60e6, 1000000 },
    { "trigger delay 10, 250 samples per point", 10, 250, NAN, 60e6, 1000000 },
    { "negative delay", -20, 1000, NAN, -120e6, 1000000 },
    { "delay 50 of a 100,000-sample run", 50, 1000, NAN, 30e6, 100000 },
    { "Denominator 0", 0, 0, NAN, 0.0, 1000000 },
    { "Denominator 0 with the trigger on", 10, 0, NAN, 60e6, 1000000 },
    { "driver moves the start", 10, 1000, 5e8, 60e6, 1000000 },
};

TEST_F(RetrievalTest, ResetFetchesTheStartWithTheRunsAggregate)
{
    for (size_t c = 0; c < sizeof(kResetCases) / sizeof(kResetCases[0]); ++c) {
        const ResetCase &r = kResetCases[c];
        SetUp();
        samplesPerAggregate = 25;
        startTimeOffset = 150e6;
        AcquisitionSettings.SampleSettings.Denominator = r.denominator;
        AcquisitionSettings.SampleSettings.NoOfSample = r.noOfSample;
        AcquisitionSettings.TriggerSettings.Enabled = r.delay != 0;
        AcquisitionSettings.TriggerSettings.Delay = r.delay;
        fakeQelvix.writeStartTime = !isnan(r.driverStart);
        fakeQelvix.startTimeOut = r.driverStart;
        fakeQelvix.triggerAtOut = 321;
        fakeQelvix.triggeredOut = 1;
        fakeQelvix.overflowOut = 4;

        int32_t count = ResetDisplayData(&displayBuffers[0][0], &triggerAt, &triggered);

        std::vector<CallArgs> calls = CallsTo(kGetValues);
        ASSERT_EQ(1u, calls.size()) << "case " << c << ": " << r.what;
        const CallArgs &a = calls[0];
        EXPECT_EQ("3", a[ARG_HANDLE]) << "case " << c;
        EXPECT_EQ(r.wantStart, ArgDouble(a[ARG_START])) << "case " << c << ": " << r.what;
        EXPECT_EQ(1000u, ArgUnsigned(a[ARG_COUNT])) << "case " << c;
        EXPECT_EQ(r.denominator, ArgUnsigned(a[ARG_AGGREGATE])) << "case " << c << ": " << r.what;
        EXPECT_EQ(1000, count) << "case " << c;
        EXPECT_EQ((double)r.denominator, samplesPerAggregate) << "case " << c;
        EXPECT_EQ(0.0, startTimeOffset) << "case " << c << ": " << r.what;
        EXPECT_EQ(321, triggerAt) << "case " << c;
        EXPECT_EQ(1, triggered) << "case " << c;
        EXPECT_EQ(4, overflow) << "case " << c;
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, 1000)) << "case " << c;
    }
}

TEST_F(RetrievalTest, ZoomAfterResetWithDenominatorZeroDoesNothing)
{
    AcquisitionSettings.SampleSettings.Denominator = 0;
    ResetDisplayData(&displayBuffers[0][0], &triggerAt, &triggered);
    ASSERT_EQ(0.0, samplesPerAggregate);
    fakeQelvix.log.clear();
    int32_t triggerIndex = 0;

    EXPECT_EQ(0, ZoomToSelection(0, 999, &displayBuffers[0][0], &triggerIndex, &triggered,
                                 Client(0, 1000)));
    EXPECT_TRUE(fakeQelvix.log.empty());
}

// Fewer points than the window holds are all shown, right-aligned, and the
// time base puts the window's first slot as many points earlier as are
// missing: 700 points of 500 samples (zoom of the left half) or of 1000
// (reset) at 600 ns, before the first point fetched.
TEST_F(RetrievalTest, ShortFetchIsShownWhole)
{
    const double wantOffset[] = { -700 * 500 * 600.0, -700 * 1000 * 600.0 };
    for (size_t c = 0; c < 2; ++c) {
        const NamedOperation &op = kOperations[c];
        SetUp();
        displayCount = 200;
        fakeQelvix.valuesResult = 300;
        int32_t triggerIndex = 0;

        EXPECT_EQ(300, op.run(&triggerIndex)) << op.name;

        EXPECT_EQ(300u, displayCount) << op.name;
        EXPECT_EQ(wantOffset[c], startTimeOffset) << op.name;
        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, 300)) << op.name;
    }
}

TEST_F(RetrievalTest, DisabledChannelKeepsItsBuffers)
{
    for (const NamedOperation &op : kOperations) {
        SetUp();
        AcquisitionSettings.ChannelSettings[1].Enabled = 0;
        int32_t triggerIndex = 0;

        EXPECT_EQ(1000, op.run(&triggerIndex)) << op.name;

        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, k / 2 == 1 ? 0 : 1000)) << op.name;
    }
}

// A driver that reports more values than it was asked for must not make
// the copy run past a 1000-value array: A min lies right before the
// disabled channel B's maximum.
TEST_F(RetrievalTest, CountAboveTheWindowIsBoundedToIt)
{
    for (const NamedOperation &op : kOperations) {
        SetUp();
        AcquisitionSettings.ChannelSettings[1].Enabled = 0;
        AcquisitionSettings.ChannelSettings[3].Enabled = 0;
        fakeQelvix.valuesResult = 1500;
        int32_t triggerIndex = 0;

        EXPECT_EQ(1000, op.run(&triggerIndex)) << op.name;

        for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
            EXPECT_TRUE(BufferHolds(k, (k / 2 == 1 || k / 2 == 3) ? 0 : 1000)) << op.name;
    }
}

}  // namespace
