#include "unit.h"

#include <windows.h>
#include <math.h>
#include <string.h>

SimUnit simUnit;

const double simFullScaleMv[11] = {
    10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000
};

static uint64_t RealNs(void)
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = (uint64_t)now.QuadPart, f = (uint64_t)frequency.QuadPart;
    return ticks / f * 1000000000ull + ticks % f * 1000000000ull / f;
}

uint64_t UnitNowNs(SimUnit *u)
{
    if (u->manualClock)
        return u->manualNs;
    return (uint64_t)((int64_t)RealNs() + u->realOffsetNs);
}

void UnitUseManualClock(SimUnit *u, int manual)
{
    // Time goes on from where it stood, whichever clock takes over.
    if (manual && !u->manualClock) {
        u->manualNs = UnitNowNs(u);
        u->manualClock = 1;
    } else if (!manual && u->manualClock) {
        u->realOffsetNs = (int64_t)(u->manualNs - RealNs());
        u->manualClock = 0;
    }
}

static void EndRun(SimUnit *u)
{
    CaptureFree(&u->run.capture);
    memset(&u->run, 0, sizeof(u->run));
    u->overview.head = u->overview.count = 0;
    u->overview.firstGroup = 0;
}

int16_t UnitOpen(SimUnit *u)
{
    if (u->open)
        return 0;
    if (!u->sourcesSet) {
        LoadSimConfig(u->source, NULL);
        LoadSimDriver(&u->driver, NULL);
        u->sourcesSet = 1;
    }
    u->open = 1;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        u->channel[ch].enabled = 0;
        u->channel[ch].dc = 1;
        u->channel[ch].range = 6;
    }
    memset(&u->trigger, 0, sizeof(u->trigger));
    u->trigger.source = SIM_TRIGGER_NONE;
    u->lastIntervalNs = 0;
    return SIM_HANDLE;
}

void UnitClose(SimUnit *u)
{
    EndRun(u);
    u->open = 0;
    u->lastIntervalNs = 0;
}

// Settings reach the unit at the next start of a run.
void UnitSetChannel(SimUnit *u, int channel, int16_t enabled, int16_t dc, int16_t range)
{
    u->channel[channel].enabled = enabled;
    u->channel[channel].dc = dc;
    u->channel[channel].range = range;
}

void UnitSetTrigger(SimUnit *u, const TriggerConfig *trigger)
{
    u->trigger = *trigger;
}

// Delay percent of NoOfSample, cut down to a whole sample.
static int64_t DelayShare(const Run *r)
{
    int64_t product = (int64_t)r->trigger.delay * (int64_t)r->noOfSamples;
    return product >= 0 ? product / 100 : -((-product + 99) / 100);
}

int16_t UnitStartRun(SimUnit *u, uint64_t intervalNs, uint64_t noOfSamples, int autoStop,
                     uint64_t samplesPerAggregate, uint32_t overviewSize)
{
    unsigned mask = 0, enabledCount = 0;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch)
        if (u->channel[ch].enabled) {
            mask |= 1u << ch;
            ++enabledCount;
        }
    if (intervalNs < SIM_FASTEST_INTERVAL_NS || noOfSamples == 0 || samplesPerAggregate == 0 ||
        overviewSize == 0 || overviewSize > SIM_MAX_OVERVIEW ||
        noOfSamples * (enabledCount ? enabledCount : 1) > SIM_MEMORY_SAMPLES)
        return 0;

    EndRun(u);
    Run *r = &u->run;
    // Room for the capture, one block of samples made past its end, and the
    // largest pyramid block still being filled.
    if (!CaptureAlloc(&r->capture, noOfSamples + GEN_BLOCK + PYRAMID_TOP_BLOCK, mask))
        return 0;

    r->intervalNs = intervalNs;
    r->noOfSamples = noOfSamples;
    r->autoStop = autoStop != 0;
    r->samplesPerAggregate = samplesPerAggregate;
    r->overviewSize = overviewSize;
    memcpy(r->channel, u->channel, sizeof(r->channel));
    r->enabledMask = mask;
    r->trigger = u->trigger;
    r->triggerOn = u->trigger.source != SIM_TRIGGER_NONE;
    r->captureOrigin = r->triggerOn ? DelayShare(r) : 0;
    r->stopAt = UINT64_MAX;
    r->autoTriggerSample = UINT64_MAX;
    if (r->triggerOn) {
        // The first sample at or after the auto-trigger time.
        uint64_t autoNs = (uint64_t)r->trigger.autoMs * 1000000ull;
        if (autoNs)
            r->autoTriggerSample = (autoNs + intervalNs - 1) / intervalNs;
    } else {
        r->captureKnown = 1;
        r->captureStart = 0;
        if (r->autoStop)
            r->stopAt = noOfSamples;
    }

    uint64_t seed = u->seedFixed ? u->seed : RealNs() ^ (++u->runCount * 0x9E3779B97F4A7C15ull);
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        int needed = (mask & (1u << ch)) || (r->triggerOn && r->trigger.source == ch);
        if (needed)
            GeneratorInit(&r->gen[ch], &u->source[ch], (double)intervalNs,
                          simFullScaleMv[r->channel[ch].range], r->channel[ch].dc,
                          seed ^ ((uint64_t)(ch + 1) * 0xD1B54A32D192ED03ull));
    }
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        r->accMax[ch] = -32768;
        r->accMin[ch] = 32767;
    }
    r->startNs = UnitNowNs(u);
    r->started = 1;
    r->running = 1;
    u->lastIntervalNs = intervalNs;
    return 1;
}

