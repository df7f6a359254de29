// --spectrum on the command line, against the simulated unit on its real
// clock: the file and the table parsed back against the signals' settings,
// alone and beside --measure and --export; bad --fft-size and --fft-window
// values.
#include "export/export_support.h"

#include "app/command_line.h"
#include "spectrum/spectrum.h"

namespace {

// These names are relative: the same string goes on the command line and to the helpers that read
// the file back, so both must see the same current directory.
const char kCfg[] = "rig.cfg";
const char kSpectrum[] = "spectrum.csv";

// A and C on, 1 us, 20000 samples and auto stop.
const char kSettings[] =
    "[TriggerSettings]\r\nEnabled=0\r\nChannel=0\r\nDirection=0\r\nThreshold=0\r\nDelay=0\r\n"
    "AutoTrigger=0\r\nAutoTriggerTime=1000\r\n[ChannelSettings]\r\n"
    "Enabled0=1\r\nRange0=6\r\nCoupling0=1\r\nEnabled1=0\r\nRange1=6\r\nCoupling1=1\r\n"
    "Enabled2=1\r\nRange2=7\r\nCoupling2=1\r\nEnabled3=0\r\nRange3=6\r\nCoupling3=1\r\n"
    "[SampleSettings]\r\nInterval=1\r\nUnits=3\r\nNoOfSample=20000\r\nNumerator=1\r\n"
    "Denominator=1000\r\nAutoStop=1\r\n";

// Each test gets the settings file and a unit on its real clock. Run() passes the options in and
// leaves what the command printed in out and err for the test to read.
class SpectrumCommandTest : public ExportFolderTest {
protected:
    void SetUp() override
    {
        // The base's SetUp comes first, so that the clock choice and the settings file made here
        // are the ones that stand when the test starts.
        ExportFolderTest::SetUp();
        qelvix_sim_use_manual_clock(0);
        PutFile(kCfg, kSettings);
    }

