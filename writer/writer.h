/* Large text files written in blocks: the caller formats the next block
   while a thread of the writer's own puts the last one on the disk. Every
   write and the close are checked; the first failure is kept, and later
   blocks are dropped instead of written after it. */
#ifndef VESTREL_WRITER_H
#define VESTREL_WRITER_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "../app/text.h"

#define WRITER_BLOCK_BYTES (1 << 20)
#define WRITER_BLOCKS      4
/* Blocks end on this boundary of the file: writes that end part-way into a
   page make the next one start there, which costs Wine on ext4 a quarter
   more than whole pages. */
#define WRITER_ALIGN       4096

/* Called while the caller waits for the writer's thread (a slow disk, a
   stalled share), every WRITER_WAIT_TICK_MS; returning 0 gives the file up. */
typedef int (*WRITER_WAIT_HOOK)(void *context);
#define WRITER_WAIT_TICK_MS 50
/* The caller waits at most its patience for the disk to take a block, or
   for the close, hook or not; then the file is given up (ERROR_TIMEOUT).
   This one unless the caller states its own (WriterSetPatience). */
#define WRITER_PATIENCE_MS 5000

/* A writer's state and blocks, shared with its thread. A state whose thread
   is still held up by the disk when the writer opens the next file is left
   to that thread, which frees it. */
typedef struct {
    /* The last one is never handed over: the caller fills it, to no end,
       once the file has been given up. */
    char blocks[WRITER_BLOCKS + 1][WRITER_BLOCK_BYTES];
    DWORD lengths[WRITER_BLOCKS];
    HANDLE file;
    HANDLE thread;
    /* A lock and a condition rather than semaphores: under Wine a
       semaphore costs a round trip to the server at every block. */
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
    int filled;               /* blocks handed to the thread, not yet taken */
    int emptied;              /* blocks the caller may fill again */
    int sleepers;             /* sides waiting for the condition */
    volatile LONG error;      /* first Win32 error, 0 while all went well */
    volatile LONG lastBlock;  /* the block after which the thread ends, or -1 */
    int current;              /* block being filled */
    size_t used;              /* bytes of it filled */
    int threadNext;           /* next block the thread writes */
    uint64_t handed;          /* bytes handed to the thread so far */
    int replacing;            /* the file was there: cut it after the last byte */
    WRITER_WAIT_HOOK hook;    /* NULL: waits without a look outside */
    DWORD patienceMs;         /* the longest one wait of the caller lasts */
    void *hookContext;
    volatile LONG abandoned;  /* given up: the thread removes the file when done */
    int threadDone;           /* under the lock: the thread has ended as usual */
    int orphan;               /* under the lock: the writer has moved on; the thread frees it */
    char path[PATH_CAPACITY];
    uint64_t written;         /* bytes of the blocks the thread wrote whole */
} WRITER_STATE;

/* Keep one in static storage, zeroed; its state is made at the first open. */
typedef struct {
    WRITER_STATE *state;
} BLOCK_WRITER;

/* Creates the file, or opens the one there to write over it from the start;
   the close cuts off whatever it held beyond the new bytes. 0 with the
   error in writer->error when it cannot be opened; nothing else is then
   needed. */
int WriterOpen(BLOCK_WRITER *writer, const char *path);

/* The open failed before the file, with this error for WriterError. */
void WriterFailBeforeOpen(BLOCK_WRITER *writer, DWORD error);

/* From now until the close, waits for the thread look at the hook. When it
   returns 0 the file is given up: nothing more reaches it, the close
   returns ERROR_CANCELLED at once, and the thread removes the file once the
   write in progress has returned. */
void WriterSetWaitHook(BLOCK_WRITER *writer, WRITER_WAIT_HOOK hook, void *context);

/* From now until the close, the longest the caller waits for the disk at
   once (WRITER_PATIENCE_MS from the open). */
void WriterSetPatience(BLOCK_WRITER *writer, DWORD ms);

/* Hands the block filled so far to the thread, even when not full. */
void WriterHandOver(BLOCK_WRITER *writer);

/* Hands the block over up to the last WRITER_ALIGN boundary of the file and
   carries the bytes after it to the next block. */
void WriterNextBlock(BLOCK_WRITER *writer);

/* Room for `bytes` (at most WRITER_BLOCK_BYTES - WRITER_ALIGN) at the end
   of the block being filled; WriterCommit then counts what was put
   there. */
static inline char *WriterReserve(BLOCK_WRITER *writer, size_t bytes)
{
    WRITER_STATE *state = writer->state;
    if (state->used + bytes > WRITER_BLOCK_BYTES)
        WriterNextBlock(writer);
    return state->blocks[state->current] + state->used;
}

static inline void WriterCommit(BLOCK_WRITER *writer, size_t bytes)
{
    writer->state->used += bytes;
}

/* Room left in the block being filled: a caller that hands the block over
   itself before it runs out decides where every write ends. */
static inline size_t WriterRoom(const BLOCK_WRITER *writer)
{
    return WRITER_BLOCK_BYTES - writer->state->used;
}

void WriterPut(BLOCK_WRITER *writer, const void *data, size_t bytes);
void WriterPutText(BLOCK_WRITER *writer, const char *text);

/* The first error so far, 0 when none: a caller may stop formatting. */
DWORD WriterError(const BLOCK_WRITER *writer);

/* Writes what is left, waits for the thread, ends the file after the last
   byte and closes it. 0 when every byte reached the file, it ended there
   and it closed; otherwise the first error.
   The file stays whatever happened: removing it is the caller's choice. */
DWORD WriterClose(BLOCK_WRITER *writer);

/* A file that is never seen half-written: it is written under the name of
   the target with REPLACEMENT_SUFFIX, beside it, and put in its place only
   when every byte is there. Whatever stood under the name before stays
   whole until then, however the writing ends. Where that name would pass
   the 259 characters of a path, the file beside it gets a name no longer
   than the target's, made new for it. */
#define REPLACEMENT_SUFFIX ".vestrel-tmp"

/* 0 when `path` can be replaced so: no folder or read-only file in its
   place, and a full path within the limit; otherwise the error, found
   before anything is written. */
DWORD WriterReplaceProblem(const char *path);

/* WriterOpen on the temporary name, which it leaves in temporary. */
int WriterOpenReplacement(BLOCK_WRITER *writer, const char *path, char *temporary);
/* WriterClose, then with keep the temporary file takes the target's place;
   otherwise, or when anything failed, it is removed. The first error, 0
   when the target now holds the new bytes. */
DWORD WriterCloseReplacement(BLOCK_WRITER *writer, const char *temporary, const char *path,
                             int keep);

/* Before the process ends: waits up to waitMs in all for the threads of
   files given up to remove them; a file whose write is still held up then
   is marked to go when the process closes its handle. */
void WriterEndAbandoned(DWORD waitMs);

/* The one place bytes go to the disk: WriteFile, with a short write
   counted as a full disk. A test may link a stand-in that fails. */
DWORD WriterWriteBlock(HANDLE file, const void *data, DWORD bytes);

/* The system's text for an error, one line without its full stop. */
void WriterErrorText(DWORD error, char *text, size_t size);

#endif
