#pragma once
// Decompressor for methods 2 to 5 (reduced with compression factor 1 to 4):
// follower sets feeding a DLE-coded repeat expander.
#include <cstdint>

#include "zip/CodecStreams.h"

namespace orrisel::zip {

// `factor` is the method number - 1. Produces exactly `uncompressedSize`
// bytes; false when the data is bad or runs out first.
bool Unreduce(TCodecInput& in, TCodecOutput& out, int factor,
              std::uint64_t uncompressedSize);

}  // namespace orrisel::zip
