#include "export.h"
#include "../app/state.h"
#include "../device/qelvix.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../retrieval/reader.h"
#include "../writer/writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#define EXPORT_EOL   "\r\n"
#define COUNT_VALUES 65536          /* every 16-bit sample, indexed as unsigned */
#define VALUE_ROOM   CSV_VALUE_ROOM /* a column's text, copied whole: ",-0.0100003", room, its length last */
#define TIME_TEXT    32             /* "-", 19 digits, ".", 9 decimals, and room, copied whole */
#define LINE_ROOM    (1 + TIME_TEXT + CHANNEL_COUNT * VALUE_ROOM + 2)
#define LINES_PER_BATCH 1024        /* lines formatted between two looks at the writer */

/* The lines are formatted straight into the writer's blocks, the next block
   while the last is written. Each column's text (its comma and the volts)
   is looked up by the sample's count in a table made for its range (and
   kept while the range stays); the time is counted on from line to line. */
static BLOCK_WRITER exportWriter;
/* The export's own chunks of the capture. */
static CAPTURE_BUFFERS exportBuffers;
static char voltsText[CHANNEL_COUNT][COUNT_VALUES][VALUE_ROOM];
static int64_t voltsTableMv[CHANNEL_COUNT];   /* full scale each table holds; 0 none */
/* The table each channel's column reads: channels on the same range share
   one, so that the lookups stay within one core's cache. */
static int voltsTableOf[CHANNEL_COUNT];

static const char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int FormatFixed(char *text, int64_t units, int decimals)
{
    char digits[24];
    uint64_t magnitude = units < 0 ? 0 - (uint64_t)units : (uint64_t)units;
    int n = 0;
    int length = 0;

    /* Two digits at a time, lowest first. */
    while (magnitude >= 100) {
        const char *pair = digitPairs + 2 * (magnitude % 100);
        digits[n++] = pair[1];
        digits[n++] = pair[0];
        magnitude /= 100;
    }
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    /* At least one digit before the point. */
    while (n <= decimals)
        digits[n++] = '0';

    if (units < 0)
        text[length++] = '-';
    while (n > decimals)
        text[length++] = digits[--n];
    if (decimals > 0) {
        text[length++] = '.';
        while (n > 0)
            text[length++] = digits[--n];
    }
    return length;
}

CSV_TIME_BASE CsvTimeBase(double stepNs)
{
    /* Exact: a step of up to 2^32 - 1 seconds is a whole number of ns well
       inside a double's 53 bits. */
    uint64_t ns = (uint64_t)stepNs;
    CSV_TIME_BASE base;

    base.decimals = 9;
    while (base.decimals > 0 && ns != 0 && ns % 10 == 0) {
        ns /= 10;
        base.decimals--;
    }
    base.unitsPerStep = (int64_t)ns;
    return base;
}

/* The time of the current line, moved on by one interval per line without
   printing a 64-bit number each time: the text of all but its last three
   decimals (the prefix) changes once in a thousand units of the last
   decimal, and the last three come from a table. The lines between two
   changes of the prefix are made as one run. Negative times (before the
   trigger) count down in magnitude to 0, then up. Intervals with fewer than
   three decimals, or a step of a thousand units and more, print the whole
   number on each line. */
typedef struct {
    char prefix[TIME_TEXT + 8];   /* copied whole: "-12.345" of "-12.345678" */
    int prefixLength;
    int fast;
    int negative;
    int decimals;
    uint64_t high;                /* magnitude / 1000 */
    uint32_t low;                 /* magnitude % 1000 */
    uint32_t step;                /* units of the last decimal per sample */
    int64_t units;                /* the time itself, when not fast */
} TIME_COUNTER;

static char lastDecimals[1000][4];

static void BuildPrefix(TIME_COUNTER *counter)
{
    int64_t magnitude = (int64_t)(counter->high * 1000 + counter->low);
    char *p = counter->prefix;

    if (counter->negative)
        *p++ = '-';
    counter->prefixLength = (int)(p - counter->prefix) + FormatFixed(p, magnitude, counter->decimals) - 3;
}

