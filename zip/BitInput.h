#pragma once
// Least-significant-bit-first reader over a codec's input, as the zip
// methods pack their codes. Never reads more than a given byte limit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "zip/CodecStreams.h"

namespace orrisel::zip {

class TBitInput {
public:
    static constexpr unsigned MaxBits = 32;

    explicit TBitInput(TCodecInput& in,
                       std::uint64_t byteLimit = std::numeric_limits<std::uint64_t>::max());

    // True when at least `count` (<= MaxBits) bits are left.
    bool Has(unsigned count);
    // The next `count` (<= MaxBits) bits without taking them; bits past the
    // end of the input read as zero.
    std::uint32_t Peek(unsigned count);
    // Takes `count` bits; false (and nothing taken) when fewer are left.
    bool Skip(unsigned count);
    // Takes `count` bits into `value`; false when fewer are left.
    bool Read(unsigned count, std::uint32_t& value);

private:
    void Fill(unsigned count);
    bool NextByte(std::uint8_t& byte);

    TCodecInput& in_;
    std::uint64_t left_;  // bytes we may still pull from `in_`
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

}  // namespace orrisel::zip
