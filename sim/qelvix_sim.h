/* Control of the simulated unit, for tests and tools. Exported from the
   simulated QELVIX.dll beside the eleven driver functions; the instrument's
   own driver has none of these. */
#ifndef VESTREL_QELVIX_SIM_H
#define VESTREL_QELVIX_SIM_H

#include <stdint.h>
#include "qelvix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Signal kinds a channel can be fed with. */
enum {
    QELVIX_SIM_SINE = 0,
    QELVIX_SIM_SQUARE,
    QELVIX_SIM_TRIANGLE,
    QELVIX_SIM_SAWTOOTH,
    QELVIX_SIM_PULSE,
    QELVIX_SIM_AM,       /* sine carrier inside a sine envelope */
    QELVIX_SIM_NOISE,    /* noise alone (noiseMv) */
    QELVIX_SIM_DC,       /* the level offsetMv */
    QELVIX_SIM_COUNTER,  /* ADC count 0, 1, 2, ... 32767, -32767, ...: one step per sample */
    QELVIX_SIM_KIND_COUNT
};

/* One channel's signal. Every kind but the counter gives
   offsetMv + amplitudeMv * shape(phase) + noise, in millivolts; AC coupling
   drops offsetMv. The counter ignores range, coupling and every field. */
typedef struct QelvixSimSource {
    int32_t kind;
    double frequencyHz;
    double amplitudeMv;      /* peak */
    double offsetMv;
    double phaseDeg;         /* at the first sample of a run */
    double noiseMv;          /* RMS of the added noise; 0 for none */
    double dutyPercent;      /* pulse: part of the period at the high level */
    double modFrequencyHz;   /* am: envelope frequency */
    double modDepthPercent;  /* am: 0 a plain sine, 100 the envelope reaches 0 */
    double ringFrequencyHz;  /* square, pulse: ringing after each edge */
    double ringPercent;      /* square, pulse: first overshoot in % of the step; 0 none */
} QelvixSimSource;

/* Back to power-on: closes the unit, clears the log, gives every channel its
   built-in default source (qelvix-sim.ini is not read again), the real
   clock and a seed that changes from run to run. */
QELVIX_API void qelvix_sim_reset(void);

/* Nonzero: time stands still unless advanced below. Zero: the monotonic
   clock again, going on from the time reached. */
QELVIX_API void qelvix_sim_use_manual_clock(int16_t manual);
QELVIX_API void qelvix_sim_advance_ns(uint64_t ns);
/* Advances by whole sample intervals of the current (or last) run; 0 when
   the clock is not manual or no run has been started since the open. */
QELVIX_API int16_t qelvix_sim_advance_samples(uint64_t samples);

/* Noise of every later run starts from this seed. */
QELVIX_API void qelvix_sim_set_seed(uint64_t seed);

/* channel 0..3 = A..D; 0 for a channel or kind out of range. A change
   reaches the next run. */
QELVIX_API int16_t qelvix_sim_set_source(int16_t channel, const QelvixSimSource *source);
QELVIX_API int16_t qelvix_sim_get_source(int16_t channel, QelvixSimSource *source);

/* Built-in defaults, then the file: path, or with a null path the
   environment variable QELVIX_SIM_CONFIG, or else qelvix-sim.ini beside the
   DLL. Nonzero when a file was found. */
QELVIX_API int16_t qelvix_sim_load_config(const char *path);

/* How the unit answers requests into its stored capture. The driver
   interface leaves each of these to the driver; all off (zero) is the way
   the unit answers at power-on. A change applies from the next request. */
typedef struct QelvixSimDriver {
    uint32_t maxPerCall;      /* at most this many values or samples per answer; 0 no limit */
    int16_t wholePoints;      /* an aggregated answer holds whole points only, no partial last one */
    int16_t blockStart;       /* the start moves back to its block of 1000 samples (written back) */
    int16_t firstRawEmpty;    /* this many raw requests after each qelvix_stop return nothing */
    int16_t writesAandB;      /* a raw answer writes A and B whatever is on, an aggregated one
                                 all eight arrays; a null one among them is logged, not written */
} QelvixSimDriver;

/* The unit's manners; null for all off. qelvix_sim_reset turns them off,
   and the [Driver] section of qelvix-sim.ini sets them when it is read. */
QELVIX_API void qelvix_sim_set_driver(const QelvixSimDriver *driver);
QELVIX_API void qelvix_sim_get_driver(QelvixSimDriver *driver);
/* Writes into a null array that the unit logged instead of making, since
   the last reset; each has a log line starting "null array". */
QELVIX_API uint32_t qelvix_sim_null_array_writes(void);

/* The driver calls since the last clear, oldest first, as text such as
   "qelvix_set_channel(1, 0, 1, 1, 5)". An entry stays valid until the next
   driver call. Only the newest QELVIX_SIM_LOG_CAPACITY are kept. */
#define QELVIX_SIM_LOG_CAPACITY 16384
QELVIX_API uint32_t qelvix_sim_log_count(void);
QELVIX_API const char *qelvix_sim_log_entry(uint32_t i);
QELVIX_API void qelvix_sim_log_clear(void);

#ifdef __cplusplus
}
#endif

#endif
