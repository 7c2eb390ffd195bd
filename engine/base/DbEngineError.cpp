#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

namespace {

TErrorContext* currentContext = nullptr;

[[noreturn]] void Throw(TStatus code) {
    throw EDbEngineError(code);
}

}  // namespace

EDbEngineError::EDbEngineError(TStatus code)
    : EDbEngineError(code, EngineErrorMessage(code, currentContext ? *currentContext : TErrorContext{})) {}

EDbEngineError::EDbEngineError(TStatus code, std::string message)
    : data::EDatabaseError("Database Engine Error # " + std::to_string(code) + " " + message),
      errors_{TDbError{code, std::move(message)}} {}

void RaiseEngineError(TStatus code, std::string_view fileName, std::string_view fieldName,
                      std::string_view indexName, std::string_view sqlText) {
    if (currentContext) {
        // 10758 means the engine is not started: there is no context to keep.
        *currentContext = code == status::EngineNotStarted
                              ? TErrorContext{}
                              : TErrorContext{code, EngineText(fieldName), EngineText(fileName),
                                              EngineText(sqlText), EngineText(indexName)};
    }
    Throw(code);
}

void CheckEngineStatus(TStatus code) {
    if (code != status::Ok) Throw(code);
}

void SetCurrentErrorContext(TErrorContext* context) { currentContext = context; }

}  // namespace orrisel::engine
