// The simulated unit as the program meets it while streaming: handles,
// channel scaling, the trigger, the deliveries and auto stop.
#include "sim_support.h"

#include <windows.h>
#include <math.h>
#include <algorithm>

// Log of the callbacks, newest last, shared by CollectDelivery, Deliver and the tests. Deliver
// returns a reference to its last element, and the next callback may reallocate the vector, so
// finish reading one delivery before asking for another. A test that restarts the simulator in a
// loop has to clear the log itself before it adds deliveries up.
std::vector<Delivery> deliveries;

// Copies the values out of the driver's buffers so that a Delivery owns its data after the
// callback returns. Channel ch has its maxima in entry 2 * ch and its minima in 2 * ch + 1, so B
// is 2 and 3. All eight pointers are read for n values, those of switched-off channels too.
void CollectDelivery(int16_t **buffers, int16_t overflow, int32_t triggeredAt, int16_t triggerFlag,
                     int16_t autoStop, uint32_t n)
{
    Delivery d;
    for (int k = 0; k < 8; ++k)
        d.values[k].assign(buffers[k], buffers[k] + n);
    d.overflow = overflow;
    d.triggeredAt = triggeredAt;
    d.triggerFlag = triggerFlag;
    d.autoStop = autoStop;
    d.n = n;
    deliveries.push_back(d);
}

