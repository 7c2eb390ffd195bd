#pragma once
// Parameters of a statement: a name, a field type, a direction and a value.
#include "platform/data/FieldType.h"
#include "platform/data/Variant.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orrisel::data {

class TField;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam() = default;
    TParam(std::string name, TFieldType dataType, TParamType paramType)
        : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

    std::string Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    bool Bound = false;

    bool IsNull() const { return value_.IsNull(); }
    // Null, keeping the data type.
    void Clear() { value_ = Variant::Null(); }
    const Variant& Value() const { return value_; }
    // Takes the data type from the value's kind when none is set yet.
    void SetValue(const Variant& value);

    // Each setter makes the parameter bound and not null with its type.
    void SetAsString(const std::string& v) { Set(ftString, Variant(v)); }
    void SetAsSmallInt(std::int32_t v);
    void SetAsInteger(std::int32_t v) { Set(ftInteger, Variant(v)); }
    void SetAsWord(std::int32_t v);
    void SetAsBoolean(bool v) { Set(ftBoolean, Variant(v)); }
    void SetAsFloat(double v) { Set(ftFloat, Variant(v)); }
    void SetAsCurrency(Currency v) { Set(ftCurrency, Variant(v)); }
    void SetAsBCD(Currency v) { Set(ftBCD, Variant(v)); }
    void SetAsDate(TDateTime v) { Set(ftDate, Variant::FromDateTime(v)); }
    void SetAsTime(TDateTime v) { Set(ftTime, Variant::FromDateTime(v)); }
    void SetAsDateTime(TDateTime v) { Set(ftDateTime, Variant::FromDateTime(v)); }

    // Null gives "", 0, false.
    std::string AsString() const { return value_.AsString(); }
    std::int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
    double AsFloat() const { return IsNull() ? 0 : value_.AsFloat(); }
    Currency AsCurrency() const { return IsNull() ? Currency{} : value_.AsCurrency(); }
    bool AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
    TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }

    void Assign(const TParam& source);
    // Type, value, bound and name from a field; a memo longer than 255
    // characters binds as a string.
    void AssignField(const TField& field);
    // Writes the value into a field (null clears it).
    void AssignTo(TField& field) const;

    friend bool operator==(const TParam&, const TParam&) = default;

private:
    void Set(TFieldType type, Variant value);

    Variant value_;
};

[[noreturn]] void ParamIndexError(int index);
[[noreturn]] void ParamNotFoundError(const std::string& name);
bool SameParamName(const std::string& a, const std::string& b);  // ignoring case

// A list of parameters of one kind (the engine keeps its own kind).
template <class P>
class TParamList {
public:
    TParamList() = default;
    TParamList(const TParamList& other) { *this = other; }
    TParamList& operator=(const TParamList& other) {
        if (&other == this) return *this;
        list_.clear();
        for (const auto& p : other.list_) list_.push_back(std::make_unique<P>(*p));
        return *this;
    }
    // A list built to replace another takes its place without copying each parameter.
    TParamList(TParamList&&) noexcept = default;
    TParamList& operator=(TParamList&&) noexcept = default;

    int Count() const { return static_cast<int>(list_.size()); }
    P& operator[](int index) const {
        if (index < 0 || index >= Count()) ParamIndexError(index);
        return *list_[static_cast<std::size_t>(index)];
    }
    // Room for `count` parameters in all, so adding them moves none.
    void Reserve(int count) { list_.reserve(static_cast<std::size_t>(std::max(count, 0))); }
    P& CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
        list_.push_back(std::make_unique<P>(name, dataType, paramType));
        return *list_.back();
    }
    P* FindParam(const std::string& name) const {  // ignoring case
        for (const auto& p : list_)
            if (SameParamName(p->Name, name)) return p.get();
        return nullptr;
    }
    P& ParamByName(const std::string& name) const {  // "Parameter '%s' not found"
        P* p = FindParam(name);
        if (p == nullptr) ParamNotFoundError(name);
        return *p;
    }
    void Clear() { list_.clear(); }
    // Each own parameter takes the first of `source` with exactly its name.
    void AssignValues(const TParamList& source) {
        for (const auto& own : list_) {
            for (const auto& other : source.list_) {
                if (other->Name == own->Name) {
                    own->Assign(*other);
                    break;
                }
            }
        }
    }

    friend bool operator==(const TParamList& a, const TParamList& b) {
        if (a.Count() != b.Count()) return false;
        for (int i = 0; i < a.Count(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    std::vector<std::unique_ptr<P>> list_;
};

using TParams = TParamList<TParam>;

}  // namespace orrisel::data
