// Shared by the export and command-line tests: a fresh temporary folder as
// the current directory, the simulated unit with the counter source on
// every input (sample k of a run holds CounterAt(k) on each channel), runs
// started and stopped the way Vestrel does, and a reader of CSV files.
#ifndef VESTREL_TESTS_EXPORT_SUPPORT_H
#define VESTREL_TESTS_EXPORT_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "sim/sim_support.h"
#include "support/temp_folder.h"

// Full scale in mV of the range codes.
const double kFullScaleMv[11] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

struct CounterRun {
    const char *channels;     // enabled, e.g. "AC"
    int32_t ranges[4];
    uint32_t interval;
    int32_t units;
    uint32_t noOfSample;
    int16_t autoStop;
    int16_t triggerOn;        // on channel A, rising
    int16_t thresholdMv;
    int16_t delay;
    uint64_t advance;         // samples the unit's clock moves before the stop
};

class ExportFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = EnterTempFolder("vestrel-export-", previous_, sizeof(previous_));
        ASSERT_FALSE(folder_.empty());
        FreshUnit();
        statusNote[0] = '\0';
        // The window's reactions to the runs, as it registers them.
        ListenToRunsForWindow();
    }

    void TearDown() override
    {
        qelvix_sim_reset();
        unitHandle = 0;
        streaming = 0;
        LeaveTempFolder(folder_, previous_);
    }

    // The unit as at power-on, on its manual clock, the counter on every
    // input; no run remembered.
    static void FreshUnit()
    {
        qelvix_sim_reset();
        qelvix_sim_use_manual_clock(1);
        for (int16_t ch = 0; ch < 4; ++ch)
            SetSource(ch, MakeSource(QELVIX_SIM_COUNTER));
        memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
        runSettingsSet = 0;
        unitHandle = 0;
        streaming = 0;
    }

    static void Settle(const CounterRun &r)
    {
        SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
        s.Interval = r.interval;
        s.Units = r.units;
        s.NoOfSample = r.noOfSample;
        s.Numerator = 1;
        s.Denominator = 1000;
        s.AutoStop = r.autoStop;
        for (int ch = 0; ch < 4; ++ch) {
            AcquisitionSettings.ChannelSettings[ch].Enabled = strchr(r.channels, 'A' + ch) != NULL;
            AcquisitionSettings.ChannelSettings[ch].Range = r.ranges[ch];
            AcquisitionSettings.ChannelSettings[ch].Coupling = 1;
        }
        TRIGGER_SETTINGS &t = AcquisitionSettings.TriggerSettings;
        t.Enabled = r.triggerOn;
        t.Channel = 0;
        t.Direction = 0;
        t.Threshold = r.thresholdMv;
        t.Delay = r.delay;
    }

    // Open, Start, let the clock run, Stop: the program's own calls, without
    // the dump.
    static void RunAndStop(const CounterRun &r)
    {
        Settle(r);
        OpenUnit();
        ASSERT_NE(0, unitHandle);
        streaming = StartStreaming();
        ASSERT_NE(0, streaming) << "the unit refused the run";
        ASSERT_TRUE(qelvix_sim_advance_samples(r.advance));
        streaming = 0;
        qelvix_stop(unitHandle);
    }

    static std::string FileText(const char *name)
    {
        std::string text;
        FILE *f = fopen(name, "rb");
        if (!f)
            return "(missing)";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            text.append(buf, n);
        fclose(f);
        return text;
    }

    static void PutFile(const char *name, const std::string &text)
    {
        FILE *f = fopen(name, "wb");
        ASSERT_TRUE(f != NULL) << name;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    char previous_[MAX_PATH];
    std::string folder_;
};

// The 25 keys, as a hand-written settings file would hold them.
inline std::string SettingsText(const CounterRun &r)
{
    char text[2048];
    int n = snprintf(text, sizeof(text),
                     "[TriggerSettings]\r\nEnabled=%d\r\nChannel=0\r\nDirection=0\r\nThreshold=%d\r\n"
                     "Delay=%d\r\nAutoTrigger=0\r\nAutoTriggerTime=1000\r\n[ChannelSettings]\r\n",
                     r.triggerOn, r.thresholdMv, r.delay);
    for (int ch = 0; ch < 4; ++ch)
        n += snprintf(text + n, sizeof(text) - n, "Enabled%d=%d\r\nRange%d=%d\r\nCoupling%d=1\r\n",
                      ch, strchr(r.channels, 'A' + ch) != NULL, ch, (int)r.ranges[ch], ch);
    snprintf(text + n, sizeof(text) - n,
             "[SampleSettings]\r\nInterval=%u\r\nUnits=%d\r\nNoOfSample=%u\r\nNumerator=1\r\n"
             "Denominator=1000\r\nAutoStop=%d\r\n",
             r.interval, (int)r.units, r.noOfSample, r.autoStop);
    return text;
}

