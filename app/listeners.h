/* Who reacts to the unit's runs (device/streaming.h): the window's
   reactions, added when it is created, or the command line's, added before
   its run. */
#ifndef VESTREL_LISTENERS_H
#define VESTREL_LISTENERS_H

#include <windows.h>

/* The window's, in this order: the plot repaints at each delivery, the
   recording, the dump, the stored capture's description and time base, the
   plot repaints at the stop, the measures; auto stop posts Stop. Takes the
   command line's away. */
void ListenToRunsForWindow(void);

/* The command line's: the recording, the stored capture forgotten, and
   auto stop ending the timed run. Takes the window's away. */
void ListenToRunsForCommandLine(void);

/* The pause of the command line's timed run (StreamFor): nonzero at once
   after auto stop, otherwise waits up to ms and is nonzero when an
   interrupt came. */
int CommandLineRunPause(DWORD ms);

#endif
