#include "streaming.h"
#include "../app/state.h"
#include "../retrieval/retrieval.h"
#include "../record/record.h"
#include "../axes/axes.h"  /* axes hook: goes with the stream listeners */

#include <windows.h>

const float voltageRange[11] = {
    10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f,
    1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f
};

#define RANGE_CODE_COUNT ((int16_t)(sizeof(voltageRange) / sizeof(voltageRange[0])))

void OpenUnit(void)
{
    /* Only one unit is ever open. */
    if (unitHandle != 0)
        return;
    /* A unit just opened holds no capture of ours. */
    ForgetStoredCapture();
    unitHandle = qelvix_open_unit();
}

int StartStreaming(void)
{
    const SAMPLE_SETTINGS *sample = &AcquisitionSettings.SampleSettings;
    const TRIGGER_SETTINGS *trigger = &AcquisitionSettings.TriggerSettings;
    int16_t threshold = 0;
    int16_t source = TRIGGER_SOURCE_NONE;
    int16_t autoTriggerMs = 0;
    int16_t channel;
    int16_t started;

    autoStopReached = 0;
    startTimeOffset = 0.0;
    samplesTaken = 0;
    displayCount = 0;
    overflow = 0;
    rawCount = 0;
    rawCountShown = false;
    samplesPerAggregate = (double)sample->Denominator;

    /* A trigger Channel from a hand-edited settings file may lie outside A
       to D; such a trigger is not armed at all, exactly as a disabled one. */
    if (TriggerArmed(&AcquisitionSettings)) {
        const CHANNEL_SETTINGS *sourceChannel = &AcquisitionSettings.ChannelSettings[trigger->Channel];
        threshold = ThresholdToAdc(trigger->Threshold, (int16_t)sourceChannel->Range);
        source = (int16_t)trigger->Channel;
    }
    /* Follows AutoTrigger alone, whether the trigger is armed or not. */
    if (trigger->AutoTrigger != 0)
        autoTriggerMs = (int16_t)trigger->AutoTriggerTime;

    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        const CHANNEL_SETTINGS *settings = &AcquisitionSettings.ChannelSettings[channel];
        qelvix_set_channel(unitHandle, channel, settings->Enabled, settings->Coupling,
                           (int16_t)settings->Range);
    }
    qelvix_set_ets(unitHandle, 0, 0, 0);
    /* Direction and delay go to the driver as stored, armed or not. */
    qelvix_set_trigger(unitHandle, source, threshold, (int16_t)trigger->Direction,
                       trigger->Delay, autoTriggerMs);

    started = qelvix_run_streaming_ns(unitHandle, sample->Interval, sample->Units,
                                      sample->NoOfSample, sample->AutoStop,
                                      (uint32_t)samplesPerAggregate, OVERVIEW_BUFFER_SIZE);
    /* From here on the unit's capture is this run's. A refused run leaves
       the last run's capture in the unit: the time base stays that run's,
       so a drag or a reset reads it as it was made. */
    if (started != 0) {
        ForgetStoredCapture();
        RememberRunSettings();
        RecordRunStarted();
        AxesRunStarted(CaptureSettings());  /* axes hook: listener runStarted */
    } else {
        samplesPerAggregate = (double)CaptureSettings()->SampleSettings.Denominator;
    }
    return started;
}

/* A range code outside the table (hand-edited settings) is scaled against
   the nearest end of the table instead of reading past it. */
float RangeFullScale(int32_t range)
{
    if (range < 0)
        range = 0;
    else if (range >= RANGE_CODE_COUNT)
        range = RANGE_CODE_COUNT - 1;
    return voltageRange[range];
}

int16_t ThresholdToAdc(int16_t thresholdMv, int16_t range)
{
    float fullScale = RangeFullScale(range);

    if (thresholdMv > fullScale)
        return 32767;
    if (thresholdMv < -fullScale)
        return -32767;
    return (int16_t)((double)thresholdMv * 32767.0 / (double)fullScale);
}

/* The data must end where the stored capture ends: what the unit has ready
   is fetched as a tick would fetch it, and once more after the stop for
   what it made meanwhile (its last, partial point too). */
void StopKeepingLastValues(int16_t ready, QELVIX_OVERVIEW_CALLBACK callback)
{
    if (ready != 0) {
        RecordFetchStarts();
        qelvix_get_streaming_last_values(unitHandle, callback);
    }
    qelvix_stop(unitHandle);
    if (ready != 0) {
        RecordFetchStarts();
        qelvix_get_streaming_last_values(unitHandle, callback);
    }
}

void StopStreaming(void)
{
    if (unitHandle == 0 || streaming == 0)
        return;
    /* Cleared before the driver is called, so nothing polls a stopped run. */
    streaming = 0;
    /* A drag or a reset maps the plot onto the capture from its end. */
    StopKeepingLastValues(dataReady, OverviewCallback);
    RecordRunStopped();
    DumpUnaggregated();
    DescribeStoredCapture();
    MatchTimeBaseToCapture();
    InvalidateRect(hWndMain, NULL, TRUE);
}

void ReleaseUnitOnExit(void)
{
    if (unitHandle == 0)
        return;
    if (streaming != 0)
        qelvix_stop(unitHandle);
    RecordRunStopped();
    qelvix_close_unit(unitHandle);
    ForgetStoredCapture();
    streaming = 0;
    unitHandle = 0;
}

void ReleaseUnitOnDestroy(void)
{
    if (unitHandle == 0)
        return;
    if (streaming != 0)
        qelvix_stop(unitHandle);
    RecordRunStopped();
    /* Gives the unit time to settle before it is closed; the window is
       going away, so the state is left as it is. */
    Sleep(50);
    qelvix_close_unit(unitHandle);
}
