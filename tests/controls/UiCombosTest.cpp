/*
 * Exercises the colour and font combo boxes: how options and name overrides rebuild their lists,
 * when setting a value fires OnChange, how typed text in drop-down style becomes a colour or font
 * name, and how DrawItem paints swatches. Each fixture counts OnChange calls through a lambda
 * installed in SetUp, so a test can assert exactly which calls report a change. The last test
 * paints each list item into a bitmap and lays the bitmaps out as widgets on a form, then saves a
 * screenshot.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>

#include "Shots.h"
#include "controls/UiCombos.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {
namespace {

// Converts the item text back with ui::FromQString so comparisons use the narrow strings of the
// control API, including CP949-encoded Korean.
std::string Name(const QComboBox& box, int i) { return ui::FromQString(box.itemText(i)); }

// Fixture owning one colour box; changes counts OnChange calls so each test can check which calls
// count as a change.
struct Colors : ::testing::Test {
    TColorComboBox box;
    int changes = 0;
    void SetUp() override { box.OnChange = [this](QObject*) { ++changes; }; }
};

TEST_F(Colors, TheListAndItsNames) {
    // Sixteen standard colours, with Black at index 0, red at index 9 and White at index 15.
    ASSERT_EQ(box.count(), 16);
    EXPECT_EQ(Name(box, 0), "Black");
    EXPECT_EQ(Name(box, 15), "White");
    EXPECT_EQ(box.ItemColor(9), ui::clRed);
    EXPECT_EQ(box.currentIndex(), 0);  // clBlack, the default value

    // The two option flags append None and Default after the sixteen colours, so the count becomes
    // 18.
    box.SetOptions(coIncludeNone | coIncludeDefault);
    ASSERT_EQ(box.count(), 18);
    EXPECT_EQ(Name(box, 16), "None");
    EXPECT_EQ(box.ItemColor(16), ui::clNone);
    EXPECT_EQ(Name(box, 17), "Default");
    EXPECT_EQ(box.ItemColor(17), ui::clDefault);

    const std::string korean = os::Utf8ToCp949("검정");
    // Names are replaced by position, so a one-element list renames only item 0 and leaves the
    // others at their defaults.
    box.SetColorNames({korean});
    EXPECT_EQ(Name(box, 0), korean);
    EXPECT_EQ(Name(box, 1), "Maroon");
    // An empty string restores that position's default name: item 0 goes back to Black while item
    // 2 takes the new name.
    box.SetColorNames({"", "", "Dark green"});
    EXPECT_EQ(Name(box, 0), "Black");
    EXPECT_EQ(Name(box, 2), "Dark green");
    // Rebuilding the list for options or names reports nothing, because the selected colour stays
    // the same.
    EXPECT_EQ(changes, 0);  // rebuilding keeps the value
}

TEST_F(Colors, SettingTheValue) {
    // Black is already the initial value, so selecting it again reports nothing.
    box.SetColorValue(ui::clBlack);
    EXPECT_EQ(changes, 0);
    box.SetColorValue(ui::clNavy);
    EXPECT_EQ(box.currentIndex(), 4);
    EXPECT_EQ(changes, 1);
    box.SetColorValue(ui::clNavy);
    EXPECT_EQ(changes, 1);
    // A colour outside the list leaves no item selected, yet ColorValue still returns that colour.
    box.SetColorValue(ui::clBtnFace);  // not listed: nothing selected
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.ColorValue(), ui::clBtnFace);
    EXPECT_EQ(changes, 2);
    // With nothing selected, the same colour fires OnChange again, and changes goes from 2 to 3.
    box.SetColorValue(ui::clBtnFace);  // nothing selected: applied again
    EXPECT_EQ(changes, 3);
}

TEST_F(Colors, TypingANameOrANumber) {
    // In drop-down style the line edit shows unlisted values as text: a system colour by its name,
    // and any other colour as a dollar sign and eight hex digits, so 0x123456 becomes $00123456.
    box.SetStyle(TOwnerDrawComboStyle::csDropDown);
    box.SetColorValue(ui::clBtnFace);
    EXPECT_EQ(box.currentText(), "BtnFace");
    box.SetColorValue(0x123456);
    EXPECT_EQ(box.currentText(), "$00123456");
    changes = 0;
    // Typed text matches colour names without regard to case ("red" gives clRed) or is read as
    // dollar hex. Text that fits neither keeps the previous value and is no change, so changes
    // stays at 2.
    box.lineEdit()->setText("red");
    EXPECT_EQ(box.ColorValue(), ui::clRed);
    EXPECT_EQ(changes, 1);
    box.lineEdit()->setText("$FF00");
    EXPECT_EQ(box.ColorValue(), 0xFF00);
    box.lineEdit()->setText("nonsense");
    EXPECT_EQ(box.ColorValue(), 0xFF00);  // the last value stands
    EXPECT_EQ(changes, 2);
}

TEST_F(Colors, SwatchFrames) {
    box.resize(150, 20);
    // Each case gives an item index, the selected flag and the frame colour expected at pixel
    // (2,2). The dark navy swatch (index 4) is framed in its own colour, or in white when
    // selected. The light swatch at index 11 is framed in black either way.
    const std::tuple<int, bool, ui::TColor> cases[] = {
        {4, false, ui::clNavy},   // dark: framed in itself
        {4, true, ui::clWhite},   // dark and selected: white
        {11, false, ui::clBlack}, // light: black
        {11, true, ui::clBlack},
    };
    for (const auto& [index, selected, frame] : cases) {
        ui::TBitmap item(150, 18);
        box.DrawItem(item, index, selected);
        EXPECT_EQ(item.Pixel(2, 2), ui::ColorToRGB(frame)) << index << selected;
        // Pixel (10,8) lies inside the frame on the swatch itself. Pixel (24,8) is the text
        // background: highlight when selected, window colour otherwise.
        EXPECT_EQ(item.Pixel(10, 8), box.ItemColor(index));
        EXPECT_EQ(item.Pixel(24, 8), ui::ColorToRGB(selected ? ui::clHighlight : ui::clWindow));
    }
    // Without names the swatch fills the item, so pixel 140 of a 150-wide bitmap is still navy.
    box.SetDisplayNames(false);
    ui::TBitmap wide(150, 18);
    box.DrawItem(wide, 4, false);
    EXPECT_EQ(wide.Pixel(140, 8), ui::clNavy);
}

// Font fixture that also counts OnChange; Find returns the item index, or -1 when
// QComboBox::findText finds nothing.
struct Fonts : ::testing::Test {
    TFontComboBox box;
    int changes = 0;
    void SetUp() override { box.OnChange = [this](QObject*) { ++changes; }; }
    int Find(const char* name) { return box.findText(name); }
};

TEST_F(Fonts, InstalledFamiliesSortedWithTheirTypes) {
    // The installed families must be sorted by ASCII upper case. NanumGothic must be present and
    // reported as TrueType and not a symbol font.
    ASSERT_GT(box.count(), 2);
    for (int i = 1; i < box.count(); ++i)
        EXPECT_LE(os::AsciiUpperCase(Name(box, i - 1)), os::AsciiUpperCase(Name(box, i)));
    int gothic = Find("NanumGothic");
    ASSERT_GE(gothic, 0);
    EXPECT_EQ(box.ItemFontType(gothic), unsigned(TRUETYPE_FONTTYPE | NOT_SYMBOL_FONT));

    // Each SetOptions rebuilds the list from the installed families. Fixed pitch keeps the coding
    // face and drops the proportional one, and OEM-only leaves an empty list on this machine.
    box.SetOptions(foFixedPitchOnly);
    EXPECT_GE(Find("NanumGothicCoding"), 0);
    EXPECT_LT(Find("NanumGothic"), 0);
    box.SetOptions(foOEMFontsOnly);
    EXPECT_EQ(box.count(), 0);
    box.SetOptions(0);
    // Options go back to 0 first, so only the TrueType filter applies to the check that follows.
    box.SetTrueTypeOnly(true);
    for (int i = 0; i < box.count(); ++i) EXPECT_TRUE(box.ItemFontType(i) & TRUETYPE_FONTTYPE) << Name(box, i);
}

TEST_F(Fonts, ChoosingByName) {
    // Setting the same name twice reports one change.
    box.SetFontName("NanumGothic");
    box.SetFontName("NanumGothic");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.FontName(), "NanumGothic");
    box.SetFontName("nanummyeongjo");  // names match without regard to case
    EXPECT_EQ(box.FontName(), "NanumMyeongjo");
    // This Korean face name resolves to NanumGothicCoding, which FontName then returns.
    box.SetFontName(os::Utf8ToCp949("굴림체"));  // the settings' Korean face
    EXPECT_EQ(box.FontName(), "NanumGothicCoding");
    // In list style an unknown name clears the selection and FontName returns empty. The four
    // distinct settings bring changes to 4.
    box.SetFontName("No Such Face");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.FontName(), "");
    EXPECT_EQ(changes, 4);

    box.SetFontName("NanumGothic");
    changes = 0;
    // A filter that removes the selected family drops the selection, and that counts as a change.
    // A second filter that still excludes the family reports nothing more.
    box.SetOptions(foFixedPitchOnly);  // the chosen family is gone: that is a change
    EXPECT_EQ(changes, 1);
    box.SetOptions(foFixedPitchOnly | foNoOEMFonts);  // still gone: no change
    EXPECT_EQ(changes, 1);

    // In drop-down style an unknown name is kept as the typed text instead of being cleared.
    box.SetStyle(TOwnerDrawComboStyle::csDropDown);
    box.SetFontName("No Such Face");
    EXPECT_EQ(box.FontName(), "No Such Face");
}

// Builds a form with both boxes: the colours have Korean names, and SetUseFonts makes each face
// render in its own font. The lists are then painted into widgets and the form is saved as a
// screenshot.
TEST(ComboPictures, ColourAndFontBoxes) {
    QWidget form;
    form.resize(420, 330);
    TColorComboBox colors(&form);
    colors.setGeometry(10, 10, 150, 22);
    colors.SetColorNames({os::Utf8ToCp949("검정"), os::Utf8ToCp949("밤색"), os::Utf8ToCp949("초록")});
    colors.SetColorValue(ui::clGreen);
    TFontComboBox fonts(&form);
    fonts.setGeometry(200, 10, 200, 22);
    fonts.SetUseFonts(true);
    fonts.SetFontName("NanumMyeongjo");
    // The lists, as their drop-downs paint them.
    auto list = [&](TOwnerDrawComboBox& box, int x, int first) {
        // Paints up to 16 items starting at first, drawing the current item as selected. Each
        // bitmap becomes the background brush of a child widget, stacked one item height apart.
        for (int i = 0; i < 16 && first + i < box.count(); ++i) {
            ui::TBitmap item(box.width(), box.ItemHeightFor());
            box.DrawItem(item, first + i, first + i == box.currentIndex());
            auto* label = new QWidget(&form);
            label->setGeometry(x, 40 + i * item.Height(), item.Width(), item.Height());
            label->setAutoFillBackground(true);
            QPalette palette;
            palette.setBrush(QPalette::Window, QPixmap::fromImage(item.Image()));
            label->setPalette(palette);
        }
    };
    list(colors, 10, 0);
    // The font list starts four items above the current one, clamped at 0, so the chosen face
    // appears near the top.
    list(fonts, 200, std::max(0, fonts.currentIndex() - 4));
    EXPECT_TRUE(testing::SaveShot(form, "colour-and-font-combos"));
}

}  // namespace
}  // namespace orrisel::controls
