/*
 * Owner-drawn combo boxes. The base class paints the closed field itself, and a delegate paints
 * each list item, both through DrawItem into an off-screen bitmap. The colour combo lists a fixed
 * table of colours and can read typed names or numbers. The font combo lists the installed font
 * families that pass its option flags. Value changes are reported through DoChange, which stays
 * silent while the updating flag is set. Show and ShowText change what is shown while Qt signals
 * are blocked, so changes made in code do not re-enter the activated and editTextChanged handlers.
 */
#include "controls/UiCombos.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>

#include "controls/UiUtils.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Font.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

using ui::TColor;
using ui::TRect;

namespace {

// Items are painted by their combo box, through an off-screen picture.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(TOwnerDrawComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The bitmap is the size of the item's rectangle, and DrawItem fills all of it with the
        // row's look, selected or not.
        ui::TBitmap bitmap(option.rect.width(), option.rect.height());
        combo_->DrawItem(bitmap, index.row(), option.state & QStyle::State_Selected);
        painter->drawImage(option.rect.topLeft(), bitmap.Image());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The row height comes from the combo's ItemHeightFor, so the list rows follow the combo's
        // font and marks.
        return QSize(option.rect.width(), combo_->ItemHeightFor());
    }

private:
    TOwnerDrawComboBox* combo_;
};

void FillItem(ui::TBitmap& bitmap, bool selected) {
    ui::TCanvas& c = bitmap.Canvas();
    c.Brush().Color = selected ? ui::clHighlight : ui::clWindow;
    c.FillRect({0, 0, bitmap.Width(), bitmap.Height()});
}

void ItemText(ui::TBitmap& bitmap, int left, const std::string& text, const ui::TFont& font) {
    ui::TCanvas& c = bitmap.Canvas();
    c.Font() = font;
    c.SetTransparentText(true);
    TRect r{left, 0, bitmap.Width(), bitmap.Height()};
    // The text is drawn on one line, centred vertically, starting at `left`; an ampersand is shown
    // as itself rather than marking a shortcut.
    c.DrawText(text, r, ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_NOPREFIX);
}

// Item text that does not convert gives an empty name.
std::string ItemName(const QComboBox& combo, int index) { return ui::TryFromQString(combo.itemText(index)).value_or(""); }

// Fonts with wide Korean glyphs beside equal Latin ones count as fixed pitch,
// as the settings' coding faces do.
bool FixedPitch(const QString& family) {
    if (QFontDatabase::isFixedPitch(family)) return true;
    QFontMetrics metrics(QFont(family, 12));
    // When Qt does not report a family as fixed pitch, it still counts as fixed if 'i' and 'W'
    // have the same width at size 12.
    return metrics.horizontalAdvance('i') == metrics.horizontalAdvance('W');
}

// Case is ignored for ASCII letters only.
bool SameText(const std::string& a, const std::string& b) { return os::AsciiUpperCase(a) == os::AsciiUpperCase(b); }

// The index into colorNames_ is the position in this table, even when clNone or clDefault is left
// out of the list.
constexpr TColor ColorList[] = {ui::clBlack, ui::clMaroon, ui::clGreen,  ui::clOlive, ui::clNavy,    ui::clPurple,
                                ui::clTeal,  ui::clGray,   ui::clSilver, ui::clRed,   ui::clLime,    ui::clYellow,
                                ui::clBlue,  ui::clFuchsia, ui::clAqua,  ui::clWhite, ui::clNone,    ui::clDefault};

}  // namespace

TOwnerDrawComboBox::TOwnerDrawComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new OwnerDrawDelegate(this));
}

void TOwnerDrawComboBox::SetStyle(TOwnerDrawComboStyle style) {
    if (style_ == style) return;
    style_ = style;
    // Signals stay blocked while setEditable may reset the current item, and the saved index is
    // then put back.
    QSignalBlocker quiet(this);
    int index = currentIndex();
    setEditable(AllowsTyping());
    if (lineEdit()) lineEdit()->setFrame(false);
    setCurrentIndex(index);
}

