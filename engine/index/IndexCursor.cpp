#include "engine/index/IndexCursor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/index/IndexAccess.h"

namespace orrisel::engine {

namespace {

// A filter's bits over `into`, in place; records past the filter's bitmap
// are not in it.
void AndFilterBits(const std::vector<std::uint8_t>& bits, std::vector<std::uint8_t>& into) {
    const std::size_t common = std::min(bits.size(), into.size());
    BitmapAnd(bits.data(), into.data(), common);
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(common), into.end(), std::uint8_t{0});
}

// The visible record before `n`; none when `n` is at or below `lowest`, the
// lowest record that may be visible: every First steps back from the first
// visible record to stand before it, and that step reads no bitmap.
bool PriorVisible(const std::vector<std::uint8_t>& visible, std::uint32_t lowest, std::uint32_t& n) {
    return n > lowest && BitmapFindPrior(visible.data(), visible.size(), n);
}

}  // namespace

TIndexCursor::TIndexCursor(TIndexAccess& file, TIndexTree& tree) : file_(file), tree_(tree) {
    rangeEndKey_.fill(0xFF);
}

std::uint32_t TIndexCursor::PhysicalCount() const {
    return file_.Table().PhysicalRecordCount();
}

std::int32_t TIndexCursor::HeaderCount() const {
    return static_cast<std::int32_t>(file_.HeaderRecordCount());
}

std::size_t TIndexCursor::BitmapBytes() const {
    return PhysicalCount() / 8 + 1;
}

std::uint32_t TIndexCursor::Limit() {
    return tree_.WalkLimit();
}

bool TIndexCursor::CurrentValid() const {
    return at_.page && at_.entry >= 1 && at_.entry <= at_.page->EntryCount();
}

void TIndexCursor::Reset() {
    unplaced_ = false;
    at_.page.reset();
    at_ = TLeafPosition{};
    keyPosition_ = 0;
    physical_ = 0;
    bof_ = eof_ = false;
    rangeActive_ = false;
    rangeStartKey_.fill(0);
    rangeEndKey_.fill(0xFF);
    rangeStart_ = 1;
    rangeEnd_ = 0;
    shown_ = nullptr;
    filters_.clear();
    visible_.clear();
    rangeBitmap_.clear();
    recordBitmap_.clear();
    visibleCount_ = 0;
    ForgetCount();
    combined_ = false;
    ForgetRecordCount();
    visibleFrom_ = 1;
    visibleTo_ = kVisibleToUnknown;
    building_ = computingBounds_ = false;
    kept_ = false;
    parked_.reset();
}

void TIndexCursor::NoPosition() {
    unplaced_ = false;
    at_.page.reset();
    at_ = TLeafPosition{};
    keyPosition_ = 0;
    bof_ = eof_ = true;
    physical_ = 0;
    kept_ = false;
}

void TIndexCursor::ForgetPage() {
    at_.page.release();
    at_ = TLeafPosition{};
    // A kept place goes back by its key.
    if (!parked_) return;
    parked_->at.page.release();
    parked_->at = TLeafPosition{};
}

void TIndexCursor::KeepPlace() {
    // A lost position keeps the key it had: a search that finds the change
    // while it goes back must not forget it.
    if (!CurrentValid() || bof_ || eof_) return;
    const TPageFormat& format = at_.page->Format();
    std::memcpy(keptKey_.data(), at_.page->Key(at_.entry), format.keySize);
    keptSlot_ = format.slot;
    kept_ = true;
}

const std::uint8_t* TIndexCursor::LostPlace(std::uint8_t slot) const {
    const bool lost = kept_ && slot == keptSlot_ && !CurrentValid() && !bof_ && !eof_ && !file_.BitmapMode();
    return lost ? keptKey_.data() : nullptr;
}

void TIndexCursor::SavePlace(TPlace& place) const {
    place.unplaced = unplaced_;
    place.bof = bof_;
    place.eof = eof_;
    place.physical = physical_;
    place.keyPosition = keyPosition_;
    place.keyed = false;
    if (file_.BitmapMode() || bof_ || eof_) return;
    if (CurrentValid()) {
        const TPageFormat& format = at_.page->Format();
        std::memcpy(place.key.data(), at_.page->Key(at_.entry), format.keySize);
        place.slot = format.slot;
        place.keyed = true;
    } else if (kept_) {
        place.key = keptKey_;
        place.slot = keptSlot_;
        place.keyed = true;
    }
}

void TIndexCursor::ReturnTo(const TPlace& place) {
    NoPosition();
    if (place.bof && place.eof) return;
    TakeEnds(place);
    if (!place.keyed) return;
    keptKey_ = place.key;
    keptSlot_ = place.slot;
    kept_ = true;
}

void TIndexCursor::TakeEnds(const TPlace& place) {
    unplaced_ = place.unplaced;
    bof_ = place.bof;
    eof_ = place.eof;
    physical_ = place.physical;
    keyPosition_ = place.keyPosition;
}

void TIndexCursor::RepinPage() {
    if (at_.page) at_.page->Pin();
    if (parked_ && parked_->at.page) parked_->at.page->Pin();
}

void TIndexCursor::LeaveIndex(std::uint8_t slot) {
    const bool placed = unplaced_ || kept_ || !(bof_ && eof_);
    // A write's key changes switch through every index of a row; after the
    // first switch the cursor stands nowhere, and there is nothing to clear.
    const bool cleared =
        !at_.page && at_.entry == 0 && at_.keyPosition == 0 && !at_.found && keyPosition_ == 0 && physical_ == 0;
    if (!placed && cleared) return;
    if (placed) {
        TParked& parked = parked_.emplace();
        parked.slot = slot;
        SavePlace(parked.place);
        if (CurrentValid()) std::memcpy(parked.key.data(), at_.page->Key(at_.entry), at_.page->Format().keySize);
        parked.at = CurrentValid() ? std::move(at_) : TLeafPosition{};
    }
    NoPosition();
}

void TIndexCursor::EnterIndex(std::uint8_t slot) {
    // Placed since the switch: the place kept is no longer the cursor's.
    if (!parked_ || parked_->slot != slot || !(bof_ && eof_) || unplaced_ || kept_) return;
    TParked& parked = *parked_;
    const TLeafPosition& at = parked.at;
    // Writes done meanwhile may have moved the entry: then it is found again by its key.
    const bool holds = at.page && at.page->Format().slot == slot && at.entry >= 1 &&
                       at.entry <= at.page->EntryCount() &&
                       std::memcmp(at.page->Key(at.entry), parked.key.data(), at.page->Format().keySize) == 0;
    if (holds) {
        TakeEnds(parked.place);
        at_ = std::move(parked.at);
    } else {
        ReturnTo(parked.place);
    }
    parked_.reset();
}

