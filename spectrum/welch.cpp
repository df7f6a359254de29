#include "welch.h"

#include <complex>
#include <math.h>
#include <string.h>
#include <unsupported/Eigen/FFT>

const char *const spectrumWindowName[SPECTRUM_WINDOW_COUNT] = {
    "hann", "flattop", "blackmanharris", "rect"
};
const char *const spectrumWindowTitle[SPECTRUM_WINDOW_COUNT] = {
    "Hann", "Flat top", "Blackman-Harris", "Rectangular"
};

/* Periodic (DFT-even) cosine sums: w[n] = sum (-1)^j a_j cos(2 pi j n / N). */
static const double hannCoefficients[] = { 0.5, 0.5 };
static const double flattopCoefficients[] = {
    0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368
};
static const double blackmanHarrisCoefficients[] = { 0.35875, 0.48829, 0.14128, 0.01168 };
static const double rectCoefficients[] = { 1.0 };

static const double pi = 3.14159265358979323846;

/* Fixed room for the largest segment. */
static int16_t segmentSamples[CHANNEL_COUNT][SPECTRUM_MAX_SEGMENT];
static double windowValues[SPECTRUM_MAX_SEGMENT];
static uint32_t windowSegment;        /* what windowValues holds */
static int windowKind = -1;
static double windowed[SPECTRUM_MAX_SEGMENT];
static std::complex<double> transformed[SPECTRUM_MAX_BINS];
static double power[CHANNEL_COUNT][SPECTRUM_MAX_BINS];

int SpectrumWindowCoefficients(int window, const double **coefficients)
{
    switch (window) {
    case SPECTRUM_FLATTOP:
        *coefficients = flattopCoefficients;
        return (int)(sizeof(flattopCoefficients) / sizeof(flattopCoefficients[0]));
    case SPECTRUM_BLACKMANHARRIS:
        *coefficients = blackmanHarrisCoefficients;
        return (int)(sizeof(blackmanHarrisCoefficients) / sizeof(blackmanHarrisCoefficients[0]));
    case SPECTRUM_RECT:
        *coefficients = rectCoefficients;
        return 1;
    default:
        *coefficients = hannCoefficients;
        return 2;
    }
}

int SpectrumWindowLobe(int window)
{
    const double *a;
    /* A cosine sum of J terms has its first zero J bins out; the
       rectangular window's only lobe is one bin wide on each side. */
    return SpectrumWindowCoefficients(window, &a);
}

/* sum over n < N of exp(-2 pi i y n / N) */
static std::complex<double> Dirichlet(double y, uint32_t segment)
{
    double n = (double)segment;
    double below = sin(pi * y / n);
    double magnitude = fabs(below) < 1e-12 ? n : sin(pi * y) / below;
    return std::polar(magnitude, -pi * y * (n - 1.0) / n);
}

/* The exact sum, for offsets next to a whole number of bins. */
static double ExactResponse(int window, uint32_t segment, double offset)
{
    const double *a;
    int terms = SpectrumWindowCoefficients(window, &a);
    std::complex<double> sum = a[0] * Dirichlet(offset, segment);
    int j;

    for (j = 1; j < terms; j++) {
        double c = (j % 2 ? -a[j] : a[j]) / 2.0;
        sum += c * (Dirichlet(offset - j, segment) + Dirichlet(offset + j, segment));
    }
    return std::abs(sum) / (a[0] * (double)segment);
}

/* The response is asked for at every bin of a spectrum: the terms' shared
   factors are kept for the window and N last used. With D(y - j) =
   e^{-i pi (y - j)(N - 1)/N} sin(pi (y - j)) / sin(pi (y - j)/N), the
   numerators share sin(pi y) up to a sign and the phases share one factor,
   which the magnitude drops. */
