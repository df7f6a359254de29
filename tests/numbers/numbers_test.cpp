// The text of numbers against what the numbers are: fixed decimals and
// times written out by hand, every count of a range read back from its
// text, and tables that stay their owner's whatever another owner asks.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "numbers/numbers.h"

namespace {

TEST(ExportFormat, FixedDecimalsAreExact)
{
    struct Case {
        int64_t units;
        int decimals;
        const char *text;
    };
    const Case cases[] = {
        { 0, 0, "0" }, { 0, 3, "0.000" }, { 5, 3, "0.005" }, { -5, 3, "-0.005" },
        { 123456789, 4, "12345.6789" }, { -100, 2, "-1.00" }, { 7, 0, "7" },
        { INT64_MAX, 9, "9223372036.854775807" }, { INT64_MIN, 9, "-9223372036.854775808" },
    };
    for (const Case &c : cases) {
        char text[32];
        int n = FormatFixed(text, c.units, c.decimals);
        EXPECT_EQ(std::string(c.text), std::string(text, n));
    }
}

// A span for the user: exact, nothing after the last digit that counts.
TEST(Numbers, TrimmedFixedDropsTrailingZerosOnly)
{
    struct Case {
        int64_t units;
        int decimals;
        const char *text;
    };
    const Case cases[] = {
        { 20000, 6, "0.02" }, { 1000000, 6, "1" }, { 0, 3, "0" }, { 1234500, 4, "123.45" },
        { 700, 0, "700" }, { 1, 9, "0.000000001" }, { -2500, 3, "-2.5" },
    };
    for (const Case &c : cases) {
        char text[40];
        FormatFixedTrimmed(text, c.units, c.decimals);
        EXPECT_STREQ(c.text, text) << c.units << " / 10^" << c.decimals;
    }
}

// The seconds of whole steps of an interval, as the files print them: as
// many decimals as the step needs, and never a rounded digit.
TEST(Numbers, StepTimesAreExactSeconds)
{
    struct Case {
        double stepNs;
        int64_t steps;
        const char *text;
    };
    const Case cases[] = {
        { 1, 1, "0.000000001" },         { 10, 3, "0.00000003" },
        { 1000, 1, "0.000001" },         { 1000, -250, "-0.000250" },
        { 1e9, 7, "7" },                 { 2e9, -3, "-6" },
        { 20, 0, "0.00000000" },         { 333, 3, "0.000000999" },
        { 5e5, 3, "0.0015" },            { 4294967295e9, 1, "4294967295" },
        { 1000, 3000000000LL, "3000.000000" },
    };
    for (const Case &c : cases) {
        char text[48];
        StepsTimeText(c.stepNs, c.steps, text, sizeof(text));
        EXPECT_STREQ(c.text, text) << c.steps << " steps of " << c.stepNs << " ns";
    }
}

// The time base names the step in whole units of its last decimal.
TEST(Numbers, TimeBaseHoldsTheStepWhole)
{
    struct Case {
        double stepNs;
        int64_t unitsPerStep;
        int decimals;
    };
    const Case cases[] = {
        { 1, 1, 9 }, { 10, 1, 8 }, { 250, 25, 8 }, { 1000, 1, 6 }, { 1e6, 1, 3 },
        { 1e9, 1, 0 }, { 3e9, 3, 0 }, { 120e9, 120, 0 }, { 0, 0, 9 },
    };
    for (const Case &c : cases) {
        CSV_TIME_BASE base = CsvTimeBase(c.stepNs);
        EXPECT_EQ(c.unitsPerStep, base.unitsPerStep) << c.stepNs << " ns";
        EXPECT_EQ(c.decimals, base.decimals) << c.stepNs << " ns";
    }
}

// The text of a time in units of 10^-decimals s, made the slow way: whole
// seconds and the fraction apart.
std::string SlowTime(int64_t units, int decimals)
{
    uint64_t magnitude = units < 0 ? 0 - (uint64_t)units : (uint64_t)units;
    uint64_t scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    char text[64];
    snprintf(text, sizeof(text), "%s%llu.%0*llu", units < 0 ? "-" : "",
             (unsigned long long)(magnitude / scale), decimals,
             (unsigned long long)(magnitude % scale));
    return text;
}

// A fast counter's lines, run by run, read as the times they stand for:
// from before 0 across it and on past prefix changes, for steps that divide
// a thousand and steps that do not.
TEST(Numbers, TimeCounterCountsEveryLineExactly)
{
    struct Case {
        double stepNs;
        int64_t firstStep;
        uint32_t lines;
    };
    const Case cases[] = {
        { 1, -2500, 6000 }, { 7, -1500, 4000 }, { 100, -25, 3000 }, { 1000, -3, 2500 },
        { 999, -2, 3000 }, { 1, 999999990, 30 }, { 3, -1000000, 10 },
    };
    for (const Case &c : cases) {
        CSV_TIME_BASE base = CsvTimeBase(c.stepNs);
        CSV_TIME_COUNTER counter;
        CsvTimeStart(&counter, c.firstStep * base.unitsPerStep, &base);
        ASSERT_TRUE(counter.fast) << c.stepNs << " ns";
        CSV_LAST_DECIMALS last = CsvLastDecimals();
        uint32_t line = 0, wrong = 0;
        std::string first;
        while (line < c.lines) {
            uint32_t run = CsvTimeRunLength(&counter);
            ASSERT_GT(run, 0u);
            if (run > c.lines - line)
                run = c.lines - line;
            int32_t step = counter.negative ? -(int32_t)counter.step : (int32_t)counter.step;
            uint32_t low = counter.low;
            for (uint32_t k = 0; k < run; ++k, ++line, low += (uint32_t)step) {
                std::string made = std::string(counter.prefix, counter.prefixLength)
                                 + std::string(last[low], 3);
                std::string want = SlowTime((c.firstStep + line) * base.unitsPerStep, base.decimals);
                if (made != want && wrong++ == 0)
                    first = "line " + std::to_string(line) + ": " + made + ", expected " + want;
            }
            CsvTimeAdvance(&counter, run);
        }
        EXPECT_EQ(0u, wrong) << c.stepNs << " ns from step " << c.firstStep << "; first " << first;
    }
}

// Full scale in mV of the range codes, as the unit's ranges are.
const int64_t kFullScaleMv[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// Every count of a range: a comma, volts that read back to that count, and
// the length in the last byte.
::testing::AssertionResult EveryCountReadsBack(CSV_VOLTS_TEXTS texts, int64_t fullScaleMv)
{
    for (int32_t count = -32768; count <= 32767; ++count) {
        const char *text = texts[(uint16_t)count];
        unsigned length = (unsigned char)text[CSV_VALUE_ROOM - 1];
        if (length < 2 || length > CSV_VALUE_ROOM - 1 || text[0] != ',')
            return ::testing::AssertionFailure() << "count " << count << ": bad text";
        std::string volts(text + 1, length - 1);
        if (volts.find_first_not_of("-0123456789.") != std::string::npos)
            return ::testing::AssertionFailure() << "count " << count << ": [" << volts << "]";
        double back = strtod(volts.c_str(), nullptr) * 1000.0 * 32767.0 / (double)fullScaleMv;
        if (fabs(back - count) >= 0.5)
            return ::testing::AssertionFailure()
                   << "count " << count << " reads " << volts << " V, count " << back;
    }
    return ::testing::AssertionSuccess();
}

TEST(Numbers, VoltsTablesReadBackEveryCountOfEveryRange)
{
    static VOLTS_TEXTS tables;
    const int columns[] = {0};
    for (int64_t mv : kFullScaleMv)
        EXPECT_TRUE(EveryCountReadsBack(CsvVoltsTexts(&tables, columns, 0, mv), mv)) << mv << " mV";
}

// Columns on one range read one table; the tables are their owner's: what
// another owner asks for, or another channel, leaves a table as it was.
TEST(Numbers, VoltsTablesStayTheirOwners)
{
    static VOLTS_TEXTS export_, recording;
    const int columns[] = {0, 2, 3};

    CSV_VOLTS_TEXTS a = CsvVoltsTexts(&export_, columns, 0, 50);
    CSV_VOLTS_TEXTS c = CsvVoltsTexts(&export_, columns, 1, 50);
    CSV_VOLTS_TEXTS d = CsvVoltsTexts(&export_, columns, 2, 20000);
    EXPECT_EQ(a, c) << "one range, one table";
    EXPECT_NE(a, d);

    // Another owner, on other ranges for the same channels.
    const int theirs[] = {0, 2};
    CSV_VOLTS_TEXTS r0 = CsvVoltsTexts(&recording, theirs, 0, 1000);
    CSV_VOLTS_TEXTS r2 = CsvVoltsTexts(&recording, theirs, 1, 10);
    EXPECT_TRUE(EveryCountReadsBack(r0, 1000));
    EXPECT_TRUE(EveryCountReadsBack(r2, 10));
    EXPECT_TRUE(EveryCountReadsBack(a, 50)) << "another owner's ranges change nothing here";
    EXPECT_TRUE(EveryCountReadsBack(d, 20000));

    // The same owner asked again for the same ranges: the same tables.
    EXPECT_EQ(a, CsvVoltsTexts(&export_, columns, 0, 50));
    EXPECT_EQ(d, CsvVoltsTexts(&export_, columns, 2, 20000));
}

// A value put from its table is the table's text, and nothing past it.
TEST(Numbers, PutVoltsWritesTheTextAndMovesOnByItsLength)
{
    static VOLTS_TEXTS tables;
    const int columns[] = {1};
    CSV_VOLTS_TEXTS texts = CsvVoltsTexts(&tables, columns, 0, 10000);
    struct Case {
        int16_t count;
        const char *text;
    };
    // 10 V over 32767 counts.
    const Case cases[] = {
        { 0, ",0.0000" }, { 32767, ",10.0000" }, { -32767, ",-10.0000" }, { 1, ",0.0003" },
        { -3, ",-0.0009" }, { 16384, ",5.0002" },
    };
    for (const Case &c : cases) {
        char line[64];
        memset(line, '#', sizeof(line));
        char *end = CsvPutVolts(line, texts, c.count);
        EXPECT_EQ(std::string(c.text), std::string(line, end)) << c.count;
    }
}

// Decimals chosen for a value's precision, and its text.
TEST(Numbers, DecimalsFollowTheStepAndTheSignificantDigits)
{
    struct StepCase {
        double step;
        int decimals;
    };
    const StepCase steps[] = {
        { 1.0, 0 }, { 0.5, 1 }, { 0.001, 3 }, { 0.00099, 4 }, { 10.0 / 32767 / 1000, 7 },
        { 20000.0 / 32767 / 1000, 4 }, { 1e-15, 12 },
    };
    for (const StepCase &c : steps)
        EXPECT_EQ(c.decimals, DecimalsForStep(c.step)) << c.step;

    struct SignificantCase {
        double value;
        int significant;
        int decimals;
    };
    const SignificantCase significants[] = {
        { 1234.5, 9, 5 }, { 0.00125, 3, 5 }, { 1e9, 3, 0 }, { 0.0, 9, 0 }, { -250.0, 9, 6 },
        { 1e-20, 9, 15 }, { INFINITY, 9, 0 },
    };
    for (const SignificantCase &c : significants)
        EXPECT_EQ(c.decimals, SignificantDecimals(c.value, c.significant)) << c.value;
}

TEST(Numbers, DecimalTextHasNoNegativeZeroAndNothingForNoNumber)
{
    struct Case {
        double value;
        int decimals;
        const char *text;
    };
    const Case cases[] = {
        { 1.26, 1, "1.3" }, { -0.0004, 3, "0.000" }, { -0.0, 2, "0.00" }, { -0.0006, 3, "-0.001" },
        { 42.0, 0, "42" }, { NAN, 3, "" }, { INFINITY, 3, "" }, { -INFINITY, 3, "" },
    };
    for (const Case &c : cases) {
        char text[32] = "#";
        FormatDecimals(text, sizeof(text), c.value, c.decimals);
        EXPECT_STREQ(c.text, text) << c.value;
    }

    // A reading's volts with the decimals of one count of its range.
    char text[32];
    VoltsOfCountText(-3 * (10.0 / 32767 / 1000), 10.0 / 32767 / 1000, text, sizeof(text));
    EXPECT_STREQ("-0.0000009", text);
    VoltsOfCountText(32767 * (20000.0 / 32767 / 1000), 20000.0 / 32767 / 1000, text, sizeof(text));
    EXPECT_STREQ("20.0000", text);
}

}  // namespace
