/*
 * Formats and throws the engine's SQL errors. The code and the text are kept in the exception, and
 * the message joins them in the engine's form.
 */
#include "engine/ExprError.h"

#include "engine/ExprNode.h"

namespace orrisel::engine {

namespace {
// Engine messages are cut to 127 characters.
constexpr std::size_t kMessageMax = 127;

std::string BuildMessage(std::uint16_t code, const std::string& text) {
    std::string message = "SQL - " + text;
    // The 127-character cut covers the "SQL - " prefix and the text; the "Database Engine Error #"
    // part and the code come on top of it.
    if (message.size() > kMessageMax) message.resize(kMessageMax);
    return "Database Engine Error # " + std::to_string(code) + " " + message;
}
}  // namespace

EExprEngineError::EExprEngineError(std::uint16_t code, std::string sqlText)
    : EDatabaseError(BuildMessage(code, sqlText)), code_(code), sqlText_(std::move(sqlText)) {}

void RaiseExprError(std::uint16_t code, const std::string& text) {
    throw EExprEngineError(code, text.substr(0, kExprTextMax));
}

void RaiseDepthError() {
    RaiseSqlError("Expression is nested deeper than " + std::to_string(kMaxExpressionDepth) +
                  " levels");
}

}  // namespace orrisel::engine
