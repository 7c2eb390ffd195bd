/*
 * Checks the table cipher's key stream: for byte i the key is (seedA+i) XOR (seedB-i), with both
 * counters kept to 8 bits, and enciphering XORs that key into the data. The tests cover known
 * bytes, counter wrap, zero length, reversal through DecipherBuffer, and EncipherRegion continuing
 * one stream past a single call's 16-bit length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/format/TableCipher.h"

namespace orrisel::engine {
namespace {

TEST(TableCipherTest, KnownBytes) {
    // Zero bytes show the key stream itself: (a+i) ^ (b-i).
    std::vector<std::uint8_t> data(4, 0);
    EncipherBuffer(data.data(), 4, kDataSeedA, kDataSeedB);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{90 ^ 60, 91 ^ 59, 92 ^ 58, 93 ^ 57}));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0x66, 0x60, 0x66, 0x64}));

    std::vector<std::uint8_t> word{'a', 'b', 'c'};
    EncipherBuffer(word.data(), 3, kPasswordSeedA, kPasswordSeedB);
    EXPECT_EQ(word, (std::vector<std::uint8_t>{0x61 ^ 23 ^ 171, 0x62 ^ 24 ^ 170, 0x63 ^ 25 ^ 169}));
    EXPECT_EQ(word, (std::vector<std::uint8_t>{0xDD, 0xD0, 0xD3}));

    std::uint8_t one = 0x0F;
    // With one byte only i=0 is used, so the key is just seed A XOR seed B.
    EncipherBuffer(&one, 1, 0x12, 0x34);
    EXPECT_EQ(one, 0x0F ^ 0x12 ^ 0x34);
}

TEST(TableCipherTest, BothCountersWrapAt256) {
    std::vector<std::uint8_t> data(600, 0);
    // At byte 6, a is 250+6=256, kept as 0, and b is 3-6, kept as 253, so the zero byte becomes
    // 0^253; at 256 and 512 both counters are back where they started.
    EncipherBuffer(data.data(), static_cast<std::uint16_t>(data.size()), 250, 3);
    EXPECT_EQ(data[256], data[0]);
    EXPECT_EQ(data[512], data[0]);
    EXPECT_EQ(data[6], static_cast<std::uint8_t>(0 ^ 253));  // a wrapped to 0, b to 253
}

TEST(TableCipherTest, ZeroLengthChangesNothingAndTwiceRestores) {
    // 65535 is the largest length a 16-bit count holds; std::iota's uint8 values wrap after 255.
    std::vector<std::uint8_t> data(65535);
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    const auto original = data;
    EncipherBuffer(data.data(), 0, kDataSeedA, kDataSeedB);
    EXPECT_EQ(data, original);
    EncipherBuffer(data.data(), 65535, kDataSeedA, kDataSeedB);
    EXPECT_NE(data, original);
    DecipherBuffer(data.data(), 65535, kDataSeedA, kDataSeedB);
    EXPECT_EQ(data, original);
}

TEST(TableCipherTest, RegionLongerThanOneCallIsOneStream) {
    std::vector<std::uint8_t> region(200000, 0);
    EncipherRegion(region.data(), region.size(), kDataSeedA, kDataSeedB);
    for (std::size_t i : {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, std::size_t{199999}}) {
        // Indexes past 65535 still match a key counted from the region's first byte, so the stream
        // runs on across the internal calls instead of restarting.
        EXPECT_EQ(region[i], static_cast<std::uint8_t>((kDataSeedA + i) ^ (kDataSeedB - i))) << i;
    }
}

}  // namespace
}  // namespace orrisel::engine
