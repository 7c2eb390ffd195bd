// The item lists window opened from the main window's "항목설정" button and
// pop-up menu, driven with the mouse and keyboard: what reaches Config.Ini,
// and so what the entry window offers (LoadItemList of the section).
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <functional>

#include "Ledger.h"
#include "app/ItemList.h"
#include "app/ListSet.h"
#include "controls/Shots.h"
#include "controls/UiCtrls.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/QtText.h"

namespace orrisel::app::e2e {
namespace {

const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";            // 십일조
const std::string Offering = "\xC7\xE5\xB1\xDD";                // 헌금
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";  // 감사헌금
const std::string Sunday = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";  // 주일헌금
const std::string Mission = "\xBC\xB1\xB1\xB3\xBA\xF1";         // 선교비
const std::string Power = "\xC0\xFC\xB1\xE2\xBF\xE4\xB1\xDD";   // 전기요금
// The message expected whenever a name already exists in the list on the same page.
const std::string Duplicate =
    "\xC0\xCC\xB9\xCC \xC7\xD7\xB8\xF1\xB8\xED\xC0\xCC \xB5\xEE\xB7\xCF\xB5\xC7\xBE\xEE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";

using Names = std::vector<std::string>;

// Each test starts with the main window shown. Config.Ini already holds four income items with
// Thanks unchecked and two checked outcome items.
class ListSetTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        ui::TIniFile ini(ConfigFileName(Home()));
        SaveCheckList(ini, IncomeItemsSection, {{Tithe, true}, {Offering, true}, {Thanks, false}, {Sunday, true}});
        SaveCheckList(ini, OutcomeItemsSection, {{Mission, true}, {Power, true}});
        StartLedger();
    }

    // What the entry window would offer.
    Names Offered(const std::string& section) const { return LoadItemList(ConfigFileName(Home()), section, true); }
    // Offered passes true and leaves out unchecked items: after OK, Mission saved with 0 is
    // missing from it. All passes false and lists every item.
    Names All(const std::string& section) const { return LoadItemList(ConfigFileName(Home()), section, false); }
    // The raw bytes are compared, so any rewrite of the file is caught, even one that keeps the
    // same values. A file that fails to open gives an empty array.
    QByteArray ConfigBytes() const {
        QFile file(QString::fromStdString(ConfigFileName(Home())));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Opens the window with `open` and runs `work` on it while it is shown
    // modally; returns the modal result. A window `work` leaves open is
    // cancelled, so a failing step cannot hang the test.
    int WithListSet(const std::function<void()>& open, const std::function<void(TListSetForm&)>& work) {
        // open() blocks in the window's modal loop until it closes, so `work` must run from this
        // timer, which polls every 10 ms inside that loop.
        bool ran = false;
        int result = -1;
        QTimer timer;
        timer.setInterval(10);
        timer.callOnTimeout([&] {
            auto* form = dynamic_cast<TListSetForm*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible()) return;
            // The timer stops before `work`, so the work runs only once even if it processes
            // events while the window is up.
            timer.stop();
            ran = true;
            // The slot is connected before `work` runs, so the result is caught when a click
            // inside `work` closes the window. If the window never finishes, -1 is returned.
            QObject::connect(form, &QDialog::finished, [&result](int r) { result = r; });
            work(*form);
            if (form->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                form->reject();
            }
        });
        timer.start();
        open();
        EXPECT_TRUE(ran) << "the item lists window did not show";
        return result;
    }
    int WithListSet(const std::function<void(TListSetForm&)>& work) {
        return WithListSet([this] { QTest::mouseClick(Form().UiSpeedButton4, Qt::LeftButton); }, work);
    }

