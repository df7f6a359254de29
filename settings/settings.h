/* Settings: the settings file and the four dialogs. */
#ifndef VESTREL_SETTINGS_H
#define VESTREL_SETTINGS_H

#include <windows.h>

/* Name of the settings file, bare: the profile functions place it. */
#define SETTINGS_FILE_NAME "Streaming.cfg"

/* The file LoadSettings and SaveSettings use: SETTINGS_FILE_NAME unless
   another name or path was set. The text is copied. */
void SetSettingsFile(const char *path);
const char *SettingsFile(void);

void LoadSettings(void);
/* TRUE when every key was written. */
BOOL SaveSettings(void);

/* Vestrel's own section, "[Vestrel]", into VestrelSettings; LoadSettings
   reads it too. */
void LoadOwnSettings(void);
/* Whether a Driver setting may be used: a full path (a drive and a
   backslash, or \\server\share), not cut short by its buffer. Anything
   else, a relative name above all, would be looked up from wherever
   Vestrel was started: the driver is then searched as without one. */
int DriverSettingUsable(const char *path);
/* The driver to load: option (--driver) when given, else the Driver
   setting of the settings file in use when usable, else NULL (searched);
   *namedBy is the DRIVER_ constant of driver_loader.h that says which. */
const char *DriverToUse(const char *option, int *namedBy);

/* Where the settings are kept, decided once at start (place.cpp): the
   Windows directory's Streaming.cfg (the bare name) while it can be
   written, otherwise the user's own %LOCALAPPDATA%\Vestrel\Streaming.cfg,
   first filled from the Windows directory's file. Once the user's own file
   exists it is used from then on. */
#define SETTINGS_USER_FOLDER "Vestrel"
void PlaceSettingsFile(void);
/* The same decision between the Windows directory's file and a user folder
   given as paths: writes the file to use into chosen and returns TRUE when
   it is the user's own (the folder is made, and the file filled, here). */
BOOL ChooseSettingsFile(const char *windowsFile, const char *userFolder,
                        char *chosen, size_t size);
/* The file the window would read, for the command line, which only reads:
   found without the write test, and nothing is made, copied or written. */
void PlaceSettingsFileToRead(void);
/* Its decision given as paths: the user's own file when it exists (TRUE),
   else the Windows directory's. */
BOOL ChooseSettingsFileToRead(const char *windowsFile, const char *userFolder,
                              char *chosen, size_t size);
/* SettingsFile() as a full path, for messages. */
void SettingsFilePath(char *path, size_t size);
/* What to tell the user when SaveSettings failed. */
void SettingsNotSavedText(char *text, size_t size);

INT_PTR CALLBACK ChannelDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TriggerDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SamplingDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

extern const char *const szVoltage[11];
extern const char *const szCoupling[2];
extern const char *const szChannel[5];
extern const char *const szDirection[2];
extern const char *const szUnits[4];

#endif
