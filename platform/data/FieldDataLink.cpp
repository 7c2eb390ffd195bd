/*
 * Binds a control to one dataset field by name. The field is looked up again whenever the name,
 * the dataset's active state or its layout changes, and each rebind ends in a data-change notice.
 * The dataset's calls reach the control only through whichever callbacks are set.
 */
#include "platform/data/FieldDataLink.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace orrisel::data {

void TFieldDataLink::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    // Found first: a name the dataset lacks leaves the link as it was.
    TField* field = Active() && !name.empty() ? &DataSet()->FieldByName(name) : nullptr;
    fieldName_ = name;
    field_ = field;
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    field_ = nullptr;
    if (Active() && !fieldName_.empty()) field_ = &DataSet()->FieldByName(fieldName_);
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ != nullptr && field_->CanModify(); }

bool TFieldDataLink::Edit() {
    // The result is Editing(), so a dataset already in edit state reports true even when this
    // field can't be changed.
    if (CanModify()) TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    Fire(OnActiveChange);
}

void TFieldDataLink::EditingChanged() { Fire(OnEditingChange); }

void TFieldDataLink::FocusControl(TField* field) {
    if (field != nullptr && field == field_) Fire(OnFocusControl);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
    // A notice naming another field is ignored, while nullptr stands for the whole record and
    // always fires.
    if (field != nullptr && field != field_) return;
    Fire(OnDataChange);
    modified_ = false;
}

void TFieldDataLink::UpdateData() {
    if (!modified_) return;
    if (field_ != nullptr) Fire(OnUpdateData);
    modified_ = false;
}

}  // namespace orrisel::data
