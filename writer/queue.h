/* Lines queued in memory for a thread that puts them on the disk: the
   caller never waits for the disk while it queues. The queue holds a fixed
   number of bytes; what does not fit is refused, and the caller drops it.
   Only whole lines are ever handed to the disk, so the file is usable at
   every moment. */
#ifndef VESTREL_QUEUE_H
#define VESTREL_QUEUE_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

typedef struct LINE_QUEUE LINE_QUEUE;

/* The most a caller reserves at once. */
#define QUEUE_RESERVE_MAX (1 << 20)

/* Creates path, or empties the file there, and starts the thread. NULL with
   the Win32 error in *error when it cannot; the file is then as it was. */
LINE_QUEUE *QueueOpen(const char *path, size_t capacity, DWORD *error);

/* Room for `bytes` (at most QUEUE_RESERVE_MAX) of whole lines, or NULL
   when the queue has less free: the disk is behind. */
char *QueueReserve(LINE_QUEUE *queue, size_t bytes);
/* Counts the bytes put at the last reservation. */
void QueueCommit(LINE_QUEUE *queue, size_t bytes);
/* Hands what was committed to the thread. */
void QueuePublish(LINE_QUEUE *queue);

/* Bytes free in the queue. */
size_t QueueRoom(const LINE_QUEUE *queue);
/* Bytes committed since the open; bytes the thread wrote whole. */
uint64_t QueueCommitted(const LINE_QUEUE *queue);
uint64_t QueueWritten(const LINE_QUEUE *queue);
/* The first failed write's error; 0 while all went well. After it the
   thread drops what it is handed. */
DWORD QueueError(const LINE_QUEUE *queue);

/* Hands over the rest and waits up to waitMs for the thread to write it.
   0 when every byte reached the file and it closed; the first error;
   ERROR_TIMEOUT when the disk took longer: the thread is left to finish its
   write in progress, writes nothing after it, and closes the file and frees
   the queue itself. After a failure the file ends after the last write
   that went through whole; *written says where. The queue is gone after
   the call. */
DWORD QueueClose(LINE_QUEUE *queue, DWORD waitMs, uint64_t *written);

#endif
