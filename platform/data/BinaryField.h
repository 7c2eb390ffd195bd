#pragma once
// Raw byte fields: TBytesField (exactly Size bytes) and TVarBytesField (a
// 16-bit length, then at most Size bytes).
#include "platform/data/Field.h"

namespace orrisel::data {

class TBinaryField : public TField {
public:
    TBinaryField(TComponent* owner, TFieldType type);

    int DataSize() const override { return DataType() == ftVarBytes ? Size() + 2 : Size(); }
    TBytes AsBytes() const;
    void SetAsBytes(const TBytes& value);

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() const override;

protected:
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;
};

class TBytesField : public TBinaryField {
public:
    explicit TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes) {}
};

class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(TComponent* owner) : TBinaryField(owner, ftVarBytes) {}
};

}  // namespace orrisel::data
