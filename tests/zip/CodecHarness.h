#pragma once
// Test ends for the codecs: input from memory, output into a vector, and a
// least-significant-bit-first writer for building coded streams.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "zip/CodecStreams.h"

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

class TBitWriter {
public:
    void Write(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (used_ == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    // A Huffman-style code: its first bit is the code's highest one.
    void WriteCodeHighFirst(std::uint32_t code, unsigned length, bool inverted) {
        for (unsigned i = length; i-- > 0;) Write(((code >> i) & 1u) ^ (inverted ? 1u : 0u), 1);
    }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    unsigned used_ = 0;
};

struct TDecoded {
    bool ok = false;
    Bytes bytes;
};

}  // namespace orrisel::zip::test
