/*
 * Reads and writes a ZIP archive's end-of-central-directory record. FindEndCentral loads at most
 * the last 65535 + 22 bytes and scans them backwards for the signature. It passes the first
 * acceptable position to Take, which decodes the fixed fields and records where the record and its
 * comment begin, without reading the comment text. WriteEndCentral emits the fields in record
 * order and appends the comment only when its text is loaded.
 */
#include "zip/EndCentral.h"

#include "zip/ByteOrder.h"
#include "zip/Stream.h"
#include "zip/ZipHeaderInfo.h"

#include <algorithm>
#include <vector>

namespace orrisel::zip {

namespace {
// The longest comment and the record before it.
constexpr std::int64_t SearchSpan = 0xFFFF + EndCentralSize;
}  // namespace

void TEndCentral::Clear() {
    signature = 0x06054b50;
    thisDisk = centralStartDisk = entriesThisDisk = totalEntries = commentLength = 0;
    centralSize = centralOffset = commentOffset = recordOffset = 0;
    comment.reset();
    commentChanged = false;
}

void TEndCentral::Assign(const TEndCentral& source) {
    // The flag is saved and restored around the whole-object copy; a plain assignment would take
    // the source's flag.
    const bool changed = commentChanged;
    *this = source;
    commentChanged = changed;
}

void TEndCentral::SetComment(const std::optional<std::string>& text) {
    comment = text;
    // The length field has 16 bits, so a 70000-byte comment is cut to 65535 bytes; nullopt gives
    // length 0.
    commentLength = static_cast<std::uint16_t>(text ? std::min<std::size_t>(text->size(), 0xFFFF) : 0);
    if (comment) comment->resize(commentLength);
}

void TEndCentral::WriteEndCentral(TStream& stream) const {
    std::vector<std::uint8_t> r;
    PutU32(r, signature);
    PutU16(r, thisDisk);
    PutU16(r, centralStartDisk);
    PutU16(r, entriesThisDisk);
    PutU16(r, totalEntries);
    PutU32(r, centralSize);
    PutU32(r, centralOffset);
    // A comment known only by its length and not loaded is written with length 0, so the record
    // never claims bytes it does not carry.
    const bool withComment = commentLength > 0 && comment;
    PutU16(r, withComment ? commentLength : 0);
    if (withComment) r.insert(r.end(), comment->begin(), comment->end());
    stream.WriteBuffer(r.data(), r.size());
}

void TEndCentral::Take(const std::uint8_t* r, std::uint32_t offset) {
    Clear();
    thisDisk = GetU16(r + 4);
    centralStartDisk = GetU16(r + 6);
    entriesThisDisk = GetU16(r + 8);
    totalEntries = GetU16(r + 10);
    centralSize = GetU32(r + 12);
    centralOffset = GetU32(r + 16);
    commentLength = GetU16(r + 20);
    recordOffset = offset;
    commentOffset = offset + EndCentralSize;
}

bool TEndCentral::FindEndCentral(TStream& stream) {
    const std::int64_t size = stream.Size();
    if (size < EndCentralSize) return false;
    const std::int64_t n = std::min(size, SearchSpan);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(n));
    stream.SetPosition(size - n);
    if (stream.Read(tail.data(), tail.size()) != tail.size()) return false;
    // A record whose comment ends the file wins over one whose comment merely
    // fits (a signature inside a comment or inside data is no record).
    for (const bool exactEnd : {true, false}) {
        // Scanning starts at the last offset where a full 22-byte record fits.
        for (std::int64_t i = n - EndCentralSize; i >= 0; --i) {
            const std::uint8_t* r = tail.data() + i;
            if (r[0] != 'P' || GetU32(r) != EndCentralSignature) continue;
            // Example: a 100-byte file with a record at 78 and comment length 0 gives end 100 and
            // wins the first pass; a record at 50 with comment length 10 ends at 82 and is taken
            // only in the second pass.
            const std::int64_t end = i + EndCentralSize + GetU16(r + 20);
            if (exactEnd ? end != n : end > n) continue;
            // The offset is converted from the tail buffer back to an absolute file position.
            Take(r, static_cast<std::uint32_t>(size - n + i));
            return true;
        }
    }
    return false;
}

}  // namespace orrisel::zip
