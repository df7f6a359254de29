// A recording stand-in for the driver library: linked into a test program
// in place of QELVIX.dll, it logs every call with its arguments as text and
// answers with whatever the test has put into fakeQelvix.
#ifndef VESTREL_FAKE_QELVIX_H
#define VESTREL_FAKE_QELVIX_H

#include <stdint.h>
#include <string>
#include <vector>

#include "device/qelvix.h"

struct FakeDelivery {
    std::vector<int16_t> values[8];  // A max, A min, ... D min
    int16_t overflowFlags = 0;
    int32_t triggeredAt = 0;
    int16_t triggerFlag = 0;
    int16_t autoStopFlag = 0;
    uint32_t nValues = 0;
    // Channels (bit k for array k) handed over as null arrays.
    unsigned nullArrays = 0;
};

struct FakeQelvix {
    std::vector<std::string> log;

    int16_t openResult = 1;
    int16_t runResult = 1;
    int16_t readyResult = 1;

    // Handed to the callback, one per qelvix_get_streaming_last_values call.
    std::vector<FakeDelivery> deliveries;

    // qelvix_get_streaming_values: the count it returns, the value it writes
    // into the eight buffers (value of buffer k at index i = fill(k, i)), and
    // what it writes back through its out-pointers.
    uint32_t valuesResult = 0;
    int16_t (*fill)(int k, uint32_t i) = nullptr;
    bool writeStartTime = false;
    double startTimeOut = 0.0;
    int16_t overflowOut = 0;
    int32_t triggerAtOut = 0;
    int16_t triggeredOut = 0;

    // qelvix_get_streaming_values_no_aggregation: samples copied into A
    // (and B, and C and D when given), at most the number wanted.
    std::vector<int16_t> rawA;
    std::vector<int16_t> rawB;
    // Overrides the count returned (and written) when nonzero.
    uint32_t rawResultOverride = 0;
    // When nonzero, the count returned whatever was written: a driver that
    // reports more than it was asked for.
    uint32_t rawCountReported = 0;
};

extern FakeQelvix fakeQelvix;

// Clears the log and restores every answer to its default.
void FakeQelvixReset();

#endif
