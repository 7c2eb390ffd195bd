#include "engine/base/DbEngineError.h"

#include "engine/base/DbSession.h"

namespace orrisel::engine {

namespace {

[[noreturn]] void Throw(TStatus code) {
    throw EDbEngineError(code);
}

}  // namespace

EDbEngineError::EDbEngineError(TStatus code) : EDbEngineError(code, EngineErrorMessage(code)) {}

EDbEngineError::EDbEngineError(TStatus code, std::string message)
    : data::EDatabaseError("Database Engine Error # " + std::to_string(code) + " " + message),
      errors_{TDbError{code, std::move(message)}} {}

void RaiseEngineError(TStatus code, std::string_view fileName, std::string_view fieldName,
                      std::string_view indexName, std::string_view sqlText) {
    if (TFileSession* session = CurrentEngineSession()) {
        // 10758 means the engine is not started: there is no context to keep.
        session->Context() = code == status::EngineNotStarted
                                 ? TErrorContext{}
                                 : TErrorContext{code, EngineText(fieldName), EngineText(fileName),
                                                 EngineText(sqlText), EngineText(indexName)};
    }
    Throw(code);
}

void CheckEngineStatus(TStatus code) {
    if (code != status::Ok) Throw(code);
}

}  // namespace orrisel::engine
