#pragma once
// The cursor of one open table over its index file: the current index, the
// current entry and its key position, BOF and EOF, the active range, and
// the record bitmaps that filters and bitmap mode navigate by. It walks the
// file's tree and reaches the file itself through TIndexAccess.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/IndexTree.h"

namespace orrisel::engine {

class TIndexAccess;

// The bytes of a record bitmap that may hold set bits: none before `from`
// nor at or after `to`. A marking of a few records spans a few bytes, and
// the work that combines or counts bitmaps need not read the rest.
struct TBitSpan {
    std::size_t from = 0;
    std::size_t to = 0;

    bool Empty() const { return from >= to; }
    // Takes in record `recordNumber` (from 1).
    void Take(std::uint32_t recordNumber) {
        const std::size_t byte = (recordNumber - 1) / 8;
        if (Empty()) from = byte, to = byte + 1;
        else from = std::min(from, byte), to = std::max(to, byte + 1);
    }
    void Join(const TBitSpan& other) {
        if (other.Empty()) return;
        if (Empty()) *this = other;
        else from = std::min(from, other.from), to = std::max(to, other.to);
    }
    static TBitSpan Whole(std::size_t bytes) { return {0, bytes}; }
};

// Table-sized bitmaps of known bytes that a closed table leaves for its next
// open: every byte of `ones` is 0xFF, every byte of `zeros` 0. A build that
// needs such a bitmap of the same size takes one instead of filling its own;
// what the bitmap then holds is decided by that build alone.
struct TSpareBitmaps {
    std::vector<std::uint8_t> ones;
    std::vector<std::uint8_t> zeros;
    std::size_t Bytes() const { return ones.size() + zeros.size(); }
};

// A record filter as the cursor sees it; each keeps its own bitmap.
class TIndexFilter {
public:
    virtual ~TIndexFilter() = default;
    // Where the bitmap's set bits lie; the whole bitmap when not known.
    virtual TBitSpan SetBits() const { return TBitSpan::Whole(Bitmap().size()); }
    virtual bool Active() const = 0;
    // The filter's bitmap becomes those of the candidate records that pass.
    // `candidates` may be the cursor's own record bitmap: it is valid until
    // the filter first reads a record.
    virtual void BuildBitmap(const std::vector<std::uint8_t>& candidates, std::uint32_t physicalCount) = 0;
    // Evaluates one record again after it was written.
    virtual void UpdateRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record) = 0;
    virtual const std::vector<std::uint8_t>& Bitmap() const = 0;
    virtual std::vector<std::uint8_t>& Bitmap() = 0;
};

class TIndexCursor {
public:
    TIndexCursor(TIndexAccess& file, TIndexTree& tree);

    void Reset();
    void NoPosition();
    // Forgets the current page without releasing it (its pins are gone).
    void ForgetPage();
    // Before the pages are dropped (another process's change, a journal
    // written out, a failed write): the key the position stands on is
    // kept, with its index, until the cursor stands anywhere again.
    void KeepPlace();
    // The kept key while the position is lost on index `slot`; nullptr when
    // there is none to go back to. Asked on every cursor step.
    const std::uint8_t* KeptPlace(std::uint8_t slot) const { return kept_ ? LostPlace(slot) : nullptr; }
    // Where the cursor stands, taken before a write that moves it: a write
    // that fails puts it back with ReturnTo, its key kept as KeepPlace keeps
    // one (found again on next use), an end or a physical slot as it was.
    struct TPlace {
        std::array<std::uint8_t, idx::MaxKeySize + 4> key;
        std::uint8_t slot = 0;
        bool keyed = false;
        bool unplaced = false;
        bool bof = false;
        bool eof = false;
        std::uint32_t physical = 0;
        std::int32_t keyPosition = 0;
    };
    void SavePlace(TPlace& place) const;
    void ReturnTo(const TPlace& place);
    // Pins the current page again after every pin was cleared.
    void RepinPage();
    // A switch of index: the index left keeps its place, and coming back to
    // it with the cursor placed nowhere since stands there again (work done
    // on another index for a while moves no cursor). Placing the cursor and
    // leaving again replaces the place kept.
    void LeaveIndex(std::uint8_t slot);
    void EnterIndex(std::uint8_t slot);
    // The index's pages are freed or renumbered: no place to come back to.
    void ForgetParked() { parked_.reset(); }
    // On open: range cleared, bitmaps built in bitmap mode, then First. On
    // a key index the first entry is only descended to when it is first
    // used: most opens are followed by a new index, filter or range that
    // places the cursor again.
    void Start();

