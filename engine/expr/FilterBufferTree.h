#pragma once
// Turns a compiled filter buffer (FilterBuffer) back into an expression tree
// that the record filter evaluates and grades. Every offset is checked
// before it is followed: a damaged buffer is 10051, never a wild read.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "engine/expr/ExprNode.h"
#include "engine/expr/ExprRecord.h"

namespace orrisel::engine {

// The table's field of that name (case aside); false when there is none.
using TFilterFieldLookup = std::function<bool(std::string_view name, ExprFieldInfo& field)>;

// The tree of the buffer. An unknown field is 9985 naming it; a buffer whose
// offsets or sizes do not hold is 10051.
ExprNodePtr ConvertFilterBuffer(std::span<const std::uint8_t> buffer, const TFilterFieldLookup& lookup,
                                const std::string& fileName);

}  // namespace orrisel::engine
