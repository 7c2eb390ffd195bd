#pragma once
// Test-side reduce (methods 2-5) compressor, written from the format
// description: greedy repeats coded after the 144 mark, then each byte sent
// through the follower set of the byte before it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "zip/CodecHarness.h"
#include "zip/MatchFinder.h"

namespace orrisel::zip::test {

struct TReduceStats {
    int repeats = 0;
    int longRepeats = 0;  // with the extra length byte
    int literalMarks = 0;  // 144 sent as 144, 0
    std::size_t longestDistance = 0;
    int fullSets = 0;  // follower sets of 32 bytes
};

// The repeat-coded byte stream for compression factor 1-4.
inline Bytes ReduceRepeats(const Bytes& data, int factor, TReduceStats& stats) {
    const unsigned mask = 0xFFu >> factor;
    const std::size_t maxDistance = std::size_t{1} << (8 + factor);
    Bytes out;
    TMatchFinder finder(data);
    for (std::size_t pos = 0; pos < data.size();) {
        const TMatch match = finder.Find(pos, maxDistance, 3, 3 + mask + 255);
        const std::size_t lengthPart = match.length - 3;
        const std::size_t high = (match.distance - 1) >> 8;
        const unsigned head = static_cast<unsigned>(high << (8 - factor) |
                                                    std::min<std::size_t>(lengthPart, mask));
        if (match.length == 0 || head == 0) {  // head 0 would read as a literal 144
            out.push_back(data[pos]);
            if (data[pos] == 144) {
                out.push_back(0);
                ++stats.literalMarks;
            }
            finder.Insert(pos, 1);
            ++pos;
            continue;
        }
        out.push_back(144);
        out.push_back(static_cast<std::uint8_t>(head));
        if (lengthPart >= mask) {
            out.push_back(static_cast<std::uint8_t>(lengthPart - mask));
            ++stats.longRepeats;
        }
        out.push_back(static_cast<std::uint8_t>((match.distance - 1) & 0xFF));
        ++stats.repeats;
        stats.longestDistance = std::max(stats.longestDistance, match.distance);
        finder.Insert(pos, match.length);
        pos += match.length;
    }
    return out;
}

// Follower sets: the most frequent followers of each byte (seen twice or
// more, at most 32), then the bytes coded through them.
inline Bytes ReduceFollowers(const Bytes& stream, TReduceStats& stats) {
    std::vector<std::array<std::uint32_t, 256>> pairs(256);
    std::uint8_t last = 0;
    for (std::uint8_t byte : stream) {
        ++pairs[last][byte];
        last = byte;
    }
    std::vector<std::vector<std::uint8_t>> sets(256);
    for (int b = 0; b < 256; ++b) {
        std::vector<int> order(256);
        for (int i = 0; i < 256; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return pairs[b][x] > pairs[b][y]; });
        for (int i = 0; i < 32 && pairs[b][order[i]] >= 2; ++i) {
            sets[b].push_back(static_cast<std::uint8_t>(order[i]));
        }
        if (sets[b].size() == 32) ++stats.fullSets;
    }
    TBitWriter writer;
    for (int b = 255; b >= 0; --b) {
        writer.Write(static_cast<std::uint32_t>(sets[b].size()), 6);
        for (std::uint8_t f : sets[b]) writer.Write(f, 8);
    }
    last = 0;
    for (std::uint8_t byte : stream) {
        const auto& set = sets[last];
        const auto at = std::find(set.begin(), set.end(), byte);
        if (set.empty()) {
            writer.Write(byte, 8);
        } else if (at == set.end()) {
            writer.Write(1, 1);
            writer.Write(byte, 8);
        } else {
            unsigned bits = 1;
            while ((1u << bits) < set.size()) ++bits;
            writer.Write(0, 1);
            writer.Write(static_cast<std::uint32_t>(at - set.begin()), bits);
        }
        last = byte;
    }
    return writer.Take();
}

inline Bytes Reduce(const Bytes& data, int factor, TReduceStats* stats = nullptr) {
    TReduceStats seen;
    const Bytes coded = ReduceFollowers(ReduceRepeats(data, factor, seen), seen);
    if (stats) *stats = seen;
    return coded;
}

}  // namespace orrisel::zip::test
