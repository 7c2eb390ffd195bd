#pragma once
// A table's ".DAT" file: its header, its stored field descriptors and its
// record slots, read and written in their stored form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DataFileHeader.h"
#include "engine/EngineFieldDescriptor.h"
#include "engine/FileHandler.h"
#include "engine/RecordLayout.h"

namespace orrisel::engine {

// What a new table's header takes from its creator; the rest follows from
// the fields.
struct TNewTableFormat {
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
    std::uint16_t creator1 = 0;
    std::uint16_t creator2 = 0;
    bool encrypted = false;
    std::string password;
    std::string description;
    std::uint16_t blobBlockSize = DataFileHeader::DefaultBlobBlockSize;
};

class TDataFile : public TFileHandler {
public:
    std::string ApplyFileExtension(std::string_view name) const override;

    // Header and stored descriptors of a new, empty table (the caller has
    // validated the fields): layout, record size and BLOB field count set,
    // header modified. 9477 when records would exceed 65535 bytes, 9498 for
    // a 33rd BLOB field.
    void FormatNewTable(const TNewTableFormat& format, FieldDescriptorList fields);

    // Reads and checks the header (9217 short, 12035 version, 15878 locale,
    // 9221 anything else unsound).
    void ReadHeader();
    // Writes the header when forced or modified, counting the change.
    void WriteHeader(bool force);
    // Rereads the header when another writer counted a change.
    bool HeaderChanged();
    // Reads and checks the stored descriptors against the header.
    void ReadDescriptors();
    void WriteDescriptors();

    // Slots first .. first + count - 1, each count x S bytes, deciphered /
    // enciphered slot by slot. Only slots below the next record number.
    void ReadRecordSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer);
    void WriteRecordSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer);
    // The number the next new slot gets (counted into the header); 9479 when
    // the file is full.
    std::uint32_t AddRecordSlot();

    // Truncates after the descriptors and starts counting afresh.
    void ResetDataFile();

    const DataFileHeader& Header() const { return header_; }
    DataFileHeader& MutableHeader();
    const FieldDescriptorList& StoredFields() const { return fields_; }
    std::uint32_t GetBlobBlockSize() const;
    std::uint16_t GetLocaleId() const { return header_.localeId; }
    std::uint16_t GetSortId() const { return header_.sortId; }
    std::uint16_t GetPhysicalFieldCount() const { return header_.fieldCount; }
    std::uint32_t GetPhysicalRecordCount() const { return header_.nextRecordNumber - 1; }
    bool IsEncrypted() const;
    std::string GetTablePassword() const;
    // Stored part plus computed area: the size of every record buffer.
    std::uint32_t GetRecordSize() const;

    bool ValidationNeeded() const { return validationNeeded_; }
    bool DefaultsNeeded() const { return defaultsNeeded_; }
    bool HasComputedFields() const { return hasComputedFields_; }

private:
    void NoteFieldRules();
    std::int64_t SlotPosition(std::uint32_t n) const;
    void CheckSlotRange(std::uint32_t first, std::uint32_t count) const;

    DataFileHeader header_;
    FieldDescriptorList fields_;
    bool validationNeeded_ = false;
    bool defaultsNeeded_ = false;
    bool hasComputedFields_ = false;
};

}  // namespace orrisel::engine
