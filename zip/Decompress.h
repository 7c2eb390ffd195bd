#pragma once
// Chooses the decoder by an entry's compression method.
#include "zip/CodecStreams.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipHeaderInfo.h"

namespace orrisel::zip {

bool IsSupportedMethod(std::uint16_t method) noexcept;

// Decodes the entry's data; false when the data is bad. The method must be
// supported.
bool Decompress(const TZipHeaderInfo& entry, TCodecInput& in, TCodecOutput& out);

}  // namespace orrisel::zip
