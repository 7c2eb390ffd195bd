/*
 * Turns a field's default text into the bytes a new record stores for it. The value buffer is
 * cleared first, so every path, even one that answers false, leaves zeros after the written bytes.
 * Strings are cut to the field size, while other types go through the shared date, integer, float
 * and currency readers. Each value is copied in with `Put`.
 */
#include "engine/table/FieldDefaults.h"

#include <cstring>

#include "engine/table/FieldValue.h"
#include "engine/table/FieldValueText.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Cp949.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace {

template <typename T>
void Put(std::uint8_t* value, T v) {
    // memcpy writes the value's own bytes at any alignment of `value`.
    std::memcpy(value, &v, sizeof v);
}

}  // namespace

bool DefaultFieldValue(const EngineFieldDescriptor& field, std::uint8_t* value) {
    std::memset(value, 0, MaxFieldValueSize);
    const std::string& text = field.defaultValue;
    // The auto-increment field reads the record identity, which no default may overwrite.
    if (text.empty() || field.IsAutoIncrement()) return false;
    switch (field.fieldType) {
    case fieldtype::String: {
        const std::string_view cut = os::CutCp949(text, field.size);
        // No terminator is written: the cleared buffer supplies the zero after a string shorter
        // than the field.
        std::memcpy(value, cut.data(), cut.size());
        return true;
    }
    case fieldtype::Date: Put(value, DateTimeToDateValue(ReadDateTimeText(text, field.fieldType))); return true;
    case fieldtype::Time: Put(value, DateTimeToTimeValue(ReadDateTimeText(text, field.fieldType))); return true;
    case fieldtype::Timestamp:
        Put(value, DateTimeToTimestamp(ReadDateTimeText(text, field.fieldType)));
        return true;
    // A boolean is stored as a 16-bit 1 or 0.
    case fieldtype::Boolean: Put<std::uint16_t>(value, StrToBoolean(text) ? 1 : 0); return true;
    case fieldtype::Int16:
    case fieldtype::UInt16:
        // Both 16-bit types read the text as an integer and keep its low 16 bits, so "-1" is
        // stored as 0xFFFF, which an Int16 reads back as -1.
        Put(value, static_cast<std::uint16_t>(ReadIntegerText(text, field.fieldType)));
        return true;
    case fieldtype::Int32: Put(value, ReadIntegerText(text, field.fieldType)); return true;
    case fieldtype::Float: Put(value, os::StrToFloat(text)); return true;
    case fieldtype::Bcd: Put(value, CurrencyToBcdValue(field.decimals, os::StrToCurr(text))); return true;
    default: return false;
    }
}

}  // namespace orrisel::engine
