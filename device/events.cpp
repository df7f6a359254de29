/*
 * Keeps an ordered list of listener records and calls them one after another, on the caller's
 * thread, before each Tell function returns. Events with arguments walk the list themselves, while
 * those without share one helper that is told which member to call.
 */
#include "events.h"

/* Few listen: the window's reactions, or the command line's. */
#define LISTENERS_MAX 16

// Only pointers are kept, so a record must outlive its registration. Entries below listenerCount
// are the ones in use.
static const STREAM_LISTENER *listeners[LISTENERS_MAX];
static int listenerCount;

void AddStreamListener(const STREAM_LISTENER *listener)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k] == listener)
            return;
    if (listenerCount < LISTENERS_MAX)
        listeners[listenerCount++] = listener;
}

void RemoveStreamListener(const STREAM_LISTENER *listener)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k] == listener) {
            // Shifting the rest down keeps the calling order: removing B from A, B, C leaves A, C.
            for (; k + 1 < listenerCount; k++)
                listeners[k] = listeners[k + 1];
            listenerCount--;
            return;
        }
}

void TellRunStarted(const ACQUISITION_SETTINGS *settings)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->runStarted != NULL)
            listeners[k]->runStarted(settings);
}

void TellDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->delivery != NULL)
            listeners[k]->delivery(overviewBuffers, overflowFlags, nValues);
}

/* The events that carry nothing: each listener's member, where it has one. */
typedef void (*STREAM_LISTENER::*BARE_EVENT)(void);

// The member pointer selects the same callback in every record, so the NULL test is written once.
static void TellBare(BARE_EVENT event)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->*event != NULL)
            (listeners[k]->*event)();
}

void TellFetchStarts(void)
{
    TellBare(&STREAM_LISTENER::fetchStarts);
}

void TellRunStopped(void)
{
    TellBare(&STREAM_LISTENER::runStopped);
}

void TellAutoStopReached(void)
{
    TellBare(&STREAM_LISTENER::autoStopReached);
}

void TellUnitReleased(void)
{
    TellBare(&STREAM_LISTENER::unitReleased);
}

void TellCaptureForgotten(void)
{
    TellBare(&STREAM_LISTENER::captureForgotten);
}
