/* The simulated unit: its context record and what it does. The driver calls
   in exports.cpp check handles and arguments and come here; so do the
   qelvix_sim_ controls. Everything happens inside those calls, on the
   caller's thread: the samples a run owes are worked out from the clock at
   each call and made in blocks. */
#ifndef VESTREL_SIM_UNIT_H
#define VESTREL_SIM_UNIT_H

#include <stdint.h>
#include "qelvix.h"
#include "qelvix_sim.h"
#include "generator.h"
#include "capture.h"

#define SIM_CHANNELS 4
#define SIM_HANDLE 1
#define SIM_TRIGGER_NONE 5

/* Limits of the unit, chosen from bench/sim (see docs/simulated-unit.md):
   four channels at the fastest interval cost a small part of one core, and
   the memory holds the program's largest dump on all four channels. */
#define SIM_FASTEST_INTERVAL_NS 100u
#define SIM_MEMORY_SAMPLES (32u * 1024u * 1024u)
#define SIM_MAX_OVERVIEW 65536u

/* A rising edge needs the signal below threshold - hysteresis first, a
   falling one above threshold + hysteresis, so noise riding on a level
   near the threshold does not fire it. About 1 % of full scale. */
#define SIM_TRIGGER_HYSTERESIS 328

struct ChannelConfig {
    int16_t enabled, dc, range;
};

struct TriggerConfig {
    int16_t source, threshold, direction, delay;
    uint16_t autoMs;
};

struct Run {
    int started;       /* settings and capture of a run are held */
    int running;       /* samples are still being taken */
    int autoStopped;
    uint64_t intervalNs;
    uint64_t noOfSamples;
    int autoStop;
    uint64_t samplesPerAggregate;
    uint32_t overviewSize;
    ChannelConfig channel[SIM_CHANNELS];
    unsigned enabledMask;
    TriggerConfig trigger;
    int triggerOn;
    int triggerPrimed, triggerFired, triggerReported;
    uint64_t triggerSample, autoTriggerSample;
    int captureKnown;
    uint64_t captureStart, stopAt;
    /* The time the unit gives the capture's first sample, in intervals from
       the trigger: the delay's share of NoOfSample, cut down to a whole
       sample as the capture's start is; 0 without a trigger. */
    int64_t captureOrigin;
    uint64_t startNs, produced;
    /* aggregation of the group in progress */
    uint64_t groupsMade, groupFill;
    int accMax[SIM_CHANNELS], accMin[SIM_CHANNELS];
    uint8_t accFlags;
    Generator gen[SIM_CHANNELS];
    Capture capture;
};

/* Aggregated values made and not yet delivered: the newest `count` of a ring
   of the run's overview buffer size. */
struct Overview {
    int16_t max[SIM_CHANNELS][SIM_MAX_OVERVIEW];
    int16_t min[SIM_CHANNELS][SIM_MAX_OVERVIEW];
    uint8_t flags[SIM_MAX_OVERVIEW];
    uint32_t head, count;
    uint64_t firstGroup;  /* group number of the value at head */
};

struct SimUnit {
    int open;
    ChannelConfig channel[SIM_CHANNELS];
    TriggerConfig trigger;
    QelvixSimSource source[SIM_CHANNELS];
    int sourcesSet;       /* the configuration file has been read, or a control set them */
    int manualClock;
    uint64_t manualNs;
    int64_t realOffsetNs;
    int seedFixed;
    uint64_t seed, runCount;
    uint64_t lastIntervalNs;  /* of the current or last run since the open */
    QelvixSimDriver driver;
    uint32_t nullWrites;
    int rawWithheld;      /* raw requests still to return nothing (firstRawEmpty) */
    Run run;
    Overview overview;
    /* working space of one block */
    int16_t block[SIM_CHANNELS][GEN_BLOCK];
    uint64_t blockClip[SIM_CHANNELS][GEN_BLOCK / 64];
    int blockAnyClip[SIM_CHANNELS];
    int16_t groupMax[SIM_CHANNELS][GEN_BLOCK + 1], groupMin[SIM_CHANNELS][GEN_BLOCK + 1];
    uint8_t groupFlags[GEN_BLOCK + 1];
    int16_t delivery[2 * SIM_CHANNELS][SIM_MAX_OVERVIEW];
};

extern SimUnit simUnit;

extern const double simFullScaleMv[11];

uint64_t UnitNowNs(SimUnit *u);
void UnitUseManualClock(SimUnit *u, int manual);

int16_t UnitOpen(SimUnit *u);
void UnitClose(SimUnit *u);
void UnitSetChannel(SimUnit *u, int channel, int16_t enabled, int16_t dc, int16_t range);
void UnitSetTrigger(SimUnit *u, const TriggerConfig *trigger);
int16_t UnitStartRun(SimUnit *u, uint64_t intervalNs, uint64_t noOfSamples, int autoStop,
                     uint64_t samplesPerAggregate, uint32_t overviewSize);
void UnitStop(SimUnit *u);
void UnitSync(SimUnit *u);
int16_t UnitReady(SimUnit *u);
void UnitDeliver(SimUnit *u, QELVIX_OVERVIEW_CALLBACK callback);

/* Out-values of a retrieval. */
struct Retrieved {
    int16_t overflow;
    int32_t triggerAt;
    int16_t triggered;
};

/* arrays: A max, A min, ... D min; null entries are skipped. */
uint32_t UnitGetValues(SimUnit *u, double *startTime, int16_t *const arrays[8], uint32_t wanted,
                       uint64_t samplesPerAggregate, Retrieved *out);
uint32_t UnitGetRaw(SimUnit *u, double *startTime, int16_t *const arrays[4], uint32_t wanted,
                    Retrieved *out);

/* Loads the built-in sources, then the configuration file (see
   qelvix_sim_load_config); nonzero when a file was read. */
int LoadSimConfig(QelvixSimSource sources[SIM_CHANNELS], const char *path);
int SourceIsValid(const QelvixSimSource *source);
/* The [Driver] section of the same file; all off without one. */
void LoadSimDriver(QelvixSimDriver *driver, const char *path);

/* The text log of driver calls. */
void SimLog(const char *format, ...);
void SimLogClear(void);
uint32_t SimLogCount(void);
const char *SimLogEntry(uint32_t i);

#endif
