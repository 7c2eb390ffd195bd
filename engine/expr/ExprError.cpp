/*
 * Raises expression errors through the engine's error routine, and refuses over-deep trees with
 * code 11949.
 */
#include "engine/expr/ExprError.h"

namespace orrisel::engine {

void RaiseExprError(TStatus code, const std::string& text) {
    RaiseEngineError(code, {}, {}, {}, text);
}

void RaiseDepthError() {
    RaiseSqlError("Expression is nested deeper than " + std::to_string(kMaxExpressionDepth) +
                  " levels");
}

}  // namespace orrisel::engine
