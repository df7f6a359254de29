#include "export.h"
#include "../app/state.h"
#include "../device/qelvix.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../writer/writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#define EXPORT_EOL   "\r\n"
#define COUNT_VALUES 65536          /* every 16-bit sample, indexed as unsigned */
#define VALUE_ROOM   16             /* a volts text, copied whole: "-0.0100003" and room */
#define TIME_ROOM    24             /* "-" and 19 digits, ".", and room */
#define LINE_ROOM    (TIME_ROOM + CHANNEL_COUNT * (1 + VALUE_ROOM) + 2)
#define RANGE_COUNT  ((int)(sizeof(voltageRange) / sizeof(voltageRange[0])))

static const char channelLetter[CHANNEL_COUNT] = { 'A', 'B', 'C', 'D' };

/* The lines are formatted straight into the writer's blocks, the next block
   while the last is written. Each channel's volts are looked up by the
   sample's count in a table made for its range at each export. */
static BLOCK_WRITER exportWriter;
static int16_t chunk[CHANNEL_COUNT][EXPORT_CHUNK_SAMPLES];
static char voltsText[CHANNEL_COUNT][COUNT_VALUES][VALUE_ROOM];
static unsigned char voltsLength[CHANNEL_COUNT][COUNT_VALUES];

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

/* Times are whole sample intervals: printed as whole units of 10^-decimals
   seconds, as many decimals as the interval needs, so they are exact. */
typedef struct {
    int64_t unitsPerSample;
    int decimals;
} TIME_BASE;

static TIME_BASE TimeBaseOf(const ACQUISITION_SETTINGS *settings)
{
    /* Exact: an interval of up to 2^32 - 1 seconds is a whole number of ns
       well inside a double's 53 bits. */
    uint64_t ns = (uint64_t)IntervalNsOf(settings);
    TIME_BASE base;

    base.decimals = 9;
    while (base.decimals > 0 && ns != 0 && ns % 10 == 0) {
        ns /= 10;
        base.decimals--;
    }
    base.unitsPerSample = (int64_t)ns;
    return base;
}

/* Full scale of a range code in mV; a code outside the list (hand-edited
   settings) takes the nearest end of it. */
static int64_t FullScaleMv(int32_t range)
{
    if (range < 0)
        range = 0;
    else if (range >= RANGE_COUNT)
        range = RANGE_COUNT - 1;
    return (int64_t)voltageRange[range];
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
    int32_t count;

    /* mV to the last decimal's units: decimals is 4 to 7 for the ranges in
       the list. */
    for (k = 3; k < decimals; k++)
        scale *= 10;
    for (count = -32768; count <= 32767; count++) {
        int64_t product = (int64_t)count * scale;
        int64_t units = product >= 0 ? (product + 16383) / 32767 : -((-product + 16383) / 32767);
        char *text = voltsText[channel][(uint16_t)count];
        voltsLength[channel][(uint16_t)count] =
            (unsigned char)FormatFixed(text, units, decimals);
    }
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
    if (error != 0 && error != ERROR_FILE_NOT_FOUND) {
        FailWithError(result, error);
        return 0;
    }
    return 1;
}

/* A new, empty temporary file in the target's folder, so that the final
   rename stays on one volume. */
