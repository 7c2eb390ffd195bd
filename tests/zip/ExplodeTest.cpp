/*
 * Round-trips data through the test-side imploder and the explode decoder, and also feeds the
 * decoder hand-built streams. Those streams check matches that reach before the output start,
 * clipping at the declared size, input that runs out, and malformed code-length trees. RunExplode
 * takes the coded bytes, the flags from TImplodeOptions::Flags and the expected output size, and
 * returns ok together with the bytes.
 */
#include <gtest/gtest.h>

#include "zip/ImplodeEncoder.h"
#include "zip/OldMethodCodecs.h"
#include "zip/SampleData.h"

namespace orrisel::zip::test {
namespace {

TEST(Explode, DecodesBothDictionariesWithTwoAndThreeTrees) {
    const Bytes data = MixedSample(60000, 21);
    // All four flag combinations are covered: a 4K or 8K dictionary, with literals sent raw or
    // through a third tree.
    for (bool large : {false, true}) {
        for (bool literalTree : {false, true}) {
            const TImplodeOptions options{large, literalTree};
            SCOPED_TRACE(testing::Message() << "flags " << options.Flags());
            TImplodeStats stats;
            const Bytes coded = Implode(data, options, &stats);
            // These two checks show the sample drives the decoder's widest paths: the extra length
            // byte, and distances within 64 of the dictionary end.
            EXPECT_GT(stats.longLengths, 0);
            EXPECT_GT(stats.longestDistance, options.Dictionary() - 64);
            const TDecoded decoded = RunExplode(coded, options.Flags(), data.size());
            EXPECT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.bytes, data);
        }
    }
}

// Lengths of 8 for 256 literals and of 6 for 64 symbols each form a complete code (256 × 2^-8 = 1,
// 64 × 2^-6 = 1), so tokens can be written without trees built from data.
TImplodeWriter FlatWriter(const TImplodeOptions& options) {
    return TImplodeWriter(options, std::vector<std::uint8_t>(256, 8),
                          std::vector<std::uint8_t>(64, 6), std::vector<std::uint8_t>(64, 6));
}

TEST(Explode, DistancesBeforeTheStartReadAsZeros) {
    const TImplodeOptions options{false, true};
    TImplodeWriter writer = FlatWriter(options);
    writer.Put({0, 0, 'A'});
    // Tokens are {length, distance, byte}. At output position 1, distance 10 starts nine bytes
    // before the data, so all five copied bytes are zeros.
    writer.Put({5, 10, 0});  // reaches 9 bytes before the data
    writer.Put({3, 6, 0});   // back to 'A' and two zeros
    const TDecoded decoded = RunExplode(writer.Take(), options.Flags(), 9);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bytes, (Bytes{'A', 0, 0, 0, 0, 0, 'A', 0, 0}));
}

TEST(Explode, ClipsAMatchAtTheDeclaredSizeAndFailsWhenInputRunsOut) {
    const TImplodeOptions options{true, false};
    TImplodeWriter writer = FlatWriter(options);
    writer.Put({0, 0, 'q'});
    // With no literal tree the minimum length is 2, so length 300 gives an extra length byte of
    // 235. Distance 1 repeats the 'q'.
    writer.Put({300, 1, 0});
    const Bytes coded = writer.Take();
    const TDecoded clipped = RunExplode(coded, options.Flags(), 100);
    ASSERT_TRUE(clipped.ok);
    EXPECT_EQ(clipped.bytes, Bytes(100, 'q'));
    // The stream yields only 301 bytes, so asking for 400 must fail rather than pad.
    EXPECT_FALSE(RunExplode(coded, options.Flags(), 400).ok);
    Bytes cut = Implode(MixedSample(5000, 22), options);
    cut.pop_back();
    EXPECT_FALSE(RunExplode(cut, options.Flags(), 5000).ok);
}

// With flags 0 the decoder expects only the length and distance trees. After them, one set bit
// marks a literal and the next eight give 0xFF, which is the single byte of the sound case.
Bytes WithTrees(std::initializer_list<std::vector<std::uint8_t>> trees) {
    TBitWriter writer;
    for (const auto& lengths : trees) {
        for (std::uint8_t byte : PackLengths(lengths)) writer.Write(byte, 8);
    }
    writer.Write(0xFFFF, 16);  // a few literals, should the trees pass
    return writer.Take();
}

TEST(Explode, RefusesBadTrees) {
    const std::vector<std::uint8_t> flat(64, 6);
    std::vector<std::uint8_t> over(64, 6);
    // Three lengths of 1 already claim 3/2 of the code space.
    over[0] = over[1] = over[2] = 1;
    const struct {
        const char* name;
        Bytes coded;
    } cases[] = {
        {"too few lengths", WithTrees({std::vector<std::uint8_t>(63, 6), flat})},
        {"too many lengths", WithTrees({std::vector<std::uint8_t>(65, 6), flat})},
        {"over-subscribed", WithTrees({flat, over})},
        {"incomplete", WithTrees({flat, std::vector<std::uint8_t>(64, 7)})},
        {"trees cut off", Bytes{0x03, 0x5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags 0 means two trees, a 4K dictionary and a declared size of one byte.
        EXPECT_FALSE(RunExplode(c.coded, 0, 1).ok);
    }
    const TDecoded sound = RunExplode(WithTrees({flat, flat}), 0, 1);
    EXPECT_TRUE(sound.ok);
    EXPECT_EQ(sound.bytes, Bytes{0xFF});
}

}  // namespace
}  // namespace orrisel::zip::test
