#pragma once
// How the expression modules raise their SQL errors. The engine's own
// exception class lives in the engine base; until it is in the tree this
// stand-in carries the same code and message form, so callers and tests see
// "Database Engine Error # <code> SQL - <text>".
#include <cstdint>
#include <string>

#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

inline constexpr std::uint16_t kSqlErrorCode = 11949;

class EExprEngineError : public data::EDatabaseError {
public:
    EExprEngineError(std::uint16_t code, std::string sqlText);
    std::uint16_t Code() const noexcept { return code_; }
    const std::string& SqlText() const noexcept { return sqlText_; }

private:
    std::uint16_t code_;
    std::string sqlText_;
};

[[noreturn]] void RaiseExprError(std::uint16_t code, const std::string& text);
[[noreturn]] inline void RaiseSqlError(const std::string& text) { RaiseExprError(kSqlErrorCode, text); }

// The clear refusal of a tree nested deeper than the engine allows.
[[noreturn]] void RaiseDepthError();

}  // namespace orrisel::engine
