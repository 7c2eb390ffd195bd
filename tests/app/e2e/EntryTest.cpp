// The entry road driven as a treasurer would: the week group's icons and the
// week grid's double click open the entry window, which is filled in with
// the keyboard and the mouse; what lands in the entry and detail tables and
// on the week's labels is checked against the input.
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "Ledger.h"
#include "app/Detail.h"
#include "app/Input.h"
#include "app/ItemList.h"
#include "controls/CurrEdit.h"
#include "controls/Shots.h"
#include "controls/UiSpeedButton.h"
#include "controls/UiSpin.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

// CP949 texts.
const std::string Sunday = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";    // 주일헌금
// SetUp saves Thanks unchecked, so the entry window's combo must not list it.
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";    // 감사헌금 (not in use)
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";              // 십일조
const std::string Power = "\xC0\xFC\xB1\xE2\xBF\xE4\xB1\xDD";      // 전기요금
// OldItem is in no saved check list; it reaches the ledger only through a seeded entry.
const std::string OldItem = "\xBF\xBE\xC7\xD7\xB8\xF1";            // 옛항목 (no longer listed)
const std::string Kim = "\xB1\xE8\xC3\xB6\xBC\xF6";                // 김철수
const std::string Lee = "\xC0\xCC\xBF\xB5\xC8\xF1";                // 이영희
const std::string Warning = "\xB0\xE6\xB0\xED";                    // 경고
const std::string Notice = "\xBE\xCB\xB8\xB2";                     // 알림
const std::string AmountDiffers =
    "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xEB\xC0\xC7 \xC7\xD5\xB0\xE8\xB0\xAA\xB0\xFA \xBD\xC7\xC1\xA6\xB0\xAA\xC0\xCC "
    "\xB4\xD9\xB8\xA8\xB4\xCF\xB4\xD9. \xBD\xC7\xC1\xA6\xB0\xAA\xC0\xBB \xBA\xB8\xC1\xA4\xC7\xCF\xB0\xDA\xBD\xC0"
    "\xB4\xCF\xB4\xD9.";
const std::string AskDelete = "\xC1\xA4\xB8\xBB\xB7\xCE \xBB\xE8\xC1\xA6\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";
const std::string Refused = "\xC0\xD4\xB7\xC2\xC7\xD1 \xB3\xBB\xBF\xEB\xC0\xBB";  // 입력한 내용을 ...

// The day the ledger opens on; the first test asserts that the calendar shows it.
const TDateTime ThisSunday = Day(2024, 3, 10);

// Plays one step on each window of the kind that comes up, in order; a
// window beyond the script is cancelled and counts as a failure.
template <class Form>
class WindowScript {
public:
    using Step = std::function<void(Form&)>;
    // The timer starts in the constructor, so a script must exist before the click that opens its
    // window. The timer fires from the event loop that the modal window runs.
    explicit WindowScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(10);
        timer_.callOnTimeout([this] { Poll(); });
        timer_.start();
    }
    // A test can end a script early by closing its scope, which checks here that every step ran.
    ~WindowScript() { EXPECT_EQ(next_, steps_.size()) << "windows that never came up"; }
    // Counts the steps that have run; a window rejected for being one too many is not counted.
    std::size_t Shown() const { return next_; }

private:
    void Poll() {
        auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
        // Keys and focus changes reach only the active window.
        if (!form || !form->isActiveWindow() || form == last_) return;
        last_ = form;
        if (next_ == steps_.size()) {
            ADD_FAILURE() << "one window too many";
            // The extra window is rejected so that its modal loop ends and the test cannot hang.
            static_cast<QDialog*>(form)->reject();
            return;
        }
        steps_[next_++](*form);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<Form> last_;
    QTimer timer_;
};

using EntryWindowScript = WindowScript<TInputForm>;
using DetailWindowScript = WindowScript<TDetailForm>;

