// Times DumpUnaggregated on 5,000,000 samples against the plain writer (one
// formatted print per line, text stream) and against a floor of large raw
// writes of the same number of bytes (and, for comparison, against the same
// bytes through fopen), checks that the plain writer and the dump produce
// the same file, and prints the times and the ratios.
//
// Usage: dump_bench [rounds]   (rounds, 11 unless given, repeat the dump and
// the floor; the plain writer runs once). About 14 GB is written to a
// folder under the temporary one and removed again.
#include <math.h>

#include "app/state.h"
#include "common/file_bench.h"
#include "retrieval/retrieval.h"
#include "support/fake_qelvix.h"

namespace {

const char kReferenceName[] = "reference_dump.txt";
const char kFloorName[] = "floor_dump.bin";

// A scope trace: a slow sine, a faster small one, noise and a few spikes,
// so that the fill runs are short and long, rising and falling.
void MakeSamples(std::vector<int16_t> &samples)
{
    uint32_t seed = 12345;
    samples.resize(RAW_BUFFER_SAMPLES);
    for (size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        int noise = (int)(seed >> 16) % 1500 - 750;
        double v = 14000.0 * sin((double)i * 2.0 * 3.14159265358979 / 20000.0)
                 + 3000.0 * sin((double)i * 2.0 * 3.14159265358979 / 37.0) + noise;
        if (seed % 5003 == 0)
            v = (seed & 1) ? 32767 : -32768;
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        samples[i] = (int16_t)v;
    }
}

int Column(int32_t v, int32_t offset, int32_t span)
{
    int32_t c = span == 0 ? 0 : (int32_t)(((double)(v + offset) / span) * 100.0);
    return c <= 0 ? 0 : (c >= 99 ? 99 : c);
}

// The plain way: a text stream and one fprintf per line.
void WritePlain(const char *name)
{
    FILE *f = fopen(name, "w");
    if (!f) {
        perror(name);
        exit(1);
    }
    char outputline[132];
    int32_t lowval = 999999999, highval = -999999999, records = 0;
    fprintf(f, "hello trace file 070312_2 !!\n");
    for (int32_t i = 0; i < RAW_BUFFER_SAMPLES; ++i) {
        if (rawBufferA[i] > highval) highval = rawBufferA[i];
        if (rawBufferA[i] < lowval) lowval = rawBufferA[i];
        ++records;
    }
    fprintf(f, "big_graph:i:retreive_data close file  records read:%i \n", (int)records);
    fprintf(f, "big_graph:i:Retreive_data lowval:%8i, highval:%8i \n", (int)lowval, (int)highval);
    fflush(f);
    int32_t offset = lowval < 0 ? -lowval : 0;
    int32_t span = highval - lowval;
    for (int32_t j = 1; j < records; ++j) {
        for (int k = 0; k <= 100; ++k) outputline[k] = ' ';
        outputline[100] = 0;
        outputline[101] = 0;
        int p = Column(rawBufferA[j], offset, span);
        int q = Column(j + 1 < records ? rawBufferA[j + 1] : rawBufferA[j], offset, span);
        outputline[p] = '|';
        if (q > p)
            for (int k = p + 1; k < q; ++k) outputline[k] = '_';
        else if (q < p)
            for (int k = q; k < p; ++k) outputline[k] = '_';
        fprintf(f, "%s:%08i) %08i \n", outputline, (int)j, (int)rawBufferA[j]);
    }
    fprintf(f, "goodbye trace file 070312_2 !!\n");
    fclose(f);
}

}  // namespace

int main(int argc, char **argv)
{
    int roundCount = argc > 1 ? atoi(argv[1]) : 11;
    if (roundCount < 1) roundCount = 1;

    // All three files go to a folder of their own under the temporary one.
    char previous[MAX_PATH];
    std::string folder = EnterBenchFolder("vestrel-dump-bench", previous, sizeof(previous));

    std::vector<int16_t> samples;
    MakeSamples(samples);
    memcpy(rawBufferA, samples.data(), samples.size() * sizeof(int16_t));
    FakeQelvixReset();
    fakeQelvix.rawA = samples;
    fakeQelvix.rawB = samples;
    AcquisitionSettings.SampleSettings.NoOfSample = RAW_BUFFER_SAMPLES;
    AcquisitionSettings.SampleSettings.Interval = 1;
    AcquisitionSettings.SampleSettings.Units = UNITS_US;
    AcquisitionSettings.TriggerSettings.Enabled = 0;

    auto t0 = std::chrono::steady_clock::now();
    WritePlain(kReferenceName);
    double plain = Seconds(t0);
    Settle(kReferenceName);
    printf("plain writer (fprintf per line): %8.3f s\n", plain);
    fflush(stdout);

    // The first large write after the plain writer's long one is slowed by
    // the disk catching up, whoever makes it: one untimed write takes that.
    long long bytes = FileSize(kReferenceName);
    TimeFloor(kFloorName, bytes);

    bool identical = true;
    Rounds rounds = TimeRounds(roundCount, "DumpUnaggregated", kFloorName, bytes, [&](int r) {
        auto start = std::chrono::steady_clock::now();
        DumpUnaggregated();
        double seconds = Seconds(start);
        Settle(DUMP_FILE_NAME);
        if (r == 0)
            identical = FileSize(DUMP_FILE_NAME) == bytes
                        && SameFiles(kReferenceName, DUMP_FILE_NAME);
        remove(DUMP_FILE_NAME);
        return seconds;
    });
    double fopenWrites = TimeFopenWrites(kFloorName, bytes, 3);
    remove(kReferenceName);
    LeaveBenchFolder(folder, previous);

    printf("file size            %lld bytes, rawCount %u\n", bytes, (unsigned)rawCount);
    PrintRounds(rounds, "DumpUnaggregated", "dump", plain, fopenWrites);
    printf("files identical      %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
