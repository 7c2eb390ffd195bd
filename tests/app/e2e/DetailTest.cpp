// The detail window on a seeded ledger, driven with key and mouse input:
// lines posted keep PrDetail at one row per (item, name) with the newest
// amount, the 가나다 tabs list the right names, and the name-list export
// writes the exact text and opens it through the launch service.
#include <QApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/Detail.h"
#include "app/GetNumber.h"
#include "app/PrevDetail.h"
#include "controls/Shots.h"
#include "controls/UiSpin.h"
#include "controls/UiSpeedButton.h"
#include "Ledger.h"
#include "Modal.h"
#include "app/Main.h"
#include "app/Yesan.h"
#include "platform/os/Cp949.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Launching.h"

namespace orrisel::app::e2e {
namespace {

const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";  // 감사헌금
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";            // 십일조
const QString Kim = QStringLiteral("김철수");
const QString Lee = QStringLiteral("이영희");

// Converts Qt text to the CP949 bytes the tables store, so expectations can be compared with field
// values byte for byte.
std::string Cp(const QString& text) { return os::Utf8ToCp949(text.toStdString()); }

// Each test builds its own detail window in form_ on the main form's logic, then drives it with
// real key and mouse events instead of calling its methods.
class DetailWindowTest : public LedgerTest {
protected:
    // A ledger whose coming Sunday holds one entry of `item`, with
    // PrDetail rows seeded as (item, name, amount).
    void StartWith(const std::string& item, const std::vector<std::tuple<std::string, std::string, int>>& recent = {}) {
        // The entry's amount is 0, and the date is the Sunday the ledger opens on, so the entry
        // becomes the main table's current row once StartLedger runs.
        SeedEntry(Entry(Day(2024, 3, 10), Income, item, 0));
        // Recent rows are written to disk before StartLedger, so the ledger opens PrDetail with
        // them already in place.
        for (const auto& [rowItem, name, money] : recent) SeedRecent(rowItem, name, money);
        StartLedger();
        // The window is built for the item of the current entry; if the seeded entry is not
        // current, setup stops here.
        ASSERT_EQ(Form().Data().MainTable->FieldByName("Item").AsString(), item);
        form_ = std::make_unique<TDetailForm>(Form().Logic(), item, &Form());
        // With Qt::Window the form is a top-level window rather than a child drawn inside the main
        // form; processEvents lets it show and lay out before any input is sent.
        form_->setWindowFlag(Qt::Window);
        form_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window uses Form().Logic() and has the main form as its parent, so it is destroyed
        // before the base TearDown closes the ledger.
        form_.reset();
        LedgerTest::TearDown();
    }

    void SeedRecent(const std::string& item, const std::string& name, int money) {
        // Only the first call creates the directory and the PrDetail file; later calls append to
        // the same file.
        std::filesystem::create_directories(DataDir());
        if (!std::filesystem::exists(DataDir() + "PrDetail.Dat")) CreatePrDetailTable(DataDir() + "PrDetail.Dat");
        // Each call opens its own table and posts one row as given; it never merges rows with the
        // same (item, name), so any merging seen later is the window's own.
        engine::TDbTable table;
        table.SetDatabaseName(DataDir());
        table.SetTableName("PrDetail.Dat");
        table.Open();
        table.Append();
        table.FieldByName("Item").SetAsString(item);
        table.FieldByName("Name").SetAsString(name);
        table.FieldByName("Money").SetAsCurrency(Won(money));
        table.Post();
    }

    // Types into the grid's current cell as a user would, then Tab.
    void TypeCell(controls::TUiDBGrid* grid, const QString& text) {
        // The first character goes to the grid itself, which opens the in-place editor; the
        // remaining characters go to that editor, found as the grid's QLineEdit child.
        QKeyEvent first(QEvent::KeyPress, 0, Qt::NoModifier, text.left(1));
        QApplication::sendEvent(grid, &first);
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Without edit mode the later keys would reach no editor, so the helper stops here.
        ASSERT_TRUE(grid->EditorMode());
        for (const QChar c : text.mid(1)) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &key);
        }
        // Tab leaves the cell and moves to the next column, so two calls in a row fill two
        // neighbouring cells.
        QTest::keyClick(editor, Qt::Key_Tab);
    }

