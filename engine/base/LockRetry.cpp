/*
 * Locks one fixed region of a file, retrying by a TLockRetry rule through RetryLock.
 */
#include "engine/base/LockRetry.h"

namespace orrisel::engine {

bool LockRegionWithRetry(TFileHandler& file, std::int64_t offset, std::int64_t length, const TLockRetry& rule) {
    return RetryLock(file, rule, [&] { return file.LockRegion(offset, length, true); });
}

}  // namespace orrisel::engine
