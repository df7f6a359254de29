#include "record.h"
#include "../app/state.h"
#include "../app/window.h"
#include "../device/streaming.h"
#include "../export/export.h"
#include "../resources/resource.h"
#include "../writer/writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#define RECORD_EOL      "\r\n"
/* The window's timer and the command line poll the driver this often. */
#define TICK_NS         (MAIN_TIMER_PERIOD * 1e6)
#define TIME_ROOM       32     /* "-", 19 digits, ".", decimals, and room */
#define LINE_ROOM       (TIME_ROOM + 2 * CHANNEL_COUNT * CSV_VALUE_ROOM + 2)
#define LINES_PER_BATCH 256    /* lines formatted between two looks at the writer */
#define MARKS           16     /* hand-overs remembered: more than can be on their way */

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
    double tickPoints;       /* points in one timer tick, at least 1 */
    uint64_t next;
    double anchorNs;
    uint64_t lastNs;         /* clock time of the last delivery */
} RUN_TIME;

/* A block handed to the writer: the bytes and points up to its end, so
   that after a failure the points the file keeps are known. */
typedef struct {
    uint64_t bytes;
    uint64_t points;
    uint64_t endPoint;       /* run point after the block's last line */
} HAND_OVER_MARK;

static BLOCK_WRITER recordWriter;
static RECORD_STATUS status;
static RUN_TIME run;
static RECORD_GAP_NOTICE gapNotice;
static void *gapContext;
static RECORD_CLOCK clockNs;

static int columns[CHANNEL_COUNT];
static CSV_VOLTS_TEXTS columnTexts[CHANNEL_COUNT];
static int columnCount;
static int singleValue;      /* one sample per point: one value per channel */
static uint64_t firstPoint;  /* run point of the first line recorded */
static uint64_t endPoint;    /* run point after the last line formatted */
static HAND_OVER_MARK marks[MARKS];
static unsigned markCount;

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
    SecondsText(status.lastGap.startSeconds, start, sizeof(start));
    SecondsText(status.lastGap.lengthSeconds, length, sizeof(length));
    snprintf(text, size, "; %lu gap%s, %llu points lost; the last at %s s, about %s s (%llu points)",
             (unsigned long)status.gaps, status.gaps > 1 ? "s" : "",
             (unsigned long long)status.pointsLost, start, length,
             (unsigned long long)status.lastGap.points);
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

/* The line below the status line, and the check mark of "Record...". */
static void Show(void)
{
    RecordSummary(recordNote, sizeof(recordNote));
    if (hWndMain == NULL)
        return;
    CheckMenuItem(GetMenu(hWndMain), IDM_RECORD,
                  MF_BYCOMMAND | (Recording() ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(hWndMain, NULL, TRUE);
}

static void SetSeconds(uint64_t end)
{
    status.seconds = (double)(end - firstPoint) * run.pointNs * 1e-9;
}

/* Hands the lines formatted so far to the writer's thread: every block
   ends with a whole line. */
static void HandOver(void)
{
    HAND_OVER_MARK *mark;

    if (recordWriter.used == 0)
        return;
    mark = &marks[markCount++ % MARKS];
    mark->bytes = recordWriter.handed + recordWriter.used;
    mark->points = status.points;
    mark->endPoint = endPoint;
    WriterHandOver(&recordWriter);
}

/* After a failure the file ends after the last block written whole. */
static void KeepWrittenPoints(void)
{
    uint64_t written = recordWriter.written;
    unsigned k;

    status.points = 0;
    endPoint = firstPoint;
    for (k = 0; k < MARKS && k < markCount; k++) {
        const HAND_OVER_MARK *mark = &marks[(markCount - 1 - k) % MARKS];
        if (mark->bytes == written) {
            status.points = mark->points;
            endPoint = mark->endPoint;
            break;
        }
    }
}

static void Finish(int outcome)
{
    DWORD error;

    HandOver();
    error = WriterClose(&recordWriter);
    if (error != 0) {
        outcome = RECORD_FAILED;
        WriterErrorText(error, status.reason, sizeof(status.reason));
        KeepWrittenPoints();
    }
    /* Only the file's own lines count. */
    if (outcome == RECORD_NOTHING)
        DeleteFileA(status.path);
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
    run.tickPoints = run.pointNs > 0.0 ? ceil(TICK_NS / run.pointNs) : 1.0;
    run.anchorNs = (double)now;
    run.lastNs = now;
}

void RecordRunStarted(void)
{
    BeginRunTime(Now());
}

/* Points the driver dropped before this delivery of n. The driver keeps at
   most the overview buffer between two polls, so it can have dropped
   points only when the clock says it made more than that since the last
   delivery. Otherwise the count is the truth, and the clock follows it:
   its drift against the unit's, the driver's own delay and the jitter of
   the ticks never add up to a gap. When points may have been lost and the
   clock is ahead of the count by more than a tick, the points between are
   a gap, and the time goes on from the clock. */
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
    if (sinceLast > OVERVIEW_BUFFER_SIZE && behind > run.tickPoints)
        return (uint64_t)behind;
    if (sinceLast <= OVERVIEW_BUFFER_SIZE || behind < 0.0)
        run.anchorNs = (double)now - received * run.pointNs;
    return 0;
}

static void PutHeader(void)
{
    char column[16];
    int c;

    WriterPutText(&recordWriter, "Time (s)");
    for (c = 0; c < columnCount; c++) {
        char letter = CHANNEL_LETTER(columns[c]);
        if (singleValue) {
            snprintf(column, sizeof(column), ",%c (V)", letter);
        } else {
            snprintf(column, sizeof(column), ",%c min (V)", letter);
            WriterPutText(&recordWriter, column);
            snprintf(column, sizeof(column), ",%c max (V)", letter);
        }
        WriterPutText(&recordWriter, column);
    }
    WriterPutText(&recordWriter, RECORD_EOL);
}

/* The columns of the run's enabled channels, and the header. */
static void StartLines(const ACQUISITION_SETTINGS *settings, uint64_t first)
{
    int channel;

    columnCount = 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled != 0)
            columns[columnCount++] = channel;
    if (columnCount == 0) {
        Finish(RECORD_NOTHING);
        return;
    }
    /* The ranges stay for the run: each column's table is looked up once. */
    for (channel = 0; channel < columnCount; channel++)
        columnTexts[channel] = CsvVoltsTexts(columns, channel,
                                             settings->ChannelSettings[columns[channel]].Range);
    singleValue = settings->SampleSettings.Denominator == 1;
    firstPoint = first;
    endPoint = first;
    PutHeader();
    status.state = RECORD_RECORDING;
}

