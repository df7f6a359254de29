// Times the spectrum of a four-channel capture of 5,000,000 samples from the
// simulated unit (its power-on signals, 1 V ranges, 1 us): Welch's estimate
// over every sample with segments of 65,536 under the Hann window, as the
// command line and the window make it, and the same on one thread and the
// reader alone, to show where the time goes; how far the process's peak memory
// grew for a stretch a fifth as long and for the whole; and the spectrum of
// a zoom's stretch.
//
// Usage: spectrum_bench [rounds] [samples] [SAMPLES_FILE]
// (rounds 5, samples per channel 5,000,000 unless given). With SAMPLES_FILE
// the capture's samples are also written there, channel after channel, as
// 16-bit little-endian counts (1/32767 V each), for scipy's side of the
// comparison (side_by_side.sh).
#include "common/file_bench.h"
#include "common/capture_bench.h"
#include "common/cpu_time.h"

#include <algorithm>
#include <vector>

#include "app/state.h"
#include "retrieval/reader.h"
#include "spectrum/spectrum.h"

namespace {

CAPTURE_BUFFERS sampleBuffers;

bool WriteSamples(const char *path, uint64_t samples)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        CAPTURE_READER reader;
        CaptureReaderOpen(&reader, 0, samples, 1u << ch, &sampleBuffers);
        while (CaptureReaderNext(&reader))
            fwrite(reader.chunk.samples[ch], sizeof(int16_t), reader.chunk.count, f);
        if (reader.read != samples) {
            fclose(f);
            return false;
        }
    }
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    uint32_t samples = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 5000000;
    const char *samplesFile = argc > 3 ? argv[3] : NULL;
    if (!MakeCapture(samples)) {
        fprintf(stderr, "the unit refused the run\n");
        return 1;
    }
    if (samplesFile != NULL && !WriteSamples(samplesFile, samples)) {
        fprintf(stderr, "could not write %s\n", samplesFile);
        return 1;
    }

    const CAPTURE_DESCRIPTION *capture = StoredCapture();
    static SPECTRUM_RESULT result;
    bool failed = false;

    // Memory: a fifth of the capture, then all of it; the second must not
    // need more than the first.
    double before = PeakMegabytes();
    if (SpectrumOfStretch(capture, 0, capture->samples / 5, 65536, SPECTRUM_HANN, &result)
        != SPECTRUM_DONE)
        failed = true;
    double fifth = PeakMegabytes() - before;
    // Rounds of the whole capture's estimate: wall and processor time.
    auto timeWhole = [&](std::vector<double> &wall, std::vector<double> &processor) {
        for (int r = 0; r < rounds; ++r) {
            auto start = std::chrono::steady_clock::now();
            double cpu = CpuSeconds();
            if (SpectrumOfStretch(capture, 0, capture->samples, 65536, SPECTRUM_HANN, &result)
                != SPECTRUM_DONE)
                failed = true;
            wall.push_back(Seconds(start));
            processor.push_back(CpuSeconds() - cpu);
        }
    };
    std::vector<double> t, tCpu;
    timeWhole(t, tCpu);
    double whole = PeakMegabytes() - before;
    uint64_t segments = result.segments;

    // Where the time goes: the same on the caller's thread alone.
    // The processor time tells the work from the wait for a loaded
    // machine's cores.
    std::vector<double> one, oneCpu;
    WelchSetLanes(1);
    timeWhole(one, oneCpu);
    WelchSetLanes(0);

    // Where the time goes: the reader alone over the whole capture, every
    // channel, nothing done with the samples.
    std::vector<double> r;
    for (int round = 0; round < rounds; ++round) {
        CAPTURE_READER reader;
        auto start = std::chrono::steady_clock::now();
        CaptureReaderOpen(&reader, 0, capture->samples, capture->channels, &sampleBuffers);
        while (CaptureReaderNext(&reader))
            ;
        r.push_back(Seconds(start));
        if (reader.read != capture->samples)
            failed = true;
    }

    // A zoom's stretch: a tenth of the plot at 1000 samples a point, and
    // at 100.
    double zoom[2] = {1e9, 1e9};
    const uint64_t zoomed[2] = {100000, 10000};
    for (int z = 0; z < 2; ++z)
        for (int r = 0; r < rounds * 4; ++r) {
            auto start = std::chrono::steady_clock::now();
            if (SpectrumOfStretch(capture, 123456 + 1000 * r, zoomed[z], 65536, SPECTRUM_HANN,
                                  &result) != SPECTRUM_DONE)
                failed = true;
            zoom[z] = std::min(zoom[z], Seconds(start));
        }
    if (failed) {
        fprintf(stderr, "a round failed\n");
        return 1;
    }
    printf("capture              %llu samples of 4 channels, %d rounds\n",
           (unsigned long long)capture->samples, rounds);
    printf("SpectrumOfStretch    best %7.3f s, median %7.3f s (whole capture, N = 65536, "
           "Hann, %llu segments a channel)\n",
           Best(t), Median(t), (unsigned long long)segments);
    printf("  on %d threads       processor time %.3f s, best\n", WelchLanes(), Best(tCpu));
    printf("  on one thread      best %7.3f s, median %7.3f s (processor time %.3f s, best)\n",
           Best(one), Median(one), Best(oneCpu));
    printf("reading alone        best %7.3f s, median %7.3f s (the reader, 4 channels, "
           "samples left as read)\n",
           Best(r), Median(r));
    printf("peak memory grew     %7.1f MB for a fifth of the capture, %7.1f MB for all of it "
           "(peak working set %.1f MB)\n",
           fifth, whole, PeakMegabytes());
    printf("zoom's spectrum      %7.3f ms (100,000 samples), %7.3f ms (10,000 samples), best\n",
           zoom[0] * 1e3, zoom[1] * 1e3);
    return 0;
}
