#include "zip/Deflate.h"
#include "zip/DeflateTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "CodecTestSupport.h"

namespace orrisel::zip::test {
namespace {

struct TCompressed {
    TDeflateResult result;
    Bytes bytes;
};

TCompressed Compress(TDeflater& deflater, const Bytes& data, int level) {
    TMemoryInput in(data);
    TMemoryOutput out;
    TCompressed c;
    c.result = deflater.Deflate(in, out, level);
    c.bytes = std::move(out.bytes);
    return c;
}

// The entry's data read back as an extractor would: stored as is, or
// inflated by zlib and by our Inflate.
void ExpectRoundTrip(const TCompressed& c, const Bytes& data) {
    ASSERT_EQ(c.result.CompressedSize, c.bytes.size());
    if (c.result.Stored) {
        EXPECT_TRUE(c.bytes == data);
        return;
    }
    Bytes byZlib;
    Bytes byUs;
    ASSERT_TRUE(ZlibInflate(c.bytes, byZlib));
    ASSERT_TRUE(OurInflate(c.bytes, byUs));
    ASSERT_EQ(byZlib.size(), data.size());
    EXPECT_TRUE(byZlib == data);
    EXPECT_TRUE(byUs == data);
}

Bytes Letters(std::size_t size) {
    const std::string text = "The quick brown fox jumps over the lazy dog; offering and tithe records. ";
    Bytes data;
    while (data.size() < size) data.insert(data.end(), text.begin(), text.end());
    data.resize(size);
    return data;
}

TEST(Deflate, RoundTripsAtEveryLevelAndEdgeSize) {
    TDeflater deflater;  // one for all, as the zip driver uses it
    for (std::size_t size : {0u, 1u, 2u, 3u, 32767u, 32768u, 32769u, 65535u, 65536u, 65537u}) {
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes data = kind == 0 ? MixedCorpus(size, 21) : kind == 1 ? RandomBytes(size, 22) : Bytes(size, 0);
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE("size " + std::to_string(size) + " kind " + std::to_string(kind) + " level " +
                             std::to_string(level));
                ExpectRoundTrip(Compress(deflater, data, level), data);
            }
        }
    }
}

TEST(Deflate, LargeInputsSlideTheWindow) {
    TDeflater deflater;
    const Bytes zeros(10 * 1024 * 1024, 0);
    const Bytes mixed = MixedCorpus(1500000, 23);
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        const TCompressed z = Compress(deflater, zeros, level);
        EXPECT_LT(static_cast<double>(z.bytes.size()), static_cast<double>(ZlibDeflate(zeros, level).size()) * 1.05);
        ExpectRoundTrip(z, zeros);
        ExpectRoundTrip(Compress(deflater, mixed, level), mixed);
    }
}

// Sizes near zlib's at the same level: a weak match finder or poor block
// decisions show up here.
TEST(Deflate, CompressesAboutAsWellAsZlib) {
    TDeflater deflater;
    Bytes data = MixedCorpus(600000, 24);
    const Bytes text = Letters(200000);
    data.insert(data.end(), text.begin(), text.end());
    for (int level = 1; level <= 9; ++level) {
        const double ours = static_cast<double>(Compress(deflater, data, level).bytes.size());
        const double zlib = static_cast<double>(ZlibDeflate(data, level).size());
        EXPECT_LT(ours, zlib * 1.08) << "level " << level;
    }
}

// Literal counts growing like a Fibonacci series (kept apart from ties, which
// would balance the tree) make a Huffman tree 19 levels deep in one block;
// its codes must be cut back to 15 bits and stay complete.
TEST(DeflateTrees, SkewedFrequenciesKeepCodesWithinFifteenBits) {
    Bytes literals;
    std::uint32_t a = 1;
    std::uint32_t b = 2;
    for (int symbol = 0; symbol < 18; ++symbol) {
        literals.insert(literals.end(), a, static_cast<std::uint8_t>('A' + symbol));
        const std::uint32_t next = a + b + 1;
        a = b;
        b = next;
    }
    std::shuffle(literals.begin(), literals.end(), std::mt19937(25));
    TDeflateTrees trees;
    TMemoryOutput out;
    trees.Start(out, false);
    for (std::size_t i = 0; i < literals.size(); ++i) ASSERT_FALSE(trees.TallyLiteral(literals[i], i + 1));
    trees.FlushBlock(nullptr, literals.size(), true);  // input gone: must be coded
    ASSERT_FALSE(trees.StoredWhole());
    ExpectRoundTrip({{out.bytes.size(), false, 1, 0}, out.bytes}, literals);
}

