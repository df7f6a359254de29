#include "numbers.h"

#include <math.h>
#include <stdio.h>

static const char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int FormatFixed(char *text, int64_t units, int decimals)
{
    char digits[24];
    uint64_t magnitude = units < 0 ? 0 - (uint64_t)units : (uint64_t)units;
    int n = 0;
    int length = 0;

    /* Two digits at a time, lowest first. */
    while (magnitude >= 100) {
        const char *pair = digitPairs + 2 * (magnitude % 100);
        digits[n++] = pair[1];
        digits[n++] = pair[0];
        magnitude /= 100;
    }
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    /* At least one digit before the point. */
    while (n <= decimals)
        digits[n++] = '0';

    if (units < 0)
        text[length++] = '-';
    while (n > decimals)
        text[length++] = digits[--n];
    if (decimals > 0) {
        text[length++] = '.';
        while (n > 0)
            text[length++] = digits[--n];
    }
    return length;
}

void FormatFixedTrimmed(char *text, int64_t units, int decimals)
{
    int length = FormatFixed(text, units, decimals);

    if (decimals > 0) {
        while (text[length - 1] == '0')
            length--;
        if (text[length - 1] == '.')
            length--;
    }
    text[length] = '\0';
}

CSV_TIME_BASE CsvTimeBase(double stepNs)
{
    /* Exact: a step of up to 2^32 - 1 seconds is a whole number of ns well
       inside a double's 53 bits. */
    uint64_t ns = (uint64_t)stepNs;
    CSV_TIME_BASE base;

    base.decimals = 9;
    while (base.decimals > 0 && ns != 0 && ns % 10 == 0) {
        ns /= 10;
        base.decimals--;
    }
    base.unitsPerStep = (int64_t)ns;
    return base;
}

void StepsTimeText(double stepNs, int64_t steps, char *text, size_t size)
{
    CSV_TIME_BASE base = CsvTimeBase(stepNs);
    char digits[48];

    digits[FormatFixed(digits, steps * base.unitsPerStep, base.decimals)] = '\0';
    if (size > 0) {
        strncpy(text, digits, size - 1);
        text[size - 1] = '\0';
    }
}

/* Made by the compiler: no first caller builds it under another's feet. */
struct LAST_DECIMALS_TABLE {
    char text[1000][4];
    constexpr LAST_DECIMALS_TABLE() : text()
    {
        for (int k = 0; k < 1000; k++) {
            text[k][0] = (char)('0' + k / 100);
            text[k][1] = (char)('0' + k / 10 % 10);
            text[k][2] = (char)('0' + k % 10);
        }
    }
};
static constexpr LAST_DECIMALS_TABLE lastDecimals;

CSV_LAST_DECIMALS CsvLastDecimals(void)
{
    return lastDecimals.text;
}

static void BuildPrefix(CSV_TIME_COUNTER *counter)
{
    int64_t magnitude = (int64_t)(counter->high * 1000 + counter->low);
    char *p = counter->prefix;

    if (counter->negative)
        *p++ = '-';
    counter->prefixLength = (int)(p - counter->prefix) + FormatFixed(p, magnitude, counter->decimals) - 3;
}

void CsvTimeStart(CSV_TIME_COUNTER *counter, int64_t units, const CSV_TIME_BASE *base)
{
    uint64_t magnitude = units < 0 ? 0 - (uint64_t)units : (uint64_t)units;

    memset(counter, 0, sizeof(*counter));
    counter->decimals = base->decimals;
    counter->units = units;
    counter->fast = base->decimals >= 3 && base->unitsPerStep < 1000;
    counter->negative = units < 0;
    counter->high = magnitude / 1000;
    counter->low = (uint32_t)(magnitude % 1000);
    counter->step = (uint32_t)(counter->fast ? base->unitsPerStep : 0);
    if (counter->fast)
        BuildPrefix(counter);
}

/* A negative time counts down to 0 exactly (times are whole steps from
   0), and 0 itself is the first line of the positive run. */
uint32_t CsvTimeRunLength(const CSV_TIME_COUNTER *counter)
{
    if (!counter->negative)
        return (999 - counter->low) / counter->step + 1;
    if (counter->high == 0)
        return counter->low / counter->step;
    return counter->low / counter->step + 1;
}

