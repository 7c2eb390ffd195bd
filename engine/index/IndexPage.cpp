#include "engine/index/IndexPage.h"

#include <algorithm>
#include <cstring>

#include "engine/base/BaseRoutines.h"
#include "engine/index/IndexKey.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

namespace {

constexpr std::size_t IdentitySize = 4;
constexpr std::size_t MaxPacked = 255;

std::uint16_t Field16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void SetField32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

void SetField16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}

// Every byte from `from` up to `to` (within one page) zero: each page read
// checks the rest of its image, through the library's wide compare.
bool AllZero(const std::uint8_t* from, const std::uint8_t* to) {
    static constexpr std::uint8_t Zeros[idx::PageSize] = {};
    return to <= from || std::memcmp(from, Zeros, static_cast<std::size_t>(to - from)) == 0;
}

}  // namespace

void TPage::SetUp(const TPageFormat& format) {
    format_ = format;
    SetDirty(false);
    used_ = 0;
    packedTotal_ = 0;
    count_ = 0;
    current_ = 0;
    scan_ = 0;
    changedFrom_ = 1;
    changedThrough_ = ToTheEnd;
    entries_.clear();
    previous_ = next_ = 0;
    parent_ = 0;
    kind_ = idx::KindRoot;
    free_ = false;
    totalKnown_ = false;
}

void TPage::SetKind(std::uint8_t kind) {
    const std::size_t before = Stride();
    const bool hadChildren = HasChildren();
    kind_ = kind;
    // A leaf made root leaf (or back), an inner page made root: the entries
    // keep their layout and packed sizes, kept up to date by every change;
    // only a page that gains or loses children is laid out and counted anew.
    if (HasChildren() == hadChildren) {
        totalKnown_ = false;
        ChangedFrom(1);
        SetDirty(true);
        return;
    }
    if (Stride() != before && count_ > 0) {
        // Laid out again: keys and values kept, counts of a new branch zero.
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count_) * Stride(), 0);
        const std::size_t kept = format_.keySize + 4u;
        for (int n = 0; n < count_; ++n)
            std::memcpy(entries.data() + n * Stride(), entries_.data() + n * before, kept);
        entries_.swap(entries);
    }
    totalKnown_ = false;
    ChangedFrom(1);
    Recompute();
    SetDirty(true);
}

void TPage::SetFree(std::uint32_t nextFree) {
    free_ = true;
    next_ = nextFree;
    SetDirty(true);
}

void TPage::SetPrevious(std::uint32_t position) {
    previous_ = position;
    SetDirty(true);
}

void TPage::SetNext(std::uint32_t position) {
    next_ = position;
    SetDirty(true);
}

bool TPage::Overfull() const {
    return FixedSize() ? count_ > Capacity() : used_ >= idx::EntryAreaSize + 1;
}

void TPage::ChangedInPlace(int n) {
    if (!FixedSize()) return ChangedFrom(n);
    changedFrom_ = std::min(changedFrom_, std::max(n, 1));
    changedThrough_ = std::max(changedThrough_, n);
}

std::size_t TPage::StoredChangeEnd() const {
    if (free_ || !FixedSize() || changedThrough_ >= count_) return idx::PageSize;
    return idx::PageHeaderSize + static_cast<std::size_t>(std::max(changedThrough_, 0)) * Stride();
}

void TPage::SetKey(int n, const std::uint8_t* key) {
    std::memcpy(Entry(n), key, format_.keySize);
    SetDirty(true);
    ChangedInPlace(n);
    Refresh(n, n + 1);
}

void TPage::SetValue(int n, std::uint32_t value) {
    SetField32(Entry(n) + format_.keySize, value);
    SetDirty(true);
    ChangedInPlace(n);
}

void TPage::SetSubtreeCount(int n, std::uint32_t count) {
    if (!HasChildren()) return;  // a leaf entry counts one key
    if (totalKnown_) total_ = total_ - SubtreeCount(n) + count;
    SetField32(Entry(n) + format_.keySize + 4, count);
    SetDirty(true);
    ChangedInPlace(n);
}

std::uint32_t TPage::TotalKeyCount() const {
    if (!HasChildren()) return static_cast<std::uint32_t>(count_);
    // Every descent checks a branch page's total against its parent's count.
    if (!totalKnown_) {
        total_ = KeysBefore(count_ + 1);
        totalKnown_ = true;
    }
    return total_;
}

