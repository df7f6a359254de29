// The eleven driver calls. Each is logged, then its handle and arguments are
// checked here, and the unit does the work. A call with a handle that is not
// the open unit's changes nothing and returns 0.
#include "unit.h"

#include <stdio.h>

// The log tells only whether a pointer was given, not its address, so the same calls give the same
// text in every run.
static const char *Ptr(const void *p)
{
    return p ? "ptr" : "null";
}

// The start time as the log shows it: its value, or null for no pointer.
static const char *StartText(const double *startTime, char *text, size_t size)
{
    if (!startTime)
        return "null";
    // 17 significant digits are enough to read back exactly the same double. The longest such text
    // has 24 characters, so the callers' 32 bytes hold it.
    snprintf(text, size, "%.17g", *startTime);
    return text;
}

// The gate of every call that takes a handle: NULL for a wrong handle and also for the right one
// while the unit is closed, so a handle kept after closing is refused.
static SimUnit *UnitFor(int16_t handle)
{
    return handle == SIM_HANDLE && simUnit.open ? &simUnit : NULL;
}

// Brings an interval to nanoseconds. The cast comes before the multiplication because the product
// can outgrow 32 bits: 10 with code 5 is 10000000000 ns.
static uint64_t IntervalNs(uint32_t interval, int32_t units)
{
    switch (units) {
    case 3: return (uint64_t)interval * 1000ull;
    case 4: return (uint64_t)interval * 1000000ull;
    case 5: return (uint64_t)interval * 1000000000ull;
    default: return interval;  // 2, and any other code, count as ns
    }
}

extern "C" {

int16_t qelvix_open_unit(void)
{
    SimLog("qelvix_open_unit()");
    return UnitOpen(&simUnit);
}

int16_t qelvix_close_unit(int16_t handle)
{
    SimLog("qelvix_close_unit(%d)", handle);
    SimUnit *u = UnitFor(handle);
    if (!u)
        return 0;
    UnitClose(u);
    return 1;
}

int16_t qelvix_stop(int16_t handle)
{
    SimLog("qelvix_stop(%d)", handle);
    SimUnit *u = UnitFor(handle);
    if (!u)
        return 0;
    UnitStop(u);
    return 1;
}

// Channel and range are checked here, before the unit gets them; ranges run from 0 to 10. Any
// nonzero enabled or dc counts as 1.
int16_t qelvix_set_channel(int16_t handle, int16_t channel, int16_t enabled, int16_t dc, int16_t range)
{
    SimLog("qelvix_set_channel(%d, %d, %d, %d, %d)", handle, channel, enabled, dc, range);
    SimUnit *u = UnitFor(handle);
    if (!u || channel < 0 || channel >= SIM_CHANNELS || range < 0 || range > 10)
        return 0;
    UnitSetChannel(u, channel, enabled != 0, dc != 0, range);
    return 1;
}

int16_t qelvix_set_ets(int16_t handle, int16_t mode, int16_t cycles, int16_t interleave)
{
    SimLog("qelvix_set_ets(%d, %d, %d, %d)", handle, mode, cycles, interleave);
    // The unit streams in real time only: ETS can be switched off, not on.
    return UnitFor(handle) && mode == 0;
}

// Direction and delay are checked even when the source is SIM_TRIGGER_NONE, so a call that
// switches the trigger off still needs valid values there. A delay of -100 is accepted and -101
// refused; there is no upper limit here.
int16_t qelvix_set_trigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                           int16_t delay, int16_t autoTriggerMs)
{
    SimLog("qelvix_set_trigger(%d, %d, %d, %d, %d, %d)", handle, source, threshold, direction,
           delay, autoTriggerMs);
    // A refused call returns before UnitSetTrigger, so the trigger set earlier stays in force.
    SimUnit *u = UnitFor(handle);
    // More than 100 % before the trigger is more than the capture holds.
    if (!u || !((source >= 0 && source < SIM_CHANNELS) || source == SIM_TRIGGER_NONE) ||
        (direction != 0 && direction != 1) || delay < -100)
        return 0;
    TriggerConfig t;
    t.source = source;
    t.threshold = threshold;
    t.direction = direction;
    t.delay = delay;
    // 16 bits of milliseconds: up to 65535 ms, never negative.
    t.autoMs = (uint16_t)autoTriggerMs;
    UnitSetTrigger(u, &t);
    return 1;
}