void TIndexCursor::Start() {
    keyPosition_ = 1;
    bof_ = eof_ = false;
    ResetRange();
    if (Filtering()) BuildAllFilterBitmaps();
    if (Filtering() || GetRecordCount() == 0) return First();
    // Where First would stand: the key position and ends are known, the leaf waits.
    at_.page.reset();
    at_ = TLeafPosition{};
    unplaced_ = true;
    kept_ = false;
}

void TIndexCursor::Place() {
    if (!unplaced_) return;
    unplaced_ = false;
    // As Start would have stood: the first entry (the first visible one under
    // a filter), whatever range came since.
    tree_.Restartable([&] {
        TLeafPosition at = tree_.DescendFirst();
        if (!at.page || (Filtering() && !WalkToVisible(at, true))) return NoPosition();
        Stand(std::move(at));
    });
}

void TIndexCursor::Stand(TLeafPosition at) {
    unplaced_ = false;
    at_ = std::move(at);
    keyPosition_ = static_cast<std::int32_t>(at_.keyPosition);
    bof_ = eof_ = false;
    kept_ = false;
}

bool TIndexCursor::IsVisible(std::uint32_t recordNumber) const {
    const std::vector<std::uint8_t>& visible = Visible();
    return recordNumber >= 1 && recordNumber <= PhysicalCount() && (recordNumber - 1) / 8 < visible.size() &&
           BitmapTestBit(recordNumber, visible.data());
}

bool TIndexCursor::AboveRangeEnd(const std::uint8_t* key) const {
    return file_.CompareKeys(key, rangeEndKey_.data(), file_.CurrentKeySize(), file_.CurrentLayout().descending) > 0;
}

bool TIndexCursor::BelowRangeStart(const std::uint8_t* key) const {
    return file_.CompareKeys(key, rangeStartKey_.data(), file_.CurrentKeySize(), file_.CurrentLayout().descending) < 0;
}

bool TIndexCursor::WalkToVisible(TLeafPosition& at, bool forward) {
    TIndexTree& tree = tree_;
    const std::uint32_t limit = Limit();
    for (std::uint32_t steps = 0; !IsVisible(at.page->Value(at.entry)); ++steps) {
        if (steps >= limit) file_.PageCorrupt();
        if (!(forward ? tree.Next(at) : tree.Prior(at))) return false;
    }
    return true;
}

// ---- First and Last

void TIndexCursor::First() {
    tree_.Restartable([&] { FirstOnce(); });
}

void TIndexCursor::Last() {
    tree_.Restartable([&] { LastOnce(); });
}

void TIndexCursor::FirstOnce() {
    EndOnce(false);
}

void TIndexCursor::LastOnce() {
    EndOnce(true);
}

void TIndexCursor::EndOnce(bool last) {
    unplaced_ = false;
    if (GetRecordCount() == 0) return NoPosition();
    TIndexTree& tree = tree_;
    if (file_.BitmapMode()) {
        std::uint32_t n = last ? VisiblePriorStart(PhysicalCount() + 1) : visibleFrom_ - 1;
        const bool any = last ? PriorVisible(Visible(), visibleFrom_, n)
                              : BitmapFindNext(Visible().data(), Visible().size(), VisibleHighest(PhysicalCount()), n);
        if (!any) return NoPosition();
        physical_ = n;
        keyPosition_ = last ? GetRecordCount() : 1;
        bof_ = eof_ = false;
        return;
    }
    TLeafPosition at;
    if (Filtering()) {
        at = last ? tree.DescendLast() : tree.DescendFirst();
        if (!at.page || !WalkToVisible(at, !last)) return NoPosition();
    } else if (rangeActive_) {
        // The range end from below, or the range start from above.
        at = last ? tree.Descend(TPageSearch::UpperBound, rangeEndKey_.data(), file_.CurrentKeySize())
                  : tree.Descend(TPageSearch::LowerBound, rangeStartKey_.data(), file_.CurrentKeySize());
        if (!at.page) return NoPosition();
        const bool outside = last ? AboveRangeEnd(at.page->Key(at.entry)) : BelowRangeStart(at.page->Key(at.entry));
        if (outside && !tree.Step(at, !last)) return NoPosition();
        const bool beyond = last ? BelowRangeStart(at.page->Key(at.entry)) : AboveRangeEnd(at.page->Key(at.entry));
        if (beyond) return NoPosition();
    } else {
        at = last ? tree.DescendLast() : tree.DescendFirst();
        if (!at.page) return NoPosition();
    }
    Stand(std::move(at));
}

// ---- Skip

void TIndexCursor::Skip(std::int32_t count) {
    if (count == 0) return;
    Place();
    // Bitmap steps fetch no page: nothing to start over.
    if (file_.BitmapMode()) return SkipBitmap(count);
    if (StepWithinLeaf(count)) return;
    // A start over drops the current page: the walk resumes from this key.
    std::array<std::uint8_t, idx::MaxKeySize> from;
    std::size_t fromLength = 0;
    if (CurrentValid()) {
        fromLength = file_.CurrentKeySize();
        std::memcpy(from.data(), at_.page->Key(at_.entry), fromLength);
    }
    tree_.Restartable([&] {
        if (fromLength != 0 && !CurrentValid() && !file_.BitmapMode()) {
            TLeafPosition at = tree_.Descend(TPageSearch::Locate, from.data(), fromLength);
            if (!at.found) return SkipFromGone(from.data(), fromLength, count);
            Stand(std::move(at));
        }
        SkipOnce(count);
    });
}

// Another handle deleted the key: the walk goes on where it stood, as if
// the key were still there, between its neighbours.
void TIndexCursor::SkipFromGone(const std::uint8_t* key, std::size_t length, std::int32_t count) {
    const bool forward = count > 0;
    if (StandBeside(key, length, forward)) return SkipOnce(count);
    // Nothing before it (forward) or after it (backward): its neighbour is the end.
    forward ? FirstOnce() : LastOnce();
    const std::int32_t rest = forward ? count - 1 : count + 1;
    if (rest != 0 && !bof_ && !eof_) SkipOnce(rest);
}

