// Fetching the stored capture back: where it starts, how times map into it,
// the zoom's aggregation, and how much is written.
#include "sim_support.h"

#include <math.h>
#include <string.h>
#include <algorithm>

static const double intervalNs = 1000.0;

TEST_F(SimTest, CaptureStartFollowsTheTriggerAndItsDelay)
{
    // A counts and is the trigger source (rising through `threshold`, so the
    // trigger is sample `threshold`); B counts the sample positions.
    struct Case {
        const char *what;
        int16_t source, delay, threshold, autoStop;
        uint64_t advance, start, count;
        int64_t firstTime;   // written back for the first sample, in intervals
        uint32_t samples;
    } cases[] = {
        { "trigger off, auto stop", 5, 0, 0, 1, 60000, 0, 10000, 0, 10000 },
        { "trigger, no delay", 0, 0, 20000, 1, 60000, 20000, 10000, 0, 10000 },
        { "trigger, 50 % after", 0, 50, 20000, 1, 60000, 25000, 10000, 5000, 10000 },
        { "trigger, 50 % before", 0, -50, 20000, 1, 60000, 15000, 10000, -5000, 10000 },
        { "trigger, 100 % before", 0, -100, 20000, 1, 60000, 10000, 10000, -10000, 10000 },
        { "pre-trigger longer than the run so far", 0, -50, 3000, 1, 60000, 0, 10000, -5000, 10000 },
        { "trigger off, newest kept", 5, 0, 0, 0, 35000, 25000, 10000, 0, 10000 },
        { "trigger 50 % before, newest kept", 0, -50, 20000, 0, 50000, 40000, 10000, -5000, 10000 },
        { "trigger 200 % after, not reached yet", 0, 200, 20000, 0, 30000, 0, 0, 0, 10000 },
        // A share of 10.5 samples is cut down to 10, one of -10.5 to -11.
        { "trigger, 1 % of 1050 after", 0, 1, 20000, 1, 60000, 20010, 1050, 10, 1050 },
        { "trigger, 1 % of 1050 before", 0, -1, 20000, 1, 60000, 19989, 1050, -11, 1050 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
        SetSource(1, MakeSource(QELVIX_SIM_COUNTER));
        RunSpec r;
        r.enabled = 3;
        r.triggerSource = c.source;
        r.threshold = c.threshold;
        r.delay = c.delay;
        r.autoStop = c.autoStop;
        r.samples = c.samples;
        r.perValue = 100;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);
        qelvix_sim_advance_samples(c.advance);

        // The program's own offset, the uncut share, finds the oldest stored
        // sample; the unit writes back that sample's exact time.
        const double origin = c.source == 5 ? 0.0 : c.delay / 100.0 * c.samples * intervalNs;
        uint32_t n = 0;
        double startOut = 0.0;
        std::vector<int16_t> b = Raw(h, 1, origin, 20000, &n, &startOut);
        ASSERT_EQ(n, c.count);
        if (!c.count)
            continue;
        EXPECT_EQ(startOut, c.firstTime * intervalNs);
        EXPECT_EQ(b.front(), CounterAt(c.start));
        EXPECT_EQ(b.back(), CounterAt(c.start + c.count - 1));
        // Every later time maps into the same capture.
        const uint64_t at = c.count * 1234 / 10000;
        std::vector<int16_t> later = Raw(h, 1, origin + (double)at * intervalNs, 1);
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(later[0], CounterAt(c.start + at));

        // The trigger's position among the values fetched, when it is there.
        const uint32_t per = c.samples / 100;
        int16_t buf[8][100], overflow = -1, triggered = -1;
        int32_t triggerAt = -1;
        double start = origin;
        ASSERT_EQ(qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                              buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                              &triggered, 100, per), 100u);
        bool inside = c.source != 5 && c.threshold >= (int64_t)c.start &&
                      c.threshold < (int64_t)(c.start + 100 * per);
        EXPECT_EQ(triggered, inside ? 1 : 0);
        EXPECT_EQ(triggerAt, inside ? (int32_t)((c.threshold - c.start) / per) : 0);
        EXPECT_EQ(overflow, 0);
        EXPECT_EQ(buf[3][0], CounterAt(c.start)) << "B min of the first value";
    }
}