std::uint32_t TPage::KeysBefore(int n) const {
    if (!HasChildren()) return static_cast<std::uint32_t>(std::max(0, n - 1));
    // Every descent sums these: one pass over the counts, no per-entry checks.
    const int last = std::min(n - 1, count_);
    if (last <= 0) return 0;
    if (totalKnown_ && last == count_) return total_;
    const std::size_t stride = Stride();
    const std::uint8_t* counts = entries_.data() + format_.keySize + 4;
    const auto countOf = [&](int i) { return Field32(counts + static_cast<std::size_t>(i - 1) * stride); };
    std::uint32_t sum = 0;
    if (totalKnown_ && last > count_ / 2) {
        // Fewer entries after than before: the total less those.
        for (int i = last + 1; i <= count_; ++i) sum += countOf(i);
        return total_ - sum;
    }
    for (int i = 1; i <= last; ++i) sum += countOf(i);
    return sum;
}

void TPage::InsertEntry(const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount) {
    PutNewEntry(std::clamp(current_, 0, count_) + 1, key, value, subtreeCount);
    Count(current_, current_, 1);
    Refresh(current_, current_ + 1);
}

void TPage::InsertLeafEntries(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* values, int count) {
    if (count <= 0) return;
    const int first = std::clamp(current_, 0, count_) + 1;
    ChangedFrom(first);
    // Zero-filled, as PutNewEntry's: a leaf's unused count bytes stay zero.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>((first - 1) * Stride()),
                    static_cast<std::size_t>(count) * Stride(), 0);
    count_ += count;
    for (int n = 0; n < count; ++n) {
        std::uint8_t* entry = Entry(first + n);
        std::memcpy(entry, keys + static_cast<std::size_t>(n) * stride, format_.keySize);
        SetField32(entry + format_.keySize, values[n]);
    }
    if (totalKnown_) total_ += static_cast<std::uint32_t>(count);
    current_ = first + count - 1;
    SetDirty(true);
    // Each packs against the one before it, and the entry after the last
    // against the last: what the inserts one by one leave.
    Count(first, current_, 1);
    Refresh(first, current_ + 1);
}

void TPage::AppendEntry(const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount) {
    PutNewEntry(count_ + 1, key, value, subtreeCount);
    // No entry follows: only the new one packs against the one before it.
    if (!FixedSize()) {
        PackCounts(current_);
        packedTotal_ += PackedSize(current_);
    }
    UpdateUsed();
}

void TPage::PutNewEntry(int n, const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount) {
    ChangedFrom(n);
    // Zero-filled: a leaf's unused count bytes stay zero.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>((n - 1) * Stride()), Stride(), 0);
    ++count_;
    current_ = n;
    std::uint8_t* entry = Entry(n);
    std::memcpy(entry, key, format_.keySize);
    SetField32(entry + format_.keySize, value);
    if (HasChildren()) SetField32(entry + format_.keySize + 4, subtreeCount);
    if (totalKnown_) total_ += SubtreeCount(n);
    SetDirty(true);
}

void TPage::DeleteEntry() {
    if (current_ < 1 || current_ > count_) return;
    RemoveEntries(current_, 1);
}

void TPage::AppendEntries(const TPage& from, int first, int count) {
    const auto* begin = from.Entry(first);
    ChangedFrom(count_ + 1);
    entries_.insert(entries_.end(), begin, begin + static_cast<std::size_t>(count) * Stride());
    count_ += count;
    totalKnown_ = false;
    SetDirty(true);
    Count(count_ - count + 1, count_, 1);
    Refresh(count_ - count + 1, count_);
}

void TPage::PrependEntries(const TPage& from, int first, int count) {
    const auto* begin = from.Entry(first);
    ChangedFrom(1);
    entries_.insert(entries_.begin(), begin, begin + static_cast<std::size_t>(count) * Stride());
    count_ += count;
    totalKnown_ = false;
    SetDirty(true);
    Count(1, count, 1);
    Refresh(1, count + 1);
}

void TPage::RemoveEntries(int first, int count) {
    ChangedFrom(first);
    Count(first, first + count - 1, -1);
    const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>((first - 1) * Stride());
    entries_.erase(begin, begin + static_cast<std::ptrdiff_t>(count * Stride()));
    count_ -= count;
    totalKnown_ = false;
    current_ = std::min(current_, count_);
    SetDirty(true);
    Refresh(first, first);
}

