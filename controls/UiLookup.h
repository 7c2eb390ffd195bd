#pragma once
// Lookup controls: pick a record of a lookup dataset by what it shows (its
// display fields) while the control holds the record's key. This module
// holds their logic (links, key and display mapping, search while typing,
// selection and reset, the list's rows, keys and auto-scroll), free of any
// window so that it runs without a display.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/DBUtils.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDataLink.h"

namespace orrisel::controls {

enum TLookupListStyle { lsFixed, lsDelimited };

class TUiLookupControl;

// The lookup dataset's link: tells the control when the list data opens,
// changes layout or moves.
class TLookupSourceLink : public data::TDataLink {
public:
    explicit TLookupSourceLink(TUiLookupControl& control) : control_(control) {}

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void DataSetChanged() override;

private:
    TUiLookupControl& control_;
};

class TUiLookupControl {
public:
    using TNotifyEvent = std::function<void()>;

    TUiLookupControl();
    virtual ~TUiLookupControl();
    TUiLookupControl(const TUiLookupControl&) = delete;
    TUiLookupControl& operator=(const TUiLookupControl&) = delete;

    // The edited dataset.
    data::TDataSource* DataSource() const { return dataLink_.DataSource(); }
    void SetDataSource(data::TDataSource* source);
    const std::string& DataField() const { return dataLink_.FieldName(); }
    void SetDataField(const std::string& name);
    data::TField* Field() const { return dataField_; }
    bool ReadOnly() const { return dataLink_.ReadOnly(); }
    void SetReadOnly(bool on) { dataLink_.SetReadOnly(on); }
    // Set by a control grid that fixes the data source of its cells.
    bool FixedDataSource = false;

    // The lookup dataset.
    data::TDataSource* LookupSource() const { return lookupLink_.DataSource(); }
    void SetLookupSource(data::TDataSource* source);
    const std::string& LookupField() const { return lookupField_; }
    void SetLookupField(const std::string& name);
    const std::string& LookupDisplay() const { return lookupDisplay_; }
    void SetLookupDisplay(const std::string& names);
    int LookupDisplayIndex() const { return lookupDisplayIndex_; }
    void SetLookupDisplayIndex(int index);
    bool LookupMode() const { return lookupMode_; }

    data::TField* KeyField() const { return keyField_; }
    data::TField* DisplayField() const { return displayField_; }
    const std::vector<data::TField*>& ListFields() const { return listFields_; }
    bool ListActive() const { return listActive_; }

    const std::string& Value() const { return value_; }
    void SetValue(const std::string& key);
    const std::string& DisplayValue() const { return displayValue_; }
    void SetDisplayValue(const std::string& text);
    const std::string& DisplayEmpty() const { return displayEmpty_; }
    virtual void SetDisplayEmpty(const std::string& text);
    const std::string& EmptyValue() const { return emptyValue_; }
    void SetEmptyValue(const std::string& key) { emptyValue_ = key; }
    // The text the control shows: the display value, or DisplayEmpty.
    const std::string& Text() const { return text_; }

    TLookupListStyle ListStyle = lsFixed;
    char FieldsDelimiter = ',';
    bool IndexSwitch = true;
    bool IgnoreCase = true;

    bool CanModify() const;
    // Writes a key as the selection (a row click, a list key, the search).
    void SelectKeyValue(const std::string& key);
    // Chooses the empty item: clears the field or sets EmptyValue.
    void ResetField();

    // Search while typing. `now` is the tick count of the key.
    void ProcessSearchKey(char key, std::uint32_t now);
    void ProcessSearchKey(char key);
    // One character of CP949 text (one or two bytes).
    void ProcessSearchKey(const std::string& character, std::uint32_t now);
    const std::string& SearchText() const { return searchText_; }
    void ClearSearchText() { searchText_.clear(); }

    // The texts of the current lookup record's list fields, as a list row
    // shows them with lsDelimited.
    std::string DelimitedText() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnFocus;  // the data link asks to focus the control

    static constexpr std::uint32_t SearchPause = 2000;
    static constexpr std::size_t MaxSearchLength = 32;

protected:
    friend class TLookupSourceLink;

    virtual void KeyValueChanged() {}
    virtual void DisplayValueChanged() {}
    virtual void LookupLinkActiveChanged();
    virtual void LookupDataChanged() {}
    virtual void Change();
    virtual void Click();
    // A pop-up list keeps its search text across pauses.
    virtual bool IsPopupList() const { return false; }

    data::TDataSet* LookupDataSet() const { return lookupLink_.DataSet(); }
    // Reading a row moves the dataset's active buffer and puts it back.
    TLookupSourceLink& LookupLink() const { return lookupLink_; }
    data::TField* MasterField() const { return masterField_; }
    // The key of the current lookup record.
    std::string CurrentKey() const;
    // The display text of the current lookup record.
    std::string CurrentDisplay() const;
    bool LocateKey(const std::string& key);
    bool LocateDisplay(const std::string& text, bool exact);
    void StoreValue(const std::string& key) { value_ = key; }
    void StoreDisplay(const std::string& text) { displayValue_ = text; }
    void SetText(const std::string& text) { text_ = text; }
    void RefreshDisplayValue();

private:
    void CheckNotLookupMode() const;
    void DataLinkActiveChanged();
    void DataLinkRecordChanged(bool force);
    void CheckCircular() const;
    bool WriteToMaster(const std::string& key);
    void ApplySearch(const std::string& text);

