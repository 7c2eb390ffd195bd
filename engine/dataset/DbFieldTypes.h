#pragma once
// Engine field types and the platform's field types, both ways.
#include <cstdint>
#include "engine/format/EngineFieldDescriptor.h"
#include "platform/data/FieldType.h"

namespace orrisel::engine {

struct TDbFieldType {
    data::TFieldType type = data::ftUnknown;
    int size = 0;
    int precision = 0;
};

// ftUnknown for a type the platform has no field for.
TDbFieldType PlatformFieldType(const EngineFieldDescriptor& field);

struct TEngineFieldType {
    std::uint8_t type = 0;
    std::uint8_t subType = 0;
};

TEngineFieldType EngineFieldType(data::TFieldType type);

}  // namespace orrisel::engine