// Full scale in mV by range number, 0 to 10; range 6, the RunSpec default, is 1000 mV. A level of
// fullScaleMv[range] reads as 32767 counts.
static const double fullScaleMv[11] = { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Leaves a good run going while each call is tried with wrong handles, then checks by the counter
// values that the run did not notice. Ten samples are made before the bad calls and five after, so
// a lost, repeated or restarted stretch would break the sequence 0 to 14.
TEST_F(SimTest, OneUnitOnlyAndEveryCallChecksItsHandle)
{
    int16_t h = qelvix_open_unit();
    ASSERT_EQ(h, 1);
    EXPECT_EQ(qelvix_open_unit(), 0) << "a second open while the unit is open";
    SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
    for (int16_t ch = 0; ch < 4; ++ch)
        ASSERT_EQ(qelvix_set_channel(h, ch, ch == 0, 1, 6), 1);
    ASSERT_EQ(qelvix_set_trigger(h, 5, 0, 0, 0, 0), 1);
    // 1000 with unit 2 is 1 us per sample. One sample per value makes each delivered value a
    // single counter reading.
    ASSERT_EQ(qelvix_run_streaming_ns(h, 1000, 2, 10000, 0, 1, 18349), 1);
    qelvix_sim_advance_samples(10);

    // Zero is what a failed open returns, 2 was never handed out because the open unit is 1, and
    // -1 covers negative numbers.
    const int16_t badHandles[] = { 0, 2, -1 };
    for (int16_t bad : badHandles) {
        SCOPED_TRACE(bad);
        int16_t buf[8][16];
        for (auto &b : buf)
            std::fill(b, b + 16, (int16_t)-12345);
        // These start values, like the -12345 in the buffers, are ones the call would hardly write
        // itself, so any output written in spite of the refusal shows up below.
        int16_t overflow = 7, triggered = 7;
        int32_t triggerAt = 7;
        double start = 0.0;
        EXPECT_EQ(qelvix_close_unit(bad), 0);
        EXPECT_EQ(qelvix_stop(bad), 0);
        // Asks for channel A to be switched off. If the handle were ignored, the counter values
        // checked after the loop would be affected.
        EXPECT_EQ(qelvix_set_channel(bad, 0, 0, 1, 6), 0);
        EXPECT_EQ(qelvix_set_ets(bad, 0, 0, 0), 0);
        EXPECT_EQ(qelvix_set_trigger(bad, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(qelvix_run_streaming_ns(bad, 1000, 2, 100, 0, 1, 18349), 0);
        EXPECT_EQ(qelvix_ready(bad), 0);
        EXPECT_EQ(qelvix_get_streaming_last_values(bad, CollectDelivery), 0);
        EXPECT_EQ(qelvix_get_streaming_values(bad, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                              buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                              &triggered, 16, 1), 0u);
        EXPECT_EQ(qelvix_get_streaming_values_no_aggregation(bad, &start, buf[0], buf[2], buf[4],
                                                             buf[6], &overflow, &triggerAt,
                                                             &triggered, 16), 0u);
        EXPECT_TRUE(deliveries.empty()) << "the callback ran for a bad handle";
        EXPECT_EQ(buf[0][0], -12345);
        EXPECT_EQ(overflow, 7);
        EXPECT_EQ(triggerAt, 7);
        EXPECT_EQ(triggered, 7);
        EXPECT_EQ(start, 0.0);
    }

    // None of that touched the run: its values go on from where they were.
    qelvix_sim_advance_samples(5);
    // Nothing was delivered before this, so the count is 10 + 5 samples, starting from sample 0.
    const Delivery &d = Deliver(h);
    ASSERT_EQ(d.n, 15u);
    for (uint32_t i = 0; i < d.n; ++i)
        EXPECT_EQ(d.values[0][i], CounterAt(i)) << i;

    EXPECT_EQ(qelvix_close_unit(h), 1);
    EXPECT_EQ(qelvix_ready(h), 0) << "a closed unit's handle";
    EXPECT_EQ(qelvix_get_streaming_last_values(h, CollectDelivery), 0);
    EXPECT_EQ(qelvix_open_unit(), 1) << "open again after the close";
}

// Sets up a known good state, sends settings on both sides of each limit, then reads samples to
// show that the good state survived the refusals.
TEST_F(SimTest, OutOfTableSettingsAreRefusedAndChangeNothing)
{
    int16_t h = qelvix_open_unit();
    SetSource(0, MakeSource(QELVIX_SIM_DC, 250.0));
    ASSERT_EQ(qelvix_set_channel(h, 0, 1, 1, 6), 1);
    ASSERT_EQ(qelvix_set_trigger(h, 5, 0, 0, 0, 0), 1);

    struct { int16_t channel, range; int16_t result; } channels[] = {
        { -1, 6, 0 }, { 4, 6, 0 }, { 0, -1, 0 }, { 0, 11, 0 }, { 3, 0, 1 }, { 3, 10, 1 },
    };
    // Every case asks for AC coupling, while A was set to DC. A refused call for channel 0 that
    // still stored its coupling would make the steady 250 mV read 0 at the end instead of 8192.
    for (size_t i = 0; i < sizeof(channels) / sizeof(channels[0]); ++i)
        EXPECT_EQ(qelvix_set_channel(h, channels[i].channel, 1, 0, channels[i].range),
                  channels[i].result) << "channel case " << i;
    // The two accepted cases switched D on, so it is switched off again to leave A as the only
    // channel that was set on.
    ASSERT_EQ(qelvix_set_channel(h, 3, 0, 1, 6), 1);

    struct { int16_t source, direction, delay; int16_t result; } triggers[] = {
        { -1, 0, 0, 0 }, { 4, 0, 0, 0 }, { 6, 0, 0, 0 }, { 0, 2, 0, 0 }, { 0, -1, 0, 0 },
        { 0, 0, -101, 0 }, { 0, 1, -100, 1 }, { 3, 0, 500, 1 }, { 5, 0, 0, 1 },
    };
    // Sources 0 to 3 and 5 are accepted, directions 0 and 1, and delays down to -100. The order of
    // the rows matters: source 5 comes last, so no trigger is in force when the refused call below
    // is made.
    for (size_t i = 0; i < sizeof(triggers) / sizeof(triggers[0]); ++i)
        EXPECT_EQ(qelvix_set_trigger(h, triggers[i].source, 0, triggers[i].direction,
                                     triggers[i].delay, 0), triggers[i].result)
            << "trigger case " << i;
    // The refused trigger calls left the last accepted one (none) in place.
    ASSERT_EQ(qelvix_set_trigger(h, 0, 0, 7, 0, 0), 0);

    // Channel A still reads 250 mV on its 1 V range, DC coupled, and the
    // run is not waiting for a trigger.
    ASSERT_EQ(qelvix_run_streaming_ns(h, 1000, 2, 100, 0, 1, 18349), 1);
    qelvix_sim_advance_samples(3);
    // 250 mV of 1000 mV is 0.25 * 32767 = 8191.75, which rounds to 8192.
    EXPECT_EQ(Raw(h, 0, 0.0, 3), std::vector<int16_t>(3, 8192));
}

TEST_F(SimTest, SamplesScaleToFullScaleClipAndSetOverflowBits)
{
    // Per range: A at 30 % of full scale, B exactly at full scale (not
    // clipped), C 1 % over, D at -150 %.
    for (int16_t range = 0; range <= 10; ++range) {
        SCOPED_TRACE(range);
        // The reset also gives up the unit opened in the previous round; without it the open
        // inside Start would return 0. The log is not cleared here because only its newest entry
        // is read.
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        const double fs = fullScaleMv[range];
        // On range 6 these are 300, 1000, 1010 and -1500 mV.
        const double level[4] = { 0.3 * fs, fs, 1.01 * fs, -1.5 * fs };
        for (int16_t ch = 0; ch < 4; ++ch)
            ASSERT_EQ(SetSource(ch, MakeSource(QELVIX_SIM_DC, level[ch])), 1);
        RunSpec r;
        r.range = range;
        // Eight samples at four per value give two values, and the checks below read the second.
        r.perValue = 4;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);
        qelvix_sim_advance_samples(8);
        const Delivery &d = Deliver(h);
        ASSERT_EQ(d.n, 2u);
        // 0.3 * 32767 is 9830.1. The negative rail is -32767, not -32768, which is kept for
        // channels without data.
        const int16_t expected[4] = { 9830, 32767, 32767, -32767 };
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(d.values[2 * ch][1], expected[ch]) << "max, channel " << ch;
            EXPECT_EQ(d.values[2 * ch + 1][1], expected[ch]) << "min, channel " << ch;
            EXPECT_EQ(Raw(h, ch, 0.0, 8), std::vector<int16_t>(8, expected[ch])) << ch;
        }
        // Channel ch sets bit 1 << ch, so C and D give 4 and 8. B reads 32767 as C does but sets
        // no bit: the flag can't be derived from the counts alone.
        EXPECT_EQ(d.overflow, 4 | 8);

        // Fetches the same two values from the capture after they were delivered, so a delivery
        // does not use the capture up. The last two arguments are the room in each buffer and the
        // samples per value.
        int16_t buf[8][2], overflow = 0, triggered = 0;
        int32_t triggerAt = 0;
        double start = 0.0;
        ASSERT_EQ(qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], buf[4],
                                              buf[5], buf[6], buf[7], &overflow, &triggerAt,
                                              &triggered, 2, 4), 2u);
        EXPECT_EQ(overflow, 4 | 8) << "retrieval";
    }

    // A few values worked by hand, and AC coupling dropping the offset.
    struct { int16_t range, dc; double mv; int16_t counts; } cases[] = {
        { 6, 1, 250.0, 8192 },     // 8191.75
        { 1, 1, -5.0, -8192 },     // -8191.75
        { 10, 1, 1.0, 2 },         // 1.63835
        { 3, 1, 100.002, 32767 },  // 32767.66, rounds past the rails: clipped
        { 6, 0, 250.0, 0 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        SetSource(0, MakeSource(QELVIX_SIM_DC, cases[i].mv));
        RunSpec r;
        r.enabled = 1;
        r.range = cases[i].range;
        r.dc = cases[i].dc;
        int16_t h = Start(r);
        qelvix_sim_advance_samples(1);
        const Delivery &d = Deliver(h);
        ASSERT_EQ(d.n, 1u);
        EXPECT_EQ(d.values[0][0], cases[i].counts);
        // Only row 3 clips, and A is bit 0. Its input is just 0.002 mV over full scale, so the
        // flag depends on the rounded count.
        EXPECT_EQ(d.overflow, i == 3 ? 1 : 0);
    }
}

