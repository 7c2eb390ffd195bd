#include "zip/Deflate.h"

#include "zip/DeflateFormat.h"
#include "zip/DeflateTrees.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace orrisel::zip {

namespace {

using namespace deflate_format;

struct TLevelConfig {
    unsigned good;   // a previous match this long cuts the chain walk to a quarter
    unsigned lazy;   // no lazy search behind a match this long (levels 1-3: the longest match re-hashed)
    unsigned nice;   // a match this long ends the chain walk
    unsigned chain;  // the most chain links walked
};

constexpr TLevelConfig kLevels[10] = {
    {0, 0, 0, 0},      {4, 4, 8, 4},      {4, 5, 16, 8},      {4, 6, 32, 32},       {4, 4, 16, 16},
    {8, 16, 32, 32},   {8, 16, 128, 128}, {8, 32, 128, 256},  {32, 128, 258, 1024}, {32, 258, 258, 4096}};

constexpr unsigned kWindowMask = kWindowSize - 1;
constexpr unsigned kBufferSize = 2 * kWindowSize;
constexpr unsigned kHashSize = 1u << 15;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = 5;  // three bytes fill the 15 bits
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;
constexpr unsigned kTooFar = 4096;  // a 3-byte match farther back codes worse than literals
constexpr std::uint16_t kFlagMaximum = 0x0002;
constexpr std::uint16_t kFlagFast = 0x0004;

std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

// Number of equal leading bytes of `a` and `b`, at most `limit`.
unsigned CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= limit; n += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y) return n + static_cast<unsigned>(std::countr_zero(x ^ y) >> 3);
        }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

class TDeflater::TState {
public:
    // The slack behind the buffer lets hashing and matching read past the
    // data without bounds checks; what they read there is never emitted.
    TState() : window_(kBufferSize + 2 * kMaxMatch), head_(kHashSize), prev_(kWindowSize) {}

    TDeflateResult Run(TCodecInput& in, TCodecOutput& out, int level) {
        TDeflateResult result;
        if (level == 0) {
            result.CompressedSize = Copy(in, out);
            result.Stored = true;
            return result;
        }
        config_ = kLevels[level];
        Start(in);
        trees_.Start(out, level >= 3);
        if (level <= 3) {
            Greedy();
        } else {
            Lazy();
        }
        result.CompressedSize = trees_.CompressedSize();
        result.Stored = trees_.StoredWhole();
        result.InternalAttributes = trees_.InternalAttributes();
        result.Flags = level <= 2 ? kFlagFast : level >= 8 ? kFlagMaximum : 0;
        return result;
    }

private:
    std::uint64_t Copy(TCodecInput& in, TCodecOutput& out) {
        std::uint64_t total = 0;
        while (const std::size_t n = in.Read(window_.data(), kBufferSize)) {
            out.Write(window_.data(), n);
            total += n;
        }
        return total;
    }

    void Start(TCodecInput& in) {
        in_ = &in;
        std::fill(head_.begin(), head_.end(), 0);
        strstart_ = matchStart_ = lookahead_ = 0;
        blockStart_ = 0;
        eof_ = false;
        FillLookahead();
        hash_ = ((unsigned{window_[0]} << kHashShift) ^ window_[1]) & kHashMask;
    }

    void FillLookahead() {
        while (lookahead_ < kMinLookahead && !eof_) FillWindow();
    }

    // Slides the upper half down once the scan nears the end of the buffer,
    // then reads behind the lookahead.
    void FillWindow() {
        if (strstart_ >= kWindowSize + kMaxDistance) {
            std::memcpy(window_.data(), window_.data() + kWindowSize, kWindowSize);
            matchStart_ = matchStart_ >= kWindowSize ? matchStart_ - kWindowSize : 0;
            strstart_ -= kWindowSize;
            blockStart_ -= kWindowSize;
            auto slide = [](std::uint16_t& p) { p = p >= kWindowSize ? static_cast<std::uint16_t>(p - kWindowSize) : 0; };
            std::for_each(head_.begin(), head_.end(), slide);
            std::for_each(prev_.begin(), prev_.end(), slide);
        }
        const std::size_t room = kBufferSize - lookahead_ - strstart_;
        const std::size_t n = in_->Read(window_.data() + strstart_ + lookahead_, room);
        if (n == 0) eof_ = true;
        lookahead_ += static_cast<unsigned>(n);
    }

    // Enters the string at `pos` into its hash chain; returns the previous
    // head of the chain (0: none).
    unsigned Insert(unsigned pos) {
        hash_ = ((hash_ << kHashShift) ^ window_[pos + kMinMatch - 1]) & kHashMask;
        const unsigned head = head_[hash_];
        prev_[pos & kWindowMask] = static_cast<std::uint16_t>(head);
        head_[hash_] = static_cast<std::uint16_t>(pos);
        return head;
    }

