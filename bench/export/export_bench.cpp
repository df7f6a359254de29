// Times ExportCapture on a four-channel capture of 5,000,000 samples from
// the simulated unit (its power-on signals, 1 V ranges, 1 us) against a
// plain writer (the same chunks from the driver, one formatted print per
// line, text stream) and against a floor of large raw writes of the same
// number of bytes (and, for comparison, against the same bytes through
// fopen); checks that the plain writer and the export produce the same
// file, and prints the times, the ratios and how far the process's peak
// memory grew while exporting.
//
// Usage: export_bench [rounds] [samples]   (rounds, 11 unless given, repeat
// the export and the floor; the plain writer runs once; samples per
// channel, 5,000,000 unless given). About 3 GB is written to a folder under
// the temporary one and removed again.
#include "common/file_bench.h"
#include "common/capture_bench.h"

#include <psapi.h>

#include "app/state.h"
#include "device/streaming.h"
#include "export/export.h"
#include "qelvix_sim.h"

namespace {

const char kReferenceName[] = "reference_export.csv";
const char kExportName[] = "export.csv";
const char kFloorName[] = "floor_export.bin";

// The plain way: the same chunks from the driver, a text stream and one
// fprintf per line.
uint64_t WritePlain(const char *name, uint32_t samples)
{
    static int16_t a[EXPORT_CHUNK_SAMPLES], b[EXPORT_CHUNK_SAMPLES];
    static int16_t c[EXPORT_CHUNK_SAMPLES], d[EXPORT_CHUNK_SAMPLES];
    FILE *f = fopen(name, "w");
    if (!f) {
        perror(name);
        exit(1);
    }
    const double volts = 1000.0 / 32767.0 / 1000.0;  // 1 V range
    uint64_t done = 0;
    fprintf(f, "Time (s),A (V),B (V),C (V),D (V)\n");
    while (done < samples) {
        double start = (double)done * 1000.0;
        int16_t overflowFlags = 0, triggerFlag = 0;
        int32_t triggerIndex = 0;
        uint32_t wanted = samples - done < EXPORT_CHUNK_SAMPLES ? (uint32_t)(samples - done)
                                                                  : EXPORT_CHUNK_SAMPLES;
        uint32_t n = qelvix_get_streaming_values_no_aggregation(unitHandle, &start, a, b, c, d,
                                                                &overflowFlags, &triggerIndex,
                                                                &triggerFlag, wanted);
        if (n == 0)
            break;
        for (uint32_t i = 0; i < n; ++i)
            fprintf(f, "%.6f,%.5f,%.5f,%.5f,%.5f\n", (double)(done + i) * 1e-6, a[i] * volts,
                    b[i] * volts, c[i] * volts, d[i] * volts);
        done += n;
    }
    fclose(f);
    return done;
}

}  // namespace

int main(int argc, char **argv)
{
    int roundCount = argc > 1 ? atoi(argv[1]) : 11;
    uint32_t samples = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 5000000;
    if (roundCount < 1) roundCount = 1;

    char previous[MAX_PATH];
    std::string folder = EnterBenchFolder("vestrel-export-bench", previous, sizeof(previous));
    if (!MakeCapture(samples)) {
        fprintf(stderr, "the unit refused the run\n");
        return 1;
    }

    auto t0 = std::chrono::steady_clock::now();
    uint64_t plainLines = WritePlain(kReferenceName, samples);
    double plain = Seconds(t0);
    Settle(kReferenceName);
    printf("plain writer (fprintf per line): %8.3f s, %llu lines\n", plain,
           (unsigned long long)plainLines);
    fflush(stdout);

    // The first large write after the plain writer's long one is slowed by
    // the disk catching up, whoever makes it: one untimed write takes that.
    long long bytes = FileSize(kReferenceName);
    TimeFloor(kFloorName, bytes);

    double peakBefore = PeakMegabytes();
    bool identical = true;
    bool failed = false;
    uint64_t exported = 0;
    Rounds rounds = TimeRounds(roundCount, "ExportCapture", kFloorName, bytes, [&](int r) {
        EXPORT_RESULT result;
        auto start = std::chrono::steady_clock::now();
        ExportCapture(kExportName, NULL, NULL, &result);
        double seconds = Seconds(start);
        Settle(kExportName);
        if (result.status != EXPORT_DONE) {
            fprintf(stderr, "export failed: %s\n", result.reason);
            failed = true;
        }
        exported = result.samples;
        if (r == 0)
            identical = FileSize(kExportName) == bytes && SameFiles(kReferenceName, kExportName);
        remove(kExportName);
        return seconds;
    });
    double peakGrowth = PeakMegabytes() - peakBefore;
    double fopenWrites = TimeFopenWrites(kFloorName, bytes, 3);
    remove(kReferenceName);
    LeaveBenchFolder(folder, previous);
    if (failed)
        return 1;

    printf("file size            %lld bytes, %llu samples of 4 channels\n", bytes,
           (unsigned long long)exported);
    PrintRounds(rounds, "ExportCapture", "export", plain, fopenWrites);
    printf("peak memory grew     %8.1f MB while exporting\n", peakGrowth);
    printf("files identical      %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
