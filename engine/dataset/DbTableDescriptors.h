#pragma once
// The engine's field and index descriptors that a table component makes
// from the platform's definitions when it creates or alters a table, and
// the index definitions it reads back from a table.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/format/IndexFormat.h"
#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"

namespace orrisel::engine {

// Name cut to 30, engine type and subtype of `type`; `size` is the size of
// strings and bytes and the decimals of BCD. A size the engine cannot hold
// stays too large, so that the engine refuses it.
EngineFieldDescriptor FieldDescriptorOf(std::uint16_t fieldNumber, const std::string& name, data::TFieldType type,
                                        int size, bool required);

// Name cut to 30, the options' flags (descending for every key field alike)
// and the key fields' numbers (at most 16) as `fieldNumberOf` gives them.
TIndexDescriptor IndexDescriptorOf(const std::string& name, const std::string& fields, data::TIndexOptions options,
                                   std::uint8_t compression,
                                   const std::function<std::uint16_t(const std::string&)>& fieldNumberOf);

// The definition of the table's index; `fieldNameOf` names a key field.
data::TIndexDef IndexDefOf(const TIndexDescriptor& index, bool primary,
                           const std::function<std::string(std::uint16_t)>& fieldNameOf);

}  // namespace orrisel::engine
