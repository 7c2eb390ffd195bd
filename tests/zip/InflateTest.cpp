/*
 * Checks the DEFLATE decoder in two ways: against hand-built bit streams for cases zlib never
 * emits, and against zlib output. The hand-built streams cover single-code distance trees,
 * incomplete and over-subscribed codes, distances before the start, the longest match at the
 * largest distance, and bad headers. They are written with TBitWriter, using Code for Huffman
 * codes and Bits for plain fields. The zlib cases cover every level, strategy and window size,
 * mixed block types and sizes around 32768. Hostile tests require every truncation to be rejected,
 * and bit flips and random noise to give exactly zlib's verdict and bytes.
 */
#include "zip/Inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>

#include "CodecTestSupport.h"

namespace orrisel::zip::test {
namespace {

// Copies the characters only, so no terminating zero ends up in the expected bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The size assertion gives a readable failure on a length mismatch. Comparing with EXPECT_TRUE
// keeps gtest from printing both large vectors.
void ExpectDecodes(const Bytes& coded, const Bytes& expected) {
    Bytes plain;
    ASSERT_TRUE(OurInflate(coded, plain));
    ASSERT_EQ(plain.size(), expected.size());
    EXPECT_TRUE(plain == expected);
}

bool Rejects(const Bytes& coded) {
    Bytes plain;
    return !OurInflate(coded, plain);
}

// Hand-made streams for what zlib never produces.
void FixedSymbol(TBitWriter& w, int symbol) {
    // Fixed Huffman table: 0–143 are 8-bit codes from 0x30, 144–255 are 9-bit codes from 0x190,
    // 256–279 are 7-bit codes from 0, and 280–287 are 8-bit codes from 0xC0. For example, 'a' (97)
    // is written as 0x91 in 8 bits.
    if (symbol < 144) w.Code(0x30 + symbol, 8);
    else if (symbol < 256) w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280) w.Code(symbol - 256, 7);
    else w.Code(0xC0 + symbol - 280, 8);
}

// BFINAL is one bit, then BTYPE is two bits: 0 is stored, 1 is fixed, 2 is dynamic and 3 is
// reserved.
void BlockHeader(TBitWriter& w, bool last, int type) {
    w.Bits(last ? 1 : 0, 1);
    w.Bits(type, 2);
}

// A dynamic block header that sends every length through a code-length code
// of sixteen 4-bit codes (no repeats).
void DynamicHeader(TBitWriter& w, const std::vector<int>& literals, const std::vector<int>& distances) {
    // The order in which DEFLATE sends the code-length code lengths.
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BlockHeader(w, true, 2);
    // HLIT is the count minus 257 and HDIST is the count minus 1. With 258 literal lengths and one
    // or two distance lengths, these are 1 and 0 or 1.
    w.Bits(static_cast<std::uint32_t>(literals.size() - 257), 5);
    w.Bits(static_cast<std::uint32_t>(distances.size() - 1), 5);
    // HCLEN of 15 means all 19 code-length entries follow.
    w.Bits(19 - 4, 4);
    // Symbols 0–15 get length 4 and 16–18 get 0. Sixteen 4-bit codes form a complete code, so
    // every length value has its own code and no repeat symbols are needed.
    for (int symbol : kOrder) w.Bits(symbol < 16 ? 4 : 0, 3);
    const auto codes = CanonicalCodes(std::vector<int>{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0});
    // Each code length is written as the code of that length value.
    for (int length : literals) w.Code(codes[length], 4);
    for (int length : distances) w.Code(codes[length], 4);
}

// 'a', then a match of length 3 at distance 1, then the end: "aaaa".
Bytes DynamicStream(std::vector<int> literalLengths, std::vector<int> distanceLengths) {
    TBitWriter w;
    DynamicHeader(w, literalLengths, distanceLengths);
    const auto literalCodes = CanonicalCodes(literalLengths);
    const auto distanceCodes = CanonicalCodes(distanceLengths);
    // Symbol 257 is length 3 with no extra bits, and distance code 0 is distance 1. The copy
    // repeats the single 'a' three times.
    w.Code(literalCodes['a'], literalLengths['a']);
    w.Code(literalCodes[257], literalLengths[257]);
    w.Code(distanceCodes[0], distanceLengths[0]);
    w.Code(literalCodes[256], literalLengths[256]);
    // Pads the last partial byte so the stream ends on a byte.
    w.AlignToByte();
    return w.bytes;
}

// 258 entries make symbol 257 the highest. Only 'a', end-of-block and length 3 get codes, so
// lengths 1, 2 and 2 sum to 1/2 + 1/4 + 1/4 = 1, a complete code.
std::vector<int> LiteralLengths(int a, int end, int length3) {
    std::vector<int> lengths(258, 0);
    lengths['a'] = a;
    lengths[256] = end;
    lengths[257] = length3;
    return lengths;
}

// The one-symbol distance code {1} is incomplete but still accepted; {1, 1} is the complete
// two-code form.
TEST(InflateCodes, SingleOneBitDistanceCodeIsAccepted) {
    ExpectDecodes(DynamicStream(LiteralLengths(1, 2, 2), {1}), Text("aaaa"));
    ExpectDecodes(DynamicStream(LiteralLengths(1, 2, 2), {1, 1}), Text("aaaa"));
}

// Kraft sums: {2} is 1/4 and {1, 2} is 3/4. The literals 1, 2, 3 give 7/8 and 1, 1, 1 give 3/2. 1,
// 0, 1 is complete but leaves symbol 256 without a code.
TEST(InflateCodes, OtherIncompleteOrOversubscribedCodesAreRejected) {
    EXPECT_TRUE(Rejects(DynamicStream(LiteralLengths(1, 2, 2), {2})));        // one distance code of 2 bits
    EXPECT_TRUE(Rejects(DynamicStream(LiteralLengths(1, 2, 2), {1, 2})));     // incomplete distances
    EXPECT_TRUE(Rejects(DynamicStream(LiteralLengths(1, 2, 3), {1})));        // incomplete literals
    EXPECT_TRUE(Rejects(DynamicStream(LiteralLengths(1, 1, 1), {1})));        // over-subscribed
    EXPECT_TRUE(Rejects(DynamicStream(LiteralLengths(1, 0, 1), {1})));        // no end-of-block code
}

TEST(InflateCodes, DistanceReachesBackAtMostToTheFirstByte) {
    for (int distanceCode : {0, 1}) {  // distances 1 and 2 after one byte
        TBitWriter w;
        BlockHeader(w, true, 1);
        FixedSymbol(w, 'a');
        FixedSymbol(w, 257);
        // In a fixed block, a distance code is its number in 5 bits.
        w.Code(distanceCode, 5);
        FixedSymbol(w, 256);
        w.AlignToByte();
        // With only one byte written, distance 1 is the farthest valid reach.
        if (distanceCode == 0) {
            ExpectDecodes(w.bytes, Text("aaaa"));
        } else {
            EXPECT_TRUE(Rejects(w.bytes));
        }
    }
}

TEST(InflateCodes, LongestMatchAtTheLargestDistance) {
    // 32768 literals fill the window exactly, so distance 32768 lands on the first byte.
    const Bytes head = RandomBytes(32768, 7);
    TBitWriter w;
    BlockHeader(w, true, 1);
    for (std::uint8_t byte : head) FixedSymbol(w, byte);
    FixedSymbol(w, 285);  // length 258
    w.Code(29, 5);        // distance 24577 + 8191 = 32768
    w.Bits(8191, 13);
    FixedSymbol(w, 256);
    w.AlignToByte();
    // The copy starts at the first byte, so the expected output is the head followed by its first
    // 258 bytes.
    Bytes expected = head;
    expected.insert(expected.end(), head.begin(), head.begin() + 258);
    ExpectDecodes(w.bytes, expected);
}

TEST(InflateCodes, BadHeadersAreRejected) {
    // Builds a fixed block of 'a', one chosen symbol, then an optional distance code (a negative
    // value skips it), then end-of-block.
    auto fixed = [](int symbol, int distanceCode) {
        TBitWriter w;
        BlockHeader(w, true, 1);
        FixedSymbol(w, 'a');
        FixedSymbol(w, symbol);
        if (distanceCode >= 0) w.Code(distanceCode, 5);
        FixedSymbol(w, 256);
        w.AlignToByte();
        return w.bytes;
    };
    EXPECT_TRUE(Rejects(fixed(286, -1)));  // literal/length codes 286 and 287 do not exist
    EXPECT_TRUE(Rejects(fixed(257, 30)));  // nor distance codes 30 and 31
    // 0x07 sets BFINAL and gives BTYPE the value 3.
    EXPECT_TRUE(Rejects({0x07}));          // block type 3
    // Stored block: 0x01 is final with type 0. LEN is 0x0005, but NLEN 0xFEFA is not its
    // complement 0xFFFA.
    EXPECT_TRUE(Rejects({0x01, 0x05, 0x00, 0xFA, 0xFE, 'h', 'e', 'l', 'l', 'o'}));  // LEN and NLEN disagree
    EXPECT_TRUE(Rejects({}));
    // HLIT of 287 and HDIST of 31 are beyond the alphabets.
    EXPECT_TRUE(Rejects({0x05 | (30 << 3), 0x00, 0x00, 0x00}));
    EXPECT_TRUE(Rejects({0x05, 0x0F, 0x00, 0x00}));
    // Same stored block with NLEN 0xFFFA, the complement of 5, which decodes.
    ExpectDecodes({0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, Text("hello"));
}

// zlib at every level and strategy, and at every window size.
struct TZlibCase {
    int level;
    int strategy;
    int windowBits;
};

// Runs DecodeToTheInput once for each TZlibCase that ZlibCases returns.
class InflateZlibStreams : public ::testing::TestWithParam<TZlibCase> {};

TEST_P(InflateZlibStreams, DecodeToTheInput) {
    const TZlibCase c = GetParam();
    // The seed depends on the level, so each level compresses different data.
    const Bytes data = MixedCorpus(150000, 11 + static_cast<std::uint32_t>(c.level));
    ExpectDecodes(ZlibDeflate(data, c.level, c.strategy, c.windowBits), data);
}

// 10 levels × 5 strategies at window 15 give 50 cases, plus windows 9–14 × 3 levels give 18, for
// 68 in all.
std::vector<TZlibCase> ZlibCases() {
    std::vector<TZlibCase> cases;
    for (int level = 0; level <= 9; ++level)
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
            cases.push_back({level, strategy, 15});
    for (int windowBits = 9; windowBits < 15; ++windowBits)
        for (int level : {1, 6, 9}) cases.push_back({level, Z_DEFAULT_STRATEGY, windowBits});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllLevels, InflateZlibStreams, ::testing::ValuesIn(ZlibCases()),
                         [](const auto& info) {
                             // The strategy appears as its zlib integer value. The name uses only
                             // letters, digits and underscores, as gtest requires.
                             return "level" + std::to_string(info.param.level) + "_strategy" +
                                    std::to_string(info.param.strategy) + "_window" +
                                    std::to_string(info.param.windowBits);
                         });

TEST(InflateEdges, OutputSizesAroundTheWindowAndBufferSizes) {
    // The sizes straddle 32768 and 98304 (3 × 32768), with 0 and 1 at the low end.
    for (std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 98303u, 98304u, 98305u, 200000u}) {
        SCOPED_TRACE(size);
        // Mixed, random and constant data. Level 0 yields stored blocks, while levels 1 and 9
        // yield compressed blocks.
        for (const Bytes& data : {MixedCorpus(size, 3), RandomBytes(size, 4), Bytes(size, 'z')})
            for (int level : {0, 1, 9}) ExpectDecodes(ZlibDeflate(data, level), data);
    }
}

TEST(InflateEdges, StoredFixedAndDynamicBlocksInOneStream) {
    const Bytes parts[3] = {RandomBytes(5000, 1), MixedCorpus(40000, 2), MixedCorpus(70000, 3)};
    z_stream stream{};
    // windowBits of -15 makes raw deflate with no zlib header, so the first byte is a block
    // header.
    ASSERT_EQ(deflateInit2(&stream, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // 300000 bytes is well above the 115000 input bytes, so each deflate call finds room.
    Bytes coded(300000);
    stream.next_out = coded.data();
    stream.avail_out = static_cast<uInt>(coded.size());
    const int strategies[3] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_DEFAULT_STRATEGY};
    const int levels[3] = {0, 6, 6};
    Bytes expected;
    for (int i = 0; i < 3; ++i) {
        // Level 0 gives stored blocks, Z_FIXED gives fixed Huffman blocks, and default level 6
        // gives dynamic blocks.
        ASSERT_EQ(deflateParams(&stream, levels[i], strategies[i]), Z_OK);
        stream.next_in = const_cast<Bytef*>(parts[i].data());
        stream.avail_in = static_cast<uInt>(parts[i].size());
        // Z_FULL_FLUSH ends each part's blocks before the next settings apply. Only the last part
        // uses Z_FINISH, which marks the final block.
        ASSERT_NE(deflate(&stream, i == 2 ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
        expected.insert(expected.end(), parts[i].begin(), parts[i].end());
    }
    // Trims the buffer to what deflate actually wrote.
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    // Low three bits zero means non-final with BTYPE 0.
    EXPECT_EQ(coded[0] & 7, 0);  // the first block is stored
    ExpectDecodes(coded, expected);
}

// The driver's size limit and cancel come as exceptions from the output (and
// read errors from the input): they must reach the caller, not turn into a
// plain "bad data".
TEST(InflateEdges, ExceptionsOfTheEndsPassThrough) {
    // Throws once more than 50000 bytes in total are written. The 300000-byte input always passes
    // that limit.
    struct TLimitedOutput : TCodecOutput {
        std::size_t left = 50000;
        void Write(const std::uint8_t*, std::size_t count) override {
            if (count > left) throw std::length_error("bigger than uncompressed");
            left -= count;
        }
    };
    struct TFailingInput : TCodecInput {
        std::size_t Read(std::uint8_t*, std::size_t) override { throw std::runtime_error("read error"); }
    };
    const Bytes coded = ZlibDeflate(MixedCorpus(300000, 6), 6);
    TMemoryInput in(coded);
    TLimitedOutput limited;
    // The output's own exception type must come out of Inflate unchanged.
    EXPECT_THROW(Inflate(in, limited), std::length_error);
    TFailingInput failing;
    TMemoryOutput out;
    // A throwing read must likewise propagate, not be reported as a failed decode.
    EXPECT_THROW(Inflate(failing, out), std::runtime_error);
}

TEST(InflateHostile, EveryTruncationIsAnError) {
    for (int level : {0, 1, 9}) {
        const Bytes coded = ZlibDeflate(MixedCorpus(6000, 5), level);
        // n stops below the full size, so every proper prefix, including the empty one, must fail.
        for (std::size_t n = 0; n < coded.size(); ++n) {
            Bytes prefix(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_TRUE(Rejects(prefix)) << "level " << level << ", " << n << " of " << coded.size() << " bytes";
        }
    }
}

// A flipped bit either still decodes (zlib agrees on the result) or is
// rejected; ours rejects nothing that zlib decodes.
TEST(InflateHostile, BitFlipsAgreeWithZlib) {
    const Bytes data = MixedCorpus(20000, 9);
    // A fixed seed makes any failing bit reproducible.
    std::mt19937 random(1234);
    for (int level : {1, 6, 9}) {
        const Bytes coded = ZlibDeflate(data, level);
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = coded;
            // Picks one bit over the whole stream; bit % 8 selects the bit within its byte.
            const std::size_t bit = random() % (damaged.size() * 8);
            damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            Bytes ours, theirs;
            const bool ourResult = OurInflate(damaged, ours);
            const bool zlibResult = ZlibInflate(damaged, theirs);
            // Both decoders must accept or reject the same input, and the bytes are compared only
            // when both accept.
            ASSERT_EQ(ourResult, zlibResult) << "bit " << bit;
            if (ourResult) {
                EXPECT_TRUE(ours == theirs);
            }
        }
    }
}

TEST(InflateHostile, RandomBytesAgreeWithZlib) {
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        // 1 to 600 bytes of noise, each round with a seed drawn from the same generator.
        const Bytes noise = RandomBytes(1 + random() % 600, random());
        Bytes ours, theirs;
        const bool ourResult = OurInflate(noise, ours);
        ASSERT_EQ(ourResult, ZlibInflate(noise, theirs)) << "round " << round;
        if (ourResult) {
            EXPECT_TRUE(ours == theirs);
        }
    }
}

}  // namespace
}  // namespace orrisel::zip::test
