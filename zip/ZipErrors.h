#pragma once
// The zip library's exceptions; the messages are the library's own texts.
#include "platform/os/Exception.h"

#include <string>

namespace orrisel::zip {

#define ORRISEL_ZIP_ERROR(name)                                   \
    class name : public ::orrisel::Exception {                    \
    public:                                                       \
        explicit name(std::string message) : Exception(std::move(message)) {} \
    };

ORRISEL_ZIP_ERROR(EListError)
ORRISEL_ZIP_ERROR(EClassNotFound)
ORRISEL_ZIP_ERROR(EStreamError)
ORRISEL_ZIP_ERROR(EIncompleteZip)
ORRISEL_ZIP_ERROR(EFatalUnzipError)
ORRISEL_ZIP_ERROR(EUserCanceled)
ORRISEL_ZIP_ERROR(EBiggerThanUncompressed)
// The compressor emitted a match that does not repeat what it points at.
ORRISEL_ZIP_ERROR(EInvalidMatch)
// What this library does not write: Zip64 sizes and counts, disk spanning.
ORRISEL_ZIP_ERROR(EUnsupportedZip)

#undef ORRISEL_ZIP_ERROR

// "Not a valid zip file!", with what exactly was found wrong beside it.
class EBadZipFile : public ::orrisel::Exception {
public:
    explicit EBadZipFile(std::string detail = {})
        : Exception("Not a valid zip file!"), detail_(std::move(detail)) {}
    const std::string& Detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

}  // namespace orrisel::zip
