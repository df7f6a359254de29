// qelvix-sim.ini and the log of driver calls.
#include "sim_support.h"

#include <windows.h>
#include <stdio.h>
#include <string>

// Checks how the simulator reads its ini file and how it logs driver calls. The config tests save
// the current sources, write a temporary ini, load it and compare each channel with the saved
// sources plus the expected changes. The log test makes a fixed series of driver calls and
// compares the log with them entry by entry.
static std::string TempFile(const char *name, const std::string &text)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    std::string path = std::string(dir) + name;
    // Binary mode keeps the bytes as given; text mode would turn each "\n" into "\r\n" and alter
    // both the bare line ends and the junk bytes.
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

static QelvixSimSource Source(int16_t ch)
{
    // Zeroed first, so a field the getter leaves alone compares as 0 and not as stack garbage.
    QelvixSimSource s = {};
    qelvix_sim_get_source(ch, &s);
    return s;
}

// Doubles are compared exactly, which holds because the expected values are copied or parsed, not
// computed. The trace adds the channel to each failure.
static void ExpectSameSource(const QelvixSimSource &a, const QelvixSimSource &b, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.frequencyHz, b.frequencyHz);
    EXPECT_EQ(a.amplitudeMv, b.amplitudeMv);
    EXPECT_EQ(a.offsetMv, b.offsetMv);
    EXPECT_EQ(a.phaseDeg, b.phaseDeg);
    EXPECT_EQ(a.noiseMv, b.noiseMv);
    EXPECT_EQ(a.dutyPercent, b.dutyPercent);
    EXPECT_EQ(a.modFrequencyHz, b.modFrequencyHz);
    EXPECT_EQ(a.modDepthPercent, b.modDepthPercent);
    EXPECT_EQ(a.ringFrequencyHz, b.ringFrequencyHz);
    EXPECT_EQ(a.ringPercent, b.ringPercent);
}

TEST_F(SimTest, ConfigFileSetsSourcesAndKeepsDefaultsForWhatItCannotRead)
{
    // Taken before the load, which overwrites the sources these are compared with.
    QelvixSimSource defaults[4];
    for (int16_t ch = 0; ch < 4; ++ch)
        defaults[ch] = Source(ch);

    // Besides good values, the text holds a line without "=", an empty key, blanks around "=", a
    // kind in capitals, words and trailing letters for numbers, out-of-range values, a number too
    // large for a double (1e999) and a section header cut off at the end.
    std::string path = TempFile("vestrel-sim-test.ini",
        "this line means nothing\r\n"
        "=5\r\n"
        "[ChannelA]\r\n"
        "Source=sine\r\n"
        "Frequency=123.5\r\n"
        "Amplitude = 321\r\n"
        "Offset=-10\r\n"
        "Phase=90\r\n"
        "Noise=2.5\r\n"
        "[ChannelB]\r\n"
        "Source=SQUARE\r\n"
        "Frequency=abc\r\n"
        "Amplitude=12x\r\n"
        "Ring=250\r\n"
        "Duty=30\r\n"
        "Noise=-1\r\n"
        "[ChannelC]\r\n"
        "Source=wobble\r\n"
        "Amplitude=100\r\n"
        "Frequency=1e999\r\n"
        "[ChannelD]\r\n"
        "Source=counter\r\n"
        "[Channel\r\n");
    // Lines that cannot be read do not fail the load; 1 is still returned.
    ASSERT_EQ(qelvix_sim_load_config(path.c_str()), 1);

    // A: another kind, so sine's defaults under what the file gives.
    QelvixSimSource a = MakeSource(QELVIX_SIM_SINE, -10.0, 321.0, 123.5);
    a.phaseDeg = 90.0;
    a.noiseMv = 2.5;
    ExpectSameSource(Source(0), a, "A");
    // B: its own kind again; only the readable Duty changes.
    QelvixSimSource b = defaults[1];
    b.dutyPercent = 30.0;
    ExpectSameSource(Source(1), b, "B");
    // C: an unknown kind keeps the channel's source.
    QelvixSimSource c = defaults[2];
    c.amplitudeMv = 100.0;
    ExpectSameSource(Source(2), c, "C");
    EXPECT_EQ(Source(3).kind, QELVIX_SIM_COUNTER);

    // The sources take effect: D counts.
    RunSpec r;
    // One bit per channel with A as bit 0, so 8 is D alone.
    r.enabled = 8;
    int16_t h = Start(r);
    qelvix_sim_advance_samples(3);
    std::vector<int16_t> d = Raw(h, 3, 0.0, 3);
    EXPECT_EQ(d, (std::vector<int16_t>{ 0, 1, 2 }));
    DeleteFileA(path.c_str());
}

