/*
 * Checks that the number writers and readers turn values into text, and text into values, by the
 * TFormatSettings passed to each call and not by the C locale. Most tests run a table of cases
 * through one routine and compare exact strings: FloatToStr, FloatToStrF, FormatFloat, the
 * currency writers, and the Try and throwing readers. Us and Korean are shared read-only settings.
 * Continental swaps the separators to show that both reading and writing take them from the
 * settings. The throwing readers' messages are compared word for word.
 */
#include "platform/os/ConvertError.h"
#include "platform/os/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orrisel::os {
namespace {

// Built once and never changed; a test that needs other values copies one first, as
// CurrencyPlacement does.
const TFormatSettings Us = UsFormatSettings();
const TFormatSettings Korean = KoreanFormatSettings();

// US settings with the two separators swapped, so "1,5" is refused under Us but reads as 1.5 here,
// and 1234567.5 groups as "1.234.567,5".
TFormatSettings Continental() {
    TFormatSettings fs = UsFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
}

// At most 15 significant digits, so 0.1 + 0.2 prints as 0.3 and 2/3 rounds its last digit up to 7.
// Exponent form, with no plus sign or padding, starts at 1E15 and below 0.0001: 0.0001 stays
// plain, while 0.00001 becomes 1E-5.
TEST(NumberText, FloatToStrUsesFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1234567890123456789.0, "1.23456789012346E18"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {-1.25e20, "-1.25E20"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // Streaming the expected text names the failing row in the report.
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, Us), c.text) << c.text;
    // Only the decimal separator changes; the sign and digits are the same as under Us.
    EXPECT_EQ(FloatToStr(-2.5, Continental()), "-2,5");
}

// Precision caps the significant digits and digits sets the decimals, so 0.123456789 with
// precision 3 rounds to 0.123 and is then padded to six places. ffFixed falls back to exponent
// form when the integer part has more digits than the precision (7 against 4). In ffExponent,
// digits is the minimum exponent width and the sign is always shown; ffGeneral writes neither.
TEST(NumberText, FloatToStrFFormats) {
    struct Case {
        double value;
        TFloatFormat format;
        int precision, digits;
        const char* text;
    } cases[] = {
        {1234.5678, TFloatFormat::ffFixed, 15, 2, "1234.57"},
        {1234.5, TFloatFormat::ffFixed, 15, 0, "1235"},
        {-0.004, TFloatFormat::ffFixed, 15, 2, "0.00"},  // no minus sign on zero
        {0.006, TFloatFormat::ffFixed, 15, 2, "0.01"},
        {0.125, TFloatFormat::ffFixed, 15, 2, "0.13"},   // halves away from zero
        {-0.125, TFloatFormat::ffFixed, 15, 2, "-0.13"},
        {0.123456789, TFloatFormat::ffFixed, 3, 6, "0.123000"},
        {1234567.891, TFloatFormat::ffFixed, 4, 2, "1.235E6"},  // more integer digits than the precision
        {1234567.891, TFloatFormat::ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, TFloatFormat::ffNumber, 15, 1, "-1,234.5"},
        {999.999, TFloatFormat::ffNumber, 15, 2, "1,000.00"},
        {1234.5, TFloatFormat::ffExponent, 4, 2, "1.235E+03"},
        {-0.00012, TFloatFormat::ffExponent, 3, 0, "-1.20E-4"},
        {0, TFloatFormat::ffExponent, 4, 2, "0.000E+00"},
        {1234.5, TFloatFormat::ffCurrency, 15, 2, "$1,234.50"},
        {-1234.5, TFloatFormat::ffCurrency, 15, 2, "($1,234.50)"},
        {1234.5, TFloatFormat::ffGeneral, 3, 0, "1.23E3"},
        {0.5, TFloatFormat::ffGeneral, 15, 0, "0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, Us), c.text) << c.text;
    // Under the Korean settings the minus goes before the currency symbol instead of using
    // parentheses. Zero decimals round 1234.5 away from zero to 1,235.
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 0, Korean), "-\\1,235");
    // Grouping and the decimal point both follow Continental.
    EXPECT_EQ(FloatToStrF(1234567.5, TFloatFormat::ffNumber, 15, 1, Continental()), "1.234.567,5");
}

