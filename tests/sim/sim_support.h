// Shared by the tests of the simulated unit: a fixture on the manual clock
// with a fixed seed, and small helpers that go through the driver calls.
#ifndef VESTREL_TESTS_SIM_SUPPORT_H
#define VESTREL_TESTS_SIM_SUPPORT_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>

#include "qelvix.h"
#include "qelvix_sim.h"

// What the counter source gives at sample k of a run.
inline int16_t CounterAt(uint64_t k)
{
    return (int16_t)((int64_t)((k + 32767) % 65535) - 32767);
}

inline QelvixSimSource MakeSource(int kind, double offsetMv = 0.0, double amplitudeMv = 0.0,
                                  double frequencyHz = 0.0)
{
    QelvixSimSource s = {};
    s.kind = kind;
    s.offsetMv = offsetMv;
    s.amplitudeMv = amplitudeMv;
    s.frequencyHz = frequencyHz;
    s.dutyPercent = 50.0;
    return s;
}

inline int16_t SetSource(int16_t channel, const QelvixSimSource &source)
{
    return qelvix_sim_set_source(channel, &source);
}

struct RunSpec {
    unsigned enabled = 0xF;  // channel mask
    int16_t range = 6;       // 1 V
    int16_t dc = 1;
    int16_t triggerSource = 5;
    int16_t threshold = 0;
    int16_t direction = 0;
    int16_t delay = 0;
    int16_t autoMs = 0;
    uint32_t interval = 1000;
    int32_t units = 2;
    uint32_t samples = 10000;
    int16_t autoStop = 0;
    uint32_t perValue = 1;
    uint32_t overview = 18349;
};

struct Delivery {
    std::vector<int16_t> values[8];
    int16_t overflow = 0;
    int32_t triggeredAt = 0;
    int16_t triggerFlag = 0;
    int16_t autoStop = 0;
    uint32_t n = 0;
};

extern std::vector<Delivery> deliveries;
void CollectDelivery(int16_t **buffers, int16_t overflow, int32_t triggeredAt,
                     int16_t triggerFlag, int16_t autoStop, uint32_t n);

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        qelvix_sim_set_seed(20240611);
        deliveries.clear();
    }
    void TearDown() override { qelvix_sim_reset(); }

    // Opens the unit, configures it and starts the run; the handle, or 0
    // when the run was refused.
    static int16_t Start(const RunSpec &r)
    {
        int16_t h = qelvix_open_unit();
        for (int16_t ch = 0; ch < 4; ++ch)
            qelvix_set_channel(h, ch, (r.enabled >> ch) & 1, r.dc, r.range);
        qelvix_set_ets(h, 0, 0, 0);
        qelvix_set_trigger(h, r.triggerSource, r.threshold, r.direction, r.delay, r.autoMs);
        if (!qelvix_run_streaming_ns(h, r.interval, r.units, r.samples, r.autoStop, r.perValue,
                                     r.overview))
            return 0;
        return h;
    }

    static const Delivery &Deliver(int16_t h)
    {
        qelvix_get_streaming_last_values(h, CollectDelivery);
        return deliveries.back();
    }

    // Raw samples of one channel from a start time; count and the start
    // time after the call come back through the pointers.
    static std::vector<int16_t> Raw(int16_t h, int ch, double start, uint32_t wanted,
                                    uint32_t *count = nullptr, double *startOut = nullptr)
    {
        std::vector<int16_t> buf[4];
        for (auto &b : buf)
            b.assign(wanted ? wanted : 1, -12345);
        int16_t overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        uint32_t n = qelvix_get_streaming_values_no_aggregation(
            h, &start, buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data(), &overflow,
            &triggerAt, &triggered, wanted);
        if (count) *count = n;
        if (startOut) *startOut = start;
        buf[ch].resize(n);
        return buf[ch];
    }
};

#endif
