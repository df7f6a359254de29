/* Times and voltages with SI prefixes, as the plot's scale labels them. */
#include "numbers.h"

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

static void WithUnit(SI_TEXT text, double value, int decimals, const char *unit)
{
    char digits[SI_TEXT_CAPACITY];

    FormatDecimals(digits, sizeof(digits), value, decimals);
    snprintf(text, SI_TEXT_CAPACITY, "%s %s", digits, unit);
}

void SpanSiText(double ns, SI_TEXT text)
{
    const TIME_UNIT *unit = UnitOf(ns);
    double value = ns / unit->ns;
    int decimals;

    /* Exact where three decimals say it all; else four figures. */
    for (decimals = 0; decimals < 3; decimals++) {
        double scaled = value * pow(10.0, decimals);
        if (fabs(scaled - floor(scaled + 0.5)) <= 1e-6 * (fabs(scaled) + 1.0))
            break;
    }
    if (decimals == 3 && value > 0.0)
        decimals = value >= 100.0 ? 1 : value >= 10.0 ? 2 : 3;
    WithUnit(text, value, decimals, unit->name);
}

void TimesSiTexts(const double *ns, int count, SI_TEXT *texts)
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
        WithUnit(texts[i], ns[i] / unit->ns, decimals, unit->name);
}

void MillivoltsSiText(double mv, const char *sign, SI_TEXT text)
{
    if (fabs(mv) >= 1000.0)
        snprintf(text, SI_TEXT_CAPACITY, "%s%g V", sign, mv / 1000.0);
    else
        snprintf(text, SI_TEXT_CAPACITY, "%s%g mV", sign, mv);
}
