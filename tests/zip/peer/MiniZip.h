/*
 * Builds a one-entry zip archive in memory from data already coded elsewhere, so the reader can be
 * tested on entries the library's writer did not make. MiniZip lays out the local header, the
 * coded bytes, one central record and the end record, with no extra fields or comments, taking the
 * CRC from the plain bytes and the sizes from both.
 */
#pragma once
// Wraps one coded entry in the smallest sound zip archive: a local header,
// the data, one central record and the end record.
#include <cstdint>
#include <string>

#include "zip/CodecHarness.h"

namespace orrisel::zip::test {

// Bitwise CRC-32 with the reflected polynomial zip uses; 0u - (crc & 1u) is all ones when the low
// bit is set, so the polynomial is XORed in only then.
inline std::uint32_t Crc32(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct TMiniEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    Bytes coded;
    Bytes plain;
};

// Appends fields low byte first, as zip stores them; each call returns the writer so fields chain.
class TLittleEndian {
public:
    explicit TLittleEndian(Bytes& out) : out_(out) {}
    TLittleEndian& U16(std::uint32_t v) { return Put(v, 2); }
    TLittleEndian& U32(std::uint32_t v) { return Put(v, 4); }
    TLittleEndian& Text(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        return *this;
    }

private:
    TLittleEndian& Put(std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& out_;
};

inline Bytes MiniZip(const TMiniEntry& entry) {
    constexpr std::uint16_t Version = 10;
    constexpr std::uint16_t DosDate = (1 << 5) | 1;  // 1980-01-01
    const auto crc = Crc32(entry.plain);
    const auto coded = static_cast<std::uint32_t>(entry.coded.size());
    const auto plain = static_cast<std::uint32_t>(entry.plain.size());
    const auto name = static_cast<std::uint16_t>(entry.name.size());
    Bytes out;
    TLittleEndian le(out);
    le.U32(0x04034b50).U16(Version).U16(entry.flags).U16(entry.method).U16(0).U16(DosDate);
    le.U32(crc).U32(coded).U32(plain).U16(name).U16(0).Text(entry.name);
    out.insert(out.end(), entry.coded.begin(), entry.coded.end());
    // The central record starts where the data ends, and the end record points here.
    const auto central = static_cast<std::uint32_t>(out.size());
    le.U32(0x02014b50).U16(Version).U16(Version).U16(entry.flags).U16(entry.method);
    le.U16(0).U16(DosDate).U32(crc).U32(coded).U32(plain).U16(name).U16(0).U16(0);
    // Disk, attributes and local header offset are zero, since the one local header starts at byte
    // 0.
    le.U16(0).U16(0).U32(0).U32(0).Text(entry.name);
    const auto centralSize = static_cast<std::uint32_t>(out.size()) - central;
    le.U32(0x06054b50).U16(0).U16(0).U16(1).U16(1).U32(centralSize).U32(central).U16(0);
    return out;
}

}  // namespace orrisel::zip::test
