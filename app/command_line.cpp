#include "command_line.h"
#include "state.h"
#include "../settings/settings.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../export/export.h"
#include "../record/record.h"
#include "../device/driver_loader.h"

#include <shellapi.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_ARGUMENTS 64
/* The longest run accepted, a year: beyond it the milliseconds of the wait
   would stop being exact. */
#define MAX_CAPTURE_SECONDS (365.0 * 24 * 3600)
#define POLL_MS 100

static const char usage[] =
    "Usage: vestrel.exe --capture SECONDS --export FILE [--settings FILE] [--dump]\n"
    "       vestrel.exe --capture SECONDS --record FILE [--export FILE] [--settings FILE] [--dump]\n"
    "       vestrel.exe --help\n"
    "Opens the unit, starts a run with the settings of Streaming.cfg (or of the\n"
    "--settings FILE, which is read and never written), stops it after SECONDS\n"
    "or at auto stop, and exports every enabled channel to FILE as CSV.\n"
    "--record FILE writes every point of the run to FILE as it arrives, with\n"
    "the gaps where the unit dropped points. --dump also writes\n"
    "streamingdump.txt. No window is shown.\n"
    "Exit codes: 0 exported, 1 bad arguments, 2 no unit (or no driver Vestrel\n"
    "can use), 3 run refused, 4 nothing captured, 5 file not writable.\n";

typedef struct {
    int help;
    double seconds;
    const char *exportFile;
    const char *recordFile;
    const char *settingsFile;
    int dump;
} OPTIONS;

static int runEnded;

static void Print(HANDLE handle, const char *text)
{
    DWORD written;

    if (handle != NULL && handle != INVALID_HANDLE_VALUE)
        WriteFile(handle, text, (DWORD)strlen(text), &written, NULL);
}

static void PrintLine(HANDLE handle, const char *text)
{
    Print(handle, text);
    Print(handle, "\n");
}

/* A message on standard error, named as the program's. */
static void PrintProblem(HANDLE err, const char *text)
{
    Print(err, "vestrel: ");
    PrintLine(err, text);
}

/* A whole decimal number above 0, nothing after it. */
static int ParseSeconds(const char *text, double *seconds)
{
    char *end = NULL;
    double value = strtod(text, &end);

    if (end == text || *end != '\0' || !(value > 0.0) || value > MAX_CAPTURE_SECONDS)
        return 0;
    *seconds = value;
    return 1;
}

/* 1 when the options are complete, 0 with the problem in `problem`. */
static int ParseOptions(int argc, char **argv, OPTIONS *options, char *problem, size_t size)
{
    int i;

    memset(options, 0, sizeof(*options));
    for (i = 0; i < argc; i++) {
        const char *option = argv[i];
        int hasValue = i + 1 < argc;

        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0
            || strcmp(option, "/?") == 0) {
            options->help = 1;
        } else if (strcmp(option, "--dump") == 0) {
            options->dump = 1;
        } else if (strcmp(option, "--capture") == 0 && hasValue) {
            if (!ParseSeconds(argv[++i], &options->seconds)) {
                snprintf(problem, size, "--capture takes a number of seconds above 0, not \"%s\"",
                         argv[i]);
                return 0;
            }
        } else if (strcmp(option, "--export") == 0 && hasValue) {
            options->exportFile = argv[++i];
        } else if (strcmp(option, "--settings") == 0 && hasValue) {
            options->settingsFile = argv[++i];
        } else if (strcmp(option, "--record") == 0 && hasValue) {
            options->recordFile = argv[++i];
        } else if (strcmp(option, "--capture") == 0 || strcmp(option, "--export") == 0
                   || strcmp(option, "--settings") == 0 || strcmp(option, "--record") == 0) {
            snprintf(problem, size, "%s needs a value", option);
            return 0;
        } else {
            snprintf(problem, size, "unknown option \"%s\"", option);
            return 0;
        }
    }
    if (options->help)
        return 1;
    if (options->recordFile != NULL && options->seconds == 0.0) {
        snprintf(problem, size, "--record FILE needs --capture SECONDS");
        return 0;
    }
    if (options->seconds == 0.0 || (options->exportFile == NULL && options->recordFile == NULL)) {
        snprintf(problem, size, "--capture SECONDS and --export FILE are both needed");
        return 0;
    }
    return 1;
}

