#pragma once
// The 127-byte header at the start of a table's ".DAT" file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

struct DataFileHeader {
    static constexpr std::size_t Size = 127;
    static constexpr std::uint8_t CurrentVersion = 3;
    static constexpr std::size_t MaxDescription = 50;
    static constexpr std::size_t MaxPassword = 15;
    static constexpr std::uint16_t MaxFieldCount = 1024;
    static constexpr std::uint16_t MaxBlobFields = 32;
    static constexpr std::uint32_t DefaultBlobBlockSize = 512;
    static constexpr std::uint32_t MinBlobBlockSize = 64;

    std::uint32_t changeCounter = 0;
    std::uint32_t blobBlockSize = 0;  // 0 reads as 512
    std::uint8_t version = CurrentVersion;
    std::uint32_t deletedChainHead = 0;
    std::uint32_t nextRecordNumber = 1;
    std::uint32_t lastIdentity = 0;
    std::uint16_t recordSize = 0;
    std::uint16_t fieldCount = 0;
    std::uint16_t blobFieldCount = 0;
    double lastWriteStamp = 0;  // days since 30 December 1899 minus 693594
    std::string description;    // plain in memory
    std::uint8_t encrypted = 0;
    std::string password;       // plain in memory
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
    std::uint16_t creator1 = 0;
    std::uint16_t creator2 = 0;
    std::uint16_t computedAreaSize = 0;
    std::uint8_t modified = 0;

    friend bool operator==(const DataFileHeader&, const DataFileHeader&) = default;
};

using DataFileHeaderBytes = std::array<std::uint8_t, DataFileHeader::Size>;

// The stored bytes; description and password enciphered when encrypted.
DataFileHeaderBytes EncodeDataFileHeader(const DataFileHeader& header);
// Raises 9221 naming the file when a text or flag cannot be what was written.
DataFileHeader DecodeDataFileHeader(const DataFileHeaderBytes& bytes, std::string_view fileName);
// The header as DecodeDataFileHeader reads back what EncodeDataFileHeader
// stored of it: texts cut to their fields, a password only when encrypted.
DataFileHeader StoredDataFileHeader(const DataFileHeader& header);
// The header's own limits (version 12035, locale 15878, the rest 9221); the
// fields are checked against it by the record layout. `availableLocale`, a
// locale id this caller's check found available before (the system's
// answer does not change while the process runs), is not asked about again;
// 0 for none.
void CheckDataFileHeader(const DataFileHeader& header, std::string_view fileName, std::uint32_t availableLocale = 0);
// The locale id (language and sort) the check asks about; 0 when the header
// names no language.
std::uint32_t HeaderLocaleId(const DataFileHeader& header);

}  // namespace orrisel::engine
