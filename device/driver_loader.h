/* Loading the driver library QELVIX.dll at start, so that Vestrel itself
   can say what is wrong with it instead of the system loader. Linked into
   vestrel.exe alone: it defines the eleven qelvix_ functions of qelvix.h as
   forwards into the loaded library. Tests link a stand-in instead. */
#ifndef VESTREL_DRIVER_LOADER_H
#define VESTREL_DRIVER_LOADER_H

#include <stddef.h>

#define DRIVER_FILE_NAME    "QELVIX.dll"
#define DRIVER_MESSAGE_SIZE 2048

/* Who named the driver's place: nobody (the search beside vestrel.exe,
   then in the system folder), the command line's --driver, or the Driver
   setting. */
enum { DRIVER_SEARCHED, DRIVER_NAMED_ON_COMMAND_LINE, DRIVER_NAMED_IN_SETTINGS };

/* Makes the process look for the libraries it loads at run time only
   beside vestrel.exe, in the system folder and in folders the user named,
   never in the current folder. The first call of the program, before any
   library is loaded. */
void ConfineLibrarySearch(void);

/* The driver the user named: its file, or the folder that holds
   QELVIX.dll; a relative name is taken from the current folder. NULL or ""
   with DRIVER_SEARCHED searches. settingsFile is the settings file's full
   path, for saying in a message how to name another driver. */
void NameDriver(const char *path, int namedBy, const char *settingsFile);

/* Loads the driver (the named one, or the first found beside vestrel.exe
   or in the system folder) and finds its eleven functions. Nonzero when it
   is ready; otherwise 0, with message saying which file was looked for and
   where, whether it was missing, a 32-bit library or lacked a named
   function, and how to name another one. */
int LoadDriver(char *message, size_t size);

/* NameDriver, then LoadDriver: the program's one call. */
int LoadChosenDriver(const char *path, int namedBy, const char *settingsFile,
                     char *message, size_t size);

#endif
