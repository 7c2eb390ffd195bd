/*
 * Keeps whole numbers in 2 or 4 record bytes according to the field type and widens them to int32
 * on read. Every setter ends in SetAsInteger, which checks the type's range, narrowed by MinValue
 * and MaxValue, before writing.
 */
#include "platform/data/IntegerField.h"

#include "platform/os/NumberText.h"

#include <cmath>
#include <cstring>

namespace orrisel::data {

TIntegerField::TIntegerField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {}

int TIntegerField::DataSize() const { return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4; }

void TIntegerField::TypeRange(std::int64_t& min, std::int64_t& max) const {
    switch (DataType()) {
        case ftSmallint: min = -32768; max = 32767; break;
        case ftWord: min = 0; max = 65535; break;
        default: min = INT32_MIN; max = INT32_MAX; break;
    }
    // A user range can only narrow the type's range: for ftSmallint with MaxValue 40000, max stays
    // 32767.
    if (MinValue != 0 || MaxValue != 0) {
        min = std::max<std::int64_t>(min, MinValue);
        max = std::min<std::int64_t>(max, MaxValue);
    }
}

bool TIntegerField::ReadValue(std::int32_t& value) const {
    std::uint8_t raw[4] = {};
    if (!GetData(raw)) return false;
    // Two-byte types read only the first two bytes, signed for ftSmallint and unsigned for ftWord,
    // so stored bytes 0xFFFF read as -1 or 65535.
    if (DataType() == ftSmallint) {
        std::int16_t v;
        std::memcpy(&v, raw, 2);
        value = v;
    } else if (DataType() == ftWord) {
        std::uint16_t v;
        std::memcpy(&v, raw, 2);
        value = v;
    } else {
        std::memcpy(&value, raw, 4);
    }
    return true;
}

std::int32_t TIntegerField::AsInteger() const {
    std::int32_t v = 0;
    return ReadValue(v) ? v : 0;
}

void TIntegerField::SetAsInteger(std::int32_t value) {
    std::int64_t min = 0;
    std::int64_t max = 0;
    TypeRange(min, max);
    if (value < min || value > max) RangeError(value, static_cast<double>(min), static_cast<double>(max));
    std::uint8_t raw[4] = {};
    if (DataSize() == 2) {
        // The range is already checked, so the cast keeps the bits: -1 in a smallint is stored as
        // 0xFFFF and read back as -1.
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(raw, &v, 2);
    } else {
        std::memcpy(raw, &value, 4);
    }
    SetData(raw);
}

double TIntegerField::AsFloat() const { return AsInteger(); }

void TIntegerField::SetAsFloat(double value) {
    // nearbyint rounds in the current rounding mode, which by default sends ties to even, so 2.5
    // gives 2. The negated test also catches NaN, which fails both comparisons.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) RangeError(value, INT32_MIN, INT32_MAX);
    SetAsInteger(static_cast<std::int32_t>(rounded));
}

std::string TIntegerField::AsString() const {
    std::int32_t v = 0;
    return ReadValue(v) ? os::IntToStr(v) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    std::int32_t v = 0;
    if (!os::TryStrToInt(value, v)) InvalidValue(value, "integer");
    SetAsInteger(v);
}

Variant TIntegerField::AsVariant() const {
    std::int32_t v = 0;
    return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TIntegerField::GetText(std::string& text, bool displayText) const {
    std::int32_t v = 0;
    if (!ReadValue(v)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    text = format.empty() ? os::IntToStr(v) : os::FormatFloat(format, v);
}

void TIntegerField::SetVarValue(const Variant& value) { SetAsInteger(value.AsInteger()); }

}  // namespace orrisel::data