bool TIndexCursor::StandBeside(const std::uint8_t* key, std::size_t length, bool forward) {
    TIndexTree& tree = tree_;
    TLeafPosition at = tree.Descend(TPageSearch::LowerBound, key, length);
    if (!at.page) return false;
    // The first entry above the key, or the last entry when none lies above it.
    const bool below = file_.CompareKeys(at.page->Key(at.entry), key, length, file_.CurrentLayout().descending) < 0;
    const bool beside = forward ? below || tree.Prior(at) : !below || tree.Next(at);
    if (!beside) return false;
    Stand(std::move(at));
    return true;
}

// The usual single step of a scan in key order: while it stays on the
// current leaf it fetches no page, so nothing can ask it to start over.
// False (nothing changed) when the step leaves the leaf or is not a single
// key step.
bool TIndexCursor::StepWithinLeaf(std::int32_t count) {
    if ((count != 1 && count != -1) || !CurrentValid()) return false;
    const TPage& page = *at_.page;
    const bool filtering = Filtering();
    int entry = at_.entry;
    do {
        entry += count;
        if (entry < 1 || entry > page.EntryCount()) return false;
    } while (filtering && !IsVisible(page.Value(entry)));
    if (!filtering && rangeActive_) {
        const std::uint8_t* key = page.Key(entry);
        if (count > 0 ? AboveRangeEnd(key) : BelowRangeStart(key)) return false;
    }
    at_.keyPosition += static_cast<std::uint32_t>(entry - at_.entry);
    at_.entry = entry;
    keyPosition_ = static_cast<std::int32_t>(at_.keyPosition);
    bof_ = eof_ = false;
    return true;
}

void TIndexCursor::SkipOnce(std::int32_t count) {
    if (file_.BitmapMode()) return SkipBitmap(count);
    if (!CurrentValid()) return NoPosition();
    if (Filtering()) SkipFiltered(count);
    else SkipEntries(count);
}

void TIndexCursor::SkipEntries(std::int32_t count) {
    TIndexTree& tree = tree_;
    const bool forward = count > 0;
    // The limit is at least one step: a single step (the usual skip) needs none.
    std::int64_t limit = -1;
    for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(count)); ++i) {
        if (i > 0 && limit < 0) limit = Limit();
        if (i > 0 && i > limit) file_.PageCorrupt();
        if (!(forward ? tree.Next(at_) : tree.Prior(at_))) {
            (forward ? eof_ : bof_) = true;
            return;
        }
        keyPosition_ = static_cast<std::int32_t>(at_.keyPosition);
        bof_ = eof_ = false;
        if (!rangeActive_) continue;
        const std::uint8_t* key = at_.page->Key(at_.entry);
        if (forward && AboveRangeEnd(key)) return void(eof_ = true);
        if (!forward && BelowRangeStart(key)) return void(bof_ = true);
    }
}

void TIndexCursor::SkipFiltered(std::int32_t count) {
    TIndexTree& tree = tree_;
    const bool forward = count > 0;
    std::int64_t remaining = std::abs(static_cast<std::int64_t>(count));
    const std::uint32_t limit = Limit();
    for (std::uint32_t steps = 0; remaining > 0; ++steps) {
        if (steps >= limit) file_.PageCorrupt();
        if (!(forward ? tree.Next(at_) : tree.Prior(at_))) {
            // Off an end: back onto the nearest visible record, the flag kept.
            if (!WalkToVisible(at_, !forward)) return NoPosition();
            keyPosition_ = static_cast<std::int32_t>(at_.keyPosition);
            bof_ = !forward;
            eof_ = forward;
            return;
        }
        if (IsVisible(at_.page->Value(at_.entry))) --remaining;
    }
    keyPosition_ = static_cast<std::int32_t>(at_.keyPosition);
    bof_ = eof_ = false;
}

void TIndexCursor::SkipBitmap(std::int32_t count) {
    const bool forward = count > 0;
    const std::uint32_t highest = VisibleHighest(PhysicalCount());
    for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(count)); ++i) {
        std::uint32_t n = forward ? physical_ : VisiblePriorStart(physical_);
        const bool moved = forward ? BitmapFindNext(Visible().data(), Visible().size(), highest, n)
                                   : PriorVisible(Visible(), visibleFrom_, n);
        if (!moved) {
            (forward ? eof_ : bof_) = true;
            return;
        }
        physical_ = n;
        keyPosition_ += forward ? 1 : -1;
        bof_ = eof_ = false;
    }
}

// ---- record numbers

void TIndexCursor::SetRecNo(std::int32_t n) {
    if (file_.BitmapMode()) {
        physical_ = static_cast<std::uint32_t>(std::max(n, 0));
        return SnapToVisibleRecord();
    }
    tree_.Restartable([&] {
        FirstOnce();
        if (!CurrentValid()) return;
        if (n < GetRecNo()) return void(bof_ = true);
        LastOnce();
        if (!CurrentValid()) return;
        if (n > GetRecNo()) return void(eof_ = true);
        const std::int32_t base = rangeActive_ ? rangeStart_ : 1;
        TLeafPosition at = tree_.DescendToKeyPosition(static_cast<std::uint32_t>(base + n - 1));
        if (!at.page) return NoPosition();
        if (Filtering() && !WalkToVisible(at, true)) {
            LastOnce();
            eof_ = true;
            return;
        }
        Stand(std::move(at));
    });
}

std::int32_t TIndexCursor::GetRecNo() {
    if (file_.BitmapMode()) return keyPosition_;
    // A filter since the open may hide the first entry.
    if (Filtering()) Place();
    if (keyPosition_ < 1) return 0;
    return keyPosition_ - (rangeActive_ ? rangeStart_ : 1) + 1;
}

std::int32_t TIndexCursor::GetRecordCount() {
    if (Filtering()) return visibleCount_;
    if (file_.CurrentIndexSlot() != idx::NoIndex && rangeActive_)
        return (rangeStart_ >= 1 && rangeEnd_ >= rangeStart_) ? rangeEnd_ - rangeStart_ + 1 : 0;
    return HeaderCount();
}

const std::uint8_t* TIndexCursor::GetCurrentKey() {
    Place();
    return CurrentValid() ? at_.page->Key(at_.entry) : nullptr;
}

std::uint32_t TIndexCursor::GetCurrentRecordNumber() {
    Place();
    if (file_.BitmapMode()) return physical_;
    return CurrentValid() ? at_.page->Value(at_.entry) : 0;
}

