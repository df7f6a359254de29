/* Loading the driver library QELVIX.dll at start, so that Vestrel itself
   can say what is wrong with it instead of the system loader. Linked into
   vestrel.exe alone: it defines the eleven qelvix_ functions of qelvix.h as
   forwards into the loaded library. Tests link a stand-in instead. */
#ifndef VESTREL_DRIVER_LOADER_H
#define VESTREL_DRIVER_LOADER_H

#include <stddef.h>

#define DRIVER_FILE_NAME    "QELVIX.dll"
#define DRIVER_MESSAGE_SIZE 2048

/* Loads the driver as the system loader would (beside vestrel.exe first)
   and finds its eleven functions. Nonzero when it is ready; otherwise 0,
   with message saying which file was looked for and where, and whether it
   was missing, a 32-bit library or lacked a named function. */
int LoadDriver(char *message, size_t size);

#endif