// The overflow flag must describe one delivery and not stick. Deliveries of 100 samples line up
// with the pulse edges at samples 0 and 200, so each one is wholly high or wholly low.
TEST_F(SimTest, OverflowBitIsInTheDeliveryThatHoldsTheClippedSample)
{
    // B: a 1 kHz pulse at 1 us, 20 % of each period at +1510 mV on a 1 V
    // range (clipped), the rest at -510 mV.
    QelvixSimSource pulse = MakeSource(QELVIX_SIM_PULSE, 500.0, 1010.0, 1000.0);
    // The offset of 500 mV plus or minus the amplitude of 1010 mV gives the two levels. A 1 kHz
    // period is 1000 samples at 1 us, so 20 % is 200 samples, or two deliveries.
    pulse.dutyPercent = 20.0;
    ASSERT_EQ(qelvix_sim_set_source(1, &pulse), 1);
    RunSpec r;
    r.enabled = 2;
    int16_t h = Start(r);
    // Twenty deliveries cover two periods, so the flag has to clear and then come back.
    for (int i = 0; i < 20; ++i) {
        qelvix_sim_advance_samples(100);
        const Delivery &d = Deliver(h);
        ASSERT_EQ(d.n, 100u);
        bool high = (i % 10) < 2;  // samples 0..199 of each 1000
        EXPECT_EQ(d.overflow, high ? 2 : 0) << "delivery " << i;
        // -510 mV on the 1 V range is -0.51 * 32767 = -16711.17 counts.
        EXPECT_EQ(d.values[2][0], high ? 32767 : -16711) << "delivery " << i;
    }
}

