// Where vestrel.exe finds its driver. Each row lays out a folder of its
// own: the program (with or without a QELVIX.dll beside it), a current
// folder (with or without one), and a folder holding the simulated unit
// that --driver or the Driver setting may name. The real vestrel.exe then
// runs a short capture from the current folder; which library it took
// shows in the outcome, as the stand-ins cannot capture: the simulated
// unit exports, qelvix_lacking.dll lacks qelvix_set_ets, qelvix_32bit.dll
// is 32-bit.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>

#include "device/driver_loader.h"

namespace {

// What lies where, as the test's folder names it: "sim" the simulated
// unit, "lacking" and "32bit" the stand-ins; nullptr for nothing.
struct Placement {
    const char *name;
    const char *beside;   // beside vestrel.exe, as QELVIX.dll
    const char *current;  // in the current folder, as QELVIX.dll
    const char *option;   // --driver's value; nullptr: none
    const char *setting;  // [Vestrel] Driver= in the settings file; nullptr: none
    int code;
    // Standard error, whole; {program}, {work}, {named}, {root}, {system}
    // and {cfg} stand for the row's places. Empty: a run that exported.
    const char *message;
};

const char kNext[] =
    "Put the instrument's 64-bit QELVIX.dll beside vestrel.exe, or name its file or folder with "
    "--driver PATH or with Driver=PATH in the [Vestrel] section of {cfg}, and start Vestrel "
    "again.\n";

const char kMissingSearched[] =
    "vestrel: Vestrel cannot start: its driver library QELVIX.dll is missing.\n\n"
    "Vestrel looked for {program}\\QELVIX.dll, beside vestrel.exe, and for "
    "{system}\\QELVIX.dll, in the system folder.\n\n";

const Placement kPlacements[] = {
    {"beside the program", "sim", nullptr, nullptr, nullptr, 0, ""},
    {"only in the current folder", nullptr, "lacking", nullptr, nullptr, 2, kMissingSearched},
    {"beside the program and in the current folder", "sim", "lacking", nullptr, nullptr, 0, ""},
    {"--driver names the file", "lacking", nullptr, "{named}\\QELVIX.dll", nullptr, 0, ""},
    {"--driver names the folder", "lacking", nullptr, "{named}", nullptr, 0, ""},
    {"--driver names the folder from the current one", "lacking", nullptr, "..\\named", nullptr,
     0, ""},
    {"the setting names the folder", "lacking", nullptr, nullptr, "{named}", 0, ""},
    {"the setting names the file, nothing beside the program", nullptr, "lacking", nullptr,
     "{named}\\QELVIX.dll", 0, ""},
    {"--driver wins over the setting", "lacking", nullptr, "{named}", "{root}\\nowhere\\", 0, ""},
    {"--driver names a file that does not exist", "sim", nullptr, "{root}\\nowhere\\QELVIX.dll",
     nullptr, 2,
     "vestrel: Vestrel cannot start: its driver library {root}\\nowhere\\QELVIX.dll is missing.\n\n"
     "Vestrel looked for it there, as --driver named it.\n\n"},
    {"the setting names a folder that does not exist", "sim", nullptr, nullptr, "{root}\\nowhere\\",
     2,
     "vestrel: Vestrel cannot start: its driver library {root}\\nowhere\\QELVIX.dll is missing.\n\n"
     "Vestrel looked for it there, as the Driver setting in {cfg} named it.\n\n"},
    {"--driver names a 32-bit file", "sim", nullptr, "{root}\\qelvix_32bit.dll", nullptr, 2,
     "vestrel: Vestrel cannot start: its driver library {root}\\qelvix_32bit.dll is a 32-bit "
     "library.\n\nThis Vestrel is 64-bit and needs the driver's 64-bit library.\n\n"},
    {"--driver names the current folder itself", "sim", "lacking", ".", nullptr, 2,
     "vestrel: Vestrel cannot start: its driver library {work}\\QELVIX.dll lacks the function "
     "qelvix_set_ets.\n\nIt is not the instrument's driver, or not a version Vestrel can use.\n\n"},
    // A setting that is not a full path would be looked up from wherever
    // Vestrel starts: it counts as none.
    {"a bare name in the setting is not used", "sim", "lacking", nullptr, "QELVIX.dll", 0, ""},
    {"a relative folder in the setting is not used", "sim", "lacking", nullptr, "..\\work", 0, ""},
    {"a bare name in the setting does not reach the current folder", nullptr, "lacking", nullptr,
     "QELVIX.dll", 2, kMissingSearched},
};

void PrintTo(const Placement &p, std::ostream *os)
{
    *os << p.name;
}

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ReadAll(const std::string &path)
{
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return Replace(text, "\r\n", "\n");
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

class DriverSearch : public ::testing::TestWithParam<Placement> {
protected:
    void SetUp() override
    {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(NULL, path, sizeof(path));
        ASSERT_TRUE(length > 0 && length < sizeof(path));
        *strrchr(path, '\\') = '\0';
        built_ = path;
        GetSystemDirectoryA(path, sizeof(path));
        system_ = path;

        GetTempPathA(sizeof(path), path);
        static int serial = 0;
        root_ = std::string(path) + "driver-search-" + std::to_string(GetCurrentProcessId()) + "-"
              + std::to_string(++serial);
        RemoveTree(root_);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), NULL)) << root_;
        char full[MAX_PATH];
        GetFullPathNameA(root_.c_str(), sizeof(full), full, NULL);
        root_ = full;
        for (const char *sub : {"program", "work", "named"})
            ASSERT_TRUE(CreateDirectoryA((root_ + "\\" + sub).c_str(), NULL)) << sub;
        Copy("vestrel.exe", "program\\vestrel.exe");
        Copy("QELVIX.dll", "named\\QELVIX.dll");
        Copy("qelvix_32bit.dll", "qelvix_32bit.dll");
    }

    void TearDown() override { RemoveTree(root_); }

    void Copy(const std::string &built, const std::string &to)
    {
        ASSERT_TRUE(CopyFileA((built_ + "\\" + built).c_str(), (root_ + "\\" + to).c_str(), FALSE))
            << built << " to " << to;
    }

    void Place(const char *library, const char *folder)
    {
        if (library == nullptr)
            return;
        std::string name = std::string(library) == "sim" ? "QELVIX.dll"
                         : std::string("qelvix_") + library + ".dll";
        Copy(name, std::string(folder) + "\\QELVIX.dll");
    }

    std::string Expand(const std::string &text)
    {
        std::string s = Replace(text, "{program}", root_ + "\\program");
        s = Replace(s, "{work}", root_ + "\\work");
        s = Replace(s, "{named}", root_ + "\\named");
        s = Replace(s, "{root}", root_);
        s = Replace(s, "{system}", system_);
        return Replace(s, "{cfg}", root_ + "\\work\\rig.cfg");
    }

    // Runs vestrel.exe with the arguments in the current folder "work";
    // out and err take what it printed. The exit code, or -1.
    int Run(const std::string &arguments)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
        std::string outPath = root_ + "\\out.txt", errPath = root_ + "\\err.txt";
        HANDLE outFile = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, NULL);
        HANDLE errFile = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, NULL);
        STARTUPINFOA start = {};
        start.cb = sizeof(start);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = NULL;
        start.hStdOutput = outFile;
        start.hStdError = errFile;
        // The child gets these two files alone, never the test's own
        // output, which ctest waits on until every holder has closed it.
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
        PROCESS_INFORMATION process = {};
        std::string line = "\"" + root_ + "\\program\\vestrel.exe\" " + arguments;
        std::vector<char> writable(line.begin(), line.end());
        writable.push_back('\0');
        DWORD code = (DWORD)-1;
        if (CreateProcessA(NULL, writable.data(), NULL, NULL, TRUE, 0, NULL,
                           (root_ + "\\work").c_str(), &start, &process)) {
            if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
                GetExitCodeProcess(process.hProcess, &code);
            else
                TerminateProcess(process.hProcess, 99);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(outFile);
        CloseHandle(errFile);
        out = ReadAll(outPath);
        err = ReadAll(errPath);
        return (int)code;
    }

    std::string built_, system_, root_;
    std::string out, err;
};