// Only the handle is checked and the interval converted here. The sample counts and buffer size go
// on as given, and the caller gets the result of UnitStartRun.
int16_t qelvix_run_streaming_ns(int16_t handle, uint32_t sampleInterval, int32_t timeUnits,
                                uint32_t maxSamples, int16_t autoStop,
                                uint32_t samplesPerAggregate, uint32_t overviewBufferSize)
{
    SimLog("qelvix_run_streaming_ns(%d, %u, %d, %u, %d, %u, %u)", handle, sampleInterval,
           timeUnits, maxSamples, autoStop, samplesPerAggregate, overviewBufferSize);
    SimUnit *u = UnitFor(handle);
    if (!u)
        return 0;
    return UnitStartRun(u, IntervalNs(sampleInterval, timeUnits), maxSamples, autoStop != 0,
                        samplesPerAggregate, overviewBufferSize);
}

int16_t qelvix_ready(int16_t handle)
{
    SimLog("qelvix_ready(%d)", handle);
    SimUnit *u = UnitFor(handle);
    // 0 stands for a refused handle as well as for whatever UnitReady reports as 0.
    return u ? UnitReady(u) : 0;
}

int16_t qelvix_get_streaming_last_values(int16_t handle, QELVIX_OVERVIEW_CALLBACK callback)
{
    SimLog("qelvix_get_streaming_last_values(%d, %s)", handle, Ptr((const void *)callback));
    SimUnit *u = UnitFor(handle);
    // UnitDeliver is never handed a null callback.
    if (!u || !callback)
        return 0;
    UnitDeliver(u, callback);
    // Says that the call was accepted; it does not tell whether any values were delivered.
    return 1;
}

// Only the handle and startTime are checked here. Null arrays are passed on to UnitGetValues as
// they are, and the three last outputs are each optional.
uint32_t qelvix_get_streaming_values(int16_t handle, double *startTime,
                                     int16_t *aMax, int16_t *aMin, int16_t *bMax, int16_t *bMin,
                                     int16_t *cMax, int16_t *cMin, int16_t *dMax, int16_t *dMin,
                                     int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
                                     uint32_t noOfValues, uint32_t samplesPerAggregate)
{
    char start[32];
    // Logged before the unit gets the pointer, so the text shows the start time the caller passed
    // in. The buffer start has to live until SimLog has formatted it.
    SimLog("qelvix_get_streaming_values(%d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %u, %u)",
           handle, StartText(startTime, start, sizeof(start)), Ptr(aMax), Ptr(aMin), Ptr(bMax),
           Ptr(bMin), Ptr(cMax), Ptr(cMin), Ptr(dMax), Ptr(dMin), Ptr(overflow), Ptr(triggerAt),
           Ptr(triggered), noOfValues, samplesPerAggregate);
    SimUnit *u = UnitFor(handle);
    if (!u || !startTime)
        return 0;
    // Two entries per channel, maximum first: channel ch has its maximum at 2 * ch and its minimum
    // at 2 * ch + 1, so channel C uses entries 4 and 5.
    int16_t *const arrays[8] = { aMax, aMin, bMax, bMin, cMax, cMin, dMax, dMin };
    Retrieved out;
    uint32_t n = UnitGetValues(u, startTime, arrays, noOfValues, samplesPerAggregate, &out);
    // out is not initialised here, so it is read only when values were returned. With a result of
    // 0 the caller's overflow, triggerAt and triggered keep what they held.
    if (n) {
        if (overflow) *overflow = out.overflow;
        if (triggerAt) *triggerAt = out.triggerAt;
        if (triggered) *triggered = out.triggered;
    }
    return n;
}

// The counterpart of qelvix_get_streaming_values for single samples: one array per channel instead
// of a pair, and no aggregate size. Handle, startTime and the optional outputs follow the same
// rules.
uint32_t qelvix_get_streaming_values_no_aggregation(int16_t handle, double *startTime,
                                                    int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                                                    int16_t *overflow, int32_t *triggerAt,
                                                    int16_t *triggered, uint32_t noOfSamples)
{
    char start[32];
    SimLog("qelvix_get_streaming_values_no_aggregation(%d, %s, %s, %s, %s, %s, %s, %s, %s, %u)",
           handle, StartText(startTime, start, sizeof(start)), Ptr(a), Ptr(b), Ptr(c), Ptr(d),
           Ptr(overflow), Ptr(triggerAt), Ptr(triggered), noOfSamples);
    SimUnit *u = UnitFor(handle);
    if (!u || !startTime)
        return 0;
    // Indexed by channel number, one entry each, unlike the pairs that UnitGetValues takes.
    int16_t *const arrays[4] = { a, b, c, d };
    Retrieved out;
    uint32_t n = UnitGetRaw(u, startTime, arrays, noOfSamples, &out);
    // As above, out counts only when samples came back; otherwise the caller's variables are left
    // alone.
    if (n) {
        if (overflow) *overflow = out.overflow;
        if (triggerAt) *triggerAt = out.triggerAt;
        if (triggered) *triggered = out.triggered;
    }
    return n;
}

}  // extern "C"