// CurrencyFormat places the symbol for positive amounts and NegCurrFormat for negative ones.
// FromScaled(15000) is 1.50, because the scaled value carries four decimals.
TEST(NumberText, CurrencyPlacement) {
    struct Case {
        unsigned char positive, negative;
        const char* positiveText;
        const char* negativeText;
    } cases[] = {
        {0, 0, "$1.50", "($1.50)"}, {1, 1, "1.50$", "-$1.50"},  {2, 2, "$ 1.50", "$-1.50"},
        {3, 3, "1.50 $", "$1.50-"}, {0, 4, "$1.50", "(1.50$)"}, {0, 5, "$1.50", "-1.50$"},
        {0, 8, "$1.50", "-1.50 $"}, {0, 9, "$1.50", "-$ 1.50"}, {0, 12, "$1.50", "$ -1.50"},
        {0, 14, "$1.50", "($ 1.50)"}, {0, 15, "$1.50", "(1.50 $)"},
    };
    for (const Case& c : cases) {
        // A copy per row keeps the shared Us untouched.
        TFormatSettings fs = Us;
        fs.CurrencyFormat = c.positive;
        fs.NegCurrFormat = c.negative;
        EXPECT_EQ(CurrToStrF(Currency::FromScaled(15000), TFloatFormat::ffCurrency, 2, fs), c.positiveText);
        EXPECT_EQ(CurrToStrF(Currency::FromScaled(-15000), TFloatFormat::ffCurrency, 2, fs), c.negativeText);
    }
}

// In patterns, 0 forces a digit, # shows one only when needed, and a comma in the integer part
// turns on grouping. Up to three sections split by ';' cover positive, negative and zero. The zero
// section is used when the value rounds to zero under the first one: 0.01 shows as 0.0, so "zero"
// is printed. An empty negative section falls back to the first with a minus. The negative section
// supplies no minus of its own, giving "(2.3)". 1.005 still rounds to 1.01 even though its nearest
// double lies just below 1.005.
TEST(NumberText, FormatFloatPatterns) {
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 1.005, "1.01"},
        {"0.00", -0.004, "0.00"},
        {"#,##0", 1234567.4, "1,234,567"},
        {"#,##0", -1234.5, "-1,235"},
        {"#.##", 0.5, ".5"},
        {"0.##", 2, "2"},
        {"0.##", 2.1, "2.1"},
        {"000", 7, "007"},
        {"##############0.00", 12.3, "12.30"},
        {"##############0", 0, "0"},
        {"\\###,###,###,##0", 1234567, "\\1,234,567"},
        {"\\###,###,###,##0", -5000, "-\\5,000"},   // the minus goes before everything
        {"\\###,###,###,##0", 12345.5, "\\12,346"},
        {"0.0;(0.0)", -2.25, "(2.3)"},
        {"0.0;(0.0);'zero'", 0.01, "zero"},
        {"0.0;;'zero'", -3, "-3.0"},
        {"'Total: '0", 42, "Total: 42"},
        {"\"a;b\"0", 1, "a;b1"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"", 1.5, "1.5"},
    };
    // The pattern and value together identify a failing row.
    for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value, Us), c.text) << c.pattern << " " << c.value;
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, Continental()), "1.234,50");
}

// Currency holds an int64 scaled by 10000. CurrToStr drops trailing zeros, while ffFixed and
// patterns round half away from zero: 4999 is 0.4999 and shows as 0.50 with two decimals, and
// -5000 is -0.5 and shows as -1 with none. The INT64_MIN row checks that the most negative value
// prints without overflowing.
TEST(NumberText, CurrencyText) {
    struct Case {
        std::int64_t scaled;
        const char* general;
        const char* fixed2;
        const char* pattern;
    } cases[] = {
        {0, "0", "0.00", "0"},
        {12345000, "1234.5", "1234.50", "1,235"},
        {-12345, "-1.2345", "-1.23", "-1"},
        {-5000, "-0.5", "-0.50", "-1"},
        {4999, "0.4999", "0.50", "0"},
        {INT64_MIN, "-922337203685477.5808", "-922337203685477.58", "-922,337,203,685,478"},
    };
    for (const Case& c : cases) {
        Currency v = Currency::FromScaled(c.scaled);
        EXPECT_EQ(CurrToStr(v, Us), c.general);
        EXPECT_EQ(CurrToStrF(v, TFloatFormat::ffFixed, 2, Us), c.fixed2);
        EXPECT_EQ(FormatCurr("#,##0", v, Us), c.pattern);
    }
}

