#include "driver_loader.h"
#include "qelvix.h"
#include "../app/text.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

/* The eleven functions, in the order of the driver's table. */
enum {
    OPEN_UNIT, CLOSE_UNIT, STOP, SET_CHANNEL, SET_ETS, SET_TRIGGER,
    RUN_STREAMING_NS, READY, GET_STREAMING_LAST_VALUES, GET_STREAMING_VALUES,
    GET_STREAMING_VALUES_NO_AGGREGATION, DRIVER_FUNCTION_COUNT
};

static const char *const driverFunctionNames[DRIVER_FUNCTION_COUNT] = {
    "qelvix_open_unit", "qelvix_close_unit", "qelvix_stop", "qelvix_set_channel",
    "qelvix_set_ets", "qelvix_set_trigger", "qelvix_run_streaming_ns", "qelvix_ready",
    "qelvix_get_streaming_last_values", "qelvix_get_streaming_values",
    "qelvix_get_streaming_values_no_aggregation",
};

static FARPROC driverFunctions[DRIVER_FUNCTION_COUNT];

/* The driver the user named, as a full path to the file; empty to search. */
static char namedDriver[PATH_CAPACITY];
static int driverNamedBy = DRIVER_SEARCHED;
static char driverSettingsFile[PATH_CAPACITY] = "Streaming.cfg";

/* Set when the system has SetDefaultDllDirectories (Windows 8, or 7 with
   its update): then every load of the process searches only the
   application's folder, the system folder and the folders added. */
static int searchConfined;

typedef BOOL (WINAPI *SET_DEFAULT_DLL_DIRECTORIES)(DWORD flags);
typedef void *(WINAPI *ADD_DLL_DIRECTORY)(PCWSTR folder);

static FARPROC KernelFunction(const char *name)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? GetProcAddress(kernel, name) : NULL;
}

void ConfineLibrarySearch(void)
{
    /* Looked up, not imported: without the update the program must still
       start, and then takes the older way out of the current folder. */
    SET_DEFAULT_DLL_DIRECTORIES setDefault = reinterpret_cast<SET_DEFAULT_DLL_DIRECTORIES>(
        reinterpret_cast<void (*)(void)>(KernelFunction("SetDefaultDllDirectories")));

    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        searchConfined = 1;
        return;
    }
    SetDllDirectoryW(L"");
}

/* A folder named by the user is searched for the driver's own libraries
   too, also for those it loads later. */
static void AddDriverFolder(const char *file)
{
    ADD_DLL_DIRECTORY add = reinterpret_cast<ADD_DLL_DIRECTORY>(
        reinterpret_cast<void (*)(void)>(KernelFunction("AddDllDirectory")));
    char folder[PATH_CAPACITY];
    WCHAR wide[PATH_CAPACITY];
    char *slash;

    if (!searchConfined || !add)
        return;
    lstrcpynA(folder, file, sizeof(folder));
    slash = strrchr(folder, '\\');
    if (!slash)
        return;
    slash[slash == folder + 2 && folder[1] == ':' ? 1 : 0] = '\0';
    if (MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, PATH_CAPACITY))
        add(wide);
}

static int IsFolder(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void NameDriver(const char *path, int namedBy, const char *settingsFile)
{
    char full[PATH_CAPACITY];
    DWORD length;
    size_t used;

    if (settingsFile && settingsFile[0] != '\0')
        lstrcpynA(driverSettingsFile, settingsFile, sizeof(driverSettingsFile));
    namedDriver[0] = '\0';
    driverNamedBy = DRIVER_SEARCHED;
    if (!path || path[0] == '\0' || namedBy == DRIVER_SEARCHED)
        return;
    length = GetFullPathNameA(path, sizeof(full), full, NULL);
    if (length == 0 || length >= sizeof(full))
        lstrcpynA(full, path, sizeof(full));
    used = strlen(full);
    /* A folder, or a name that ends as one: the driver inside it. */
    if (IsFolder(full) || (used > 0 && (full[used - 1] == '\\' || full[used - 1] == '/'))) {
        if (used > 0 && (full[used - 1] == '\\' || full[used - 1] == '/'))
            full[--used] = '\0';
        snprintf(namedDriver, sizeof(namedDriver), "%s\\%s", full, DRIVER_FILE_NAME);
    } else {
        lstrcpynA(namedDriver, full, sizeof(namedDriver));
    }
    driverNamedBy = namedBy;
}

/* The machine field of a program file's PE header; 0 when the file is not
   one or cannot be read. */
static WORD PeMachine(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    DWORD got = 0;
    WORD machine = 0;

    if (file == INVALID_HANDLE_VALUE)
        return 0;
    if (ReadFile(file, &dos, sizeof(dos), &got, NULL) && got == sizeof(dos) &&
        dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &signature, sizeof(signature), &got, NULL) && got == sizeof(signature) &&
        signature == IMAGE_NT_SIGNATURE &&
        ReadFile(file, &header, sizeof(header), &got, NULL) && got == sizeof(header))
        machine = header.Machine;
    CloseHandle(file);
    return machine;
}

