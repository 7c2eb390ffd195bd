/*
 * TDataFile keeps a table file's header and field descriptors in memory and moves them to and from
 * disk: the header at offset 0, the descriptors right after it, and fixed-size record slots from
 * the position that SlotPosition derives. ReadHeader must run before ReadDescriptors or any slot
 * access, since field count, record size, encryption and the next record number all come from the
 * header. Any change to the header sets its modified flag, which WriteHeader checks. Record bytes
 * are enciphered slot by slot when the table is encrypted.
 */
#include "engine/DataFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/BaseRoutines.h"
#include "engine/DbEngineError.h"
#include "engine/StoredBytes.h"
#include "engine/TableCipher.h"
#include "engine/TableFileName.h"
#include "engine/ValueConvert.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {

std::string TDataFile::ApplyFileExtension(std::string_view name) const {
    return ForceFileExtension(name, ".DAT");
}

void TDataFile::FormatNewTable(const TNewTableFormat& format, FieldDescriptorList fields) {
    // header_ and fields_ are replaced only after every check and the layout succeed, so a raised
    // error leaves the previous table description as it was.
    if (fields.size() > DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits, FileName());
    DataFileHeader h;
    h.localeId = format.localeId;
    h.sortId = format.sortId;
    h.creator1 = format.creator1;
    h.creator2 = format.creator2;
    h.encrypted = format.encrypted ? 1 : 0;
    // Blanks around a password would make it impossible to type back.
    if (format.encrypted) h.password = TrimChar(format.password, ' ');
    h.description = format.description;
    h.blobBlockSize = format.blobBlockSize;
    const auto blobFields = std::count_if(fields.begin(), fields.end(), [](const auto& f) { return f.IsBlob(); });
    if (blobFields > DataFileHeader::MaxBlobFields) RaiseEngineError(status::BlobFieldsOrBlockSize, FileName());
    h.blobFieldCount = static_cast<std::uint16_t>(blobFields);
    h.fieldCount = static_cast<std::uint16_t>(fields.size());
    const TRecordLayout layout = LayoutFields(fields, FileName());
    h.recordSize = static_cast<std::uint16_t>(layout.recordSize);
    h.computedAreaSize = static_cast<std::uint16_t>(layout.computedAreaSize);
    // Marked modified so the next WriteHeader stores the new header without being forced.
    h.modified = 1;
    header_ = std::move(h);
    fields_ = std::move(fields);
    NoteFieldRules();
}

void TDataFile::ReadHeader() {
    DataFileHeaderBytes bytes;
    Seek(0, 0);
    Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    // The header is decoded and checked into a local first, so a bad header leaves header_
    // unchanged.
    DataFileHeader header = DecodeDataFileHeader(bytes, FileName());
    CheckDataFileHeader(header, FileName());
    header_ = std::move(header);
}

void TDataFile::WriteHeader(bool force) {
    if (!force && header_.modified == 0) return;
    // Every stored header gets a new change counter and time stamp. modified is cleared only after
    // the write returns, so a failing write leaves it set.
    ++header_.changeCounter;
    header_.lastWriteStamp = os::Now() - DateDelta;
    const DataFileHeaderBytes bytes = EncodeDataFileHeader(header_);
    Seek(0, 0);
    Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    header_.modified = 0;
}

bool TDataFile::HeaderChanged() {
    std::uint8_t counter[4];
    Seek(0, 0);
    Read(counter, sizeof counter, false);
    // Only the first four bytes on disk are compared with the in-memory change counter. On a
    // difference the whole header is read again.
    if (LoadU32(counter) == header_.changeCounter) return false;
    ReadHeader();
    return true;
}

void TDataFile::ReadDescriptors() {
    // The byte count and encryption flag come from header_, so ReadHeader must have run first.
    std::vector<std::uint8_t> bytes(std::size_t{header_.fieldCount} * EngineFieldDescriptor::Size);
    Seek(DataFileHeader::Size, 0);
    Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    FieldDescriptorList fields = DecodeFieldDescriptors(bytes, header_.encrypted != 0, FileName());
    CheckStoredLayout(header_, fields, FileName());
    fields_ = std::move(fields);
    NoteFieldRules();
}

