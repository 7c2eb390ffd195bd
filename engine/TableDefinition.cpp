/*
 * Checks a new table's field and index definitions before they are stored. BuildFieldLayout
 * normalises all field names first, then checks each field's name, number, type, size and value
 * texts, and hands the list to LayoutFields. ValidateIndexDefinitions goes through the indexes in
 * order and treats the first as the primary. It resolves key fields to sum key sizes, clears the
 * primary's name, and upper-cases and checks the others.
 */
#include "engine/TableDefinition.h"

#include <algorithm>

#include "engine/BaseRoutines.h"
#include "engine/DbEngineError.h"
#include "engine/EngineFormatSettings.h"
#include "engine/RecordLayout.h"
#include "engine/ValueConvert.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {
namespace {

bool IsKnownFieldType(std::uint8_t type) {
    return (type >= fieldtype::String && type <= fieldtype::UInt16) || type == fieldtype::VarBytes;
}

bool IsSizedFieldType(std::uint8_t type) {
    return type == fieldtype::String || type == fieldtype::Bytes || type == fieldtype::VarBytes;
}

void CheckFieldName(const FieldDescriptorList& fields, std::size_t i, std::string_view fileName) {
    const EngineFieldDescriptor& f = fields[i];
    if (f.name.empty() || !IsNameLetter(f.name[0])) RaiseEngineError(status::BadFieldName, fileName, f.name);
    // Each pair is seen from both sides, so a duplicate name or field number raises at the first
    // field of the pair.
    for (std::size_t j = 0; j < fields.size(); ++j) {
        if (j == i) continue;
        if (os::AnsiCompareText(f.name, fields[j].name) == 0) RaiseEngineError(status::BadFieldName, fileName, f.name);
        if (f.fieldNumber == fields[j].fieldNumber) RaiseEngineError(status::BadFieldDefinition, fileName, f.name);
    }
}

void CheckFieldType(EngineFieldDescriptor& f, std::string_view fileName) {
    if (!IsKnownFieldType(f.fieldType) || f.fieldNumber == 0) {
        RaiseEngineError(status::BadFieldDefinition, fileName, f.name);
    }
    if (!IsSizedFieldType(f.fieldType)) {
        f.size = 0;
    } else if (f.size == 0 || f.size > EngineFieldDescriptor::MaxFieldSize) {
        RaiseEngineError(status::BadFieldDefinition, fileName, f.name);
    }
    // An empty default, minimum or maximum counts as absent and is not checked; a given one must
    // be valid text for the field's type.
    for (const std::string* text : {&f.defaultValue, &f.minimum, &f.maximum}) {
        if (!text->empty() && !IsValidValueText(*text, f.fieldType))
            RaiseEngineError(status::BadValidityCheck, fileName, f.name);
    }
}

const EngineFieldDescriptor* FindField(const FieldDescriptorList& fields, std::uint16_t number) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.fieldNumber == number; });
    return it == fields.end() ? nullptr : &*it;
}

// Counts the key fields and sums their key bytes.
void CheckKeyFields(const FieldDescriptorList& fields, TIndexDescriptor& d, bool primary, bool noPrimaryIndex,
                    std::string_view fileName) {
    const std::string name = primary ? std::string("Primary") : d.name;
    std::size_t keySize = 0;
    int count = 0;
    for (; count < idx::MaxKeyFields && d.fieldNumbers[count] != 0; ++count) {
        const EngineFieldDescriptor* f = FindField(fields, d.fieldNumbers[count]);
        if (f == nullptr) {
            // With noPrimaryIndex, the primary's list ends at its first unknown field instead of
            // raising.
            if (primary && noPrimaryIndex) break;
            RaiseEngineError(status::BadIndexField, fileName, {}, name);
        }
        // Each key field takes its physical size plus one byte: fields of 4 and 10 bytes give a
        // key size of 16.
        keySize += f->physicalSize + 1u;
    }
    // Entries after the last key field are zeroed, including any left after an unknown primary
    // field ended the list early.
    std::fill(d.fieldNumbers.begin() + count, d.fieldNumbers.end(), 0);
    const bool mayBeEmpty = primary && noPrimaryIndex;
    if (keySize > idx::MaxKeySize || (keySize == 0 && !mayBeEmpty))
        RaiseEngineError(status::BadKeySize, fileName, {}, name);
    d.fieldCount = static_cast<std::uint8_t>(count);
    d.keySize = static_cast<std::uint16_t>(keySize);
    d.root = d.freeHead = 0;
}

void CheckIndexName(const std::vector<TIndexDescriptor>& indexes, std::size_t i, std::string_view fileName) {
    const std::string& name = indexes[i].name;
    if (name.empty() || !IsNameLetter(name[0])) RaiseEngineError(status::UnknownIndex, fileName, {}, name);
    // j starts at 1, so the primary (index 0, whose name is cleared) is never compared. Each name
    // is checked only against earlier ones, so the later of two duplicates raises.
    for (std::size_t j = 1; j < i; ++j) {
        if (os::AnsiCompareText(name, indexes[j].name) == 0) RaiseEngineError(status::IndexExists, fileName, {}, name);
    }
}

}  // namespace

void BuildFieldLayout(FieldDescriptorList& fields, std::uint16_t localeId, std::uint16_t sortId,
                      std::string_view fileName) {
    TFormatSettingsScope scope(BuildFormatSettings(false, localeId, sortId));
    // Names are trimmed and cut before any check, since CheckFieldName compares each name with
    // every other one, later fields included.
    for (EngineFieldDescriptor& f : fields) f.name = LeftChars(TrimChar(f.name, ' '), EngineFieldDescriptor::MaxName);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        CheckFieldName(fields, i, fileName);
        CheckFieldType(fields[i], fileName);
    }
    LayoutFields(fields, fileName);
}

void ValidateIndexDefinitions(const FieldDescriptorList& fields, std::vector<TIndexDescriptor>& indexes,
                              bool noPrimaryIndex, std::string_view fileName) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        TIndexDescriptor& d = indexes[i];
        const bool primary = i == 0;
        CheckKeyFields(fields, d, primary, noPrimaryIndex, fileName);
        if (primary) {
            d.name.clear();
            continue;
        }
        // Each name is upper-cased before its own check, so every earlier name it is compared with
        // is already in that form.
        d.name = os::Cp949UpperCase(TrimChar(d.name, ' '));
        CheckIndexName(indexes, i, fileName);
        // A non-unique index's key grows by 4 bytes after CheckKeyFields has checked it against
        // idx::MaxKeySize.
        if (d.unique == 0) d.keySize = static_cast<std::uint16_t>(d.keySize + 4);
    }
}

}  // namespace orrisel::engine
