#pragma once
// Date-time values (days since 1899-12-30, the fraction the time of day) and
// the proleptic Gregorian calendar of years 1..9999.
#include "platform/os/Money.h"

#include <cstdint>

namespace orrisel::os {

struct DateParts {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const DateParts&, const DateParts&) = default;
};
struct TimeParts {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const TimeParts&, const TimeParts&) = default;
};

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;  // 0 for an invalid month

bool TryEncodeDate(int year, int month, int day, TDateTime& date) noexcept;
// Throws EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time) noexcept;
// Throws EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The date part of a value; negative values count back from 1899-12-30 with
// the fraction still meaning time after midnight (-1.25 is 1899-12-29 06:00).
DateParts DecodeDate(TDateTime value) noexcept;
// Rounded to the millisecond.
TimeParts DecodeTime(TDateTime value) noexcept;
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value) noexcept;

// Whole days and milliseconds of the day, rounding to the nearest millisecond.
std::int32_t DateToDays(TDateTime value) noexcept;          // whole days since 1899-12-30 (toward zero)
std::int32_t TimeToMilliseconds(TDateTime value) noexcept;  // 0..86399999
TDateTime DateTimeFromParts(std::int32_t days, std::int32_t milliseconds) noexcept;

}  // namespace orrisel::os
