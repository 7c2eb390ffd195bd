#include "zip/Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orrisel::zip {
namespace {

TEST(Crc32Test, KnownValues) {
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Crc32(fox.data(), fox.size()), 0x414FA339u);
}

TEST(Crc32Test, PiecewiseEqualsWholeAndByteSteps) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> data(1000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::uint32_t bytewise = Crc32Start;
    for (std::uint8_t b : data) bytewise = Crc32Step(bytewise, b);
    for (std::size_t split : {0, 1, 7, 8, 9, 333, 999}) {
        std::uint32_t crc = UpdateCrc32(Crc32Start, data.data(), split);
        crc = UpdateCrc32(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(crc, bytewise) << split;
    }
    EXPECT_EQ(~bytewise, Crc32(data.data(), data.size()));
}

}  // namespace
}  // namespace orrisel::zip
