/*
 * Produces repeatable byte samples for the codec tests from a small linear congruential generator.
 * Each loop step draws a number below 20 to pick the kind of piece to append, so the same size and
 * seed give the same bytes on every run. The mix of words, back-copies, single-byte runs and noise
 * is shared by the shrink and reduce round trips.
 */
#pragma once
// Deterministic sample contents: ledger-like text with repeats near and far,
// runs (of 144 too, the reduce repeat mark) and stretches of noise.
#include <cstdint>
#include <string>

#include "zip/CodecHarness.h"

namespace orrisel::zip::test {

class TLcg {
public:
    explicit TLcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, and shifting out the low 8 bits leaves values
        // below 2^24.
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Uses a plain modulo, so n must be nonzero and the result lies in [0, n).
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    std::uint32_t state_;
};

inline Bytes MixedSample(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {
        "offering", "tithe", "mission", "building", "fund", "2026-03-", "total",
        "deacon", "choir", "rent", "utilities", "1,250,000", "memo", "youth", "\r\n", "\t"};
    TLcg random(seed);
    Bytes out;
    while (out.size() < size) {
        // Draws 0-12 add a word and a space. Draws 13-14 add a back-copy once more than 600 bytes
        // exist, and before that they fall through to noise. Draw 15 adds a run of one random
        // byte, draw 16 a run of 144s, and 17-19 up to 29 random bytes.
        const std::uint32_t pick = random.Below(20);
        if (pick < 13) {
            const std::string word = words[random.Below(16)];
            out.insert(out.end(), word.begin(), word.end());
            out.push_back(' ');
        } else if (pick < 15 && out.size() > 600) {
            // a repeat from anywhere up to 8 KB back
            const std::size_t back = 1 + random.Below(static_cast<std::uint32_t>(
                                             std::min<std::size_t>(out.size(), 8192)));
            const std::size_t length = 2 + random.Below(40);
            // Copies one byte at a time, so a back distance shorter than the length re-reads bytes
            // just written and yields an overlapping run.
            for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - back]);
        } else if (pick == 15) {
            out.insert(out.end(), 1 + random.Below(400), static_cast<std::uint8_t>(random.Next()));
        } else if (pick == 16) {
            out.insert(out.end(), 1 + random.Below(5), std::uint8_t{144});
        } else {
            for (std::uint32_t n = random.Below(30); n > 0; --n) {
                out.push_back(static_cast<std::uint8_t>(random.Next()));
            }
        }
    }
    // The last piece can overshoot, so the result is cut to exactly size bytes.
    out.resize(size);
    return out;
}

}  // namespace orrisel::zip::test
