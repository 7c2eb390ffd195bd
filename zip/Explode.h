#pragma once
// Decompressor for method 6 (imploded): Shannon-Fano coded literals, lengths
// and distances over a 4 or 8 KB dictionary.
#include <cstdint>

#include "zip/CodecStreams.h"

namespace orrisel::zip {

// `flags` is the entry's general purpose flag word (bit 1: 8 KB dictionary,
// bit 2: literal tree). Reads at most `compressedSize` bytes and produces
// exactly `uncompressedSize`; false when the data is bad or runs out first.
bool Explode(TCodecInput& in, TCodecOutput& out, std::uint16_t flags,
             std::uint64_t compressedSize, std::uint64_t uncompressedSize);

}  // namespace orrisel::zip
