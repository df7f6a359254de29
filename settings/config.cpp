#include "settings.h"
#include "../app/state.h"

void LoadSettings(void)
{
}

void SaveSettings(void)
{
}
