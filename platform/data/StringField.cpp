#include "platform/data/StringField.h"

#include "platform/data/DatabaseError.h"
#include "platform/os/Cp949.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace orrisel::data {

TStringField::TStringField(TComponent* owner, TFieldType type) : TField(owner, type) { SetSize(20); }

std::string TStringField::AsString() const {
    // Read into a buffer on the stack, then only the text's own bytes into
    // the string: most texts fit its inner storage, and no heap block of
    // the field's whole size is taken per read. The dataset writes at most
    // DataSize bytes; zeros stand for any it leaves.
    const auto size = static_cast<std::size_t>(DataSize());
    std::array<char, 256> local;
    std::vector<char> large;
    if (size > local.size()) large.resize(size);
    char* text = large.empty() ? local.data() : large.data();
    std::fill_n(text, size, '\0');
    if (!GetData(text)) return {};
    return std::string(text, ::strnlen(text, size));
}

void TStringField::SetAsString(const std::string& value) {
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
    const std::string_view cut = os::CutCp949(value, static_cast<std::size_t>(Size()));
    std::copy(cut.begin(), cut.end(), buffer.begin());
    SetData(buffer.data());
}

std::int32_t TStringField::AsInteger() const { return os::StrToInt(AsString()); }
void TStringField::SetAsInteger(std::int32_t value) { SetAsString(os::IntToStr(value)); }
double TStringField::AsFloat() const { return os::StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(os::FloatToStr(value)); }

bool TStringField::AsBoolean() const {
    const std::string text = AsString();
    const char c = text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (c == 'T' || c == 'Y') return true;
    if (c == 'F' || c == 'N' || c == '\0') return false;
    throw EDatabaseError("'" + text + "' is not a valid boolean value for field '" + DisplayName() + "'");
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }
TDateTime TStringField::AsDateTime() const { return os::StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(os::DateTimeToStr(value)); }

Variant TStringField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TStringField::GetText(std::string& text, bool) const { text = AsString(); }

void TStringField::SetVarValue(const Variant& value) { SetAsString(value.AsString()); }

}  // namespace orrisel::data
