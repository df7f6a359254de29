#include "command_line.h"
#include "console_interrupt.h"
#include "state.h"
#include "window.h"
#include "../settings/settings.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../export/export.h"
#include "../measure/measure.h"
#include "../record/record.h"
#include "../writer/writer.h"
#include "../spectrum/spectrum.h"
#include "../device/driver_loader.h"
#include "text.h"
#include "version.h"

#include <shellapi.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_ARGUMENTS 64
/* The longest run accepted, a year: beyond it the milliseconds of the wait
   would stop being exact. */
#define MAX_CAPTURE_SECONDS (365.0 * 24 * 3600)
/* As the window's timer polls. */
#define POLL_MS MAIN_TIMER_PERIOD

static const char usage[] =
    "Usage: vestrel.exe --capture SECONDS --export FILE [--settings FILE] [--dump]\n"
    "       vestrel.exe --capture SECONDS --measure [--export FILE] [--settings FILE] [--dump]\n"
    "       vestrel.exe --capture SECONDS --record FILE [--export FILE] [--settings FILE] [--dump]\n"
    "       vestrel.exe --capture SECONDS --spectrum FILE [--fft-size N]\n"
    "                   [--fft-window hann|flattop|blackmanharris|rect] [--measure]\n"
    "                   [--export FILE] [--record FILE] [--settings FILE] [--dump]\n"
    "       vestrel.exe --help | --version\n"
    "       vestrel.exe --driver PATH [any of the above]\n"
    "Opens the unit, starts a run with the settings of Streaming.cfg (or of the\n"
    "--settings FILE, which is read and never written), stops it after SECONDS\n"
    "or at auto stop, and exports every enabled channel to FILE as CSV.\n"
    "--measure prints the measures of every enabled channel over the whole\n"
    "capture as CSV (Channel,Measure,Value,Unit) on standard output; the\n"
    "export's summary then goes to standard error.\n"
    "--record FILE writes every point of the run to FILE as it arrives, with\n"
    "the gaps where the unit dropped points.\n"
    "--spectrum FILE writes the whole capture's spectrum (Welch's method,\n"
    "segments of --fft-size samples, 65536 by default, through the\n"
    "--fft-window, hann by default) to FILE as CSV in dBV, and prints its\n"
    "peak, THD, SNR and noise floor on standard output as --measure does.\n"
    "--dump also writes streamingdump.txt. No window is shown.\n"
    "--driver PATH loads the instrument's driver from PATH, its file or the\n"
    "folder that holds QELVIX.dll; alone, it opens the window with it.\n"
    "Exit codes: 0 exported, 1 bad arguments, 2 no unit (or no driver Vestrel\n"
    "can use), 3 run refused, 4 nothing captured, 5 file not writable,\n"
    "6 capture not read whole, 7 interrupted.\n";

typedef struct {
    int help;
    int version;
    double seconds;
    const char *exportFile;
    const char *settingsFile;
    const char *recordFile;
    int dump;
    int measure;
    const char *driverFile;
    const char *spectrumFile;
    uint32_t fftSize;
    int fftWindow;
} OPTIONS;

/* The options; each may be given once. */
enum { OPTION_HELP, OPTION_VERSION, OPTION_DUMP, OPTION_MEASURE, OPTION_CAPTURE, OPTION_EXPORT,
       OPTION_SETTINGS, OPTION_RECORD, OPTION_DRIVER, OPTION_SPECTRUM, OPTION_FFT_SIZE,
       OPTION_FFT_WINDOW, OPTION_COUNT };

typedef struct {
    const char *name;
    int option;
    int takesValue;
} OPTION_NAME;

static const OPTION_NAME optionNames[] = {
    { "--help",     OPTION_HELP,     0 },
    { "-h",         OPTION_HELP,     0 },
    { "/?",         OPTION_HELP,     0 },
    { "--version",  OPTION_VERSION,  0 },
    { "--dump",     OPTION_DUMP,     0 },
    { "--measure",  OPTION_MEASURE,  0 },
    { "--capture",  OPTION_CAPTURE,  1 },
    { "--export",   OPTION_EXPORT,   1 },
    { "--settings", OPTION_SETTINGS, 1 },
    { "--record",   OPTION_RECORD,   1 },
    { "--driver",   OPTION_DRIVER,   1 },
    { "--spectrum",   OPTION_SPECTRUM,   1 },
    { "--fft-size",   OPTION_FFT_SIZE,   1 },
    { "--fft-window", OPTION_FFT_WINDOW, 1 },
};

