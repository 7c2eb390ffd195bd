#pragma once
// Type checking of expression trees after parsing: binds columns, turns
// quoted column names into columns, reads date and time literals, refuses
// operand types that do not fit and gives every node its result type.
#include <cstdint>
#include <string>

#include "engine/expr/ExprNode.h"
#include "engine/expr/ExprRecord.h"

namespace orrisel::engine {

// Checks the tree in place; every refusal raises `status` with a message
// ending in " in " + context. Date and time texts are read as SQL writes
// them (month/day/year).
void CheckExpressionTypes(std::uint16_t status, const std::string& context, ExpressionNode& node,
                          ExprColumnBinder& binder);

// The result type of + - * / for two operand types; 0 when the pair is refused.
std::uint8_t ArithmeticResultType(std::int32_t code, std::uint8_t left, std::uint8_t right);

// Whether comparison `code` accepts the right operand's type for the left one's.
bool ComparisonAccepts(std::int32_t code, const ExpressionNode& l, const ExpressionNode& r);

// Type classes the checker and the evaluator share.
bool IsIntegerType(std::uint8_t type);
bool IsNumericType(std::uint8_t type);
bool IsDateTimeType(std::uint8_t type);

}  // namespace orrisel::engine
