#pragma once
// Test-side shrink (method 1) compressor, written from the format
// description: LZW from 9 to 13 bit codes, the code width raised by 256,1
// just before a code needs it, and a partial clear (256,2) as soon as the
// table is full or after a chosen number of new codes.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "zip/CodecHarness.h"

namespace orrisel::zip::test {

struct TShrinkStats {
    int clears = 0;
    int reusedCodes = 0;  // codes given out again after a clear
    unsigned finalWidth = 9;
};

class TShrinkEncoder {
public:
    // `clearEvery` > 0 asks for a partial clear after that many new codes.
    explicit TShrinkEncoder(int clearEvery = 0) : clearEvery_(clearEvery) {}

    Bytes Encode(const Bytes& data) {
        if (data.empty()) return {};
        std::uint32_t w = data[0];
        bool clearNext = false;
        for (std::size_t i = 1; i < data.size(); ++i) {
            const std::uint8_t k = data[i];
            const auto found = codes_.find(Key(w, k));
            if (!clearNext && found != codes_.end()) {
                w = found->second;
                continue;
            }
            Emit(w);
            // Cleared right after a literal: the code the next new one
            // extends is never one the clear frees.
            if (clearNext) Clear();
            Add(w, k);
            clearNext = nextFree_ >= TableSize || (clearEvery_ > 0 && added_ >= clearEvery_);
            w = k;
        }
        Emit(w);
        stats.finalWidth = width_;
        return writer_.Take();
    }

    TShrinkStats stats;

private:
    static constexpr std::uint32_t TableSize = 8192;
    static std::uint32_t Key(std::uint32_t prefix, std::uint8_t byte) { return prefix << 8 | byte; }

    void Emit(std::uint32_t code) {
        while (code >= (1u << width_)) {
            writer_.Write(256, width_);
            writer_.Write(1, width_);
            ++width_;
        }
        writer_.Write(code, width_);
    }

    void Clear() {
        writer_.Write(256, width_);
        writer_.Write(2, width_);
        std::array<bool, TableSize> prefix{};
        for (std::uint32_t c = 257; c < TableSize; ++c) {
            if (inUse_[c]) prefix[parent_[c]] = true;
        }
        codes_.clear();
        for (std::uint32_t c = 257; c < TableSize; ++c) {
            if (inUse_[c] && !prefix[c]) {
                inUse_[c] = false;
                wasUsed_[c] = true;
            }
            if (inUse_[c]) {
                codes_[Key(parent_[c], suffix_[c])] = c;
            }
        }
        nextFree_ = 257;
        while (nextFree_ < TableSize && inUse_[nextFree_]) ++nextFree_;
        added_ = 0;
        ++stats.clears;
    }

    void Add(std::uint32_t prefix, std::uint8_t byte) {
        if (nextFree_ >= TableSize) return;
        if (wasUsed_[nextFree_]) ++stats.reusedCodes;
        parent_[nextFree_] = prefix;
        suffix_[nextFree_] = byte;
        inUse_[nextFree_] = true;
        codes_[Key(prefix, byte)] = nextFree_;
        ++added_;
        while (nextFree_ < TableSize && inUse_[nextFree_]) ++nextFree_;
    }

    int clearEvery_;
    TBitWriter writer_;
    unsigned width_ = 9;
    std::unordered_map<std::uint32_t, std::uint32_t> codes_;
    std::array<std::uint32_t, TableSize> parent_{};
    std::array<std::uint8_t, TableSize> suffix_{};
    std::array<bool, TableSize> inUse_{};
    std::array<bool, TableSize> wasUsed_{};
    std::uint32_t nextFree_ = 257;
    int added_ = 0;
};

}  // namespace orrisel::zip::test
