// Where the settings file is kept: the Windows directory's Streaming.cfg
// while it can be written, else the user's own copy. As root, Wine ignores
// permissions, so a directory in the file's place (or a file in the
// folder's place) is what cannot be written here; the read-only Windows
// directory with a file to copy is the end-to-end case settings_place.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>
#include <string>

#include "app/state.h"
#include "settings/settings.h"

namespace {

std::string ReadAll(const std::string &path)
{
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

void WriteAll(const std::string &path, const std::string &text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
    DWORD written = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &written, NULL);
    CloseHandle(h);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file, or a folder with the files in it.
void Remove(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..")
                Remove(path + "\\" + name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

const char kAdminFile[] = "[SampleSettings]\r\nInterval=2500\r\n";
const char kUserFile[] = "[SampleSettings]\r\nInterval=77\r\n";

// What a case starts with. The Windows directory's file is absent, a file
// with kAdminFile, or a directory; the user's folder is absent, a folder
// (holding kUserFile when userFile), or a file in the folder's place.
enum WindowsSide { WIN_NONE, WIN_FILE, WIN_BLOCKED, WIN_NO_FOLDER };
enum UserSide { USER_NONE, USER_FILE, USER_FOLDER_BLOCKED };

struct PlaceCase {
    const char *what;
    WindowsSide windows;
    UserSide user;
    bool expectUser;            // the user's own file is chosen
    const char *userFileAfter;  // its bytes afterwards, "<none>" for no file
};

const PlaceCase kPlaceCases[] = {
    {"writable Windows file", WIN_FILE, USER_NONE, false, "<none>"},
    {"no file, writable Windows directory", WIN_NONE, USER_NONE, false, "<none>"},
    {"directory in the Windows file's place", WIN_BLOCKED, USER_NONE, true, "<none>"},
    {"no Windows directory", WIN_NO_FOLDER, USER_NONE, true, "<none>"},
    {"user's file beside a writable Windows file", WIN_FILE, USER_FILE, true, kUserFile},
    {"user's file, Windows file blocked", WIN_BLOCKED, USER_FILE, true, kUserFile},
    {"nothing writable at all", WIN_BLOCKED, USER_FOLDER_BLOCKED, false, "<none>"},
};

class SettingsPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof(temp), temp), 0u);
        root_ = std::string(temp) + "vestrel-place-" + std::to_string(GetCurrentProcessId());
        Remove(root_);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), NULL)) << root_;
    }

    void TearDown() override { Remove(root_); }

    // Lays out one case under a folder of its own; sets windowsFile_,
    // userFolder_ and userFile_.
    void Lay(size_t index, const PlaceCase &c)
    {
        std::string base = root_ + "\\" + std::to_string(index);
        ASSERT_TRUE(CreateDirectoryA(base.c_str(), NULL));
        std::string windows = base + "\\windows";
        windowsFile_ = windows + "\\Streaming.cfg";
        userFolder_ = base + "\\Vestrel";
        userFile_ = userFolder_ + "\\Streaming.cfg";
        if (c.windows != WIN_NO_FOLDER) {
            ASSERT_TRUE(CreateDirectoryA(windows.c_str(), NULL));
        }
        if (c.windows == WIN_FILE)
            WriteAll(windowsFile_, kAdminFile);
        if (c.windows == WIN_BLOCKED) {
            ASSERT_TRUE(CreateDirectoryA(windowsFile_.c_str(), NULL));
        }
        if (c.user == USER_FILE) {
            ASSERT_TRUE(CreateDirectoryA(userFolder_.c_str(), NULL));
            WriteAll(userFile_, kUserFile);
        }
        if (c.user == USER_FOLDER_BLOCKED)
            WriteAll(userFolder_, "not a folder");
    }

    std::string root_;
    std::string windowsFile_;
    std::string userFolder_;
    std::string userFile_;
};

TEST_F(SettingsPlace, UserFileOnlyWhereTheWindowsFileCannotBeWritten)
{
    for (size_t i = 0; i < sizeof(kPlaceCases) / sizeof(kPlaceCases[0]); ++i) {
        const PlaceCase &c = kPlaceCases[i];
        Lay(i, c);
        char chosen[MAX_PATH] = "";

        BOOL user = ChooseSettingsFile(windowsFile_.c_str(), userFolder_.c_str(), chosen,
                                       sizeof(chosen));

        EXPECT_EQ(c.expectUser, user != FALSE) << i << ": " << c.what;
        EXPECT_EQ(c.expectUser ? userFile_ : windowsFile_, std::string(chosen)) << i << ": " << c.what;
        EXPECT_EQ(c.userFileAfter, ReadAll(userFile_)) << i << ": " << c.what;
        // The write test leaves the Windows side as it found it.
        if (c.windows == WIN_FILE) {
            EXPECT_EQ(kAdminFile, ReadAll(windowsFile_)) << i << ": " << c.what;
        }
        if (c.windows == WIN_NONE) {
            EXPECT_FALSE(Exists(windowsFile_)) << i << ": " << c.what;
        }
        // A user folder is made only when the user's file is used.
        if (c.user == USER_NONE) {
            EXPECT_EQ(c.expectUser, Exists(userFolder_)) << i << ": " << c.what;
        }
    }
}