void TIndexCursor::SnapToVisibleRecord() {
    std::uint32_t n = std::max(physical_ > 0 ? physical_ - 1 : 0, visibleFrom_ - 1);
    if (BitmapFindNext(Visible().data(), Visible().size(), VisibleHighest(PhysicalCount()), n)) {
        physical_ = n;
    } else {
        n = VisiblePriorStart(physical_);
        if (!PriorVisible(Visible(), visibleFrom_, n)) return NoPosition();
        physical_ = n;
    }
    keyPosition_ = static_cast<std::int32_t>(VisibleUpTo(physical_));
    bof_ = eof_ = false;
}

void TIndexCursor::GotoPhysicalRecord(std::uint32_t recordNumber) {
    physical_ = recordNumber;
    SnapToVisibleRecord();
}

std::int32_t TIndexCursor::GetReadAheadCount(std::int32_t maximum, bool forward) {
    if (file_.BitmapMode()) return BitmapReadAhead(maximum, forward);
    Place();
    if (!CurrentValid()) return 1;
    std::int32_t count = 1;
    TPage& page = *at_.page;
    for (int e = at_.entry; count < maximum; ++count) {
        const int next = forward ? e + 1 : e - 1;
        if (next < 1 || next > page.EntryCount()) break;
        if (page.Value(next) != (forward ? page.Value(e) + 1 : page.Value(e) - 1)) break;
        e = next;
    }
    return count;
}

// Up to the farthest visible record within reach, hidden ones between
// included: one read then serves a sparse filter's next records.
std::int32_t TIndexCursor::BitmapReadAhead(std::int32_t maximum, bool forward) const {
    const std::uint32_t physicalCount = PhysicalCount();
    if (physical_ == 0 || maximum <= 1 || physical_ > physicalCount + std::uint64_t{1}) return 1;
    const auto reach = static_cast<std::uint32_t>(maximum) - 1;
    if (forward) {
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{physical_} + reach, physicalCount);
        // the last visible one below it
        auto farthest = VisiblePriorStart(static_cast<std::uint32_t>(end + 1));
        if (end <= physical_ || !PriorVisible(Visible(), visibleFrom_, farthest) || farthest <= physical_)
            return 1;
        return static_cast<std::int32_t>(farthest - physical_) + 1;
    }
    std::uint32_t farthest = physical_ > reach ? physical_ - reach - 1 : 0;  // the first visible one above it
    if (!BitmapFindNext(Visible().data(), Visible().size(), VisibleHighest(physicalCount), farthest) ||
        farthest >= physical_)
        return 1;
    return static_cast<std::int32_t>(physical_ - farthest) + 1;
}

// ---- searches

bool TIndexCursor::FindKey(const std::uint8_t* key, std::size_t length, bool nearest, bool reposition,
                           const TKeyLanding* landing) {
    if (file_.BitmapMode()) return false;
    const bool wasBof = bof_, wasEof = eof_;
    bool positioned = false;
    // A start over searches afresh.
    if (length != file_.CurrentKeySize()) landing = nullptr;
    const bool found = tree_.Restartable([&] {
        positioned = false;
        const bool hit = FindKeyOnce(key, length, nearest, std::exchange(landing, nullptr));
        positioned = hit || nearest;
        return hit;
    });
    if (!reposition || !positioned || !CurrentValid()) return found;
    if (wasBof) {
        Skip(-1);
        if (!bof_) Skip(1);
    } else {
        bof_ = false;
    }
    if (wasEof) {
        Skip(1);
        if (!eof_) Skip(-1);
    } else {
        eof_ = false;
    }
    return found;
}

bool TIndexCursor::FindKeyOnce(const std::uint8_t* key, std::size_t length, bool nearest, const TKeyLanding* landing) {
    if (GetRecordCount() == 0) {
        NoPosition();
        return false;
    }
    TIndexTree& tree = tree_;
    const bool descending = file_.CurrentLayout().descending;
    const bool filtering = Filtering();
    if (!filtering && rangeActive_) {
        if (file_.CompareKeys(key, rangeStartKey_.data(), length, descending) < 0) return FirstOnce(), false;
        if (file_.CompareKeys(key, rangeEndKey_.data(), length, descending) > 0) return LastOnce(), false;
    }
    TLeafPosition at;
    if (landing != nullptr) at = tree.AtLanding(*landing, key);
    if (!at.page) at = tree.Descend(TPageSearch::Cursor, key, length, nearest);
    if (!at.page) {
        NoPosition();
        return false;
    }
    const bool found = at.found && (!filtering || IsVisible(at.page->Value(at.entry)));
    if (!found && !nearest) return false;
    bool offEnd = false;
    if (nearest && file_.CompareKeys(at.page->Key(at.entry), key, length, descending) < 0) offEnd = !tree.Next(at);
    if (filtering && !WalkToVisible(at, true)) {
        LastOnce();
        eof_ = true;
        return found;
    }
    if (!filtering && rangeActive_ && AboveRangeEnd(at.page->Key(at.entry))) {
        LastOnce();
        return false;
    }
    Stand(std::move(at));
    eof_ = offEnd;
    return found;
}

bool TIndexCursor::FindKeyPrefix(const std::uint8_t* key, std::uint16_t length) {
    if (file_.BitmapMode()) return false;
    const std::size_t n = std::min<std::size_t>(length, file_.CurrentKeySize());
    const bool descending = file_.CurrentLayout().descending;
    return tree_.Restartable([&] {
        TIndexTree& tree = tree_;
        TLeafPosition at = tree.Descend(TPageSearch::LowerBound, key, n);
        if (!at.page) return false;
        if (file_.CompareKeys(at.page->Key(at.entry), key, n, descending) < 0 && !tree.Next(at)) return false;
        if (file_.CompareKeys(at.page->Key(at.entry), key, n, descending) != 0) return false;
        Stand(std::move(at));
        return true;
    });
}

// ---- ranges

void TIndexCursor::SetRangeStart(const std::uint8_t* key) {
    if (file_.BitmapMode()) return;
    rangeStartKey_.fill(0);
    std::memcpy(rangeStartKey_.data(), key, file_.CurrentKeySize());
}

void TIndexCursor::SetRangeEnd(const std::uint8_t* key) {
    if (file_.BitmapMode()) return;
    rangeEndKey_.fill(0);
    std::memcpy(rangeEndKey_.data(), key, file_.CurrentKeySize());
}

void TIndexCursor::ActivateRange() {
    if (file_.BitmapMode()) return;
    rangeActive_ = true;
    ComputeRangeBounds();
}

void TIndexCursor::ResetRange() {
    if (!file_.BitmapMode() || rangeActive_) {
        rangeActive_ = false;
        rangeStartKey_.fill(0);
        rangeEndKey_.fill(0xFF);
    }
    ComputeRangeBounds();
}