/* A value's text, or an empty one for a point without data. */
static inline char *PutValue(char *p, CSV_VOLTS_TEXTS texts, const int16_t *values, uint32_t i)
{
    const char *text;

    if (values == NULL || values[i] == NO_DATA_VALUE) {
        *p = ',';
        return p + 1;
    }
    text = texts[(uint16_t)values[i]];
    memcpy(p, text, CSV_VALUE_ROOM);
    return p + (unsigned char)text[CSV_VALUE_ROOM - 1];
}

/* One line per point, from run point `first` on. */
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
    while (i < n && WriterError(&recordWriter) == 0) {
        uint32_t lines = n - i < LINES_PER_BATCH ? n - i : LINES_PER_BATCH;
        size_t room = (size_t)lines * LINE_ROOM;
        char *start;
        char *p;
        uint32_t k;

        if (WriterRoom(&recordWriter) < room)
            HandOver();
        start = WriterReserve(&recordWriter, room);
        p = start;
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
        WriterCommit(&recordWriter, (size_t)(p - start));
        i += lines;
        status.points += lines;
        endPoint = first + i;
    }
}

/* The gap's line: its time, then empty values. */
static void PutGap(uint64_t lost)
{
    char *start = WriterReserve(&recordWriter, LINE_ROOM);
    char *p = start;
    RECORD_GAP gap;
    int c;

    p += FormatFixed(p, (int64_t)run.next * run.unitsPerPoint, run.decimals);
    for (c = 0; c < columnCount * (singleValue ? 1 : 2); c++)
        *p++ = ',';
    p[0] = '\r';
    p[1] = '\n';
    WriterCommit(&recordWriter, (size_t)(p + 2 - start));

    gap.startSeconds = (double)run.next * run.pointNs * 1e-9;
    gap.lengthSeconds = (double)lost * run.pointNs * 1e-9;
    gap.points = lost;
    status.gaps++;
    status.pointsLost += lost;
    status.lastGap = gap;
    if (gapNotice != NULL)
        gapNotice(gapContext, &gap);
}

void RecordDelivery(int16_t **overviewBuffers, uint32_t nValues)
{
    uint64_t now;
    uint64_t lost = 0;

    if (nValues == 0)
        return;
    now = Now();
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
        if (lost != 0)
            PutGap(lost);
        PutLines(overviewBuffers, nValues, run.next + lost);
        /* Whole lines reach the file at every delivery, so that the file
           is usable at every moment. */
        HandOver();
        SetSeconds(endPoint);
        if (WriterError(&recordWriter) != 0)
            Finish(RECORD_FAILED);
        else   /* the check mark stays; the callback repaints */
            RecordSummary(recordNote, sizeof(recordNote));
    }
    run.next += lost + nValues;
}

int RecordBegin(const char *path, RECORD_GAP_NOTICE notice, void *context, char *problem,
                size_t size)
{
    if (Recording())
        RecordEnd();
    memset(&status, 0, sizeof(status));
    lstrcpynA(status.path, path, sizeof(status.path));
    gapNotice = notice;
    gapContext = context;
    markCount = 0;
    if (!WriterOpenLive(&recordWriter, path)) {
        WriterErrorText(WriterError(&recordWriter), problem, size);
        status.state = RECORD_OFF;
        return 0;
    }
    status.state = RECORD_WAITING;
    /* During a run the file starts at once, with the run's own columns;
       its next point is the first recorded. */
    if (streaming != 0)
        StartLines(CaptureSettings(), run.active ? run.next : 0);
    Show();
    return 1;
}

void RecordEnd(void)
{
    if (status.state == RECORD_RECORDING) {
        Finish(RECORD_DONE);
    } else if (status.state == RECORD_WAITING) {
        /* Nothing was written: no file is left. */
        WriterClose(&recordWriter);
        DeleteFileA(status.path);
        status.state = RECORD_OFF;
        Show();
    }
}

void RecordRunStopped(void)
{
    run.active = 0;
    if (status.state == RECORD_RECORDING)
        Finish(RECORD_DONE);
}
