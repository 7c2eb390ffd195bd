/*
 * List boxes built on QListWidget whose items keep their text as raw bytes, plus a data word, a
 * check state and an enabled flag, each under its own item role. TUiListBoxStrings is the
 * string-list face of a box: its inserts and replacements call ItemAdded so the box can widen its
 * horizontal extent, and deletes call RecalcWidest. Rows are painted by ListDelegate, which has
 * the box fill an off-screen bitmap through PaintItem; PaintItem picks the colours and calls the
 * virtual DrawItem. TUiCheckListBox adds a check cell at the left of each row, toggled by keys or
 * clicks, can keep exactly one row checked in radio mode, and saves states to an ini section or a
 * stored item list. The key and mouse handlers set userInput_ so that OnClick fires only for
 * current-row changes made during those events.
 */
#include "controls/UiCtrls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "controls/UiUtils.h"
#include "platform/os/Collation.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TRect;

namespace {

// Get and Strings read back the bytes under TextRole, not the shown QString; DataRole holds the
// Objects word, and StateRole and EnabledRole stay unset until the check list writes them.
enum Role { TextRole = Qt::UserRole, DataRole, StateRole, EnabledRole };

// Items are painted by their list box, through an off-screen picture.
class ListDelegate : public QStyledItemDelegate {
public:
    explicit ListDelegate(TUiCustomListBox* box) : QStyledItemDelegate(box), box_(box) {}
    // Qt's view state is turned into od flags, with odDisabled set when State_Enabled is missing;
    // the focus frame is drawn after the bitmap so it lies on top of the item's own painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        unsigned state = (option.state & QStyle::State_Selected ? odSelected : 0u) |
                         (option.state & QStyle::State_HasFocus ? odFocused : 0u) |
                         (option.state & QStyle::State_Enabled ? 0u : odDisabled);
        ui::TBitmap bitmap(option.rect.width(), option.rect.height());
        box_->PaintItem(bitmap, index.row(), state);
        painter->drawImage(option.rect.topLeft(), bitmap.Image());
        if (state & odFocused) {
            QStyleOptionFocusRect focus;
            // Copies the base option fields (rect, palette, state) into the focus-frame option.
            focus.QStyleOption::operator=(option);
            box_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, box_);
        }
    }
    // In variable style each row's height comes from MeasureItem. The width is widest_ only in
    // auto-scroll mode with no columns, which gives the horizontal scroll bar its range. Both
    // sizes are kept at 1 or more.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        int height = box_->ItemHeight();
        if (box_->Style() == TListBoxStyle::lbOwnerDrawVariable) box_->MeasureItem(index.row(), height);
        int width = box_->AutoScroll() && box_->Columns() == 0 ? box_->WidestItem() : 0;
        return QSize(std::max(width, 1), std::max(height, 1));
    }

private:
    TUiCustomListBox* box_;
};

[[noreturn]] void ListIndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// The limit is exclusive; Insert passes Count() + 1 so that inserting at the end is allowed.
void CheckIndex(int index, int limit) {
    if (index < 0 || index >= limit) ListIndexError(index);
}

QListWidgetItem* NewItem(const std::string& text) {
    auto* item = new QListWidgetItem(ui::ToQString(text));
    item->setData(TextRole, QByteArray(text.data(), static_cast<int>(text.size())));
    return item;
}

std::string ItemText(const QListWidgetItem* item) {
    QByteArray bytes = item->data(TextRole).toByteArray();
    return std::string(bytes.constData(), bytes.size());
}

}  // namespace

void TUiListBoxStrings::Check(int index, int limit) const { CheckIndex(index, limit); }

int TUiListBoxStrings::Count() const { return box_->count(); }

std::string TUiListBoxStrings::Get(int index) const {
    Check(index, Count());
    return ItemText(box_->item(index));
}

// Wrapped in ItemDeleting/ItemAdded, so a wider text raises widest_. A narrower one leaves it as
// it was, since no RecalcWidest runs.
void TUiListBoxStrings::Put(int index, const std::string& text) {
    Check(index, Count());
    QListWidgetItem* item = box_->item(index);
    box_->ItemDeleting(index);
    item->setText(ui::ToQString(text));
    item->setData(TextRole, QByteArray(text.data(), static_cast<int>(text.size())));
    box_->ItemAdded(index);
}