    // Longest match at the scan position longer than `best`, walking the
    // chain from `candidate`; sets matchStart_ when one is found.
    unsigned LongestMatch(unsigned candidate, unsigned best) {
        unsigned chain = best >= config_.good ? config_.chain >> 2 : config_.chain;
        const unsigned nice = std::min(config_.nice, lookahead_);
        const unsigned limit = strstart_ > kMaxDistance ? strstart_ - kMaxDistance : 0;
        const std::uint8_t* scan = window_.data() + strstart_;
        const std::uint16_t scanStart = Load16(scan);
        std::uint16_t scanEnd = Load16(scan + best - 1);
        do {
            const std::uint8_t* match = window_.data() + candidate;
            // Only a candidate that agrees where the best match ends and at
            // its first two bytes can be longer.
            if (Load16(match + best - 1) != scanEnd || Load16(match) != scanStart) continue;
            const unsigned length = 2 + CommonPrefix(scan + 2, match + 2, kMaxMatch - 2);
            if (length > best) {
                matchStart_ = candidate;
                best = length;
                if (length >= nice) break;
                scanEnd = Load16(scan + best - 1);
            }
        } while ((candidate = prev_[candidate & kWindowMask]) > limit && --chain != 0);
        return best;
    }

    bool TallyMatch(unsigned start, unsigned match, unsigned length) {
        if (std::memcmp(window_.data() + start, window_.data() + match, length) != 0)
            throw EInvalidMatch("Start: " + std::to_string(start) + ", Match: " + std::to_string(match) +
                                ", Length: " + std::to_string(length));
        return trees_.TallyMatch(start - match, length, strstart_ - blockStart_);
    }

    bool TallyLiteral(unsigned pos) { return trees_.TallyLiteral(window_[pos], strstart_ - blockStart_); }

    void FlushBlock(bool last) {
        const std::uint8_t* input = blockStart_ >= 0 ? window_.data() + blockStart_ : nullptr;
        trees_.FlushBlock(input, static_cast<std::size_t>(strstart_ - blockStart_), last);
        blockStart_ = strstart_;
    }

    // Levels 1-3: take the longest match at each position at once.
    void Greedy() {
        while (lookahead_ != 0) {
            const unsigned head = Insert(strstart_);
            unsigned length = 0;
            if (head != 0 && strstart_ - head <= kMaxDistance)
                length = std::min(LongestMatch(head, kMinMatch - 1), lookahead_);
            bool full = false;
            if (length >= kMinMatch) {
                full = TallyMatch(strstart_, matchStart_, length);
                lookahead_ -= length;
                if (length <= config_.lazy && lookahead_ >= kMinMatch) {
                    for (unsigned n = length - 1; n > 0; --n) Insert(++strstart_);
                    ++strstart_;
                } else {
                    strstart_ += length;
                    hash_ = ((unsigned{window_[strstart_]} << kHashShift) ^ window_[strstart_ + 1]) & kHashMask;
                }
            } else {
                full = TallyLiteral(strstart_);
                --lookahead_;
                ++strstart_;
            }
            if (full) FlushBlock(false);
            FillLookahead();
        }
        FlushBlock(true);
    }

    // Levels 4-9: a match is emitted only when the next position does not
    // start a longer one.
    void Lazy() {
        bool pending = false;  // the byte before the scan position awaits its fate
        unsigned length = kMinMatch - 1;
        while (lookahead_ != 0) {
            const unsigned head = Insert(strstart_);
            const unsigned prevLength = length;
            const unsigned prevMatch = matchStart_;
            length = kMinMatch - 1;
            if (head != 0 && prevLength < config_.lazy && strstart_ - head <= kMaxDistance) {
                length = std::min(LongestMatch(head, prevLength), lookahead_);
                if (length == kMinMatch && strstart_ - matchStart_ > kTooFar) --length;
            }
            if (prevLength >= kMinMatch && length <= prevLength) {
                const bool full = TallyMatch(strstart_ - 1, prevMatch, prevLength);
                lookahead_ -= prevLength - 1;
                for (unsigned n = prevLength - 2; n > 0; --n) Insert(++strstart_);
                ++strstart_;
                pending = false;
                length = kMinMatch - 1;
                if (full) FlushBlock(false);
            } else {
                if (pending && TallyLiteral(strstart_ - 1)) FlushBlock(false);
                pending = true;
                ++strstart_;
                --lookahead_;
            }
            FillLookahead();
        }
        if (pending) TallyLiteral(strstart_ - 1);
        FlushBlock(true);
    }

    std::vector<std::uint8_t> window_;
    std::vector<std::uint16_t> head_;
    std::vector<std::uint16_t> prev_;
    TDeflateTrees trees_;
    TLevelConfig config_{};
    TCodecInput* in_ = nullptr;
    unsigned strstart_ = 0;
    unsigned matchStart_ = 0;
    unsigned lookahead_ = 0;
    long blockStart_ = 0;  // below 0 once the block's start has left the window
    bool eof_ = false;
    unsigned hash_ = 0;
};

TDeflater::TDeflater() : state_(std::make_unique<TState>()) {}
TDeflater::~TDeflater() = default;

TDeflateResult TDeflater::Deflate(TCodecInput& in, TCodecOutput& out, int packLevel) {
    if (packLevel < 0 || packLevel > 9) throw Exception("Invalid compression level " + std::to_string(packLevel));
    return state_->Run(in, out, packLevel);
}

}  // namespace orrisel::zip
