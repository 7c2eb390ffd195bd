/*
 * Checks a new table's field and index definitions before any file is made, raising an engine
 * error naming the file at the first fault. BuildFieldLayout checks the fields and only then lays
 * out their sizes and offsets. ValidateIndexDefinitions walks the index list with slot 0 as the
 * primary. For each index it resolves the key fields against the field list and fills in the key's
 * field count and size. Secondary names are then normalised and checked against the names before
 * them.
 */
#include "engine/table/TableDefinition.h"

#include <algorithm>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/table/FieldDefinitions.h"
#include "engine/format/RecordLayout.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {
namespace {

// A linear search by field number; null when no field has it.
const EngineFieldDescriptor* FindField(const FieldDescriptorList& fields, std::uint16_t number) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.fieldNumber == number; });
    return it == fields.end() ? nullptr : &*it;
}

// Counts the key fields and sums their key bytes.
void CheckKeyFields(const FieldDescriptorList& fields, TIndexDescriptor& d, bool primary, bool noPrimaryIndex,
                    std::string_view fileName) {
    // Each key field costs its physical size plus one byte, e.g. fields of sizes 4 and 10 give a
    // key size of 16.
    const std::string name = primary ? std::string("Primary") : d.name;
    std::size_t keySize = 0;
    int count = 0;
    for (; count < idx::MaxKeyFields && d.fieldNumbers[count] != 0; ++count) {
        const EngineFieldDescriptor* f = FindField(fields, d.fieldNumbers[count]);
        if (f == nullptr) {
            if (primary && noPrimaryIndex) break;
            RaiseEngineError(status::BadIndexField, fileName, {}, name);
        }
        keySize += f->physicalSize + 1u;
    }
    // Entries past the first zero, or past an unresolved field where the loop broke, are zeroed so
    // the count and the list agree.
    std::fill(d.fieldNumbers.begin() + count, d.fieldNumbers.end(), 0);
    // A table without a primary index keeps an empty primary slot, so only that slot may end with
    // key size 0.
    const bool mayBeEmpty = primary && noPrimaryIndex;
    if (keySize > idx::MaxKeySize || (keySize == 0 && !mayBeEmpty))
        RaiseEngineError(status::BadKeySize, fileName, {}, name);
    d.fieldCount = static_cast<std::uint8_t>(count);
    d.keySize = static_cast<std::uint16_t>(keySize);
    d.root = d.freeHead = 0;
}

// Starts at 1 so the primary slot's cleared name is never compared; each duplicate is reported at
// the later index, case-insensitively.
void CheckIndexName(const std::vector<TIndexDescriptor>& indexes, std::size_t i, std::string_view fileName) {
    const std::string& name = indexes[i].name;
    if (name.empty() || !IsNameLetter(name[0])) RaiseEngineError(status::UnknownIndex, fileName, {}, name);
    for (std::size_t j = 1; j < i; ++j) {
        if (os::AnsiCompareText(name, indexes[j].name) == 0) RaiseEngineError(status::IndexExists, fileName, {}, name);
    }
}

}  // namespace

void BuildFieldLayout(FieldDescriptorList& fields, std::uint16_t localeId, std::uint16_t sortId,
                      std::string_view fileName) {
    CheckFieldDefinitions(fields, fileName, localeId, sortId);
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
        // Names are trimmed and upper-cased before the check, so "ab " and "AB" clash.
        d.name = os::Cp949UpperCase(TrimChar(d.name, ' '));
        CheckIndexName(indexes, i, fileName);
        // Non-unique keys grow by 4 bytes, e.g. 16 becomes 20.
        if (d.unique == 0) d.keySize = static_cast<std::uint16_t>(d.keySize + 4);
    }
}

}  // namespace orrisel::engine
