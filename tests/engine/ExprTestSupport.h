#pragma once
// Shared by the expression tests: a compact rendering of trees, parsing
// helpers and an in-memory record the type checker and evaluator read.
#include <map>
#include <string>

#include "engine/ExprNode.h"
#include "engine/ExprParser.h"

namespace orrisel::engine::testing {

// (op child ...) with operators named by code, constants by value.
std::string Render(const ExpressionNode* node);

// Parses a whole text as a condition; the text must be used up.
ExprNodePtr ParseText(const std::string& text, int flags = 15,
                      const std::string& context = "WHERE or JOIN clause");

// The message an SQL error with this text carries.
std::string SqlMessage(const std::string& text);

// A fixed clock: 2024-01-07 (a Sunday) 13:30:00.
TDateTime FixedNow();

}  // namespace orrisel::engine::testing
