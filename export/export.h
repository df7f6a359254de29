/* Export of the run: every enabled channel of the unit's stored capture as
   a CSV file, in volts with a time column; from the menu and from the
   command line. */
#ifndef VESTREL_EXPORT_H
#define VESTREL_EXPORT_H

#include <windows.h>
#include <stdint.h>
#include "../app/text.h"

#include "../retrieval/reader.h"

/* Samples per channel fetched from the driver at a time. */
#define EXPORT_CHUNK_SAMPLES READER_CHUNK_SAMPLES

enum {
    EXPORT_DONE = 0,
    EXPORT_NOTHING_CAPTURED,  /* the unit holds no samples of an enabled channel */
    EXPORT_FILE_FAILED,       /* the file could not be written; see reason */
    EXPORT_CANCELLED,
    EXPORT_READ_FAILED        /* the unit's capture could not be read whole; see reason */
};

typedef struct {
    int status;
    uint64_t samples;          /* lines written, one per sample */
    unsigned channels;         /* bit n: channel n has a column */
    char channelNames[16];     /* "A, C" */
    char seconds[32];          /* the time the samples span, as text */
    char path[PATH_CAPACITY];  /* the file, as given */
    char reason[256];          /* why it failed */
} EXPORT_RESULT;

/* Called after each chunk; returning 0 cancels the export. */
typedef int (*EXPORT_PROGRESS)(void *context, uint64_t done, uint64_t total);

/* Writes the capture of the last run (CaptureSettings) to `path`: to a
   temporary file beside it, renamed to `path` only when every sample the
   unit holds was read and written, so a failure, a short read or a cancel
   leaves `path` as it was. progress may be NULL. Returns result->status. */
/* The longest the export waits for the disk to take a block (or to close
   the file) while progress goes on; then the file is given up with
   ERROR_TIMEOUT and the file there before stays. */
#define EXPORT_DISK_WAIT_MS 15000
int ExportCapture(const char *path, EXPORT_PROGRESS progress, void *context,
                  EXPORT_RESULT *result);

/* Fails at once, before a long capture or write, for a target the writer
   cannot use (WriterTargetUsable); sets up result for `path`. */
int ExportTargetUsable(const char *path, EXPORT_RESULT *result);

/* One line for the user: how many samples of which channels went to which
   file, or why nothing did. */
void ExportSummary(const EXPORT_RESULT *result, char *text, size_t size);

/* The menu command "Export Capture...": asks for the file, exports with a
   progress window that Esc or Cancel closes, and tells the outcome. */
void ExportCaptureCommand(HWND owner);
/* The command line's --export FILE: its summary to `summary`, what went
   wrong to standard error; an interrupt cancels it and its temporary file
   goes. *replaced is set when FILE now holds the new capture. An exit
   code. */
int ExportFromCommandLine(const CONSOLE *console, const char *path, HANDLE summary,
                          int *replaced);
/* The export behind it, with the owner disabled; a progress window with
   Cancel shows once it has run delayMs. Returns result->status. */
#define PROGRESS_DELAY_MS 300
int ExportWithProgress(HWND owner, const char *path, DWORD delayMs, EXPORT_RESULT *result);
/* Greys "Export Capture..." in the menu while no stopped capture is
   there (StoppedCaptureThere). */
void UpdateExportMenuItem(HMENU menu);

#endif
