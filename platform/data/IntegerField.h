/*
 * The subclasses only pick the field type. TIntegerField switches on that type for the storage
 * size, the allowed range, whether reads are signed and the default width.
 */
#pragma once
// Whole-number fields: 32-bit (TIntegerField, TAutoIncField), 16-bit
// (TSmallintField) and unsigned 16-bit (TWordField), with an optional range.
#include "platform/data/NumericField.h"

namespace orrisel::data {

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner, TFieldType type = ftInteger);

    // 2 bytes for ftSmallint and ftWord, and 4 for every other type, ftAutoInc included.
    int DataSize() const override;
    // 0 and 0: the type's own range.
    std::int32_t MinValue = 0;
    // Either bound being nonzero turns both on, so setting MaxValue alone makes 0 the lower bound.
    std::int32_t MaxValue = 0;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;

protected:
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    // 6 and 11 match the lengths of "-32768" and "-2147483648".
    int DefaultWidth() const override { return DataSize() == 2 ? 6 : 11; }

private:
    bool ReadValue(std::int32_t& value) const;
    void TypeRange(std::int64_t& min, std::int64_t& max) const;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}
};

}  // namespace orrisel::data