static void PushGroups(SimUnit *u, uint32_t n)
{
    Run *r = &u->run;
    Overview *o = &u->overview;
    const uint32_t cap = r->overviewSize;
    for (uint32_t g = 0; g < n; ++g) {
        uint32_t slot;
        if (o->count == cap) {
            // The program has fallen behind: the oldest value goes.
            slot = o->head;
            o->head = o->head + 1 == cap ? 0 : o->head + 1;
            ++o->firstGroup;
        } else {
            slot = o->head + o->count;
            if (slot >= cap)
                slot -= cap;
            ++o->count;
        }
        for (int ch = 0; ch < SIM_CHANNELS; ++ch)
            if (r->enabledMask & (1u << ch)) {
                o->max[ch][slot] = u->groupMax[ch][g];
                o->min[ch][slot] = u->groupMin[ch][g];
            }
        o->flags[slot] = u->groupFlags[g];
    }
    r->groupsMade += n;
}

static void CloseGroup(SimUnit *u, uint32_t g)
{
    Run *r = &u->run;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        u->groupMax[ch][g] = (int16_t)r->accMax[ch];
        u->groupMin[ch][g] = (int16_t)r->accMin[ch];
        r->accMax[ch] = -32768;
        r->accMin[ch] = 32767;
    }
    u->groupFlags[g] = r->accFlags;
    r->accFlags = 0;
    r->groupFill = 0;
}

static int AnyBit(const uint64_t *bits, uint32_t a, uint32_t n)
{
    for (uint32_t i = a; i < a + n; ++i)
        if (bits[i >> 6] & (1ull << (i & 63)))
            return 1;
    return 0;
}

// Max and min of every group of samples per aggregate, groups counted from
// the first sample of the run.
static void Aggregate(SimUnit *u, uint32_t n)
{
    Run *r = &u->run;
    const uint64_t spa = r->samplesPerAggregate;
    uint32_t groups = 0;
    if (spa == 1) {
        for (int ch = 0; ch < SIM_CHANNELS; ++ch)
            if (r->enabledMask & (1u << ch)) {
                memcpy(u->groupMax[ch], u->block[ch], n * sizeof(int16_t));
                memcpy(u->groupMin[ch], u->block[ch], n * sizeof(int16_t));
            }
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t flags = 0;
            for (int ch = 0; ch < SIM_CHANNELS; ++ch)
                if (u->blockAnyClip[ch] && (u->blockClip[ch][i >> 6] & (1ull << (i & 63))))
                    flags |= (uint8_t)(1u << ch);
            u->groupFlags[i] = flags;
        }
        PushGroups(u, n);
        return;
    }
    uint32_t i = 0;
    while (i < n) {
        uint64_t need = spa - r->groupFill;
        uint32_t take = need < n - i ? (uint32_t)need : n - i;
        for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
            if (!(r->enabledMask & (1u << ch)))
                continue;
            const int16_t *s = u->block[ch] + i;
            int lo = r->accMin[ch], hi = r->accMax[ch];
            for (uint32_t k = 0; k < take; ++k) {
                lo = s[k] < lo ? s[k] : lo;
                hi = s[k] > hi ? s[k] : hi;
            }
            r->accMin[ch] = lo;
            r->accMax[ch] = hi;
            if (u->blockAnyClip[ch] && AnyBit(u->blockClip[ch], i, take))
                r->accFlags |= (uint8_t)(1u << ch);
        }
        r->groupFill += take;
        i += take;
        if (r->groupFill == spa)
            CloseGroup(u, groups++);
    }
    PushGroups(u, groups);
}

