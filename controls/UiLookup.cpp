/*
 * Binds one data field, through dataLink_, to a key picked from a lookup dataset, through
 * lookupLink_, and keeps the key (value_), its display text (displayValue_) and the shown text
 * (text_) in step. Data-link changes rebind or re-read the master field into value_ and then call
 * the virtual KeyValueChanged and DisplayValueChanged that the list, popup and combo override.
 * Lookup-link changes rebuild keyField_, displayField_ and listFields_, and most setters then
 * force a re-read. When the data field is itself a lookup field, its definition supplies the
 * lookup set and key, and the user setters raise. Typed characters build a CP949-aware incremental
 * search, and the combo copies its settings into its list_ on DropDown and takes the list's key
 * back on CloseUp.
 */
#include "controls/UiLookup.h"

#include <algorithm>
#include <cstdlib>

#include "platform/data/DataSet.h"
#include "platform/os/Cp949.h"
#include "platform/os/Ticks.h"

namespace orrisel::controls {

namespace {

// The tick of the last search key of any lookup control: a pause after it
// starts a new search everywhere.
std::uint32_t lastSearchTick = 0;

// Byte lengths of the characters of a CP949 text.
std::vector<std::size_t> CharLengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte counts as two bytes only when another byte follows it, so a lead byte at the
        // very end is one character of length 1; e.g. a plain letter then a lead/trail pair gives
        // {1, 2}.
        const bool pair = os::IsCp949LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
        lengths.push_back(pair ? 2 : 1);
        i += lengths.back();
    }
    return lengths;
}

// Control codes the search treats specially; any other code below 32 is ignored.
constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr char kEscape = 27;

}  // namespace

// A layout change rebuilds the key, display and list fields just as activation does; changes to
// the lookup data go to LookupDataChanged instead.
void TLookupSourceLink::ActiveChanged() { control_.LookupLinkActiveChanged(); }
void TLookupSourceLink::LayoutChanged() { control_.LookupLinkActiveChanged(); }
void TLookupSourceLink::DataSetChanged() { control_.LookupDataChanged(); }

// On each data change the circular check runs again, and a field object different from dataField_
// is handled as a full rebind rather than as a new key.
TUiLookupControl::TUiLookupControl() : lookupLink_(*this), locate_(CreateLocate(nullptr)) {
    dataLink_.OnActiveChange = [this] { DataLinkActiveChanged(); };
    dataLink_.OnDataChange = [this] {
        CheckCircular();
        if (dataLink_.Field() != dataField_) DataLinkActiveChanged();
        else DataLinkRecordChanged(false);
    };
    dataLink_.OnFocusControl = [this] {
        if (OnFocus) OnFocus();
    };
}

// Both links are detached first so their callbacks into this control stop before its members go
// away.
TUiLookupControl::~TUiLookupControl() {
    lookupLink_.SetDataSource(nullptr);
    dataLink_.SetDataSource(nullptr);
}

void TUiLookupControl::SetDataSource(data::TDataSource* source) {
    // If binding raises, the link is cleared before the exception propagates.
    try {
        dataLink_.SetDataSource(source);
    } catch (const Exception&) {
        dataLink_.SetDataSource(nullptr);  // never left bound to a circular source
        throw;
    }
}

void TUiLookupControl::SetDataField(const std::string& name) { dataLink_.SetFieldName(name); }

// In lookup mode the lookup source, key field and display list come from the data field, so
// setting them by hand is refused.
void TUiLookupControl::CheckNotLookupMode() const {
    if (lookupMode_) RaiseDbError("Property already defined by lookup field");
    if (FixedDataSource) RaiseDbError("Operation not allowed in a DBCtrlGrid");
}

// On failure the lookup link is cleared and the derived fields are rebuilt empty before
// rethrowing.
void TUiLookupControl::SetLookupSource(data::TDataSource* source) {
    CheckNotLookupMode();
    try {
        lookupLink_.SetDataSource(source);
        LookupLinkActiveChanged();
    } catch (const Exception&) {
        lookupLink_.SetDataSource(nullptr);
        LookupLinkActiveChanged();
        throw;
    }
    // Forced, because value_ may be unchanged while its display text now comes from a different
    // set.
    if (listActive_) DataLinkRecordChanged(true);
}

