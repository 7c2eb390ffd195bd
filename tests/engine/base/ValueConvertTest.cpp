/*
 * Exercises the value conversion layer. It checks order-preserving key encodings for integers and
 * doubles, and the Bcd integer form, whose last digit holds the decimals count. It covers currency
 * and boolean texts, which texts are valid for each field type, and in-place parsing of date and
 * time text. It runs ConvertFieldValue between field types inside one shared buffer. Fixture tests
 * run with US format settings installed for the whole test, so dates read month/day/year and
 * decimals use a dot. The closing tests check per-locale settings and that format scopes restore
 * what was in place before, even on a throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineFormatSettings.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Calendar.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using Bytes = std::vector<std::uint8_t>;

// Encodes into a fresh n-byte vector. Vector comparison is byte by byte, which is the order in
// which the keys must sort.
template <typename F, typename T>
Bytes Key(F encode, T value, std::size_t n) {
    Bytes out(n);
    encode(value, out.data());
    return out;
}

TEST(ValueConvertTest, SortableKeyEncodings) {
    // Big-endian with the sign bit flipped: -1 (0xFFFFFFFF) becomes 0x7FFFFFFF and 0 becomes
    // 0x80000000, so negatives sort below non-negatives.
    EXPECT_EQ(Key(EncodeSortableInt32, -1, 4), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Key(EncodeSortableInt32, 0, 4), (Bytes{0x80, 0, 0, 0}));
    EXPECT_EQ(Key(EncodeSortableInt32, 0x01020304, 4), (Bytes{0x81, 2, 3, 4}));
    EXPECT_EQ(Key(EncodeSortableInt16, std::int16_t{-2}, 2), (Bytes{0x7F, 0xFE}));
    // Unsigned values are plain big-endian with no flip.
    EXPECT_EQ(Key(EncodeSortableUInt16, std::uint16_t{0x1234}, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(Key(EncodeSortable64, std::int64_t{1}, 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 1}));
    // A positive double only gets its sign bit set: 1.0 is 0x3FF0… and becomes 0xBF F0…. A
    // negative one has every bit inverted: -1.0 is 0xBFF0000000000000 and becomes
    // 0x400FFFFFFFFFFFFF.
    EXPECT_EQ(Key(EncodeSortableFloat, 1.0, 8), (Bytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Key(EncodeSortableFloat, -1.0, 8), (Bytes{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ValueConvertTest, EncodedKeysSortLikeTheValues) {
    const std::vector<double> floats{-1e300, -2.0, -1.0, -0.5, 0.0, 1e-300, 0.5, 1.0, 2.0, 1e300};
    const std::vector<std::int64_t> ints{INT64_MIN, -70000, -1, 0, 1, 255, 256, 70000, INT64_MAX};
    // Each neighbouring pair must encode strictly increasing, across the sign change and across
    // the smallest and largest magnitudes.
    for (std::size_t i = 1; i < floats.size(); ++i)
        EXPECT_LT(Key(EncodeSortableFloat, floats[i - 1], 8), Key(EncodeSortableFloat, floats[i], 8)) << floats[i];
    for (std::size_t i = 1; i < ints.size(); ++i) {
        EXPECT_LT(Key(EncodeSortable64, ints[i - 1], 8), Key(EncodeSortable64, ints[i], 8)) << ints[i];
        // The 64-bit extremes clamp to the 32-bit limits. Every inner value already lies inside
        // that range, so the clamped list stays strictly increasing.
        auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
        EXPECT_LT(Key(EncodeSortableInt32, i32(ints[i - 1]), 4), Key(EncodeSortableInt32, i32(ints[i]), 4));
    }
    EXPECT_LT(Key(EncodeSortableInt16, std::int16_t{-32768}, 2), Key(EncodeSortableInt16, std::int16_t{32767}, 2));
}

TEST(ValueConvertTest, BcdValueForm) {
    struct Case {
        int decimals;
        double value;
        std::int64_t bcd;
        double back;
    };
    // The Bcd integer is the value scaled by 10^decimals, rounded half away from zero, times ten,
    // with the decimals count as the last digit on the same sign. For example, 12.346 at 2
    // decimals gives 1235 and then 12352, -12.346 gives -12352, and 2.5 at 0 decimals gives 3 and
    // then 30.
    const Case cases[] = {
        {2, 12.34, 12342, 12.34}, {0, -5, -50, -5},       {2, 0.5, 502, 0.5},
        {3, 7, 70003, 7},         {2, 12.346, 12352, 12.35}, {2, -12.346, -12352, -12.35},
        {0, 0, 0, 0},             {0, 2.5, 30, 3},        {4, 0.00005, 14, 0.0001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToBcdValue(c.decimals, c.value), c.bcd) << c.value;
        EXPECT_DOUBLE_EQ(BcdValueToFloat(c.bcd), c.back) << c.bcd;
    }
    // A value too large to scale, and a decimals count of 10, both throw instead of wrapping.
    EXPECT_THROW(FloatToBcdValue(2, 1e300), os::EConvertError);
    EXPECT_THROW(FloatToBcdValue(10, 1), os::EConvertError);
}

TEST(ValueConvertTest, CurrencyBcdForm) {
    struct Case {
        int decimals;
        std::int64_t scaled;
        std::int64_t bcd;
        std::int64_t backScaled;
    };
    // Currency holds four implied decimals, so 123456 is 12.3456. At 2 decimals this rounds to
    // 12.35, giving Bcd 12352, and reads back as 123500. With 6 decimals, 15 is encoded with
    // decimals 4, giving 154.
    const Case cases[] = {
        {2, 123456, 12352, 123500},  // 12.3456 -> 12.35
        {0, -25000, -30, -30000},    // -2.5 half away from zero
        {4, 1, 14, 1},
        {6, 15, 154, 15},            // six decimals count as four
        {2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurrencyToBcdValue(c.decimals, Currency::FromScaled(c.scaled)), c.bcd) << c.scaled;
        EXPECT_EQ(BcdValueToCurrency(c.bcd).scaled, c.backScaled) << c.bcd;
    }
    // The last digit 6 gives six decimals, so 0.123456 rounds to four decimals, 0.1235, which is
    // 1235 scaled.
    EXPECT_EQ(BcdValueToCurrency(1234566).scaled, 1235);  // 0.123456 rounds to 4 decimals
    // The last digit is 0, so the value of about 9.2e17 would need scaling by 10^4, which passes
    // the 64-bit range.
    EXPECT_THROW(BcdValueToCurrency(INT64_MAX / 10 * 10), os::EConvertError);
}

TEST(ValueConvertTest, Booleans) {
    // The words are matched without regard to case.
    EXPECT_TRUE(StrToBoolean("true"));
    EXPECT_FALSE(StrToBoolean("FaLsE"));
    try {
        StrToBoolean("yes");
        FAIL();
    } catch (const os::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
    }
    // The text produced is capitalized, whatever the input spelling was.
    EXPECT_EQ(BooleanToStr(true), "True");
}

class UsSettingsTest : public ::testing::Test {
protected:
    // The member is built before each test body and destroyed after it, so the US settings apply
    // only inside these tests.
    TFormatSettingsScope us_{BuildFormatSettings(false, 0, 0)};
};

TEST_F(UsSettingsTest, ValueTexts) {
    struct Case {
        const char* text;
        std::uint16_t type;
        bool valid;
    };
    // Empty text passes for a number, and String, Bytes and Blob accept anything. Boolean takes
    // only the words, not "1". "1,5" fails because the US decimal separator is a dot. The keyword
    // DATE is valid for Date and Timestamp but not Time, and NOW is valid for Timestamp but not
    // Date. A time alone is a valid Timestamp.
    const Case cases[] = {
        {"", ft::Int16, true},        {"anything", ft::String, true}, {"x", ft::Bytes, true},
        {"tRuE", ft::Boolean, true},  {"1", ft::Boolean, false},      {"65535", ft::UInt16, true},
        {"65536", ft::UInt16, false}, {"-1", ft::UInt16, false},      {"-32768", ft::Int16, true},
        {"32768", ft::Int16, false},  {"2147483647", ft::Int32, true}, {"2147483648", ft::Int32, false},
        {"1.5e3", ft::Float, true},   {"1,5", ft::Float, false},      {"12.3456", ft::Bcd, true},
        {"date", ft::Date, true},     {"DATE", ft::Timestamp, true},  {"DATE", ft::Time, false},
        {"NOW", ft::Timestamp, true}, {"NOW", ft::Date, false},       {"TIME", ft::Time, true},
        {"12/25/2026", ft::Date, true}, {"13/25/2026", ft::Date, false}, {"10:30", ft::Time, true},
        {"12/25/2026 10:30", ft::Timestamp, true}, {"10:30", ft::Timestamp, true},
        {"x", ft::Blob, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidValueText(c.text, c.type), c.valid) << c.text << " as " << c.type;
}

// The binary result overwrites the text in the same buffer. Dates become an int32 day count, times
// become int32 milliseconds, and timestamps become a double of days times MillisecondsPerDay plus
// milliseconds.
TEST_F(UsSettingsTest, TextToDateTimeForms) {
    char buf[32] = "12/31/1899";
    ASSERT_TRUE(TextToDateTimeValue(buf, sizeof buf, ft::Date));
    std::int32_t days;
    std::memcpy(&days, buf, 4);
    EXPECT_EQ(days, DateDelta + 1);
    std::strcpy(buf, "1/1/0001");
    ASSERT_TRUE(TextToDateTimeValue(buf, sizeof buf, ft::Date));
    std::memcpy(&days, buf, 4);
    // Day 1 is 1/1/0001, while 12/31/1899 is one day past DateDelta.
    EXPECT_EQ(days, 1);
    std::strcpy(buf, "0:00:01");
    ASSERT_TRUE(TextToDateTimeValue(buf, sizeof buf, ft::Time));
    std::memcpy(&days, buf, 4);
    EXPECT_EQ(days, 1000);
    std::strcpy(buf, "12/30/1899 0:00:02");
    ASSERT_TRUE(TextToDateTimeValue(buf, sizeof buf, ft::Timestamp));
    double ts;
    std::memcpy(&ts, buf, 8);
    // 12/30/1899 is day DateDelta, so two seconds add 2000 ms on top of that day.
    EXPECT_EQ(ts, DateDelta * MillisecondsPerDay + 2000);
    std::strcpy(buf, "not a date");
    EXPECT_FALSE(TextToDateTimeValue(buf, sizeof buf, ft::Date));
    // On failure the text is left exactly as it was.
    EXPECT_STREQ(buf, "not a date");
}

// One conversion in a 32-byte buffer, the source form written first.
struct Slot {
    // Zero-filled, so any text written into it stays null-terminated.
    std::uint8_t bytes[32] = {};
    template <typename T>
    static Slot Of(T v) {
        Slot s;
        std::memcpy(s.bytes, &v, sizeof v);
        return s;
    }
    static Slot Text(const char* t) {
        Slot s;
        std::strcpy(reinterpret_cast<char*>(s.bytes), t);
        return s;
    }
    template <typename T>
    T As() const {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    std::string Str() const { return reinterpret_cast<const char*>(bytes); }
    // The slot is both source and target, so the result overwrites the source bytes in place.
    bool Convert(std::uint16_t from, std::size_t fromSize, std::uint16_t to, std::size_t toSize, int decimals = 0) {
        return ConvertFieldValue(from, fromSize, 0, to, toSize, decimals, bytes, sizeof bytes);
    }
};

TEST_F(UsSettingsTest, ConversionsToText) {
    struct Case {
        Slot source;
        std::uint16_t type;
        std::size_t targetSize;
        const char* text;
    };
    // The Timestamp row is DateDelta + 2 days plus 43200000 ms, which is 12 hours, so it reads
    // 1/1/1900 at noon. Bcd 12342 carries 2 decimals and reads 12.34.
    const Case cases[] = {
        {Slot::Of(std::int16_t{-12}), ft::Int16, 10, "-12"},
        {Slot::Of(std::uint16_t{65535}), ft::UInt16, 10, "65535"},
        {Slot::Of(std::int32_t{123456}), ft::Int32, 4, "1234"},  // cut to the target size
        {Slot::Of(1.5), ft::Float, 10, "1.5"},
        {Slot::Of(std::int64_t{12342}), ft::Bcd, 10, "12.34"},
        {Slot::Of(std::int16_t{1}), ft::Boolean, 10, "True"},
        {Slot::Of(std::int16_t{0}), ft::Boolean, 10, "False"},
        {Slot::Of(std::int32_t{DateDelta + 1}), ft::Date, 20, "12/31/1899"},
        {Slot::Of(std::int32_t{3600000}), ft::Time, 20, "1:00:00 AM"},
        {Slot::Of((DateDelta + 2) * MillisecondsPerDay + 43200000), ft::Timestamp, 30, "1/1/1900 12:00:00 PM"},
        {Slot::Text("abcdef"), ft::String, 3, "abc"},
    };
    for (auto c : cases) {
        // Every source is declared 10 bytes long; the target size sets how much text may be
        // written.
        ASSERT_TRUE(c.source.Convert(c.type, 10, ft::String, c.targetSize)) << c.text;
        EXPECT_EQ(c.source.Str(), c.text);
    }
}

TEST_F(UsSettingsTest, ConversionsFromText) {
    Slot s = Slot::Text("70000");
    EXPECT_FALSE(s.Convert(ft::String, 10, ft::Int16, 2));
    // A value out of range for Int16 fails and leaves the text untouched.
    EXPECT_EQ(s.Str(), "70000");
    s = Slot::Text("abc");
    EXPECT_FALSE(s.Convert(ft::String, 10, ft::Int32, 4));
    s = Slot::Text(" -42 ");
    // Blanks around the number are accepted.
    ASSERT_TRUE(s.Convert(ft::String, 10, ft::Int32, 4));
    EXPECT_EQ(s.As<std::int32_t>(), -42);
    s = Slot::Text("2.75");
    ASSERT_TRUE(s.Convert(ft::String, 10, ft::Float, 8));
    EXPECT_EQ(s.As<double>(), 2.75);
    s = Slot::Text("12.345");
    ASSERT_TRUE(s.Convert(ft::String, 10, ft::Bcd, 8, 2));
    // 12.345 at 2 decimals rounds half away from zero to 12.35, giving 12352.
    EXPECT_EQ(s.As<std::int64_t>(), 12352);
    s = Slot::Text("false");
    ASSERT_TRUE(s.Convert(ft::String, 10, ft::Boolean, 2));
    EXPECT_EQ(s.As<std::int16_t>(), 0);
    s = Slot::Text("maybe");
    EXPECT_FALSE(s.Convert(ft::String, 10, ft::Boolean, 2));
    s = Slot::Text("1/2/1900");
    ASSERT_TRUE(s.Convert(ft::String, 10, ft::Date, 4));
    // 12/30/1899 is day DateDelta, so 1/2/1900 is three days later.
    EXPECT_EQ(s.As<std::int32_t>(), DateDelta + 3);
}

TEST_F(UsSettingsTest, NumericConversions) {
    struct Case {
        Slot source;
        std::uint16_t from, to;
        bool ok;
        std::int64_t value;  // the target read as an integer
    };
    // Float to integer rounds ties to even (2.5 → 2, 3.5 → 4), unlike the Bcd encoding, which
    // rounds ties away from zero. Bcd 251 is 2.5 at one decimal and follows the same tie rule.
    // Int16 into Boolean keeps the number, while Int32 into Boolean fails. Boolean 3 reads as
    // integer 1. Floats, booleans and dates do not convert to each other in the listed directions.
    const Case cases[] = {
        {Slot::Of(2.5), ft::Float, ft::Int32, true, 2},  // ties to even
        {Slot::Of(3.5), ft::Float, ft::Int32, true, 4},
        {Slot::Of(-2.5), ft::Float, ft::Int16, true, -2},
        {Slot::Of(70000.0), ft::Float, ft::Int16, false, 0},  // no silent wrap
        {Slot::Of(-1.0), ft::Float, ft::UInt16, false, 0},
        {Slot::Of(1e10), ft::Float, ft::Int32, false, 0},
        {Slot::Of(std::int64_t{700000}), ft::Bcd, ft::Int16, false, 0},  // 70000
        {Slot::Of(std::int64_t{251}), ft::Bcd, ft::Int32, true, 2},     // 2.5 ties to even
        {Slot::Of(std::int64_t{351}), ft::Bcd, ft::Int32, true, 4},     // 3.5
        {Slot::Of(std::int32_t{70000}), ft::Int32, ft::Int16, false, 0},
        {Slot::Of(std::int32_t{-5}), ft::Int32, ft::Int16, true, -5},
        {Slot::Of(std::int16_t{-1}), ft::Int16, ft::UInt16, false, 0},
        {Slot::Of(std::uint16_t{65535}), ft::UInt16, ft::Int32, true, 65535},
        {Slot::Of(std::int16_t{7}), ft::Int16, ft::Boolean, true, 7},    // the number is kept
        {Slot::Of(std::int32_t{7}), ft::Int32, ft::Boolean, false, 0},
        {Slot::Of(std::int16_t{3}), ft::Boolean, ft::Int32, true, 1},
        {Slot::Of(std::int16_t{1}), ft::Boolean, ft::Float, false, 0},
        {Slot::Of(1.0), ft::Float, ft::Date, false, 0},
        {Slot::Of(std::int32_t{5}), ft::Date, ft::Int32, false, 0},
    };
    for (auto c : cases) {
        const Slot before = c.source;
        // Both sizes are given as 8, whatever the field type.
        const bool ok = c.source.Convert(c.from, 8, c.to, 8);
        EXPECT_EQ(ok, c.ok) << c.from << " -> " << c.to;
        if (!ok) {
            // A failed conversion must leave every byte of the slot as it was.
            EXPECT_EQ(std::memcmp(before.bytes, c.source.bytes, sizeof before.bytes), 0) << "buffer changed";
            continue;
        }
        // The result is read at the target's own width; Boolean and Int16 targets are both read as
        // int16.
        std::int64_t got = c.to == ft::Int32 ? c.source.As<std::int32_t>()
                         : c.to == ft::UInt16 ? c.source.As<std::uint16_t>()
                                              : c.source.As<std::int16_t>();
        EXPECT_EQ(got, c.value) << c.from << " -> " << c.to;
    }
}

TEST_F(UsSettingsTest, ConversionsToFloatBcdAndTimes) {
    Slot s = Slot::Of(std::int32_t{-7});
    ASSERT_TRUE(s.Convert(ft::Int32, 4, ft::Float, 8));
    EXPECT_EQ(s.As<double>(), -7.0);
    s = Slot::Of(std::int32_t{-7});
    ASSERT_TRUE(s.Convert(ft::Int32, 4, ft::Bcd, 8, 2));
    // -7 scaled by 100 is -700; times ten minus the decimals digit 2 gives -7002.
    EXPECT_EQ(s.As<std::int64_t>(), -7002);
    s = Slot::Of(12.345);
    ASSERT_TRUE(s.Convert(ft::Float, 8, ft::Bcd, 8, 2));
    EXPECT_EQ(s.As<std::int64_t>(), 12352);
    s = Slot::Of(std::int64_t{12342});
    ASSERT_TRUE(s.Convert(ft::Bcd, 8, ft::Float, 8));
    EXPECT_DOUBLE_EQ(s.As<double>(), 12.34);
    s = Slot::Of(std::int16_t{1});
    ASSERT_TRUE(s.Convert(ft::Boolean, 2, ft::Bcd, 8, 1));
    // True counts as 1; at one decimal that is 10, times ten plus 1 gives 101.
    EXPECT_EQ(s.As<std::int64_t>(), 101);

    s = Slot::Of(std::int32_t{DateDelta + 1});
    ASSERT_TRUE(s.Convert(ft::Date, 4, ft::Timestamp, 8));
    // A date becomes midnight of the same day, in milliseconds.
    EXPECT_EQ(s.As<double>(), (DateDelta + 1) * MillisecondsPerDay);
    s = Slot::Of(std::int32_t{5000});
    ASSERT_TRUE(s.Convert(ft::Time, 4, ft::Timestamp, 8));
    // A time alone is placed on day DateDelta.
    EXPECT_EQ(s.As<double>(), DateDelta * MillisecondsPerDay + 5000);
    const double ts = (DateDelta + 9) * MillisecondsPerDay + 1234;
    s = Slot::Of(ts);
    ASSERT_TRUE(s.Convert(ft::Timestamp, 8, ft::Date, 4));
    // Converting to Date drops the 1234 ms of the day; converting to Time below keeps only them.
    EXPECT_EQ(s.As<std::int32_t>(), DateDelta + 9);
    s = Slot::Of(ts);
    ASSERT_TRUE(s.Convert(ft::Timestamp, 8, ft::Time, 4));
    EXPECT_EQ(s.As<std::int32_t>(), 1234);
}

TEST_F(UsSettingsTest, RawBytesAndBounds) {
    Slot s = Slot::Of(std::int32_t{0x04030201});
    ASSERT_TRUE(s.Convert(ft::Int32, 4, ft::Bytes, 6));
    // The four stored bytes are copied as they lie in memory, and the target's extra two bytes are
    // zeroed.
    EXPECT_EQ(Bytes(s.bytes, s.bytes + 6), (Bytes{1, 2, 3, 4, 0, 0}));
    s = Slot::Of(std::int32_t{0x04030201});
    ASSERT_TRUE(s.Convert(ft::Bytes, 4, ft::Bytes, 2));
    // The check spans four bytes: bytes beyond the two-byte target keep their old values.
    EXPECT_EQ(Bytes(s.bytes, s.bytes + 4), (Bytes{1, 2, 3, 4}));
    std::uint8_t small[4] = {'a', 'b', 0, 0};
    // The 4-byte buffer is smaller than the 8-byte Float target, so the conversion is refused.
    EXPECT_FALSE(ConvertFieldValue(ft::String, 3, 0, ft::Float, 8, 0, small, sizeof small));
    // The 10-byte text target does not fit in the 4-byte buffer either.
    EXPECT_FALSE(ConvertFieldValue(ft::Int32, 4, 0, ft::String, 10, 0, small, sizeof small));
}

TEST(EngineFormatSettingsTest, BuildSettings) {
    // With false and locale 0 the US values come back, including English month and day names.
    TEngineFormatSettings us = BuildFormatSettings(false, 0, 0);
    EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(us.DecimalSeparator, '.');
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyDecimals, 2);
    EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(us.LongTimeFormat, "h:mm:ss AMPM");
    EXPECT_EQ(us.LongMonthNames[11], "December");
    EXPECT_EQ(us.ShortDayNames[0], "Sun");

    TEngineFormatSettings korean = BuildFormatSettings(false, 1042, 0);
    EXPECT_EQ(korean.DateSeparator, '-');
    EXPECT_EQ(korean, BuildFormatSettings(true, 0, 0));  // the thread's locale is Korean
    EXPECT_EQ(korean.CurrencyString, "\\");
    // An unknown locale falls back value by value.
    EXPECT_EQ(BuildFormatSettings(false, 0x7F7F, 0).ShortDateFormat, "M/d/yyyy");
}

TEST(EngineFormatSettingsTest, ScopeRestoresAlsoOnFailure) {
    // Snapshot of whatever settings were in place before the test.
    const TEngineFormatSettings before = SaveFormatSettings();
    TEngineFormatSettings odd = before;
    odd.DecimalSeparator = '#';
    try {
        TFormatSettingsScope scope(odd);
        EXPECT_EQ(SaveFormatSettings().DecimalSeparator, '#');
        // Throwing leaves the scope, whose destructor must put the earlier settings back.
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(SaveFormatSettings(), before);
}

// Scopes one after another, nested, and of settings that differ in a single
// text: each puts exactly its own settings in place and the saved ones back.
TEST(EngineFormatSettingsTest, ScopesInTurnEachApplyTheirOwnSettings) {
    const TEngineFormatSettings before = SaveFormatSettings();
    const TEngineFormatSettings& us = BuildFormatSettings(false, 0, 0);
    TEngineFormatSettings month = us;
    month.LongMonthNames[11] = "The last month of the year";
    TEngineFormatSettings separator = us;
    separator.DateSeparator = '.';
    // Settings are repeated back to back and alternated between ones that differ in a single
    // field. This checks that each scope applies its full settings whatever scope came before it.
    const TEngineFormatSettings* const turns[] = {&us, &us, &month, &us, &separator, &month, &month, &us};
    for (const TEngineFormatSettings* settings : turns) {
        {
            TFormatSettingsScope scope(*settings);
            EXPECT_EQ(SaveFormatSettings(), *settings);
            {
                // A nested scope must restore the outer scope's settings on exit, not the ones
                // from before the test.
                TFormatSettingsScope inner(before);
                EXPECT_EQ(SaveFormatSettings(), before);
            }
            EXPECT_EQ(SaveFormatSettings(), *settings);
        }
        EXPECT_EQ(SaveFormatSettings(), before);
    }
}

}  // namespace
}  // namespace orrisel::engine
