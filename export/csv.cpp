#include "export.h"
#include "csv_lines.h"
#include "../app/state.h"
#include "../device/qelvix.h"
#include "../device/streaming.h"
#include "../numbers/numbers.h"
#include "../retrieval/retrieval.h"
#include "../retrieval/reader.h"
#include "../writer/target.h"
#include "../writer/writer.h"

#include <stdio.h>
#include <string.h>

/* The export's own writer, chunks of the capture and volt tables; the
   tables are kept from one export to the next while the ranges stay. */
static BLOCK_WRITER exportWriter;
static CAPTURE_BUFFERS exportBuffers;
static VOLTS_TEXTS exportVolts;

static void FailWithError(EXPORT_RESULT *result, DWORD error)
{
    result->status = EXPORT_FILE_FAILED;
    WriterErrorText(error, result->reason, sizeof(result->reason));
}

int ExportTargetUsable(const char *path, EXPORT_RESULT *result)
{
    memset(result, 0, sizeof(*result));
    lstrcpynA(result->path, path, sizeof(result->path));
    if (!WriterTargetUsable(path, result->reason, sizeof(result->reason))) {
        result->status = EXPORT_FILE_FAILED;
        return 0;
    }
    return 1;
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
    char temporary[PATH_CAPACITY];
    const CAPTURE_DESCRIPTION *capture = StoredCapture();
    uint64_t total;
    CAPTURE_READER reader;
    WAITING_EXPORT waiting;
    CSV_LINES lines;
    int cancelled = 0;
    DWORD error;
    int channel;

    if (!ExportTargetUsable(path, result))
        return result->status;
    lines.base = CsvTimeBase(IntervalNsOf(settings));
    lines.columnCount = 0;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (settings->ChannelSettings[channel].Enabled) {
            size_t at = strlen(result->channelNames);
            snprintf(result->channelNames + at, sizeof(result->channelNames) - at, "%s%c",
                     lines.columnCount ? ", " : "", CHANNEL_LETTER(channel));
            result->channels |= 1u << channel;
            lines.columns[lines.columnCount++] = channel;
        }

    /* Without an interval no line has a time. */
    if (lines.base.unitsPerStep == 0) {
        result->status = EXPORT_READ_FAILED;
        lstrcpynA(result->reason, CaptureReadProblem(READ_NO_TIME_BASE), sizeof(result->reason));
        return result->status;
    }
    total = lines.columnCount ? capture->samples : 0;
    if (total == 0) {
        result->status = EXPORT_NOTHING_CAPTURED;
        lstrcpynA(result->reason, lines.columnCount ? "the unit holds no samples of the last run"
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
    for (channel = 0; channel < lines.columnCount; channel++)
        lines.texts[channel] = CsvVoltsTexts(
            &exportVolts, lines.columns, channel,
            (int64_t)RangeFullScale(settings->ChannelSettings[lines.columns[channel]].Range));
    PutCsvHeader(&exportWriter, result->channels);

    while (WriterError(&exportWriter) == 0 && CaptureReaderNext(&reader)) {
        if (reader.chunk.first == 0)
            CsvTimeStart(&lines.time,
                         FirstLineTime(&reader.chunk, capture) * lines.base.unitsPerStep,
                         &lines.base);
        PutCsvLines(&exportWriter, &lines, &reader.chunk);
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
    FormatFixedTrimmed(result->seconds, (int64_t)reader.read * lines.base.unitsPerStep,
                       lines.base.decimals);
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
