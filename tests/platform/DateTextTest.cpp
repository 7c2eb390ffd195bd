/*
 * Checks date and time text conversion under two fixed format settings. FormatDateTime and the
 * DateTimeToStr, DateToStr and TimeToStr helpers turn one sample instant into text, and the
 * TryStrTo and StrTo readers turn text back into TDateTime values. Each table row runs through a
 * loop that names the failing pattern or text. The readers are checked for accepted values and for
 * rejections, the throwing forms for their EConvertError messages, and a round trip ties writer
 * and reader together for each settings object.
 */
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"
#include "platform/os/DateText.h"

#include <gtest/gtest.h>

namespace orrisel::os {
namespace {

// Both settings objects are built once at namespace scope and shared, read only, by every test;
// the Korean one writes dates with '-' and puts the day-half marker before the time, as the
// expectations show.
const TFormatSettings Us = UsFormatSettings();
const TFormatSettings Korean = KoreanFormatSettings();
// 2005-01-02 (a Sunday) 14:05:09.007
const TDateTime Sample = EncodeDate(2005, 1, 2) + EncodeTime(14, 5, 9, 7);

// KO_PM is what the Korean settings print ahead of the 14:05 sample, and KO_AM is read back as a
// morning hour.
#define KO_PM "\xBF\xC0\xC8\xC4"
#define KO_AM "\xBF\xC0\xC0\xFC"

TEST(DateText, Formats) {
    // Single-letter patterns such as ddddd, dddddd, t, tt and c expand to the settings' own short
    // and long forms, so their two columns differ, while plain tokens give the same digits under
    // both settings.
    struct Case {
        const char* pattern;
        const char* us;
        const char* korean;
    } cases[] = {
        {"yyyy/mm/dd", "2005/01/02", "2005-01-02"},
        {"d/m/yy", "2/1/05", "2-1-05"},
        {"ddd dddd", "Sun Sunday", "\xC0\xCF \xC0\xCF\xBF\xE4\xC0\xCF"},
        {"mmm mmmm", "Jan January", "1 1\xBF\xF9"},
        {"hh:mm:ss.zzz", "14:05:09.007", "14:05:09.007"},
        {"h:n:s z", "14:5:9 7", "14:5:9 7"},
        {"h:mm am/pm", "2:05 pm", "2:05 pm"},
        {"H:MM A/P", "2:05 P", "2:05 P"},
        {"ampm h", "PM 2", KO_PM " 2"},
        {"'mm' \"dd\" mm", "mm dd 01", "mm dd 01"},  // quoted text stays
        {"ddddd", "1/2/2005", "2005-01-02"},
        {"dddddd", "Sunday, January 02, 2005",
         "2005\xB3\xE2 1\xBF\xF9 2\xC0\xCF \xC0\xCF\xBF\xE4\xC0\xCF"},
        {"t", "2:05 PM", KO_PM " 2:05"},
        {"tt", "2:05:09 PM", KO_PM " 2:05:09"},
        {"c", "1/2/2005 2:05:09 PM", "2005-01-02 " KO_PM " 2:05:09"},
        {"\x81\x64mm", "\x81\x64" "01", "\x81\x64" "01"},  // a trail byte 'd' is no day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, Sample, Us), c.us) << c.pattern;
        EXPECT_EQ(FormatDateTime(c.pattern, Sample, Korean), c.korean) << c.pattern;
    }
    // At midnight DateTimeToStr leaves the time out. In twelve-hour form hour 0 prints as 12 AM
    // and noon prints as 12 with the afternoon marker.
    const TDateTime midnight = EncodeDate(2005, 1, 2);
    EXPECT_EQ(DateTimeToStr(midnight, Us), "1/2/2005");
    EXPECT_EQ(DateToStr(midnight, Korean), "2005-01-02");
    EXPECT_EQ(TimeToStr(EncodeTime(0, 30, 0, 0), Us), "12:30:00 AM");
    EXPECT_EQ(TimeToStr(EncodeTime(12, 0, 0, 0), Korean), KO_PM " 12:00:00");
}

TEST(DateText, ReadsDates) {
    // Today is fixed at 2026-12-12 for this scope, so year-less text takes 2026, two-digit 99
    // becomes 1999 and 30 becomes 2030, while a four-digit 0030 is kept as year 30.
    ClockOverride today(EncodeDate(2026, 12, 12));
    struct Case {
        const char* text;
        const TFormatSettings* fs;
        bool ok;
        int y, m, d;
    } cases[] = {
        {"2005-01-02", &Korean, true, 2005, 1, 2},
        {" 2005-1-2 ", &Korean, true, 2005, 1, 2},
        {"1/2/2005", &Us, true, 2005, 1, 2},
        {"12/31/99", &Us, true, 1999, 12, 31},   // two-digit years stay within 50 years of today
        {"1/1/30", &Us, true, 2030, 1, 1},
        {"1/1/0030", &Us, true, 30, 1, 1},
        {"3/4", &Us, true, 2026, 3, 4},          // this year
        {"03-04", &Korean, true, 2026, 3, 4},
        {"2/29/2001", &Us, false, 0, 0, 0},
        {"13/1/2005", &Us, false, 0, 0, 0},
        {"2005/01/02", &Korean, false, 0, 0, 0},  // not the settings' separator
        {"1/2/2005 x", &Us, false, 0, 0, 0},
        {"", &Us, false, 0, 0, 0},
        {"1/", &Us, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // v starts at -5 so that a reader reporting success without writing a value fails the
        // check that follows.
        TDateTime v = -5;
        EXPECT_EQ(TryStrToDate(c.text, v, *c.fs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    // A day-first format with '.' as separator shows that the reader follows ShortDateFormat's
    // field order and not a fixed month-first order.
    TFormatSettings dmy = Us;
    dmy.ShortDateFormat = "dd.mm.yyyy";
    dmy.DateSeparator = '.';
    EXPECT_EQ(StrToDate("2.1.2005", dmy), EncodeDate(2005, 1, 2));
    // ADD_FAILURE runs only when StrToDate returns instead of throwing; the message quotes the
    // text.
    try {
        StrToDate("2005-13-01", Korean);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'2005-13-01' is not a valid date");
    }
}

TEST(DateText, ReadsTimes) {
    // A fraction is read as milliseconds, so .5 gives 500, and four fraction digits are refused.
    // With a marker, 12 am is hour 0 and 13 is refused.
    struct Case {
        const char* text;
        const TFormatSettings* fs;
        bool ok;
        int h, n, s, z;
    } cases[] = {
        {"14:05", &Us, true, 14, 5, 0, 0},
        {"14:05:09", &Us, true, 14, 5, 9, 0},
        {"14:05:09.5", &Us, true, 14, 5, 9, 500},
        {"2:05 PM", &Us, true, 14, 5, 0, 0},
        {"12:00 am", &Us, true, 0, 0, 0, 0},
        {"12:30 PM", &Us, true, 12, 30, 0, 0},
        {KO_PM " 2:05:09", &Korean, true, 14, 5, 9, 0},
        {KO_AM " 11:00", &Korean, true, 11, 0, 0, 0},
        {"7", &Us, true, 7, 0, 0, 0},
        {"13:00 PM", &Us, false, 0, 0, 0, 0},
        {"24:00", &Us, false, 0, 0, 0, 0},
        {"10:60", &Us, false, 0, 0, 0, 0},
        {"10:", &Us, false, 0, 0, 0, 0},
        {"10:00:00.1234", &Us, false, 0, 0, 0, 0},
        {"ten", &Us, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TDateTime v = -5;
        EXPECT_EQ(TryStrToTime(c.text, v, *c.fs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.z)) << c.text;
        }
    }
    EXPECT_THROW(StrToTime("x", Us), EConvertError);
}

// The expected values drop Sample's 7 ms because the texts carry whole seconds; a time alone lands
// on day zero, so 6:00 is 0.25.
TEST(DateText, ReadsDateTimes) {
    EXPECT_EQ(StrToDateTime("1/2/2005 2:05:09 PM", Us), Sample - EncodeTime(0, 0, 0, 7));
    EXPECT_EQ(StrToDateTime("2005-01-02", Korean), EncodeDate(2005, 1, 2));
    EXPECT_EQ(StrToDateTime("2005-01-02 " KO_PM " 2:05:09", Korean), Sample - EncodeTime(0, 0, 0, 7));
    EXPECT_EQ(StrToDateTime("6:00", Us), 0.25);
    // Round trip of the settings' own text.
    for (const TFormatSettings* fs : {&Us, &Korean}) {
        // The instant has whole seconds, because DateTimeToStr's text carries no milliseconds and
        // must read back to exactly v.
        TDateTime v = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
        EXPECT_EQ(StrToDateTime(DateTimeToStr(v, *fs), *fs), v);
    }
    try {
        StrToDateTime("1/2/2005 x", Us);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1/2/2005 x' is not a valid date and time");
    }
}

}  // namespace
}  // namespace orrisel::os
