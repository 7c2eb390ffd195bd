#include "engine/index/IndexKey.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/BaseRoutines.h"
#include "engine/base/ValueConvert.h"
#include "engine/base/CollationKeys.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {

namespace {

constexpr std::size_t IdentitySize = 4;
constexpr std::uint32_t IdentityOffset = 5;

bool IsString(const TKeySegment& s) {
    return s.field.type == fieldtype::String;
}

// Only without a locale are descending segments stored complemented.
bool StoredComplemented(const TKeyLayout& layout, const TKeySegment& s) {
    return s.descending && !layout.descending && layout.localeId == 0;
}

template <typename T>
T Load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The bytes of a stored text that fit `room`, cut between characters, and
// whether the text holds a character that the locale's key form turns
// half-width (those all have a lead byte from 0xA1 to 0xA3): one walk over
// the characters for both, as every text key of every insert asks.
struct TKeyText {
    std::string_view fitting;
    bool fullWidth = false;
};

TKeyText WalkKeyText(std::string_view stored, std::size_t room) {
    TKeyText text;
    std::size_t end = 0;
    for (std::size_t i = 0; i < stored.size();) {
        const auto b = static_cast<unsigned char>(stored[i]);
        const std::size_t length = os::IsCp949LeadByte(b) ? 2 : 1;
        if (length == 2 && b >= 0xA1 && b <= 0xA3) text.fullWidth = true;
        // Once a character passes the room every later one does; only the
        // last can pass the text's end (a lead byte without its trail).
        i += length;
        if (i <= room && i <= stored.size()) end = i;
    }
    text.fitting = stored.substr(0, end);
    return text;
}

// Writes the text's key form over `width` zeroed bytes at `out`.
void PutStringKeyForm(const TKeyLayout& layout, const std::uint8_t* value, std::size_t width, std::uint8_t* out) {
    const char* text = reinterpret_cast<const char*>(value);
    const std::string_view stored(text, strnlen(text, width));
    // One byte stays for the terminator.
    const std::size_t room = width == 0 ? 0 : width - 1;
    const TKeyText walked = WalkKeyText(stored, room);
    const bool halfWidth = layout.localeId != 0 && walked.fullWidth;
    if (!halfWidth && !layout.caseInsensitive) {
        // The stored text is its own key form: every key of a case-sensitive
        // index without full-width characters is built this way.
        std::memcpy(out, walked.fitting.data(), walked.fitting.size());
        return;
    }
    std::string s(stored);
    if (halfWidth) s = os::Cp949HalfWidth(s);
    // Without a locale only A-Z are cased, as every other engine text is.
    if (layout.caseInsensitive) s = layout.localeId != 0 ? os::Cp949UpperCase(s) : os::AsciiUpperCase(s);
    const std::string_view cut = os::CutCp949(s, room);
    std::memcpy(out, cut.data(), cut.size());
}

}  // namespace

bool MakeKeyLayout(const TIndexDescriptor& d, int slot, const TIndexTable& table, TKeyLayout& layout) {
    layout = TKeyLayout{};
    layout.keySize = d.keySize;
    layout.descending = d.descending != 0;
    layout.caseInsensitive = d.caseInsensitive != 0;
    layout.localeId = table.LocaleId();
    layout.sortId = table.SortId();
    layout.system = slot == idx::SystemSlot;
    if (layout.system) return d.keySize == idx::SystemKeySize && d.fieldCount == 0;
    layout.identitySuffix = slot > idx::PrimarySlot && d.unique == 0;
    if (d.fieldCount > idx::MaxKeyFields) return false;
    std::size_t position = 0;
    for (int i = 0; i < d.fieldCount; ++i) {
        TKeySegment s;
        if (!table.KeyField(d.fieldNumbers[i], s.field) || s.field.width == 0) return false;
        s.position = position;
        s.descending = d.fieldDescending[i] != 0;
        position += s.field.width + 1u;
        layout.segments.push_back(s);
    }
    if (layout.identitySuffix) position += IdentitySize;
    layout.plainBytes = std::none_of(layout.segments.begin(), layout.segments.end(),
                                     [](const TKeySegment& s) { return IsString(s) || s.descending; });
    return position == d.keySize && position <= idx::MaxKeySize && position > 0;
}

