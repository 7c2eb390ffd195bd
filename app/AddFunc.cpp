#include "app/AddFunc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>

#include "controls/FxUtils.h"
#include "platform/os/Calendar.h"
#include "platform/os/ConvertError.h"
#include "platform/ui/Application.h"

namespace orrisel::app {

namespace {

// The date of `days` whole days since 1899-12-30 at the time of day of `date`.
TDateTime AtTimeOf(TDateTime date, std::int32_t days) {
    return os::DateTimeFromParts(days, os::TimeToMilliseconds(date));
}

}  // namespace

TDateTime NthDayOfWeekInMonth(int year, int month, int dayOfWeek, int n) {
    int found = 0;
    for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        TDateTime date = os::EncodeDate(year, month, day);
        if (os::DayOfWeek(date) == dayOfWeek && ++found == n) return date;
    }
    return -1.0;
}

int CountDayOfWeekInMonth(int year, int month, int dayOfWeek) {
    int count = 0;
    for (int day = 1; day <= DaysInMonth(year, month); ++day)
        if (os::DayOfWeek(os::EncodeDate(year, month, day)) == dayOfWeek) ++count;
    return count;
}

int DaysInMonth(int year, int month) { return os::DaysInMonth(year, month); }

TDateTime FirstDateOfMonth(int year, int month) { return os::EncodeDate(year, month, 1); }

TDateTime LastDateOfMonth(int year, int month) { return os::EncodeDate(year, month, DaysInMonth(year, month)); }

bool IsLeapYearOf(int year) { return os::IsLeapYear(year); }

TDateTime NextDayOfWeek(int dayOfWeek, TDateTime date) {
    // Always forward to the coming weekday (0..6 days), whichever weekday is asked.
    int ahead = ((dayOfWeek - os::DayOfWeek(date)) % 7 + 7) % 7;
    return AtTimeOf(date, os::DateToDays(date) + ahead);
}

int WeekOfMonth(int dayOfWeek, TDateTime date) {
    return (os::DecodeDate(NextDayOfWeek(dayOfWeek, date)).day - 1) / 7 + 1;
}

void ShowInfo(const std::string& text, const std::string& caption) {
    ui::Application().MessageBox(text, caption, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void InfoBox(const std::string& text, const std::string& caption) { ShowInfo(text, caption); }

int AskYesNo(const std::string& text, const std::string& caption) {
    return ui::Application().MessageBox(text, caption, ui::MB_YESNO | ui::MB_ICONINFORMATION);
}

TDateTime StartOfMonthOf(TDateTime date) {
    os::DateParts parts = os::DecodeDate(date);
    return AtTimeOf(date, os::DateToDays(os::EncodeDate(parts.year, parts.month, 1)));
}

TDateTime StartOfPrevMonth(TDateTime date) { return StartOfMonthOf(AddMonths(date, -1)); }

TDateTime StartOfNextMonth(TDateTime date) { return StartOfMonthOf(AddMonths(date, 1)); }

TDateTime IncDateParts(TDateTime date, int days, int months, int years) {
    os::DateParts parts = os::DecodeDate(date);
    // Summed in 64 bits so that no count of months or years can overflow;
    // anything outside the calendar is refused by EncodeDate.
    long long year = static_cast<long long>(parts.year) + years + months / 12;
    long long month = static_cast<long long>(parts.month) + months % 12;
    if (month < 1) { month += 12; --year; }
    if (month > 12) { month -= 12; ++year; }
    if (year < 1 || year > 9999) throw os::EConvertError("Invalid argument to date encode");
    int y = static_cast<int>(year), m = static_cast<int>(month);
    int day = std::min(parts.day, DaysInMonth(y, m));
    return AtTimeOf(date, os::DateToDays(os::EncodeDate(y, m, day)) + days);
}

TDateTime AddMonths(TDateTime date, int months) { return IncDateParts(date, 0, months, 0); }

TDateTime AddYears(TDateTime date, int years) { return IncDateParts(date, 0, 0, years); }

int YearOfDate(TDateTime date) { return os::DecodeDate(date).year; }

int MonthOfDate(TDateTime date) { return os::DecodeDate(date).month; }

// The money text of the ledger's windows and reports is the currency
// label's text: one pattern, one width, one rounding of the exact value.
std::string FormatMoney(Currency value) { return controls::CurrencyToWonText(value); }

void CenterForm(QWidget& form) {
    if (ui::Application().MainForm() != &form) controls::CenterOnMainForm(&form);
}

namespace {

// Notes a quit on its way to the application and lets it pass.
class QuitWatch : public QObject {
public:
    bool quit = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit) quit = true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool PumpMessages() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    QuitWatch watch;
    application->installEventFilter(&watch);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    application->removeEventFilter(&watch);
    return watch.quit;
}

}  // namespace orrisel::app
