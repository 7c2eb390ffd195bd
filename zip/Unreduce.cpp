/*
 * Expands data packed by the reduce methods, in two stages. TFollowerReader reads 256 follower
 * sets from the front of the data and then yields bytes, each either a literal or an index into
 * the set of the byte before it. TUnreducer reads that byte stream: the repeat mark starts a
 * length and distance pair, which is copied out of the output window. It stops once the window has
 * taken the uncompressed size. The follower stage keeps its last byte across both stages,
 * including the bytes that encode lengths and distances.
 */
#include "zip/Unreduce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/BitInput.h"
#include "zip/OutputWindow.h"

namespace orrisel::zip {

namespace {

constexpr std::uint32_t MaxFollowers = 32;
constexpr std::uint8_t RepeatMark = 144;  // DLE

// Bits of a follower index for a set of `count` (>= 1) bytes.
unsigned IndexBits(std::uint32_t count) {
    unsigned bits = 1;
    while ((std::uint32_t{1} << bits) < count) ++bits;
    return bits;
}

// The first stage: each byte is read as 8 bits or, after a byte with
// followers, possibly as an index into that byte's follower set.
class TFollowerReader {
public:
    explicit TFollowerReader(TBitInput& bits) : bits_(bits) {}

    bool ReadSets() {
        // The sets come in the stream from byte 255 down to 0. Each is a 6-bit count, and a count
        // over 32 fails the whole run.
        for (int byte = 255; byte >= 0; --byte) {
            std::uint32_t count = 0;
            if (!bits_.Read(6, count) || count > MaxFollowers) return false;
            counts_[byte] = static_cast<std::uint8_t>(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t follower = 0;
                if (!bits_.Read(8, follower)) return false;
                sets_[byte][i] = static_cast<std::uint8_t>(follower);
            }
        }
        return true;
    }

    bool Next(std::uint8_t& byte) {
        const std::uint32_t count = counts_[last_];
        std::uint32_t value = 0;
        // A byte with an empty set is always a plain 8-bit literal. Otherwise a 1 bit means a
        // literal and a 0 bit means that an index follows.
        if (count == 0 || (bits_.Read(1, value) && value == 1)) {
            if (!bits_.Read(8, value)) return false;
        } else {
            if (!bits_.Read(IndexBits(count), value) || value >= count) return false;
            value = sets_[last_][value];
        }
        // The byte just produced picks the follower set for the next call. The first call uses the
        // set of byte 0.
        last_ = static_cast<std::uint8_t>(value);
        byte = last_;
        return true;
    }

private:
    TBitInput& bits_;
    std::array<std::array<std::uint8_t, MaxFollowers>, 256> sets_{};
    std::array<std::uint8_t, 256> counts_{};
    std::uint8_t last_ = 0;
};

class TUnreducer {
public:
    TUnreducer(TCodecInput& in, TCodecOutput& out, int factor, std::uint64_t size)
        : bits_(in), followers_(bits_), window_(out, size),
          lengthMask_(0xFFu >> factor), distanceShift_(8u - static_cast<unsigned>(factor)) {}

    bool Run() {
        if (!followers_.ReadSets()) return false;
        while (!window_.Full()) {
            std::uint8_t byte = 0;
            if (!followers_.Next(byte)) return false;
            if (byte != RepeatMark) {
                window_.Put(byte);
            } else if (!Repeat()) {
                return false;
            }
        }
        window_.Flush();
        return true;
    }

private:
    // After the mark: 0 stands for the mark itself, else a length and the
    // high part of the distance, maybe a further length byte, then the low
    // distance byte.
    bool Repeat() {
        std::uint8_t head = 0;
        if (!followers_.Next(head)) return false;
        if (head == 0) {
            window_.Put(RepeatMark);
            return true;
        }
        std::size_t length = head & lengthMask_;
        std::uint8_t byte = 0;
        if (length == lengthMask_) {
            if (!followers_.Next(byte)) return false;
            length += byte;
        }
        if (!followers_.Next(byte)) return false;
        const std::size_t high = head >> distanceShift_;
        // Example, factor 2: head 0xC5 gives length 5 and high part 3, and a low byte 0x10 gives
        // distance 785 and length 8. Head 0x7F has every length bit set, so an extra byte of 200
        // makes the length 63 + 200 + 3 = 266.
        const std::size_t distance = (high << 8) + byte + 1;
        length += 3;
        window_.Copy(distance, length);
        return true;
    }

    // bits_ is declared before followers_, so it is already built when followers_ takes a
    // reference to it.
    TBitInput bits_;
    TFollowerReader followers_;
    TOutputWindow window_;
    unsigned lengthMask_;
    unsigned distanceShift_;
};

}  // namespace

bool Unreduce(TCodecInput& in, TCodecOutput& out, int factor, std::uint64_t uncompressedSize) {
    if (factor < 1 || factor > 4) return false;
    // The follower sets alone take 8 KiB, so the expander is placed on the heap.
    auto unreducer = std::make_unique<TUnreducer>(in, out, factor, uncompressedSize);
    return unreducer->Run();
}

}  // namespace orrisel::zip
