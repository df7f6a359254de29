// The qelvix_sim_ controls: what a test or tool may do to the unit that the
// driver calls cannot. They are not logged.
#include "unit.h"

#include <string.h>

extern "C" {

// Closes the unit, then puts back log, sources, clock, seed mode, driver switches and counters, so
// that one test leaves nothing behind for the next.
void qelvix_sim_reset(void)
{
    SimUnit *u = &simUnit;
    UnitClose(u);
    SimLogClear();
    for (int ch = 0; ch < SIM_CHANNELS; ++ch)
        DefaultChannelSource(ch, &u->source[ch]);
    // Marks the built-in sources as chosen, so the next open does not replace them from the file.
    u->sourcesSet = 1;
    UnitUseManualClock(u, 0);
    u->realOffsetNs = 0;
    u->seedFixed = 0;
    memset(&u->driver, 0, sizeof(u->driver));
    u->nullWrites = 0;
    u->rawWithheld = 0;
}

void qelvix_sim_use_manual_clock(int16_t manual)
{
    UnitUseManualClock(&simUnit, manual != 0);
}

void qelvix_sim_advance_ns(uint64_t ns)
{
    // Without the manual clock the call has no effect.
    if (simUnit.manualClock)
        simUnit.manualNs += ns;
}

int16_t qelvix_sim_advance_samples(uint64_t samples)
{
    // The step is counted in the last run's sample interval, so a zero interval gives nothing to
    // convert with.
    if (!simUnit.manualClock || !simUnit.lastIntervalNs)
        return 0;
    // 1000 samples at 600 ns move the clock on by 600000 ns.
    simUnit.manualNs += samples * simUnit.lastIntervalNs;
    return 1;
}

void qelvix_sim_set_seed(uint64_t seed)
{
    simUnit.seedFixed = 1;
    simUnit.seed = seed;
}

int16_t qelvix_sim_set_source(int16_t channel, const QelvixSimSource *source)
{
    // A refused source leaves the unit untouched, sourcesSet included.
    if (channel < 0 || channel >= SIM_CHANNELS || !source || !SourceIsValid(source))
        return 0;
    if (!simUnit.sourcesSet) {
        // The other channels keep their built-in sources rather than being
        // overwritten from the file at the next open.
        for (int ch = 0; ch < SIM_CHANNELS; ++ch)
            DefaultChannelSource(ch, &simUnit.source[ch]);
        simUnit.sourcesSet = 1;
    }
    simUnit.source[channel] = *source;
    return 1;
}

int16_t qelvix_sim_get_source(int16_t channel, QelvixSimSource *source)
{
    if (channel < 0 || channel >= SIM_CHANNELS || !source)
        return 0;
    // Answers with the built-in source but leaves sourcesSet alone, so merely asking does not keep
    // the file from being read at the next open.
    if (!simUnit.sourcesSet)
        DefaultChannelSource(channel, source);
    else
        *source = simUnit.source[channel];
    return 1;
}

int16_t qelvix_sim_load_config(const char *path)
{
    // Set even when no file is found: LoadSimConfig has then filled in the built-in sources,
    // LoadSimDriver has cleared the switches, and these stand.
    simUnit.sourcesSet = 1;
    LoadSimDriver(&simUnit.driver, path);
    return LoadSimConfig(simUnit.source, path) != 0;
}

// A null pointer switches every driver option off.
void qelvix_sim_set_driver(const QelvixSimDriver *driver)
{
    if (driver)
        simUnit.driver = *driver;
    else
        memset(&simUnit.driver, 0, sizeof(simUnit.driver));
}

void qelvix_sim_get_driver(QelvixSimDriver *driver)
{
    if (driver)
        *driver = simUnit.driver;
}

uint32_t qelvix_sim_null_array_writes(void)
{
    return simUnit.nullWrites;
}

uint32_t qelvix_sim_log_count(void)
{
    return SimLogCount();
}

// Entry 0 is the oldest one held, and an index past the end gives NULL. The pointer leads into the
// log's own ring, so later calls can overwrite the text; copy it to keep it.
const char *qelvix_sim_log_entry(uint32_t i)
{
    return SimLogEntry(i);
}

void qelvix_sim_log_clear(void)
{
    SimLogClear();
}

}  // extern "C"
