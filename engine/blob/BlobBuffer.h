#pragma once
// One BLOB value open for reading or writing: the whole value in memory.
#include <cstdint>
#include <vector>

namespace orrisel::engine {

enum class TBlobOpenMode : std::uint8_t { Read = 1, Write = 2 };

struct TBlobBuffer {
    std::int32_t handle = 0;
    bool modified = false;
    std::uint32_t recordNumber = 0;  // the owning physical record
    std::uint16_t fieldNumber = 0;
    std::uint32_t firstBlock = 0;  // 0 = no chain yet
    std::vector<std::uint8_t> data;
    TBlobOpenMode mode = TBlobOpenMode::Read;
};

}  // namespace orrisel::engine
