#include "reader.h"
#include "../device/qelvix.h"

#include <math.h>
#include <string.h>

int64_t CaptureIndexOfTime(double time, double firstTime, double interval)
{
    return llround((time - firstTime) / interval);
}

uint32_t RequestRawSamples(double *startTime, int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                           int16_t *overflow, int32_t *triggerIndex, int16_t *triggerFlag,
                           uint32_t wanted)
{
    const double asked = *startTime;
    uint32_t n = qelvix_get_streaming_values_no_aggregation(unitHandle, startTime, a, b, c, d,
                                                            overflow, triggerIndex, triggerFlag,
                                                            wanted);
    int again;

    for (again = 0; n == 0 && wanted != 0 && unitHandle != 0 && again < RAW_RETRIES; again++) {
        Sleep(RAW_RETRY_MS);
        /* The same question: a driver may have written back a start. */
        *startTime = asked;
        n = qelvix_get_streaming_values_no_aggregation(unitHandle, startTime, a, b, c, d, overflow,
                                                        triggerIndex, triggerFlag, wanted);
    }
    return n;
}

void CaptureReaderOpen(CAPTURE_READER *reader, uint64_t first, uint64_t count, unsigned channels,
                       CAPTURE_BUFFERS *buffers)
{
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    uint64_t limit = settings->SampleSettings.NoOfSample;

    memset(reader, 0, sizeof(*reader));
    reader->buffers = buffers;
    reader->channels = channels;
    reader->interval = IntervalNsOf(settings);
    if (first > limit)
        first = limit;
    reader->chunk.first = first;
    reader->end = count < limit - first ? first + count : limit;
    reader->status = reader->interval > 0.0 ? READ_GOING : READ_NO_TIME_BASE;
}

/* One request from `time`: the samples the driver wrote, and where its
   answer starts in reader->next's place. */
static uint32_t Request(CAPTURE_READER *reader, double *time, uint32_t wanted, int16_t *overflow)
{
    int16_t *arrays[CHANNEL_COUNT];
    int32_t triggerIndex = 0;
    int16_t triggerFlag = 0;
    uint32_t n;
    int channel;

    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        arrays[channel] = channel < 2 || (reader->channels & (1u << channel))
                        ? reader->buffers->samples[channel] : NULL;
    n = RequestRawSamples(time, arrays[0], arrays[1], arrays[2], arrays[3], overflow,
                          &triggerIndex, &triggerFlag, wanted);
    return n > wanted ? wanted : n;
}

/* The capture's first sample, as the dump asks for it: at the trigger
   offset. Its time as written back places every later answer. When the
   stretch begins there, the answer is the first chunk's too. */
static uint32_t Locate(CAPTURE_READER *reader, uint32_t wanted, int16_t *overflow)
{
    double time = TriggerOffsetNs(CaptureSettings());
    uint32_t n = Request(reader, &time, reader->chunk.first == 0 ? wanted : 1, overflow);

    if (n == 0)
        return 0;
    reader->firstTime = isfinite(time) ? time : TriggerOffsetNs(CaptureSettings());
    reader->located = 1;
    reader->next = reader->firstTime + (double)reader->chunk.first * reader->interval;
    return reader->chunk.first == 0 ? n : 0;
}

/* Any sample at either end of the converter's range. */
static int AtFullScale(const int16_t *samples, uint32_t count)
{
    uint32_t i;

    for (i = 0; i < count; i++)
        if (samples[i] >= 32767 || samples[i] <= -32767)
            return 1;
    return 0;
}

int CaptureReaderNext(CAPTURE_READER *reader)
{
    CAPTURE_CHUNK *chunk = &reader->chunk;
    uint64_t position = chunk->first + chunk->count;
    uint64_t left;
    uint32_t wanted, n;
    double asked, time;
    int64_t from;
    uint64_t skip;
    int channel;

    if (reader->status != READ_GOING)
        return 0;
    if (position >= reader->end) {
        reader->status = READ_COMPLETE;
        return 0;
    }
    left = reader->end - position;
    wanted = left < READER_CHUNK_SAMPLES ? (uint32_t)left : READER_CHUNK_SAMPLES;
    chunk->overflow = 0;

    if (!reader->located) {
        n = Locate(reader, wanted, &chunk->overflow);
        time = reader->firstTime;
        if (n == 0 && reader->located) {
            /* Only found where the capture begins; now the stretch itself. */
            time = reader->next;
            n = Request(reader, &time, wanted, &chunk->overflow);
        }
    } else {
        time = reader->next;
        n = Request(reader, &time, wanted, &chunk->overflow);
    }
    if (n == 0) {
        reader->status = READ_ENDED;
        return 0;
    }
    /* The driver may answer from further back than asked, and says where. */
    asked = reader->next;
    if (!isfinite(time))
        time = asked;
    from = CaptureIndexOfTime(time, reader->firstTime, reader->interval);
    if (from > (int64_t)position) {
        reader->status = READ_GAP;
        return 0;
    }
    skip = position - (uint64_t)from;
    /* An answer from further back may end before the samples still wanted:
       ask once more from where it began, for as many as reach them. */
    if (skip >= n && skip < READER_CHUNK_SAMPLES) {
        uint64_t reach = skip + (left < READER_CHUNK_SAMPLES ? left : READER_CHUNK_SAMPLES);
        uint32_t more = reach < READER_CHUNK_SAMPLES ? (uint32_t)reach : READER_CHUNK_SAMPLES;
        if (more > n) {
            double again = time;
            uint32_t m = Request(reader, &again, more, &chunk->overflow);
            if (m > 0 && isfinite(again) && again == time)
                n = m;
        }
    }
    if (skip >= n) {
        reader->status = READ_NO_PROGRESS;
        return 0;
    }

    n -= (uint32_t)skip;
    if (n > left)
        n = (uint32_t)left;
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        chunk->samples[channel] = reader->channels & (1u << channel)
                                ? reader->buffers->samples[channel] + skip : NULL;
    /* The flags are the whole answer's: over samples skipped before the
       stretch too. A clipped sample reads full scale, so a flag whose
       channel has none among the samples handed over came from those. */
    if (skip != 0)
        for (channel = 0; channel < CHANNEL_COUNT; channel++)
            if ((chunk->overflow & (1 << channel))
                && (chunk->samples[channel] == NULL || !AtFullScale(chunk->samples[channel], n)))
                chunk->overflow &= (int16_t)~(1 << channel);
    chunk->first = position;
    chunk->count = n;
    /* Cut down to whole intervals, as the unit cuts the delay's share; a
       millionth below one counts as it, for a sum in floating point. */
    chunk->time = (int64_t)floor(time / reader->interval + 1e-6) + (int64_t)skip;
    reader->read += n;
    reader->next = time + (double)(skip + n) * reader->interval;
    return 1;
}

const char *CaptureReadProblem(int status)
{
    switch (status) {
    case READ_ENDED:        return "the unit returned fewer samples than it holds";
    case READ_NO_PROGRESS:  return "the unit kept answering without new samples";
    case READ_GAP:          return "the unit's answer skipped samples";
    case READ_NO_TIME_BASE: return "the sample interval is 0, so no sample has a time";
    default:                return "";
    }
}
