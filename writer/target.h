/* The file a user names for a CSV file that is written whole or as it
   comes: chosen in the Save As dialog, and checked before a long run or
   write begins. The export and the recording share both. */
#ifndef VESTREL_WRITER_TARGET_H
#define VESTREL_WRITER_TARGET_H

#include <windows.h>
#include <stddef.h>

/* 1 when `path` can take the file: no folder of that name, no read-only
   file, a name the system takes in a folder that exists (a missing file is
   usable). Otherwise 0 with the reason for the user in `reason`. Fails at
   once, before anything is read or written. */
int WriterTargetUsable(const char *path, char *reason, size_t size);

/* The standard Save As dialog for a CSV file, starting in the folder used
   last by any of them; 0 when the user cancels it. */
int AskForCsvFile(HWND owner, const char *title, char *path);

#endif
