/*
 * Keeps archive entries in a chosen order: TSortedObjectList calls Compare with two entry pointers
 * and places items by its result. Name modes compare ASCII-lowercased text, and date, size and
 * rate modes put the larger value first. ByNone, and any mode the switch does not list, fall back
 * to part number and then local header offset, which is the order of the data in the archive.
 */
#include "zip/SortedZip.h"

#include "platform/os/Cp949Map.h"
#include "zip/FileUtils.h"
#include "zip/ZipErrors.h"

#include <compare>
#include <tuple>

namespace orrisel::zip {

namespace {

// Letter case ignored for single-byte letters only: trail bytes stay as they are.
int CompareNoCase(const std::string& a, const std::string& b) {
    const int c = os::AsciiLowerCase(a).compare(os::AsciiLowerCase(b));
    // compare may return any magnitude; folding it to -1, 0 or 1 gives every mode the same result
    // range.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Larger first; equal keys go after the entries already held.
template <typename T>
int LargestFirst(T item, T key) {
    // Example: compressed sizes 500 and 200 give -1, so 500 sorts first; the result is never 0.
    return item >= key ? -1 : 1;
}

}  // namespace

void TSortedZip::SetSortMode(TZipSortMode mode) {
    if (mode != sortMode_ && Count() > 0) throw EListError("Cannot change the order of a filled list");
    sortMode_ = mode;
}

int TSortedZip::Compare(const void* key1, const void* key2) const {
    const auto& a = *static_cast<const TZipHeaderInfo*>(key1);
    const auto& b = *static_cast<const TZipHeaderInfo*>(key2);
    switch (sortMode_) {
        case TZipSortMode::ByName: return CompareNoCase(a.FullName(), b.FullName());
        case TZipSortMode::ByFileName: return CompareNoCase(a.FileName(), b.FileName());
        case TZipSortMode::ByDirectoryName: return CompareNoCase(a.Directory(), b.Directory());
        case TZipSortMode::ByDate:
            return LargestFirst(DosDateTimeToDateTime(a.dosDateTime), DosDateTimeToDateTime(b.dosDateTime));
        case TZipSortMode::ByCompressedSize: return LargestFirst(a.compressedSize, b.compressedSize);
        case TZipSortMode::ByUnCompressedSize: return LargestFirst(a.uncompressedSize, b.uncompressedSize);
        case TZipSortMode::ByRate:
            return LargestFirst(Percentage(a.uncompressedSize, a.compressedSize),
                                Percentage(b.uncompressedSize, b.compressedSize));
        case TZipSortMode::ByNone: break;
    }
    // Example: entries on part 0 at offsets 900 and 40 give 1, so the one at 40 comes first.
    const auto order = std::tie(a.diskNumberStart, a.localHeaderOffset) <=> std::tie(b.diskNumberStart, b.localHeaderOffset);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace orrisel::zip
