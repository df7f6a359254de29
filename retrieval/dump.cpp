#include "retrieval.h"
#include "reader.h"
#include "../app/state.h"
#include "../device/qelvix.h"
#include "../writer/writer.h"

#include <stdio.h>
#include <string.h>

/* The file is opened in binary with its CR LF line ends written out: these
   are the bytes a text stream gives on Windows, without the stream's
   newline translation running over 610 MB. */
#define DUMP_EOL "\r\n"

#define GRAPH_COLUMNS   100
#define INDEX_COLUMN    101   /* after the graph and its colon */
#define SAMPLE_COLUMN   111   /* after the index and ") " */
#define NUMBER_WIDTH    8
#define LINE_BYTES      122   /* 120 characters, CR, LF */
#define LINES_PER_CHECK 8192  /* lines between looks at the writer's errors */
#define SAMPLE_VALUES   65536 /* every 16-bit sample, indexed as unsigned */

/* Lines are formatted straight into the writer's blocks, the next block
   while the last is written. Tables stand in for a formatted print per
   line: the text of every sample value, the graph column of every sample
   value, and the 100 graph characters of every pair of columns (this
   line's and the next one's). */
static BLOCK_WRITER dumpWriter;
static char sampleText[SAMPLE_VALUES][NUMBER_WIDTH];
static unsigned char sampleColumn[SAMPLE_VALUES];
static char graphText[GRAPH_COLUMNS][GRAPH_COLUMNS][GRAPH_COLUMNS];

/* "%08i" for a 16-bit value: the sign, then zeros, in 8 columns. */
static void FormatSample(int32_t value, char *text)
{
    uint32_t magnitude = (uint32_t)(value < 0 ? -value : value);
    int first = 0;
    int k;

    if (value < 0) {
        text[0] = '-';
        first = 1;
    }
    for (k = NUMBER_WIDTH - 1; k >= first; k--) {
        text[k] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    }
}

/* The column of a sample in the bar graph, held to the 100 columns. With a
   minimum of 0 or more there is no offset, and the columns of most samples
   lie far beyond the last; they all land on it. */
static int GraphColumn(int32_t value, int32_t offset, int32_t span)
{
    int32_t column = 0;

    if (span != 0)
        column = (int32_t)(((double)(value + offset) / span) * 100.0);
    if (column <= 0)
        return 0;
    if (column >= GRAPH_COLUMNS - 1)
        return GRAPH_COLUMNS - 1;
    return column;
}

/* "|" at this sample's column p, and "_" running towards the next sample's
   column q: short of it when the graph rises, over it when it falls. */
static void FormatGraph(char *graph, int p, int q)
{
    memset(graph, ' ', GRAPH_COLUMNS);
    if (q > p)
        memset(graph + p + 1, '_', (size_t)(q - p - 1));
    else if (q < p)
        memset(graph + q, '_', (size_t)(p - q));
    graph[p] = '|';
}

/* The texts of the values and of the graphs never change; only the columns
   follow the buffer's minimum and maximum, so they alone are redone at each
   dump. */
static void BuildTables(int32_t lowval, int32_t highval)
{
    static bool textsBuilt = false;
    int32_t offset = lowval < 0 ? -lowval : 0;
    int32_t span = highval - lowval;
    int32_t value;
    int p, q;

    if (!textsBuilt) {
        for (value = -32768; value <= 32767; value++)
            FormatSample(value, sampleText[(uint16_t)value]);
        for (p = 0; p < GRAPH_COLUMNS; p++)
            for (q = 0; q < GRAPH_COLUMNS; q++)
                FormatGraph(graphText[p][q], p, q);
        textsBuilt = true;
    }
    for (value = -32768; value <= 32767; value++)
        sampleColumn[(uint16_t)value] = (unsigned char)GraphColumn(value, offset, span);
}

/* One data line: the graph, then ":%08i) %08i " with the index and the
   sample, then the line end. */
static void FormatLine(char *outputline, const char *index, int16_t sample, int16_t next)
{
    memcpy(outputline, graphText[sampleColumn[(uint16_t)sample]][sampleColumn[(uint16_t)next]],
           GRAPH_COLUMNS);
    outputline[GRAPH_COLUMNS] = ':';
    memcpy(outputline + INDEX_COLUMN, index, NUMBER_WIDTH);
    outputline[INDEX_COLUMN + NUMBER_WIDTH] = ')';
    outputline[INDEX_COLUMN + NUMBER_WIDTH + 1] = ' ';
    memcpy(outputline + SAMPLE_COLUMN, sampleText[(uint16_t)sample], NUMBER_WIDTH);
    outputline[SAMPLE_COLUMN + NUMBER_WIDTH] = ' ';
    outputline[SAMPLE_COLUMN + NUMBER_WIDTH + 1] = '\r';
    outputline[SAMPLE_COLUMN + NUMBER_WIDTH + 2] = '\n';
}

/* The line index as 8 decimal digits, counted up in place. */
static void NextIndex(char *index)
{
    int k = NUMBER_WIDTH - 1;

    while (k >= 0 && index[k] == '9')
        index[k--] = '0';
    if (k >= 0)
        index[k]++;
}

