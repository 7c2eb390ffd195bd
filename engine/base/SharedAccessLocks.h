#pragma once
// The writer lock and the reader slot by which processes share an index or
// BLOB file: one writer at a time holds the writer region; each reader holds
// one byte of its own, picked at random, so a writer can wait for readers.
#include <cstdint>

#include "engine/base/FileHandler.h"

namespace orrisel::engine {

class TSharedAccessLocks {
public:
    explicit TSharedAccessLocks(TFileHandler& file) : file_(file) {}

    // Both wait by SharingLockRetry (LockRetry.h); false when every attempt
    // was refused. Nothing happens when the lock is held already.
    bool LockWriter();
    bool LockReader();
    // False when the region was held but the release was refused.
    bool UnlockWriter();
    bool UnlockReader();
    // The file was closed or opened anew: its locks went with the descriptor.
    void Forget() { writerHeld_ = readerHeld_ = false; }

private:
    TFileHandler& file_;
    bool writerHeld_ = false;
    bool readerHeld_ = false;
    std::uint16_t readerSlot_ = 0;
};

}  // namespace orrisel::engine
