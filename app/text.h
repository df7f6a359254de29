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

#endif