TEST_P(DriverSearch, LoadsOnlyTheDriverTheUserMeant)
{
    const Placement &p = GetParam();
    Place(p.beside, "program");
    Place(p.current, "work");
    // Channel A, 1 us, 1000 samples and auto stop: a millisecond of run.
    std::string settings =
        "[ChannelSettings]\r\nEnabled0=1\r\nRange0=6\r\n[SampleSettings]\r\nInterval=1\r\n"
        "Units=3\r\nNoOfSample=1000\r\nAutoStop=1\r\n";
    if (p.setting)
        settings += "[Vestrel]\r\nDriver=" + Expand(p.setting) + "\r\n";
    HANDLE cfg = CreateFileA((root_ + "\\work\\rig.cfg").c_str(), GENERIC_WRITE, 0, NULL,
                             CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(cfg, settings.data(), (DWORD)settings.size(), &written, NULL);
    CloseHandle(cfg);

    std::string arguments = "--capture 20 --export out.csv --settings rig.cfg";
    if (p.option)
        arguments += " --driver \"" + Expand(p.option) + "\"";
    int code = Run(arguments);

    EXPECT_EQ(p.code, code) << p.name << "\n" << err;
    if (p.code == 0) {
        EXPECT_EQ("", err) << p.name;
        EXPECT_EQ("Exported 1000 samples of channel A (0.001 s) to out.csv\n", out) << p.name;
        EXPECT_TRUE(Exists(root_ + "\\work\\out.csv")) << p.name;
    } else {
        EXPECT_EQ(Expand(std::string(p.message) + kNext), err) << p.name;
        EXPECT_EQ("", out) << p.name;
        EXPECT_FALSE(Exists(root_ + "\\work\\out.csv")) << p.name << ": no file written";
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, DriverSearch, ::testing::ValuesIn(kPlacements));

// Any library the process loads by name, not the driver alone: once the
// search is confined, one that lies only in the current folder is not
// found, while its full path still loads it.
TEST_F(DriverSearch, NoLibraryComesFromTheCurrentFolder)
{
    Copy("qelvix_lacking.dll", "work\\planted.dll");
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof(previous), previous);
    ASSERT_TRUE(SetCurrentDirectoryA((root_ + "\\work").c_str()));
    ConfineLibrarySearch();
    HMODULE byName = LoadLibraryA("planted.dll");
    HMODULE byPath = LoadLibraryA((root_ + "\\work\\planted.dll").c_str());
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(nullptr, byName);
    EXPECT_NE(nullptr, byPath);
    if (byPath)
        FreeLibrary(byPath);
}

}  // namespace
