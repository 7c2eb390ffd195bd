#pragma once
// Evaluation of expression trees for the current record or row. Column values
// come from a reader, so the evaluator knows nothing of tables.
#include <array>
#include <cstdint>

#include "engine/expr/ExprNode.h"
#include "engine/expr/ExprRecord.h"

namespace orrisel::engine {

// The result node receives the value with its type and flags (kind
// constant, no children; its names are left as they were). Locale
// id 0 compares strings by bytes. Without a reader a column keeps the
// node's own value.
void EvaluateExpression(const ExpressionNode& node, ExprRecordReader* reader, ExpressionNode& result,
                        std::uint16_t sortId, std::uint16_t localeId);

// Converts the value of `value` (of the source node's type) to the target
// node's type into `destination`; pairs without a conversion leave it as is.
void ConvertExpressionValue(const ExpressionNode& source, const ExpressionNode& value,
                            const ExpressionNode& target,
                            std::array<std::uint8_t, kExprValueSize>& destination);

}  // namespace orrisel::engine
