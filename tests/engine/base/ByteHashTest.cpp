#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "engine/base/ByteHash.h"

namespace orrisel::engine {
namespace {

// A group key or a text differing from another in any one byte, whole words
// and the tail alike, finds its own entry: every length to 40, every place,
// a byte cleared, its low bit and its high bit flipped.
TEST(ByteHashTest, EveryByteOfEveryLengthCounts) {
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(0x41 + i * 7);
        const std::size_t original = HashBytes(bytes);
        for (std::size_t at = 0; at < length; ++at) {
            for (const int change : {-1, 0x01, 0x80}) {
                std::string changed = bytes;
                changed[at] = change < 0 ? '\0' : static_cast<char>(changed[at] ^ change);
                EXPECT_NE(HashBytes(changed), original) << "length " << length << " byte " << at << " change " << change;
            }
        }
    }
}

// Fixed-width key bytes end in zeros: texts that differ only by how many
// trailing zeros they carry are different keys.
TEST(ByteHashTest, TrailingZerosCount) {
    std::set<std::size_t> seen;
    for (const std::string& head : {std::string(), std::string("\xB0\xA1"), std::string("Item 7")}) {
        for (std::size_t zeros = 0; zeros <= 40; ++zeros)
            EXPECT_TRUE(seen.insert(HashBytes(head + std::string(zeros, '\0'))).second) << head << " + " << zeros;
    }
}

// A map picks its bucket by the low bits: keys that differ only in a word's
// high byte (a key's last text byte) must spread over them, not share one.
TEST(ByteHashTest, HighBytesReachTheLowBits) {
    for (const std::size_t length : {8u, 16u, 20u, 52u}) {
        std::set<std::size_t> lowBytes;
        for (int last = 0; last < 256; ++last) {
            std::string key(length, 'k');
            key[(length / 8) * 8 - 1] = static_cast<char>(last);
            lowBytes.insert(HashBytes(key) & 0xFF);
        }
        EXPECT_GE(lowBytes.size(), 128u) << "length " << length;
    }
}

}  // namespace
}  // namespace orrisel::engine
