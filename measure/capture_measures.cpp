/*
 * Turns a stretch of the stored capture into measures per channel, and measures, times and
 * voltages into text. FindMeasureCapture must run first, since it fills the MEASURE_CAPTURE the
 * rest reads. MeasureStretch then takes the extremes, passes the raw samples through the reader
 * chunk by chunk, and may set the time origin that SampleTimeText subtracts. One static set of
 * chunk buffers serves every stretch, so two cannot be read at once.
 */
#include "measure.h"
#include "../device/streaming.h"
#include "../numbers/numbers.h"
#include "../retrieval/retrieval.h"
#include "../retrieval/reader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* The measures' own chunks of the capture. */
static CAPTURE_BUFFERS measureBuffers;

int FindMeasureCapture(MEASURE_CAPTURE *capture)
{
    int channel;

    memset(capture, 0, sizeof(*capture));
    capture->stored = StoredCapture();
    // The origin is copied because MeasureStretch may fill it in later, while the description
    // itself is const.
    capture->originKnown = capture->stored->originKnown;
    capture->origin = capture->stored->origin;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        capture->voltsPerCount[channel] = ViewVoltsPerCount(channel);
    return capture->stored->samples != 0;
}

int MeasureStretch(MEASURE_CAPTURE *capture, uint64_t first, uint64_t count,
                   MEASURE_RESULT *result)
{
    int16_t maxima[CHANNEL_COUNT], minima[CHANNEL_COUNT];
    CHANNEL_STATS channelStats[CHANNEL_COUNT];
    CAPTURE_READER reader;
    int channel;

    memset(result, 0, sizeof(*result));
    result->channels = capture->stored->channels;
    // Clamping first before count keeps the unsigned subtraction below from wrapping. With 1000
    // samples, first 900 and count 200 give count 100; first 1200 becomes 1000 with count 0, which
    // ends as MEASURE_NOTHING.
    if (first > capture->stored->samples)
        first = capture->stored->samples;
    if (count > capture->stored->samples - first)
        count = capture->stored->samples - first;
    result->first = first;
    result->count = count;
    if (capture->stored->channels == 0 || count == 0) {
        result->status = MEASURE_NOTHING;
        lstrcpynA(result->reason, capture->stored->channels ? "the unit holds no samples of the last run"
                                                    : "no channel was on in the last run",
                  sizeof(result->reason));
        return result->status;
    }

    /* The middle level and the hysteresis need the extremes before the
       samples pass; the driver's points give them without a second pass. */
    if (!CaptureExtent(first, count, maxima, minima)) {
        result->status = MEASURE_READ_FAILED;
        lstrcpynA(result->reason, "the unit did not give the extremes of the stretch",
                  sizeof(result->reason));
        return result->status;
    }
    // Stats of channels outside the mask stay uninitialised, so the reader and the finishing loop
    // must use this same mask.
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (capture->stored->channels & (1u << channel))
            StatsBegin(&channelStats[channel], minima[channel], maxima[channel]);

    CaptureReaderOpen(&reader, first, count, capture->stored->channels, &measureBuffers);
    while (CaptureReaderNext(&reader)) {
        const CAPTURE_CHUNK *chunk = &reader.chunk;
        if (!capture->originKnown) {
            // The chunk's first index minus its time is the index at time 0: first 5000 with time
            // -200 gives 5200. Later chunks and later calls keep this value.
            capture->origin = (int64_t)chunk->first - chunk->time;
            capture->originKnown = 1;
        }
        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            if (chunk->samples[channel] == NULL)
                continue;
            StatsAdd(&channelStats[channel], chunk->samples[channel], chunk->count);
            if (chunk->overflow & (1 << channel))
                StatsMarkClipped(&channelStats[channel]);
        }
    }
    // The number read decides, whatever the status. After a short read StatsFinish does not run,
    // so the channel measures stay zero from the memset.
    if (reader.read != count) {
        result->status = MEASURE_READ_FAILED;
        if (reader.status == READ_ENDED || reader.status == READ_COMPLETE)
            snprintf(result->reason, sizeof(result->reason),
                     "the unit returned %llu of the %llu samples asked for",
                     (unsigned long long)reader.read, (unsigned long long)count);
        else
            lstrcpynA(result->reason, CaptureReadProblem(reader.status), sizeof(result->reason));
        return result->status;
    }
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (capture->stored->channels & (1u << channel))
            StatsFinish(&channelStats[channel], &result->channel[channel]);
    result->status = MEASURED;
    return result->status;
}

void MeasureText(const MEASURE_CAPTURE *capture, const MEASURE_RESULT *result, int channel,
                 int measure, char *text, size_t size)
{
    double values[MEASURE_COUNT];
    int present[MEASURE_COUNT];

    // Each call works out the whole set of measures and picks one; the factor turns the interval
    // from nanoseconds into seconds.
    MeasuresInUnits(&result->channel[channel], capture->voltsPerCount[channel],
                    capture->stored->interval * 1e-9, values, present);
    FormatMeasure(text, size, measure, values[measure], present[measure],
                  capture->voltsPerCount[channel]);
}

/* Exact, with as many decimals as the interval needs, as the export
   prints times. */
void IntervalsText(const MEASURE_CAPTURE *capture, int64_t intervals, char *text, size_t size)
{
    StepsTimeText(capture->stored->interval, intervals, text, size);
}

void SampleTimeText(const MEASURE_CAPTURE *capture, double index, char *text, size_t size)
{
    // A position between two samples counts as the earlier one: with origin 5200, index 5199.5
    // gives -1 interval and index 5200.7 gives 0.
    IntervalsText(capture, (int64_t)floor(index) - capture->origin, text, size);
}

void VoltsText(const MEASURE_CAPTURE *capture, int channel, double count, char *text, size_t size)
{
    double perCount = capture->voltsPerCount[channel];
    VoltsOfCountText(count * perCount, perCount, text, size);
}