int CompareKeys(const TKeyLayout& layout, const std::uint8_t* a, const std::uint8_t* b, std::size_t length,
                bool descending) {
    if (KeysCompareAsBytes(layout)) return CompareKeyBytes(a, b, length, descending);
    const os::Lcid lcid = os::MakeLocaleId(layout.localeId, layout.sortId);
    TCollationKeys* kept = layout.collationKeys != nullptr && layout.collationKeys->Lcid() == lcid
                               ? layout.collationKeys
                               : nullptr;
    std::size_t s = 0;
    for (const TKeySegment& seg : layout.segments) {
        const std::size_t p = seg.position;
        if (p >= length) break;
        const std::size_t end = std::min(length, p + 1 + seg.field.width);
        const bool reversed = descending || seg.descending;
        if (IsString(seg)) {
            if (int r = CompareBytes(a + s, b + s, p + 1 - s, descending)) return r;
            const std::size_t n = end - (p + 1);
            // Equal bytes collate equal; searches meet them on every level.
            if (std::memcmp(a + p + 1, b + p + 1, n) == 0) {
                s = end;
                continue;
            }
            const std::string_view ta(reinterpret_cast<const char*>(a + p + 1), n);
            const std::string_view tb(reinterpret_cast<const char*>(b + p + 1), n);
            int r = kept != nullptr ? kept->Compare(ta, tb) : os::CompareStringSort(lcid, ta, tb);
            if (reversed) r = -r;
            if (r != 0) return r;
            s = end;
        } else if (seg.descending && !descending) {
            // Stored ascending under a locale; the order still has to run backward.
            if (int r = CompareBytes(a + s, b + s, p - s, false)) return r;
            if (int r = CompareBytes(a + p, b + p, end - p, true)) return r;
            s = end;
        }
    }
    return s < length ? CompareBytes(a + s, b + s, length - s, descending) : 0;
}

namespace {

// The bytes of `out` from `start` on, complemented.
void Complement(std::string& out, std::size_t start) {
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
}

// Appends bytes, complemented when their order runs backward.
void AppendOrdered(std::string& out, const void* bytes, std::size_t length, bool reversed) {
    const std::size_t start = out.size();
    out.append(static_cast<const char*>(bytes), length);
    if (reversed) Complement(out, start);
}

}  // namespace

// Mirrors CompareKeys piece by piece. A text becomes its sort key, a zero,
// its own bytes and a zero: neither part holds a zero byte, so a text that
// is a prefix of another comes first, and after the complement of a
// reversed segment (the zero turned to 0xFF) last.
void AppendKeyOrderBytes(const TKeyLayout& layout, const std::uint8_t* key, std::size_t length, std::string& out) {
    const bool descending = layout.descending;
    if (layout.system || layout.localeId == 0) {
        AppendOrdered(out, key, length, descending);
        return;
    }
    const os::Lcid lcid = os::MakeLocaleId(layout.localeId, layout.sortId);
    TCollationKeys* kept =
        layout.collationKeys != nullptr && layout.collationKeys->Lcid() == lcid ? layout.collationKeys : nullptr;
    std::size_t s = 0;
    for (const TKeySegment& seg : layout.segments) {
        const std::size_t p = seg.position;
        if (p >= length) break;
        const std::size_t end = std::min(length, p + 1 + seg.field.width);
        if (IsString(seg)) {
            AppendOrdered(out, key + s, p + 1 - s, descending);
            const char* text = reinterpret_cast<const char*>(key + p + 1);
            const std::string_view t(text, strnlen(text, end - (p + 1)));
            // The pieces go straight into `out`, complemented there as one run.
            const std::size_t start = out.size();
            if (kept != nullptr) out.append(kept->SortKey(t));
            else out.append(os::CollationSortKey(lcid, t));
            out.push_back('\0');
            out.append(t);
            out.push_back('\0');
            if (descending || seg.descending) Complement(out, start);
            s = end;
        } else if (seg.descending && !descending) {
            AppendOrdered(out, key + s, p - s, false);
            AppendOrdered(out, key + p, end - p, true);
            s = end;
        }
    }
    if (s < length) AppendOrdered(out, key + s, length - s, descending);
}

std::string KeyOrderBytes(const TKeyLayout& layout, const std::uint8_t* key, std::size_t length) {
    std::string out;
    AppendKeyOrderBytes(layout, key, length, out);
    return out;
}