// A sorted box binary-searches for the first item that sorts after the new text,
// case-insensitively, so equal texts go after existing ones. With items a, c, e, adding "c" checks
// mid 1 ("c", not before, lo=2), then mid 2 ("e", before, hi=2), and inserts at 2.
int TUiListBoxStrings::Add(const std::string& text) {
    int index = Count();
    if (box_->Sorted()) {
        auto before = [&](int i) { return os::AnsiCompareText(text, ItemText(box_->item(i))) < 0; };
        int lo = 0, hi = index;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            before(mid) ? hi = mid : lo = mid + 1;
        }
        index = lo;
    }
    box_->insertItem(index, NewItem(text));
    box_->ItemAdded(index);
    return index;
}

// Puts the text at the given position even in a sorted box.
void TUiListBoxStrings::Insert(int index, const std::string& text) {
    Check(index, Count() + 1);
    box_->insertItem(index, NewItem(text));
    box_->ItemAdded(index);
}

void TUiListBoxStrings::Delete(int index) {
    Check(index, Count());
    box_->ItemDeleting(index);
    delete box_->takeItem(index);
    box_->RecalcWidest();
}

void TUiListBoxStrings::Clear() { box_->Clear(); }

// An item whose data was never set reads as 0.
std::intptr_t TUiListBoxStrings::Objects(int index) const {
    Check(index, Count());
    return box_->item(index)->data(DataRole).value<qint64>();
}

void TUiListBoxStrings::SetObjects(int index, std::intptr_t data) {
    Check(index, Count());
    box_->item(index)->setData(DataRole, QVariant::fromValue<qint64>(data));
}

// Done as two moves. For a=1, b=3 on [p,A,q,B], Move(1,3) gives [p,q,B,A], then Move(2,1) gives
// [p,B,q,A].
void TUiListBoxStrings::Exchange(int a, int b) {
    Check(a, Count());
    Check(b, Count());
    if (a == b) return;
    Move(a, b);
    Move(a < b ? b - 1 : b + 1, a);
}

// Both positions must already exist; after the take, inserting at `to` leaves the item at final
// index `to`. No width hook runs, since the set of texts is unchanged.
void TUiListBoxStrings::Move(int from, int to) {
    Check(from, Count());
    Check(to, Count());
    if (from == to) return;
    QListWidgetItem* item = box_->takeItem(from);
    box_->insertItem(to, item);
}

// Returns the first match found by the same case-insensitive comparison as sorting, or -1.
int TUiListBoxStrings::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (os::AnsiCompareText(ItemText(box_->item(i)), text) == 0) return i;
    return -1;
}

std::vector<std::string> TUiListBoxStrings::Strings() const {
    std::vector<std::string> out;
    for (int i = 0; i < Count(); ++i) out.push_back(ItemText(box_->item(i)));
    return out;
}

// Items are cloned, so every role (bytes, data word, state, enabled flag) comes across. Assigning
// a list to itself does nothing.
void TUiListBoxStrings::Assign(const TUiListBoxStrings& other) {
    if (&other == this) return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        QListWidgetItem* item = other.box_->item(i)->clone();
        box_->insertItem(i, item);
        box_->ItemAdded(i);
    }
    EndUpdate();
}

// The calls nest: only the outermost BeginUpdate stops repainting, and only its matching EndUpdate
// turns it back on and repaints. An extra EndUpdate is ignored.
void TUiListBoxStrings::BeginUpdate() {
    if (updating_++ == 0) box_->setUpdatesEnabled(false);
}

void TUiListBoxStrings::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) {
        box_->setUpdatesEnabled(true);
        box_->viewport()->update();
    }
}