static int runEnded;
/* The export's file was put in FILE's place: an interrupt after it leaves
   FILE with the new capture, not as it was. */
static int exportReplaced;

/* The driver --driver named for the window. */
static char windowDriver[PATH_CAPACITY];

const char *WindowDriverOption(void)
{
    return windowDriver[0] != '\0' ? windowDriver : NULL;
}

/* What was meant for standard output or error where there is neither (a
   start from Explorer or a shortcut): shown in a message box at the end. */
static char unprinted[8192];

/* A console gets the text as Unicode, whatever its code page; a pipe or a
   file gets the bytes, UTF-8. */
static void Print(HANDLE handle, const char *text)
{
    static WCHAR wide[8192];
    DWORD mode;
    DWORD written;
    int length;

    if (handle == NULL || handle == INVALID_HANDLE_VALUE) {
        size_t used = strlen(unprinted);
        lstrcpynA(unprinted + used, text, (int)(sizeof(unprinted) - used));
        return;
    }
    if (GetConsoleMode(handle, &mode)) {
        length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, sizeof(wide) / sizeof(wide[0]));
        if (length > 1) {
            WriteConsoleW(handle, wide, (DWORD)(length - 1), &written, NULL);
            return;
        }
    }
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

static const OPTION_NAME *FindOption(const char *text)
{
    size_t i;

    for (i = 0; i < sizeof(optionNames) / sizeof(optionNames[0]); i++)
        if (strcmp(text, optionNames[i].name) == 0)
            return &optionNames[i];
    return NULL;
}

/* A value that looks like an option is taken for a forgotten value:
   "--export --dump" must not write a file named --dump. */
static int LooksLikeOption(const char *text)
{
    return strncmp(text, "--", 2) == 0 || FindOption(text) != NULL;
}

/* Takes the value of one option into options; 0 with the problem. */
static int TakeValue(const OPTION_NAME *name, const char *value, OPTIONS *options,
                     char *problem, size_t size)
{
    if (name->option == OPTION_CAPTURE) {
        if (ParseSeconds(value, &options->seconds))
            return 1;
        snprintf(problem, size, "--capture takes a number of seconds above 0, not \"%s\"", value);
        return 0;
    }
    if (name->option == OPTION_FFT_SIZE)
        return ParseSpectrumSegment(value, &options->fftSize, problem, size);
    if (name->option == OPTION_FFT_WINDOW)
        return ParseSpectrumWindow(value, &options->fftWindow, problem, size);
    if (value[0] == '\0') {
        snprintf(problem, size, "%s needs a file name, not an empty one", name->name);
        return 0;
    }
    if (name->option == OPTION_EXPORT)
        options->exportFile = value;
    else if (name->option == OPTION_RECORD)
        options->recordFile = value;
    else if (name->option == OPTION_DRIVER)
        options->driverFile = value;
    else if (name->option == OPTION_SPECTRUM)
        options->spectrumFile = value;
    else
        options->settingsFile = value;
    return 1;
}

/* 1 when the options are complete, 0 with the problem in `problem`. */
static int ParseOptions(int argc, char **argv, OPTIONS *options, char *problem, size_t size)
{
    int given[OPTION_COUNT] = { 0 };
    int i;

    memset(options, 0, sizeof(*options));
    options->fftSize = SPECTRUM_DEFAULT_SEGMENT;
    options->fftWindow = SPECTRUM_HANN;
    for (i = 0; i < argc; i++) {
        const char *argument = argv[i];
        const OPTION_NAME *name = FindOption(argument);

        if (name == NULL) {
            if (argument[0] == '-' || argument[0] == '/')
                snprintf(problem, size, "unknown option \"%s\"", argument);
            else
                snprintf(problem, size, "\"%s\" is not an option", argument);
            return 0;
        }
        if (given[name->option]++) {
            snprintf(problem, size, "%s is given twice", name->name);
            return 0;
        }
        if (name->option == OPTION_HELP)
            options->help = 1;
        else if (name->option == OPTION_VERSION)
            options->version = 1;
        else if (name->option == OPTION_DUMP)
            options->dump = 1;
        else if (name->option == OPTION_MEASURE)
            options->measure = 1;
        else if (i + 1 >= argc) {
            snprintf(problem, size, "%s needs a value", name->name);
            return 0;
        } else if (LooksLikeOption(argv[i + 1])) {
            snprintf(problem, size, "%s needs a value, not the option \"%s\"", name->name,
                     argv[i + 1]);
            return 0;
        } else if (!TakeValue(name, argv[++i], options, problem, size)) {
            return 0;
        }
    }
    if (options->help || options->version)
        return 1;
    /* --driver alone: the window, with that driver. */
    if (options->driverFile != NULL && argc == 2)
        return 1;
    if (options->measure && options->seconds == 0.0) {
        snprintf(problem, size, "--measure needs --capture SECONDS");
        return 0;
    }
    if (options->recordFile != NULL && options->seconds == 0.0) {
        snprintf(problem, size, "--record FILE needs --capture SECONDS");
        return 0;
    }
    if (options->spectrumFile != NULL && options->seconds == 0.0) {
        snprintf(problem, size, "--spectrum FILE needs --capture SECONDS");
        return 0;
    }
    if (options->spectrumFile == NULL && (given[OPTION_FFT_SIZE] || given[OPTION_FFT_WINDOW])) {
        snprintf(problem, size, "--fft-size and --fft-window need --spectrum FILE");
        return 0;
    }
    if (options->seconds == 0.0
        || (options->exportFile == NULL && !options->measure && options->recordFile == NULL
            && options->spectrumFile == NULL)) {
        snprintf(problem, size, "--capture SECONDS and --export FILE are both needed");
        return 0;
    }
    return 1;
}