// Each case names the sample at which the trigger must fire. The test approaches to 50 samples
// before it, passes it, and then checks the delivery's index and the first captured sample
// separately.
TEST_F(SimTest, TriggerFiresOnItsEdgeOrAtTheAutoTriggerTime)
{
    // Channel A is the trigger source; B counts samples, so a value of B
    // says which sample it was.
    struct Case {
        const char *what;
        int kind;
        unsigned enabled;
        int16_t direction, threshold, autoMs;
        uint32_t interval;
        int32_t units;
        // Index of the trigger sample, counted from the start of the run. The counter gives 32767
        // at sample 32767 and -32767 at 32768, which is the falling edge. It is back at 0 at
        // 65535, so it rises through 100 at 65635.
        uint64_t expected;
    } cases[] = {
        { "rising on the counter", QELVIX_SIM_COUNTER, 3, 0, 1000, 0, 1, 3, 1000 },
        { "falling where the counter wraps", QELVIX_SIM_COUNTER, 3, 1, 0, 0, 1, 3, 32768 },
        // The counter starts at 0, not below 100 - hysteresis: it has to come
        // round from the wrap first.
        { "rising needs the level below first", QELVIX_SIM_COUNTER, 3, 0, 100, 0, 1, 3, 65635 },
        { "source channel switched off", QELVIX_SIM_COUNTER, 2, 0, 1000, 0, 1, 3, 1000 },
        { "no edge: auto trigger after 1 ms", QELVIX_SIM_DC, 3, 0, 0, 1, 1, 3, 1000 },
        { "edge before the auto trigger", QELVIX_SIM_COUNTER, 3, 0, 500, 1, 1, 3, 500 },
        { "auto trigger before the edge", QELVIX_SIM_COUNTER, 3, 0, 5000, 1, 1, 3, 1000 },
        { "auto time above 32767 ms", QELVIX_SIM_DC, 3, 1, 0, (int16_t)40000, 1, 4, 40000 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        deliveries.clear();
        // The offset of 100 mV matters to the DC cases only, where the level stays above the
        // threshold of 0 and makes no edge. The counter cases are expected at their plain counts.
        SetSource(0, MakeSource(c.kind, 100.0));
        SetSource(1, MakeSource(QELVIX_SIM_COUNTER));
        RunSpec r;
        r.enabled = c.enabled;
        r.triggerSource = 0;
        r.direction = c.direction;
        r.threshold = c.threshold;
        // 40000 does not fit a signed 16-bit field and arrives as -25536, so the driver has to
        // read the time as unsigned. At 1 ms per sample it is then 40000 samples.
        r.autoMs = c.autoMs;
        r.interval = c.interval;
        r.units = c.units;
        r.perValue = 100;
        r.samples = 1000;
        r.autoStop = 1;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);

        // Up to just before the trigger: values, but no trigger yet.
        qelvix_sim_advance_samples(c.expected - 50);
        EXPECT_EQ(Deliver(h).triggerFlag, 0);
        // 50 samples lead up to the trigger and 1000 fill the capture, so 2000 are enough to reach
        // the auto stop in this delivery.
        qelvix_sim_advance_samples(2000);
        const Delivery &d = Deliver(h);
        ASSERT_EQ(d.triggerFlag, 1);
        // The index counts values, not samples. With the trigger at 1000, the first delivery took
        // the 9 full values of 950 samples, so this one starts at value 9 and the trigger lies in
        // value 10, at index 1. At 32768 both quotients are 327 and the index is 0.
        uint64_t firstValue = (c.expected - 50) / 100;
        EXPECT_EQ(d.triggeredAt, (int32_t)(c.expected / 100 - firstValue));
        EXPECT_EQ(d.autoStop, 1) << "1000 samples from the trigger are stored";

        // The capture starts at the trigger sample.
        uint32_t n = 0;
        // Asks for more than the capture can hold, so that n shows its real length. B is read
        // because its counter tells which sample came first, even where A is DC or off.
        std::vector<int16_t> b = Raw(h, 1, 0.0, 2000, &n);
        ASSERT_EQ(n, 1000u);
        EXPECT_EQ(b[0], CounterAt(c.expected));
        EXPECT_EQ(b[999], CounterAt(c.expected + 999));
        // This is more than one counter round of 65535 samples, so the same edge would come by
        // again if anything were still looking for it.
        qelvix_sim_advance_samples(100000);
        EXPECT_EQ(Deliver(h).triggerFlag, 0) << "one trigger per run";
    }
}

