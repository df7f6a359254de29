#include "writer.h"

#include <commdlg.h>
#include <string.h>

/* Where the last export or recording went, for the next Save As of this
   session. */
static char lastFolder[PATH_CAPACITY];

/* The current directory stays where it is: the dump is written there. */
int AskForCsvFile(HWND owner, const char *title, char *path)
{
    OPENFILENAMEA ofn;

    memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = PATH_CAPACITY;
    ofn.lpstrInitialDir = lastFolder[0] != '\0' ? lastFolder : NULL;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "csv";
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY
              | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn))
        return 0;
    lstrcpynA(lastFolder, path, ofn.nFileOffset < PATH_CAPACITY ? ofn.nFileOffset + 1 : PATH_CAPACITY);
    return 1;
}