/* The full path of a file named on the command line, in UTF-16; 0 when
   the system cannot make one. */
static int FullPathOf(const char *file, WCHAR *full, DWORD size)
{
    WCHAR wide[PATH_CAPACITY];
    DWORD length;

    if (MultiByteToWideChar(CP_ACP, 0, file, -1, wide, PATH_CAPACITY) == 0)
        return 0;
    length = GetFullPathNameW(wide, size, full, NULL);
    return length != 0 && length < size;
}

/* Two of the files the options name that are one file would leave only
   the last one written there, or write over the settings read: refused
   before the run. Whole paths are compared, without regard to case, as
   the file system compares names. */
static int OutputsApart(const OPTIONS *options, char *problem, size_t size)
{
    static WCHAR full[5][PATH_CAPACITY];
    const char *option[5];
    const char *file[5];
    int known[5];
    int count = 0;
    int i, j;

    if (options->recordFile != NULL) {
        option[count] = "--record";
        file[count++] = options->recordFile;
    }
    if (options->exportFile != NULL) {
        option[count] = "--export";
        file[count++] = options->exportFile;
    }
    if (options->spectrumFile != NULL) {
        option[count] = "--spectrum";
        file[count++] = options->spectrumFile;
    }
    if (options->settingsFile != NULL) {
        option[count] = "--settings";
        file[count++] = options->settingsFile;
    }
    if (options->dump) {
        option[count] = "--dump";
        file[count++] = DUMP_FILE_NAME;
    }
    for (i = 0; i < count; i++)
        known[i] = FullPathOf(file[i], full[i], PATH_CAPACITY);
    for (i = 0; i < count; i++)
        for (j = i + 1; j < count; j++)
            if (known[i] && known[j]
                && CompareStringOrdinal(full[i], -1, full[j], -1, TRUE) == CSTR_EQUAL) {
                snprintf(problem, size, "%s and %s name one file, \"%s\"", option[i], option[j],
                         file[j]);
                return 0;
            }
    return 1;
}

/* The profile functions look for a bare or relative name in the Windows
   folder, so the file is named by its full path; it must exist, or the run
   would quietly take the defaults. */
static int UseSettingsFile(const char *file, char *problem, size_t size)
{
    char full[PATH_CAPACITY];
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
   recording: no window shows the data. An interrupt ends the wait.
   Nonzero when the unit had data ready. */
static int16_t WaitForRun(double seconds)
{
    ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000.0 + 0.5);
    int16_t ready = 0;

    runEnded = 0;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (runEnded)
            return ready;
        if (now >= end)
            return ready;
        if (WaitForInterrupt((DWORD)(end - now < POLL_MS ? end - now : POLL_MS)))
            return ready;
        if (ready == 0) {
            ready = qelvix_ready(unitHandle);
        } else {
            RecordFetchStarts();
            qelvix_get_streaming_last_values(unitHandle, NoteAutoStop);
        }
    }
}

/* Gaps told one by one on standard error; after these, the summary at the
   end counts them all. */
#define GAPS_TOLD 10

/* Each gap on standard error as it is found, up to GAPS_TOLD. */
static void PrintGap(void *context, const RECORD_GAP *gap)
{
    char text[200];

    if (gap->number > GAPS_TOLD + 1)
        return;
    if (gap->number > GAPS_TOLD)
        snprintf(text, sizeof(text), "more gaps follow: the summary counts them all");
    else
        snprintf(text, sizeof(text), "gap at %.3f s: about %.3f s, %llu points lost%s%s",
                 gap->startSeconds, gap->lengthSeconds, (unsigned long long)gap->points,
                 gap->reason != NULL ? ": " : "", gap->reason != NULL ? gap->reason : "");
    PrintProblem((HANDLE)context, text);
}

