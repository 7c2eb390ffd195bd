// The week page on a ledger with entries over several weeks: the six
// figures against sums the test makes itself, moving between weeks with the
// page's controls, editing in the grid, and how the page looks.
#include "Ledger.h"
#include "controls/Shots.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

// CP949 item names.
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";                  // 십일조
const std::string Sunday = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";         // 주일헌금
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";         // 감사헌금
const std::string Mission = "\xBC\xB1\xB1\xB3\xBA\xF1";                // 선교비
const std::string Snacks = "\xB0\xA3\xBD\xC4\xBA\xF1";                 // 간식비
const std::string Power = "\xC0\xFC\xB1\xE2\xBF\xE4\xB1\xDD";          // 전기요금
const std::string Repair = "\xBC\xF6\xB8\xAE\xBA\xF1";                 // 수리비
const std::string Building = "\xB0\xC7\xC3\xE0\xC7\xE5\xB1\xDD";       // 건축헌금

std::vector<Entry> Ledger() {
    return {
        {Day(2024, 1, 28), Income, Building, 1000000, 0, 12},
        {Day(2024, 2, 18), Income, Tithe, 500000, 0, 4},
        {Day(2024, 2, 18), Outcome, Power, 0, 80000},
        {Day(2024, 2, 25), Income, Sunday, 120000, 0, 31},
        {Day(2024, 3, 3), Income, Thanks, 300000, 0, 2},
        {Day(2024, 3, 3), Outcome, Mission, 0, 150000},
        {Day(2024, 3, 10), Income, Sunday, 210000, 0, 35, "\xB5\xD1\xC2\xB0\xC1\xD6"},  // 둘째주
        {Day(2024, 3, 10), Income, Tithe, 1234567, 0, 9},
        {Day(2024, 3, 10), Outcome, Snacks, 0, 45500, 1, "\xBE\xC6\xB5\xBF\xBA\xCE"},  // 아동부
        {Day(2024, 3, 24), Outcome, Repair, 0, 99999},
        {Day(2024, 4, 7), Income, Sunday, 10000, 0, 28},
    };
}

// The week's figures as the treasurer would add them up.
TWeekFigures Expected(const std::vector<Entry>& ledger, TDateTime sunday) {
    TWeekFigures figures;
    for (const Entry& entry : ledger) {
        if (entry.date == sunday) {
            figures.Income += Won(entry.income);
            figures.Outcome += Won(entry.outcome);
        } else if (entry.date < sunday) {
            figures.Carried += Won(entry.income) - Won(entry.outcome);
        }
    }
    return figures;
}

class WeekPageTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (const Entry& entry : ledger_) SeedEntry(entry);
    }

    // The labels of both inner pages, and the rows of the grid.
    void ExpectWeek(TDateTime sunday) {
        SCOPED_TRACE(os::DecodeDate(sunday).month * 100 + os::DecodeDate(sunday).day);
        TMainForm& form = Form();
        ASSERT_EQ(form.Calendar1->CalendarDate(), sunday);
        const TWeekFigures want = Expected(ledger_, sunday);
        EXPECT_EQ(form.PrevMoneyEdit->Value(), want.Carried);
        EXPECT_EQ(form.WIncomeEdit->Value(), want.Income);
        EXPECT_EQ(form.WOutcomeEdit->Value(), want.Outcome);
        EXPECT_EQ(form.AllIncomeEdit->Value(), want.Carried + want.Income);
        EXPECT_EQ(form.AllOutcomeEdit->Value(), want.Outcome);
        EXPECT_EQ(form.SummaryEdit->Value(), want.Carried + want.Income - want.Outcome);
        int rows = 0;
        for (const Entry& entry : ledger_) rows += entry.date == sunday;
        EXPECT_EQ(form.Data().MainTable->RecordCount(), rows);
        const os::DateParts parts = os::DecodeDate(sunday);
        EXPECT_EQ(form.ComboBox1->currentIndex(), (parts.day - 1) / 7);
    }

    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    std::vector<Entry> ledger_ = Ledger();
};

TEST_F(WeekPageTest, TheSixFiguresAreTheWeeksSumsAndTheCarriedBalance) {
    TMainForm& form = StartLedger();
    ExpectWeek(Day(2024, 3, 10));
    // What the user reads: the amount after the won sign, right-aligned.
    EXPECT_EQ(form.WIncomeEdit->text().trimmed(), QString::fromUtf8("\u20A91,444,567"));
    EXPECT_TRUE(form.WIncomeEdit->alignment() & Qt::AlignRight);

    // A week without entries: nothing in or out, everything carried.
    form.Calendar1->SetCalendarDate(Day(2024, 3, 17));
    ExpectWeek(Day(2024, 3, 17));
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(0));
    EXPECT_EQ(form.AllIncomeEdit->Value(), form.PrevMoneyEdit->Value());
    EXPECT_EQ(form.AllIncomeEdit->Value(), Won(1000000 + 500000 - 80000 + 120000 + 300000 - 150000 + 1444567 - 45500));

    Click(form.YearSum1Button);
    EXPECT_EQ(form.Notebook2->currentIndex(), 1);
    Click(form.WeekSum1Button);
    EXPECT_EQ(form.Notebook2->currentIndex(), 0);
}