// The measuring canvas gets the control's font after the layout is first applied. changeEvent sets
// it again on every font change.
TUiCustomListBox::TUiCustomListBox(QWidget* parent) : QListWidget(parent) {
    resize(121, 97);
    setItemDelegate(new ListDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    ApplySelectionMode();
    ApplyLayout();
    measure_.Font() = ControlFont(this, ui::clWindowText);
    // currentRowChanged also fires for changes made in code; userInput_ limits OnClick to key and
    // mouse presses.
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (userInput_) ui::Fire(OnClick, this);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { ui::Fire(OnDblClick, this); });
}

// Goes through Add, so sorting and widest-item tracking apply to each text.
void TUiCustomListBox::SetItems(const std::vector<std::string>& items) {
    items_.BeginUpdate();
    Clear();
    for (const std::string& text : items) items_.Add(text);
    items_.EndUpdate();
}

void TUiCustomListBox::SetStyle(TListBoxStyle style) {
    if (style_ == style) return;
    style_ = style;
    ApplyLayout();
}

// In standard style the height follows the font, measured on "Wg" to take in ascent and descent.
// const_cast is needed because Measure is not const.
int TUiCustomListBox::ItemHeight() const {
    if (style_ == TListBoxStyle::lbStandard) return const_cast<TUiCustomListBox*>(this)->Measure().TextHeight("Wg");
    return itemHeight_;
}

// A zero or negative height is ignored.
void TUiCustomListBox::SetItemHeight(int height) {
    if (height <= 0 || itemHeight_ == height) return;
    itemHeight_ = height;
    ApplyLayout();
}

void TUiCustomListBox::SetColumns(int columns) {
    columns = std::max(columns, 0);
    if (columns_ == columns) return;
    columns_ = columns;
    ApplyLayout();
}

void TUiCustomListBox::SetMultiSelect(bool v) {
    multiSelect_ = v;
    ApplySelectionMode();
}

void TUiCustomListBox::SetExtendedSelect(bool v) {
    extendedSelect_ = v;
    ApplySelectionMode();
}

void TUiCustomListBox::ApplySelectionMode() {
    setSelectionMode(!multiSelect_    ? QAbstractItemView::SingleSelection
                     : extendedSelect_ ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::MultiSelection);
}

// Switching sorting on re-adds every text through Add to order them. Switching it off keeps the
// present order.
void TUiCustomListBox::SetSorted(bool v) {
    if (sorted_ == v) return;
    sorted_ = v;
    if (v) SetItems(items_.Strings());
}

// Negative widths become 0. RecalcWidest follows because tab stops change measured widths.
void TUiCustomListBox::SetTabWidth(int v) {
    tabWidth_ = std::max(v, 0);
    RecalcWidest();
}

void TUiCustomListBox::SetAutoScroll(bool v) {
    if (autoScroll_ == v) return;
    autoScroll_ = v;
    horizontalScrollBar()->setValue(0);
    RecalcWidest();
}

void TUiCustomListBox::SetGraySelection(bool v) {
    graySelection_ = v;
    viewport()->update();
}

void TUiCustomListBox::SetColor(ui::TColor color) {
    color_ = color;
    viewport()->update();
}

void TUiCustomListBox::SetOnGetItemWidth(TGetItemWidthEvent event) {
    onGetItemWidth_ = std::move(event);
    horizontalScrollBar()->setValue(0);
    RecalcWidest();
}

void TUiCustomListBox::SetOnDrawItem(TDrawItemEvent event) {
    OnDrawItem = std::move(event);
    horizontalScrollBar()->setValue(0);
    RecalcWidest();
}

// With columns the grid width is (width + columns - 3) / columns; for example, width 121 with 2
// columns gives 60. resizeEvent repeats this formula.
void TUiCustomListBox::ApplyLayout() {
    setUniformItemSizes(style_ != TListBoxStyle::lbOwnerDrawVariable);
    if (columns_ > 0) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setGridSize(QSize(std::max((width() + columns_ - 3) / columns_, 1), ItemHeight()));
    } else {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setGridSize(QSize());
    }
    RecalcWidest();
}

ui::TCanvas& TUiCustomListBox::Measure() { return measure_; }

// A tab stop is tabWidth_ quarters of a "0" width, rounded; for example, 8 with a 7-pixel "0"
// gives 14 pixels.
int TUiCustomListBox::TabStop() {
    return static_cast<int>(std::nearbyint(tabWidth_ * Measure().TextWidth("0") * 0.25));
}

