#include "zip/Unshrink.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/BitInput.h"
#include "zip/OutputWindow.h"

namespace orrisel::zip {

namespace {

constexpr unsigned FirstWidth = 9;
constexpr unsigned MaxWidth = 13;
constexpr std::size_t TableSize = std::size_t{1} << MaxWidth;
constexpr std::uint32_t ControlCode = 256;
constexpr std::uint32_t FirstFreeCode = 257;
constexpr std::uint32_t WidenCode = 1;
constexpr std::uint32_t PartialClearCode = 2;

// The code table: codes below 256 are the literals, 256 is the control code,
// and a code from 257 on is in use or free.
class TShrinkTable {
public:
    TShrinkTable() { FindFree(FirstFreeCode); }

    bool InUse(std::uint32_t code) const {
        return code < ControlCode || (code >= FirstFreeCode && inUse_[code]);
    }
    std::uint32_t NextFree() const { return nextFree_; }

    // Spells `code` into `text`; returns its length, or 0 when the code
    // chain is broken (a free code, or a loop a hostile stream built).
    std::size_t Expand(std::uint32_t code, std::array<std::uint8_t, TableSize>& text) const {
        // A sound chain visits each table code at most once.
        constexpr std::size_t MaxChain = TableSize - FirstFreeCode;
        std::size_t length = 0;
        while (code >= FirstFreeCode) {
            if (!inUse_[code] || length == MaxChain) return 0;
            text[length++] = suffix_[code];
            code = parent_[code];
        }
        text[length++] = static_cast<std::uint8_t>(code);
        std::reverse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        return length;
    }

    // Adds prefix + byte at the lowest free code; a full table adds nothing.
    void Add(std::uint32_t prefix, std::uint8_t byte) {
        if (nextFree_ >= TableSize) return;
        parent_[nextFree_] = static_cast<std::uint16_t>(prefix);
        suffix_[nextFree_] = byte;
        inUse_[nextFree_] = true;
        FindFree(nextFree_ + 1);
    }

    // Frees every code that is no other code's prefix.
    void PartialClear() {
        std::array<bool, TableSize> isPrefix{};
        for (std::uint32_t code = FirstFreeCode; code < TableSize; ++code) {
            if (inUse_[code]) isPrefix[parent_[code]] = true;
        }
        for (std::uint32_t code = FirstFreeCode; code < TableSize; ++code) {
            if (!isPrefix[code]) inUse_[code] = false;
        }
        FindFree(FirstFreeCode);
    }

private:
    void FindFree(std::uint32_t from) {
        nextFree_ = from;
        while (nextFree_ < TableSize && inUse_[nextFree_]) ++nextFree_;
    }

    std::array<std::uint16_t, TableSize> parent_{};
    std::array<std::uint8_t, TableSize> suffix_{};
    std::array<bool, TableSize> inUse_{};
    std::uint32_t nextFree_ = FirstFreeCode;
};

class TUnshrinker {
public:
    TUnshrinker(TCodecInput& in, TCodecOutput& out) : bits_(in), window_(out) {}

    bool Run() {
        std::uint32_t code = 0;
        // Fewer bits than a code are the padding of the last byte.
        while (bits_.Has(width_)) {
            bits_.Read(width_, code);
            const bool sound = code == ControlCode ? Control() : Decode(code);
            if (!sound) return false;
        }
        window_.Flush();
        return true;
    }

private:
    bool Control() {
        std::uint32_t what = 0;
        if (!bits_.Read(width_, what)) return false;
        if (what == WidenCode) {
            if (width_ == MaxWidth) return false;
            ++width_;
            return true;
        }
        if (what == PartialClearCode) {
            table_.PartialClear();
            return true;
        }
        return false;
    }

    bool Decode(std::uint32_t code) {
        std::size_t length = 0;
        if (!hasPrevious_) {
            if (code >= ControlCode) return false;
            text_[length++] = static_cast<std::uint8_t>(code);
        } else if (table_.InUse(code)) {
            length = table_.Expand(code, text_);
            if (length == 0) return false;
            table_.Add(previous_, text_[0]);
        } else if (code == table_.NextFree()) {
            // The code this very step defines: the previous string plus its
            // own first byte.
            length = table_.Expand(previous_, text_);
            if (length == 0) return false;
            text_[length++] = text_[0];
            table_.Add(previous_, text_[0]);
        } else {
            return false;
        }
        for (std::size_t i = 0; i < length; ++i) window_.Put(text_[i]);
        previous_ = code;
        hasPrevious_ = true;
        return true;
    }

    TBitInput bits_;
    TOutputWindow window_;
    TShrinkTable table_;
    std::array<std::uint8_t, TableSize> text_{};
    unsigned width_ = FirstWidth;
    std::uint32_t previous_ = 0;
    bool hasPrevious_ = false;
};

}  // namespace

bool Unshrink(TCodecInput& in, TCodecOutput& out) {
    auto unshrinker = std::make_unique<TUnshrinker>(in, out);
    return unshrinker->Run();
}

}  // namespace orrisel::zip
