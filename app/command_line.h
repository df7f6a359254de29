/* The command line, for test rigs: a capture and its export without a
   window. */
#ifndef VESTREL_COMMAND_LINE_H
#define VESTREL_COMMAND_LINE_H

#include <windows.h>

#include "text.h"

/* Makes the instrument's driver ready, the named one (driver_loader.h):
   nonzero when it is, otherwise 0 with a message saying what is wrong with
   it. */
typedef int (*DRIVER_LOADER)(const char *driver, int namedBy, const char *settingsFile,
                             char *message, size_t size);

/* WinMain's one call. Nonzero when the program was given options: they have
   been carried out, and *exitCode is the program's exit code. Zero without
   options, or with --driver alone: the window is wanted. */
int RunFromCommandLine(DRIVER_LOADER loadDriver, int *exitCode);

/* What --driver named when it came alone, for the window; NULL without. */
const char *WindowDriverOption(void);

/* The options after the program's name; the summary goes to out, messages
   to err. loadDriver runs before the unit is opened (NULL: the driver is
   linked in). Returns the exit code, or EXIT_SHOW_WINDOW. */
int RunCommandLine(int argc, char **argv, HANDLE out, HANDLE err, DRIVER_LOADER loadDriver);

#endif
