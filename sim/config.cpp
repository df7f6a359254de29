// qelvix-sim.ini: the sources of the four channels, one section each.
// Whatever cannot be read keeps its default, so a damaged file still gives
// a working unit.
#include "unit.h"

#include <windows.h>
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#define CONFIG_FILE_NAME "qelvix-sim.ini"
#define CONFIG_ENV_NAME "QELVIX_SIM_CONFIG"

// One row ties an ini key to a double member of QelvixSimSource by its byte offset, with the
// inclusive range that is accepted for it. FieldOf casts the address to double *, so a member of
// another type must not be listed here.
struct SourceField {
    const char *key;
    size_t offset;
    double low, high;
};

#define FIELD(key, member, low, high) { key, offsetof(QelvixSimSource, member), low, high }

// Both LoadSimConfig and SourceIsValid walk this table, so a source set by a call and one read
// from the file obey the same limits. The kind is an integer and is handled apart from it.
static const SourceField sourceFields[] = {
    FIELD("Frequency", frequencyHz, 0.0, 1e9),
    FIELD("Amplitude", amplitudeMv, -1e6, 1e6),
    FIELD("Offset", offsetMv, -1e6, 1e6),
    FIELD("Phase", phaseDeg, -1e6, 1e6),
    FIELD("Noise", noiseMv, 0.0, 1e6),
    FIELD("Duty", dutyPercent, 0.0, 100.0),
    FIELD("ModFrequency", modFrequencyHz, 0.0, 1e9),
    FIELD("ModDepth", modDepthPercent, 0.0, 100.0),
    FIELD("RingFrequency", ringFrequencyHz, 0.0, 1e9),
    FIELD("Ring", ringPercent, 0.0, 100.0),
};

// Indexed by channel number, so the order must follow the channels.
static const char *const sectionNames[SIM_CHANNELS] = {
    "ChannelA", "ChannelB", "ChannelC", "ChannelD"
};

static double *FieldOf(QelvixSimSource *s, const SourceField *f)
{
    return (double *)((char *)s + f->offset);
}

// Checks the kind first, then every field of the table against its range; a single value outside
// refuses the whole source.
int SourceIsValid(const QelvixSimSource *s)
{
    if (s->kind < 0 || s->kind >= QELVIX_SIM_KIND_COUNT)
        return 0;
    for (const SourceField &f : sourceFields) {
        double v = *FieldOf((QelvixSimSource *)s, &f);
        // A NaN fails both comparisons, so the negated form refuses it, where testing v < low or v
        // > high would let it through.
        if (!(v >= f.low && v <= f.high))
            return 0;
    }
    return 1;
}

// A whole number or decimal, blanks around it allowed, nothing else.
static int ParseNumber(const char *text, double *value)
{
    char *end;
    double v = strtod(text, &end);
    // strtod leaves end at the start when it found no number, which tells a missing value from a
    // real 0.
    if (end == text)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Text left over, as in "50 Hz", refuses the value. strtod also accepts "inf" and "nan" and
    // turns 1e999 into infinity, hence the finite test.
    if (*end || !isfinite(v))
        return 0;
    *value = v;
    return 1;
}

