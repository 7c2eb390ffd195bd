// The month, year, per-item and per-person pages on a seeded ledger, and the
// item breakdown and period windows they open: what the user sees against
// sums the test makes itself from the entries it seeded.
#include <QTimer>
#include <algorithm>
#include <set>
#include <functional>
#include <map>
#include <tuple>

#include "Ledger.h"
#include "app/InItem.h"
#include "app/Months.h"
#include "app/Yesan.h"
#include "controls/FxGradLabel.h"
#include "controls/Shots.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

// Names are kept as raw byte strings, the same form AsString and Caption return, so the tests
// compare them byte for byte; ui::ToQString converts them only where order or readable output
// matters.
const std::string Sunday = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";    // 주일헌금
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";    // 감사헌금
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";             // 십일조
const std::string Building = "\xB0\xC7\xC3\xE0\xC7\xE5\xB1\xDD";  // 건축헌금
const std::string Power = "\xC0\xFC\xB1\xE2\xBF\xE4\xB1\xDD";     // 전기요금
const std::string Snacks = "\xB0\xA3\xBD\xC4\xBA\xF1";            // 간식비
const std::string Mission = "\xBC\xB1\xB1\xB3\xBA\xF1";           // 선교비
const std::string Repair = "\xBC\xF6\xB8\xAE\xBA\xF1";            // 수리비
const std::string Offering = "\xC7\xE5\xB1\xDD";                  // 헌금
const std::string Kim = "\xB1\xE8\xC3\xB6\xBC\xF6";               // 김철수
const std::string Lee = "\xC0\xCC\xBF\xB5\xC8\xF1";               // 이영희
const std::string Park = "\xB9\xDA\xB9\xCE\xBC\xF6";              // 박민수

// One detail line of an entry: the giver's name and an amount in whole won.
struct Line {
    std::string name;
    std::int64_t money;
};

// A master entry together with its detail lines; SetUp seeds the entry first and then attaches
// each line to the number it gets back.
struct Seeded {
    Entry entry;
    std::vector<Line> lines;
};

// Fourteen entries, from December 2023 to June 2024, so the month, year and period views have
// something carried from before, something inside and something after. Detail lines name three
// people: Kim, Lee and Park.
std::vector<Seeded> Ledger() {
    return {
        {{Day(2023, 12, 24), Income, Sunday, 100000, 0, 20}, {{Park, 100000}}},
        {{Day(2023, 12, 31), Outcome, Power, 0, 50000}, {}},
        {{Day(2024, 2, 25), Income, Thanks, 70000, 0, 3}, {{Lee, 70000}}},
        // A Thursday: its week is March's first, its day is February's.
        {{Day(2024, 2, 29), Outcome, Repair, 0, 20000}, {}},
        {{Day(2024, 3, 3), Income, Sunday, 150000, 0, 30}, {}},
        {{Day(2024, 3, 3), Income, Thanks, 50000, 0, 2}, {{Kim, 30000}, {Lee, 20000}}},
        {{Day(2024, 3, 10), Income, Sunday, 160000, 0, 31}, {}},
        {{Day(2024, 3, 10), Income, Tithe, 300000, 0, 2}, {{Park, 200000}, {Kim, 100000}}},
        {{Day(2024, 3, 10), Outcome, Snacks, 0, 45000}, {}},
        // The same item name on the outcome side, given to the same person.
        {{Day(2024, 3, 17), Outcome, Thanks, 0, 1000}, {{Kim, 1000}}},
        {{Day(2024, 3, 31), Outcome, Mission, 0, 99999}, {}},
        {{Day(2024, 4, 7), Income, Sunday, 10000, 0, 25}, {}},
        {{Day(2024, 5, 26), Income, Building, 500000, 0, 4}, {{Park, 500000}}},
        {{Day(2024, 6, 2), Outcome, Power, 0, 60000}, {}},
    };
}

// A summary row as the month or year grid shows it.
struct Row {
    // Both names stay as raw bytes; only PrintTo converts them.
    std::string kind, item;
    Currency income, outcome;
    int count = 0;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of rows field by field.
    friend bool operator==(const Row&, const Row&) = default;
};

// Googletest calls this to print a Row when an expectation fails, so it converts the names to
// readable text and prints the currency's scaled value.
void PrintTo(const Row& row, std::ostream* out) {
    *out << ui::ToQString(row.kind).toStdString() << "/" << ui::ToQString(row.item).toStdString() << " "
         << row.income.scaled << " " << row.outcome.scaled << " #" << row.count;
}

