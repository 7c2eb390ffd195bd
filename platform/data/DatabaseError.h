#pragma once
// The dataset framework's error: misuse of a dataset, a field or a data
// link. The engine's own error derives from it.
#include "platform/os/Exception.h"

namespace orrisel::data {

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace orrisel::data