void CsvTimeAdvance(CSV_TIME_COUNTER *counter, uint32_t lines)
{
    uint32_t moved = lines * counter->step;

    if (!counter->negative) {
        counter->low += moved;
        if (counter->low >= 1000) {
            counter->low -= 1000;
            counter->high++;
            BuildPrefix(counter);
        }
    } else if (moved <= counter->low) {
        counter->low -= moved;
        /* The magnitude steps onto 0 exactly: the trigger's own line. */
        if (counter->high == 0 && counter->low == 0) {
            counter->negative = 0;
            BuildPrefix(counter);
        }
    } else {
        counter->low += 1000 - moved;
        counter->high--;
        BuildPrefix(counter);
    }
}

/* A count is count / 32767 of full scale. Enough decimals that a step of
   one count moves the text by more than one in its last place, so the
   count reads back exactly: round(volts * 32767 / full scale). */
static int VoltsDecimals(int64_t fullScaleMv)
{
    int decimals = 0;
    int64_t scaled = fullScaleMv;

    while (scaled <= 32767 * 1000LL) {
        scaled *= 10;
        decimals++;
    }
    return decimals;
}

/* Each count's volts in whole units of the last decimal, rounded half away
   from zero in integers, so no binary fraction gets in the way. */
static void BuildVoltsTable(VOLTS_TEXTS *tables, int channel, int64_t fullScaleMv)
{
    int decimals = VoltsDecimals(fullScaleMv);
    int64_t scale = fullScaleMv;
    int32_t count;
    int k;

    /* Kept from the owner's last file while the range stays the same. */
    if (tables->fullScaleMv[channel] == fullScaleMv)
        return;
    tables->fullScaleMv[channel] = fullScaleMv;

    /* mV to the last decimal's units: decimals is 4 to 7 for the ranges in
       the list. */
    for (k = 3; k < decimals; k++)
        scale *= 10;
    for (count = -32768; count <= 32767; count++) {
        int64_t product = (int64_t)count * scale;
        int64_t units = product >= 0 ? (product + 16383) / 32767 : -((-product + 16383) / 32767);
        char *text = tables->text[channel][(uint16_t)count];
        text[0] = ',';
        text[CSV_VALUE_ROOM - 1] = (char)(1 + FormatFixed(text + 1, units, decimals));
    }
}

CSV_VOLTS_TEXTS CsvVoltsTexts(VOLTS_TEXTS *tables, const int *columns, int k, int64_t fullScaleMv)
{
    int channel = columns[k];
    int earlier;

    for (earlier = 0; earlier < k; earlier++)
        if (tables->fullScaleMv[tables->tableOf[columns[earlier]]] == fullScaleMv) {
            tables->tableOf[channel] = tables->tableOf[columns[earlier]];
            return tables->text[tables->tableOf[channel]];
        }
    BuildVoltsTable(tables, channel, fullScaleMv);
    tables->tableOf[channel] = channel;
    return tables->text[channel];
}

int DecimalsForStep(double step)
{
    int decimals = 0;
    while (decimals < 12 && step * pow(10.0, decimals) < 1.0 - 1e-9)
        decimals++;
    return decimals;
}

int SignificantDecimals(double value, int significant)
{
    int decimals;
    if (value == 0.0 || !isfinite(value))
        return 0;
    decimals = significant - 1 - (int)floor(log10(fabs(value)));
    return decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
}

void FormatDecimals(char *text, size_t size, double value, int decimals)
{
    if (!isfinite(value)) {
        if (size > 0)
            text[0] = '\0';
        return;
    }
    snprintf(text, size, "%.*f", decimals, value);
    /* No "-0.000" for a value that rounds to zero. */
    if (text[0] == '-' && strspn(text + 1, "0.") == strlen(text + 1))
        memmove(text, text + 1, strlen(text));
}

void VoltsOfCountText(double volts, double voltsPerCount, char *text, size_t size)
{
    FormatDecimals(text, size, volts, DecimalsForStep(voltsPerCount));
}