// Compares two routes to the same data: the values delivered while streaming, and minima and
// maxima worked out here from the raw capture. Steps that don't line up with the groups make
// groups span several deliveries.
TEST_F(SimTest, AggregatedValuesAreTheMinAndMaxOfTheirSamples)
{
    // The power-on sources (carrier, ringing edges, noise, pulses) and a
    // range small enough that some of them clip.
    const uint32_t perValues[] = { 1, 7, 1000, 4097 };
    const uint64_t steps[] = { 12345, 777, 1, 50000, 4096, 60000 };
    for (uint32_t spa : perValues) {
        SCOPED_TRACE(spa);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        qelvix_sim_set_seed(5);
        deliveries.clear();
        RunSpec r;
        r.range = 5;
        r.interval = 600;
        r.samples = 200000;
        r.autoStop = 1;
        r.perValue = spa;
        // With one sample per value, the largest step makes 60000 values between deliveries. The
        // default buffer of 18349 would drop some of them and the comparison would fail.
        r.overview = 65536;
        int16_t h = Start(r);
        // The size test comes first because back() must not be called on an empty vector. The loop
        // ends on the delivery flagged by auto stop, so even a short last group has been
        // delivered.
        for (size_t i = 0; !deliveries.size() || !deliveries.back().autoStop; ++i) {
            qelvix_sim_advance_samples(steps[i % 6]);
            Deliver(h);
        }
        std::vector<int16_t> got[8];
        for (const Delivery &d : deliveries)
            for (int k = 0; k < 8; ++k)
                got[k].insert(got[k].end(), d.values[k].begin(), d.values[k].end());
        // Rounded up: 200000 samples at 7 per value are 28571 full groups and one short one, 28572
        // values.
        const size_t groups = (200000 + spa - 1) / spa;
        for (int ch = 0; ch < 4; ++ch) {
            std::vector<int16_t> raw = Raw(h, ch, 0.0, 200000);
            ASSERT_EQ(raw.size(), 200000u);
            ASSERT_EQ(got[2 * ch].size(), groups);
            for (size_t g = 0; g < groups; ++g) {
                auto first = raw.begin() + g * spa;
                // Keeps the last group inside the capture when the samples don't divide evenly, as
                // with 7 and 4097.
                auto last = raw.begin() + std::min<size_t>((g + 1) * spa, raw.size());
                ASSERT_EQ(got[2 * ch][g], *std::max_element(first, last)) << ch << " " << g;
                ASSERT_EQ(got[2 * ch + 1][g], *std::min_element(first, last)) << ch << " " << g;
            }
        }
    }
}

