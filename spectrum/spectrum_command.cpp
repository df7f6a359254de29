/* --spectrum FILE: the whole capture's spectrum as CSV, a line per bin,
   and its figures as the lines of --measure's table. */
#include "spectrum.h"
#include "../writer/writer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int ParseSpectrumSegment(const char *text, uint32_t *segment, char *problem, size_t size)
{
    char *end = NULL;
    unsigned long value = strtoul(text, &end, 10);

    // strtoul alone skips leading blanks and accepts a sign, so "-1" would come back as a huge
    // value; the test on the first character refuses both. *end must be the terminator, which
    // refuses "1024k". The upper limit is tested before the cast to uint32_t, so a number too wide
    // for that type can't be cut down to one that looks valid.
    if (end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9'
        && value <= SPECTRUM_MAX_SEGMENT && SpectrumSegmentValid((uint32_t)value)) {
        *segment = (uint32_t)value;
        return 1;
    }
    // The caller's segment keeps its old value on this path; only the message and the 0 tell of
    // the refusal.
    snprintf(problem, size, "--fft-size takes a power of two from %d to %d, not \"%s\"",
             SPECTRUM_MIN_SEGMENT, SPECTRUM_MAX_SEGMENT, text);
    return 0;
}

// strcmp makes the match exact, so a name in other capitals or with a blank after it is refused.
// The index of the matching name is itself the window's number.
int ParseSpectrumWindow(const char *text, int *window, char *problem, size_t size)
{
    int w;

    for (w = 0; w < SPECTRUM_WINDOW_COUNT; w++)
        if (strcmp(text, spectrumWindowName[w]) == 0) {
            *window = w;
            return 1;
        }
    snprintf(problem, size, "--fft-window takes hann, flattop, blackmanharris or rect, not \"%s\"",
             text);
    return 0;
}

/* The figures of every channel as CSV lines; what a figure lacks, and
   why, into problem. */
static void FiguresCsv(const SPECTRUM_RESULT *result, int header, char *text, size_t size,
                       char *problem, size_t problemSize)
{
    // snprintf returns the length it wanted to write, so used can pass size when the table is cut.
    // The test used < size then ends the lines before size - used could wrap round to a huge room.
    size_t used = header ? (size_t)snprintf(text, size, "Channel,Measure,Value,Unit\n") : 0;
    // The reasons are appended to what problem already holds, so it must be a terminated string on
    // entry.
    size_t said = strlen(problem);
    int channel, f;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const SPECTRUM_FIGURES *figures = &result->figures[channel];
        if (!(result->channels & (1u << channel)))
            continue;
        for (f = 0; f < FIGURE_COUNT && used < size; f++) {
            char value[64];
            // A figure that is not present still gets its line, with nothing between the commas:
            // ",SNR,,dB" after the channel's letter. The two THD lines differ only in their unit,
            // dB or %.
            FormatFigure(value, sizeof(value), f, figures->value[f], figures->present[f]);
            used += (size_t)snprintf(text + used, size - used, "%c,%s,%s,%s\n",
                                     CHANNEL_LETTER(channel), figureName[f], value, figureUnit[f]);
        }
        if (figures->reason[0] != '\0' && said < problemSize) {
            said += (size_t)snprintf(problem + said, problemSize - said, "%schannel %c: %s",
                                     said ? "; " : "", CHANNEL_LETTER(channel), figures->reason);
        }
    }
}

static BLOCK_WRITER spectrumWriter;

/* One line per bin: its frequency, then each channel's level. */
static DWORD WriteSpectrum(const SPECTRUM_RESULT *result, const char *path)
{
    char temporary[PATH_CAPACITY + 32];
    // Room for the frequency and the line end, then 24 characters a channel. "%.12g" takes at most
    // 19 characters, whatever the value.
    char line[32 + 24 * CHANNEL_COUNT];
    uint32_t k;
    int channel;

    if (!WriterOpenReplacement(&spectrumWriter, path, temporary))
        return WriterError(&spectrumWriter);
    WriterPutText(&spectrumWriter, "Frequency (Hz)");
    for (channel = 0; channel < CHANNEL_COUNT; channel++)
        if (result->channels & (1u << channel)) {
            snprintf(line, sizeof(line), ",%c (dBV)", CHANNEL_LETTER(channel));
            WriterPutText(&spectrumWriter, line);
        }
    WriterPutText(&spectrumWriter, "\r\n");
    // The first write error ends the loop, since further lines would be lost anyway; the close
    // below is still reached, and its result is what the caller gets.
    for (k = 0; k < result->bins && WriterError(&spectrumWriter) == 0; k++) {
        int used = snprintf(line, sizeof(line), "%.12g", (double)k * result->binHz);
        for (channel = 0; channel < CHANNEL_COUNT; channel++)
            if (result->channels & (1u << channel))
                used += snprintf(line + used, sizeof(line) - (size_t)used, ",%.4f",
                                 SpectrumBinDbv(result, channel, k));
        snprintf(line + used, sizeof(line) - (size_t)used, "\r\n");
        WriterPutText(&spectrumWriter, line);
    }
    return WriterCloseReplacement(&spectrumWriter, temporary, path, 1);
}

int SpectrumToFile(const char *path, uint32_t segment, int window, int header, char *table,
                   size_t tableSize, char *problem, size_t problemSize)
{
    const CAPTURE_DESCRIPTION *capture = StoredCapture();
    static SPECTRUM_RESULT result;
    DWORD error;

    // Both texts are emptied before anything can fail: the early returns leave an empty table for
    // the caller to print, and FiguresCsv appends to problem.
    table[0] = '\0';
    problem[0] = '\0';
    if (SpectrumOfStretch(capture, 0, capture->samples, segment, window, &result) != SPECTRUM_DONE) {
        snprintf(problem, problemSize, "%s: %s",
                 result.status == SPECTRUM_NOTHING ? "No spectrum" : "Could not read the capture",
                 result.reason);
        return result.status;
    }
    // The file comes before the figures, so a spectrum that could not be written leaves no table
    // either.
    error = WriteSpectrum(&result, path);
    if (error != 0) {
        char text[256];
        WriterErrorText(error, text, sizeof(text));
        snprintf(problem, problemSize, "Could not write the spectrum to %s: %s", path, text);
        return SPECTRUM_FILE_FAILED;
    }
    FiguresCsv(&result, header, table, tableSize, problem, problemSize);
    return SPECTRUM_DONE;
}

int SpectrumFromCommandLine(const CONSOLE *console, const char *path, uint32_t segment,
                            int window, int header)
{
    static char table[4096];
    char problem[PATH_CAPACITY + 600];
    int status = SpectrumToFile(path, segment, window, header, table, sizeof(table), problem,
                                sizeof(problem));

    // After a failure the table is empty, so this prints no figures. The exit code below follows
    // the status alone, not whether problem holds text.
    ConsolePrint(console->out, table);
    if (problem[0] != '\0')
        ConsoleProblem(console->err, problem);
    switch (status) {
    case SPECTRUM_DONE:    return EXIT_EXPORTED;
    case SPECTRUM_NOTHING: return EXIT_NOTHING_CAPTURED;
    case SPECTRUM_READ_FAILED: return EXIT_READ_FAILED;
    default:               return EXIT_FILE_NOT_WRITABLE;
    }
}
