#pragma once
// The checks a new table's field and index definitions pass before any file
// is made: names, numbers, types, sizes, value texts, key fields and sizes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/format/IndexFormat.h"

namespace orrisel::engine {

inline constexpr int MaxCreateSecondaryIndexes = 32;

// The field definitions checked as a new table's (names, numbers, types,
// sizes, value texts), then their sizes and offsets laid out.
void BuildFieldLayout(FieldDescriptorList& fields, std::uint16_t localeId, std::uint16_t sortId,
                      std::string_view fileName);

// The primary index first, then the secondary ones: key fields (10023), key
// sizes (10026), names (10022) and duplicate names (10027). Fills each
// descriptor's field count and key size and clears its root and free head.
void ValidateIndexDefinitions(const FieldDescriptorList& fields, std::vector<TIndexDescriptor>& indexes,
                              bool noPrimaryIndex, std::string_view fileName);

}  // namespace orrisel::engine