// Rows are at least 9 px high.
int TOwnerDrawComboBox::ItemHeightFor() const { return std::max(fontMetrics().height() + 1, 9); }

void TOwnerDrawComboBox::DoChange() {
    if (!updating_) ui::Fire(OnChange, this);
}

void TOwnerDrawComboBox::Show(int index) {
    QSignalBlocker quiet(this);
    setCurrentIndex(index);
    // In an editable combo, showing no item also clears any typed text.
    if (index < 0 && lineEdit()) lineEdit()->clear();
}

void TOwnerDrawComboBox::ShowText(const std::string& text) {
    QSignalBlocker quiet(this);
    setCurrentIndex(-1);
    setEditText(ui::ToQString(text));
}

void TOwnerDrawComboBox::paintEvent(QPaintEvent* e) {
    if (isEditable()) return QComboBox::paintEvent(e);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Qt draws the frame and arrow without text or icon; DrawItem then fills the edit field,
    // drawing the current item as selected when the combo has focus.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (field.isEmpty()) return;
    ui::TBitmap bitmap(field.width(), field.height());
    DrawItem(bitmap, currentIndex(), hasFocus());
    painter.drawImage(field.topLeft(), bitmap.Image());
}

void TOwnerDrawComboBox::changeEvent(QEvent* e) {
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::FontChange && view()) view()->doItemsLayout();  // item heights follow the font
}

TColorComboBox::TColorComboBox(QWidget* parent) : TOwnerDrawComboBox(parent) {
    PopulateList();
    // Picking an item sets that colour; typing re-reads the colour from the text.
    connect(this, &QComboBox::activated, this, [this](int index) { SetColorValue(ItemColor(index)); });
    connect(this, &QComboBox::editTextChanged, this, [this] { TextChanged(); });
}

TColor TColorComboBox::ItemColor(int index) const {
    // Rows out of range read as clNone.
    return index >= 0 && index < count() ? static_cast<TColor>(itemData(index).toInt()) : ui::clNone;
}

void TColorComboBox::PopulateList() {
    {
        QSignalBlocker quiet(this);
        clear();
        for (size_t i = 0; i < std::size(ColorList); ++i) {
            TColor color = ColorList[i];
            if ((color == ui::clDefault && !(options_ & coIncludeDefault)) ||
                (color == ui::clNone && !(options_ & coIncludeNone)))
                continue;
            std::string name = i < colorNames_.size() ? colorNames_[i] : std::string();
            // Without a custom name, clDefault is listed as "Default", and every other colour by
            // its ColorToString text minus the first two characters.
            if (name.empty()) name = color == ui::clDefault ? "Default" : ui::ColorToString(color).substr(2);
            addItem(ui::ToQString(name), QVariant(static_cast<int>(color)));
        }
    }
    // The value stays what it was: showing it again is no change.
    SetUpdating(true);
    // The list is rebuilt around the current value. Forcing the update re-selects it in the new
    // list, and the updating flag keeps OnChange quiet.
    Apply(colorValue_, true);
    SetUpdating(false);
}

TColor TColorComboBox::ColorValue() const {
    // When the text is not typed or still matches the current item, the stored value is the
    // answer. Otherwise the text is matched against the item names, then read as an integer, and
    // if both fail the stored value is kept.
    if (!AllowsTyping() || (currentIndex() >= 0 && currentText() == itemText(currentIndex()))) return colorValue_;
    std::string text = ui::TryFromQString(currentText()).value_or("");
    for (int i = 0; i < count(); ++i)
        if (SameText(ItemName(*this, i), text)) return ItemColor(i);
    std::int32_t number;
    return os::TryStrToInt(text, number) ? number : colorValue_;
}

void TColorComboBox::SetColorValue(TColor value) { Apply(value, false); }

