/*
 * Round-trips TShrinkEncoder output through RunUnshrink, covering runs, partial clears every 300
 * codes and a table filled to 13-bit codes. It also feeds hand-built code streams to check
 * widening, partial clears that keep prefixes and hand out freed codes again, and refusal of
 * invalid codes.
 */
#include <gtest/gtest.h>

#include "zip/OldMethodCodecs.h"
#include "zip/SampleData.h"
#include "zip/ShrinkEncoder.h"

namespace orrisel::zip::test {
namespace {

// Copies the characters, leaving out the terminating zero.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

struct TShrinkCase {
    const char* name;
    Bytes data;
    int clearEvery;
};

TEST(Unshrink, DecodesWhatTheEncoderMade) {
    // With clearEvery 0, only a full table triggers a clear, and the 150000-byte sample is large
    // enough to fill it, as the next test confirms.
    const TShrinkCase cases[] = {
        {"single byte", Text("x"), 0},
        // the run makes codes that are used in the very step defining them
        {"run", Bytes(5000, 'a'), 0},
        {"text", MixedSample(20000, 1), 0},
        {"partial clears", MixedSample(30000, 2), 300},
        {"full table", MixedSample(150000, 3), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShrinkEncoder encoder(c.clearEvery);
        const TDecoded decoded = RunUnshrink(encoder.Encode(c.data));
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.bytes, c.data);
    }
}

TEST(Unshrink, PartialClearFreesLeavesAndReusesTheirCodes) {
    const Bytes data = MixedSample(30000, 4);
    TShrinkEncoder encoder(300);
    const Bytes coded = encoder.Encode(data);
    // Asserted first, so the round trip below is known to cross several clears and many reused
    // codes.
    ASSERT_GT(encoder.stats.clears, 5);
    ASSERT_GT(encoder.stats.reusedCodes, 100);
    EXPECT_EQ(RunUnshrink(coded).bytes, data);

    TShrinkEncoder full;
    const Bytes big = MixedSample(150000, 3);
    EXPECT_EQ(RunUnshrink(full.Encode(big)).bytes, big);
    // A full table hands out codes up to 8191, which need 13 bits, so the width was raised four
    // times from 9.
    EXPECT_EQ(full.stats.finalWidth, 13u);
    EXPECT_GT(full.stats.clears, 0);
}

TEST(Unshrink, EmptyInputIsAnEmptyEntry) {
    const TDecoded decoded = RunUnshrink({});
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.bytes.empty());
}

// Streams of 9-bit codes (then wider ones, after 256,1).
Bytes Codes(std::initializer_list<std::uint32_t> codes) {
    TBitWriter writer;
    unsigned width = 9;
    bool control = false;
    for (std::uint32_t code : codes) {
        writer.Write(code, width);
        if (control && code == 1) ++width;
        // A 1 right after 256 widens every later code, as the encoder's Emit does. The flag resets
        // after any argument, so in 256,256 the second 256 is read as the argument.
        control = !control && code == 256;
    }
    return writer.Take();
}

TEST(Unshrink, RefusesBadCodes) {
    // In the second case, 65 then 66 defines 257, so 258 is the next free code and 259 cannot be
    // known yet. Five widenings would carry codes from 9 to 14 bits.
    const struct {
        const char* name;
        Bytes coded;
    } cases[] = {
        {"first code not a literal", Codes({300, 65})},
        {"code beyond the next free one", Codes({65, 66, 259})},
        {"unknown control", Codes({65, 256, 3})},
        {"control code cut off", Codes({65, 256})},
        {"widened past 13 bits",
         Codes({65, 256, 1, 256, 1, 256, 1, 256, 1, 256, 1, 66})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RunUnshrink(c.coded).ok);
    }
}

TEST(Unshrink, ClearKeepsPrefixesAndHandsOutFreedCodesAgain) {
    // A, B, (10 bits) 257 = AB, C defines 258 = ABC; the clear frees the
    // leaf 258 but keeps 257, the prefix of 258; A then defines 258 = CA.
    const TDecoded decoded =
        RunUnshrink(Codes({65, 66, 256, 1, 257, 67, 256, 2, 65, 258, 257}));
    ASSERT_TRUE(decoded.ok);
    // The output is A, B, AB, C and A, then 258 read as the new CA, then 257 still read as AB.
    EXPECT_EQ(decoded.bytes, Text("ABABCACAAB"));
}

}  // namespace
}  // namespace orrisel::zip::test
