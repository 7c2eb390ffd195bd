#pragma once
// A field's place in a record slot, taken from its descriptor once, for
// readers that test or sum a column on every record without the field
// layer. Its answers are IsSlotFieldNull's and SlotFieldValue's.
#include <cstdint>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/format/RecordLayout.h"

namespace orrisel::engine {

struct TSlotField {
    bool nullable = true;
    std::uint16_t flagAt = 0, valueAt = 0, size = 0;

    static TSlotField Of(const EngineFieldDescriptor& field) {
        if (field.IsAutoIncrement()) return {false, field.offset, RecordIdentityOffset, 4};
        return {true, field.offset, static_cast<std::uint16_t>(field.offset + 1), field.physicalSize};
    }
    bool IsNull(const std::uint8_t* slot) const { return nullable && slot[flagAt] == 0; }
    const std::uint8_t* Value(const std::uint8_t* slot) const { return slot + valueAt; }
};

}  // namespace orrisel::engine
