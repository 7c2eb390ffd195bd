#pragma once
// Builds the current index of an index file, empty before, from keys given
// in the order the index keeps them: the leaves are filled left to right,
// then each level of parents over the one below, up to one root. Every rule
// IndexTree.h lists holds of the result. A compressed leaf takes keys up to
// the last that fits, fixed-size pages of a level share its entries evenly,
// so the tree takes fewer pages than inserts one at a time leave and its
// pages hold other bytes than theirs: for a file whose pages no one else
// reads (a temporary result), never for one that outlives its handle.
//
// Failure promise: when a page cannot be had, the error is thrown with the
// index holding part of the keys; the caller counts the index as lost.
#include <cstdint>
#include <span>
#include <vector>

namespace orrisel::engine {

class TIndexAccess;
struct TKeyLayout;

struct TSortedKey {
    const std::uint8_t* key = nullptr;  // CurrentKeySize() bytes
    std::uint32_t recordNumber = 0;
};

// `keys` ascend strictly by the current index's comparison; its tree has no
// root yet. Nothing is changed for no keys.
void BuildIndexFromSortedKeys(TIndexAccess& file, std::span<const TSortedKey> keys);

// Keys of `layout` (`bytes` holds them one after another, `records.size()`
// of layout.keySize bytes) with their records, in CompareKeys' order; keys
// that compare equal stay in the order they came. Keys that came in order
// are only compared with their neighbours; others are sorted on their order
// bytes (KeyOrderBytes), made once, so the sort compares plain bytes and a
// collated text meets the collator once, not at every comparison.
struct TKeyOrder {
    std::vector<TSortedKey> keys;
    bool distinct = true;  // no two keys compare equal
};
TKeyOrder SortKeysInIndexOrder(const TKeyLayout& layout, std::span<const std::uint8_t> bytes,
                               std::span<const std::uint32_t> records);
// The same keys known to ascend strictly already (their writer sorted
// them): taken as they came, distinct, without a comparison.
TKeyOrder KeysAsTheyCame(const TKeyLayout& layout, std::span<const std::uint8_t> bytes,
                         std::span<const std::uint32_t> records);

}  // namespace orrisel::engine