    // A detail line added with the navigator's insert, typed, then posted.
    void EnterLine(const QString& name, const QString& money) {
        // Insert starts a new row, Home goes to the first column (the name), the two TypeCell
        // calls fill the name and then the amount, and Post stores the line.
        form_->DBNavigator1->Button(ui::nbInsert)->click();
        QTest::keyClick(form_->DetailGrid, Qt::Key_Home);
        TypeCell(form_->DetailGrid, name);
        TypeCell(form_->DetailGrid, money);
        form_->DBNavigator1->Button(ui::nbPost)->click();
        QApplication::processEvents();
    }

    // PrDetail's rows as "item|name|amount".
    std::vector<std::string> RecentRows() {
        std::vector<std::string> rows;
        // Reads the main data module's PrevDetailTable. Money is a scaled currency, so dividing by
        // 10000 gives whole won: Won(50000) has scaled 500000000 and becomes "50000".
        engine::TDbTable& table = *Form().Data().PrevDetailTable;
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back(table.FieldByName("Item").AsString() + "|" + table.FieldByName("Name").AsString() + "|" +
                           std::to_string(table.FieldByName("Money").AsCurrency().scaled / 10000));
        // Sorting makes the comparison independent of the order the table returns its rows in.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    void ClickTab(int index) {
        // The click lands at the centre of the tab's own rectangle, so the tab bar's click
        // handling runs, as it would for a user.
        QTest::mouseClick(form_->TabControl1, Qt::LeftButton, {}, form_->TabControl1->tabRect(index).center());
        QApplication::processEvents();
    }

    std::unique_ptr<TDetailForm> form_;
};

TEST_F(DetailWindowTest, PostedLinesKeepOneRecentRowPerNameWithTheNewestAmount) {
    // Kim already has a Tithe row at 1000. After Kim 50000 and Lee 20000 are posted under Thanks,
    // PrDetail holds three rows, because rows of a different item stay separate.
    StartWith(Thanks, {{Tithe, Cp(Kim), 1000}});
    EnterLine(Kim, "50000");
    EnterLine(Lee, "20000");
    // The two lines add up to 50000 + 20000 = 70000.
    EXPECT_EQ(SumDetailMoney(Form().Data()), Won(70000));
    EXPECT_EQ(CountDetailLines(Form().Data()), 2);
    EXPECT_EQ(RecentRows(), (std::vector<std::string>{Thanks + "|" + Cp(Kim) + "|50000", Thanks + "|" + Cp(Lee) + "|20000",
                                                      Tithe + "|" + Cp(Kim) + "|1000"}));

    // Detail lines keep every posting: a third line exists, but PrDetail still has three rows.
    EnterLine(Kim, "30000");  // the same name again: the row takes the newer amount
    EXPECT_EQ(RecentRows(), (std::vector<std::string>{Thanks + "|" + Cp(Kim) + "|30000", Thanks + "|" + Cp(Lee) + "|20000",
                                                      Tithe + "|" + Cp(Kim) + "|1000"}));
    EXPECT_EQ(CountDetailLines(Form().Data()), 3);

    // A line without a name is stored but adds nothing to PrDetail.
    form_->DBNavigator1->Button(ui::nbInsert)->click();
    // Home and then Right put the cursor on the second column, so the name stays empty and only
    // the amount 500 is typed.
    QTest::keyClick(form_->DetailGrid, Qt::Key_Home);
    QTest::keyClick(form_->DetailGrid, Qt::Key_Right);
    TypeCell(form_->DetailGrid, QStringLiteral("500"));
    form_->DBNavigator1->Button(ui::nbPost)->click();
    EXPECT_EQ(CountDetailLines(Form().Data()), 4);
    // Four lines are stored, but PrDetail stays at the three rows from before.
    EXPECT_EQ(RecentRows().size(), 3u);
}