std::vector<std::string> ComboItems(const TInputForm& form) {
    std::vector<std::string> items;
    // Texts are converted back with FromQString, so they compare equal to the CP949 constants
    // above.
    for (int i = 0; i < form.ItemCombo->count(); ++i) items.push_back(ui::FromQString(form.ItemCombo->itemText(i)));
    return items;
}

void TypeAmount(TInputForm& form, const char* digits) {
    form.CurrEdit->setFocus();
    // With the text selected first, the typed digits replace the old value instead of adding to
    // it: a field showing 0 becomes 150000, not 0150000.
    form.CurrEdit->selectAll();
    QTest::keyClicks(form.CurrEdit, QString::fromLatin1(digits));
}

void TypeCount(TInputForm& form, const char* digits) {
    form.AccountSpinEdit->setFocus();
    form.AccountSpinEdit->selectAll();
    QTest::keyClicks(form.AccountSpinEdit, QString::fromLatin1(digits));
}

// Hangul arrives through the input method, as it does from a keyboard.
void Compose(QWidget* widget, const QString& text) {
    // Only a commit string is set, with no preedit text, so the text goes in as if composition had
    // just finished.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

class EntryTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // Settings are written first, then the item check lists: Sunday and Tithe checked and
        // Thanks unchecked for income, and Power for outcome.
        WriteSettings([](TSettings&) {});
        ui::TIniFile ini(ConfigFileName(Home()));
        SaveCheckList(ini, IncomeItemsSection, {{Sunday, true}, {Thanks, false}, {Tithe, true}});
        SaveCheckList(ini, OutcomeItemsSection, {{Power, true}});
    }

    // Both tables belong to the main form's data module, so they are usable only while the ledger
    // is open.
    engine::TDbTable& Entries() { return *Form().Data().MainTable; }
    engine::TDbTable& Lines() { return *Form().Data().DetailTable; }

    // Clicks an icon of the week group, as the user does.
    void ClickWeekIcon(int icon) {
        // Clicks the centre of the icon's frame in the week group; processEvents lets the icon's
        // handler run before the helper returns.
        const ui::TRect frame = Form().OutLookBar->Group(grWeek).Item(icon).FrameRect;
        QTest::mouseClick(Form().OutLookBar, Qt::LeftButton, {}, frame.ToQRect().center());
        QApplication::processEvents();
    }

    // Double-clicks the week grid's cell of the field on the current entry's row.
    void DoubleClickCell(const char* fieldName) {
        controls::TUiDBGrid& grid = *Form().MainGrid;
        for (int col = 0; col < grid.DataColCount(); ++col) {
            // The column is matched by field name, ignoring case. CellRect counts grid columns, so
            // the indicator columns are added to the data column index, and the row is the grid's
            // current row.
            if (QString::fromLatin1(grid.ColumnField(col)->FieldName()).compare(fieldName, Qt::CaseInsensitive)) continue;
            const ui::TRect cell = grid.CellRect(grid.IndicatorCols() + col, grid.Row());
            QTest::mouseDClick(&grid, Qt::LeftButton, {}, cell.ToQRect().center());
            QApplication::processEvents();
            return;
        }
        ADD_FAILURE() << "no column for " << fieldName;
    }

    // A detail line of the current entry, stored as the detail window stores it.
    void AddLine(const std::string& name, std::int64_t money) {
        // Appends and posts a line straight to the detail table, linked to the current entry by
        // MasterIndex, without typing into the grid.
        const int entry = Entries().FieldByName("RecNo").AsInteger();
        Lines().Append();
        Lines().FieldByName("MasterIndex").SetAsInteger(entry);
        Lines().FieldByName("Name").SetAsString(name);
        Lines().FieldByName("Money").SetAsCurrency(Won(money));
        Lines().Post();
    }

    void SelectEntry(int recNo) {
        // On a match the loop returns before Next, so the main table is left on that entry.
        for (Entries().First(); !Entries().Eof(); Entries().Next())
            if (Entries().FieldByName("RecNo").AsInteger() == recNo) return;
        ADD_FAILURE() << "entry " << recNo << " not shown";
    }

    // Rows of the files as they are on disk once the ledger is closed.
    int RowsOnDisk(const std::string& file) {
        // The ledger is closed before the file is opened, so only what reached disk is counted;
        // tests call this after all their checks on the open ledger.
        CloseLedger();
        engine::TDbTable table;
        table.SetDatabaseName(DataDir());
        table.SetTableName(file);
        table.Open();
        return table.RecordCount();
    }

    std::vector<ui::testing::AskedMessage>& Asked() { return services_.Messages().asked; }
};

