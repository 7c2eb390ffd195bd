#pragma once
// The hash of the engine's in-memory maps keyed by byte strings (a
// statement's groups by their keys, the collator's kept sort keys by their
// texts): a handful of instructions a word, where the library's string hash
// took about a hundred for the few tens of bytes these keys hold, looked up
// once or twice for every row a statement groups. Nothing stored or
// ordered depends on its values; the maps only find their entries by it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orrisel::engine {

namespace byte_hash {

constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;

inline std::uint64_t Load(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

// Each step is one-to-one in the running value for a given word (rotate,
// exclusive or, odd multiplier), so keys of one length that differ in one
// word never meet.
inline std::uint64_t Step(std::uint64_t h, std::uint64_t word) {
    return ((h << 5 | h >> 59) ^ word) * Multiplier;
}

// The last 1-7 bytes as one word that holds every one of them: two
// overlapping loads from 4 bytes, their first, middle and last below.
inline std::uint64_t Tail(const unsigned char* p, std::size_t n) {
    if (n >= 4) return Load(p, 4) | Load(p + n - 4, 4) << 32;
    return std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{p[n - 1]} << 16;
}

// Spreads every bit over the low ones, which pick a map's bucket.
inline std::uint64_t Finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

}  // namespace byte_hash

inline std::size_t HashBytes(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    // The length goes in first: texts that differ only by trailing zeros differ.
    std::uint64_t h = byte_hash::Step(byte_hash::Multiplier, n);
    for (; n >= 8; p += 8, n -= 8) h = byte_hash::Step(h, byte_hash::Load(p, 8));
    if (n != 0) h = byte_hash::Step(h, byte_hash::Tail(p, n));
    return static_cast<std::size_t>(byte_hash::Finish(h));
}

// For the maps: looks up by a view as well as by a stored string.
struct TByteHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return HashBytes(s); }
};

}  // namespace orrisel::engine
