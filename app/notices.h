/* What Vestrel tells its user in a message box: a driver it cannot use,
   and settings it could not keep. The texts come from the subsystems, so
   that another front end can print them instead. */
#ifndef VESTREL_NOTICES_H
#define VESTREL_NOTICES_H

/* Loads the driver named by option (--driver; NULL without), else by the
   Driver setting, else the one found; when it cannot be used, says why and
   returns 0. */
int DriverReady(const char *option);
/* Saves the settings; says so once when that failed. */
void SaveSettingsAtExit(void);

#endif
