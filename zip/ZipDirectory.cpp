/*
 * Builds an archive's entry list in one of two ways. When the end record points at a real central
 * directory, ReadCentralDirectory checks its bounds and reads one record per counted entry.
 * Otherwise RebuildByScanning finds the first local header after a given start and walks headers
 * and their data. It then lets any central records behind them correct the scanned entries and
 * writes a fresh end record. Damage that cannot be worked around throws EBadZipFile.
 */
#include "zip/ZipDirectory.h"

#include "zip/BufferStream.h"
#include "zip/ByteOrder.h"
#include "zip/ZipErrors.h"

#include <memory>

namespace orrisel::zip {

namespace {

constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::int64_t Zip64LocatorSize = 20;

[[noreturn]] void Bad(const std::string& why) { throw EBadZipFile(why); }

bool HasZip64Locator(TStream& archive, const TEndCentral& end) {
    // The locator sits right before the end record, so an end record under 20 bytes from the start
    // has none.
    if (end.recordOffset < Zip64LocatorSize) return false;
    std::uint8_t b[4];
    archive.SetPosition(end.recordOffset - Zip64LocatorSize);
    return archive.Read(b, 4) == 4 && GetU32(b) == Zip64LocatorSignature;
}

// The list frees an ignored duplicate only when it owns its entries.
void AddEntry(TSortedZip& entries, std::unique_ptr<TZipHeaderInfo> entry) {
    try {
        // A negative result is an ignored duplicate. An owning list has already freed it, so
        // release avoids a second delete; otherwise the unique_ptr deletes it.
        if (entries.Add(entry.get()) >= 0 || entries.OwnsObjects) entry.release();
    } catch (const EListError&) {
        Bad("two entries share one local header");
    }
}

constexpr std::uint32_t DescriptorSignature = 0x08074b50;

// An entry whose sizes follow its data: finds the descriptor whose size
// field matches the distance walked and takes CRC and sizes from it. Leaves
// the stream behind the descriptor; false when there is none.
bool ReadDescriptorAfter(TS_BufferStream& in, TZipHeaderInfo& entry) {
    const std::int64_t dataStart = in.Position();
    std::uint8_t window[16] = {};
    std::int64_t read = 0;
    // The window holds the last 16 bytes read, laid out as a descriptor: signature, CRC-32,
    // compressed size, uncompressed size.
    for (std::uint8_t b = 0; in.Read(&b, 1) == 1;) {
        std::copy(window + 1, window + 16, window);
        window[15] = b;
        if (++read < 16 || GetU32(window) != DescriptorSignature) continue;
        const std::int64_t signatureAt = dataStart + read - 16;
        // A signature inside the data counts only if its size field equals the distance walked.
        // Example: with 100 data bytes, read is 116 after the descriptor, so signatureAt is
        // dataStart + 100 and the field must hold 100.
        if (GetU32(window + 8) != static_cast<std::uint64_t>(signatureAt - dataStart)) continue;
        entry.crc32 = GetU32(window + 4);
        entry.compressedSize = GetU32(window + 8);
        entry.uncompressedSize = GetU32(window + 12);
        return true;
    }
    return false;
}

}  // namespace

bool CentralDirectoryPresent(TStream& archive, const TEndCentral& end) {
    // With the central offset at or past the end record there is no room for a directory, which
    // only an empty archive may have.
    if (end.centralOffset >= end.recordOffset) return end.totalEntries == 0 && end.centralSize == 0;
    std::uint8_t b[4];
    archive.SetPosition(end.centralOffset);
    return archive.Read(b, 4) == 4 && GetU32(b) == CentralHeaderSignature;
}

void ReadCentralDirectory(TStream& archive, const TEndCentral& end, TSortedZip& entries) {
    // Writers that add the Zip64 records to small archives keep the plain
    // values too; only a field that needs them is beyond this library.
    const bool needsZip64 = end.totalEntries == 0xFFFF || end.centralSize == 0xFFFFFFFF ||
                            end.centralOffset == 0xFFFFFFFF;
    if (needsZip64 && HasZip64Locator(archive, end)) Bad("Zip64 archives are not supported");
    // Summed in 64 bits so an offset plus size cannot wrap and slip past the check.
    const std::uint64_t directoryEnd = static_cast<std::uint64_t>(end.centralOffset) + end.centralSize;
    if (directoryEnd > end.recordOffset) Bad("central directory runs past its end record");
    // Each record takes at least the fixed header size, so an impossible count is rejected before
    // any record is read.
    if (static_cast<std::uint64_t>(end.totalEntries) * CentralHeaderSize > end.centralSize)
        Bad("more entries counted than the central directory holds");
    archive.SetPosition(end.centralOffset);
    for (int i = 0; i < end.totalEntries; ++i) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        if (!entry->ReadCentral(archive) || static_cast<std::uint64_t>(archive.Position()) > directoryEnd)
            Bad("central record " + std::to_string(i + 1) + " is damaged");
        AddEntry(entries, std::move(entry));
    }
}