/* The profile functions look for a bare or relative name in the Windows
   folder, so the file is named by its full path; it must exist, or the run
   would quietly take the defaults. */
static int UseSettingsFile(const char *file, char *problem, size_t size)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(file, sizeof(full), full, NULL);
    DWORD attributes = length != 0 && length < sizeof(full) ? GetFileAttributesA(full)
                                                            : INVALID_FILE_ATTRIBUTES;

    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        snprintf(problem, size, "no settings file \"%s\"", file);
        return 0;
    }
    SetSettingsFile(full);
    return 1;
}

static void NoteAutoStop(int16_t **overviewBuffers, int16_t overflowFlags, int32_t triggeredAt,
                         int16_t triggerFlag, int16_t autoStopFlag, uint32_t nValues)
{
    (void)overflowFlags;
    (void)triggeredAt;
    (void)triggerFlag;
    RecordDelivery(overviewBuffers, nValues);
    if (autoStopFlag != 0)
        runEnded = 1;
}

/* Polls the run as the window's timer would, for the auto stop and a
   recording: no window shows the data. What the unit has ready at the end
   is fetched too, as the window's Stop does. */
static void WaitForRun(double seconds)
{
    ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000.0 + 0.5);
    int16_t ready = 0;

    runEnded = 0;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (runEnded)
            return;
        if (now >= end) {
            if (ready != 0)
                qelvix_get_streaming_last_values(unitHandle, NoteAutoStop);
            return;
        }
        Sleep((DWORD)(end - now < POLL_MS ? end - now : POLL_MS));
        if (ready == 0)
            ready = qelvix_ready(unitHandle);
        else
            qelvix_get_streaming_last_values(unitHandle, NoteAutoStop);
    }
}

/* Each gap on standard error as it is found. */
static void PrintGap(void *context, const RECORD_GAP *gap)
{
    char text[160];

    snprintf(text, sizeof(text), "gap at %.3f s: about %.3f s, %llu points lost",
             gap->startSeconds, gap->lengthSeconds, (unsigned long long)gap->points);
    PrintProblem((HANDLE)context, text);
}

