#pragma once
// Which of a statement's sources an expression belongs to.
#include "engine/expr/ExprNode.h"
#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

struct TCorrelation {
    TSourceDataFile* source = nullptr;  // nullptr: no table (constants) or several
    bool several = false;
};

// A column belongs to the source its names find; a constant to none; a
// unary node, function or extended predicate where its first operand does;
// a binary node to one table when both operands name it or one names none.
TCorrelation GetSingleCorrelation(const TOwnedList<TSourceDataFile>& sources, const ExpressionNode& node);

// The tree refers to some column.
bool HasColumns(const ExpressionNode& node);

bool IsComparison(const ExpressionNode& node);

// Exchanges a comparison's operands and mirrors its operator.
void ExchangeOperands(ExpressionNode& comparison);

}  // namespace orrisel::engine
