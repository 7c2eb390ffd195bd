#pragma once
// Seeded damage to the bytes of a file, of the kinds a hostile or broken
// file shows: flipped bits (anywhere or in the first `headerSpan` bytes,
// where headers and descriptors lie), a number at a limit, a cut, and a run
// copied over another place.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace orrisel::testing {

inline std::vector<std::uint8_t> MutateBytes(std::vector<std::uint8_t> bytes, std::mt19937& rng,
                                             std::size_t headerSpan) {
    if (bytes.empty()) return bytes;
    const auto at = [&](std::size_t span) { return rng() % std::min(span, bytes.size()); };
    switch (rng() % 5) {
        case 0:
            for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n)
                bytes[at(bytes.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                bytes[at(headerSpan)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 2: {
            static const std::uint32_t Values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFF, 512, 127};
            const std::uint32_t v = Values[rng() % std::size(Values)];
            const std::size_t p = at(rng() % 2 ? headerSpan : bytes.size());
            for (std::size_t k = 0; k < 4 && p + k < bytes.size(); ++k) bytes[p + k] = static_cast<std::uint8_t>(v >> (8 * k));
            break;
        }
        case 3:
            bytes.resize(at(bytes.size()));
            break;
        default: {
            const std::size_t length = 1 + rng() % 1024, from = at(bytes.size()), to = at(bytes.size());
            for (std::size_t k = 0; k < length && from + k < bytes.size() && to + k < bytes.size(); ++k)
                bytes[to + k] = bytes[from + k];
            break;
        }
    }
    return bytes;
}

}  // namespace orrisel::testing
