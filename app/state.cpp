#include "state.h"

ACQUISITION_SETTINGS AcquisitionSettings;
ACQUISITION_SETTINGS runSettings;
VESTREL_SETTINGS VestrelSettings;
int32_t runSettingsSet = 0;

HINSTANCE hInst = NULL;
HWND hWndMain = NULL;
char szTitle[1000];
char szWindowClass[1000];

int16_t unitHandle = 0;
int32_t streaming = 0;
int32_t dataReady = 0;
int32_t autoStopReached = 0;

int16_t displayBuffers[DISPLAY_BUFFER_COUNT][DISPLAY_POINTS];
uint32_t displayCount = 0;
uint32_t samplesTaken = 0;
int16_t overflow = 0;
int16_t triggered = 0;
int32_t triggerAt = 0;

double startTimeOffset = 0.0;
double samplesPerAggregate = 0.0;

int32_t selecting = 0;
int32_t selStartX = 0, selStartY = 0;
int32_t selEndX = 0, selEndY = 0;
int32_t selectionHidden = 1;

int16_t rawBufferA[RAW_BUFFER_SAMPLES];
int16_t rawBufferB[RAW_BUFFER_SAMPLES];
uint32_t rawCount = 0;
bool rawCountShown = false;

char statusNote[STATUS_NOTE_CAPACITY];
char recordNote[STATUS_NOTE_CAPACITY];

/* Formed in double precision so that large intervals do not wrap and
   seconds are scaled; any unknown unit code counts as nanoseconds. */
double SampleIntervalNs(void)
{
    return IntervalNsOf(&AcquisitionSettings);
}

double IntervalNsOf(const ACQUISITION_SETTINGS *settings)
{
    double interval = (double)settings->SampleSettings.Interval;

    switch (settings->SampleSettings.Units) {
    case UNITS_US: return interval * 1e3;
    case UNITS_MS: return interval * 1e6;
    case UNITS_S:  return interval * 1e9;
    default:       return interval;
    }
}

const ACQUISITION_SETTINGS *CaptureSettings(void)
{
    return runSettingsSet ? &runSettings : &AcquisitionSettings;
}

void RememberRunSettings(void)
{
    runSettings = AcquisitionSettings;
    runSettingsSet = 1;
}

int StoppedCaptureThere(void)
{
    return unitHandle != 0 && streaming == 0 && runSettingsSet != 0;
}

int TriggerArmed(const ACQUISITION_SETTINGS *settings)
{
    const TRIGGER_SETTINGS *trigger = &settings->TriggerSettings;
    return trigger->Enabled != 0 && trigger->Channel >= 0 && trigger->Channel < CHANNEL_COUNT;
}

/* In this order, so that every request hands the driver the same start
   time to the last bit as the dump always has. */
double TriggerOffsetNs(const ACQUISITION_SETTINGS *settings)
{
    if (!TriggerArmed(settings))
        return 0.0;
    return settings->TriggerSettings.Delay / 100.0
         * (double)settings->SampleSettings.NoOfSample
         * IntervalNsOf(settings);
}
