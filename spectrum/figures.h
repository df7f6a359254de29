/* The figures of one channel's spectrum: its strongest tone (frequency and
   level, between the bins), the distortion by its harmonics, the noise
   against it and the noise floor. Pure functions of the bins. */
#ifndef VESTREL_SPECTRUM_FIGURES_H
#define VESTREL_SPECTRUM_FIGURES_H

#include <stddef.h>
#include <stdint.h>

enum {
    FIGURE_PEAK_FREQUENCY = 0,
    FIGURE_PEAK_LEVEL,
    FIGURE_THD_DB,
    FIGURE_THD_PERCENT,
    FIGURE_SNR,
    FIGURE_NOISE_FLOOR,
    FIGURE_COUNT
};

extern const char *const figureName[FIGURE_COUNT];
extern const char *const figureUnit[FIGURE_COUNT];

/* A tone must stand this far above the floor's bins to count. */
#define TONE_ABOVE_FLOOR_DB 20.0
/* The harmonics the distortion adds up: 2nd to 5th. */
#define LAST_HARMONIC 5

typedef struct {
    double value[FIGURE_COUNT];
    int present[FIGURE_COUNT];
    int harmonics;            /* harmonics below half the sample rate, of 4 */
    char reason[160];         /* why a figure is missing; empty when none is */
} SPECTRUM_FIGURES;

/* From `bins` one-sided bins of V^2 ("spectrum" scaling), averaged over
   `segments` segments of `segment` samples through `window` with the
   noise bandwidth enbw (bins), binHz apart. */
void SpectrumFigures(const double *power, uint32_t bins, uint32_t segment, int window,
                     double enbw, uint64_t segments, double binHz, SPECTRUM_FIGURES *figures);

/* A figure's value as text, "." as the decimal point; empty when not present. */
void FormatFigure(char *text, size_t size, int figure, double value, int present);

#endif