TEST_F(SimTest, StartTimesBeforeInsideAndPastTheCapture)
{
    SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 1;
    r.samples = 10000;
    r.autoStop = 1;
    int16_t h = Start(r);
    qelvix_sim_advance_samples(20000);

    // A time asks for the sample that holds it; the unit writes back that
    // sample's own time, whole intervals (1000 ns here).
    struct { double start; int64_t index; } cases[] = {
        { -5000.0, 0 },            // before the capture: its first sample
        { -INFINITY, 0 },
        { -1000.0, 0 },
        { -400.0, 0 },
        { 0.0, 0 },
        { 2600.0, 2 },
        { 2999.9999999, 3 },       // a sum in floating point a hair short of sample 3
        { 9999000.0, 9999 },       // the last sample
        { 9999600.0, 9999 },       // still within it
        { 10000000.0, -1 },        // past the end
        { 1e12, -1 },
        { INFINITY, -1 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        const int64_t index = cases[i].index;
        const double expectedStart = index < 0 ? cases[i].start : index * 1000.0;

        uint32_t n = 0;
        double start = cases[i].start;
        std::vector<int16_t> a = Raw(h, 0, start, 20000, &n, &start);
        EXPECT_EQ(start, expectedStart);
        ASSERT_EQ(n, index < 0 ? 0u : (uint32_t)(10000 - index));
        if (n) {
            EXPECT_EQ(a[0], CounterAt(index));
        }

        int16_t buf[8][1000], overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        start = cases[i].start;
        n = qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4], buf[5],
                                        buf[6], buf[7], &overflow, &triggerAt, &triggered, 1000, 100);
        EXPECT_EQ(start, expectedStart);
        ASSERT_EQ(n, index < 0 ? 0u : (uint32_t)std::min<int64_t>(1000, (10000 - index + 99) / 100));
        if (n) {
            EXPECT_EQ(buf[1][0], CounterAt(index));
            EXPECT_EQ(buf[0][0], CounterAt(std::min<int64_t>(index + 99, 9999)));
        }
    }
}