// The samples of the last, unfinished group still make a value when the run
// ends, so every sample taken is in some delivery.
static void FinishRun(SimUnit *u)
{
    Run *r = &u->run;
    r->running = 0;
    if (r->groupFill) {
        CloseGroup(u, 0);
        PushGroups(u, 1);
    }
}

static void FireTrigger(Run *r, uint64_t at)
{
    r->triggerFired = 1;
    r->triggerSample = at;
    int64_t start = (int64_t)at + DelayShare(r);
    r->captureStart = start < 0 ? 0 : (uint64_t)start;
    r->captureKnown = 1;
    if (r->autoStop)
        r->stopAt = r->captureStart + r->noOfSamples;
}

// Looks for the trigger among the n samples from p0; an edge wins over the
// auto trigger when it comes first.
static void SeekTrigger(SimUnit *u, uint64_t p0, uint32_t n)
{
    Run *r = &u->run;
    const int16_t *s = u->block[r->trigger.source];
    uint32_t last = n;
    if (r->autoTriggerSample >= p0 && r->autoTriggerSample < p0 + n)
        last = (uint32_t)(r->autoTriggerSample - p0) + 1;
    const int threshold = r->trigger.threshold;
    int primed = r->triggerPrimed;
    for (uint32_t i = 0; i < last; ++i) {
        int v = s[i];
        if (r->trigger.direction == 0) {
            if (primed && v >= threshold) {
                FireTrigger(r, p0 + i);
                return;
            }
            if (v < threshold - SIM_TRIGGER_HYSTERESIS)
                primed = 1;
        } else {
            if (primed && v <= threshold) {
                FireTrigger(r, p0 + i);
                return;
            }
            if (v > threshold + SIM_TRIGGER_HYSTERESIS)
                primed = 1;
        }
    }
    r->triggerPrimed = primed;
    if (last < n || r->autoTriggerSample == p0 + n - 1)
        FireTrigger(r, r->autoTriggerSample);  // no edge up to the auto trigger's sample
}

static void MakeBlock(SimUnit *u, uint32_t n)
{
    Run *r = &u->run;
    const uint64_t p0 = r->produced;
    const int seeking = r->triggerOn && !r->triggerFired;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        u->blockAnyClip[ch] = 0;
        if ((r->enabledMask & (1u << ch)) || (seeking && r->trigger.source == ch))
            u->blockAnyClip[ch] = GeneratorFill(&r->gen[ch], u->block[ch], n, u->blockClip[ch]);
    }
    if (seeking)
        SeekTrigger(u, p0, n);
    // A capture that filled inside this block ends the run at its last sample.
    if (r->stopAt < p0 + n)
        n = (uint32_t)(r->stopAt - p0);
    for (int ch = 0; ch < SIM_CHANNELS; ++ch)
        if (r->enabledMask & (1u << ch))
            CaptureStore(&r->capture, ch, p0, u->block[ch], n, u->blockClip[ch],
                         u->blockAnyClip[ch]);
    Aggregate(u, n);
    r->produced = p0 + n;
    if (r->produced == r->stopAt) {
        r->autoStopped = 1;
        FinishRun(u);
    }
}

void UnitSync(SimUnit *u)
{
    Run *r = &u->run;
    if (!r->running)
        return;
    uint64_t now = UnitNowNs(u);
    uint64_t due = now > r->startNs ? (now - r->startNs) / r->intervalNs : 0;
    if (due > r->stopAt)
        due = r->stopAt;
    while (r->running && r->produced < due) {
        uint64_t n = due - r->produced;
        MakeBlock(u, n < GEN_BLOCK ? (uint32_t)n : GEN_BLOCK);
    }
}

void UnitStop(SimUnit *u)
{
    u->rawWithheld = u->driver.firstRawEmpty > 0 ? u->driver.firstRawEmpty : 0;
    if (!u->run.running)
        return;
    UnitSync(u);
    if (u->run.running)
        FinishRun(u);
}

int16_t UnitReady(SimUnit *u)
{
    UnitSync(u);
    return u->run.started && u->run.groupsMade > 0;
}

