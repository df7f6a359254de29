// Shared by the benchmarks that read a stored capture: a four-channel run
// of the simulated unit (its power-on signals, 1 V ranges, 1 us) made
// through the program's own calls on the unit's manual clock, and the
// process's peak memory.
#ifndef VESTREL_BENCH_CAPTURE_BENCH_H
#define VESTREL_BENCH_CAPTURE_BENCH_H

#include <windows.h>
#include <psapi.h>
#include <string.h>

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "qelvix_sim.h"

inline double PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize / 1048576.0;
}

inline bool MakeCapture(uint32_t samples)
{
    qelvix_sim_reset();
    qelvix_sim_use_manual_clock(1);
    qelvix_sim_set_seed(1);
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    SAMPLE_SETTINGS &s = AcquisitionSettings.SampleSettings;
    s.Interval = 1;
    s.Units = UNITS_US;
    s.NoOfSample = samples;
    s.Numerator = 1;
    s.Denominator = 1000;
    s.AutoStop = 1;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        AcquisitionSettings.ChannelSettings[ch].Enabled = 1;
        AcquisitionSettings.ChannelSettings[ch].Range = 6;
        AcquisitionSettings.ChannelSettings[ch].Coupling = 1;
    }
    ListenToRunsForWindow();
    OpenUnit();
    streaming = StartStreaming();
    if (!streaming)
        return false;
    qelvix_sim_advance_samples(samples + 10);
    streaming = 0;
    qelvix_stop(unitHandle);
    return true;
}

#endif
