#include "retrieval.h"
#include "reader.h"
#include "../app/state.h"
#include "../device/qelvix.h"

#include <math.h>
#include <string.h>

#define PROBE_POINTS 1000

/* Aggregated requests into the stored capture, placed by the start time
   the driver writes back: it may answer from further back than asked, and
   with fewer points than asked for. */
typedef struct {
    double interval;
    double firstTime;     /* the driver's time of the capture's first sample */
} PROBE_PLACE;

typedef struct {
    uint32_t count;       /* points delivered, at most PROBE_POINTS */
    uint64_t from;        /* the capture's sample the first point begins with */
    int16_t triggered;    /* the trigger lies within them */
    int32_t triggerAt;    /* the point that holds it */
} PROBE;

/* Up to 1000 points of `per` samples each, from sample `base` of the
   stored capture of the last run; their maxima and minima into `values`
   when it is given. */
static PROBE ProbeCapture(const PROBE_PLACE *place, uint64_t base, uint64_t per,
                          int16_t (*values)[PROBE_POINTS] = NULL)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double start = TriggerOffsetNs(settings) + (double)base * place->interval;
    int16_t own[DISPLAY_BUFFER_COUNT][PROBE_POINTS];
    int16_t (*probe)[PROBE_POINTS] = values != NULL ? values : own;
    int16_t overflowFlags = 0;
    PROBE result = { 0, base, 0, 0 };
    int64_t from;

    result.count = qelvix_get_streaming_values(unitHandle, &start,
                                               probe[0], probe[1], probe[2], probe[3],
                                               probe[4], probe[5], probe[6], probe[7],
                                               &overflowFlags, &result.triggerAt,
                                               &result.triggered, PROBE_POINTS, (uint32_t)per);
    if (result.count > PROBE_POINTS)
        result.count = PROBE_POINTS;
    if (result.count != 0 && start == start) {
        from = CaptureIndexOfTime(start, place->firstTime, place->interval);
        result.from = from < 0 ? 0 : (uint64_t)from;
    }
    return result;
}

/* Where the driver puts the capture's first sample; 0 when it answers
   nothing there or there is no time base. */
static int PlaceCapture(PROBE_PLACE *place)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double start = TriggerOffsetNs(settings);
    int16_t probe[DISPLAY_BUFFER_COUNT][PROBE_POINTS];
    int16_t overflowFlags = 0, triggerFlag = 0;
    int32_t triggerIndex = 0;

    place->interval = IntervalNsOf(settings);
    if (!(place->interval > 0.0))
        return 0;
    if (qelvix_get_streaming_values(unitHandle, &start, probe[0], probe[1], probe[2], probe[3],
                                    probe[4], probe[5], probe[6], probe[7], &overflowFlags,
                                    &triggerIndex, &triggerFlag, 1, 1) == 0)
        return 0;
    place->firstTime = start == start ? start : TriggerOffsetNs(settings);
    return 1;
}

/* Whether the capture holds sample p: a single-sample point is always
   whole, and an answer from further back says so when it reaches p. */
static int Holds(const PROBE_PLACE *place, uint64_t p)
{
    PROBE probe = ProbeCapture(place, p, 1);
    return probe.count != 0 && probe.from + probe.count > p;
}

/* The driver tells how many values it delivers from a start time, not how
   long its capture is. A capture never holds more than NoOfSample samples:
   halve the stretch between one it holds and one it does not. */
uint64_t CaptureSampleCount(void)
{
    uint64_t limit = CaptureSettings()->SampleSettings.NoOfSample;
    uint64_t held = 0, missing;
    PROBE_PLACE place;

    if (limit == 0 || !PlaceCapture(&place))
        return 0;
    if (Holds(&place, limit - 1))
        return limit;
    missing = limit - 1;
    while (missing - held > 1) {
        uint64_t middle = held + (missing - held) / 2;
        if (Holds(&place, middle))
            held = middle;
        else
            missing = middle;
    }
    return held + 1;
}

/* Samples per point for 1000 points spanning `samples`, at least 1. */
static uint64_t PerPoint(uint64_t samples)
{
    uint64_t per = (samples + PROBE_POINTS - 1) / PROBE_POINTS;
    return per == 0 ? 1 : per;
}

/* Narrows into the point that the driver says holds the trigger, down to
   the single sample. A short answer is asked on from where it ended. */
int CaptureTriggerIndex(uint64_t count, uint64_t *index)
{
    uint64_t from = 0, span = count;
    PROBE_PLACE place;

    if (count == 0 || !PlaceCapture(&place))
        return 0;
    for (;;) {
        uint64_t per = PerPoint(span);
        uint64_t at = from;
        int found = 0;

        while (!found && at < from + span) {
            PROBE probe = ProbeCapture(&place, at, per);
            uint64_t next = probe.from + (uint64_t)probe.count * per;
            if (probe.count == 0)
                return 0;
            if (probe.triggered && probe.triggerAt >= 0 && (uint32_t)probe.triggerAt < probe.count) {
                from = probe.from + (uint64_t)probe.triggerAt * per;
                found = 1;
            } else if (next <= at) {
                return 0;
            } else {
                at = next;
            }
        }
        if (!found)
            return 0;
        if (per == 1) {
            *index = from;
            return 1;
        }
        span = per;
    }
}

/* Points of `per` samples from `at`, folded into the extremes as far as
   they lie wholly inside [at, end); the new `at`. An answer from further
   back whose points do not start on a multiple of `per` from `at` is not
   used: the caller asks again a sample at a time. */
