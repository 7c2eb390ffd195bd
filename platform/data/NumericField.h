#pragma once
// The common ground of number fields: right alignment and the display and
// edit format patterns (sections, 0 # , . and literal text).
#include "platform/data/Field.h"

namespace orrisel::data {

class TNumericField : public TField {
public:
    TNumericField(TComponent* owner, TFieldType type);

    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(const std::string& format);

protected:
    // The pattern for display or edit text; empty means the type's own text.
    const std::string& FormatFor(bool displayText) const;
    void SetTextValue(const std::string& text) override;
    [[noreturn]] void InvalidValue(const std::string& text, const char* kind) const;
    [[noreturn]] void RangeError(double value, double min, double max) const;

private:
    std::string displayFormat_;
    std::string editFormat_;
};

}  // namespace orrisel::data
