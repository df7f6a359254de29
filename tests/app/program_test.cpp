// What the built vestrel.exe says of itself to Windows: its manifest and
// its version resource, read back from the file.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

#include "version.h"

namespace {

class BuiltProgram : public ::testing::Test {
protected:
    // The tests run beside vestrel.exe.
    void SetUp() override
    {
        // Mapped as data, the program can be searched for resources without running any of its
        // code. A failed assertion here skips the test body, so the tests use program_ unchecked.
        program_ = LoadLibraryExA("vestrel.exe", NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(program_ != NULL);
    }
    void TearDown() override { FreeLibrary(program_); }

    HMODULE program_ = NULL;
};

TEST_F(BuiltProgram, ManifestAsksForUtf8DpiAwarenessCommonControlsAndNoElevation)
{
    HRSRC found = FindResourceA(program_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_TRUE(found != NULL) << "a manifest for the process (RT_MANIFEST 1)";
    const char *data = (const char *)LockResource(LoadResource(program_, found));
    // A resource has no terminating zero, so the length must come from SizeofResource. The copy
    // also leaves nothing pointing into the mapped file.
    std::string manifest(data, SizeofResource(program_, found));

    const char *const wanted[] = {
        "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        // Windows 10 and 11 share one id.
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
    };
    // Plain substring search, not XML parsing: another attribute order, quote style or spacing in
    // the manifest fails even if it means the same.
    for (const char *w : wanted)
        EXPECT_NE(std::string::npos, manifest.find(w)) << w;
}

std::string VersionString(const std::vector<char> &info, const char *name)
{
    char *value = NULL;
    UINT length = 0;
    std::string key = std::string("\\StringFileInfo\\080904B0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), (void **)&value, &length) || length == 0)
        return "<none>";
    return std::string(value);
}

TEST_F(BuiltProgram, VersionResourceNamesTheProductAndTheBuildsVersion)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("vestrel.exe", &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA("vestrel.exe", 0, size, info.data()));

    EXPECT_EQ("Vestrel", VersionString(info, "ProductName"));
    EXPECT_EQ(VESTREL_VERSION_TEXT, VersionString(info, "FileVersion"));
    EXPECT_EQ(VESTREL_VERSION_TEXT, VersionString(info, "ProductVersion"));
    EXPECT_NE(std::string::npos, VersionString(info, "FileDescription").find("oscilloscope"));

    // The root block "\\" yields the binary version numbers. The pointer leads into info, which
    // must outlive its use.
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void **)&fixed, &length));
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    // MAKELONG takes the low word first, so the major number lands in the high word: 2.3.4 gives
    // 0x00020003 here and 0x00040000 in the next check.
    EXPECT_EQ((DWORD)MAKELONG(VESTREL_VERSION_MINOR, VESTREL_VERSION_MAJOR), fixed->dwFileVersionMS);
    EXPECT_EQ((DWORD)MAKELONG(0, VESTREL_VERSION_PATCH), fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
}

// ASLR (with 64-bit high entropy) and DEP, as the linker marked the built
// files: read from their PE headers, with the relocations ASLR needs.
TEST(BuiltFiles, KeepAslrHighEntropyAslrAndDep)
{
    for (const char *name : {"vestrel.exe", "QELVIX.dll"}) {
        HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << name;
        std::vector<char> bytes(GetFileSize(file, NULL));
        DWORD got = 0;
        ReadFile(file, bytes.data(), (DWORD)bytes.size(), &got, NULL);
        CloseHandle(file);
        // Each size check comes before the read it covers: first the DOS header, then the NT
        // headers at the offset it names.
        ASSERT_GE(got, sizeof(IMAGE_DOS_HEADER)) << name;
        const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)bytes.data();
        ASSERT_LE(dos->e_lfanew + sizeof(IMAGE_NT_HEADERS64), got) << name;
        const IMAGE_NT_HEADERS64 *nt = (const IMAGE_NT_HEADERS64 *)(bytes.data() + dos->e_lfanew);
        // A 32-bit optional header keeps its data directories at another offset, so the 64-bit
        // layout must be confirmed before the fields below mean anything.
        ASSERT_EQ(IMAGE_NT_OPTIONAL_HDR64_MAGIC, nt->OptionalHeader.Magic) << name;
        WORD flags = nt->OptionalHeader.DllCharacteristics;
        EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << name << ": ASLR";
        EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA) << name << ": high entropy";
        EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << name << ": DEP";
        // The dynamic base flag alone is not enough: without relocation data the loader cannot
        // move the image, so both the stripped mark and the table's size are checked.
        EXPECT_FALSE(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED) << name;
        EXPECT_GT(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u)
            << name << ": relocations to move it";
    }
}

}  // namespace
