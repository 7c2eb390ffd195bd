/*
 * Turns TestEntry descriptions into a complete zip image in memory. Coded deflates an entry's data
 * through TDeflater using the BytesInput and BytesOutput adapters. BuildArchive then encrypts the
 * coded bytes with TZipKeys when a password is set and writes the local header, data and optional
 * data descriptor to one TMemoryStream. After all entries it writes every central record, in the
 * order given, and the end record. Each central record carries the offset its local header
 * received.
 */
#pragma once
// Builds small archives in memory with the library's own records, so tests
// can shape every field (names, flags, times, encryption, descriptors).
#include "zip/ByteOrder.h"
#include "zip/CodecStreams.h"
#include "zip/Crc32.h"
#include "zip/Deflate.h"
#include "zip/EndCentral.h"
#include "zip/MemoryStream.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipHeaderInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orrisel::zip::testing {

// The constructor's defaults repeat the field defaults, so a brace-built entry and a default one
// agree.
struct TestEntry {
    TestEntry(std::string n, std::string d, std::uint16_t m = 0, std::string pw = "", bool desc = false,
              std::uint32_t dos = 0x5A8C6B21, std::uint32_t ext = 0x20, std::uint16_t madeBy = 20)
        : name(std::move(n)), data(std::move(d)), method(m), password(std::move(pw)), descriptor(desc),
          dosDateTime(dos), externalAttributes(ext), versionMadeBy(madeBy) {}

    std::string name;  // stored name, as written
    std::string data;
    std::uint16_t method = 0;  // 0 or 8; anything else is written as stored bytes
    std::string password;      // encrypted when not empty
    bool descriptor = false;   // CRC and sizes after the data (flag bit 3)
    std::uint32_t dosDateTime = 0x5A8C6B21;
    std::uint32_t externalAttributes = 0x20;
    std::uint16_t versionMadeBy = 20;
};

using Bytes = std::vector<std::uint8_t>;

// Keeps a reference to the string, which must outlive the reader. Read returns fewer bytes than
// asked at the end, then 0.
class BytesInput : public TCodecInput {
public:
    explicit BytesInput(const std::string& data) : data_(data) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, data_.size() - at_);
        std::copy_n(data_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    const std::string& data_;
    std::size_t at_ = 0;
};

// Every Write is appended to bytes, so the coded output accumulates in call order.
class BytesOutput : public TCodecOutput {
public:
    void Write(const std::uint8_t* data, std::size_t count) override { bytes.insert(bytes.end(), data, data + count); }
    Bytes bytes;
};

// Only method 8 is deflated, at level 6, and every other method is copied byte for byte.
inline Bytes Coded(const TestEntry& t) {
    if (t.method != 8) return Bytes(t.data.begin(), t.data.end());
    BytesInput in(t.data);
    BytesOutput out;
    TDeflater deflater;
    const TDeflateResult r = deflater.Deflate(in, out, 6);
    if (r.Stored) return Bytes(t.data.begin(), t.data.end());  // tests pick data that compresses
    return out.bytes;
}

inline Bytes BuildArchive(const std::vector<TestEntry>& entries, const std::string& comment = "") {
    TMemoryStream stream;
    std::vector<TZipHeaderInfo> written;
    for (const TestEntry& t : entries) {
        TZipHeaderInfo e;
        e.SetStoredName(t.name);
        e.method = t.method;
        e.dosDateTime = e.rawDosDateTime = t.dosDateTime;
        // The CRC and uncompressed size are taken from the plain data, before deflating or
        // encrypting.
        e.crc32 = Crc32(t.data.data(), t.data.size());
        e.uncompressedSize = static_cast<std::uint32_t>(t.data.size());
        e.externalAttributes = t.externalAttributes;
        e.versionMadeBy = t.versionMadeBy;
        Bytes data = Coded(t);
        if (!t.password.empty()) {
            TZipKeys keys(t.password);
            Bytes encrypted;
            // With a descriptor, the CRC is not in the local header, so the check byte comes from
            // bits 8 to 15 of the DOS date-time. Otherwise it is the CRC's top byte, so CRC
            // 0x12345678 gives 0x12.
            const std::uint8_t check = t.descriptor ? static_cast<std::uint8_t>(t.dosDateTime >> 8)
                                                    : static_cast<std::uint8_t>(e.crc32 >> 24);
            // Eleven filler bytes (3, 32, 61, …) and then the check byte form the 12-byte
            // encryption header. All of them pass through the same key stream ahead of the data,
            // so the order matters.
            for (int i = 0; i < 11; ++i) encrypted.push_back(keys.Encrypt(static_cast<std::uint8_t>(i * 29 + 3)));
            encrypted.push_back(keys.Encrypt(check));
            for (std::uint8_t b : data) encrypted.push_back(keys.Encrypt(b));
            data = encrypted;
            e.flags |= FlagEncrypted;
        }
        // When the entry is encrypted, this size includes the 12 header bytes.
        e.compressedSize = static_cast<std::uint32_t>(data.size());
        if (t.descriptor) e.flags |= FlagDataDescriptor;
        TZipHeaderInfo local = e;
        // Only the local copy has its CRC and sizes zeroed, while the central record keeps the
        // real values.
        if (t.descriptor) local.crc32 = local.compressedSize = local.uncompressedSize = 0;
        local.WriteLocal(stream);
        // Read back from the local copy after WriteLocal has written it.
        e.localHeaderOffset = local.localHeaderOffset;
        stream.WriteBuffer(data.data(), data.size());
        // 16 bytes: the signature and then the CRC, compressed size and uncompressed size, each as
        // 32 bits.
        if (t.descriptor) {
            Bytes d;
            PutU32(d, 0x08074b50);
            PutU32(d, e.crc32);
            PutU32(d, e.compressedSize);
            PutU32(d, e.uncompressedSize);
            stream.WriteBuffer(d.data(), d.size());
        }
        written.push_back(e);
    }
    TEndCentral end;
    // The central directory starts right after the last entry's data.
    end.centralOffset = static_cast<std::uint32_t>(stream.Position());
    for (const TZipHeaderInfo& e : written) e.WriteCentral(stream);
    end.centralSize = static_cast<std::uint32_t>(stream.Position()) - end.centralOffset;
    // The entry counts are cut to 16 bits.
    end.totalEntries = end.entriesThisDisk = static_cast<std::uint16_t>(written.size());
    if (!comment.empty()) end.SetComment(comment);
    end.WriteEndCentral(stream);
    return stream.Bytes();
}

}  // namespace orrisel::zip::testing
