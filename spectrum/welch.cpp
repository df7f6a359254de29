#include "welch.h"

#include <windows.h>

#include <complex>
#include <new>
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
static double power[CHANNEL_COUNT][SPECTRUM_MAX_BINS];

/* The segments' transforms are shared among lanes: lane 0 is the caller's
   thread, the others each a thread of its own, made when first needed and
   kept for the next estimates (ended at exit). A whole segment is windowed
   into the next free slot of a ring; any lane takes the oldest slot not
   yet taken, so a lane the system holds back slows none of the others;
   the caller empties the slots into the sums in the order the segments
   came, so every channel's sums are added in the same order whatever the
   number of lanes: the bins do not depend on it. Slim locks and condition
   variables: a hand-over costs no trip through the system (Wine's server
   included). */
enum { SLOT_FREE = 0, SLOT_READY, SLOT_TAKEN, SLOT_DONE };
#define WELCH_MAX_SLOTS (2 * WELCH_MAX_LANES)
typedef struct {
    int state;                        /* under laneLock */
    int channel;
    uint32_t room;                    /* N it holds */
    double *work;                     /* the windowed segment, then |X[k]|^2 */
} SLOT;
typedef struct {
    uint32_t room;
    std::complex<double> *transformed;
    HANDLE thread;                    /* lanes past 0 */
} LANE;

static SLOT slots[WELCH_MAX_SLOTS];
static LANE lanes[WELCH_MAX_LANES];
/* Each lane its own, as kissfft's plans are made on first use. */
static Eigen::FFT<double> laneTransforms[WELCH_MAX_LANES];
static SRWLOCK laneLock = SRWLOCK_INIT;
static CONDITION_VARIABLE slotReady = CONDITION_VARIABLE_INIT;
static CONDITION_VARIABLE slotDone = CONDITION_VARIABLE_INIT;
/* Under laneLock: */
static int lanesQuit;
static int laneCount = 1;             /* lanes of the estimate under way */
static uint64_t submitted;            /* its segments put in slots */
static uint64_t taken;                /* of them, taken by a lane */
/* The caller's: */
static int lanesWanted;               /* 0: one a processor */
static int slotCount = 1;
static uint32_t laneSegment;          /* N of the estimate under way */
static uint64_t collected;            /* segments in the sums */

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

