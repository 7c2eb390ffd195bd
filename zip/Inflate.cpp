#include "zip/Inflate.h"

#include "zip/DeflateFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace orrisel::zip {

namespace {

using namespace deflate_format;

// Thrown inside the decoder when the data is bad; Inflate turns it into false.
struct TBadData {};

[[noreturn]] void Bad() { throw TBadData{}; }

// Pulls the coded bytes in large pieces and serves them as bits, least
// significant first. The 64-bit buffer is topped up eight bytes at a time, so
// one refill covers a whole length/distance pair. Bits above the count may
// hold the following input bytes, never anything else.
class TBitReader {
public:
    explicit TBitReader(TCodecInput& in) : in_(in), buffer_(kBufferSize) {}

    void Refill() {
        if (end_ - pos_ < 8) {
            RefillSlowly();
            return;
        }
        std::uint64_t word;
        std::memcpy(&word, buffer_.data() + pos_, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        bits_ |= word << count_;
        pos_ += (63 - count_) >> 3;
        count_ |= 56;
    }

    unsigned Count() const { return count_; }
    std::uint64_t Peek() const { return bits_; }

    // Running out of input inside the data is an error like any other.
    void Drop(unsigned n) {
        if (n > count_) Bad();
        bits_ >>= n;
        count_ -= n;
    }

    std::uint32_t Take(unsigned n) {
        if (count_ < n) Refill();
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        Drop(n);
        return value;
    }

    void AlignToByte() { Drop(count_ & 7u); }

    // Copies `count` whole bytes (after AlignToByte) into `target`.
    void CopyBytes(std::uint8_t* target, std::size_t count) {
        for (; count > 0 && count_ >= 8; --count) *target++ = static_cast<std::uint8_t>(Take(8));
        if (count_ == 0) bits_ = 0;  // drop look-ahead bytes: they are copied from the buffer below
        while (count > 0) {
            if (pos_ == end_ && !FillBuffer()) Bad();
            const std::size_t n = std::min(count, end_ - pos_);
            std::memcpy(target, buffer_.data() + pos_, n);
            pos_ += n;
            target += n;
            count -= n;
        }
    }

private:
    static constexpr std::size_t kBufferSize = 65536;

    void RefillSlowly() {
        while (count_ <= 56) {
            if (pos_ == end_) {
                if (!FillBuffer()) return;
                if (end_ - pos_ >= 8) {
                    Refill();
                    return;
                }
            }
            bits_ |= std::uint64_t{buffer_[pos_++]} << count_;
            count_ += 8;
        }
    }

    bool FillBuffer() {
        end_ = in_.Read(buffer_.data(), buffer_.size());
        pos_ = 0;
        return end_ > 0;
    }

    TCodecInput& in_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

// One lookup-table node: a literal, a base value with its extra bits, the end
// of the block, a link to a sub-table, or a code that does not exist.
struct TCode {
    std::uint16_t value = 0;
    std::uint8_t bits = 0;  // bits this node consumes
    std::uint8_t op = kInvalid;

    static constexpr std::uint8_t kLiteral = 0x00;
    static constexpr std::uint8_t kBase = 0x10;  // | extra bits
    static constexpr std::uint8_t kLink = 0x20;  // | sub-table index bits
    static constexpr std::uint8_t kEnd = 0x40;
    static constexpr std::uint8_t kInvalid = 0x80;
};

enum class TAlphabet { CodeLengths, LiteralLength, Distance };

TCode SymbolNode(TAlphabet alphabet, int symbol) {
    TCode node;
    if (alphabet == TAlphabet::CodeLengths) {
        node.op = TCode::kLiteral;
        node.value = static_cast<std::uint16_t>(symbol);
    } else if (alphabet == TAlphabet::Distance) {
        if (symbol < kDistanceCodes) {
            node.op = static_cast<std::uint8_t>(TCode::kBase | kDistanceExtra[symbol]);
            node.value = kDistanceBase[symbol];
        }
    } else if (symbol < kEndOfBlock) {
        node.op = TCode::kLiteral;
        node.value = static_cast<std::uint16_t>(symbol);
    } else if (symbol == kEndOfBlock) {
        node.op = TCode::kEnd;
    } else if (symbol < kLiteralCodes) {
        node.op = static_cast<std::uint8_t>(TCode::kBase | kLengthExtra[symbol - 257]);
        node.value = kLengthBase[symbol - 257];
    }
    return node;
}

// A canonical Huffman code as a first-level table indexed by `rootBits` bits,
// with a sub-table behind every first-level entry whose codes are longer.
class THuffmanTable {
public:
    // False when the lengths do not form a usable code: over-subscribed, or
    // incomplete beyond what `allowSparse` admits (no code at all, or one
    // code of one bit, which is how RFC 1951 sends a single distance).
    bool Build(const std::uint8_t* lengths, int count, int rootBits, TAlphabet alphabet, bool allowSparse) {
        std::array<int, kMaxBits + 1> perLength{};
        for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
        perLength[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - perLength[len];
            if (left < 0) return false;
        }
        if (left > 0) {
            const int used = count - std::count(lengths, lengths + count, std::uint8_t{0});
            if (!allowSparse || used > 1 || (used == 1 && perLength[1] != 1)) return false;
        }
        std::array<std::uint32_t, kMaxBits + 2> next{};
        for (int len = 1; len <= kMaxBits; ++len) next[len] = (next[len - 1] + perLength[len - 1]) << 1;
        std::array<std::uint32_t, kFixedLiteralCodes> codes{};
        for (int i = 0; i < count; ++i)
            if (lengths[i] != 0) codes[i] = ReverseBits(next[lengths[i]]++, lengths[i]);

        rootBits_ = rootBits;
        LayOut(lengths, codes.data(), count);
        for (int i = 0; i < count; ++i)
            if (lengths[i] != 0) Place(codes[i], lengths[i], SymbolNode(alphabet, i));
        return true;
    }

    TCode Decode(TBitReader& reader) const {
        if (reader.Count() < kMaxBits) reader.Refill();
        const std::uint64_t bits = reader.Peek();
        TCode node = table_[bits & RootMask()];
        if (node.op & TCode::kLink) {
            reader.Drop(rootBits_);
            const std::uint64_t index = (bits >> rootBits_) & ((1u << (node.op & 15u)) - 1);
            node = table_[node.value + index];
        }
        if (node.op & TCode::kInvalid) Bad();
        reader.Drop(node.bits);
        return node;
    }

private:
    std::uint32_t RootMask() const { return (1u << rootBits_) - 1; }

    // Sizes each sub-table by the longest code that shares its first-level
    // prefix, then links the first-level entries to them.
    void LayOut(const std::uint8_t* lengths, const std::uint32_t* codes, int count) {
        std::array<std::uint8_t, 1u << 10> subBits{};
        for (int i = 0; i < count; ++i) {
            if (lengths[i] <= rootBits_) continue;
            auto& bits = subBits[codes[i] & RootMask()];
            bits = std::max<std::uint8_t>(bits, static_cast<std::uint8_t>(lengths[i] - rootBits_));
        }
        table_.assign(std::size_t{1} << rootBits_, TCode{});
        for (std::uint32_t prefix = 0; prefix <= RootMask(); ++prefix) {
            if (subBits[prefix] == 0) continue;
            TCode& link = table_[prefix];
            link.op = static_cast<std::uint8_t>(TCode::kLink | subBits[prefix]);
            link.bits = static_cast<std::uint8_t>(rootBits_);
            link.value = static_cast<std::uint16_t>(table_.size());
            table_.resize(table_.size() + (std::size_t{1} << subBits[prefix]));
        }
    }

    void Place(std::uint32_t code, int length, TCode node) {
        if (length <= rootBits_) {
            node.bits = static_cast<std::uint8_t>(length);
            for (std::uint32_t i = code; i <= RootMask(); i += 1u << length) table_[i] = node;
            return;
        }
        const TCode link = table_[code & RootMask()];
        const int subLength = length - rootBits_;
        node.bits = static_cast<std::uint8_t>(subLength);
        const std::uint32_t size = 1u << (link.op & 15u);
        for (std::uint32_t i = code >> rootBits_; i < size; i += 1u << subLength) table_[link.value + i] = node;
    }

    int rootBits_ = 0;
    std::vector<TCode> table_;
};

// The produced bytes: 32 KiB of history ahead of a larger stretch of new
// output, handed on and slid down whenever that stretch fills.
class TOutputWindow {
public:
    explicit TOutputWindow(TCodecOutput& out) : out_(out), buffer_(kHistory + kChunk + kMaxMatch + 8) {}

    void MakeRoom() {
        if (pos_ < kHistory + kChunk) return;
        Flush();
        std::memmove(buffer_.data(), buffer_.data() + pos_ - kHistory, kHistory);
        pos_ = flushed_ = kHistory;
    }

    void Put(std::uint8_t byte) { buffer_[pos_++] = byte; }

    // Until the first slide the buffer holds all output, afterwards at least
    // the whole window, so a distance past the buffer start is past the data.
    void Copy(unsigned distance, unsigned length) {
        if (distance > pos_) Bad();
        std::uint8_t* target = buffer_.data() + pos_;
        const std::uint8_t* source = target - distance;
        pos_ += length;
        if (distance >= 8) {
            // Eight bytes at a time, each piece read before it is written
            // over; up to seven bytes past the end land in the slack.
            for (unsigned done = 0; done < length; done += 8) std::memcpy(target + done, source + done, 8);
        } else if (distance == 1) {
            std::memset(target, *source, length);
        } else {
            for (unsigned i = 0; i < length; ++i) target[i] = source[i];
        }
    }

    // Room for up to `wanted` stored bytes at the current position.
    std::uint8_t* Space(std::size_t wanted, std::size_t& granted) {
        MakeRoom();
        granted = std::min(wanted, buffer_.size() - pos_);
        std::uint8_t* space = buffer_.data() + pos_;
        pos_ += granted;
        return space;
    }

    void Flush() {
        if (pos_ > flushed_) out_.Write(buffer_.data() + flushed_, pos_ - flushed_);
        flushed_ = pos_;
    }

private:
    static constexpr std::size_t kHistory = kWindowSize;
    static constexpr std::size_t kChunk = 65536;

    TCodecOutput& out_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t flushed_ = 0;
};

class TInflater {
public:
    TInflater(TCodecInput& in, TCodecOutput& out) : reader_(in), window_(out) {
        std::array<std::uint8_t, kFixedLiteralCodes> lengths{};
        for (int i = 0; i < kFixedLiteralCodes; ++i) lengths[i] = FixedLiteralLength(i);
        fixedLiterals_.Build(lengths.data(), kFixedLiteralCodes, kLiteralRootBits, TAlphabet::LiteralLength, false);
        lengths.fill(kFixedDistanceLength);
        fixedDistances_.Build(lengths.data(), kFixedDistanceCodes, kDistanceRootBits, TAlphabet::Distance, false);
    }

    void Run() {
        bool last = false;
        while (!last) {
            last = reader_.Take(1) != 0;
            switch (reader_.Take(2)) {
                case 0: StoredBlock(); break;
                case 1: DecodeBlock(fixedLiterals_, fixedDistances_); break;
                case 2:
                    ReadDynamicTables();
                    DecodeBlock(literals_, distances_);
                    break;
                default: Bad();
            }
        }
        window_.Flush();
    }

private:
    static constexpr int kLiteralRootBits = 9;
    static constexpr int kDistanceRootBits = 6;
    static constexpr int kCodeLengthRootBits = 7;

    void StoredBlock() {
        reader_.AlignToByte();
        const std::uint32_t length = reader_.Take(16);
        if (reader_.Take(16) != (~length & 0xFFFFu)) Bad();
        for (std::size_t left = length; left > 0;) {
            std::size_t granted = 0;
            std::uint8_t* space = window_.Space(left, granted);
            reader_.CopyBytes(space, granted);
            left -= granted;
        }
    }

    void ReadDynamicTables() {
        const int literalCount = static_cast<int>(reader_.Take(5)) + 257;
        const int distanceCount = static_cast<int>(reader_.Take(5)) + 1;
        const int codeLengthCount = static_cast<int>(reader_.Take(4)) + 4;
        if (literalCount > kLiteralCodes || distanceCount > kDistanceCodes) Bad();

        std::array<std::uint8_t, kCodeLengthCodes> codeLengthLengths{};
        for (int i = 0; i < codeLengthCount; ++i)
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(reader_.Take(3));
        if (!codeLengths_.Build(codeLengthLengths.data(), kCodeLengthCodes, kCodeLengthRootBits,
                                TAlphabet::CodeLengths, false))
            Bad();

        std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
        ReadCodeLengths(lengths.data(), literalCount + distanceCount);
        if (lengths[kEndOfBlock] == 0) Bad();  // a block that could never end
        if (!literals_.Build(lengths.data(), literalCount, kLiteralRootBits, TAlphabet::LiteralLength, false) ||
            !distances_.Build(lengths.data() + literalCount, distanceCount, kDistanceRootBits,
                              TAlphabet::Distance, true))
            Bad();
    }

    // Literal/length and distance lengths form one sequence; repeats may run
    // from one into the other but not past its end.
    void ReadCodeLengths(std::uint8_t* lengths, int total) {
        for (int n = 0; n < total;) {
            const unsigned symbol = codeLengths_.Decode(reader_).value;
            if (symbol < 16) {
                lengths[n++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            int times = 0;
            if (symbol == 16) {
                if (n == 0) Bad();
                repeated = lengths[n - 1];
                times = 3 + static_cast<int>(reader_.Take(2));
            } else if (symbol == 17) {
                times = 3 + static_cast<int>(reader_.Take(3));
            } else {
                times = 11 + static_cast<int>(reader_.Take(7));
            }
            if (n + times > total) Bad();
            std::fill(lengths + n, lengths + n + times, repeated);
            n += times;
        }
    }

    void DecodeBlock(const THuffmanTable& literals, const THuffmanTable& distances) {
        for (;;) {
            window_.MakeRoom();
            if (reader_.Count() < 48) reader_.Refill();
            const TCode symbol = literals.Decode(reader_);
            if (symbol.op == TCode::kLiteral) {
                window_.Put(static_cast<std::uint8_t>(symbol.value));
                continue;
            }
            if (symbol.op == TCode::kEnd) return;
            const unsigned length = symbol.value + reader_.Take(symbol.op & 15u);
            const TCode distance = distances.Decode(reader_);
            window_.Copy(distance.value + reader_.Take(distance.op & 15u), length);
        }
    }

    TBitReader reader_;
    TOutputWindow window_;
    THuffmanTable fixedLiterals_;
    THuffmanTable fixedDistances_;
    THuffmanTable codeLengths_;
    THuffmanTable literals_;
    THuffmanTable distances_;
};

}  // namespace

bool Inflate(TCodecInput& in, TCodecOutput& out) {
    try {
        TInflater(in, out).Run();
        return true;
    } catch (const TBadData&) {
        return false;
    }
}

}  // namespace orrisel::zip