void TUiLookupControl::SetLookupField(const std::string& name) {
    CheckNotLookupMode();
    lookupField_ = name;
    LookupLinkActiveChanged();
    if (listActive_) DataLinkRecordChanged(true);
}

void TUiLookupControl::SetLookupDisplay(const std::string& names) {
    CheckNotLookupMode();
    lookupDisplay_ = names;
    LookupLinkActiveChanged();
    if (listActive_) DataLinkRecordChanged(true);
}

// No lookup-mode check here: in lookup mode LookupLinkActiveChanged ignores this index and uses
// the result field.
void TUiLookupControl::SetLookupDisplayIndex(int index) {
    lookupDisplayIndex_ = index;
    LookupLinkActiveChanged();
    if (listActive_) DataLinkRecordChanged(true);
}

void TUiLookupControl::SetDisplayEmpty(const std::string& text) {
    displayEmpty_ = text;
    // Only an empty display value shows the placeholder, so text_ changes only then.
    if (displayValue_.empty()) text_ = displayEmpty_;
}

void TUiLookupControl::CheckCircular() const {
    const data::TDataSource* source = DataSource();
    const data::TDataSource* lookup = LookupSource();
    // Raises only when both sources are set and are the same object or share one non-null dataset.
    if (source == nullptr || lookup == nullptr) return;
    if (source == lookup || (source->DataSet() != nullptr && source->DataSet() == lookup->DataSet()))
        RaiseDbError("Circular datalinks are not allowed");
}

void TUiLookupControl::DataLinkActiveChanged() {
    CheckCircular();
    // In lookup mode masterField_ becomes the key field in the data set itself, found by the
    // lookup field's KeyFields, and the lookup set is reached through lookupModeSource_.
    dataField_ = dataLink_.Active() ? dataLink_.Field() : nullptr;
    masterField_ = dataField_;
    const bool lookup = dataField_ != nullptr && dataField_->IsLookup();
    if (lookup) {
        masterField_ = dataField_->DataSet()->FindField(dataField_->KeyFields);
        lookupModeSource_.SetDataSet(dataField_->LookupDataSet());
        lookupField_ = dataField_->LookupKeyFields;
        lookupMode_ = true;
        lookupLink_.SetDataSource(&lookupModeSource_);
    } else if (lookupMode_) {
        lookupMode_ = false;
        lookupField_.clear();
        lookupLink_.SetDataSource(nullptr);
        lookupModeSource_.SetDataSet(nullptr);
    }
    // Checked again because lookup mode may have just bound the lookup link to another set.
    CheckCircular();
    LookupLinkActiveChanged();
    DataLinkRecordChanged(true);
}

void TUiLookupControl::DataLinkRecordChanged(bool force) {
    // An unbound control reads as emptyValue_; force re-notifies even when the key is the same.
    const std::string key = masterField_ != nullptr ? masterField_->AsString() : emptyValue_;
    if (key == value_ && !force) return;
    value_ = key;
    KeyValueChanged();
}

void TUiLookupControl::LookupLinkActiveChanged() {
    // All derived state is reset first, so every early return leaves the list inactive and locate_
    // without a set.
    listFields_.clear();
    keyField_ = displayField_ = nullptr;
    listActive_ = false;
    data::TDataSet* ds = LookupDataSet();
    locate_->SetDataSet(lookupLink_.Active() ? ds : nullptr);
    if (!lookupLink_.Active() || ds == nullptr || lookupField_.empty()) return;
    CheckCircular();
    keyField_ = &ds->FieldByName(lookupField_);
    listFields_ = ds->GetFieldList(lookupDisplay_);
    if (lookupMode_) {
        data::TField* result = &ds->FieldByName(dataField_->LookupResultField);
        // The lookup result field is always listed, put first when the display list lacks it.
        if (std::find(listFields_.begin(), listFields_.end(), result) == listFields_.end())
            listFields_.insert(listFields_.begin(), result);
        displayField_ = result;
    } else {
        if (listFields_.empty()) listFields_.push_back(keyField_);
        // An index outside the list falls back to the first field; e.g. display "Name;City" with
        // index 5 shows Name.
        const bool inRange = lookupDisplayIndex_ >= 0 && lookupDisplayIndex_ < static_cast<int>(listFields_.size());
        displayField_ = listFields_[inRange ? static_cast<std::size_t>(lookupDisplayIndex_) : 0];
    }
    listActive_ = true;
}

