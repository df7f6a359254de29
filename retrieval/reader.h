/* The one way into the unit's stored capture for a stretch of raw samples:
   the export reads through it, and so does anything else that needs every
   sample of a stretch. Its callers know samples and their times; the reader
   knows the driver's contract: an answer may be short, the driver writes
   back where its answer really starts, the arrays for A and B must be real
   (C and D may be null), and a driver may stop bringing anything new.

   The chunks live in buffers the reader's owner hands it, valid until the
   next CaptureReaderNext; each owner has its own. */
#ifndef VESTREL_READER_H
#define VESTREL_READER_H

#include <stdint.h>
#include "../app/state.h"

/* Samples per channel asked for at a time. */
#define READER_CHUNK_SAMPLES 65536

enum {
    READ_GOING = 0,      /* chunks may follow */
    READ_COMPLETE,       /* every sample asked for was read */
    READ_ENDED,          /* the driver returned nothing before the stretch's end */
    READ_NO_PROGRESS,    /* the driver answered, but with nothing new */
    READ_GAP,            /* the driver's answer began past the samples still wanted */
    READ_NO_TIME_BASE    /* a sample interval of 0: no time finds a sample */
};

/* Room for one chunk of every channel (A and B get a real array whether
   asked for or not, and a driver may answer from further back). */
typedef struct {
    int16_t samples[CHANNEL_COUNT][READER_CHUNK_SAMPLES];
} CAPTURE_BUFFERS;

typedef struct {
    /* The samples of each channel asked for; NULL for the others. */
    const int16_t *samples[CHANNEL_COUNT];
    uint32_t count;
    uint64_t first;       /* index within the capture of the first sample */
    int64_t time;         /* its time, whole intervals from the trigger as the
                             unit states it (from the capture's first sample
                             without a trigger) */
    int16_t overflow;     /* the driver's overflow flags for this answer */
} CAPTURE_CHUNK;

typedef struct {
    CAPTURE_CHUNK chunk;
    int status;
    uint64_t read;        /* samples handed over so far */
    /* the reader's own */
    CAPTURE_BUFFERS *buffers;
    unsigned channels;
    uint64_t end;         /* capture index after the last sample wanted */
    double interval;      /* ns */
    double next;          /* the time to ask for next, in the driver's terms */
    double firstTime;     /* the time the driver gave the capture's first sample */
    int located;          /* firstTime is known */
} CAPTURE_READER;

/* A driver may have nothing ready yet for a request without aggregation
   (just after the stop, most often): an empty answer is asked again, up
   to RAW_RETRIES more times, RAW_RETRY_MS apart, before it counts. Every
   such request goes through RequestRawSamples, so the export, the
   measures and the dump wait alike. Nothing asked for, or no unit open,
   is not waited for. */
#define RAW_RETRIES  10
#define RAW_RETRY_MS 10
uint32_t RequestRawSamples(double *startTime, int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                           int16_t *overflow, int32_t *triggerIndex, int16_t *triggerFlag,
                           uint32_t wanted);

/* Samples [first, first + count) of the last run's capture, for the
   channels in the mask (bit n: channel n), into the caller's buffers. The
   stretch is cut at the run's "No. of Samples", which the reader never
   asks past. */
void CaptureReaderOpen(CAPTURE_READER *reader, uint64_t first, uint64_t count, unsigned channels,
                       CAPTURE_BUFFERS *buffers);

/* 1 with the next chunk in reader->chunk; 0 when the read has ended, with
   the reason in reader->status. */
int CaptureReaderNext(CAPTURE_READER *reader);

/* The whole intervals from the capture's first sample, at firstTime, to
   the time a driver wrote back; times it gives are whole intervals apart. */
int64_t CaptureIndexOfTime(double time, double firstTime, double interval);

/* Why a read ended short, for a message: "the unit returned nothing more". */
const char *CaptureReadProblem(int status);

#endif
