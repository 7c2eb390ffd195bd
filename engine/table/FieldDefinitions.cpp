/*
 * Checks field descriptors before a table takes them. Every name is first trimmed, cut and
 * recorded in upper case. Then each field in order is compared with every other field for a
 * repeated name or field number, and checked for a valid type, size and value texts. When any
 * field has a default, minimum or maximum text, all the checks run under a format-settings scope
 * built from the table's locale.
 */
#include "engine/table/FieldDefinitions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {

namespace {

// The types whose size the definition chooses, bounded by MaxFieldSize.
bool HasSize(std::uint8_t type) {
    return type == fieldtype::String || type == fieldtype::Bytes || type == fieldtype::VarBytes;
}

// An empty name fails, as does one starting with anything but an ASCII letter or a byte from 0x81
// to 0xFE, which opens a double-byte code page 949 character.
bool NameStartSound(std::string_view name) {
    if (name.empty()) return false;
    const auto c = static_cast<unsigned char>(name[0]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x81 && c <= 0xFE);
}

bool TextsSound(const EngineFieldDescriptor& f) {
    return IsValidValueText(f.defaultValue, f.fieldType) && IsValidValueText(f.minimum, f.fieldType) &&
           IsValidValueText(f.maximum, f.fieldType);
}

// `upper`: each field's name in upper case. The comparison calls two names
// equal only when their upper-case bytes are, so it runs only for those.
void CheckOne(const FieldDescriptorList& fields, const std::vector<std::string>& upper, std::size_t i,
              std::string_view fileName) {
    const EngineFieldDescriptor& f = fields[i];
    if (!NameStartSound(f.name)) RaiseEngineError(status::BadFieldName, fileName, f.name);
    // Each pair is met from both sides, so for a repeat the field named is the earlier one,
    // checked first.
    for (std::size_t j = 0; j < fields.size(); ++j) {
        if (j == i) continue;
        // The plain byte comparison of upper-case names filters out most pairs before the
        // locale-aware comparison.
        if (upper[j] == upper[i] && os::AnsiCompareText(fields[j].name, f.name) == 0)
            RaiseEngineError(status::BadFieldName, fileName, f.name);
        if (fields[j].fieldNumber == f.fieldNumber) RaiseEngineError(status::BadFieldDefinition, fileName, f.name);
    }
    if (f.fieldType == 0 || (HasSize(f.fieldType) && f.size > EngineFieldDescriptor::MaxFieldSize)) {
        RaiseEngineError(status::BadFieldDefinition, fileName, f.name);
    }
    if (!TextsSound(f)) RaiseEngineError(status::BadValidityCheck, fileName, f.name);
}

}  // namespace

void CheckFieldDefinitions(FieldDescriptorList& fields, std::string_view fileName, std::uint16_t localeId,
                           std::uint16_t sortId) {
    // Names are settled first: the comparisons run over every field.
    std::vector<std::string> upper;
    upper.reserve(fields.size());
    for (EngineFieldDescriptor& f : fields) {
        // The upper-case name stops at any NUL in the stored name, and is the whole name when
        // there is none.
        f.name = std::string(os::CutCp949(TrimChar(f.name, ' '), EngineFieldDescriptor::MaxName));
        upper.push_back(os::Cp949UpperCase(f.name.substr(0, f.name.find('\0'))));
    }
    // Only value texts are read under the table's locale.
    std::optional<TFormatSettingsScope> settings;
    const auto hasTexts = [](const EngineFieldDescriptor& f) {
        return !f.defaultValue.empty() || !f.minimum.empty() || !f.maximum.empty();
    };
    // The scope lives until return, so every CheckOne call reads its texts under it.
    if (std::any_of(fields.begin(), fields.end(), hasTexts)) settings.emplace(BuildFormatSettings(false, localeId, sortId));
    for (std::size_t i = 0; i < fields.size(); ++i) CheckOne(fields, upper, i, fileName);
}

}  // namespace orrisel::engine
