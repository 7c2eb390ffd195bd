#pragma once
// The dataset framework's error: misuse of a dataset, a field or a data
// link. The engine's own error derives from it.
#include "platform/os/Exception.h"

namespace orrisel::data {

// The base is virtual so that an error can be both this and another
// kind of the system's errors (the engine's conversion error) and still be
// caught as one Exception.
class EDatabaseError : public virtual Exception {
public:
    using Exception::Exception;
};

}  // namespace orrisel::data