// Each tab moves x to the next multiple of the stop strictly beyond it: with stop 14, x=20 goes to
// 28 and x=28 goes to 42. With stop 0, a tab adds the width of eight spaces.
int TUiCustomListBox::TabbedWidth(TCanvas& canvas, const std::string& text) {
    int stop = TabStop(), x = 0;
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1) {
        x += canvas.TextWidth(text.substr(start, tab - start));
        x = stop > 0 ? (x / stop + 1) * stop : x + canvas.TextWidth("        ");
    }
    return x + canvas.TextWidth(text.substr(start));
}

// Follows the same tab rule as TabbedWidth, so the drawn and measured widths agree.
void TUiCustomListBox::TabbedText(TCanvas& canvas, int x, int y, const std::string& text) {
    int stop = TabStop(), at = 0;
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1) {
        std::string piece = text.substr(start, tab - start);
        canvas.TextOut(x + at, y, piece);
        at += canvas.TextWidth(piece);
        at = stop > 0 ? (at / stop + 1) * stop : at + canvas.TextWidth("        ");
    }
    canvas.TextOut(x + at, y, text.substr(start));
}

// OnGetItemWidth is used only for owner-drawn styles that also have OnDrawItem. Otherwise the
// width is the tabbed text plus an "x" as margin.
int TUiCustomListBox::GetItemWidth(int index) {
    if (style_ != TListBoxStyle::lbStandard && onGetItemWidth_ && OnDrawItem) {
        int width = 0;
        onGetItemWidth_(this, index, width);
        return width;
    }
    return TabbedWidth(Measure(), items_.Get(index) + "x");
}

// Can only widen; a shrink is picked up only by RecalcWidest. Nothing is tracked with columns or
// without auto-scroll.
void TUiCustomListBox::ItemAdded(int index) {
    if (!autoScroll_ || columns_ > 0) return;
    int width = GetItemWidth(index);
    if (width > widest_) {
        widest_ = width;
        doItemsLayout();
    }
}

void TUiCustomListBox::ItemDeleting(int) {}

// Rescans every item. When the list gets narrower the scroll bar is put back to 0 so it does not
// stay past the new range.
void TUiCustomListBox::RecalcWidest() {
    int widest = 0;
    if (autoScroll_ && columns_ == 0)
        for (int i = 0; i < count(); ++i) widest = std::max(widest, GetItemWidth(i));
    if (widest < widest_) horizontalScrollBar()->setValue(0);
    widest_ = widest;
    doItemsLayout();
}

// The row under viewport point (1,1); 0 when no item is there.
int TUiCustomListBox::TopIndex() const {
    QListWidgetItem* top = itemAt(QPoint(1, 1));
    return top ? row(top) : 0;
}

void TUiCustomListBox::SetTopIndex(int index) {
    if (index == TopIndex() || index < 0 || index >= count()) return;
    scrollToItem(item(index), QAbstractItemView::PositionAtTop);
}

// An index at or past count() clears the current row.
void TUiCustomListBox::SetItemIndex(int index) {
    if (index == currentRow()) return;
    setCurrentRow(index < count() ? index : -1);
}

int TUiCustomListBox::SelectedCount() const { return static_cast<int>(selectedItems().size()); }

bool TUiCustomListBox::Selected(int index) const {
    CheckIndex(index, count());
    return item(index)->isSelected();
}

void TUiCustomListBox::SetSelected(int index, bool selected) {
    CheckIndex(index, count());
    item(index)->setSelected(selected);
}

// The point is in viewport coordinates. A point inside the viewport but below the items gives
// count(), or -1 when `existing` is set.
int TUiCustomListBox::ItemAtPos(ui::TPoint point, bool existing) const {
    if (!viewport()->rect().contains(point.X, point.Y)) return -1;
    if (QListWidgetItem* hit = itemAt(point.X, point.Y)) return row(hit);
    return existing ? -1 : count();
}

