#include "record.h"
#include "../app/state.h"
#include "../device/streaming.h"
#include "../numbers/numbers.h"
#include "../writer/queue.h"
#include "../writer/target.h"
#include "../writer/writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#define RECORD_EOL      "\r\n"
/* The window's timer and the command line poll the driver this often. */
/* How much the time between Vestrel's clock reading, when a delivery
   arrives, and the moment the driver took its points from the unit may
   change from one delivery to the next; at least 2 points. */
#define CLOCK_JITTER_NS 250e3
#define TIME_ROOM       32     /* "-", 19 digits, ".", decimals, and room */
#define LINE_ROOM       (TIME_ROOM + 2 * CHANNEL_COUNT * CSV_VALUE_ROOM + 2)
#define LINES_PER_BATCH 256    /* lines formatted between two looks at the queue */
#define BATCH_ROOM      (LINES_PER_BATCH * LINE_ROOM)
/* Lines waiting for the disk: about 7 s at the fastest rate the overview
   buffer allows with a minimum and maximum of four channels (14 MB/s),
   hours at the defaults. */
#define QUEUE_BYTES     ((size_t)96 << 20)
/* Commits remembered until the disk has them: one per batch or delivery. */
#define MARKS           16384

/* The run's time line, kept for every run from its first delivery: point p
   of the run is p point intervals after its first point. `next` counts the
   points received plus those found lost. Vestrel's clock says how many
   points the run has made: anchorNs is the clock time at which point 0
   began, as far as the clock can tell. */
typedef struct {
    int active;
    double pointNs;          /* one point's time: interval times samples per point */
    int64_t unitsPerPoint;   /* the same in units of 10^-decimals s */
    int decimals;
    double jitterPoints;     /* points in the clock's jitter */
    uint64_t next;
    double anchorNs;
    uint64_t lastNs;         /* clock time of the last delivery */
} RUN_TIME;

/* A commit to the queue: the bytes and points up to its end, so that after
   a failure the points the file keeps are known. */
typedef struct {
    uint64_t bytes;
    uint64_t points;
    uint64_t endPoint;       /* run point after the commit's last line */
} COMMIT_MARK;

static LINE_QUEUE *queue;
static DWORD closeWaitMs = RECORD_CLOSE_WAIT_MS;
static size_t queueBytes = QUEUE_BYTES;
static RECORD_STATUS status;
static RUN_TIME run;
static RECORD_GAP_NOTICE gapNotice;
static void *gapContext;
static RECORD_CLOCK clockNs;
static uint64_t fetchNs;     /* the clock at the last fetch; 0 none yet */

static int columns[CHANNEL_COUNT];
/* The recording's own volt tables, and each column's. */
static VOLTS_TEXTS recordVolts;
static CSV_VOLTS_TEXTS columnTexts[CHANNEL_COUNT];
static int columnCount;
static int singleValue;      /* one sample per point: one value per channel */
static uint64_t firstPoint;  /* run point of the first line recorded */
static uint64_t endPoint;    /* run point after the last line queued */
static int diskBehind;       /* lines were dropped: the queue was full */
static COMMIT_MARK marks[MARKS];
static uint64_t marksPut, marksTaken;
static COMMIT_MARK kept;     /* the last commit the disk has whole */

static uint64_t PerformanceNs(void)
{
    static LARGE_INTEGER frequency;
    LARGE_INTEGER counter;

    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (uint64_t)(counter.QuadPart / frequency.QuadPart) * 1000000000ull
         + (uint64_t)(counter.QuadPart % frequency.QuadPart) * 1000000000ull
               / (uint64_t)frequency.QuadPart;
}

void RecordUseClock(RECORD_CLOCK clock)
{
    clockNs = clock;
}

static uint64_t Now(void)
{
    return clockNs != NULL ? clockNs() : PerformanceNs();
}

int Recording(void)
{
    return status.state == RECORD_WAITING || status.state == RECORD_RECORDING;
}

const RECORD_STATUS *RecordStatus(void)
{
    return &status;
}

/* "0.250" below a second, "12.3" above. */
static void SecondsText(double seconds, char *text, size_t size)
{
    snprintf(text, size, "%.*f", seconds < 1.0 ? 3 : 1, seconds);
}

static void GapsText(char *text, size_t size)
{
    char start[32], length[32];

    if (status.gaps == 0) {
        snprintf(text, size, ", no gaps");
        return;
    }
    SecondsText(status.longestGap.startSeconds, start, sizeof(start));
    SecondsText(status.longestGap.lengthSeconds, length, sizeof(length));
    snprintf(text, size, "; %lu gap%s, %llu points lost; the %s at %s s, about %s s (%llu points)",
             (unsigned long)status.gaps, status.gaps > 1 ? "s" : "",
             (unsigned long long)status.pointsLost, status.gaps > 1 ? "longest" : "gap", start,
             length, (unsigned long long)status.longestGap.points);
    if (status.diskGaps != 0) {
        size_t at = strlen(text);
        snprintf(text + at, size - at, "; %lu because the " RECORD_DISK_TOO_SLOW_SUBJECT,
                 (unsigned long)status.diskGaps);
    }
}

