/*
 * Each driver entry point first appends its call as a line of text to the log in the shared
 * fakeQelvix object, then answers from fields of that same object. Close, stop and the three
 * setters answer 1 whatever they are given, so the log is their only effect. The streaming calls
 * also hand out data: queued deliveries go through the callback, while the two value getters fill
 * the caller's buffers. A test resets the object, sets its answers, runs the code that calls the
 * driver and then reads the log.
 */
#include "fake_qelvix.h"

#include <stdarg.h>
#include <stdio.h>
#include <algorithm>

FakeQelvix fakeQelvix;

void FakeQelvixReset()
{
    // Assigning a newly built object also drops queued deliveries, raw samples and the fill
    // function. A field added to the struct with a default initializer is reset without a change
    // here.
    fakeQelvix = FakeQelvix();
}

static void Record(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, and the line still ends in a terminator.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fakeQelvix.log.push_back(line);
}

static const char *Ptr(const void *p)
{
    // Addresses differ between runs, so the log keeps only whether a pointer was given, which a
    // test can compare as fixed text.
    return p ? "ptr" : "null";
}

extern "C" {

int16_t qelvix_open_unit(void)
{
    Record("qelvix_open_unit()");
    return fakeQelvix.openResult;
}

int16_t qelvix_close_unit(int16_t handle)
{
    Record("qelvix_close_unit(%d)", handle);
    return 1;
}

int16_t qelvix_stop(int16_t handle)
{
    Record("qelvix_stop(%d)", handle);
    return 1;
}

int16_t qelvix_set_channel(int16_t handle, int16_t channel, int16_t enabled, int16_t dc, int16_t range)
{
    Record("qelvix_set_channel(%d, %d, %d, %d, %d)", handle, channel, enabled, dc, range);
    return 1;
}

int16_t qelvix_set_ets(int16_t handle, int16_t mode, int16_t cycles, int16_t interleave)
{
    Record("qelvix_set_ets(%d, %d, %d, %d)", handle, mode, cycles, interleave);
    return 1;
}

int16_t qelvix_set_trigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                           int16_t delay, int16_t autoTriggerMs)
{
    Record("qelvix_set_trigger(%d, %d, %d, %d, %d, %d)", handle, source, threshold, direction,
           delay, autoTriggerMs);
    return 1;
}

int16_t qelvix_run_streaming_ns(int16_t handle, uint32_t sampleInterval, int32_t timeUnits,
                                uint32_t maxSamples, int16_t autoStop,
                                uint32_t samplesPerAggregate, uint32_t overviewBufferSize)
{
    Record("qelvix_run_streaming_ns(%d, %u, %d, %u, %d, %u, %u)", handle, sampleInterval,
           timeUnits, maxSamples, autoStop, samplesPerAggregate, overviewBufferSize);
    return fakeQelvix.runResult;
}

int16_t qelvix_ready(int16_t handle)
{
    Record("qelvix_ready(%d)", handle);
    return fakeQelvix.readyResult;
}

int16_t qelvix_get_streaming_last_values(int16_t handle, QELVIX_OVERVIEW_CALLBACK callback)
{
    Record("qelvix_get_streaming_last_values(%d, %s)", handle, Ptr((const void *)callback));
    // A null callback leaves the queue as it was, so the delivery waits for a later call.
    if (fakeQelvix.deliveries.empty() || callback == nullptr)
        return 1;
    // The delivery is copied and taken off the queue before the callback runs, so a nested call
    // from the callback would get the next one.
    FakeDelivery d = fakeQelvix.deliveries.front();
    fakeQelvix.deliveries.erase(fakeQelvix.deliveries.begin());
    int16_t *arrays[8];
    for (int k = 0; k < 8; ++k) {
        // Short arrays are padded with zeros so the callback can read nValues entries from each:
        // one value with nValues 3 becomes that value, 0, 0. Longer arrays keep their extra
        // values.
        d.values[k].resize(std::max<size_t>(d.values[k].size(), d.nValues), 0);
        // Bit k drops array k: nullArrays 12 has bits 2 and 3 set, so both B arrays arrive null.
        arrays[k] = (d.nullArrays >> k) & 1 ? nullptr : d.values[k].data();
    }
    // The pointers lead into the local copy and are valid only until the callback returns.
    callback(arrays, d.overflowFlags, d.triggeredAt, d.triggerFlag, d.autoStopFlag, d.nValues);
    return 1;
}