void TIndexCursor::ComputeRangeBounds() {
    if (computingBounds_) return;
    if (!rangeActive_ || file_.BitmapMode()) {
        rangeStart_ = 1;
        rangeEnd_ = HeaderCount();
        return;
    }
    const std::size_t k = file_.CurrentKeySize();
    if (file_.CompareKeys(rangeStartKey_.data(), rangeEndKey_.data(), k, file_.CurrentLayout().descending) > 0) {
        rangeStart_ = rangeEnd_ = 0;
        return;
    }
    computingBounds_ = true;
    try {
        tree_.Restartable([&] {
            rangeStart_ = static_cast<std::int32_t>(tree_.LowerBoundPosition(rangeStartKey_.data(), k));
            rangeEnd_ = static_cast<std::int32_t>(tree_.UpperBoundPosition(rangeEndKey_.data(), k));
        });
    } catch (...) {
        computingBounds_ = false;
        throw;
    }
    computingBounds_ = false;
}

// ---- bitmaps

void TIndexCursor::AddFilter(std::unique_ptr<TIndexFilter> filter) {
    filters_.push_back(std::move(filter));
    combined_ = false;
}

void TIndexCursor::RemoveFilter(const TIndexFilter* filter) {
    for (const auto& f : filters_)
        if (f.get() == filter) SeparateFrom(*f);
    std::erase_if(filters_, [&](const auto& f) { return f.get() == filter; });
    combined_ = false;
}

void TIndexCursor::ClearFilters() {
    for (const auto& f : filters_) SeparateFrom(*f);
    filters_.clear();
    combined_ = false;
}

void TIndexCursor::FilteringChanged() {
    combined_ = false;
    if (Filtering()) return;
    shown_ = nullptr;
    for (auto* bitmap : {&visible_, &rangeBitmap_, &recordBitmap_}) std::vector<std::uint8_t>().swap(*bitmap);
    visibleCount_ = 0;
    ForgetCount();
    ForgetRecordCount();
    visibleFrom_ = 1;
    visibleTo_ = kVisibleToUnknown;
}

bool TIndexCursor::RangeBitsUsed() const {
    return rangeActive_ && !file_.BitmapMode() && !rangeBitmap_.empty();
}

const std::vector<std::uint8_t>& TIndexCursor::Candidates(std::vector<std::uint8_t>& narrowed) const {
    if (!RangeBitsUsed()) return recordBitmap_;
    narrowed = recordBitmap_;
    BitmapAnd(rangeBitmap_.data(), narrowed.data(), narrowed.size());
    return narrowed;
}

void TIndexCursor::BuildFilterBitmap(TIndexFilter& filter, bool restricted) {
    if (!Filtering()) return;
    if (Visible().empty() || Visible().size() != BitmapBytes()) {
        BuildAllFilterBitmaps();
        return;
    }
    // The visible bits stay as they were until the combination.
    SeparateFrom(filter);
    building_ = true;
    combined_ = false;
    try {
        tree_.Restartable([&] {
            std::vector<std::uint8_t> narrowed;
            const std::vector<std::uint8_t>* candidates = &Candidates(narrowed);
            for (auto& earlier : filters_) {
                if (!restricted || earlier.get() == &filter) break;
                if (!earlier->Active()) continue;
                if (candidates != &narrowed) {
                    narrowed = *candidates;
                    candidates = &narrowed;
                }
                AndFilterBits(earlier->Bitmap(), narrowed);
            }
            filter.BuildBitmap(*candidates, PhysicalCount());
        });
    } catch (...) {
        building_ = false;
        throw;
    }
    building_ = false;
    CombineFilterBitmaps();
}

bool TIndexCursor::Filtering() const {
    if (file_.BitmapMode()) return true;
    return std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->Active(); });
}

// Kept bitmaps grow with zeros. Sized afresh, each is written whole before
// it is read (the record bitmap by its build, the visible one by the
// combination), so each is sized by that write, not filled with zeros first;
// the range's is marked afresh only where a range takes part.
void TIndexCursor::SizeBitmaps(bool keep) {
    const std::size_t bytes = BitmapBytes();
    if (!keep || Visible().size() != bytes) {
        ForgetCount();
        combined_ = false;
    }
    if (!keep) {
        // The record bitmap is built again: the visible bits stay as they
        // were until the combination, as bits of their own (none when the
        // size changed).
        if (shown_ != nullptr && shown_->size() != bytes) shown_ = nullptr;  // visible_ is empty
        SeparateVisible();
        if (visible_.size() != bytes) visible_.clear();
        if (recordBitmap_.size() != bytes) recordBitmap_.clear();
        rangeBitmap_.clear();
        ForgetRecordCount();
        return;
    }
    // Both grow with zeros: the record bitmap's growth is the visible one's.
    // A filter's bits are not grown here: shown from them, the visible bits
    // are separated first.
    if (shown_ != &recordBitmap_) {
        SeparateVisible();
        visible_.resize(bytes, 0);
    }
    if (recordBitmap_.size() != bytes) ForgetRecordCount();
    recordBitmap_.resize(bytes, 0);
    if (!rangeBitmap_.empty()) rangeBitmap_.resize(bytes, 0);
}

void TIndexCursor::SeparateVisible() {
    if (shown_ == nullptr) return;
    visible_ = *shown_;
    shown_ = nullptr;
}

// A range's keys come a leaf at a time: the table's size is asked once a
// run, and each bit set in line.
TBitSpan TIndexCursor::MarkRun(std::vector<std::uint8_t>& bitmap, const TPage& leaf, int first, int last) const {
    const std::uint32_t physical = PhysicalCount();
    std::uint8_t* bits = bitmap.data();
    std::uint32_t lowest = physical, highest = 1;
    const int delta = first <= last ? 1 : -1;
    for (int entry = first;; entry += delta) {
        const std::uint32_t r = leaf.Value(entry);
        // A key naming a record past the table's slots is damage, not a bit to set.
        if (r < 1 || r > physical) file_.PageCorrupt();
        bits[(r - 1) / 8] |= static_cast<std::uint8_t>(1u << ((r - 1) % 8));
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        if (entry == last) break;
    }
    TBitSpan span;
    span.Take(lowest);
    span.Take(highest);
    return span;
}

