#include "events.h"

/* Few listen: the window's reactions, or the command line's. */
#define LISTENERS_MAX 16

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

void TellFetchStarts(void)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->fetchStarts != NULL)
            listeners[k]->fetchStarts();
}

void TellDelivery(int16_t **overviewBuffers, int16_t overflowFlags, uint32_t nValues)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->delivery != NULL)
            listeners[k]->delivery(overviewBuffers, overflowFlags, nValues);
}

void TellRunStopped(void)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->runStopped != NULL)
            listeners[k]->runStopped();
}

void TellAutoStopReached(void)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->autoStopReached != NULL)
            listeners[k]->autoStopReached();
}

void TellUnitReleased(void)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->unitReleased != NULL)
            listeners[k]->unitReleased();
}

void TellCaptureForgotten(void)
{
    int k;

    for (k = 0; k < listenerCount; k++)
        if (listeners[k]->captureForgotten != NULL)
            listeners[k]->captureForgotten();
}
