/*
 * Reads and writes one archive entry's local and central records, and keeps its name as a separate
 * directory and file name in memory. Reading goes through ReadCentral or ReadLocal, then
 * TakeSharedFields for the fixed fields both records share, then ReadName, which turns a UTF-8
 * name into CP949 and splits it with SetStoredName. Writing builds the whole record in a byte
 * vector with PutSharedFields and hands it to the stream in one call, with '/' separators.
 * storedNameLength_ keeps the name's length as it lies in the file, so record sizes stay right
 * when the in-memory name is shorter.
 */
#include "zip/ZipHeaderInfo.h"

#include "platform/os/Cp949.h"
#include "zip/ByteOrder.h"
#include "zip/FileUtils.h"
#include "zip/Stream.h"

#include <algorithm>

namespace orrisel::zip {

namespace {

// A UTF-8 name (flag bit 11) in CP949; characters CP949 cannot hold become '_'.
std::string Utf8NameToCp949(const std::string& utf8, bool& exact) {
    // The whole name is converted at once first. Only when CP949 lacks some character does it fall
    // back to converting one sequence at a time, so only the characters that fail become '_'.
    try {
        exact = true;
        return os::Utf8ToCp949(utf8);
    } catch (const os::EEncodingError&) {
        exact = false;
    }
    std::string out;
    // The lead byte gives the sequence length: 0xF0 and above means 4, 0xE0 means 3, 0xC0 means 2,
    // anything else means 1. A stray continuation byte is therefore tried alone. For example, "a"
    // followed by a three-byte character CP949 lacks gives "a_".
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xF0) length = 4;
        else if (b >= 0xE0) length = 3;
        else if (b >= 0xC0) length = 2;
        // Clips a sequence cut off by the end of the string, so substr never asks for bytes past
        // it.
        length = std::min(length, utf8.size() - i);
        try {
            out += os::Utf8ToCp949(utf8.substr(i, length));
        } catch (const os::EEncodingError&) {
            out += '_';
        }
        i += length;
    }
    return out;
}

// Text counts as CP949 when converting it to UTF-8 raises no encoding error. The converted text is
// discarded.
bool IsCp949(const std::string& text) {
    try {
        os::Cp949ToUtf8(text);
        return true;
    } catch (const os::EEncodingError&) {
        return false;
    }
}

// A structural check: each lead byte must be ASCII or 110xxxxx, 1110xxxx or 11110xxx. It must be
// followed by that many 10xxxxxx bytes inside the string. An empty string passes.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Example: 0xE3 >> 4 is 14, so the length is 3. A lead byte from 0x80 to 0xBF matches no
        // pattern and gives 0, which fails at once.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

// Flag bit 11 says UTF-8. Writers on UTF-8 systems often leave it clear: a
// name that is no CP949 text but is UTF-8 is taken as UTF-8 too.
bool TZipHeaderInfo::NameIsUtf8(const std::string& raw) const {
    // A name that converts as CP949 is kept as raw bytes unless the flag is set. So a pure ASCII
    // name is never reinterpreted.
    return (flags & FlagUtf8Name) || (!IsCp949(raw) && IsUtf8(raw));
}

void TZipHeaderInfo::Clear() {
    versionMadeBy = 20;
    versionNeeded = 20;
    flags = 0;
    method = 8;
    dosDateTime = rawDosDateTime = 0;
    crc32 = 0xFFFFFFFF;
    compressedSize = uncompressedSize = 0;
    extraFieldLength = fileCommentLength = diskNumberStart = 0;
    internalAttributes = 1;
    externalAttributes = 0x20;
    localHeaderOffset = centralRecordOffset = 0;
    comment.reset();
    selected = false;
    nameHeldExactly = true;
    fileName_.clear();
    directory_.clear();
    fileNameLength_ = storedNameLength_ = 0;
}

