/*
 * Exposes a BCD field's stored value, held as a scaled Currency, through currency, float, integer,
 * string, variant and display-text access. Reads go through ReadValue, which reports a null value
 * as false. Each getter maps null to its own empty result. Float, integer, string and variant
 * setters convert to Currency and store through SetAsCurrency.
 */
#include "platform/data/BCDField.h"

#include "platform/os/NumberText.h"

namespace orrisel::data {

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner, ftBCD) { SetSize(4); }

// False when the field holds no value.
bool TBCDField::ReadValue(Currency& value) const { return GetData(&value.scaled, false); }

Currency TBCDField::AsCurrency() const {
    Currency v;
    // A null value reads as a zero Currency.
    return ReadValue(v) ? v : Currency{};
}

void TBCDField::SetAsCurrency(Currency value) { SetData(&value.scaled, false); }
double TBCDField::AsFloat() const { return Variant(AsCurrency()).AsFloat(); }
void TBCDField::SetAsFloat(double value) { SetAsCurrency(Variant(value).AsCurrency()); }
std::int32_t TBCDField::AsInteger() const { return Variant(AsCurrency()).AsInteger(); }
// An integer becomes that many whole currency units.
void TBCDField::SetAsInteger(std::int32_t value) { SetAsCurrency(Currency::FromUnits(value)); }

std::string TBCDField::AsString() const {
    Currency v;
    return ReadValue(v) ? os::CurrToStr(v) : std::string();
}

void TBCDField::SetAsString(const std::string& value) {
    // An empty string makes the field null rather than zero.
    if (value.empty()) {
        Clear();
        return;
    }
    Currency v;
    if (!os::TryStrToCurr(value, v)) InvalidValue(value, "BCD");
    SetAsCurrency(v);
}

Variant TBCDField::AsVariant() const {
    Currency v;
    return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TBCDField::GetText(std::string& text, bool displayText) const {
    Currency v;
    if (!ReadValue(v)) {
        text.clear();
        return;
    }
    // An explicit format wins. Otherwise currency fields use currency style for display and fixed
    // style for editing, both with the locale's currency decimals.
    const std::string& format = FormatFor(displayText);
    if (!format.empty())
        text = os::FormatCurr(format, v);
    else if (IsCurrency)
        text = os::CurrToStrF(v, displayText ? os::TFloatFormat::ffCurrency : os::TFloatFormat::ffFixed,
                              os::FormatSettings().CurrencyDecimals);
    else
        text = os::CurrToStr(v);
}

void TBCDField::SetVarValue(const Variant& value) { SetAsCurrency(value.AsCurrency()); }

}  // namespace orrisel::data
