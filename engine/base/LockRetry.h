#pragma once
// How every lock region of a table is waited for: one attempt, then one more
// after each pause while the refusals stay within the rule's retry count
// (so at most retries + 1 attempts). The pauses go through the file's disk
// implementation, where a test can count them instead of sleeping.
#include <cstdint>
#include <functional>

#include "engine/base/FileHandler.h"

namespace orrisel::engine {

struct TLockRetry {
    unsigned retries;
    std::uint32_t pauseMs;
};

// The write semaphore of a data file and the writer lock and reader slots of
// index and BLOB files.
inline constexpr TLockRetry SharingLockRetry{8192, 3};

// Runs `attempt` under the rule; true once it succeeded, false when every
// attempt was refused.
bool RetryLock(TFileHandler& file, const TLockRetry& rule, const std::function<bool()>& attempt);
// The same for one fixed region of `file`.
bool LockRegionWithRetry(TFileHandler& file, std::int64_t offset, std::int64_t length,
                         const TLockRetry& rule = SharingLockRetry);

}  // namespace orrisel::engine
