// The budget window opened from the main window: its table made on first
// use, lines added, edited and deleted through the line window, the totals,
// moving between years, the print button and how the window looks.
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Ledger.h"
#include "Modal.h"
#include "app/AddFunc.h"
#include "app/Editor.h"
#include "app/InputYesan.h"
#include "app/Yesan.h"
#include "controls/CurrEdit.h"
#include "controls/Shots.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

// The item names are raw byte strings, and the table's Locate, the field texts and Label2's
// caption below are compared with them byte for byte.
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";           // 십일조
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";  // 감사헌금
const std::string Power = "\xC0\xFC\xB1\xE2\xBF\xE4\xB1\xDD";   // 전기요금

// A real mouse click through QTest, so the button's own click handler runs as it would for a user.
void Click(controls::TUiSpeedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Types a line into the line window and confirms it.
void EnterLine(TInputYesanForm& form, const std::string& kind, const std::string& item, double amount,
               const std::string& remark = {}) {
    form.ComboBox1->setCurrentText(ui::ToQString(kind));
    // The kind change is run by hand and before the item is typed, because a kind change empties
    // ComboBox2; typing the item first would lose it.
    form.ComboBox1Change();
    form.ComboBox2->setEditText(ui::ToQString(item));
    form.CurrEdit->SetValue(amount);
    form.BigoMemo->setPlainText(ui::ToQString(remark));
    // OK stores the line but leaves the line window open and its item emptied, so several calls
    // can follow in one window.
    QTest::mouseClick(form.OKButton, Qt::LeftButton);
}

// Tests of the budget window share the ledger fixture's message and dialog services, whose
// recorded questions the tests clear and read.
class BudgetTest : public LedgerTest {
protected:
    // Opens the budget window from the tool button and runs `steps` in it.
    void InBudget(std::function<void(TYesanForm&)> steps) {
        // The handler is set before the click that opens the window, and ran is checked once that
        // click returns, so a window that never opened fails the test.
        bool ran = false;
        OnModal<TYesanForm>([&](TYesanForm& form) {
            steps(form);
            ran = true;
            // Closing the budget window ends its modal run and lets the click below return.
            form.close();
        });
        QTest::mouseClick(Form().UiSpeedButton11, Qt::LeftButton);
        EXPECT_TRUE(ran);
    }
    // Adds lines through "추가" and the line window.
    void AddLines(TYesanForm& form, std::function<void(TInputYesanForm&)> entries) {
        OnModal<TInputYesanForm>([entries](TInputYesanForm& line) {
            entries(line);
            // The line window is closed only after all entries, since OK alone keeps it open.
            QTest::mouseClick(line.CloseButton, Qt::LeftButton);
        });
        Click(form.UiSpeedButton1);
    }
    static std::string Shown(ui::TLabel* label) {
        // Assumes a caption with some non-blank text: if it were all spaces, find_first_not_of
        // gives npos and substr throws std::out_of_range.
        const std::string text = label->Caption();
        return text.substr(text.find_first_not_of(' '));
    }
};

TEST_F(BudgetTest, LinesGiveTheTotalsAndStayWithTheirYear) {
    StartLedger();
    // The budget table does not exist before the window is first opened; it is made on that first
    // open.
    ASSERT_FALSE(std::filesystem::exists(DataDir() + "Yesan.Dat"));
    InBudget([&](TYesanForm& form) {
        EXPECT_TRUE(std::filesystem::exists(DataDir() + "Yesan.Dat"));
        EXPECT_EQ(form.Year3Label->Caption(), "2024");
        EXPECT_EQ(Shown(form.SumIncomeEdit), "\\0");
        EXPECT_EQ(Shown(form.SumOutcomeEdit), "\\0");
        EXPECT_FALSE(form.EditButton->Enabled());

        AddLines(form, [](TInputYesanForm& line) {
            EXPECT_EQ(ui::FromQString(line.windowTitle()), "\xBF\xB9\xBB\xEA - \xC3\xDF\xB0\xA1\xC7\xCF\xB1\xE2");
            EnterLine(line, Income, Tithe, 1000000);
            EXPECT_TRUE(line.ComboBox2->currentText().isEmpty()) << "cleared for the next line";
            EnterLine(line, Income, Thanks, 500000, "\xC3\xB9\xC1\xD9\n\xB5\xD1\xC1\xD9\n\xBC\xC2\xC1\xD9");
            EnterLine(line, Outcome, Power, 300000);
        });
        // Income is 1,000,000 + 500,000 = 1,500,000; the one Outcome line gives 300,000.
        EXPECT_EQ(form.SumIncome(), Won(1500000));
        EXPECT_EQ(form.SumOutcome(), Won(300000));
        EXPECT_EQ(Shown(form.SumIncomeEdit), "\\1,500,000");
        EXPECT_EQ(Shown(form.SumOutcomeEdit), "\\300,000");
        EXPECT_EQ(form.Data().YesanTable->RecordCount(), 3);
        // The remark of three lines shows in the grid on one line.
        ASSERT_TRUE(form.Data().YesanTable->Locate("Item", {data::Variant(Thanks)}, 0));
        // Each of the remark's three parts comes back followed by two spaces, the last one
        // included.
        EXPECT_EQ(form.Data().YesanTable->FieldByName("Bigo").DisplayText(),
                  "\xC3\xB9\xC1\xD9  \xB5\xD1\xC1\xD9  \xBC\xC2\xC1\xD9  ");
        // Label2 follows the current record, which Locate has just moved to the Thanks line.
        EXPECT_EQ(form.Label2->Caption(), Thanks);
        EXPECT_TRUE(form.EditButton->Enabled());

        Click(form.UiSpeedButton6);  // 다음해
        EXPECT_EQ(form.Year3Label->Caption(), "2025");
        // The next year has a table view of its own, so it shows no lines and zero totals.
        EXPECT_EQ(form.Data().YesanTable->RecordCount(), 0);
        EXPECT_EQ(form.SumIncome(), Won(0));
        EXPECT_FALSE(form.EditButton->Enabled());
        // Nothing to delete: the user is told, nothing goes.
        services_.Messages().asked.clear();
        // With no current line the delete button only tells the user; exactly one message is
        // shown.
        Click(form.UiSpeedButton3);
        ASSERT_EQ(services_.Messages().asked.size(), 1u);
        EXPECT_EQ(services_.Messages().asked[0].text,
                  "\xBC\xB1\xC5\xC3\xB5\xC8 \xB5\xA5\xC0\xCC\xC5\xB8\xB0\xA1 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.");

        Click(form.UiSpeedButton5);  // 이전해
        EXPECT_EQ(form.Year3Label->Caption(), "2024");
        // Back in the first year, its three lines and both totals are shown again.
        EXPECT_EQ(form.Data().YesanTable->RecordCount(), 3);
        EXPECT_EQ(form.SumIncome(), Won(1500000));
        EXPECT_EQ(form.SumOutcome(), Won(300000));
        // A fixed size and a processed event queue keep the saved picture the same from run to
        // run.
        form.resize(760, 420);
        QApplication::processEvents();
        EXPECT_TRUE(controls::testing::SaveShot(form, "budget"));
    });
    // The lines are in the table under 1 January of their year.
    engine::TDbTable table;
    // Read straight from the file after the window closed, so what is checked is what was stored.
    table.SetDatabaseName(DataDir());
    table.SetTableName("Yesan.Dat");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    for (table.First(); !table.Eof(); table.Next()) EXPECT_EQ(table.FieldByName("Date").AsDateTime(), Day(2024, 1, 1));
}

TEST_F(BudgetTest, AKindChangeMovesTheAmountAndDeleteAsksFirst) {
    StartLedger();
    InBudget([&](TYesanForm& form) {
        AddLines(form, [](TInputYesanForm& line) {
            EnterLine(line, Income, Tithe, 1000000);
            EnterLine(line, Income, Thanks, 500000);
        });
        // The edit button opens the line window on the current record, so Thanks is made current
        // first.
        ASSERT_TRUE(form.Data().YesanTable->Locate("Item", {data::Variant(Thanks)}, 0));
        OnModal<TInputYesanForm>([](TInputYesanForm& line) {
            EXPECT_EQ(ui::FromQString(line.ComboBox2->currentText()), Thanks);
            EXPECT_EQ(line.CurrEdit->Value(), 500000.0);
            line.ComboBox1->setCurrentIndex(1);
            line.ComboBox1Change();
            EXPECT_TRUE(line.ComboBox2->currentText().isEmpty()) << "a kind change empties the item";
            // The kind change emptied the item, so the same item is typed again.
            line.ComboBox2->setEditText(ui::ToQString(Thanks));
            QTest::mouseClick(line.OKButton, Qt::LeftButton);
        });
        Click(form.EditButton);
        engine::TDbTable& table = *form.Data().YesanTable;
        ASSERT_TRUE(table.Locate("Item", {data::Variant(Thanks)}, 0));
        EXPECT_EQ(table.FieldByName("Kind").AsString(), Outcome);
        // The 500,000 moves from the Income column to the Outcome column with the kind.
        EXPECT_EQ(table.FieldByName("Income").AsCurrency(), Won(0));
        EXPECT_EQ(table.FieldByName("Outcome").AsCurrency(), Won(500000));
        // Income keeps only the tithe's 1,000,000; outcome now holds the moved 500,000.
        EXPECT_EQ(form.SumIncome(), Won(1000000));
        EXPECT_EQ(form.SumOutcome(), Won(500000));
        EXPECT_EQ(table.RecordCount(), 2);

        // No: the line stays; Yes: it goes.
        services_.Messages().answers = {7};
        Click(form.UiSpeedButton3);
        EXPECT_EQ(table.RecordCount(), 2);
        services_.Messages().answers = {6};
        Click(form.UiSpeedButton3);
        EXPECT_EQ(table.RecordCount(), 1);
        // With one line left, the two totals together equal that line's income plus outcome.
        EXPECT_EQ(form.SumIncome() + form.SumOutcome(), table.FieldByName("Income").AsCurrency() +
                                                            table.FieldByName("Outcome").AsCurrency());
    });
}

TEST_F(BudgetTest, TheItemIsCutAtACharacterBoundaryAndAnEmptyItemIsRefused) {
    StartLedger();
    InBudget([&](TYesanForm& form) {
        AddLines(form, [&](TInputYesanForm& line) {
            // The line edit needs focus for the input method events below to reach it.
            line.ComboBox2->lineEdit()->setFocus();
            // 3 + 2 * 4 bytes: the fourth Korean letter would be cut in half.
            // Korean letters come committed by the input method, one by one.
            for (QChar letter : QString::fromUtf8("abc\uAC00\uB098\uB2E4\uB77C")) {
                // Each letter is sent as its own committed string, so the length limit is checked
                // after every letter.
                QInputMethodEvent typed;
                typed.setCommitString(letter);
                QApplication::sendEvent(line.ComboBox2->lineEdit(), &typed);
            }
            // abc takes 3 bytes and each Korean letter 2, giving 9; the fourth letter would make
            // 11, past the 10-byte limit, so it is dropped whole.
            EXPECT_EQ(line.ComboBox2->currentText(), QString::fromUtf8("abc\uAC00\uB098\uB2E4"));
            line.ComboBox2->setEditText({});
            services_.Messages().asked.clear();
            // OK with an empty item is refused with one message, and no line is stored.
            QTest::mouseClick(line.OKButton, Qt::LeftButton);
            ASSERT_EQ(services_.Messages().asked.size(), 1u);
            EXPECT_EQ(services_.Messages().asked[0].text,
                      "\xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4");
        });
        EXPECT_EQ(form.Data().YesanTable->RecordCount(), 0);
    });
    // Six two-byte letters are 12 bytes; five fit in 10. With a leading "a", 1 + 2 * 4 = 9 is
    // kept, as a fifth letter would split at byte 10.
    EXPECT_EQ(CutYesanItem("\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6\xB9\xD9"), "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6");
    EXPECT_EQ(CutYesanItem("a\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6"), "a\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3");
}

TEST_F(BudgetTest, APlainClickOnPrintOffersPrintingNotTheMemo) {
    StartLedger();
    InBudget([&](TYesanForm& form) {
        QStringList offered;
        // The print button's popup menu runs its own event loop, so the timer reads the offered
        // entries from inside it and closes the menu to let the click return.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) offered << action->text();
                menu->close();
            }
        });
        Click(form.UiSpeedButton2);
        QApplication::processEvents();
        EXPECT_EQ(offered, (QStringList{ui::ToQString("\xC7\xC1\xB8\xB0\xC6\xAE\xB7\xCE \xC0\xCE\xBC\xE2(&P)"),
                                        ui::ToQString("\xC6\xC4\xC0\xCF\xB7\xCE \xC0\xCE\xBC\xE2(&F)")}));
        // A plain click offers the menu only and opens no editor window.
        EXPECT_EQ(dynamic_cast<TEditorForm*>(QApplication::activeModalWidget()), nullptr);
    });
}

}  // namespace
}  // namespace orrisel::app::e2e
