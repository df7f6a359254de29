// For the end-to-end cases: starts a program as Explorer or a shortcut
// does, with no console to write to or attach to and no standard handles,
// waits for it and exits with its exit code.
// Usage: detached.exe PROGRAM [ARGUMENTS...] (one command line, as typed)
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: detached PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    // Everything after this program's own name, as it was given.
    const char *line = GetCommandLineA();
    const char *rest = strstr(line, argv[1]);
    if (rest == NULL)
        return 2;
    if (rest > line && rest[-1] == '"')
        rest--;
    static char command[32768];
    lstrcpynA(command, rest, sizeof(command));

    // No console of ours for the child to find with ATTACH_PARENT_PROCESS.
    FreeConsole();
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL,
                        &startup, &process))
        return 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}
