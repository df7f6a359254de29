#include "writer.h"

#include <stdio.h>
#include <string.h>

/* Threads of files given up, with the file each removes when its write in
   progress returns: waited for, within a bound, before the process ends. */
#define ABANDONED_MAX 16
static struct {
    HANDLE thread;
    char path[PATH_CAPACITY];
} abandonedFiles[ABANDONED_MAX];

static void RememberAbandoned(WRITER_STATE *writer)
{
    int k;

    for (k = 0; k < ABANDONED_MAX; k++) {
        HANDLE thread = abandonedFiles[k].thread;
        if (thread != NULL && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) {
            CloseHandle(thread);
            abandonedFiles[k].thread = NULL;
        }
        if (abandonedFiles[k].thread == NULL)
            break;
    }
    if (k == ABANDONED_MAX)
        return;
    if (!DuplicateHandle(GetCurrentProcess(), writer->thread, GetCurrentProcess(),
                         &abandonedFiles[k].thread, SYNCHRONIZE, FALSE, 0))
        abandonedFiles[k].thread = NULL;
    lstrcpynA(abandonedFiles[k].path, writer->path, PATH_CAPACITY);
}

/* Gives the file up: nothing more reaches it. Under the lock, so that the
   thread and the caller agree on which of them ends the file. */
static void Abandon(WRITER_STATE *writer, DWORD error)
{
    InterlockedCompareExchange(&writer->error, (LONG)error, 0);
    if (!writer->abandoned)
        RememberAbandoned(writer);
    InterlockedExchange(&writer->abandoned, 1);
    WakeAllConditionVariable(&writer->changed);
}

/* One tick of the caller's wait went by: the hook may cancel, and a disk
   that holds the write beyond the patience is given up, so that no caller
   (the window's thread among them) waits for it without a bound. 0 when
   the file is to be given up, with the error to keep. */
static int GoOnWaiting(WRITER_STATE *writer, ULONGLONG started, DWORD *error)
{
    if (writer->hook != NULL && !writer->hook(writer->hookContext)) {
        *error = ERROR_CANCELLED;
        return 0;
    }
    *error = ERROR_TIMEOUT;
    return GetTickCount64() - started < writer->patienceMs;
}

/* Waits under the lock until *count is above 0, and takes one; 0 when the
   file was given up meanwhile. The caller's waits look at the hook, or the
   clock, at every tick; the thread's do not. */
static int TakeOne(WRITER_STATE *writer, int *count, int caller)
{
    ULONGLONG started = GetTickCount64();

    EnterCriticalSection(&writer->lock);
    while (*count == 0 && !writer->abandoned) {
        BOOL woken;
        writer->sleepers++;
        woken = SleepConditionVariableCS(&writer->changed, &writer->lock,
                                         caller ? WRITER_WAIT_TICK_MS : INFINITE);
        writer->sleepers--;
        if (!woken && caller) {
            DWORD error;
            int goOn;
            LeaveCriticalSection(&writer->lock);
            goOn = GoOnWaiting(writer, started, &error);
            EnterCriticalSection(&writer->lock);
            if (!goOn)
                Abandon(writer, error);
        }
    }
    if (*count == 0) {
        LeaveCriticalSection(&writer->lock);
        return 0;
    }
    (*count)--;
    LeaveCriticalSection(&writer->lock);
    return 1;
}

/* Wakes the other side only when it sleeps: most hand-overs find it busy. */
static void GiveOne(WRITER_STATE *writer, int *count)
{
    int wake;

    EnterCriticalSection(&writer->lock);
    (*count)++;
    wake = writer->sleepers != 0;
    LeaveCriticalSection(&writer->lock);
    if (wake)
        WakeAllConditionVariable(&writer->changed);
}

/* The thread writes the blocks in the order they were handed over. After
   the first failure it drops them unwritten, but still hands each back, so
   the caller never waits for ever. A file given up it closes and removes
   itself once its write in progress has returned: nobody waits for it. A
   state the writer has moved on from it frees. */
static DWORD WINAPI WriterThread(LPVOID parameter)
{
    WRITER_STATE *writer = (WRITER_STATE *)parameter;
    int endsFile;
    int orphan;

    for (;;) {
        int k;

        if (!TakeOne(writer, &writer->filled, 0))
            break;
        k = writer->threadNext;
        if (writer->error == 0 && writer->lengths[k] != 0) {
            DWORD error = WriterWriteBlock(writer->file, writer->blocks[k], writer->lengths[k]);
            if (error != 0)
                InterlockedCompareExchange(&writer->error, (LONG)error, 0);
            else
                writer->written += writer->lengths[k];
        }
        writer->threadNext = (k + 1) % WRITER_BLOCKS;
        /* The caller is filling no other block of this number while it
           waits for the thread to end, so this one is the last. */
        if (k == writer->lastBlock || writer->abandoned)
            break;
        GiveOne(writer, &writer->emptied);
    }
    EnterCriticalSection(&writer->lock);
    endsFile = writer->abandoned != 0;
    writer->threadDone = 1;
    orphan = writer->orphan;
    LeaveCriticalSection(&writer->lock);
    if (endsFile) {
        CloseHandle(writer->file);
        DeleteFileA(writer->path);
    }
    if (orphan) {
        CloseHandle(writer->thread);
        DeleteCriticalSection(&writer->lock);
        VirtualFree(writer, 0, MEM_RELEASE);
    }
    return 0;
}