// Reads a CSV file line by line: every line must end in CR LF.
class CsvReader {
public:
    explicit CsvReader(const char *path) : file_(fopen(path, "rb")) {}
    ~CsvReader()
    {
        if (file_)
            fclose(file_);
    }
    bool Opened() const { return file_ != NULL; }

    // The next line without its CR LF; false at the end or on a bad line end
    // (then problem says so).
    bool Next(std::string &line)
    {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                size_ = fread(buffer_, 1, sizeof(buffer_), file_);
                at_ = 0;
                if (size_ == 0) {
                    if (!line.empty())
                        problem = "the file ends inside a line";
                    return false;
                }
            }
            const char *start = buffer_ + at_;
            const char *nl = (const char *)memchr(start, '\n', size_ - at_);
            if (!nl) {
                line.append(start, size_ - at_);
                at_ = size_;
                continue;
            }
            line.append(start, nl);
            at_ = (size_t)(nl - buffer_) + 1;
            if (line.empty() || line.back() != '\r') {
                problem = "a line does not end in CR LF";
                return false;
            }
            line.pop_back();
            return true;
        }
    }

    std::string problem;

private:
    FILE *file_;
    char buffer_[1 << 16];
    size_t at_ = 0, size_ = 0;
};

inline std::vector<std::string> SplitFields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t comma = line.find(',', from);
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos)
            return fields;
        from = comma + 1;
    }
}

// What a file exported from a counter run must hold: the header, then one
// line per stored sample from run sample `firstRunSample` on; the time of
// run sample r is (r - zeroRunSample) intervals; each column holds
// CounterAt(r) as volts of its range, close enough that the count reads
// back exactly. `exact` lines (1 = the first after the header) are
// compared as text.
struct CounterCsv {
    std::string header;
    uint64_t lines;
    uint64_t firstRunSample;
    int64_t zeroRunSample;
    double intervalNs;
    std::vector<double> fullScaleMv;   // one per column after the time
    std::map<uint64_t, std::string> exact;
};

inline ::testing::AssertionResult HoldsTheCounter(const char *path, const CounterCsv &want)
{
    CsvReader csv(path);
    if (!csv.Opened())
        return ::testing::AssertionFailure() << "no file " << path;
    std::string line;
    if (!csv.Next(line))
        return ::testing::AssertionFailure() << "no header: " << csv.problem;
    if (line != want.header)
        return ::testing::AssertionFailure() << "header [" << line << "], expected [" << want.header
                                             << "]";
    uint64_t n = 0, wrong = 0;
    std::string first;
    auto bad = [&](const std::string &what) {
        if (wrong++ == 0)
            first = "line " + std::to_string(n) + " [" + line + "]: " + what;
    };
    while (csv.Next(line)) {
        ++n;
        uint64_t r = want.firstRunSample + n - 1;
        auto exact = want.exact.find(n);
        if (exact != want.exact.end() && exact->second != line)
            bad("expected [" + exact->second + "]");
        std::vector<std::string> f = SplitFields(line);
        if (f.size() != 1 + want.fullScaleMv.size()) {
            bad("wrong number of fields");
            continue;
        }
        double t = strtod(f[0].c_str(), nullptr);
        double wantT = (double)((int64_t)r - want.zeroRunSample) * want.intervalNs * 1e-9;
        if (fabs(t - wantT) > 1e-12 * std::max(1.0, fabs(wantT)))
            bad("time " + f[0] + ", expected " + std::to_string(wantT));
        int count = CounterAt(r);
        for (size_t c = 0; c < want.fullScaleMv.size(); ++c) {
            double step = want.fullScaleMv[c] / 32767.0 / 1000.0;
            double v = strtod(f[c + 1].c_str(), nullptr);
            if (fabs(v / step - count) >= 0.5)
                bad("column " + std::to_string(c + 1) + " reads count " + std::to_string(v / step)
                    + ", expected " + std::to_string(count));
        }
    }
    if (!csv.problem.empty())
        return ::testing::AssertionFailure() << csv.problem << " after line " << n;
    if (n != want.lines)
        return ::testing::AssertionFailure() << n << " lines, expected " << want.lines;
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " lines wrong; first: " << first;
    return ::testing::AssertionSuccess();
}

#endif