void TZipHeaderInfo::SetFileName(const std::string& name) {
    fileName_ = name;
    // Both lengths count directory plus file name, since that is what FullName and StoredName
    // produce.
    fileNameLength_ = storedNameLength_ = static_cast<std::uint16_t>(directory_.size() + fileName_.size());
}

void TZipHeaderInfo::SetDirectory(const std::string& directory) {
    directory_ = directory;
    // The trailing '\' lets FullName join directory and file name by plain concatenation. An empty
    // directory stays empty, so a bare name gets no leading separator.
    if (!directory_.empty() && directory_.back() != '\\') directory_ += '\\';
    fileNameLength_ = storedNameLength_ = static_cast<std::uint16_t>(directory_.size() + fileName_.size());
}

void TZipHeaderInfo::SetComment(const std::optional<std::string>& text) {
    comment = text;
    // An absent comment and an empty one both give length 0, so HasComment is false for both.
    fileCommentLength = static_cast<std::uint16_t>(text ? text->size() : 0);
}

void TZipHeaderInfo::SetStoredName(const std::string& name) {
    std::string inMemory = name;
    // Separators become '\' first, so one rfind splits names written with either separator. For
    // example, "a/b/c.txt" gives directory "a\b\" and file "c.txt"; "c.txt" gives an empty
    // directory.
    SlashToBackslash(inMemory);
    const std::size_t cut = inMemory.rfind('\\');
    fileName_ = cut == std::string::npos ? inMemory : inMemory.substr(cut + 1);
    directory_ = cut == std::string::npos ? std::string() : inMemory.substr(0, cut + 1);
    // This is the converted name's length. ReadName then puts the raw length back into
    // storedNameLength_.
    fileNameLength_ = storedNameLength_ = static_cast<std::uint16_t>(inMemory.size());
}

std::string TZipHeaderInfo::StoredName() const {
    std::string name = FullName();
    BackslashToSlash(name);
    return name;
}

// The fields from "version needed" to the extra field length, laid out
// alike in local and central records.
void TZipHeaderInfo::PutSharedFields(std::vector<std::uint8_t>& r, const std::string& name,
                                     std::uint16_t extraLength) const {
    PutU16(r, versionNeeded);
    PutU16(r, flags & ~FlagUtf8Name);  // the name is written in CP949
    PutU16(r, method);
    PutU32(r, dosDateTime);
    PutU32(r, crc32);
    PutU32(r, compressedSize);
    PutU32(r, uncompressedSize);
    PutU16(r, static_cast<std::uint16_t>(name.size()));
    PutU16(r, extraLength);
}

// p points at the version-needed field: just past the signature in a local record, just past
// version-made-by in a central one. dosDateTime receives a clamped copy, while rawDosDateTime
// keeps the stored value.
void TZipHeaderInfo::TakeSharedFields(const std::uint8_t* p) {
    versionNeeded = GetU16(p);
    flags = GetU16(p + 2);
    method = GetU16(p + 4);
    rawDosDateTime = GetU32(p + 6);
    dosDateTime = ClampDosDateTime(rawDosDateTime);
    crc32 = GetU32(p + 10);
    compressedSize = GetU32(p + 14);
    uncompressedSize = GetU32(p + 18);
    storedNameLength_ = GetU16(p + 22);
    extraFieldLength = GetU16(p + 24);
}

void TZipHeaderInfo::WriteLocal(TStream& stream) {
    // The offset is taken before writing, so that the central record written later points at this
    // header's first byte.
    localHeaderOffset = static_cast<std::uint32_t>(stream.Position());
    const std::string name = StoredName();
    std::vector<std::uint8_t> r;
    PutU32(r, LocalHeaderSignature);
    PutSharedFields(r, name, extraFieldLength);
    r.insert(r.end(), name.begin(), name.end());
    stream.WriteBuffer(r.data(), r.size());
}

