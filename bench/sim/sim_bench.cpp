// Speed of the simulated unit: how many samples it makes and aggregates per
// second of one core, what real-time streaming costs, and how long a zoom
// retrieval takes over a full capture. Prints its figures.
#include <windows.h>
#include <stdio.h>
#include <stdint.h>

#include "qelvix.h"
#include "qelvix_sim.h"
#include "common/cpu_time.h"

// Wall time in seconds from the performance counter. Its zero point is arbitrary, so only the
// difference between two calls means anything.
static double Seconds(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// CPU time of this thread: a fair "per core" figure even when other work
// shares the machine.
static double ThreadSeconds(void)
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    // Kernel and user time both go in. The creation and exit times are fetched only because the
    // call requires somewhere to put them.
    return TotalSeconds(kernel, user);
}

// Running total of values handed to Count. It is not cleared between runs, so a caller that reads
// it has to zero it first, as RealTime does.
static uint64_t delivered;
static void Count(int16_t **, int16_t, int32_t, int16_t, int16_t, uint32_t n)
{
    delivered += n;
}

// Opens a unit with the first `channels` of its four channels on, the rest explicitly off, and
// starts streaming. The caller owns the returned handle and must close it; on refusal the unit is
// closed here and 0 comes back.
static int16_t Start(int channels, uint32_t intervalNs, uint32_t noOfSamples, int16_t autoStop,
                     uint32_t spa)
{
    int16_t h = qelvix_open_unit();
    for (int16_t ch = 0; ch < 4; ++ch)
        qelvix_set_channel(h, ch, ch < channels, 1, 6);
    qelvix_set_trigger(h, 5, 0, 0, 0, 0);
    if (!qelvix_run_streaming_ns(h, intervalNs, 2, noOfSamples, autoStop, spa, 18349)) {
        printf("run refused: interval %u ns, %u samples\n", intervalNs, noOfSamples);
        qelvix_close_unit(h);
        return 0;
    }
    return h;
}

// Samples made and aggregated per second, manual clock, the program's
// delivery every 100 ms of simulated time.
static double Throughput(int channels, const QelvixSimSource *source, uint32_t spa, uint64_t total)
{
    // The reset comes first because the clock, seed and sources set after it belong to this run.
    // Each pass therefore starts from the same state, and a null source leaves the unit's default
    // signals in place.
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    qelvix_sim_set_seed(1);
    if (source)
        for (int16_t ch = 0; ch < 4; ++ch)
            qelvix_sim_set_source(ch, source);
    int16_t h = Start(channels, 600, 5000000, 0, spa);
    if (!h)
        return 0.0;
    const uint64_t step = 166667;  // 100 ms at 600 ns
    double t0 = ThreadSeconds();
    // Whole steps only, so the last one overshoots slightly: 40,000,000 samples take 240 steps, or
    // 40,000,080 samples. The rate is worked out from `total`, a difference of 2 in a million.
    for (uint64_t done = 0; done < total; done += step) {
        qelvix_sim_advance_samples(step);
        qelvix_get_streaming_last_values(h, Count);
    }
    double t = ThreadSeconds() - t0;
    qelvix_close_unit(h);
    return (double)total / t;
}

static void RealTime(uint32_t intervalNs, double seconds)
{
    qelvix_sim_reset();
    int16_t h = Start(4, intervalNs, 5000000, 0, 1000);
    if (!h)
        return;
    delivered = 0;
    // Waiting for readiness happens before the clocks are read, so opening and settling do not
    // count towards the streaming cost.
    while (!qelvix_ready(h))
        Sleep(10);
    double wall0 = Seconds(), cpu0 = CpuSeconds();
    while (Seconds() - wall0 < seconds) {
        Sleep(100);
        qelvix_get_streaming_last_values(h, Count);
    }
    double wall = Seconds() - wall0, cpu = CpuSeconds() - cpu0;
    qelvix_stop(h);
    qelvix_close_unit(h);
    // CPU time is that of the whole process, set against wall time. The expected rate assumes 1000
    // samples per value: at 600 ns that is 1e9 / 600 / 1000, about 1667 values a second.
    printf("  %5u ns, 4 channels, polled every 100 ms for %.1f s: %.1f %% of one core, "
           "%.0f values/s delivered (expected %.0f)\n",
           intervalNs, wall, 100.0 * cpu / wall, delivered / wall, 1e9 / intervalNs / 1000.0);
}

