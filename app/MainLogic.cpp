/*
 * Holds the main window's screen-free work: it turns a date into the week page's texts, sums
 * income and outcome from the entry table, runs the start-up password loop and reads and writes
 * the settings file. Sums drives the data module's shared SummaryQuery, so WeekFigures needs
 * SetData to have been called first, or Data() throws std::logic_error. CheckStartupPassword reads
 * PasswordOn and Password from settings_, which LoadSettings fills. SaveSettings writes settings_
 * back together with the window's bounds.
 */
#include "app/MainLogic.h"

#include <stdexcept>
#include <utility>

#include "app/AddFunc.h"
#include "app/InputPass.h"
#include "app/MainData.h"
#include "engine/dataset/DbQuery.h"
#include "platform/os/Calendar.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

namespace orrisel::app {

namespace {
// The caption shared by both message boxes of the password loop.
const std::string NoticeCaption = "\xBE\xCB\xB8\xB2";  // 알림
}  // namespace

TWeekPage WeekPageOf(TDateTime date) {
    const os::DateParts parts = os::DecodeDate(date);
    TWeekPage page;
    page.YearText = os::FormatFloat("####", parts.year);
    page.MonthText = os::FormatFloat("##", parts.month);
    // FormatFloat with "##" gives "3" for March, and one space is put in front to make " 3". "11"
    // is already two wide and is left as it is.
    if (page.MonthText.size() < 2) page.MonthText.insert(0, 2 - page.MonthText.size(), ' ');
    // The filter matches entries of this exact day only, not of the whole week.
    page.Filter = "(Date = " + os::FormatDateTime("YYYY-MM-DD", date) + ")";
    // A month with five Sundays gives 5, so the combo lists "1" to "5".
    page.WeekCount = CountDayOfWeekInMonth(parts.year, parts.month, Sunday);
    // WeekOfMonth counts from 1 and the combo index from 0, so the second Sunday of a month gives
    // index 1.
    page.WeekIndex = WeekOfMonth(Sunday, date) - 1;
    return page;
}

std::optional<std::string> AskPassword(const std::string& caption, const std::string& prompt) {
    std::string text;
    // InputPassword returns false on Cancel, and the text is returned only when it returns true.
    if (!InputPassword(caption, prompt, text)) return std::nullopt;
    return text;
}

TMainFormLogic::TMainFormLogic(TStartDirectories directories) : directories_(std::move(directories)) {}

TMainDataModule& TMainFormLogic::Data() const {
    // Every database method passes through here, so calling one before SetData throws instead of
    // dereferencing null.
    if (!data_) throw std::logic_error("The main window has no data module");
    return *data_;
}

std::pair<Currency, Currency> TMainFormLogic::Sums(const std::string& condition, TDateTime date) const {
    // The module has one SummaryQuery. Each call closes it and rebuilds its SQL, so the two calls
    // in WeekFigures run one after the other, and each pair is read before the next call reopens
    // the query.
    engine::TDbQuery& query = *Data().SummaryQuery;
    query.Close();
    // The database is set on every call, so the query always reads the data directory held by this
    // object.
    query.SetDatabaseName(directories_.DataDir);
    query.SQL().Clear();
    query.SQL().Add("Select Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary");
    query.SQL().Add("From MainDB T");
    // `condition` must name the :CDate parameter that the next line binds.
    query.SQL().Add(condition);
    query.ParamByName("CDate").SetAsDate(date);
    query.Open();
    // A sum over no rows is null, which reads as 0.
    return {query.FieldByName("InSummary").AsCurrency(), query.FieldByName("OutSummary").AsCurrency()};
}

TWeekFigures TMainFormLogic::WeekFigures(TDateTime sunday) const {
    TWeekFigures figures;
    // Income and outcome of the entries dated on the Sunday itself.
    std::tie(figures.Income, figures.Outcome) = Sums("Where 'Date' = :CDate", sunday);
    const auto [before, spentBefore] = Sums("Where 'Date' < :CDate", sunday);
    // With 500 in and 200 out before the Sunday, Carried is 300.
    figures.Carried = before - spentBefore;
    return figures;
}

bool TMainFormLogic::CheckStartupPassword(const TPasswordPrompt& prompt) const {
    // The condition is checked on each turn. With the password off or empty, no prompt appears and
    // the check passes at once.
    while (settings_.PasswordOn && !settings_.Password.empty()) {
        const std::optional<std::string> typed =
            prompt("\xBE\xCF\xC8\xA3\xB4\xC2?",  // 암호는?
                   "\xC1\xA4\xC8\xAE\xC7\xCF\xB0\xD4 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4");  // 정확하게 입력해 주세요
        if (!typed) {
            // 암호입력이 취소었습니다. 프로그램을 종료하겠습니다.
            InfoBox("\xBE\xCF\xC8\xA3\xC0\xD4\xB7\xC2\xC0\xCC \xC3\xEB\xBC\xD2\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9. "
                    "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xBB \xC1\xBE\xB7\xE1\xC7\xCF\xB0\xDA\xBD\xC0\xB4\xCF\xB4\xD9.",
                    NoticeCaption);
            // After a cancel the message is shown first, then false is returned.
            return false;
        }
        // This is an exact string comparison. A wrong entry shows a message and the loop asks
        // again, with no limit on tries.
        if (*typed == settings_.Password) return true;
        // 암호가 틀렸습니다. 다시 입력해 주시기 바랍니다.
        InfoBox("\xBE\xCF\xC8\xA3\xB0\xA1 \xC6\xB2\xB7\xC8\xBD\xC0\xB4\xCF\xB4\xD9. "
                "\xB4\xD9\xBD\xC3 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBD\xC3\xB1\xE2 \xB9\xD9\xB6\xF8\xB4\xCF\xB4\xD9.",
                NoticeCaption);
    }
    // Reached only when the password is off or empty.
    return true;
}

void TMainFormLogic::LoadSettings(const TWindowBounds& current) {
    // Replaces all of settings_, including anything changed through Settings() before this call.
    settings_ = app::LoadSettings(ConfigFileName(directories_.ProgramDir), current, directories_.ProgramDir);
}

void TMainFormLogic::SaveSettings(const TWindowBounds& bounds) {
    // The bounds go into settings_ first, so the held settings and the written file agree.
    settings_.Bounds = bounds;
    app::SaveSettings(ConfigFileName(directories_.ProgramDir), settings_);
}

}  // namespace orrisel::app