namespace {

// The bytes of a number's key form by field type; 0 for the types that are
// no number (texts, raw bytes).
std::size_t NumberFormSize(std::uint16_t type) {
    switch (type) {
    case fieldtype::Date:
    case fieldtype::Int32:
    case fieldtype::Time: return 4;
    case fieldtype::Boolean:
    case fieldtype::UInt16:
    case fieldtype::Int16: return 2;
    case fieldtype::Float:
    case fieldtype::Timestamp:
    case fieldtype::Bcd: return 8;
    default: return 0;
    }
}

// A number's key form from its NumberFormSize bytes as stored.
void EncodeNumber(std::uint16_t type, const std::uint8_t* stored, std::uint8_t* form) {
    switch (type) {
    case fieldtype::Date:
    case fieldtype::Int32:
    case fieldtype::Time: EncodeSortableInt32(Load<std::int32_t>(stored), form); break;
    case fieldtype::Boolean:
    case fieldtype::UInt16: EncodeSortableUInt16(Load<std::uint16_t>(stored), form); break;
    case fieldtype::Int16: EncodeSortableInt16(Load<std::int16_t>(stored), form); break;
    case fieldtype::Float:
    case fieldtype::Timestamp: EncodeSortableFloat(Load<double>(stored), form); break;
    case fieldtype::Bcd: EncodeSortable64(Load<std::int64_t>(stored), form); break;
    default: break;
    }
}

// A number as wide as its key form, as a number field's value always is,
// written straight over the segment's bytes; false (nothing written) for
// any other segment. Small enough to stand inline where each key of every
// row a statement changes is built.
inline bool PutSameWidthNumber(const TKeySegment& segment, const std::uint8_t* value, std::uint8_t* out) {
    const std::size_t formSize = NumberFormSize(segment.field.type);
    if (formSize == 0 || segment.field.width != formSize) return false;
    EncodeNumber(segment.field.type, value, out);
    return true;
}

// EncodeKeyValue of every other segment: texts, raw bytes, and numbers of
// another width, which read the value's first bytes (zeros past its width)
// and keep as much of the form as fits, zeros after it.
void PutOtherKeyValue(const TKeyLayout& layout, const TKeySegment& segment, const std::uint8_t* value,
                      std::uint8_t* out) {
    const std::size_t width = segment.field.width;
    const std::uint16_t type = segment.field.type;
    const std::size_t formSize = NumberFormSize(type);
    if (formSize == 0) {
        if (type != fieldtype::String) {
            std::memcpy(out, value, width);
            return;
        }
        std::memset(out, 0, width);
        PutStringKeyForm(layout, value, width, out);
        return;
    }
    std::uint8_t raw[8] = {};
    std::uint8_t form[8] = {};
    std::memcpy(raw, value, std::min<std::size_t>(width, sizeof raw));
    EncodeNumber(type, raw, form);
    std::memset(out, 0, width);
    std::memcpy(out, form, std::min(width, formSize));
}

}  // namespace

void EncodeKeyValue(const TKeyLayout& layout, const TKeySegment& segment, const std::uint8_t* value,
                    std::uint8_t* out) {
    if (!PutSameWidthNumber(segment, value, out)) PutOtherKeyValue(layout, segment, value, out);
}

namespace {

// Where a segment's value lies in the record: its field's bytes after the
// flag, or the record's identity.
std::uint32_t SegmentValueAt(const TKeySegment& seg) { return seg.field.identity ? IdentityOffset : seg.field.offset + 1; }

// The segment's bytes of the record's key, written whole over a segment of
// zeros; false when its field lies outside the record.
bool PutSegment(const TKeyLayout& layout, const TKeySegment& seg, std::span<const std::uint8_t> record,
                std::uint8_t* key) {
    const TKeyFieldInfo& f = seg.field;
    const std::uint32_t valueAt = SegmentValueAt(seg);
    if (valueAt + std::size_t{f.width} > record.size()) return false;
    const bool present = f.identity || record[f.offset] != 0;
    std::uint8_t* out = key + seg.position;
    if (present) {
        out[0] = 1;
        if (!PutSameWidthNumber(seg, record.data() + valueAt, out + 1))
            PutOtherKeyValue(layout, seg, record.data() + valueAt, out + 1);
    }
    if (StoredComplemented(layout, seg)) InvertBytes(out, IsString(seg) ? f.width : f.width + 1u);
    return true;
}

void PutIdentitySuffix(const TKeyLayout& layout, std::span<const std::uint8_t> record, std::uint8_t* key) {
    if (layout.identitySuffix)
        EncodeSortableInt32(Load<std::int32_t>(record.data() + IdentityOffset), key + layout.keySize - IdentitySize);
}

// The segment reads some byte of the record's identity.
bool ReadsIdentity(const TKeySegment& seg) {
    const std::size_t at = seg.field.identity ? IdentityOffset : seg.field.offset;
    const std::size_t count = seg.field.identity ? seg.field.width : 1u + seg.field.width;
    return at < IdentityOffset + IdentitySize && IdentityOffset < at + count;
}

}  // namespace

bool BuildRecordKey(const TKeyLayout& layout, std::span<const std::uint8_t> record, std::uint8_t* key) {
    std::memset(key, 0, layout.keySize);
    if (record.size() < IdentityOffset + IdentitySize) return false;
    for (const TKeySegment& seg : layout.segments)
        if (!PutSegment(layout, seg, record, key)) return false;
    PutIdentitySuffix(layout, record, key);
    return true;
}

