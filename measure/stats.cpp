#include "stats.h"
#include "../numbers/numbers.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

const char *const measureName[MEASURE_COUNT] = {
    "Min", "Max", "PkPk", "Mean", "RMS", "ACRMS", "Freq", "Period", "Duty"
};
const char *const measureUnit[MEASURE_COUNT] = {
    "V", "V", "V", "V", "V", "V", "Hz", "s", "%"
};

/* Half-widths of the hysteresis, as parts of PkPk. */
static const double hysteresisPart[HYSTERESIS_STEPS] = { 0.05, 0.1, 0.2, 0.45 };

/* A hysteresis this many times the noise's RMS is never jumped by noise:
   pure noise over a billion samples spans about 12.5 times its RMS, so the
   widest step, 0.45 of that, stays below it. */
#define NOISE_MARGIN 6.0

enum { TRACK_UNKNOWN = 0, TRACK_LOW, TRACK_HIGH };

static void UpdateEvents(CHANNEL_STATS *stats)
{
    int k;

    stats->highEvent = INT32_MAX;
    stats->lowEvent = INT32_MIN;
    for (k = 0; k < HYSTERESIS_STEPS; k++) {
        const CROSSING_TRACK *track = &stats->track[k];
        if (track->state != TRACK_HIGH && track->riseAt < stats->highEvent)
            stats->highEvent = track->riseAt;
        if (track->state != TRACK_LOW && track->fallAt > stats->lowEvent)
            stats->lowEvent = track->fallAt;
    }
}

void StatsBegin(CHANNEL_STATS *stats, int16_t lowest, int16_t highest)
{
    double middle = ((double)lowest + (double)highest) / 2.0;
    int k;

    memset(stats, 0, sizeof(*stats));
    stats->middleTwice = (int32_t)lowest + (int32_t)highest;
    stats->pkpk = (double)highest - (double)lowest;
    stats->min = INT32_MAX;
    stats->max = INT32_MIN;
    for (k = 0; k < HYSTERESIS_STEPS; k++) {
        CROSSING_TRACK *track = &stats->track[k];
        track->halfWidth = hysteresisPart[k] * stats->pkpk;
        track->riseAt = (int32_t)ceil(middle + track->halfWidth);
        track->fallAt = (int32_t)floor(middle - track->halfWidth);
    }
    UpdateEvents(stats);
}

/* A sample went beyond a threshold of some track. A rise counts once the
   signal has been low; its time is that of the last rise through the
   middle. The time above the middle runs from a counted rise to the last
   fall through the middle before the signal is low again. */
static void MoveTracks(CHANNEL_STATS *stats, int32_t s)
{
    int k;

    for (k = 0; k < HYSTERESIS_STEPS; k++) {
        CROSSING_TRACK *track = &stats->track[k];
        if (s >= track->riseAt && track->state != TRACK_HIGH) {
            if (track->state == TRACK_LOW) {
                if (track->rises == 0)
                    track->firstTime = stats->riseTime;
                else
                    track->highTime += track->pendingHigh;
                track->pendingHigh = 0.0;
                track->lastTime = stats->riseTime;
                track->rises++;
            }
            track->state = TRACK_HIGH;
        } else if (s <= track->fallAt && track->state != TRACK_LOW) {
            if (track->state == TRACK_HIGH && track->rises != 0)
                track->pendingHigh = stats->fallTime - track->lastTime;
            track->state = TRACK_LOW;
        }
    }
    UpdateEvents(stats);
}

void StatsAdd(CHANNEL_STATS *stats, const int16_t *samples, uint32_t count)
{
    uint32_t i = 0;
    double middle = stats->middleTwice / 2.0;

    if (count == 0)
        return;
    if (stats->count == 0) {
        stats->reference = samples[0];
        stats->previous = samples[0];
        stats->beforePrevious = samples[0];
    }
    for (; i < count; i++) {
        int32_t s = samples[i];
        int64_t shifted = (int64_t)s - stats->reference;
        uint64_t index = stats->count + i;

        if (s < stats->min) stats->min = s;
        if (s > stats->max) stats->max = s;
        stats->sum += shifted;
        stats->sumSquares += shifted * shifted;
        if (index >= 1) {
            int32_t previous = stats->previous;
            int64_t step1 = (int64_t)s - previous;
            int above = 2 * s >= stats->middleTwice;
            int wasAbove = 2 * previous >= stats->middleTwice;
            stats->step1Squares += (uint64_t)(step1 * step1);
            if (index >= 2) {
                int64_t step2 = step1 - ((int64_t)previous - stats->beforePrevious);
                stats->step2Squares += (uint64_t)(step2 * step2);
            }
            /* A pass through the middle between the last sample and this
               one, placed between them on a straight line. */
            if (above != wasAbove) {
                double at = (double)(index - 1) + (middle - previous) / (double)(s - previous);
                if (above)
                    stats->riseTime = at;
                else
                    stats->fallTime = at;
            }
        }
        if (s >= stats->highEvent || s <= stats->lowEvent)
            MoveTracks(stats, s);
        stats->beforePrevious = stats->previous;
        stats->previous = s;
    }
    stats->count += count;
}

