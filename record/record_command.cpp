#include "record.h"
#include "../writer/target.h"

#include <stdio.h>

void RecordCommand(HWND owner)
{
    char path[PATH_CAPACITY] = "recording.csv";
    char problem[256];
    char text[PATH_CAPACITY + 300];

    /* Chosen again, it ends the recording; the run goes on. */
    if (Recording()) {
        RecordEnd();
        return;
    }
    if (!AskForCsvFile(owner, "Record", path))
        return;
    if (!RecordBegin(path, NULL, NULL, problem, sizeof(problem))) {
        snprintf(text, sizeof(text), "Could not record to %s: %s", path, problem);
        MessageBoxA(owner, text, "Record", MB_OK | MB_ICONERROR);
    }
}