TEST_F(WeekPageTest, MonthButtonsComboAndCalendarMoveTheWeek) {
    TMainForm& form = StartLedger();
    // The previous month lands on its first Sunday, not on its 1st.
    Click(form.PMonth1Button);
    ExpectWeek(Day(2024, 2, 4));
    EXPECT_EQ(form.Month1Label->Caption(), " 2");
    EXPECT_EQ(form.ComboBox1->count(), 4);
    Click(form.PMonth1Button);
    ExpectWeek(Day(2024, 1, 7));
    Click(form.NMonth1Button);
    Click(form.NMonth1Button);
    ExpectWeek(Day(2024, 3, 3));
    EXPECT_EQ(form.ComboBox1->count(), 5);

    // The combo picks the N-th Sunday of the shown month.
    form.ComboBox1->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    ExpectWeek(Day(2024, 3, 24));

    // A click on a weekday of the calendar shows that day's week.
    const ui::TRect cell = form.Calendar1->DayCell(13, form.Calendar1->width(), form.Calendar1->height());
    QTest::mouseClick(form.Calendar1, Qt::LeftButton, {}, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    ExpectWeek(Day(2024, 3, 17));

    // Another group's page and back: the week shown last comes back.
    const auto openGroup = [&](int group) {
        const ui::TRect button = form.OutLookBar->Group(group).ButtonRect;
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {}, button.ToQRect().center());
    };
    openGroup(grMonth);
    EXPECT_EQ(form.Notebook1->currentIndex(), grMonth);
    openGroup(grWeek);
    EXPECT_EQ(form.Notebook1->currentIndex(), grWeek);
    ExpectWeek(Day(2024, 3, 17));

    Click(form.NMonth1Button);
    ExpectWeek(Day(2024, 4, 7));
    EXPECT_EQ(form.Year1Label->Caption(), "2024");
    Click(form.ThisWeekButton);
    ExpectWeek(Day(2024, 3, 10));
}

TEST_F(WeekPageTest, EscOnAnEditedRowKeepsTheEntrysDetailLines) {
    const int entry = SeedEntry({Day(2024, 3, 10), Income, Thanks, 90000, 0, 3});
    ledger_.push_back({Day(2024, 3, 10), Income, Thanks, 90000, 0, 3});
    for (const char* name : {"\xB1\xE8\xC3\xB6\xBC\xF6", "\xC0\xCC\xBF\xB5\xC8\xF1", "\xB9\xDA\xB9\xCE\xBC\xF6"})
        SeedDetail(entry, name, 30000);  // 김철수, 이영희, 박민수

    TMainForm& form = StartLedger();
    ExpectWeek(Day(2024, 3, 10));
    engine::TDbTable& entries = *form.Data().MainTable;
    entries.Last();
    ASSERT_EQ(entries.FieldByName("RecNo").AsInteger(), entry);
    ASSERT_EQ(form.Data().DetailTable->RecordCount(), 3);

    // Type over the item, take it into the row, then Esc: the edit is cancelled.
    form.MainGrid->setFocus();
    form.MainGrid->SetSelectedIndex(0);
    QTest::keyClicks(form.MainGrid, QStringLiteral("X"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(entries.State(), data::dsEdit);
    QTest::keyClick(form.MainGrid, Qt::Key_Escape);
    EXPECT_EQ(entries.State(), data::dsBrowse);
    EXPECT_EQ(entries.FieldByName("Item").AsString(), Thanks);
    EXPECT_EQ(form.Data().DetailTable->RecordCount(), 3);
    ExpectWeek(Day(2024, 3, 10));
    CloseLedger();

    // And on disk.
    engine::TDbTable details;
    details.SetDatabaseName(DataDir());
    details.SetTableName("Detail.Dat");
    details.Open();
    int lines = 0;
    for (details.First(); !details.Eof(); details.Next()) lines += details.FieldByName("MasterIndex").AsInteger() == entry;
    EXPECT_EQ(lines, 3);
}

TEST_F(WeekPageTest, PictureOfTheWeekPage) {
    // Colours of the settings file: pale green behind income amounts, pale
    // yellow behind outcome amounts, pale blue behind items.
    TSettings settings;
    WriteSettings([&](TSettings& s) {
        s.OutcomeColor = 0xC0FFC0;
        s.IncomeColor = 0xB0FFFF;
        s.ItemColor = 0xFFF0E0;
        settings = s;
    });
    TMainForm& form = StartLedger();
    form.resize(900, 640);
    QApplication::processEvents();
    ASSERT_TRUE(controls::testing::SaveShot(form, "main_week"));

    const QImage grid = form.MainGrid->Picture();
    engine::TDbTable& entries = *form.Data().MainTable;
    const auto cell = [&](int row, const char* field) {
        for (int col = 0; col < form.MainGrid->DataColCount(); ++col)
            if (form.MainGrid->ColumnField(col)->FieldName() == field)
                return form.MainGrid->CellRect(form.MainGrid->IndicatorCols() + col, form.MainGrid->TitleRows() + row);
        return ui::TRect{};
    };
    const auto mostly = [&](const ui::TRect& rect, ui::TColor color) {
        return controls::testing::CountNear(grid, rect, color) > rect.Width() * rect.Height() / 2;
    };
    int row = 0;
    for (entries.First(); !entries.Eof(); entries.Next(), ++row) {
        if (row == 0) continue;  // the current row is drawn selected
        SCOPED_TRACE(row);
        const bool income = entries.FieldByName("Kind").AsString() == Income;
        EXPECT_TRUE(mostly(cell(row, income ? "Income" : "Outcome"), income ? settings.OutcomeColor : settings.IncomeColor));
        EXPECT_TRUE(mostly(cell(row, "Item"), settings.ItemColor));
        // The amount's text ends at the cell's right edge.
        const ui::TRect amount = cell(row, income ? "Income" : "Outcome");
        int rightmostInk = -1;
        for (int x = amount.Left; x < amount.Right; ++x)
            for (int y = amount.Top; y < amount.Bottom; ++y)
                if (qGray(grid.pixel(x, y)) < 100) rightmostInk = x;
        EXPECT_GT(rightmostInk, amount.Right - 12);
    }
    EXPECT_EQ(row, 3);
}

}  // namespace
}  // namespace orrisel::app::e2e