bool RebuildByScanning(TStream& archive, std::int64_t start, TEndCentral& end, TSortedZip& entries,
                       const std::function<void()>& pump) {
    const std::int64_t size = archive.Size();
    TS_BufferStream in(archive);
    in.SetPosition(start);
    std::uint32_t window = 0;
    std::int64_t position = start;
    std::uint8_t b = 0;
    for (;;) {
        if (in.Read(&b, 1) != 1) return false;
        ++position;
        // Bytes enter at the top, so the window holds the last four bytes in little-endian order,
        // as the signature constant is written.
        window = (window >> 8) | (static_cast<std::uint32_t>(b) << 24);
        if (window == LocalHeaderSignature) break;
        if ((position - start) % 10240 == 0 && pump) pump();
    }
    // position is just past the signature; backing up 4 lets ReadLocal start at the header.
    in.SetPosition(position - 4);
    for (;;) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        if (!entry->ReadLocal(in)) break;
        const std::int64_t data = in.Position() + entry->extraFieldLength;
        // With a descriptor and a zero size, the sizes are unknown until the descriptor, so the
        // data is searched rather than skipped.
        if (entry->HasDataDescriptor() && entry->compressedSize == 0) {
            in.SetPosition(data);
            if (!ReadDescriptorAfter(in, *entry)) break;
        } else {
            std::int64_t next = data + entry->compressedSize;
            // 16 covers the descriptor's signature, CRC-32 and two sizes.
            if (entry->HasDataDescriptor()) next += 16;
            if (next > size) break;  // a header whose data runs past the file is no entry
            in.SetPosition(next);
        }
        AddEntry(entries, std::move(entry));
    }
    if (entries.Count() == 0) return false;
    end.Clear();
    // The rebuilt directory is taken to start where the walk stopped.
    end.centralOffset = static_cast<std::uint32_t>(in.Position());
    end.totalEntries = end.entriesThisDisk = static_cast<std::uint16_t>(entries.Count());
    // Central records that survive correct what the local headers said
    // (sizes behind data descriptors, attributes); the scanned offset stays.
    TZipHeaderInfo central;
    // Central records are matched to scanned entries by local header offset and disk number;
    // unmatched records change nothing.
    while (central.ReadCentral(in)) {
        for (int i = 0; i < entries.Count(); ++i) {
            TZipHeaderInfo& scanned = *entries.Entry(i);
            if (scanned.localHeaderOffset != central.localHeaderOffset ||
                scanned.diskNumberStart != central.diskNumberStart)
                continue;
            const std::uint32_t offset = scanned.localHeaderOffset;
            scanned = central;
            scanned.localHeaderOffset = offset;
        }
    }
    // The size spans every central record read, and the end record is placed right after them.
    end.centralSize = static_cast<std::uint32_t>(in.Position()) - end.centralOffset;
    end.recordOffset = static_cast<std::uint32_t>(in.Position());
    return true;
}

}  // namespace orrisel::zip