bool TUiLookupControl::CanModify() const {
    if (!listActive_ || ReadOnly()) return false;
    // An unbound control is modifiable whenever the list is active and not read-only.
    return DataSource() == nullptr || (masterField_ != nullptr && masterField_->CanModify());
}

std::string TUiLookupControl::CurrentKey() const {
    data::TDataSet* ds = LookupDataSet();
    // An empty lookup set yields emptyValue_, as an unbound control does.
    if (keyField_ == nullptr || ds == nullptr || ds->IsEmpty()) return emptyValue_;
    return keyField_->AsString();
}

std::string TUiLookupControl::CurrentDisplay() const {
    data::TDataSet* ds = LookupDataSet();
    if (displayField_ == nullptr || ds == nullptr || ds->IsEmpty()) return {};
    return displayField_->DisplayText();
}

std::string TUiLookupControl::DelimitedText() const {
    std::string text;
    for (const data::TField* field : listFields_) {
        // Fields are joined by the delimiter and a space; with ';' the fields A and B give "A; B".
        if (!text.empty()) text += std::string{FieldsDelimiter, ' '};
        text += field->DisplayText();
    }
    return text;
}

bool TUiLookupControl::LocateKey(const std::string& key) {
    if (!listActive_) return false;
    // IndexSwitch is copied on each search so later changes take effect.
    locate_->IndexSwitch = IndexSwitch;
    try {
        // A key is always matched exactly and with case; display searches take exactness from the
        // caller and case from IgnoreCase.
        return locate_->Locate(keyField_->FieldName(), key, true, true);
    } catch (const Exception&) {
        return false;  // a key the key field cannot hold matches nothing
    }
}

bool TUiLookupControl::LocateDisplay(const std::string& text, bool exact) {
    if (!listActive_) return false;
    locate_->IndexSwitch = IndexSwitch;
    try {
        return locate_->Locate(displayField_->FieldName(), text, exact, !IgnoreCase);
    } catch (const Exception&) {
        return false;
    }
}

void TUiLookupControl::RefreshDisplayValue() {
    // The empty key never looks up a display, so it always shows the placeholder.
    displayValue_ = value_ == emptyValue_ ? std::string{} : CurrentDisplay();
    text_ = displayValue_.empty() ? displayEmpty_ : displayValue_;
}

bool TUiLookupControl::WriteToMaster(const std::string& key) {
    // A lookup data field is not itself editable: the record is.
    const bool editing = dataField_ == masterField_ ? dataLink_.Edit() : dataLink_.data::TDataLink::Edit();
    if (!editing) return false;
    // An empty key clears the field rather than storing an empty string.
    if (key.empty()) masterField_->Clear();
    else masterField_->SetAsString(key);
    return true;
}

void TUiLookupControl::SetValue(const std::string& key) {
    if (key == value_) return;
    // When the key is written to the master field, value_ is left for the data-change handler to
    // refresh; otherwise it is stored locally and OnChange fires.
    if (CanModify() && DataSource() != nullptr && masterField_ != nullptr && WriteToMaster(key)) return;
    value_ = key;
    KeyValueChanged();
    Change();
}

