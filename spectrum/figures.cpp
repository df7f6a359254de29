#include "figures.h"
#include "welch.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <string.h>

const char *const figureName[FIGURE_COUNT] = {
    "Peak frequency", "Peak level", "THD", "THD", "SNR", "Noise floor"
};
const char *const figureUnit[FIGURE_COUNT] = {
    "Hz", "dBV", "dB", "%", "dB", "dBV/sqrt(Hz)"
};

static double medianScratch[SPECTRUM_MAX_BINS];
/* The bins less the leakage of DC and of the tone, by the window's own
   response: what is left is the harmonics and the noise. */
static double residual[SPECTRUM_MAX_BINS];
static unsigned char binTaken[SPECTRUM_MAX_BINS];

/* How well a tone `delta` bins from bin k explains the bins around it:
   the level that fits them best, in least squares, and how much of their
   magnitudes it explains. */
static double FitTone(const double *power, uint32_t bins, uint32_t k, uint32_t segment, int window,
                      double delta, double *level)
{
    double dot = 0.0, model = 0.0;
    int m;

    for (m = -2; m <= 2; m++) {
        int64_t at = (int64_t)k + m;
        double g;
        if (at < 0 || at >= (int64_t)bins)
            continue;
        g = SpectrumWindowResponse(window, segment, (double)m - delta);
        dot += sqrt(power[at]) * g;
        model += g * g;
    }
    *level = model > 0.0 ? dot / model : 0.0;
    return model > 0.0 ? dot * dot / model : 0.0;
}

/* Where between the bins the tone of peak bin k lies, and its RMS: the
   window's own response fitted to the bins around it, which undoes the
   scalloping of every window alike. */
static double LocateTone(const double *power, uint32_t bins, uint32_t k, uint32_t segment,
                         int window, double *rms)
{
    double best = -0.7, bestFit = -1.0, level, lo, hi;
    int i;

    for (i = 0; i <= 70; i++) {
        double delta = -0.7 + 0.02 * i;
        double fit = FitTone(power, bins, k, segment, window, delta, &level);
        if (fit > bestFit) {
            bestFit = fit;
            best = delta;
        }
    }
    lo = best - 0.02;
    hi = best + 0.02;
    /* Golden section inside the grid's best step. */
    for (i = 0; i < 40; i++) {
        double a = hi - (hi - lo) * 0.6180339887498949;
        double b = lo + (hi - lo) * 0.6180339887498949;
        if (FitTone(power, bins, k, segment, window, a, &level)
            > FitTone(power, bins, k, segment, window, b, &level))
            hi = b;
        else
            lo = a;
    }
    best = (lo + hi) / 2.0;
    FitTone(power, bins, k, segment, window, best, rms);
    return best;
}

/* The power of the bins of a component's lobe around bin position x that
   no other component has taken, in V^2. */
static double TakeLobe(const double *power, uint32_t bins, double x, int lobe, double enbw)
{
    int64_t centre = (int64_t)floor(x + 0.5), at;
    double sum = 0.0;

    for (at = centre - lobe; at <= centre + lobe; at++) {
        if (at < 0 || at >= (int64_t)bins || binTaken[at])
            continue;
        binTaken[at] = 1;
        sum += power[at];
    }
    return sum / enbw;
}

static void Say(SPECTRUM_FIGURES *figures, const char *text)
{
    if (figures->reason[0] == '\0')
        snprintf(figures->reason, sizeof(figures->reason), "%s", text);
}

