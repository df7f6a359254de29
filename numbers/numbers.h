/* The text of numbers, as every file and window of Vestrel prints them:
   exact fixed decimals, exact times of whole sample steps, the volts of a
   count, and decimals chosen for a value's precision. Pure functions and
   tables that belong to their caller: nothing here keeps state between
   calls. */
#ifndef VESTREL_NUMBERS_H
#define VESTREL_NUMBERS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../app/state.h"

/* Exact decimal text of units / 10^decimals, not ended by a 0 byte;
   returns its length (at most 21 + decimals bytes). */
int FormatFixed(char *text, int64_t units, int decimals);

/* The same, ended by a 0 byte, without trailing zeros after the point (nor
   the point when nothing follows it): a span of time for the user. */
void FormatFixedTrimmed(char *text, int64_t units, int decimals);

/* Times that are whole steps of stepNs, printed exactly as whole units of
   10^-decimals seconds, with as many decimals as the step needs. */
typedef struct {
    int64_t unitsPerStep;
    int decimals;
} CSV_TIME_BASE;
CSV_TIME_BASE CsvTimeBase(double stepNs);

/* Seconds of a number of whole steps of stepNs, exact, as the CSV files
   print times. */
void StepsTimeText(double stepNs, int64_t steps, char *text, size_t size);

/* A time that moves on by one step per line, printed without a 64-bit
   number each time: the text of all but its last three decimals (the
   prefix) changes once in a thousand units of the last decimal, and the
   last three come from CsvLastDecimals. The lines between two changes of
   the prefix are made as one run. Negative times count down in magnitude
   to 0, then up. Steps with fewer than three decimals, or of a thousand
   units of the last decimal and more, are not fast: their caller prints
   `units` whole on each line. */
#define CSV_TIME_TEXT 32   /* "-", 19 digits, ".", 9 decimals, and room, copied whole */
typedef struct {
    char prefix[CSV_TIME_TEXT + 8];   /* copied whole: "-12.345" of "-12.345678" */
    int prefixLength;
    int fast;
    int negative;
    int decimals;
    uint64_t high;                    /* magnitude / 1000 */
    uint32_t low;                     /* magnitude % 1000 */
    uint32_t step;                    /* units of the last decimal per line */
    int64_t units;                    /* the time itself, when not fast */
} CSV_TIME_COUNTER;

/* The counter at `units` of the base's last decimal. */
void CsvTimeStart(CSV_TIME_COUNTER *counter, int64_t units, const CSV_TIME_BASE *base);
/* Lines left before the prefix changes, when fast. */
uint32_t CsvTimeRunLength(const CSV_TIME_COUNTER *counter);
/* Moves a fast counter on by `lines` steps: at most the run's length. */
void CsvTimeAdvance(CSV_TIME_COUNTER *counter, uint32_t lines);
/* "000" to "999", each in 4 bytes (copied whole). */
typedef const char (*CSV_LAST_DECIMALS)[4];
CSV_LAST_DECIMALS CsvLastDecimals(void);

/* A CSV column's text of every count on a range, indexed by the count as
   unsigned 16 bits: the comma and the volts, with enough decimals that the
   count reads back exactly, copied whole (CSV_VALUE_ROOM bytes), its
   length in the last byte. */
#define CSV_VALUE_ROOM   16
#define CSV_COUNT_VALUES 65536
typedef const char (*CSV_VOLTS_TEXTS)[CSV_VALUE_ROOM];

/* The tables of a writer of CSV files, one per range in use: kept by their
   owner (zeroed at first), so that a table lasts as long as the owner wants
   it, and is made again only for another range. */
typedef struct {
    char text[CHANNEL_COUNT][CSV_COUNT_VALUES][CSV_VALUE_ROOM];
    int64_t fullScaleMv[CHANNEL_COUNT];   /* the full scale each table holds; 0 none */
    /* The table each channel's column reads: channels on the same range
       share one, so that the lookups stay within one core's cache. */
    int tableOf[CHANNEL_COUNT];
} VOLTS_TEXTS;

/* The table of column k, whose channel is columns[k], on a range of
   fullScaleMv: shared with an earlier column on the same range, or made in
   the channel's own. Valid while the owner asks for no other range for
   that channel. */
CSV_VOLTS_TEXTS CsvVoltsTexts(VOLTS_TEXTS *tables, const int *columns, int k, int64_t fullScaleMv);

/* Puts a count's text from its table at p; returns the end. Writes
   CSV_VALUE_ROOM bytes whatever the text's length. */
static inline char *CsvPutVolts(char *p, CSV_VOLTS_TEXTS texts, int16_t count)
{
    const char *text = texts[(uint16_t)count];
    memcpy(p, text, CSV_VALUE_ROOM);
    return p + (unsigned char)text[CSV_VALUE_ROOM - 1];
}

/* Decimals that show `step` (one count's volts, a sample interval) in the
   last place or finer; at most 12. */
int DecimalsForStep(double step);
/* Decimals that give `significant` digits of value, without an exponent;
   0 to 15. */
int SignificantDecimals(double value, int significant);
/* value with that many decimals, "." as the point, never "-0.000"; empty
   for a value that is not finite. */
void FormatDecimals(char *text, size_t size, double value, int decimals);
/* The volts of a reading on a channel of voltsPerCount, with the decimals
   of one count. */
void VoltsOfCountText(double volts, double voltsPerCount, char *text, size_t size);

/* Times and voltages with an SI prefix (si_text.cpp), as the plot's scale
   labels them. Each fits SI_TEXT_CAPACITY, its terminator included (UTF-8:
   µ takes two). */
#define SI_TEXT_CAPACITY 32
typedef char SI_TEXT[SI_TEXT_CAPACITY];
/* A span in the largest unit it is at least one of (ns, µs, ms, s): exact
   where three decimals say it all, else four figures: "60 ms". */
void SpanSiText(double ns, SI_TEXT text);
/* Times (ns) in one unit, the one of the largest, with as few decimals as
   tell neighbours apart, each within a quarter of their spacing:
   "-0.6 s", "0 s", "0.6 s". */
void TimesSiTexts(const double *ns, int count, SI_TEXT *texts);
/* Millivolts as "200 mV" or "1 V", after `sign`. */
void MillivoltsSiText(double mv, const char *sign, SI_TEXT text);

#endif
