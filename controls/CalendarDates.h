#pragma once
// Calendar arithmetic on date-time values (days since 1899-12-30): the
// month calendar's share, kept here until the platform's date routines are
// in place.
#include "platform/os/Money.h"

namespace orrisel::controls {

struct TDateParts {
    int Year, Month, Day;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateParts DecodeDate(TDateTime date);
// Throws orrisel::Exception "Invalid argument to date encode" for a day
// that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// 0 for Sunday to 6 for Saturday.
int WeekdayOf(TDateTime date);
TDateTime TodayDate();

}  // namespace orrisel::controls