#define MAX_TERMS 5
static struct {
    int window;
    uint32_t segment;
    int terms;
    std::complex<double> factor[2 * MAX_TERMS - 1];   /* j = -(terms - 1) .. terms - 1 */
    double cosine[2 * MAX_TERMS - 1], sine[2 * MAX_TERMS - 1];
    double norm;
} responsePlan = { -1, 0, 0, {}, {}, {}, 0.0 };

static void PlanResponse(int window, uint32_t segment)
{
    const double *a;
    int terms = SpectrumWindowCoefficients(window, &a);
    int j;

    responsePlan.window = window;
    responsePlan.segment = segment;
    responsePlan.terms = terms;
    for (j = -(terms - 1); j <= terms - 1; j++) {
        int m = j < 0 ? -j : j;
        double c = m == 0 ? a[0] : a[m] / 2.0;          /* (-1)^m twice */
        double angle = pi * (double)j / (double)segment;
        responsePlan.factor[j + terms - 1] = std::polar(c, pi * (double)j * ((double)segment - 1.0)
                                                               / (double)segment);
        responsePlan.cosine[j + terms - 1] = cos(angle);
        responsePlan.sine[j + terms - 1] = sin(angle);
    }
    responsePlan.norm = a[0] * (double)segment;
}

double SpectrumWindowResponse(int window, uint32_t segment, double offset)
{
    std::complex<double> sum = 0.0;
    double s, c, numerator;
    int j, terms;

    if (fabs(offset - floor(offset + 0.5)) < 1e-6 || segment < 2)
        return ExactResponse(window, segment, offset);
    if (responsePlan.window != window || responsePlan.segment != segment)
        PlanResponse(window, segment);
    terms = responsePlan.terms;
    s = sin(pi * offset / (double)segment);
    c = cos(pi * offset / (double)segment);
    numerator = sin(pi * offset);
    for (j = -(terms - 1); j <= terms - 1; j++) {
        /* sin(pi (offset - j) / N) */
        double below = s * responsePlan.cosine[j + terms - 1] - c * responsePlan.sine[j + terms - 1];
        sum += responsePlan.factor[j + terms - 1] / below;
    }
    return fabs(numerator) * std::abs(sum) / responsePlan.norm;
}

void SpectrumWindowResponses(int window, uint32_t segment, double x, double *response,
                             uint32_t bins)
{
    /* Along the bins only sin(pi (k - x) / N) and its cosine change, by a
       turn of pi / N each: a rotation, not two sines a bin. */
    double numerator, s = 0.0, c = 1.0, turnCos, turnSin;
    uint32_t k;
    int j, terms;

    if (segment < 2 || fabs(x - floor(x + 0.5)) < 1e-6) {
        for (k = 0; k < bins; k++)
            response[k] = SpectrumWindowResponse(window, segment, (double)k - x);
        return;
    }
    if (responsePlan.window != window || responsePlan.segment != segment)
        PlanResponse(window, segment);
    terms = responsePlan.terms;
    numerator = fabs(sin(pi * x));
    turnCos = cos(pi / (double)segment);
    turnSin = sin(pi / (double)segment);
    for (k = 0; k < bins; k++) {
        std::complex<double> sum = 0.0;
        if (k % 1024 == 0) {
            /* afresh now and then, so no rounding piles up */
            s = sin(pi * ((double)k - x) / (double)segment);
            c = cos(pi * ((double)k - x) / (double)segment);
        }
        for (j = -(terms - 1); j <= terms - 1; j++) {
            double below = s * responsePlan.cosine[j + terms - 1] - c * responsePlan.sine[j + terms - 1];
            sum += responsePlan.factor[j + terms - 1] / below;
        }
        response[k] = numerator * std::abs(sum) / responsePlan.norm;
        {
            double nextS = s * turnCos + c * turnSin;
            c = c * turnCos - s * turnSin;
            s = nextS;
        }
    }
}

int SpectrumSegmentValid(uint32_t segment)
{
    return segment >= SPECTRUM_MIN_SEGMENT && segment <= SPECTRUM_MAX_SEGMENT
        && (segment & (segment - 1)) == 0;
}

