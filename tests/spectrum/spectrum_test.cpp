// The spectrum against the simulated unit's documented signals, each level
// worked out here from the signal's settings: a sine under every window, a
// square wave's odd harmonics and distortion, a noisy level's floor, a DC
// level in the first bin; a stretch shorter than a segment; the same
// stretch under every manner of the driver; a channel off.
#include "export/export_support.h"

#include "spectrum/spectrum.h"

namespace {

const double kPi = 3.14159265358979323846;

QelvixSimSource Source(int kind, double frequency, double amplitude, double offset, double noise = 0)
{
    QelvixSimSource s = MakeSource(kind, offset, amplitude, frequency);
    s.noiseMv = noise;
    return s;
}

double Dbv(double volts)
{
    return 20.0 * log10(volts);
}

// 1 us a sample, 524,288 samples (15 segments of 65,536 at half overlap),
// channel A on the 1 V range.
const CounterRun kRun = { "A", {6, 6, 6, 6}, 1, UNITS_US, 524288, 1, 0, 0, 0, 600000 };
const double kRate = 1e6;
const double kBinHz = kRate / 65536;

class SpectrumTest : public ExportFolderTest {
protected:
    static int Whole(const QelvixSimSource &source, int window, uint32_t segment,
                     SPECTRUM_RESULT *result, const CounterRun &run = kRun)
    {
        FreshUnit();
        qelvix_sim_set_seed(5);
        SetSource(0, source);
        RunAndStop(run);
        const CAPTURE_DESCRIPTION *capture = StoredCapture();
        if (capture->samples == 0)
            return -1;
        return SpectrumOfStretch(capture, 0, capture->samples, segment, window, result);
    }
};

// 1 kHz lies 65.536 bins up: half-way between two bins, where a window's
// scalloping is at its worst.
TEST_F(SpectrumTest, SineShowsItsFrequencyAndRmsUnderEveryWindow)
{
    const double amplitude = 0.4;
    for (int window = 0; window < SPECTRUM_WINDOW_COUNT; ++window) {
        SCOPED_TRACE(spectrumWindowName[window]);
        static SPECTRUM_RESULT result;
        ASSERT_EQ(SPECTRUM_DONE, Whole(Source(QELVIX_SIM_SINE, 1000, 400, 0), window, 65536, &result))
            << result.reason;
        EXPECT_EQ(65536u, result.segment);
        EXPECT_EQ(15u, result.segments);
        EXPECT_EQ(32769u, result.bins);
        EXPECT_DOUBLE_EQ(kBinHz, result.binHz);
        const SPECTRUM_FIGURES &f = result.figures[0];
        ASSERT_TRUE(f.present[FIGURE_PEAK_FREQUENCY]) << f.reason;
        EXPECT_NEAR(1000.0, f.value[FIGURE_PEAK_FREQUENCY], 0.1 * kBinHz);
        EXPECT_NEAR(Dbv(amplitude / sqrt(2.0)), f.value[FIGURE_PEAK_LEVEL], 0.1);
        // A clean sine: its only noise is the rounding to counts, 1/sqrt(12)
        // of a count RMS against 0.4 / sqrt(2) V. The flat top's wide lobe
        // leaves a little of the tone in its skirts; the rectangular
        // window's leakage swamps that noise (not checked).
        const double snrWithin[SPECTRUM_WINDOW_COUNT] = { 1.0, 4.0, 1.0, 0.0 };
        ASSERT_TRUE(f.present[FIGURE_SNR]);
        if (snrWithin[window] > 0.0) {
            EXPECT_NEAR(20 * log10(0.4 / sqrt(2.0) * 32767 * sqrt(12.0)), f.value[FIGURE_SNR],
                        snrWithin[window]);
        }
    }
}

// The flat top window shows the sine's RMS in its peak bin itself.
TEST_F(SpectrumTest, FlatTopPeakBinHoldsTheSinesRms)
{
    static SPECTRUM_RESULT result;
    ASSERT_EQ(SPECTRUM_DONE,
              Whole(Source(QELVIX_SIM_SINE, 1000, 400, 0), SPECTRUM_FLATTOP, 65536, &result));
    double highest = -1000;
    for (uint32_t k = 1; k < result.bins; ++k)
        highest = std::max(highest, SpectrumBinDbv(&result, 0, k));
    EXPECT_NEAR(Dbv(0.4 / sqrt(2.0)), highest, 0.02);
}

// A square wave of amplitude a holds odd harmonics of 4 a / (pi h) and no
// even ones: THD over the 2nd to the 5th is sqrt(1/9 + 1/25).
TEST_F(SpectrumTest, SquareWaveHasOddHarmonicsAndItsThd)
{
    QelvixSimSource square = Source(QELVIX_SIM_SQUARE, 1000, 300, 0);
    square.ringPercent = 0;
    static SPECTRUM_RESULT result;
    ASSERT_EQ(SPECTRUM_DONE, Whole(square, SPECTRUM_FLATTOP, 65536, &result)) << result.reason;
    const SPECTRUM_FIGURES &f = result.figures[0];
    ASSERT_TRUE(f.present[FIGURE_PEAK_LEVEL]);
    EXPECT_NEAR(1000.0, f.value[FIGURE_PEAK_FREQUENCY], 0.1 * kBinHz);
    EXPECT_NEAR(Dbv(4 * 0.3 / kPi / sqrt(2.0)), f.value[FIGURE_PEAK_LEVEL], 0.1);
    double ratio = 1.0 / 9 + 1.0 / 25;
    ASSERT_TRUE(f.present[FIGURE_THD_DB]);
    EXPECT_EQ(4, f.harmonics);
    EXPECT_NEAR(10 * log10(ratio), f.value[FIGURE_THD_DB], 0.1);
    EXPECT_NEAR(100 * sqrt(ratio), f.value[FIGURE_THD_PERCENT], 0.3);
    // Each harmonic's bins: the odd ones at their level, the even ones far down.
    for (int h = 2; h <= 7; ++h) {
        SCOPED_TRACE(h);
        double at = h * 1000.0 / result.binHz;
        double highest = -1000;
        for (int64_t k = (int64_t)at - 6; k <= (int64_t)at + 6; ++k)
            highest = std::max(highest, SpectrumBinDbv(&result, 0, (uint32_t)k));
        if (h % 2)
            EXPECT_NEAR(Dbv(4 * 0.3 / kPi / h / sqrt(2.0)), highest, 0.1);
        else
            EXPECT_LT(highest, Dbv(4 * 0.3 / kPi / sqrt(2.0)) - 80);
    }
}

// Noise of RMS s spread over 0 to half the sample rate: s^2 / (rate / 2)
// V^2 per Hz, whatever the window; no tone to find.
TEST_F(SpectrumTest, NoisyLevelShowsItsNoiseDensityAndNoTone)
{
    for (int window = 0; window < SPECTRUM_WINDOW_COUNT; ++window) {
        SCOPED_TRACE(spectrumWindowName[window]);
        static SPECTRUM_RESULT result;
        ASSERT_EQ(SPECTRUM_DONE, Whole(Source(QELVIX_SIM_DC, 0, 0, 200, 20), window, 4096, &result));
        const SPECTRUM_FIGURES &f = result.figures[0];
        ASSERT_TRUE(f.present[FIGURE_NOISE_FLOOR]) << f.reason;
        EXPECT_NEAR(10 * log10(0.02 * 0.02 / (kRate / 2)), f.value[FIGURE_NOISE_FLOOR], 0.2);
        EXPECT_FALSE(f.present[FIGURE_PEAK_FREQUENCY]);
        EXPECT_FALSE(f.present[FIGURE_THD_DB]);
        EXPECT_FALSE(f.present[FIGURE_SNR]);
        EXPECT_STREQ("no tone stands 20 dB above the noise floor", f.reason);
        // The level itself is DC: the first bin.
        EXPECT_NEAR(Dbv(0.2), SpectrumBinDbv(&result, 0, 0), 0.05);
    }
}

// A level of v volts is v^2 in the first bin, under every window: no
// detrending takes it out.
TEST_F(SpectrumTest, DcLevelIsTheFirstBin)
{
    for (int window = 0; window < SPECTRUM_WINDOW_COUNT; ++window) {
        SCOPED_TRACE(spectrumWindowName[window]);
        static SPECTRUM_RESULT result;
        ASSERT_EQ(SPECTRUM_DONE, Whole(Source(QELVIX_SIM_DC, 0, 0, -300), window, 65536, &result));
        EXPECT_NEAR(Dbv(0.3), SpectrumBinDbv(&result, 0, 0), 0.01);
        EXPECT_LT(SpectrumBinDbv(&result, 0, 10), Dbv(0.3) - 100);
    }
}

// A stretch shorter than a segment is one segment of its own length; one
// under the least there is, a reason.
TEST_F(SpectrumTest, ShortStretchIsOneSegmentOfItsLength)
{
    static SPECTRUM_RESULT result;
    FreshUnit();
    SetSource(0, Source(QELVIX_SIM_SINE, 10000, 400, 0));
    RunAndStop(kRun);
    const CAPTURE_DESCRIPTION *capture = StoredCapture();
    ASSERT_NE(0u, capture->samples);

    const struct { uint64_t count; uint32_t asked, segment; uint64_t segments; } cases[] = {
        { 3000, 65536, 3000, 1 }, { 1024, 65536, 1024, 1 }, { 2048, 1024, 1024, 3 },
        { 70000, 65536, 65536, 1 }, { 98304, 65536, 65536, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_EQ(SPECTRUM_DONE,
                  SpectrumOfStretch(capture, 1000, c.count, c.asked, SPECTRUM_HANN, &result));
        EXPECT_EQ(c.segment, result.segment);
        EXPECT_EQ(c.segments, result.segments);
        EXPECT_EQ(c.segment / 2 + 1, result.bins);
        const SPECTRUM_FIGURES &f = result.figures[0];
        ASSERT_TRUE(f.present[FIGURE_PEAK_FREQUENCY]) << f.reason;
        EXPECT_NEAR(10000.0, f.value[FIGURE_PEAK_FREQUENCY], 0.1 * result.binHz);
        EXPECT_NEAR(Dbv(0.4 / sqrt(2.0)), f.value[FIGURE_PEAK_LEVEL], 0.1);
    }
    EXPECT_EQ(SPECTRUM_NOTHING, SpectrumOfStretch(capture, 0, 15, 65536, SPECTRUM_HANN, &result));
    EXPECT_STREQ("too few samples: 15, a spectrum needs at least 16", result.reason);
}

// The bins of a stretch are those of the samples the test reads for
// itself, fed to the estimate in one piece, whatever the driver's manners.
TEST_F(SpectrumTest, StretchIsItsOwnSamplesUnderEveryManner)
{
    const QelvixSimDriver manners[] = {
        {0, 0, 0, 0, 0}, {777, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {4000, 1, 1, 0, 1},
    };
    const uint64_t first = 12345, count = 54321;
    static double expected[CHANNEL_COUNT][4097];
    for (const QelvixSimDriver &d : manners) {
        SCOPED_TRACE(d.maxPerCall * 10 + d.wholePoints + d.blockStart * 100);
        FreshUnit();
        qelvix_sim_set_seed(11);
        SetSource(1, Source(QELVIX_SIM_SINE, 5000, 600, 50, 5));
        SetSource(3, Source(QELVIX_SIM_SQUARE, 3000, 200, 0));
        CounterRun run = { "BD", {6, 6, 6, 6}, 1, UNITS_US, 100000, 1, 0, 0, 0, 120000 };
        RunAndStop(run);

        std::vector<int16_t> a(count), b(count), c(count), dd(count);
        double start = (double)first * 1000.0;
        int16_t overflowFlags = 0, flag = 0;
        int32_t index = 0;
        ASSERT_EQ(count, qelvix_get_streaming_values_no_aggregation(
                             unitHandle, &start, a.data(), b.data(), c.data(), dd.data(),
                             &overflowFlags, &index, &flag, (uint32_t)count));
        WELCH own;
        WelchBegin(&own, 8192, SPECTRUM_BLACKMANHARRIS, 0xA);
        WelchAdd(&own, 1, b.data(), (uint32_t)count);
        WelchAdd(&own, 3, dd.data(), (uint32_t)count);
        WelchFinish(&own);
        for (int ch : {1, 3})
            memcpy(expected[ch], WelchPower(&own, ch), sizeof(expected[ch]));

        qelvix_sim_set_driver(&d);
        const CAPTURE_DESCRIPTION *capture = StoredCapture();
        static SPECTRUM_RESULT result;
        ASSERT_NE(0u, capture->samples);
        ASSERT_EQ(SPECTRUM_DONE, SpectrumOfStretch(capture, first, count, 8192,
                                                   SPECTRUM_BLACKMANHARRIS, &result)) << result.reason;
        EXPECT_EQ(0xAu, result.channels) << "only the run's channels";
        EXPECT_EQ(12u, result.segments);
        for (int ch : {1, 3}) {
            double perCount = ViewVoltsPerCount(ch);
            for (uint32_t k = 0; k < result.bins; ++k)
                ASSERT_DOUBLE_EQ(expected[ch][k] * perCount * perCount, SpectrumBinPower(&result, ch, k))
                    << ch << " " << k;
        }
        EXPECT_TRUE(result.figures[1].present[FIGURE_PEAK_FREQUENCY]);
        EXPECT_NEAR(5000.0, result.figures[1].value[FIGURE_PEAK_FREQUENCY], 0.1 * result.binHz);
        EXPECT_NEAR(3000.0, result.figures[3].value[FIGURE_PEAK_FREQUENCY], 0.1 * result.binHz);
        for (int ch : {0, 2})
            EXPECT_FALSE(result.figures[ch].present[FIGURE_NOISE_FLOOR]) << "channel off";
        EXPECT_EQ(0u, qelvix_sim_null_array_writes());
    }
}

// The samples may come in chunks of any size: the bins stay the same.
TEST(SpectrumWelch, ChunksDoNotChangeTheBins)
{
    std::vector<int16_t> wave(40000);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (int16_t)lround(9000 * sin(i * 0.0123) + 300 * sin(i * 1.7) - 1200);
    static double whole[2049];
    WELCH welch;
    WelchBegin(&welch, 4096, SPECTRUM_HANN, 1);
    WelchAdd(&welch, 0, wave.data(), (uint32_t)wave.size());
    WelchFinish(&welch);
    memcpy(whole, WelchPower(&welch, 0), sizeof(whole));
    for (uint32_t size : {1u, 3u, 997u, 4096u, 65536u}) {
        WelchBegin(&welch, 4096, SPECTRUM_HANN, 1);
        for (size_t at = 0; at < wave.size(); at += size)
            WelchAdd(&welch, 0, wave.data() + at, (uint32_t)std::min<size_t>(size, wave.size() - at));
        WelchFinish(&welch);
        EXPECT_EQ(0, memcmp(whole, WelchPower(&welch, 0), sizeof(whole))) << size;
    }
}

// The segments shared among any number of threads give the bins of one
// thread, bit for bit: every channel's sums are added in the same order.
TEST(SpectrumWelch, ThreadsDoNotChangeTheBins)
{
    const size_t count = 300000;
    const uint32_t chunk = 65536;
    std::vector<int16_t> wave[CHANNEL_COUNT];
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        wave[ch].resize(count);
        for (size_t i = 0; i < count; ++i)
            wave[ch][i] = (int16_t)lround(8000 * sin(i * (0.011 + 0.007 * ch)) + 900 * sin(i * 2.3)
                                          + (int)((i * 2654435761u) >> 22) % 200 - 100);
    }
    static double one[CHANNEL_COUNT][2049];
    for (int lanes = 1; lanes <= WELCH_MAX_LANES; ++lanes) {
        SCOPED_TRACE(lanes);
        WelchSetLanes(lanes);
        ASSERT_EQ(lanes, WelchLanes());
        WELCH welch;
        WelchBegin(&welch, 4096, SPECTRUM_BLACKMANHARRIS, 0xF);
        // As the reader hands them: a chunk of every channel in turn.
        for (size_t at = 0; at < count; at += chunk)
            for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
                WelchAdd(&welch, ch, wave[ch].data() + at,
                         (uint32_t)std::min<size_t>(chunk, count - at));
        WelchFinish(&welch);
        for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
            EXPECT_EQ(145u, welch.segments[ch]);
            if (lanes == 1)
                memcpy(one[ch], WelchPower(&welch, ch), sizeof(one[ch]));
            else
                EXPECT_EQ(0, memcmp(one[ch], WelchPower(&welch, ch), sizeof(one[ch]))) << ch;
        }
    }
    WelchSetLanes(0);
}

// An estimate left unfinished (a read that failed part-way) leaves nothing
// behind for the next one.
TEST(SpectrumWelch, UnfinishedEstimateLeavesNothingBehind)
{
    std::vector<int16_t> wave(50000);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (int16_t)lround(7000 * sin(i * 0.05));
    static double whole[1025];
    WelchSetLanes(WELCH_MAX_LANES);
    WELCH welch;
    WelchBegin(&welch, 2048, SPECTRUM_HANN, 1);
    WelchAdd(&welch, 0, wave.data(), (uint32_t)wave.size());
    WelchFinish(&welch);
    memcpy(whole, WelchPower(&welch, 0), sizeof(whole));
    WelchBegin(&welch, 2048, SPECTRUM_HANN, 3);
    WelchAdd(&welch, 1, wave.data(), 30000);
    WelchAdd(&welch, 0, wave.data(), 20000);
    WelchBegin(&welch, 2048, SPECTRUM_HANN, 1);
    WelchAdd(&welch, 0, wave.data(), (uint32_t)wave.size());
    WelchFinish(&welch);
    EXPECT_EQ(47u, welch.segments[0]);
    EXPECT_EQ(0, memcmp(whole, WelchPower(&welch, 0), sizeof(whole)));
    WelchSetLanes(0);
}

}  // namespace
