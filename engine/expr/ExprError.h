#pragma once
// How the expression modules raise their errors: through the engine's one
// error routine, the message text going in as the SQL text of the context.
#include <cstdint>
#include <string>

#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

inline constexpr TStatus kSqlErrorCode = 11949;

[[noreturn]] void RaiseExprError(TStatus code, const std::string& text);
[[noreturn]] inline void RaiseSqlError(const std::string& text) { RaiseExprError(kSqlErrorCode, text); }

// The deepest nesting any tree may have; deeper input is refused with 11949.
inline constexpr int kMaxExpressionDepth = 256;

// The clear refusal of a tree nested deeper than the engine allows.
[[noreturn]] void RaiseDepthError();

}  // namespace orrisel::engine
