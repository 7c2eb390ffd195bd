/*
 * Checks the reduce decoder against both encoders for every factor from 1 to 4. It also checks
 * hand-built bit streams for the 144-then-0 literal escape, stopping at the declared output size,
 * and refusal of oversized follower sets, out-of-range indexes, truncated sets and factors outside
 * 1 to 4.
 */
#include <gtest/gtest.h>

#include "zip/OldMethodCodecs.h"
#include "zip/PlainReduceEncoder.h"
#include "zip/ReduceEncoder.h"
#include "zip/SampleData.h"

namespace orrisel::zip::test {
namespace {

TEST(Unreduce, DecodesEveryFactorFromBothEncoders) {
    const Bytes data = MixedSample(40000, 11);
    for (int factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        TReduceStats stats;
        const Bytes coded = Reduce(data, factor, &stats);
        // the sample reaches every coding path
        EXPECT_GT(stats.longRepeats, 0);
        EXPECT_GT(stats.literalMarks, 0);
        EXPECT_GT(stats.fullSets, 0);
        // ReduceRepeats allows distances up to 2^(8+factor), so passing half of that means the top
        // distance bit in the repeat head byte was set at least once.
        EXPECT_GT(stats.longestDistance, (std::size_t{1} << (7 + factor)));
        const TDecoded ours = RunUnreduce(coded, factor, data.size());
        EXPECT_TRUE(ours.ok);
        EXPECT_EQ(ours.bytes, data);

        const TDecoded plain =
            RunUnreduce(TPlainReduceEncoder(factor).Encode(data), factor, data.size());
        EXPECT_TRUE(plain.ok);
        EXPECT_EQ(plain.bytes, data);
    }
}

TEST(Unreduce, RepeatMarkFollowedByZeroIsOneLiteral144) {
    TBitWriter writer;
    for (int b = 0; b < 256; ++b) writer.Write(0, 6);  // no follower sets
    // With every set empty, each byte is read as 8 raw bits, so these bytes are the repeat-coded
    // stream itself.
    for (std::uint8_t byte : {144, 0, 7, 144, 0}) writer.Write(byte, 8);
    const TDecoded decoded = RunUnreduce(writer.Take(), 4, 3);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bytes, (Bytes{144, 7, 144}));
}

TEST(Unreduce, StopsAtTheDeclaredSize) {
    const Bytes data(3000, 'z');  // one literal, then long repeats
    // Factor 2 gives mask 63 and a maximum repeat length of 3+63+255 = 321, so the 2999 bytes
    // after the first literal need several repeats.
    const Bytes coded = Reduce(data, 2);
    const TDecoded shorter = RunUnreduce(coded, 2, 1000);
    ASSERT_TRUE(shorter.ok);
    EXPECT_EQ(shorter.bytes, Bytes(1000, 'z'));
    EXPECT_FALSE(RunUnreduce(coded, 2, 3001).ok);  // runs out of input
}

// Writes counts from byte 255 down to byte 0, as ReduceFollowers does, so only byte 0 gets
// followers 1, 2, 3 and so on. The given (value, bit count) fields follow.
Bytes SetsThen(std::uint32_t countOfByte0, std::initializer_list<std::pair<std::uint32_t, unsigned>> tail) {
    TBitWriter writer;
    for (int b = 255; b > 0; --b) writer.Write(0, 6);
    writer.Write(countOfByte0, 6);
    for (std::uint32_t i = 0; i < countOfByte0; ++i) writer.Write(i + 1, 8);
    for (const auto& [value, bits] : tail) writer.Write(value, bits);
    return writer.Take();
}

TEST(Unreduce, RefusesBadData) {
    // 33 still fits the 6-bit count field, so only the decoder's limit can reject it.
    EXPECT_FALSE(RunUnreduce(SetsThen(33, {{0, 8}}), 1, 1).ok) << "follower count over 32";
    // three followers of byte 0 (1, 2, 3): index 3 is outside the set
    EXPECT_FALSE(RunUnreduce(SetsThen(3, {{0, 1}, {3, 2}}), 1, 1).ok);
    // Three followers need 2 index bits. Flag 0 then index 2 picks follower 3 of the starting
    // previous byte 0.
    const TDecoded inSet = RunUnreduce(SetsThen(3, {{0, 1}, {2, 2}}), 1, 1);
    EXPECT_TRUE(inSet.ok);
    EXPECT_EQ(inSet.bytes, Bytes{3});
    // 100 bytes hold 800 bits, fewer than the 1536 that 256 six-bit counts need.
    EXPECT_FALSE(RunUnreduce(Bytes(100, 0), 1, 1).ok) << "sets cut off";
    EXPECT_FALSE(RunUnreduce(SetsThen(0, {{65, 8}}), 0, 1).ok) << "factor 0";
    EXPECT_FALSE(RunUnreduce(SetsThen(0, {{65, 8}}), 5, 1).ok) << "factor 5";
}

}  // namespace
}  // namespace orrisel::zip::test