    data::TDataSource lookupModeSource_;
    data::TFieldDataLink dataLink_;
    mutable TLookupSourceLink lookupLink_;
    std::unique_ptr<TLocateObject> locate_;
    std::string lookupField_;
    std::string lookupDisplay_;
    int lookupDisplayIndex_ = 0;
    data::TField* dataField_ = nullptr;
    data::TField* masterField_ = nullptr;
    data::TField* keyField_ = nullptr;
    data::TField* displayField_ = nullptr;
    std::vector<data::TField*> listFields_;
    std::string value_;
    std::string displayValue_;
    std::string displayEmpty_;
    std::string emptyValue_;
    std::string text_;
    std::string searchText_;
    bool listActive_ = false;
    bool lookupMode_ = false;
};

// The list of lookup records: its rows are the lookup link's buffered
// records, row 0 being the empty item when DisplayEmpty is set.
class TUiDBLookupList : public TUiLookupControl {
public:
    enum TListKey { lkPageUp, lkPageDown, lkHome, lkEnd, lkUp, lkDown };

    TUiDBLookupList();

    int RowCount() const { return rowCount_; }
    void SetRowCount(int rows);
    bool HasEmptyItem() const { return !DisplayEmpty().empty(); }
    int RecordRows() const { return rowCount_ - (HasEmptyItem() ? 1 : 0); }
    // Records shown now (the lookup link's window).
    int VisibleRecords() const;
    // The row that holds the selected value, -1 when none.
    int SelectedRow() const;
    // The key of a row's record; empty for the empty item or past the end.
    std::string RowKey(int row) const { return RowText(row, KeyField()); }
    std::string RowDisplay(int row) const { return RowText(row, DisplayField()); }
    // A field's text on a row; empty for the empty item or past the end.
    std::string RowText(int row, const data::TField* field) const;
    void SetDisplayEmpty(const std::string& text) override;

    void KeyDown(TListKey key);
    // Selects the row under the mouse (the empty item on row 0).
    void SelectRow(int row);

    // Tracking with the mouse outside the rows: distance > 0 below, < 0
    // above, 0 over the rows. Returns the auto-scroll period in ms, or -1
    // when the timer is to be stopped.
    int TrackMouse(int distance);
    // The auto-scroll timer's tick: repeats the last tracking step.
    int TimerTick();
    bool TimerActive() const { return timerActive_; }
    void StopTracking();
    static int AutoScrollPeriod(int distance);

    // Scrolling without selecting (scroll bar and wheel).
    enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scTop, scBottom };
    void Scroll(TScrollCode code);
    // The three-position scroll bar: 0 at the beginning, 4 at the end, 2 between.
    int ScrollPosition() const;
    // Dropping the scroll bar's thumb at a position.
    void ScrollToPosition(int position);

protected:
    void KeyValueChanged() override;
    void DisplayValueChanged() override;
    void LookupLinkActiveChanged() override;
    // Selects the lookup dataset's current record without moving the list.
    void SelectCurrent();

private:
    int RecordOffset() const;
    void SyncBufferCount();
    void MoveToRow(int row);
    void MoveToValue();
    void TrackStep(int distance);

    int rowCount_ = 7;
    int trackDistance_ = 0;
    bool timerActive_ = false;
    bool lockPosition_ = false;
};

}  // namespace orrisel::controls

namespace orrisel::controls {

// The drop-down list of a lookup combo: its search keeps going across pauses.
class TUiPopupDataList : public TUiDBLookupList {
public:
    // Completes typed text: selects the first record whose display text
    // starts with it and gives that text; empties the value when none does.
    std::optional<std::string> Complete(const std::string& typed);

protected:
    bool IsPopupList() const override { return true; }
    // A display text set from the edit also takes that record's key.
    void DisplayValueChanged() override;
};

enum TDropDownAlign { daLeft, daRight, daCenter };

struct TLookupRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A combo over a lookup dataset: shows the chosen record's display text and
// drops down a TUiPopupDataList to pick another.
class TUiDBLookupCombo : public TUiLookupControl {
public:
    enum TComboKey { ckUp, ckDown, ckEnter, ckEscape, ckOther };

    TUiDBLookupCombo();

    TUiPopupDataList& List() { return list_; }
    bool ListVisible() const { return listVisible_; }
    int DropDownCount = 8;
    int DropDownWidth = 0;
    TDropDownAlign DropDownAlign = daLeft;
    bool EscapeClear = true;

    // Opens the list when closed and the control can modify.
    void DropDown();
    void CloseUp(bool accept);

    // Key down (alt: the Alt key is held); true when consumed. A consumed
    // Enter or Escape is not handed on to the form.
    bool KeyDown(TComboKey key, bool alt = false);
    // A character (one CP949 character); true when consumed.
    bool KeyPress(const std::string& character, std::uint32_t now);

    // What the text area shows now.
    std::string ShownText() const;

    // Where the list goes: below the combo, or above when it would pass the
    // screen's bottom; aligned and kept on the screen.
    TLookupRect DropDownRect(const TLookupRect& combo, const TLookupRect& screen, int naturalWidth,
                             int listHeight) const;
    static int MinHeight(int charHeight, int borderHeight) { return charHeight + borderHeight + 3; }

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void KeyValueChanged() override;
    void DisplayValueChanged() override;
    void Click() override;

private:
    void ShowFound(bool found);

    TUiPopupDataList list_;
    bool listVisible_ = false;
};

// The natural width of a list: its fields' display widths in "M" widths,
// 4 pixels each more, and the scroll bar; at most the screen's width.
int LookupListNaturalWidth(const std::vector<data::TField*>& fields, int mWidth, int scrollBarWidth,
                           int screenWidth);

}  // namespace orrisel::controls
