#pragma once
// One record slot of a ".DAT" file in a record buffer: its status, record
// number or deleted-chain link, identity, and the stored form of each
// field's value behind its flag byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

inline constexpr std::uint8_t SlotInUse = 0;
inline constexpr std::uint8_t SlotDeleted = 1;

// A fresh slot in use: zero fields (every field null), its number and identity.
void InitRecordSlot(std::uint8_t* slot, std::uint16_t recordSize, std::uint32_t recordNumber,
                    std::uint32_t identity);
// Status 1 and the link to the slot deleted before it; the rest stays.
void MarkRecordSlotDeleted(std::uint8_t* slot, std::uint32_t nextDeleted);

std::uint8_t RecordSlotStatus(const std::uint8_t* slot);
// The record number of a slot in use, the chain link of a deleted one.
std::uint32_t RecordSlotLink(const std::uint8_t* slot);
std::uint32_t RecordSlotIdentity(const std::uint8_t* slot);

// A slot read as number n of a file whose next record number is `next`:
// 8962 naming the file unless its status is known, a slot in use carries n
// and a deleted one links below `next`.
void CheckRecordSlot(const std::uint8_t* slot, std::uint32_t n, std::uint32_t next,
                     std::string_view fileName);
// The same for each of `count` slots `stride` bytes apart, numbered from
// `first` on: a run of slots read in one piece is checked in one call.
void CheckRecordSlots(const std::uint8_t* slots, std::size_t stride, std::uint32_t first, std::uint32_t count,
                      std::uint32_t next, std::string_view fileName);

// Null when the flag byte is 0; the auto-increment field is never null.
bool IsSlotFieldNull(const std::uint8_t* slot, const EngineFieldDescriptor& field);
// The stored value bytes (physical size; the identity for auto-increment).
const std::uint8_t* SlotFieldValue(const std::uint8_t* slot, const EngineFieldDescriptor& field);
// Stores `value` (physical-size bytes in stored form) or null when nullptr:
// strings lose trailing blanks and an empty one is null, booleans become
// 0 or 1, the auto-increment field takes the identity and is never null.
void StoreSlotField(std::uint8_t* slot, const EngineFieldDescriptor& field, const std::uint8_t* value);

// Whether a value of `from` reaches a field `to` as its slot bytes: both
// hold their own slot, of the same type (no boolean or BLOB) and width, a
// text of the same size.
bool CopiesAsSlotBytes(const EngineFieldDescriptor& from, const EngineFieldDescriptor& to);
// Such a value from one slot into the other: what putting the value read
// from `from` stores (a null clears the field; a text is read up to the
// field's last byte, loses a half character at its end and its trailing
// blanks, and leaves the target's bytes after its terminator as they were).
void CopySlotBytes(const std::uint8_t* fromSlot, const EngineFieldDescriptor& from, std::uint8_t* toSlot,
                   const EngineFieldDescriptor& to);

}  // namespace orrisel::engine
