#include "writer.h"

#include <string.h>
#include <wchar.h>

/* The longest path the ANSI calls take, in UTF-16 units, without its
   terminator. */
#define PATH_LIMIT (MAX_PATH - 1)
/* Numbered names tried before a folder counts as full of them. */
#define SHORT_NAME_TRIES 100

/* The full path of `path` in UTF-16 and where its last part begins; 0, or
   the error when it has none or passes the limit. */
static DWORD FullPathOf(const char *path, WCHAR *full, WCHAR **name)
{
    WCHAR wide[PATH_CAPACITY];
    DWORD length;

    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_CAPACITY) == 0)
        return ERROR_FILENAME_EXCED_RANGE;
    *name = NULL;
    length = GetFullPathNameW(wide, PATH_CAPACITY, full, name);
    if (length == 0)
        return GetLastError();
    if (length > PATH_LIMIT)
        return ERROR_FILENAME_EXCED_RANGE;
    if (*name == NULL || **name == L'\0')
        return ERROR_INVALID_NAME;
    return 0;
}

/* In a folder so deep that NAME.vestrel-tmp would pass the limit: a name
   no longer than NAME, with its first characters given as "~" and then a
   number when that is taken. The file is made here, new, so that no file
   of anyone else's is written over. */
static DWORD ReserveShortName(WCHAR *full, WCHAR *name)
{
    WCHAR original[PATH_CAPACITY];
    size_t length = wcslen(name);
    int k;

    wcscpy(original, name);
    for (k = 0; k < SHORT_NAME_TRIES; k++) {
        size_t mark = 0;
        size_t rest;
        HANDLE file;

        name[mark++] = L'~';
        if (k >= 10)
            name[mark++] = (WCHAR)(L'0' + k / 10);
        if (k > 0)
            name[mark++] = (WCHAR)(L'0' + k % 10);
        if (mark > length)
            break;
        /* Half a surrogate pair would be no character at all. */
        rest = mark;
        if (rest < length && original[rest] >= 0xDC00 && original[rest] <= 0xDFFF)
            rest++;
        wcscpy(name + mark, original + rest);
        file = CreateFileW(full, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return GetLastError();
    }
    return ERROR_FILENAME_EXCED_RANGE;
}

DWORD WriterReplaceProblem(const char *path)
{
    WCHAR full[PATH_CAPACITY];
    WCHAR *name;
    DWORD error = FullPathOf(path, full, &name);
    DWORD attributes;

    if (error != 0)
        return error;
    /* What cannot be replaced is found before a byte is written. */
    attributes = GetFileAttributesW(full);
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return ERROR_ACCESS_DENIED;
    return 0;
}

/* The full temporary name for path, beside it: NAME.vestrel-tmp, or a
   short one made when that would pass the limit. 0, or the error when the
   target cannot be replaced (a folder in its place, a read-only file) or
   named. */
static DWORD ReplacementName(const char *path, char *temporary, size_t size)
{
    WCHAR full[PATH_CAPACITY];
    WCHAR *name;
    DWORD error = WriterReplaceProblem(path);

    if (error == 0)
        error = FullPathOf(path, full, &name);
    if (error != 0)
        return error;
    if (wcslen(full) + wcslen(L"" REPLACEMENT_SUFFIX) <= PATH_LIMIT)
        wcscat(full, L"" REPLACEMENT_SUFFIX);
    else if ((error = ReserveShortName(full, name)) != 0)
        return error;
    if (WideCharToMultiByte(CP_ACP, 0, full, -1, temporary, (int)size, NULL, NULL) == 0) {
        DeleteFileW(full);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return 0;
}

int WriterOpenReplacement(BLOCK_WRITER *writer, const char *path, char *temporary)
{
    DWORD error = ReplacementName(path, temporary, PATH_CAPACITY);

    if (error != 0) {
        WriterFailBeforeOpen(writer, error);
        return 0;
    }
    if (WriterOpen(writer, temporary))
        return 1;
    /* A short name made for this file is not left behind. */
    DeleteFileA(temporary);
    return 0;
}

DWORD WriterCloseReplacement(BLOCK_WRITER *writer, const char *temporary, const char *path,
                             int keep)
{
    DWORD error = WriterClose(writer);

    /* Given up: the writer's thread removes the file when it can. */
    if (writer->state->abandoned)
        return error;
    if (keep && error == 0 && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (!keep || error != 0)
        DeleteFileA(temporary);
    return error;
}
