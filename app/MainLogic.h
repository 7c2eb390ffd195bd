#pragma once
// What the main window knows and decides without a screen: the start-up
// values it holds for the life of the process (directories, settings,
// selected date, first-show and calendar-update flags), the week page as it
// shows one Sunday, the week's figures from the entry table, the start-up
// password loop and the settings file. TMainForm (Main.h) shows the results
// in its controls.
#include <functional>
#include <optional>
#include <string>

#include "app/Settings.h"
#include "app/StartDirectories.h"
#include "platform/os/Money.h"

namespace orrisel::app {

class TMainDataModule;

// The week page's texts for the week of one Sunday.
struct TWeekPage {
    std::string YearText;   // "2024"
    std::string MonthText;  // " 3": the month right-aligned in two places
    std::string Filter;     // "(Date = 2024-03-10)": the entries of that Sunday
    int WeekCount = 0;      // Sundays of the month: the combo lists "1".."WeekCount"
    int WeekIndex = 0;      // the combo's index: the week of the month - 1
};

TWeekPage WeekPageOf(TDateTime date);

// The week's six figures: income and outcome of the Sunday, and the balance
// of every entry before it.
struct TWeekFigures {
    Currency Income, Outcome, Carried;
    Currency AllIncome() const { return Carried + Income; }
    Currency Balance() const { return Carried + Income - Outcome; }
    friend bool operator==(const TWeekFigures&, const TWeekFigures&) = default;
};

// Asks for a text; nothing on Cancel.
using TPasswordPrompt = std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)>;

// The prompt of InputPassword.
std::optional<std::string> AskPassword(const std::string& caption, const std::string& prompt);

class TMainFormLogic {
public:
    explicit TMainFormLogic(TStartDirectories directories);

    const TStartDirectories& Directories() const { return directories_; }
    // The data module, joined after it is made (the window comes first);
    // Data() throws until then.
    void SetData(TMainDataModule* data) { data_ = data; }
    bool HasData() const { return data_ != nullptr; }
    TMainDataModule& Data() const;
    TSettings& Settings() { return settings_; }
    const TSettings& Settings() const { return settings_; }

    // The date of the week, month or year last shown.
    TDateTime SelectedDate = 0;
    // Set once the first show has finished; views refresh only from then on.
    bool FirstShown = false;
    // Set while the code itself moves the week calendar.
    bool CalendarUpdate = false;

    // The sums of SummaryQuery over the entry table; a sum over no rows is 0.
    TWeekFigures WeekFigures(TDateTime sunday) const;

    // While the password is switched on and not empty: asks until it matches
    // (true) or is cancelled (false, after telling the user the program ends).
    bool CheckStartupPassword(const TPasswordPrompt& prompt = AskPassword) const;

    // Config.Ini of the program directory; missing values take the defaults
    // (`current` for the window's bounds).
    void LoadSettings(const TWindowBounds& current);
    // Writes the settings with the window's bounds.
    void SaveSettings(const TWindowBounds& bounds);

private:
    // Income and outcome sums of the entries whose date passes `condition`.
    std::pair<Currency, Currency> Sums(const std::string& condition, TDateTime date) const;

    TStartDirectories directories_;
    TMainDataModule* data_ = nullptr;
    TSettings settings_;
};

}  // namespace orrisel::app
