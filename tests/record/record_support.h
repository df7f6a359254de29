// Reading a recording of a run whose enabled channels all carry the
// simulated unit's counter: shared by the recording and command-line tests.
#ifndef VESTREL_TESTS_RECORD_SUPPORT_H
#define VESTREL_TESTS_RECORD_SUPPORT_H

#include "export/export_support.h"

// What the recording was made with.
struct CounterRecording {
    std::string channels;        // enabled, e.g. "AC"
    std::vector<int> ranges;     // range code of each, in that order
    uint64_t samplesPerPoint;
    uint32_t intervalNs;

    double PointSeconds() const { return intervalNs * 1e-9 * samplesPerPoint; }

    std::string Header() const
    {
        std::string h = "Time (s)";
        for (char c : channels)
            h += samplesPerPoint == 1 ? std::string(",") + c + " (V)"
                                      : std::string(",") + c + " min (V)," + c + " max (V)";
        return h;
    }

    // The count that column c's volts read back as.
    int CountOf(const std::string &volts, size_t c) const
    {
        double fullScale = kFullScaleMv[ranges[c]];
        return (int)lround(strtod(volts.c_str(), nullptr) * 1000.0 * 32767.0 / fullScale);
    }
};

typedef std::vector<std::vector<std::string>> RecordedLines;

// The lines after the header, each split into its fields; problem says
// what is wrong with the header or a line's end.
inline RecordedLines ReadRecording(const char *path, const CounterRecording &r,
                                   std::string *problem = nullptr)
{
    RecordedLines lines;
    CsvReader csv(path);
    std::string line;
    if (!csv.Opened() || !csv.Next(line) || line != r.Header()) {
        if (problem)
            *problem = "header [" + line + "] " + csv.problem;
        return lines;
    }
    while (csv.Next(line))
        lines.push_back(SplitFields(line));
    if (problem)
        *problem = csv.problem;
    return lines;
}

// Fields of a line hold point `point` of the run: its time exactly, and
// the extent of its samples in every column.
inline ::testing::AssertionResult HoldsPoint(const CounterRecording &r,
                                             const std::vector<std::string> &f, uint64_t point)
{
    size_t per = r.samplesPerPoint == 1 ? 1 : 2;
    if (f.size() != 1 + per * r.channels.size())
        return ::testing::AssertionFailure() << f.size() << " fields";
    double t = strtod(f[0].c_str(), nullptr);
    if (fabs(t - point * r.PointSeconds()) > 1e-12 * std::max(1.0, t))
        return ::testing::AssertionFailure() << "time " << f[0] << " for point " << point;
    int16_t min = 32767, max = -32768;
    for (uint64_t k = point * r.samplesPerPoint; k < (point + 1) * r.samplesPerPoint; ++k) {
        min = std::min(min, CounterAt(k));
        max = std::max(max, CounterAt(k));
    }
    for (size_t c = 0; c < r.channels.size(); ++c) {
        int lo = r.CountOf(f[1 + per * c], c), hi = r.CountOf(f[per * c + per], c);
        if (lo != min || hi != max)
            return ::testing::AssertionFailure() << "point " << point << " channel " << r.channels[c]
                                                 << " holds " << lo << "/" << hi
                                                 << ", the samples " << min << "/" << max;
    }
    return ::testing::AssertionSuccess();
}

// Lines [from, to) hold the points from `first` on, one each, in order.
inline ::testing::AssertionResult HoldPoints(const CounterRecording &r, const RecordedLines &lines,
                                             size_t from, size_t to, uint64_t first)
{
    for (size_t i = from; i < to; ++i) {
        ::testing::AssertionResult result = HoldsPoint(r, lines[i], first + (i - from));
        if (!result) {
            std::string text;
            for (const std::string &field : lines[i])
                text += (text.empty() ? "" : ",") + field;
            return result << " (line " << i + 1 << ": " << text << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

#endif