uint32_t SpectrumSegmentFor(uint32_t segment, uint64_t count)
{
    return count < segment ? (uint32_t)count : segment;
}

void WelchBegin(WELCH *welch, uint32_t segment, int window, unsigned channels)
{
    const double *a;
    int terms = SpectrumWindowCoefficients(window, &a);
    double sum = 0.0, squares = 0.0;
    uint32_t n;
    int channel, j;

    if (segment > SPECTRUM_MAX_SEGMENT)
        segment = SPECTRUM_MAX_SEGMENT;
    memset(welch, 0, sizeof(*welch));
    welch->segment = segment;
    welch->step = segment - segment / 2;
    welch->window = window;
    welch->channels = channels;
    /* A zoom after a zoom keeps the window: made again only when it changes. */
    if (segment != windowSegment || window != windowKind) {
        for (n = 0; n < segment; n++) {
            double w = a[0];
            for (j = 1; j < terms; j++)
                w += (j % 2 ? -a[j] : a[j]) * cos(2.0 * pi * j * (double)n / (double)segment);
            windowValues[n] = w;
        }
        windowSegment = segment;
        windowKind = window;
    }
    for (n = 0; n < segment; n++) {
        sum += windowValues[n];
        squares += windowValues[n] * windowValues[n];
    }
    welch->windowSum = sum;
    welch->enbw = sum > 0.0 ? (double)segment * squares / (sum * sum) : 0.0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (channels & (1u << channel))
            memset(power[channel], 0, sizeof(double) * WelchBins(welch));
}

uint32_t WelchBins(const WELCH *welch)
{
    return welch->segment / 2 + 1;
}

static Eigen::FFT<double> &Transform(void)
{
    static Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    return fft;
}

/* One whole segment of a channel into its sums. */
static void AddSegment(WELCH *welch, int channel)
{
    const int16_t *s = segmentSamples[channel];
    uint32_t n = welch->segment, bins = WelchBins(welch), k;
    double *sums = power[channel];

    for (k = 0; k < n; k++)
        windowed[k] = windowValues[k] * (double)s[k];
    Transform().fwd(transformed, windowed, (Eigen::Index)n);
    for (k = 0; k < bins; k++)
        sums[k] += std::norm(transformed[k]);
    welch->segments[channel]++;
}

void WelchAdd(WELCH *welch, int channel, const int16_t *samples, uint32_t count)
{
    uint32_t n = welch->segment;

    if (n == 0 || !(welch->channels & (1u << channel)))
        return;
    while (count > 0) {
        uint32_t room = n - welch->filled[channel];
        uint32_t take = count < room ? count : room;
        memcpy(segmentSamples[channel] + welch->filled[channel], samples, take * sizeof(int16_t));
        welch->filled[channel] += take;
        samples += take;
        count -= take;
        if (welch->filled[channel] == n) {
            AddSegment(welch, channel);
            /* The overlap: the segment's last half begins the next one. */
            memmove(segmentSamples[channel], segmentSamples[channel] + welch->step,
                    (n - welch->step) * sizeof(int16_t));
            welch->filled[channel] = n - welch->step;
        }
    }
}

void WelchFinish(WELCH *welch)
{
    uint32_t bins = WelchBins(welch), k;
    int channel;

    if (welch->finished)
        return;
    welch->finished = 1;
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        double scale;
        if (!(welch->channels & (1u << channel)) || welch->segments[channel] == 0)
            continue;
        /* Power of a one-sided bin: both halves of the transform but DC's
           and, for an even N, the last bin's, which have no mirror. */
        scale = 2.0 / (welch->windowSum * welch->windowSum * (double)welch->segments[channel]);
        for (k = 0; k < bins; k++)
            power[channel][k] *= scale;
        power[channel][0] /= 2.0;
        if (welch->segment % 2 == 0)
            power[channel][bins - 1] /= 2.0;
    }
}

const double *WelchPower(const WELCH *welch, int channel)
{
    (void)welch;
    return power[channel];
}