    void First();
    void Last();
    void Skip(std::int32_t count);
    // Skip(1) in bitmap mode (the caller knows it is) from a visible record,
    // made only where `take(n)`, asked before the cursor moves, accepts the
    // record `n` it reaches: false, the cursor as it stood, at an end, off a
    // record, or when `take` refuses. A scan's reader moves this way where
    // it already holds the record, without the frame a move may need.
    template <typename Take>
    bool StepBitmapIf(const Take& take) {
        if (unplaced_ || bof_ || eof_) return false;
        const std::vector<std::uint8_t>& visible = Visible();
        std::uint32_t n = physical_;
        if (!BitmapFindNext(visible.data(), visible.size(), VisibleHighest(PhysicalCount()), n) || !take(n))
            return false;
        physical_ = n;
        ++keyPosition_;
        return true;
    }
    void SetRecNo(std::int32_t n);
    std::int32_t GetRecNo();
    std::int32_t GetRecordCount();
    const std::uint8_t* GetCurrentKey();
    std::uint32_t GetCurrentRecordNumber();
    void GotoPhysicalRecord(std::uint32_t recordNumber);
    void SnapToVisibleRecord();
    // How many records one read from the current one should take: in key
    // order the run of consecutive record numbers, in physical order up to
    // the farthest visible record within `maximum`.
    std::int32_t GetReadAheadCount(std::int32_t maximum, bool forward);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    std::int32_t KeyPosition() const { return keyPosition_; }

    // `landing`, when given, is where the key was just inserted: the cursor
    // stands there without a search if it still holds the key.
    bool FindKey(const std::uint8_t* key, std::size_t length, bool nearest, bool reposition,
                 const TKeyLanding* landing = nullptr);
    bool FindKeyPrefix(const std::uint8_t* key, std::uint16_t length);

    void SetRangeStart(const std::uint8_t* key);
    void SetRangeEnd(const std::uint8_t* key);
    void ActivateRange();
    void ResetRange();
    void ComputeRangeBounds();
    bool RangeActive() const { return rangeActive_; }
    const std::uint8_t* RangeStartKey() const { return rangeStartKey_.data(); }
    const std::uint8_t* RangeEndKey() const { return rangeEndKey_.data(); }
    std::int32_t RangeStartPosition() const { return rangeStart_; }
    std::int32_t RangeEndPosition() const { return rangeEnd_; }

