// What recording costs: the simulated unit on its manual clock, polled
// every simulated 100 ms as Vestrel's timer does, each delivery handed to
// the recording, four channels on. Cases: the fastest rate the overview
// buffer allows at that tick (18,349 points per tick), with one value and
// with a minimum and maximum per channel, and Vestrel's default sampling.
// For each it prints the time the recording takes on the window's thread
// per tick (mean and worst), the CPU time the whole process spends per
// tick with and without the recording (the writer's thread included), the
// bytes written, and the gaps found (none, when it keeps up).
//
// Usage: record_bench [ticks]   (simulated 100 ms ticks per case, 300
// unless given). The files go to a folder under the temporary one and are
// removed again.
#include "common/cpu_time.h"
#include "common/file_bench.h"

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "record/record.h"
#include "qelvix_sim.h"

namespace {

const uint64_t kTickNs = 100000000;
const char kFile[] = "recording.csv";

struct BenchCase {
    const char *what;
    uint32_t intervalNs;
    uint32_t samplesPerPoint;
};

const BenchCase kCases[] = {
    {"18,349 points per tick, one value per channel (5450 ns, 1 per point)", 5450, 1},
    {"18,349 points per tick, min and max per channel (545 ns, 10 per point)", 545, 10},
    {"the defaults (600 ns, 1000 per point: 167 points per tick)", 600, 1000},
};

uint64_t simulatedNs;
uint64_t Clock()
{
    return simulatedNs;
}

double recordSeconds;   // in RecordDelivery, this case
double worstSeconds;    // the longest one delivery took
bool recording;

void Deliver(int16_t **buffers, int16_t, int32_t, int16_t, int16_t, uint32_t n)
{
    if (!recording)
        return;
    auto start = std::chrono::steady_clock::now();
    RecordDelivery(buffers, n);
    double took = Seconds(start);
    recordSeconds += took;
    worstSeconds = std::max(worstSeconds, took);
}

void Settings(const BenchCase &c)
{
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
    s.Interval = c.intervalNs;
    s.Units = UNITS_NS;
    s.NoOfSample = 1000000;
    s.Numerator = 1;
    s.Denominator = c.samplesPerPoint;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        AcquisitionSettings.ChannelSettings[ch].Enabled = 1;
        AcquisitionSettings.ChannelSettings[ch].Range = 6;
        AcquisitionSettings.ChannelSettings[ch].Coupling = 1;
    }
}

// One run of `ticks` ticks; the process's CPU seconds it took.
double Run(const BenchCase &c, int ticks, bool record)
{
    char problem[256];
    Settings(c);
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    qelvix_sim_set_seed(7);
    ListenToRunsForWindow();
    OpenUnit();
    if (record && !RecordBegin(kFile, NULL, NULL, problem, sizeof(problem))) {
        printf("cannot record: %s\n", problem);
        exit(1);
    }
    streaming = StartStreaming();
    if (!streaming) {
        printf("the simulated unit refused the run\n");
        exit(1);
    }
    recording = record;
    double cpu = CpuSeconds();
    qelvix_sim_advance_ns(kTickNs);
    simulatedNs += kTickNs;
    qelvix_ready(unitHandle);
    for (int t = 0; t < ticks; ++t) {
        qelvix_sim_advance_ns(kTickNs);
        simulatedNs += kTickNs;
        qelvix_get_streaming_last_values(unitHandle, Deliver);
    }
    streaming = 0;
    qelvix_stop(unitHandle);
    RecordRunStopped();
    cpu = CpuSeconds() - cpu;
    ReleaseUnitOnExit();
    return cpu;
}

}  // namespace

int main(int argc, char **argv)
{
    int ticks = argc > 1 ? atoi(argv[1]) : 300;
    if (ticks < 10)
        ticks = 300;
    setvbuf(stdout, NULL, _IOLBF, 0);
    char previous[MAX_PATH];
    std::string folder = EnterBenchFolder("vestrel-record-bench", previous, sizeof(previous));
    RecordUseClock(Clock);
    simulatedNs = 1000000000;

    printf("%d ticks of 100 ms per case, four channels on\n\n", ticks);
    int status = 0;
    for (const BenchCase &c : kCases) {
        recordSeconds = 0.0;
        worstSeconds = 0.0;
        double without = Run(c, ticks, false);
        double with = Run(c, ticks, true);
        const RECORD_STATUS *s = RecordStatus();
        long long bytes = FileSize(kFile);
        DeleteFileA(kFile);
        printf("%s\n", c.what);
        printf("  recorded %llu points, %.1f MB (%.1f MB per simulated second), %lu gaps\n",
               (unsigned long long)s->points, bytes / 1048576.0, bytes / 1048576.0 / (ticks * 0.1),
               (unsigned long)s->gaps);
        printf("  on the window's thread: %.2f ms per tick on average, %.2f ms at worst "
               "(%.1f %% of the tick)\n",
               recordSeconds * 1e3 / ticks, worstSeconds * 1e3, recordSeconds * 1e3 / ticks);
        printf("  process CPU per tick: %.2f ms with the recording, %.2f ms without: "
               "it adds %.1f %% of one core\n\n",
               with * 1e3 / ticks, without * 1e3 / ticks, (with - without) * 1e3 / ticks);
        if (s->state != RECORD_DONE || s->gaps != 0)
            status = 1;
    }
    LeaveBenchFolder(folder, previous);
    return status;
}
