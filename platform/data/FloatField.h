#pragma once
// Floating fields: TFloatField (double) and TCurrencyField (money kept as a
// double by the record, shown through the currency settings or a pattern
// applied to the exact Currency value).
#include "platform/data/NumericField.h"

namespace orrisel::data {

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner, TFieldType type = ftFloat);

    int DataSize() const override { return 8; }
    int Precision = 15;
    bool IsCurrency() const { return currency_; }
    void SetCurrency(bool on);
    // 0 and 0: no range.
    double MinValue = 0;
    double MaxValue = 0;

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
    int DefaultWidth() const override { return 10; }

private:
    bool ReadValue(double& value) const;
    bool currency_ = false;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner);
};

}  // namespace orrisel::data