std::size_t TPage::PackedSize(int n) const {
    if (FixedSize()) return Stride();
    const std::size_t k = format_.keySize;
    const std::uint8_t* e = Entry(n);
    const std::size_t p = Field16(e + k + 8), t = Field16(e + k + 10);
    switch (format_.compression) {
    case 1: return k - p + 6;
    case 2: return k - t + 6;
    case 3: return k - p - t + 6;
    default: return k + 4;  // not reached: such a leaf is fixed-size
    }
}

std::size_t TPage::PackedOffset(int n) const {
    if (FixedSize()) return static_cast<std::size_t>(n - 1) * Stride();
    std::size_t offset = 0;
    for (int i = 1; i < n; ++i) offset += PackedSize(i);
    return offset;
}

std::size_t TPage::PackedBytes() const {
    if (FixedSize()) return std::min(static_cast<std::size_t>(count_) * Stride(), idx::EntryAreaSize);
    std::size_t total = 0;
    for (int n = 1; n <= count_; ++n) total += PackedSize(n);
    return std::min(total, idx::EntryAreaSize);
}

void TPage::Recompute() {
    packedTotal_ = 0;
    Count(1, count_, 1);
    Refresh(1, count_);
}

void TPage::Count(int first, int last, int sign) {
    if (FixedSize()) return;
    for (int n = std::max(first, 1); n <= std::min(last, count_); ++n)
        packedTotal_ += sign > 0 ? PackedSize(n) : 0 - PackedSize(n);
    UpdateUsed();
}

// Entry n's packed form depends only on its key and the key before it, so a
// change needs only the entries it touches and the one after them redone.
void TPage::Refresh(int first, int last) {
    if (FixedSize()) {
        used_ = 0;
        return;
    }
    for (int n = std::max(first, 1); n <= std::min(last, count_); ++n) {
        packedTotal_ -= PackedSize(n);
        PackCounts(n);
        packedTotal_ += PackedSize(n);
    }
    UpdateUsed();
}

void TPage::UpdateUsed() {
    used_ = FixedSize() ? 0 : static_cast<std::uint16_t>(std::min<std::size_t>(packedTotal_, 0xFFFF));
}

void TPage::PackCounts(int n) {
    const std::size_t k = format_.keySize;
    const std::uint8_t mode = format_.compression;
    const std::size_t suffix = format_.identitySuffix ? IdentitySize : 0;
    std::uint8_t* e = Entry(n);
    std::size_t p = 0, t = 0;
    if (n > 1 && mode != 2) {
        p = CountEqualPrefix(e, Entry(n - 1), k);
        if (mode == 3) p = std::min(p, MaxPacked);
    }
    if (mode >= 2) {
        const std::size_t lead = mode == 3 ? p : 0;
        const bool tooShort = mode == 3 && suffix != 0 && k - lead < suffix + 1;
        const std::size_t span = k - lead >= suffix ? k - lead - suffix : 0;
        // The stored count is a byte: only the low eight bits of the span are examined.
        if (!tooShort && span > 0) t = CountTrailingZeroBytes(e + k - suffix - 1, span % 256);
    }
    SetField16(e + k + 8, static_cast<std::uint16_t>(p));
    SetField16(e + k + 10, static_cast<std::uint16_t>(t));
}

int TPage::FirstPackedOverStored(std::size_t& lent) const {
    lent = 0;
    if (free_) return 1;
    const int n = std::min(changedFrom_, count_ + 1);
    lent = PackedOffset(n);
    if (lent <= idx::EntryAreaSize) return n;
    lent = 0;
    return 1;
}

std::size_t TPage::LentFromStored() const {
    std::size_t kept = 0;
    FirstPackedOverStored(kept);
    return kept;
}

