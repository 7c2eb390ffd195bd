#pragma once
// The link of a control that shows one field: it finds the field by name
// when the dataset opens, tells the control when that field's value or the
// editing state changes, and asks the control for its value before a post
// when the control was changed.
#include "platform/data/DataLink.h"

#include <functional>
#include <string>

namespace orrisel::data {

class TFieldDataLink : public TDataLink {
public:
    using TNotify = std::function<void()>;

    const std::string& FieldName() const { return fieldName_; }
    // Raises "Field '%s' not found" when the open dataset has no such field.
    void SetFieldName(const std::string& name);
    TField* Field() const { return field_; }
    bool CanModify() const;
    // Puts the dataset into edit state when the field can be changed.
    bool Edit();
    // The control's text changed: its value is asked for at the next post.
    void Modified() { modified_ = true; }
    // Shows the stored value again, dropping the control's change.
    void Reset() { RecordChanged(nullptr); }

    TNotify OnDataChange;      // the field's value (or the record) changed
    TNotify OnEditingChange;   // editing started or ended
    TNotify OnUpdateData;      // write the control's value into Field()
    TNotify OnActiveChange;    // the dataset opened or closed
    TNotify OnFocusControl;    // the dataset asks to focus this field's control

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    static void Fire(const TNotify& event) {
        if (event) event();
    }

    std::string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

}  // namespace orrisel::data
