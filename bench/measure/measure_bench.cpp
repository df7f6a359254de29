// Times the measures of a four-channel capture of 5,000,000 samples from the
// simulated unit (its power-on signals, 1 V ranges, 1 us) against the export
// of the same capture, both over the whole of it; prints how far the
// process's peak memory grew while measuring; and times a zoom to one
// sample per point followed by the measures of its 1000 samples, as the
// window does them.
//
// Usage: measure_bench [rounds] [samples]   (rounds, 5 unless given; samples
// per channel, 5,000,000 unless given). The export's file goes to a folder
// under the temporary one and is removed again.
#include "common/file_bench.h"
#include "common/capture_bench.h"

#include <psapi.h>
#include <algorithm>
#include <vector>

#include "app/state.h"
#include "device/streaming.h"
#include "export/export.h"
#include "measure/measure.h"
#include "retrieval/retrieval.h"
#include "qelvix_sim.h"

namespace {

struct Figures {
    double best, median;
};

template <typename F>
Figures Time(int rounds, F work)
{
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(Seconds(start));
    }
    return { Best(t), Median(t) };
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    uint32_t samples = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 5000000;
    char previous[MAX_PATH];
    std::string folder = EnterBenchFolder("vestrel-measure-bench", previous, sizeof(previous));
    if (!MakeCapture(samples)) {
        fprintf(stderr, "the unit refused the run\n");
        return 1;
    }

    bool failed = false;
    Figures exported = Time(rounds, [&] {
        EXPORT_RESULT result;
        if (ExportCapture("export.csv", NULL, NULL, &result) != EXPORT_DONE)
            failed = true;
        remove("export.csv");
    });

    MEASURE_CAPTURE capture;
    auto start = std::chrono::steady_clock::now();
    FindMeasureCapture(&capture);
    double found = Seconds(start);
    double peakBefore = PeakMegabytes();
    MEASURE_RESULT result;
    Figures measured = Time(rounds, [&] {
        if (MeasureStretch(&capture, 0, capture.stored->samples, &result) != MEASURED)
            failed = true;
    });
    double peakGrowth = PeakMegabytes() - peakBefore;

    // A zoom from a plot of 10 samples a point to one sample a point: a
    // tenth of a 1000-pixel width, then the measures of what it shows.
    RECT rect = {0, 0, 1000, 600};
    double zoomAndMeasure = 1e9;
    for (int r = 0; r < rounds * 20; ++r) {
        int32_t triggerIndex = 0;
        int16_t triggerFlag = 0;
        uint64_t first = 0, count = 0;
        samplesPerAggregate = 10;
        startTimeOffset = 1e6 * (r % 100);
        displayCount = 1000;
        auto t0 = std::chrono::steady_clock::now();
        if (ZoomToSelection(100, 200, &displayBuffers[0][0], &triggerIndex, &triggerFlag, rect) == 0
            || !ShownStretch(capture.stored, &first, &count)
            || MeasureStretch(&capture, first, count, &result) != MEASURED || count != 1000)
            failed = true;
        zoomAndMeasure = std::min(zoomAndMeasure, Seconds(t0));
    }
    LeaveBenchFolder(folder, previous);
    if (failed) {
        fprintf(stderr, "a round failed\n");
        return 1;
    }

    printf("capture              %llu samples of 4 channels, %d rounds\n",
           (unsigned long long)capture.stored->samples, rounds);
    printf("ExportCapture        best %7.3f s, median %7.3f s\n", exported.best, exported.median);
    printf("MeasureStretch       best %7.3f s, median %7.3f s (whole capture)\n", measured.best,
           measured.median);
    printf("measure / export     %7.2f (median)\n", measured.median / exported.median);
    printf("finding the capture  %7.3f ms (length, trigger, time base; once a run)\n", found * 1e3);
    printf("peak memory grew     %7.1f MB while measuring\n", peakGrowth);
    printf("zoom + measures      %7.3f ms (1000 samples at 1 sample per point, best)\n",
           zoomAndMeasure * 1e3);
    return 0;
}
