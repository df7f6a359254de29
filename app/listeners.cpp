/*
 * Ties the events of a run to the code that reacts to them. Each STREAM_LISTENER is a table of
 * callbacks, NULL for the events it does not follow; small adapters fit calls of another shape to
 * it. The window and the command line have a set each, and installing one removes the other, so
 * that no run is recorded twice. On the command line, auto stop sets runEnded, through which
 * CommandLineRunPause ends the timed run.
 */
#include "listeners.h"
#include "console_interrupt.h"
#include "state.h"
#include "../resources/resource.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../record/record.h"
#include "../axes/axes.h"
#include "../display/view.h"

/* ---- the window's */

static void RepaintOnDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues)
{
    (void)overviewBuffers;
    (void)overflowFlags;
    // InvalidateRect only marks the window, so several deliveries before the next WM_PAINT cost
    // one repaint, and an empty fetch none.
    if (nValues != 0)
        InvalidateRect(hWndMain, NULL, TRUE);
}

static void RepaintAfterStop(void)
{
    InvalidateRect(hWndMain, NULL, TRUE);
}

/* Posted, not sent: the Stop runs after the tick that fetched has
   returned. */
static void PostStop(void)
{
    PostMessageA(hWndMain, WM_COMMAND, MAKEWPARAM(IDM_STOP, 0), 0);
}

static void RecordStarts(const ACQUISITION_SETTINGS *settings)
{
    (void)settings;
    RecordRunStarted();
}

static void RecordArrived(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues)
{
    (void)overflowFlags;
    RecordDelivery(overviewBuffers, nValues);
}

/* The plot is then mapped onto the capture from its end. */
static void DescribeCaptureAfterStop(void)
{
    DescribeStoredCapture();
    MatchTimeBaseToCapture();
}

/* The view, and whatever follows it, learn of a run once the rest has. */
static void ViewStarts(const ACQUISITION_SETTINGS *settings)
{
    (void)settings;
    ViewRunStarted();
}

static const STREAM_LISTENER plotDeliveries = { NULL, NULL, RepaintOnDelivery, NULL, NULL, NULL,
                                                NULL };
static const STREAM_LISTENER recording = { RecordStarts, RecordFetchStarts, RecordArrived,
                                           RecordRunStopped, NULL, RecordRunStopped, NULL };
/* The scale tags the channels that clipped in the run. */
static const STREAM_LISTENER scale = { AxesRunStarted, NULL, AxesDelivery, NULL, NULL, NULL, NULL };
// The command line's set has no such entry: it dumps after the run, through DumpFromCommandLine,
// and only with --dump.
static const STREAM_LISTENER dump = { NULL, NULL, NULL, DumpUnaggregated, NULL, NULL, NULL };
static const STREAM_LISTENER storedCapture = { NULL, NULL, NULL, DescribeCaptureAfterStop, NULL,
                                               NULL, ForgetStoredCapture };
static const STREAM_LISTENER plotAfterStop = { NULL, NULL, NULL, RepaintAfterStop, PostStop, NULL,
                                               NULL };
static const STREAM_LISTENER view = { ViewStarts, NULL, NULL, ViewStopped, NULL, NULL, NULL };

/* ---- the command line's */

static int runEnded;

static void EndTimedRun(void)
{
    runEnded = 1;
}

/* A recording ends with the run; an interrupt ends the process soon,
   keeping what the disk took. */
static void RecordStopsWithTimedRun(void)
{
    // Comes before RecordRunStopped, so that the shorter or longer wait is chosen while the
    // recording is still open.
    if (Recording())
        RecordCloseWait(Interrupted() ? RECORD_INTERRUPT_WAIT_MS : RECORD_CLOSE_WAIT_MS);
    RecordRunStopped();
}

static void TimedRunStarts(const ACQUISITION_SETTINGS *settings)
{
    // A flag left by an earlier auto stop would end this run at its first pause.
    runEnded = 0;
    RecordStarts(settings);
}

// Needed without --record too, as its start callback clears runEnded.
static const STREAM_LISTENER commandLineRecording = { TimedRunStarts, RecordFetchStarts,
                                                      RecordArrived, RecordStopsWithTimedRun,
                                                      NULL, RecordRunStopped, NULL };
static const STREAM_LISTENER commandLineCapture = { NULL, NULL, NULL, NULL, EndTimedRun, NULL,
                                                    ForgetStoredCapture };

int CommandLineRunPause(DWORD ms)
{
    // Tested before the wait, so that an auto stop does not cost one more pause.
    if (runEnded)
        return 1;
    return WaitForInterrupt(ms);
}

// The view stays last, to hear of a stop after the capture has been described.
static const STREAM_LISTENER *const windowListeners[] = {
    &plotDeliveries, &recording, &scale, &dump, &storedCapture, &plotAfterStop, &view,
};
static const STREAM_LISTENER *const commandLineListeners[] = {
    &commandLineRecording, &commandLineCapture,
};

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

void ListenToRunsForWindow(void)
{
    size_t k;

    // On the first call none of these has been added, so RemoveStreamListener must accept a
    // listener it does not hold.
    for (k = 0; k < COUNT(commandLineListeners); k++)
        RemoveStreamListener(commandLineListeners[k]);
    for (k = 0; k < COUNT(windowListeners); k++)
        AddStreamListener(windowListeners[k]);
}

void ListenToRunsForCommandLine(void)
{
    size_t k;

    for (k = 0; k < COUNT(windowListeners); k++)
        RemoveStreamListener(windowListeners[k]);
    for (k = 0; k < COUNT(commandLineListeners); k++)
        AddStreamListener(commandLineListeners[k]);
}