bool PutRecordIdentity(const TKeyLayout& layout, std::span<const std::uint8_t> record, std::uint8_t* key) {
    if (layout.system || record.size() < IdentityOffset + IdentitySize) return false;
    for (const TKeySegment& seg : layout.segments) {
        if (!ReadsIdentity(seg)) continue;
        // From the zeros BuildRecordKey starts from: its flag and value bytes.
        std::memset(key + seg.position, 0, seg.field.width + 1u);
        if (!PutSegment(layout, seg, record, key)) return false;
    }
    PutIdentitySuffix(layout, record, key);
    return true;
}

namespace {

// Each run of record bytes a key is built from (a field's flag and value,
// the identity where the key holds it) to `visit(at, count)` until it
// answers false; false then.
template <typename Visit>
bool EveryKeyRun(const TKeyLayout& layout, Visit&& visit) {
    if (layout.identitySuffix && !visit(IdentityOffset, IdentitySize)) return false;
    for (const TKeySegment& seg : layout.segments) {
        const TKeyFieldInfo& f = seg.field;
        if (!(f.identity ? visit(IdentityOffset, f.width) : visit(f.offset, 1u + f.width))) return false;
    }
    return true;
}

}  // namespace

bool KeyReadsBytes(const TKeyLayout& layout, std::size_t at, std::size_t count) {
    if (layout.system) return true;
    return !EveryKeyRun(layout, [&](std::size_t from, std::size_t length) { return from >= at + count || at >= from + length; });
}

bool SameRecordKey(const TKeyLayout& layout, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    constexpr std::size_t Least = IdentityOffset + IdentitySize;  // as BuildRecordKey asks
    if (layout.system || a.size() < Least || b.size() < Least) return false;
    // Asked for each index of every row an UPDATE writes: a key field's few
    // bytes are compared in line, without a call.
    const auto same = [&](std::size_t at, std::size_t count) {
        if (at + count > a.size() || at + count > b.size()) return false;
        const std::uint8_t* x = a.data() + at;
        const std::uint8_t* y = b.data() + at;
        // Two loads that overlap cover 4 to 8 bytes, or 8 to 16.
        const auto sameEnds = [&]<typename T>(T) {
            return Load<T>(x) == Load<T>(y) && Load<T>(x + count - sizeof(T)) == Load<T>(y + count - sizeof(T));
        };
        if (count >= 8 && count <= 16) return sameEnds(std::uint64_t{});
        if (count >= 4 && count < 8) return sameEnds(std::uint32_t{});
        return std::memcmp(x, y, count) == 0;
    };
    return EveryKeyRun(layout, same);
}

void BuildSystemKey(std::uint8_t status, std::uint32_t identity, std::uint8_t* key) {
    key[0] = status;
    EncodeSortableInt32(static_cast<std::int32_t>(identity), key + 1);
}

void BuildComparisonRangeKeys(const TKeyLayout& layout, int& op, const std::uint8_t* constant,
                              std::size_t partialLength, std::uint8_t* low, std::uint8_t* high) {
    std::memset(low, 0, idx::MaxKeySize);
    std::memset(high, 0, idx::MaxKeySize);
    if (layout.segments.empty()) return;
    const TKeySegment& seg = layout.segments.front();
    const std::size_t w = seg.field.width;
    if (constant == nullptr) {
        if (op == keyop::Equal) op = keyop::IsNull;
        if (op == keyop::NotEqual) op = keyop::IsNotNull;
    } else if (op != keyop::IsNull && op != keyop::IsNotNull) {
        EncodeKeyValue(layout, seg, constant, low + 1);
    }
    const std::size_t stepped = IsString(seg) ? w : w + 1;
    if (op == keyop::Greater) IncrementKey(low, stepped);
    if (op == keyop::Less) DecrementKey(low, stepped);
    if (op == keyop::Less || op == keyop::LessOrEqual) {
        std::memcpy(high, low, idx::MaxKeySize);
        std::memset(low, 0, idx::MaxKeySize);
    } else {
        std::memset(high + 1, 0xFF, idx::MaxKeySize - 1);
    }
    if (op != keyop::IsNull) low[0] = high[0] = 1;
    const bool nullTest = op == keyop::IsNull || op == keyop::IsNotNull;
    const std::size_t c = std::min(idx::MaxKeySize, (partialLength != 0 || nullTest) ? partialLength + 1 : w + 1);
    if (op <= keyop::NotEqual) {
        std::memcpy(high, low, idx::MaxKeySize);
    } else if (layout.descending) {
        std::swap_ranges(low, low + idx::MaxKeySize, high);
    }
    const std::size_t k = std::max(c, std::min(layout.keySize, idx::MaxKeySize));
    std::memset(low + c, layout.descending ? 0xFF : 0x00, k - c);
    std::memset(high + c, layout.descending ? 0x00 : 0xFF, k - c);
}

}  // namespace orrisel::engine