// First checks that a program that keeps up gets each value once, then what it gets after falling
// behind, without and with a trigger.
TEST_F(SimTest, DeliveriesHoldEveryValueOnceAndDropTheOldestWhenBehind)
{
    for (uint32_t spa : { 1u, 3u }) {
        SCOPED_TRACE(spa);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        deliveries.clear();
        for (int16_t ch = 0; ch < 4; ++ch)
            SetSource(ch, MakeSource(QELVIX_SIM_COUNTER));
        RunSpec r;
        r.enabled = 0x5;  // A and C
        r.perValue = spa;
        r.samples = 100000;
        r.overview = 65536;
        int16_t h = Start(r);
        uint64_t taken = 0;
        // The steps add up to 63354 samples. They include empty ones and ones smaller than a group
        // of 3, whose samples have to wait for a later delivery.
        for (uint64_t step : { 1, 0, 2, 999, 12345, 7, 50000, 0 }) {
            qelvix_sim_advance_samples(step);
            taken += step;
            Deliver(h);
        }
        std::vector<int16_t> aMax, aMin, cMax, bMax;
        for (const Delivery &d : deliveries) {
            EXPECT_EQ(d.autoStop, 0);
            aMax.insert(aMax.end(), d.values[0].begin(), d.values[0].end());
            aMin.insert(aMin.end(), d.values[1].begin(), d.values[1].end());
            cMax.insert(cMax.end(), d.values[4].begin(), d.values[4].end());
            bMax.insert(bMax.end(), d.values[2].begin(), d.values[2].end());
        }
        ASSERT_EQ(aMax.size(), taken / spa);
        for (size_t g = 0; g < aMax.size(); ++g) {
            int16_t lo = 32767, hi = -32767;  // the counter wraps inside some groups
            // With 3 per value, the group of samples 32766 to 32768 reads 32766, 32767 and -32767,
            // so its minimum comes from its last sample.
            for (uint64_t k = g * spa; k < (g + 1) * spa; ++k) {
                lo = std::min(lo, CounterAt(k));
                hi = std::max(hi, CounterAt(k));
            }
            ASSERT_EQ(aMin[g], lo) << g;
            ASSERT_EQ(aMax[g], hi) << g;
            ASSERT_EQ(cMax[g], aMax[g]) << g;
            // B has a counter source as well, so this fill value comes from the channel being off
            // and not from a silent input.
            ASSERT_EQ(bMax[g], -32768) << "B is off: no data";
        }
    }

    // The program falls behind an overview buffer of 100 values: the newest
    // 100 come, then the stream goes on without a gap.
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    deliveries.clear();
    SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 1;
    r.overview = 100;
    int16_t h = Start(r);
    qelvix_sim_advance_samples(1000);
    const Delivery &late = Deliver(h);
    ASSERT_EQ(late.n, 100u);
    EXPECT_EQ(late.values[0][0], CounterAt(900));
    EXPECT_EQ(late.values[0][99], CounterAt(999));
    qelvix_sim_advance_samples(10);
    const Delivery &next = Deliver(h);
    ASSERT_EQ(next.n, 10u);
    EXPECT_EQ(next.values[0][0], CounterAt(1000));
    EXPECT_EQ(Deliver(h).n, 0u) << "nothing new: an empty delivery";
    EXPECT_EQ(deliveries.size(), 3u) << "one callback per call";

    // Behind, with a trigger: its index counts from the first value of the
    // delivery, and is negative when its own value was dropped.
    struct { uint64_t advance; int32_t index; } behind[] = { { 1050, 50 }, { 1500, -400 } };
    // The counter passes 1000 at sample 1000. After 1050 samples the delivery holds 950 to 1049,
    // so the index is 50; after 1500 it holds 1400 to 1499, and 1000 - 1400 is -400.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        deliveries.clear();
        SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
        // The spec from above is reused, so its overview buffer of 100 values still applies.
        r.triggerSource = 0;
        r.threshold = 1000;
        h = Start(r);
        qelvix_sim_advance_samples(behind[i].advance);
        const Delivery &d = Deliver(h);
        ASSERT_EQ(d.n, 100u);
        EXPECT_EQ(d.triggerFlag, 1);
        EXPECT_EQ(d.triggeredAt, behind[i].index);
    }
}