// Korean order: Hangul syllables stand in dictionary order in Unicode.
bool KoreanLess(const std::string& a, const std::string& b) { return ui::ToQString(a) < ui::ToQString(b); }

// Builds the month or year grid the test expects. It sums every seeded entry dated from first to
// last into one row per kind and item. For March 2024 the two Sunday income entries give 150000 +
// 160000 = 310000 with count 30 + 31 = 61.
std::vector<Row> Expected(const std::vector<Seeded>& ledger, TDateTime first, TDateTime last) {
    // The key is converted to QString so that the map's order is Korean order of kind, then item.
    std::map<std::pair<QString, QString>, Row> rows;
    for (const auto& [entry, lines] : ledger) {
        // Both ends are inclusive, so an entry on the last day, such as 31 March, counts.
        if (entry.date < first || entry.date > last) continue;
        // operator[] creates a zeroed row the first time a kind and item pair is seen; later
        // entries only add to it.
        Row& row = rows[{ui::ToQString(entry.kind), ui::ToQString(entry.item)}];
        row.kind = entry.kind;
        row.item = entry.item;
        row.income += Won(entry.income);
        row.outcome += Won(entry.outcome);
        row.count += entry.count;
    }
    std::vector<Row> result;
    for (auto& [key, row] : rows) result.push_back(row);  // the map's order is Korean order
    return result;
}

// Entries before first go to Carried as income minus outcome, entries up to last go to Income and
// Outcome, and later ones are ignored. For March 2024: carried = 100000 - 50000 + 70000 - 20000 =
// 100000, income = 660000, outcome = 45000 + 1000 + 99999 = 145999.
TPeriodFigures ExpectedFigures(const std::vector<Seeded>& ledger, TDateTime first, TDateTime last) {
    TPeriodFigures figures;
    for (const auto& [entry, lines] : ledger) {
        if (entry.date < first) {
            figures.Carried += Won(entry.income) - Won(entry.outcome);
        } else if (entry.date <= last) {
            figures.Income += Won(entry.income);
            figures.Outcome += Won(entry.outcome);
        }
    }
    return figures;
}

// Reads the whole query from its first record. With withCount false the count stays 0, because the
// year query's AccountSummary is never read.
std::vector<Row> Rows(data::TDataSet& set, bool withCount) {
    std::vector<Row> rows;
    for (set.First(); !set.Eof(); set.Next())
        rows.push_back({set.FieldByName("Kind").AsString(), set.FieldByName("Item").AsString(),
                        set.FieldByName("InSummary").AsCurrency(), set.FieldByName("OutSummary").AsCurrency(),
                        withCount ? set.FieldByName("AccountSummary").AsInteger() : 0});
    // Puts the cursor back on the first record rather than leaving it past the end, since the
    // page's grid shares this query.
    set.First();
    return rows;
}

// Runs `act` on the first shown window of type W, from inside its modal loop.
template <class W>
class WhenShown {
public:
    // The 10 ms timer has to be started before the code that opens the modal window. It then fires
    // from inside that window's own event loop, which is the only place the test can reach the
    // window while the opening call blocks.
    explicit WhenShown(std::function<void(W&)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        timer_.callOnTimeout([this] { Poll(); });
        timer_.start();
        deadline_.start();
    }
    bool Done() const { return done_; }

private:
    void Poll() {
        // After 30 seconds polling stops. If no window of type W was found, Done stays false and
        // the caller's check on Done reports it. The scan below still runs this last time.
        if (deadline_.elapsed() > 30000) timer_.stop();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Other top-level widgets and hidden windows of the same type are skipped.
            auto* wanted = dynamic_cast<W*>(window);
            if (!wanted || !wanted->isVisible()) continue;
            // Stopping before act_ runs means that event loops act_ starts, such as a click that
            // opens another modal window, cannot fire this poll again for the same window.
            timer_.stop();
            done_ = true;
            act_(*wanted);
            // If act_ did not close the window, reject() ends its modal loop so the call that
            // opened it returns. W therefore needs a reject() member.
            if (wanted->isVisible()) wanted->reject();
            return;
        }
    }

    // Run once on the first visible W.
    std::function<void(W&)> act_;
    QTimer timer_;
    QElapsedTimer deadline_;
    // Set before act_ runs, so it is true even if act_ fails an expectation.
    bool done_ = false;
};

