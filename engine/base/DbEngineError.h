#pragma once
// The engine's exception and its one raise routine. Every engine layer
// reports a failure through RaiseEngineError at the point it is found.
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DbStatus.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {

// One engine error entry: the code and its message without the prefix.
struct TDbError {
    std::int32_t errorCode = 0;
    std::string message;
};

class EDbEngineError : public data::EDatabaseError {
public:
    // Builds "Database Engine Error # <code> <message>" from the current
    // session's error context.
    explicit EDbEngineError(TStatus code);

    const std::vector<TDbError>& Errors() const noexcept { return errors_; }
    int ErrorCount() const noexcept { return static_cast<int>(errors_.size()); }
    TStatus ErrorCode() const noexcept { return static_cast<TStatus>(errors_.front().errorCode); }

protected:
    EDbEngineError(TStatus code, std::string message);

private:
    std::vector<TDbError> errors_;
};

// A number text of an expression that does not convert: the engine's error
// with status 10006 (the code of a value text that its type cannot read)
// and the conversion's own text, still caught as the conversion error by
// callers that expect that.
class EDbConvertError : public EDbEngineError, public os::EConvertError {
public:
    explicit EDbConvertError(const os::EConvertError& conversion);
};

// Records the context of the failure in the current session (when there is
// one), then raises EDbEngineError. Pass empty texts for names that do not
// apply.
[[noreturn]] void RaiseEngineError(TStatus code, std::string_view fileName = {},
                                   std::string_view fieldName = {}, std::string_view indexName = {},
                                   std::string_view sqlText = {});

// Records 10006 with the text in the session, then raises EDbConvertError.
[[noreturn]] void RaiseConvertError(const os::EConvertError& conversion, std::string_view text);

// The one way from a returned status to the exception: nothing for 0, any
// other status raised with the context as last recorded.
void CheckEngineStatus(TStatus code);

// Where failures are recorded: the current session's context, or nullptr
// when there is none. Only the session layer sets it, as sessions come and go.
void SetCurrentErrorContext(TErrorContext* context);

}  // namespace orrisel::engine