void TIndexCursor::BuildAllFilterBitmaps() {
    if (building_) return;
    outdated_ = false;  // a change found while building restarts it, or outdates it again
    if (!Filtering()) return;
    building_ = true;
    try {
        tree_.Restartable([&] {
            SizeBitmaps(false);
            if (rangeActive_ && !file_.BitmapMode()) BuildRangeBitmap();
            BuildRecordBitmap();
            // Physical order alone (a source's open) evaluates nothing from them.
            const bool anyActive = std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->Active(); });
            if (!anyActive) return;
            std::vector<std::uint8_t> narrowed;
            const std::vector<std::uint8_t>& candidates = Candidates(narrowed);
            for (auto& filter : filters_)
                if (filter->Active()) filter->BuildBitmap(candidates, PhysicalCount());
        });
    } catch (...) {
        // Nothing is visible until a build completes.
        SeparateVisible();
        BitmapClearAll(visible_.data(), visible_.size());
        visibleFrom_ = 1;
        visibleTo_ = kVisibleToUnknown;
        building_ = false;
        throw;
    }
    building_ = false;
    CombineFilterBitmaps();
}

void TIndexCursor::BuildRangeBitmap() { MarkKeysBetween(rangeStartKey_.data(), rangeEndKey_.data(), rangeBitmap_); }

void TIndexCursor::MarkKeysBetween(const std::uint8_t* low, const std::uint8_t* high, std::vector<std::uint8_t>& bitmap,
                                   TBitSpan* marked) {
    TIndexTree& tree = tree_;
    const std::size_t k = file_.CurrentKeySize();
    const bool descending = file_.CurrentLayout().descending;
    ZeroBitmap(bitmap);
    const std::uint32_t total = tree.KeyCount();
    std::uint32_t inside = 0;
    // The count's descent to the low key is the walk's start.
    TLeafPosition from = tree.FirstBetween(low, high, k, inside);
    if (inside <= total - std::min(inside, total)) {
        if (!from.page) return;
        tree.VisitRunsThrough(from, high, k, [&](const TPage& leaf, int first, int last) {
            const TBitSpan run = MarkRun(bitmap, leaf, first, last);
            if (marked != nullptr) marked->Join(run);
        });
        return;
    }
    from = TLeafPosition{};
    // Inverted, the marks reach every byte.
    if (marked != nullptr) marked->Join(TBitSpan::Whole(bitmap.size()));
    // Fewer keys lie outside: mark them and invert.
    auto mark = [&](const TPage& leaf, int first, int last) { MarkRun(bitmap, leaf, first, last); };
    TLeafPosition at = tree.DescendFirst();
    if (at.page)
        tree.VisitRunsWhile(
            at, true, [&](const std::uint8_t* key) { return file_.CompareKeys(key, low, k, descending) < 0; }, mark);
    at = tree.DescendLast();
    if (at.page)
        tree.VisitRunsWhile(
            at, false, [&](const std::uint8_t* key) { return file_.CompareKeys(key, high, k, descending) > 0; }, mark);
    at = TLeafPosition{};
    BitmapNot(bitmap.data(), bitmap.data(), bitmap.size());
}

TIndexCursor::TIndexBefore TIndexCursor::SwitchForWork(std::uint8_t slot) {
    const TIndexBefore before{file_.CurrentIndexSlot(), rangeActive_};
    file_.SetCurrentIndex(slot);
    return before;
}

// The switch back finds the cursor's place again.
void TIndexCursor::SwitchBack(const TIndexBefore& before) {
    file_.SetCurrentIndex(before.slot);
    rangeActive_ = before.rangeActive;
}

