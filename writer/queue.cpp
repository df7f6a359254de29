#include "queue.h"
#include "writer.h"

#include <string.h>

/* A thread that fell behind writes at most this much at a time, ending
   where a commit ended: a disk that fills part-way through a write loses
   all of that write, and the file must end after a whole commit. */
#define QUEUE_WRITE_BYTES (256 * 1024)
#define QUEUE_ENDS        16384

/* The ring is followed by room for one reservation: lines that run past its
   end are copied to its start, and also stay there, so that the thread can
   write them from one place. */
struct LINE_QUEUE {
    char *ring;
    size_t capacity;
    HANDLE file;
    HANDLE thread;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
    /* Positions in bytes since the open; under the lock. */
    uint64_t head;          /* handed to the thread */
    uint64_t tail;          /* taken by the thread: written or dropped */
    uint64_t base;          /* the position at ring offset 0 */
    uint64_t wrapEnd;       /* end of the last commit that reached the ring's end */
    uint64_t filled;        /* committed (the caller's alone) */
    uint64_t reservedAt;    /* where the last reservation began */
    volatile LONG64 written;
    volatile LONG error;
    int closing;
    int abandoned;
    int fileEnded;          /* the thread closed the file itself */
    int threadSleeps;
    LONG references;        /* the caller and the thread */
    /* Where recent commits ended; under the lock. One that finds the ring
       full is not kept, and the thread's writes are then longer. */
    uint64_t ends[QUEUE_ENDS];
    uint64_t endsPut;
    uint64_t endsTaken;
};

static void Release(LINE_QUEUE *queue)
{
    if (InterlockedDecrement(&queue->references) != 0)
        return;
    DeleteCriticalSection(&queue->lock);
    VirtualFree(queue->ring, 0, MEM_RELEASE);
    HeapFree(GetProcessHeap(), 0, queue);
}

static size_t Offset(const LINE_QUEUE *queue, uint64_t position)
{
    return (size_t)((position - queue->base) % queue->capacity);
}

/* After a failure the file ends after the last write that went through. */
static void CutAfterWritten(LINE_QUEUE *queue)
{
    LARGE_INTEGER end;

    end.QuadPart = (LONGLONG)queue->written;
    if (SetFilePointerEx(queue->file, end, NULL, FILE_BEGIN))
        SetEndOfFile(queue->file);
}

/* Under the lock: where the write from `from` ends, `to` at the most. */
static uint64_t WriteEnd(LINE_QUEUE *queue, uint64_t from, uint64_t to)
{
    uint64_t end = 0;
    uint64_t k;

    while (queue->endsTaken < queue->endsPut && queue->ends[queue->endsTaken % QUEUE_ENDS] <= from)
        queue->endsTaken++;
    if (to - from <= QUEUE_WRITE_BYTES)
        return to;
    for (k = queue->endsTaken; k < queue->endsPut; k++) {
        uint64_t e = queue->ends[k % QUEUE_ENDS];
        if (e > to || (end != 0 && e - from > QUEUE_WRITE_BYTES))
            break;
        end = e;
    }
    return end != 0 ? end : to;
}

static DWORD WINAPI QueueThread(LPVOID parameter)
{
    LINE_QUEUE *queue = (LINE_QUEUE *)parameter;
    int abandoned;

    EnterCriticalSection(&queue->lock);
    for (;;) {
        uint64_t from, to;
        size_t at;
        DWORD error = 0;

        while (queue->head == queue->tail && !queue->closing && !queue->abandoned) {
            queue->threadSleeps = 1;
            SleepConditionVariableCS(&queue->changed, &queue->lock, INFINITE);
            queue->threadSleeps = 0;
        }
        if (queue->abandoned || queue->head == queue->tail)
            break;
        from = queue->tail;
        at = Offset(queue, from);
        to = at + (queue->head - from) > queue->capacity ? queue->wrapEnd : queue->head;
        to = WriteEnd(queue, from, to);
        LeaveCriticalSection(&queue->lock);

        if (queue->error == 0)
            error = WriterWriteBlock(queue->file, queue->ring + at, (DWORD)(to - from));

        EnterCriticalSection(&queue->lock);
        if (error != 0)
            InterlockedCompareExchange(&queue->error, (LONG)error, 0);
        else if (queue->error == 0)
            InterlockedExchange64(&queue->written, (LONG64)to);
        queue->tail = to;
        WakeAllConditionVariable(&queue->changed);
    }
    abandoned = queue->abandoned;
    queue->fileEnded = abandoned;
    LeaveCriticalSection(&queue->lock);
    /* Given up by the caller: the file is this thread's to end. */
    if (abandoned) {
        if (queue->error != 0)
            CutAfterWritten(queue);
        CloseHandle(queue->file);
    }
    Release(queue);
    return 0;
}

