/*
 * Ties a combo edit to a pop-up lookup list so that typing completes the text from the list's
 * display field. TPopupDataWindow hosts a TUiPopupDataList in a TLookupListView and converts
 * between the edit's optional text and the list's key and display value. TUiLookupEdit sizes and
 * opens that pop-up, runs completion on each change, and hands paging keys to the list while it is
 * open. The updating_ flag wraps the edit-text writes this class makes itself, so Change neither
 * completes nor notifies again for them; deleting_ keeps a deleting keystroke from being refilled
 * by completion.
 */
#include "controls/UiLookupEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include "platform/ui/QtText.h"

namespace orrisel::controls {

TPopupDataWindow::TPopupDataWindow(TCustomComboEdit* editor)
    : TPopupWindow(editor), view_(new TLookupListView(list_, this, false)) {
    // A release inside the list accepts its value; a release outside closes the pop-up without it.
    view_->OnRelease = [this](bool inside) { Editor()->ClosePopup(inside); };
}

void TPopupDataWindow::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }

void TPopupDataWindow::SetRows(int rows) {
    list_.SetRowCount(rows);
    // Two pixels more than the rows for the view's frame: 8 rows of 15-pixel items give 122.
    resize(width(), list_.RowCount() * view_->ItemHeight() + 2);
}

std::optional<std::string> TPopupDataWindow::ReadValue() {
    // The empty key reads as no value, so ValueFromPopup falls back to the edit's own text.
    if (list_.Value() == list_.EmptyValue()) return std::nullopt;
    return list_.DisplayValue();
}

void TPopupDataWindow::WriteValue(const std::optional<std::string>& value) {
    if (!value || value->empty()) list_.SetValue(list_.EmptyValue());
    else list_.SetDisplayValue(*value);
}

TUiLookupEdit::TUiLookupEdit(QWidget* parent) : TCustomComboEdit(parent), popup_(new TPopupDataWindow(this)) {
    SetPopup(popup_);
    SetGlyphKind(TGlyphKind::gkDropDown);
    popup_->List().OnClick = [this] { RowClicked(); };
    popup_->OnCloseUp = [this](QObject*, bool) { ui::Fire(OnCloseUp, this); };
}

void TUiLookupEdit::PopupDropDown(bool) {
    if (!ReadOnly() && !PopupVisible()) {
        ui::Fire(OnDropDown, this);
        popup_->setPalette(palette());
        popup_->setFont(font());
        const int screenWidth = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry().width();
        const int natural = LookupListNaturalWidth(List().ListFields(), fontMetrics().horizontalAdvance(QLatin1Char('M')),
                                                   style()->pixelMetric(QStyle::PM_ScrollBarExtent), screenWidth);
        // DropDownWidth above 0 is a fixed width, below 0 the larger of the fields' natural width
        // and the edit's width, and 0 the edit's width.
        const int w = DropDownWidth > 0 ? DropDownWidth : DropDownWidth < 0 ? std::max(natural, width()) : width();
        List().SetReadOnly(ReadOnly());
        popup_->resize(w, popup_->height());
        // Runs after the resize because SetRows keeps the width just set and only changes the
        // height.
        popup_->SetRows(dropDownCount_);
    }
    TCustomComboEdit::PopupDropDown(false);
}

std::optional<std::string> TUiLookupEdit::ValueFromPopup() {
    const std::optional<std::string> value = popup_->ReadValue();
    return value ? value : std::optional<std::string>(Text());
}

void TUiLookupEdit::Complete() {
    // deleting_ is cleared here, so it suppresses completion for one change only.
    if (updating_ || ReadOnly() || deleting_) {
        deleting_ = false;
        return;
    }
    const std::string typed = Text();
    const std::optional<std::string> found = List().Complete(typed);
    // Nothing is added when no record matches or the typed text is already the whole display text.
    if (!found || *found == typed) return;
    updating_ = true;
    WriteEditText(*found);
    // The caret stays after what was typed; the completed rest is selected.
    const int typedLength = ui::ToQString(typed).length();
    // Lengths are counted in QString units, as the edit holds them, not in CP949 bytes. Typed "Se"
    // and found "Seoul" give setSelection(5, -3), which selects "oul".
    setSelection(ui::ToQString(*found).length(), typedLength - ui::ToQString(*found).length());
    updating_ = false;
}

void TUiLookupEdit::Change() {
    if (PopupVisible()) {
        // While open, text changes still complete through PopupTextChanged but skip the base
        // Change notification.
        PopupTextChanged();
        return;
    }
    // With PopupOnlyLocate set, a closed edit does not complete.
    if (!PopupOnlyLocate) Complete();
    if (!updating_) TCustomComboEdit::Change();
}

void TUiLookupEdit::RowClicked() {
    // Clicks on the empty item, or with the pop-up closed or read-only, leave the edit as it is.
    if (!PopupVisible() || ReadOnly() || List().Value() == List().EmptyValue()) return;
    updating_ = true;
    WriteEditText(List().DisplayValue());
    updating_ = false;
    // Selecting all lets the next keystroke replace the chosen text.
    selectAll();
}

void TUiLookupEdit::keyPressEvent(QKeyEvent* e) {
    // Typing over a selection counts as deleting too, so the next Complete does nothing.
    deleting_ = hasSelectedText() || e->key() == Qt::Key_Backspace;
    const int key = e->key();
    const bool listKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
    if (listKey && PopupVisible()) {
        static constexpr std::pair<int, TUiDBLookupList::TListKey> keys[] = {
            {Qt::Key_PageUp, TUiDBLookupList::lkPageUp}, {Qt::Key_PageDown, TUiDBLookupList::lkPageDown},
            {Qt::Key_Up, TUiDBLookupList::lkUp}, {Qt::Key_Down, TUiDBLookupList::lkDown}};
        for (const auto& [qt, lk] : keys)
            if (qt == key) List().KeyDown(lk);
        popup_->View().update();
        return;
    }
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
    // With the pop-up closed, unshifted Up and Down step from the record matching the current text
    // to its neighbour.
    if (arrow && !PopupVisible() && !ReadOnly() && !(e->modifiers() & Qt::ShiftModifier) && List().ListActive()) {
        List().SetDisplayValue(Text());
        List().KeyDown(key == Qt::Key_Up ? TUiDBLookupList::lkUp : TUiDBLookupList::lkDown);
        // Landing on the empty key leaves the edit alone and lets the base handler take the arrow.
        if (List().Value() != List().EmptyValue()) {
            updating_ = true;
            SetText(List().DisplayValue());
            updating_ = false;
            return;
        }
    }
    TCustomComboEdit::keyPressEvent(e);
}

}  // namespace orrisel::controls