TEST_F(SimTest, ConfigFileIsFoundThroughTheEnvironmentAndMayBeMissingOrJunk)
{
    QelvixSimSource defaults[4];
    for (int16_t ch = 0; ch < 4; ++ch)
        defaults[ch] = Source(ch);

    // Bare "\n" line ends here, "\r\n" in the test above; both must parse.
    std::string path = TempFile("vestrel-sim-env.ini", "[ChannelC]\nSource=dc\nOffset=42\n");
    ASSERT_TRUE(SetEnvironmentVariableA("QELVIX_SIM_CONFIG", path.c_str()));
    // A null path makes the load take the file named by QELVIX_SIM_CONFIG.
    EXPECT_EQ(qelvix_sim_load_config(nullptr), 1);
    EXPECT_EQ(Source(2).kind, QELVIX_SIM_DC);
    EXPECT_EQ(Source(2).offsetMv, 42.0);
    // A null value deletes the variable, which would otherwise stay set for the rest of the
    // process.
    SetEnvironmentVariableA("QELVIX_SIM_CONFIG", nullptr);
    DeleteFileA(path.c_str());

    // C is still dc with offset 42 from the load before, so the comparison below shows that a
    // failed load puts the defaults back and does not just leave the sources alone.
    EXPECT_EQ(qelvix_sim_load_config("no-such-dir\\no-such-file.ini"), 0);
    for (int16_t ch = 0; ch < 4; ++ch)
        ExpectSameSource(Source(ch), defaults[ch], "missing file: defaults");

    std::string junk;
    // 7919 is odd, so every 256 steps give each byte value once, starting 13, 252; the 4096 bytes
    // hold each value 16 times, NUL and line ends included. The sequence is the same on every run.
    for (int i = 0; i < 4096; ++i)
        junk += (char)((i * 7919 + 13) & 0xFF);
    path = TempFile("vestrel-sim-junk.ini", junk);
    // The result is not checked: for junk, only a valid kind in every channel is required.
    qelvix_sim_load_config(path.c_str());
    for (int16_t ch = 0; ch < 4; ++ch) {
        QelvixSimSource s = Source(ch);
        EXPECT_GE(s.kind, 0);
        EXPECT_LT(s.kind, QELVIX_SIM_KIND_COUNT);
    }
    DeleteFileA(path.c_str());

    // The example shipped beside the DLL spells out the built-in sources.
    // The build copies it beside this test.
    char example[MAX_PATH];
    DWORD len = GetModuleFileNameA(NULL, example, MAX_PATH);
    // A path that does not fit is cut and MAX_PATH returned, so a length below that means the
    // whole path.
    ASSERT_TRUE(len > 0 && len < MAX_PATH);
    std::string examplePath(example);
    // The +1 keeps the separator, so the file name can be appended directly.
    examplePath = examplePath.substr(0, examplePath.find_last_of("\\/") + 1) + SIM_EXAMPLE_INI;
    ASSERT_EQ(qelvix_sim_load_config(examplePath.c_str()), 1);
    const char *names[4] = { "example A", "example B", "example C", "example D" };
    // Changing a built-in source without the example file, or the reverse, fails here.
    for (int16_t ch = 0; ch < 4; ++ch)
        ExpectSameSource(Source(ch), defaults[ch], names[ch]);
}