class ViewsTest : public LedgerTest {
protected:
    // The base SetUp has to run first; the seeding that follows relies on it.
    void SetUp() override {
        LedgerTest::SetUp();
        for (const auto& [entry, lines] : ledger_) {
            // SeedEntry returns the entry's number, and the detail lines below are tied to it.
            const int master = SeedEntry(entry);
            for (const Line& line : lines) SeedDetail(master, line.name, line.money);
        }
    }

    // The grid's current row, clicked twice.
    void DoubleClickCurrentRow(controls::TUiDBGrid& grid) {
        // The grid's current row, which Seek or the query's cursor has set.
        const int row = grid.Row();
        // A data cell of that row, counted past the indicator columns; the double click aims at
        // its centre.
        const ui::TRect cell = grid.CellRect(grid.IndicatorCols() + 1, row);
        QTest::mouseDClick(&grid, Qt::LeftButton, {}, cell.ToQRect().center());
    }

    // Moves the query to the row of `kind` and `item`.
    static void Seek(data::TDataSet& set, const std::string& kind, const std::string& item) {
        // A linear scan with an exact byte match on both kind and item; the first match is left
        // current.
        for (set.First(); !set.Eof(); set.Next())
            if (set.FieldByName("Kind").AsString() == kind && set.FieldByName("Item").AsString() == item) return;
        // FAIL ends only this helper. The caller goes on with the query past its last row.
        FAIL() << "no such row";
    }

    // The balance label is checked against carried + income - outcome, not against a separately
    // summed value. For March that is 100000 + 660000 - 145999 = 614001.
    void ExpectFigures(const TPeriodFigures& want, controls::TFxCurrencyLabel* carried, controls::TFxCurrencyLabel* in,
                       controls::TFxCurrencyLabel* out, controls::TFxCurrencyLabel* balance) {
        EXPECT_EQ(carried->Value(), want.Carried);
        EXPECT_EQ(in->Value(), want.Income);
        EXPECT_EQ(out->Value(), want.Outcome);
        EXPECT_EQ(balance->Value(), want.Carried + want.Income - want.Outcome);
    }

    // The same data that SetUp seeds, so every expected figure comes from what is actually on
    // disk.
    std::vector<Seeded> ledger_ = Ledger();
};

TEST_F(ViewsTest, MonthPageListsEachKindAndItemAndCarriesEverythingBefore) {
    TMainForm& form = StartLedger();
    OpenGroup(grMonth);
    EXPECT_EQ(form.Year2Label->Caption(), "2024");
    // Month captions carry a leading space when the month has a single digit.
    EXPECT_EQ(form.Month2Label->Caption(), " 3");
    engine::TDbQuery& month = *form.Data().MonthQuery;
    const std::vector<Row> march = Expected(ledger_, Day(2024, 3, 1), Day(2024, 3, 31));
    EXPECT_EQ(Rows(month, true), march);
    ASSERT_EQ(form.MonthGrid->DataColCount(), 5);
    // The fifth data column holds the count, whose title is checked here.
    EXPECT_EQ(form.MonthGrid->ColumnField(4)->DisplayLabel(), "\xC3\xD1\xB0\xC7\xBC\xF6");  // 총건수
    // The 29 February entry lies in March's first week but counts as carried.
    const TPeriodFigures want = ExpectedFigures(ledger_, Day(2024, 3, 1), Day(2024, 3, 31));
    // Carried into March: the two December 2023 entries and the two February 2024 entries.
    EXPECT_EQ(want.Carried, Won(100000 - 50000 + 70000 - 20000));
    ExpectFigures(want, form.PrevMoneyEdit2, form.MIncomeEdit, form.MOutcomeEdit, form.SummaryEdit2);
    // Kind first, then item, each in Korean order.
    for (std::size_t i = 1; i < march.size(); ++i)
        EXPECT_TRUE(KoreanLess(march[i - 1].kind, march[i].kind) ||
                    (march[i - 1].kind == march[i].kind && KoreanLess(march[i - 1].item, march[i].item)));

    // The previous month is February. Its range ends on the 29th because 2024 is a leap year, and
    // only the December entries are carried, 100000 - 50000 = 50000.
    QTest::mouseClick(form.PMonth2Button, Qt::LeftButton);
    EXPECT_EQ(Rows(month, true), Expected(ledger_, Day(2024, 2, 1), Day(2024, 2, 29)));
    ExpectFigures(ExpectedFigures(ledger_, Day(2024, 2, 1), Day(2024, 2, 29)), form.PrevMoneyEdit2, form.MIncomeEdit,
                  form.MOutcomeEdit, form.SummaryEdit2);
    // Two clicks forward from February land on April, whose only row is Sunday's 10000 with count
    // 25.
    QTest::mouseClick(form.NMonth2Button, Qt::LeftButton);
    QTest::mouseClick(form.NMonth2Button, Qt::LeftButton);
    EXPECT_EQ(form.Month2Label->Caption(), " 4");
    EXPECT_EQ(Rows(month, true), Expected(ledger_, Day(2024, 4, 1), Day(2024, 4, 30)));
    // The button returns to the month the page opened on.
    QTest::mouseClick(form.ThisMonthButton, Qt::LeftButton);
    EXPECT_EQ(Rows(month, true), march);
}

