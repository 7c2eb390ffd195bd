#pragma once
// Memory ends for the codecs, zlib as the peer, and test corpora.
#include "zip/CodecStreams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrisel::zip::test {

using Bytes = std::vector<std::uint8_t>;

class TMemoryInput : public TCodecInput {
public:
    explicit TMemoryInput(const Bytes& data) : data_(data) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

private:
    const Bytes& data_;
    std::size_t pos_ = 0;
};

class TMemoryOutput : public TCodecOutput {
public:
    void Write(const std::uint8_t* data, std::size_t count) override;
    Bytes bytes;
};

// Raw deflate data (no zlib header) made by zlib.
Bytes ZlibDeflate(const Bytes& data, int level, int strategy = 0, int windowBits = 15);
// zlib's reading of raw deflate data; false when zlib rejects it.
bool ZlibInflate(const Bytes& coded, Bytes& plain);

// Our Inflate over memory; false when it rejects the data.
bool OurInflate(const Bytes& coded, Bytes& plain);

// Seeded mixed data: text, repeats, small-alphabet runs and random bytes.
Bytes MixedCorpus(std::size_t size, std::uint32_t seed);
Bytes RandomBytes(std::size_t size, std::uint32_t seed);

// Writes deflate bits least significant first, Huffman codes reversed.
class TBitWriter {
public:
    void Bits(std::uint32_t value, int count);
    void Code(std::uint32_t code, int length);  // a canonical code, most significant bit first
    void AlignToByte();
    Bytes bytes;

private:
    std::uint32_t pending_ = 0;
    int count_ = 0;
};

// Canonical codes for the given lengths (0 = unused symbol).
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths);

}  // namespace orrisel::zip::test