TEST_F(DetailWindowTest, NamesLongerThanTheFieldAreCutAtACharacterBoundary) {
    StartWith(Thanks);
    // 16 Korean characters are 32 bytes; Name holds 30.
    const QString longName = QStringLiteral("가나다라마바사아자차카타파하가나");
    EnterLine(longName, "1000");
    // The current row of PrevDetailTable is the row the post just wrote.
    const std::string stored = Form().Data().PrevDetailTable->FieldByName("Name").AsString();
    EXPECT_EQ(stored, Cp(longName.left(15)));
}

TEST_F(DetailWindowTest, TabsListTheirNamesOnly) {
    // The expected cases below put 강, 김 and 까 on tab 0, 나 on tab 1, 하, 홍 and 황 on tab 13, and
    // every non-Hangul name on tab 14.
    const std::vector<std::string> names{Cp(QStringLiteral("강민수")), Cp(QStringLiteral("까치")),
                                         Cp(QStringLiteral("김철수")),  Cp(QStringLiteral("나영희")),
                                         Cp(QStringLiteral("하나")),   Cp(QStringLiteral("홍길동")),
                                         Cp(QStringLiteral("황보석")), "Smith", "123", "apple"};
    std::vector<std::tuple<std::string, std::string, int>> recent;
    for (const auto& name : names) recent.emplace_back(Thanks, name, 100);
    // The rows under Tithe, including the Latin name "Other", must appear on no tab: tab 14
    // expects only the three non-Hangul names of Thanks.
    recent.emplace_back(Tithe, Cp(QStringLiteral("고영수")), 100);  // another item
    recent.emplace_back(Tithe, "Other", 100);
    StartWith(Thanks, recent);
    // The recent-data button shows the panel that holds the tabs and the name list; if the panel
    // is hidden, the tab clicks would miss, so the test stops.
    QTest::mouseClick(form_->PrevDataButton, Qt::LeftButton);
    ASSERT_TRUE(form_->Panel4->isVisible());

    struct Case {
        int tab;
        std::vector<std::string> names;
    } cases[] = {
        {0, {Cp(QStringLiteral("강민수")), Cp(QStringLiteral("김철수")), Cp(QStringLiteral("까치"))}},
        {1, {Cp(QStringLiteral("나영희"))}},
        {13, {Cp(QStringLiteral("하나")), Cp(QStringLiteral("홍길동")), Cp(QStringLiteral("황보석"))}},
        {14, {"123", "apple", "Smith"}},
        {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        ClickTab(c.tab);
        std::vector<std::string> listed = form_->Logic().ListedNames();
        std::vector<std::string> want = c.names;
        // Both sides are sorted, so only the set of listed names is checked, not the order the
        // list shows them in.
        std::sort(listed.begin(), listed.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listed, want);
    }

    // "추가" adds the current name of the list as a line, with its amount.
    ClickTab(1);
    QTest::mouseClick(form_->AddButton, Qt::LeftButton);
    EXPECT_EQ(CountDetailLines(Form().Data()), 1);
    EXPECT_EQ(Form().Data().DetailTable->FieldByName("Name").AsString(), Cp(QStringLiteral("나영희")));
    EXPECT_EQ(SumDetailMoney(Form().Data()), Won(100));

    // Pending events are handled first, so the screenshot shows the window with the added line.
    QApplication::processEvents();
    EXPECT_TRUE(controls::testing::SaveShot(*form_, "detail_recent"));
}

TEST_F(DetailWindowTest, NameListExportWritesTheExactTextAndOpensItThroughTheService) {
    std::vector<std::tuple<std::string, std::string, int>> recent;
    // Seven names at 3 per line give lines of 3, 3 and 1 names; each name is followed by a space,
    // and each line ends with CRLF.
    const QStringList seven{QStringLiteral("강가"), QStringLiteral("강나"), QStringLiteral("강다"), QStringLiteral("강라"),
                            QStringLiteral("강마"), QStringLiteral("강바"), QStringLiteral("강사")};
    for (const QString& name : seven) recent.emplace_back(Thanks, Cp(name), 100);
    StartWith(Thanks, recent);
    // The launch requests made during the test are read back from this object at the end.
    ui::testing::RecordingLaunches launches;
    const std::string file = Home() + "names.txt";
    // The save dialog is answered with this path.
    services_.Dialogs().fileAnswers = {file};

    // The number window is answered with key input while it is up.
    bool asked = false;
    // The number window is modal, so the click on the save button returns only after it closes.
    // This timer checks every 10 ms, stops as soon as it finds the window, replaces the spin value
    // with 3 and presses OK.
    QTimer answer;
    answer.setInterval(10);
    answer.callOnTimeout([&] {
        auto* number = dynamic_cast<TGetNumberForm*>(QApplication::activeModalWidget());
        if (!number || !number->isVisible()) return;
        answer.stop();
        asked = true;
        number->SpinEdit1->selectAll();
        QTest::keyClicks(number->SpinEdit1, QStringLiteral("3"));
        QTest::mouseClick(number->OKButton, Qt::LeftButton);
    });
    answer.start();
    QTest::mouseClick(form_->NameListTextSaveButton, Qt::LeftButton);
    // asked shows the number window really came up and was answered from inside the click.
    EXPECT_TRUE(asked);

    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 1u);
    // There is exactly one save dialog, and it starts in the data directory.
    EXPECT_EQ(services_.Dialogs().fileDialogs[0].InitialDir, DataDir());
    // The file is read in binary mode, so the CRLF pairs reach the comparison exactly as written.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::string("날짜 :2024-03-10\r\n항목 :감사헌금\r\n### 내역 리스트 ###\r\n"
                                "강가 강나 강다 \r\n강라 강마 강바 \r\n강사 \r\n"));

    const auto& asked2 = services_.Messages().asked;
    // Two messages were shown; the first begins with the saved file's path.
    ASSERT_EQ(asked2.size(), 2u);
    EXPECT_EQ(asked2[0].text, file + "\xB7\xCE \xC0\xFA\xC0\xE5\xC0\xCC \xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.");
    ASSERT_EQ(launches.Launcher().requests.size(), 1u);
    // The written file is opened as a document, with the chosen path as its name.
    EXPECT_EQ(launches.Launcher().requests[0].kind, ui::testing::LaunchRequest::Document);
    EXPECT_EQ(launches.Launcher().requests[0].name, file);
}

