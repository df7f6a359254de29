#include "command_line.h"
#include "console_interrupt.h"
#include "listeners.h"
#include "state.h"
#include "window.h"
#include "../settings/settings.h"
#include "../device/streaming.h"
#include "../retrieval/retrieval.h"
#include "../export/export.h"
#include "../measure/measure.h"
#include "../record/record.h"
#include "../writer/writer.h"
#include "../writer/target.h"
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

/* The export's file was put in FILE's place: an interrupt after it leaves
   FILE with the new capture, not as it was. */
static int exportReplaced;

/* The driver --driver named for the window. */
static char windowDriver[PATH_CAPACITY];

const char *WindowDriverOption(void)
{
    return windowDriver[0] != '\0' ? windowDriver : NULL;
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

/* Opens the unit, runs and stops the capture, records it as it comes,
   exports and measures it, as asked. The unit is released whatever
   happens. */
static int CaptureAndExport(const OPTIONS *options, HANDLE out, HANDLE err)
{
    const CONSOLE console = { out, err, Interrupted };
    char text[STATUS_NOTE_CAPACITY];
    int code = EXIT_EXPORTED;

    exportReplaced = 0;
    ListenToRunsForCommandLine();
    OpenUnit();
    if (unitHandle == 0) {
        ConsoleProblem(err, "no unit: the driver opened no oscilloscope");
        return EXIT_NO_UNIT;
    }
    if (options->recordFile != NULL) {
        code = RecordFromCommandLine(&console, options->recordFile);
        if (code != EXIT_EXPORTED) {
            ReleaseUnitOnExit();
            return code;
        }
    }
    streaming = StartStreaming();
    if (streaming == 0) {
        ConsoleProblem(err, "the unit refused to start a run with these settings");
        RecordEnd();
        ReleaseUnitOnExit();
        return EXIT_RUN_REFUSED;
    }
    /* A recording gets what the unit made until the stop, and ends with
       it, keeping its whole lines, also when interrupted. */
    StreamFor((ULONGLONG)(options->seconds * 1000.0 + 0.5), POLL_MS, CommandLineRunPause);
    if (options->recordFile != NULL)
        code = RecordEndForCommandLine(&console, options->recordFile);
    if (options->exportFile != NULL && !Interrupted()) {
        /* The summary goes to standard error when the measures are to be
           standard output's only text. */
        int exported = ExportFromCommandLine(&console, options->exportFile,
                                             options->measure || options->spectrumFile != NULL
                                                 ? err : out,
                                             &exportReplaced);
        if (code == EXIT_EXPORTED)
            code = exported;
    }
    if (options->measure && code == EXIT_EXPORTED && !Interrupted())
        code = MeasureFromCommandLine(&console);
    if (options->spectrumFile != NULL && code == EXIT_EXPORTED && !Interrupted())
        code = SpectrumFromCommandLine(&console, options->spectrumFile, options->fftSize,
                                       options->fftWindow, !options->measure);
    if (options->dump && !Interrupted()) {
        int dumped = DumpFromCommandLine(&console);
        if (code == EXIT_EXPORTED)
            code = dumped;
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
        ConsoleProblem(err, text);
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
        ConsoleProblem(err, problem);
        ConsolePrint(err, usage);
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.help) {
        ConsolePrint(out, usage);
        return EXIT_EXPORTED;
    }
    if (options.version) {
        ConsolePrintLine(out, "Vestrel " VESTREL_VERSION_TEXT);
        return EXIT_EXPORTED;
    }
    if (!OutputsApart(&options, problem, sizeof(problem))) {
        ConsoleProblem(err, problem);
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
        ConsoleProblem(err, problem);
        return EXIT_BAD_ARGUMENTS;
    }
    /* A file that cannot be written fails before the run, not after it. */
    if (options.exportFile != NULL && !ExportTargetUsable(options.exportFile, &target)) {
        ExportSummary(&target, text, sizeof(text));
        ConsoleProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
    if (options.spectrumFile != NULL
        && !WriterTargetUsable(options.spectrumFile, target.reason, sizeof(target.reason))) {
        snprintf(text, sizeof(text), "Could not write the spectrum to %s: %s", options.spectrumFile,
                 target.reason);
        ConsoleProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }
    if (options.recordFile != NULL
        && !WriterTargetUsable(options.recordFile, target.reason, sizeof(target.reason))) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", options.recordFile,
                 target.reason);
        ConsoleProblem(err, text);
        return EXIT_FILE_NOT_WRITABLE;
    }

    /* Without a driver there is no unit to open. */
    if (loadDriver != NULL) {
        int namedBy;
        const char *driver = DriverToUse(options.driverFile, &namedBy);
        SettingsFilePath(settingsPath, sizeof(settingsPath));
        if (!loadDriver(driver, namedBy, settingsPath, driverProblem, sizeof(driverProblem))) {
            ConsoleProblem(err, driverProblem);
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
        ConsoleProblem(err, "the command line is too long");
        *exitCode = EXIT_BAD_ARGUMENTS;
    } else {
        *exitCode = RunCommandLine(argc, argv, out, err, loadDriver);
    }
    if (*exitCode == EXIT_SHOW_WINDOW)
        return 0;
    if (UnprintedText()[0] != '\0')
        MessageBoxA(NULL, UnprintedText(), "Vestrel",
                    MB_OK | (*exitCode == EXIT_EXPORTED ? MB_ICONINFORMATION : MB_ICONERROR));
    return 1;
}
