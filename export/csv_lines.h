/* The lines of the export's CSV file, formatted straight into the writer's
   blocks: the header, then a line per sample of each chunk of the capture.
   Each column's text (its comma and the volts) is looked up by the
   sample's count in the table of its range; the time is counted on from
   line to line. */
#ifndef VESTREL_EXPORT_CSV_LINES_H
#define VESTREL_EXPORT_CSV_LINES_H

#include "../numbers/numbers.h"
#include "../retrieval/reader.h"
#include "../writer/writer.h"

typedef struct {
    int columns[CHANNEL_COUNT];            /* the channel of each column */
    int columnCount;
    CSV_VOLTS_TEXTS texts[CHANNEL_COUNT];  /* each column's table */
    CSV_TIME_BASE base;
    CSV_TIME_COUNTER time;                 /* the next line's */
} CSV_LINES;

/* "Time (s)" and a column per channel in `channels` (bit n: channel n). */
void PutCsvHeader(BLOCK_WRITER *writer, unsigned channels);
/* One line per sample of the chunk, in batches between two looks at the
   writer's error. */
void PutCsvLines(BLOCK_WRITER *writer, CSV_LINES *lines, const CAPTURE_CHUNK *chunk);

#endif