    static QPoint Centre(controls::TUiCheckListBox* list, int index) {
        return list->visualItemRect(list->item(index)).center();
    }
    static void ClickItem(controls::TUiCheckListBox* list, int index) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Centre(list, index));
    }
    static void ClickCheck(controls::TUiCheckListBox* list, int index) {
        const QRect r = list->visualItemRect(list->item(index));
        // A click 4 pixels inside the row's left edge lands on the check box and toggles the
        // check, where a click at the centre only selects the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
    }
    static void Type(TListSetForm& form, const std::string& text) {
        form.Edit1->setFocus();
        // Selecting everything first makes the typed text replace what the edit holds.
        form.Edit1->selectAll();
        // One key event per character, with its text (QTest types ASCII only).
        for (const QChar c : ui::ToQString(text)) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(form.Edit1, &key);
        }
    }
    static void ShowPage(TListSetForm& form, int page) {
        QTabBar* tabs = form.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    }
    static Names Shown(controls::TUiCheckListBox* list) { return list->Items().Strings(); }

    std::vector<std::string> MessagesShown() {
        std::vector<std::string> texts;
        for (const auto& asked : services_.Messages().asked) texts.push_back(asked.text);
        // The list is cleared on each call, so each check sees only the messages shown since the
        // previous call.
        services_.Messages().asked.clear();
        return texts;
    }
};