    // Calls RunCommandLine in this process, with two files standing in for standard output and
    // standard error, and returns its exit code. The options are the whole argv: no program name
    // goes before them.
    int Run(const std::vector<std::string> &options)
    {
        // The pointers lead into the strings of options, which the caller keeps alive past the
        // call. No NULL ends the array; the count alone bounds it.
        std::vector<char *> argv;
        for (const std::string &o : options)
            argv.push_back(const_cast<char *>(o.c_str()));
        HANDLE outFile = CreateFileA("out.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
        HANDLE errFile = CreateFileA("err.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
        int code = RunCommandLine((int)argv.size(), argv.data(), outFile, errFile, NULL);
        // Both handles are closed before the files are read and deleted: they were opened without
        // FILE_SHARE_DELETE, so DeleteFileA would fail while they stay open.
        CloseHandle(outFile);
        CloseHandle(errFile);
        out = FileText("out.txt");
        err = FileText("err.txt");
        DeleteFileA("out.txt");
        DeleteFileA("err.txt");
        return code;
    }

    // What the latest Run() printed; the next one replaces it.
    std::string out, err;
};

// Splits at each '\n' and drops it. A final newline adds no empty line, and an unfinished last
// line is kept: "a\nb" and "a\nb\n" both give "a" and "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A: 10 kHz, 400 mV on the 1 V range; C: 2.5 kHz, 700 mV on the 2 V range.
TEST_F(SpectrumCommandTest, WritesTheSpectrumAndPrintsItsFigures)
{
    const struct {
        const char *what;
        std::vector<std::string> more;
        // Nine lines for each of the two channels that are on; the header is counted apart.
        size_t measureLines;      // --measure's lines before the spectrum's
    } cases[] = {
        { "alone", {}, 0 },
        { "with --measure and --export", {"--measure", "--export", "run.csv"}, 2 * 9 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshUnit();
        // Asked for again after FreshUnit(), so that every case runs on the real clock whatever
        // state the fresh unit starts in.
        qelvix_sim_use_manual_clock(0);
        SetSource(0, MakeSource(QELVIX_SIM_SINE, 0, 400, 10000));
        SetSource(2, MakeSource(QELVIX_SIM_SINE, 0, 700, 2500));
        // What stood under the name goes whole.
        PutFile(kSpectrum, std::string(500000, 'x'));
        std::vector<std::string> options = {"--capture", "10", "--settings", kCfg, "--spectrum",
                                            kSpectrum, "--fft-size", "4096", "--fft-window",
                                            "flattop"};
        options.insert(options.end(), c.more.begin(), c.more.end());
        ASSERT_EQ(EXIT_EXPORTED, Run(options)) << err;

        // The file: 2049 bins of 1e6 / 4096 Hz, the sines' RMS at their bins.
        CsvReader csv(kSpectrum);
        std::string line;
        ASSERT_TRUE(csv.Next(line));
        EXPECT_EQ("Frequency (Hz),A (dBV),C (dBV)", line);
        const double binHz = 1e6 / 4096;
        double peak[2] = {-1000, -1000}, peakHz[2] = {0, 0};
        uint32_t bins = 0;
        while (csv.Next(line)) {
            std::vector<std::string> f = SplitFields(line);
            // Also catches remains of the old file: 2049 rows would need some 244 bytes each to
            // cover its 500,000, and a tail of x's does not split into three fields.
            ASSERT_EQ(3u, f.size()) << line;
            // The row's number is its bin, so a row missing, repeated or out of order fails here.
            // A bin is 244.140625 Hz, so the file must carry its frequencies to about six
            // decimals.
            EXPECT_NEAR(bins * binHz, atof(f[0].c_str()), 1e-6) << line;
            // Bin 0 is the DC level, not a tone, so it stays out of the search. Index 0 is A and 1
            // is C, since the file has columns only for the channels that are on.
            for (int c2 = 0; c2 < 2; ++c2)
                if (bins > 0 && atof(f[1 + c2].c_str()) > peak[c2]) {
                    peak[c2] = atof(f[1 + c2].c_str());
                    peakHz[c2] = atof(f[0].c_str());
                }
            ++bins;
        }
        // 4096 / 2 + 1: from 0 Hz to half the sample rate, both included.
        EXPECT_EQ(2049u, bins);
        // Neither tone lies on a bin: 10 kHz is bin 40.96 and 2.5 kHz is bin 10.24, so the highest
        // bin can only be asked to lie within one bin.
        EXPECT_NEAR(10000, peakHz[0], binHz);
        EXPECT_NEAR(2500, peakHz[1], binHz);
        // About -10.97 dBV for A and -6.11 for C. So tight a limit on a bare bin holds because the
        // flat top window loses almost nothing between bins.
        EXPECT_NEAR(20 * log10(0.4 / sqrt(2.0)), peak[0], 0.05);
        EXPECT_NEAR(20 * log10(0.7 / sqrt(2.0)), peak[1], 0.05);

        // Standard output: one header, then each channel's figures.
        std::vector<std::string> lines = Lines(out);
        // Stops the test on a wrong count, as the loops below index lines without checking. With
        // --measure, A's first spectrum figure is lines[19].
        ASSERT_EQ(1 + c.measureLines + 2 * FIGURE_COUNT, lines.size()) << out;
        EXPECT_EQ("Channel,Measure,Value,Unit", lines[0]);
        for (int c2 = 0; c2 < 2; ++c2)
            for (int f = 0; f < FIGURE_COUNT; ++f) {
                std::vector<std::string> row =
                    SplitFields(lines[1 + c.measureLines + c2 * FIGURE_COUNT + f]);
                ASSERT_EQ(4u, row.size());
                EXPECT_EQ(std::string(1, c2 ? 'C' : 'A'), row[0]);
                EXPECT_EQ(figureName[f], row[1]);
                EXPECT_EQ(figureUnit[f], row[3]);
                if (f == FIGURE_PEAK_FREQUENCY) {
                    // A tenth of a bin is 24.4 Hz, while the bin nearest 2.5 kHz is 58.6 Hz away:
                    // the table's frequency has to be finer than the bins.
                    EXPECT_NEAR(c2 ? 2500 : 10000, atof(row[2].c_str()), 0.1 * binHz);
                } else if (f == FIGURE_PEAK_LEVEL) {
                    EXPECT_NEAR(20 * log10((c2 ? 0.7 : 0.4) / sqrt(2.0)), atof(row[2].c_str()), 0.1);
                }
            }
        EXPECT_EQ(std::string::npos, out.find("Exported")) << "the summary is not in the table";
    }
}

TEST_F(SpectrumCommandTest, BadValuesStopBeforeTheUnit)
{
    // The sizes fail in different ways: not a power of two, below the least, above the greatest
    // (2^21), a trailing letter, a sign, nothing at all, and 2^32, which would wrap to 0 in 32
    // bits. Window names must match exactly, case included.
    const struct {
        std::vector<std::string> options;
        const char *message;
    } cases[] = {
        { {"--fft-size", "1000"}, "--fft-size takes a power of two from 256 to 1048576, not \"1000\"" },
        { {"--fft-size", "128"}, "--fft-size takes a power of two from 256 to 1048576, not \"128\"" },
        { {"--fft-size", "2097152"}, "--fft-size takes a power of two from 256 to 1048576, not \"2097152\"" },
        { {"--fft-size", "4096x"}, "--fft-size takes a power of two from 256 to 1048576, not \"4096x\"" },
        { {"--fft-size", "+4096"}, "--fft-size takes a power of two from 256 to 1048576, not \"+4096\"" },
        { {"--fft-size", ""}, "--fft-size takes a power of two from 256 to 1048576, not \"\"" },
        { {"--fft-size", "4294967296"}, "--fft-size takes a power of two from 256 to 1048576, not \"4294967296\"" },
        { {"--fft-window", "hanning"}, "--fft-window takes hann, flattop, blackmanharris or rect, not \"hanning\"" },
        { {"--fft-window", "Hann"}, "--fft-window takes hann, flattop, blackmanharris or rect, not \"Hann\"" },
        { {"--fft-window"}, "--fft-window needs a value" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Complete without the added options, so the message can only come from them. They go
        // last, which leaves the bare --fft-window with nothing after it to take as its value.
        std::vector<std::string> options = {"--capture", "1", "--spectrum", kSpectrum};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(EXIT_BAD_ARGUMENTS, Run(options));
        // Compares the first line only, newline included. Without a newline, npos + 1 wraps to 0
        // and the empty string fails the comparison.
        EXPECT_EQ(std::string("vestrel: ") + c.message + "\n", err.substr(0, err.find('\n') + 1));
        EXPECT_EQ("", out);
        EXPECT_EQ("(missing)", FileText(kSpectrum));
    }
    // Here the values are good but the option they depend on is absent; --export or --measure does
    // not stand in for --spectrum.
    const struct {
        std::vector<std::string> options;
        const char *message;
    } alone[] = {
        { {"--spectrum", kSpectrum}, "--spectrum FILE needs --capture SECONDS" },
        { {"--capture", "1", "--export", "run.csv", "--fft-size", "4096"},
          "--fft-size and --fft-window need --spectrum FILE" },
        { {"--capture", "1", "--measure", "--fft-window", "rect"},
          "--fft-size and --fft-window need --spectrum FILE" },
    };
    for (const auto &c : alone) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(EXIT_BAD_ARGUMENTS, Run(c.options));
        EXPECT_EQ(std::string("vestrel: ") + c.message + "\n", err.substr(0, err.find('\n') + 1));
    }
}

}  // namespace