    // Filters; the cursor owns them.
    void AddFilter(std::unique_ptr<TIndexFilter> filter);
    void RemoveFilter(const TIndexFilter* filter);
    void ClearFilters();
    const std::vector<std::unique_ptr<TIndexFilter>>& Filters() const { return filters_; }
    // After the filter list changed: the bitmaps go when filtering is off.
    void FilteringChanged();
    // Evaluates one active filter from (range AND record), and for a
    // restricted one also every active filter before it; builds every
    // bitmap instead when there are none yet.
    void BuildFilterBitmap(TIndexFilter& filter, bool restricted);
    bool Filtering() const;
    void BuildAllFilterBitmaps();
    // With `on`, the records the bitmaps start from are every slot, as for
    // a table without primary index: no deleted key is read, and a walk in
    // physical order passes over the deleted slots it meets. Counts and
    // positions then take in the deleted slots not met yet, so it is for a
    // caller that walks and asks for neither (a statement's own rows).
    void SetDeletedLeftToWalk(bool on) { deletedLeftToWalk_ = on; }
    // Another process changed the table: the bitmaps are built afresh before
    // they are next walked, as the record cache is read afresh.
    void OutdateBitmaps() { outdated_ = true; }
    bool BitmapsOutdated() const { return outdated_; }
    void CombineFilterBitmaps();
    void UpdateBitmapsForRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record);
    void ClearBitmapsForRecord(std::uint32_t recordNumber);
    // ClearBitmapsForRecord of each, in their order.
    void ClearBitmapsForRecords(std::span<const std::uint32_t> numbers);
    const std::vector<std::uint8_t>& VisibleBitmap() const { return Visible(); }
    std::int32_t VisibleCount() const { return visibleCount_; }
    bool IsVisible(std::uint32_t recordNumber) const;
    // The records whose keys on the current index lie between low and high,
    // scanning whichever side is smaller; the bitmap's contents are replaced.
    // `marked`, when given, takes in where the set bits lie.
    void MarkKeysBetween(const std::uint8_t* low, const std::uint8_t* high, std::vector<std::uint8_t>& bitmap,
                         TBitSpan* marked = nullptr);
    // Runs `work` with index `slot` current, then makes the index before it
    // current again with its range and place. A template: a body that captures
    // much is called where it stands, with no copy on the heap.
    template <typename Work>
    void WithIndex(std::uint8_t slot, Work&& work) {
        const TIndexBefore before = SwitchForWork(slot);
        try {
            work();
        } catch (...) {
            SwitchBack(before);
            throw;
        }
        SwitchBack(before);
    }
    std::size_t BitmapBytes() const;
    // At a close: the bitmaps whose bytes are known, in their spare forms
    // (the record bitmap when its fill still stands, a filter's marks
    // cleared again where they lie), else the spares given and not taken;
    // then Reset.
    TSpareBitmaps TakeSpares();
    // At an open, before Start: what the builds take. Reset leaves them.
    void GiveSpares(TSpareBitmaps spares) { spares_ = std::move(spares); }

