/*
 * Decodes imploded data. TExploder first reads the optional literal tree, then the length tree and
 * the distance tree, each through TShannonFanoTree::Read. It then loops on a one-bit flag that
 * picks a literal or a match, until the output window holds the declared size, and flushes at the
 * end. Bit input is bounded by the compressed size. Every failure comes back as false rather than
 * an exception.
 */
#include "zip/Explode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zip/BitInput.h"
#include "zip/OutputWindow.h"

namespace orrisel::zip {

namespace {

constexpr unsigned MaxCodeLength = 16;
constexpr std::uint16_t LargeDictionaryFlag = 0x0002;
constexpr std::uint16_t LiteralTreeFlag = 0x0004;
// A length code of 63 is followed by an extra byte that is added to it.
constexpr std::uint32_t LongLength = 63;

// A Shannon-Fano code sent as code lengths. Codes are handed out by length
// and then by value; the stream carries them inverted, first bit first.
class TShannonFanoTree {
public:
    // Reads the packed length list: a byte count - 1, then bytes of
    // (repeat - 1) << 4 | (length - 1). The lengths must name exactly
    // `symbols` codes and form a complete code.
    bool Read(TBitInput& bits, std::size_t symbols) {
        std::vector<std::uint8_t> lengths;
        std::uint32_t bytes = 0;
        if (!bits.Read(8, bytes)) return false;
        // The first byte holds the count minus one, so the loop runs bytes + 1 times.
        for (std::uint32_t i = 0; i <= bytes; ++i) {
            std::uint32_t packed = 0;
            if (!bits.Read(8, packed)) return false;
            // For example, packed 0x23 gives three symbols of length 4.
            const std::size_t repeat = (packed >> 4) + 1;
            // Checked before inserting, so a bad repeat cannot grow the list past the alphabet.
            if (lengths.size() + repeat > symbols) return false;
            lengths.insert(lengths.end(), repeat, static_cast<std::uint8_t>((packed & 0x0F) + 1));
        }
        return lengths.size() == symbols && Build(lengths);
    }

    bool Decode(TBitInput& bits, std::uint32_t& symbol) const {
        std::uint32_t code = 0;
        std::uint32_t first = 0;
        std::size_t index = 0;
        for (unsigned length = 1; length <= MaxCodeLength; ++length) {
            std::uint32_t bit = 0;
            if (!bits.Read(1, bit)) return false;
            // The stream sends code bits inverted, so each bit is flipped before it joins the
            // code.
            code |= bit ^ 1;
            const std::uint32_t count = counts_[length];
            // `first` is the smallest code of this length. A code within `count` of it indexes
            // that length's run in symbols_.
            if (code - first < count) {
                symbol = symbols_[index + code - first];
                return true;
            }
            index += count;
            // Moves `first` to the first code of the next length, the canonical successor.
            first = (first + count) << 1;
            code <<= 1;
        }
        // No code matched within MaxCodeLength bits.
        return false;
    }

private:
    bool Build(const std::vector<std::uint8_t>& lengths) {
        counts_.fill(0);
        for (std::uint8_t length : lengths) ++counts_[length];
        // Every bit pattern must lead to a code: no more, no fewer.
        std::int64_t left = 1;
        for (unsigned length = 1; length <= MaxCodeLength; ++length) {
            // Kraft check: for lengths {1,2,2}, left goes 2-1=1, then 2-2=0, and stays 0 after
            // that. A negative value means over-subscription, and a nonzero end means gaps.
            left = (left << 1) - counts_[length];
            if (left < 0) return false;
        }
        if (left != 0) return false;
        symbols_.clear();
        for (unsigned length = 1; length <= MaxCodeLength; ++length) {
            // Ordering by length and then value matches the canonical code assignment Decode
            // relies on.
            for (std::size_t value = 0; value < lengths.size(); ++value) {
                if (lengths[value] == length) symbols_.push_back(static_cast<std::uint16_t>(value));
            }
        }
        return true;
    }

    std::array<std::uint32_t, MaxCodeLength + 1> counts_{};
    std::vector<std::uint16_t> symbols_;
};

class TExploder {
public:
    TExploder(TCodecInput& in, TCodecOutput& out, std::uint16_t flags,
              std::uint64_t compressedSize, std::uint64_t size)
        : bits_(in, compressedSize), window_(out, size),
          distanceBits_((flags & LargeDictionaryFlag) ? 7 : 6),
          hasLiteralTree_((flags & LiteralTreeFlag) != 0),
          minimumLength_(hasLiteralTree_ ? 3 : 2) {}

    bool Run() {
        if (hasLiteralTree_ && !literals_.Read(bits_, 256)) return false;
        if (!lengths_.Read(bits_, 64) || !distances_.Read(bits_, 64)) return false;
        // The loop stops exactly at the declared size, and leftover input bits are ignored.
        while (!window_.Full()) {
            std::uint32_t isLiteral = 0;
            if (!bits_.Read(1, isLiteral)) return false;
            if (!(isLiteral ? Literal() : Match())) return false;
        }
        window_.Flush();
        return true;
    }

private:
    bool Literal() {
        std::uint32_t byte = 0;
        // Without a literal tree, a literal is a plain 8-bit value.
        const bool read = hasLiteralTree_ ? literals_.Decode(bits_, byte) : bits_.Read(8, byte);
        if (read) window_.Put(static_cast<std::uint8_t>(byte));
        return read;
    }

    bool Match() {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::uint32_t length = 0;
        if (!bits_.Read(distanceBits_, low) || !distances_.Decode(bits_, high) ||
            !lengths_.Decode(bits_, length)) {
            return false;
        }
        if (length == LongLength) {
            std::uint32_t extra = 0;
            if (!bits_.Read(8, extra)) return false;
            length += extra;
        }
        length += minimumLength_;
        // For example, with 6 distance bits, high 2 and low 5 give (2<<6 | 5) + 1 = 134. A length
        // code of 63 plus extra 10 plus a minimum of 3 gives 76.
        const std::size_t distance = ((std::size_t{high} << distanceBits_) | low) + 1;
        window_.Copy(distance, length);
        return true;
    }

    TBitInput bits_;
    TOutputWindow window_;
    TShannonFanoTree literals_;
    TShannonFanoTree lengths_;
    TShannonFanoTree distances_;
    unsigned distanceBits_;
    bool hasLiteralTree_;
    std::uint32_t minimumLength_;
};

}  // namespace

bool Explode(TCodecInput& in, TCodecOutput& out, std::uint16_t flags,
             std::uint64_t compressedSize, std::uint64_t uncompressedSize) {
    auto exploder =
        std::make_unique<TExploder>(in, out, flags, compressedSize, uncompressedSize);
    return exploder->Run();
}

}  // namespace orrisel::zip
