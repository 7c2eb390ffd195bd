/*
 * Decides where each entry's data may lie and checks the entry's local header before its data is
 * used. TEntryBounds keeps every local header offset sorted, and an entry's room ends at the next
 * larger offset, capped at the central directory. LocateEntryData returns offset 0 with a reason
 * when a check fails.
 */
#include "zip/EntryBounds.h"

#include "zip/Stream.h"
#include "zip/ZipCrypt.h"

#include <algorithm>

namespace orrisel::zip {

TEntryBounds::TEntryBounds(const TSortedZip& entries, std::uint64_t directoryOffset)
    : directoryOffset_(directoryOffset) {
    for (int i = 0; i < entries.Count(); ++i) offsets_.push_back(entries.Entry(i)->localHeaderOffset);
    std::sort(offsets_.begin(), offsets_.end());
}

std::uint64_t TEntryBounds::Limit(std::uint32_t offset) const {
    const auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    // Example: offsets {0, 120, 500} with the directory at 900 give Limit(120) = 500 and
    // Limit(500) = 900; upper_bound skips offsets equal to the entry's own.
    return next == offsets_.end() ? directoryOffset_ : std::min<std::uint64_t>(*next, directoryOffset_);
}

TEntryData LocateEntryData(TStream& archive, const TZipHeaderInfo& entry, const TEntryBounds& bounds) {
    const std::uint64_t limit = bounds.Limit(entry.localHeaderOffset);
    // 0xFFFFFFFF in these fields means the real value lives in a Zip64 extra field.
    if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
        entry.localHeaderOffset == 0xFFFFFFFF)
        return {0, "Zip64 entries are not supported"};
    // Checking the fixed header's room before seeking keeps ReadLocal within this entry's space.
    if (entry.localHeaderOffset + std::uint64_t{LocalHeaderSize} > limit)
        return {0, "local header outside the archive's data"};
    archive.SetPosition(entry.localHeaderOffset);
    TZipHeaderInfo local;
    if (!local.ReadLocal(archive)) return {0, "local header missing"};
    if (local.method != entry.method || local.IsEncrypted() != entry.IsEncrypted())
        return {0, "local header does not match the central directory"};
    // The local name and extra field lengths can differ from the central ones, so the local
    // record's own size locates the data.
    const std::uint64_t data = entry.localHeaderOffset + std::uint64_t{local.LocalRecordSize()};
    if (data + entry.compressedSize > limit) return {0, "entry data overlaps other data or runs past the archive"};
    if (entry.IsEncrypted() && entry.compressedSize < EncryptionHeaderSize)
        return {0, "encrypted entry shorter than its header"};
    return {data, std::nullopt};
}

}  // namespace orrisel::zip
