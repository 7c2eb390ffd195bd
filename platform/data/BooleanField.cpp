/*
 * Stores a boolean as a 16-bit integer in the record, where any nonzero value reads as true. Text
 * conversion uses a true word and a false word taken from DisplayValues. AsString, GetText and
 * SetAsString all use those words, so changing DisplayValues changes both what is shown and what
 * is accepted. The integer and variant accessors go through AsBoolean and SetAsBoolean.
 */
#include "platform/data/BooleanField.h"

#include "platform/data/DatabaseError.h"
#include "platform/os/Collation.h"

#include <cstdint>

namespace orrisel::data {

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}

void TBooleanField::SetDisplayValues(const std::string& values) {
    const auto semi = values.find(';');
    if (values.empty()) {
        trueText_ = "True";
        falseText_ = "False";
    } else {
        // Everything before the first semicolon is the true text, and the rest is the false text.
        // For example, "Yes" gives "Yes" and an empty false text, and "Y;N;X" gives "Y" and "N;X".
        trueText_ = values.substr(0, semi);
        falseText_ = semi == std::string::npos ? std::string() : values.substr(semi + 1);
    }
    displayValues_ = values;
    // Field users are told the display changed; the stored value is untouched.
    PropertyChanged(false);
}

bool TBooleanField::ReadValue(bool& value) const {
    std::int16_t raw = 0;
    if (!GetData(&raw)) return false;
    value = raw != 0;
    return true;
}

bool TBooleanField::AsBoolean() const {
    bool v = false;
    // A null field reads as false.
    return ReadValue(v) && v;
}

void TBooleanField::SetAsBoolean(bool value) {
    const std::int16_t raw = value ? 1 : 0;
    SetData(&raw);
}

std::int32_t TBooleanField::AsInteger() const { return AsBoolean() ? 1 : 0; }
void TBooleanField::SetAsInteger(std::int32_t value) { SetAsBoolean(value != 0); }

std::string TBooleanField::AsString() const {
    bool v = false;
    // A null field gives an empty string, not the false text.
    if (!ReadValue(v)) return {};
    return v ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& value) {
    // Empty input clears the field to null rather than setting it false.
    if (value.empty()) {
        Clear();
        return;
    }
    // A leading part of either text will do, as users type "T" or "Y".
    auto starts = [&](const std::string& whole) {
        return !whole.empty() && value.size() <= whole.size() &&
               os::AnsiCompareText(whole.substr(0, value.size()), value) == 0;
    };
    // The true text is tried first. So with DisplayValues "Yes;Yellow", the input "ye" sets true
    // even though it also starts the false text.
    if (starts(trueText_))
        SetAsBoolean(true);
    else if (starts(falseText_))
        SetAsBoolean(false);
    else
        throw EDatabaseError("'" + value + "' is not a valid boolean value for field '" + DisplayName() + "'");
}

Variant TBooleanField::AsVariant() const {
    bool v = false;
    return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TBooleanField::GetText(std::string& text, bool) const { text = AsString(); }

void TBooleanField::SetVarValue(const Variant& value) { SetAsBoolean(value.AsBoolean()); }

}  // namespace orrisel::data
