#pragma once
// The change counter at byte 0 of the ".DAT", ".IDX" and ".BLB" headers: a
// u32 counted up by one at every write of its header, so another process's
// write shows as a stored value different from the one this process knows.
// The index and BLOB headers are enciphered with an encrypted table; the
// data header is not.
#include <cstdint>

#include "engine/base/FileHandler.h"

namespace orrisel::engine {

// The counter the next header write stores.
inline std::uint32_t NextChangeCount(std::uint32_t counter) { return counter + 1; }

// Reads the stored counter (4 bytes at position 0, deciphered when
// `enciphered`) and compares it with `known`; 9217 when it cannot be read.
bool ChangeCounterDiffers(TFileHandler& file, std::uint32_t known, bool enciphered);

}  // namespace orrisel::engine