static void WriteDataLines(BLOCK_WRITER *writer)
{
    char index[NUMBER_WIDTH] = { '0', '0', '0', '0', '0', '0', '0', '1' };
    uint32_t j;

    /* Sample 0 has no line of its own. The last sample has no successor in
       the buffer, so its line draws no fill. */
    for (j = 1; j < RAW_BUFFER_SAMPLES; j++) {
        uint32_t following = j + 1 < RAW_BUFFER_SAMPLES ? j + 1 : j;

        FormatLine(WriterReserve(writer, LINE_BYTES), index, rawBufferA[j], rawBufferA[following]);
        WriterCommit(writer, LINE_BYTES);
        NextIndex(index);
        /* After a failed write the rest would only be dropped. */
        if (j % LINES_PER_CHECK == 0 && WriterError(writer) != 0)
            return;
    }
}

/* The reason goes to the status line; the retrieval before stands. */
static void NoteDumpFailure(DWORD error)
{
    char reason[STATUS_NOTE_CAPACITY / 2];

    WriterErrorText(error, reason, sizeof(reason));
    snprintf(statusNote, sizeof(statusNote), "%s not written: %s", DUMP_FILE_NAME, reason);
}

/* Channel A's buffer as the bar graph, written beside the dump under a
   name of its own and put in its place only when whole: however the
   writing ends (a full disk, or Vestrel ended part-way), the dump there is
   the last whole one, never a new head over an old tail. */
static void WriteDumpFile(void)
{
    int32_t lowval = 999999999;
    int32_t highval = -999999999;
    int32_t records = 0;
    char text[100];
    char temporary[PATH_CAPACITY];
    DWORD error;
    int32_t i;

    statusNote[0] = '\0';
    if (!WriterOpenReplacement(&dumpWriter, DUMP_FILE_NAME, temporary)) {
        /* Whatever stands under that name (a folder, a read-only file) is
           not the dump's to replace. */
        NoteDumpFailure(WriterError(&dumpWriter));
        return;
    }
    WriterSetPatience(&dumpWriter, DUMP_DISK_WAIT_MS);
    WriterPutText(&dumpWriter, "hello trace file 070312_2 !!" DUMP_EOL);

    for (i = 0; i < RAW_BUFFER_SAMPLES; i++) {
        if (rawBufferA[i] > highval)
            highval = rawBufferA[i];
        if (rawBufferA[i] < lowval)
            lowval = rawBufferA[i];
        records++;
    }
    snprintf(text, sizeof(text), "big_graph:i:retreive_data close file  records read:%i " DUMP_EOL,
             (int)records);
    WriterPutText(&dumpWriter, text);
    snprintf(text, sizeof(text), "big_graph:i:Retreive_data lowval:%8i, highval:%8i " DUMP_EOL,
             (int)lowval, (int)highval);
    WriterPutText(&dumpWriter, text);
    /* The summary goes to the disk before the long write begins. */
    WriterHandOver(&dumpWriter);

    BuildTables(lowval, highval);
    WriteDataLines(&dumpWriter);
    WriterPutText(&dumpWriter, "goodbye trace file 070312_2 !!" DUMP_EOL);
    error = WriterCloseReplacement(&dumpWriter, temporary, DUMP_FILE_NAME, 1);
    if (error != 0)
        NoteDumpFailure(error);
}

void DumpUnaggregated(void)
{
    /* The run's own settings: a dialog accepted during the run has already
       changed the record by the time its Stop dumps it. */
    const ACQUISITION_SETTINGS *settings = CaptureSettings();
    double ClientAreaStartTime = TriggerOffsetNs(settings);
    int16_t overflowFlags = 0;
    int32_t triggerIndex = 0;
    int16_t triggerFlag = 0;
    uint32_t wanted = settings->SampleSettings.NoOfSample;

    /* The raw buffers end at 5,000,000 samples. */
    if (wanted > RAW_BUFFER_SAMPLES)
        wanted = RAW_BUFFER_SAMPLES;
    rawCount = RequestRawSamples(&ClientAreaStartTime, rawBufferA, rawBufferB, NULL, NULL,
                                 &overflowFlags, &triggerIndex, &triggerFlag, wanted);
    if (rawCount > wanted)
        rawCount = wanted;
    /* Slots past this run's samples would still hold an older, longer
       run's: they read as 0, as before any run. A driver that gave nothing
       at all leaves the buffers as they were, so the file written from them
       is the last dump again, not zeros in its place. */
    if (rawCount != 0) {
        rawCountShown = true;
        memset(rawBufferA + rawCount, 0, (RAW_BUFFER_SAMPLES - rawCount) * sizeof(rawBufferA[0]));
        memset(rawBufferB + rawCount, 0, (RAW_BUFFER_SAMPLES - rawCount) * sizeof(rawBufferB[0]));
    }

    WriteDumpFile();
}

int DumpFromCommandLine(const CONSOLE *console)
{
    DumpUnaggregated();
    if (statusNote[0] == '\0')
        return EXIT_EXPORTED;
    ConsoleProblem(console->err, statusNote);
    return EXIT_FILE_NOT_WRITABLE;
}
