/* The spectrum of a stretch of raw samples by Welch's method: segments of
   N samples, half overlapping, each through a window function and a real
   FFT; the squared magnitudes averaged, one-sided, scaled so that a bin
   holds RMS counts squared (a sine of amplitude a counts shows a^2/2 at
   its peak under the flat top window). No detrending: DC is bin 0.

   Pure functions over samples handed in order, channel by channel, with a
   fixed amount of memory whatever the stretch's length: one segment per
   channel, the sums of its bins and a segment's transform per thread. One
   estimate at a time. */
#ifndef VESTREL_SPECTRUM_WELCH_H
#define VESTREL_SPECTRUM_WELCH_H

#include <stddef.h>
#include <stdint.h>

#include "../app/state.h"

enum {
    SPECTRUM_HANN = 0,
    SPECTRUM_FLATTOP,
    SPECTRUM_BLACKMANHARRIS,
    SPECTRUM_RECT,
    SPECTRUM_WINDOW_COUNT
};

/* As the command line names them, and as the window shows them. */
extern const char *const spectrumWindowName[SPECTRUM_WINDOW_COUNT];
extern const char *const spectrumWindowTitle[SPECTRUM_WINDOW_COUNT];

#define SPECTRUM_MIN_SEGMENT     256
#define SPECTRUM_MAX_SEGMENT     1048576
#define SPECTRUM_DEFAULT_SEGMENT 65536
#define SPECTRUM_MAX_BINS        (SPECTRUM_MAX_SEGMENT / 2 + 1)
/* Fewer samples than this make no spectrum worth the name. */
#define SPECTRUM_MIN_SAMPLES     16

typedef struct {
    uint32_t segment;         /* N */
    uint32_t step;            /* samples from one segment's start to the next */
    int window;
    unsigned channels;        /* bit n: channel n */
    double windowSum;         /* sum of the window's values */
    double enbw;              /* equivalent noise bandwidth, bins */
    uint32_t filled[CHANNEL_COUNT];
    uint64_t segments[CHANNEL_COUNT];
    int finished;
} WELCH;

/* A size of N the estimate takes: a power of two in range. */
int SpectrumSegmentValid(uint32_t segment);
/* The segment used for a stretch of `count` samples: the one asked for,
   or the stretch's length when that is shorter. */
uint32_t SpectrumSegmentFor(uint32_t segment, uint64_t count);

void WelchBegin(WELCH *welch, uint32_t segment, int window, unsigned channels);
/* The next samples of a channel's stretch, in order. */
void WelchAdd(WELCH *welch, int channel, const int16_t *samples, uint32_t count);
/* Ends the averages; then WelchPower gives a channel's bins. Every
   estimate begun is finished, whole or not: its threads end here. */
void WelchFinish(WELCH *welch);
/* segment / 2 + 1 bins of a channel, counts squared; valid until the next
   WelchBegin. All 0 for a channel without a whole segment. */
const double *WelchPower(const WELCH *welch, int channel);
uint32_t WelchBins(const WELCH *welch);

/* The segments are transformed on up to this many threads at once, the
   caller's included: one a processor unless set (0: that again). The
   bins are the same whatever the number. */
#define WELCH_MAX_LANES 4
void WelchSetLanes(int count);
int WelchLanes(void);

/* The window's cosine-sum coefficients (a0, a1, ...) and their count. */
int SpectrumWindowCoefficients(int window, const double **coefficients);
/* Half the main lobe's width, in bins: how far a tone's power spreads. */
int SpectrumWindowLobe(int window);
/* A tone's magnitude `offset` bins from its frequency, as a part of its
   magnitude at it, for the window over `segment` samples. */
double SpectrumWindowResponse(int window, uint32_t segment, double offset);
/* The same at every bin k < bins of a tone at bin position x: k - x. */
void SpectrumWindowResponses(int window, uint32_t segment, double x, double *response,
                             uint32_t bins);

#endif
