/* The measures of one channel over a stretch of raw samples, worked out in
   one pass over its chunks with a fixed amount of memory: pure functions
   that know nothing of the driver, the window or the units of the run. */
#ifndef VESTREL_MEASURE_STATS_H
#define VESTREL_MEASURE_STATS_H

#include <stddef.h>
#include <stdint.h>

/* The measures in the order they are listed everywhere. */
enum {
    MEASURE_MIN = 0,
    MEASURE_MAX,
    MEASURE_PKPK,
    MEASURE_MEAN,
    MEASURE_RMS,
    MEASURE_ACRMS,
    MEASURE_FREQ,
    MEASURE_PERIOD,
    MEASURE_DUTY,
    MEASURE_COUNT
};

extern const char *const measureName[MEASURE_COUNT];
extern const char *const measureUnit[MEASURE_COUNT];

/* Frequency comes from rising passes through the middle level, each
   counted once the signal has gone from below middle - h to above
   middle + h. Several half-widths h (parts of PkPk) are followed at once;
   the narrowest one that the noise cannot jump is used in the end. */
#define HYSTERESIS_STEPS 4

typedef struct {
    int32_t riseAt;          /* a sample at or above: the signal is high */
    int32_t fallAt;          /* at or below: low */
    double halfWidth;        /* counts */
    int state;               /* 0 not known yet, 1 low, 2 high */
    uint64_t rises;          /* rising passes counted */
    double firstTime, lastTime;  /* sample position of the first and the last */
    double highTime;         /* time above the middle in the whole periods so far */
    double pendingHigh;      /* and in the period that the next rise ends */
} CROSSING_TRACK;

typedef struct {
    /* fixed before the samples come, from the stretch's extreme samples */
    int32_t middleTwice;     /* lowest + highest: 2 s >= this is above the middle */
    double pkpk;             /* highest - lowest */
    /* running */
    uint64_t count;
    int32_t min, max;
    int32_t reference;       /* the first sample; sums are of s - reference, exact */
    int64_t sum;
    int64_t sumSquares;
    uint64_t step1Squares;   /* squares of the differences from sample to sample */
    uint64_t step2Squares;   /* and of the second differences */
    int32_t previous, beforePrevious;
    double riseTime;         /* where the signal last rose through the middle */
    double fallTime;         /* and last fell through it */
    int32_t highEvent, lowEvent;  /* a sample beyond either may change a track */
    CROSSING_TRACK track[HYSTERESIS_STEPS];
    int clipped;
} CHANNEL_STATS;

typedef struct {
    uint64_t count;          /* samples measured; 0: nothing to tell */
    /* in ADC counts */
    double value[MEASURE_COUNT];
    /* Freq in cycles per sample, Period in samples, Duty in percent; not
       present with fewer than two whole periods, or with noise and no
       signal */
    int present[MEASURE_COUNT];
    int clipped;
    double noise;            /* RMS of the noise, counts, as the differences tell it */
    double hysteresis;       /* the half-width used, counts; 0 when none could be */
} CHANNEL_MEASURES;

/* Starts a channel's stretch whose extreme samples are lowest and highest
   (the middle level and the hysteresis are fixed by them). */
void StatsBegin(CHANNEL_STATS *stats, int16_t lowest, int16_t highest);
/* The next samples of the stretch, in order. */
void StatsAdd(CHANNEL_STATS *stats, const int16_t *samples, uint32_t count);
/* The stretch holds a sample that was over range. */
void StatsMarkClipped(CHANNEL_STATS *stats);
void StatsFinish(const CHANNEL_STATS *stats, CHANNEL_MEASURES *measures);

/* The measures in their units: volts from counts at voltsPerCount, Hz, s
   and % with the sample interval in seconds. */
void MeasuresInUnits(const CHANNEL_MEASURES *measures, double voltsPerCount,
                     double intervalSeconds, double values[MEASURE_COUNT],
                     int present[MEASURE_COUNT]);

/* A measure's value as text: enough significant digits for its precision,
   "." as the decimal point; empty when not present. */
void FormatMeasure(char *text, size_t size, int measure, double value, int present,
                   double voltsPerCount);

#endif
