/*
 * Checks the conversions between calendar parts and a floating day count, where 0 is 1899-12-30
 * and the fraction is the time of day. Dates are checked both ways together with their weekday,
 * bad dates and times are checked for refusal, and signed day counts are split into whole days and
 * milliseconds. The clock override is also checked: it fixes Now(), Date() and Time(), nests, and
 * hands the clock back when it goes out of scope.
 */
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"

#include <gtest/gtest.h>

namespace orrisel::os {
namespace {

TEST(Calendar, EncodesAndDecodesDates) {
    struct Case {
        int y, m, d;
        double value;
        int weekDay;  // 1 = Sunday
    } cases[] = {
        {1899, 12, 30, 0, 7},
        {1899, 12, 31, 1, 1},
        {1900, 1, 1, 2, 2},
        {1899, 12, 29, -1, 6},
        {2000, 2, 29, 36585, 3},
        {2005, 1, 2, 38354, 1},
        {2026, 12, 12, 46368, 7},
        {1, 1, 1, -693593, 2},  // day number 1 of the engine's date form
        {9999, 12, 31, 2958465, 6},
    };
    // Each case is checked both ways, from parts to number and back, across the whole range from
    // year 1 to 9999. For example, 1900-01-01 lies two days after day 0 and encodes to 2.
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(DecodeDate(c.value), (DateParts{c.y, c.m, c.d})) << c.value;
        // 18:00 of the day; before 1899-12-30 the time counts away from zero.
        EXPECT_EQ(DayOfWeek(c.value < 0 ? c.value - 0.75 : c.value + 0.75), c.weekDay) << c.value;
    }
}

TEST(Calendar, RefusesInvalidDates) {
    struct Case {
        int y, m, d;
    } cases[] = {{2001, 2, 29}, {1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1}, {2000, 4, 31},
                 {0, 1, 1},     {10000, 1, 1}, {2000, 1, 0}};
    for (const Case& c : cases) {
        // Setting v to 123 first shows that a refused date leaves the output untouched.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
        EXPECT_EQ(v, 123);
        try {
            EncodeDate(c.y, c.m, c.d);
            // Reached only if EncodeDate returned instead of throwing EConvertError.
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    // An out-of-range month yields 0 days rather than an exception.
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(Calendar, TimesAndMilliseconds) {
    struct Case {
        double value;
        TimeParts time;
        std::int32_t days, ms;
    } cases[] = {
        {0.5, {12, 0, 0, 0}, 0, 43200000},
        {1.75, {18, 0, 0, 0}, 1, 64800000},
        {-1.25, {6, 0, 0, 0}, -1, 21600000},       // the fraction is still time after midnight
        {2.9999999999, {0, 0, 0, 0}, 3, 0},        // rounds up into the next day
        {EncodeTime(23, 59, 59, 999), {23, 59, 59, 999}, 0, 86399999},
        {EncodeTime(1, 2, 3, 4), {1, 2, 3, 4}, 0, 3723004},
    };
    for (const Case& c : cases) {
        // The whole part and the fraction are read separately. For -1.25, the days are -1 and the
        // time is 0.25 of a day, 6 hours or 21600000 ms. For 2.9999999999, the fraction rounds to
        // 86400000 ms, which carries into day 3 with 0 ms.
        EXPECT_EQ(DecodeTime(c.value), c.time) << c.value;
        EXPECT_EQ(DateToDays(c.value), c.days) << c.value;
        EXPECT_EQ(TimeToMilliseconds(c.value), c.ms) << c.value;
    }
    // This is the inverse of DateToDays and TimeToMilliseconds: for a negative day, the
    // milliseconds are applied away from zero, so -1 and 6 hours give -1.25.
    EXPECT_EQ(DateTimeFromParts(1, 64800000), 1.75);
    EXPECT_EQ(DateTimeFromParts(-1, 21600000), -1.25);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(Clock, CanBeFixedAndRestored) {
    const TDateTime fixed = EncodeDate(2024, 2, 29) + EncodeTime(13, 30, 0, 0);
    {
        ClockOverride outer(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
        // Time() is the fraction left after the date is removed, so it is compared within a few
        // ulps rather than exactly.
        EXPECT_DOUBLE_EQ(Time(), EncodeTime(13, 30, 0, 0));
        {
            // The inner override shadows the outer one, and its destructor restores the outer
            // fixed value, not the system clock.
            ClockOverride inner(EncodeDate(1999, 12, 31));
            EXPECT_EQ(Date(), EncodeDate(1999, 12, 31));
        }
        EXPECT_EQ(Now(), fixed);
    }
    // Back on the system clock: a date after this code was written.
    EXPECT_GT(Now(), EncodeDate(2024, 1, 1));
}

}  // namespace
}  // namespace orrisel::os