static void StartTimeCounter(TIME_COUNTER *counter, int64_t units, const CSV_TIME_BASE *base)
{
    uint64_t magnitude = units < 0 ? 0 - (uint64_t)units : (uint64_t)units;
    int k;

    if (lastDecimals[999][0] == '\0')
        for (k = 0; k < 1000; k++) {
            lastDecimals[k][0] = (char)('0' + k / 100);
            lastDecimals[k][1] = (char)('0' + k / 10 % 10);
            lastDecimals[k][2] = (char)('0' + k % 10);
        }
    memset(counter, 0, sizeof(*counter));
    counter->decimals = base->decimals;
    counter->units = units;
    counter->fast = base->decimals >= 3 && base->unitsPerStep < 1000;
    counter->negative = units < 0;
    counter->high = magnitude / 1000;
    counter->low = (uint32_t)(magnitude % 1000);
    counter->step = (uint32_t)(counter->fast ? base->unitsPerStep : 0);
    if (counter->fast)
        BuildPrefix(counter);
}

/* Lines left before the prefix changes, when fast. A negative time counts
   down to 0 exactly (times are whole steps from 0), and 0 itself is the
   first line of the positive run. */
static uint32_t RunLength(const TIME_COUNTER *counter)
{
    if (!counter->negative)
        return (999 - counter->low) / counter->step + 1;
    if (counter->high == 0)
        return counter->low / counter->step;
    return counter->low / counter->step + 1;
}

/* Moves a fast counter on by `lines` steps: at most the run's length. */
static void AdvanceTime(TIME_COUNTER *counter, uint32_t lines)
{
    uint32_t moved = lines * counter->step;

    if (!counter->negative) {
        counter->low += moved;
        if (counter->low >= 1000) {
            counter->low -= 1000;
            counter->high++;
            BuildPrefix(counter);
        }
    } else if (moved <= counter->low) {
        counter->low -= moved;
        /* The magnitude steps onto 0 exactly: the trigger's own line. */
        if (counter->high == 0 && counter->low == 0) {
            counter->negative = 0;
            BuildPrefix(counter);
        }
    } else {
        counter->low += 1000 - moved;
        counter->high--;
        BuildPrefix(counter);
    }
}

/* Full scale of a range code in mV. */
static int64_t FullScaleMv(int32_t range)
{
    return (int64_t)RangeFullScale(range);
}

/* A count is count / 32767 of full scale. Enough decimals that a step of
   one count moves the text by more than one in its last place, so the
   count reads back exactly: round(volts * 32767 / full scale). */
static int VoltsDecimals(int64_t fullScaleMv)
{
    int decimals = 0;
    int64_t scaled = fullScaleMv;

    while (scaled <= 32767 * 1000LL) {
        scaled *= 10;
        decimals++;
    }
    return decimals;
}

/* Each count's volts in whole units of the last decimal, rounded half away
   from zero in integers, so no binary fraction gets in the way. */
static void BuildVoltsTable(int channel, int64_t fullScaleMv)
{
    int decimals = VoltsDecimals(fullScaleMv);
    int64_t scale = fullScaleMv;
    int k;

    /* Kept from the last export while the range stays the same. */
    if (voltsTableMv[channel] == fullScaleMv)
        return;
    voltsTableMv[channel] = fullScaleMv;
    int32_t count;

    /* mV to the last decimal's units: decimals is 4 to 7 for the ranges in
       the list. */
    for (k = 3; k < decimals; k++)
        scale *= 10;
    for (count = -32768; count <= 32767; count++) {
        int64_t product = (int64_t)count * scale;
        int64_t units = product >= 0 ? (product + 16383) / 32767 : -((-product + 16383) / 32767);
        char *text = voltsText[channel][(uint16_t)count];
        text[0] = ',';
        text[VALUE_ROOM - 1] = (char)(1 + FormatFixed(text + 1, units, decimals));
    }
}

/* Column k's table: that of an earlier column on the same range, or its
   own. */
static void ShareOrBuildVoltsTable(const int *columns, int k, int64_t fullScaleMv)
{
    int channel = columns[k];
    int earlier;

    for (earlier = 0; earlier < k; earlier++)
        if (voltsTableMv[voltsTableOf[columns[earlier]]] == fullScaleMv) {
            voltsTableOf[channel] = voltsTableOf[columns[earlier]];
            return;
        }
    BuildVoltsTable(channel, fullScaleMv);
    voltsTableOf[channel] = channel;
}