void TUiLookupControl::SetDisplayValue(const std::string& text) {
    if (text == displayValue_) return;
    // A bound control accepts only a display text matching a record exactly, and writes that
    // record's key.
    if (CanModify() && DataSource() != nullptr && masterField_ != nullptr && LocateDisplay(text, true) &&
        WriteToMaster(CurrentKey()))
        return;
    // Otherwise the text is kept as it is, without a matching key.
    displayValue_ = text;
    text_ = text.empty() ? displayEmpty_ : text;
    DisplayValueChanged();
    Change();
}

void TUiLookupControl::SelectKeyValue(const std::string& key) {
    // A bound control writes only if modifiable; an unbound one notifies only on a different key.
    // Both then refresh the display from the current lookup record and fire OnClick, not OnChange.
    if (masterField_ != nullptr) {
        if (CanModify()) WriteToMaster(key);
    } else if (key != value_) {
        value_ = key;
        KeyValueChanged();
    }
    RefreshDisplayValue();
    Click();
}

void TUiLookupControl::ResetField() {
    if (DataSource() != nullptr && !CanModify()) return;
    // The master field is cleared directly only when already editing; SetValue below may still
    // open the edit.
    if (DataSource() != nullptr && masterField_ != nullptr && dataLink_.Editing()) {
        if (emptyValue_.empty()) masterField_->Clear();
        else masterField_->SetAsString(emptyValue_);
    }
    SetValue(emptyValue_);
    displayValue_.clear();
    text_ = displayEmpty_;
    Click();
}

void TUiLookupControl::Change() {
    if (OnChange) OnChange();
}

void TUiLookupControl::Click() {
    if (OnClick) OnClick();
}

// The char overloads wrap one byte; this one takes the time from the system tick.
void TUiLookupControl::ProcessSearchKey(char key) { ProcessSearchKey(std::string(1, key), os::GetTickCount()); }

void TUiLookupControl::ProcessSearchKey(char key, std::uint32_t now) {
    ProcessSearchKey(std::string(1, key), now);
}

void TUiLookupControl::ProcessSearchKey(const std::string& character, std::uint32_t now) {
    if (displayField_ == nullptr || !CanModify() || character.empty()) return;
    const char key = character[0];
    // Tab and Escape end the search without moving.
    if (key == kTab || key == kEscape) {
        searchText_.clear();
        return;
    }
    if (key != kBackspace && static_cast<unsigned char>(key) < 32) return;
    // Unsigned subtraction survives tick wrap: last 0xFFFFFF00 and now 0x100 give 0x200. The popup
    // list never times out.
    if (!IsPopupList() && now - lastSearchTick > SearchPause) searchText_.clear();
    lastSearchTick = now;
    const std::vector<std::size_t> lengths = CharLengths(searchText_);
    std::string text;
    if (key == kBackspace) {
        // Backspace drops the last whole character, two bytes for a CP949 pair; "ab" becomes "a",
        // and an empty search stays empty.
        text = lengths.empty() ? std::string{} : searchText_.substr(0, searchText_.size() - lengths.back());
    } else if (lengths.size() < MaxSearchLength) {
        text = searchText_ + character;
    }
    ApplySearch(text);
}

void TUiLookupControl::ApplySearch(const std::string& text) {
    // An emptied search moves to and selects the first record.
    if (text.empty()) {
        LookupDataSet()->First();
        SelectKeyValue(CurrentKey());
        searchText_.clear();
        return;
    }
    // On a miss the selection and searchText_ stay as they were.
    if (!LocateDisplay(text, false)) return;
    SelectKeyValue(CurrentKey());
    // The search text is replaced by the found record's own display text cut to the typed byte
    // length, so "ab" matching "Abel" without case leaves "Ab".
    searchText_ = os::CutCp949(displayField_->AsString(), text.size());
}

// ---- the list ----

TUiDBLookupList::TUiDBLookupList() = default;

void TUiDBLookupList::SetRowCount(int rows) {
    // E.g. 0 becomes 1 and 80 becomes 50.
    rowCount_ = std::clamp(rows, 1, 50);
    SyncBufferCount();
}

