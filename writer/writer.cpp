#include "writer.h"

#include <stdio.h>
#include <string.h>

/* Gives the file up: nothing more reaches it. Under the lock, so that the
   thread and the caller agree on which of them ends the file. */
static void Abandon(BLOCK_WRITER *writer)
{
    InterlockedCompareExchange(&writer->error, ERROR_CANCELLED, 0);
    InterlockedExchange(&writer->abandoned, 1);
    WakeAllConditionVariable(&writer->changed);
}

/* Waits under the lock until *count is above 0, and takes one; 0 when the
   file was given up meanwhile. The caller's waits look at the hook at every
   tick, the thread's do not. */
static int TakeOne(BLOCK_WRITER *writer, int *count, WRITER_WAIT_HOOK hook)
{
    EnterCriticalSection(&writer->lock);
    while (*count == 0 && !writer->abandoned) {
        BOOL woken;
        writer->sleepers++;
        woken = SleepConditionVariableCS(&writer->changed, &writer->lock,
                                         hook ? WRITER_WAIT_TICK_MS : INFINITE);
        writer->sleepers--;
        if (!woken && hook) {
            LeaveCriticalSection(&writer->lock);
            int goOn = hook(writer->hookContext);
            EnterCriticalSection(&writer->lock);
            if (!goOn)
                Abandon(writer);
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
static void GiveOne(BLOCK_WRITER *writer, int *count)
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
   itself once its write in progress has returned: nobody waits for it. */
static DWORD WINAPI WriterThread(LPVOID parameter)
{
    BLOCK_WRITER *writer = (BLOCK_WRITER *)parameter;
    int endsFile;

    for (;;) {
        int k;

        if (!TakeOne(writer, &writer->filled, NULL))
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
    writer->threadDone = !endsFile;
    LeaveCriticalSection(&writer->lock);
    if (endsFile) {
        CloseHandle(writer->file);
        DeleteFileA(writer->path);
    }
    return 0;
}

static void CloseIfOpen(HANDLE *handle)
{
    if (*handle != NULL && *handle != INVALID_HANDLE_VALUE)
        CloseHandle(*handle);
    *handle = NULL;
}

void WriterSetWaitHook(BLOCK_WRITER *writer, WRITER_WAIT_HOOK hook, void *context)
{
    writer->hook = hook;
    writer->hookContext = context;
}

int WriterOpen(BLOCK_WRITER *writer, const char *path)
{
    /* A file given up before may still have its write in progress. */
    if (writer->thread != NULL) {
        WaitForSingleObject(writer->thread, INFINITE);
        CloseIfOpen(&writer->thread);
        DeleteCriticalSection(&writer->lock);
    }
    writer->hook = NULL;
    writer->hookContext = NULL;
    writer->abandoned = 0;
    writer->threadDone = 0;
    lstrcpynA(writer->path, path, sizeof(writer->path));
    writer->error = 0;
    writer->lastBlock = -1;
    writer->current = 0;
    writer->used = 0;
    writer->threadNext = 0;
    writer->handed = 0;
    writer->written = 0;
    writer->live = 0;
    writer->thread = NULL;
    /* The caller fills one block while the others wait for the thread. */
    writer->filled = 0;
    writer->emptied = WRITER_BLOCKS - 1;
    writer->sleepers = 0;

    /* Not emptied at the open: under Wine, CREATE_ALWAYS truncates, and
       ext4 then pushes the whole new file to the disk inside the close
       (0.15 s for a 610 MB dump). The close cuts the file instead. */
    writer->file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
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

int WriterOpenLive(BLOCK_WRITER *writer, const char *path)
{
    if (!WriterOpen(writer, path))
        return 0;
    writer->live = 1;
    /* The thread writes nothing before the first hand-over, and the file
       pointer is still at 0. */
    if (writer->replacing && !SetEndOfFile(writer->file)) {
        DWORD error = GetLastError();
        WriterClose(writer);
        writer->error = (LONG)error;
        return 0;
    }
    writer->replacing = 0;
    return 1;
}

/* After a failure: the file ends after the last block written whole. */
static void CutAfterWritten(BLOCK_WRITER *writer)
{
    LARGE_INTEGER end;

    end.QuadPart = (LONGLONG)writer->written;
    if (SetFilePointerEx(writer->file, end, NULL, FILE_BEGIN))
        SetEndOfFile(writer->file);
}

/* Hands over the first `length` bytes of the block being filled; the rest
   starts the next block. The thread reads only those first bytes, so the
   rest can still be copied from behind it. */
static void HandOverPart(BLOCK_WRITER *writer, size_t length)
{
    const char *rest = writer->blocks[writer->current] + length;
    size_t restBytes = writer->used - length;

    /* Given up: the caller fills the spare block, which nothing reads. */
    if (writer->abandoned) {
        writer->current = WRITER_BLOCKS;
        writer->used = 0;
        return;
    }
    writer->lengths[writer->current] = (DWORD)length;
    writer->handed += length;
    GiveOne(writer, &writer->filled);
    if (!TakeOne(writer, &writer->emptied, writer->hook)) {
        writer->current = WRITER_BLOCKS;
        writer->used = 0;
        return;
    }
    writer->current = (writer->current + 1) % WRITER_BLOCKS;
    memcpy(writer->blocks[writer->current], rest, restBytes);
    writer->used = restBytes;
}

void WriterHandOver(BLOCK_WRITER *writer)
{
    HandOverPart(writer, writer->used);
}

void WriterNextBlock(BLOCK_WRITER *writer)
{
    size_t past = (size_t)((writer->handed + writer->used) % WRITER_ALIGN);

    HandOverPart(writer, writer->used > past ? writer->used - past : writer->used);
}

void WriterPut(BLOCK_WRITER *writer, const void *data, size_t bytes)
{
    const char *from = (const char *)data;

    while (bytes > 0) {
        size_t room = WRITER_BLOCK_BYTES - writer->used;
        size_t n = bytes < room ? bytes : room;

        if (n == 0) {
            WriterNextBlock(writer);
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
    return (DWORD)writer->error;
}

/* Waits for the thread, looking at the hook at every tick. 0 when the file
   was given up: the thread, or this side if it has already ended, removes
   it. */
static int WaitForThread(BLOCK_WRITER *writer)
{
    int ended;

    while (WaitForSingleObject(writer->thread, writer->hook ? WRITER_WAIT_TICK_MS : INFINITE)
           == WAIT_TIMEOUT) {
        if (!writer->abandoned && writer->hook(writer->hookContext))
            continue;
        EnterCriticalSection(&writer->lock);
        Abandon(writer);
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

DWORD WriterClose(BLOCK_WRITER *writer)
{
    /* Given up while handing over: the thread ends the file itself. */
    if (!writer->abandoned) {
        writer->lengths[writer->current] = (DWORD)writer->used;
        writer->lastBlock = writer->current;
        GiveOne(writer, &writer->filled);
    }
    /* The file handle is the thread's to close now. */
    if (writer->abandoned || !WaitForThread(writer))
        return ERROR_CANCELLED;
    CloseIfOpen(&writer->thread);
    DeleteCriticalSection(&writer->lock);
    if (writer->live && writer->error != 0)
        CutAfterWritten(writer);
    /* The thread's writes left the file pointer after the last byte. */
    if (writer->replacing && writer->error == 0 && !SetEndOfFile(writer->file))
        writer->error = (LONG)GetLastError();
    if (!CloseHandle(writer->file) && writer->error == 0)
        writer->error = (LONG)GetLastError();
    writer->file = NULL;
    return (DWORD)writer->error;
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