static void CloseIfOpen(HANDLE *handle)
{
    if (*handle != NULL && *handle != INVALID_HANDLE_VALUE)
        CloseHandle(*handle);
    *handle = NULL;
}

void WriterSetWaitHook(BLOCK_WRITER *handle, WRITER_WAIT_HOOK hook, void *context)
{
    handle->state->hook = hook;
    handle->state->hookContext = context;
}

void WriterSetPatience(BLOCK_WRITER *handle, DWORD ms)
{
    handle->state->patienceMs = ms;
}

/* A state for the next file: the last one, unless its thread is still held
   up by the disk, which then keeps it. */
static WRITER_STATE *FreeState(BLOCK_WRITER *handle)
{
    WRITER_STATE *writer = handle->state;

    if (writer != NULL && writer->thread != NULL) {
        int ended;
        EnterCriticalSection(&writer->lock);
        ended = writer->threadDone;
        if (!ended)
            writer->orphan = 1;
        LeaveCriticalSection(&writer->lock);
        if (ended) {
            /* It only has to return. */
            WaitForSingleObject(writer->thread, INFINITE);
            CloseIfOpen(&writer->thread);
            DeleteCriticalSection(&writer->lock);
        } else {
            writer = NULL;
        }
    }
    if (writer == NULL)
        writer = (WRITER_STATE *)VirtualAlloc(NULL, sizeof(WRITER_STATE), MEM_RESERVE | MEM_COMMIT,
                                              PAGE_READWRITE);
    handle->state = writer;
    return writer;
}

/* A writer that failed before its file: the error to read, and room for
   the caller to fill. */
static WRITER_STATE *Failed(BLOCK_WRITER *handle, DWORD error)
{
    static WRITER_STATE none;
    WRITER_STATE *writer = FreeState(handle);

    if (writer == NULL) {
        writer = &none;
        handle->state = writer;
        none.current = WRITER_BLOCKS;
    }
    writer->thread = NULL;
    writer->file = NULL;
    writer->abandoned = 0;
    writer->used = 0;
    writer->error = (LONG)error;
    return writer;
}

void WriterFailBeforeOpen(BLOCK_WRITER *handle, DWORD error)
{
    Failed(handle, error);
}

