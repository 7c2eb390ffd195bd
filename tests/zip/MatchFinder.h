/*
 * Finds the longest earlier match for a position in test data, using hash chains keyed on the
 * exact two bytes at each position. Insert pushes positions onto the head of their chain, and Find
 * walks a chain newest-first. A position is visible to Find only after Insert. data_ is a
 * reference, so the Bytes given to the constructor must outlive the finder.
 */
#pragma once
// Test-side longest-match search over hash chains of two-byte prefixes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/CodecHarness.h"

namespace orrisel::zip::test {

struct TMatch {
    std::size_t length = 0;  // 0: none
    std::size_t distance = 0;
};

class TMatchFinder {
public:
    // head_ has one entry per two-byte key (65536), and previous_ has one link per position.
    explicit TMatchFinder(const Bytes& data)
        : data_(data), head_(65536, None), previous_(data.size(), None) {}

    // Longest match at `pos` within `maxDistance`, or none below `minLength`.
    TMatch Find(std::size_t pos, std::size_t maxDistance, std::size_t minLength,
                std::size_t maxLength) const {
        TMatch best;
        // A position needs a following byte to hash, so the last position never matches.
        if (pos + 1 >= data_.size()) return best;
        // Matches stop at maxLength or at the end of the data, whichever comes first.
        const std::size_t limit = std::min(maxLength, data_.size() - pos);
        // Walks at most 256 chain links, so a longer match further back can be missed.
        int chain = 256;
        for (std::size_t at = head_[Hash(pos)]; at != None && chain-- > 0; at = previous_[at]) {
            // The chain runs from newest to oldest, so once one entry is too far, all later ones
            // are too.
            if (pos - at > maxDistance) break;
            std::size_t length = 0;
            while (length < limit && data_[at + length] == data_[pos + length]) ++length;
            // Strictly greater keeps the nearest of equally long matches.
            if (length > best.length) best = {length, pos - at};
        }
        if (best.length < minLength) best = {};
        return best;
    }

    // Makes positions [pos, pos + count) findable.
    void Insert(std::size_t pos, std::size_t count) {
        // Stops before the last byte, because Hash reads pos + 1.
        for (std::size_t end = pos + count; pos < end && pos + 1 < data_.size(); ++pos) {
            previous_[pos] = head_[Hash(pos)];
            head_[Hash(pos)] = pos;
        }
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    // First byte high, second byte low: bytes 0x12 0x34 give key 0x1234, so distinct prefixes
    // never collide.
    std::size_t Hash(std::size_t pos) const { return std::size_t{data_[pos]} << 8 | data_[pos + 1]; }

    const Bytes& data_;
    std::vector<std::size_t> head_;
    std::vector<std::size_t> previous_;
};

}  // namespace orrisel::zip::test