void TUiDBLookupList::SetDisplayEmpty(const std::string& text) {
    TUiLookupControl::SetDisplayEmpty(text);
    SyncBufferCount();
}

// At least one record is buffered even when RecordRows gives none.
void TUiDBLookupList::SyncBufferCount() { LookupLink().SetBufferCount(std::max(1, RecordRows())); }

int TUiDBLookupList::VisibleRecords() const { return ListActive() ? LookupLink().RecordCount() : 0; }

// With an empty item, row 0 is that item and record rows start at 1.
int TUiDBLookupList::RecordOffset() const { return HasEmptyItem() ? 1 : 0; }

std::string TUiDBLookupList::RowText(int row, const data::TField* field) const {
    const int record = row - RecordOffset();
    if (field == nullptr || record < 0 || record >= VisibleRecords()) return {};
    data::TDataSet* ds = LookupDataSet();
    // The active record is switched only long enough to read the field, then restored on the
    // dataset.
    const int saved = ds->ActiveRecord();
    LookupLink().SetActiveRecord(record);
    // The key field is read raw so it compares with Value(); others use their display text.
    std::string text = field == KeyField() ? field->AsString() : field->DisplayText();
    ds->SetActiveRecord(saved);
    return text;
}

int TUiDBLookupList::SelectedRow() const {
    // Scans only the buffered rows; a value outside them gives -1 unless it is the empty value
    // with an empty item (row 0).
    for (int r = 0; r < VisibleRecords(); ++r)
        if (RowKey(r + RecordOffset()) == Value()) return r + RecordOffset();
    return HasEmptyItem() && Value() == EmptyValue() ? 0 : -1;
}

void TUiDBLookupList::MoveToValue() {
    if (!ListActive()) return;
    // A value not found leaves the list on its first record.
    if (!LocateKey(Value())) LookupDataSet()->First();
}

void TUiDBLookupList::KeyValueChanged() {
    // lockPosition_ is set while the list itself chose the record, so the cursor is not moved
    // back.
    if (!lockPosition_) MoveToValue();
    RefreshDisplayValue();
}

void TUiDBLookupList::DisplayValueChanged() {
    if (!ListActive() || lockPosition_) return;
    if (!LocateDisplay(DisplayValue(), true)) LookupDataSet()->First();
}

void TUiDBLookupList::LookupLinkActiveChanged() {
    TUiLookupControl::LookupLinkActiveChanged();
    SyncBufferCount();
    MoveToValue();
}

void TUiDBLookupList::SelectCurrent() {
    lockPosition_ = true;
    // The guard clears the flag even if the selection raises.
    struct Unlock {
        bool& flag;
        ~Unlock() { flag = false; }
    } unlock{lockPosition_};
    SelectKeyValue(CurrentKey());
}

void TUiDBLookupList::MoveToRow(int row) {
    // Moves relative to the link's active buffer row; with an empty item, row 3 and active record
    // 0 give MoveBy(2).
    LookupDataSet()->MoveBy(row - RecordOffset() - LookupLink().ActiveRecord());
}

void TUiDBLookupList::KeyDown(TListKey key) {
    if (!CanModify()) return;
    ClearSearchText();
    const int row = SelectedRow();
    // With the selection not in view, the key only brings the current value into view.
    if (row < 0) {
        MoveToValue();
        return;
    }
    const bool back = key == lkPageUp || key == lkUp;
    // One row of overlap per page; eight record rows page by 7.
    const int page = std::max(1, RecordRows() - 1);
    data::TDataSet* ds = LookupDataSet();
    if (HasEmptyItem() && row == 0) {
        // From the empty item, Down selects the first record, PageDown page-1 records further, End
        // the last.
        if (back || key == lkHome) return;  // already on the empty item
        ds->First();
        if (key == lkPageDown) ds->MoveBy(page - 1);
        if (key == lkEnd) ds->Last();
        SelectCurrent();
        return;
    }
    MoveToRow(row);
    // A probe step back: MoveBy returning 0 means the cursor is on the first record, otherwise it
    // steps forward again.
    const bool atFirst = ds->MoveBy(-1) == 0;
    if (!atFirst) ds->MoveBy(1);
    // Moving back from the first record selects the empty item.
    if (back && atFirst && HasEmptyItem()) {
        ResetField();
        return;
    }
    switch (key) {
        case lkPageUp: ds->MoveBy(-page); break;
        case lkPageDown: ds->MoveBy(page); break;
        case lkHome: ds->First(); break;
        case lkEnd: ds->Last(); break;
        case lkUp: ds->MoveBy(-1); break;
        case lkDown: ds->MoveBy(1); break;
    }
    SelectCurrent();
}

