#pragma once
// The small routines every ledger window shares: week and month arithmetic
// on date-time values (a week is named by its Sunday), the money text, the
// two message boxes, centring a dialog and pumping messages during long work.
#include <string>

#include "platform/os/FileSystem.h"
#include "platform/os/Money.h"

class QWidget;

namespace orrisel::app {

// Day-of-week numbers run 1 = Sunday to 7 = Saturday.
constexpr int Sunday = 1;

// The N-th such weekday of the month counting from the 1st; -1.0 when the
// month has fewer than N of them.
TDateTime NthDayOfWeekInMonth(int year, int month, int dayOfWeek, int n);
int CountDayOfWeekInMonth(int year, int month, int dayOfWeek);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
TDateTime FirstDateOfMonth(int year, int month);
TDateTime LastDateOfMonth(int year, int month);
bool IsLeapYearOf(int year);

// The date itself when it falls on that weekday, else the coming one; the
// time of day is kept. With Sunday: the Sunday that names the date's week.
TDateTime NextDayOfWeek(int dayOfWeek, TDateTime date);
// 1-based week of the month of NextDayOfWeek(dayOfWeek, date), so a date
// late in a month may belong to the next month's first week.
int WeekOfMonth(int dayOfWeek, TDateTime date);

// The information box with an OK button (flags 64).
void ShowInfo(const std::string& text, const std::string& caption);
void InfoBox(const std::string& text, const std::string& caption);
// Yes and No with the information icon (flags 68); the button pressed, 6 for Yes.
int AskYesNo(const std::string& text, const std::string& caption);

using os::DirectoryExists;

// The time of day is kept by each of these.
TDateTime StartOfMonthOf(TDateTime date);
TDateTime StartOfPrevMonth(TDateTime date);
TDateTime StartOfNextMonth(TDateTime date);
// Moves the date by whole years and months, the day clamped to the new
// month's length, then by `days`. EConvertError outside years 1..9999.
TDateTime IncDateParts(TDateTime date, int days, int months, int years);
TDateTime AddMonths(TDateTime date, int months);
TDateTime AddYears(TDateTime date, int years);
int YearOfDate(TDateTime date);
int MonthOfDate(TDateTime date);

// Whole won after the won sign, with thousands separators, right-aligned in
// 13 characters (longer texts are not cut): "   \1,234,567", "-\5".
std::string FormatMoney(Currency value);

// Places the form centred over the main form's bounds; nothing without a
// main form.
void CenterForm(QWidget& form);

// Handles every waiting event. True when the application was asked to quit
// meanwhile: the caller stops its work, and the quit still ends the program.
bool PumpMessages();

}  // namespace orrisel::app