// Delivers one sample before the end, at the end, and long after it, so the moment the flag
// appears is pinned to a single sample.
TEST_F(SimTest, AutoStopEndsTheRunAndFlagsItsLastDelivery)
{
    struct { uint32_t samples, spa; int16_t autoStop; } cases[] = {
        { 1000, 100, 1 },
        { 1050, 100, 1 },  // the last value holds the 50 samples left
        { 1000, 100, 0 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        deliveries.clear();
        SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
        RunSpec r;
        r.enabled = 1;
        r.samples = cases[i].samples;
        r.perValue = cases[i].spa;
        r.autoStop = cases[i].autoStop;
        int16_t h = Start(r);
        qelvix_sim_advance_samples(cases[i].samples - 1);
        EXPECT_EQ(Deliver(h).autoStop, 0) << "one sample short";
        qelvix_sim_advance_samples(1);
        const Delivery &last = Deliver(h);
        EXPECT_EQ(last.autoStop, cases[i].autoStop);
        // The final sample completes exactly one value. With 1050 samples, the first delivery has
        // 10 full values and this one the eleventh, made from 50 samples.
        ASSERT_EQ(last.n, 1u);
        qelvix_sim_advance_samples(5000);
        const Delivery &after = Deliver(h);
        EXPECT_EQ(after.autoStop, cases[i].autoStop) << "and on every later delivery";
        uint64_t values = 0;
        for (const Delivery &d : deliveries)
            values += d.n;
        if (cases[i].autoStop) {
            EXPECT_EQ(after.n, 0u) << "nothing after the stop";
            EXPECT_EQ(values, (cases[i].samples + cases[i].spa - 1) / cases[i].spa);
            EXPECT_EQ(deliveries[1].values[0].back(), CounterAt(cases[i].samples - 1));
            // The smallest count in the last group is the one at its first sample: 1049 / 100 *
            // 100 = 1000. This works because the counter has not wrapped this early in the run.
            EXPECT_EQ(deliveries[1].values[1].back(),
                      CounterAt(cases[i].samples - 1) / cases[i].spa * cases[i].spa);
        } else {
            // Without auto stop the run goes past its sample count: 1000 + 5000 samples give 60
            // values.
            EXPECT_EQ(values, (cases[i].samples + 5000) / cases[i].spa);
        }
    }
}

// Follows one run through ready, stop and late delivery, then starts another on the same handle to
// see the old capture go.
TEST_F(SimTest, StopEndsTheRunAndKeepsTheCaptureUntilTheNextRun)
{
    SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 1;
    r.perValue = 10;
    int16_t h = Start(r);
    EXPECT_EQ(qelvix_ready(h), 0) << "no value made yet";
    qelvix_sim_advance_samples(9);
    EXPECT_EQ(qelvix_ready(h), 0);
    qelvix_sim_advance_samples(1);
    // Ready depends on finished values, not on samples: the tenth sample completes the first value
    // of 10.
    EXPECT_NE(qelvix_ready(h), 0);
    qelvix_sim_advance_samples(25);
    EXPECT_EQ(qelvix_stop(h), 1);
    qelvix_sim_advance_samples(1000);
    // The samples made before the stop can still be delivered after it, while the 1000 advanced
    // since then add nothing. The stop also closes the unfinished group, which would otherwise
    // have stayed back.
    EXPECT_EQ(Deliver(h).n, 4u) << "3 full values and the 5 samples left";
    uint32_t n = 0;
    std::vector<int16_t> a = Raw(h, 0, 0.0, 100, &n);
    ASSERT_EQ(n, 35u);
    EXPECT_EQ(a.back(), CounterAt(34));

    // The channels are not set again, since the handle stayed open. No time is advanced before the
    // read, so anything found would have to come from the old run.
    ASSERT_EQ(qelvix_run_streaming_ns(h, r.interval, r.units, r.samples, 0, 10, 18349), 1);
    Raw(h, 0, 0.0, 100, &n);
    EXPECT_EQ(n, 0u) << "a new run starts with an empty capture";
    EXPECT_EQ(qelvix_close_unit(h), 1);
}

// Runs 0 and 1 share a seed but not their steps, and runs 1 and 2 share their steps but not the
// seed. Noise must therefore depend on the seed and the sample, not on how the time was cut up.
TEST_F(SimTest, TheSameSeedGivesTheSameSamplesWhateverTheSteps)
{
    QelvixSimSource noisy = MakeSource(QELVIX_SIM_SINE, 0.0, 300.0, 1000.0);
    noisy.noiseMv = 50.0;
    std::vector<int16_t> runs[3];
    const uint64_t seeds[3] = { 11, 11, 12 };
    for (int i = 0; i < 3; ++i) {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        qelvix_sim_set_seed(seeds[i]);
        qelvix_sim_set_source(2, &noisy);
        RunSpec r;
        r.enabled = 4;
        int16_t h = Start(r);
        // In one step or in many small ones.
        if (i == 0) {
            qelvix_sim_advance_samples(10000);
        } else {
            for (int k = 0; k < 100; ++k) {
                qelvix_sim_advance_samples(100);
                // Calls into the driver between the steps, so that the run is looked at along the
                // way and not only when the capture is read.
                qelvix_ready(h);
            }
        }
        runs[i] = Raw(h, 2, 0.0, 10000);
        ASSERT_EQ(runs[i].size(), 10000u);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

// Pairs accepted settings with ones just past a limit. Capture memory is shared by the channels
// that are on: 4 * 8388608 = 33554432 samples fit, while one more per channel, or 16777217 on each
// of two channels, does not.
TEST_F(SimTest, RunsWithinTheLimitsStartAndOthersAreRefused)
{
    struct {
        const char *what;
        uint32_t interval;
        int32_t units;
        uint32_t samples, spa, overview;
        unsigned enabled;
        int16_t result;
    } cases[] = {
        { "program defaults", 600, 0, 1000000, 1000, 18349, 0xF, 1 },
        { "fastest interval", 100, 2, 1000, 1, 18349, 0xF, 1 },
        { "below the fastest", 99, 2, 1000, 1, 18349, 0xF, 0 },
        { "1 us", 1, 3, 1000, 1, 18349, 0xF, 1 },
        { "no samples", 1000, 2, 0, 1, 18349, 0xF, 0 },
        { "0 per value", 1000, 2, 1000, 0, 18349, 0xF, 0 },
        { "no overview buffer", 1000, 2, 1000, 1, 0, 0xF, 0 },
        { "overview too large", 1000, 2, 1000, 1, 65537, 0xF, 0 },
        { "memory full, 4 channels", 1000, 2, 8388608, 1000, 18349, 0xF, 1 },
        { "memory exceeded, 4 channels", 1000, 2, 8388609, 1000, 18349, 0xF, 0 },
        { "memory exceeded, 2 channels", 1000, 2, 16777217, 1000, 18349, 0x3, 0 },
        { "no channel on", 1000, 2, 1000, 1, 18349, 0x0, 1 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(cases[i].what);
        qelvix_sim_reset();
        // Makes the calls directly instead of through Start, so that the return value of the run
        // call itself is compared. No samples are needed, so the clock is left alone.
        int16_t h = qelvix_open_unit();
        for (int16_t ch = 0; ch < 4; ++ch)
            qelvix_set_channel(h, ch, (cases[i].enabled >> ch) & 1, 1, 6);
        EXPECT_EQ(qelvix_run_streaming_ns(h, cases[i].interval, cases[i].units, cases[i].samples,
                                          0, cases[i].spa, cases[i].overview), cases[i].result);
    }
}

// Uses the simulator's own sources, as no test source is set, and checks that they are large
// enough, unclipped and different from each other.
TEST_F(SimTest, DefaultSignalsFillCommonRangesWithoutClipping)
{
    // The program's default sampling, all four channels on at 1 V or 2 V,
    // DC or AC coupled: a 0.6 s window of 1000 points.
    struct { int16_t range, dc; double minShare; } cases[] = {
        { 6, 1, 0.25 }, { 7, 1, 0.12 }, { 6, 0, 0.25 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        deliveries.clear();
        RunSpec r;
        r.range = cases[i].range;
        r.dc = cases[i].dc;
        r.interval = 600;
        // Unit 0 counts as nanoseconds here: at 600 ns a sample, 0.6 s makes 1000000 samples,
        // which is 1000 values of 1000.
        r.units = 0;
        r.samples = 1000000;
        r.perValue = 1000;
        int16_t h = Start(r);
        ASSERT_NE(h, 0);
        for (int tick = 0; tick < 6; ++tick) {
            // One tick is 166666.67 samples, so the fraction has to carry over. Six ticks of
            // 166666 would make 999996 samples, leaving the last value unfinished and the window
            // one short.
            qelvix_sim_advance_ns(100000000);  // the program's 100 ms timer
            Deliver(h);
        }
        std::vector<int16_t> window[8];
        for (const Delivery &d : deliveries) {
            EXPECT_EQ(d.overflow, 0);
            for (int k = 0; k < 8; ++k)
                window[k].insert(window[k].end(), d.values[k].begin(), d.values[k].end());
        }
        ASSERT_EQ(window[0].size(), 1000u);
        for (int ch = 0; ch < 4; ++ch) {
            int hi = *std::max_element(window[2 * ch].begin(), window[2 * ch].end());
            int lo = *std::min_element(window[2 * ch + 1].begin(), window[2 * ch + 1].end());
            // 65534 is the span from rail to rail. A quarter of it on 1 V is 500 mV peak to peak,
            // and 0.12 on 2 V is about 480 mV, so both ranges ask for nearly the same signal.
            EXPECT_GE(hi - lo, cases[i].minShare * 65534) << "channel " << ch << " too small";
            EXPECT_LT(hi, 32767) << ch;
            EXPECT_GT(lo, -32767) << ch;
            // It moves: the first and the second half of the window differ,
            // and so do the channels.
            EXPECT_FALSE(std::equal(window[2 * ch].begin(), window[2 * ch].begin() + 500,
                                    window[2 * ch].begin() + 500)) << ch;
            for (int other = 0; other < ch; ++other)
                EXPECT_NE(window[2 * ch], window[2 * other]) << ch << " looks like " << other;
        }
    }
}

// The one test that lets real time make the samples. How many arrive depends on scheduling, so it
// checks only that there are some and that they are the right ones.
TEST_F(SimTest, RealClockDeliversWithoutAnyAdvance)
{
    qelvix_sim_use_manual_clock(0);
    SetSource(0, MakeSource(QELVIX_SIM_COUNTER));
    RunSpec r;
    r.enabled = 1;
    r.interval = 1;
    r.units = 4;  // 1 ms, so the overview buffer lasts 18 s
    int16_t h = Start(r);
    ASSERT_NE(h, 0);
    // Readiness comes after the first millisecond; wait for it, bounded.
    ULONGLONG deadline = GetTickCount64() + 10000;
    while (!qelvix_ready(h) && GetTickCount64() < deadline)
        Sleep(1);
    ASSERT_NE(qelvix_ready(h), 0);
    const Delivery &d = Deliver(h);
    ASSERT_GT(d.n, 0u);
    // Comparing from sample 0 relies on nothing having been dropped. The wait is limited to 10 s,
    // and the buffer of 18349 values lasts longer than that at 1 ms each.
    for (uint32_t i = 0; i < d.n; ++i)
        ASSERT_EQ(d.values[0][i], CounterAt(i)) << i;
}