TEST_F(DetailWindowTest, ExportAnsweredNoOpensNothingAndCancelWritesNothing) {
    StartWith(Thanks, {{Thanks, "A", 1}});
    ui::testing::RecordingLaunches launches;
    const std::string file = Home() + "names.txt";
    services_.Dialogs().fileAnswers = {std::nullopt, file};
    // The lambda gives the per-line count directly, so no number window comes up. The first file
    // answer, std::nullopt, cancels the dialog, so nothing is written.
    form_->Logic().SaveNameListText([] { return 5; });
    EXPECT_FALSE(std::filesystem::exists(file));
    // This time the path is given. The answers IDOK and then IDNO let the file be written but turn
    // down opening it, so no launch request is made.
    services_.Messages().answers = {ui::IDOK, ui::IDNO};
    form_->Logic().SaveNameListText([] { return 5; });
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(launches.Launcher().requests.empty());
}

// "편집하기" opens the recent-detail window on the item, even one holding a
// quote; an amount changed there is what the name list offers afterwards.
TEST_F(DetailWindowTest, RecentDetailEditorEditsTheItemsRows) {
    // An apostrophe in the item checks that the recent-detail window still finds the item's rows.
    // C belongs to Tithe and must not be listed.
    const std::string quoted = "O'" + Thanks;
    StartWith(quoted, {{quoted, "A", 100}, {quoted, "B", 200}, {Tithe, "C", 300}});
    QTest::mouseClick(form_->PrevDataButton, Qt::LeftButton);
    // The two name searches get "Z", which is not there, and then "B".
    services_.Dialogs().inputAnswers = {std::string("Z"), std::string("B")};

    std::vector<std::string> seen;
    bool found = false;
    QTimer editor;
    editor.setInterval(10);
    // Runs while the modal recent-detail window is up: it records the names listed, searches
    // twice, changes B's amount to 250 through edit and post, and then accepts the window.
    editor.callOnTimeout([&] {
        auto* window = dynamic_cast<TPrevDetailForm*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        editor.stop();
        engine::TDbQuery& rows = *window->PrevDetailQuery;
        for (rows.First(); !rows.Eof(); rows.Next()) seen.push_back(rows.FieldByName("Name").AsString());
        QTest::mouseClick(window->UiSpeedButton1, Qt::LeftButton);  // "Z": not there
        QTest::mouseClick(window->UiSpeedButton1, Qt::LeftButton);  // "B"
        // A successful search leaves the query's current row on the name that was found.
        found = rows.FieldByName("Name").AsString() == "B";
        window->DBNavigator1->Button(ui::nbEdit)->click();
        rows.FieldByName("Money").SetAsCurrency(Won(250));
        window->DBNavigator1->Button(ui::nbPost)->click();
        window->accept();
    });
    editor.start();
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);

    // Only A and B are listed, in that order.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(found);
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    // The failed search for "Z" produced the one message; its text is checked as stored.
    EXPECT_EQ(services_.Messages().asked[0].text,
              "\"Z\" \xC0\xCC\xB8\xA7\xC0\xBB \xC3\xA3\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.");
    ClickTab(14);  // 기타
    engine::TDbQuery& list = *Form().Data().NameListQuery;
    // B is not Hangul, so it sits on tab 14; its amount in the name list is now the 250 set in the
    // other window, not the seeded 200.
    ASSERT_TRUE(list.Locate("Name", {data::Variant("B")}, 0));
    EXPECT_EQ(list.FieldByName("Money").AsCurrency(), Won(250));
    // PrevDetailTable is still open after the recent-detail window closes.
    EXPECT_TRUE(Form().Data().PrevDetailTable->Active());
}