LINE_QUEUE *QueueOpen(const char *path, size_t capacity, DWORD *error)
{
    LINE_QUEUE *queue = (LINE_QUEUE *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(*queue));

    *error = 0;
    if (queue == NULL) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return NULL;
    }
    /* Pages are only taken as the lines first reach them. */
    queue->ring = (char *)VirtualAlloc(NULL, capacity + QUEUE_RESERVE_MAX, MEM_RESERVE | MEM_COMMIT,
                                       PAGE_READWRITE);
    if (queue->ring == NULL) {
        *error = GetLastError();
        HeapFree(GetProcessHeap(), 0, queue);
        return NULL;
    }
    queue->capacity = capacity;
    /* Opened, then emptied: under Wine, CREATE_ALWAYS on ext4 pushes the
       whole new file to the disk inside the close. */
    queue->file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (queue->file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
    } else if (!SetEndOfFile(queue->file)) {
        *error = GetLastError();
        CloseHandle(queue->file);
    }
    if (*error != 0) {
        VirtualFree(queue->ring, 0, MEM_RELEASE);
        HeapFree(GetProcessHeap(), 0, queue);
        return NULL;
    }
    InitializeCriticalSection(&queue->lock);
    InitializeConditionVariable(&queue->changed);
    queue->references = 2;
    queue->thread = CreateThread(NULL, 0, QueueThread, queue, 0, NULL);
    if (queue->thread == NULL) {
        *error = GetLastError();
        CloseHandle(queue->file);
        queue->references = 1;
        Release(queue);
        return NULL;
    }
    return queue;
}

size_t QueueRoom(const LINE_QUEUE *queue)
{
    uint64_t tail;

    EnterCriticalSection((CRITICAL_SECTION *)&queue->lock);
    tail = queue->tail;
    LeaveCriticalSection((CRITICAL_SECTION *)&queue->lock);
    return queue->capacity - (size_t)(queue->filled - tail);
}

char *QueueReserve(LINE_QUEUE *queue, size_t bytes)
{
    uint64_t tail;

    EnterCriticalSection(&queue->lock);
    /* Empty: the lines start again at the ring's start, so that a queue
       that keeps up stays within its first pages. */
    if (queue->tail == queue->filled && queue->head == queue->filled)
        queue->base = queue->filled;
    tail = queue->tail;
    LeaveCriticalSection(&queue->lock);
    if (bytes > QUEUE_RESERVE_MAX || queue->capacity - (size_t)(queue->filled - tail) < bytes)
        return NULL;
    queue->reservedAt = queue->filled;
    return queue->ring + Offset(queue, queue->filled);
}

void QueueCommit(LINE_QUEUE *queue, size_t bytes)
{
    size_t at = Offset(queue, queue->reservedAt);

    queue->filled = queue->reservedAt + bytes;
    EnterCriticalSection(&queue->lock);
    if (queue->endsPut - queue->endsTaken < QUEUE_ENDS)
        queue->ends[queue->endsPut++ % QUEUE_ENDS] = queue->filled;
    LeaveCriticalSection(&queue->lock);
    if (at + bytes >= queue->capacity) {
        /* Past the end: the start holds the same bytes, and the thread
           writes up to this commit's end from where it began. */
        memcpy(queue->ring, queue->ring + queue->capacity, at + bytes - queue->capacity);
        EnterCriticalSection(&queue->lock);
        queue->wrapEnd = queue->filled;
        LeaveCriticalSection(&queue->lock);
        QueuePublish(queue);
    }
}

void QueuePublish(LINE_QUEUE *queue)
{
    int wake;

    EnterCriticalSection(&queue->lock);
    queue->head = queue->filled;
    wake = queue->threadSleeps && queue->head != queue->tail;
    LeaveCriticalSection(&queue->lock);
    if (wake)
        WakeAllConditionVariable(&queue->changed);
}

uint64_t QueueCommitted(const LINE_QUEUE *queue)
{
    return queue->filled;
}

uint64_t QueueWritten(const LINE_QUEUE *queue)
{
    return (uint64_t)queue->written;
}

DWORD QueueError(const LINE_QUEUE *queue)
{
    return (DWORD)queue->error;
}

DWORD QueueClose(LINE_QUEUE *queue, DWORD waitMs, uint64_t *written)
{
    DWORD error;

    QueuePublish(queue);
    EnterCriticalSection(&queue->lock);
    queue->closing = 1;
    LeaveCriticalSection(&queue->lock);
    WakeAllConditionVariable(&queue->changed);
    if (WaitForSingleObject(queue->thread, waitMs) != WAIT_OBJECT_0) {
        EnterCriticalSection(&queue->lock);
        queue->abandoned = 1;
        LeaveCriticalSection(&queue->lock);
        WakeAllConditionVariable(&queue->changed);
        /* The thread may have ended meanwhile; either way it no longer
           touches the file but to close it. */
        if (WaitForSingleObject(queue->thread, 0) != WAIT_OBJECT_0) {
            *written = (uint64_t)queue->written;
            CloseHandle(queue->thread);
            Release(queue);
            return ERROR_TIMEOUT;
        }
    }
    CloseHandle(queue->thread);
    error = (DWORD)queue->error;
    *written = (uint64_t)queue->written;
    if (!queue->fileEnded) {
        if (error != 0)
            CutAfterWritten(queue);
        if (!CloseHandle(queue->file) && error == 0)
            error = GetLastError();
    }
    Release(queue);
    return error;
}