TEST_F(SimTest, RetrievalNeverWritesMoreThanWanted)
{
    for (int16_t ch = 0; ch < 4; ++ch)
        SetSource(ch, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 0x7;  // D off
    r.samples = 10000;
    r.autoStop = 1;
    int16_t h = Start(r);
    qelvix_sim_advance_samples(10000);

    const int16_t sentinel = -12345;
    const uint32_t wanted[] = { 0, 1, 999, 1000, 1429, 1430, 10000, 20000 };
    for (uint32_t w : wanted) {
        SCOPED_TRACE(w);
        const uint32_t perValue = 7;
        std::vector<int16_t> buf[8];
        for (auto &b : buf)
            b.assign(w + 16, sentinel);
        int16_t overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        double start = 0.0;
        uint32_t n = qelvix_get_streaming_values(
            h, &start, buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data(), buf[4].data(),
            buf[5].data(), buf[6].data(), buf[7].data(), &overflow, &triggerAt, &triggered, w,
            perValue);
        EXPECT_EQ(n, std::min<uint32_t>(w, (10000 + perValue - 1) / perValue));
        for (int k = 0; k < 8; ++k) {
            uint32_t written = k < 6 ? n : 0;  // D is off: its arrays are left alone
            for (uint32_t i = 0; i < w + 16; ++i)
                ASSERT_EQ(buf[k][i] == sentinel, i >= written) << "array " << k << " index " << i;
        }

        // Unaggregated into A and B only, as the dump asks.
        for (auto &b : buf)
            b.assign(w + 16, sentinel);
        start = 0.0;
        n = qelvix_get_streaming_values_no_aggregation(h, &start, buf[0].data(), buf[1].data(),
                                                       nullptr, nullptr, &overflow, &triggerAt,
                                                       &triggered, w);
        EXPECT_EQ(n, std::min<uint32_t>(w, 10000));
        for (int k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < w + 16; ++i)
                ASSERT_EQ(buf[k][i] == sentinel, i >= n) << "array " << k << " index " << i;
    }

    // No pointer for the start time, no samples per value: nothing.
    int16_t one[8][1];
    int16_t overflow = 0, triggered = 0;
    int32_t triggerAt = 0;
    double start = 0.0;
    EXPECT_EQ(qelvix_get_streaming_values(h, nullptr, one[0], one[1], one[2], one[3], one[4],
                                          one[5], one[6], one[7], &overflow, &triggerAt,
                                          &triggered, 1, 1), 0u);
    EXPECT_EQ(qelvix_get_streaming_values(h, &start, one[0], one[1], one[2], one[3], one[4],
                                          one[5], one[6], one[7], &overflow, &triggerAt,
                                          &triggered, 1, 0), 0u);
}

TEST_F(SimTest, ZoomValuesMatchTheRawSamplesAnywhereInTheCapture)
{
    // The power-on sources on a 500 mV range (some samples clipped), a run
    // long enough that the memory has wrapped several times.
    RunSpec r;
    r.range = 5;
    r.samples = 300000;
    int16_t h = Start(r);
    for (int i = 0; i < 10; ++i) {
        qelvix_sim_advance_samples(100003);
        qelvix_ready(h);
    }
    std::vector<int16_t> raw[4];
    for (int ch = 0; ch < 4; ++ch) {
        raw[ch] = Raw(h, ch, 0.0, 300000);
        ASSERT_EQ(raw[ch].size(), 300000u);
    }

    struct { uint32_t first, perValue; } cases[] = {
        { 0, 1 }, { 1, 15 }, { 15, 16 }, { 17, 17 }, { 4095, 255 }, { 65535, 4097 },
        { 100001, 65537 }, { 3, 70000 }, { 299990, 7 }, { 0, 300000 }, { 12345, 299 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        const uint32_t first = cases[i].first, spa = cases[i].perValue;
        int16_t buf[8][1000], overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        double start = first * intervalNs;
        uint32_t n = qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                                 buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                                 &triggered, 1000, spa);
        ASSERT_EQ(n, std::min<uint32_t>(1000, (300000 - first + spa - 1) / spa));
        int16_t railed = 0;
        for (int ch = 0; ch < 4; ++ch)
            for (uint32_t v = 0; v < n; ++v) {
                auto from = raw[ch].begin() + first + (size_t)v * spa;
                auto to = raw[ch].begin() + std::min<size_t>(first + (size_t)(v + 1) * spa, 300000);
                int16_t hi = *std::max_element(from, to), lo = *std::min_element(from, to);
                ASSERT_EQ(buf[2 * ch][v], hi) << "channel " << ch << " value " << v;
                ASSERT_EQ(buf[2 * ch + 1][v], lo) << "channel " << ch << " value " << v;
                if (hi == 32767 || lo == -32767)
                    railed |= (int16_t)(1 << ch);
            }
        // Here every sample at the rails was clipped.
        EXPECT_EQ(overflow, railed);
    }
}

// Each of the driver's freedoms, as the unit acts it out: a raw request
// from sample 2500 and an aggregated one from sample 9000 (1000 samples
// left, 7 a point), each made twice after the stop.
TEST_F(SimTest, DriverMannersShapeTheAnswers)
{
    struct Case {
        const char *what;
        QelvixSimDriver driver;
        uint32_t firstRaw, raw;   // samples of the first and second raw answer
        uint64_t rawFrom;         // sample the raw answers begin with
        uint32_t points;          // aggregated points answered
    } cases[] = {
        { "all off", {0, 0, 0, 0, 0}, 3000, 3000, 2500, 143 },
        { "at most 777 a call", {777, 0, 0, 0, 0}, 777, 777, 2500, 143 },
        { "at most 100 a call", {100, 0, 0, 0, 0}, 100, 100, 2500, 100 },
        { "whole points only", {0, 1, 0, 0, 0}, 3000, 3000, 2500, 142 },
        { "start moved back to its block", {0, 0, 1, 0, 0}, 3000, 3000, 2000, 143 },
        { "first raw request after the stop empty", {0, 0, 0, 1, 0}, 0, 3000, 2500, 143 },
        { "A and B always written", {0, 0, 0, 0, 1}, 3000, 3000, 2500, 143 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
        qelvix_sim_set_driver(&c.driver);
        RunSpec r;
        r.enabled = 1;  // A alone
        r.samples = 10000;
        r.autoStop = 1;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);
        qelvix_sim_advance_samples(20000);
        qelvix_stop(h);

        for (int call = 0; call < 2; ++call) {
            uint32_t n = 0;
            double start = 0.0;
            std::vector<int16_t> a = Raw(h, 0, 2500 * intervalNs, 3000, &n, &start);
            ASSERT_EQ(call == 0 ? c.firstRaw : c.raw, n) << "raw call " << call;
            if (n) {
                EXPECT_EQ(c.rawFrom * intervalNs, start);
                EXPECT_EQ(CounterAt(c.rawFrom), a.front());
                EXPECT_EQ(CounterAt(c.rawFrom + n - 1), a.back());
            }
        }

        int16_t buf[8][1000], overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        double start = 9000 * intervalNs;
        uint32_t n = qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                                 buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                                 &triggered, 1000, 7);
        EXPECT_EQ(c.points, n);
        EXPECT_EQ(9000 * intervalNs, start) << "9000 begins a block";
        EXPECT_EQ(0u, qelvix_sim_null_array_writes());
    }
}