std::size_t TPage::Store(std::uint8_t* image, const std::uint8_t* stored, std::size_t zerosFrom,
                         std::size_t* lent) const {
    int n = 1;
    std::size_t kept = 0;
    if (stored != nullptr) n = FirstPackedOverStored(kept);
    if (lent != nullptr) *lent = kept;
    std::uint8_t* out = image + idx::PageHeaderSize;
    // Stored over its own image, the lent entries already stand in place.
    if (kept != 0 && stored != image) std::memcpy(out, stored + idx::PageHeaderSize, kept);
    out += kept;
    std::memset(image, 0, idx::PageHeaderSize);
    image[0] = kind_;
    StoreU32(image + 3, previous_);
    StoreU32(image + 7, next_);
    std::uint8_t* const end = image + idx::PageSize;
    if (!free_) {
        StoreU16(image + 1, static_cast<std::uint16_t>(count_));
        if (!FixedSize()) StoreU16(image + 11, used_);
    }
    // An overfull page is split before it is stored; never write past the image.
    if (!free_ && FixedSize()) {
        const std::size_t room = static_cast<std::size_t>(end - out) / Stride();
        const int last = std::min(count_, n - 1 + static_cast<int>(room));
        // Over its own image, the entries past the last changed in place
        // stand there already (see StoredChangeEnd).
        const int copied = stored == image ? std::min(last, changedThrough_) : last;
        if (copied >= n) std::memcpy(out, Entry(n), static_cast<std::size_t>(copied - n + 1) * Stride());
        if (last >= n) out += static_cast<std::size_t>(last - n + 1) * Stride();
    } else if (!free_) {
        for (; n <= count_ && out + PackedSize(n) <= end; ++n) out = PackEntry(n, out);
    }
    // Only the bytes past the entries are cleared: the entries cover the
    // rest, and past `zerosFrom` the buffer holds zeros already.
    std::uint8_t* const zeros = image + std::min<std::size_t>(zerosFrom, idx::PageSize);
    if (out < zeros) std::memset(out, 0, static_cast<std::size_t>(zeros - out));
    return static_cast<std::size_t>(out - image);
}

// A compressed leaf's entry; fixed-size pages are stored as they stand.
std::uint8_t* TPage::PackEntry(int n, std::uint8_t* out) const {
    const std::uint8_t* e = Entry(n);
    const std::size_t k = format_.keySize;
    const std::size_t suffix = format_.identitySuffix ? IdentitySize : 0;
    const std::size_t p = Field16(e + k + 8), t = Field16(e + k + 10);
    const std::uint8_t mode = format_.compression;
    std::size_t from = 0, to = k;
    if (mode == 1 || mode == 3) from = p;
    if (mode == 1) StoreU16(out, static_cast<std::uint16_t>(p)), out += 2;
    if (mode == 2) StoreU16(out, static_cast<std::uint16_t>(t)), out += 2;
    if (mode == 3) out[0] = static_cast<std::uint8_t>(p), out[1] = static_cast<std::uint8_t>(t), out += 2;
    if (mode >= 2 && t > 0) to = k - suffix - t;
    std::memcpy(out, e + from, to - from), out += to - from;
    // The identity suffix follows the kept bytes when zeros were dropped before it.
    if (mode >= 2 && t > 0 && suffix) std::memcpy(out, e + k - suffix, suffix), out += suffix;
    std::memcpy(out, e + k, 4), out += 4;
    return out;
}

bool TPage::Load(const std::uint8_t* image, bool headerOnly, std::uint32_t appendPosition) {
    const TPageFormat format = format_;
    SetUp(format);
    kind_ = image[0];
    previous_ = LoadU32(image + 3);
    next_ = LoadU32(image + 7);
    current_ = 1;
    const std::uint16_t count = LoadU16(image + 1);
    const std::uint16_t used = LoadU16(image + 11);
    const bool sound = kind_ <= idx::KindRootLeaf && IsValidPagePosition(previous_, appendPosition) &&
                       IsValidPagePosition(next_, appendPosition);
    if (!sound) {
        SetUp(format);
        return false;
    }
    // A page about to be reused comes off a free chain: it holds no entries.
    if (headerOnly) return count == 0;
    // Bytes past the last entry are zero in every page written here.
    if (!UnpackEntries(image + idx::PageHeaderSize, count, used) ||
        !AllZero(image + idx::PageHeaderSize + PackedBytes(), image + idx::PageSize)) {
        SetUp(format);
        return false;
    }
    current_ = 1;
    NoteStoredImage();
    return true;
}

