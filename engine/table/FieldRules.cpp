#include "engine/table/FieldRules.h"

#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/table/FieldValue.h"
#include "engine/table/FieldValueText.h"
#include "engine/base/LocaleText.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace {

std::int32_t LoadI32(const std::uint8_t* value) { return static_cast<std::int32_t>(LoadU32(value)); }

std::int64_t LoadI64(const std::uint8_t* value) {
    std::int64_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The stored value of a number type as a double, which holds every value
// of the 32-bit integers exactly; nullopt for the other types.
std::optional<double> StoredNumber(std::uint8_t type, const std::uint8_t* value) {
    switch (type) {
    case fieldtype::Int16: return static_cast<std::int16_t>(LoadU16(value));
    case fieldtype::UInt16: return LoadU16(value);
    case fieldtype::Int32: return LoadI32(value);
    case fieldtype::Float: return LoadF64(value);
    case fieldtype::Bcd: return BcdValueToFloat(LoadI64(value));
    default: return std::nullopt;
    }
}

// The limit text as CompareWithLimit reads it for a number type; nullopt
// for the other types and for a text that does not read.
std::optional<double> ReadNumberLimit(std::uint8_t type, std::string_view limit) {
    if (limit.empty()) return std::nullopt;
    try {
        switch (type) {
        case fieldtype::Int16:
        case fieldtype::UInt16:
        case fieldtype::Int32: return ReadIntegerText(limit, fieldtype::Int32);
        case fieldtype::Float:
        case fieldtype::Bcd: return os::StrToFloat(limit);
        default: return std::nullopt;
        }
    } catch (const os::EConvertError&) {
        return std::nullopt;  // read again at each check, which raises
    }
}

bool NumberType(std::uint8_t type) {
    return type == fieldtype::Int16 || type == fieldtype::UInt16 || type == fieldtype::Int32 ||
           type == fieldtype::Float || type == fieldtype::Bcd;
}

// Whether a limit is a text read (in the format settings) at each check.
bool LimitReadsText(std::uint8_t type, std::string_view limit, const std::optional<double>& read) {
    if (limit.empty() || read) return false;
    return type == fieldtype::Date || type == fieldtype::Time || type == fieldtype::Timestamp || NumberType(type);
}

// The stored value as a date-time, for the date and time types.
TDateTime StoredDateTime(std::uint8_t type, const std::uint8_t* value) {
    switch (type) {
    case fieldtype::Date: return DateValueToDateTime(LoadI32(value));
    case fieldtype::Time: return TimeValueToDateTime(LoadI32(value));
    default: return TimestampToDateTime(LoadF64(value));
    }
}

}  // namespace

int CompareWithLimit(const EngineFieldDescriptor& field, const std::uint8_t* value, std::string_view limit,
                     const TFieldRuleTable& table) {
    switch (field.fieldType) {
    case fieldtype::String: {
        const auto* text = reinterpret_cast<const char*>(value);
        const std::string stored(text, ::strnlen(text, field.physicalSize));
        const std::string bound(limit);
        return LocaleCompareStr(table.localeId, table.sortId, stored.c_str(), bound.c_str(), 0, false);
    }
    case fieldtype::Date:
    case fieldtype::Time:
    case fieldtype::Timestamp:
        return Sign(StoredDateTime(field.fieldType, value), ReadDateTimeText(limit, field.fieldType));
    case fieldtype::Int16: return Sign<std::int32_t>(static_cast<std::int16_t>(LoadU16(value)), ReadIntegerText(limit, fieldtype::Int32));
    case fieldtype::UInt16: return Sign<std::int32_t>(LoadU16(value), ReadIntegerText(limit, fieldtype::Int32));
    case fieldtype::Int32: return Sign(LoadI32(value), ReadIntegerText(limit, fieldtype::Int32));
    case fieldtype::Float: return Sign(LoadF64(value), os::StrToFloat(limit));
    case fieldtype::Bcd: return Sign(BcdValueToFloat(LoadI64(value)), os::StrToFloat(limit));
    default: return 0;
    }
}

void CheckFieldRules(const EngineFieldDescriptor& field, const std::uint8_t* value, bool isNull,
                     const TFieldRuleTable& table) {
    TFieldRuleCheck(field).Check(value, isNull, table);
}

TFieldRuleCheck::TFieldRuleCheck(const EngineFieldDescriptor& field)
    : field_(&field),
      minimum_(ReadNumberLimit(field.fieldType, field.minimum)),
      maximum_(ReadNumberLimit(field.fieldType, field.maximum)),
      required_(field.required != 0),
      limited_(!field.minimum.empty() || !field.maximum.empty()) {
    // In line: a number type whose every limit was read. A BCD stays out
    // of line: its stored bytes may be unsound, which its check reports;
    // the other number types have no unsound values.
    if ((!field.minimum.empty() && !minimum_) || (!field.maximum.empty() && !maximum_)) return;
    switch (field.fieldType) {
    case fieldtype::Int16: number_ = TNumber::Int16; break;
    case fieldtype::UInt16: number_ = TNumber::UInt16; break;
    case fieldtype::Int32: number_ = TNumber::Int32; break;
    case fieldtype::Float: number_ = TNumber::Float; break;
    default: break;
    }
}

bool TFieldRuleCheck::ReadsText() const {
    return LimitReadsText(field_->fieldType, field_->minimum, minimum_) ||
           LimitReadsText(field_->fieldType, field_->maximum, maximum_);
}

int TFieldRuleCheck::Compare(const std::uint8_t* value, const std::optional<double>& read, std::string_view text,
                             const TFieldRuleTable& table) const {
    if (!read) return CompareWithLimit(*field_, value, text, table);
    return Sign(*StoredNumber(field_->fieldType, value), *read);
}

void TFieldRuleCheck::CheckLimits(const std::uint8_t* value, bool isNull, const TFieldRuleTable& table) const {
    const EngineFieldDescriptor& field = *field_;
    if (!isNull) CheckFieldValue(field, value, table.fileName);
    if (!field.minimum.empty() && Compare(value, minimum_, field.minimum, table) < 0) RaiseBeyond(false, table);
    if (!field.maximum.empty() && Compare(value, maximum_, field.maximum, table) > 0) RaiseBeyond(true, table);
}

void TFieldRuleCheck::RaiseRequired(const TFieldRuleTable& table) const {
    RaiseEngineError(status::ValueRequired, table.fileName, field_->name);
}

void TFieldRuleCheck::RaiseBeyond(bool above, const TFieldRuleTable& table) const {
    RaiseEngineError(above ? status::AboveMaximum : status::BelowMinimum, table.fileName, field_->name);
}

}  // namespace orrisel::engine
