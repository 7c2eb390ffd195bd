#pragma once
// A fixed-point number field; its value is a Currency (four decimals), the
// record form is the dataset's to choose (DataConvert).
#include "platform/data/NumericField.h"

namespace orrisel::data {

class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* owner);

    int DataSize() const override { return 8; }
    int Precision = 20;
    bool IsCurrency = false;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Currency AsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    Variant AsVariant() const override;

protected:
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;

private:
    bool ReadValue(Currency& value) const;
};

}  // namespace orrisel::data
