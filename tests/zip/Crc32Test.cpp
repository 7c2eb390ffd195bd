#include "zip/Crc32.h"
#include "zip/Crc32Fold.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// Both ways of computing it, each checked against zlib's crc32 as the peer:
// the table path every processor runs and the folding path where the
// processor can multiply without carries.
struct TCrcPath {
    const char* name;
    std::uint32_t (*update)(std::uint32_t, const void*, std::size_t) noexcept;
    bool (*available)() noexcept;
};

bool Always() noexcept { return true; }

const TCrcPath kPaths[] = {{"table", UpdateCrc32ByTable, Always},
                           {"folding", UpdateCrc32ByFolding, Crc32FoldAvailable}};

class Crc32PathTest : public ::testing::TestWithParam<TCrcPath> {
protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << "this processor cannot fold";
    }
    std::uint32_t Whole(const std::uint8_t* p, std::size_t n) const { return ~GetParam().update(Crc32Start, p, n); }
    static std::uint32_t Zlib(const std::uint8_t* p, std::size_t n) {
        return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
    }
    static std::vector<std::uint8_t> Random(std::size_t size) {
        std::mt19937 rng(11);
        std::vector<std::uint8_t> data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        return data;
    }
};

// Every length through the short-input cut, the lanes and the tail, at
// aligned and odd starts; then long inputs that run the lanes many times.
TEST_P(Crc32PathTest, MatchesZlibAtEveryLengthAndOffset) {
    const auto data = Random(320);
    for (std::size_t offset : {0, 1, 3, 5, 7, 9, 13, 15}) {
        for (std::size_t length = 0; length <= 300; ++length)
            ASSERT_EQ(Whole(data.data() + offset, length), Zlib(data.data() + offset, length))
                << "offset " << offset << " length " << length;
    }
    const auto big = Random((1 << 20) + 64);
    for (std::size_t length : {4096u, 65537u, (1u << 20) + 13u})
        EXPECT_EQ(Whole(big.data() + 3, length), Zlib(big.data() + 3, length)) << length;
    const std::vector<std::uint8_t> ones(5000, 0xFF);
    EXPECT_EQ(Whole(ones.data(), ones.size()), Zlib(ones.data(), ones.size()));
}

// A running value carried from one call to the next, split at every point.
TEST_P(Crc32PathTest, IncrementalEqualsWholeAtEverySplit) {
    const auto data = Random(300);
    const std::uint32_t expected = Zlib(data.data(), data.size());
    for (std::size_t split = 0; split <= data.size(); ++split) {
        const std::uint32_t head = GetParam().update(Crc32Start, data.data(), split);
        const std::uint32_t crc = GetParam().update(head, data.data() + split, data.size() - split);
        ASSERT_EQ(~crc, expected) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32PathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orrisel::zip