int WriterOpen(BLOCK_WRITER *handle, const char *path)
{
    WRITER_STATE *writer = FreeState(handle);

    if (writer == NULL) {
        Failed(handle, ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    writer->hook = NULL;
    writer->hookContext = NULL;
    writer->patienceMs = WRITER_PATIENCE_MS;
    writer->abandoned = 0;
    writer->threadDone = 0;
    writer->orphan = 0;
    lstrcpynA(writer->path, path, sizeof(writer->path));
    writer->error = 0;
    writer->lastBlock = -1;
    writer->current = 0;
    writer->used = 0;
    writer->threadNext = 0;
    writer->handed = 0;
    writer->written = 0;
    writer->thread = NULL;
    /* The caller fills one block while the others wait for the thread. */
    writer->filled = 0;
    writer->emptied = WRITER_BLOCKS - 1;
    writer->sleepers = 0;

    /* Not emptied at the open: under Wine, CREATE_ALWAYS truncates, and
       ext4 then pushes the whole new file to the disk inside the close
       (0.15 s for a 610 MB dump). The close cuts the file instead. Others
       may delete it: a file given up is marked so before the process
       ends. */
    writer->file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (writer->file == INVALID_HANDLE_VALUE) {
        writer->error = (LONG)GetLastError();
        writer->file = NULL;
        return 0;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        LARGE_INTEGER size;
        /* An empty file has nothing to cut. */
        writer->replacing = !GetFileSizeEx(writer->file, &size) || size.QuadPart != 0;
    } else {
        writer->replacing = 0;
    }
    InitializeCriticalSection(&writer->lock);
    InitializeConditionVariable(&writer->changed);
    writer->thread = CreateThread(NULL, 0, WriterThread, writer, 0, NULL);
    if (writer->thread == NULL) {
        writer->error = (LONG)GetLastError();
        DeleteCriticalSection(&writer->lock);
        CloseIfOpen(&writer->file);
        /* Holding nothing (made here, or empty before); a file that held
           something is as it was. */
        if (!writer->replacing)
            DeleteFileA(path);
        return 0;
    }
    return 1;
}

/* Hands over the first `length` bytes of the block being filled; the rest
   starts the next block. The thread reads only those first bytes, so the
   rest can still be copied from behind it. */
static void HandOverPart(WRITER_STATE *writer, size_t length)
{
    const char *rest = writer->blocks[writer->current] + length;
    size_t restBytes = writer->used - length;

    /* Given up: the caller fills the spare block, which nothing reads. */
    if (writer->abandoned || writer->thread == NULL) {
        writer->current = WRITER_BLOCKS;
        writer->used = 0;
        return;
    }
    writer->lengths[writer->current] = (DWORD)length;
    writer->handed += length;
    GiveOne(writer, &writer->filled);
    if (!TakeOne(writer, &writer->emptied, 1)) {
        writer->current = WRITER_BLOCKS;
        writer->used = 0;
        return;
    }
    writer->current = (writer->current + 1) % WRITER_BLOCKS;
    memcpy(writer->blocks[writer->current], rest, restBytes);
    writer->used = restBytes;
}

void WriterHandOver(BLOCK_WRITER *handle)
{
    HandOverPart(handle->state, handle->state->used);
}

void WriterNextBlock(BLOCK_WRITER *handle)
{
    WRITER_STATE *writer = handle->state;
    size_t past = (size_t)((writer->handed + writer->used) % WRITER_ALIGN);

    HandOverPart(writer, writer->used > past ? writer->used - past : writer->used);
}

void WriterPut(BLOCK_WRITER *handle, const void *data, size_t bytes)
{
    const char *from = (const char *)data;

    while (bytes > 0) {
        WRITER_STATE *writer = handle->state;
        size_t room = WRITER_BLOCK_BYTES - writer->used;
        size_t n = bytes < room ? bytes : room;

        if (n == 0) {
            WriterNextBlock(handle);
            continue;
        }
        memcpy(writer->blocks[writer->current] + writer->used, from, n);
        writer->used += n;
        from += n;
        bytes -= n;
    }
}

void WriterPutText(BLOCK_WRITER *writer, const char *text)
{
    WriterPut(writer, text, strlen(text));
}

DWORD WriterError(const BLOCK_WRITER *writer)
{
    return (DWORD)writer->state->error;
}

/* Waits for the thread, looking at the hook, or the clock, at every tick.
   0 when the file was given up: the thread, or this side if it has already
   ended, removes it. */
static int WaitForThread(WRITER_STATE *writer)
{
    ULONGLONG started = GetTickCount64();
    int ended;

    while (WaitForSingleObject(writer->thread, WRITER_WAIT_TICK_MS) == WAIT_TIMEOUT) {
        DWORD error = ERROR_CANCELLED;
        if (!writer->abandoned && GoOnWaiting(writer, started, &error))
            continue;
        EnterCriticalSection(&writer->lock);
        Abandon(writer, error);
        ended = writer->threadDone;
        LeaveCriticalSection(&writer->lock);
        if (ended) {
            CloseIfOpen(&writer->file);
            DeleteFileA(writer->path);
        }
        return 0;
    }
    return 1;
}

DWORD WriterClose(BLOCK_WRITER *handle)
{
    WRITER_STATE *writer = handle->state;

    if (writer->thread == NULL)
        return (DWORD)writer->error;
    /* Given up while handing over: the thread ends the file itself. */
    if (!writer->abandoned) {
        writer->lengths[writer->current] = (DWORD)writer->used;
        writer->lastBlock = writer->current;
        GiveOne(writer, &writer->filled);
    }
    /* The file handle is the thread's to close now. */
    if (writer->abandoned || !WaitForThread(writer))
        return writer->error != 0 ? (DWORD)writer->error : ERROR_CANCELLED;
    CloseIfOpen(&writer->thread);
    DeleteCriticalSection(&writer->lock);
    /* The thread's writes left the file pointer after the last byte. */
    if (writer->replacing && writer->error == 0 && !SetEndOfFile(writer->file))
        writer->error = (LONG)GetLastError();
    if (!CloseHandle(writer->file) && writer->error == 0)
        writer->error = (LONG)GetLastError();
    writer->file = NULL;
    return (DWORD)writer->error;
}

/* The file goes when its last handle closes, at the latest when the
   process ends. */
static void MarkForRemoval(const char *path)
{
    FILE_DISPOSITION_INFO disposition;
    HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);

    if (file == INVALID_HANDLE_VALUE)
        return;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
    CloseHandle(file);
}

void WriterEndAbandoned(DWORD waitMs)
{
    ULONGLONG end = GetTickCount64() + waitMs;
    int k;

    for (k = 0; k < ABANDONED_MAX; k++) {
        ULONGLONG now = GetTickCount64();
        HANDLE thread = abandonedFiles[k].thread;
        if (thread == NULL)
            continue;
        if (WaitForSingleObject(thread, now < end ? (DWORD)(end - now) : 0) != WAIT_OBJECT_0)
            MarkForRemoval(abandonedFiles[k].path);
        CloseHandle(thread);
        abandonedFiles[k].thread = NULL;
    }
}

void WriterErrorText(DWORD error, char *text, size_t size)
{
    size_t n;

    if (size == 0)
        return;
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, (DWORD)size, NULL);
    if (n == 0) {
        snprintf(text, size, "error %lu", (unsigned long)error);
        return;
    }
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '
                     || text[n - 1] == '.'))
        text[--n] = '\0';
}
