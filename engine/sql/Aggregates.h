#pragma once
// How SUM, COUNT, MIN, MAX and AVG take one more value into a result row's
// accumulator, by the column's type.
#include <cstdint>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

// A null value adds nothing. `accumulator` holds the column's value bytes
// and null flag; an AVG accumulator is a float sum.
void Accumulate(std::uint8_t kind, std::uint8_t type, std::uint8_t decimals, const ExpressionNode& value,
                ExpressionNode& accumulator);

// A zero of the type (0, 0.0, a BCD zero with those decimals), not null.
void SetZero(std::uint8_t type, std::uint8_t decimals, ExpressionNode& node);

}  // namespace orrisel::engine