void RecordSummary(char *text, size_t size)
{
    char seconds[32];
    char gaps[160];

    SecondsText(status.seconds, seconds, sizeof(seconds));
    GapsText(gaps, sizeof(gaps));
    switch (status.state) {
    case RECORD_WAITING:
        snprintf(text, size, "Recording to %s from the next Start", status.path);
        break;
    case RECORD_RECORDING:
        snprintf(text, size, "Recording to %s: %s s, %llu points%s", status.path, seconds,
                 (unsigned long long)status.points, gaps);
        break;
    case RECORD_DONE:
        snprintf(text, size, "Recorded %llu points (%s s) to %s%s",
                 (unsigned long long)status.points, seconds, status.path, gaps);
        break;
    case RECORD_NOTHING:
        snprintf(text, size, "Nothing recorded to %s: no channel was on in the run", status.path);
        break;
    case RECORD_FAILED:
        snprintf(text, size, "Recording to %s ended: %s; the file keeps %llu points (%s s)",
                 status.path, status.reason, (unsigned long long)status.points, seconds);
        break;
    default:
        text[0] = '\0';
        break;
    }
}

/* The line below the status line; the window is told, to check
   "Record..." or not and to show the line. */
static void Show(void)
{
    RecordSummary(recordNote, sizeof(recordNote));
    if (hWndMain != NULL)
        SendMessageA(hWndMain, WM_RECORD_CHANGED, 0, 0);
}

static void SetSeconds(uint64_t end)
{
    status.seconds = (double)(end - firstPoint) * run.pointNs * 1e-9;
}

void RecordQueueBytes(size_t bytes)
{
    queueBytes = bytes != 0 ? bytes : QUEUE_BYTES;
}

void RecordCloseWait(DWORD ms)
{
    closeWaitMs = ms;
}

/* Forgets the commits the disk has whole, the last one kept. */
static void TakeWrittenMarks(uint64_t written)
{
    while (marksTaken < marksPut && marks[marksTaken % MARKS].bytes <= written)
        kept = marks[marksTaken++ % MARKS];
}

/* Room for `bytes` of lines, and for the mark of their commit; NULL when
   the disk is behind. A gap line always finds its room: the values leave
   one line free. */
static char *Reserve(size_t bytes, int values)
{
    TakeWrittenMarks(QueueWritten(queue));
    if (marksPut - marksTaken >= MARKS)
        return NULL;
    return QueueReserve(queue, bytes + (values ? LINE_ROOM : 0));
}

static void Commit(size_t bytes)
{
    COMMIT_MARK *mark = &marks[marksPut++ % MARKS];

    QueueCommit(queue, bytes);
    mark->bytes = QueueCommitted(queue);
    mark->points = status.points;
    mark->endPoint = endPoint;
}

static void Finish(int outcome)
{
    DWORD error = 0;
    uint64_t written = 0;

    if (queue != NULL) {
        error = QueueClose(queue, closeWaitMs, &written);
        queue = NULL;
        TakeWrittenMarks(written);
    }
    if (error != 0) {
        outcome = RECORD_FAILED;
        if (error == ERROR_TIMEOUT)
            snprintf(status.reason, sizeof(status.reason),
                     "the disk took no lines for %.1f s", closeWaitMs / 1000.0);
        else
            WriterErrorText(error, status.reason, sizeof(status.reason));
        /* What the disk has whole: more may follow from a write that was
           still held up. */
        status.points = kept.points;
        endPoint = kept.endPoint;
    }
    SetSeconds(endPoint);
    status.state = outcome;
    Show();
}

/* The time base of the run, from the settings it was started with; the
   clock's count of points begins at `now`. */
static void BeginRunTime(uint64_t now)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double samplesPerPoint = settings->SampleSettings.Denominator != 0
                           ? (double)settings->SampleSettings.Denominator : 1.0;
    CSV_TIME_BASE base;

    memset(&run, 0, sizeof(run));
    run.active = 1;
    run.pointNs = IntervalNsOf(settings) * samplesPerPoint;
    base = CsvTimeBase(run.pointNs);
    run.unitsPerPoint = base.unitsPerStep;
    run.decimals = base.decimals;
    run.jitterPoints = run.pointNs > 0.0 ? ceil(CLOCK_JITTER_NS / run.pointNs) : 2.0;
    if (run.jitterPoints < 2.0)
        run.jitterPoints = 2.0;
    run.anchorNs = (double)now;
    run.lastNs = now;
}