// count() gives the slot after the last item; for example, a last item spanning 32..48 yields
// 48..64. With no items the slot is one row at the top, and any other out-of-range index gives an
// empty rect.
TRect TUiCustomListBox::ItemRect(int index) const {
    if (index >= 0 && index < count()) return TRect::FromQRect(visualItemRect(item(index)));
    if (index != count()) return {};
    if (count() == 0) return {0, 0, viewport()->width(), ItemHeight()};
    TRect last = TRect::FromQRect(visualItemRect(item(count() - 1)));
    return last.Offset(0, last.Height());
}

// ItemDeleting is called for each item, last first, before Qt removes them; the width and scroll
// position are then reset.
void TUiCustomListBox::Clear() {
    for (int i = count() - 1; i >= 0; --i) ItemDeleting(i);
    clear();
    widest_ = 0;
    horizontalScrollBar()->setValue(0);
    doItemsLayout();
}

// Starts from itemHeight_; OnMeasureItem may change it per row.
void TUiCustomListBox::MeasureItem(int index, int& height) {
    height = itemHeight_;
    if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// Selected rows use the highlight colours. With gray selection and no focus they use the button
// face instead. The canvas is released once DrawItem returns.
void TUiCustomListBox::PaintItem(ui::TBitmap& bitmap, int index, unsigned state) {
    TCanvas& canvas = bitmap.Canvas();
    ui::TColor text = ui::clWindowText;
    canvas.Brush().Color = color_;
    if (state & odSelected) {
        canvas.Brush().Color = ui::clHighlight;
        text = ui::clHighlightText;
        if (graySelection_ && !hasFocus()) {
            canvas.Brush().Color = ui::clBtnFace;
            text = ui::clWindowText;  // the font's colour, never the face colour itself
        }
    }
    canvas.Font() = ControlFont(this, text);
    DrawItem(index, canvas, {0, 0, bitmap.Width(), bitmap.Height()}, state);
    canvas.Release();
}

// OnDrawItem takes over unless suspendDrawEvent_ is set. Otherwise the rect is filled and the text
// is centred vertically, never starting above the rect when the font is taller. Index -1 only
// fills.
void TUiCustomListBox::DrawItem(int index, TCanvas& canvas, const TRect& rect, unsigned state) {
    if (OnDrawItem && !suspendDrawEvent_) return OnDrawItem(this, index, canvas, rect, state);
    canvas.FillRect(rect);
    if (index < 0 || index >= count()) return;
    int y = std::max(rect.Top, rect.Top + (rect.Height() - canvas.TextHeight("Wy")) / 2);
    canvas.SetTransparentText(true);
    TabbedText(canvas, rect.Left + 2, y, items_.Get(index));
}

void TUiCustomListBox::InvalidateItem(int index) {
    if (index >= 0 && index < count()) viewport()->update(visualItemRect(item(index)));
}

void TUiCustomListBox::changeEvent(QEvent* e) {
    QListWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        measure_.Font() = ControlFont(this, ui::clWindowText);
        ApplyLayout();
    }
}

void TUiCustomListBox::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
    if (graySelection_) viewport()->update();
}

void TUiCustomListBox::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    if (graySelection_) viewport()->update();
}

// Sets the flag for the handler call and restores the earlier value, also on an exception, so a
// nested call leaves the outer value in place.
template <typename Event, typename Handler>
static void AsUserInput(bool& flag, Event* e, Handler handler) {
    bool old = flag;
    flag = true;
    try {
        handler(e);
    } catch (...) {
        flag = old;
        throw;
    }
    flag = old;
}

void TUiCustomListBox::keyPressEvent(QKeyEvent* e) {
    AsUserInput(userInput_, e, [this](QKeyEvent* k) { QListWidget::keyPressEvent(k); });
}

void TUiCustomListBox::mousePressEvent(QMouseEvent* e) {
    AsUserInput(userInput_, e, [this](QMouseEvent* m) { QListWidget::mousePressEvent(m); });
}

void TUiCustomListBox::resizeEvent(QResizeEvent* e) {
    QListWidget::resizeEvent(e);
    if (columns_ > 0) setGridSize(QSize(std::max((width() + columns_ - 3) / columns_, 1), ItemHeight()));
}