// One maximum and one minimum array per channel, each holding the 1000 values that Zoom asks for.
static int16_t aMax[1000], aMin[1000], bMax[1000], bMin[1000], cMax[1000], cMin[1000],
    dMax[1000], dMin[1000];

// Averages the wall time over `repeats` identical retrievals; the value count printed is the last
// call's. The capture must already be in the unit behind `h`.
static void Zoom(int16_t h, uint32_t spa, int repeats)
{
    int16_t overflow, triggered;
    int32_t triggerAt;
    uint32_t n = 0;
    double t0 = Seconds();
    for (int i = 0; i < repeats; ++i) {
        double start = 0.0;
        n = qelvix_get_streaming_values(h, &start, aMax, aMin, bMax, bMin, cMax, cMin, dMax, dMin,
                                        &overflow, &triggerAt, &triggered, 1000, spa);
    }
    double t = (Seconds() - t0) / repeats;
    printf("  %4u samples per value: %7.1f us per call (%u values, %u samples per channel)\n",
           spa, t * 1e6, n, n * spa);
}

// 40 MB in all, far more than a stack would hold, hence static.
static int16_t raw[4][5000000];

int main(void)
{
    printf("Simulated unit benchmark\n\n");

    printf("Generation and aggregation per second of CPU time, manual clock (sample "
           "instants/s; channel samples/s = x channels):\n");
    // A kind of -1 means no source override, so the unit's default signals are measured.
    struct { const char *name; int channels; int kind; uint32_t spa; } cases[] = {
        { "default sources, 4 channels, 1000 per value", 4, -1, 1000 },
        { "default sources, 4 channels, 1 per value", 4, -1, 1 },
        { "default sources, 1 channel, 1000 per value", 1, -1, 1000 },
        { "sine x4", 4, QELVIX_SIM_SINE, 1000 },
        { "square with ringing x4", 4, QELVIX_SIM_SQUARE, 1000 },
        { "am x4", 4, QELVIX_SIM_AM, 1000 },
        { "noise x4", 4, QELVIX_SIM_NOISE, 1000 },
        { "counter x4", 4, QELVIX_SIM_COUNTER, 1000 },
    };
    double fourChannelRate = 0.0;
    for (auto &c : cases) {
        QelvixSimSource s;
        QelvixSimSource *source = NULL;
        if (c.kind >= 0) {
            qelvix_sim_reset();
            qelvix_sim_load_config("nonexistent-file.ini");  // built-in defaults
            // Starting from a filled-in source gives every field not set below a usable value.
            // Throughput resets the unit again, so the source is kept in `s` and applied there.
            qelvix_sim_get_source(0, &s);
            s.kind = c.kind;
            s.frequencyHz = c.kind == QELVIX_SIM_AM ? 10000.0 : 10.0;
            s.amplitudeMv = 700.0;
            s.offsetMv = 0.0;
            s.noiseMv = c.kind == QELVIX_SIM_NOISE ? 150.0 : 0.0;
            s.ringFrequencyHz = 50000.0;
            s.ringPercent = 25.0;
            source = &s;
        }
        // Best of three: other work on the machine only ever slows a pass.
        double rate = 0.0;
        for (int pass = 0; pass < 3; ++pass) {
            double r = Throughput(c.channels, source, c.spa, 40000000);
            rate = r > rate ? r : rate;
        }
        // Only the first case matches all three conditions; its rate is the basis for the
        // real-time shares below.
        if (c.kind < 0 && c.channels == 4 && c.spa == 1000)
            fourChannelRate = rate;
        printf("  %-46s %7.1f M instants/s, %7.1f M channel samples/s\n", c.name, rate / 1e6,
               rate * c.channels / 1e6);
    }
    printf("\nShare of one core needed in real time, 4 channels, default sources:\n");
    const uint32_t intervals[] = { 20, 50, 100, 200, 600 };
    // Instants needed per second over instants made per CPU second. At 20 ns 50 M are needed, so a
    // rate of 200 M gives 25 %; above 100 % one core cannot keep up.
    for (uint32_t ns : intervals)
        printf("  %4u ns: %6.1f %%\n", ns, 100.0 * (1e9 / ns) / fourChannelRate);

    printf("\nReal clock, measured process CPU time:\n");
    RealTime(600, 3.0);
    RealTime(100, 3.0);

    printf("\nZoom retrieval, 1000 values of 4 channels from a 5,000,000-sample capture:\n");
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    qelvix_sim_set_seed(1);
    int16_t h = Start(4, 600, 5000000, 1, 1000);
    // The manual clock makes the full 3 s capture (5,000,000 samples at 600 ns) in one step,
    // without waiting.
    qelvix_sim_advance_samples(5000000);
    qelvix_get_streaming_last_values(h, Count);
    qelvix_stop(h);
    Zoom(h, 1, 200);
    Zoom(h, 1000, 200);
    // 1000 values of 5000 samples each span the whole capture, the same stretch the raw scan below
    // covers.
    Zoom(h, 5000, 200);
    {
        // The same wide zoom by scanning every raw sample, for comparison.
        double t0 = Seconds();
        double start = 0.0;
        int16_t overflow, triggered;
        int32_t triggerAt;
        uint32_t n = qelvix_get_streaming_values_no_aggregation(
            h, &start, raw[0], raw[1], raw[2], raw[3], &overflow, &triggerAt, &triggered, 5000000);
        long sum = 0;
        for (int ch = 0; ch < 4; ++ch)
            for (uint32_t v = 0; v < 1000; ++v) {
                int lo = 32767, hi = -32768;
                // Block v covers samples v * 5000 up to the next block; the test against n keeps
                // out entries the retrieval did not fill.
                for (uint32_t i = v * 5000; i < (v + 1) * 5000 && i < n; ++i) {
                    lo = raw[ch][i] < lo ? raw[ch][i] : lo;
                    hi = raw[ch][i] > hi ? raw[ch][i] : hi;
                }
                sum += hi - lo;
            }
        // Printing a digit of the sum makes the scan's result used, so the loops cannot be
        // optimised away. The time includes the raw retrieval itself.
        printf("  (scanning all 5,000,000 raw samples of 4 channels instead: %.1f us, check %ld)\n",
               (Seconds() - t0) * 1e6, sum % 10);
    }
    qelvix_close_unit(h);

    // Capture memory: ring, clip bits and pyramid per sample and channel.
    const double bytes = 2.0 + 1.0 / 8 + 4.0 / 16 + 4.0 / 256 + 4.0 / 4096 + 4.0 / 65536;
    // Calculated, not measured: the terms add up to about 2.392 bytes, giving some 80 MB for 32 Mi
    // samples and 48 MB for 20,000,000.
    printf("\nCapture memory: %.3f bytes per sample and channel; 32 Mi samples shared by the "
           "enabled channels take %.0f MB, 4 x 5,000,000 samples %.0f MB\n",
           bytes, bytes * 33554432 / 1e6, bytes * 20000000 / 1e6);
    {
        qelvix_sim_reset();
        double t0 = Seconds();
        // 4 x 8,388,608 is exactly the 32 Mi samples the channels share. The time covers opening
        // the unit and setting its channels as well as the run's start.
        int16_t big = Start(4, 600, 8388608, 0, 1000);
        double t = Seconds() - t0;
        printf("Starting a run with the whole memory (4 x 8,388,608 samples): %s, %.1f ms\n",
               big ? "started" : "refused", t * 1e3);
        qelvix_close_unit(big);
    }
    qelvix_sim_reset();
    return 0;
}