void StatsMarkClipped(CHANNEL_STATS *stats)
{
    stats->clipped = 1;
}

/* The noise's RMS: white noise adds 2 sigma^2 to the mean square of the
   first differences and 6 sigma^2 to that of the second; a smooth signal
   adds little to either, least to the second, steps and fast waves more
   to the second. The smaller reading is the closer one. */
static double NoiseOf(const CHANNEL_STATS *stats)
{
    double first = stats->count > 1 ? sqrt((double)stats->step1Squares / (double)(stats->count - 1) / 2.0) : 0.0;
    double second = stats->count > 2 ? sqrt((double)stats->step2Squares / (double)(stats->count - 2) / 6.0) : first;
    return first < second ? first : second;
}

void StatsFinish(const CHANNEL_STATS *stats, CHANNEL_MEASURES *m)
{
    double n = (double)stats->count;
    double meanShift, meanSquare, variance;
    int k;

    memset(m, 0, sizeof(*m));
    m->count = stats->count;
    m->clipped = stats->clipped;
    if (stats->count == 0)
        return;

    meanShift = (double)stats->sum / n;
    meanSquare = (double)stats->sumSquares / n;
    variance = meanSquare - meanShift * meanShift;
    if (variance < 0.0)
        variance = 0.0;
    m->value[MEASURE_MIN] = stats->min;
    m->value[MEASURE_MAX] = stats->max;
    m->value[MEASURE_PKPK] = (double)stats->max - (double)stats->min;
    m->value[MEASURE_MEAN] = stats->reference + meanShift;
    m->value[MEASURE_RMS] = sqrt(variance + m->value[MEASURE_MEAN] * m->value[MEASURE_MEAN]);
    m->value[MEASURE_ACRMS] = sqrt(variance);
    for (k = MEASURE_MIN; k <= MEASURE_ACRMS; k++)
        m->present[k] = 1;

    m->noise = NoiseOf(stats);
    /* The narrowest hysteresis that noise cannot jump, and at least a
       count wide: with it, two whole periods or more give the frequency. */
    for (k = 0; k < HYSTERESIS_STEPS; k++) {
        const CROSSING_TRACK *track = &stats->track[k];
        if (track->halfWidth < 1.0 || track->halfWidth < NOISE_MARGIN * m->noise)
            continue;
        m->hysteresis = track->halfWidth;
        if (track->rises >= 3 && track->lastTime > track->firstTime) {
            double periods = (double)(track->rises - 1);
            double span = track->lastTime - track->firstTime;
            m->value[MEASURE_FREQ] = periods / span;
            m->value[MEASURE_PERIOD] = span / periods;
            m->value[MEASURE_DUTY] = 100.0 * track->highTime / span;
            m->present[MEASURE_FREQ] = m->present[MEASURE_PERIOD] = m->present[MEASURE_DUTY] = 1;
        }
        break;
    }
}

void MeasuresInUnits(const CHANNEL_MEASURES *m, double voltsPerCount, double intervalSeconds,
                     double values[MEASURE_COUNT], int present[MEASURE_COUNT])
{
    int k;

    for (k = 0; k < MEASURE_COUNT; k++) {
        present[k] = m->count != 0 && m->present[k];
        values[k] = m->value[k];
    }
    for (k = MEASURE_MIN; k <= MEASURE_ACRMS; k++)
        values[k] *= voltsPerCount;
    values[MEASURE_FREQ] = intervalSeconds > 0.0 ? values[MEASURE_FREQ] / intervalSeconds : 0.0;
    values[MEASURE_PERIOD] *= intervalSeconds;
    if (!(intervalSeconds > 0.0))
        present[MEASURE_FREQ] = present[MEASURE_PERIOD] = 0;
}

void FormatMeasure(char *text, size_t size, int measure, double value, int present,
                   double voltsPerCount)
{
    int decimals;

    if (!present) {
        if (size > 0)
            text[0] = '\0';
        return;
    }
    switch (measure) {
    case MEASURE_MIN: case MEASURE_MAX: case MEASURE_PKPK:
        /* Whole counts. */
        decimals = DecimalsForStep(voltsPerCount);
        break;
    case MEASURE_MEAN: case MEASURE_RMS: case MEASURE_ACRMS:
        /* Averages of many counts: two places finer. */
        decimals = DecimalsForStep(voltsPerCount) + 2;
        break;
    case MEASURE_FREQ: case MEASURE_PERIOD:
        /* Crossings are placed to a small part of a sample over many
           periods. */
        decimals = SignificantDecimals(value, 9);
        break;
    default:
        decimals = 3;
        break;
    }
    FormatDecimals(text, size, value, decimals);
}
