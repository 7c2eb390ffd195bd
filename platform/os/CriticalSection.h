#pragma once
// A lock the owning thread may take again, held by scope.
#include <mutex>

namespace orrisel::os {

using CriticalSection = std::recursive_mutex;
using CriticalSectionGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace orrisel::os
