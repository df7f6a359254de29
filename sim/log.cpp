// The text log of the driver calls, kept for tests and tools: a ring of the
// newest entries, so a long session does not grow without bound.
#include "unit.h"

#include <stdarg.h>
#include <stdio.h>

#define LOG_LINE 224

static char logLines[QELVIX_SIM_LOG_CAPACITY][LOG_LINE];
static uint32_t logFirst, logCount;

void SimLog(const char *format, ...)
{
    uint32_t slot = (logFirst + logCount) % QELVIX_SIM_LOG_CAPACITY;
    if (logCount == QELVIX_SIM_LOG_CAPACITY)
        logFirst = (logFirst + 1) % QELVIX_SIM_LOG_CAPACITY;
    else
        ++logCount;
    va_list args;
    va_start(args, format);
    vsnprintf(logLines[slot], LOG_LINE, format, args);
    va_end(args);
}

void SimLogClear(void)
{
    logFirst = logCount = 0;
}

uint32_t SimLogCount(void)
{
    return logCount;
}

const char *SimLogEntry(uint32_t i)
{
    if (i >= logCount)
        return NULL;
    return logLines[(logFirst + i) % QELVIX_SIM_LOG_CAPACITY];
}