// The shared check picture is a 6-by-3 grid, so one cell is a sixth of its width and a third of
// its height.
TUiCheckListBox::TUiCheckListBox(QWidget* parent) : TUiCustomListBox(parent) {
    const QImage& checks = SharedResourceImage("CHECK_IMAGES");
    checkWidth_ = checks.width() / 6;
    checkHeight_ = checks.height() / 3;
    SetAutoScroll(true);
    iniLink_.OnSave = [this](QObject*) { SaveToIni(); };
    iniLink_.OnLoad = [this](QObject*) { LoadFromIni(); };
}

// Rows are at least as tall as a check cell; in fixed owner-draw style they are also at least
// itemHeight_.
int TUiCheckListBox::ItemHeight() const {
    int height = std::max(const_cast<TUiCheckListBox*>(this)->Measure().TextHeight("Wg"), checkHeight_);
    if (Style() == TListBoxStyle::lbOwnerDrawFixed) height = std::max(height, TUiCustomListBox::ItemHeight());
    return height;
}

// Adds the check column (cell width plus 2) to the text width.
int TUiCheckListBox::GetItemWidth(int index) { return TUiCustomListBox::GetItemWidth(index) + checkWidth_ + 2; }

// An unset state reads as unchecked, and in radio mode grayed also reads as unchecked.
TCheckBoxState TUiCheckListBox::State(int index) const {
    CheckIndex(index, count());
    QVariant stored = item(index)->data(StateRole);
    auto state = stored.isValid() ? static_cast<TCheckBoxState>(stored.toInt()) : TCheckBoxState::cbUnchecked;
    if (checkKind_ == TCheckKind::ckRadioButtons && state != TCheckBoxState::cbChecked)
        return TCheckBoxState::cbUnchecked;
    return state;
}

// Writes the state with no radio rules and no events; callers keep the rules themselves.
void TUiCheckListBox::Store(int index, TCheckBoxState state) {
    item(index)->setData(StateRole, static_cast<int>(state));
    InvalidateItem(index);
}

// In radio mode the checked row cannot be unchecked directly, and checking a row unchecks every
// other row. StateChanged is held back while stored items are being read.
void TUiCheckListBox::SetState(int index, TCheckBoxState state) {
    TCheckBoxState current = State(index);
    if (current == state) return;
    bool radio = checkKind_ == TCheckKind::ckRadioButtons;
    if (radio && current == TCheckBoxState::cbChecked) return;  // the checked radio button stays checked
    Store(index, state);
    if (radio && state == TCheckBoxState::cbChecked)
        for (int i = 0; i < count(); ++i)
            if (i != index && State(i) == TCheckBoxState::cbChecked) Store(i, TCheckBoxState::cbUnchecked);
    if (!reading_) StateChanged(index);
}

// Items count as enabled until a flag is stored.
bool TUiCheckListBox::ItemEnabled(int index) const {
    CheckIndex(index, count());
    QVariant stored = item(index)->data(EnabledRole);
    return !stored.isValid() || stored.toBool();
}

void TUiCheckListBox::SetItemEnabled(int index, bool enabled) {
    if (ItemEnabled(index) == enabled) return;
    item(index)->setData(EnabledRole, enabled);
    InvalidateItem(index);
}

void TUiCheckListBox::SetCheckKind(TCheckKind kind) {
    if (checkKind_ == kind) return;
    checkKind_ = kind;
    BringRadiosInLine();
    viewport()->update();
}

