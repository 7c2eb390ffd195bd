#pragma once
// Settings of archives cut into parts, and the names of block parts.
#include <cstdint>
#include <string>

namespace orrisel::zip {

enum class TMultiMode { mmNone, mmSpan, mmBlocks };

class TMultiZipInfo {
public:
    // Every part must hold the largest record the writer may have to place
    // whole (a local header or central record with a long name), so that no
    // part is ever left without room for anything.
    static constexpr std::int32_t MinBlockSize = 65536;

    void Assign(const TMultiZipInfo& source) { *this = source; }

    std::int32_t BlockSize = 1457600;
    std::int32_t FirstBlockSize = 1457600;
    TMultiMode MultiMode = TMultiMode::mmNone;
    bool CheckDiskLabels = true;
    bool WriteDiskLabels = true;
};

// The archive name with its extension replaced by "." + the part number
// (from 1) in three digits: name.001, name.002, ...
std::string PartFileName(const std::string& archiveName, int partNumber);

}  // namespace orrisel::zip
