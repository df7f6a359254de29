#include <gtest/gtest.h>
#include <string.h>
#include <type_traits>

#include "app/state.h"
#include "retrieval/retrieval.h"
#include "support/fake_qelvix.h"

namespace {

struct IntervalCase {
    uint32_t interval;
    int32_t units;
    double expectedNs;
};

// Seconds are scaled and milliseconds do not wrap at 32 bits; unknown codes
// count as nanoseconds.
const IntervalCase kIntervalCases[] = {
    {600, 0, 600.0},
    {600, UNITS_NS, 600.0},
    {3, UNITS_US, 3000.0},
    {4, UNITS_MS, 4e6},
    {4295, UNITS_MS, 4.295e9},
    {5, UNITS_S, 5e9},
    {2, UNITS_S, 2e9},
    {4294967295u, UNITS_S, 4294967295.0 * 1e9},
    {7, 1, 7.0},
    {7, 6, 7.0},
    {7, -3, 7.0},
};

TEST(SampleIntervalNs, EveryUnitCode)
{
    for (size_t i = 0; i < sizeof(kIntervalCases) / sizeof(kIntervalCases[0]); ++i) {
        const IntervalCase &c = kIntervalCases[i];
        AcquisitionSettings.SampleSettings.Interval = c.interval;
        AcquisitionSettings.SampleSettings.Units = c.units;
        EXPECT_DOUBLE_EQ(c.expectedNs, SampleIntervalNs()) << "case " << i;
    }
}

// Read before any test runs: the window tests in the same program change
// the state.
struct InitialState {
    int32_t selectionHidden, selecting, runSettingsSet;
    uint32_t displayCount;
    int16_t unitHandle;
    bool rawCountShown;
};
const InitialState kInitial = {::selectionHidden, ::selecting, ::runSettingsSet,
                               ::displayCount, ::unitHandle, ::rawCountShown};

// Values of the display window not 0 before any test runs.
size_t NonZeroDisplayValues()
{
    size_t n = 0;
    for (int k = 0; k < DISPLAY_BUFFER_COUNT; ++k)
        for (int i = 0; i < DISPLAY_POINTS; ++i)
            n += displayBuffers[k][i] != 0;
    return n;
}
const size_t kInitialNonZero = NonZeroDisplayValues();

// What the driver hands over in its argument k at index i: the argument
// and the index can be told apart in every value.
int16_t DriverValue(int k, uint32_t i)
{
    return (int16_t)(k * 1000 + (int)i + 1);
}

TEST(ApplicationState, InitialValues)
{
    EXPECT_EQ(1, kInitial.selectionHidden);
    EXPECT_EQ(0, kInitial.selecting);
    EXPECT_EQ(0u, kInitial.displayCount);
    EXPECT_EQ(0, kInitial.unitHandle);
    EXPECT_FALSE(kInitial.rawCountShown);
    EXPECT_EQ(0, kInitial.runSettingsSet);
    EXPECT_EQ(0u, kInitialNonZero) << "the display window starts all 0";
}

// The display window is eight arrays of 1000 signed 16-bit points, one
// block with nothing between them, so that a pointer to its start reaches
// array k at k * 1000.
TEST(ApplicationState, DisplayWindowIsOneBlockOfEightArrays)
{
    static_assert(std::is_same<decltype(displayBuffers), int16_t[8][1000]>::value,
                  "eight arrays of 1000 int16 values");
    EXPECT_EQ(8u * 1000u * sizeof(int16_t), sizeof(displayBuffers));
}

// The block's order is A max, A min, B max, ... D min, the order in which
// the driver takes its eight arrays: a fetch through a pointer to the
// block's start puts each of the driver's arrays where the painter reads
// that channel's maximum and minimum.
TEST(ApplicationState, DisplayWindowHoldsEachChannelsMaximumThenMinimum)
{
    FakeQelvixReset();
    ACQUISITION_SETTINGS saved = AcquisitionSettings;
    int32_t savedSet = runSettingsSet;
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    runSettingsSet = 0;
    AcquisitionSettings.SampleSettings.Interval = 600;
    AcquisitionSettings.SampleSettings.Units = UNITS_NS;
    AcquisitionSettings.SampleSettings.Denominator = 1;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
        AcquisitionSettings.ChannelSettings[ch].Enabled = 1;
    memset(displayBuffers, 0, sizeof(displayBuffers));
    fakeQelvix.fill = DriverValue;
    fakeQelvix.valuesResult = DISPLAY_POINTS;
    int32_t triggerIndex = 0;
    int16_t flag = 0;

    ASSERT_EQ(DISPLAY_POINTS, ResetDisplayData(&displayBuffers[0][0], &triggerIndex, &flag));

    const struct { const char *what; int16_t *array; int driverArgument; } kArrays[] = {
        { "A max", displayBuffers[0], 0 }, { "A min", displayBuffers[1], 1 },
        { "B max", displayBuffers[2], 2 }, { "B min", displayBuffers[3], 3 },
        { "C max", displayBuffers[4], 4 }, { "C min", displayBuffers[5], 5 },
        { "D max", displayBuffers[6], 6 }, { "D min", displayBuffers[7], 7 },
    };
    for (const auto &a : kArrays)
        for (uint32_t i = 0; i < DISPLAY_POINTS; i += 333)
            EXPECT_EQ(DriverValue(a.driverArgument, i), a.array[i]) << a.what << " point " << i;
    EXPECT_EQ(DriverValue(7, DISPLAY_POINTS - 1), displayBuffers[7][DISPLAY_POINTS - 1])
        << "the last point of D min ends the block";

    AcquisitionSettings = saved;
    runSettingsSet = savedSet;
    FakeQelvixReset();
}

}  // namespace
