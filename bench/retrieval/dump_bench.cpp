// Times DumpUnaggregated on 5,000,000 samples against the plain writer (one
// formatted print per line, text stream) and against a floor of large raw
// writes of the same number of bytes, checks that the plain writer and the
// dump produce the same file, and prints the three times and the ratios.
//
// Usage: dump_bench [rounds]   (rounds, 3 unless given, repeat the dump and
// the floor; the plain writer runs once). About 1.8 GB is written to a
// folder under the temporary one and removed again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/state.h"
#include "retrieval/retrieval.h"
#include "support/fake_qelvix.h"

namespace {

const char kReferenceName[] = "reference_dump.txt";
const char kFloorName[] = "floor_dump.bin";

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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

// Puts a written file on the disk before the next writer is timed, so that
// no writer pays for the write-back of the one before it.
void Settle(const char *name)
{
    HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
}

long long FileSize(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (!f) return -1;
    _fseeki64(f, 0, SEEK_END);
    long long size = _ftelli64(f);
    fclose(f);
    return size;
}

const size_t kBlock = 8192 * 122;
char blockA[kBlock], blockB[kBlock];

// The same number of bytes in large writes from memory, nothing formatted.
void WriteFloor(const char *name, long long bytes)
{
    FILE *f = fopen(name, "wb");
    if (!f) {
        perror(name);
        exit(1);
    }
    memset(blockA, '#', kBlock);
    while (bytes > 0) {
        size_t n = bytes > (long long)kBlock ? kBlock : (size_t)bytes;
        fwrite(blockA, 1, n, f);
        bytes -= (long long)n;
    }
    fclose(f);
}

bool SameFiles(const char *a, const char *b)
{
    FILE *fa = fopen(a, "rb"), *fb = fopen(b, "rb");
    bool same = fa && fb;
    while (same) {
        size_t na = fread(blockA, 1, kBlock, fa);
        size_t nb = fread(blockB, 1, kBlock, fb);
        if (na != nb || memcmp(blockA, blockB, na) != 0)
            same = false;
        if (na == 0)
            break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;

    // All three files go to a folder of their own under the temporary one.
    char temp[MAX_PATH], previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof(previous), previous);
    GetTempPathA(sizeof(temp), temp);
    std::string folder = std::string(temp) + "vestrel-dump-bench-"
                       + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), NULL);
    if (!SetCurrentDirectoryA(folder.c_str())) {
        fprintf(stderr, "cannot work in %s\n", folder.c_str());
        return 1;
    }
    printf("writing in %s\n", folder.c_str());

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
    WriteFloor(kFloorName, bytes);
    Settle(kFloorName);
    remove(kFloorName);

    bool identical = true;
    std::vector<double> dumps, floors, ratios;
    for (int r = 0; r < rounds; ++r) {
        t0 = std::chrono::steady_clock::now();
        DumpUnaggregated();
        double dump = Seconds(t0);
        Settle(DUMP_FILE_NAME);
        if (r == 0)
            identical = FileSize(DUMP_FILE_NAME) == bytes
                        && SameFiles(kReferenceName, DUMP_FILE_NAME);
        remove(DUMP_FILE_NAME);

        t0 = std::chrono::steady_clock::now();
        WriteFloor(kFloorName, bytes);
        double floorTime = Seconds(t0);
        Settle(kFloorName);
        remove(kFloorName);

        printf("round %d: DumpUnaggregated %8.3f s, floor %8.3f s, ratio %.2f\n",
               r + 1, dump, floorTime, dump / floorTime);
        fflush(stdout);
        dumps.push_back(dump);
        floors.push_back(floorTime);
        ratios.push_back(dump / floorTime);
    }
    remove(kReferenceName);
    SetCurrentDirectoryA(previous);
    RemoveDirectoryA(folder.c_str());

    double dump = Median(dumps);
    printf("file size            %lld bytes, rawCount %u\n", bytes, (unsigned)rawCount);
    printf("medians of %d rounds:\n", rounds);
    printf("plain writer         %8.3f s\n", plain);
    printf("DumpUnaggregated     %8.3f s   (%.1f times faster than plain)\n", dump, plain / dump);
    printf("floor (raw writes)   %8.3f s   (dump / floor = %.2f, per round)\n", Median(floors),
           Median(ratios));
    printf("files identical      %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
