#pragma once
// The error of a text that does not convert to a number, date or time, and
// of an invalid date or time encoding.
#include "platform/os/Exception.h"

#include <string>
#include <string_view>

namespace orrisel::os {

class EConvertError : public virtual Exception {  // virtual: see EDatabaseError
public:
    using Exception::Exception;

    // "'text' is not a valid " + kind, e.g. kind "integer value" or "date".
    static EConvertError NotValid(std::string_view text, std::string_view kind) {
        return EConvertError("'" + std::string(text) + "' is not a valid " + std::string(kind));
    }
};

}  // namespace orrisel::os
