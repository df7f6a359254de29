#include "writer.h"

/* Kept alone in this file, so that a test program can link a stand-in that
   fails part-way in its place. */
DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes)
{
    DWORD written = 0;

    if (!WriteFile(file, data, bytes, &written, NULL))
        return GetLastError();
    if (written != bytes)
        return ERROR_DISK_FULL;
    return 0;
}