TEST_F(EntryTest, IncomeEntryIsWrittenOnConfirmWithTheKindItemsOnly) {
    TMainForm& form = StartLedger();
    ASSERT_EQ(form.Calendar1->CalendarDate(), ThisSunday);
    std::string caption;
    std::vector<std::string> items;
    EntryWindowScript script({[&](TInputForm& window) {
        caption = ui::FromQString(window.windowTitle());
        items = ComboItems(window);
        // The window opens on the first item; Down in the combo moves from Sunday to Tithe.
        EXPECT_EQ(window.ItemCombo->currentIndex(), 0);
        EXPECT_TRUE(window.AddBtn->isVisible());
        EXPECT_TRUE(window.AddBtn->isDefault());
        window.ItemCombo->setFocus();
        QTest::keyClick(window.ItemCombo, Qt::Key_Down);
        TypeAmount(window, "150000");
        TypeCount(window, "3");
        window.BigoEdit->setFocus();
        Compose(window.BigoEdit, QString::fromUtf8("\xEA\xB0\x90\xEC\x82\xAC"));  // 감사
        EXPECT_TRUE(controls::testing::SaveShot(window, "entry_window"));
        // BitBtn1 confirms the window: it writes the entry and closes the window.
        Click(window.BitBtn1);
    }});
    ClickWeekIcon(0);

    // The window title is the kind. The combo lists only the checked income items, in their saved
    // order, so Thanks and the outcome item Power are left out.
    EXPECT_EQ(caption, Income);
    EXPECT_EQ(items, (std::vector<std::string>{Sunday, Tithe}));
    ASSERT_EQ(Entries().RecordCount(), 1);
    Entries().First();
    EXPECT_EQ(Entries().FieldByName("Kind").AsString(), Income);
    EXPECT_EQ(Entries().FieldByName("Item").AsString(), Tithe);
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(150000));
    EXPECT_EQ(Entries().FieldByName("Outcome").AsCurrency(), Won(0));
    EXPECT_EQ(Entries().FieldByName("Account").AsInteger(), 3);
    // The composed note is stored as CP949 bytes.
    EXPECT_EQ(Entries().FieldByName("Bigo").AsString(), "\xB0\xA8\xBB\xE7");
    EXPECT_EQ(Entries().FieldByName("Date").AsDateTime(), ThisSunday);
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(150000));
    EXPECT_EQ(form.SummaryEdit->Value(), Won(150000));
    // One row on disk shows the confirmation wrote the entry to the file, not only to the open
    // table.
    EXPECT_EQ(RowsOnDisk("MainDb.Dat"), 1);
}

TEST_F(EntryTest, CancelLeavesNoEntryAndNoLines) {
    TMainForm& form = StartLedger();
    EntryWindowScript script({[&](TInputForm& window) {
        // The line is added while the window is open; cancelling must take it away along with the
        // entry.
        AddLine(Kim, 50000);
        TypeAmount(window, "50000");
        Click(window.BitBtn2);
    }});
    // Icon 1 opens the outcome kind, so the week's outgoing total is the one checked.
    ClickWeekIcon(1);
    EXPECT_EQ(Entries().RecordCount(), 0);
    EXPECT_EQ(form.WOutcomeEdit->Value(), Won(0));
    EXPECT_EQ(RowsOnDisk("MainDb.Dat"), 0);
    EXPECT_EQ(RowsOnDisk("Detail.Dat"), 0);
}

