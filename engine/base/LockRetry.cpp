#include "engine/base/LockRetry.h"

namespace orrisel::engine {

bool RetryLock(TFileHandler& file, const TLockRetry& rule, const std::function<bool()>& attempt) {
    for (unsigned refusals = 0;;) {
        if (attempt()) return true;
        if (++refusals > rule.retries) return false;
        file.PauseBeforeRetry(rule.pauseMs);
    }
}

bool LockRegionWithRetry(TFileHandler& file, std::int64_t offset, std::int64_t length, const TLockRetry& rule) {
    return RetryLock(file, rule, [&] { return file.LockRegion(offset, length, true); });
}

}  // namespace orrisel::engine