// A driver that writes A and B on every raw request, whether on or not: a
// null one is logged instead of written, C and D may still be null, and a
// channel that is off gets points without data.
TEST_F(SimTest, NullArraysThatTheDriverWouldWriteAreLogged)
{
    QelvixSimDriver strict = {0, 0, 0, 0, 1};
    qelvix_sim_set_driver(&strict);
    SetSource(1, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 2;  // B alone
    r.samples = 1000;
    r.autoStop = 1;
    int16_t h = Start(r);
    qelvix_sim_advance_samples(2000);

    std::vector<int16_t> a(100, 7), b(100, 7);
    int16_t overflow = 0, triggered = 0;
    int32_t triggerAt = 0;
    double start = 0.0;
    EXPECT_EQ(100u, qelvix_get_streaming_values_no_aggregation(h, &start, a.data(), b.data(), NULL,
                                                               NULL, &overflow, &triggerAt,
                                                               &triggered, 100));
    EXPECT_EQ(0u, qelvix_sim_null_array_writes()) << "C and D may be null";
    EXPECT_EQ(-32768, a[0]) << "A is off: no data";
    EXPECT_EQ(CounterAt(99), b[99]);

    start = 0.0;
    EXPECT_EQ(100u, qelvix_get_streaming_values_no_aggregation(h, &start, NULL, b.data(), NULL,
                                                               NULL, &overflow, &triggerAt,
                                                               &triggered, 100));
    EXPECT_EQ(1u, qelvix_sim_null_array_writes());
    bool logged = false;
    for (uint32_t i = 0; i < qelvix_sim_log_count(); ++i)
        logged |= strncmp(qelvix_sim_log_entry(i), "null array A", 12) == 0;
    EXPECT_TRUE(logged);
}