TEST_F(EntryTest, AddStoresTheEntryAndOpensACleanWindowForTheSameKind) {
    TMainForm& form = StartLedger();
    EntryWindowScript script({[&](TInputForm& window) {
                                  window.ItemCombo->setCurrentIndex(1);
                                  TypeCount(window, "7");
                                  window.BigoEdit->setText(QStringLiteral("x"));
                                  TypeAmount(window, "10000");
                                  // Enter in the amount presses AddBtn, the default button when
                                  // adding. This stores the entry and opens a second, empty window
                                  // for the same kind, which the next step cancels.
                                  QTest::keyClick(window.CurrEdit, Qt::Key_Return);  // Enter: 추가
                              },
                              [&](TInputForm& window) {
                                  EXPECT_EQ(ui::FromQString(window.windowTitle()), Income);
                                  EXPECT_EQ(window.ItemCombo->currentIndex(), 0);
                                  EXPECT_EQ(window.CurrEdit->Value(), 0.0);
                                  EXPECT_EQ(window.AccountSpinEdit->AsInteger(), 1);
                                  EXPECT_TRUE(window.BigoEdit->text().isEmpty());
                                  Click(window.BitBtn2);
                              }});
    ClickWeekIcon(0);
    ASSERT_EQ(Entries().RecordCount(), 1);
    Entries().First();
    // Index 1 of the combo is Tithe, the second checked income item.
    EXPECT_EQ(Entries().FieldByName("Item").AsString(), Tithe);
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(10000));
    EXPECT_EQ(Entries().FieldByName("Account").AsInteger(), 7);
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(10000));
}

TEST_F(EntryTest, LeavingTheAmountCorrectsItToTheDetailLinesAndStarCountsThem) {
    TMainForm& form = StartLedger();
    std::string detailCaption;
    Currency fromDetails, afterCheck;
    // Inside the detail window, two lines of 50000 and 20000 are added, then OK returns to the
    // entry window.
    DetailWindowScript details({[&](TDetailForm& window) {
        detailCaption = ui::FromQString(window.windowTitle());
        AddLine(Kim, 50000);
        AddLine(Lee, 20000);
        Click(window.OKButton);
    }});
    EntryWindowScript script({[&](TInputForm& window) {
        Click(window.DetailButton);
        // Back from the detail window, focus changes need the window active.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Back from the detail window, the amount field already shows the lines' total of 70000.
        fromDetails = Won(static_cast<std::int64_t>(window.CurrEdit->Value()));
        TypeAmount(window, "60000");
        // Tab leaves the amount field with 60000 typed. The check finds it differs from the lines,
        // warns, and puts 70000 back.
        QTest::keyClick(window.CurrEdit, Qt::Key_Tab);
        afterCheck = Won(static_cast<std::int64_t>(window.CurrEdit->Value()));
        // UiSpeedButton1 sets the count to the number of detail lines, which is 2.
        Click(window.UiSpeedButton1);
        Click(window.BitBtn1);
    }});
    ClickWeekIcon(0);
    // rfind at position 0 checks a prefix: the detail window's title starts with the item and " -
    // ".
    EXPECT_EQ(detailCaption.rfind(Sunday + " - ", 0), 0u);
    EXPECT_EQ(fromDetails, Won(70000));
    EXPECT_EQ(afterCheck, Won(70000));
    // At least one message came up; only the first, the warning about differing amounts, is
    // checked.
    ASSERT_GE(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].text, AmountDiffers);
    EXPECT_EQ(Asked()[0].caption, Warning);
    ASSERT_EQ(Entries().RecordCount(), 1);
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(70000));
    EXPECT_EQ(Entries().FieldByName("Account").AsInteger(), 2);
    EXPECT_EQ(Lines().RecordCount(), 2);
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(70000));
}

