/*
 * Produces a reduce stream in three passes. Repeats turns the data into a symbol list, with 144 as
 * the escape for repeats. ChooseSets records up to 32 followers for each previous symbol, in order
 * of first appearance. Encode writes the 256 follower sets from 255 down to 0, then codes each
 * symbol against its predecessor's set. Bits are collected low-first in bits_ and packed at the
 * end. Nothing resets sets_ or bits_, so each instance encodes once.
 */
#pragma once
// A second, separately written reduce compressor used to cross-check the
// decoder: repeats only at a few fixed distances, follower sets in order of
// first appearance, bits gathered one by one before packing.
#include <cstdint>
#include <vector>

#include "zip/CodecHarness.h"

namespace orrisel::zip::test {

class TPlainReduceEncoder {
public:
    explicit TPlainReduceEncoder(int factor) : factor_(factor) {}

    Bytes Encode(const Bytes& data) {
        const std::vector<int> symbols = Repeats(data);
        ChooseSets(symbols);
        // Each set is a 6-bit count, then its members at 8 bits each.
        for (int b = 255; b >= 0; --b) {
            Put(static_cast<unsigned>(sets_[b].size()), 6);
            for (int f : sets_[b]) Put(static_cast<unsigned>(f), 8);
        }
        // The first symbol is coded against the set of symbol 0.
        int previous = 0;
        for (int s : symbols) {
            PutFollowing(previous, s);
            previous = s;
        }
        return Pack();
    }

private:
    std::vector<int> Repeats(const Bytes& data) const {
        // The length field is the low 8 − factor bits of the byte after 144; factor 2 gives 63.
        const int lengthField = 255 >> factor_;
        // The longest match is 3 + the full field + an extra byte of 255; for factor 2 that is
        // 321.
        const int longest = 3 + lengthField + 255;
        // The high distance bits fill factor bits above one byte, so factor 2 reaches 1024.
        const int farthest = 1 << (8 + factor_);
        const int candidates[] = {1, 2, 7, 255, 256, 257, 300, farthest / 2 + 5, farthest};
        std::vector<int> out;
        int pos = 0;
        const int size = static_cast<int>(data.size());
        while (pos < size) {
            int bestLength = 0;
            int bestDistance = 0;
            for (int d : candidates) {
                // Skips distances that reach before the start of the data.
                if (d > pos) continue;
                int n = 0;
                while (pos + n < size && n < longest && data[pos + n] == data[pos + n - d]) ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = d;
                }
            }
            const int high = (bestDistance - 1) / 256;
            const int lengthPart = bestLength - 3;
            // Length 3 with a high part of 0 would encode as 144 followed by 0, which means a
            // literal 144, so that match is dropped.
            const bool usable = bestLength >= 3 && !(high == 0 && lengthPart == 0);
            if (!usable) {
                out.push_back(data[pos]);
                // A literal 144 is escaped by a 0 after it.
                if (data[pos] == 144) out.push_back(0);
                ++pos;
                continue;
            }
            out.push_back(144);
            if (lengthPart < lengthField) {
                // High bits sit above the length bits. For factor 2, distance 600 and length 10:
                // high = 599 / 256 = 2, giving 2 × 64 + 7 = 135, and the low byte is 599 % 256 =
                // 87.
                out.push_back(high * (1 << (8 - factor_)) + lengthPart);
            } else {
                // A full length field signals an extra byte holding the rest of the length.
                out.push_back(high * (1 << (8 - factor_)) + lengthField);
                out.push_back(lengthPart - lengthField);
            }
            out.push_back((bestDistance - 1) % 256);
            pos += bestLength;
        }
        return out;
    }

    void ChooseSets(const std::vector<int>& symbols) {
        int previous = 0;
        for (int s : symbols) {
            auto& set = sets_[previous];
            bool known = false;
            for (int f : set) known = known || f == s;
            // Sets keep first-appearance order and stop growing at 32 entries.
            if (!known && set.size() < 32) set.push_back(s);
            previous = s;
        }
    }

    void PutFollowing(int previous, int s) {
        const auto& set = sets_[previous];
        // With an empty set, the symbol is sent as 8 bits with no flag.
        if (set.empty()) return Put(static_cast<unsigned>(s), 8);
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (set[i] != s) continue;
            unsigned width = 0;
            // Width counts the bits needed for the largest index. Size 5 gives spans 4, 2, 1 and
            // width 3. Size 1 gives 0, and one bit is sent instead.
            for (std::size_t span = set.size() - 1; span > 0; span /= 2) ++width;
            // Flag 0: the symbol's index in the set follows.
            Put(0, 1);
            Put(static_cast<unsigned>(i), width == 0 ? 1 : width);
            return;
        }
        // Flag 1: the symbol is not in the set, so it is sent as 8 bits.
        Put(1, 1);
        Put(static_cast<unsigned>(s), 8);
    }

    void Put(unsigned value, unsigned width) {
        // Stores the value's bits lowest first.
        for (unsigned i = 0; i < width; ++i) bits_.push_back((value >> i) & 1u);
    }

    Bytes Pack() const {
        Bytes out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            // Bit i goes to byte i / 8 at position i % 8, so the first bit is the low bit of byte
            // 0.
            if (bits_[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (1u << (i % 8)));
        }
        return out;
    }

    int factor_;
    std::vector<int> sets_[256];
    std::vector<bool> bits_;
};

}  // namespace orrisel::zip::test
