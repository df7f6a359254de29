/* Ctrl+C, Ctrl+Break or the console closing during a command-line run.
   The system calls the handler on a thread of its own; the driver is only
   ever called from the main thread, so the handler just says so and waits
   while the main thread stops the run, closes the unit and removes the
   temporary file, then lets the program end. */
#ifndef VESTREL_CONSOLE_INTERRUPT_H
#define VESTREL_CONSOLE_INTERRUPT_H

#include <windows.h>

/* From the start of a run to InterruptWatchEnd. */
void InterruptWatchBegin(void);
/* The main thread has cleaned up: a waiting handler returns. */
void InterruptWatchEnd(void);

/* Nonzero once an interrupt came. */
int Interrupted(void);
/* Waits up to ms for an interrupt; nonzero when one came. */
int WaitForInterrupt(DWORD ms);

/* What SetConsoleCtrlHandler calls; a test may call it from a thread. */
BOOL WINAPI ConsoleInterruptHandler(DWORD type);

#endif
