// Shared set-up for the drawing tests: a known, quiet application state.
#ifndef VESTREL_TEST_DISPLAY_FIXTURE_H
#define VESTREL_TEST_DISPLAY_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include "app/state.h"
#include "display/display.h"
#include "gdi_capture.h"

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests also call this directly between cases, so nothing here may depend on running once
        // per test.
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        memset(displayBuffers, 0, sizeof(displayBuffers));
        displayCount = 0;
        samplesTaken = 0;
        overflow = 0;
        triggered = 0;
        triggerAt = 0;
        streaming = 0;
        selecting = 0;
        selectionHidden = 1;
        rawCount = 0;
        rawCountShown = false;
        statusNote[0] = '\0';
        displayDpi = DEFAULT_DPI;
    }

    // Puts the global back for tests outside this fixture, which do not run its SetUp.
    void TearDown() override { displayDpi = DEFAULT_DPI; }

    static void Enable(const char *channels)
    {
        // The letter gives the index: "AC" sets channels 0 and 2 and leaves the others as they
        // were.
        for (const char *c = channels; *c; ++c)
            AcquisitionSettings.ChannelSettings[*c - 'A'].Enabled = 1;
    }

    // Every point of a channel at one maximum and one minimum.
    static void Flat(char channel, int16_t maxValue, int16_t minValue)
    {
        // Buffers come in pairs, maximum then minimum: channel 'C' is n = 2 and fills buffers 4
        // and 5.
        int n = channel - 'A';
        for (int i = 0; i < DISPLAY_POINTS; ++i) {
            displayBuffers[2 * n][i] = maxValue;
            displayBuffers[2 * n + 1][i] = minValue;
        }
    }

    static void Trigger(int32_t channel, int16_t thresholdMv, int32_t range)
    {
        AcquisitionSettings.TriggerSettings.Enabled = 1;
        AcquisitionSettings.TriggerSettings.Channel = channel;
        AcquisitionSettings.TriggerSettings.Threshold = thresholdMv;
        // A source such as -1 or 4 is stored as given, but has no settings entry whose range could
        // be set.
        if (channel >= 0 && channel < 4)
            AcquisitionSettings.ChannelSettings[channel].Range = range;
    }

    const RECT rect = {0, 0, 1000, 600};
};

#endif
