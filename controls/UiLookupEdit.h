#pragma once
// An edit with a drop-down lookup list that completes the typed text from
// the list's display field.
#include "controls/ToolEdit.h"
#include "controls/UiLookupView.h"

namespace orrisel::controls {

// The pop-up of a lookup edit: a lookup list in a window that never takes
// the activation.
class TPopupDataWindow : public TPopupWindow {
public:
    explicit TPopupDataWindow(TCustomComboEdit* editor);

    TUiPopupDataList& List() { return list_; }
    TLookupListView& View() const { return *view_; }
    std::optional<std::string> ReadValue() override;
    void WriteValue(const std::optional<std::string>& value) override;
    std::string DisplayText() const override { return list_.DisplayValue(); }
    void SetRows(int rows);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TUiPopupDataList list_;
    TLookupListView* view_;
};

class TUiLookupEdit : public TCustomComboEdit {
public:
    explicit TUiLookupEdit(QWidget* parent = nullptr);

    TUiPopupDataList& List() { return popup_->List(); }
    TPopupDataWindow& PopupWindow() const { return *popup_; }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count) { dropDownCount_ = std::clamp(count, 1, 50); }
    int DropDownWidth = 0;
    bool PopupOnlyLocate = true;
    ui::TNotifyEvent OnDropDown, OnCloseUp;

    void PopupDropDown(bool disableEdit) override;
    std::optional<std::string> ValueFromPopup() override;

protected:
    void Change() override;
    void PopupTextChanged() override { Complete(); }
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Complete();
    // A row clicked in the open pop-up goes into the edit.
    void RowClicked();

    TPopupDataWindow* popup_;
    int dropDownCount_ = 8;
    bool updating_ = false;
    bool deleting_ = false;
};

}  // namespace orrisel::controls
