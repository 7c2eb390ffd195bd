#pragma once
// One cached record slot of a table: its buffer (stored part and computed
// area), its physical record number, and whether it is dirty, pinned,
// evaluated or marked by a read run. The buffer belongs to the cache,
// which hands out the buffers of many records in one allocation.
#include <cstdint>

#include "engine/base/CacheEntry.h"

namespace orrisel::engine {

class TRecord : public TCacheEntry {
public:
    // `buffer`: `bufferSize` bytes, zero or a slot's, that outlive the record.
    TRecord(std::uint8_t* buffer, std::uint32_t bufferSize) : buffer_(buffer), size_(bufferSize) {}

    // Zero buffer with the identity at byte 5 and the number at byte 1.
    void Reset(std::uint32_t identity);
    // Forgotten: zero buffer, number 0, no pins, clean.
    void Clear();
    // Clear for a record its cache freed already (TCacheLists::FreeAll).
    void Forget();
    // A slot read from the file (already deciphered): its stored bytes.
    void Load(const std::uint8_t* slot, std::uint32_t storedSize);
    // The stored part into `slot`; dirty until MarkWritten.
    void Store(std::uint8_t* slot, std::uint32_t storedSize) const;

    std::uint8_t Status() const { return buffer_[0]; }
    void SetStatus(std::uint8_t status);
    // Byte 1 of a deleted slot; 0 for a record in use.
    std::uint32_t DeletedLink() const;
    void SetLink(std::uint32_t link);
    std::uint32_t Identity() const;
    void SetIdentity(std::uint32_t identity);
    std::uint32_t Number() const { return number_; }
    void SetNumber(std::uint32_t number);
    // Bytes 9 .. end of the buffer from a caller's record buffer.
    void CopyData(const std::uint8_t* record);

    std::uint8_t* Buffer() { return buffer_; }
    const std::uint8_t* Buffer() const { return buffer_; }
    std::uint32_t Size() const { return size_; }
    // Any change made through Buffer() must be noted here.
    void MarkDirty();
    bool Evaluated() const { return evaluated_; }
    void SetEvaluated() { evaluated_ = true; }
    // Marked by a read run that decides which cached records it may refresh.
    bool Marked() const { return Held(); }
    void SetMarked(bool marked) { SetHeld(marked); }

private:
    std::uint8_t* buffer_;
    std::uint32_t size_;
    std::uint32_t number_ = 0;
    bool evaluated_ = false;
};

}  // namespace orrisel::engine
