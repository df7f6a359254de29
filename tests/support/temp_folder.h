// A fresh folder under the temporary one as the current directory for a
// test, and what it holds.
#ifndef VESTREL_TESTS_TEMP_FOLDER_H
#define VESTREL_TESTS_TEMP_FOLDER_H

#include <windows.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

// Makes the folder (named from `prefix`, the process id and a serial
// number) and works in it; empty when none could be made.
inline std::string EnterTempFolder(const char *prefix, char *previous, DWORD size)
{
    static int serial = 0;
    char temp[MAX_PATH];
    GetCurrentDirectoryA(size, previous);
    GetTempPathA(sizeof(temp), temp);
    // Process ids come round again under Wine: take the first free name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string folder = std::string(temp) + prefix + std::to_string(GetCurrentProcessId())
                           + "-" + std::to_string(++serial);
        if (CreateDirectoryA(folder.c_str(), NULL))
            return SetCurrentDirectoryA(folder.c_str()) ? folder : std::string();
    }
    return std::string();
}

// The names in the current folder, sorted.
inline std::vector<std::string> FolderContents()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("*", &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the current folder (files and empty folders), goes back to
// `previous` and removes it.
inline void LeaveTempFolder(const std::string &folder, const char *previous)
{
    for (const std::string &name : FolderContents())
        if (!DeleteFileA(name.c_str()))
            RemoveDirectoryA(name.c_str());
    SetCurrentDirectoryA(previous);
    RemoveDirectoryA(folder.c_str());
}

#endif