static int MakeTemporary(const char *path, char *temporary, EXPORT_RESULT *result)
{
    char full[MAX_PATH];
    char *name = NULL;
    DWORD length = GetFullPathNameA(path, sizeof(full), full, &name);

    if (length == 0 || length >= sizeof(full)) {
        FailWithError(result, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (name == NULL || *name == '\0') {
        Fail(result, "The name has no file part");
        return 0;
    }
    *name = '\0';
    if (GetTempFileNameA(full, "vst", 0, temporary) == 0) {
        FailWithError(result, GetLastError());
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
            column[1] = channelLetter[channel];
            WriterPutText(&exportWriter, column);
        }
    WriterPutText(&exportWriter, EXPORT_EOL);
}

/* One line per sample: the time, then the volts of each column. */
static void WriteLines(uint32_t n, int64_t *units, int64_t unitsPerSample, int decimals,
                       const int *columns, int columnCount)
{
    uint32_t i;
    int c;

    for (i = 0; i < n; i++) {
        char *line = WriterReserve(&exportWriter, LINE_ROOM);
        char *p = line + FormatFixed(line, *units, decimals);

        for (c = 0; c < columnCount; c++) {
            uint16_t value = (uint16_t)chunk[columns[c]][i];
            *p++ = ',';
            memcpy(p, voltsText[columns[c]][value], VALUE_ROOM);
            p += voltsLength[columns[c]][value];
        }
        p[0] = '\r';
        p[1] = '\n';
        WriterCommit(&exportWriter, (size_t)(p + 2 - line));
        *units += unitsPerSample;
    }
}

/* The sample at time 0: the trigger, where the driver reports it within
   the capture. Otherwise (no trigger, or one before the capture such as
   with a positive delay) the driver's own time of the capture's first
   sample: the trigger offset every request adds, 0 without a trigger. */
static int64_t ZeroSample(const ACQUISITION_SETTINGS *settings, uint64_t total)
{
    uint64_t trigger;

    if (CaptureTriggerIndex(total, &trigger))
        return (int64_t)trigger;
    return -(int64_t)llround(TriggerOffsetNs(settings) / IntervalNsOf(settings));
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

int ExportCapture(const char *path, EXPORT_PROGRESS progress, void *context,
                  EXPORT_RESULT *result)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double interval = IntervalNsOf(settings);
    double origin = TriggerOffsetNs(settings);
    TIME_BASE time = TimeBaseOf(settings);
    char temporary[MAX_PATH];
    int16_t *buffers[CHANNEL_COUNT] = { NULL, NULL, NULL, NULL };
    int columns[CHANNEL_COUNT];
    int columnCount = 0;
    uint64_t total;
    uint64_t done = 0;
    int64_t units;
    int cancelled = 0;
    DWORD error;
    int channel;

    if (!ExportTargetUsable(path, result))
        return result->status;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled) {
            size_t at = strlen(result->channelNames);
            snprintf(result->channelNames + at, sizeof(result->channelNames) - at, "%s%c",
                     columnCount ? ", " : "", channelLetter[channel]);
            result->channels |= 1u << channel;
            columns[columnCount++] = channel;
            buffers[channel] = chunk[channel];
        }

    total = columnCount ? CaptureSampleCount() : 0;
    if (total == 0) {
        result->status = EXPORT_NOTHING_CAPTURED;
        lstrcpynA(result->reason, columnCount ? "the unit holds no samples of the last run"
                                              : "no channel was on in the last run",
                  sizeof(result->reason));
        return result->status;
    }
    if (!MakeTemporary(path, temporary, result))
        return result->status;
    if (!WriterOpen(&exportWriter, temporary)) {
        FailWithError(result, WriterError(&exportWriter));
        DeleteFileA(temporary);
        return result->status;
    }

    for (channel = 0; channel < columnCount; channel++)
        BuildVoltsTable(columns[channel], FullScaleMv(settings->ChannelSettings[columns[channel]].Range));
    WriteHeader(result->channels);
    units = -ZeroSample(settings, total) * time.unitsPerSample;

    while (done < total && WriterError(&exportWriter) == 0) {
        uint64_t left = total - done;
        uint32_t wanted = left < EXPORT_CHUNK_SAMPLES ? (uint32_t)left : EXPORT_CHUNK_SAMPLES;
        double start = origin + (double)done * interval;
        int16_t overflowFlags = 0;
        int32_t triggerIndex = 0;
        int16_t triggerFlag = 0;
        uint32_t n = qelvix_get_streaming_values_no_aggregation(unitHandle, &start,
                                                                buffers[0], buffers[1],
                                                                buffers[2], buffers[3],
                                                                &overflowFlags, &triggerIndex,
                                                                &triggerFlag, wanted);
        if (n > wanted)
            n = wanted;
        if (n == 0)
            break;
        WriteLines(n, &units, time.unitsPerSample, time.decimals, columns, columnCount);
        done += n;
        if (progress != NULL && !progress(context, done, total)) {
            cancelled = 1;
            break;
        }
    }

    error = WriterClose(&exportWriter);
    if (cancelled) {
        DeleteFileA(temporary);
        result->status = EXPORT_CANCELLED;
        return result->status;
    }
    if (error == 0 && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (error != 0) {
        DeleteFileA(temporary);
        FailWithError(result, error);
        return result->status;
    }
    result->samples = done;
    SpanText((int64_t)done * time.unitsPerSample, time.decimals, result->seconds);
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
