// The month and the year chart of the main window.
#include <QLabel>

#include "app/AddFunc.h"
#include "app/ChartMonth2.h"
#include "app/ChartYear.h"
#include "app/Main.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

// The icons this area serves.
constexpr int MonthChartIcon = 0;  // 월간결산: 4주간통계
constexpr int YearChartIcon = 0;   // 년간결산: 년간통계

// "통계중입니다. 잠시만 기다려 주세요." centred on the main window while it
// takes no command: disabled, it takes no input, and its close is refused
// (closing would close the tables under the sums). All is put back when it
// goes.
class TWaitingPanel : public QObject {
public:
    explicit TWaitingPanel(QWidget& main) : main_(main), panel_(new QLabel(&main)) {
        panel_->setFont(main.font());
        panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel_->setAlignment(Qt::AlignCenter);
        panel_->setAutoFillBackground(true);
        // The disabled window would grey the text out.
        panel_->setStyleSheet(QStringLiteral("color: black"));
        panel_->setText(ui::ToQString("\xC5\xEB\xB0\xE8\xC1\xDF\xC0\xD4\xB4\xCF\xB4\xD9. \xC0\xE1\xBD\xC3\xB8\xB8 "
                                      "\xB1\xE2\xB4\xD9\xB7\xC1 \xC1\xD6\xBC\xBC\xBF\xE4."));
        panel_->setGeometry((main.width() - 250) / 2, (main.height() - 30) / 2, 250, 30);
        panel_->show();
        panel_->raise();
        main_.setEnabled(false);
        main_.installEventFilter(this);
    }
    ~TWaitingPanel() override {
        main_.removeEventFilter(this);
        delete panel_;
        main_.setEnabled(true);
    }
    TWaitingPanel(const TWaitingPanel&) = delete;
    TWaitingPanel& operator=(const TWaitingPanel&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &main_ || event->type() != QEvent::Close) return false;
        event->ignore();
        return true;
    }

private:
    QWidget& main_;
    QLabel* panel_;
};

// The statistics road: the points summed under the waiting panel, then the
// chart shown modally; the point table goes with `stats` whatever happens.
void ShowChart(QWidget& main, const TStartDirectories& directories, TChartForm& window, const std::string& labelField,
               const std::vector<TChartPeriod>& periods, const std::string& title) {
    TChartStats stats(directories.ProgramDir, directories.DataDir, labelField);
    {
        const TWaitingPanel waiting(main);
        // A quit asked for meanwhile ends the program: no chart then.
        if (PumpMessages()) return;
        stats.Prepare();
        for (const TChartPeriod& period : periods) stats.AddPoint(period);
        window.ShowPoints(stats.MemTable, labelField, title);
    }
    CenterForm(window);
    window.exec();
}

}  // namespace

void TMainForm::RegisterChartCommands() {
    SetIconCommand(grMonth, MonthChartIcon, [this] { ShowChartMonth2Form(); });
    SetIconCommand(grYear, YearChartIcon, [this] { ShowChartYearForm(); });
}

void TMainForm::ShowChartMonth2Form() {
    // The month the month page shows: the week page's when the group was
    // opened, and where the user moved it since.
    const int year = Calendar2->Year(), month = Calendar2->Month();
    const TWeekPage page = WeekPageOf(Calendar2->CalendarDate());
    TChartMonth2Form window(this);
    ShowChart(*this, logic_.Directories(), window, TChartMonth2Form::LabelField,
              TChartMonth2Form::Periods(year, month, page.WeekCount),
              TChartMonth2Form::Title(page.YearText, page.MonthText));
}

void TMainForm::ShowChartYearForm() {
    const int year = YearShown();
    TChartYearForm window(this);
    ShowChart(*this, logic_.Directories(), window, TChartYearForm::LabelField, TChartYearForm::Periods(year),
              TChartYearForm::Title(std::to_string(year)));
}

}  // namespace orrisel::app
