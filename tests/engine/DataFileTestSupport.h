#pragma once
// Field lists and file bytes shared by the data file and BLOB file tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/base/DbStatus.h"
#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine::testing {

inline EngineFieldDescriptor Field(std::uint16_t number, const char* name, std::uint8_t type,
                                   std::uint8_t size = 0, std::uint8_t subType = 0) {
    EngineFieldDescriptor f;
    f.fieldNumber = number;
    f.name = name;
    f.fieldType = type;
    f.size = size;
    f.subType = subType;
    return f;
}

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A digest of bytes (FNV-1a) for files held to what they were.
inline std::uint64_t Digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

inline void PutFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The table cipher's key byte i of a stream started from (a, b).
inline std::uint8_t KeyByte(std::size_t i, std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(a + i) ^ static_cast<std::uint8_t>(b - i));
}

// Stored bytes overwritten at an offset, and what reading them must raise.
struct Damage {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    TStatus expected;
};

inline std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes, const Damage& damage) {
    std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(damage.offset));
    return bytes;
}

// The bytes with `flips` random bits inverted.
inline std::vector<std::uint8_t> FlipBits(std::vector<std::uint8_t> bytes, std::mt19937& random, int flips) {
    for (; flips > 0; --flips) {
        const std::size_t at = random() % bytes.size();
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    return bytes;
}

}  // namespace orrisel::engine::testing
