/*
 * Stores a double in the record and converts it to and from integers, currency, text and variants.
 * Every setter ends in SetAsFloat, so the finiteness and range checks apply to all of them. The
 * currency flag, which TCurrencyField switches on, changes only the variant type returned and how
 * text is formatted.
 */
#include "platform/data/FloatField.h"

#include "platform/os/NumberText.h"

#include <cmath>

namespace orrisel::data {

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {}

void TFloatField::SetCurrency(bool on) {
    currency_ = on;
    PropertyChanged(false);
}

bool TFloatField::ReadValue(double& value) const { return GetData(&value); }

double TFloatField::AsFloat() const {
    double v = 0;
    return ReadValue(v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
    if (!std::isfinite(value)) InvalidValue(os::FloatToStr(value), "floating point");
    // Both bounds at zero means no range. Otherwise a value outside MinValue..MaxValue throws
    // before the record is written: with 1 and 10, 12.5 is refused.
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        RangeError(value, MinValue, MaxValue);
    SetData(&value);
}

std::int32_t TFloatField::AsInteger() const { return Variant(AsFloat()).AsInteger(); }
void TFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }
Currency TFloatField::AsCurrency() const { return Variant(AsFloat()).AsCurrency(); }
void TFloatField::SetAsCurrency(Currency value) { SetAsFloat(Variant(value).AsFloat()); }

std::string TFloatField::AsString() const {
    double v = 0;
    // A null field reads as an empty string here and as 0 from AsFloat.
    return ReadValue(v) ? os::FloatToStr(v) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!os::TryStrToFloat(value, v)) InvalidValue(value, "floating point");
    SetAsFloat(v);
}

Variant TFloatField::AsVariant() const {
    double v = 0;
    if (!ReadValue(v)) return Variant::Null();
    return currency_ ? Variant(Variant(v).AsCurrency()) : Variant(v);
}

void TFloatField::GetText(std::string& text, bool displayText) const {
    double v = 0;
    if (!ReadValue(v)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    // The currency decimals matter only for currency text without a pattern, where display text
    // uses ffCurrency and edit text ffFixed.
    const int digits = os::FormatSettings().CurrencyDecimals;
    if (!format.empty())
        text = currency_ ? os::FormatCurr(format, Variant(v).AsCurrency()) : os::FormatFloat(format, v);
    else if (currency_)
        text = os::FloatToStrF(v, displayText ? os::TFloatFormat::ffCurrency : os::TFloatFormat::ffFixed,
                               Precision, digits);
    else
        text = os::FloatToStrF(v, os::TFloatFormat::ffGeneral, Precision, 0);
}

void TFloatField::SetVarValue(const Variant& value) {
    if (value.VarType() == TVarType::varCurrency)
        SetAsCurrency(value.AsCurrency());
    else
        SetAsFloat(value.AsFloat());
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }

}  // namespace orrisel::data