void RecordRunStarted(void)
{
    BeginRunTime(Now());
}

/* Points the driver dropped before this delivery of n. The driver keeps at
   most the overview buffer between two polls: when the clock says the unit
   made more than that since the last delivery (beyond the clock's jitter),
   the loss is certain, the delivery holds the newest points, and its first
   point is where the clock says. Otherwise the count is the truth, and the
   clock follows it when they part by a point or more: its drift against
   the unit's and the driver's own delay never add up to a gap. */
static uint64_t LostBefore(uint64_t now, uint32_t n)
{
    double received = (double)(run.next + n);
    double sinceLast;
    double behind;

    if (run.pointNs <= 0.0)
        return 0;
    sinceLast = ((double)now - (double)run.lastNs) / run.pointNs;
    behind = floor(((double)now - run.anchorNs) / run.pointNs) - received;
    run.lastNs = now;
    if (sinceLast > OVERVIEW_BUFFER_SIZE + run.jitterPoints && behind > 0.0)
        return (uint64_t)behind;
    if (behind != 0.0)
        run.anchorNs = (double)now - received * run.pointNs;
    return 0;
}

static void PutHeader(void)
{
    char column[16];
    int c;

    char *start = Reserve(LINE_ROOM + 2 * CHANNEL_COUNT * sizeof(column), 0);
    char *p = start;

    p += sprintf(p, "Time (s)");
    for (c = 0; c < columnCount; c++) {
        char letter = CHANNEL_LETTER(columns[c]);
        if (singleValue) {
            p += sprintf(p, ",%c (V)", letter);
        } else {
            p += sprintf(p, ",%c min (V)", letter);
            p += sprintf(p, ",%c max (V)", letter);
        }
    }
    p += sprintf(p, RECORD_EOL);
    Commit((size_t)(p - start));
}

/* The columns of the run's enabled channels, and the header: the file is
   made (or emptied) only now that the run has a point for it. */
static void StartLines(const ACQUISITION_SETTINGS *settings, uint64_t first)
{
    DWORD error;
    int channel;

    columnCount = 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled != 0)
            columns[columnCount++] = channel;
    if (columnCount == 0) {
        Finish(RECORD_NOTHING);
        return;
    }
    queue = QueueOpen(status.path, queueBytes, &error);
    if (queue == NULL) {
        WriterErrorText(error, status.reason, sizeof(status.reason));
        Finish(RECORD_FAILED);
        return;
    }
    /* The ranges stay for the run: each column's table is looked up once. */
    for (channel = 0; channel < columnCount; channel++)
        columnTexts[channel] = CsvVoltsTexts(
            &recordVolts, columns, channel,
            (int64_t)RangeFullScale(settings->ChannelSettings[columns[channel]].Range));
    singleValue = settings->SampleSettings.Denominator == 1;
    firstPoint = first;
    endPoint = first;
    diskBehind = 0;
    marksPut = marksTaken = 0;
    memset(&kept, 0, sizeof(kept));
    kept.endPoint = first;
    PutHeader();
    status.state = RECORD_RECORDING;
}

/* A value's text, or an empty one for a point without data. */
static inline char *PutValue(char *p, CSV_VOLTS_TEXTS texts, const int16_t *values, uint32_t i)
{
    if (values == NULL || values[i] == NO_DATA_VALUE) {
        *p = ',';
        return p + 1;
    }
    return CsvPutVolts(p, texts, values[i]);
}

/* One line per point, from run point `first` on, as far as the queue takes
   them: the rest is dropped, and a gap line marks it once the disk has
   caught up. */
static void PutLines(int16_t **overviewBuffers, uint32_t n, uint64_t first)
{
    const int16_t *maxima[CHANNEL_COUNT];
    const int16_t *minima[CHANNEL_COUNT];
    uint32_t i = 0;
    int c;

    for (c = 0; c < columnCount; c++) {
        int channel = columns[c];
        maxima[c] = overviewBuffers != NULL ? overviewBuffers[2 * channel] : NULL;
        minima[c] = overviewBuffers != NULL ? overviewBuffers[2 * channel + 1] : NULL;
    }
    while (i < n) {
        uint32_t lines = n - i < LINES_PER_BATCH ? n - i : LINES_PER_BATCH;
        char *start = Reserve((size_t)lines * LINE_ROOM, 1);
        char *p = start;
        uint32_t k;

        if (start == NULL) {
            diskBehind = 1;
            return;
        }
        for (k = i; k < i + lines; k++) {
            p += FormatFixed(p, (int64_t)(first + k) * run.unitsPerPoint, run.decimals);
            for (c = 0; c < columnCount; c++) {
                if (!singleValue)
                    p = PutValue(p, columnTexts[c], minima[c], k);
                p = PutValue(p, columnTexts[c], maxima[c], k);
            }
            p[0] = '\r';
            p[1] = '\n';
            p += 2;
        }
        i += lines;
        status.points += lines;
        endPoint = first + i;
        Commit((size_t)(p - start));
    }
}

