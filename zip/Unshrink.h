#pragma once
// Decompressor for method 1 (shrunk): dynamic LZW, 9 to 13 bit codes, with
// the compressor-driven width increase and partial clear.
#include "zip/CodecStreams.h"

namespace orrisel::zip {

// Decodes until the coded bytes run out. False when the data is bad; what was
// produced before the fault may already have been written.
bool Unshrink(TCodecInput& in, TCodecOutput& out);

}  // namespace orrisel::zip
