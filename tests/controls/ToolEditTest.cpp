/*
 * Tests the combo-edit controls. The pure helpers come first: popup placement, the ellipsis glyph,
 * shortcut codes and file names within command text. Then come TCustomComboEdit, through a
 * ListEdit whose popup hands back a fixed value inside a dialog with a default OK button and a
 * Cancel button, and TFilenameEdit, whose file dialogs and messages are answered by
 * AnsweringServices. Keys and clicks are sent with QTest, and the edits hold CP949 byte text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "controls/ToolEdit.h"
#include "platform/ui/Answering.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {
namespace {

// Worked placements. Right alignment gives x = 200 + 100 - 150 = 150, below the edit at 100 + 21.
// At y = 500 the popup would end at 641, past 600, so it opens above at 500 - 120. At x = 20,
// right alignment would start at -30, so it aligns left instead. At 760, neither side fits, so it
// is clamped to 800 - 150 = 650.
TEST(ComboEditRules, PopupPlacement) {
    const ui::TRect screen{0, 0, 800, 600};
    struct Case {
        ui::TPoint edit;
        TPopupAlign align;
        ui::TPoint origin;
    };
    // Edit 100 x 21, pop-up 150 x 120.
    const Case cases[] = {
        {{200, 100}, TPopupAlign::epaRight, {150, 121}},  // right edges line up
        {{200, 500}, TPopupAlign::epaRight, {150, 380}},  // near the bottom it opens above
        {{20, 100}, TPopupAlign::epaRight, {20, 121}},    // would pass the left edge
        {{200, 100}, TPopupAlign::epaLeft, {200, 121}},
        {{680, 100}, TPopupAlign::epaLeft, {630, 121}},   // would pass the right edge
        {{760, 100}, TPopupAlign::epaLeft, {650, 121}},   // clamped to the screen
    };
    for (const Case& c : cases) {
        const ui::TPoint p = PopupOrigin(c.edit, 100, 21, 150, 120, screen, c.align);
        EXPECT_EQ(p.X, c.origin.X) << c.edit.X << "," << c.edit.Y;
        EXPECT_EQ(p.Y, c.origin.Y) << c.edit.X << "," << c.edit.Y;
    }
}

// For width 15, the three dots start at 1, 6 and 11. The glyph for a 21-pixel button is 15 x 4,
// with dots filling rows 1..2 and white between them. A 3-pixel button still gets a glyph 1 pixel
// wide. Shortcut codes add 0x8000 for Alt and 0x6000 for Ctrl+Shift to a key code. Tab without
// modifiers gives 0.
TEST(ComboEditRules, EllipsisGlyphAndShortcuts) {
    EXPECT_EQ(EllipsisDotPositions(15), (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(EllipsisDotPositions(10), (std::vector<int>{0, 4, 8}));
    const QImage glyph = EllipsisGlyph(21);
    EXPECT_EQ(glyph.size(), QSize(15, 4));
    EXPECT_EQ(glyph.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(glyph.pixel(12, 2), qRgb(0, 0, 0));
    EXPECT_EQ(glyph.pixel(3, 1), qRgb(255, 255, 255));
    EXPECT_EQ(glyph.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(EllipsisGlyph(3).width(), 1);
    EXPECT_EQ(ShortCutOfKey(Qt::Key_Down, Qt::AltModifier), 32808);
    EXPECT_EQ(ShortCutOfKey(Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier), 0x6000 + 0x73);
    EXPECT_EQ(ShortCutOfKey(Qt::Key_Tab, Qt::NoModifier), 0);
}

// An existing file with a blank in its name is taken whole, while a missing one is cut at the
// first blank. A quoted name is returned without its quotes or the text after it. QuotedFileName
// quotes only names that contain a blank and are not quoted already.
TEST(ComboEditRules, FileNamesOfTexts) {
    QTemporaryDir dir;
    const std::string base = ui::FromQString(dir.path());
    const std::string spaced = base + "/my file.txt";
    QFile(ui::ToQString(spaced)).open(QIODevice::WriteOnly);
    EXPECT_EQ(FileNameOfText(spaced), spaced);
    EXPECT_EQ(FileNameOfText(base + "/no such file.txt"), base + "/no");
    EXPECT_EQ(FileNameOfText("\"" + base + "/no such file.txt\" -x"), base + "/no such file.txt");
    EXPECT_EQ(FileNameOfText(""), "");
    EXPECT_EQ(QuotedFileName("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(QuotedFileName("\"/a b/c\""), "\"/a b/c\"");
    EXPECT_EQ(QuotedFileName("/ab/c"), "/ab/c");
}

// A pop-up that hands back a fixed value.
class ListPopup : public TPopupWindow {
public:
    using TPopupWindow::TPopupWindow;
    // Keeps the last value the edit handed to the popup.
    std::optional<std::string> written;
    std::string value = "picked";
    std::optional<std::string> ReadValue() override { return value; }
    void WriteValue(const std::optional<std::string>& v) override { written = v; }
};

// The edit owns its popup, an 80 x 60 ListPopup.
class ListEdit : public TCustomComboEdit {
public:
    explicit ListEdit(QWidget* parent) : TCustomComboEdit(parent) {
        popup = new ListPopup(this);
        popup->resize(80, 60);
        SetPopup(popup);
    }
    ListPopup* popup;
};

struct ComboForm {
    // Declared first, so the answering services are built before the form and destroyed after it.
    ui::testing::AnsweringServices services;
    QDialog form;
    ListEdit* edit = new ListEdit(&form);
    QLineEdit* other = new QLineEdit(&form);
    QPushButton* ok = new QPushButton("OK", &form);
    QPushButton* cancel = new QPushButton("Cancel", &form);
    int changes = 0, clicks = 0;
    ComboForm() {
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(other), static_cast<QWidget*>(ok),
                           static_cast<QWidget*>(cancel)})
            layout->addWidget(w);
        // The default OK button accepts the dialog. This lets the tests tell an Enter the edit
        // consumes from one that reaches the dialog.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
        edit->OnChange = [this](QObject*) { ++changes; };
        edit->OnButtonClick = [this](QObject*) { ++clicks; };
        form.show();
        edit->setFocus();
        // Events are processed so that showing the form and focusing the edit take effect before
        // the test sends input.
        QApplication::processEvents();
    }
};

// While the popup is open, it receives the edit's text and the edit turns read-only. Escape and
// Enter close only the popup, and only Enter writes the picked value, marks it modified, selects
// it and reports one change.
TEST(ComboEdit, ButtonOpensThePopupAndKeysCloseIt) {
    ComboForm f;
    f.edit->SetText("start");
    f.changes = 0;
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);
    ASSERT_TRUE(f.edit->PopupVisible());
    EXPECT_TRUE(f.edit->popup->isVisible());
    EXPECT_EQ(f.edit->popup->written, std::optional<std::string>("start"));
    EXPECT_TRUE(f.edit->hasFocus());
    EXPECT_TRUE(f.edit->isReadOnly());  // the open pop-up owns the value
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_FALSE(f.edit->isReadOnly());
    EXPECT_EQ(f.edit->Text(), "start");
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.form.result(), 0);  // Esc closed the pop-up only

    f.edit->clear();
    f.changes = 0;
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(f.edit->PopupVisible());
    EXPECT_EQ(f.edit->popup->written, std::nullopt);  // an empty text is no value
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_EQ(f.edit->Text(), "picked");
    EXPECT_TRUE(f.edit->Modified);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.edit->selectedText(), "picked");
    EXPECT_TRUE(f.form.isVisible());  // Enter closed the pop-up only

    // A press on the button while open accepts; its click does not reopen.
    f.edit->popup->value = "again";
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    ASSERT_TRUE(f.edit->PopupVisible());
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_EQ(f.edit->Text(), "again");

    // A press anywhere else closes without accepting.
    f.edit->popup->value = "never";
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    ASSERT_TRUE(f.edit->PopupVisible());
    QTest::mousePress(f.other, Qt::LeftButton);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_EQ(f.edit->Text(), "again");
}

// With no popup open, Enter reaches the default OK button and Escape rejects and hides the dialog.
TEST(ComboEdit, EnterAndEscapeReachTheDialogsButtons) {
    {
        ComboForm f;
        QTest::keyClick(f.edit, Qt::Key_Return);
        EXPECT_EQ(f.form.result(), QDialog::Accepted);
    }
    {
        ComboForm f;
        QTest::keyClick(f.edit, Qt::Key_Escape);
        EXPECT_EQ(f.form.result(), QDialog::Rejected);
        EXPECT_FALSE(f.form.isVisible());
    }
}

// With direct input off, typing and pasting do nothing but the button still opens the popup. A
// read-only edit or a zero button width blocks Alt+Down entirely, so OnButtonClick stays at 1.
TEST(ComboEdit, ReadOnlyDirectInputAndButtonWidth) {
    ComboForm f;
    f.edit->SetDirectInput(false);
    QTest::keyClicks(f.edit, "abc");
    EXPECT_EQ(f.edit->Text(), "");
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->Text(), "");
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);  // the button still works
    EXPECT_TRUE(f.edit->PopupVisible());
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(f.edit->Text(), "picked");

    f.edit->SetDirectInput(true);
    f.edit->SetReadOnly(true);
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_EQ(f.clicks, 1);
    f.edit->SetReadOnly(false);
    f.edit->SetButtonWidth(0);
    EXPECT_TRUE(f.edit->Button()->parentWidget()->isHidden());
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_EQ(f.clicks, 1);
}

// Text that CP949 can hold is stored as CP949 bytes. A character it cannot hold is refused, and a
// single message names that character.
TEST(ComboEdit, TextCp949CannotHoldIsRefusedWithAMessage) {
    ComboForm f;
    QKeyEvent korean(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("한글"));
    QApplication::sendEvent(f.edit, &korean);
    EXPECT_EQ(f.edit->Text(), "\xC7\xD1\xB1\xDB");
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
    QApplication::sendEvent(f.edit, &emoji);
    QApplication::processEvents();
    EXPECT_EQ(f.edit->Text(), "\xC7\xD1\xB1\xDB");
    ASSERT_EQ(f.services.Messages().asked.size(), 1u);
    EXPECT_NE(f.services.Messages().asked[0].text.find("\xF0\x9F\x98\x80"), std::string::npos);
}

// The maximum length counts bytes. After four bytes of Korean only one more byte fits, so "ab"
// adds only "a". Pasting "12345" into "xy" at position 1 leaves room for three bytes, giving
// "x123y" with the cursor after the pasted part.
TEST(ComboEdit, MaxLengthCountsBytesAndCutsBetweenCharacters) {
    ComboForm f;
    f.edit->SetMaxLength(5);
    QKeyEvent korean(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("한글한"));
    QApplication::sendEvent(f.edit, &korean);
    EXPECT_EQ(f.edit->Text(), "\xC7\xD1\xB1\xDB");  // the third letter would need bytes 5 and 6
    QTest::keyClicks(f.edit, "ab");
    EXPECT_EQ(f.edit->Text(), "\xC7\xD1\xB1\xDB" "a");
    f.edit->clear();
    QTest::keyClicks(f.edit, "xy");
    f.edit->setCursorPosition(1);
    QApplication::clipboard()->setText("12345");
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->Text(), "x123y");  // the pasted part is cut, not the end
    EXPECT_EQ(f.edit->cursorPosition(), 4);
}

// The ellipsis glyph is 6 pixels narrower than the button (25 -> 19, as 21 -> 15 above). The
// drop-down kind resets the width to the style's scroll-bar extent and forgets the stored width.
// Any picture set directly makes the kind custom.
TEST(ComboEdit, GlyphKindsSetTheButton) {
    ComboForm f;
    f.edit->SetButtonWidth(25);
    f.edit->SetGlyphKind(TGlyphKind::gkEllipsis);
    EXPECT_EQ(f.edit->Glyph().width(), 19);
    EXPECT_EQ(f.edit->NumGlyphs(), 1);
    f.edit->SetGlyphKind(TGlyphKind::gkDropDown);
    EXPECT_EQ(f.edit->ButtonWidth(), QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_FALSE(f.edit->ButtonWidthStored());
    f.edit->SetGlyph(QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(f.edit->GlyphKind(), TGlyphKind::gkCustom);
}

struct FileForm {
    ui::testing::AnsweringServices services;
    QWidget form;
    TFilenameEdit* edit = new TFilenameEdit(&form);
    FileForm() {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(edit);
        form.show();
        edit->setFocus();
    }
    ui::testing::AnsweringDialogs& Dialogs() { return services.Dialogs(); }
};

// A chosen name that contains a blank is shown quoted, while FileName returns it bare and
// InitialDir becomes its folder. The second browse has no queued answer and is treated as a
// cancel, which leaves the text unchanged. With the button width at 0, Alt+Down opens no dialog.
TEST(FilenameEdit, ClickKeyBrowsesAndQuotesTheChosenName) {
    FileForm f;
    EXPECT_EQ(f.edit->ButtonWidth(), 21);  // the folder picture is 14 wide
    EXPECT_EQ(f.edit->GlyphKind(), TGlyphKind::gkDefault);
    f.edit->SetFilter(ui::FromQString(QString::fromUtf8("실행 프로그램(*.exe)|*.exe|모든 화일들(*.*)|*.*")));
    f.Dialogs().fileAnswers.push_back("/tmp/some dir/prog.exe");
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(f.Dialogs().fileDialogs.size(), 1u);
    EXPECT_EQ(f.Dialogs().fileDialogs[0].Title, "Browse");
    EXPECT_EQ(f.Dialogs().fileDialogs[0].Filter, f.edit->Filter());
    EXPECT_EQ(f.edit->Text(), "\"/tmp/some dir/prog.exe\"");
    EXPECT_EQ(f.edit->FileName(), "/tmp/some dir/prog.exe");
    EXPECT_EQ(f.edit->InitialDir(), "/tmp/some dir");

    // The next browse starts from the name in the edit; a cancel changes nothing.
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(f.Dialogs().fileDialogs.size(), 2u);
    EXPECT_EQ(f.Dialogs().fileDialogs[1].FileName, "/tmp/some dir/prog.exe");
    EXPECT_EQ(f.edit->Text(), "\"/tmp/some dir/prog.exe\"");

    f.edit->SetButtonWidth(0);
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(f.Dialogs().fileDialogs.size(), 2u);
}

// OnBeforeDialog can replace the starting name and cancel the dialog by setting its flag to false.
// OnAfterDialog can change the chosen name before it reaches the text.
TEST(FilenameEdit, DialogEventsAndTheSaveKind) {
    FileForm f;
    bool allow = false;
    f.edit->OnBeforeDialog = [&](QObject*, std::string& name, bool& action) {
        name = "/tmp/x.txt";
        action = allow;
    };
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    EXPECT_TRUE(f.Dialogs().fileDialogs.empty());
    allow = true;
    f.edit->SetDialogKind(TFileDialogKind::dkSave);
    f.Dialogs().fileAnswers.push_back("/tmp/y.txt");
    f.edit->OnAfterDialog = [](QObject*, std::string& name, bool&) { name += ".bak"; };
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    ASSERT_EQ(f.Dialogs().fileDialogs.size(), 1u);
    EXPECT_EQ(f.Dialogs().fileDialogs[0].FileName, "/tmp/x.txt");
    EXPECT_EQ(f.edit->Text(), "/tmp/y.txt.bak");
}

// An invalid name throws EComboEditError with the name in its message, and an empty name clears
// the text. With single selection, a drop keeps only the first file and clears Files. With
// multiselect, Files keeps every dropped name. An empty drop changes nothing and does not call
// OnDropFiles.
TEST(FilenameEdit, InvalidNamesAndDroppedFiles) {
    FileForm f;
    try {
        f.edit->SetFileName("a|b");
        ADD_FAILURE() << "accepted";
    } catch (const EComboEditError& e) {
        EXPECT_STREQ(e.what(), "Invalid file name - a|b");
    }
    f.edit->SetFileName("/tmp/a b.txt");
    EXPECT_EQ(f.edit->Text(), "\"/tmp/a b.txt\"");
    f.edit->SetFileName("");
    EXPECT_EQ(f.edit->Text(), "");

    int drops = 0;
    f.edit->OnDropFiles = [&](QObject*) { ++drops; };
    f.edit->DropFiles({"/tmp/one.txt", "/tmp/two.txt"});
    EXPECT_EQ(f.edit->Text(), "/tmp/one.txt");
    EXPECT_TRUE(f.edit->Dialog().Files.empty());
    f.edit->SetAllowMultiSelect(true);
    f.edit->DropFiles({"/tmp/three.txt", "/tmp/four.txt"});
    EXPECT_EQ(f.edit->Text(), "/tmp/three.txt");
    EXPECT_EQ(f.edit->Dialog().Files, (std::vector<std::string>{"/tmp/three.txt", "/tmp/four.txt"}));
    EXPECT_EQ(drops, 2);
    f.edit->DropFiles({});
    EXPECT_EQ(drops, 2);
}

}  // namespace
}  // namespace orrisel::controls
