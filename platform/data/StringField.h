/*
 * Text field declarations whose other kinds (integer, float, boolean, date-time) are parsed from
 * and formatted into the stored text.
 */
#pragma once
// Text fields: CP949 bytes, at most Size bytes, cut at a character boundary.
#include "platform/data/Field.h"

namespace orrisel::data {

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner, TFieldType type = ftString);

    // One byte more than Size, for a terminating zero; AsString reads at most this many bytes and
    // stops at the first zero.
    int DataSize() const override { return Size() + 1; }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return Size(); }
};

}  // namespace orrisel::data
