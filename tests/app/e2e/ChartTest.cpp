// The month and the year chart on a seeded ledger: their points against
// sums the test makes itself from the entries it seeded, the clipboard copy
// and its message, the 3-D switch, and a picture of each window.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Ledger.h"
#include "Modal.h"
#include "app/AddFunc.h"
#include "app/ChartMonth2.h"
#include "app/ChartYear.h"
#include "controls/Shots.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Chart.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

using Points = std::vector<std::pair<std::string, double>>;

// Entries in March 2024 only: four of its five Sundays and a weekday.
std::vector<Entry> Ledger() {
    const std::string item = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";  // 주일헌금
    return {
        {Day(2024, 3, 3), Income, item, 150000},  {Day(2024, 3, 3), Outcome, item, 0, 20000},
        {Day(2024, 3, 10), Income, item, 160000}, {Day(2024, 3, 10), Income, item, 300000},
        {Day(2024, 3, 13), Income, item, 7777},   // a Wednesday: no Sunday's point
        {Day(2024, 3, 24), Outcome, item, 0, 45000}, {Day(2024, 3, 31), Income, item, 1000, 99999},
    };
}

struct Seen {
    std::string caption, title, bottom;
    Points income, outcome;
};

class ChartTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (const Entry& entry : ledger_) SeedEntry(entry);
        StartLedger();
    }

    // The sums of the entries of each range, income and outcome apart.
    Points Sums(const std::vector<std::pair<std::string, TDateRange>>& periods, bool income) const {
        Points points;
        for (const auto& [label, range] : periods) {
            std::int64_t sum = 0;
            for (const Entry& e : ledger_)
                if (e.date >= range.First && e.date <= range.Last) sum += income ? e.income : e.outcome;
            points.push_back({label, static_cast<double>(sum)});
        }
        return points;
    }

    // The group's first icon clicked; `act` runs in the chart window, which
    // is then closed with its OK button.
    template <class Window>
    Seen Chart(int group, const std::function<void(Window&)>& act = {}) {
        TMainForm& form = Form();
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {},
                          form.OutLookBar->Group(group).ButtonRect.ToQRect().center());
        EXPECT_EQ(form.Notebook1->currentIndex(), group);
        form.OutLookBar->repaint();
        Seen seen;
        OnModal<Window>([&](Window& window) {
            seen.caption = ui::FromQString(window.windowTitle());
            seen.title = window.DBChart1->Title.at(0);
            seen.bottom = window.DBChart1->BottomAxisTitle;
            for (auto [index, points] : {std::pair{0, &seen.income}, std::pair{1, &seen.outcome}})
                for (const auto& [label, value] : window.DBChart1->DrawnPoints(index)) points->push_back({label, value});
            if (act) act(window);
            QTest::mouseClick(window.OKButton, Qt::LeftButton);
        });
        // Runs in the message pump under the waiting panel.
        bool enabledWhileSumming = true;
        QTimer::singleShot(0, &form, [&] { enabledWhileSumming = form.isEnabled(); });
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {},
                          form.OutLookBar->Group(group).Item(0).FrameRect.ToQRect().center());
        EXPECT_FALSE(enabledWhileSumming) << "the main window took commands while the points were summed";
        EXPECT_TRUE(form.isEnabled());
        return seen;
    }

    std::vector<Entry> ledger_ = Ledger();
};

std::vector<std::pair<std::string, TDateRange>> Sundays(int year, int month) {
    std::vector<std::pair<std::string, TDateRange>> days;
    for (int n = 1; n <= CountDayOfWeekInMonth(year, month, Sunday); ++n) {
        const TDateTime day = NthDayOfWeekInMonth(year, month, Sunday, n);
        days.push_back({std::to_string(n), {day, day}});
    }
    return days;
}

TEST_F(ChartTest, MonthChartHasAPointPerSundayWithItsSums) {
    // The clock's week is March 2024's second: five Sundays.
    const Seen march = Chart<TChartMonth2Form>(grMonth, [](TChartMonth2Form& window) {
        EXPECT_TRUE(controls::testing::SaveShot(window, "chart_month"));
    });
    EXPECT_EQ(march.caption, "\xC0\xCC\xB4\xDE\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2");  // 이달의 수입지출
    // 이달의 수입지출통계 - 2024년 3월
    EXPECT_EQ(march.title, "\xC0\xCC\xB4\xDE\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC5\xEB\xB0\xE8 - 2024\xB3\xE2 3\xBF\xF9");
    EXPECT_EQ(march.bottom, "\xC1\xD6");  // 주
    EXPECT_EQ(march.income, Sums(Sundays(2024, 3), true));
    EXPECT_EQ(march.outcome, Sums(Sundays(2024, 3), false));
    ASSERT_EQ(march.income.size(), 5u);
    EXPECT_EQ(march.income[1].second, 460000.0);

    // February: four Sundays, no entries, two flat lines; the table starts empty again.
    Form().PMonth2Button->Click();
    const Seen february = Chart<TChartMonth2Form>(grMonth);
    EXPECT_EQ(february.income, (Points{{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}}));
    EXPECT_EQ(february.outcome, february.income);
}