void TUiDBLookupList::SelectRow(int row) {
    if (!ListActive()) return;
    if (HasEmptyItem() && row == 0) {
        ResetField();
        return;
    }
    // Rows past the buffered records or negative are ignored.
    if (row - RecordOffset() >= VisibleRecords() || row < 0) return;
    MoveToRow(row);
    SelectCurrent();
}

// 200 minus 15 per unit of distance, not below 0: distance 4 gives 140, 14 gives 0.
int TUiDBLookupList::AutoScrollPeriod(int distance) { return std::max(0, 200 - 15 * std::abs(distance)); }

void TUiDBLookupList::TrackStep(int distance) {
    LookupDataSet()->MoveBy(distance > 0 ? 1 : -1);
    SelectCurrent();
}

// Each call takes one step towards the sign of distance and returns the period until the next
// TimerTick, or -1 when tracking stops.
int TUiDBLookupList::TrackMouse(int distance) {
    trackDistance_ = distance;
    if (distance == 0 || !ListActive()) {
        timerActive_ = false;
        return -1;
    }
    TrackStep(distance);
    timerActive_ = true;
    return AutoScrollPeriod(distance);
}

int TUiDBLookupList::TimerTick() { return timerActive_ ? TrackMouse(trackDistance_) : -1; }

void TUiDBLookupList::StopTracking() {
    timerActive_ = false;
    trackDistance_ = 0;
}

void TUiDBLookupList::Scroll(TScrollCode code) {
    ClearSearchText();
    if (!ListActive()) return;
    data::TDataSet* ds = LookupDataSet();
    const int active = LookupLink().ActiveRecord();
    const int last = VisibleRecords() - 1;
    const int page = std::max(1, RecordRows() - 1);
    switch (code) {
        // Moves just past the buffered window so it scrolls: active 2 and last 7 give -3 for a
        // line up and +6 for a line down.
        case scLineUp: ds->MoveBy(-active - 1); break;
        case scLineDown: ds->MoveBy(last - active + 1); break;
        case scPageUp: ds->MoveBy(-active - page); break;
        case scPageDown: ds->MoveBy(last - active + page); break;
        case scTop: ds->First(); break;
        case scBottom: ds->Last(); break;
    }
}

void TUiDBLookupList::ScrollToPosition(int position) {
    static constexpr TScrollCode codes[] = {scTop, scPageUp, scLineUp, scPageDown, scBottom};
    // Positions 0 to 4 map to top, page up, page down and bottom; the middle position 2 does
    // nothing.
    if (position >= 0 && position <= 4 && position != 2) Scroll(codes[position]);
}

int TUiDBLookupList::ScrollPosition() const {
    // All records fit, so the thumb is at the top.
    if (!ListActive() || VisibleRecords() < RecordRows()) return 0;
    data::TDataSet* ds = LookupDataSet();
    TLookupSourceLink& link = LookupLink();
    // Without record numbers only the link's Bof and Eof tell top (0) from bottom (4); anything
    // else is middle (2).
    if (!ds->IsSequenced() || ds->RecNo() < 1) return link.Bof() ? 0 : link.Eof() ? 4 : 2;
    const int first = ds->RecNo() - link.ActiveRecord();
    if (first <= 1) return 0;
    // E.g. RecNo 10 on active row 3 puts record 7 first; 5 visible of 11 reach 11, giving 4.
    return first + VisibleRecords() - 1 >= ds->RecordCount() ? 4 : 2;
}

}  // namespace orrisel::controls

