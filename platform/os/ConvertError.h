#pragma once
// The error of a text that does not convert to a number, date or time, and
// of an invalid date or time encoding.
#include "platform/os/Exception.h"

namespace orrisel::os {

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace orrisel::os
