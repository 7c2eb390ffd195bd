/*
 * Builds the names of block parts by replacing the archive name's extension with a three-digit
 * part number.
 */
#include "zip/MultiZipInfo.h"

#include <cstdio>

namespace orrisel::zip {

std::string PartFileName(const std::string& archiveName, int partNumber) {
    const std::size_t dot = archiveName.rfind('.');
    const std::size_t separator = archiveName.find_last_of("\\/");
    // A dot counts as an extension only when it comes after the last separator, so
    // "dir.v2/archive" gets ".001" appended instead of being cut at the folder's dot.
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    char extension[16];
    // "%3.3d" pads to at least three digits: part 7 gives ".007", and part 1234 gives ".1234".
    std::snprintf(extension, sizeof extension, ".%3.3d", partNumber);
    return (hasExtension ? archiveName.substr(0, dot) : archiveName) + extension;
}

}  // namespace orrisel::zip
