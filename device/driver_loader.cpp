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

static const char szNextStep[] =
    "Put the instrument's 64-bit " DRIVER_FILE_NAME " beside vestrel.exe and start Vestrel again.";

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

/* Where the system loader looks first: beside the program. */
static void DriverBesideProgram(char *path, size_t size)
{
    char program[PATH_CAPACITY];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof(program));
    char *slash;

    if (length == 0 || length >= sizeof(program))
        program[0] = '\0';
    slash = strrchr(program, '\\');
    if (slash)
        slash[1] = '\0';
    else
        program[0] = '\0';
    snprintf(path, size, "%s%s", program, DRIVER_FILE_NAME);
}

/* Why the library did not load: the file found where the loader looks is
   examined, as the loader's own error need not tell a 32-bit library from
   a missing one. */
static void DescribeLoadFailure(DWORD error, char *message, size_t size)
{
    char path[PATH_CAPACITY];
    char reason[256];

    if (!SearchPathA(NULL, DRIVER_FILE_NAME, NULL, sizeof(path), path, NULL)) {
        DriverBesideProgram(path, sizeof(path));
        snprintf(message, size,
                 "Vestrel cannot start: its driver library " DRIVER_FILE_NAME " is missing.\n\n"
                 "Vestrel looked for %s, beside vestrel.exe, and in the folders "
                 "Windows searches for libraries.\n\n%s", path, szNextStep);
        return;
    }
    if (PeMachine(path) == IMAGE_FILE_MACHINE_I386) {
        snprintf(message, size,
                 "Vestrel cannot start: its driver library %s is a 32-bit library.\n\n"
                 "This Vestrel is 64-bit and needs the driver's 64-bit library.\n\n%s",
                 path, szNextStep);
        return;
    }
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error,
                        0, reason, sizeof(reason), NULL))
        snprintf(reason, sizeof(reason), "error %lu", (unsigned long)error);
    snprintf(message, size,
             "Vestrel cannot start: its driver library %s could not be loaded: %s\n\n%s",
             path, reason, szNextStep);
}

int LoadDriver(char *message, size_t size)
{
    char path[PATH_CAPACITY];
    HMODULE library = LoadLibraryA(DRIVER_FILE_NAME);
    int i;

    if (!library) {
        DescribeLoadFailure(GetLastError(), message, size);
        return 0;
    }
    for (i = 0; i < DRIVER_FUNCTION_COUNT; i++) {
        driverFunctions[i] = GetProcAddress(library, driverFunctionNames[i]);
        if (!driverFunctions[i]) {
            if (!GetModuleFileNameA(library, path, sizeof(path)))
                lstrcpynA(path, DRIVER_FILE_NAME, sizeof(path));
            snprintf(message, size,
                     "Vestrel cannot start: its driver library %s lacks the function %s.\n\n"
                     "It is not the instrument's driver, or not a version Vestrel can use.\n\n%s",
                     path, driverFunctionNames[i], szNextStep);
            FreeLibrary(library);
            return 0;
        }
    }
    return 1;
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
