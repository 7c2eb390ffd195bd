#pragma once
// One archive entry, and its local and central directory records.
#include "zip/ObjectList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orrisel::zip {

class TStream;

constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndCentralSignature = 0x06054b50;
constexpr std::uint16_t FlagEncrypted = 1 << 0;
constexpr std::uint16_t FlagDataDescriptor = 1 << 3;
constexpr std::uint16_t FlagUtf8Name = 1 << 11;
constexpr std::uint32_t LocalHeaderSize = 30;
constexpr std::uint32_t CentralHeaderSize = 46;

// Makes the next part of a multi-part archive current; false when there is none.
using TNextDiskCallback = std::function<bool()>;

class TZipHeaderInfo : public TZipObject {
public:
    TZipHeaderInfo() { Clear(); }
    std::string ClassName() const override { return "TZipHeaderInfo"; }

    void Clear();
    void Assign(const TZipHeaderInfo& source) { *this = source; }
    void AssignTo(TZipHeaderInfo& target) const { target = *this; }

    std::uint16_t versionMadeBy = 20;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 8;
    std::uint32_t dosDateTime = 0;     // clamped when read
    std::uint32_t crc32 = 0xFFFFFFFF;
    std::uint32_t compressedSize = 0;  // with the 12-byte encryption header
    std::uint32_t uncompressedSize = 0;
    std::uint16_t extraFieldLength = 0;
    std::uint16_t fileCommentLength = 0;
    std::uint16_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 1;
    std::uint32_t externalAttributes = 0x20;
    std::uint32_t localHeaderOffset = 0;
    std::uint32_t centralRecordOffset = 0;
    std::optional<std::string> comment;  // read on demand
    bool selected = false;
    // The DOS date-time as stored: the password check byte comes from it.
    std::uint32_t rawDosDateTime = 0;
    // False when a UTF-8 name held characters CP949 has not ('_' stands in).
    bool nameHeldExactly = true;

    const std::string& FileName() const noexcept { return fileName_; }
    const std::string& Directory() const noexcept { return directory_; }
    std::string FullName() const { return directory_ + fileName_; }
    std::uint16_t FileNameLength() const noexcept { return fileNameLength_; }
    void SetFileName(const std::string& name);
    // A non-empty directory always ends in '\'.
    void SetDirectory(const std::string& directory);
    void SetComment(const std::optional<std::string>& text);
    // Splits a stored name ('/' or '\' separated) into directory and file name.
    void SetStoredName(const std::string& name);

    bool IsEncrypted() const noexcept { return flags & FlagEncrypted; }
    bool HasDataDescriptor() const noexcept { return flags & FlagDataDescriptor; }
    // The name's length in the record it was read from: a UTF-8 name is
    // longer there than its CP949 form in memory.
    std::uint16_t StoredNameLength() const noexcept { return storedNameLength_; }
    std::uint32_t LocalRecordSize() const noexcept { return LocalHeaderSize + storedNameLength_ + extraFieldLength; }
    std::uint32_t CentralRecordSize() const noexcept {
        return CentralHeaderSize + storedNameLength_ + extraFieldLength + fileCommentLength;
    }
    bool HasComment() const noexcept { return fileCommentLength != 0; }

    void WriteLocal(TStream& stream);
    void WriteCentral(TStream& stream) const;
    // False, with the stream back where it was, when no complete record is there.
    bool ReadCentral(TStream& stream, const TNextDiskCallback& nextDisk = {});
    bool ReadLocal(TStream& stream);

private:
    std::string StoredName() const;
    void PutSharedFields(std::vector<std::uint8_t>& record, const std::string& name, std::uint16_t extraLength) const;
    void TakeSharedFields(const std::uint8_t* fields);
    bool ReadName(TStream& stream, std::int64_t start);
    bool NameIsUtf8(const std::string& raw) const;

    std::uint16_t fileNameLength_ = 0;
    std::uint16_t storedNameLength_ = 0;
    std::string fileName_;
    std::string directory_;
};

}  // namespace orrisel::zip