// "예산" over the window opened from the main window: the budget of the
// year the main window shows (not the clock's), and back in the window the
// entry's lines are as they were.
TEST_F(DetailWindowTest, BudgetButtonOpensTheShownYearsBudgetAndKeepsTheLines) {
    const int master = SeedEntry(Entry(Day(2023, 12, 31), Income, Thanks, 30000));
    SeedDetail(master, Cp(Kim), 30000);
    TMainForm& main = StartLedger();
    // Setting the calendar to the entry's date puts the main window in 2023. The assertion checks
    // the seeded entry is current before the detail window opens on it.
    main.Calendar1->SetCalendarDate(Day(2023, 12, 31));
    ASSERT_EQ(main.Data().MainTable->FieldByName("Item").AsString(), Thanks);
    int budgetYear = 0, linesAfter = -1;
    // The handler is registered before ShowEntryDetails opens the detail window modally. Inside
    // it, a nested handler reads the budget window's year and rejects that window.
    OnModal<TDetailForm>([&](TDetailForm& detail) {
        EXPECT_EQ(detail.UiSpeedButton11->toolTip(), QStringLiteral("예산"));
        EXPECT_TRUE(detail.UiSpeedButton11->isVisible());
        OnModal<TYesanForm>([&](TYesanForm& budget) {
            budgetYear = budget.YearNumber();
            budget.reject();
        });
        QTest::mouseClick(detail.UiSpeedButton11, Qt::LeftButton);
        // The lines are counted after the budget window is closed, while the detail window is
        // still open.
        linesAfter = CountDetailLines(detail.Logic().Data());
        QTest::mouseClick(detail.OKButton, Qt::LeftButton);
    });
    // Opens the detail window for the current entry; the handlers above run while it is up.
    main.ShowEntryDetails();
    EXPECT_EQ(budgetYear, 2023);
    EXPECT_EQ(linesAfter, 1);
    // The single line of 30000 matches the entry, so the income stays at 30000 with no correction.
    EXPECT_EQ(main.Data().MainTable->FieldByName("Income").AsCurrency(), Won(30000));
}

}  // namespace
}  // namespace orrisel::app::e2e