static uint32_t Processors(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

void WelchSetLanes(int count)
{
    lanesWanted = count < 0 ? 0 : count > WELCH_MAX_LANES ? WELCH_MAX_LANES : count;
}

int WelchLanes(void)
{
    uint32_t processors;
    if (lanesWanted > 0)
        return lanesWanted;
    processors = Processors();
    return processors < 1 ? 1 : processors > WELCH_MAX_LANES ? WELCH_MAX_LANES : (int)processors;
}

/* A slot's windowed segment transformed; its power left in the slot. */
static void TransformSlot(SLOT *slot, int lane)
{
    uint32_t n = laneSegment, bins = n / 2 + 1, k;
    double *work = slot->work;
    std::complex<double> *transformed = lanes[lane].transformed;

    laneTransforms[lane].SetFlag(Eigen::FFT<double>::HalfSpectrum);
    laneTransforms[lane].fwd(transformed, work, (Eigen::Index)n);
    for (k = 0; k < bins; k++)
        work[k] = std::norm(transformed[k]);
}

/* The oldest slot no lane has taken, now taken; NULL when none. Under
   laneLock. */
static SLOT *TakeSlot(void)
{
    SLOT *slot;
    if (taken == submitted)
        return NULL;
    slot = &slots[taken % (uint64_t)slotCount];
    slot->state = SLOT_TAKEN;
    taken++;
    return slot;
}

static DWORD WINAPI LaneThread(LPVOID parameter)
{
    int lane = (int)(intptr_t)parameter;
    SLOT *slot;

    AcquireSRWLockExclusive(&laneLock);
    for (;;) {
        while (!lanesQuit && (lane >= laneCount || taken == submitted))
            SleepConditionVariableSRW(&slotReady, &laneLock, INFINITE, 0);
        if (lanesQuit)
            break;
        slot = TakeSlot();
        ReleaseSRWLockExclusive(&laneLock);
        TransformSlot(slot, lane);
        AcquireSRWLockExclusive(&laneLock);
        slot->state = SLOT_DONE;
        WakeAllConditionVariable(&slotDone);
    }
    ReleaseSRWLockExclusive(&laneLock);
    return 0;
}

/* At exit: the threads told to end, and waited for. */
static void EndLanes(void)
{
    int i;

    AcquireSRWLockExclusive(&laneLock);
    lanesQuit = 1;
    ReleaseSRWLockExclusive(&laneLock);
    WakeAllConditionVariable(&slotReady);
    for (i = 1; i < WELCH_MAX_LANES; i++)
        if (lanes[i].thread != NULL) {
            WaitForSingleObject(lanes[i].thread, INFINITE);
            CloseHandle(lanes[i].thread);
            lanes[i].thread = NULL;
        }
}

static int StartLane(int lane)
{
    static int endRegistered;

    if (lanes[lane].thread != NULL)
        return 1;
    if (!endRegistered) {
        if (atexit(EndLanes) != 0)
            return 0;
        endRegistered = 1;
    }
    lanes[lane].thread = CreateThread(NULL, 0, LaneThread, (LPVOID)(intptr_t)lane, 0, NULL);
    return lanes[lane].thread != NULL;
}

/* Rooms grown only, so that no segment allocates. */
static int SlotRoom(SLOT *slot, uint32_t n)
{
    if (slot->room >= n)
        return 1;
    delete[] slot->work;
    slot->work = new (std::nothrow) double[n];
    slot->room = slot->work != NULL ? n : 0;
    return slot->room != 0;
}

static int LaneRoom(LANE *lane, uint32_t n)
{
    if (lane->room >= n)
        return 1;
    delete[] lane->transformed;
    lane->transformed = new (std::nothrow) std::complex<double>[n / 2 + 1];
    lane->room = lane->transformed != NULL ? n : 0;
    return lane->room != 0;
}

/* What an unfinished estimate left in the slots, dropped once no lane
   works on it. */
static void DropSlots(void)
{
    int i;

    AcquireSRWLockExclusive(&laneLock);
    taken = submitted;
    for (i = 0; i < WELCH_MAX_SLOTS; i++)
        while (slots[i].state == SLOT_TAKEN)
            SleepConditionVariableSRW(&slotDone, &laneLock, INFINITE, 0);
    for (i = 0; i < WELCH_MAX_SLOTS; i++)
        slots[i].state = SLOT_FREE;
    submitted = taken = 0;
    ReleaseSRWLockExclusive(&laneLock);
    collected = 0;
}

/* Lanes, slots and their rooms for segments of N: 0 when not even one
   lane has room. */
static int PrepareLanes(uint32_t n)
{
    int wanted = WelchLanes(), count;

    laneSegment = n;

    for (count = 0; count < wanted; count++)
        if (!LaneRoom(&lanes[count], n) || (count > 0 && !StartLane(count)))
            break;
    for (slotCount = 0; slotCount < 2 * count; slotCount++)
        if (!SlotRoom(&slots[slotCount], n))
            break;
    if (count > slotCount)
        count = slotCount;
    AcquireSRWLockExclusive(&laneLock);
    laneCount = count;
    ReleaseSRWLockExclusive(&laneLock);
    return count > 0;
}

/* The oldest segment into its channel's sums, transformed here when no
   lane has taken it; while a lane works on it, the caller takes the next. */
static void CollectOldest(WELCH *welch)
{
    SLOT *slot = &slots[collected % (uint64_t)slotCount], *mine;
    uint32_t bins = WelchBins(welch), k;
    double *sums;

    AcquireSRWLockExclusive(&laneLock);
    while (slot->state != SLOT_DONE) {
        mine = TakeSlot();
        if (mine != NULL) {
            ReleaseSRWLockExclusive(&laneLock);
            TransformSlot(mine, 0);
            AcquireSRWLockExclusive(&laneLock);
            mine->state = SLOT_DONE;
        } else {
            /* another lane's transform, which always ends */
            SleepConditionVariableSRW(&slotDone, &laneLock, INFINITE, 0);
        }
    }
    ReleaseSRWLockExclusive(&laneLock);
    sums = power[slot->channel];
    for (k = 0; k < bins; k++)
        sums[k] += slot->work[k];
    welch->segments[slot->channel]++;
    AcquireSRWLockExclusive(&laneLock);
    slot->state = SLOT_FREE;
    ReleaseSRWLockExclusive(&laneLock);
    collected++;
}

/* One whole segment of a channel, windowed, to the lanes. */
static void AddSegment(WELCH *welch, int channel)
{
    const int16_t *s = segmentSamples[channel];
    uint32_t n = welch->segment, k;
    SLOT *slot;
    int threads;

    if (submitted - collected == (uint64_t)slotCount)
        CollectOldest(welch);
    slot = &slots[submitted % (uint64_t)slotCount];
    for (k = 0; k < n; k++)
        slot->work[k] = windowValues[k] * (double)s[k];
    slot->channel = channel;
    AcquireSRWLockExclusive(&laneLock);
    slot->state = SLOT_READY;
    submitted++;
    threads = laneCount > 1;
    ReleaseSRWLockExclusive(&laneLock);
    if (threads)
        WakeConditionVariable(&slotReady);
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

    /* What an estimate left unfinished is let go first: its lanes read
       the window about to change. */
    DropSlots();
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
    if (!PrepareLanes(segment))
        welch->segment = 0;         /* no room: no segment is transformed */
}

uint32_t WelchBins(const WELCH *welch)
{
    return welch->segment / 2 + 1;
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
    while (collected < submitted)
        CollectOldest(welch);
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
