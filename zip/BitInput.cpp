/*
 * Serves bits least significant first. Fill appends whole bytes, taken through a 4096-byte buffer,
 * above the bits already held in a 64-bit word, and Skip shifts the consumed bits out. No bytes
 * are requested past left_ or after a read that returned zero bytes.
 */
#include "zip/BitInput.h"

#include <algorithm>

namespace orrisel::zip {

TBitInput::TBitInput(TCodecInput& in, std::uint64_t byteLimit) : in_(in), left_(byteLimit) {}

bool TBitInput::NextByte(std::uint8_t& byte) {
    if (pos_ == end_) {
        if (left_ == 0) return false;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(left_, buffer_.size()));
        end_ = in_.Read(buffer_.data(), want);
        pos_ = 0;
        // A zero-byte read ends the input for good: left_ is zeroed, so no later call reads again.
        if (end_ == 0) {
            left_ = 0;
            return false;
        }
        left_ -= end_;
    }
    byte = buffer_[pos_++];
    return true;
}

void TBitInput::Fill(unsigned count) {
    std::uint8_t byte = 0;
    while (count_ < count && NextByte(byte)) {
        bits_ |= static_cast<std::uint64_t>(byte) << count_;
        count_ += 8;
    }
}

bool TBitInput::Has(unsigned count) {
    Fill(count);
    return count_ >= count;
}

std::uint32_t TBitInput::Peek(unsigned count) {
    Fill(count);
    // For the byte 0xB4, Peek(3) gives 4; after Skip(3), bits_ is 0x16 with 5 bits held.
    const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
    return static_cast<std::uint32_t>(bits_ & mask);
}

bool TBitInput::Skip(unsigned count) {
    if (!Has(count)) return false;
    bits_ >>= count;
    count_ -= count;
    return true;
}

bool TBitInput::Read(unsigned count, std::uint32_t& value) {
    value = Peek(count);
    return Skip(count);
}

}  // namespace orrisel::zip
