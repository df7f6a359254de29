#include "streaming.h"
#include "../app/state.h"

const float voltageRange[11] = {
    10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f,
    1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f
};

void OpenUnit(void)
{
}

int StartStreaming(void)
{
    return 0;
}

int16_t ThresholdToAdc(int16_t thresholdMv, int16_t range)
{
    (void)thresholdMv;
    (void)range;
    return 0;
}

void StopStreaming(void)
{
}

void ReleaseUnitOnExit(void)
{
}

void ReleaseUnitOnDestroy(void)
{
}