TEST_F(ListSetTest, EditsOnBothPagesAreWrittenRenumberedOnOk) {
    const int result = WithListSet([&](TListSetForm& form) {
        EXPECT_EQ(form.windowTitle(), ui::ToQString("\xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4"));
        EXPECT_EQ(Shown(form.IncomeList), (Names{Tithe, Offering, Thanks, Sunday}));
        EXPECT_FALSE(form.IncomeList->Checked(2));

        // 헌금 once more: refused, the edit emptied.
        Type(form, Offering);
        QTest::mouseClick(form.AddButton, Qt::LeftButton);
        // The refused add also empties the edit, and the list stays at 4 items.
        EXPECT_EQ(MessagesShown(), Names{Duplicate});
        EXPECT_TRUE(form.Edit1->text().isEmpty());
        EXPECT_EQ(form.IncomeList->count(), 4);

        // 감사헌금 renamed to 십일조: refused; to 헌금 (its neighbour): refused.
        ClickItem(form.IncomeList, 2);
        for (const std::string& taken : {Tithe, Offering}) {
            Type(form, taken);
            QTest::mouseClick(form.RenameButton, Qt::LeftButton);
            EXPECT_EQ(MessagesShown(), Names{Duplicate});
        }
        EXPECT_EQ(Shown(form.IncomeList), (Names{Tithe, Offering, Thanks, Sunday}));

        // 십일조 deleted, 감사헌금 switched on, a new item added.
        ClickItem(form.IncomeList, 0);
        QTest::mouseClick(form.DeleteButton, Qt::LeftButton);
        ClickCheck(form.IncomeList, 1);
        EXPECT_TRUE(form.IncomeList->Checked(1));
        Type(form, Mission);
        QTest::mouseClick(form.AddButton, Qt::LeftButton);
        EXPECT_EQ(Shown(form.IncomeList), (Names{Offering, Thanks, Sunday, Mission}));

        // The same name on the outcome page is fine; 선교비 renamed.
        ShowPage(form, TListSetLogic::OutcomePage);
        Type(form, Offering);
        QTest::mouseClick(form.AddButton, Qt::LeftButton);
        ClickItem(form.OutcomeList, 0);
        Type(form, "\xB1\xB8\xC1\xA6\xBA\xF1");  // 구제비
        QTest::mouseClick(form.RenameButton, Qt::LeftButton);
        EXPECT_EQ(MessagesShown(), Names{});
        EXPECT_EQ(Shown(form.OutcomeList), (Names{"\xB1\xB8\xC1\xA6\xBA\xF1", Power, Offering}));
        controls::testing::SaveShot(form, "list_set");

        // OK gives result 1, and only then is Config.Ini written.
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);

    const ui::TIniFile ini(ConfigFileName(Home()));
    // Items are renumbered from 0 in list order as "check,name". With Tithe deleted, Offering
    // moves from Items1 to Items0. Added items are stored with 0, as Mission here and Offering on
    // the outcome page.
    EXPECT_EQ(ini.ReadSectionValues(IncomeItemsSection),
              (Names{"Count=4", "Items0=1," + Offering, "Items1=1," + Thanks, "Items2=1," + Sunday,
                     "Items3=0," + Mission}));
    EXPECT_EQ(ini.ReadSectionValues(OutcomeItemsSection),
              (Names{"Count=3", "Items0=1,\xB1\xB8\xC1\xA6\xBA\xF1", "Items1=1," + Power, "Items2=0," + Offering}));
    EXPECT_EQ(Offered(IncomeItemsSection), (Names{Offering, Thanks, Sunday}));
}

TEST_F(ListSetTest, CancelAndCloseWriteNothing) {
    const QByteArray before = ConfigBytes();
    // Three ways to close without OK: BitBtn2, Button5 and Esc on the list. Each must end with
    // result 2 and leave the file byte for byte unchanged.
    const std::function<void(TListSetForm&)> closers[] = {
        [](TListSetForm& form) { QTest::mouseClick(form.BitBtn2, Qt::LeftButton); },
        [](TListSetForm& form) { QTest::mouseClick(form.Button5, Qt::LeftButton); },
        [](TListSetForm& form) { QTest::keyClick(form.IncomeList, Qt::Key_Escape); },
    };
    // Every round opens the window from the same unchanged file, so the same edits give the same
    // list each time.
    for (const auto& close : closers) {
        const int result = WithListSet([&](TListSetForm& form) {
            ClickItem(form.IncomeList, 0);
            QTest::mouseClick(form.DeleteButton, Qt::LeftButton);
            Type(form, Mission);
            QTest::mouseClick(form.AddButton, Qt::LeftButton);
            ClickCheck(form.IncomeList, 0);
            EXPECT_EQ(Shown(form.IncomeList), (Names{Offering, Thanks, Sunday, Mission}));
            close(form);
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(ConfigBytes(), before);
    }
}

TEST_F(ListSetTest, ADragReordersWhatTheEntryWindowOffers) {
    // From the pop-up menu this time: 십일조 dragged over 헌금 and 감사헌금
    // onto 주일헌금.
    QAction* menuItem = nullptr;
    // The entry is matched on its exact text, shortcut marker included; if several match, the last
    // one is used.
    for (QAction* action : Form().MainPopup->actions())
        if (action->text() == ui::ToQString("\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4(&I)")) menuItem = action;
    ASSERT_NE(menuItem, nullptr);
    const int result = WithListSet([&] { menuItem->trigger(); },
                                   [&](TListSetForm& form) {
                                       controls::TUiCheckListBox* list = form.IncomeList;
                                       // While the button is held, the current row follows the
                                       // pointer over rows 1, 2 and 3.
                                       QTest::mousePress(list->viewport(), Qt::LeftButton, {}, Centre(list, 0));
                                       for (int over : {1, 2, 3}) {
                                           QTest::mouseMove(list->viewport(), Centre(list, over));
                                           EXPECT_EQ(list->ItemIndex(), over);
                                       }
                                       // Releasing on row 3 moves Tithe to the end, and it stays
                                       // checked and selected.
                                       QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, Centre(list, 3));
                                       EXPECT_EQ(Shown(list), (Names{Offering, Thanks, Sunday, Tithe}));
                                       EXPECT_EQ(list->ItemIndex(), 3);
                                       EXPECT_TRUE(list->Checked(3));
                                       QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
                                   });
    EXPECT_EQ(result, 1);
    // Thanks is still unchecked, so Offered skips it while All keeps it. The outcome list is
    // untouched.
    EXPECT_EQ(Offered(IncomeItemsSection), (Names{Offering, Sunday, Tithe}));
    EXPECT_EQ(All(IncomeItemsSection), (Names{Offering, Thanks, Sunday, Tithe}));
    EXPECT_EQ(Offered(OutcomeItemsSection), (Names{Mission, Power}));
}

}  // namespace
}  // namespace orrisel::app::e2e