TEST_F(ViewsTest, YearPageSumsTheYearAndMovesBetweenYears) {
    TMainForm& form = StartLedger();
    OpenGroup(grYear);
    EXPECT_EQ(form.Year3Label->Caption(), "2024");
    // The year query's row order is not under test, so both sides are sorted by raw bytes before
    // they are compared.
    const auto unordered = [](std::vector<Row> rows) {
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return std::tie(a.kind, a.item) < std::tie(b.kind, b.item);
        });
        return rows;
    };
    const auto yearRows = [&](int year) {
        std::vector<Row> rows = Expected(ledger_, Day(year, 1, 1), Day(year, 12, 31));
        // Counts are zeroed to match Rows(query, false).
        for (Row& row : rows) row.count = 0;
        return unordered(rows);
    };
    engine::TDbQuery& query = *form.Data().YearQuery;
    EXPECT_EQ(unordered(Rows(query, false)), yearRows(2024));
    ExpectFigures(ExpectedFigures(ledger_, Day(2024, 1, 1), Day(2024, 12, 31)), form.PrevMoneyEdit3, form.YIncomeEdit,
                  form.YOutcomeEdit, form.SummaryEdit3);
    // Carried into 2024: 100000 - 50000 from December 2023.
    EXPECT_EQ(form.PrevMoneyEdit3->Value(), Won(50000));

    QTest::mouseClick(form.UiSpeedButton5, Qt::LeftButton);  // 이전해
    // For 2023 nothing is carried, income is 100000 and outcome is 50000.
    EXPECT_EQ(form.Year3Label->Caption(), "2023");
    EXPECT_EQ(unordered(Rows(query, false)), yearRows(2023));
    ExpectFigures(ExpectedFigures(ledger_, Day(2023, 1, 1), Day(2023, 12, 31)), form.PrevMoneyEdit3, form.YIncomeEdit,
                  form.YOutcomeEdit, form.SummaryEdit3);
    QTest::mouseClick(form.UiSpeedButton6, Qt::LeftButton);  // 다음해
    QTest::mouseClick(form.UiSpeedButton6, Qt::LeftButton);
    // Two clicks forward from 2023 reach 2025, which has no seeded entries.
    EXPECT_EQ(form.Year3Label->Caption(), "2025");
    EXPECT_TRUE(query.IsEmpty());
    EXPECT_EQ(form.YIncomeEdit->Value(), Won(0));
    QTest::mouseClick(form.UiSpeedButton7, Qt::LeftButton);  // 올해로 이동
    EXPECT_EQ(form.Year3Label->Caption(), "2024");
}

