/*
 * Sets parameter values together with a field type, infers the type from a variant when none is
 * set, and copies values between parameters and fields. The free functions supply the shared error
 * messages and the case-insensitive name test.
 */
#include "platform/data/Params.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/Collation.h"

namespace orrisel::data {

namespace {

TFieldType TypeOfValue(const Variant& v) {
    switch (v.VarType()) {
        case TVarType::varInteger: return ftInteger;
        case TVarType::varDouble: return ftFloat;
        case TVarType::varCurrency: return ftCurrency;
        case TVarType::varBoolean: return ftBoolean;
        case TVarType::varString: return ftString;
        case TVarType::varDate: return ftDateTime;
        case TVarType::varBytes: return ftBytes;
        case TVarType::varNull: return ftUnknown;
    }
    return ftUnknown;
}

void CheckRange(std::int32_t v, std::int32_t min, std::int32_t max) {
    if (v < min || v > max)
        throw EDatabaseError(std::to_string(v) + " is not a valid value. The allowed range is " +
                             std::to_string(min) + " to " + std::to_string(max));
}

}  // namespace

void TParam::Set(TFieldType type, Variant value) {
    value_ = Variant::Null();
    DataType = type;
    value_ = std::move(value);
    Bound = true;
}

void TParam::SetAsSmallInt(std::int32_t v) {
    // Smallint and word values are range-checked as int32 before being stored, so 70000 raises an
    // error giving the range -32768 to 32767.
    CheckRange(v, -32768, 32767);
    Set(ftSmallint, Variant(v));
}

void TParam::SetAsWord(std::int32_t v) {
    CheckRange(v, 0, 65535);
    Set(ftWord, Variant(v));
}

void TParam::SetValue(const Variant& value) {
    // The type is inferred only while it is ftUnknown, so a typed parameter keeps its type when
    // given another kind of value. A null leaves ftUnknown in place, and the next value decides
    // the type.
    if (DataType == ftUnknown) DataType = TypeOfValue(value);
    value_ = value;
    Bound = true;
}

void TParam::Assign(const TParam& source) {
    if (&source == this) return;
    DataType = source.DataType;
    value_ = source.value_;
    Bound = source.Bound;
    Name = source.Name;
    // Name, type and value are copied, but the parameter keeps its own ParamType unless it has
    // none.
    if (ParamType == ptUnknown) ParamType = source.ParamType;
}

void TParam::AssignField(const TField& field) {
    // A memo field whose Size exceeds 255 is bound as ftString; every other field keeps its own
    // type.
    DataType = field.DataType() == ftMemo && field.Size() > 255 ? ftString : field.DataType();
    value_ = field.IsNull() ? Variant::Null() : field.AsVariant();
    Bound = true;
    Name = field.FieldName();
}

void TParam::AssignTo(TField& field) const { field.SetAsVariant(value_); }

void ParamIndexError(int index) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
}

void ParamNotFoundError(const std::string& name) { throw EDatabaseError("Parameter '" + name + "' not found"); }

bool SameParamName(const std::string& a, const std::string& b) { return os::AnsiSameText(a, b); }

}  // namespace orrisel::data
