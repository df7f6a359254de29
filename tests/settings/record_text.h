// The settings record as text, one field per item, for comparing whole
// records in failure messages.
#ifndef VESTREL_TESTS_RECORD_TEXT_H
#define VESTREL_TESTS_RECORD_TEXT_H

#include <string>

#include "app/state.h"

// Turns a settings record into text so that two whole records can be compared as strings and a
// failure shows the differing field by name. Each part becomes one line ending in a newline, and
// DescribeRecord joins these lines in a fixed order.
inline std::string DescribeTrigger(const TRIGGER_SETTINGS &t)
{
    return "Trigger Enabled=" + std::to_string(t.Enabled) +
        " Channel=" + std::to_string(t.Channel) +
        " Direction=" + std::to_string(t.Direction) +
        " Threshold=" + std::to_string(t.Threshold) +
        " Delay=" + std::to_string(t.Delay) +
        " AutoTrigger=" + std::to_string(t.AutoTrigger) +
        " AutoTriggerTime=" + std::to_string(t.AutoTriggerTime) + "\n";
}

inline std::string DescribeChannel(int n, const CHANNEL_SETTINGS &c)
{
    return "Channel" + std::to_string(n) + " Enabled=" + std::to_string(c.Enabled) +
        " Range=" + std::to_string(c.Range) +
        " Coupling=" + std::to_string(c.Coupling) + "\n";
}

inline std::string DescribeSample(const SAMPLE_SETTINGS &m)
{
    return "Sample Interval=" + std::to_string(m.Interval) +
        " Units=" + std::to_string(m.Units) +
        " NoOfSample=" + std::to_string(m.NoOfSample) +
        " Numerator=" + std::to_string(m.Numerator) +
        " Denominator=" + std::to_string(m.Denominator) +
        " AutoStop=" + std::to_string(m.AutoStop) + "\n";
}

// Two records that differ only in a field not listed in these helpers give the same text, so a new
// field has to be added here to be compared.
inline std::string DescribeRecord(const ACQUISITION_SETTINGS &s)
{
    std::string text = DescribeTrigger(s.TriggerSettings);
    // Channels are numbered from 0, as in the array.
    for (int n = 0; n < CHANNEL_COUNT; ++n)
        text += DescribeChannel(n, s.ChannelSettings[n]);
    return text + DescribeSample(s.SampleSettings);
}

#endif
