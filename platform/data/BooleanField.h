#pragma once
// A true/false field (a 16-bit flag in the record), shown through
// DisplayValues "true text;false text".
#include "platform/data/Field.h"

namespace orrisel::data {

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner);

    int DataSize() const override { return 2; }
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& values);  // "Yes;No"; empty gives "True;False"

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    Variant AsVariant() const override;

protected:
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return 5; }

private:
    bool ReadValue(bool& value) const;

    std::string displayValues_;
    std::string trueText_ = "True";
    std::string falseText_ = "False";
};

}  // namespace orrisel::data