// Seeded random blocks of literals and matches with skewed counts, fed to
// the block writer directly: whatever coding it picks must decode exactly.
TEST(DeflateTrees, RandomBlocksDecode) {
    std::mt19937 random(32);
    TDeflateTrees trees;
    for (int round = 0; round < 150; ++round) {
        TMemoryOutput out;
        trees.Start(out, round % 2 == 0);
        Bytes expected;
        const int blocks = 1 + static_cast<int>(random() % 3);
        for (int block = 0; block < blocks; ++block) {
            const std::size_t blockStart = expected.size();
            const int alphabet = 1 + static_cast<int>(random() % 256);
            std::geometric_distribution<unsigned> pick(0.02 + (random() % 900) / 1000.0);
            const int entries = 1 + static_cast<int>(random() % 20000);
            bool full = false;
            for (int i = 0; i < entries && !full; ++i) {
                if (!expected.empty() && random() % 4 == 0) {
                    const unsigned distance =
                        1 + static_cast<unsigned>(random() % std::min<std::size_t>(expected.size(), 32768));
                    const unsigned length = 3 + pick(random) % 256;
                    for (unsigned k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
                    full = trees.TallyMatch(distance, length, expected.size() - blockStart);
                } else {
                    expected.push_back(static_cast<std::uint8_t>(pick(random) % static_cast<unsigned>(alphabet)));
                    full = trees.TallyLiteral(expected.back(), expected.size() - blockStart);
                }
            }
            const bool last = block == blocks - 1;
            const std::uint8_t* input = random() % 2 ? expected.data() + blockStart : nullptr;
            trees.FlushBlock(input, expected.size() - blockStart, last);
        }
        SCOPED_TRACE(round);
        ExpectRoundTrip({{out.bytes.size(), trees.StoredWhole(), 0, 0}, out.bytes}, expected);
    }
}

// A repeat 32506 bytes back is found; one a byte farther is out of reach.
TEST(Deflate, MatchesReachBackAtMost32506Bytes) {
    TDeflater deflater;
    for (std::size_t distance : {32506u, 32507u}) {
        const Bytes head = RandomBytes(distance + 100, 31);
        Bytes data = head;
        data.insert(data.end(), head.begin() + 100, head.begin() + 1100);
        for (int level : {1, 6, 9}) {
            const TCompressed c = Compress(deflater, data, level);
            ExpectRoundTrip(c, data);
            if (distance == 32506) {
                EXPECT_LT(c.bytes.size(), head.size() + 200) << "level " << level;
            } else {
                EXPECT_GT(c.bytes.size(), head.size() + 900) << "level " << level;
            }
        }
    }
}

TEST(Deflate, FlagBitsPerLevel) {
    const std::uint16_t expected[10] = {0, 4, 4, 0, 0, 0, 0, 0, 2, 2};
    TDeflater deflater;
    const Bytes data = Letters(5000);
    for (int level = 0; level <= 9; ++level)
        EXPECT_EQ(Compress(deflater, data, level).result.Flags, expected[level]) << "level " << level;
}

TEST(Deflate, TextOrBinaryAttribute) {
    TDeflater deflater;
    EXPECT_EQ(Compress(deflater, Letters(20000), 6).result.InternalAttributes, 1);
    EXPECT_EQ(Compress(deflater, RandomBytes(20000, 26), 6).result.InternalAttributes, 0);
    // Literals with control bytes above a quarter of the text bytes are
    // binary (matched bytes do not count).
    auto lettersWithControls = [](unsigned percent) {
        std::mt19937 random(30);
        Bytes data(20000);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random() % 100 < percent ? random() % 7 : 'a' + random() % 26);
        return data;
    };
    EXPECT_EQ(Compress(deflater, lettersWithControls(35), 6).result.InternalAttributes, 0);
    EXPECT_EQ(Compress(deflater, lettersWithControls(10), 6).result.InternalAttributes, 1);
    EXPECT_EQ(Compress(deflater, Bytes(20000, 0x80), 6).result.InternalAttributes, 0);
    EXPECT_EQ(Compress(deflater, Letters(20000), 0).result.InternalAttributes, 0);
}

