/*
 * Runs the measurement for the command line, prints the table to out and a problem text to err,
 * and turns the status into an exit code.
 */
#include "measure.h"

int MeasureFromCommandLine(const CONSOLE *console)
{
    static char table[8192];
    char problem[256];
    int status = MeasureCsv(table, sizeof(table), problem, sizeof(problem));

    ConsolePrint(console->out, table);
    if (problem[0] != '\0')
        ConsoleProblem(console->err, problem);
    if (status == MEASURE_NOTHING)
        return EXIT_NOTHING_CAPTURED;
    return status == MEASURED ? EXIT_EXPORTED : EXIT_READ_FAILED;
}
