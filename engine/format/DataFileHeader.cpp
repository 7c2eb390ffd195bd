/*
 * Converts the 127-byte data file header between DataFileHeader and its stored bytes, checks the
 * header's own limits, and gives the in-memory form that a round trip yields. Numbers sit at fixed
 * offsets. The description and password are length-prefixed short strings whose characters pass
 * the password cipher when the encrypted byte is set; every other field stays plain. Decoding
 * reads the encrypted flag first because it decides how both texts are read.
 */
#include "engine/format/DataFileHeader.h"

#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

namespace {

// Field offsets within the stored header.
enum : std::size_t {
    OffCounter = 0,
    OffBlockSize = 4,
    OffVersion = 8,
    OffDeletedHead = 9,
    OffNextRecord = 13,
    OffLastIdentity = 17,
    OffRecordSize = 21,
    OffFieldCount = 23,
    OffBlobFields = 25,
    OffStamp = 27,
    OffDescription = 35,
    OffEncrypted = 86,
    OffPassword = 87,
    OffLocale = 103,
    OffSortId = 105,
    OffCreator1 = 107,
    OffCreator2 = 109,
    OffComputedArea = 111,
    OffModified = 113,
};

// The characters of a short string pass the cipher; the length byte stays plain.
void CipherShortString(std::uint8_t* field) {
    // The length byte bounds the run, so an empty text sends nothing through the cipher.
    EncipherBuffer(field + 1, field[0], kPasswordSeedA, kPasswordSeedB);
}

std::string LoadText(const DataFileHeaderBytes& bytes, std::size_t offset, std::size_t capacity,
                     bool encrypted, std::string_view fileName) {
    // The 256-byte scratch holds a length byte plus up to 255 characters, more than capacity + 1
    // for either text (51 bytes for the description). Working on this copy leaves the stored
    // header bytes untouched.
    std::array<std::uint8_t, 256> field{};
    std::memcpy(field.data(), bytes.data() + offset, capacity + 1);
    // The length is checked before any cipher or copy. A stored length of 60 in the 50-character
    // description raises HeaderError instead of reading past the field.
    if (field[0] > capacity) RaiseEngineError(status::HeaderError, fileName);
    if (encrypted) CipherShortString(field.data());
    std::string text;
    LoadShortString(field.data(), capacity, text);
    return text;
}

void StoreText(DataFileHeaderBytes& bytes, std::size_t offset, std::size_t capacity,
               std::string_view text, bool encrypted) {
    // The text is stored plain first and then enciphered in place, after its length byte has been
    // written.
    StoreShortString(bytes.data() + offset, capacity, text);
    if (encrypted) CipherShortString(bytes.data() + offset);
}

}  // namespace

DataFileHeaderBytes EncodeDataFileHeader(const DataFileHeader& h) {
    DataFileHeaderBytes b{};
    // Any nonzero flag enciphers the texts, while the raw flag byte itself is stored unchanged
    // further down.
    const bool encrypted = h.encrypted != 0;
    StoreU32(&b[OffCounter], h.changeCounter);
    StoreU32(&b[OffBlockSize], h.blobBlockSize);
    b[OffVersion] = h.version;
    StoreU32(&b[OffDeletedHead], h.deletedChainHead);
    StoreU32(&b[OffNextRecord], h.nextRecordNumber);
    StoreU32(&b[OffLastIdentity], h.lastIdentity);
    StoreU16(&b[OffRecordSize], h.recordSize);
    StoreU16(&b[OffFieldCount], h.fieldCount);
    StoreU16(&b[OffBlobFields], h.blobFieldCount);
    StoreF64(&b[OffStamp], h.lastWriteStamp);
    StoreText(b, OffDescription, DataFileHeader::MaxDescription, h.description, encrypted);
    b[OffEncrypted] = h.encrypted;
    // An unencrypted header stores an empty password, so no password is ever written without the
    // cipher.
    StoreText(b, OffPassword, DataFileHeader::MaxPassword, encrypted ? h.password : "", encrypted);
    StoreU16(&b[OffLocale], h.localeId);
    StoreU16(&b[OffSortId], h.sortId);
    StoreU16(&b[OffCreator1], h.creator1);
    StoreU16(&b[OffCreator2], h.creator2);
    StoreU16(&b[OffComputedArea], h.computedAreaSize);
    b[OffModified] = h.modified;
    return b;
}