// Spaces around the text, a leading sign and a bare leading or trailing point are accepted. A
// space after the sign, a lone point, trailing letters, a bare "e", a second point, a grouping
// comma and an out-of-range 1e999 are all refused.
TEST(NumberText, ReadsNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } floats[] = {
        {"1.5", true, 1.5},   {" -2 ", true, -2},   {"+.5", true, 0.5},   {"3.", true, 3},
        {"1e3", true, 1000},  {"1.5E-2", true, 0.015}, {"0", true, 0},    {"", false, 0},
        {"1,5", false, 0},    {"1.2.3", false, 0},  {"abc", false, 0},    {"1e", false, 0},
        {"1e999", false, 0},  {"- 1", false, 0},    {".", false, 0},      {"12a", false, 0},
    };
    for (const Case& c : floats) {
        // The -99 preset shows whether a successful read really wrote v; failed reads leave v
        // unchecked.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v, Us), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("1,5", v, Continental()));
    EXPECT_EQ(v, 1.5);
    // The text must read as the same double the literal 0.1 gives.
    EXPECT_EQ(StrToFloat("0.1", Us), 0.1);
    // try/catch is used instead of EXPECT_THROW so the message can be compared too.
    try {
        StrToFloat("x1", Us);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid floating point value");
    }
}

// The text is rounded half away from zero at four decimals, so -0.00005 becomes scaled -1 and
// 0.00004 becomes 0. The accepted range ends exactly at the int64 limits. Exponents are accepted,
// but 1e20 overflows.
TEST(NumberText, ReadsCurrency) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t scaled;
    } cases[] = {
        {"1234.5", true, 12345000},
        {"-0.00005", true, -1},                // rounds half away from zero at 4 decimals
        {"0.00004", true, 0},
        {"1e2", true, 1000000},
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.5808", false, 0},
        {"1e20", false, 0},
        {"1,000", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        Currency v;
        EXPECT_EQ(TryStrToCurr(c.text, v, Us), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.scaled, c.scaled) << c.text;
        }
    }
    EXPECT_THROW(StrToCurr("abc", Us), EConvertError);
}

// Decimal input must fit 32 bits signed. Hex with "$" or "0x" may use all 32 bits and wraps into
// negatives, so $FFFFFFFF reads as -1; a 33rd bit is refused. A lone sign, a point and inner
// spaces are all refused.
TEST(NumberText, ReadsIntegers) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {" 42 ", true, 42},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"$1FFFFFFFF", false, 0},
        {"1.0", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"12 3", false, 0},
    };
    for (const Case& c : cases) {
        // A sentinel, as in ReadsNumbers.
        std::int32_t v = -7;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    std::int64_t big = 0;
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    EXPECT_EQ(IntToStr(-12), "-12");
    // digits is a minimum width padded with zeros, in upper case. A negative value prints as its
    // 64-bit two's complement, so -1 gives sixteen F's.
    struct Hex {
        std::int64_t value;
        int digits;
        const char* text;
    } hex[] = {{0, 1, "0"}, {255, 1, "FF"}, {255, 4, "00FF"}, {-1, 1, "FFFFFFFFFFFFFFFF"}, {0xABCDEF, 2, "ABCDEF"}};
    for (const Hex& h : hex) EXPECT_EQ(IntToHex(h.value, h.digits), h.text);
    try {
        StrToInt("70000x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'70000x' is not a valid integer value");
    }
}

// Whatever the C library's locale says, the text follows the settings.
TEST(NumberText, IgnoresTheCLocale) {
    // setlocale's result may be overwritten by later calls, so it is copied into keep before the
    // locale is changed.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string keep = previous ? previous : "C";
    // A locale with a comma decimal point is tried first. If it is not installed, another is set
    // instead, and the checks below run either way.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "C.UTF-8");
    EXPECT_EQ(FloatToStr(1.5, Us), "1.5");
    EXPECT_EQ(StrToFloat("2.25", Us), 2.25);
    // Restores the full locale so later tests start from the same state.
    std::setlocale(LC_ALL, keep.c_str());
}

}  // namespace
}  // namespace orrisel::os
