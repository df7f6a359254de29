// The measures against the simulated unit's documented signals: each set
// through qelvix_sim_set_source, run and stopped the way Vestrel does, then
// measured over the whole capture and compared with what the signal's
// settings make it (a sine, a clean pulse, noise on a level, a triangle, the
// counter); a clipped channel; the same stretch whatever the driver's
// manners; and the pure functions fed the same samples in other chunks.
#include "export/export_support.h"

#include "measure/measure.h"
#include "measure/stats.h"

namespace {

enum { CHECK, EMPTY, SKIP };

struct Expect {
    int how;
    double value, tolerance;
};

const Expect kSkip = { SKIP, 0, 0 };
const Expect kEmpty = { EMPTY, 0, 0 };

Expect Near(double value, double tolerance)
{
    return { CHECK, value, tolerance };
}

struct SignalCase {
    const char *what;
    QelvixSimSource source;
    int32_t range;
    Expect want[MEASURE_COUNT];   // Min, Max, PkPk, Mean, RMS, ACRMS (V), Freq (Hz), Period (s), Duty (%)
};

QelvixSimSource Source(int kind, double frequency, double amplitude, double offset, double duty = 50,
                       double noise = 0)
{
    QelvixSimSource s = MakeSource(kind, offset, amplitude, frequency);
    s.dutyPercent = duty;
    s.noiseMv = noise;
    return s;
}

// A count on the 1 V range is 1/32767 V; the 500 mV range half that.
const double kCount = 1.0 / 32767;

// 200,000 samples at 1 us: 0.2 s, 200 periods at 1 kHz. Frequencies within
// 0.01 %; levels within two counts; averages within 0.2 mV; the duty within
// 0.1 % of a period. The sine's RMS is sqrt(offset^2 + A^2 / 2), its ACRMS
// A / sqrt(2); the triangle's ACRMS A / sqrt(3); a pulse of duty d between
// -A and A has the mean A (2 d - 1) and the RMS A.
const SignalCase kSignals[] = {
    { "sine 1 kHz, 400 mV around 100 mV",
      Source(QELVIX_SIM_SINE, 1000, 400, 100), 6,
      { Near(-0.3, 2 * kCount), Near(0.5, 2 * kCount), Near(0.8, 3 * kCount), Near(0.1, 2e-4),
        Near(0.3, 2e-4), Near(0.4 / sqrt(2.0), 2e-4), Near(1000, 0.1), Near(0.001, 1e-7),
        Near(50, 0.1) } },
    { "pulse 1 kHz, 25 % high, 300 mV, clean edges",
      Source(QELVIX_SIM_PULSE, 1000, 300, 0, 25), 6,
      { Near(-0.3, 2 * kCount), Near(0.3, 2 * kCount), Near(0.6, 3 * kCount), Near(-0.15, 2e-4),
        Near(0.3, 2e-4), Near(sqrt(0.09 - 0.0225), 2e-4), Near(1000, 0.1), Near(0.001, 1e-7),
        Near(25, 0.1) } },
    { "a level of 200 mV with 20 mV of noise: no frequency",
      Source(QELVIX_SIM_DC, 0, 0, 200, 50, 20), 6,
      { kSkip, kSkip, kSkip, Near(0.2, 5e-4), Near(sqrt(0.04 + 0.0004), 1e-3), Near(0.02, 1e-3),
        kEmpty, kEmpty, kEmpty } },
    { "triangle 1 kHz, 500 mV around -100 mV",
      Source(QELVIX_SIM_TRIANGLE, 1000, 500, -100), 6,
      { Near(-0.6, 2 * kCount), Near(0.4, 2 * kCount), Near(1.0, 3 * kCount), Near(-0.1, 2e-4),
        Near(sqrt(0.01 + 0.25 / 3), 2e-4), Near(0.5 / sqrt(3.0), 2e-4), Near(1000, 0.1),
        Near(0.001, 1e-7), Near(50, 0.1) } },
    { "sine 2.5 kHz with 10 mV of noise, 2 V range",
      Source(QELVIX_SIM_SINE, 2500, 700, 0, 50, 10), 7,
      { kSkip, kSkip, kSkip, Near(0, 5e-4), Near(sqrt(0.245 + 0.0001), 1e-3),
        Near(sqrt(0.245 + 0.0001), 1e-3), Near(2500, 0.25), Near(0.0004, 4e-8), Near(50, 0.2) } },
};

const CounterRun kSignalRun = { "A", {6, 6, 6, 6}, 1, UNITS_US, 200000, 1, 0, 0, 0, 250000 };

class MeasureTest : public ExportFolderTest {
protected:
    // Measures the whole capture of the last run.
    static int MeasureWhole(MEASURE_CAPTURE *capture, MEASURE_RESULT *result)
    {
        if (!FindMeasureCapture(capture))
            return -1;
        return MeasureStretch(capture, 0, capture->stored->samples, result);
    }
};

TEST_F(MeasureTest, SignalsMeasureAsTheirSettingsMakeThem)
{
    for (const SignalCase &k : kSignals) {
        SCOPED_TRACE(k.what);
        FreshUnit();
        qelvix_sim_set_seed(7);
        SetSource(0, k.source);
        CounterRun run = kSignalRun;
        run.ranges[0] = k.range;
        RunAndStop(run);
        MEASURE_CAPTURE capture;
        MEASURE_RESULT result;
        ASSERT_EQ(MEASURED, MeasureWhole(&capture, &result)) << result.reason;
        ASSERT_EQ(200000u, result.count);

        double values[MEASURE_COUNT];
        int present[MEASURE_COUNT];
        MeasuresInUnits(&result.channel[0], capture.voltsPerCount[0], capture.stored->interval * 1e-9,
                        values, present);
        for (int m = 0; m < MEASURE_COUNT; ++m) {
            const Expect &e = k.want[m];
            if (e.how == EMPTY) {
                EXPECT_FALSE(present[m]) << measureName[m] << " is " << values[m];
            }
            if (e.how != CHECK)
                continue;
            ASSERT_TRUE(present[m]) << measureName[m];
            EXPECT_NEAR(e.value, values[m], e.tolerance) << measureName[m];
        }
        EXPECT_FALSE(result.channel[0].clipped);
    }
}

// The counter numbers every sample: the extremes and the mean of the
// capture are those of the numbers it holds, exactly.
TEST_F(MeasureTest, CounterGivesItsExtremesAndMeanExactly)
{
    const struct {
        uint64_t samples;
        uint64_t first;   // run sample of the capture's first
        uint64_t advance;
        int16_t autoStop;
    } cases[] = {
        { 20000, 0, 30000, 1 },      // 0 .. 19999, rising only
        { 100000, 0, 150000, 1 },    // past 32767 to -32767 and on
        { 50000, 70000, 120000, 0 }, // the newest samples of a longer run
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.samples);
        FreshUnit();
        CounterRun run = { "AD", {6, 6, 6, 9}, 1, UNITS_US, (uint32_t)c.samples, c.autoStop, 0, 0,
                           0, c.advance };
        RunAndStop(run);
        MEASURE_CAPTURE capture;
        MEASURE_RESULT result;
        ASSERT_EQ(MEASURED, MeasureWhole(&capture, &result)) << result.reason;
        ASSERT_EQ(c.samples, result.count);

        int64_t sum = 0;
        int lowest = 32767, highest = -32767;
        for (uint64_t k = c.first; k < c.first + c.samples; ++k) {
            sum += CounterAt(k);
            lowest = std::min<int>(lowest, CounterAt(k));
            highest = std::max<int>(highest, CounterAt(k));
        }
        for (int ch : {0, 3}) {
            const CHANNEL_MEASURES &m = result.channel[ch];
            EXPECT_EQ(lowest, m.value[MEASURE_MIN]) << ch;
            EXPECT_EQ(highest, m.value[MEASURE_MAX]) << ch;
            EXPECT_DOUBLE_EQ((double)sum / (double)c.samples, m.value[MEASURE_MEAN]) << ch;
        }
        EXPECT_EQ(0u, result.channels & 0x6) << "only the run's channels";
    }
}