void TColorComboBox::Apply(TColor value, bool force) {
    // The same value is not applied twice while an item is shown; only the rebuild in PopulateList
    // forces it.
    if (!force && currentIndex() != -1 && value == colorValue_) return;
    colorValue_ = value;
    int index = findData(QVariant(static_cast<int>(value)));
    if (index >= 0) {
        if (currentIndex() != index) Show(index);
    } else if (!AllowsTyping()) {
        Show(-1);
    } else {
        std::string name = ui::ColorToString(value);
        // A typable combo shows a colour that is not listed as its ColorToString text, with a
        // leading "cl" dropped.
        ShowText(name.rfind("cl", 0) == 0 ? name.substr(2) : name);
    }
    update();
    DoChange();
}

void TColorComboBox::TextChanged() {
    TColor value = ColorValue();
    // Typing reports a change only when the text reads as a different colour.
    if (value == colorValue_) return;
    colorValue_ = value;
    DoChange();
}

void TColorComboBox::SetColorNames(const std::vector<std::string>& names) {
    colorNames_ = names;
    PopulateList();
}

void TColorComboBox::SetDisplayNames(bool v) {
    if (displayNames_ == v) return;
    displayNames_ = v;
    update();
}

void TColorComboBox::SetOptions(unsigned options) {
    if (options_ == options) return;
    options_ = options;
    PopulateList();
}

void TColorComboBox::DrawItem(ui::TBitmap& bitmap, int index, bool selected) {
    FillItem(bitmap, selected);
    if (index < 0 || index >= count()) return;
    ui::TCanvas& c = bitmap.Canvas();
    TColor color = ItemColor(index), rgb = ui::ColorToRGB(color);
    TRect swatch{2, 2, displayNames_ ? 2 + 22 : bitmap.Width() - 3, bitmap.Height() - 2};
    // A swatch with any channel above 192 gets a black frame so it stays visible on white;
    // otherwise the frame is white when the item is selected and in the colour itself when not.
    // Without names, the swatch spans nearly the whole row.
    bool light = (rgb & 0xFF) > 192 || ((rgb >> 8) & 0xFF) > 192 || ((rgb >> 16) & 0xFF) > 192;
    c.Brush().Color = light ? ui::clBlack : selected ? ui::clWhite : color;
    c.FrameRect(swatch);
    c.Brush().Color = color;
    c.FillRect(swatch.Inflated(-1, -1));
    if (displayNames_)
        ItemText(bitmap, 28, ItemName(*this, index),
                 ControlFont(this, selected ? ui::clHighlightText : ui::clWindowText));
    c.Release();
}

TFontComboBox::TFontComboBox(QWidget* parent)
    : TOwnerDrawComboBox(parent),
      trueTypeMark_(SharedResourceImage("TRUETYPE_FNT")),
      deviceMark_(SharedResourceImage("DEVICE_FNT")) {
    Rebuild();
    connect(this, &QComboBox::activated, this, [this] { DoChange(); });
    connect(this, &QComboBox::editTextChanged, this, [this] { TextChanged(); });
    // The list is rebuilt whenever the system's font families change.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { Rebuild(); });
}

int TFontComboBox::ItemHeightFor() const {
    // Rows are tall enough for the type marks as well as the text.
    return std::max(TOwnerDrawComboBox::ItemHeightFor(), trueTypeMark_.height() - 1);
}

unsigned TFontComboBox::ItemFontType(int index) const {
    return index >= 0 && index < count() ? itemData(index).toUInt() : 0;
}

std::string TFontComboBox::FontName() const { return ui::TryFromQString(currentText()).value_or(""); }