// Keeps the first checked row, or row 0 when none is checked, and unchecks all others.
void TUiCheckListBox::BringRadiosInLine() {
    if (checkKind_ != TCheckKind::ckRadioButtons || count() == 0) return;
    int checked = std::max(CheckedIndex(), 0);
    for (int i = 0; i < count(); ++i)
        Store(i, i == checked ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

int TUiCheckListBox::CheckedIndex() const {
    if (checkKind_ != TCheckKind::ckRadioButtons) return -1;
    for (int i = 0; i < count(); ++i)
        if (State(i) == TCheckBoxState::cbChecked) return i;
    return -1;
}

// The index is clamped into range; for example, with 4 items -5 becomes 0 and 99 becomes 3.
void TUiCheckListBox::SetCheckedIndex(int index) {
    if (checkKind_ == TCheckKind::ckRadioButtons && count() > 0)
        SetState(std::min(std::max(index, 0), count() - 1), TCheckBoxState::cbChecked);
}

void TUiCheckListBox::ApplyState(TCheckBoxState state, bool enabledOnly) {
    for (int i = 0; i < count(); ++i)
        if (!enabledOnly || ItemEnabled(i)) SetState(i, state);
}

// Unchecked goes to grayed (when allowed, and never in radio mode) or to checked; grayed goes to
// checked; checked goes to unchecked unless SetState keeps a radio row checked. OnClickCheck fires
// for every enabled item, even when the state stayed.
void TUiCheckListBox::Toggle(int index) {
    if (!ItemEnabled(index)) return;
    bool grayed = allowGrayed_ && checkKind_ != TCheckKind::ckRadioButtons;
    switch (State(index)) {
        case TCheckBoxState::cbUnchecked:
            SetState(index, grayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked);
            break;
        case TCheckBoxState::cbChecked: SetState(index, TCheckBoxState::cbUnchecked); break;
        case TCheckBoxState::cbGrayed: SetState(index, TCheckBoxState::cbChecked); break;
    }
    ClickCheck();
}

void TUiCheckListBox::ClickCheck() { ui::Fire(OnClickCheck, this); }

void TUiCheckListBox::StateChanged(int index) {
    if (OnStateChange) OnStateChange(this, index);
}

// Space toggles the current row. Outside radio mode, + and - check or uncheck every enabled item
// and fire OnClickCheck once.
void TUiCheckListBox::keyPressEvent(QKeyEvent* e) {
    QString text = e->text();
    if (text == " " && currentRow() >= 0) return Toggle(currentRow());
    if ((text == "+" || text == "-") && checkKind_ != TCheckKind::ckRadioButtons) {
        ApplyState(text == "+" ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked, true);
        return ClickCheck();
    }
    TUiCustomListBox::keyPressEvent(e);
}

// A left click within the check column toggles that row before the base handler selects it.
void TUiCheckListBox::mousePressEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        int index = ItemAtPos({p.x(), p.y()}, true);
        if (index >= 0) {
            TRect r = ItemRect(index);
            if (p.x() >= r.Left && p.x() < r.Left + checkWidth_ + 2) Toggle(index);
        }
    }
    TUiCustomListBox::mousePressEvent(e);
}

// The check column is filled with the list colour, also on selected rows. The picture cell is
// kind*6 + (3 if disabled) + state; for example, kind 1, disabled, state 2 gives 6+3+2 = 11.
// Disabled items get grey text.
void TUiCheckListBox::DrawItem(int index, TCanvas& canvas, const TRect& rect, unsigned state) {
    TRect check{rect.Left, rect.Top, rect.Left + checkWidth_ + 2, rect.Bottom};
    TRect rest{check.Right, rect.Top, rect.Right, rect.Bottom};
    if (index >= 0 && index < count()) {
        ui::TColor brush = canvas.Brush().Color;
        canvas.Brush().Color = Color();
        canvas.FillRect(check);
        bool enabled = ItemEnabled(index);
        int cell = static_cast<int>(checkKind_) * 6 + (enabled ? 0 : 3) + static_cast<int>(State(index));
        ui::TBitmap picture;
        CopyBitmapCell(SharedResourceImage("CHECK_IMAGES"), picture, 6, 3, cell);
        DrawBitmapTransparent(canvas, check.Left + (check.Width() - picture.Width()) / 2,
                              check.Top + (check.Height() - picture.Height()) / 2, picture.Image(), ui::clDefault);
        canvas.Brush().Color = brush;
        if (!enabled) canvas.Font().SetColor(state & odSelected ? ui::clInactiveCaptionText : ui::clGrayText);
    }
    // A standard list box draws its own text even when OnDrawItem is set.
    bool suspend = Style() == TListBoxStyle::lbStandard && OnDrawItem;
    // Cleared again after the call, also when it throws, so later paints reach OnDrawItem.
    suspendDrawEvent_ = suspend;
    try {
        TUiCustomListBox::DrawItem(index, canvas, rest, state);
    } catch (...) {
        suspendDrawEvent_ = false;
        throw;
    }
    suspendDrawEvent_ = false;
}

