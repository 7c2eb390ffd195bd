#pragma once
// Index keys: how one index's keys are laid out, how they are built from a
// record or from one value, how two of them compare, and the low and high
// keys of the keys that satisfy one comparison.
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/format/IndexFormat.h"
#include "engine/index/IndexTable.h"

namespace orrisel::engine {

class TCollationKeys;

// Some of an index file's slots (the indexes whose keys came in order, ...).
using TIndexSlots = std::bitset<idx::SlotCount>;

// One key field: its flag byte at `position` in the key, then `width` bytes.
struct TKeySegment {
    TKeyFieldInfo field;
    std::size_t position = 0;
    bool descending = false;
};

struct TKeyLayout {
    std::vector<TKeySegment> segments;
    std::size_t keySize = 0;
    bool descending = false;
    bool caseInsensitive = false;
    // A secondary index that is not unique: keys end with the record identity.
    bool identitySuffix = false;
    // The system index: plain bytes, no fields.
    bool system = false;
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
    // No text and no descending segment (as MakeKeyLayout found them): the
    // keys' bytes are their order under any locale, and a comparison, which
    // every page of every search makes several of, needs no walk over the
    // segments.
    bool plainBytes = false;
    // Sort keys of texts compared before, where the index file keeps them
    // (not owned; set by the file for its current index only).
    TCollationKeys* collationKeys = nullptr;
};

// The layout of the index in `slot`; false when its fields are unknown to
// the table or their widths do not add up to the stored key size.
bool MakeKeyLayout(const TIndexDescriptor& descriptor, int slot, const TIndexTable& table, TKeyLayout& layout);

// -1, 0 or 1 over the first `length` bytes; `descending` reverses the order.
int CompareKeys(const TKeyLayout& layout, const std::uint8_t* a, const std::uint8_t* b, std::size_t length,
                bool descending);

// Whether CompareKeys compares this layout's keys as their bytes: the
// system index, no locale, or plain bytes.
inline bool KeysCompareAsBytes(const TKeyLayout& layout) {
    return layout.system || layout.localeId == 0 || layout.plainBytes;
}

// CompareKeys of keys that compare as their bytes: -1, 0 or 1 as an
// unsigned compare of `length` bytes, reversed when `descending`. Inline and
// eight bytes a step, as a page search makes several a page on every level.
inline int CompareKeyBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, bool descending) {
    int order = 0;
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x == y) continue;
        // The first byte in memory weighs most.
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        order = x < y ? -1 : 1;
        break;
    }
    if (order == 0) {
        for (; at < length; ++at) {
            if (a[at] == b[at]) continue;
            order = a[at] < b[at] ? -1 : 1;
            break;
        }
    }
    return descending ? -order : order;
}

// Whether the first `length` bytes of two keys are equal, as memcmp tells:
// inline, with two loads a key for keys of 4 to 16 bytes (the system
// index's, numbers'), as runs of deletes check each key against its entry.
inline bool SameKeyBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    // Two loads that overlap cover every byte from the first to the last.
    const auto sameEnds = [&]<typename T>(T) {
        T x1, y1, x2, y2;
        std::memcpy(&x1, a, sizeof(T));
        std::memcpy(&y1, b, sizeof(T));
        std::memcpy(&x2, a + length - sizeof(T), sizeof(T));
        std::memcpy(&y2, b + length - sizeof(T), sizeof(T));
        return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    };
    if (length >= 8 && length <= 16) return sameEnds(std::uint64_t{});
    if (length >= 4 && length < 8) return sameEnds(std::uint32_t{});
    return std::memcmp(a, b, length) == 0;
}

// Bytes whose plain byte order (an unsigned compare, a prefix first) is
// CompareKeys' order over the first `length` bytes of keys of this layout:
// keys sorted many times over are prepared once. Texts under a locale
// become their collator's sort key followed by their own bytes (through
// the layout's kept sort keys where it has them).
std::string KeyOrderBytes(const TKeyLayout& layout, const std::uint8_t* key, std::size_t length);
// The same bytes appended to `out` (many keys' bytes in one buffer).
void AppendKeyOrderBytes(const TKeyLayout& layout, const std::uint8_t* key, std::size_t length, std::string& out);

// The segment's key form of a value in its stored form (`value` holds the
// field's width of bytes), written over the segment's `width` bytes, without
// the flag byte and without the descending complement.
void EncodeKeyValue(const TKeyLayout& layout, const TKeySegment& segment, const std::uint8_t* value,
                    std::uint8_t* out);

// The key of a record (its stored bytes); false when a field lies outside it.
bool BuildRecordKey(const TKeyLayout& layout, std::span<const std::uint8_t> record, std::uint8_t* key);
// `key`, built by BuildRecordKey from a record that differs from `record`
// in its identity bytes alone, made `record`'s key: the bytes of every
// segment that reads the identity, and the identity suffix, are put again
// from `record`. A row's keys built before its identity is given are
// completed so, not built again. False (the key then to be built) for the
// system index or when a field lies outside the record.
bool PutRecordIdentity(const TKeyLayout& layout, std::span<const std::uint8_t> record, std::uint8_t* key);

// Whether two records give the same key because the bytes it is built from
// (each field's flag and value, the identity where the key holds it) are
// equal; false when they differ or a field lies outside either record.
bool SameRecordKey(const TKeyLayout& layout, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// Whether a record's key is built from any of its bytes [at, at + count):
// those SameRecordKey compares (every byte for the system index).
bool KeyReadsBytes(const TKeyLayout& layout, std::size_t at, std::size_t count);

// The system index key of a record: its status byte and its identity.
void BuildSystemKey(std::uint8_t status, std::uint32_t identity, std::uint8_t* key);

// Comparison operators of range keys.
namespace keyop {
inline constexpr int IsNull = 1;
inline constexpr int IsNotNull = 2;
inline constexpr int Equal = 3;
inline constexpr int NotEqual = 4;
inline constexpr int Greater = 5;
inline constexpr int Less = 6;
inline constexpr int GreaterOrEqual = 7;
inline constexpr int LessOrEqual = 8;
}  // namespace keyop

// Low and high keys (MaxKeySize bytes each) of the first key field compared
// with a constant in stored form (nullptr for a null constant, which turns =
// into the null test and <> into the not-null test). `op` may be rewritten
// so; a partial length of 0 compares whole values.
void BuildComparisonRangeKeys(const TKeyLayout& layout, int& op, const std::uint8_t* constant,
                              std::size_t partialLength, std::uint8_t* low, std::uint8_t* high);

}  // namespace orrisel::engine
