#pragma once
// The stored form of a field's default value text, as a new record gets it.
#include <cstdint>

#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

// Writes the default of the field into `value` (MaxFieldValueSize bytes,
// cleared first) and answers true; false when the field has no default text
// or its type takes none (BLOB, bytes and the like). The text is read with
// the run-time format settings in force; one that does not read as the type
// raises os::EConvertError.
bool DefaultFieldValue(const EngineFieldDescriptor& field, std::uint8_t* value);

}  // namespace orrisel::engine
