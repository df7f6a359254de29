/* The settings file: Streaming.cfg, read once before the main window exists
   and written once after the message loop. One set of tables names every
   section and key, and both directions walk it in the same order, so the
   loader and the saver cannot disagree about a name or its place. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include "settings.h"
#include "../app/state.h"
#include "../app/text.h"
#include "../device/driver_loader.h"

/* How a field is written back: "%d" or "%u". */
enum { WRITE_SIGNED, WRITE_UNSIGNED };

/* How a field is loaded from the 32-bit number read from the file. */
enum {
    LOAD_16,            /* low 16 bits */
    LOAD_32             /* all 32 bits */
};

typedef struct {
    const char *key;        /* key name, or its format taking the channel index */
    size_t offset;          /* of the field within its sub-record */
    int load;
    int write;
    const char *defaultText;
} SETTINGS_KEY;

typedef struct {
    const char *section;
    const SETTINGS_KEY *keys;
    int keyCount;
    size_t recordOffset;    /* of the sub-record within AcquisitionSettings */
    int records;            /* ChannelSettings repeats its keys per channel */
    size_t recordSize;
} SETTINGS_SECTION;

static const SETTINGS_KEY triggerKeys[] = {
    { "Enabled",         offsetof(TRIGGER_SETTINGS, Enabled),         LOAD_16,         WRITE_SIGNED, "0" },
    { "Channel",         offsetof(TRIGGER_SETTINGS, Channel),         LOAD_32,         WRITE_SIGNED, "0" },
    { "Direction",       offsetof(TRIGGER_SETTINGS, Direction),       LOAD_32,         WRITE_SIGNED, "0" },
    { "Threshold",       offsetof(TRIGGER_SETTINGS, Threshold),       LOAD_16,         WRITE_SIGNED, "0" },
    { "Delay",           offsetof(TRIGGER_SETTINGS, Delay),           LOAD_16,         WRITE_SIGNED, "0" },
    { "AutoTrigger",     offsetof(TRIGGER_SETTINGS, AutoTrigger),     LOAD_16,         WRITE_SIGNED, "0" },
    { "AutoTriggerTime", offsetof(TRIGGER_SETTINGS, AutoTriggerTime), LOAD_32,         WRITE_SIGNED, "1000" },
};

static const SETTINGS_KEY channelKeyFormats[] = {
    { "Enabled%d",  offsetof(CHANNEL_SETTINGS, Enabled),  LOAD_16, WRITE_SIGNED, "0" },
    { "Range%d",    offsetof(CHANNEL_SETTINGS, Range),    LOAD_32, WRITE_SIGNED, "0" },
    { "Coupling%d", offsetof(CHANNEL_SETTINGS, Coupling), LOAD_16, WRITE_SIGNED, "1" },
};

static const SETTINGS_KEY sampleKeys[] = {
    { "Interval",    offsetof(SAMPLE_SETTINGS, Interval),    LOAD_32, WRITE_UNSIGNED, "600" },
    { "Units",       offsetof(SAMPLE_SETTINGS, Units),       LOAD_32, WRITE_UNSIGNED, "0" },
    { "NoOfSample",  offsetof(SAMPLE_SETTINGS, NoOfSample),  LOAD_32, WRITE_UNSIGNED, "1000000" },
    { "Numerator",   offsetof(SAMPLE_SETTINGS, Numerator),   LOAD_32, WRITE_UNSIGNED, "1" },
    { "Denominator", offsetof(SAMPLE_SETTINGS, Denominator), LOAD_32, WRITE_UNSIGNED, "1000" },
    { "AutoStop",    offsetof(SAMPLE_SETTINGS, AutoStop),    LOAD_16, WRITE_SIGNED,   "0" },
};

static char settingsFile[PATH_CAPACITY] = SETTINGS_FILE_NAME;

void SetSettingsFile(const char *path)
{
    lstrcpynA(settingsFile, path, sizeof(settingsFile));
}

const char *SettingsFile(void)
{
    return settingsFile;
}

#define KEY_COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

/* The file holds the sections in the reverse order of the record. */
static const SETTINGS_SECTION settingsSections[] = {
    { "TriggerSettings", triggerKeys, KEY_COUNT(triggerKeys),
      offsetof(ACQUISITION_SETTINGS, TriggerSettings), 1, sizeof(TRIGGER_SETTINGS) },
    { "ChannelSettings", channelKeyFormats, KEY_COUNT(channelKeyFormats),
      offsetof(ACQUISITION_SETTINGS, ChannelSettings), CHANNEL_COUNT, sizeof(CHANNEL_SETTINGS) },
    { "SampleSettings", sampleKeys, KEY_COUNT(sampleKeys),
      offsetof(ACQUISITION_SETTINGS, SampleSettings), 1, sizeof(SAMPLE_SETTINGS) },
};

typedef BOOL (*SETTINGS_VISITOR)(const char *section, const char *keyName,
                                 const SETTINGS_KEY *key, void *field);

/* Calls visit for each of the 25 keys in file order, with the key's name
   and the address of its field in AcquisitionSettings; TRUE when every
   visit returned TRUE. */
static BOOL ForEachSetting(SETTINGS_VISITOR visit)
{
    char str[20];
    char *record = (char *)&AcquisitionSettings;
    BOOL all = TRUE;
    int s, n, k;

    for (s = 0; s < KEY_COUNT(settingsSections); s++) {
        const SETTINGS_SECTION *section = &settingsSections[s];
        for (n = 0; n < section->records; n++) {
            char *base = record + section->recordOffset + n * section->recordSize;
            for (k = 0; k < section->keyCount; k++) {
                const SETTINGS_KEY *key = &section->keys[k];
                const char *keyName = key->key;
                if (section->records > 1) {
                    snprintf(str, sizeof(str), key->key, n);
                    keyName = str;
                }
                if (!visit(section->section, keyName, key, base + key->offset))
                    all = FALSE;
            }
        }
    }
    return all;
}

