/*
 * Takes and releases a file's writer region and a random reader byte, remembering what is held so
 * that repeated calls do nothing and Forget can drop both flags.
 */
#include "engine/base/SharedAccessLocks.h"

#include <algorithm>

#include "engine/base/LockRetry.h"
#include "platform/os/Random.h"

namespace orrisel::engine {

namespace {

constexpr std::int64_t WriterLockOffset = 0x7FFF0000;
constexpr std::int64_t WriterLockLength = 65535;
constexpr std::int64_t ReaderSlotBase = 0x7FFFFFFF;

}  // namespace

bool TSharedAccessLocks::LockWriter() {
    if (!writerHeld_) writerHeld_ = LockRegionWithRetry(file_, WriterLockOffset, WriterLockLength);
    return writerHeld_;
}

bool TSharedAccessLocks::UnlockWriter() {
    if (!writerHeld_) return true;
    writerHeld_ = false;
    return file_.LockRegion(WriterLockOffset, WriterLockLength, false);
}

bool TSharedAccessLocks::LockReader() {
    if (!readerHeld_) {
        readerHeld_ = RetryLock(file_, SharingLockRetry, [this] {
            // A slot of its own for each try, so readers rarely meet twice.
            readerSlot_ = static_cast<std::uint16_t>(std::max<std::uint32_t>(1, os::Random(65535)));
            // The byte is 0x7FFFFFFF minus a slot from 1 to 65535, so it lies in 0x7FFF0000 to
            // 0x7FFFFFFE, inside the writer region, which ends there too: a writer and any reader
            // refuse each other.
            return file_.LockRegion(ReaderSlotBase - readerSlot_, 1, true);
        });
    }
    return readerHeld_;
}

bool TSharedAccessLocks::UnlockReader() {
    if (!readerHeld_) return true;
    readerHeld_ = false;
    return file_.LockRegion(ReaderSlotBase - readerSlot_, 1, false);
}

}  // namespace orrisel::engine
