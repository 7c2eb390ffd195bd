/*
 * Reads and writes a date, time or date-time value as a TDateTime through the field's GetData and
 * SetData, so the dataset handles storage and nulls. Every typed and variant setter ends in
 * SetAsDateTime, which trims the value to the field's type before storing it. Text is converted
 * with the platform's date text routines, and the display format applies only to display text.
 */
#include "platform/data/DateTimeField.h"

#include "platform/os/DateText.h"

#include <cmath>

namespace orrisel::data {

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type) {}

void TDateTimeField::SetDisplayFormat(const std::string& format) {
    displayFormat_ = format;
    PropertyChanged(false);
}

// False means the field holds no value; callers then give 0, empty text or Null.
bool TDateTimeField::ReadValue(TDateTime& value) const { return GetData(&value, false); }

TDateTime TDateTimeField::AsDateTime() const {
    TDateTime v = 0;
    return ReadValue(v) ? v : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
    // A date field keeps the day, a time field the time of day.
    if (DataType() == ftDate) value = std::trunc(value);
    // A time field keeps only the fraction, made positive. For example, -2.25 truncates to -2, the
    // difference is -0.25, and 0.25 is stored.
    if (DataType() == ftTime) value = std::fabs(value - std::trunc(value));
    SetData(&value, false);
}

std::string TDateTimeField::AsString() const {
    std::string text;
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const std::string& value) {
    // Empty or all-space text clears the field instead of being parsed.
    if (value.find_first_not_of(' ') == std::string::npos) {
        Clear();
        return;
    }
    switch (DataType()) {
        case ftDate: SetAsDateTime(os::StrToDate(value)); break;
        case ftTime: SetAsDateTime(os::StrToTime(value)); break;
        default: SetAsDateTime(os::StrToDateTime(value)); break;
    }
}

Variant TDateTimeField::AsVariant() const {
    TDateTime v = 0;
    return ReadValue(v) ? Variant::FromDateTime(v) : Variant::Null();
}

void TDateTimeField::GetText(std::string& text, bool displayText) const {
    TDateTime v = 0;
    if (!ReadValue(v)) {
        text.clear();
        return;
    }
    // The display format is used only for display text; edit text always uses the type's standard
    // form.
    if (displayText && !displayFormat_.empty()) {
        text = os::FormatDateTime(displayFormat_, v);
        return;
    }
    switch (DataType()) {
        case ftDate: text = os::DateToStr(v); break;
        case ftTime: text = os::TimeToStr(v); break;
        default: text = os::DateTimeToStr(v); break;
    }
}

void TDateTimeField::SetVarValue(const Variant& value) { SetAsDateTime(value.AsDateTime()); }

}  // namespace orrisel::data
