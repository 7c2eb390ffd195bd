/*
 * Converts between component field and index definitions and the engine's fixed-size descriptors.
 * Names are cut to the engine's limit, types go through EngineFieldType, and option bits map to
 * byte flags and back. Index field lists become field numbers through a caller-supplied lookup,
 * and numbers turn back into ';'-joined names.
 */
#include "engine/dataset/DbTableDescriptors.h"

#include <algorithm>

#include "engine/base/BaseRoutines.h"
#include "engine/dataset/DbFieldTypes.h"

namespace orrisel::engine {

using namespace data;

EngineFieldDescriptor FieldDescriptorOf(std::uint16_t fieldNumber, const std::string& name, TFieldType type, int size,
                                        bool required) {
    EngineFieldDescriptor field;
    field.fieldNumber = fieldNumber;
    field.name = LeftChars(name, EngineFieldDescriptor::MaxName);
    const TEngineFieldType engineType = EngineFieldType(type);
    field.fieldType = engineType.type;
    field.subType = engineType.subType;
    // The size is clamped to a byte: 300 becomes 255 and -5 becomes 0. Only string and byte types
    // keep it as a size, and BCD keeps it as decimals; other types leave both untouched.
    const auto stored = static_cast<std::uint8_t>(std::clamp(size, 0, 255));
    if (type == ftString || type == ftBytes || type == ftVarBytes) field.size = stored;
    if (type == ftBCD) field.decimals = stored;
    field.required = required ? 1 : 0;
    return field;
}

TIndexDescriptor IndexDescriptorOf(const std::string& name, const std::string& fields, TIndexOptions options,
                                   std::uint8_t compression,
                                   const std::function<std::uint16_t(const std::string&)>& fieldNumberOf) {
    TIndexDescriptor index;
    index.name = LeftChars(name, EngineFieldDescriptor::MaxName);
    index.descending = (options & ixDescending) != 0 ? 1 : 0;
    // Every key field takes the index-wide direction.
    index.fieldDescending.fill(index.descending);
    index.caseInsensitive = (options & ixCaseInsensitive) != 0 ? 1 : 0;
    index.unique = (options & ixUnique) != 0 ? 1 : 0;
    index.compression = compression;
    for (const std::string& field : SplitFieldNames(fields)) {
        // Fields beyond idx::MaxKeyFields are dropped without error.
        if (index.fieldCount == idx::MaxKeyFields) break;
        index.fieldNumbers[index.fieldCount++] = fieldNumberOf(field);
    }
    return index;
}

TIndexDef IndexDefOf(const TIndexDescriptor& index, bool primary,
                     const std::function<std::string(std::uint16_t)>& fieldNameOf) {
    TIndexDef def;
    def.Name = index.name;
    // The count is bounded by MaxKeyFields too. Numbers 1 and 3 naming ID and Name give "ID;Name".
    for (int i = 0; i < index.fieldCount && i < idx::MaxKeyFields; ++i) {
        if (i > 0) def.Fields += ';';
        def.Fields += fieldNameOf(index.fieldNumbers[static_cast<std::size_t>(i)]);
    }
    if (primary) def.Options |= ixPrimary;
    if (index.descending != 0) def.Options |= ixDescending;
    if (index.caseInsensitive != 0) def.Options |= ixCaseInsensitive;
    if (index.unique != 0) def.Options |= ixUnique;
    return def;
}

}  // namespace orrisel::engine
