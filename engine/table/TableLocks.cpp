/*
 * Keeps a table's lock state over byte regions of its data file. There is a one-byte write
 * semaphore, one byte per record counted down from RecordLockBase, and a wide table region. Takes
 * go through retries, while releases unlock once. The flags and the record list mirror what this
 * object holds, so a repeated take or release is a no-op.
 */
#include "engine/table/TableLocks.h"

#include <algorithm>

#include "engine/base/DbEngineError.h"
#include "engine/base/LockRetry.h"

namespace orrisel::engine {

void TTableLocks::TakeWriteSemaphore() {
    if (semaphore_) return;
    if (!LockRegionWithRetry(data_, WriteSemaphoreOffset, 1)) RaiseEngineError(status::LockFailure, data_.FileName());
    semaphore_ = true;
}

void TTableLocks::ReleaseWriteSemaphore() {
    if (!semaphore_) return;
    // The flag is cleared before unlocking, so a raised failure still leaves the semaphore counted
    // as released.
    semaphore_ = false;
    if (!data_.LockRegion(WriteSemaphoreOffset, 1, false)) RaiseEngineError(status::LockFailure, data_.FileName());
}

bool TTableLocks::LockWithRetries(std::int64_t offset, std::int64_t length) {
    return LockRegionWithRetry(data_, offset, length, TLockRetry{retryCount, waitTime});
}

bool TTableLocks::RecordLocked(std::uint32_t number) const {
    return std::find(records_.begin(), records_.end(), number) != records_.end();
}

bool TTableLocks::LockRecord(std::uint32_t number) {
    if (RecordLocked(number)) return false;
    // Record n's byte is RecordLockBase - n, e.g. record 3 at 0x7FFFFFFB, so record bytes run
    // downward below the semaphore byte.
    if (!LockWithRetries(RecordLockBase - number, 1)) RaiseEngineError(status::RecordLocked, data_.FileName());
    records_.push_back(number);
    return true;
}

void TTableLocks::UnlockRecord(std::uint32_t number) {
    const auto it = std::find(records_.begin(), records_.end(), number);
    if (it == records_.end()) return;
    // The record leaves the list before the unlock, so a failed unlock is not retried by
    // UnlockAllRecords.
    records_.erase(it);
    if (!data_.LockRegion(RecordLockBase - number, 1, false)) RaiseEngineError(status::UnlockFailed, data_.FileName());
}

void TTableLocks::UnlockAllRecords() {
    while (!records_.empty()) UnlockRecord(records_.back());
}

void TTableLocks::LockTable() {
    if (table_) return;
    if (!LockWithRetries(TableLockOffset, TableLockLength)) RaiseEngineError(status::TableLocked, data_.FileName());
    table_ = true;
}

void TTableLocks::UnlockTable() {
    if (!table_) return;
    table_ = false;
    if (!data_.LockRegion(TableLockOffset, TableLockLength, false))
        RaiseEngineError(status::UnlockFailed, data_.FileName());
}

void TTableLocks::Clear() {
    semaphore_ = table_ = false;
    records_.clear();
}

}  // namespace orrisel::engine
