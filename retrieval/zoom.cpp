#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

int32_t ZoomToSelection(int32_t x1, int32_t x2, int16_t *buffers,
                        int32_t *triggerIndex, int16_t *triggeredFlag,
                        RECT rect)
{
    (void)x1;
    (void)x2;
    (void)buffers;
    (void)triggerIndex;
    (void)triggeredFlag;
    (void)rect;
    return 0;
}

int32_t ResetDisplayData(int16_t *buffers, int32_t *triggerIndex,
                         int16_t *triggeredFlag)
{
    (void)buffers;
    (void)triggerIndex;
    (void)triggeredFlag;
    return 0;
}