void TDataFile::WriteDescriptors() {
    const std::vector<std::uint8_t> bytes = EncodeFieldDescriptors(fields_, header_.encrypted != 0);
    Seek(DataFileHeader::Size, 0);
    Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TDataFile::NoteFieldRules() {
    // All three flags are cleared and rebuilt from the current fields, so stale settings never
    // survive a new field list.
    validationNeeded_ = defaultsNeeded_ = hasComputedFields_ = false;
    for (const EngineFieldDescriptor& f : fields_) {
        validationNeeded_ |= f.required != 0 || !f.minimum.empty() || !f.maximum.empty();
        defaultsNeeded_ |= !f.defaultValue.empty();
        hasComputedFields_ |= f.computed != 0;
    }
}

std::int64_t TDataFile::SlotPosition(std::uint32_t n) const {
    return RecordSlotPosition(header_.fieldCount, header_.recordSize, n);
}

void TDataFile::CheckSlotRange(std::uint32_t first, std::uint32_t count) const {
    const bool oneRead = std::uint64_t{count} * header_.recordSize <= std::uint64_t{INT32_MAX};
    // Slots are numbered from 1 and nextRecordNumber is the first unused one. With
    // nextRecordNumber 11, first 5 and count 6 passes, but count 7 fails. The byte total must also
    // fit one 32-bit read. Every failure is reported as a full table.
    if (first == 0 || std::uint64_t{first} + count > header_.nextRecordNumber || !oneRead) {
        RaiseEngineError(status::TableFull, FileName());
    }
}

void TDataFile::ReadRecordSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) {
    CheckSlotRange(first, count);
    const std::size_t size = header_.recordSize;
    Seek(SlotPosition(first), 0);
    Read(buffer, static_cast<std::int32_t>(count * size), false);
    if (header_.encrypted == 0) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each slot is deciphered on its own with the same seeds, so any slot can be read without
        // its neighbours.
        DecipherBuffer(buffer + i * size, header_.recordSize, kDataSeedA, kDataSeedB);
    }
}

void TDataFile::WriteRecordSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) {
    CheckSlotRange(first, count);
    if (count == 0) return;  // a write of nothing would truncate the file
    const std::size_t size = header_.recordSize;
    // Enciphering works on a copy, so the caller's buffer keeps its plain bytes.
    std::vector<std::uint8_t> stored(buffer, buffer + count * size);
    if (header_.encrypted != 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            EncipherBuffer(stored.data() + i * size, header_.recordSize, kDataSeedA, kDataSeedB);
        }
    }
    Seek(SlotPosition(first), 0);
    Write(stored.data(), static_cast<std::int32_t>(stored.size()));
}

std::uint32_t TDataFile::AddRecordSlot() {
    if (!CanAddRecordSlot(header_.nextRecordNumber, header_.recordSize)) {
        RaiseEngineError(status::TableFull, FileName());
    }
    header_.modified = 1;
    // Returns the current number and then advances it. The slot's bytes are not written here.
    return header_.nextRecordNumber++;
}

void TDataFile::ResetDataFile() {
    Seek(SlotPosition(1), 0);
    // A zero-length write at the first slot's position drops every record while the header and
    // descriptors stay.
    Write(nullptr, 0);
    header_.changeCounter = 0;
    header_.deletedChainHead = 0;
    header_.lastIdentity = 0;
    header_.nextRecordNumber = 1;
    header_.modified = 1;
}

DataFileHeader& TDataFile::MutableHeader() {
    // Marked modified before the reference is handed out, so any edit made through it reaches the
    // next WriteHeader.
    header_.modified = 1;
    return header_;
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
    // A stored block size of zero means the default size.
    return header_.blobBlockSize == 0 ? DataFileHeader::DefaultBlobBlockSize : header_.blobBlockSize;
}

// A closed file always reports unencrypted, so GetTablePassword then gives an empty string.
bool TDataFile::IsEncrypted() const { return IsOpen() && header_.encrypted != 0; }

std::string TDataFile::GetTablePassword() const { return IsEncrypted() ? header_.password : std::string(); }

std::uint32_t TDataFile::GetRecordSize() const {
    // Includes the computed area, unlike header_.recordSize, which alone sets the stored slot size
    // and positions.
    return std::uint32_t{header_.recordSize} + header_.computedAreaSize;
}

}  // namespace orrisel::engine