// The command line reads what the window would read, decided without the
// write test: nothing is made, copied or written, whatever lies there.
TEST_F(SettingsPlace, CommandLineReadsTheUsersFileOnceItExistsAndMakesNothing)
{
    for (size_t i = 0; i < sizeof(kPlaceCases) / sizeof(kPlaceCases[0]); ++i) {
        const PlaceCase &c = kPlaceCases[i];
        Lay(i, c);
        bool userFileThere = c.user == USER_FILE;
        std::string windowsBefore = ReadAll(windowsFile_);
        char chosen[MAX_PATH] = "";

        BOOL user = ChooseSettingsFileToRead(windowsFile_.c_str(), userFolder_.c_str(), chosen,
                                             sizeof(chosen));

        EXPECT_EQ(userFileThere, user != FALSE) << i << ": " << c.what;
        EXPECT_EQ(userFileThere ? userFile_ : windowsFile_, std::string(chosen)) << i << ": " << c.what;
        EXPECT_EQ(userFileThere ? kUserFile : "<none>", ReadAll(userFile_)) << i << ": " << c.what;
        EXPECT_EQ(windowsBefore, ReadAll(windowsFile_)) << i << ": " << c.what;
        EXPECT_EQ(c.user != USER_NONE, Exists(userFolder_)) << i << ": " << c.what;
        if (c.windows == WIN_NONE || c.windows == WIN_NO_FOLDER) {
            EXPECT_FALSE(Exists(windowsFile_)) << i << ": " << c.what;
        }
    }
}

TEST_F(SettingsPlace, FullPathOfTheSettingsFileForMessages)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof(windows)), 0u);
    std::string user = root_ + "\\Vestrel\\Streaming.cfg";
    struct {
        std::string file;
        std::string expected;
    } cases[] = {
        {SETTINGS_FILE_NAME, std::string(windows) + "\\Streaming.cfg"},
        {"other.cfg", std::string(windows) + "\\other.cfg"},
        {user, user},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SetSettingsFile(cases[i].file.c_str());
        char path[MAX_PATH];
        SettingsFilePath(path, sizeof(path));
        EXPECT_EQ(cases[i].expected, std::string(path)) << i;

        char text[1024];
        SettingsNotSavedText(text, sizeof(text));
        EXPECT_EQ("Vestrel could not write its settings to " + cases[i].expected +
                      ".\n\nThe settings of this session are not kept.",
                  std::string(text)) << i;
    }
    SetSettingsFile(SETTINGS_FILE_NAME);
}

// The decision at start, with %LOCALAPPDATA% pointed into the test's folder:
// the bare name while the Windows directory's file can be written; else
// the user's file, which then keeps a save and gives it back.
TEST_F(SettingsPlace, StartDecidesOnceBetweenWindowsDirectoryAndUserData)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof(windows)), 0u);
    std::string windowsFile = std::string(windows) + "\\Streaming.cfg";
    std::string kept = root_ + "\\kept.cfg";
    bool hadFile = Exists(windowsFile);
    if (hadFile) {
        ASSERT_TRUE(MoveFileA(windowsFile.c_str(), kept.c_str()));
    }
    char oldLocal[MAX_PATH] = "";
    GetEnvironmentVariableA("LOCALAPPDATA", oldLocal, sizeof(oldLocal));
    SetEnvironmentVariableA("LOCALAPPDATA", root_.c_str());
    std::string userFile = root_ + "\\Vestrel\\Streaming.cfg";

    SetSettingsFile(SETTINGS_FILE_NAME);
    PlaceSettingsFile();
    EXPECT_STREQ(SETTINGS_FILE_NAME, SettingsFile());
    EXPECT_FALSE(Exists(windowsFile));
    EXPECT_FALSE(Exists(root_ + "\\Vestrel"));

    ASSERT_TRUE(CreateDirectoryA(windowsFile.c_str(), NULL));
    PlaceSettingsFile();
    EXPECT_EQ(userFile, std::string(SettingsFile()));

    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    AcquisitionSettings.SampleSettings.Interval = 4321;
    EXPECT_TRUE(SaveSettings());
    WritePrivateProfileStringA(NULL, NULL, NULL, SettingsFile());
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    LoadSettings();
    EXPECT_EQ(4321u, AcquisitionSettings.SampleSettings.Interval);
    EXPECT_NE(std::string::npos, ReadAll(userFile).find("Interval=4321"));

    // Its own file is used from then on, writable Windows directory or not.
    RemoveDirectoryA(windowsFile.c_str());
    SetSettingsFile(SETTINGS_FILE_NAME);
    PlaceSettingsFile();
    EXPECT_EQ(userFile, std::string(SettingsFile()));

    SetSettingsFile(SETTINGS_FILE_NAME);
    SetEnvironmentVariableA("LOCALAPPDATA", oldLocal[0] ? oldLocal : NULL);
    RemoveDirectoryA(windowsFile.c_str());
    if (hadFile)
        MoveFileA(kept.c_str(), windowsFile.c_str());
}

}  // namespace
