#pragma once
// The 32 KB sliding window the older methods copy their repeats from. It
// passes whole windows on to the codec output, counts what it produced and
// cuts repeats at the entry's declared size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "zip/CodecStreams.h"

namespace orrisel::zip {

class TOutputWindow {
public:
    static constexpr std::size_t Size = 32768;

    explicit TOutputWindow(TCodecOutput& out,
                           std::uint64_t limit = std::numeric_limits<std::uint64_t>::max())
        : out_(out), limit_(limit) {}

    void Put(std::uint8_t byte);
    // Repeats `length` bytes from `distance` (>= 1, <= Size) back, but not
    // past the limit. Bytes before the start of the data read as zeros.
    void Copy(std::size_t distance, std::size_t length);
    // Hands on what the window holds that was not yet written.
    void Flush();

    std::uint64_t Produced() const { return produced_; }
    bool Full() const { return produced_ >= limit_; }

private:
    TCodecOutput& out_;
    std::uint64_t limit_;
    std::array<std::uint8_t, Size> window_{};
    std::size_t pos_ = 0;
    std::size_t written_ = 0;  // start of what Flush has not handed on yet
    std::uint64_t produced_ = 0;
};

}  // namespace orrisel::zip
