/*
 * Declares the date-time field and its date-only and time-only subclasses. The subclasses differ
 * only in the field type they pass up. That type picks the record size, the default width, the
 * trimming done in SetAsDateTime and the text routines used.
 */
#pragma once
// Date and time fields: TDateTimeField, TDateField, TTimeField. The value
// is a TDateTime; the record form is the dataset's (DataConvert).
#include "platform/data/Field.h"

namespace orrisel::data {

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner, TFieldType type = ftDateTime);

    // A date-time takes 8 bytes in the record; a date or a time alone takes 4.
    int DataSize() const override { return DataType() == ftDateTime ? 8 : 4; }
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    // The float view is the TDateTime number itself, so float access shares the date trimming.
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    // Default display width is 18 characters for a date-time and 10 for a date or a time.
    int DefaultWidth() const override { return DataType() == ftDateTime ? 18 : 10; }

private:
    bool ReadValue(TDateTime& value) const;
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
};

}  // namespace orrisel::data