uint32_t qelvix_get_streaming_values(int16_t handle, double *startTime,
                                     int16_t *aMax, int16_t *aMin, int16_t *bMax, int16_t *bMin,
                                     int16_t *cMax, int16_t *cMin, int16_t *dMax, int16_t *dMin,
                                     int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
                                     uint32_t noOfValues, uint32_t samplesPerAggregate)
{
    // Logged before startTime is overwritten, so the text shows the caller's value. A null
    // startTime appears as -1.
    Record("qelvix_get_streaming_values(%d, %.17g, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %u, %u)",
           handle, startTime ? *startTime : -1.0, Ptr(aMax), Ptr(aMin), Ptr(bMax), Ptr(bMin),
           Ptr(cMax), Ptr(cMin), Ptr(dMax), Ptr(dMin), Ptr(overflow), Ptr(triggerAt),
           Ptr(triggered), noOfValues, samplesPerAggregate);
    int16_t *arrays[8] = { aMax, aMin, bMax, bMin, cMax, cMin, dMax, dMin };
    // The double writes what it is told to, even past the number wanted, so
    // a test can show that the caller bounds its own copy.
    uint32_t written = std::min<uint32_t>(fakeQelvix.valuesResult, 1000);
    // Each buffer given must have room for the smaller of valuesResult and 1000 when fill is set:
    // valuesResult 5000 writes 1000 values and still returns 5000.
    for (int k = 0; k < 8; ++k)
        if (arrays[k] && fakeQelvix.fill)
            for (uint32_t i = 0; i < written; ++i)
                arrays[k][i] = fakeQelvix.fill(k, i);
    if (fakeQelvix.writeStartTime && startTime)
        *startTime = fakeQelvix.startTimeOut;
    if (overflow) *overflow = fakeQelvix.overflowOut;
    if (triggerAt) *triggerAt = fakeQelvix.triggerAtOut;
    if (triggered) *triggered = fakeQelvix.triggeredOut;
    return fakeQelvix.valuesResult;
}

uint32_t qelvix_get_streaming_values_no_aggregation(int16_t handle, double *startTime,
                                                    int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                                                    int16_t *overflow, int32_t *triggerAt,
                                                    int16_t *triggered, uint32_t noOfSamples)
{
    Record("qelvix_get_streaming_values_no_aggregation(%d, %.17g, %s, %s, %s, %s, %s, %s, %s, %u)",
           handle, startTime ? *startTime : -1.0, Ptr(a), Ptr(b), Ptr(c), Ptr(d), Ptr(overflow),
           Ptr(triggerAt), Ptr(triggered), noOfSamples);
    uint32_t n = std::min<uint32_t>(noOfSamples, (uint32_t)fakeQelvix.rawA.size());
    // The override replaces the size of rawA, but not the caller's limit. With 3 samples in rawA,
    // an override of 5 and 10 wanted, n is 5: a[0] to a[2] are written, and a[3] and a[4] keep
    // what the caller had there.
    if (fakeQelvix.rawResultOverride)
        n = std::min<uint32_t>(noOfSamples, fakeQelvix.rawResultOverride);
    for (uint32_t i = 0; i < n; ++i) {
        if (a && i < fakeQelvix.rawA.size()) a[i] = fakeQelvix.rawA[i];
        if (b && i < fakeQelvix.rawB.size()) b[i] = fakeQelvix.rawB[i];
    }
    if (overflow) *overflow = 0;
    if (triggerAt) *triggerAt = 0;
    if (triggered) *triggered = 0;
    return fakeQelvix.rawCountReported ? fakeQelvix.rawCountReported : n;
}

}  // extern "C"
