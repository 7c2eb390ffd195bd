#pragma once
// One 4096-byte index page in memory: its header and its entries unpacked
// to a fixed size, packing and unpacking of the stored forms, and the entry
// changes the tree is made of.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/format/IndexFormat.h"

namespace orrisel::engine {

struct TKeyLayout;

// What a page needs to know of its index.
struct TPageFormat {
    std::uint16_t keySize = 0;
    std::uint8_t slot = 0;
    bool descending = false;
    bool unique = false;
    std::uint8_t compression = 0;
    // Keys end with four identity bytes that trailing compression leaves alone.
    bool identitySuffix = false;
};

// Where a page search leaves its position when no key is equal.
enum class TPageSearch { Insert, Locate, LowerBound, UpperBound, Cursor };

class TPage : public TCacheEntry {
public:
    // An empty page of the index: kind 0, no entries, no links, not free.
    void SetUp(const TPageFormat& format);
    // False when the image cannot be trusted (kind, count, links, packed
    // entries); the page is then set up empty. Links are checked against the
    // append position.
    bool Load(const std::uint8_t* image, bool headerOnly, std::uint32_t appendPosition);
    // Packs the page into all of `image`. The page stays dirty until
    // MarkWritten: a write that fails must not lose the change. `stored`,
    // when given, is the image its file holds of the page (unciphered, as
    // noted by NoteStoredImage): the entries before the first one changed
    // since are copied from there rather than packed again, which leaves the
    // same bytes (a leaf that gains its last key packs one entry). `image`
    // holds zeros from `zerosFrom` to its end (a buffer reused for the next
    // page): those bytes are not cleared again. Answers where the zeros
    // after the header and entries begin; `lent`, when given, gets how many
    // bytes after the page header were copied from `stored` as they stand.
    // `stored` may be `image` itself: the page is then stored over its file
    // image, the entries it lends left where they stand.
    std::size_t Store(std::uint8_t* image, const std::uint8_t* stored = nullptr,
                      std::size_t zerosFrom = idx::PageSize, std::size_t* lent = nullptr) const;
    // The `lent` a store from the file image would answer, told before the
    // store: a store over that image writes nothing before it.
    std::size_t LentFromStored() const;
    // The page's file now holds it as it stands (read or written).
    void NoteStoredImage() {
        changedFrom_ = count_ + 1;
        changedThrough_ = 0;
    }
    // Where what a store over the file image can change ends: past the last
    // entry changed in place when nothing else changed since the image was
    // noted (a fixed-size page whose subtree counts an insert raised), the
    // page's end otherwise. Past it the image already holds the page.
    std::size_t StoredChangeEnd() const;
    // The bytes its entries take after the header as stored (at most the
    // entry area); past them a stored image holds zeros.
    std::size_t PackedBytes() const;

    std::uint16_t PinCount() const { return Pins(); }
    void MarkDirty() { SetDirty(true); }
    std::uint32_t Position() const { return position_; }
    void SetPosition(std::uint32_t position) { position_ = position; }
    std::uint32_t ParentPosition() const { return parent_; }
    void SetParentPosition(std::uint32_t position) { parent_ = position; }
    std::uint8_t Kind() const { return kind_; }
    void SetKind(std::uint8_t kind);
    bool HasChildren() const { return kind_ == idx::KindRoot || kind_ == idx::KindInner; }
    bool IsRoot() const { return kind_ == idx::KindRoot || kind_ == idx::KindRootLeaf; }
    bool Free() const { return free_; }
    void SetFree(std::uint32_t nextFree);
    std::uint32_t Previous() const { return previous_; }
    std::uint32_t Next() const { return next_; }
    void SetPrevious(std::uint32_t position);
    void SetNext(std::uint32_t position);
    const TPageFormat& Format() const { return format_; }

    int EntryCount() const { return count_; }
    std::uint16_t UsedBytes() const { return used_; }
    // Entries count from 1; 0 is before the first.
    int CurrentPosition() const { return current_; }
    void SetCurrentPosition(int n) { current_ = n; }
    int ScanPosition() const { return scan_; }
    void SetScanPosition(int n) { scan_ = n; }

    const std::uint8_t* Key(int n) const { return Entry(n); }
    // Read on every step of every descent and kept-path check: defined here.
    std::uint32_t Value(int n) const { return Field32(Entry(n) + format_.keySize); }
    // 1 for a leaf entry.
    std::uint32_t SubtreeCount(int n) const { return HasChildren() ? Field32(Entry(n) + format_.keySize + 4) : 1; }
    void SetKey(int n, const std::uint8_t* key);
    void SetValue(int n, std::uint32_t value);
    void SetSubtreeCount(int n, std::uint32_t count);
    // Sum of the subtree counts (a leaf: its entry count).
    std::uint32_t TotalKeyCount() const;
    // Keys in the entries before entry n.
    std::uint32_t KeysBefore(int n) const;

