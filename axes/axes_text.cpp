/* The scale's texts, from the text of numbers. */
#include "axes.h"
#include "../device/streaming.h"

#include <stdio.h>

// Builds the scale's label texts in buffers the caller owns. What is formatted here is cut at
// AXES_TEXT_CAPACITY; the rest is left to the shared SI text calls.
void DivisionText(double divisionNs, AXES_TEXT text)
{
    SI_TEXT span;

    SpanSiText(divisionNs, span);
    snprintf(text, AXES_TEXT_CAPACITY, "%s/div", span);
}

void TimeTexts(const double *ns, int count, AXES_TEXT *texts)
{
    TimesSiTexts(ns, count, texts);
}

void RangeTexts(int channel, int32_t range, int16_t coupling, AXES_TEXT legend,
                AXES_TEXT top, AXES_TEXT middle, AXES_TEXT bottom)
{
    double fullScale = RangeFullScale(range);
    SI_TEXT volts;

    MillivoltsSiText(fullScale, "", volts);
    // Any coupling but zero reads as DC. Top and bottom come from this same full scale.
    snprintf(legend, AXES_TEXT_CAPACITY, "%c %s %s", CHANNEL_LETTER(channel), volts,
             coupling != 0 ? "DC" : "AC");
    MillivoltsSiText(fullScale, "+", top);
    snprintf(middle, AXES_TEXT_CAPACITY, "0 V");
    MillivoltsSiText(fullScale, "-", bottom);
}