TEST_F(ViewsTest, PerItemMatchesPartsOfNamesWithinTheYearOrAllYears) {
    TMainForm& form = StartLedger();
    OpenGroup(grItem);
    EXPECT_TRUE(form.FxScrollLabel1->Active());
    // The lookup lists every item once per kind, with its kind beside it.
    std::set<std::pair<std::string, std::string>> items;
    // Pairs of kind and item: Thanks appears on both sides, which gives nine pairs for the lookup.
    for (const auto& [entry, lines] : ledger_) items.insert({entry.kind, entry.item});
    EXPECT_EQ(form.Data().ItemListQuery->RecordCount(), static_cast<int>(items.size()));
    ASSERT_TRUE(form.ItemLookUpEdit->List().ListActive());
    // The lookup shows two fields, and the second is the kind.
    ASSERT_EQ(form.ItemLookUpEdit->List().ListFields().size(), 2u);
    EXPECT_EQ(form.ItemLookUpEdit->List().ListFields()[1]->FieldName(), "Kind");

    struct Case {
        std::string text;
        bool allYears;
    };
    // Each case sets the text and the year or all-years radio, runs the search, and compares the
    // result with sums over the seeded entries whose item contains the text.
    for (const Case& c : {Case{Offering, false}, Case{"", false}, Case{Offering, true}, Case{Power, true}}) {
        SCOPED_TRACE(ui::ToQString(c.text).toStdString() + (c.allYears ? " all" : " year"));
        form.ItemLookUpEdit->SetText(c.text);
        QTest::mouseClick(c.allYears ? form.ItemRadio2 : form.ItemRadio1, Qt::LeftButton);
        // The two radio buttons exclude each other.
        EXPECT_NE(form.ItemRadio1->isChecked(), form.ItemRadio2->isChecked());
        // The assertions read ItemQuery and the totals right after this click, so the click must
        // refresh both.
        QTest::mouseClick(form.UiSpeedButton3, Qt::LeftButton);
        Currency income, outcome;
        int rows = 0;
        std::set<std::string> items;
        for (const auto& [entry, lines] : ledger_) {
            // A byte substring match on the item name.
            if (entry.item.find(c.text) == std::string::npos) continue;
            // The year radio limits the entries to 2024.
            if (!c.allYears && os::DecodeDate(entry.date).year != 2024) continue;
            income += Won(entry.income);
            outcome += Won(entry.outcome);
            ++rows;
            items.insert(entry.item);
        }
        // For Power over all years: 50000 from December 2023 plus 60000 from June 2024 gives
        // outcome 110000 in 2 rows, with income 0.
        engine::TDbQuery& query = *form.Data().ItemQuery;
        EXPECT_EQ(query.RecordCount(), rows);
        std::set<std::string> shown;
        for (query.First(); !query.Eof(); query.Next()) shown.insert(query.FieldByName("Item").AsString());
        EXPECT_EQ(shown, items);
        EXPECT_EQ(form.ItemIncomeEdit->Value(), income);
        EXPECT_EQ(form.ItemOutcomeEdit->Value(), outcome);
        if (c.text == Offering) {
            EXPECT_TRUE(items.count(Sunday) && items.count(Thanks));
        }
    }
}

TEST_F(ViewsTest, PerPersonShowsANamesRowsAndTheirTotal) {
    TMainForm& form = StartLedger();
    OpenGroup(grName);
    EXPECT_TRUE(form.FxScrollLabel2->Active());
    // Three distinct givers appear across the detail lines.
    EXPECT_EQ(form.Data().NameListQuery->RecordCount(), 3);

    form.NameLookupEdit->SetText(Kim);
    QTest::mouseClick(form.NameButton, Qt::LeftButton);
    engine::TDbQuery& query = *form.Data().NameQuery;
    // Keyed on both kind and item, so Kim's income and outcome lines for Thanks stay apart.
    std::map<std::tuple<std::string, std::string>, Currency> want;
    Currency total;
    for (const auto& [entry, lines] : ledger_)
        for (const Line& line : lines)
            if (line.name == Kim && os::DecodeDate(entry.date).year == 2024) {
                want[{entry.kind, entry.item}] += Won(line.money);
                total += Won(line.money);
            }
    std::map<std::tuple<std::string, std::string>, Currency> shown;
    for (query.First(); !query.Eof(); query.Next()) {
        EXPECT_EQ(query.FieldByName("Name").AsString(), Kim);
        shown[{query.FieldByName("Kind").AsString(), query.FieldByName("Item").AsString()}] =
            query.FieldByName("Summary").AsCurrency();
    }
    EXPECT_EQ(shown, want);
    EXPECT_EQ(want.size(), 3u);  // two income items and the outcome one
    // The income label sums all of the name's lines, the outcome one included.
    EXPECT_EQ(form.NameIncomeEdit->Value(), total);

    // Everybody, all years; a press on a row takes its name into the edit.
    form.NameLookupEdit->SetText("");
    QTest::mouseClick(form.NameRadio2, Qt::LeftButton);
    QTest::mouseClick(form.NameButton, Qt::LeftButton);
    // Every detail line in every year: 1021000 in all.
    Currency everything;
    for (const auto& [entry, lines] : ledger_)
        for (const Line& line : lines) everything += Won(line.money);
    EXPECT_EQ(form.NameIncomeEdit->Value(), everything);
    // Resizing and processing events lays the grid out, so CellRect gives real positions before
    // the click.
    form.resize(900, 640);
    QApplication::processEvents();
    // The cell of the third data row in the indicator column.
    const ui::TRect third = form.NameGrid->CellRect(form.NameGrid->IndicatorCols(), form.NameGrid->TitleRows() + 2);
    QTest::mouseClick(form.NameGrid, Qt::LeftButton, {}, third.ToQRect().center());
    EXPECT_EQ(form.NameLookupEdit->Text(), query.FieldByName("Name").AsString());
    // Moving to the third record confirms that the clicked row was that one and that the edit took
    // its name.
    query.First();
    query.MoveBy(2);
    EXPECT_EQ(form.NameLookupEdit->Text(), query.FieldByName("Name").AsString());
    ASSERT_TRUE(controls::testing::SaveShot(form, "main_name"));
}