void SpectrumFigures(const double *power, uint32_t bins, uint32_t segment, int window,
                     double enbw, uint64_t segments, double binHz, SPECTRUM_FIGURES *figures)
{
    int lobe = SpectrumWindowLobe(window);
    uint32_t first = (uint32_t)lobe + 1, k, peak, n;
    double median, dof, fundamental, harmonics = 0.0, rest = 0.0, rms, delta, x;
    int h;

    memset(figures, 0, sizeof(*figures));
    if (segments == 0 || bins <= first + 1) {
        Say(figures, "too few samples for a spectrum");
        return;
    }

    /* The floor: the median bin above DC's lobe, as a density. A median of
       averaged bins lies under their mean, by a chi-square of 2 degrees of
       freedom a segment; that is undone. */
    n = bins - first;
    memcpy(medianScratch, power + first, n * sizeof(double));
    std::nth_element(medianScratch, medianScratch + n / 2, medianScratch + n);
    median = medianScratch[n / 2];
    dof = 2.0 * (double)segments;
    if (median > 0.0) {
        double bias = pow(1.0 - 2.0 / (9.0 * dof), 3.0);
        figures->value[FIGURE_NOISE_FLOOR] = 10.0 * log10(median / bias / (enbw * binHz));
        figures->present[FIGURE_NOISE_FLOOR] = 1;
    } else {
        Say(figures, "no noise: the samples hold nothing between the tones");
    }

    peak = first;
    for (k = first; k < bins; k++)
        if (power[k] > power[peak])
            peak = k;
    if (!(power[peak] > 0.0) || power[peak] < median * pow(10.0, TONE_ABOVE_FLOOR_DB / 10.0)) {
        Say(figures, "no tone stands 20 dB above the noise floor");
        return;
    }
    delta = LocateTone(power, bins, peak, segment, window, &rms);
    x = (double)peak + delta;
    figures->value[FIGURE_PEAK_FREQUENCY] = x * binHz;
    figures->value[FIGURE_PEAK_LEVEL] = 20.0 * log10(rms);
    figures->present[FIGURE_PEAK_FREQUENCY] = 1;
    figures->present[FIGURE_PEAK_LEVEL] = 1;

    /* Far from its lobe a tone still leaks (under Hann some -32 dB at
       2.5 bins): that is taken out by the window's response before the
       harmonics and the noise are summed. A level (DC) lies on a bin and
       leaks nowhere beyond its lobe: these windows' transforms are 0 at
       every other whole bin. */
    SpectrumWindowResponses(window, segment, x, residual, bins);
    for (k = 0; k < bins; k++)
        residual[k] = power[k] - rms * rms * residual[k] * residual[k];
    fundamental = rms * rms;

    /* Each component takes the bins of its lobe; the noise is what is left,
       scaled up for the bins the lobes took from it. */
    memset(binTaken, 0, bins);
    TakeLobe(residual, bins, 0.0, lobe, enbw);
    TakeLobe(residual, bins, x, lobe, enbw);
    for (h = 2; h <= LAST_HARMONIC; h++) {
        if (h * x > (double)(bins - 1))
            break;
        harmonics += TakeLobe(residual, bins, h * x, lobe, enbw);
        figures->harmonics++;
    }
    n = 0;
    for (k = 0; k < bins; k++)
        if (!binTaken[k]) {
            rest += residual[k];
            n++;
        }
    rest = n > 0 ? rest / enbw * (double)(bins - 1) / (double)n : 0.0;

    if (figures->harmonics == 0) {
        Say(figures, "THD: the 2nd harmonic lies above half the sample rate");
    } else if (harmonics > 0.0 && fundamental > 0.0) {
        figures->value[FIGURE_THD_DB] = 10.0 * log10(harmonics / fundamental);
        figures->value[FIGURE_THD_PERCENT] = 100.0 * sqrt(harmonics / fundamental);
        figures->present[FIGURE_THD_DB] = 1;
        figures->present[FIGURE_THD_PERCENT] = 1;
    } else {
        Say(figures, "THD: the harmonics hold nothing");
    }
    if (rest > 0.0) {
        figures->value[FIGURE_SNR] = 10.0 * log10(fundamental / rest);
        figures->present[FIGURE_SNR] = 1;
    } else {
        Say(figures, "SNR: nothing but the tone and its harmonics");
    }
}

void FormatFigure(char *text, size_t size, int figure, double value, int present)
{
    if (!present) {
        if (size > 0)
            text[0] = '\0';
        return;
    }
    switch (figure) {
    case FIGURE_PEAK_FREQUENCY:
        /* Seven significant digits: a tenth of a bin at the finest. */
        snprintf(text, size, "%.7g", value);
        break;
    case FIGURE_THD_PERCENT:
        snprintf(text, size, "%.4g", value);
        break;
    default:
        snprintf(text, size, "%.2f", value);
        break;
    }
}