/* Blanks, one sign, digits up to the first non-digit; no digits gives 0.
   Nothing is range-checked: the number wraps modulo 2^32, which is why an
   unsigned value written as "%u" loads back as the same 32 bits. */
static uint32_t ParseSettingValue(const char *text)
{
    uint32_t value = 0;
    int negative = 0;

    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    if (*text == '+' || *text == '-') {
        negative = (*text == '-');
        text++;
    }
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + (uint32_t)(*text - '0');
        text++;
    }
    return negative ? 0u - value : value;
}

static BOOL LoadSetting(const char *section, const char *keyName,
                        const SETTINGS_KEY *key, void *field)
{
    char returnedString[80];
    uint32_t value;

    /* A key that is present but empty reads as "" and so as 0, not as its
       default; the default applies only to a missing key. */
    GetPrivateProfileStringA(section, keyName, key->defaultText, returnedString,
                             sizeof(returnedString), settingsFile);
    value = ParseSettingValue(returnedString);

    /* Signed fields are written through their unsigned twins, so the low
       bits land unchanged. */
    switch (key->load) {
    case LOAD_16:
        *(uint16_t *)field = (uint16_t)value;
        break;
    case LOAD_32:
        *(uint32_t *)field = value;
        break;
    }
    return TRUE;
}

static BOOL SaveSetting(const char *section, const char *keyName,
                        const SETTINGS_KEY *key, void *field)
{
    char str[20];
    int32_t value;

    if (key->load == LOAD_16)
        value = *(const int16_t *)field;
    else
        value = *(const int32_t *)field;

    if (key->write == WRITE_UNSIGNED)
        snprintf(str, sizeof(str), "%u", (unsigned int)(uint32_t)value);
    else
        snprintf(str, sizeof(str), "%d", (int)value);

    /* Every key is still tried after a failed one (read-only file, no
       such directory): the caller says once that the settings were lost. */
    return WritePrivateProfileStringA(section, keyName, str, settingsFile);
}

/* Vestrel's own keys, texts in VestrelSettings, in one section after the
   three above; a new key is one more line here. */
typedef struct {
    const char *key;
    size_t offset;          /* of the text within VestrelSettings */
    size_t capacity;
    const char *defaultText;
} OWN_KEY;

#define OWN_FIELD_CAPACITY(field) sizeof(((VESTREL_SETTINGS *)0)->field)

static const char ownSection[] = "Vestrel";

static const OWN_KEY ownKeys[] = {
    { "Driver", offsetof(VESTREL_SETTINGS, Driver), OWN_FIELD_CAPACITY(Driver), "" },
    { "Scale", offsetof(VESTREL_SETTINGS, Scale), OWN_FIELD_CAPACITY(Scale), "0" },
};

void LoadOwnSettings(void)
{
    int k;

    for (k = 0; k < KEY_COUNT(ownKeys); k++)
        GetPrivateProfileStringA(ownSection, ownKeys[k].key, ownKeys[k].defaultText,
                                 (char *)&VestrelSettings + ownKeys[k].offset,
                                 (DWORD)ownKeys[k].capacity, settingsFile);
}

/* A key at its default is written only where the file holds it already,
   so a file written from nothing holds the three sections alone, as ever;
   a value that filled its buffer was cut short on loading and is left as
   the file has it. */
static BOOL SaveOwnSettings(void)
{
    BOOL all = TRUE;
    int k;

    for (k = 0; k < KEY_COUNT(ownKeys); k++) {
        const OWN_KEY *key = &ownKeys[k];
        const char *value = (const char *)&VestrelSettings + key->offset;
        char present[2];

        if (strlen(value) + 1 >= key->capacity)
            continue;
        if (strcmp(value, key->defaultText) == 0
            && GetPrivateProfileStringA(ownSection, key->key, "\x01", present, sizeof(present),
                                        settingsFile) == 1 && present[0] == '\x01')
            continue;
        if (!WritePrivateProfileStringA(ownSection, key->key, value, settingsFile))
            all = FALSE;
    }
    return all;
}

void LoadSettings(void)
{
    ForEachSetting(LoadSetting);
    LoadOwnSettings();
}

BOOL SaveSettings(void)
{
    BOOL all = ForEachSetting(SaveSetting);

    if (!SaveOwnSettings())
        all = FALSE;
    return all;
}

int DriverSettingUsable(const char *path)
{
    size_t length = strlen(path);

    if (length == 0 || length + 1 >= OWN_FIELD_CAPACITY(Driver))
        return 0;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))
        && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return 1;
    /* \\server\share, but not the \\?\ and \\.\ device forms. */
    return path[0] == '\\' && path[1] == '\\' && path[2] != '\0' && path[2] != '?'
        && path[2] != '.' && path[2] != '\\' && strchr(path + 3, '\\') != NULL;
}

const char *DriverToUse(const char *option, int *namedBy)
{
    LoadOwnSettings();
    if (option != NULL && option[0] != '\0') {
        *namedBy = DRIVER_NAMED_ON_COMMAND_LINE;
        return option;
    }
    if (DriverSettingUsable(VestrelSettings.Driver)) {
        *namedBy = DRIVER_NAMED_IN_SETTINGS;
        return VestrelSettings.Driver;
    }
    *namedBy = DRIVER_SEARCHED;
    return NULL;
}
