/* The plot's scale as an overlay: what it says comes from the run's
   settings while streaming, and from the stored capture's one description
   and the display window's time base once stopped, so its times agree with
   the readout, the cursors and the export. */
#include "axes.h"
#include "../device/streaming.h"
#include "../display/view.h"
#include "../retrieval/retrieval.h"

#include <string.h>

#define CHANNEL_BITS ((1u << CHANNEL_COUNT) - 1)

/* The run since its Start: its channels that clipped, and the points it
   delivered (the right edge's time while streaming). */
static unsigned runClipped;
static uint64_t runPoints;
/* The plot shows another stretch than the run's own. */
static int viewChanged;

int ScaleShown(void)
{
    return strcmp(VestrelSettings.Scale, "1") == 0;
}

void SetScaleShown(int shown)
{
    lstrcpynA(VestrelSettings.Scale, shown ? "1" : "0", sizeof(VestrelSettings.Scale));
}

/* Channels with a point at full scale among `count` points of the arrays,
   max then min per channel; channels not in `channels` are not read. */
static unsigned FullScaleChannels(int16_t *const *arrays, uint32_t count, unsigned channels)
{
    unsigned found = 0;
    uint32_t i;
    int channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const int16_t *high = arrays[2 * channel];
        const int16_t *low = arrays[2 * channel + 1];
        if (!(channels & (1u << channel)))
            continue;
        for (i = 0; i < count && !(found & (1u << channel)); i++)
            /* -32768 is no data, not a sample below the limit. */
            if ((high != NULL && high[i] >= FULL_SCALE_COUNT)
                || (low != NULL && low[i] <= -FULL_SCALE_COUNT && low[i] != NO_DATA_VALUE))
                found |= 1u << channel;
    }
    return found;
}

static unsigned EnabledChannels(const ACQUISITION_SETTINGS *settings)
{
    unsigned channels = 0;
    int channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled != 0)
            channels |= 1u << channel;
    return channels;
}

void AxesRunStarted(const ACQUISITION_SETTINGS *settings)
{
    (void)settings;
    runClipped = 0;
    runPoints = 0;
    viewChanged = 0;
}

void AxesDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues)
{
    if (nValues == 0)
        return;
    runPoints += nValues;
    runClipped |= (unsigned)overflowFlags & CHANNEL_BITS;
    if (overviewBuffers != NULL)
        runClipped |= FullScaleChannels(overviewBuffers, nValues,
                                        EnabledChannels(CaptureSettings()) & ~runClipped);
}

/* Only a zoom or a reset shows a stretch of its own; after a stop the
   plot still holds the run's points, tagged by the run. */
void AxesViewChanged(void)
{
    viewChanged = ViewShows() == VIEW_STRETCH;
}

unsigned ClippedChannels(void)
{
    int16_t *shown[DISPLAY_BUFFER_COUNT];
    int k;

    if (!viewChanged)
        return runClipped;
    /* A zoom or a reset: what its driver call reported, and its points. */
    for (k = 0; k < DISPLAY_BUFFER_COUNT; k++)
        shown[k] = displayBuffers[k];
    return (((unsigned)overflow & CHANNEL_BITS)
            | FullScaleChannels(shown, displayCount, CHANNEL_BITS))
           & EnabledChannels(CaptureSettings());
}

/* x of grid line n, as the grid draws it. */
static LONG GridX(RECT rect, int n)
{
    return (rect.right / 10) * n;
}

void PlotTimeTexts(RECT rect, AXES_TIME_TEXTS *texts)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double interval = IntervalNsOf(settings);
    /* Before the first run the plot's time base is not set: the settings'. */
    double perPoint = samplesPerAggregate > 0.0 ? samplesPerAggregate
                                                : (double)settings->SampleSettings.Denominator;
    double slotNs = perPoint * interval;
    LONG width = rect.right - rect.left;
    int n;

    memset(texts, 0, sizeof(*texts));
    DivisionText(slotNs * DISPLAY_POINTS / 10.0, texts->perDivision);
    if (streaming != 0) {
        /* The newest point's end, counted from the run's first. */
        double edges[2];
        AXES_TEXT both[2];
        edges[0] = ((double)runPoints * samplesPerAggregate - DISPLAY_POINTS / 10.0 * samplesPerAggregate)
                   * interval;
        edges[1] = (double)runPoints * samplesPerAggregate * interval;
        TimeTexts(edges, 2, both);
        lstrcpynA(texts->rightEdge, both[1], AXES_TEXT_CAPACITY);
        return;
    }
    if (displayCount == 0 || width <= 0 || !(interval > 0.0) || !(samplesPerAggregate > 0.0))
        return;
    {
        /* The capture index under each line, from the plot view, and its
           time from the capture's origin, as the readout and the export
           tell it. */
        const CAPTURE_DESCRIPTION *capture = StoredCapture();
        double origin = capture->originKnown ? (double)capture->origin : 0.0;
        double times[GRID_LINE_COUNT];

        if (capture->samples == 0 || !(capture->interval > 0.0))
            return;
        for (n = 1; n <= GRID_LINE_COUNT; n++) {
            double slot = (double)GridX(rect, n) * DISPLAY_POINTS / width;
            times[n - 1] = (PlotIndexAtSlot(capture, slot) - origin) * capture->interval;
        }
        TimeTexts(times, GRID_LINE_COUNT, texts->line);
        texts->lineCount = GRID_LINE_COUNT;
    }
}