// Over range on C (800 mV on the 500 mV range): C is marked, A is not, in
// the window's table and on the command line's standard error.
TEST_F(MeasureTest, ClippedChannelIsMarked)
{
    FreshUnit();
    SetSource(0, Source(QELVIX_SIM_SINE, 1000, 400, 0));
    SetSource(2, Source(QELVIX_SIM_SINE, 1000, 800, 0));
    CounterRun run = { "AC", {6, 6, 5, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 30000 };
    RunAndStop(run);
    MEASURE_CAPTURE capture;
    MEASURE_RESULT result;
    ASSERT_EQ(MEASURED, MeasureWhole(&capture, &result)) << result.reason;
    EXPECT_FALSE(result.channel[0].clipped);
    EXPECT_TRUE(result.channel[2].clipped);
    EXPECT_EQ(32767, result.channel[2].value[MEASURE_MAX]);

    char text[4096], problem[256];
    ASSERT_EQ(MEASURED, MeasureCsv(text, sizeof(text), problem, sizeof(problem)));
    EXPECT_STREQ("channel C went over range (clipped): its measures are not to be trusted", problem);
}

// 800 mV at 1 kHz on the 500 mV range, 1 us a sample: over range where
// |sin| > 5/8, samples 108 to 392 and 608 to 892 of every 1000. A stretch
// that holds none of them is not marked, also when the driver answers from
// the start of its block of 1000, whose clipped samples come before the
// stretch; a stretch that holds some is.
TEST_F(MeasureTest, OnlyAClipWithinTheStretchMarksIt)
{
    const QelvixSimDriver manners[] = {
        {0, 0, 0, 0, 0}, {0, 0, 1, 0, 1}, {4000, 0, 1, 0, 1},
    };
    const struct {
        uint64_t first, count;
        bool clipped;
    } stretches[] = {
        { 420, 160, false },
        { 1420, 160, false },
        { 950, 100, false },
        { 300, 200, true },
        { 1500, 300, true },
    };
    for (const QelvixSimDriver &d : manners) {
        SCOPED_TRACE(d.maxPerCall * 10 + d.blockStart);
        FreshUnit();
        qelvix_sim_set_driver(&d);
        SetSource(0, Source(QELVIX_SIM_SINE, 1000, 800, 0));
        RunAndStop({ "A", {5, 6, 6, 6}, 1, UNITS_US, 20000, 1, 0, 0, 0, 30000 });
        MEASURE_CAPTURE capture;
        ASSERT_TRUE(FindMeasureCapture(&capture));
        for (const auto &k : stretches) {
            MEASURE_RESULT result;
            ASSERT_EQ(MEASURED, MeasureStretch(&capture, k.first, k.count, &result))
                << k.first << ": " << result.reason;
            EXPECT_EQ(k.clipped, result.channel[0].clipped != 0) << "from sample " << k.first;
        }
    }
}

// Whatever manner of answer the driver has, the measures of a stretch
// inside the capture are the same, and they are those of the samples the
// test reads for itself.
TEST_F(MeasureTest, StretchIsMeasuredFromItsOwnSamplesUnderEveryManner)
{
    const QelvixSimDriver manners[] = {
        {0, 0, 0, 0, 0}, {777, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {4000, 1, 1, 0, 1},
    };
    const uint64_t first = 12345, count = 54321;
    for (const QelvixSimDriver &d : manners) {
        SCOPED_TRACE(d.maxPerCall * 10 + d.wholePoints + d.blockStart * 100);
        FreshUnit();
        SetSource(1, Source(QELVIX_SIM_SINE, 5000, 600, 50, 50, 5));
        qelvix_sim_set_seed(11);
        CounterRun run = { "B", {6, 6, 6, 6}, 1, UNITS_US, 100000, 1, 0, 0, 0, 120000 };
        RunAndStop(run);

        // The samples, one raw request from the stretch's first.
        std::vector<int16_t> samples(count);
        std::vector<int16_t> other(count);
        double start = (double)first * 1000.0;
        int16_t overflowFlags = 0, flag = 0;
        int32_t index = 0;
        ASSERT_EQ(count, qelvix_get_streaming_values_no_aggregation(
                             unitHandle, &start, other.data(), samples.data(), NULL, NULL,
                             &overflowFlags, &index, &flag, (uint32_t)count));
        int64_t sum = 0;
        double squares = 0;
        int lowest = 32767, highest = -32767;
        for (int16_t s : samples) {
            sum += s;
            squares += (double)s * s;
            lowest = std::min<int>(lowest, s);
            highest = std::max<int>(highest, s);
        }
        double mean = (double)sum / count;

        qelvix_sim_set_driver(&d);
        MEASURE_CAPTURE capture;
        MEASURE_RESULT result;
        ASSERT_TRUE(FindMeasureCapture(&capture));
        ASSERT_EQ(MEASURED, MeasureStretch(&capture, first, count, &result)) << result.reason;
        const CHANNEL_MEASURES &m = result.channel[1];
        EXPECT_EQ(count, m.count);
        EXPECT_EQ(lowest, m.value[MEASURE_MIN]);
        EXPECT_EQ(highest, m.value[MEASURE_MAX]);
        EXPECT_NEAR(mean, m.value[MEASURE_MEAN], 1e-9);
        EXPECT_NEAR(sqrt(squares / count), m.value[MEASURE_RMS], 1e-6);
        EXPECT_NEAR(sqrt(squares / count - mean * mean), m.value[MEASURE_ACRMS], 1e-6);
        // 5 kHz at 1 us is 200 samples a period: 271 periods.
        ASSERT_TRUE(m.present[MEASURE_FREQ]);
        EXPECT_NEAR(5000.0, m.value[MEASURE_FREQ] / 1e-6, 0.5);
        EXPECT_NEAR(50.0, m.value[MEASURE_DUTY], 0.2);
        EXPECT_EQ(0u, qelvix_sim_null_array_writes());
    }
}

// The pure functions keep nothing of how the samples were cut into chunks.
TEST(MeasureStats, ChunksDoNotChangeTheMeasures)
{
    std::vector<int16_t> wave(30011);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (int16_t)lround(9000 * sin(i * 0.0123) + 300 * sin(i * 1.7) - 1200);
    int16_t lowest = *std::min_element(wave.begin(), wave.end());
    int16_t highest = *std::max_element(wave.begin(), wave.end());

    CHANNEL_STATS whole;
    CHANNEL_MEASURES reference;
    StatsBegin(&whole, lowest, highest);
    StatsAdd(&whole, wave.data(), (uint32_t)wave.size());
    StatsFinish(&whole, &reference);
    ASSERT_TRUE(reference.present[MEASURE_FREQ]);
    EXPECT_NEAR(0.0123 / (2 * 3.141592653589793), reference.value[MEASURE_FREQ], 0.0123 / (2 * 3.141592653589793) * 1e-3);

    for (uint32_t size : {1u, 2u, 3u, 997u, 65536u}) {
        CHANNEL_STATS cut;
        CHANNEL_MEASURES measures;
        StatsBegin(&cut, lowest, highest);
        for (size_t at = 0; at < wave.size(); at += size)
            StatsAdd(&cut, wave.data() + at, (uint32_t)std::min<size_t>(size, wave.size() - at));
        StatsFinish(&cut, &measures);
        for (int m = 0; m < MEASURE_COUNT; ++m) {
            EXPECT_EQ(reference.present[m], measures.present[m]) << size << " " << measureName[m];
            EXPECT_DOUBLE_EQ(reference.value[m], measures.value[m]) << size << " " << measureName[m];
        }
    }
}

}  // namespace
