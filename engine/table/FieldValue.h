#pragma once
// One field of a record buffer read or written in its stored form with its
// null state, and the check of a stored value before anything interprets it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

class TBlobFile;

// A value buffer that fits every field: a 250-character string and its
// terminator.
inline constexpr std::size_t MaxFieldValueSize = 251;

// True when the field of the record buffer is null. With `value` (at least
// the field's physical size), the stored bytes are copied there; a null
// field reads as zero bytes and a string always ends in its terminator. The
// auto-increment field is never null; a BLOB slot holding an open value's
// handle is null while that value is empty. `blobs` is the table's BLOB
// file, nullptr when it has none.
bool GetFieldValue(const EngineFieldDescriptor& field, const std::uint8_t* record, std::uint8_t* value,
                   const TBlobFile* blobs);
// The bytes GetFieldValue writes into `value`.
std::size_t FieldValueSize(const EngineFieldDescriptor& field);

// Writes the value (the field's physical size in stored form) or null when
// `value` is nullptr. Strings lose trailing blanks and a split double-byte
// character at the end, and an empty one is null; booleans become 0 or 1;
// a BLOB slot holding an open value's handle is null while it is empty; a
// null write leaves the auto-increment field unchanged.
void PutFieldValue(const EngineFieldDescriptor& field, std::uint8_t* record, const std::uint8_t* value,
                   const TBlobFile* blobs);

// A stored value about to be interpreted: 8962 naming the file and field
// for a date outside 1 January 1 .. 31 December 9999, a time outside one
// day, a timestamp outside those days, and a BCD value that no currency
// holds.
void CheckFieldValue(const EngineFieldDescriptor& field, const std::uint8_t* value, std::string_view fileName);

}  // namespace orrisel::engine
