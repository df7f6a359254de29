/* Where Streaming.cfg is kept. The bare name means the Windows directory,
   which a standard user may not write since Windows Vista, and a 64-bit
   program gets no file virtualisation there: its settings would silently
   never be kept. So the place is tried for real once at start, and only
   where it cannot be written does the user's own data folder take over. */
#include <stdio.h>
#include <string.h>
#include "settings.h"
#include "../app/text.h"

/* Whether the profile writer could write this file. An existing file must
   open for writing; it is closed again unchanged, never truncated. A
   missing one must be creatable in its folder; the probe is the file
   itself, gone again when closed. */
static BOOL CanWriteFile(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return TRUE;
    }
    DWORD error = GetLastError();
    /* Another program holding the file open says nothing about who may
       write it, and must not move the settings for good. */
    if (error == ERROR_SHARING_VIOLATION)
        return TRUE;
    if (error != ERROR_FILE_NOT_FOUND)
        return FALSE;
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(file);
    return TRUE;
}

static BOOL HasAttributes(const char *path, DWORD *attributes)
{
    *attributes = GetFileAttributesA(path);
    return *attributes != INVALID_FILE_ATTRIBUTES;
}

static BOOL IsFile(const char *path)
{
    DWORD attributes;
    return HasAttributes(path, &attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static BOOL IsFolder(const char *path)
{
    DWORD attributes;
    return HasAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL ChooseSettingsFile(const char *windowsFile, const char *userFolder,
                        char *chosen, size_t size)
{
    char userFile[PATH_CAPACITY];

    snprintf(userFile, sizeof(userFile), "%s\\%s", userFolder, SETTINGS_FILE_NAME);
    if (!ChooseSettingsFileToRead(windowsFile, userFolder, chosen, size)) {
        if (CanWriteFile(windowsFile)) {
            lstrcpynA(chosen, windowsFile, (int)size);
            return FALSE;
        }
        /* Without a folder of the user's own the Windows directory is still
           the best there is; the save at exit then says it failed. */
        CreateDirectoryA(userFolder, NULL);
        if (!IsFolder(userFolder)) {
            lstrcpynA(chosen, windowsFile, (int)size);
            return FALSE;
        }
        /* A file that an administrator or a setup put into the Windows
           directory still counts: the user's own starts as its copy, which
           the user may write even when the original was read-only. */
        if (CopyFileA(windowsFile, userFile, TRUE))
            SetFileAttributesA(userFile, FILE_ATTRIBUTE_NORMAL);
    }
    lstrcpynA(chosen, userFile, (int)size);
    return TRUE;
}

/* Without the write test: the user's own file once it exists, else the
   Windows directory's, which is also what a new user's file would begin
   as. So it reads what the window reads, and never makes a thing. */
BOOL ChooseSettingsFileToRead(const char *windowsFile, const char *userFolder,
                              char *chosen, size_t size)
{
    char userFile[PATH_CAPACITY];

    snprintf(userFile, sizeof(userFile), "%s\\%s", userFolder, SETTINGS_FILE_NAME);
    if (IsFile(userFile)) {
        lstrcpynA(chosen, userFile, (int)size);
        return TRUE;
    }
    lstrcpynA(chosen, windowsFile, (int)size);
    return FALSE;
}

/* Where the profile functions put a bare file name. */
static void WindowsDirectoryFile(const char *name, char *path, size_t size)
{
    char windows[PATH_CAPACITY];
    UINT length = GetWindowsDirectoryA(windows, sizeof(windows));

    if (length == 0 || length >= sizeof(windows))
        windows[0] = '\0';
    snprintf(path, size, "%s\\%s", windows, name);
}

typedef BOOL (*SETTINGS_CHOICE)(const char *windowsFile, const char *userFolder,
                                char *chosen, size_t size);

/* %LOCALAPPDATA% in the process's code page; FALSE when there is none.
   Read wide: Wine's ANSI call cuts a value off after as many bytes as it
   has characters, and a user's name in Cyrillic has more. */
static BOOL LocalAppData(char *path, size_t size)
{
    WCHAR wide[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", wide, MAX_PATH);

    return length != 0 && length < MAX_PATH
        && WideCharToMultiByte(CP_ACP, 0, wide, -1, path, (int)size, NULL, NULL) != 0;
}

static void Place(SETTINGS_CHOICE choose)
{
    char localAppData[PATH_CAPACITY];
    char userFolder[PATH_CAPACITY];
    char windowsFile[PATH_CAPACITY];
    char chosen[PATH_CAPACITY];

    /* No user data folder (as before Vista): the Windows directory it is. */
    if (!LocalAppData(localAppData, sizeof(localAppData)))
        return;
    snprintf(userFolder, sizeof(userFolder), "%s\\%s", localAppData, SETTINGS_USER_FOLDER);
    WindowsDirectoryFile(SETTINGS_FILE_NAME, windowsFile, sizeof(windowsFile));
    /* In the Windows directory the bare name stays, exactly as ever. */
    if (choose(windowsFile, userFolder, chosen, sizeof(chosen)))
        SetSettingsFile(chosen);
}

void PlaceSettingsFile(void)
{
    Place(ChooseSettingsFile);
}

void PlaceSettingsFileToRead(void)
{
    Place(ChooseSettingsFileToRead);
}

void SettingsFilePath(char *path, size_t size)
{
    const char *file = SettingsFile();

    if (strchr(file, '\\') || strchr(file, '/')) {
        DWORD length = GetFullPathNameA(file, (DWORD)size, path, NULL);
        if (length == 0 || length >= size)
            lstrcpynA(path, file, (int)size);
    } else {
        WindowsDirectoryFile(file, path, size);
    }
}

void SettingsNotSavedText(char *text, size_t size)
{
    char path[PATH_CAPACITY];

    SettingsFilePath(path, sizeof(path));
    snprintf(text, size,
             "Vestrel could not write its settings to %s.\n\n"
             "The settings of this session are not kept.", path);
}
