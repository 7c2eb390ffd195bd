#pragma once
// The new definition of a table for an alter: its fields (each naming the
// field number it has in the table today, so that its data is kept) and its
// indexes, the first of them the primary index.
#include <cstdint>
#include <string>

#include "platform/data/DefinitionList.h"
#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"

namespace orrisel::engine {

struct TRestructureFieldDef {
    std::string Name;
    data::TFieldType DataType = data::ftUnknown;
    bool Required = false;
    std::uint16_t Size = 0;
    std::int32_t FieldNo = 0;
    std::string DefaultValue;
    std::string MinValue;
    std::string MaxValue;
    std::string Description;
};

// "Invalid field size" unless the size suits the type: 1 to 250 for
// strings and bytes, 0 to 8 decimals for BCD, 0 for everything else.
void CheckFieldSize(data::TFieldType type, int size);

// Found by name ignoring case; a missing one raises "Field '%s' not found".
class TRestructureFieldDefs : public data::TDefinitionList<TRestructureFieldDef> {
public:
    TRestructureFieldDefs() : TDefinitionList({}, "Field") {}

    // "Field name missing", "Duplicate field name '%s'", "Invalid field size".
    TRestructureFieldDef& Add(const std::string& name, data::TFieldType type, int size, bool required,
                              const std::string& defaultValue, const std::string& minValue,
                              const std::string& maxValue, const std::string& description, std::int32_t fieldNo);
};

struct TRestructureIndexDef {
    std::string Name;
    std::string Fields;  // ";"-separated; none for an expression index
    data::TIndexOptions Options = 0;
    std::uint8_t Compression = 0;
};

class TRestructureIndexDefs : public data::TDefinitionList<TRestructureIndexDef> {
public:
    TRestructureIndexDefs() : TDefinitionList({}, "Index") {}

    // "Duplicate index name '%s'". An expression index keeps no field names.
    TRestructureIndexDef& Add(const std::string& name, const std::string& fields, data::TIndexOptions options,
                              std::uint8_t compression = 0);
};

}  // namespace orrisel::engine