/* How the recording ended: its line, and the exit code it gives. */
static int EndRecording(const char *path, HANDLE out, HANDLE err)
{
    char text[STATUS_NOTE_CAPACITY];

    /* An interrupt ends the process soon, keeping what the disk took. */
    RecordCloseWait(Interrupted() ? RECORD_INTERRUPT_WAIT_MS : RECORD_CLOSE_WAIT_MS);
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

/* An interrupt cancels the export; its temporary file goes. */
static int GoOnUnlessInterrupted(void *context, uint64_t done, uint64_t total)
{
    (void)context;
    (void)done;
    (void)total;
    return !Interrupted();
}

/* The export of the capture; its summary on standard error when the
   measures are to be standard output's only text. An interrupt cancels it
   and its temporary file goes. */
static int ExportToFile(const OPTIONS *options, HANDLE out, HANDLE err)
{
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT result;

    ExportCapture(options->exportFile, GoOnUnlessInterrupted, NULL, &result);
    ExportSummary(&result, text, sizeof(text));
    /* What happened to the file decides, not when the interrupt came: an
       export that took FILE's place is told, even with an interrupt. */
    if (result.status == EXPORT_DONE) {
        exportReplaced = 1;
        PrintLine(options->measure || options->spectrumFile != NULL ? err : out, text);
        return Interrupted() ? EXIT_INTERRUPTED : EXIT_EXPORTED;
    }
    if (Interrupted())
        return EXIT_INTERRUPTED;
    switch (result.status) {
    case EXPORT_NOTHING_CAPTURED:
        PrintProblem(err, text);
        return EXIT_NOTHING_CAPTURED;
    case EXPORT_READ_FAILED:
        PrintProblem(err, text);
        return EXIT_READ_FAILED;
    default:
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
}

/* The measures as CSV on standard output; a clipped channel is told on
   standard error, and does not fail the run. */
static int PrintMeasures(HANDLE out, HANDLE err)
{
    static char table[8192];
    char problem[256];
    int status = MeasureCsv(table, sizeof(table), problem, sizeof(problem));

    Print(out, table);
    if (problem[0] != '\0')
        PrintProblem(err, problem);
    if (status == MEASURE_NOTHING)
        return EXIT_NOTHING_CAPTURED;
    return status == MEASURED ? EXIT_EXPORTED : EXIT_READ_FAILED;
}

/* The spectrum to its file, and its figures on standard output after the
   measures' lines, under one header; what a figure lacks on standard
   error, which does not fail the run. */
static int PrintSpectrum(const OPTIONS *options, HANDLE out, HANDLE err)
{
    static char table[4096];
    char problem[PATH_CAPACITY + 600];
    int status = SpectrumToFile(options->spectrumFile, options->fftSize, options->fftWindow,
                                !options->measure, table, sizeof(table), problem, sizeof(problem));

    Print(out, table);
    if (problem[0] != '\0')
        PrintProblem(err, problem);
    switch (status) {
    case SPECTRUM_DONE:    return EXIT_EXPORTED;
    case SPECTRUM_NOTHING: return EXIT_NOTHING_CAPTURED;
    case SPECTRUM_READ_FAILED: return EXIT_READ_FAILED;
    default:               return EXIT_FILE_NOT_WRITABLE;
    }
}

/* Opens the unit, runs and stops the capture, records it as it comes,
   exports and measures it, as asked. The unit is released whatever
   happens. */
static int CaptureAndExport(const OPTIONS *options, HANDLE out, HANDLE err)
{
    char problem[300];
    char text[STATUS_NOTE_CAPACITY];
    int code = EXIT_EXPORTED;
    int16_t ready;

    exportReplaced = 0;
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
    ready = WaitForRun(options->seconds);
    streaming = 0;
    /* A recording gets what the unit made until the stop. */
    StopKeepingLastValues(ready, NoteAutoStop);

    /* A recording keeps its whole lines, also when interrupted. */
    if (options->recordFile != NULL)
        code = EndRecording(options->recordFile, out, err);
    if (options->exportFile != NULL && !Interrupted()) {
        int exported = ExportToFile(options, out, err);
        if (code == EXIT_EXPORTED)
            code = exported;
    }
    if (options->measure && code == EXIT_EXPORTED && !Interrupted())
        code = PrintMeasures(out, err);
    if (options->spectrumFile != NULL && code == EXIT_EXPORTED && !Interrupted())
        code = PrintSpectrum(options, out, err);
    if (options->dump && !Interrupted()) {
        DumpUnaggregated();
        if (statusNote[0] != '\0') {
            PrintProblem(err, statusNote);
            if (code == EXIT_EXPORTED)
                code = EXIT_FILE_NOT_WRITABLE;
        }
    }
    if (Interrupted()) {
        if (options->exportFile != NULL && exportReplaced)
            snprintf(text, sizeof(text), "interrupted after the export: %s holds the new capture",
                     options->exportFile);
        else if (options->exportFile != NULL)
            snprintf(text, sizeof(text), "interrupted: the run was stopped and %s left as it was",
                     options->exportFile);
        else
            snprintf(text, sizeof(text), "interrupted: the run was stopped");
        PrintProblem(err, text);
        ReleaseUnitOnExit();
        return EXIT_INTERRUPTED;
    }
    ReleaseUnitOnExit();
    return code;
}

int RunCommandLine(int argc, char **argv, HANDLE out, HANDLE err, DRIVER_LOADER loadDriver)
{
    char problem[PATH_CAPACITY + 100];
    char driverProblem[DRIVER_MESSAGE_SIZE];
    char settingsPath[PATH_CAPACITY];
    char text[STATUS_NOTE_CAPACITY];
    EXPORT_RESULT target;
    OPTIONS options;
    int code;

    if (!ParseOptions(argc, argv, &options, problem, sizeof(problem))) {
        PrintProblem(err, problem);
        Print(err, usage);
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.help) {
        Print(out, usage);
        return EXIT_EXPORTED;
    }
    if (options.version) {
        PrintLine(out, "Vestrel " VESTREL_VERSION_TEXT);
        return EXIT_EXPORTED;
    }
    if (!OutputsApart(&options, problem, sizeof(problem))) {
        PrintProblem(err, problem);
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.seconds == 0.0 && options.driverFile != NULL) {
        lstrcpynA(windowDriver, options.driverFile, sizeof(windowDriver));
        return EXIT_SHOW_WINDOW;
    }
    /* Without --settings, the file the window would read; it is only read. */
    if (options.settingsFile == NULL)
        PlaceSettingsFileToRead();
    else if (!UseSettingsFile(options.settingsFile, problem, sizeof(problem))) {
        PrintProblem(err, problem);
        return EXIT_BAD_ARGUMENTS;
    }
    /* A file that cannot be written fails before the run, not after it. */
    if (options.exportFile != NULL && !ExportTargetUsable(options.exportFile, &target)) {
        ExportSummary(&target, text, sizeof(text));
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
    if (options.spectrumFile != NULL && !ExportTargetUsable(options.spectrumFile, &target)) {
        snprintf(text, sizeof(text), "Could not write the spectrum to %s: %s", target.path,
                 target.reason);
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
    if (options.recordFile != NULL && !ExportTargetUsable(options.recordFile, &target)) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", target.path, target.reason);
        PrintProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }

    /* Without a driver there is no unit to open. */
    if (loadDriver != NULL) {
        int namedBy;
        const char *driver = DriverToUse(options.driverFile, &namedBy);
        SettingsFilePath(settingsPath, sizeof(settingsPath));
        if (!loadDriver(driver, namedBy, settingsPath, driverProblem, sizeof(driverProblem))) {
            PrintProblem(err, driverProblem);
            return EXIT_NO_UNIT;
        }
    }

    /* As the window does at its creation; the settings are never saved. */
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    LoadSettings();
    InterruptWatchBegin();
    code = CaptureAndExport(&options, out, err);
    /* A temporary file given up while its write hung goes before the
       process; an interrupt waits less. */
    WriterEndAbandoned(Interrupted() ? RECORD_INTERRUPT_WAIT_MS : WRITER_PATIENCE_MS);
    InterruptWatchEnd();
    return code;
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
    /* A command line holds at most 32767 UTF-16 units, each up to three
       bytes in UTF-8. */
    static char text[32768 * 3];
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
    /* The program works with the process's code page, UTF-8, throughout. */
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
    if (*exitCode == EXIT_SHOW_WINDOW)
        return 0;
    if (unprinted[0] != '\0')
        MessageBoxA(NULL, unprinted, "Vestrel",
                    MB_OK | (*exitCode == EXIT_EXPORTED ? MB_ICONINFORMATION : MB_ICONERROR));
    return 1;
}