TEST_F(EntryTest, DoubleClickOnTheAmountOpensTheLinesAndCorrectsTheEntry) {
    // The entry says 60000, but its lines add up to 70000.
    const int entry = SeedEntry({ThisSunday, Income, Tithe, 60000, 0, 2});
    SeedDetail(entry, Kim, 50000);
    SeedDetail(entry, Lee, 20000);
    TMainForm& form = StartLedger();
    SelectEntry(entry);
    DetailWindowScript details({[&](TDetailForm& window) { Click(window.OKButton); }});
    DoubleClickCell("Income");
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].text, AmountDiffers);
    EXPECT_EQ(Asked()[0].caption, Warning);
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(70000));
    // dsBrowse shows the corrected amount was posted rather than left in edit.
    EXPECT_EQ(Entries().State(), data::dsBrowse);
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(70000));
}

TEST_F(EntryTest, StarWithoutLinesWarnsAndKeepsOne) {
    StartLedger();
    EntryWindowScript script({[&](TInputForm& window) {
        TypeCount(window, "5");
        // With no detail lines, UiSpeedButton1 shows a notice and sets the count to 1 instead of
        // keeping 5.
        Click(window.UiSpeedButton1);
        EXPECT_EQ(window.AccountSpinEdit->AsInteger(), 1);
        Click(window.BitBtn1);
    }});
    ClickWeekIcon(0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].caption, Notice);
    EXPECT_EQ(Entries().FieldByName("Account").AsInteger(), 1);
}

TEST_F(EntryTest, DeleteAnsweredNoKeepsAndYesRemovesTheEntryWithItsLines) {
    const int kept = SeedEntry({ThisSunday, Income, Sunday, 30000});
    const int gone = SeedEntry({ThisSunday, Income, Tithe, 70000, 0, 2});
    SeedDetail(gone, Kim, 50000);
    SeedDetail(gone, Lee, 20000);
    SeedDetail(kept, Lee, 30000);
    TMainForm& form = StartLedger();
    // The week starts at 30000 + 70000 = 100000.
    ASSERT_EQ(form.WIncomeEdit->Value(), Won(100000));

    SelectEntry(gone);
    // This answer turns the question down, so nothing is deleted.
    services_.Messages().answers = {7};
    ClickWeekIcon(3);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].text, AskDelete);
    EXPECT_EQ(Entries().RecordCount(), 2);
    // Lines holds only the current entry's lines, so it shows the two lines of gone out of the
    // three seeded.
    EXPECT_EQ(Lines().RecordCount(), 2);

    services_.Messages().answers = {6};
    ClickWeekIcon(3);
    EXPECT_EQ(Entries().RecordCount(), 1);
    EXPECT_EQ(Entries().FieldByName("RecNo").AsInteger(), kept);
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(30000));
    EXPECT_EQ(RowsOnDisk("MainDb.Dat"), 1);
    // One line is left on disk: kept's line, while both of gone's lines are removed.
    EXPECT_EQ(RowsOnDisk("Detail.Dat"), 1);
}

TEST_F(EntryTest, EditingKeepsAnUnlistedItemAndEnterConfirms) {
    // The outcome entry uses an item that no check list has, with count 1 and the note "old".
    const int entry = SeedEntry({ThisSunday, Outcome, OldItem, 0, 45000, 1, "old"});
    TMainForm& form = StartLedger();
    SelectEntry(entry);
    std::vector<std::string> items;
    EntryWindowScript script({[&](TInputForm& window) {
        items = ComboItems(window);
        EXPECT_EQ(ui::FromQString(window.ItemCombo->currentText()), OldItem);
        EXPECT_EQ(window.CurrEdit->Value(), 45000.0);
        // When editing, BitBtn1 is the default button, so Enter in the note confirms.
        EXPECT_TRUE(window.BitBtn1->isDefault());
        TypeAmount(window, "50000");
        window.BigoEdit->setFocus();
        QTest::keyClick(window.BigoEdit, Qt::Key_Return);
    }});
    DoubleClickCell("Item");
    EXPECT_EQ(script.Shown(), 1u);
    // The entry's unlisted item is put first in the combo, ahead of the listed outcome item Power.
    EXPECT_EQ(items, (std::vector<std::string>{OldItem, Power}));
    EXPECT_EQ(Entries().RecordCount(), 1);
    EXPECT_EQ(Entries().FieldByName("Item").AsString(), OldItem);
    EXPECT_EQ(Entries().FieldByName("Outcome").AsCurrency(), Won(50000));
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(0));
    // Only the amount changed; the note is still "old".
    EXPECT_EQ(Entries().FieldByName("Bigo").AsString(), "old");
    EXPECT_EQ(form.WOutcomeEdit->Value(), Won(50000));
}