// The section name is the link's root section followed by the control's default section.
std::string TUiCheckListBox::IniSectionName() const {
    return iniLink_.RootSection() + GetDefaultSection(this);
}

// Needs both an object name and an ini object. The section is erased first, then Count and one
// ItemN entry per row, holding the state number.
void TUiCheckListBox::SaveToIni() {
    TIniObject ini = iniLink_.IniObject();
    if (objectName().isEmpty() || std::holds_alternative<std::monostate>(ini)) return;
    std::string section = IniSectionName();
    IniEraseSection(ini, section);
    IniWriteInteger(ini, section, "Count", count());
    for (int i = 0; i < count(); ++i) IniWriteInteger(ini, section, "Item" + std::to_string(i), int(State(i)));
}

// Reads at most as many entries as there are items now. In radio mode only the first checked entry
// is applied. SetState fires StateChanged here because reading_ is not set.
void TUiCheckListBox::LoadFromIni() {
    TIniObject ini = iniLink_.IniObject();
    if (objectName().isEmpty() || std::holds_alternative<std::monostate>(ini)) return;
    std::string section = IniSectionName();
    int stored = std::min(IniReadInteger(ini, section, "Count", 0), count());
    for (int i = 0; i < stored; ++i) {
        int value = IniReadInteger(ini, section, "Item" + std::to_string(i), 0);
        // A value no state has counts as unchecked.
        auto state = value >= 0 && value <= 2 ? static_cast<TCheckBoxState>(value) : TCheckBoxState::cbUnchecked;
        if (checkKind_ == TCheckKind::ckRadioButtons && state != TCheckBoxState::cbChecked) continue;
        SetState(i, state);
        if (checkKind_ == TCheckKind::ckRadioButtons) break;
    }
}

// Each entry carries both the checked flag and the full state number.
std::vector<TStoredCheckItem> TUiCheckListBox::StoredItems() const {
    std::vector<TStoredCheckItem> out;
    for (int i = 0; i < count(); ++i) {
        TCheckBoxState state = State(i);
        out.push_back({Items().Get(i), state == TCheckBoxState::cbChecked, ItemEnabled(i), static_cast<int>(state)});
    }
    return out;
}

// Version 0 layouts give only the checked flag; later ones prefer the stored state. Store skips
// the radio rules, so BringRadiosInLine fixes them afterwards, and reading_ holds back
// StateChanged the whole time.
void TUiCheckListBox::ReadStoredItems(int version, const std::vector<TStoredCheckItem>& items) {
    reading_ = true;
    try {
        Clear();
        for (const TStoredCheckItem& stored : items) {
            int index = Items().Add(stored.text);
            int value = stored.checked ? 1 : 0;
            if (version > 0) value = stored.state.value_or(value);  // layouts of version 0 hold no state
            Store(index, value >= 0 && value <= 2 ? static_cast<TCheckBoxState>(value) : TCheckBoxState::cbUnchecked);
            item(index)->setData(EnabledRole, stored.enabled);
        }
        BringRadiosInLine();
    } catch (...) {
        reading_ = false;
        throw;
    }
    reading_ = false;
}

// With no ancestor or a different count, it differs exactly when this list has items; two empty
// lists never differ. Texts are compared case-insensitively, so a change of case alone does not
// count.
bool TUiCheckListBox::StoredItemsDiffer(const TUiCheckListBox* ancestor) const {
    if (!ancestor || ancestor->count() != count() || count() == 0) return count() > 0;
    for (int i = 0; i < count(); ++i)
        if (os::AnsiCompareText(Items().Get(i), ancestor->Items().Get(i)) != 0 || State(i) != ancestor->State(i) ||
            ItemEnabled(i) != ancestor->ItemEnabled(i))
            return true;
    return false;
}

}  // namespace orrisel::controls
