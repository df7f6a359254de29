#include "notices.h"
#include "../device/driver_loader.h"
#include "../settings/settings.h"
#include "text.h"

#include <windows.h>

/* The one place that shows such a message. No window of Vestrel's may be
   left to own it (at start there is none yet, at exit none any more). */
static void ShowNotice(const char *text, UINT icon)
{
    MessageBoxA(NULL, text, "Vestrel", MB_OK | icon);
}

int DriverReady(const char *option)
{
    char message[DRIVER_MESSAGE_SIZE];
    char settingsPath[PATH_CAPACITY];
    int namedBy;
    const char *driver = DriverToUse(option, &namedBy);

    SettingsFilePath(settingsPath, sizeof(settingsPath));
    if (LoadChosenDriver(driver, namedBy, settingsPath, message, sizeof(message)))
        return 1;
    ShowNotice(message, MB_ICONERROR);
    return 0;
}

void SaveSettingsAtExit(void)
{
    char message[PATH_CAPACITY + 128];

    if (SaveSettings())
        return;
    SettingsNotSavedText(message, sizeof(message));
    ShowNotice(message, MB_ICONWARNING);
}
