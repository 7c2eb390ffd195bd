/*
 * Detects a write by another process by reading the four-byte counter at the start of an open file
 * and comparing it with the last count this process knew.
 */
#include "engine/format/HeaderChangeCounter.h"

#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"

namespace orrisel::engine {

bool ChangeCounterDiffers(TFileHandler& file, std::uint32_t known, bool enciphered) {
    std::uint8_t counter[4] = {};
    file.Seek(0, 0);
    file.Read(counter, sizeof counter, false);
    if (enciphered) DecipherBuffer(counter, sizeof counter, kDataSeedA, kDataSeedB);
    return LoadU32(counter) != known;
}

}  // namespace orrisel::engine