TEST_F(EntryTest, EditingThenAddOrCancelLeavesTheEntry) {
    const int entry = SeedEntry({ThisSunday, Income, Sunday, 30000, 0, 4});
    StartLedger();
    SelectEntry(entry);
    // Each pass builds its own script, so each destructor checks exactly one window. When editing,
    // neither AddBtn nor Cancel changes the entry.
    for (int button : {mrOk, mrNo}) {
        EntryWindowScript script({[&](TInputForm& window) {
            TypeAmount(window, "99000");
            Click(button == mrOk ? window.AddBtn : window.BitBtn2);
        }});
        DoubleClickCell("Account");
        EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(30000));
    }
    EXPECT_EQ(Entries().RecordCount(), 1);
}

TEST_F(EntryTest, ANegativeAmountIsRefusedToldAndTheWindowComesBack) {
    const int entry = SeedEntry({ThisSunday, Income, Sunday, 30000});
    TMainForm& form = StartLedger();
    SelectEntry(entry);
    double shownAgain = 0;
    {
        // The scope makes the script's destructor check both windows before the assertions below.
        EntryWindowScript script({[&](TInputForm& window) {
                                  TypeAmount(window, "-5000");
                                  Click(window.BitBtn1);
                              },
                              [&](TInputForm& window) {
                                  shownAgain = window.CurrEdit->Value();
                                  Click(window.BitBtn2);
                              }});
        ClickWeekIcon(2);
    }
    // The refused window comes back still showing the rejected -5000.
    EXPECT_EQ(shownAgain, -5000.0);
    ASSERT_EQ(Asked().size(), 1u);
    // Only the message's start is compared, since rfind at 0 tests a prefix.
    EXPECT_EQ(Asked()[0].text.rfind(Refused, 0), 0u);
    EXPECT_EQ(Asked()[0].caption, Warning);
    EXPECT_EQ(Entries().State(), data::dsBrowse);
    // The refusal leaves the table in browse state with its controls enabled again.
    EXPECT_FALSE(Entries().ControlsDisabled());
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(30000));

    // The same refusal when the detail lines' total is negative.
    form.CorrectAmount(Won(-10000));
    ASSERT_EQ(Asked().size(), 3u);  // the correction's warning, then the refusal
    EXPECT_EQ(Asked()[1].text, AmountDiffers);
    EXPECT_EQ(Asked()[2].text.rfind(Refused, 0), 0u);
    EXPECT_EQ(Entries().State(), data::dsBrowse);
    EXPECT_FALSE(Entries().ControlsDisabled());
    EXPECT_EQ(Entries().FieldByName("Income").AsCurrency(), Won(30000));
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(30000));

    // Adding: the refused entry is not left behind once the window is cancelled.
    {
        EntryWindowScript adding({[&](TInputForm& window) {
                                      TypeAmount(window, "-1");
                                      Click(window.BitBtn1);
                                  },
                                  [&](TInputForm& window) { Click(window.BitBtn2); }});
        ClickWeekIcon(0);
    }
    // The refused new entry is not kept: after the cancel, only the one seeded row remains, both
    // in the table and on disk.
    EXPECT_EQ(Entries().RecordCount(), 1);
    EXPECT_EQ(RowsOnDisk("MainDb.Dat"), 1);
}

}  // namespace
}  // namespace orrisel::app::e2e
