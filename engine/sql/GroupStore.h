#pragma once
// The groups of one grouped SELECT run: per group the number of input rows,
// its row as first built, and per column the aggregate so far, the non-null
// values taken and the float sum of an AVG.
//
// A breakdown meets a new group on most of its input rows, so the groups'
// rows and aggregates live in blocks shared by many groups rather than in a
// few allocations of each group's own; each block holds twice the groups of
// the one before, so a statement's one group takes one small block. A
// group's state, row and accumulators stay where they are while later
// groups are added; all go with the store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/ByteHash.h"

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

struct TGroupState {
    std::int32_t count = 0;
    // Some input row has been accumulated: the columns hold values.
    bool accumulated = false;
    // The row is in the result (inserted when met, or by the end's write).
    bool stored = false;
    // Rows came in after the row was stored: its aggregates are rewritten.
    bool changed = false;
    std::size_t number = 0;  // in the order the groups were added
    // Where the store keeps the group's row and its columns' state: read on
    // every input row, so found without arithmetic.
    std::uint8_t* row = nullptr;
    ExpressionNode* accumulators = nullptr;
    std::int32_t* taken = nullptr;
    double* avgSums = nullptr;
    // The row's keys of its primary and group indexes where they were built
    // for other ends (ordering, finding the group) and stay as built; the
    // insert completes them with the row's identity (null: built there).
    const std::uint8_t* primaryKey = nullptr;
    const std::uint8_t* groupIndexKey = nullptr;
};

class TGroupStore {
public:
    // Groups of `columns` result columns and rows of `rowSize` bytes.
    TGroupStore(std::size_t columns, std::size_t rowSize) : columns_(columns), rowSize_(rowSize) {}
    TGroupStore(const TGroupStore&) = delete;
    TGroupStore& operator=(const TGroupStore&) = delete;

    // A new group: no rows counted, its row's bytes zero, its accumulators
    // fresh value holders.
    TGroupState& Add();
    // The groups in the order added.
    std::deque<TGroupState>& Groups() { return states_; }

    static std::uint8_t* Row(const TGroupState& group) { return group.row; }
    static ExpressionNode& Accumulator(const TGroupState& group, std::size_t column) {
        return group.accumulators[column];
    }
    static std::int32_t& Taken(const TGroupState& group, std::size_t column) { return group.taken[column]; }
    static double& AvgSum(const TGroupState& group, std::size_t column) { return group.avgSums[column]; }

    // The key's bytes kept as long as the store, for the maps that find the
    // groups by their keys.
    std::string_view KeepKey(std::string_view key);

private:
    // Block b holds the groups numbered 2^b - 1 up to 2^(b+1) - 2.
    struct TBlockPlace {
        std::size_t block = 0;
        std::size_t offset = 0;
    };
    static TBlockPlace PlaceOf(std::size_t number);

    std::size_t columns_;
    std::size_t rowSize_;
    std::deque<TGroupState> states_;
    // A block's accumulators: room for all its groups', each group's made
    // when the group is added. Blocks double, so the last is often far from
    // full: its unused room is neither built nor destroyed (a value holder
    // is some hundreds of bytes, most of them cleared when made).
    class TAccumulatorBlock {
    public:
        explicit TAccumulatorBlock(std::size_t capacity);
        ~TAccumulatorBlock();
        TAccumulatorBlock(const TAccumulatorBlock&) = delete;
        TAccumulatorBlock& operator=(const TAccumulatorBlock&) = delete;
        // The next `count` accumulators, fresh value holders.
        ExpressionNode* Make(std::size_t count);

    private:
        ExpressionNode* nodes_;
        std::size_t capacity_;
        std::size_t made_ = 0;
    };

    // A row's bytes are cleared when its group is added, not the block's.
    std::vector<std::unique_ptr<std::uint8_t[]>> rowBlocks_;
    std::deque<TAccumulatorBlock> accumulatorBlocks_;
    std::vector<std::unique_ptr<std::int32_t[]>> takenBlocks_;
    std::vector<std::unique_ptr<double[]>> sumBlocks_;
    std::vector<std::unique_ptr<char[]>> keyBlocks_;
    std::size_t keyUsed_ = 0;  // bytes of the last key block taken
    std::size_t keyRoom_ = 0;  // and the bytes after them
};

// The groups found by a key's bytes (a row's group index key, or the
// values its row is made from). A breakdown meets a new group on most input
// rows and asks twice for each: whether the key is known, then to add it.
// The entries lie in one array probed from the key's hash, each holding
// the hash, so a lookup reads one or two neighbouring entries and the
// key's bytes once; adding after a miss hashes nothing again.
class TGroupLookup {
public:
    // What Find learnt: the key's hash, and its value's place when known
    // (null when not; valid until the next Add).
    struct TProbe {
        std::size_t hash = 0;
        TGroupState** value = nullptr;
    };

    TProbe Find(std::string_view key) const;
    // Adds the key Find found missing; `kept` holds its bytes for as long
    // as the lookup. Returns the new value's place (null first).
    TGroupState*& Add(const TProbe& missing, std::string_view kept);

private:
    struct TEntry {
        std::size_t hash = 0;
        const char* key = nullptr;  // null: a free entry
        std::size_t size = 0;
        TGroupState* value = nullptr;
    };
    // The first entry holding the hash's key or free, from the hash's place on.
    std::size_t Slot(std::size_t hash, std::string_view key) const;
    void Grow();

    std::vector<TEntry> entries_;  // a power of two of them, or none
    std::size_t count_ = 0;
};

// Asked for every input row: in line where the rows are read.
inline TGroupLookup::TProbe TGroupLookup::Find(std::string_view key) const {
    TProbe probe{HashBytes(key), nullptr};
    if (entries_.empty()) return probe;
    const TEntry& entry = entries_[Slot(probe.hash, key)];
    if (entry.key != nullptr) probe.value = const_cast<TGroupState**>(&entry.value);
    return probe;
}

inline std::size_t TGroupLookup::Slot(std::size_t hash, std::string_view key) const {
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TEntry& entry = entries_[at];
        if (entry.key == nullptr) return at;
        if (entry.hash == hash && entry.size == key.size() &&
            (key.empty() || std::memcmp(entry.key, key.data(), key.size()) == 0))
            return at;
    }
}

}  // namespace orrisel::engine
