#pragma once
// The record cache's lookup from record number to cached record: open
// addressing in a power-of-two table, linear probing, removal by moving the
// later entries of a probe run back. A scan asks it several times for every
// record it reads, so a lookup is a multiply, a shift and a few compares,
// without the node allocation and division of a general hash map.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrisel::engine {

class TRecord;

class TRecordNumberMap {
public:
    // nullptr when the number is not there. Number 0 is never stored.
    TRecord* Find(std::uint32_t number) const;
    // Adds the number or gives it another record.
    void Set(std::uint32_t number, TRecord* record);
    // Nothing when the number is not there.
    void Erase(std::uint32_t number);
    // Room for `count` numbers made at once: a read run about to add many
    // moves each number once instead of at every doubling on the way.
    void Reserve(std::size_t count);
    void Clear();
    std::size_t Size() const { return size_; }

private:
    struct TSlot {
        std::uint32_t number = 0;  // 0: empty
        TRecord* record = nullptr;
    };
    std::size_t Home(std::uint32_t number) const;
    std::size_t Next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }
    // The slot holding the number, or the empty slot ending its probe run;
    // the table must not be full.
    std::size_t Probe(std::uint32_t number) const;
    // To at least `slots` slots (a power of two), never smaller.
    void Grow(std::size_t slots);

    std::vector<TSlot> slots_;
    std::size_t size_ = 0;
    int shift_ = 32;
};

}  // namespace orrisel::engine
