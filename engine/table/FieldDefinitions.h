#pragma once
// The check of field definitions that a table is created with or that
// replace its logical field list.
#include <cstdint>
#include <string_view>

#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

// Checks the descriptors in order with the format settings of the table's
// locale in force (the fixed US settings for locale 0), naming the file and
// the field: names trimmed and cut to 30 bytes in the descriptor, then one
// that is empty, does not start with a letter or repeats another's name
// (letter case aside) is 10038; a repeated field number, type 0 or a size
// above 250 for strings and bytes is 10000; a default, minimum or maximum
// text the type cannot read is 10006. Offsets are not assigned.
void CheckFieldDefinitions(FieldDescriptorList& fields, std::string_view fileName, std::uint16_t localeId,
                           std::uint16_t sortId);

}  // namespace orrisel::engine