TEST(Deflate, StoredWhenCompressionDoesNotPay) {
    TDeflater deflater;
    for (int level : {1, 6, 9}) {
        const TCompressed empty = Compress(deflater, {}, level);
        EXPECT_TRUE(empty.result.Stored);
        EXPECT_EQ(empty.result.CompressedSize, 0u);

        const Bytes random = RandomBytes(20000, 27);
        const TCompressed small = Compress(deflater, random, level);
        EXPECT_TRUE(small.result.Stored);
        EXPECT_TRUE(small.bytes == random);

        // Too long for one block: deflate framing stays, around stored blocks.
        const Bytes big = RandomBytes(300000, 28);
        const TCompressed large = Compress(deflater, big, level);
        EXPECT_FALSE(large.result.Stored);
        EXPECT_LT(large.bytes.size(), big.size() + big.size() / 1000 + 64);
        ExpectRoundTrip(large, big);

        const TCompressed text = Compress(deflater, Letters(20000), level);
        EXPECT_FALSE(text.result.Stored);
        EXPECT_LT(text.bytes.size(), 2000u);
    }
}

// Words drawn from a small vocabulary: skewed literals that pay for trees.
Bytes Words(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"offering ", "tithe ", "mission ", "week ", "members ", "of ", "the ",
                                         "\xBC\xF6\xC0\xD4 ", "\xC1\xF6\xC3\xE2 ", "\r\n"};
    std::mt19937 random(seed);
    Bytes data;
    while (data.size() < size) {
        const std::string word = kWords[random() % std::size(kWords)];
        data.insert(data.end(), word.begin(), word.end());
    }
    data.resize(size);
    return data;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The block kinds read from the headers of the output: fixed codes where the
// trees would cost more than they save (short and small mixed inputs),
// stored blocks where nothing compresses, the block's own trees for longer
// text. zlib, judging the same data, picks the same kind.
TEST(Deflate, PicksTheCheapestBlockType) {
    struct TCase {
        const char* name;
        Bytes data;
        TBlockType type;
    };
    const TCase cases[] = {
        {"short text", Text("offering, offering and tithe; tithe and offering"), FixedBlock},
        {"short ledger lines",
         Text("2026-03-01 \xBC\xF6\xC0\xD4 offering 1,250,000\r\n2026-03-08 \xBC\xF6\xC0\xD4 offering 1,310,000\r\n"
              "2026-03-08 \xC1\xF6\xC3\xE2 mission 300,000\r\n"),
         FixedBlock},
        {"small mixed", Letters(400), FixedBlock},
        {"random", RandomBytes(300000, 34), StoredBlock},
        {"long text", Words(100000, 35), DynamicBlock},
    };
    TDeflater deflater;
    for (const TCase& c : cases) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            const TCompressed ours = Compress(deflater, c.data, level);
            ASSERT_FALSE(ours.result.Stored);
            ExpectRoundTrip(ours, c.data);
            const std::vector<TBlockType> types = ZlibBlockTypes(ours.bytes);
            ASSERT_FALSE(types.empty());
            EXPECT_EQ(std::count(types.begin(), types.end(), c.type), static_cast<long>(types.size()));
            const std::vector<TBlockType> zlibTypes = ZlibBlockTypes(ZlibDeflate(c.data, level));
            EXPECT_EQ(std::count(zlibTypes.begin(), zlibTypes.end(), c.type), static_cast<long>(zlibTypes.size()));
        }
    }
}

TEST(Deflate, LevelOutOfRangeIsRefused) {
    TDeflater deflater;
    EXPECT_THROW(Compress(deflater, Letters(10), 10), Exception);
    EXPECT_THROW(Compress(deflater, Letters(10), -1), Exception);
}

// A failing or cancelled output ends the file with its own exception, and
// the deflater starts the next file cleanly.
TEST(Deflate, OutputExceptionsPassThrough) {
    struct TFailingOutput : TCodecOutput {
        void Write(const std::uint8_t*, std::size_t) override { throw std::length_error("disk full"); }
    };
    TDeflater deflater;
    const Bytes data = MixedCorpus(400000, 29);
    for (int level : {0, 1, 9}) {
        TMemoryInput in(data);
        TFailingOutput out;
        EXPECT_THROW(deflater.Deflate(in, out, level), std::length_error);
        ExpectRoundTrip(Compress(deflater, data, level), data);
    }
}

}  // namespace
}  // namespace orrisel::zip::test