void TIndexCursor::BuildRecordBitmap() {
    ForgetRecordCount();
    const std::size_t bytes = BitmapBytes();
    if (file_.GetNoPrimaryIndex() || deletedLeftToWalk_) {
        // Every slot up to the table's end; the walk passes over deleted ones.
        const std::uint32_t physical = PhysicalCount();
        FillRecordBitmap(bytes);
        const std::size_t whole = physical / 8;
        if (whole < bytes) recordBitmap_[whole] = static_cast<std::uint8_t>((1u << (physical % 8)) - 1);
        KnowRecordCount(physical);
        return;
    }
    // Every slot holds one system key, live or deleted, and the header counts
    // the live ones: as many live as slots leaves no deleted key to read.
    if (HeaderCount() >= 0 && static_cast<std::uint32_t>(HeaderCount()) == PhysicalCount()) {
        FillRecordBitmap(bytes);
        KnowRecordCount(PhysicalCount());
        return;
    }
    WithIndex(idx::SystemSlot, [&] {
        TIndexTree& tree = tree_;
        const std::uint8_t deletedLow[5] = {1, 0, 0, 0, 0}, deletedHigh[5] = {1, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::uint8_t liveLow[5] = {0, 0, 0, 0, 0}, liveHigh[5] = {0, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::int64_t deleted = tree.CountBetween(deletedLow, deletedHigh, 5);
        if (deleted == 0 && HeaderCount() >= 0) {
            // No slot is marked deleted: every bit set, as inverting no marks would.
            FillRecordBitmap(bytes);
            KnowRecordCount(PhysicalCount());
            return;
        }
        recordBitmap_.assign(bytes, 0);
        auto mark = [&](const TPage& leaf, int first, int last) { MarkRun(recordBitmap_, leaf, first, last); };
        if (deleted <= HeaderCount() - deleted) {
            tree.VisitRunsBetween(deletedLow, deletedHigh, 5, mark);
            BitmapNot(recordBitmap_.data(), recordBitmap_.data(), recordBitmap_.size());
        } else {
            tree.VisitRunsBetween(liveLow, liveHigh, 5, mark);
        }
    });
}

void TIndexCursor::FillRecordBitmap(std::size_t bytes) {
    if (spares_.ones.size() != bytes) return recordBitmap_.assign(bytes, 0xFF);
    recordBitmap_.swap(spares_.ones);
    spares_.ones = {};
}

void TIndexCursor::ZeroBitmap(std::vector<std::uint8_t>& bitmap) {
    const std::size_t bytes = BitmapBytes();
    if (spares_.zeros.size() != bytes) return bitmap.assign(bytes, 0);
    bitmap.swap(spares_.zeros);
    spares_.zeros = {};
}

TSpareBitmaps TIndexCursor::TakeSpares() {
    TSpareBitmaps spares = std::move(spares_);
    spares_ = {};
    const std::size_t bytes = BitmapBytes();
    // Every slot a record (see RecordsAllSet): every byte below the last
    // holds slots alone and is set; the last may have been cut at the end.
    // One that held every slot before a DELETE's rows were cleared from it
    // is set again where they were.
    const bool allSetBut = clearedFromAllSet_ && clearedFromAllSet_->physical == PhysicalCount();
    if ((RecordsAllSet() || allSetBut) && recordBitmap_.size() == bytes && bytes != 0) {
        if (allSetBut) {
            const TBitSpan cleared = clearedFromAllSet_->bytes;
            std::fill(recordBitmap_.begin() + static_cast<std::ptrdiff_t>(std::min(cleared.from, bytes)),
                      recordBitmap_.begin() + static_cast<std::ptrdiff_t>(std::min(cleared.to, bytes)),
                      std::uint8_t{0xFF});
        }
        recordBitmap_.back() = 0xFF;
        spares.ones = std::move(recordBitmap_);
    }
    // A filter's set bits lie within its span: cleared there, it is zeros.
    for (const auto& filter : filters_) {
        std::vector<std::uint8_t>& bits = filter->Bitmap();
        if (bits.size() != bytes) continue;
        const TBitSpan span = filter->SetBits();
        std::fill(bits.begin() + static_cast<std::ptrdiff_t>(std::min(span.from, bytes)),
                  bits.begin() + static_cast<std::ptrdiff_t>(std::min(span.to, bytes)), std::uint8_t{0});
        spares.zeros = std::move(bits);
        break;
    }
    Reset();
    return spares;
}

// The combination writes the visible bitmap whole: its sources keep their
// bits and grow with zeros, the visible one is sized by that write.
void TIndexCursor::SizeForCombination() {
    const std::size_t bytes = BitmapBytes();
    if (Visible().size() == bytes && recordBitmap_.size() == bytes) return;
    ForgetCount();
    if (visible_.size() != bytes) visible_.clear();
    if (recordBitmap_.size() != bytes) ForgetRecordCount();
    recordBitmap_.resize(bytes, 0);
    if (!rangeBitmap_.empty()) rangeBitmap_.resize(bytes, 0);
}

bool TIndexCursor::CombinedUpToDate() const {
    if (!combined_ || combinedPhysical_ != PhysicalCount() || Visible().size() != BitmapBytes() ||
        combinedRange_ != RangeBitsUsed())
        return false;
    auto next = combinedFilters_.begin();
    for (const auto& filter : filters_) {
        if (!filter->Active()) continue;
        if (next == combinedFilters_.end() || *next != filter.get()) return false;
        ++next;
    }
    return next == combinedFilters_.end();
}

// The sources are ANDed, counted and searched for the first visible record a
// piece at a time, in one pass over the bitmaps.
void TIndexCursor::CombineFilterBitmaps() {
    if (building_ || !Filtering() || CombinedUpToDate()) return;
    SizeForCombination();
    const std::uint32_t physical = PhysicalCount();
    combinedRange_ = RangeBitsUsed();
    combinedFilters_.clear();
    for (const auto& filter : filters_)
        if (filter->Active()) combinedFilters_.push_back(filter.get());
    combinedPhysical_ = physical;
    combined_ = true;
    ForgetCount();
    if (!combinedRange_ && combinedFilters_.empty() && recordCount_) {
        // Nothing narrows the records: no copy of them is made.
        visible_.clear();
        shown_ = &recordBitmap_;
        visibleCount_ = static_cast<std::int32_t>(*recordCount_);
        visibleFrom_ = 1;
        visibleTo_ = kVisibleToUnknown;
        return;
    }
    constexpr std::size_t Piece = 1024;
    const std::size_t bytes = BitmapBytes();
    // Outside where every filter's set bits lie nothing is visible: a filter
    // an index answered with a few records leaves a few bytes to combine.
    TBitSpan span = TBitSpan::Whole(bytes);
    for (const TIndexFilter* filter : combinedFilters_) {
        const TBitSpan bits = filter->SetBits();
        span.from = std::max(span.from, bits.from);
        span.to = std::min(span.to, bits.to);
    }
    if (span.Empty()) span = TBitSpan{};
    // Every slot a record, with no range, the only filter's bits ANDed with
    // them are the visible ones as they stand: they are shown from there.
    const TIndexFilter* only = combinedFilters_.size() == 1 ? combinedFilters_.front() : nullptr;
    const bool fromFilter = !combinedRange_ && only != nullptr && RecordsAllSet() && only->Bitmap().size() == bytes;
    shown_ = fromFilter ? &only->Bitmap() : nullptr;
    // Else written whole below: what the visible bits were matters no more.
    if (fromFilter) {
        visible_.clear();
    } else if (visible_.size() != bytes) {
        visible_.assign(bytes, 0);
    } else {
        std::fill(visible_.begin(), visible_.begin() + static_cast<std::ptrdiff_t>(span.from), std::uint8_t{0});
        std::fill(visible_.begin() + static_cast<std::ptrdiff_t>(span.to), visible_.end(), std::uint8_t{0});
    }
    std::uint32_t count = 0;
    visibleFrom_ = 0;
    // Every byte from the span's end on is zero (stale bits past the
    // table's end in its last byte included).
    visibleTo_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{span.to} * 8, kVisibleToUnknown));
    for (std::size_t at = span.from; at < span.to; at += Piece) {
        const std::size_t n = std::min(Piece, span.to - at);
        const std::uint8_t* piece = Visible().data() + at;
        if (!fromFilter) CombinePiece(visible_.data() + at, at, n);
        const std::uint64_t base = std::uint64_t{at} * 8;
        if (base >= physical) continue;
        const auto highest = static_cast<std::uint32_t>(physical - base);
        count += BitmapCount(piece, n, highest);
        std::uint32_t first = 0;
        if (visibleFrom_ == 0 && BitmapFindNext(piece, n, highest, first))
            visibleFrom_ = static_cast<std::uint32_t>(base + first);
    }
    if (visibleFrom_ == 0) visibleFrom_ = physical + 1;
    visibleCount_ = static_cast<std::int32_t>(count);
}

void TIndexCursor::CombinePiece(std::uint8_t* into, std::size_t at, std::size_t n) const {
    std::memcpy(into, recordBitmap_.data() + at, n);
    if (combinedRange_) BitmapAnd(rangeBitmap_.data() + at, into, n);
    for (const TIndexFilter* filter : combinedFilters_) {
        // Records past a filter's bitmap are not in it.
        const std::vector<std::uint8_t>& bits = filter->Bitmap();
        const std::size_t common = bits.size() > at ? std::min(n, bits.size() - at) : 0;
        if (common != 0) BitmapAnd(bits.data() + at, into, common);
        std::fill(into + common, into + n, std::uint8_t{0});
    }
}

