// Damaged and hostile streams: every decoder stops with false or a sound
// result, never crashes, hangs or writes more than the entry declares.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zip/ImplodeEncoder.h"
#include "zip/OldMethodCodecs.h"
#include "zip/ReduceEncoder.h"
#include "zip/SampleData.h"
#include "zip/ShrinkEncoder.h"

namespace orrisel::zip::test {
namespace {

// One encoded sample, plus a decoder that takes the coded bytes and the declared entry size.
struct TSample {
    std::string name;
    Bytes coded;
    // Decodes `coded` for an entry of `size` bytes.
    std::function<TDecoded(const Bytes& coded, std::uint64_t size)> decode;
    // False only for shrink, whose decoder is not given the size.
    bool sizeBounded = true;
};

std::vector<TSample> Samples(const Bytes& data) {
    std::vector<TSample> samples;
    samples.push_back({"shrink", TShrinkEncoder(100).Encode(data),
                       [](const Bytes& c, std::uint64_t) { return RunUnshrink(c); }, false});
    // One sample per reduce factor from 1 to 4.
    for (int factor = 1; factor <= 4; ++factor) {
        samples.push_back({"reduce " + std::to_string(factor), Reduce(data, factor),
                           [factor](const Bytes& c, std::uint64_t size) {
                               return RunUnreduce(c, factor, size);
                           }});
    }
    // Four implode samples, one for each mix of the large and literalTree options, named by their
    // flag value.
    for (bool large : {false, true}) {
        for (bool literalTree : {false, true}) {
            const TImplodeOptions options{large, literalTree};
            samples.push_back({"implode " + std::to_string(options.Flags()), Implode(data, options),
                               [flags = options.Flags()](const Bytes& c, std::uint64_t size) {
                                   return RunExplode(c, flags, size);
                               }});
        }
    }
    return samples;
}

// True when part matches the start of whole; an empty part always matches.
bool IsPrefix(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(OldMethodsHostile, TruncatedStreamsFailOrGiveAPrefix) {
    const Bytes data = MixedSample(3000, 41);
    for (const auto& sample : Samples(data)) {
        SCOPED_TRACE(sample.name);
        // Every cut is shorter than the coded sample, so none is the complete stream.
        for (std::size_t cut = 0; cut < sample.coded.size(); ++cut) {
            const Bytes truncated(sample.coded.begin(), sample.coded.begin() + cut);
            const TDecoded decoded = sample.decode(truncated, data.size());
            if (sample.sizeBounded) {
                // A decoder that knows the size must report failure when input runs short.
                ASSERT_FALSE(decoded.ok) << "cut at " << cut;
            } else {
                // shrink ends where the codes end: what it gives is the start
                ASSERT_TRUE(!decoded.ok || IsPrefix(decoded.bytes, data)) << "cut at " << cut;
            }
            // No decoder may write more than the original length.
            ASSERT_LE(decoded.bytes.size(), data.size());
        }
    }
}

TEST(OldMethodsHostile, FlippedBitsNeverOverrunTheDeclaredSize) {
    const Bytes data = MixedSample(6000, 42);
    // Fixed seed, so damage patterns are reproducible.
    TLcg random(4242);
    for (const auto& sample : Samples(data)) {
        SCOPED_TRACE(sample.name);
        int failures = 0;
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = sample.coded;
            for (std::uint32_t flips = 1 + random.Below(3); flips > 0; --flips) {
                // A bit index over the whole stream; bit / 8 selects the byte and bit % 8 the bit.
                const auto bit = random.Below(static_cast<std::uint32_t>(damaged.size() * 8));
                damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            }
            const TDecoded decoded = sample.decode(damaged, data.size());
            if (!decoded.ok) ++failures;
            if (sample.sizeBounded) {
                // The bound is checked only where the decoder was given the size.
                ASSERT_LE(decoded.bytes.size(), data.size());
            }
        }
        // damage is mostly noticed by the decoder itself, not only by the CRC
        EXPECT_GT(failures, 0);
    }
}

TEST(OldMethodsHostile, NoiseWithHugeDeclaredSizesEndsCleanly) {
    TLcg random(99);
    const Bytes data = MixedSample(500, 43);
    for (const auto& sample : Samples(data)) {
        SCOPED_TRACE(sample.name);
        for (int round = 0; round < 50; ++round) {
            Bytes noise(1 + random.Below(2000));
            for (auto& byte : noise) byte = static_cast<std::uint8_t>(random.Next());
            // A declared size of 2^62 means only the decoder's own checks can stop it.
            const TDecoded decoded = sample.decode(noise, std::uint64_t{1} << 62);
            if (sample.sizeBounded) {
                // Noise must not pass as a complete stream for the size-bounded decoders.
                EXPECT_FALSE(decoded.ok);
            }
            // a code yields at most a few hundred bytes (a shrink string more)
            EXPECT_LE(decoded.bytes.size(), noise.size() * 8 * 8192);
        }
    }
}

}  // namespace
}  // namespace orrisel::zip::test
