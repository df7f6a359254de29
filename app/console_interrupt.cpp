#include "console_interrupt.h"

static HANDLE interruptSignal;   /* set by the handler */
static HANDLE cleanedUp;         /* set by the main thread when it is done */
static volatile LONG interrupted;

void InterruptWatchBegin(void)
{
    if (interruptSignal == NULL) {
        interruptSignal = CreateEventA(NULL, TRUE, FALSE, NULL);
        cleanedUp = CreateEventA(NULL, TRUE, FALSE, NULL);
    }
    ResetEvent(interruptSignal);
    ResetEvent(cleanedUp);
    InterlockedExchange(&interrupted, 0);
    SetConsoleCtrlHandler(ConsoleInterruptHandler, TRUE);
}

void InterruptWatchEnd(void)
{
    SetConsoleCtrlHandler(ConsoleInterruptHandler, FALSE);
    if (cleanedUp != NULL)
        SetEvent(cleanedUp);
}

int Interrupted(void)
{
    return interrupted != 0;
}

int WaitForInterrupt(DWORD ms)
{
    if (interruptSignal == NULL) {
        Sleep(ms);
        return 0;
    }
    return WaitForSingleObject(interruptSignal, ms) == WAIT_OBJECT_0;
}

BOOL WINAPI ConsoleInterruptHandler(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    if (interruptSignal == NULL)
        return FALSE;
    InterlockedExchange(&interrupted, 1);
    SetEvent(interruptSignal);
    /* Returning would let the system end the program (at once for a closed
       console) with the unit still running. */
    WaitForSingleObject(cleanedUp, INFINITE);
    return TRUE;
}