void TIndexCursor::CombineRecordBit(std::uint32_t recordNumber) {
    if (building_) return;
    const std::uint32_t physical = PhysicalCount();
    // A record appended after the last combine is the only bit that changed:
    // recombining the whole table for it made writing a result quadratic.
    const bool appended = recordNumber == physical && combinedPhysical_ + 1 == physical;
    if (Visible().size() != BitmapBytes() || (combinedPhysical_ != physical && !appended))
        return CombineFilterBitmaps();
    SeparateVisible();
    if (appended) {
        BitmapClearBit(recordNumber, visible_.data());  // past the old count: never counted
        combinedPhysical_ = physical;
    }
    bool visible = BitmapTestBit(recordNumber, recordBitmap_.data());
    if (RangeBitsUsed()) visible = visible && BitmapTestBit(recordNumber, rangeBitmap_.data());
    for (const auto& filter : filters_) {
        if (!visible) break;
        if (!filter->Active()) continue;
        const auto& bits = filter->Bitmap();
        visible = (recordNumber - 1) / 8 < bits.size() && BitmapTestBit(recordNumber, bits.data());
    }
    SetVisibleBit(recordNumber, visible);
}

void TIndexCursor::SetVisibleBit(std::uint32_t recordNumber, bool visible) {
    SeparateVisible();
    if (BitmapTestBit(recordNumber, visible_.data()) == visible) return;
    if (visible) visibleFrom_ = std::min(visibleFrom_, recordNumber);
    if (visible) visibleTo_ = std::max(visibleTo_, recordNumber);
    if (visible) BitmapSetBit(recordNumber, visible_.data());
    else BitmapClearBit(recordNumber, visible_.data());
    CountVisibleChange(recordNumber, visible ? 1 : -1);
}

void TIndexCursor::CountVisibleChange(std::uint32_t recordNumber, std::int32_t change) {
    visibleCount_ += change;
    if (countedRecord_ != 0 && recordNumber <= countedRecord_) countedVisible_ += static_cast<std::uint32_t>(change);
}

std::uint32_t TIndexCursor::VisibleUpTo(std::uint32_t recordNumber) {
    const std::uint32_t physical = PhysicalCount();
    const bool kept = countedRecord_ != 0 && countedRecord_ <= physical;
    if (!kept) {
        countedVisible_ = VisibleBetween(visibleFrom_ - 1, recordNumber);
    } else if (recordNumber >= countedRecord_) {
        countedVisible_ += VisibleBetween(countedRecord_, recordNumber);
    } else {
        countedVisible_ -= VisibleBetween(recordNumber, countedRecord_);
    }
    countedRecord_ = std::min(recordNumber, physical);
    if (countedRecord_ == 0) ForgetCount();
    return countedVisible_;
}

// The visible bits of the records above `low` up to and including `high`.
std::uint32_t TIndexCursor::VisibleBetween(std::uint32_t low, std::uint32_t high) const {
    const std::uint32_t physical = PhysicalCount();
    high = std::min(high, physical);
    if (high <= low) return 0;
    const std::size_t skipped = low / 8;
    const std::vector<std::uint8_t>& visible = Visible();
    if (skipped >= visible.size()) return 0;
    const auto base = static_cast<std::uint32_t>(skipped * 8);
    const std::uint8_t* from = visible.data() + skipped;
    const std::size_t bytes = visible.size() - skipped;
    return BitmapCountUpTo(high - base, from, bytes, physical - base) -
           BitmapCountUpTo(low - base, from, bytes, physical - base);
}

void TIndexCursor::UpdateBitmapsForRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record) {
    if (!Filtering()) return;
    SeparateVisible();
    SizeBitmaps(true);
    if (recordNumber < 1 || recordNumber > PhysicalCount()) return;
    if (RangeBitsUsed()) {
        std::array<std::uint8_t, idx::MaxKeySize> key{};
        if (!BuildRecordKey(file_.CurrentLayout(), record, key.data())) file_.PageCorrupt();
        const bool inside = !BelowRangeStart(key.data()) && !AboveRangeEnd(key.data());
        if (inside) BitmapSetBit(recordNumber, rangeBitmap_.data());
        else BitmapClearBit(recordNumber, rangeBitmap_.data());
    }
    BitmapSetBit(recordNumber, recordBitmap_.data());
    ForgetRecordCount();
    for (auto& filter : filters_)
        if (filter->Active()) filter->UpdateRecord(recordNumber, record);
    CombineRecordBit(recordNumber);
}

void TIndexCursor::ClearBitmapsForRecord(std::uint32_t recordNumber) {
    ClearBitmapsForRecords(std::span<const std::uint32_t>(&recordNumber, 1));
}

void TIndexCursor::ClearBitmapsForRecords(std::span<const std::uint32_t> numbers) {
    // Whether bitmaps are kept does not change with the bits cleared: asked
    // once for a DELETE's group of rows, not once a row.
    if (numbers.empty() || !Filtering()) return;
    // Visible bits shown from the record bitmap or a filter's lose each bit
    // as that bitmap does below: they stay shown from it, not copied out.
    const bool shown = shown_ != nullptr;
    if (RecordsAllSet() && !clearedFromAllSet_) clearedFromAllSet_ = TClearedSlots{TBitSpan{}, PhysicalCount()};
    // Sizes do not change while bits are cleared: each bitmap is looked up
    // once for the group.
    const std::vector<std::uint8_t>& visible = Visible();
    std::uint8_t* range = rangeBitmap_.empty() ? nullptr : rangeBitmap_.data();
    std::uint8_t* records = recordBitmap_.data();
    for (const std::uint32_t recordNumber : numbers) {
        const std::size_t byte = (recordNumber - 1) / 8;
        if (recordNumber < 1 || byte >= visible.size()) continue;
        const auto mask = static_cast<std::uint8_t>(1u << ((recordNumber - 1) % 8));
        const bool wasVisible = (visible[byte] & mask) != 0;
        if (range != nullptr) range[byte] &= static_cast<std::uint8_t>(~mask);
        records[byte] &= static_cast<std::uint8_t>(~mask);
        if (clearedFromAllSet_) clearedFromAllSet_->bytes.Take(recordNumber);
        for (auto& filter : filters_) {
            std::vector<std::uint8_t>& bits = filter->Bitmap();
            if (byte < bits.size()) bits[byte] &= static_cast<std::uint8_t>(~mask);
        }
        // Only a record that was visible leaves the count.
        if (shown) {
            if (wasVisible) CountVisibleChange(recordNumber, -1);
        } else {
            SetVisibleBit(recordNumber, false);
        }
    }
    recordCount_.reset();
}

}  // namespace orrisel::engine