void UnitDeliver(SimUnit *u, QELVIX_OVERVIEW_CALLBACK callback)
{
    static int16_t none[1];
    int16_t *arrays[2 * SIM_CHANNELS];
    Run *r = &u->run;
    Overview *o = &u->overview;
    UnitSync(u);
    uint32_t n = r->started ? o->count : 0;
    int16_t overflow = 0;
    int32_t triggerAt = 0;
    int16_t triggerFlag = 0;

    for (int k = 0; k < 2 * SIM_CHANNELS; ++k)
        arrays[k] = n ? u->delivery[k] : none;
    if (n) {
        uint32_t first = r->overviewSize - o->head < n ? r->overviewSize - o->head : n;
        for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
            int16_t *mx = u->delivery[2 * ch], *mn = u->delivery[2 * ch + 1];
            if (r->enabledMask & (1u << ch)) {
                memcpy(mx, o->max[ch] + o->head, first * sizeof(int16_t));
                memcpy(mx + first, o->max[ch], (n - first) * sizeof(int16_t));
                memcpy(mn, o->min[ch] + o->head, first * sizeof(int16_t));
                memcpy(mn + first, o->min[ch], (n - first) * sizeof(int16_t));
            } else {
                // -32768: no data
                for (uint32_t i = 0; i < n; ++i)
                    mx[i] = mn[i] = -32768;
            }
        }
        uint32_t slot = o->head;
        for (uint32_t i = 0; i < n; ++i) {
            overflow |= o->flags[slot];
            slot = slot + 1 == r->overviewSize ? 0 : slot + 1;
        }
    }
    if (r->triggerFired && !r->triggerReported) {
        uint64_t group = r->triggerSample / r->samplesPerAggregate;
        if (group < o->firstGroup + n) {
            // Dropped unread, the value is before this delivery: the index
            // is then negative.
            int64_t at = (int64_t)group - (int64_t)o->firstGroup;
            triggerAt = at < INT32_MIN ? INT32_MIN : (int32_t)at;
            triggerFlag = 1;
            r->triggerReported = 1;
        }
    }
    o->head = (uint32_t)(((uint64_t)o->head + n) % (r->overviewSize ? r->overviewSize : 1));
    o->count -= n;
    o->firstGroup += n;
    callback(arrays, overflow, triggerAt, triggerFlag, (int16_t)(r->started && r->autoStopped), n);
}

// The stored capture: positions [first, first + count) of the run.
static uint64_t CaptureWindow(const Run *r, uint64_t *first)
{
    if (!r->started || !r->captureKnown || !r->enabledMask)
        return 0;
    uint64_t end = r->produced;
    uint64_t begin = end > r->noOfSamples ? end - r->noOfSamples : 0;
    if (begin < r->captureStart)
        begin = r->captureStart;
    if (end <= begin)
        return 0;
    *first = begin;
    return end - begin;
}

// Retrieval times are in ns from the trigger (from the capture's first
// sample without one); the capture's first sample is at captureOrigin
// intervals. A time asks for the sample that holds it, so the delay's share
// as the program works it out (uncut) finds the first sample; a millionth of
// an interval below a sample still counts as that sample, for times summed
// in floating point. A time before the capture moves to its start. Nonzero
// with the index of the first sample to fetch.
static int StartIndex(const SimUnit *u, const double *startTime, uint64_t count, uint64_t *index)
{
    const Run *r = &u->run;
    double x = floor(*startTime / (double)r->intervalNs - (double)r->captureOrigin + 1e-6);
    if (!(x >= 0.0))
        x = 0.0;
    if (x >= (double)count)
        return 0;
    *index = (uint64_t)x;
    // A driver may answer from the beginning of the block that holds it.
    if (u->driver.blockStart)
        *index -= *index % 1000;
    return 1;
}

// The exact time of the first sample answered, written back.
static void WriteBackStart(const Run *r, uint64_t index, double *startTime)
{
    *startTime = (double)(r->captureOrigin + (int64_t)index) * (double)r->intervalNs;
}

// Where the answer goes: the array, or, for one the unit writes whatever the
// caller wants (writesAandB) but was handed null, a log line and nowhere.
static int16_t *Destination(SimUnit *u, int16_t *array, int always, const char *which)
{
    if (array || !always)
        return array;
    ++u->nullWrites;
    SimLog("null array %s: the unit would have written into it", which);
    return NULL;
}

static void FillNoData(int16_t *array, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        array[i] = -32768;
}

static void TriggerWithin(const Run *r, uint64_t from, uint64_t to, uint64_t per, Retrieved *out)
{
    out->triggered = 0;
    out->triggerAt = 0;
    if (r->triggerFired && r->triggerSample >= from && r->triggerSample < to) {
        out->triggered = 1;
        out->triggerAt = (int32_t)((r->triggerSample - from) / per);
    }
}

