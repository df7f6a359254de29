// LoadSettings and SaveSettings against a real Streaming.cfg. The bare file
// name puts it in the Windows directory, so each test saves whatever file is
// there, writes its own, and puts the original back afterwards.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/state.h"
#include "device/driver_loader.h"
#include "settings/settings.h"
#include "axes/axes.h"
#include "record_text.h"

namespace {

struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

bool operator==(const IniEntry &a, const IniEntry &b)
{
    return a.section == b.section && a.key == b.key && a.value == b.value;
}

std::ostream &operator<<(std::ostream &os, const IniEntry &e)
{
    return os << "[" << e.section << "] " << e.key << "=" << e.value;
}

// The file's key lines in file order, each with its section.
std::vector<IniEntry> ParseIni(const std::string &text)
{
    std::vector<IniEntry> entries;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            entries.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
    }
    return entries;
}

// A file written from nothing: every key with its default, in file order.
const IniEntry kDefaultFile[25] = {
    {"TriggerSettings", "Enabled", "0"},
    {"TriggerSettings", "Channel", "0"},
    {"TriggerSettings", "Direction", "0"},
    {"TriggerSettings", "Threshold", "0"},
    {"TriggerSettings", "Delay", "0"},
    {"TriggerSettings", "AutoTrigger", "0"},
    {"TriggerSettings", "AutoTriggerTime", "1000"},
    {"ChannelSettings", "Enabled0", "0"},
    {"ChannelSettings", "Range0", "0"},
    {"ChannelSettings", "Coupling0", "1"},
    {"ChannelSettings", "Enabled1", "0"},
    {"ChannelSettings", "Range1", "0"},
    {"ChannelSettings", "Coupling1", "1"},
    {"ChannelSettings", "Enabled2", "0"},
    {"ChannelSettings", "Range2", "0"},
    {"ChannelSettings", "Coupling2", "1"},
    {"ChannelSettings", "Enabled3", "0"},
    {"ChannelSettings", "Range3", "0"},
    {"ChannelSettings", "Coupling3", "1"},
    {"SampleSettings", "Interval", "600"},
    {"SampleSettings", "Units", "0"},
    {"SampleSettings", "NoOfSample", "1000000"},
    {"SampleSettings", "Numerator", "1"},
    {"SampleSettings", "Denominator", "1000"},
    {"SampleSettings", "AutoStop", "0"},
};

ACQUISITION_SETTINGS DefaultRecord()
{
    ACQUISITION_SETTINGS s;
    memset(&s, 0, sizeof(s));
    s.TriggerSettings.AutoTriggerTime = 1000;
    for (int n = 0; n < CHANNEL_COUNT; ++n)
        s.ChannelSettings[n].Coupling = 1;
    s.SampleSettings.Interval = 600;
    s.SampleSettings.NoOfSample = 1000000;
    s.SampleSettings.Numerator = 1;
    s.SampleSettings.Denominator = 1000;
    return s;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[MAX_PATH];
        UINT len = GetWindowsDirectoryA(dir, sizeof(dir));
        ASSERT_GT(len, 0u);
        ASSERT_LT(len, sizeof(dir));
        path_ = std::string(dir) + "\\" + SETTINGS_FILE_NAME;
        hadFile_ = ReadFileBytes(path_, &original_);
        DeleteFileA(path_.c_str());
        FlushProfileCache();
        // Bytes that no field loads as, so a key the loader skips shows up.
        memset(&AcquisitionSettings, 0xA5, sizeof(AcquisitionSettings));
    }

    void TearDown() override
    {
        RemoveDirectoryA(path_.c_str());
        DeleteFileA(path_.c_str());
        if (hadFile_)
            WriteFileBytes(path_, original_);
        FlushProfileCache();
    }

    // The profile functions keep files cached; after the file changes behind
    // their back they must read it afresh.
    static void FlushProfileCache()
    {
        WritePrivateProfileStringA(NULL, NULL, NULL, SETTINGS_FILE_NAME);
    }

    void WriteFixture(const std::string &text)
    {
        ASSERT_TRUE(WriteFileBytes(path_, text)) << path_;
        FlushProfileCache();
    }

    std::string ReadBack()
    {
        FlushProfileCache();
        std::string text;
        EXPECT_TRUE(ReadFileBytes(path_, &text)) << path_;
        return text;
    }

    static bool ReadFileBytes(const std::string &file, std::string *text)
    {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        text->clear();
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got > 0)
            text->append(buffer, got);
        CloseHandle(h);
        return true;
    }

    static bool WriteFileBytes(const std::string &file, const std::string &text)
    {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        BOOL ok = WriteFile(h, text.data(), (DWORD)text.size(), &written, NULL);
        CloseHandle(h);
        return ok && written == text.size();
    }

    std::string path_;
    bool hadFile_ = false;
    std::string original_;
};

