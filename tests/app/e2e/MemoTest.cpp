// The memo editor opened from the main window's memo buttons and the budget
// window: keys and tables of the modes, storing and leaving, the status
// line, the question on closing with unsaved text, and the picker working
// while the editor is modal.
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

#include "Ledger.h"
#include "Modal.h"
#include "app/Editor.h"
#include "app/InputSpk.h"
#include "app/Yesan.h"
#include "controls/Shots.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

// The second status field shows this text while the memo differs from what was last loaded or
// stored; after storing or reloading it reads empty again.
const std::string Changed = "\xBA\xAF\xB0\xE6\xB5\xCA...";  // 변경됨...

class MemoTest : public LedgerTest {
protected:
    // Clicks the memo button and runs `steps` in the editor; the steps close it.
    void InMemo(controls::TUiSpeedButton* button, std::function<void(TEditorForm&)> steps) {
        // Set only once the steps have run, so a modal window that never came up also fails the
        // test here.
        bool ran = false;
        // Registered before the click because the click opens the editor modally and returns only
        // after it closes; only a timer already in place gets to run inside that modal loop.
        OnModal<TEditorForm>([&](TEditorForm& editor) {
            steps(editor);
            ran = true;
            // Closing a forgotten editor lets its modal loop end, so the click returns and the
            // test goes on instead of hanging.
            if (editor.isVisible()) {
                ADD_FAILURE() << "the editor is still open";
                editor.QuitWithoutSaving();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(ran);
    }
    // What the table holds under `key`; none without a row.
    std::optional<std::string> Stored(engine::TDbTable* table, const std::string& field, const std::string& key) {
        // No row gives nullopt, which tells a memo that was never stored apart from one stored
        // empty.
        if (!table->Locate(field, {data::Variant(key)}, 0)) return std::nullopt;
        // The stored text uses CRLF line ends with one after the last line. Typing "a", Return,
        // "bc" is stored as "a\r\nbc\r\n".
        return table->FieldByName("AMemo").AsString();
    }
    static void Type(TEditorForm& editor, const char* text) {
        // Menu keys go to the active window.
        QApplication::setActiveWindow(&editor);
        // The memo must have focus so the key clicks reach it.
        editor.Memo1->setFocus();
        // fromLatin1 turns each byte into one character, so only ASCII text is passed here.
        QTest::keyClicks(editor.Memo1, QString::fromLatin1(text));
    }
};

TEST_F(MemoTest, TheWeekMemoIsKeptUnderTheSundayOfTheWeek) {
    TMainForm& form = StartLedger();
    // A date in the middle of the week (as the month page leaves it).
    form.Logic().SelectedDate = Day(2024, 3, 13);
    InMemo(form.WeekMemoButton, [](TEditorForm& editor) {
        EXPECT_EQ(ui::FromQString(editor.windowTitle()), "\xC0\xCC\xC1\xD6\xC0\xC7 \xB8\xDE\xB8\xF0 - 2024-03-17");
        EXPECT_TRUE(editor.Memo1->toPlainText().isEmpty());
        // The first field is line:column, both counted from 1. Typing "a" moves it to 1:2, and
        // Return then "bc" moves it to 2:3.
        EXPECT_EQ(editor.Status(0), "1:1");
        EXPECT_EQ(editor.Status(1), "");
        Type(editor, "a");
        EXPECT_EQ(editor.Status(1), Changed);
        EXPECT_EQ(editor.Status(0), "1:2");
        QTest::keyClick(editor.Memo1, Qt::Key_Return);
        Type(editor, "bc");
        EXPECT_EQ(editor.Status(0), "2:3");
        editor.ExitClick();  // 종료(&X): stored, closed
    });
    EXPECT_EQ(Stored(form.Data().WMemoTable, "AWeekDate", "2024-03-17"), "a\r\nbc\r\n");
    // Storing also writes the week memo table to its file under the home folder.
    EXPECT_TRUE(std::filesystem::exists(Home() + "Memo/WeekMemo.Dat"));

    // Opened again: the stored text, unmodified.
    InMemo(form.WeekMemoButton, [](TEditorForm& editor) {
        // The editor shows plain newlines with no trailing one, while the table keeps CRLF.
        EXPECT_EQ(editor.Memo1->toPlainText(), "a\nbc");
        EXPECT_EQ(editor.Status(1), "");
        editor.QuitWithoutSaving();
    });
}

TEST_F(MemoTest, LeavingWithoutSavingKeepsTheStoredText) {
    TMainForm& form = StartLedger();
    InMemo(form.MonthMemoButton, [](TEditorForm& editor) {
        EXPECT_EQ(ui::FromQString(editor.windowTitle()), "\xC0\xCC\xB4\xDE\xC0\xC7 \xB8\xDE\xB8\xF0 - 2024-03");
        Type(editor, "kept");
        // Storing leaves the editor open and clears the changed mark, so the text typed after it
        // is the only part that is lost.
        editor.SaveMemo();
        EXPECT_EQ(editor.Status(1), "");
        Type(editor, " lost");
        editor.QuitWithoutSaving();  // 저장않고 종료
    });
    EXPECT_EQ(Stored(form.Data().MMemoTable, "AMonthDate", "2024-03"), "kept\r\n");
    // 다시읽기 drops the changes too.
    InMemo(form.MonthMemoButton, [](TEditorForm& editor) {
        Type(editor, "x");
        editor.LoadMemo();  // 다시읽기
        EXPECT_EQ(editor.Memo1->toPlainText(), "kept");
        EXPECT_EQ(editor.Status(1), "");
        editor.close();  // nothing changed: no question
    });
    EXPECT_TRUE(services_.Messages().asked.empty());
}

TEST_F(MemoTest, TheCloseButtonAsksWhenTheTextChanged) {
    TMainForm& form = StartLedger();
    // Each case gives the answer to the close question, whether the editor stays open afterwards,
    // and what the year table then holds.
    struct Case {
        int answer;
        bool stays;
        std::optional<std::string> stored;
    };
    // Yes comes last: once "typed" is stored, a later case expecting nothing stored would fail.
    const Case cases[] = {
        {ui::IDCANCEL, true, std::nullopt},
        {ui::IDNO, false, std::nullopt},
        {ui::IDYES, false, "typed\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared for each case so the count checks only this case's question. One answer is
        // queued for the one question.
        services_.Messages().asked.clear();
        services_.Messages().answers = {c.answer};
        InMemo(form.YearMemoButton, [&](TEditorForm& editor) {
            Type(editor, "typed");
            editor.close();
            EXPECT_EQ(services_.Messages().asked.size(), 1u);
            EXPECT_EQ(editor.isVisible(), c.stays);
            // A Cancel answer leaves the editor open, so it is closed here to keep InMemo from
            // reporting a failure.
            if (editor.isVisible()) editor.QuitWithoutSaving();
        });
        EXPECT_EQ(Stored(form.Data().YMemoTable, "AYearDate", "2024"), c.stored);
    }
}

TEST_F(MemoTest, TheMenuKeysStoreAndLeave) {
    TMainForm& form = StartLedger();
    InMemo(form.YearMemoButton, [](TEditorForm& editor) {
        Type(editor, "saved");
        QTest::keyClick(editor.Memo1, Qt::Key_S, Qt::ControlModifier);  // 저장하기
        EXPECT_EQ(editor.Status(1), "");
        Type(editor, " more");
        QTest::keyClick(editor.Memo1, Qt::Key_F2);  // 다시읽기
        EXPECT_EQ(editor.Memo1->toPlainText(), "saved");
        // End puts the cursor after the reloaded "saved", so the typed words are added after it
        // and give "saved exit".
        QTest::keyClick(editor.Memo1, Qt::Key_End);
        Type(editor, " exit");
        // Ctrl+X is 종료(&X), the first in menu order: stored, then closed.
        QTest::keyClick(editor.Memo1, Qt::Key_X, Qt::ControlModifier);
    });
    EXPECT_EQ(Stored(form.Data().YMemoTable, "AYearDate", "2024"), "saved exit\r\n");
    InMemo(form.YearMemoButton, [](TEditorForm& editor) {
        Type(editor, "x");
        QTest::keyClick(editor.Memo1, Qt::Key_Q, Qt::ControlModifier);  // 저장않고 종료
    });
    // Ctrl+Q left the stored text untouched.
    EXPECT_EQ(Stored(form.Data().YMemoTable, "AYearDate", "2024"), "saved exit\r\n");
}

TEST_F(MemoTest, TheBudgetMemoAndTheYearMemoOfAYearStaySeparate) {
    TMainForm& form = StartLedger();
    InMemo(form.YearMemoButton, [](TEditorForm& editor) {
        Type(editor, "year");
        editor.ExitClick();
    });
    OnModal<TYesanForm>([](TYesanForm& budget) {
        // Set up inside the budget window's step, so it polls from within that window's modal loop
        // while its memo button opens the editor.
        OnModal<TEditorForm>([](TEditorForm& editor) {
            EXPECT_EQ(ui::FromQString(editor.windowTitle()),
                      "\xB3\xE2\xB0\xA3\xBF\xB9\xBB\xEA \xB8\xDE\xB8\xF0 - 2024");
            // The year memo of 2024 is stored by now, yet the budget memo of the same year starts
            // empty.
            EXPECT_TRUE(editor.Memo1->toPlainText().isEmpty());
            Type(editor, "budget");
            editor.ExitClick();
        });
        QTest::mouseClick(budget.YesanMemoButton, Qt::LeftButton);
        // Closing the budget window ends its modal loop, and that lets the click below return.
        budget.close();
    });
    // This click brings up the budget window that the steps above act in.
    QTest::mouseClick(form.UiSpeedButton11, Qt::LeftButton);
    EXPECT_EQ(Stored(form.Data().YMemoTable, "AYearDate", "2024"), "year\r\n");
    EXPECT_EQ(Stored(form.Data().YesanMemoTable, "AYearDate", "2024"), "budget\r\n");
    InMemo(form.YearMemoButton, [](TEditorForm& editor) {
        EXPECT_EQ(editor.Memo1->toPlainText(), "year");
        editor.QuitWithoutSaving();
    });
}

TEST_F(MemoTest, ThePickerInsertsWhileTheEditorIsModal) {
    TMainForm& form = StartLedger();
    InMemo(form.WeekMemoButton, [](TEditorForm& editor) {
        Type(editor, "ab");
        // Moves the cursor between "a" and "b", so the picked character is inserted between them.
        QTest::keyClick(editor.Memo1, Qt::Key_Left);
        // A window the modal editor blocks is told so when it shows.
        struct BlockWatch : QObject {
            int blocked = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                // The bool adds one for each WindowBlocked event.
                blocked += event->type() == QEvent::WindowBlocked;
                return false;
            }
        } watch;
        // Installed before the picker shows, so an event sent at showing time is counted.
        editor.Picker->installEventFilter(&watch);
        editor.ShowPicker();
        TInputSpChar& picker = *editor.Picker;
        ASSERT_TRUE(picker.isVisible());
        EXPECT_EQ(watch.blocked, 0) << "the picker must stay usable beside the modal editor";
        picker.removeEventFilter(&watch);
        // The second page's first cell, double-clicked as the user would.
        picker.PageControl->setCurrentIndex(1);
        QTableWidget* grid = picker.Grids[1];
        // Lets the tab switch lay out the grid so visualItemRect returns the cell's real place.
        QApplication::processEvents();
        const QRect cell = grid->visualItemRect(grid->item(0, 0));
        // The single click selects the cell first, then the double-click inserts it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The cell's text lands at the cursor, between "a" and "b".
        EXPECT_EQ(ui::FromQString(editor.Memo1->toPlainText()), "a\xA4\xA1" "b");
        // An empty cell of the last row inserts nothing.
        picker.CellDblClick(1, 6, 14);
        EXPECT_EQ(ui::FromQString(editor.Memo1->toPlainText()), "a\xA4\xA1" "b");

        // The editor with its picker beside it.
        picker.PageControl->setCurrentIndex(0);
        QApplication::processEvents();
        const QPixmap left = editor.grab(), right = picker.grab();
        // Two grabs 400 and 300 pixels wide give a picture 708 wide, with an 8-pixel gap. Its
        // height is the taller of the two.
        QPixmap both(left.width() + right.width() + 8, std::max(left.height(), right.height()));
        both.fill(Qt::darkGray);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, left);
        painter.drawPixmap(left.width() + 8, 0, right);
        painter.end();
        // The folder is made first because saving into a missing folder fails.
        QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
        EXPECT_TRUE(both.save(QStringLiteral(ORRISEL_SHOTS_DIR "/memo_editor.png")));

        // Escape hides only the picker. The editor stays open and is then closed without storing,
        // so InMemo finds it closed.
        QTest::keyClick(&picker, Qt::Key_Escape);
        EXPECT_FALSE(picker.isVisible());
        editor.QuitWithoutSaving();
    });
}

}  // namespace
}  // namespace orrisel::app::e2e