static const char *const arrayNames[8] = {
    "A max", "A min", "B max", "B min", "C max", "C min", "D max", "D min"
};

uint32_t UnitGetValues(SimUnit *u, double *startTime, int16_t *const given[8], uint32_t wanted,
                       uint64_t spa, Retrieved *out)
{
    Run *r = &u->run;
    uint64_t first = 0, index = 0;
    UnitSync(u);
    uint64_t count = CaptureWindow(r, &first);
    if (!count || !wanted || !spa || !StartIndex(u, startTime, count, &index))
        return 0;
    const uint64_t from = first + index, end = first + count;
    // A partial last point, unless the driver keeps to whole ones.
    uint64_t groups = u->driver.wholePoints ? (end - from) / spa : (end - from + spa - 1) / spa;
    if (u->driver.maxPerCall && groups > u->driver.maxPerCall)
        groups = u->driver.maxPerCall;
    uint32_t n = groups < wanted ? (uint32_t)groups : wanted;
    if (n == 0)
        return 0;
    const uint64_t to = from + n * spa < end ? from + n * spa : end;
    int16_t *arrays[8];
    for (int k = 0; k < 8; ++k)
        arrays[k] = Destination(u, given[k], u->driver.writesAandB, arrayNames[k]);
    out->overflow = 0;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        int16_t *mx = arrays[2 * ch], *mn = arrays[2 * ch + 1];
        if (!(r->enabledMask & (1u << ch))) {
            // Written all the same by a driver that writes every array.
            if (u->driver.writesAandB) {
                if (mx) FillNoData(mx, n);
                if (mn) FillNoData(mn, n);
            }
            continue;
        }
        if (!mx && !mn)
            continue;
        int railed = 0;
        if (spa == 1) {
            int16_t *dst = mx ? mx : mn;
            CaptureCopy(&r->capture, ch, from, n, dst);
            if (mx && mn)
                memcpy(mn, mx, n * sizeof(int16_t));
            for (uint32_t i = 0; i < n; ++i)
                railed |= dst[i] == ADC_MAX || dst[i] == -ADC_MAX;
        } else {
            uint64_t a = from;
            for (uint32_t i = 0; i < n; ++i, a += spa) {
                int16_t lo, hi;
                CaptureRange(&r->capture, ch, a, a + spa < end ? a + spa : end, &lo, &hi);
                if (mx) mx[i] = hi;
                if (mn) mn[i] = lo;
                railed |= hi == ADC_MAX || lo == -ADC_MAX;
            }
        }
        // Only a sample at the rails can have been clipped.
        if (railed && CaptureAnyClip(&r->capture, ch, from, to))
            out->overflow |= (int16_t)(1 << ch);
    }
    TriggerWithin(r, from, to, spa, out);
    WriteBackStart(r, index, startTime);
    return n;
}

uint32_t UnitGetRaw(SimUnit *u, double *startTime, int16_t *const given[4], uint32_t wanted,
                    Retrieved *out)
{
    static const char *const names[4] = { "A", "B", "C", "D" };
    Run *r = &u->run;
    uint64_t first = 0, index = 0;
    UnitSync(u);
    // The driver may have nothing ready for the first requests after a stop.
    if (u->rawWithheld > 0) {
        u->rawWithheld--;
        return 0;
    }
    uint64_t count = CaptureWindow(r, &first);
    if (!count || !wanted || !StartIndex(u, startTime, count, &index))
        return 0;
    const uint64_t from = first + index;
    uint64_t avail = count - index;
    if (u->driver.maxPerCall && avail > u->driver.maxPerCall)
        avail = u->driver.maxPerCall;
    uint32_t n = avail < wanted ? (uint32_t)avail : wanted;
    out->overflow = 0;
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        // C and D may be null; A and B are written by such a driver always.
        int16_t *dst = Destination(u, given[ch], u->driver.writesAandB && ch < 2, names[ch]);
        if (!dst)
            continue;
        if (!(r->enabledMask & (1u << ch))) {
            if (u->driver.writesAandB)
                FillNoData(dst, n);
            continue;
        }
        CaptureCopy(&r->capture, ch, from, n, dst);
        if (CaptureAnyClip(&r->capture, ch, from, from + n))
            out->overflow |= (int16_t)(1 << ch);
    }
    TriggerWithin(r, from, from + n, 1, out);
    WriteBackStart(r, index, startTime);
    return n;
}