DataFileHeader DecodeDataFileHeader(const DataFileHeaderBytes& b, std::string_view fileName) {
    DataFileHeader h;
    // Flag values above 1 are rejected before the texts, which depend on the flag, are read.
    if (b[OffEncrypted] > 1) RaiseEngineError(status::HeaderError, fileName);
    h.encrypted = b[OffEncrypted];
    const bool encrypted = h.encrypted != 0;
    h.changeCounter = LoadU32(&b[OffCounter]);
    h.blobBlockSize = LoadU32(&b[OffBlockSize]);
    h.version = b[OffVersion];
    h.deletedChainHead = LoadU32(&b[OffDeletedHead]);
    h.nextRecordNumber = LoadU32(&b[OffNextRecord]);
    h.lastIdentity = LoadU32(&b[OffLastIdentity]);
    h.recordSize = LoadU16(&b[OffRecordSize]);
    h.fieldCount = LoadU16(&b[OffFieldCount]);
    h.blobFieldCount = LoadU16(&b[OffBlobFields]);
    h.lastWriteStamp = LoadF64(&b[OffStamp]);
    h.description = LoadText(b, OffDescription, DataFileHeader::MaxDescription, encrypted, fileName);
    h.password = LoadText(b, OffPassword, DataFileHeader::MaxPassword, encrypted, fileName);
    h.localeId = LoadU16(&b[OffLocale]);
    h.sortId = LoadU16(&b[OffSortId]);
    h.creator1 = LoadU16(&b[OffCreator1]);
    h.creator2 = LoadU16(&b[OffCreator2]);
    h.computedAreaSize = LoadU16(&b[OffComputedArea]);
    h.modified = 0;  // the stored value means nothing to a reader
    return h;
}

DataFileHeader StoredDataFileHeader(const DataFileHeader& header) {
    DataFileHeader stored = header;
    // Mirrors the encoder and decoder: texts are cut by StoredShortString, the password is emptied
    // unless encrypted, and modified is 0 because decoding zeroes it. The result can then be
    // compared with a decoded header through operator==.
    stored.description = StoredShortString(header.description, DataFileHeader::MaxDescription);
    stored.password = header.encrypted != 0 ? StoredShortString(header.password, DataFileHeader::MaxPassword) : "";
    stored.modified = 0;
    return stored;
}

std::uint32_t HeaderLocaleId(const DataFileHeader& h) {
    // A zero localeId means no language, and sortId is then ignored.
    return h.localeId != 0 ? os::MakeLocaleId(h.localeId, h.sortId) : 0;
}

void CheckDataFileHeader(const DataFileHeader& h, std::string_view fileName, std::uint32_t availableLocale) {
    if (h.version != DataFileHeader::CurrentVersion) RaiseEngineError(status::WrongVersion, fileName);
    const std::uint32_t locale = HeaderLocaleId(h);
    // A locale of 0 always passes, and one equal to availableLocale skips the system query.
    if (locale != 0 && locale != availableLocale && !os::IsValidLocale(locale))
        RaiseEngineError(status::LocaleNotAvailable, fileName);
    // A block size of 0 is allowed; otherwise it must lie from MinBlobBlockSize (64) to 0xFFFF.
    const bool blockSizeOk = h.blobBlockSize == 0 ||
                             (h.blobBlockSize >= DataFileHeader::MinBlobBlockSize && h.blobBlockSize <= 0xFFFF);
    // The deleted-chain head must be below nextRecordNumber, so a fresh header with
    // nextRecordNumber 1 allows only 0. An encrypted header needs a password. Record and computed
    // area together must fit 16 bits, so 60000 + 6000 fails.
    const bool sound = h.fieldCount <= DataFileHeader::MaxFieldCount &&
                       h.blobFieldCount <= DataFileHeader::MaxBlobFields && blockSizeOk &&
                       h.nextRecordNumber >= 1 && h.deletedChainHead < h.nextRecordNumber &&
                       (h.encrypted == 0 || !h.password.empty()) &&
                       h.recordSize + h.computedAreaSize <= 0xFFFF;
    if (!sound) RaiseEngineError(status::HeaderError, fileName);
}

}  // namespace orrisel::engine
