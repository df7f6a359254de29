/*
 * Measures the whole stored capture and writes a CSV line per measure of each channel in the run,
 * gathering the clipped channels for a closing warning.
 */
#include "measure.h"

#include <stdio.h>
#include <string.h>

int MeasureCsv(char *text, size_t size, char *problem, size_t problemSize)
{
    MEASURE_CAPTURE capture;
    MEASURE_RESULT result;
    size_t used;
    char clipped[16] = "";
    int channel, m;

    text[0] = '\0';
    problem[0] = '\0';
    // The return value is not needed: with no samples, MeasureStretch gives MEASURE_NOTHING and
    // the reason.
    FindMeasureCapture(&capture);
    if (MeasureStretch(&capture, 0, capture.stored->samples, &result) != MEASURED) {
        snprintf(problem, problemSize, "%s: %s",
                 result.status == MEASURE_NOTHING ? "Nothing to measure" : "Could not measure",
                 result.reason);
        return result.status;
    }
    used = (size_t)snprintf(text, size, "Channel,Measure,Value,Unit\n");
    for (channel = 0; channel < CHANNEL_COUNT; channel++) {
        if (!(result.channels & (1u << channel)))
            continue;
        if (result.channel[channel].clipped) {
            size_t at = strlen(clipped);
            snprintf(clipped + at, sizeof(clipped) - at, "%s%c", at ? ", " : "", CHANNEL_LETTER(channel));
        }
        // snprintf returns the length the full line needed, so used can pass size. With size 100,
        // used 90 and a line of 15 characters it becomes 105, and the check stops the loop before
        // size - used wraps.
        for (m = 0; m < MEASURE_COUNT && used < size; m++) {
            char value[64];
            MeasureText(&capture, &result, channel, m, value, sizeof(value));
            used += (size_t)snprintf(text + used, size - used, "%c,%s,%s,%s\n", CHANNEL_LETTER(channel),
                                     measureName[m], value, measureUnit[m]);
        }
    }
    // One clipped channel is a single letter, so a length above 1 means several.
    if (clipped[0] != '\0')
        snprintf(problem, problemSize,
                 "channel%s %s went over range (clipped): %s measures are not to be trusted",
                 strlen(clipped) > 1 ? "s" : "", clipped, strlen(clipped) > 1 ? "their" : "its");
    return MEASURED;
}
