/*
 * Builds and raises the engine's exception. A raise first stores the failure's names in the
 * current session's error context, when one is set. The exception's constructor then turns the
 * code and that context into its message.
 */
#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

namespace {

// Set only by SetCurrentErrorContext. While it is nullptr, messages are built from an empty
// context and raises record nothing.
TErrorContext* currentContext = nullptr;

[[noreturn]] void Throw(TStatus code) {
    throw EDbEngineError(code);
}

}  // namespace

EDbEngineError::EDbEngineError(TStatus code)
    : EDbEngineError(code, EngineErrorMessage(code, currentContext ? *currentContext : TErrorContext{})) {}

// Exception is a virtual base, as EDbConvertError initializes it directly. Built inside
// EDbConvertError, this Exception initializer is skipped, and EDbConvertError builds the same
// prefixed text itself.
EDbEngineError::EDbEngineError(TStatus code, std::string message)
    : Exception("Database Engine Error # " + std::to_string(code) + " " + message),
      data::EDatabaseError(Exception::Message()),
      errors_{TDbError{code, std::move(message)}} {}

EDbConvertError::EDbConvertError(const os::EConvertError& conversion)
    : Exception("Database Engine Error # " + std::to_string(status::BadValidityCheck) + " " + conversion.Message()),
      EDbEngineError(status::BadValidityCheck, conversion.Message()),
      os::EConvertError(conversion.Message()) {}

void RaiseConvertError(const os::EConvertError& conversion, std::string_view text) {
    // The unconvertible text goes in the slot where RaiseEngineError puts the field name, and the
    // other names stay empty.
    if (currentContext) *currentContext = TErrorContext{status::BadValidityCheck, EngineText(text), {}, {}, {}};
    throw EDbConvertError(conversion);
}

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
