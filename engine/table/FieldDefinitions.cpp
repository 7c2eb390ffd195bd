#include "engine/table/FieldDefinitions.h"

#include <string>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

bool HasSize(std::uint8_t type) {
    return type == fieldtype::String || type == fieldtype::Bytes || type == fieldtype::VarBytes;
}

bool NameStartSound(std::string_view name) {
    if (name.empty()) return false;
    const auto c = static_cast<unsigned char>(name[0]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x81 && c <= 0xFE);
}

bool TextsSound(const EngineFieldDescriptor& f) {
    return IsValidValueText(f.defaultValue, f.fieldType) && IsValidValueText(f.minimum, f.fieldType) &&
           IsValidValueText(f.maximum, f.fieldType);
}

void CheckOne(const FieldDescriptorList& fields, std::size_t i, std::string_view fileName) {
    const EngineFieldDescriptor& f = fields[i];
    if (!NameStartSound(f.name)) RaiseEngineError(status::BadFieldName, fileName, f.name);
    for (std::size_t j = 0; j < fields.size(); ++j) {
        if (j == i) continue;
        if (os::AnsiCompareText(fields[j].name, f.name) == 0) RaiseEngineError(status::BadFieldName, fileName, f.name);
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
    for (EngineFieldDescriptor& f : fields) {
        f.name = std::string(os::CutCp949(TrimChar(f.name, ' '), EngineFieldDescriptor::MaxName));
    }
    TFormatSettingsScope settings(BuildFormatSettings(false, localeId, sortId));
    for (std::size_t i = 0; i < fields.size(); ++i) CheckOne(fields, i, fileName);
}

}  // namespace orrisel::engine