CSV_VOLTS_TEXTS CsvVoltsTexts(const int *columns, int k, int32_t range)
{
    ShareOrBuildVoltsTable(columns, k, FullScaleMv(range));
    return voltsText[voltsTableOf[columns[k]]];
}

static void Fail(EXPORT_RESULT *result, const char *reason)
{
    result->status = EXPORT_FILE_FAILED;
    lstrcpynA(result->reason, reason, sizeof(result->reason));
}

static void FailWithError(EXPORT_RESULT *result, DWORD error)
{
    result->status = EXPORT_FILE_FAILED;
    WriterErrorText(error, result->reason, sizeof(result->reason));
}

int ExportTargetUsable(const char *path, EXPORT_RESULT *result)
{
    DWORD attributes = GetFileAttributesA(path);
    DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;

    memset(result, 0, sizeof(*result));
    lstrcpynA(result->path, path, sizeof(result->path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Fail(result, "A folder of that name is in the way");
        return 0;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        Fail(result, "The file is read-only");
        return 0;
    }
    if (error != 0 && error != ERROR_FILE_NOT_FOUND) {
        FailWithError(result, error);
        return 0;
    }
    /* A full path too long for the system, found before the run. */
    error = WriterReplaceProblem(path);
    if (error != 0) {
        FailWithError(result, error);
        return 0;
    }
    return 1;
}

static void WriteHeader(unsigned channels)
{
    int channel;

    WriterPutText(&exportWriter, "Time (s)");
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (channels & (1u << channel)) {
            char column[8] = ",A (V)";
            column[1] = CHANNEL_LETTER(channel);
            WriterPutText(&exportWriter, column);
        }
    WriterPutText(&exportWriter, EXPORT_EOL);
}

/* The columns of one line and its end. Made for each number of columns,
   so the column loop unrolls. */
template <int COLUMNS>
static inline char *PutColumns(char *p, const int16_t *const *samples,
                               const char (*const *texts)[VALUE_ROOM], uint32_t i)
{
    int c;

    for (c = 0; c < COLUMNS; c++) {
        const char *text = texts[c][(uint16_t)samples[c][i]];
        memcpy(p, text, VALUE_ROOM);
        p += (unsigned char)text[VALUE_ROOM - 1];
    }
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

/* Lines first to last - 1 over which the time's prefix stays, its last
   three decimals moving by `step` (negative when counting down). All the
   loop needs is held in locals: a store of text can change none of them,
   so they stay in registers. The prefix is copied as 16 bytes, or as 32
   when WIDE. */
template <int COLUMNS, bool WIDE>
static char *FormatRun(char *p, const char *prefix, int prefixLength, uint32_t low, int32_t step,
                       uint32_t first, uint32_t last, const int16_t *const *samples,
                       const char (*const *texts)[VALUE_ROOM])
{
    const int16_t *columnSamples[COLUMNS];
    const char (*columnTexts[COLUMNS])[VALUE_ROOM];
    uint64_t head[WIDE ? 4 : 2];
    uint32_t i;
    int c;

    for (c = 0; c < COLUMNS; c++) {
        columnSamples[c] = samples[c];
        columnTexts[c] = texts[c];
    }
    memcpy(head, prefix, sizeof(head));
    for (i = first; i < last; i++) {
        memcpy(p, head, sizeof(head));
        p += prefixLength;
        memcpy(p, lastDecimals[low], 4);
        p += 3;
        low += (uint32_t)step;
        p = PutColumns<COLUMNS>(p, columnSamples, columnTexts, i);
    }
    return p;
}

/* Lines whose time is printed whole on each line. */
template <int COLUMNS>
static char *FormatSlow(char *p, TIME_COUNTER *time, int64_t unitsPerSample, uint32_t first,
                        uint32_t last, const int16_t *const *samples,
                        const char (*const *texts)[VALUE_ROOM])
{
    uint32_t i;

    for (i = first; i < last; i++) {
        p += FormatFixed(p, time->units, time->decimals);
        time->units += unitsPerSample;
        p = PutColumns<COLUMNS>(p, samples, texts, i);
    }
    return p;
}

/* Lines for samples first to last - 1 of the chunk into room taken from
   the writer, run by run of one time prefix. */
template <int COLUMNS>
static uint32_t WriteBatch(uint32_t first, uint32_t last, TIME_COUNTER *time,
                           int64_t unitsPerSample, const int16_t *const *samples,
                           const char (*const *texts)[VALUE_ROOM])
{
    char *start = WriterReserve(&exportWriter, (size_t)(last - first) * LINE_ROOM);
    char *p = start;
    uint32_t i = first;

    if (!time->fast)
        p = FormatSlow<COLUMNS>(p, time, unitsPerSample, first, last, samples, texts);
    while (time->fast && i < last) {
        uint32_t run = RunLength(time);
        uint32_t end = last - i < run ? last : i + run;
        int32_t step = time->negative ? -(int32_t)time->step : (int32_t)time->step;

        if (time->prefixLength <= 16)
            p = FormatRun<COLUMNS, false>(p, time->prefix, time->prefixLength, time->low, step, i,
                                          end, samples, texts);
        else
            p = FormatRun<COLUMNS, true>(p, time->prefix, time->prefixLength, time->low, step, i,
                                         end, samples, texts);
        AdvanceTime(time, end - i);
        i = end;
    }
    WriterCommit(&exportWriter, (size_t)(p - start));
    return last;
}

/* One line per sample of the chunk, in batches between two looks at the
   writer. */
static void WriteLines(const CAPTURE_CHUNK *chunk, TIME_COUNTER *time, int64_t unitsPerSample,
                       const int *columns, int columnCount)
{
    const int16_t *samples[CHANNEL_COUNT];
    const char (*texts[CHANNEL_COUNT])[VALUE_ROOM];
    uint32_t n = chunk->count;
    uint32_t i = 0;
    int c;

    for (c = 0; c < columnCount; c++) {
        samples[c] = chunk->samples[columns[c]];
        texts[c] = voltsText[voltsTableOf[columns[c]]];
    }
    while (i < n && WriterError(&exportWriter) == 0) {
        uint32_t last = n - i < LINES_PER_BATCH ? n : i + LINES_PER_BATCH;
        switch (columnCount) {
        case 1: i = WriteBatch<1>(i, last, time, unitsPerSample, samples, texts); break;
        case 2: i = WriteBatch<2>(i, last, time, unitsPerSample, samples, texts); break;
        case 3: i = WriteBatch<3>(i, last, time, unitsPerSample, samples, texts); break;
        default: i = WriteBatch<4>(i, last, time, unitsPerSample, samples, texts); break;
        }
    }
}

/* The time of the first line, in intervals. Time 0 is the trigger where the
   driver reports it within the capture; otherwise (no trigger, or one
   before the capture such as with a positive delay) each sample has the
   time the driver gives it. The capture's description knows which. */
static int64_t FirstLineTime(const CAPTURE_CHUNK *chunk, const CAPTURE_DESCRIPTION *capture)
{
    if (capture->originKnown)
        return (int64_t)chunk->first - capture->origin;
    return chunk->time;
}

/* The text of a time span: exact, without trailing zeros. */
static void SpanText(int64_t units, int decimals, char *text)
{
    int length = FormatFixed(text, units, decimals);

    if (decimals > 0) {
        while (text[length - 1] == '0')
            length--;
        if (text[length - 1] == '.')
            length--;
    }
    text[length] = '\0';
}

/* While the writer waits for a slow disk, the progress is told again, so a
   cancel is answered then too and not only between chunks. */
typedef struct {
    EXPORT_PROGRESS progress;
    void *context;
    const CAPTURE_READER *reader;
    uint64_t total;
} WAITING_EXPORT;

static int TellProgressWhileWaiting(void *context)
{
    const WAITING_EXPORT *waiting = (const WAITING_EXPORT *)context;
    return waiting->progress(waiting->context, waiting->reader->read, waiting->total);
}

/* Fails with the reader's reason, or with how many of the capture's
   samples came when the driver simply stopped answering. */
static void FailRead(EXPORT_RESULT *result, const CAPTURE_READER *reader, uint64_t total)
{
    result->status = EXPORT_READ_FAILED;
    if (reader->status == READ_ENDED)
        snprintf(result->reason, sizeof(result->reason),
                 "the unit returned %llu of the %llu samples it holds",
                 (unsigned long long)reader->read, (unsigned long long)total);
    else
        lstrcpynA(result->reason, CaptureReadProblem(reader->status), sizeof(result->reason));
}

int ExportCapture(const char *path, EXPORT_PROGRESS progress, void *context,
                  EXPORT_RESULT *result)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    CSV_TIME_BASE time = CsvTimeBase(IntervalNsOf(settings));
    char temporary[PATH_CAPACITY];
    int columns[CHANNEL_COUNT];
    int columnCount = 0;
    const CAPTURE_DESCRIPTION *capture = StoredCapture();
    uint64_t total;
    CAPTURE_READER reader;
    WAITING_EXPORT waiting;
    TIME_COUNTER counter;
    int cancelled = 0;
    DWORD error;
    int channel;

    if (!ExportTargetUsable(path, result))
        return result->status;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled) {
            size_t at = strlen(result->channelNames);
            snprintf(result->channelNames + at, sizeof(result->channelNames) - at, "%s%c",
                     columnCount ? ", " : "", CHANNEL_LETTER(channel));
            result->channels |= 1u << channel;
            columns[columnCount++] = channel;
        }

    /* Without an interval no line has a time. */
    if (time.unitsPerStep == 0) {
        result->status = EXPORT_READ_FAILED;
        lstrcpynA(result->reason, CaptureReadProblem(READ_NO_TIME_BASE), sizeof(result->reason));
        return result->status;
    }
    total = columnCount ? capture->samples : 0;
    if (total == 0) {
        result->status = EXPORT_NOTHING_CAPTURED;
        lstrcpynA(result->reason, columnCount ? "the unit holds no samples of the last run"
                                              : "no channel was on in the last run",
                  sizeof(result->reason));
        return result->status;
    }
    if (!WriterOpenReplacement(&exportWriter, path, temporary)) {
        FailWithError(result, WriterError(&exportWriter));
        return result->status;
    }

    WriterSetPatience(&exportWriter, EXPORT_DISK_WAIT_MS);
    CaptureReaderOpen(&reader, 0, total, result->channels, &exportBuffers);
    if (progress != NULL) {
        waiting.progress = progress;
        waiting.context = context;
        waiting.reader = &reader;
        waiting.total = total;
        WriterSetWaitHook(&exportWriter, TellProgressWhileWaiting, &waiting);
    }
    for (channel = 0; channel < columnCount; channel++)
        ShareOrBuildVoltsTable(columns, channel, FullScaleMv(settings->ChannelSettings[columns[channel]].Range));
    WriteHeader(result->channels);

    while (WriterError(&exportWriter) == 0 && CaptureReaderNext(&reader)) {
        if (reader.chunk.first == 0)
            StartTimeCounter(&counter,
                             FirstLineTime(&reader.chunk, capture) * time.unitsPerStep,
                             &time);
        WriteLines(&reader.chunk, &counter, time.unitsPerStep, columns, columnCount);
        if (progress != NULL && !progress(context, reader.read, total)) {
            cancelled = 1;
            break;
        }
    }

    /* Kept only when every sample the unit holds is in it. */
    error = WriterCloseReplacement(&exportWriter, temporary, path,
                                   !cancelled && reader.read == total);
    if (cancelled || error == ERROR_CANCELLED) {
        result->status = EXPORT_CANCELLED;
        return result->status;
    }
    if (error != 0) {
        FailWithError(result, error);
        return result->status;
    }
    if (reader.read != total) {
        FailRead(result, &reader, total);
        return result->status;
    }
    result->samples = reader.read;
    SpanText((int64_t)reader.read * time.unitsPerStep, time.decimals, result->seconds);
    result->status = EXPORT_DONE;
    return result->status;
}

void ExportSummary(const EXPORT_RESULT *result, char *text, size_t size)
{
    switch (result->status) {
    case EXPORT_DONE:
        snprintf(text, size, "Exported %llu samples of channel%s %s (%s s) to %s",
                 (unsigned long long)result->samples, strlen(result->channelNames) > 1 ? "s" : "",
                 result->channelNames, result->seconds, result->path);
        break;
    case EXPORT_NOTHING_CAPTURED:
        snprintf(text, size, "Nothing to export: %s", result->reason);
        break;
    case EXPORT_CANCELLED:
        snprintf(text, size, "Export to %s cancelled; the file was not changed", result->path);
        break;
    default:
        snprintf(text, size, "Could not export to %s: %s", result->path, result->reason);
        break;
    }
}
