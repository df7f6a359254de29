/* The program-wide state: the settings record and every variable that the
   subsystems share. All of it lives for the whole run and is used by name
   on the one thread of the message loop. */
#ifndef VESTREL_STATE_H
#define VESTREL_STATE_H

#include <windows.h>
#include <stdint.h>

#include "text.h"

#define CHANNEL_COUNT        4
/* Channel 0 is A: the letter every file and window names it by. */
#define CHANNEL_LETTER(channel) ((char)('A' + (channel)))
#define DISPLAY_POINTS       1000
#define DISPLAY_BUFFER_COUNT (2 * CHANNEL_COUNT)
#define RAW_BUFFER_SAMPLES   5000000
#define NO_DATA_VALUE        (-32768)

/* Units codes of SampleSettings.Units */
#define UNITS_NS 2
#define UNITS_US 3
#define UNITS_MS 4
#define UNITS_S  5

typedef struct {
    uint32_t Interval;
    int32_t  Units;
    uint32_t NoOfSample;
    uint32_t Numerator;
    uint32_t Denominator;
    int16_t  AutoStop;
} SAMPLE_SETTINGS;

typedef struct {
    int16_t Enabled;
    int32_t Range;
    int16_t Coupling;
} CHANNEL_SETTINGS;

typedef struct {
    int16_t Enabled;
    int32_t Channel;
    int32_t Direction;
    int16_t Threshold;
    int16_t Delay;
    int16_t AutoTrigger;
    int32_t AutoTriggerTime;
} TRIGGER_SETTINGS;

typedef struct {
    SAMPLE_SETTINGS  SampleSettings;
    CHANNEL_SETTINGS ChannelSettings[CHANNEL_COUNT];
    TRIGGER_SETTINGS TriggerSettings;
} ACQUISITION_SETTINGS;

extern ACQUISITION_SETTINGS AcquisitionSettings;

/* Vestrel's own settings, in a section of Streaming.cfg after the three of
   AcquisitionSettings. */
typedef struct {
    char Driver[PATH_CAPACITY];     /* the driver's file or folder; empty: searched */
    char Scale[4];                  /* "1": the plot's scale is shown; anything else: not */
} VESTREL_SETTINGS;

extern VESTREL_SETTINGS VestrelSettings;

/* The settings the unit's stored capture was made with: copied when a run
   starts, so a dialog accepted during or after the run changes only the
   next one. Before the first run they are not set and CaptureSettings()
   gives the current settings instead. */
extern ACQUISITION_SETTINGS runSettings;
extern int32_t runSettingsSet;

/* Window and instance */
extern HINSTANCE hInst;
extern HWND hWndMain;
extern char szTitle[1000];
extern char szWindowClass[1000];

/* Device and streaming */
extern int16_t unitHandle;
extern int32_t streaming;
extern int32_t dataReady;
extern int32_t autoStopReached;

/* Display window: A max, A min, B max, B min, C max, C min, D max, D min,
   back to back; channel n's max is displayBuffers[2n], its min [2n + 1]. */
extern int16_t displayBuffers[DISPLAY_BUFFER_COUNT][DISPLAY_POINTS];
extern uint32_t displayCount;
extern uint32_t samplesTaken;
extern int16_t overflow;
extern int16_t triggered;
extern int32_t triggerAt;

/* Time base of the display window */
extern double startTimeOffset;
extern double samplesPerAggregate;

/* Mouse selection, client coordinates */
extern int32_t selecting;
extern int32_t selStartX, selStartY;
extern int32_t selEndX, selEndY;
extern int32_t selectionHidden;

/* Unaggregated capture */
extern int16_t rawBufferA[RAW_BUFFER_SAMPLES];
extern int16_t rawBufferB[RAW_BUFFER_SAMPLES];
extern uint32_t rawCount;
extern bool rawCountShown;

/* A line under the status line's counts: what became of the last file
   written, when there is something to tell (a dump that could not be
   written, an export); empty otherwise. */
/* Room for a path of any script (text.h) and the words around it. */
#define STATUS_NOTE_CAPACITY 1200
extern char statusNote[STATUS_NOTE_CAPACITY];
/* A line under those: where the recording stands, or how the last one
   ended; empty before any. */
extern char recordNote[STATUS_NOTE_CAPACITY];

double SampleIntervalNs(void);

/* The settings of the run whose capture the unit holds (see runSettings). */
const ACQUISITION_SETTINGS *CaptureSettings(void);
void RememberRunSettings(void);
/* A stopped run's capture is there to be read whole: not streaming, a
   unit open and a run started on it. */
int StoppedCaptureThere(void);
/* Sample interval in ns of a settings record, as SampleIntervalNs. */
double IntervalNsOf(const ACQUISITION_SETTINGS *settings);
/* A trigger is armed only when enabled on one of the channels A to D. */
int TriggerArmed(const ACQUISITION_SETTINGS *settings);
/* Where the unit's capture begins, as a time relative to the trigger:
   Delay percent of NoOfSample samples; 0 when no trigger is armed. Every
   request into the stored capture adds it to its start time. */
double TriggerOffsetNs(const ACQUISITION_SETTINGS *settings);

#endif
