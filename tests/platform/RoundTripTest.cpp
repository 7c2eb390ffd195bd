// Seeded, bounded round trips: text written by one routine reads back to the
// same value, and arbitrary bytes never upset the readers.
#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/DateText.h"
#include "platform/os/FileSystem.h"
#include "platform/os/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace orrisel::os {
namespace {

// Index 0 is US and index 1 is Korean; numbers are written under US, and currency under Korean.
const TFormatSettings Settings[] = {UsFormatSettings(), KoreanFormatSettings()};

// A fixed seed makes all 20000 cases the same on every run.
TEST(RoundTrip, NumbersReadBackExactly) {
    std::mt19937_64 rng(949);
    for (int i = 0; i < 20000; ++i) {
        // Random bits taken as a double also reach subnormals and extreme exponents. Infinities
        // and NaN are skipped because they cannot compare equal after reading back.
        double x = std::bit_cast<double>(rng());
        if (!std::isfinite(x)) continue;
        double back = 0;
        // 17 significant digits are enough to single out any double, so the read-back value must
        // equal x exactly.
        ASSERT_TRUE(TryStrToFloat(FloatToStrF(x, TFloatFormat::ffGeneral, 17, 0, Settings[0]), back, Settings[0]));
        EXPECT_EQ(back, x);
        Currency c = Currency::FromScaled(static_cast<std::int64_t>(rng()));
        Currency cb;
        ASSERT_TRUE(TryStrToCurr(CurrToStr(c, Settings[1]), cb, Settings[1]));
        EXPECT_EQ(cb, c);
        auto n = static_cast<std::int32_t>(rng());
        std::int32_t nb = 0;
        ASSERT_TRUE(TryStrToInt(IntToStr(n), nb));
        EXPECT_EQ(nb, n);
        // n is written as 32-bit unsigned hex and read back through the same wrap that turns
        // $FFFFFFFF into -1.
        ASSERT_TRUE(TryStrToInt("$" + IntToHex(static_cast<std::uint32_t>(n), 1), nb));
        EXPECT_EQ(nb, n);
    }
}

TEST(RoundTrip, DatesReadBack) {
    std::mt19937 rng(1042);
    for (int i = 0; i < 5000; ++i) {
        TDateTime date = 0;
        // Days stop at 28, so every year from 1 to 9999 and every month gives a valid date.
        ASSERT_TRUE(TryEncodeDate(1 + static_cast<int>(rng() % 9999), 1 + static_cast<int>(rng() % 12),
                                  1 + static_cast<int>(rng() % 28), date));
        TDateTime time = EncodeTime(static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                                    static_cast<int>(rng() % 60), 0);
        // The time fraction moves away from zero, so a negative date has the time subtracted.
        TDateTime value = date < 0 ? date - time : date + time;
        for (const TFormatSettings& fs : Settings) {
            // The short date has four-digit years, so every year reads back.
            TDateTime back = 0;
            ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value, fs), back, fs)) << DateTimeToStr(value, fs);
            // Whole days and milliseconds are compared instead of raw doubles, so tiny floating
            // differences from the text trip do not count.
            EXPECT_EQ(DateToDays(back), DateToDays(value)) << DateTimeToStr(value, fs);
            EXPECT_EQ(TimeToMilliseconds(back), TimeToMilliseconds(value)) << DateTimeToStr(value, fs);
        }
    }
}

// The readers' results are thrown away; a row passes if nothing crashes or throws. The only value
// checked is that CanHoldInCp949 agrees with whether DisplayToCp949 throws.
TEST(RoundTrip, ArbitraryBytesNeverUpsetTheReaders) {
    std::mt19937 rng(7);
    // Characters the number, date and pattern parsers treat specially, mixed with a few raw bytes
    // above ASCII.
    const std::string alphabet = "0123456789+-.,:/ eE$xAPMamp\x5C\xB0\xA1\x80\xFF";
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        // From 0 to 11 characters, so the empty string is covered too.
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) s += alphabet[rng() % alphabet.size()];
        double d;
        Currency c;
        std::int32_t n32;
        TDateTime t;
        for (const TFormatSettings& fs : Settings) {
            TryStrToFloat(s, d, fs);
            TryStrToCurr(s, c, fs);
            TryStrToDateTime(s, t, fs);
            FormatFloat(s, 1234.5, fs);
            FormatDateTime(s, 45000.5, fs);
        }
        TryStrToInt(s, n32);
        MatchesWildcard(s, "*a?*");
        // The lambda is called on the spot and yields whether the conversion succeeded.
        EXPECT_EQ(CanHoldInCp949(s), [&] {
            try {
                DisplayToCp949(s);
                return true;
            } catch (const EEncodingError&) {
                return false;
            }
        }());
    }
}

// Builds text from printable ASCII and two-byte pairs. A pair is kept only if lenient decoding
// gives exactly one UTF-16 unit, so s holds only characters that decode.
TEST(RoundTrip, Cp949TextSurvivesUnicode) {
    std::mt19937 rng(3);
    for (int i = 0; i < 5000; ++i) {
        std::string s;
        for (int n = static_cast<int>(rng() % 10); n > 0; --n) {
            if (rng() % 2) {
                s += static_cast<char>(0x20 + rng() % 0x5F);
            } else {
                std::string ch{static_cast<char>(0x81 + rng() % 0x7E), static_cast<char>(0x41 + rng() % 0xBE)};
                if (Cp949ToUtf16Lenient(ch).size() == 1) s += ch;
            }
        }
        // Every conversion pair must give back s, strict and lenient decoding must agree, and
        // re-applying case mapping changes nothing. Cutting at the full length keeps the whole
        // string.
        EXPECT_EQ(Utf8ToCp949(Cp949ToUtf8(s)), s);
        EXPECT_EQ(DisplayToCp949(Cp949ToDisplay(s)), s);
        EXPECT_EQ(Cp949ToUtf16(s), Cp949ToUtf16Lenient(s));
        EXPECT_EQ(Cp949UpperCase(Cp949LowerCase(Cp949UpperCase(s))), Cp949UpperCase(s));
        EXPECT_EQ(CutCp949(s, s.size()), s);
    }
}

}  // namespace
}  // namespace orrisel::os
