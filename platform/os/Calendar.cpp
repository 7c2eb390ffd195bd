/*
 * A TDateTime counts days from 1899-12-30, with the time of day as the fraction. Encoding turns a
 * proleptic Gregorian date into a day count with CivilDays and subtracts DaysTo18991230. Decoding
 * goes through Split, which rounds to whole milliseconds, and then maps days back with
 * CivilFromDays. For negative values the fraction is read by its magnitude, so -1.25 means 06:00
 * on the day before the epoch.
 */
#include "platform/os/Calendar.h"

#include "platform/os/ConvertError.h"

#include <cmath>

namespace orrisel::os {
namespace {

constexpr std::int64_t MsPerDay = 86400000;
// Days since 0000-03-01 of a proleptic Gregorian date.
constexpr std::int64_t CivilDays(int y, int m, int d) {
    // Counting from March puts the leap day at the end of the year; for example 2000-03-01 gives
    // era 5 and doe 0, so 730485.
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

constexpr std::int64_t DaysTo18991230 = CivilDays(1899, 12, 30);

// Inverse of CivilDays; the era uses floor division so days before year 0 also decode.
DateParts CivilFromDays(std::int64_t z) {
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return {y, m, d};
}

// Whole days and milliseconds of a value, the time rounded to the millisecond
// (a time that rounds up to midnight moves to the next day).
void Split(TDateTime value, std::int64_t& days, std::int64_t& ms) {
    // Non-finite values and values beyond a billion days decode as day 0 at midnight.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        days = 0;
        ms = 0;
        return;
    }
    double whole = std::trunc(value);
    days = static_cast<std::int64_t>(whole);
    // For example 0.999999995 days rounds to 86400000 ms, so it decodes as day 1 at 00:00:00.000.
    ms = std::llround(std::fabs(value - whole) * MsPerDay);
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        days += value < 0 ? -1 : 1;
    }
}

}  // namespace

bool IsLeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) noexcept {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 for a bad month lets TryEncodeDate reject it through its day check.
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year));
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) noexcept {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
    // 1899-12-30 encodes as 0 and 1900-01-01 as 2.
    date = static_cast<TDateTime>(CivilDays(year, month, day) - DaysTo18991230);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
    return date;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time) noexcept {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    // 12:00:00.000 is 43200000 of 86400000 ms, giving 0.5.
    time = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / MsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, time))
        throw EConvertError("Invalid argument to time encode");
    return time;
}

DateParts DecodeDate(TDateTime value) noexcept {
    std::int64_t days = 0, ms = 0;
    Split(value, days, ms);
    return CivilFromDays(days + DaysTo18991230);
}

TimeParts DecodeTime(TDateTime value) noexcept {
    std::int64_t days = 0, ms = 0;
    Split(value, days, ms);
    auto t = static_cast<int>(ms);
    return {t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000};
}

// Returns 1 for Sunday through 7 for Saturday; day 0 gives (0 + 7 + 6) % 7 + 1 = 7, and the added
// 7 corrects C++'s negative remainders.
int DayOfWeek(TDateTime value) noexcept {
    std::int64_t days = 0, ms = 0;
    Split(value, days, ms);
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

// Truncates toward zero after the millisecond rounding, so -1.25 gives -1.
std::int32_t DateToDays(TDateTime value) noexcept {
    std::int64_t days = 0, ms = 0;
    Split(value, days, ms);
    return static_cast<std::int32_t>(days);
}

std::int32_t TimeToMilliseconds(TDateTime value) noexcept {
    std::int64_t days = 0, ms = 0;
    Split(value, days, ms);
    return static_cast<std::int32_t>(ms);
}

// Inverse of Split: days -1 with 21600000 ms gives -1.25, since for negative days the time is
// subtracted.
TDateTime DateTimeFromParts(std::int32_t days, std::int32_t milliseconds) noexcept {
    double time = static_cast<double>(milliseconds) / MsPerDay;
    return days < 0 ? days - time : days + time;
}

}  // namespace orrisel::os
