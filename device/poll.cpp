#include "streaming.h"
#include "../app/state.h"

void PollStreaming(void)
{
}

void OverviewCallback(int16_t **overviewBuffers, int16_t overflowFlags,
                      int32_t triggeredAt, int16_t triggerFlag,
                      int16_t autoStopFlag, uint32_t nValues)
{
    (void)overviewBuffers;
    (void)overflowFlags;
    (void)triggeredAt;
    (void)triggerFlag;
    (void)autoStopFlag;
    (void)nValues;
}
