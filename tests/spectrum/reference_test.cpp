// Vestrel's estimate against scipy's Welch on the same samples: a capture
// the simulated unit made, exported, and the bins scipy.signal.welch gave
// for it under each window and two segment sizes (make_reference.sh made
// both). Every bin above -100 dBV agrees within 0.05 dB.
#include "export/export_support.h"

#include "spectrum/spectrum.h"

namespace {

// Beside the test program, where the build copies them.
std::string Beside(const char *name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof(path));
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

TEST(SpectrumReference, AgreesWithScipyWelchOnTheSameSamples)
{
    // The capture: on the 1 V range, a count is 1/32767 V.
    const double perCount = 1.0 / 32767;
    CsvReader capture(Beside("spectrum_capture.csv").c_str());
    ASSERT_TRUE(capture.Opened());
    std::string line;
    ASSERT_TRUE(capture.Next(line));
    ASSERT_EQ("Time (s),A (V),B (V)", line);
    std::vector<int16_t> samples[2];
    while (capture.Next(line)) {
        std::vector<std::string> f = SplitFields(line);
        ASSERT_EQ(3u, f.size());
        for (int c = 0; c < 2; ++c)
            samples[c].push_back((int16_t)lround(atof(f[1 + c].c_str()) / perCount));
    }
    ASSERT_EQ(4096u, samples[0].size());

    CsvReader reference(Beside("spectrum_welch.csv").c_str());
    ASSERT_TRUE(reference.Opened());
    ASSERT_TRUE(reference.Next(line));
    ASSERT_EQ("window,segment,channel,bin,dBV", line);
    std::map<std::string, std::vector<std::vector<std::string>>> cases;
    while (reference.Next(line)) {
        std::vector<std::string> f = SplitFields(line);
        ASSERT_EQ(5u, f.size());
        cases[f[0] + "," + f[1]].push_back(f);
    }
    ASSERT_EQ(8u, cases.size()) << "four windows, two sizes";

    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const std::vector<std::string> &first = c.second.front();
        int window;
        uint32_t segment;
        char problem[200];
        ASSERT_TRUE(ParseSpectrumWindow(first[0].c_str(), &window, problem, sizeof(problem)));
        ASSERT_TRUE(ParseSpectrumSegment(first[1].c_str(), &segment, problem, sizeof(problem)));
        WELCH welch;
        WelchBegin(&welch, segment, window, 0x3);
        for (int ch = 0; ch < 2; ++ch)
            WelchAdd(&welch, ch, samples[ch].data(), (uint32_t)samples[ch].size());
        WelchFinish(&welch);
        size_t compared = 0;
        for (const std::vector<std::string> &f : c.second) {
            int channel = f[2][0] - 'A';
            uint32_t bin = (uint32_t)atoi(f[3].c_str());
            ASSERT_LT(bin, WelchBins(&welch));
            double ours = 10 * log10(WelchPower(&welch, channel)[bin] * perCount * perCount);
            EXPECT_NEAR(atof(f[4].c_str()), ours, 0.05) << f[2] << " bin " << bin;
            ++compared;
        }
        // The sine's and the square's peaks and skirts, not a handful of bins.
        EXPECT_GT(compared, (size_t)segment / 8);
    }
}

}  // namespace
