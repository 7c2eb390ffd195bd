/*
 * Implements the field base: a column that belongs to at most one dataset and reaches its value
 * only through that dataset's GetFieldData and SetFieldData. Structural setters require the
 * dataset to be closed, checked through CheckInactive. Display setters report a layout or data
 * change to an active dataset. The base typed accessors raise an access error, and subclasses
 * override the ones their type supports. Currency goes through float, and a variant goes through
 * SetVarValue once null is handled. Text access tries OnGetText and OnSetText first, and Validate
 * brackets OnValidate with the dataset's BeginValidate and EndValidate.
 */
#include "platform/data/Field.h"

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::data {

TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {}

TField::~TField() {
    BeginDestroy();
    // The destructor uses its friend access to take the field out of the dataset's list, so the
    // list holds no destroyed field.
    if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet == lookupDataSet_) return;
    // The lookup dataset may change only while this field's own dataset is closed.
    CheckInactive();
    if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
    lookupDataSet_ = dataSet;
    // The free notification lets Notification clear the pointer if the lookup dataset is destroyed
    // first.
    if (dataSet != nullptr) FreeNotification(dataSet);
}

void TField::CheckInactive() const {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Both datasets must be closed: the current one is checked here and the new one just below.
    CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        dataSet->fields_.Add(this);
    }
    // The field joins the new list before leaving the old one, and dataSet_ changes last.
    if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
    dataSet_ = dataSet;
}

void TField::SetFieldName(const std::string& name) {
    CheckInactive();
    if (dataSet_ != nullptr) {
        const TField* other = dataSet_->FindField(name);
        // Finding the field itself is allowed, so setting the current name again does not throw.
        if (other != nullptr && other != this) throw EDatabaseError("Duplicate field name '" + name + "'");
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int size) {
    CheckInactive();
    // Zero is accepted; only a negative size is refused.
    if (size < 0) throw EDatabaseError("Invalid field size");
    size_ = size;
}

int TField::Index() const { return dataSet_ == nullptr ? -1 : dataSet_->fields_.IndexOf(this); }

void TField::SetIndex(int index) {
    const int current = Index();
    // Nothing happens without a dataset or when the position is unchanged.
    if (current < 0 || current == index) return;
    dataSet_->fields_.Move(current, index);
    PropertyChanged(true);
}

void TField::PropertyChanged(bool layout) const {
    // A closed dataset gets no event, since there is nothing shown to refresh.
    if (dataSet_ != nullptr && dataSet_->Active())
        dataSet_->DataEvent(layout ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetDisplayLabel(const std::string& label) {
    // A label equal to the field name is stored as empty, so DisplayLabel keeps following the
    // name. For example, SetDisplayLabel("Qty") on field "Qty" stores nothing, and after a rename
    // to "Quantity" the label shows "Quantity".
    displayLabel_ = label == fieldName_ ? std::string() : label;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int width) {
    displayWidth_ = width;
    PropertyChanged(true);
}

void TField::SetAlignment(TAlignment a) {
    alignment_ = a;
    PropertyChanged(false);
}

void TField::SetVisible(bool on) {
    visible_ = on;
    PropertyChanged(true);
}

void TField::SetReadOnly(bool on) {
    readOnly_ = on;
    PropertyChanged(false);
}

bool TField::CanModify() const {
    // Only data fields can be modified; calculated, lookup and internal-calc fields never are.
    return !readOnly_ && fieldKind_ == fkData && dataSet_ != nullptr && dataSet_->CanModify();
}

bool TField::IsIndexField() const {
    return dataSet_ != nullptr && fieldKind_ == fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

bool TField::GetData(void* buffer, bool nativeFormat) const {
    if (dataSet_ == nullptr) throw EDatabaseError("Field '" + DisplayName() + "' has no dataset");
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
    if (dataSet_ == nullptr) throw EDatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->SetFieldData(this, buffer, nativeFormat);
}

// Null is tested by asking for the value with a null buffer; false means no value.
bool TField::IsNull() const { return !GetData(nullptr); }

// Writing a null buffer stores null.
void TField::Clear() { SetData(nullptr); }

void TField::AccessError(const char* typeName) const {
    throw EDatabaseError("Cannot access field '" + DisplayName() + "' as type " + typeName);
}

// Each base accessor throws through the [[noreturn]] AccessError, so none needs a return
// statement.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
// Currency is read and written through the float accessors, so a field supports currency exactly
// when it supports float.
Currency TField::AsCurrency() const { return Variant(AsFloat()).AsCurrency(); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(Variant(value).AsFloat()); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
Variant TField::AsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& value) {
    // Null is handled here, so SetVarValue never receives a null variant.
    if (value.IsNull())
        Clear();
    else
        SetVarValue(value);
}

void TField::GetText(std::string& text, bool) const { text = AsString(); }

void TField::SetTextValue(const std::string& text) { SetAsString(text); }

std::string TField::DisplayText() const {
    std::string text;
    // OnGetText replaces GetText entirely, so the handler must fill the text itself.
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, true);
    else
        GetText(text, true);
    return text;
}

std::string TField::Text() const {
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, false);
    else
        GetText(text, false);
    return text;
}

void TField::SetText(const std::string& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetTextValue(text);
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    // While the handler runs, the field reads the value about to be stored.
    dataSet_->BeginValidate(this, buffer);
    try {
        OnValidate(*this);
    } catch (...) {
        dataSet_->EndValidate();
        throw;
    }
    dataSet_->EndValidate();
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

void TField::FocusControl() {
    // The field's address travels as the event info, so links can tell which field to focus.
    if (dataSet_ != nullptr && dataSet_->Active())
        dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

void TField::Assign(const TField& source) {
    // A null source clears this field instead of converting its variant.
    if (source.IsNull())
        Clear();
    else
        SetAsVariant(source.AsVariant());
}

void TField::Notification(TComponent* component, TOperation operation) {
    // Only the lookup dataset pointer is cleared here; the field's own dataset is not affected.
    if (operation == TOperation::opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

}  // namespace orrisel::data