// Looks in one place only: the given path, else the environment variable, else the folder of the
// DLL. A given path that does not exist is a failure and does not fall back to the others. On
// success full holds an absolute path to something that exists and is not a folder.
static int FindConfigFile(const char *path, char *full, DWORD size)
{
    char given[MAX_PATH];
    if (path) {
        if (strlen(path) >= sizeof(given))
            return 0;
        strcpy(given, path);
    } else {
        DWORD n = GetEnvironmentVariableA(CONFIG_ENV_NAME, given, sizeof(given));
        // The result is 0 when the variable is not set and the needed size when the buffer is too
        // small; either way the search goes on beside the DLL.
        if (n == 0 || n >= sizeof(given)) {
            // Beside the DLL, wherever the program was started from.
            HMODULE self = NULL;
            // The address of this very function identifies the module it was linked into. The
            // reference count stays as it was, so there is no handle to free.
            if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    (LPCSTR)&FindConfigFile, &self))
                return 0;
            DWORD len = GetModuleFileNameA(self, given, sizeof(given));
            // A path that was cut short is reported as the full buffer size, so equality counts as
            // failure too.
            if (len == 0 || len >= sizeof(given))
                return 0;
            char *slash = strrchr(given, '\\');
            char *other = strrchr(given, '/');
            if (other > slash)
                slash = other;
            size_t dir = slash ? (size_t)(slash - given) + 1 : 0;
            // sizeof includes the terminating zero, so the test covers the whole string that
            // strcpy writes.
            if (dir + sizeof(CONFIG_FILE_NAME) > sizeof(given))
                return 0;
            strcpy(given + dir, CONFIG_FILE_NAME);
        }
    }
    // The profile functions would look for a bare name in the Windows folder.
    DWORD n = GetFullPathNameA(given, size, full, NULL);
    if (n == 0 || n >= size)
        return 0;
    DWORD attributes = GetFileAttributesA(full);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The defaults are filled in before the file is looked for, so the sources are usable even when
// the result is 0. A result of 1 says only that a file was found, not that anything in it was
// accepted.
int LoadSimConfig(QelvixSimSource sources[SIM_CHANNELS], const char *path)
{
    char file[MAX_PATH];
    for (int ch = 0; ch < SIM_CHANNELS; ++ch)
        DefaultChannelSource(ch, &sources[ch]);
    if (!FindConfigFile(path, file, sizeof(file)))
        return 0;

    char text[128];
    for (int ch = 0; ch < SIM_CHANNELS; ++ch) {
        QelvixSimSource s = sources[ch];
        GetPrivateProfileStringA(sectionNames[ch], "Source", "", text, sizeof(text), file);
        // An unknown name gives -1, and the channel then keeps its built-in kind.
        int32_t kind = SourceKindFromName(text);
        // Another kind brings that kind's own defaults for what is not given.
        if (kind >= 0 && kind != s.kind)
            DefaultKindSource(kind, &s);
        // The fields must be read after the kind is settled, because DefaultKindSource replaces
        // the whole structure. With Source=pulse and Duty=30 for ChannelA, the pulse defaults
        // bring amplitude 400 and duty 20, then the duty becomes 30.
        for (const SourceField &f : sourceFields) {
            double v;
            GetPrivateProfileStringA(sectionNames[ch], f.key, "", text, sizeof(text), file);
            // A value out of range is ignored, not clamped: Duty=120 leaves the duty at its
            // default.
            if (ParseNumber(text, &v) && v >= f.low && v <= f.high)
                *FieldOf(&s, &f) = v;
        }
        sources[ch] = s;
    }
    return 1;
}

// [Driver]: one switch per freedom the driver interface leaves a driver.
void LoadSimDriver(QelvixSimDriver *driver, const char *path)
{
    char file[MAX_PATH];
    // Cleared first, so that without a file every switch is off.
    memset(driver, 0, sizeof(*driver));
    if (!FindConfigFile(path, file, sizeof(file)))
        return;
    driver->maxPerCall = (uint32_t)GetPrivateProfileIntA("Driver", "MaxPerCall", 0, file);
    driver->wholePoints = GetPrivateProfileIntA("Driver", "WholePoints", 0, file) != 0;
    driver->blockStart = GetPrivateProfileIntA("Driver", "BlockStart", 0, file) != 0;
    int withheld = (int)GetPrivateProfileIntA("Driver", "FirstRawEmpty", 0, file);
    // Clamped before narrowing: 40000 becomes 32767, where a plain cast would wrap it to -25536.
    driver->firstRawEmpty = (int16_t)(withheld < 0 ? 0 : withheld > 32767 ? 32767 : withheld);
    driver->writesAandB = GetPrivateProfileIntA("Driver", "WritesAandB", 0, file) != 0;
}