void TZipHeaderInfo::WriteCentral(TStream& stream) const {
    const std::string name = StoredName();
    // The comment is written only when its length is set and its text has been loaded. Otherwise
    // the record declares length 0 and carries no comment bytes, so the length field and the bytes
    // written agree.
    const bool withComment = fileCommentLength != 0 && comment;
    std::vector<std::uint8_t> r;
    PutU32(r, CentralHeaderSignature);
    PutU16(r, versionMadeBy);
    PutSharedFields(r, name, 0);  // central records carry no extra field
    PutU16(r, withComment ? static_cast<std::uint16_t>(comment->size()) : 0);
    PutU16(r, diskNumberStart);
    PutU16(r, internalAttributes);
    PutU32(r, externalAttributes);
    PutU32(r, localHeaderOffset);
    r.insert(r.end(), name.begin(), name.end());
    if (withComment) r.insert(r.end(), comment->begin(), comment->end());
    stream.WriteBuffer(r.data(), r.size());
}

bool TZipHeaderInfo::ReadName(TStream& stream, std::int64_t start) {
    std::string raw(storedNameLength_, '\0');
    // On a short read the stream is rewound to the record's start, matching the contract of
    // ReadCentral and ReadLocal. The fields set so far stay cleared or partly filled.
    if (stream.Read(raw.data(), raw.size()) != raw.size()) {
        stream.SetPosition(start);
        return false;
    }
    bool exact = true;
    SetStoredName(NameIsUtf8(raw) ? Utf8NameToCp949(raw, exact) : raw);
    // Restores the on-disk length after SetStoredName replaced it with the converted length, so
    // record sizes and the seek past the record use the bytes actually in the file. For example, a
    // name stored as 6 UTF-8 bytes that converts to 4 CP949 bytes keeps 6 here.
    storedNameLength_ = static_cast<std::uint16_t>(raw.size());
    nameHeldExactly = exact;
    return true;
}

bool TZipHeaderInfo::ReadCentral(TStream& stream, const TNextDiskCallback& nextDisk) {
    const std::int64_t start = stream.Position();
    std::uint8_t r[CentralHeaderSize];
    std::size_t got = stream.Read(r, sizeof r);
    // A record cut by the end of a part goes on in the next one.
    if (got >= 4 && got < sizeof r && GetU32(r) == CentralHeaderSignature && nextDisk && nextDisk())
        got += stream.Read(r + got, sizeof r - got);
    if (got != sizeof r || GetU32(r) != CentralHeaderSignature) {
        stream.SetPosition(start);
        return false;
    }
    // Clear runs only after a whole record with the right signature is in hand, so a missing
    // record leaves the object untouched.
    Clear();
    centralRecordOffset = static_cast<std::uint32_t>(start);
    versionMadeBy = GetU16(r + 4);
    TakeSharedFields(r + 6);
    fileCommentLength = GetU16(r + 32);
    diskNumberStart = GetU16(r + 34);
    internalAttributes = GetU16(r + 36);
    externalAttributes = GetU32(r + 38);
    localHeaderOffset = GetU32(r + 42);
    if (!ReadName(stream, start)) return false;
    // Skips the extra field and the comment without keeping them. The comment text stays unset
    // until loaded on demand.
    stream.Seek(extraFieldLength + fileCommentLength, TSeekOrigin::Current);
    return true;
}

bool TZipHeaderInfo::ReadLocal(TStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t r[LocalHeaderSize];
    if (stream.Read(r, sizeof r) != sizeof r || GetU32(r) != LocalHeaderSignature) {
        stream.SetPosition(start);
        return false;
    }
    Clear();
    // A local header has no version-made-by or attribute fields, so these are zeroed rather than
    // keeping Clear's defaults.
    versionMadeBy = 0;
    internalAttributes = 0;
    externalAttributes = 0;
    TakeSharedFields(r + 4);
    localHeaderOffset = static_cast<std::uint32_t>(start);
    return ReadName(stream, start);
}

}  // namespace orrisel::zip
