// Fetching the stored capture back: where it starts, how times map into it,
// the zoom's aggregation, and how much is written.
#include "sim_support.h"

#include <math.h>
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
    } cases[] = {
        { "trigger off, auto stop", 5, 0, 0, 1, 60000, 0, 10000 },
        { "trigger, no delay", 0, 0, 20000, 1, 60000, 20000, 10000 },
        { "trigger, 50 % after", 0, 50, 20000, 1, 60000, 25000, 10000 },
        { "trigger, 50 % before", 0, -50, 20000, 1, 60000, 15000, 10000 },
        { "trigger, 100 % before", 0, -100, 20000, 1, 60000, 10000, 10000 },
        { "pre-trigger longer than the run so far", 0, -50, 3000, 1, 60000, 0, 10000 },
        { "trigger off, newest kept", 5, 0, 0, 0, 35000, 25000, 10000 },
        { "trigger 50 % before, newest kept", 0, -50, 20000, 0, 50000, 40000, 10000 },
        { "trigger 200 % after, not reached yet", 0, 200, 20000, 0, 30000, 0, 0 },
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
        r.samples = 10000;
        r.perValue = 100;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);
        qelvix_sim_advance_samples(c.advance);

        // The program's own offset finds the oldest stored sample.
        const double origin = c.source == 5 ? 0.0 : c.delay / 100.0 * 10000 * intervalNs;
        uint32_t n = 0;
        double startOut = 0.0;
        std::vector<int16_t> b = Raw(h, 1, origin, 20000, &n, &startOut);
        ASSERT_EQ(n, c.count);
        if (!c.count)
            continue;
        EXPECT_EQ(startOut, origin);
        EXPECT_EQ(b.front(), CounterAt(c.start));
        EXPECT_EQ(b.back(), CounterAt(c.start + c.count - 1));
        // Every later time maps into the same capture.
        std::vector<int16_t> later = Raw(h, 1, origin + 1234 * intervalNs, 1);
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(later[0], CounterAt(c.start + 1234));

        // The trigger's position among the values fetched, when it is there.
        int16_t buf[8][100], overflow = -1, triggered = -1;
        int32_t triggerAt = -1;
        double start = origin;
        ASSERT_EQ(qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                              buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                              &triggered, 100, 100), 100u);
        bool inside = c.source != 5 && c.threshold >= (int64_t)c.start &&
                      c.threshold < (int64_t)(c.start + c.count);
        EXPECT_EQ(triggered, inside ? 1 : 0);
        EXPECT_EQ(triggerAt, inside ? (int32_t)((c.threshold - c.start) / 100) : 0);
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

    struct { double start; bool moved; int64_t index; } cases[] = {
        { -5000.0, true, 0 },
        { -INFINITY, true, 0 },
        { -1000.0, true, 0 },     // one sample interval before
        { -600.0, true, 0 },
        { -400.0, false, 0 },     // nearer to the first sample than to before it
        { 0.0, false, 0 },
        { 2600.0, false, 3 },
        { 9999000.0, false, 9999 },  // the last sample
        { 9999600.0, false, -1 },    // past the end
        { 1e12, false, -1 },
        { INFINITY, false, -1 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        const int64_t index = cases[i].index;
        const double expectedStart = cases[i].moved ? 0.0 : cases[i].start;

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
