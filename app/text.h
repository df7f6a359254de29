/* Text in Vestrel is UTF-8. The manifest makes UTF-8 the process's code
   page, so every ANSI call of the system takes and gives UTF-8, and paths in
   any script pass through them whole. */
#ifndef VESTREL_TEXT_H
#define VESTREL_TEXT_H

#include <windows.h>

/* Bytes for a path of up to MAX_PATH UTF-16 units: in UTF-8 one unit takes
   up to three bytes (a character outside the BMP: two units, four bytes),
   so a buffer of MAX_PATH bytes would cut a long non-ASCII name short. */
#define PATH_CAPACITY (3 * MAX_PATH)

/* Exit codes of a run from the command line. */
enum {
    EXIT_EXPORTED = 0,
    EXIT_BAD_ARGUMENTS = 1,
    EXIT_NO_UNIT = 2,
    EXIT_RUN_REFUSED = 3,
    EXIT_NOTHING_CAPTURED = 4,
    EXIT_FILE_NOT_WRITABLE = 5,
    EXIT_READ_FAILED = 6,      /* the unit did not give back all it holds, or no interval */
    EXIT_INTERRUPTED = 7,      /* Ctrl+C, Ctrl+Break or the console closed */
    EXIT_SHOW_WINDOW = -1      /* no exit: --driver alone asks for the window */
};

/* Where a job of the command line tells its outcome. */
typedef struct {
    HANDLE out;
    HANDLE err;
    int (*interrupted)(void);  /* nonzero once the user interrupted the run */
} CONSOLE;

/* A console gets the text as Unicode, whatever its code page; a pipe or a
   file gets the bytes, UTF-8. Without a handle (a start from Explorer or a
   shortcut) it is kept for a message box at the end (UnprintedText). */
void ConsolePrint(HANDLE handle, const char *text);
void ConsolePrintLine(HANDLE handle, const char *text);
/* A message on standard error, named as the program's. */
void ConsoleProblem(HANDLE err, const char *text);
/* What was meant for a missing standard output or error; empty without. */
const char *UnprintedText(void);

#endif
