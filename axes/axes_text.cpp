/* The scale's texts: times and volts with SI prefixes. */
#include "axes.h"
#include "../device/streaming.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

typedef struct {
    double ns;
    const char *name;
} TIME_UNIT;

/* "µ" in UTF-8, the program's text. */
static const TIME_UNIT timeUnits[] = {
    { 1.0, "ns" }, { 1e3, "\xC2\xB5s" }, { 1e6, "ms" }, { 1e9, "s" },
};
#define TIME_UNIT_COUNT ((int)(sizeof(timeUnits) / sizeof(timeUnits[0])))

/* The largest unit that `ns` is at least one of; ns below one. */
static const TIME_UNIT *UnitOf(double ns)
{
    int u = TIME_UNIT_COUNT - 1;

    ns = fabs(ns);
    while (u > 0 && !(ns >= timeUnits[u].ns * (1.0 - 1e-12)))
        u--;
    return &timeUnits[u];
}

/* value with `decimals`, and no "-" on a value that rounds to zero. */
static void Fixed(char *text, size_t size, double value, int decimals, const char *unit)
{
    char digits[AXES_TEXT_CAPACITY];
    const char *shown = digits;

    snprintf(digits, sizeof(digits), "%.*f", decimals, value);
    if (digits[0] == '-' && strspn(digits + 1, "0.") == strlen(digits + 1))
        shown = digits + 1;
    snprintf(text, size, "%s %s", shown, unit);
}

void DivisionText(double divisionNs, AXES_TEXT text)
{
    const TIME_UNIT *unit = UnitOf(divisionNs);
    double value = divisionNs / unit->ns;
    int decimals;
    char number[AXES_TEXT_CAPACITY];

    /* Exact where three decimals say it all; else four figures. */
    for (decimals = 0; decimals < 3; decimals++) {
        double scaled = value * pow(10.0, decimals);
        if (fabs(scaled - floor(scaled + 0.5)) <= 1e-6 * (fabs(scaled) + 1.0))
            break;
    }
    if (decimals == 3 && value > 0.0)
        decimals = value >= 100.0 ? 1 : value >= 10.0 ? 2 : 3;
    Fixed(number, sizeof(number), value, decimals, unit->name);
    snprintf(text, AXES_TEXT_CAPACITY, "%s/div", number);
}

void TimeTexts(const double *ns, int count, AXES_TEXT *texts)
{
    double largest = 0.0, spacing = 0.0;
    const TIME_UNIT *unit;
    int decimals, i;

    for (i = 0; i < count; i++) {
        if (fabs(ns[i]) > largest)
            largest = fabs(ns[i]);
        if (i > 0 && (spacing == 0.0 || fabs(ns[i] - ns[i - 1]) < spacing))
            spacing = fabs(ns[i] - ns[i - 1]);
    }
    unit = UnitOf(largest);
    /* The fewest decimals that put every time within a quarter of the
       spacing, so neighbours read apart and in even steps. */
    for (decimals = 0; decimals < 9; decimals++) {
        double digit = pow(10.0, -decimals) * unit->ns;
        int close = 1;
        for (i = 0; i < count && close; i++) {
            double rounded = floor(ns[i] / digit + 0.5) * digit;
            close = fabs(rounded - ns[i]) <= spacing / 4.0 + 1e-9 * (fabs(ns[i]) + 1.0);
        }
        if (close)
            break;
    }
    for (i = 0; i < count; i++)
        Fixed(texts[i], AXES_TEXT_CAPACITY, ns[i] / unit->ns, decimals, unit->name);
}

/* Millivolts as "200 mV" or "1 V"; a sign when asked. */
static void VoltsText(char *text, size_t size, double mv, const char *sign)
{
    if (fabs(mv) >= 1000.0)
        snprintf(text, size, "%s%g V", sign, mv / 1000.0);
    else
        snprintf(text, size, "%s%g mV", sign, mv);
}

void RangeTexts(int channel, int32_t range, int16_t coupling, AXES_TEXT legend,
                AXES_TEXT top, AXES_TEXT middle, AXES_TEXT bottom)
{
    double fullScale = RangeFullScale(range);
    char volts[AXES_TEXT_CAPACITY];

    VoltsText(volts, sizeof(volts), fullScale, "");
    snprintf(legend, AXES_TEXT_CAPACITY, "%c %s %s", CHANNEL_LETTER(channel), volts,
             coupling != 0 ? "DC" : "AC");
    VoltsText(top, AXES_TEXT_CAPACITY, fullScale, "+");
    snprintf(middle, AXES_TEXT_CAPACITY, "0 V");
    VoltsText(bottom, AXES_TEXT_CAPACITY, fullScale, "-");
}
