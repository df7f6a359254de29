#include <gtest/gtest.h>
#include "app/state.h"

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

TEST(ApplicationState, InitialValues)
{
    EXPECT_EQ(1, kInitial.selectionHidden);
    EXPECT_EQ(0, kInitial.selecting);
    EXPECT_EQ(0u, kInitial.displayCount);
    EXPECT_EQ(0, kInitial.unitHandle);
    EXPECT_FALSE(kInitial.rawCountShown);
    EXPECT_EQ(0, kInitial.runSettingsSet);
    // The display window is one block: array k starts k * 1000 values in.
    EXPECT_EQ(&displayBuffers[0][0] + 3 * DISPLAY_POINTS, &displayBuffers[3][0]);
}

}  // namespace