void TFontComboBox::PopulateList() {
    struct Family {
        std::string name, key;
        unsigned type;
    };
    std::vector<Family> families;
    // Screen and printer draw with the same installed families here.
    for (const QString& family : QFontDatabase::families()) {
        std::optional<std::string> name = ui::TryFromQString(family);  // settings can name only CP949 faces
        // Families whose names do not convert, empty names and private families are skipped.
        if (!name || name->empty() || QFontDatabase::isPrivateFamily(family)) continue;
        QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        bool symbol = systems.contains(QFontDatabase::Symbol), latin = systems.contains(QFontDatabase::Latin);
        // The fixed-pitch test runs only when foFixedPitchOnly asks for it.
        bool outline = QFontDatabase::isSmoothlyScalable(family), fixed = (options_ & foFixedPitchOnly) && FixedPitch(family);
        // No family here uses the OEM character set.
        bool pass = !((options_ & foAnsiOnly) && (!latin || symbol)) && !((options_ & foTrueTypeOnly) && !outline) &&
                    !((options_ & foFixedPitchOnly) && !fixed) && !(options_ & foOEMFontsOnly) &&
                    !((options_ & foNoSymbolFonts) && symbol) && !((options_ & foScalableOnly) && !outline);
        std::string key = os::AsciiUpperCase(*name);
        // The first family under an upper-cased name wins; later duplicates are dropped.
        bool known = std::any_of(families.begin(), families.end(), [&](const Family& f) { return f.key == key; });
        if (pass && !known)
            families.push_back({*name, key, (outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE) | (symbol ? 0u : unsigned(NOT_SYMBOL_FONT))});
    }
    // Sorting by upper-cased name orders the list without regard to case.
    std::stable_sort(families.begin(), families.end(), [](const Family& a, const Family& b) { return a.key < b.key; });
    QSignalBlocker quiet(this);
    clear();
    for (const Family& f : families) addItem(ui::ToQString(f.name), QVariant(f.type));
}

void TFontComboBox::Rebuild() {
    std::string old = FontName();
    // The rebuild runs with the updating flag set, so it fires no changes along the way. The flag
    // is cleared again even when an exception escapes, and one change fires at the end only if the
    // shown name differs.
    SetUpdating(true);
    try {
        PopulateList();
        Show(-1);
        SetFontName(old);
    } catch (...) {
        SetUpdating(false);
        throw;
    }
    SetUpdating(false);
    if (FontName() != old) DoChange();
}

void TFontComboBox::SetDevice(TFontDevice device) {
    if (device_ == device) return;
    device_ = device;
    Rebuild();
}

void TFontComboBox::SetOptions(unsigned options) {
    if (options_ == options) return;
    options_ = options;
    Rebuild();
}

void TFontComboBox::SetUseFonts(bool v) {
    if (useFonts_ == v) return;
    useFonts_ = v;
    update();
}

void TFontComboBox::SetFontName(const std::string& name) {
    if (name == FontName()) return;
    int index = -1;
    for (int i = 0; i < count() && index < 0; ++i)
        if (SameText(ItemName(*this, i), name)) index = i;
    // When no name matches ignoring case, the name is looked up again after ui::MapFontFamily.
    if (index < 0 && !name.empty()) index = findText(ui::MapFontFamily(name), Qt::MatchFixedString);
    if (index >= 0) Show(index);
    else if (!AllowsTyping()) Show(-1);
    else ShowText(name);
    update();
    DoChange();
}

void TFontComboBox::TextChanged() {
    // Typed text that matches an item exactly, case included, selects that item; a change fires on
    // every edit either way.
    int index = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0 && index != currentIndex()) Show(index);
    DoChange();
}

void TFontComboBox::DrawItem(ui::TBitmap& bitmap, int index, bool selected) {
    FillItem(bitmap, selected);
    if (index < 0 || index >= count()) return;
    unsigned type = ItemFontType(index);
    // The TrueType mark takes precedence over the device mark; other families get no mark.
    const QImage* mark = type & TRUETYPE_FONTTYPE ? &trueTypeMark_ : type & DEVICE_FONTTYPE ? &deviceMark_ : nullptr;
    if (mark) DrawBitmapTransparent(bitmap.Canvas(), 2, (bitmap.Height() - mark->height()) / 2, *mark, ui::clDefault);
    ui::TFont font = ControlFont(this, selected ? ui::clHighlightText : ui::clWindowText);
    std::string name = ItemName(*this, index);
    // Symbol families are listed in the control's own font, so their names stay readable.
    if (useFonts_ && (type & NOT_SYMBOL_FONT)) font.SetName(name);
    // The text starts 6 px after the mark, or at 26 px when there is no mark.
    ItemText(bitmap, (mark ? mark->width() : 20) + 6, name, font);
    bitmap.Canvas().Release();
}

}  // namespace orrisel::controls
