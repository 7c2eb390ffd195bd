#include "zip/Decompress.h"

#include <cstdint>
#include <vector>

namespace orrisel::zip {

namespace {

bool CopyStored(TCodecInput& in, TCodecOutput& out) {
    std::vector<std::uint8_t> piece(16000);
    while (const std::size_t n = in.Read(piece.data(), piece.size())) out.Write(piece.data(), n);
    return true;
}

}  // namespace

bool IsSupportedMethod(std::uint16_t method) noexcept { return method == 0; }

bool Decompress(const TZipHeaderInfo& entry, TCodecInput& in, TCodecOutput& out) {
    switch (entry.method) {
        case 0: return CopyStored(in, out);
        default: return false;
    }
}

}  // namespace orrisel::zip
