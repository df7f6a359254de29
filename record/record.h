/* Recording: every overview point of a run, as it arrives, to a CSV file
   that is valid at every moment, with the points the unit dropped marked
   as gaps. From the menu and from the command line. */
#ifndef VESTREL_RECORD_H
#define VESTREL_RECORD_H

#include <windows.h>
#include <stdint.h>

#include "../app/text.h"

/* Points the driver dropped, as Vestrel's clock tells them. */
typedef struct {
    double startSeconds;    /* run time of the first point lost */
    double lengthSeconds;   /* estimated */
    uint64_t points;        /* estimated */
    uint32_t number;        /* 1 for the recording's first gap */
    const char *reason;     /* NULL: the unit dropped them */
} RECORD_GAP;

/* Called at each gap as it is found; the command line prints it. */
typedef void (*RECORD_GAP_NOTICE)(void *context, const RECORD_GAP *gap);

enum {
    RECORD_OFF = 0,
    RECORD_WAITING,      /* the file is open; the next run goes to it */
    RECORD_RECORDING,
    RECORD_DONE,         /* ended with every line written */
    RECORD_NOTHING,      /* ended, but no channel was on */
    RECORD_FAILED        /* ended by a failed write; see reason */
};

typedef struct {
    int state;
    char path[PATH_CAPACITY];
    uint64_t points;        /* lines of values written (kept, after a failure) */
    double seconds;         /* the span they cover */
    uint32_t gaps;
    uint64_t pointsLost;
    RECORD_GAP lastGap;
    RECORD_GAP longestGap;
    uint32_t diskGaps;      /* of the gaps, those of a disk too slow */
    char reason[256];
} RECORD_STATUS;

/* Records to `path` from the next delivery of the run that streams now,
   or else the next run; notice may be NULL. The file is made, or emptied,
   only at the first point: until then a file there stays as it was. 0
   with the reason in problem when it cannot be written. */
int RecordBegin(const char *path, RECORD_GAP_NOTICE notice, void *context, char *problem,
                size_t size);
/* Ends the recording, the run going on; what was recorded stays. Ending a
   recording waits for the disk up to the close wait: lines it has not
   taken by then are left to a write still held up, and the recording ends
   with the reason. */
void RecordEnd(void);
#define RECORD_CLOSE_WAIT_MS     5000
/* An interrupted command line waits less. */
#define RECORD_INTERRUPT_WAIT_MS 1000
void RecordCloseWait(DWORD ms);
/* The reason of a gap whose points were dropped because the disk had not
   taken the lines before them. */
#define RECORD_DISK_TOO_SLOW "disk too slow"
#define RECORD_DISK_TOO_SLOW_SUBJECT "disk was too slow"
/* A run has started: its time, and the clock's count of its points, begin
   now. */
void RecordRunStarted(void);
/* The run stopped (or the unit is released): the recording ends with it. */
void RecordRunStopped(void);
/* Just before each fetch from the driver: the clock's reading for the
   deliveries it brings. The driver takes the unit's points at the call,
   so this is nearer their time than a reading in the callback, after the
   driver's own work. */
void RecordFetchStarts(void);
/* Every delivery of the overview callback, recording or not: the run's
   time is kept from its first point, so a recording begun during a run
   gives its points their time in the run. */
void RecordDelivery(int16_t **overviewBuffers, uint32_t nValues);

int Recording(void);           /* a file is open: waiting or recording */
const RECORD_STATUS *RecordStatus(void);
/* One line for the user on where the recording stands. */
void RecordSummary(char *text, size_t size);

/* Vestrel's clock in ns, monotonic; a test or a benchmark on the simulated
   unit's manual clock gives its own. NULL: the performance counter. */
typedef uint64_t (*RECORD_CLOCK)(void);
void RecordUseClock(RECORD_CLOCK clock);
/* The bytes of lines that may wait for the disk, from the next recording
   on; a test gives a small queue to see it fill. 0: the usual. */
void RecordQueueBytes(size_t bytes);

/* Sent to the main window (hWndMain) whenever the recording begins or
   ends: the window checks "Record..." while Recording() and repaints the
   note under the status line (recordNote). */
#define WM_RECORD_CHANGED (WM_APP + 0x100)

/* The menu command "Record...": asks for the file and begins, or ends the
   recording under way. */
void RecordCommand(HWND owner);

/* The command line's --record FILE: begins, each gap told on standard
   error as found; an exit code, EXIT_EXPORTED when it began. */
int RecordFromCommandLine(const CONSOLE *console, const char *path);
/* After the timed run stopped, which ended the recording: its summary,
   and the exit code it gives. */
int RecordEndForCommandLine(const CONSOLE *console, const char *path);

#endif