private:
    struct TIndexBefore {
        std::uint8_t slot;
        bool rangeActive;
    };
    TIndexBefore SwitchForWork(std::uint8_t slot);
    void SwitchBack(const TIndexBefore& before);

    // Descends to the first entry that Start left for later (the first
    // visible one when filtering).
    void Place();
    const std::uint8_t* LostPlace(std::uint8_t slot) const;
    // The ends, key position and physical record of a place taken before.
    void TakeEnds(const TPlace& place);
    void FirstOnce();
    void LastOnce();
    void EndOnce(bool last);
    void SkipOnce(std::int32_t count);
    // A step of `count` from a key no longer in the index.
    void SkipFromGone(const std::uint8_t* key, std::size_t length, std::int32_t count);
    // On the nearest entry before the key (forward) or after it (backward);
    // false when there is none.
    bool StandBeside(const std::uint8_t* key, std::size_t length, bool forward);
    bool StepWithinLeaf(std::int32_t count);
    std::int32_t BitmapReadAhead(std::int32_t maximum, bool forward) const;
    bool FindKeyOnce(const std::uint8_t* key, std::size_t length, bool nearest, const TKeyLanding* landing);
    void Stand(TLeafPosition at);
    bool StepVisible(TLeafPosition& at, bool forward);
    bool WalkToVisible(TLeafPosition& at, bool forward);
    void SkipBitmap(std::int32_t count);
    void SkipEntries(std::int32_t count);
    void SkipFiltered(std::int32_t count);
    bool AboveRangeEnd(const std::uint8_t* key) const;
    bool BelowRangeStart(const std::uint8_t* key) const;
    bool CurrentValid() const;
    void SizeBitmaps(bool keep);
    void SizeForCombination();
    // Whether the range's bitmap takes part in the visible records.
    bool RangeBitsUsed() const;
    // The candidates of a filter build: the record bitmap, narrowed by the
    // range's into `narrowed` only where a range takes part.
    const std::vector<std::uint8_t>& Candidates(std::vector<std::uint8_t>& narrowed) const;
    // Whether the visible bitmap already combines what CombineFilterBitmaps
    // would combine now.
    bool CombinedUpToDate() const;
    void OutdateCombined() { combined_ = false; }
    std::uint32_t Limit();
    void BuildRangeBitmap();
    void BuildRecordBitmap();
    // The bits of the records of a leaf's entries `first` to `last` set (a
    // record past the table's slots is damage); where those bits lie.
    TBitSpan MarkRun(std::vector<std::uint8_t>& bitmap, const TPage& leaf, int first, int last) const;
    // The record bitmap of `bytes` bytes, every one set; `bitmap` of
    // BitmapBytes zeros. A spare of that size is taken, not filled.
    void FillRecordBitmap(std::size_t bytes);
    void ZeroBitmap(std::vector<std::uint8_t>& bitmap);
    // One record's visible bit from its other bitmaps, as CombineFilterBitmaps
    // would give it, without combining the whole bitmaps.
    void CombineRecordBit(std::uint32_t recordNumber);
    void SetVisibleBit(std::uint32_t recordNumber, bool visible);
    // The visible count, and the count kept up to a record, after `recordNumber`'s
    // visible bit changed by `change`.
    void CountVisibleChange(std::uint32_t recordNumber, std::int32_t change);
    // The record bitmap changed otherwise than by clears of records: its count
    // is known again only from its next build.
    void ForgetRecordCount() {
        recordCount_.reset();
        clearedFromAllSet_.reset();
    }
    void KnowRecordCount(std::uint32_t count) {
        recordCount_ = count;
        clearedFromAllSet_.reset();
    }
    // The visible records up to and including `recordNumber`: the last count
    // is kept through single-record changes, so only the bits between it and
    // the record are counted.
    std::uint32_t VisibleUpTo(std::uint32_t recordNumber);
    std::uint32_t VisibleBetween(std::uint32_t low, std::uint32_t high) const;
    void ForgetCount() { countedRecord_ = 0; }
    std::uint32_t PhysicalCount() const;
    // The visible records' bits: another bitmap's own while that one alone
    // decides them (see shown_).
    const std::vector<std::uint8_t>& Visible() const { return shown_ != nullptr ? *shown_ : visible_; }
    // Before the visible bits or the bitmap they are shown from change on
    // their own: the visible records get bits of their own.
    void SeparateVisible();
    // The same before `filter`'s bits change or go.
    void SeparateFrom(const TIndexFilter& filter) {
        if (shown_ == &filter.Bitmap()) SeparateVisible();
    }
    // Every slot up to the table's end is in the record bitmap (pigeonhole:
    // as many set bits up to the end as slots), as its build by filling knows.
    bool RecordsAllSet() const { return recordCount_ && *recordCount_ == PhysicalCount(); }
    // The visible bits of `n` bytes from byte `at`: the record bitmap's,
    // ANDed with the range's and the active filters' taking part.
    void CombinePiece(std::uint8_t* into, std::size_t at, std::size_t n) const;
    static constexpr std::uint32_t kVisibleToUnknown = UINT32_MAX;
    // A forward search's highest record, cut at the last visible one.
    std::uint32_t VisibleHighest(std::uint32_t highest) const { return std::min(highest, visibleTo_); }
    // A backward search's start (it looks below `n`), lowered to just past
    // the last visible record.
    std::uint32_t VisiblePriorStart(std::uint32_t n) const {
        return n > 1 && visibleTo_ < n - 1 ? visibleTo_ + 1 : n;
    }
    std::int32_t HeaderCount() const;

    TIndexAccess& file_;
    TIndexTree& tree_;
    std::int32_t keyPosition_ = 0;
    TLeafPosition at_;
    std::uint32_t physical_ = 0;
    bool eof_ = false;
    bool bof_ = false;
    // Started on the first entry of a key index without descending to it.
    bool unplaced_ = false;
    std::int32_t rangeStart_ = 1;
    std::int32_t rangeEnd_ = 0;
    std::int32_t visibleCount_ = 0;
    // The table's size when the bitmaps were last combined whole: a record
    // appended since (or bits past the old end) needs the whole combination.
    std::uint32_t combinedPhysical_ = 0;
    // The last whole combination still stands: no source was rebuilt, added
    // or dropped since (single records keep it in step), with the range
    // taking part or not and these active filters.
    bool combined_ = false;
    bool combinedRange_ = false;
    std::vector<const TIndexFilter*> combinedFilters_;
    // The record bitmap's set bits up to the table's end, when known from
    // how it was built; a single record's change or a change of the
    // bitmap's size forgets it.
    std::optional<std::uint32_t> recordCount_;
    // A record bitmap that held every slot of a table of `physical` slots,
    // with records cleared from it since within `bytes` and changed no other
    // way (a DELETE's rows): set there again, it holds every slot.
    struct TClearedSlots {
        TBitSpan bytes;
        std::uint32_t physical = 0;
    };
    std::optional<TClearedSlots> clearedFromAllSet_;
    // No record below it is visible: searches and counts from the start
    // begin here. Lowered when a bit below it is set.
    std::uint32_t visibleFrom_ = 1;
    // No record above it is visible: searches toward the end stop here and
    // searches back start here. Raised when a bit above it is set; the
    // largest number when not known.
    std::uint32_t visibleTo_ = kVisibleToUnknown;
    std::uint32_t countedRecord_ = 0;  // 0: no count kept
    std::uint32_t countedVisible_ = 0;
    std::array<std::uint8_t, idx::MaxKeySize> rangeStartKey_{};
    std::array<std::uint8_t, idx::MaxKeySize> rangeEndKey_{};
    bool rangeActive_ = false;
    std::vector<std::unique_ptr<TIndexFilter>> filters_;
    std::vector<std::uint8_t> visible_;
    // Where the visible records are one other bitmap's bits, that bitmap,
    // with visible_ empty meanwhile: the record bitmap's, combined with no
    // filter and no range (a table opened in physical order keeps no copy of
    // it); the only active filter's, with no range over a record bitmap that
    // holds every slot (a statement's filter an index answered is not copied
    // over a table-sized bitmap of zeros). Nothing writes through it: a
    // change of either bitmap or of the visible bits separates them first.
    const std::vector<std::uint8_t>* shown_ = nullptr;
    std::vector<std::uint8_t> rangeBitmap_;
    std::vector<std::uint8_t> recordBitmap_;
    TSpareBitmaps spares_;
    bool building_ = false;
    bool computingBounds_ = false;
    bool deletedLeftToWalk_ = false;
    bool outdated_ = false;
    // KeepPlace's key; its page's own size and index, for a filter build may
    // have another index current when the change is found.
    std::array<std::uint8_t, idx::MaxKeySize + 4> keptKey_{};
    std::uint8_t keptSlot_ = 0;
    bool kept_ = false;
    // The place of the index last left; its page stays pinned while kept.
    struct TParked {
        // Provided, so that taking a place does not clear the key buffers first.
        TParked() {}
        std::uint8_t slot = 0;
        TLeafPosition at;
        TPlace place;
        // The entry's key, at an end too, to tell whether it is still there.
        std::array<std::uint8_t, idx::MaxKeySize> key;
    };
    std::optional<TParked> parked_;
};

}  // namespace orrisel::engine
