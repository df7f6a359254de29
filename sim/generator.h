/* Signal generation for one input: a source turned into ADC counts, sample
   after sample. Knows nothing of units, runs or the driver calls. */
#ifndef VESTREL_SIM_GENERATOR_H
#define VESTREL_SIM_GENERATOR_H

#include <stdint.h>
#include "qelvix_sim.h"

#define ADC_MAX 32767

/* Sample values are generated in blocks of at most this many. */
#define GEN_BLOCK 8192

struct Generator {
    int32_t kind;
    double offsetCounts;
    double ampCounts;
    uint64_t phase, step;          /* 2^64 is one period */
    uint64_t modPhase, modStep;    /* am envelope */
    double modDepth;               /* envelope (1 + d sin) / (1 + d): peak 1 */
    double modScale;               /* 1 / (1 + d) */
    uint64_t dutyPhase;            /* pulse: high while phase < dutyPhase */
    int high;                      /* square, pulse: level of the last sample */
    /* Ringing after an edge: step * ringGain * r^n sin(n theta), by its recurrence. */
    int ringing;
    double ringC1, ringC2;         /* d[n+1] = c1 d[n] + c2 d[n-1] */
    double ringD0, ringD1;
    double ringStart;              /* d[1] of a new ring */
    double ringGain;
    double ringStepCounts;
    uint32_t ringLength, ringLeft;
    uint64_t rng, noiseWord;       /* noiseWord: random bits not used yet */
    uint32_t noiseLeft;
    double noiseScale;             /* noise RMS in counts */
    int32_t counter;
};

/* Sets the generator up for a run: sample interval in ns, the channel's full
   scale in mV and coupling (nonzero DC), and the noise seed. */
void GeneratorInit(Generator *g, const QelvixSimSource *source, double intervalNs,
                   double fullScaleMv, int dc, uint64_t seed);

/* Writes the next n (at most GEN_BLOCK) samples in ADC counts. Bit i of
   clipBits is set when sample i was clipped; the result is nonzero when any
   was. */
int GeneratorFill(Generator *g, int16_t *out, uint32_t n, uint64_t *clipBits);

/* Built-in sources: what each channel gives at power-on, and the defaults of
   each kind for the fields a configuration does not set. */
void DefaultChannelSource(int channel, QelvixSimSource *source);
void DefaultKindSource(int32_t kind, QelvixSimSource *source);

/* "sine", "square", ... "counter", matched without regard to case; -1 when
   unknown. */
int32_t SourceKindFromName(const char *name);
const char *SourceKindName(int32_t kind);

#endif