/* The folder's name followed by the driver's. */
static void DriverIn(const char *folder, char *path, size_t size)
{
    size_t length = strlen(folder);
    snprintf(path, size, "%s%s%s", folder,
             length > 0 && folder[length - 1] == '\\' ? "" : "\\", DRIVER_FILE_NAME);
}

/* The first place searched: beside the program. */
static void DriverBesideProgram(char *path, size_t size)
{
    char program[PATH_CAPACITY];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof(program));
    char *slash;

    if (length == 0 || length >= sizeof(program))
        program[0] = '\0';
    slash = strrchr(program, '\\');
    if (slash)
        slash[0] = '\0';
    else
        program[0] = '\0';
    DriverIn(program, path, size);
}

/* The second: the system folder (System32 for this 64-bit program). */
static void DriverInSystemFolder(char *path, size_t size)
{
    char system[PATH_CAPACITY];
    UINT length = GetSystemDirectoryA(system, sizeof(system));

    if (length == 0 || length >= sizeof(system))
        system[0] = '\0';
    DriverIn(system, path, size);
}

static int FileExists(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* The file to load: the named one, or the first of the searched places
   that holds one (beside the program when neither does). Loading it by
   its full path leaves the current folder out whatever the system would
   search. */
static void DriverToLoad(char *path, size_t size)
{
    if (driverNamedBy != DRIVER_SEARCHED) {
        lstrcpynA(path, namedDriver, (int)size);
        return;
    }
    DriverBesideProgram(path, size);
    if (FileExists(path))
        return;
    DriverInSystemFolder(path, size);
    if (FileExists(path))
        return;
    DriverBesideProgram(path, size);
}

static void NextStep(char *text, size_t size)
{
    snprintf(text, size,
             "Put the instrument's 64-bit " DRIVER_FILE_NAME " beside vestrel.exe, or name its "
             "file or folder with --driver PATH or with Driver=PATH in the [Vestrel] section "
             "of %s, and start Vestrel again.", driverSettingsFile);
}

/* Why the library did not load: the file is examined, as the loader's own
   error need not tell a 32-bit library from a missing one. */
static void DescribeLoadFailure(const char *path, DWORD error, char *message, size_t size)
{
    char next[PATH_CAPACITY + 256];
    char system[PATH_CAPACITY];
    char reason[256];

    NextStep(next, sizeof(next));
    if (!FileExists(path)) {
        if (driverNamedBy == DRIVER_SEARCHED) {
            DriverInSystemFolder(system, sizeof(system));
            snprintf(message, size,
                     "Vestrel cannot start: its driver library " DRIVER_FILE_NAME " is missing.\n\n"
                     "Vestrel looked for %s, beside vestrel.exe, and for %s, in the system "
                     "folder.\n\n%s", path, system, next);
        } else if (driverNamedBy == DRIVER_NAMED_ON_COMMAND_LINE) {
            snprintf(message, size,
                     "Vestrel cannot start: its driver library %s is missing.\n\n"
                     "Vestrel looked for it there, as --driver named it.\n\n%s", path, next);
        } else {
            snprintf(message, size,
                     "Vestrel cannot start: its driver library %s is missing.\n\n"
                     "Vestrel looked for it there, as the Driver setting in %s named it.\n\n%s",
                     path, driverSettingsFile, next);
        }
        return;
    }
    if (PeMachine(path) == IMAGE_FILE_MACHINE_I386) {
        snprintf(message, size,
                 "Vestrel cannot start: its driver library %s is a 32-bit library.\n\n"
                 "This Vestrel is 64-bit and needs the driver's 64-bit library.\n\n%s",
                 path, next);
        return;
    }
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error,
                        0, reason, sizeof(reason), NULL))
        snprintf(reason, sizeof(reason), "error %lu", (unsigned long)error);
    snprintf(message, size,
             "Vestrel cannot start: its driver library %s could not be loaded: %s\n\n%s",
             path, reason, next);
}