TEST_F(ViewsTest, BreakdownOfAMonthRowListsItsGiversOfThatKind) {
    TMainForm& form = StartLedger();
    OpenGroup(grMonth);
    form.resize(900, 640);
    QApplication::processEvents();
    ASSERT_TRUE(controls::testing::SaveShot(form, "main_month"));

    struct Seen {
        std::string caption, item, date;
        Currency summary;
        int count = 0;
        std::vector<std::pair<std::string, Currency>> rows;
    };
    // What the breakdown window showed when `open` brought it up.
    const auto breakdown = [&form](const std::function<void()>& open) {
        Seen seen;
        WhenShown<TInItemForm> answer([&](TInItemForm& window) {
            EXPECT_TRUE(controls::testing::SaveShot(window, "initem"));
            seen.caption = ui::FromQString(window.windowTitle());
            seen.item = window.LblItem->Caption();
            seen.date = window.LblDate->Caption();
            seen.summary = window.LblSummary->Value();
            // std::stoi throws if the caption is not a number.
            seen.count = std::stoi(window.LblCount->Caption());
            // The window's rows are read from the form's shared InItemQuery while the window is
            // still open.
            data::TDataSet& rows = *form.Data().InItemQuery;
            for (rows.First(); !rows.Eof(); rows.Next())
                seen.rows.emplace_back(rows.FieldByName("Name").AsString(), rows.FieldByName("Summary").AsCurrency());
            // Closes the window through its own button. If that leaves it visible, WhenShown
            // rejects it.
            QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
        });
        open();
        EXPECT_TRUE(answer.Done());
        return seen;
    };

    // The income row of 감사헌금 by a double click on the grid.
    Seek(*form.Data().MonthQuery, Income, Thanks);
    const Seen income = breakdown([&] { DoubleClickCurrentRow(*form.MonthGrid); });
    EXPECT_EQ(income.caption, "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA / \xBF\xF9\xB0\xA3");  // 세부내역 / 월간
    EXPECT_EQ(income.item, Thanks);
    EXPECT_EQ(income.date, "2024\xB3\xE2 3\xBF\xF9");  // 2024년 3월
    EXPECT_EQ(income.summary, Won(50000));
    const std::vector<std::pair<std::string, Currency>> givers{{Kim, Won(30000)}, {Lee, Won(20000)}};
    EXPECT_EQ(income.rows, givers);  // by name, without the outcome line of the same item
    // Guards the order assumed in givers: the rows come by name in Korean order.
    ASSERT_TRUE(KoreanLess(Kim, Lee));
    EXPECT_EQ(income.count, 2);

    // The outcome row of the same item by the group's "세부내역" icon.
    Seek(*form.Data().MonthQuery, Outcome, Thanks);
    // The same item on the outcome side lists only its own line, Kim's 1000.
    const Seen outcome = breakdown([&] { ClickIcon(3); });
    EXPECT_EQ(outcome.summary, Won(1000));
    EXPECT_EQ(outcome.rows, (std::vector<std::pair<std::string, Currency>>{{Kim, Won(1000)}}));
    EXPECT_EQ(outcome.count, 1);

    // The year's breakdown of 십일조.
    OpenGroup(grYear);
    Seek(*form.Data().YearQuery, Income, Tithe);
    const Seen year = breakdown([&] { DoubleClickCurrentRow(*form.YearGrid); });
    EXPECT_EQ(year.caption, "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA / \xB3\xE2\xB0\xA3");  // 세부내역 / 년간
    // The year breakdown's date caption has the year only, without a month.
    EXPECT_EQ(year.date, "2024\xB3\xE2 ");
    // Kim's 100000 comes before Park's 200000 by name order, not by amount.
    EXPECT_EQ(year.rows, (std::vector<std::pair<std::string, Currency>>{{Kim, Won(100000)}, {Park, Won(200000)}}));
    EXPECT_EQ(year.count, 2);
}

