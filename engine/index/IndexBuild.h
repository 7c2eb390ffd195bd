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

namespace orrisel::engine {

class TIndexAccess;

struct TSortedKey {
    const std::uint8_t* key = nullptr;  // CurrentKeySize() bytes
    std::uint32_t recordNumber = 0;
};

// `keys` ascend strictly by the current index's comparison; its tree has no
// root yet. Nothing is changed for no keys.
void BuildIndexFromSortedKeys(TIndexAccess& file, std::span<const TSortedKey> keys);

}  // namespace orrisel::engine