namespace orrisel::controls {

void TUiPopupDataList::DisplayValueChanged() {
    TUiDBLookupList::DisplayValueChanged();
    // After the base repositioning, the key follows an exact match of the display text or falls
    // back to the empty value.
    const bool found = ListActive() && !DisplayValue().empty() && LocateDisplay(DisplayValue(), true);
    StoreValue(found ? CurrentKey() : EmptyValue());
}

std::optional<std::string> TUiPopupDataList::Complete(const std::string& typed) {
    // A partial match selects that record and returns its display text; no match empties the key.
    if (ListActive() && !typed.empty() && LocateDisplay(typed, false)) {
        SelectCurrent();
        return DisplayValue();
    }
    StoreValue(EmptyValue());
    RefreshDisplayValue();
    return std::nullopt;
}

int LookupListNaturalWidth(const std::vector<data::TField*>& fields, int mWidth, int scrollBarWidth,
                           int screenWidth) {
    int width = scrollBarWidth;
    // Each field adds its character width times mWidth plus 4; fields of 10 and 5 with mWidth 7
    // and a 16 scrollbar give 129.
    for (const data::TField* field : fields) width += field->DisplayWidth() * mWidth + 4;
    return std::min(width, screenWidth);
}

TUiDBLookupCombo::TUiDBLookupCombo() {
    // A key or a click in the open list is the combo's to show.
    list_.OnClick = [] {};
}

void TUiDBLookupCombo::ShowFound(bool found) {
    // A key not found in the lookup set is replaced by the empty value.
    if (!found) StoreValue(EmptyValue());
    RefreshDisplayValue();
}

void TUiDBLookupCombo::KeyValueChanged() {
    // In lookup mode the text comes from the lookup data field itself, without searching the
    // lookup set.
    if (LookupMode()) {
        const bool linked = Field() != nullptr;
        StoreDisplay(linked ? Field()->DisplayText() : std::string{});
        SetText(DisplayValue().empty() ? DisplayEmpty() : DisplayValue());
        return;
    }
    if (!ListActive()) {
        StoreDisplay({});
        SetText({});
        return;
    }
    ShowFound(LocateKey(Value()));
}

void TUiDBLookupCombo::DisplayValueChanged() {
    // An exact match adopts that record's key; otherwise key and display are cleared and the
    // placeholder shown.
    if (ListActive() && LocateDisplay(DisplayValue(), true)) {
        StoreValue(CurrentKey());
        RefreshDisplayValue();
        return;
    }
    StoreValue(EmptyValue());
    StoreDisplay({});
    SetText(DisplayEmpty());
}

void TUiDBLookupCombo::Click() {
    // A selection in the combo fires OnClick and then OnChange.
    TUiLookupControl::Click();
    Change();
}

void TUiDBLookupCombo::DropDown() {
    if (listVisible_ || !CanModify()) return;
    if (OnDropDown) OnDropDown();
    list_.SetReadOnly(ReadOnly());
    list_.SetEmptyValue(EmptyValue());
    list_.SetDisplayEmpty(DisplayEmpty());
    list_.SetRowCount(DropDownCount);
    list_.ListStyle = ListStyle;
    list_.FieldsDelimiter = FieldsDelimiter;
    list_.IgnoreCase = IgnoreCase;
    list_.IndexSwitch = IndexSwitch;
    std::string names;
    int displayIndex = 0;
    // Builds the names as "Name;City;" and finds the position of the display field among them.
    for (std::size_t i = 0; i < ListFields().size(); ++i) {
        names += ListFields()[i]->FieldName() + ";";
        if (ListFields()[i] == DisplayField()) displayIndex = static_cast<int>(i);
    }
    // The list's source is null while it is closed, so these setters return early and the source
    // set last builds its fields once.
    list_.SetLookupField(KeyField()->FieldName());
    list_.SetLookupDisplay(names);
    list_.SetLookupDisplayIndex(displayIndex);
    list_.SetLookupSource(LookupSource());
    // The list is unbound, so this stores the key and moves the list onto it.
    list_.SetValue(Value());
    listVisible_ = true;
}

void TUiDBLookupCombo::CloseUp(bool accept) {
    if (!listVisible_) return;
    // The list's key is read before the list is unbound.
    const std::string value = list_.Value();
    listVisible_ = false;
    list_.SetLookupSource(nullptr);
    list_.ClearSearchText();
    ClearSearchText();
    if (accept && CanModify() && value != Value()) {
        // Positions the lookup set on the chosen record so the display refresh in SelectKeyValue
        // reads it.
        LocateKey(value);
        SelectKeyValue(value);
    }
    // OnCloseUp fires whether or not the selection was accepted.
    if (OnCloseUp) OnCloseUp();
}

bool TUiDBLookupCombo::KeyDown(TComboKey key, bool alt) {
    const bool arrow = key == ckUp || key == ckDown;
    // Alt with an arrow opens the list or closes it, accepting.
    if (arrow && alt && ListActive()) {
        if (listVisible_) CloseUp(true);
        else DropDown();
        return true;
    }
    if (listVisible_) {
        if (key == ckEnter || key == ckEscape) {
            CloseUp(key == ckEnter);
            return true;
        }
        if (arrow) list_.KeyDown(key == ckUp ? TUiDBLookupList::lkUp : TUiDBLookupList::lkDown);
        // While open, only Enter, Escape and arrows are handled.
        return arrow;
    }
    if (arrow && ListActive() && !ReadOnly()) {
        data::TDataSet* ds = LookupDataSet();
        // A value not in the set starts from the first record instead of stepping.
        if (!LocateKey(Value())) ds->First();
        else ds->MoveBy(key == ckUp ? -1 : 1);
        SelectKeyValue(CurrentKey());
        return true;
    }
    if (key == ckEscape && EscapeClear && Value() != EmptyValue() && CanModify()) {
        ResetField();
        return true;
    }
    return false;
}

bool TUiDBLookupCombo::KeyPress(const std::string& character, std::uint32_t now) {
    if (character.empty()) return false;
    if (!listVisible_) {
        // Control characters never open the list; if it does not open, the key is not handled.
        if (static_cast<unsigned char>(character[0]) < 32) return false;
        DropDown();
        if (!listVisible_) return false;
    }
    list_.ProcessSearchKey(character, now);
    return true;
}

std::string TUiDBLookupCombo::ShownText() const {
    // While the list is open it shows the search in progress, else the placeholder for the empty
    // key, else the list's display text.
    if (!listVisible_) return Text();
    if (!list_.SearchText().empty()) return list_.SearchText();
    if (list_.Value() == list_.EmptyValue()) return DisplayEmpty();
    return list_.DisplayValue();
}

TLookupRect TUiDBLookupCombo::DropDownRect(const TLookupRect& combo, const TLookupRect& screen, int naturalWidth,
                                           int listHeight) const {
    TLookupRect r;
    // A positive DropDownWidth is fixed, a negative one means the natural width but at least the
    // combo's, zero means the combo's.
    r.width = DropDownWidth > 0 ? DropDownWidth : DropDownWidth < 0 ? std::max(naturalWidth, combo.width) : combo.width;
    r.height = listHeight;
    r.top = combo.top + combo.height;
    // Opens above the combo when it would pass the screen's bottom edge.
    if (r.top + r.height > screen.top + screen.height) r.top = combo.top - r.height;
    r.left = combo.left;
    if (DropDownAlign == daRight) r.left = combo.left + combo.width - r.width;
    if (DropDownAlign == daCenter) r.left = combo.left + (combo.width - r.width) / 2;
    // Clamped into the screen horizontally: combo left 500, width 300 and screen right 700 give
    // left 400; never below 0.
    r.left = std::max(0, std::min(r.left, screen.left + screen.width - r.width));
    return r;
}

}  // namespace orrisel::controls
