// Signal sources. Every waveform runs on a 64-bit phase accumulator, so a
// sample costs a table lookup or a little arithmetic and no transcendental
// call; the same source, interval and seed give the same samples whatever
// the block sizes.
#include "generator.h"

#include <math.h>
#include <string.h>

#define SINE_BITS 10
#define SINE_SIZE (1 << SINE_BITS)
#define TWO_PI 6.283185307179586

#define NOISE_BITS 10
#define NOISE_SIZE (1 << NOISE_BITS)
#define NOISE_PER_WORD (64 / NOISE_BITS)
#define GEN_PIECE 1024  // working values of one pass stay in the first-level cache

static double sineTable[SINE_SIZE + 1];
static double noiseTable[NOISE_SIZE];  // Gaussian quantiles, unit RMS
static int tablesReady;

static const char *const kindNames[QELVIX_SIM_KIND_COUNT] = {
    "sine", "square", "triangle", "sawtooth", "pulse", "am", "noise", "dc", "counter"
};

// The x with Phi(x) = p, by bisection on erfc: only at start-up.
static double GaussianQuantile(double p)
{
    double lo = -10.0, hi = 10.0;
    for (int i = 0; i < 80; ++i) {
        double mid = 0.5 * (lo + hi);
        if (0.5 * erfc(-mid / sqrt(2.0)) < p)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

static void BuildTables(void)
{
    for (int i = 0; i <= SINE_SIZE; ++i)
        sineTable[i] = sin(TWO_PI * i / SINE_SIZE);
    // Equally likely quantiles: 10 random bits pick one, so a 64-bit random
    // number gives six noise samples. Scaled to an RMS of exactly 1.
    double sum = 0.0;
    for (int i = 0; i < NOISE_SIZE; ++i) {
        noiseTable[i] = GaussianQuantile((i + 0.5) / NOISE_SIZE);
        sum += noiseTable[i] * noiseTable[i];
    }
    double scale = 1.0 / sqrt(sum / NOISE_SIZE);
    for (int i = 0; i < NOISE_SIZE; ++i)
        noiseTable[i] *= scale;
    tablesReady = 1;
}

static inline double SineOf(uint64_t phase)
{
    uint32_t i = (uint32_t)(phase >> (64 - SINE_BITS));
    double frac = (double)(uint32_t)(phase >> (32 - SINE_BITS)) * (1.0 / 4294967296.0);
    return sineTable[i] + (sineTable[i + 1] - sineTable[i]) * frac;
}

// Fraction of a period in [0, 1).
static inline double PhaseFraction(uint64_t phase)
{
    return (double)(int64_t)(phase >> 11) * (1.0 / 9007199254740992.0);
}

// A number of periods as a phase; whole periods drop out, as they would for
// a signal sampled above the sampling rate.
static uint64_t CyclesToPhase(double cycles)
{
    double c = cycles - floor(cycles);
    if (!(c >= 0.0 && c < 1.0))
        c = 0.0;
    return (uint64_t)(c * 9223372036854775808.0) << 1;
}

static uint64_t SplitMix(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void GeneratorInit(Generator *g, const QelvixSimSource *s, double intervalNs,
                   double fullScaleMv, int dc, uint64_t seed)
{
    if (!tablesReady)
        BuildTables();
    memset(g, 0, sizeof(*g));
    g->kind = s->kind;
    double countsPerMv = ADC_MAX / fullScaleMv;
    double dtSeconds = intervalNs * 1e-9;
    g->offsetCounts = dc ? s->offsetMv * countsPerMv : 0.0;
    g->ampCounts = s->amplitudeMv * countsPerMv;
    g->phase = CyclesToPhase(s->phaseDeg / 360.0);
    g->step = CyclesToPhase(s->frequencyHz * dtSeconds);
    g->modStep = CyclesToPhase(s->modFrequencyHz * dtSeconds);
    double depth = s->modDepthPercent / 100.0;
    g->modDepth = depth;
    g->modScale = 1.0 / (1.0 + depth);
    if (s->dutyPercent >= 100.0)
        g->dutyPhase = UINT64_MAX;
    else if (s->dutyPercent > 0.0)
        g->dutyPhase = CyclesToPhase(s->dutyPercent / 100.0);
    g->high = s->kind == QELVIX_SIM_PULSE ? g->phase < g->dutyPhase : g->phase < (1ull << 63);

    // Ringing: a damped sine that decays to 1/e in 0.6 of its period,
    // scaled so that its first peak is ringPercent of the step. Above half
    // the sampling rate it could only alias, so it is left out.
    double ringCycles = s->ringFrequencyHz * dtSeconds;
    if ((s->kind == QELVIX_SIM_SQUARE || s->kind == QELVIX_SIM_PULSE) && s->ringPercent > 0.0 &&
        ringCycles > 0.0 && ringCycles < 0.5) {
        double omega = TWO_PI * s->ringFrequencyHz;
        double tau = 0.6 / s->ringFrequencyHz;
        double tPeak = atan(omega * tau) / omega;
        double peak = exp(-tPeak / tau) * sin(omega * tPeak);
        double r = exp(-dtSeconds / tau);
        double theta = TWO_PI * ringCycles;
        g->ringing = 1;
        g->ringC1 = 2.0 * r * cos(theta);
        g->ringC2 = -r * r;
        g->ringStart = r * sin(theta);
        g->ringGain = s->ringPercent / 100.0 / peak;
        double length = ceil(9.22 * tau / dtSeconds);  // down to 1e-4
        g->ringLength = length > 4194304.0 ? 4194304u : (uint32_t)length;
    }

    uint64_t mix = seed;
    g->rng = SplitMix(&mix) | 1;
    g->noiseScale = s->noiseMv * countsPerMv;
    g->counter = 0;
}

static void Waveform(Generator *g, double *v, uint32_t n)
{
    const double off = g->offsetCounts, amp = g->ampCounts;
    uint64_t phase = g->phase;
    const uint64_t step = g->step;
    switch (g->kind) {
    case QELVIX_SIM_SINE:
        for (uint32_t i = 0; i < n; ++i, phase += step)
            v[i] = off + amp * SineOf(phase);
        break;
    case QELVIX_SIM_TRIANGLE:
        for (uint32_t i = 0; i < n; ++i, phase += step) {
            double p = PhaseFraction(phase);
            double t = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
            v[i] = off + amp * t;
        }
        break;
    case QELVIX_SIM_SAWTOOTH:
        for (uint32_t i = 0; i < n; ++i, phase += step) {
            double p = PhaseFraction(phase);
            v[i] = off + amp * (p < 0.5 ? 2.0 * p : 2.0 * p - 2.0);
        }
        break;
    case QELVIX_SIM_AM: {
        uint64_t mod = g->modPhase;
        const uint64_t modStep = g->modStep;
        const double d = g->modDepth, scale = amp * g->modScale;
        for (uint32_t i = 0; i < n; ++i, phase += step, mod += modStep)
            v[i] = off + scale * (1.0 + d * SineOf(mod)) * SineOf(phase);
        g->modPhase = mod;
        break;
    }
    case QELVIX_SIM_SQUARE:
    case QELVIX_SIM_PULSE: {
        const uint64_t limit = g->kind == QELVIX_SIM_PULSE ? g->dutyPhase : (1ull << 63);
        int high = g->high;
        for (uint32_t i = 0; i < n; ++i, phase += step) {
            int now = phase < limit;
            double level = now ? amp : -amp;
            if (now != high) {
                high = now;
                if (g->ringing) {
                    g->ringStepCounts = now ? 2.0 * amp : -2.0 * amp;
                    g->ringD0 = 0.0;
                    g->ringD1 = g->ringStart;
                    g->ringLeft = g->ringLength;
                }
            }
            if (g->ringLeft) {
                level += g->ringStepCounts * g->ringGain * g->ringD0;
                double next = g->ringC1 * g->ringD1 + g->ringC2 * g->ringD0;
                g->ringD0 = g->ringD1;
                g->ringD1 = next;
                --g->ringLeft;
            }
            v[i] = off + level;
        }
        g->high = high;
        break;
    }
    default:  // noise, dc
        for (uint32_t i = 0; i < n; ++i)
            v[i] = off;
        break;
    }
    g->phase = phase;
}

static void AddNoise(Generator *g, double *v, uint32_t n)
{
    uint64_t x = g->rng, word = g->noiseWord;
    uint32_t left = g->noiseLeft;
    const double scale = g->noiseScale;
    for (uint32_t i = 0; i < n; ++i) {
        if (!left) {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            word = x * 0x2545F4914F6CDD1Dull;
            left = NOISE_PER_WORD;
        }
        v[i] += scale * noiseTable[word & (NOISE_SIZE - 1)];
        word >>= NOISE_BITS;
        --left;
    }
    g->rng = x;
    g->noiseWord = word;
    g->noiseLeft = left;
}

static int Quantise(const double *v, uint32_t n, int16_t *out, uint64_t *clipBits, uint32_t first);

int GeneratorFill(Generator *g, int16_t *out, uint32_t n, uint64_t *clipBits)
{
    memset(clipBits, 0, ((n + 63) / 64) * sizeof(uint64_t));
    if (g->kind == QELVIX_SIM_COUNTER) {
        int32_t c = g->counter;
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = (int16_t)c;
            c = c == ADC_MAX ? -ADC_MAX : c + 1;
        }
        g->counter = c;
        return 0;
    }
    int anyClip = 0;
    double v[GEN_PIECE];
    for (uint32_t at = 0; at < n; at += GEN_PIECE) {
        uint32_t m = n - at < GEN_PIECE ? n - at : GEN_PIECE;
        Waveform(g, v, m);
        if (g->noiseScale != 0.0)
            AddNoise(g, v, m);
        anyClip |= Quantise(v, m, out + at, clipBits, at);
    }
    return anyClip;
}

// Rounds to ADC counts; a value that rounds beyond the ADC's range is
// clipped and marked at bit `first + i` of clipBits.
static int Quantise(const double *v, uint32_t n, int16_t *out, uint64_t *clipBits, uint32_t first)
{
    int anyClip = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double x = v[i];
        int s;
        if (x >= ADC_MAX + 0.5) {
            s = ADC_MAX;
        } else if (x <= -ADC_MAX - 0.5) {
            s = -ADC_MAX;
        } else {
            // Nearest, halves away from 0; copysign keeps the loop free of a
            // branch that noise around 0 would mispredict half the time.
            out[i] = (int16_t)(int)(x + copysign(0.5, x));
            continue;
        }
        out[i] = (int16_t)s;
        clipBits[(first + i) >> 6] |= 1ull << ((first + i) & 63);
        anyClip = 1;
    }
    return anyClip;
}

// Power-on signals, chosen for the default sampling (600 ns, 1000 samples
// per point: a 0.6 s window) on a 1 V range: four different shapes a few
// times across the window, each in its own part of the screen and none
// clipping, with fine detail to find by zooming in.
static const QelvixSimSource channelDefaults[4] = {
    // kind, Hz, amplitude, offset, phase, noise, duty, mod Hz, depth, ring Hz, ring %
    { QELVIX_SIM_AM, 10000.0, 400.0, 450.0, 0.0, 0.0, 50.0, 3.0, 80.0, 0.0, 0.0 },
    { QELVIX_SIM_SQUARE, 10.0, 300.0, -500.0, 0.0, 0.0, 50.0, 0.0, 0.0, 50000.0, 25.0 },
    { QELVIX_SIM_TRIANGLE, 4.0, 600.0, 0.0, 0.0, 10.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_PULSE, 15.0, 250.0, 50.0, 0.0, 0.0, 20.0, 0.0, 0.0, 50000.0, 20.0 },
};

static const QelvixSimSource kindDefaults[QELVIX_SIM_KIND_COUNT] = {
    { QELVIX_SIM_SINE, 7.0, 700.0, 0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_SQUARE, 10.0, 600.0, 0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 50000.0, 25.0 },
    { QELVIX_SIM_TRIANGLE, 4.0, 700.0, 0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_SAWTOOTH, 6.0, 700.0, 0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_PULSE, 15.0, 400.0, 0.0, 0.0, 0.0, 20.0, 0.0, 0.0, 50000.0, 20.0 },
    { QELVIX_SIM_AM, 10000.0, 700.0, 0.0, 0.0, 0.0, 50.0, 3.0, 80.0, 0.0, 0.0 },
    { QELVIX_SIM_NOISE, 0.0, 0.0, 0.0, 0.0, 150.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_DC, 0.0, 0.0, 500.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
    { QELVIX_SIM_COUNTER, 0.0, 0.0, 0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0 },
};

void DefaultChannelSource(int channel, QelvixSimSource *source)
{
    *source = channelDefaults[channel & 3];
}

void DefaultKindSource(int32_t kind, QelvixSimSource *source)
{
    *source = kindDefaults[kind >= 0 && kind < QELVIX_SIM_KIND_COUNT ? kind : 0];
}

int32_t SourceKindFromName(const char *name)
{
    for (int32_t k = 0; k < QELVIX_SIM_KIND_COUNT; ++k) {
        const char *a = kindNames[k], *b = name;
        while (*a && (*b | 0x20) == *a) {
            ++a;
            ++b;
        }
        if (!*a && !*b)
            return k;
    }
    return -1;
}

const char *SourceKindName(int32_t kind)
{
    return kind >= 0 && kind < QELVIX_SIM_KIND_COUNT ? kindNames[kind] : "";
}
