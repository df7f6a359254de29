/*
 * Starts and ends a recording for the menu and for the command line, and turns the outcome into a
 * message box, console lines or an exit code. The menu command toggles on Recording(). The command
 * line calls RecordFromCommandLine before the run and RecordEndForCommandLine once it has stopped,
 * with PrintGap called back for gaps in between.
 */
#include "record.h"
#include "../app/state.h"
#include "../writer/target.h"
#include "../writer/writer.h"

#include <stdio.h>

void RecordCommand(HWND owner)
{
    char path[PATH_CAPACITY] = "recording.csv";
    char problem[256];
    // Room for the path, up to 255 characters of problem and the 22 of fixed wording.
    char text[PATH_CAPACITY + 300];

    /* Chosen again, it ends the recording; the run goes on. */
    if (Recording()) {
        RecordEnd();
        return;
    }
    if (!AskForCsvFile(owner, "Record", path))
        return;
    if (!RecordBegin(path, NULL, NULL, problem, sizeof(problem))) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", path, problem);
        MessageBoxA(owner, text, "Record", MB_OK | MB_ICONERROR);
    }
}

/* Gaps told one by one on standard error; after these, the summary at the
   end counts them all. */
#define GAPS_TOLD 10

/* Each gap on standard error as it is found, up to GAPS_TOLD. */
static void PrintGap(void *context, const RECORD_GAP *gap)
{
    char text[200];

    // Gaps 1 to 10 get a line each, gap 11 prints the one notice that more follow, and from gap 12
    // on nothing is printed.
    if (gap->number > GAPS_TOLD + 1)
        return;
    if (gap->number > GAPS_TOLD)
        snprintf(text, sizeof(text), "more gaps follow: the summary counts them all");
    else
        snprintf(text, sizeof(text), "gap at %.3f s: about %.3f s, %llu points lost%s%s",
                 gap->startSeconds, gap->lengthSeconds, (unsigned long long)gap->points,
                 gap->reason != NULL ? ": " : "", gap->reason != NULL ? gap->reason : "");
    ConsoleProblem((HANDLE)context, text);
}

int RecordFromCommandLine(const CONSOLE *console, const char *path)
{
    char problem[300];
    char text[STATUS_NOTE_CAPACITY];

    if (RecordBegin(path, PrintGap, console->err, problem, sizeof(problem)))
        return EXIT_EXPORTED;
    snprintf(text, sizeof(text), "Could not record to %s: %s", path, problem);
    ConsoleProblem(console->err, text);
    return EXIT_FILE_NOT_WRITABLE;
}

int RecordEndForCommandLine(const CONSOLE *console, const char *path)
{
    char text[STATUS_NOTE_CAPACITY];

    // A recording still open after the run stopped was left waiting for its first point, so it is
    // ended here and reported as empty.
    if (Recording()) {
        RecordEnd();
        snprintf(text, sizeof(text), "Nothing recorded to %s: no point arrived", path);
        ConsoleProblem(console->err, text);
        return EXIT_NOTHING_CAPTURED;
    }
    RecordSummary(text, sizeof(text));
    switch (RecordStatus()->state) {
    case RECORD_DONE:
        ConsolePrintLine(console->out, text);
        return EXIT_EXPORTED;
    case RECORD_NOTHING:
        ConsoleProblem(console->err, text);
        return EXIT_NOTHING_CAPTURED;
    // RECORD_FAILED lands here, so a recording cut short by a failed write does not return the
    // success code.
    default:
        ConsoleProblem(console->err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
}
