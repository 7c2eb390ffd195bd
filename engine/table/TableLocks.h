#pragma once
// The lock regions of a table's ".DAT" file: the write semaphore, one byte
// per record and the table region, with the retry rules of each and the
// list of records this table object holds.
#include <cstdint>
#include <vector>

#include "engine/base/FileHandler.h"

namespace orrisel::engine {

inline constexpr std::int64_t WriteSemaphoreOffset = 0x7FFFFFFF;
inline constexpr std::int64_t RecordLockBase = 0x7FFFFFFE;
inline constexpr std::int64_t TableLockOffset = 2047483645;
inline constexpr std::int64_t TableLockLength = 100000001;

class TTableLocks {
public:
    static constexpr std::uint8_t DefaultRetryCount = 15;
    static constexpr std::uint16_t DefaultWaitTime = 100;

    explicit TTableLocks(TFileHandler& data) : data_(data) {}

    // 10249 when the semaphore stays taken through every retry.
    void TakeWriteSemaphore();
    void ReleaseWriteSemaphore();
    bool WriteSemaphoreHeld() const { return semaphore_; }

    // False when the record was already in the list; 10258 after the retries.
    bool LockRecord(std::uint32_t number);
    // 10242 when the region cannot be unlocked; nothing when not listed.
    void UnlockRecord(std::uint32_t number);
    bool RecordLocked(std::uint32_t number) const;
    // Last locked first.
    void UnlockAllRecords();
    const std::vector<std::uint32_t>& LockedRecords() const { return records_; }

    // 10241 after the retries.
    void LockTable();
    void UnlockTable();
    bool TableLocked() const { return table_; }

    // Forget every state without touching the file (a fresh open).
    void Clear();

    std::uint8_t retryCount = DefaultRetryCount;
    std::uint16_t waitTime = DefaultWaitTime;

private:
    // Under the table's own rule: retryCount retries waitTime apart.
    bool LockWithRetries(std::int64_t offset, std::int64_t length);

    TFileHandler& data_;
    bool semaphore_ = false;
    bool table_ = false;
    std::vector<std::uint32_t> records_;
};

}  // namespace orrisel::engine