bool TPage::UnpackEntries(const std::uint8_t* area, int count, std::uint16_t storedUsed) {
    if (!FixedSize()) return UnpackCompressed(area, storedUsed) && count_ == count;
    if (storedUsed != 0 || count > Capacity()) return false;
    const std::size_t k = format_.keySize;
    entries_.assign(area, area + static_cast<std::size_t>(count) * Stride());
    count_ = count;
    bool sound = true;
    for (int n = 1; n <= count; ++n) {
        const std::uint8_t* e = Entry(n);
        sound &= Field32(e + k) != 0 && (!HasChildren() || Field32(e + k + 4) != 0);
    }
    return sound;
}

bool TPage::UnpackCompressed(const std::uint8_t* area, std::uint16_t storedUsed) {
    if (storedUsed > idx::EntryAreaSize) return false;
    const std::size_t k = format_.keySize;
    const std::uint8_t mode = format_.compression;
    const std::size_t suffix = format_.identitySuffix ? IdentitySize : 0;
    std::vector<std::uint8_t> stored;  // P and T as read, checked against the canonical ones
    std::size_t at = 0;
    while (at < storedUsed) {
        if (at + 2 > storedUsed) return false;
        std::size_t p = 0, t = 0;
        if (mode == 1) p = LoadU16(area + at);
        if (mode == 2) t = LoadU16(area + at);
        if (mode == 3) p = area[at], t = area[at + 1];
        at += 2;
        if (p > k || t > MaxPacked || (p > 0 && count_ == 0)) return false;
        if (t > 0 && k - p < t + suffix) return false;
        const std::size_t kept = k - p - t;
        if (at + kept + 4 > storedUsed) return false;
        std::vector<std::uint8_t> entry(Stride(), 0);
        if (p > 0) std::memcpy(entry.data(), Entry(count_), p);
        const std::size_t body = t > 0 ? kept - suffix : kept;
        std::memcpy(entry.data() + p, area + at, body);
        if (t > 0 && suffix) std::memcpy(entry.data() + k - suffix, area + at + body, suffix);
        at += kept;
        SetField32(entry.data() + k, LoadU32(area + at));
        at += 4;
        if (Field32(entry.data() + k) == 0) return false;
        SetField16(entry.data() + k + 8, static_cast<std::uint16_t>(p));
        SetField16(entry.data() + k + 10, static_cast<std::uint16_t>(t));
        entries_.insert(entries_.end(), entry.begin(), entry.end());
        ++count_;
    }
    std::vector<std::uint8_t> packedCounts;
    for (int n = 1; n <= count_; ++n) packedCounts.insert(packedCounts.end(), Entry(n) + k + 8, Entry(n) + k + 12);
    Recompute();
    for (int n = 1; n <= count_; ++n)
        if (std::memcmp(packedCounts.data() + (n - 1) * 4, Entry(n) + k + 8, 4) != 0) return false;
    return used_ == storedUsed;
}

namespace {

// A binary search over entries 1..hi: the entry whose key `order` finds
// equal (-1 when none), `lo` and `hi` left where the halving stopped.
template <typename Order>
int Halve(int& lo, int& hi, Order&& order) {
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = order(mid);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

}  // namespace

bool TPage::Search(TPageSearch mode, const std::uint8_t* key, std::size_t length, const TKeyLayout& layout,
                   bool nearest) {
    const bool leaf = !HasChildren();
    const bool descending = format_.descending;
    int lo = 1, hi = count_;
    // Keys that compare as their bytes (no text, or no locale) are compared
    // here, with no call a comparison: a search's comparisons are its work.
    int pos = KeysCompareAsBytes(layout)
                  ? Halve(lo, hi, [&](int n) { return CompareKeyBytes(Entry(n), key, length, descending); })
                  : Halve(lo, hi, [&](int n) { return CompareKeys(layout, Entry(n), key, length, descending); });
    const bool found = pos >= 0 && leaf;
    if (pos < 0) {
        const bool firstNotBelow = leaf && (mode == TPageSearch::LowerBound || (mode == TPageSearch::Cursor && nearest));
        if (mode == TPageSearch::Insert) pos = hi;
        else if (firstNotBelow) pos = std::min(lo, count_);
        else pos = std::max(hi, 1);
    }
    if (mode == TPageSearch::Insert || mode == TPageSearch::Locate) current_ = pos;
    scan_ = pos;
    return found;
}

}  // namespace orrisel::engine
