/*
 * Common base of number fields: it right-aligns them, picks the edit or display pattern, turns
 * blank text into null and builds the two error messages the subclasses throw.
 */
#include "platform/data/NumericField.h"

#include "platform/data/DatabaseError.h"
#include "platform/os/NumberText.h"

namespace orrisel::data {

TNumericField::TNumericField(TComponent* owner, TFieldType type) : TField(owner, type) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const std::string& format) {
    displayFormat_ = format;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const std::string& format) {
    editFormat_ = format;
    PropertyChanged(false);
}

const std::string& TNumericField::FormatFor(bool displayText) const {
    // Edit text falls back to the display pattern when no edit pattern is set.
    return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

void TNumericField::SetTextValue(const std::string& text) {
    // Empty text, or text of spaces only, clears the field instead of failing to parse.
    if (text.find_first_not_of(' ') == std::string::npos)
        Clear();
    else
        SetAsString(text);
}

void TNumericField::InvalidValue(const std::string& text, const char* kind) const {
    throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" + DisplayName() + "'");
}

void TNumericField::RangeError(double value, double min, double max) const {
    throw EDatabaseError(os::FloatToStr(value) + " is not a valid value for field '" + DisplayName() +
                         "'. The allowed range is " + os::FloatToStr(min) + " to " + os::FloatToStr(max));
}

}  // namespace orrisel::data
