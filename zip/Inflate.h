#pragma once
// Decompressor for method 8 (raw deflate data, RFC 1951).
#include "zip/CodecStreams.h"

namespace orrisel::zip {

// Decodes the deflate data that `in` yields and writes the plain bytes to
// `out`. Returns false as soon as the data turns out to be bad: an invalid
// block type or code, a distance before the start of the data, or input that
// ends before the last block does. Bytes already written stay written (the
// caller's CRC-32 and size checks reject the entry); nothing of the decoder's
// own is thrown, while exceptions from `in` and `out` pass through.
bool Inflate(TCodecInput& in, TCodecOutput& out);

}  // namespace orrisel::zip
