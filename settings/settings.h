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
void SaveSettings(void);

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