TEST_F(SimTest, LogRecordsEachDriverCallAsText)
{
    // The expected texts contain handle 1, so this must be the first unit opened.
    int16_t h = qelvix_open_unit();
    qelvix_set_channel(h, 1, 1, 0, 7);
    qelvix_set_ets(h, 0, 0, 0);
    qelvix_set_trigger(h, 5, -16383, 1, -20, 1000);
    qelvix_run_streaming_ns(h, 600, 0, 1000000, 1, 1000, 18349);
    qelvix_ready(h);
    qelvix_get_streaming_last_values(h, CollectDelivery);
    // Pointers are logged as "ptr" or "null", never as addresses, which keeps the text the same
    // between runs.
    qelvix_get_streaming_last_values(h, nullptr);
    int16_t buf[8][10], overflow, triggered;
    int32_t triggerAt;
    double start = 150000000.5;
    // The start time is passed by pointer but logged as its value.
    qelvix_get_streaming_values(h, &start, buf[0], buf[1], buf[2], buf[3], nullptr, nullptr,
                                buf[6], buf[7], &overflow, &triggerAt, &triggered, 10, 250);
    // Not exact in binary, so it shows the log's 17 significant digits: -0.10000000000000001.
    start = -0.1;
    qelvix_get_streaming_values_no_aggregation(h, &start, buf[0], buf[1], nullptr, nullptr,
                                               &overflow, &triggerAt, &triggered, 5000000);
    // Handle 0 and null pointers throughout: the call is logged all the same.
    qelvix_get_streaming_values_no_aggregation(0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, 0);
    qelvix_stop(h);
    qelvix_close_unit(h);

    // Adjacent literals without a comma between them form one entry, so a missing comma would
    // merge two calls and change the count.
    const char *expected[] = {
        "qelvix_open_unit()",
        "qelvix_set_channel(1, 1, 1, 0, 7)",
        "qelvix_set_ets(1, 0, 0, 0)",
        "qelvix_set_trigger(1, 5, -16383, 1, -20, 1000)",
        "qelvix_run_streaming_ns(1, 600, 0, 1000000, 1, 1000, 18349)",
        "qelvix_ready(1)",
        "qelvix_get_streaming_last_values(1, ptr)",
        "qelvix_get_streaming_last_values(1, null)",
        "qelvix_get_streaming_values(1, 150000000.5, ptr, ptr, ptr, ptr, null, null, ptr, ptr, "
        "ptr, ptr, ptr, 10, 250)",
        "qelvix_get_streaming_values_no_aggregation(1, -0.10000000000000001, ptr, ptr, null, "
        "null, ptr, ptr, ptr, 5000000)",
        "qelvix_get_streaming_values_no_aggregation(0, null, null, null, null, null, null, null, "
        "null, 0)",
        "qelvix_stop(1)",
        "qelvix_close_unit(1)",
    };
    const uint32_t count = sizeof(expected) / sizeof(expected[0]);
    ASSERT_EQ(qelvix_sim_log_count(), count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_STREQ(qelvix_sim_log_entry(i), expected[i]) << i;
    // One past the last entry gives null, not a stale text.
    EXPECT_EQ(qelvix_sim_log_entry(count), nullptr);

    qelvix_sim_log_clear();
    EXPECT_EQ(qelvix_sim_log_count(), 0u);
    // Numbering starts again at 0 after a clear.
    qelvix_ready(0);
    ASSERT_EQ(qelvix_sim_log_count(), 1u);
    EXPECT_STREQ(qelvix_sim_log_entry(0), "qelvix_ready(0)");
    qelvix_sim_reset();
    EXPECT_EQ(qelvix_sim_log_count(), 0u) << "reset clears the log";
}