TEST_F(SettingsFile, NoFileLoadsDefaultsAndSavesTwentyFiveKeysInOrder)
{
    LoadSettings();
    EXPECT_EQ(DescribeRecord(DefaultRecord()), DescribeRecord(AcquisitionSettings));

    EXPECT_TRUE(SaveSettings());
    std::vector<IniEntry> entries = ParseIni(ReadBack());
    ASSERT_EQ(25u, entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(kDefaultFile[i], entries[i]) << "key " << i;
}

TEST_F(SettingsFile, EveryKeyLoadsIntoItsOwnField)
{
    // Each key gets a distinct value, so a key read into the wrong field or
    // the wrong channel shows.
    WriteFixture(
        "[TriggerSettings]\r\nEnabled=1\r\nChannel=2\r\nDirection=1\r\nThreshold=-250\r\n"
        "Delay=30\r\nAutoTrigger=1\r\nAutoTriggerTime=2500\r\n"
        "[ChannelSettings]\r\nEnabled0=1\r\nRange0=3\r\nCoupling0=0\r\n"
        "Enabled1=0\r\nRange1=4\r\nCoupling1=1\r\nEnabled2=1\r\nRange2=9\r\nCoupling2=0\r\n"
        "Enabled3=1\r\nRange3=10\r\nCoupling3=1\r\n"
        "[SampleSettings]\r\nInterval=7\r\nUnits=3\r\nNoOfSample=123456\r\n"
        "Numerator=5\r\nDenominator=64\r\nAutoStop=1\r\n");
    LoadSettings();

    ACQUISITION_SETTINGS expected;
    memset(&expected, 0, sizeof(expected));
    expected.TriggerSettings = {1, 2, 1, -250, 30, 1, 2500};
    expected.ChannelSettings[0] = {1, 3, 0};
    expected.ChannelSettings[1] = {0, 4, 1};
    expected.ChannelSettings[2] = {1, 9, 0};
    expected.ChannelSettings[3] = {1, 10, 1};
    expected.SampleSettings = {7, 3, 123456, 5, 64, 1};
    EXPECT_EQ(DescribeRecord(expected), DescribeRecord(AcquisitionSettings));
}

// One key's stored text, the field it must load as, and the text the next
// save writes for it.
struct ValueCase {
    const char *section;
    const char *key;
    std::string stored;
    int64_t (*field)();
    int64_t loaded;
    const char *saved;
};

int64_t TriggerEnabled() { return AcquisitionSettings.TriggerSettings.Enabled; }
int64_t TriggerChannel() { return AcquisitionSettings.TriggerSettings.Channel; }
int64_t Threshold() { return AcquisitionSettings.TriggerSettings.Threshold; }
int64_t Delay() { return AcquisitionSettings.TriggerSettings.Delay; }
int64_t AutoTriggerTime() { return AcquisitionSettings.TriggerSettings.AutoTriggerTime; }
int64_t Range0() { return AcquisitionSettings.ChannelSettings[0].Range; }
int64_t Range1() { return AcquisitionSettings.ChannelSettings[1].Range; }
int64_t Coupling2() { return AcquisitionSettings.ChannelSettings[2].Coupling; }
int64_t Enabled3() { return AcquisitionSettings.ChannelSettings[3].Enabled; }
int64_t Interval() { return AcquisitionSettings.SampleSettings.Interval; }
int64_t Units() { return AcquisitionSettings.SampleSettings.Units; }
int64_t NoOfSample() { return AcquisitionSettings.SampleSettings.NoOfSample; }
int64_t AutoStop() { return AcquisitionSettings.SampleSettings.AutoStop; }

const ValueCase kValueCases[] = {
    // A present but empty value is 0, not the key's default.
    {"ChannelSettings", "Coupling2", "", Coupling2, 0, "0"},
    {"SampleSettings", "NoOfSample", "", NoOfSample, 0, "0"},
    // Blanks, one sign, digits up to the first non-digit.
    {"SampleSettings", "Units", " 3", Units, 3, "3"},
    {"SampleSettings", "Units", "\" \t3\"", Units, 3, "3"},
    {"SampleSettings", "Units", "+3", Units, 3, "3"},
    {"SampleSettings", "Units", "3ms", Units, 3, "3"},
    {"SampleSettings", "Units", "ms", Units, 0, "0"},
    {"SampleSettings", "Units", "+-3", Units, 0, "0"},
    {"SampleSettings", "Units", "- 3", Units, 0, "0"},
    {"SampleSettings", "Units", "-3", Units, -3, "4294967293"},
    {"ChannelSettings", "Range0", "12abc", Range0, 12, "12"},
    {"TriggerSettings", "Channel", "-1", TriggerChannel, -1, "-1"},
    // 16-bit fields keep the low 16 bits and are saved widened with sign.
    {"TriggerSettings", "Threshold", "65636", Threshold, 100, "100"},
    {"TriggerSettings", "Delay", "-1", Delay, -1, "-1"},
    {"TriggerSettings", "Enabled", "70000", TriggerEnabled, 4464, "4464"},
    {"ChannelSettings", "Enabled3", "40000", Enabled3, 40000 - 65536, "-25536"},
    {"SampleSettings", "AutoStop", "32768", AutoStop, -32768, "-32768"},
    // AutoTriggerTime keeps all 32 bits, as the Trigger dialog stores them;
    // only the driver sees the low 16.
    {"TriggerSettings", "AutoTriggerTime", "65535", AutoTriggerTime, 65535, "65535"},
    {"TriggerSettings", "AutoTriggerTime", "1000", AutoTriggerTime, 1000, "1000"},
    {"TriggerSettings", "AutoTriggerTime", "32768", AutoTriggerTime, 32768, "32768"},
    {"TriggerSettings", "AutoTriggerTime", "40000", AutoTriggerTime, 40000, "40000"},
    {"TriggerSettings", "AutoTriggerTime", "66536", AutoTriggerTime, 66536, "66536"},
    {"TriggerSettings", "AutoTriggerTime", "4294967295", AutoTriggerTime, -1, "-1"},
    // Numbers wrap modulo 2^32; "%u" keys round-trip their 32 bits.
    {"SampleSettings", "Interval", "4294966696", Interval, 4294966696LL, "4294966696"},
    {"SampleSettings", "Interval", "-600", Interval, 4294966696LL, "4294966696"},
    {"SampleSettings", "Interval", "99999999999999999999", Interval, 1661992959, "1661992959"},
    {"ChannelSettings", "Range1", "-2147483649", Range1, 2147483647, "2147483647"},
    {"ChannelSettings", "Range1", "4294967295", Range1, -1, "-1"},
    // Only the first 79 characters of a value are seen.
    {"SampleSettings", "Interval", std::string(78, '0') + "73", Interval, 7, "7"},
    {"SampleSettings", "Interval", std::string(77, '0') + "73", Interval, 73, "73"},
    {"SampleSettings", "NoOfSample",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     NoOfSample, 2923004181LL, "2923004181"},
    // Garbage reads as 0.
    {"TriggerSettings", "Threshold", "\x01\x7f zz", Threshold, 0, "0"},
};

TEST_F(SettingsFile, ValuesFollowTheReadingRuleAndSaveBack)
{
    for (size_t i = 0; i < sizeof(kValueCases) / sizeof(kValueCases[0]); ++i) {
        const ValueCase &c = kValueCases[i];
        WriteFixture(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        memset(&AcquisitionSettings, 0xA5, sizeof(AcquisitionSettings));
        LoadSettings();
        EXPECT_EQ(c.loaded, c.field()) << "case " << i << ": " << c.key << "=" << c.stored;
        ACQUISITION_SETTINGS loaded = AcquisitionSettings;

        SaveSettings();
        std::vector<IniEntry> entries = ParseIni(ReadBack());
        bool found = false;
        for (const IniEntry &e : entries) {
            if (e.section == c.section && e.key == c.key) {
                EXPECT_FALSE(found) << "case " << i << ": key written twice";
                EXPECT_EQ(c.saved, e.value) << "case " << i << ": " << c.key;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "case " << i << ": " << c.key << " not saved";
        EXPECT_EQ(25u, entries.size()) << "case " << i;

        // What was saved loads back as the same record.
        memset(&AcquisitionSettings, 0xA5, sizeof(AcquisitionSettings));
        LoadSettings();
        EXPECT_EQ(DescribeRecord(loaded), DescribeRecord(AcquisitionSettings)) << "case " << i;
    }
}

TEST_F(SettingsFile, ForeignKeysAndSectionsSurviveASave)
{
    WriteFixture(
        "; kept by hand\r\n"
        "[Notes]\r\nOwner=lab 3\r\n"
        "[ChannelSettings]\r\nRange0=5\r\nEnabled4=1\r\nRange4=9\r\nColour0=red\r\n"
        "[TriggerSettings]\r\nThreshold=65636\r\nComment=do not touch\r\n");
    LoadSettings();
    // Channel keys above index 3 are never read.
    ACQUISITION_SETTINGS expected = DefaultRecord();
    expected.ChannelSettings[0].Range = 5;
    expected.TriggerSettings.Threshold = 100;
    EXPECT_EQ(DescribeRecord(expected), DescribeRecord(AcquisitionSettings));

    SaveSettings();
    std::string text = ReadBack();
    EXPECT_NE(std::string::npos, text.find("; kept by hand")) << text;
    std::vector<IniEntry> entries = ParseIni(text);

    const IniEntry foreign[] = {
        {"Notes", "Owner", "lab 3"},
        {"ChannelSettings", "Enabled4", "1"},
        {"ChannelSettings", "Range4", "9"},
        {"ChannelSettings", "Colour0", "red"},
        {"TriggerSettings", "Comment", "do not touch"},
    };
    for (size_t i = 0; i < sizeof(foreign) / sizeof(foreign[0]); ++i) {
        size_t count = 0;
        for (const IniEntry &e : entries)
            count += (e == foreign[i]);
        EXPECT_EQ(1u, count) << "foreign line " << i << ": " << foreign[i] << "\n" << text;
    }
    // Ours are all there with the loaded values, each once.
    for (size_t i = 0; i < 25; ++i) {
        IniEntry want = kDefaultFile[i];
        if (want.key == "Range0")
            want.value = "5";
        if (want.key == "Threshold")
            want.value = "100";
        size_t count = 0;
        for (const IniEntry &e : entries)
            count += (e == want);
        EXPECT_EQ(1u, count) << "key " << i << ": " << want << "\n" << text;
    }
    EXPECT_EQ(25u + 5u, entries.size()) << text;
}

// Files that are not what the program wrote: loading must not fail, the
// keys that are present load as the reading rule gives, a save writes all
// 25 keys, and the saved file loads back as the same record.
const char *const kBadFiles[] = {
    "",
    "garbage without any structure \x01\x02\x03\r\n\r\n=\r\n==\r\n",
    "[TriggerSettings\r\nEnabled=1\r\n",
    "[SampleSettings]\r\n[SampleSettings]\r\nInterval=5\r\n",
    "[]\r\n=7\r\n[ChannelSettings]\r\nRange0=99999999999999999999999999999\r\n"
    "Range1=-99999999\r\nCoupling1=-7\r\n",
    "[TriggerSettings]\r\nChannel=-2147483648\r\nDirection=2147483647\r\n"
    "Threshold=-32768\r\nAutoTriggerTime=-65535\r\n",
    "\xff\xfe[\x00\x01\x02",
};

TEST_F(SettingsFile, BadFilesNeverStopLoadingOrSaving)
{
    std::string longLine(20000, 'x');
    std::vector<std::string> files(kBadFiles, kBadFiles + sizeof(kBadFiles) / sizeof(kBadFiles[0]));
    static const char nulsFirst[] = "\x00\x00\x00[SampleSettings]\r\nUnits=4\r\n";
    files.push_back(std::string(nulsFirst, sizeof(nulsFirst) - 1));
    files.push_back("[SampleSettings]\r\nInterval=" + longLine + "\r\nUnits=5\r\n" + longLine + "\r\n");

    for (size_t i = 0; i < files.size(); ++i) {
        WriteFixture(files[i]);
        memset(&AcquisitionSettings, 0xA5, sizeof(AcquisitionSettings));
        LoadSettings();
        ACQUISITION_SETTINGS loaded = AcquisitionSettings;

        SaveSettings();
        FlushProfileCache();
        // Asked through the profile functions: they may keep such a file in
        // another encoding or with a section twice.
        for (size_t k = 0; k < 25; ++k) {
            char value[80];
            GetPrivateProfileStringA(kDefaultFile[k].section.c_str(), kDefaultFile[k].key.c_str(),
                                     "<missing>", value, sizeof(value), SETTINGS_FILE_NAME);
            EXPECT_STRNE("<missing>", value) << "file " << i << ": " << kDefaultFile[k];
        }

        memset(&AcquisitionSettings, 0xA5, sizeof(AcquisitionSettings));
        LoadSettings();
        EXPECT_EQ(DescribeRecord(loaded), DescribeRecord(AcquisitionSettings)) << "file " << i;
    }
}

TEST_F(SettingsFile, ExtremeValuesLoadAsTheirLowBits)
{
    WriteFixture(
        "[TriggerSettings]\r\nChannel=-2147483648\r\nDirection=2147483647\r\n"
        "Threshold=-32768\r\nAutoTriggerTime=-65535\r\n"
        "[ChannelSettings]\r\nRange1=-99999999\r\nCoupling1=-7\r\n");
    LoadSettings();
    const TRIGGER_SETTINGS &t = AcquisitionSettings.TriggerSettings;
    EXPECT_EQ(INT32_MIN, t.Channel);
    EXPECT_EQ(INT32_MAX, t.Direction);
    EXPECT_EQ(-32768, t.Threshold);
    EXPECT_EQ(-65535, t.AutoTriggerTime);
    EXPECT_EQ(-99999999, AcquisitionSettings.ChannelSettings[1].Range);
    EXPECT_EQ(-7, AcquisitionSettings.ChannelSettings[1].Coupling);
}

TEST_F(SettingsFile, UnwritableLocationLosesTheSaveAndSaysSo)
{
    // Read-only attributes do not stop an administrator, so a directory
    // takes the file's place.
    ASSERT_TRUE(CreateDirectoryA(path_.c_str(), NULL)) << path_;
    FlushProfileCache();

    LoadSettings();
    EXPECT_EQ(DescribeRecord(DefaultRecord()), DescribeRecord(AcquisitionSettings));

    AcquisitionSettings.SampleSettings.Units = 4;
    EXPECT_FALSE(SaveSettings());
    FlushProfileCache();

    DWORD attributes = GetFileAttributesA(path_.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(4, AcquisitionSettings.SampleSettings.Units);

    LoadSettings();
    EXPECT_EQ(DescribeRecord(DefaultRecord()), DescribeRecord(AcquisitionSettings));
}

// Vestrel's own section comes after the three, and its Driver key goes
// through a load and a save like the others: kept when set, written empty
// when emptied, and not added to a file that never had it (the default
// file above stays the 25 keys).
TEST_F(SettingsFile, DriverKeyIsKeptInItsOwnSectionAfterTheOthers)
{
    WriteFixture("[Vestrel]\r\nDriver=C:\\Drivers\\Qelvix\\\r\n");
    memset(&VestrelSettings, 0xA5, sizeof(VestrelSettings));
    LoadSettings();
    EXPECT_STREQ("C:\\Drivers\\Qelvix\\", VestrelSettings.Driver);

    DeleteFileA(path_.c_str());
    FlushProfileCache();
    EXPECT_TRUE(SaveSettings());
    std::vector<IniEntry> entries = ParseIni(ReadBack());
    ASSERT_EQ(26u, entries.size());
    for (size_t i = 0; i < 25; ++i)
        EXPECT_EQ(kDefaultFile[i], entries[i]) << "key " << i;
    EXPECT_EQ((IniEntry{"Vestrel", "Driver", "C:\\Drivers\\Qelvix\\"}), entries[25]);

    VestrelSettings.Driver[0] = '\0';
    EXPECT_TRUE(SaveSettings());
    entries = ParseIni(ReadBack());
    ASSERT_EQ(26u, entries.size());
    EXPECT_EQ((IniEntry{"Vestrel", "Driver", ""}), entries[25]);
}

// Which driver the program is to load: --driver over the setting, the
// setting only as a full path, and otherwise the search.
struct DriverChoiceCase {
    const char *file;       // the settings file's text
    const char *option;     // --driver; nullptr: none
    int namedBy;
    const char *driver;     // nullptr: searched
};

const DriverChoiceCase kDriverChoices[] = {
    {"", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=D:\\Qelvix\r\n", nullptr, DRIVER_NAMED_IN_SETTINGS, "D:\\Qelvix"},
    {"[Vestrel]\r\nDriver=d:/qelvix/QELVIX.dll\r\n", nullptr, DRIVER_NAMED_IN_SETTINGS,
     "d:/qelvix/QELVIX.dll"},
    {"[Vestrel]\r\nDriver=\\\\lab\\drivers\\qelvix\r\n", nullptr, DRIVER_NAMED_IN_SETTINGS,
     "\\\\lab\\drivers\\qelvix"},
    {"[Vestrel]\r\nDriver=D:\\Qelvix\r\n", "sim", DRIVER_NAMED_ON_COMMAND_LINE, "sim"},
    {"", ".", DRIVER_NAMED_ON_COMMAND_LINE, "."},
    // Not full paths: from wherever Vestrel was started.
    {"[Vestrel]\r\nDriver=QELVIX.dll\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=.\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=..\\drivers\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=D:QELVIX.dll\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=\\drivers\\QELVIX.dll\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=\\\\?\\C:\\drivers\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=\\\\.\\pipe\\x\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=\\\\server\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Vestrel]\r\nDriver=C:\r\n", nullptr, DRIVER_SEARCHED, nullptr},
    {"[Driver]\r\nDriver=C:\\Qelvix\r\n", nullptr, DRIVER_SEARCHED, nullptr},
};

TEST_F(SettingsFile, DriverSettingIsUsedOnlyAsAFullPath)
{
    for (size_t i = 0; i < sizeof(kDriverChoices) / sizeof(kDriverChoices[0]); ++i) {
        const DriverChoiceCase &c = kDriverChoices[i];
        WriteFixture(c.file);
        int namedBy = -1;
        const char *driver = DriverToUse(c.option, &namedBy);
        EXPECT_EQ(c.namedBy, namedBy) << "case " << i << ": " << c.file;
        EXPECT_STREQ(c.driver, driver) << "case " << i << ": " << c.file;
    }
    // A value too long for its buffer would be used cut short.
    WriteFixture("[Vestrel]\r\nDriver=C:\\" + std::string(3000, 'd') + "\r\n");
    int namedBy = -1;
    EXPECT_EQ(nullptr, DriverToUse(nullptr, &namedBy));
    EXPECT_EQ(DRIVER_SEARCHED, namedBy);
}

// The scale's key: shown only for exactly 1; a file without it, or any
// other value a hand may have put there, leaves it off.
struct ScaleKeyCase {
    const char *file;
    int shown;
};

const ScaleKeyCase kScaleKeys[] = {
    {"", 0},
    {"[Vestrel]\r\nScale=1\r\n", 1},
    {"[Vestrel]\r\nScale = 1 \r\n", 1},
    {"[Vestrel]\r\nScale=0\r\n", 0},
    {"[Vestrel]\r\nScale=\r\n", 0},
    {"[Vestrel]\r\nScale=yes\r\n", 0},
    {"[Vestrel]\r\nScale=2\r\n", 0},
    {"[Vestrel]\r\nScale=1abc\r\n", 0},
    {"[Vestrel]\r\nScale=11\r\n", 0},
    {"[Vestrel]\r\nScale=1111111111\r\n", 0},
    {"[Vestrel]\r\nScale=-1\r\n", 0},
    {"[SampleSettings]\r\nScale=1\r\n", 0},
};

TEST_F(SettingsFile, ScaleIsShownOnlyForExactlyOne)
{
    for (const ScaleKeyCase &c : kScaleKeys) {
        SCOPED_TRACE(c.file);
        WriteFixture(c.file);
        memset(&VestrelSettings, 0xA5, sizeof(VestrelSettings));
        LoadSettings();
        EXPECT_EQ(c.shown, ScaleShown());
    }
}

TEST_F(SettingsFile, ScaleIsWrittenOnceItWasTurnedOn)
{
    // A new file: off, and the file as it always was.
    LoadSettings();
    EXPECT_FALSE(ScaleShown());
    EXPECT_TRUE(SaveSettings());
    std::vector<IniEntry> entries = ParseIni(ReadBack());
    ASSERT_EQ(25u, entries.size());

    SetScaleShown(1);
    EXPECT_TRUE(SaveSettings());
    entries = ParseIni(ReadBack());
    ASSERT_EQ(26u, entries.size());
    EXPECT_EQ((IniEntry{"Vestrel", "Scale", "1"}), entries[25]);
    LoadSettings();
    EXPECT_TRUE(ScaleShown());

    SetScaleShown(0);
    EXPECT_TRUE(SaveSettings());
    entries = ParseIni(ReadBack());
    ASSERT_EQ(26u, entries.size());
    EXPECT_EQ((IniEntry{"Vestrel", "Scale", "0"}), entries[25]);
    LoadSettings();
    EXPECT_FALSE(ScaleShown());
}

}  // namespace
