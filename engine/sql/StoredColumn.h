#pragma once
// A plain column of a stored field read from its source's record bytes, as
// the evaluator reads it (ReadColumn through the field layer), without the
// evaluator: the statement's per-row reads of such columns.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/expr/ExprNode.h"
#include "engine/format/SlotField.h"

namespace orrisel::engine {

struct TStoredColumn {
    const std::vector<std::uint8_t>* record = nullptr;
    TSlotField slot;
    bool text = false;

    // The field's bytes (zero when null; a text cut at the field's last
    // byte) over a value holder whose type fields were set and whose bytes
    // past the field were cleared once.
    void Read(ExpressionNode& value) const {
        const std::uint8_t* bytes = record->data();
        value.isNull = slot.IsNull(bytes);
        if (value.isNull) std::fill_n(value.value.data(), slot.size, std::uint8_t{0});
        else std::memcpy(value.value.data(), slot.Value(bytes), slot.size);
        if (text && slot.size > 0) value.value[slot.size - 1u] = 0;
    }
};

}  // namespace orrisel::engine
