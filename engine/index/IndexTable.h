#pragma once
// What the index file needs from the table it belongs to. The data file
// implements it; the index layer never reaches past it.
#include <cstddef>
#include <cstdint>

namespace orrisel::engine {

// A field as a key segment: its logical type, the width its value takes in
// a record (the physical size) and where its flag byte lies in a record.
struct TKeyFieldInfo {
    std::uint16_t type = 0;
    std::uint16_t width = 0;
    std::uint32_t offset = 0;
    // The auto-increment field is the record identity at offset 5: no flag byte.
    bool identity = false;
};

class TIndexTable {
public:
    virtual ~TIndexTable() = default;

    // The begin-read step: picks up another process's changes and answers
    // true when there were some (the index caches have then been dropped).
    virtual bool BeginRead() = 0;
    // Operations then began with the change check already.
    virtual bool StrictChangeDetection() const = 0;
    // Slots in use and deleted: the highest physical record number.
    virtual std::uint32_t PhysicalRecordCount() const = 0;
    // 0 means no locale: texts compare as bytes.
    virtual std::uint16_t LocaleId() const = 0;
    virtual std::uint16_t SortId() const = 0;
    // Pages and the header pass through the table cipher.
    virtual bool IsEncrypted() const = 0;
    // False when the table has no such field.
    virtual bool KeyField(std::uint16_t fieldNumber, TKeyFieldInfo& info) const = 0;
};

}  // namespace orrisel::engine
