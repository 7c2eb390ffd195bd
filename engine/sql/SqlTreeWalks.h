#pragma once
// Walks the statement parser makes over a freshly parsed expression tree,
// all of them iterative, so a deep tree cannot exhaust the stack; and the
// AND-joining that binding and execution build conditions with.
#include <cstdint>
#include <vector>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

// Appends the parameter nodes depth first, left operand before right: the
// order of the "?" markers in the text.
void CollectParameters(ExpressionNode* tree, std::vector<ExpressionNode*>& parameters);

// Marks every comparison with columns on both sides with the join kind.
void MarkJoinComparisons(ExpressionNode& tree, std::uint8_t joinKind);

// The number of nodes on the longest path from the root.
int TreeDepth(const ExpressionNode& tree);

// True when the tree cannot give a boolean whatever its columns turn out
// to be: a typed constant, NULL, arithmetic, a sign or a scalar function.
bool IsNeverBoolean(const ExpressionNode& tree);

// Joins `part` to `tree` with AND (`tree` may be empty).
void AppendWithAnd(ExprNodePtr& tree, ExprNodePtr part);

}  // namespace orrisel::engine
