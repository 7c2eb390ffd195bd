// The main window's budget and memo commands.
#include "app/AddFunc.h"
#include "app/Editor.h"
#include "app/Main.h"
#include "app/Yesan.h"
#include "platform/os/DateText.h"

namespace orrisel::app {

void TMainForm::RegisterMemoCommands() {
    UiSpeedButton11->OnClick = [this](QObject*) { ShowYesanForSelectedYear(*this); };
    SetIconCommand(grYear, 1, [this] { ShowYesanForSelectedYear(*this); });  // 예산
    WeekMemoButton->OnClick = [this](QObject*) { ShowMemo(mmWeek); };
    MonthMemoButton->OnClick = [this](QObject*) { ShowMemo(mmMonth); };
    YearMemoButton->OnClick = [this](QObject*) { ShowMemo(mmYear); };
}

void TMainForm::ShowMemo(int mode) {
    const TDateTime date = logic_.SelectedDate;
    switch (mode) {
        // A week is named by its Sunday, whichever page chose the date.
        case mmWeek: ShowEditor(Data(), mode, os::FormatDateTime("YYYY-MM-DD", NextDayOfWeek(Sunday, date))); break;
        case mmMonth: ShowEditor(Data(), mode, os::FormatDateTime("YYYY-MM", date)); break;
        default: ShowEditor(Data(), mode, os::FormatDateTime("YYYY", date)); break;
    }
}

}  // namespace orrisel::app
