/*
 * Converts between date-time values and calendar dates through std::chrono days, shifting by the
 * offset between the two day counts; decoding drops the fraction of a day and encoding always
 * gives midnight.
 */
#include "controls/CalendarDates.h"

#include <chrono>
#include <cmath>

#include "platform/os/Exception.h"

namespace orrisel::controls {
namespace {

// Day 0 of date-time values, counted from 1970-01-01.
constexpr long long EpochOffset = 25569;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month must be 1 to 12; EncodeDate checks that before calling here.
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

TDateParts DecodeDate(TDateTime date) {
    // Floor, not truncation, so a negative value such as -0.25 falls on day -1, the day before day
    // 0.
    std::chrono::sys_days day{std::chrono::days{static_cast<long long>(std::floor(date)) - EpochOffset}};
    std::chrono::year_month_day ymd{day};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw Exception("Invalid argument to date encode");
    std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                    std::chrono::day{unsigned(day)}};
    return static_cast<TDateTime>(std::chrono::sys_days{ymd}.time_since_epoch().count() + EpochOffset);
}

int WeekdayOf(TDateTime date) {
    std::chrono::sys_days day{std::chrono::days{static_cast<long long>(std::floor(date)) - EpochOffset}};
    // Example: 25569.0 is 1970-01-01, a Thursday, giving 4.
    return static_cast<int>(std::chrono::weekday{day}.c_encoding());
}

TDateTime TodayDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r counts years from 1900 and months from 0, hence the adjustments.
    localtime_r(&now, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace orrisel::controls
