#pragma once
// Memory ends for the codecs, a bit writer for building coded streams,
// zlib as the peer (CodecTestSupport.cpp), and test corpora.
#include "zip/CodecStreams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace orrisel::zip::test {

using Bytes = std::vector<std::uint8_t>;

class TMemoryInput : public TCodecInput {
public:
    explicit TMemoryInput(const Bytes& data) : data_(data) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, data_.size() - pos_);
        if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t Consumed() const { return pos_; }

private:
    const Bytes& data_;
    std::size_t pos_ = 0;
};

class TMemoryOutput : public TCodecOutput {
public:
    void Write(const std::uint8_t* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
    }
    Bytes bytes;
};

// Raw deflate data (no zlib header) made by zlib.
Bytes ZlibDeflate(const Bytes& data, int level, int strategy = 0, int windowBits = 15);
// zlib's reading of raw deflate data; false when zlib rejects it.
bool ZlibInflate(const Bytes& coded, Bytes& plain);

// The BTYPE field of each block header, in stream order, found by letting
// zlib stop at every block boundary; throws when zlib rejects the data.
enum TBlockType { StoredBlock = 0, FixedBlock = 1, DynamicBlock = 2 };
std::vector<TBlockType> ZlibBlockTypes(const Bytes& coded);

// Our Inflate over memory; false when it rejects the data.
bool OurInflate(const Bytes& coded, Bytes& plain);

// Seeded mixed data: text, repeats, small-alphabet runs and random bytes.
Bytes MixedCorpus(std::size_t size, std::uint32_t seed);
Bytes RandomBytes(std::size_t size, std::uint32_t seed);

// What a decoder made of a coded stream, and whether it accepted it.
struct TDecoded {
    bool ok = false;
    Bytes bytes;
};

// Writes bits least significant first, as every zip method packs them.
class TBitWriter {
public:
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            pending_ |= ((value >> i) & 1u) << count_;
            if (++count_ == 8) {
                bytes.push_back(static_cast<std::uint8_t>(pending_));
                pending_ = 0;
                count_ = 0;
            }
        }
    }
    // A Huffman code sent from its highest bit down (imploded codes are
    // sent inverted).
    void Code(std::uint32_t code, int length, bool inverted = false) {
        for (int i = length - 1; i >= 0; --i) Bits(((code >> i) & 1u) ^ (inverted ? 1u : 0u), 1);
    }
    void AlignToByte() {
        if (count_ > 0) Bits(0, 8 - count_);
    }
    // The bytes so far, the last one padded with zero bits.
    Bytes Take() {
        AlignToByte();
        return std::move(bytes);
    }
    Bytes bytes;

private:
    std::uint32_t pending_ = 0;
    int count_ = 0;
};

// Canonical codes for the given lengths (0 = unused symbol).
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths);

}  // namespace orrisel::zip::test
