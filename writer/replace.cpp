#include "writer.h"

#include <string.h>

/* The full temporary name for path; 0, or the error when the target cannot
   be replaced (a folder in its place, a read-only file) or named. */
static DWORD ReplacementName(const char *path, char *temporary, size_t size)
{
    char *name = NULL;
    DWORD length = GetFullPathNameA(path, (DWORD)size, temporary, &name);
    DWORD attributes;

    if (length == 0)
        return GetLastError();
    if (length + sizeof(REPLACEMENT_SUFFIX) > size)
        return ERROR_FILENAME_EXCED_RANGE;
    if (name == NULL || *name == '\0')
        return ERROR_INVALID_NAME;
    /* What cannot be replaced is found before a byte is written. */
    attributes = GetFileAttributesA(temporary);
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return ERROR_ACCESS_DENIED;
    strcat(temporary, REPLACEMENT_SUFFIX);
    return 0;
}

int WriterOpenReplacement(BLOCK_WRITER *writer, const char *path, char *temporary)
{
    DWORD error = ReplacementName(path, temporary, PATH_CAPACITY);

    if (error != 0) {
        WriterFailBeforeOpen(writer, error);
        return 0;
    }
    return WriterOpen(writer, temporary);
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