/* The gap's line before run point `resume`: the time of the first point
   missing, then empty values. */
static int PutGap(uint64_t resume, const char *reason)
{
    char *start = Reserve(LINE_ROOM, 0);
    char *p = start;
    uint64_t lost = resume - endPoint;
    RECORD_GAP gap;
    int c;

    if (start == NULL)
        return 0;
    p += FormatFixed(p, (int64_t)endPoint * run.unitsPerPoint, run.decimals);
    for (c = 0; c < columnCount * (singleValue ? 1 : 2); c++)
        *p++ = ',';
    p[0] = '\r';
    p[1] = '\n';
    gap.startSeconds = (double)endPoint * run.pointNs * 1e-9;
    gap.lengthSeconds = (double)lost * run.pointNs * 1e-9;
    gap.points = lost;
    gap.number = ++status.gaps;
    gap.reason = reason;
    status.pointsLost += lost;
    status.diskGaps += reason != NULL;
    status.lastGap = gap;
    if (lost > status.longestGap.points)
        status.longestGap = gap;
    endPoint = resume;
    Commit((size_t)(p + 2 - start));
    if (gapNotice != NULL)
        gapNotice(gapContext, &gap);
    return 1;
}

/* The points missing before run point `resume`: dropped by the unit, or
   here while the disk was behind, once it has room again. */
static int CatchUp(uint64_t resume)
{
    if (diskBehind && QueueRoom(queue) < BATCH_ROOM + 2 * LINE_ROOM)
        return 0;
    if (resume > endPoint && !PutGap(resume, diskBehind ? RECORD_DISK_TOO_SLOW : NULL))
        return 0;
    diskBehind = 0;
    return 1;
}

void RecordFetchStarts(void)
{
    fetchNs = Now();
}

void RecordDelivery(int16_t **overviewBuffers, uint32_t nValues)
{
    uint64_t now;
    uint64_t lost = 0;

    if (nValues == 0)
        return;
    /* Every delivery of one fetch has the fetch's time. */
    now = fetchNs != 0 ? fetchNs : Now();
    /* A run whose start was not seen counts from this delivery's end. */
    if (!run.active) {
        BeginRunTime(now);
        run.anchorNs -= nValues * run.pointNs;
    } else {
        lost = LostBefore(now, nValues);
    }

    if (status.state == RECORD_WAITING)
        StartLines(CaptureSettings(), run.next);
    if (status.state == RECORD_RECORDING) {
        if (CatchUp(run.next + lost))
            PutLines(overviewBuffers, nValues, run.next + lost);
        else
            diskBehind = 1;
        /* Whole lines go to the disk at every delivery, so that the file
           is usable at every moment. */
        QueuePublish(queue);
        SetSeconds(endPoint);
        if (QueueError(queue) != 0)
            Finish(RECORD_FAILED);
        else   /* the check mark stays; the callback repaints */
            RecordSummary(recordNote, sizeof(recordNote));
    }
    run.next += lost + nValues;
}

int RecordBegin(const char *path, RECORD_GAP_NOTICE notice, void *context, char *problem,
                size_t size)
{
    char reason[256];

    if (Recording())
        RecordEnd();
    /* The file is only made at the first point: until then one that is
       there stays as it was. What cannot be written is found now. */
    if (!WriterTargetUsable(path, reason, sizeof(reason))) {
        lstrcpynA(problem, reason, (int)size);
        return 0;
    }
    memset(&status, 0, sizeof(status));
    lstrcpynA(status.path, path, sizeof(status.path));
    gapNotice = notice;
    gapContext = context;
    status.state = RECORD_WAITING;
    Show();
    return 1;
}

/* The points dropped at the end while the disk was behind. */
static void EndWithGap(void)
{
    if (diskBehind && run.next > endPoint)
        PutGap(run.next, RECORD_DISK_TOO_SLOW);
}

void RecordEnd(void)
{
    if (status.state == RECORD_RECORDING) {
        EndWithGap();
        Finish(RECORD_DONE);
    } else if (status.state == RECORD_WAITING) {
        /* Nothing was written: the file was never touched. */
        status.state = RECORD_OFF;
        Show();
    }
}

void RecordRunStopped(void)
{
    run.active = 0;
    if (status.state == RECORD_RECORDING) {
        EndWithGap();
        Finish(RECORD_DONE);
    }
}