static uint64_t FoldPoints(const PROBE_PLACE *place, uint64_t at, uint64_t end, uint64_t per,
                           int32_t *maxima, int32_t *minima, int *failed)
{
    int16_t values[DISPLAY_BUFFER_COUNT][PROBE_POINTS];
    PROBE probe = ProbeCapture(place, at, per, values);
    uint64_t point;
    int channel;

    if (probe.count == 0 || probe.from > at) {
        *failed = 1;
        return at;
    }
    if ((at - probe.from) % per != 0)
        return at;
    for (point = (at - probe.from) / per; point < probe.count; point++) {
        uint64_t pointEnd = probe.from + (point + 1) * per;
        if (pointEnd > end)
            break;
        for (channel = 0; channel < CHANNEL_COUNT; channel++) {
            int16_t high = values[2 * channel][point];
            int16_t low = values[2 * channel + 1][point];
            if (high != NO_DATA_VALUE && high > maxima[channel])
                maxima[channel] = high;
            if (low != NO_DATA_VALUE && low < minima[channel])
                minima[channel] = low;
        }
        at = pointEnd;
    }
    return at;
}

int CaptureExtent(uint64_t first, uint64_t count, int16_t *maxima, int16_t *minima)
{
    int32_t high[CHANNEL_COUNT], low[CHANNEL_COUNT];
    uint64_t at = first, end = first + count;
    int singles = 0;
    int failed = 0;
    PROBE_PLACE place;
    int channel;

    if (count == 0 || !PlaceCapture(&place))
        return 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        high[channel] = INT16_MIN;
        low[channel] = INT16_MAX;
    }
    while (at < end && !failed) {
        uint64_t per = singles ? 1 : (end - at) / PROBE_POINTS;
        uint64_t reached = FoldPoints(&place, at, end, per == 0 ? 1 : per, high, low, &failed);
        /* No step forward: once more a sample at a time, then give up. */
        if (reached == at && !failed && per <= 1)
            failed = 1;
        singles = reached == at;
        at = reached;
    }
    if (failed)
        return 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        maxima[channel] = (int16_t)high[channel];
        minima[channel] = (int16_t)low[channel];
    }
    return 1;
}

/* The description, made once for the capture the unit holds. */
static CAPTURE_DESCRIPTION described;
static int describedKnown;

/* Whether the capture's last `length` samples reach, on every channel the
   plot shows there, the extremes that plot point `point` shows. */
static int Reaches(uint64_t samples, uint64_t length, uint32_t point, unsigned channels)
{
    int16_t maxima[CHANNEL_COUNT], minima[CHANNEL_COUNT];
    int channel;

    if (!CaptureExtent(samples - length, length, maxima, minima))
        return 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        int16_t high = displayBuffers[2 * channel][point];
        int16_t low = displayBuffers[2 * channel + 1][point];
        if (!(channels & (1u << channel)) || high == NO_DATA_VALUE || low == NO_DATA_VALUE)
            continue;
        if (maxima[channel] < high || minima[channel] > low)
            return 0;
    }
    return 1;
}

/* The run's points are counted from its first sample, the capture's from
   wherever the unit kept it, and a run stopped by hand ends inside a point:
   the driver says how many points it made, not where they begin. The
   newest point holds the capture's last samples, as few as reach its
   extremes; a stretch that grows only widens them, so halving finds it. A
   point that nothing matches is taken as whole. */
static uint64_t NewestPointLength(uint64_t samples, uint64_t per, unsigned channels)
{
    uint64_t shorter = 0, longest = per < samples ? per : samples;

    if (displayCount == 0 || displayCount > DISPLAY_POINTS || per <= 1
        || !Reaches(samples, longest, displayCount - 1, channels))
        return per;
    while (longest - shorter > 1) {
        uint64_t middle = shorter + (longest - shorter) / 2;
        if (Reaches(samples, middle, displayCount - 1, channels))
            longest = middle;
        else
            shorter = middle;
    }
    return longest;
}

static void Describe(int withPlot)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    CAPTURE_DESCRIPTION *d = &described;
    PROBE_PLACE place;
    int channel;

    memset(d, 0, sizeof(*d));
    describedKnown = 1;
    d->interval = IntervalNsOf(settings);
    d->firstTime = TriggerOffsetNs(settings);
    d->perPoint = settings->SampleSettings.Denominator;
    d->lastPoint = d->perPoint;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled)
            d->channels |= 1u << channel;
    if (d->channels == 0)
        return;
    d->samples = CaptureSampleCount();
    if (d->samples == 0)
        return;
    if (CaptureTriggerIndex(d->samples, &d->trigger)) {
        d->triggerFound = 1;
        d->origin = (int64_t)d->trigger;
        d->originKnown = 1;
    }
    /* Without a trigger, time 0 is where the unit's times put it. */
    if (PlaceCapture(&place)) {
        d->firstTime = place.firstTime;
        if (!d->originKnown) {
            d->origin = -(int64_t)floor(place.firstTime / place.interval + 1e-6);
            d->originKnown = 1;
        }
    }
    if (withPlot)
        d->lastPoint = NewestPointLength(d->samples, d->perPoint, d->channels);
}

const CAPTURE_DESCRIPTION *StoredCapture(void)
{
    if (!describedKnown)
        Describe(0);
    return &described;
}

void DescribeStoredCapture(void)
{
    Describe(1);
}

void ForgetStoredCapture(void)
{
    describedKnown = 0;
}
