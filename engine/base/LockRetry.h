#pragma once
// How every lock region of a table is waited for: one attempt, then one more
// after each pause while the refusals stay within the rule's retry count
// (so at most retries + 1 attempts). The pauses go through the file's disk
// implementation, where a test can count them instead of sleeping.
#include <cstdint>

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
// attempt was refused. Taken as it is, not wrapped: every statement's locks
// come through here, and a wrapper of a lambda holding three references
// would be allocated at each.
template <typename Attempt>
bool RetryLock(TFileHandler& file, const TLockRetry& rule, Attempt&& attempt) {
    for (unsigned refusals = 0;;) {
        if (attempt()) return true;
        if (++refusals > rule.retries) return false;
        file.PauseBeforeRetry(rule.pauseMs);
    }
}
// The same for one fixed region of `file`.
bool LockRegionWithRetry(TFileHandler& file, std::int64_t offset, std::int64_t length,
                         const TLockRetry& rule = SharingLockRetry);

}  // namespace orrisel::engine
