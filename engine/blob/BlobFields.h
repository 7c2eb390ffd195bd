#pragma once
// BLOB values reached through a field of a record buffer: the slot holds a
// first-block position, or the negated handle while the value is open.
#include <cstdint>

#include "engine/blob/BlobFile.h"
#include "engine/base/DbStatus.h"
#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

// 10753 for a field that is not a BLOB; 0 when already open; 9998 for a
// negative slot that is no open handle. Opens the value of the buffer's
// record and puts the negated handle into the slot.
TStatus OpenBlobField(TBlobFile& file, const EngineFieldDescriptor& field, std::uint8_t* record,
                      TBlobOpenMode mode);
// 10753, or 10030 when not open; the first-block position goes back.
TStatus CloseBlobField(TBlobFile& file, const EngineFieldDescriptor& field, std::uint8_t* record);
TStatus ReadBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                      std::uint32_t offset, void* destination, std::uint32_t length, std::uint32_t& count);
TStatus WriteBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                       std::uint32_t offset, std::uint32_t length, const void* source);
TStatus TruncateBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                          std::uint32_t length);
TStatus GetBlobFieldSize(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                         std::uint32_t& length);

}  // namespace orrisel::engine