    // Inserts after the current position; the new entry becomes current.
    void InsertEntry(const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount);
    // InsertEntry of `count` keys (`stride` bytes apart) with their values
    // into a leaf, each after the one before, as it leaves the page: one
    // shift of the entries after them, each entry packed once.
    void InsertLeafEntries(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* values, int count);
    // InsertEntry after the last entry, as it leaves the page: a page built
    // from sorted keys packs only the new entry, once.
    void AppendEntry(const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount);
    // Removes the current entry; the position becomes at most the new count.
    void DeleteEntry();
    // Entries first..first+count-1 of `from`, a page of the same level,
    // added at the end or the front.
    void AppendEntries(const TPage& from, int first, int count);
    void PrependEntries(const TPage& from, int first, int count);
    void RemoveEntries(int first, int count);

    // Entries a fixed-size page holds (0 for a compressed leaf).
    int Capacity() const {
        if (!FixedSize()) return 0;
        return static_cast<int>(idx::EntryAreaSize / (format_.keySize + (HasChildren() ? 10u : 6u)));
    }
    bool FixedSize() const { return HasChildren() || format_.compression == 0; }
    bool Overfull() const;

    // Binary search for `key` over `length` bytes; sets the scan position (the
    // current position for Insert and Locate searches) and answers whether
    // an equal key was met on a leaf. Needs at least one entry.
    bool Search(TPageSearch mode, const std::uint8_t* key, std::size_t length, const TKeyLayout& layout,
                bool nearest = false);

private:
    static std::uint32_t Field32(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // A fixed-size page holds its entries as stored (key, value and, with
    // children, the subtree count), so it loads and stores them whole; a
    // compressed leaf's entries add room for the count and their packed
    // leading and trailing counts.
    std::size_t Stride() const {
        return format_.keySize + (!FixedSize() ? 12u : HasChildren() ? 8u : 4u);
    }
    std::uint8_t* Entry(int n) { return entries_.data() + static_cast<std::size_t>(n - 1) * Stride(); }
    const std::uint8_t* Entry(int n) const { return entries_.data() + static_cast<std::size_t>(n - 1) * Stride(); }
    std::size_t PackedSize(int n) const;
    // Where entry n's packed form starts in the entry area.
    std::size_t PackedOffset(int n) const;
    // The first entry a store from the file image packs; `lent` gets the
    // bytes of those before it.
    int FirstPackedOverStored(std::size_t& lent) const;
    // Entry n (and maybe those after it) no longer packs as its file holds it.
    void ChangedFrom(int n) {
        changedFrom_ = std::min(changedFrom_, std::max(n, 1));
        changedThrough_ = ToTheEnd;
    }
    // Entry n's bytes changed where they stand; on a compressed leaf its
    // packing may move the entries after it.
    void ChangedInPlace(int n);
    std::uint8_t* PackEntry(int n, std::uint8_t* out) const;
    // A new entry n, current, its key, value and count in place; not yet
    // packed or counted in the used bytes.
    void PutNewEntry(int n, const std::uint8_t* key, std::uint32_t value, std::uint32_t subtreeCount);
    // Every entry's packed counts and the used bytes, from scratch.
    void Recompute();
    // Adds (sign 1) or takes away (-1) the packed sizes of entries first..last.
    void Count(int first, int last, int sign);
    // Redoes the packed counts of entries first..last (clipped to the page).
    void Refresh(int first, int last);
    void PackCounts(int n);
    void UpdateUsed();
    bool UnpackEntries(const std::uint8_t* area, int count, std::uint16_t storedUsed);
    bool UnpackCompressed(const std::uint8_t* area, std::uint16_t storedUsed);

    TPageFormat format_;
    std::uint32_t position_ = 0;
    std::uint32_t parent_ = 0;
    std::uint16_t used_ = 0;
    // Sum of the packed sizes of a compressed leaf; used_ is it capped.
    std::size_t packedTotal_ = 0;
    int count_ = 0;
    int current_ = 0;
    int scan_ = 0;
    // The first entry whose packed form may differ from the file's image,
    // and the last (ToTheEnd: any after the first, moved or not).
    static constexpr int ToTheEnd = 1 << 30;
    int changedFrom_ = 1;
    int changedThrough_ = ToTheEnd;
    std::vector<std::uint8_t> entries_;
    std::uint32_t previous_ = 0;
    std::uint32_t next_ = 0;
    std::uint8_t kind_ = idx::KindRoot;
    bool free_ = false;
    // TotalKeyCount of a branch page, kept while known.
    mutable std::uint32_t total_ = 0;
    mutable bool totalKnown_ = false;
};

}  // namespace orrisel::engine