TEST_F(ChartTest, YearChartHasTwelveMonthsAfterAMonthChart) {
    const Seen month = Chart<TChartMonth2Form>(grMonth);
    ASSERT_EQ(month.income.size(), 5u);

    bool turned3D = false;
    const Seen year = Chart<TChartYearForm>(grYear, [&turned3D](TChartYearForm& window) {
        window.CheckBox1->click();
        turned3D = window.DBChart1->View3D();
        window.CheckBox1->click();
        EXPECT_FALSE(window.DBChart1->View3D());
        EXPECT_TRUE(controls::testing::SaveShot(window, "chart_year"));
    });
    EXPECT_TRUE(turned3D);
    EXPECT_EQ(year.caption, "\xBF\xC3\xC7\xD8\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2");  // 올해의 수입지출
    // 올해의 수입지출통계 - 2024년
    EXPECT_EQ(year.title, "\xBF\xC3\xC7\xD8\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC5\xEB\xB0\xE8 - 2024\xB3\xE2");
    EXPECT_EQ(year.bottom, "\xBF\xF9");  // 월
    std::vector<std::pair<std::string, TDateRange>> months;
    for (int m = 1; m <= 12; ++m) months.push_back({std::to_string(m), MonthRange(2024, m)});
    EXPECT_EQ(year.income, Sums(months, true));
    EXPECT_EQ(year.outcome, Sums(months, false));
    ASSERT_EQ(year.income.size(), 12u);
    int zeros = 0;
    for (const auto& [label, value] : year.income) zeros += value == 0;
    EXPECT_EQ(zeros, 11);
}

TEST_F(ChartTest, ClipboardGetsThePictureAndTheUserIsTold) {
    QGuiApplication::clipboard()->clear();
    Chart<TChartYearForm>(grYear, [](TChartYearForm& window) { QTest::mouseClick(window.UiSpeedButton2, Qt::LeftButton); });
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    ASSERT_FALSE(services_.Messages().asked.empty());
    const ui::testing::AskedMessage& told = services_.Messages().asked.back();
    EXPECT_EQ(os::Cp949ToUtf8(told.text),
              "그래프가 클립보드로 복사가 되었습니다. 아래한글과 같은 워드에서 붙여넣기를 선택하시면, "
              "그래프를 삽입할 수 있습니다.");
    EXPECT_EQ(os::Cp949ToUtf8(told.caption), "알림");
}

TEST_F(ChartTest, WhileThePointsAreSummedTheMainWindowTakesNoCommand) {
    TMainForm& form = Form();
    OpenGroup(grMonth);
    bool ran = false, closedMeanwhile = false;
    // Runs in the message pump under the waiting panel: a click on the week
    // group and the window's close, as a user might try them.
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {},
                          form.OutLookBar->Group(grWeek).ButtonRect.ToQRect().center());
        form.close();
        closedMeanwhile = !form.isVisible();
    });
    OnModal<TChartMonth2Form>([](TChartMonth2Form& window) { QTest::mouseClick(window.OKButton, Qt::LeftButton); });
    ClickIcon(0);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Notebook1->currentIndex(), grMonth);
    EXPECT_TRUE(form.Data().MainTable->Active());
    // Afterwards it takes them again.
    OpenGroup(grWeek);
}

TEST_F(ChartTest, PrintingGoesThroughThePrinterSetUpOfTheReports) {
    const std::string pdf = DataDir() + "chart.pdf";
    services_.Dialogs().printAnswers = {std::nullopt, pdf};
    bool cancelledWroteNothing = false;
    Chart<TChartYearForm>(grYear, [&](TChartYearForm& window) {
        QTest::mouseClick(window.UiSpeedButton1, Qt::LeftButton);
        cancelledWroteNothing = !std::filesystem::exists(pdf) && services_.Messages().asked.empty();
        QTest::mouseClick(window.UiSpeedButton1, Qt::LeftButton);
    });
    EXPECT_TRUE(cancelledWroteNothing);
    ASSERT_EQ(services_.Dialogs().printDialogs.size(), 2u);
    EXPECT_EQ(os::Cp949ToUtf8(services_.Dialogs().printDialogs[0].docName), "올해의 수입지출");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(os::Cp949ToUtf8(services_.Messages().asked[0].text), "PDF 파일로 저장하였습니다: " + pdf);
    EXPECT_EQ(os::Cp949ToUtf8(services_.Messages().asked[0].caption), "알림");
}

}  // namespace
}  // namespace orrisel::app::e2e