TEST_F(ViewsTest, BreakdownsBudgetButtonShowsTheSelectedYearsBudget) {
    TMainForm& form = StartLedger();
    OpenGroup(grYear);
    Seek(*form.Data().YearQuery, Income, Tithe);
    int budgetYear = 0;
    // This poller fires from inside the breakdown window's modal loop. The click on
    // UiSpeedButton11 opens the budget window modally, and this timer is still running while the
    // breakdown poller's timer is already stopped.
    WhenShown<TYesanForm> budget([&](TYesanForm& window) { budgetYear = window.YearNumber(); });
    WhenShown<TInItemForm> answer([&](TInItemForm& window) {
        QTest::mouseClick(window.UiSpeedButton11, Qt::LeftButton);
        QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    });
    // The double click opens the breakdown window, and the two pollers handle the windows in turn.
    DoubleClickCurrentRow(*form.YearGrid);
    ASSERT_TRUE(answer.Done());
    EXPECT_TRUE(budget.Done());
    EXPECT_EQ(budgetYear, 2024);
}

TEST_F(ViewsTest, PeriodWindowGivesTheMonthsOfTheShownYear) {
    TMainForm& form = StartLedger();
    form.resize(900, 720);  // room for all of the group's icons
    QApplication::processEvents();
    OpenGroup(grYear);
    std::vector<TDateRange> printed;
    std::string year, start, end;
    {
        WhenShown<TMonthsForm> answer([&](TMonthsForm& window) {
            year = window.Year3Label->Caption();
            start = ui::FromQString(window.ComboBox1->currentText());
            end = ui::FromQString(window.ComboBox2->currentText());
            // Replacing OnPrint records each requested range instead of printing it.
            window.OnPrint = [&](bool, TDateTime first, TDateTime last) { printed.push_back({first, last}); };
            // Index 2 and index 4 in combos that start at "1" pick March and May.
            window.ComboBox1->setCurrentIndex(2);
            window.ComboBox2->setCurrentIndex(4);
            window.PrintMenu->actions().at(0)->trigger();
            window.ComboBox1->setCurrentIndex(4);
            window.ComboBox2->setCurrentIndex(2);
            // The second print action is taken with the months reversed, May to March.
            window.PrintMenu->actions().at(1)->trigger();
            QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
        });
        // The fifth icon of the year group opens the period window for the year shown.
        ClickIcon(5);
        ASSERT_TRUE(answer.Done());
    }
    EXPECT_EQ(year, "2024");
    EXPECT_EQ(start, "1");
    EXPECT_EQ(end, "12");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], (TDateRange{Day(2024, 3, 1), Day(2024, 5, 31)}));
    // Spring from March to May: carried 100000, income 660000 + 10000 + 500000 = 1170000, outcome
    // 145999.
    const TPeriodFigures spring = form.Views().PeriodFigures(printed[0]);
    EXPECT_EQ(spring, ExpectedFigures(ledger_, Day(2024, 3, 1), Day(2024, 5, 31)));

    // May to March: nothing in the period, everything before May carried.
    EXPECT_GT(printed[1].First, printed[1].Last);
    const TPeriodFigures backwards = form.Views().PeriodFigures(printed[1]);
    EXPECT_EQ(backwards.Income, Won(0));
    EXPECT_EQ(backwards.Outcome, Won(0));
    // Carried into 1 May: 100000 + 660000 - 145999 + 10000 = 624001.
    EXPECT_EQ(backwards.Carried, ExpectedFigures(ledger_, Day(2024, 5, 1), Day(2024, 5, 1)).Carried);
}

}  // namespace
}  // namespace orrisel::app::e2e