/* How the recording ended: its line, and the exit code it gives. */
static int EndRecording(const char *path, HANDLE out, HANDLE err)
{
    char text[STATUS_NOTE_CAPACITY];

    RecordRunStopped();
    if (Recording()) {
        RecordEnd();
        snprintf(text, sizeof(text), "Nothing recorded to %s: no point arrived", path);
        PrintProblem(err, text);
        return EXIT_NOTHING_CAPTURED;
    }
    RecordSummary(text, sizeof(text));
    switch (RecordStatus()->state) {
    case RECORD_DONE:
        PrintLine(out, text);
        return EXIT_EXPORTED;
    case RECORD_NOTHING:
        PrintProblem(err, text);
        return EXIT_NOTHING_CAPTURED;
    default:
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
}

static int Export(const char *path, HANDLE out, HANDLE err)
{
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT result;

    ExportCapture(path, NULL, NULL, &result);
    ExportSummary(&result, text, sizeof(text));
    switch (result.status) {
    case EXPORT_DONE:
        PrintLine(out, text);
        return EXIT_EXPORTED;
    case EXPORT_NOTHING_CAPTURED:
        PrintProblem(err, text);
        return EXIT_NOTHING_CAPTURED;
    default:
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
}

/* Opens the unit, runs and stops the capture, records it as it comes and
   exports it, as asked. The unit is released whatever happens. */
static int CaptureAndExport(const OPTIONS *options, HANDLE out, HANDLE err)
{
    char problem[300];
    char text[MAX_PATH + 400];
    int code = EXIT_EXPORTED;

    OpenUnit();
    if (unitHandle == 0) {
        PrintProblem(err, "no unit: the driver opened no oscilloscope");
        return EXIT_NO_UNIT;
    }
    if (options->recordFile != NULL
        && !RecordBegin(options->recordFile, PrintGap, err, problem, sizeof(problem))) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", options->recordFile, problem);
        PrintProblem(err, text);
        ReleaseUnitOnExit();
        return EXIT_FILE_NOT_WRITABLE;
    }
    streaming = StartStreaming();
    if (streaming == 0) {
        PrintProblem(err, "the unit refused to start a run with these settings");
        RecordEnd();
        ReleaseUnitOnExit();
        return EXIT_RUN_REFUSED;
    }
    WaitForRun(options->seconds);
    streaming = 0;
    qelvix_stop(unitHandle);

    if (options->recordFile != NULL)
        code = EndRecording(options->recordFile, out, err);
    if (options->exportFile != NULL) {
        int exported = Export(options->exportFile, out, err);
        if (code == EXIT_EXPORTED)
            code = exported;
    }
    if (options->dump) {
        DumpUnaggregated();
        if (statusNote[0] != '\0') {
            PrintProblem(err, statusNote);
            if (code == EXIT_EXPORTED)
                code = EXIT_FILE_NOT_WRITABLE;
        }
    }
    ReleaseUnitOnExit();
    return code;
}

int RunCommandLine(int argc, char **argv, HANDLE out, HANDLE err, DRIVER_LOADER loadDriver)
{
    char problem[MAX_PATH + 100];
    char driverProblem[DRIVER_MESSAGE_SIZE];
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT target;
    OPTIONS options;

    if (!ParseOptions(argc, argv, &options, problem, sizeof(problem))) {
        PrintProblem(err, problem);
        Print(err, usage);
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.help) {
        Print(out, usage);
        return EXIT_EXPORTED;
    }
    if (options.settingsFile != NULL
        && !UseSettingsFile(options.settingsFile, problem, sizeof(problem))) {
        PrintProblem(err, problem);
        return EXIT_BAD_ARGUMENTS;
    }
    /* A file that cannot be written fails before the run, not after it. */
    if (options.exportFile != NULL && !ExportTargetUsable(options.exportFile, &target)) {
        ExportSummary(&target, text, sizeof(text));
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
    if (options.recordFile != NULL && !ExportTargetUsable(options.recordFile, &target)) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", target.path, target.reason);
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }

    /* Without a driver there is no unit to open. */
    if (loadDriver != NULL && !loadDriver(driverProblem, sizeof(driverProblem))) {
        PrintProblem(err, driverProblem);
        return EXIT_NO_UNIT;
    }

    /* As the window does at its creation; the settings are never saved. */
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    LoadSettings();
    return CaptureAndExport(&options, out, err);
}

/* Standard output as it was handed over (a pipe, a file, or under Wine the
   shell's own), otherwise the console of the program that started this one. */
static HANDLE OutputHandle(DWORD which)
{
    HANDLE handle = GetStdHandle(which);

    if (handle != NULL && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
        return handle;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return NULL;
    /* ERROR_ACCESS_DENIED: attached already, for the other handle. */
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_EXISTING, 0, NULL);
}

int RunFromCommandLine(DRIVER_LOADER loadDriver, int *exitCode)
{
    static char text[32768 * 2];
    char *argv[MAX_ARGUMENTS];
    LPWSTR *wide;
    size_t used = 0;
    int wideCount = 0;
    int argc = 0;
    int i;

    wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide == NULL || wideCount <= 1) {
        if (wide != NULL)
            LocalFree(wide);
        return 0;
    }
    /* The program works with the system's code page throughout. */
    for (i = 1; i < wideCount && argc < MAX_ARGUMENTS; i++) {
        int n = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, text + used, (int)(sizeof(text) - used),
                                    NULL, NULL);
        if (n == 0)
            break;
        argv[argc++] = text + used;
        used += (size_t)n;
    }
    LocalFree(wide);

    HANDLE out = OutputHandle(STD_OUTPUT_HANDLE);
    HANDLE err = OutputHandle(STD_ERROR_HANDLE);
    if (argc < wideCount - 1) {
        PrintProblem(err, "the command line is too long");
        *exitCode = EXIT_BAD_ARGUMENTS;
    } else {
        *exitCode = RunCommandLine(argc, argv, out, err, loadDriver);
    }
    return 1;
}
