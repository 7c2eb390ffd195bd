#pragma once
// The base of the field family: one column of a dataset, its value read and
// written through the dataset's active record buffer, with its display
// properties and events.
#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldType.h"
#include "platform/data/Variant.h"

#include <functional>
#include <string>

namespace orrisel::data {

class TDataSet;

class TField : public TComponent {
public:
    using TFieldNotifyEvent = std::function<void(TField&)>;
    using TFieldGetTextEvent = std::function<void(TField&, std::string& text, bool displayText)>;
    using TFieldSetTextEvent = std::function<void(TField&, const std::string& text)>;

    TField(TComponent* owner, TFieldType type);
    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);  // the dataset must be closed
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkLookup; }
    bool IsLookup() const { return fieldKind_ == fkLookup; }
    int Size() const { return size_; }
    void SetSize(int size);
    int FieldNo() const { return fieldNo_; }
    void SetFieldNo(int n) { fieldNo_ = n; }
    int Index() const;  // position in the dataset's field list, -1 without one
    void SetIndex(int index);  // moves the field within the list (a layout change)
    int Offset() const { return offset_; }  // in the calculated-field area
    void SetOffset(int offset) { offset_ = offset; }

    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const std::string& label);
    std::string DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return displayWidth_ >= 0 ? displayWidth_ : DefaultWidth(); }
    void SetDisplayWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    bool Required = false;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    bool CanModify() const;
    bool IsIndexField() const;

    // Lookup fields: KeyFields of this dataset match LookupKeyFields of
    // LookupDataSet, whose LookupResultField gives the value.
    std::string KeyFields;
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* dataSet);
    std::string LookupKeyFields;
    std::string LookupResultField;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Bytes of the value in the dataset's record form.
    virtual int DataSize() const { return 0; }
    bool GetData(void* buffer, bool nativeFormat = true) const;
    void SetData(const void* buffer, bool nativeFormat = true);
    virtual bool IsNull() const;
    virtual void Clear();

    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual Variant AsVariant() const;
    void SetAsVariant(const Variant& value);  // null clears
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }

    // The text to show (DisplayText) and to edit (Text), through OnGetText
    // when assigned; SetText through OnSetText when assigned.
    std::string DisplayText() const;
    std::string Text() const;
    void SetText(const std::string& text);

    void Validate(const void* buffer);  // OnValidate, before the dataset stores a value
    void Change();                      // OnChange, after it did
    void FocusControl();
    void Assign(const TField& source);  // copies the value (or null)

protected:
    virtual void GetText(std::string& text, bool displayText) const;
    virtual void SetTextValue(const std::string& text);
    virtual void SetVarValue(const Variant& value);
    virtual int DefaultWidth() const { return 10; }
    [[noreturn]] void AccessError(const char* typeName) const;
    void CheckInactive() const;
    void PropertyChanged(bool layout) const;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_ = 0;
    int fieldNo_ = 0;
    int offset_ = 0;
    int displayWidth_ = -1;
    TAlignment alignment_ = taLeftJustify;
    bool visible_ = true;
    bool readOnly_ = false;
    TDataSet* lookupDataSet_ = nullptr;
};

}  // namespace orrisel::data
