// Paths in any script: the manifest makes UTF-8 the code page of the
// process, so the ANSI calls Vestrel makes take such names whole. Checked
// against the names as the file system holds them, in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

#include "app/text.h"
#include "support/temp_folder.h"

namespace {

struct ScriptCase {
    const char *what;
    const char *utf8;
    const wchar_t *utf16;
};

const ScriptCase kScripts[] = {
    {"Cyrillic", u8"Документы", L"\x0414\x043e\x043a\x0443\x043c\x0435\x043d\x0442\x044b"},
    {"Greek", u8"Φάκελος", L"\x03a6\x03ac\x03ba\x03b5\x03bb\x03bf\x03c2"},
    {"CJK", u8"测量数据", L"\x6d4b\x91cf\x6570\x636e"},
    {"emoji", u8"run-😀", L"run-\xd83d\xde00"},
};

class UnicodePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = EnterTempFolder("vestrel-text-", previous_, sizeof(previous_));
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { LeaveTempFolder(folder_, previous_); }

    // The one name in the current folder, as the file system holds it.
    static std::wstring OnlyName()
    {
        WIN32_FIND_DATAW found;
        std::wstring name;
        int count = 0;
        HANDLE h = FindFirstFileW(L"*", &found);
        if (h == INVALID_HANDLE_VALUE)
            return L"<none>";
        do {
            if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) {
                name = found.cFileName;
                count++;
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
        return count == 1 ? name : L"<" + std::to_wstring(count) + L" names>";
    }

    std::string folder_;
    char previous_[MAX_PATH];
};

TEST(CodePage, IsUtf8AsTheManifestSays)
{
    EXPECT_EQ((UINT)CP_UTF8, GetACP());
}

// Made, renamed, written and read as a profile file, each by its ANSI call.
TEST_F(UnicodePaths, EveryScriptPassesTheAnsiCallsWhole)
{
    for (const ScriptCase &c : kScripts) {
        std::string file = std::string(c.utf8) + ".cfg";
        std::string moved = std::string("moved-") + c.utf8 + ".cfg";

        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << c.what;
        CloseHandle(h);
        EXPECT_EQ(std::wstring(c.utf16) + L".cfg", OnlyName()) << c.what;

        ASSERT_TRUE(MoveFileExA(file.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING)) << c.what;
        EXPECT_EQ(std::wstring(L"moved-") + c.utf16 + L".cfg", OnlyName()) << c.what;

        // A bare name would mean the Windows folder: the full path, as the
        // settings code passes it.
        char full[PATH_CAPACITY];
        ASSERT_GT(GetFullPathNameA(moved.c_str(), sizeof(full), full, NULL), 0u) << c.what;
        EXPECT_TRUE(WritePrivateProfileStringA("Names", "Name", c.utf8, full)) << c.what;
        char value[256] = "";
        GetPrivateProfileStringA("Names", "Name", "", value, sizeof(value), full);
        EXPECT_STREQ(c.utf8, value) << c.what;
        EXPECT_EQ(std::wstring(L"moved-") + c.utf16 + L".cfg", OnlyName()) << c.what;

        EXPECT_TRUE(DeleteFileA(moved.c_str())) << c.what;
    }
}

// Near the limit of a path, a name in UTF-8 takes two or three bytes a
// character: a buffer of MAX_PATH bytes would cut it; PATH_CAPACITY holds it.
TEST_F(UnicodePaths, LongNamesFitThePathBuffers)
{
    std::string name;
    std::wstring wide;
    for (int i = 0; i < 60; ++i) {
        name += u8"数";
        wide += L"\x6570";
    }
    ASSERT_TRUE(CreateDirectoryA(name.c_str(), NULL));
    std::string file = name + "\\" + name + ".csv";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);

    char full[PATH_CAPACITY];
    DWORD length = GetFullPathNameA(file.c_str(), sizeof(full), full, NULL);
    EXPECT_GT(length, (DWORD)MAX_PATH) << "more bytes than MAX_PATH";
    ASSERT_LT(length, sizeof(full));
    EXPECT_EQ(folder_ + "\\" + file, std::string(full));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(full));
    DeleteFileA(file.c_str());
    RemoveDirectoryA(name.c_str());
}

}  // namespace
