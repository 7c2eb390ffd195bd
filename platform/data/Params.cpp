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
    CheckRange(v, -32768, 32767);
    Set(ftSmallint, Variant(v));
}

void TParam::SetAsWord(std::int32_t v) {
    CheckRange(v, 0, 65535);
    Set(ftWord, Variant(v));
}

void TParam::SetValue(const Variant& value) {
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
    if (ParamType == ptUnknown) ParamType = source.ParamType;
}

void TParam::AssignField(const TField& field) {
    DataType = field.DataType();
    value_ = field.IsNull() ? Variant::Null() : field.AsVariant();
    Bound = true;
    Name = field.FieldName();
}

void TParam::AssignTo(TField& field) const { field.SetAsVariant(value_); }

TParams& TParams::operator=(const TParams& other) {
    if (&other == this) return *this;
    list_.clear();
    for (const auto& p : other.list_) list_.push_back(std::make_unique<TParam>(*p));
    return *this;
}

TParam& TParams::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return *list_[static_cast<std::size_t>(index)];
}

TParam& TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
    list_.push_back(std::make_unique<TParam>(name, dataType, paramType));
    return *list_.back();
}

TParam* TParams::FindParam(const std::string& name) const {
    for (const auto& p : list_)
        if (os::AnsiCompareText(p->Name, name) == 0) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
    TParam* p = FindParam(name);
    if (p == nullptr) throw EDatabaseError("Parameter '" + name + "' not found");
    return *p;
}

void TParams::AssignValues(const TParams& source) {
    for (const auto& own : list_) {
        for (const auto& other : source.list_) {
            if (other->Name == own->Name) {
                own->Assign(*other);
                break;
            }
        }
    }
}

bool operator==(const TParams& a, const TParams& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace orrisel::data
