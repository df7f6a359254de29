#include "csv_lines.h"

#define EXPORT_EOL      "\r\n"
#define LINE_ROOM       (1 + CSV_TIME_TEXT + CHANNEL_COUNT * CSV_VALUE_ROOM + 2)
#define LINES_PER_BATCH 1024        /* lines formatted between two looks at the writer */

void PutCsvHeader(BLOCK_WRITER *writer, unsigned channels)
{
    int channel;

    WriterPutText(writer, "Time (s)");
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (channels & (1u << channel)) {
            char column[8] = ",A (V)";
            column[1] = CHANNEL_LETTER(channel);
            WriterPutText(writer, column);
        }
    WriterPutText(writer, EXPORT_EOL);
}

/* The columns of one line and its end. Made for each number of columns,
   so the column loop unrolls. */
template <int COLUMNS>
static inline char *PutColumns(char *p, const int16_t *const *samples,
                               const CSV_VOLTS_TEXTS *texts, uint32_t i)
{
    int c;

    for (c = 0; c < COLUMNS; c++)
        p = CsvPutVolts(p, texts[c], samples[c][i]);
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
                       const CSV_VOLTS_TEXTS *texts)
{
    const int16_t *columnSamples[COLUMNS];
    CSV_VOLTS_TEXTS columnTexts[COLUMNS];
    CSV_LAST_DECIMALS lastDecimals = CsvLastDecimals();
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
static char *FormatSlow(char *p, CSV_TIME_COUNTER *time, int64_t unitsPerSample, uint32_t first,
                        uint32_t last, const int16_t *const *samples, const CSV_VOLTS_TEXTS *texts)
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
static uint32_t WriteBatch(BLOCK_WRITER *writer, uint32_t first, uint32_t last,
                           CSV_TIME_COUNTER *time, int64_t unitsPerSample,
                           const int16_t *const *samples, const CSV_VOLTS_TEXTS *texts)
{
    char *start = WriterReserve(writer, (size_t)(last - first) * LINE_ROOM);
    char *p = start;
    uint32_t i = first;

    if (!time->fast)
        p = FormatSlow<COLUMNS>(p, time, unitsPerSample, first, last, samples, texts);
    while (time->fast && i < last) {
        uint32_t run = CsvTimeRunLength(time);
        uint32_t end = last - i < run ? last : i + run;
        int32_t step = time->negative ? -(int32_t)time->step : (int32_t)time->step;

        if (time->prefixLength <= 16)
            p = FormatRun<COLUMNS, false>(p, time->prefix, time->prefixLength, time->low, step, i,
                                          end, samples, texts);
        else
            p = FormatRun<COLUMNS, true>(p, time->prefix, time->prefixLength, time->low, step, i,
                                         end, samples, texts);
        CsvTimeAdvance(time, end - i);
        i = end;
    }
    WriterCommit(writer, (size_t)(p - start));
    return last;
}

void PutCsvLines(BLOCK_WRITER *writer, CSV_LINES *lines, const CAPTURE_CHUNK *chunk)
{
    const int16_t *samples[CHANNEL_COUNT];
    CSV_TIME_COUNTER *time = &lines->time;
    int64_t unitsPerSample = lines->base.unitsPerStep;
    uint32_t n = chunk->count;
    uint32_t i = 0;
    int c;

    for (c = 0; c < lines->columnCount; c++)
        samples[c] = chunk->samples[lines->columns[c]];
    while (i < n && WriterError(writer) == 0) {
        uint32_t last = n - i < LINES_PER_BATCH ? n : i + LINES_PER_BATCH;
        switch (lines->columnCount) {
        case 1: i = WriteBatch<1>(writer, i, last, time, unitsPerSample, samples, lines->texts); break;
        case 2: i = WriteBatch<2>(writer, i, last, time, unitsPerSample, samples, lines->texts); break;
        case 3: i = WriteBatch<3>(writer, i, last, time, unitsPerSample, samples, lines->texts); break;
        default: i = WriteBatch<4>(writer, i, last, time, unitsPerSample, samples, lines->texts); break;
        }
    }
}
