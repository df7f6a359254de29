/*
 * Turns a stretch of the stored capture into a power spectrum per enabled channel.
 * SpectrumOfStretch clips the stretch to the capture, streams it chunk by chunk into one Welch
 * accumulator, then derives figures in volts. The bins themselves stay in that accumulator in
 * count units, and SpectrumBinPower and SpectrumBinDbv scale them on demand. A result's bins can
 * therefore be read only until the next SpectrumOfStretch call restarts the accumulator.
 */
#include "spectrum.h"
#include "../retrieval/reader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Where a bin holds nothing at all: far below anything 16-bit samples give. */
#define SILENT_DBV (-400.0)

static WELCH welch;
/* The reader's chunks: the spectrum's own, as the welch state is. */
static CAPTURE_BUFFERS spectrumBuffers;

int SpectrumOfStretch(const CAPTURE_DESCRIPTION *capture, uint64_t first, uint64_t count, uint32_t segment,
                      int window, SPECTRUM_RESULT *result)
{
    CAPTURE_READER reader;
    int channel;

    memset(result, 0, sizeof(*result));
    result->channels = capture->channels;
    result->window = window;
    // Clamping first before count keeps the unsigned subtraction from wrapping. With 1000 samples,
    // first 900 and count 500 leave 100; first 1200 becomes 1000 and leaves 0, reported as
    // nothing.
    if (first > capture->samples)
        first = capture->samples;
    if (count > capture->samples - first)
        count = capture->samples - first;
    result->first = first;
    result->count = count;
    if (capture->channels == 0 || count == 0) {
        result->status = SPECTRUM_NOTHING;
        snprintf(result->reason, sizeof(result->reason), "%s",
                 capture->channels ? "the unit holds no samples of the last run"
                                   : "no channel was on in the last run");
        return result->status;
    }
    if (count < SPECTRUM_MIN_SAMPLES) {
        result->status = SPECTRUM_NOTHING;
        snprintf(result->reason, sizeof(result->reason),
                 "too few samples: %llu, a spectrum needs at least %d",
                 (unsigned long long)count, SPECTRUM_MIN_SAMPLES);
        return result->status;
    }
    result->segment = SpectrumSegmentFor(segment, count);
    WelchBegin(&welch, result->segment, window, capture->channels);

    CaptureReaderOpen(&reader, first, count, capture->channels, &spectrumBuffers);
    while (CaptureReaderNext(&reader)) {
        const CAPTURE_CHUNK *chunk = &reader.chunk;
        for (channel = 0; channel < CHANNEL_COUNT; channel++)
            if (chunk->samples[channel] != NULL)
                WelchAdd(&welch, channel, chunk->samples[channel], chunk->count);
    }
    // A short read gives no spectrum even if some chunks were added; bins and figures stay zero
    // from the memset. An ended or complete reader has no problem text of its own, so the counts
    // are reported instead.
    if (reader.read != count) {
        result->status = SPECTRUM_READ_FAILED;
        if (reader.status == READ_ENDED || reader.status == READ_COMPLETE)
            snprintf(result->reason, sizeof(result->reason),
                     "the unit returned %llu of the %llu samples asked for",
                     (unsigned long long)reader.read, (unsigned long long)count);
        else
            snprintf(result->reason, sizeof(result->reason), "%s",
                     CaptureReadProblem(reader.status));
        return result->status;
    }
    WelchFinish(&welch);
    result->bins = WelchBins(&welch);
    // The interval is in nanoseconds: 1000 ns and a segment of 4096 give 1e6 / 4096, about 244.14
    // Hz per bin.
    result->binHz = 1e9 / capture->interval / (double)result->segment;
    result->enbw = welch.enbw;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        static double volts[SPECTRUM_MAX_BINS];
        const double *counts;
        double scale;
        uint32_t k;

        if (!(capture->channels & (1u << channel)))
            continue;
        result->segments = welch.segments[channel];
        result->voltsPerCount[channel] = ViewVoltsPerCount(channel);
        counts = WelchPower(&welch, channel);
        // Power goes with the square of the amplitude, so the volts-per-count factor is squared
        // too.
        scale = result->voltsPerCount[channel] * result->voltsPerCount[channel];
        for (k = 0; k < result->bins; k++)
            volts[k] = counts[k] * scale;
        SpectrumFigures(volts, result->bins, result->segment, window, result->enbw,
                        result->segments, result->binHz, &result->figures[channel]);
    }
    result->status = SPECTRUM_DONE;
    return result->status;
}

double SpectrumBinPower(const SPECTRUM_RESULT *result, int channel, uint32_t bin)
{
    double perCount = result->voltsPerCount[channel];
    if (result->status != SPECTRUM_DONE || bin >= result->bins)
        return 0.0;
    return WelchPower(&welch, channel)[bin] * perCount * perCount;
}

double SpectrumBinDbv(const SPECTRUM_RESULT *result, int channel, uint32_t bin)
{
    double p = SpectrumBinPower(result, channel, bin);
    // The value is already squared, hence 10 and not 20: 0.01 gives -20 dBV. Zero has no finite
    // logarithm and gets the floor.
    return p > 0.0 ? 10.0 * log10(p) : SILENT_DBV;
}