int LoadDriver(char *message, size_t size)
{
    char path[PATH_CAPACITY];
    char next[PATH_CAPACITY + 256];
    HMODULE library;
    int i;

    DriverToLoad(path, sizeof(path));
    if (driverNamedBy != DRIVER_SEARCHED)
        AddDriverFolder(path);
    /* The driver's own libraries are looked for beside it first. */
    library = LoadLibraryExA(path, NULL, searchConfined
                             ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                             : LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        DescribeLoadFailure(path, GetLastError(), message, size);
        return 0;
    }
    for (i = 0; i < DRIVER_FUNCTION_COUNT; i++) {
        driverFunctions[i] = GetProcAddress(library, driverFunctionNames[i]);
        if (!driverFunctions[i]) {
            if (!GetModuleFileNameA(library, path, sizeof(path)))
                lstrcpynA(path, DRIVER_FILE_NAME, sizeof(path));
            NextStep(next, sizeof(next));
            snprintf(message, size,
                     "Vestrel cannot start: its driver library %s lacks the function %s.\n\n"
                     "It is not the instrument's driver, or not a version Vestrel can use.\n\n%s",
                     path, driverFunctionNames[i], next);
            FreeLibrary(library);
            return 0;
        }
    }
    return 1;
}

int LoadChosenDriver(const char *path, int namedBy, const char *settingsFile,
                     char *message, size_t size)
{
    NameDriver(path, namedBy, settingsFile);
    return LoadDriver(message, size);
}

/* The forwards: the same calls with the same arguments, into the library.
   The detour through void (*)(void) is the one cast between function
   pointer types that compilers accept without a warning. */
#define DRIVER(index, name) \
    (reinterpret_cast<decltype(&name)>(reinterpret_cast<void (*)(void)>(driverFunctions[index])))

int16_t qelvix_open_unit(void)
{
    return DRIVER(OPEN_UNIT, qelvix_open_unit)();
}

int16_t qelvix_close_unit(int16_t handle)
{
    return DRIVER(CLOSE_UNIT, qelvix_close_unit)(handle);
}

int16_t qelvix_stop(int16_t handle)
{
    return DRIVER(STOP, qelvix_stop)(handle);
}

int16_t qelvix_set_channel(int16_t handle, int16_t channel, int16_t enabled, int16_t dc,
                           int16_t range)
{
    return DRIVER(SET_CHANNEL, qelvix_set_channel)(handle, channel, enabled, dc, range);
}

int16_t qelvix_set_ets(int16_t handle, int16_t mode, int16_t cycles, int16_t interleave)
{
    return DRIVER(SET_ETS, qelvix_set_ets)(handle, mode, cycles, interleave);
}

int16_t qelvix_set_trigger(int16_t handle, int16_t source, int16_t threshold, int16_t direction,
                           int16_t delay, int16_t autoTriggerMs)
{
    return DRIVER(SET_TRIGGER, qelvix_set_trigger)(handle, source, threshold, direction, delay,
                                                   autoTriggerMs);
}

int16_t qelvix_run_streaming_ns(int16_t handle, uint32_t sampleInterval, int32_t timeUnits,
                                uint32_t maxSamples, int16_t autoStop,
                                uint32_t samplesPerAggregate, uint32_t overviewBufferSize)
{
    return DRIVER(RUN_STREAMING_NS, qelvix_run_streaming_ns)(
        handle, sampleInterval, timeUnits, maxSamples, autoStop, samplesPerAggregate,
        overviewBufferSize);
}

int16_t qelvix_ready(int16_t handle)
{
    return DRIVER(READY, qelvix_ready)(handle);
}

int16_t qelvix_get_streaming_last_values(int16_t handle, QELVIX_OVERVIEW_CALLBACK callback)
{
    return DRIVER(GET_STREAMING_LAST_VALUES, qelvix_get_streaming_last_values)(handle, callback);
}

uint32_t qelvix_get_streaming_values(int16_t handle, double *startTime,
                                     int16_t *aMax, int16_t *aMin, int16_t *bMax, int16_t *bMin,
                                     int16_t *cMax, int16_t *cMin, int16_t *dMax, int16_t *dMin,
                                     int16_t *overflow, int32_t *triggerAt, int16_t *triggered,
                                     uint32_t noOfValues, uint32_t samplesPerAggregate)
{
    return DRIVER(GET_STREAMING_VALUES, qelvix_get_streaming_values)(
        handle, startTime, aMax, aMin, bMax, bMin, cMax, cMin, dMax, dMin, overflow, triggerAt,
        triggered, noOfValues, samplesPerAggregate);
}

uint32_t qelvix_get_streaming_values_no_aggregation(int16_t handle, double *startTime,
                                                    int16_t *a, int16_t *b, int16_t *c, int16_t *d,
                                                    int16_t *overflow, int32_t *triggerAt,
                                                    int16_t *triggered, uint32_t noOfSamples)
{
    return DRIVER(GET_STREAMING_VALUES_NO_AGGREGATION, qelvix_get_streaming_values_no_aggregation)(
        handle, startTime, a, b, c, d, overflow, triggerAt, triggered, noOfSamples);
}
