#include "engine/table/DataFileCursor.h"

#include <algorithm>
#include <cstring>

#include "engine/table/DataFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/format/StoredBytes.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

namespace {

// Another process changing the table on every single attempt is a fault,
// not a reason to spin for ever.
constexpr int kMaxAttempts = 1000;

// A restricted filter was evaluated only over what the active filters before
// it let through: one of those changed or gone, it must see every record
// again. Whether an active one comes after `changed` (anywhere for none).
bool RestrictedAfter(TIndexFile& index, const TFilter* changed) {
    const auto& filters = index.Cursor().Filters();
    auto from = filters.begin();
    if (changed != nullptr) {
        from = std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f.get() == changed; });
        if (from != filters.end()) ++from;
    }
    return std::any_of(from, filters.end(), [](const auto& f) {
        const auto* filter = dynamic_cast<const TFilter*>(f.get());
        return filter != nullptr && filter->Active() && filter->Restricted();
    });
}

}  // namespace

TIndexFile& TDataFileCursor::Index() { return table_.IndexFile(); }

// ---- the read frame

template <typename Position>
void TDataFileCursor::Positioned(const Position& position, bool readAhead, bool forward, bool stay) {
    bool again = table_.StrictChangeDetection() && table_.BeginRead();
    try {
        for (int attempt = 0;; ++attempt) {
            if (attempt >= kMaxAttempts) RaiseEngineError(status::LockFailure, table_.FileName());
            // Another process's records change what filters and ranges show.
            if (again || Index().Cursor().BitmapsOutdated()) Index().Cursor().BuildAllFilterBitmaps();
            position(again);
            again = !FetchPosition(readAhead, forward);
            if (again) continue;
            // A table without primary index keeps no deleted-record index:
            // a deleted slot met on the way leaves the bitmaps and the move
            // goes on from it.
            if (!table_.CurrentRecordDeleted() || !Index().BitmapMode()) break;
            Index().Cursor().ClearBitmapsForRecord(table_.CurrentRecordNumber());
            if (stay) break;
        }
    } catch (...) {
        table_.EndRead();
        throw;
    }
    if (!keepsFrame_ && !table_.FrameLeftStanding()) table_.EndRead();
}

bool TDataFileCursor::FetchPosition(bool readAhead, bool forward) {
    TIndexFile& index = Index();
    std::uint32_t number = index.Bof() || index.Eof() ? 0 : index.GetCurrentRecordNumber();
    if (gone_ != 0) number = gone_;
    if (!table_.MakeCurrent(number, readAhead, forward ? TDataFile::Forward : TDataFile::Backward)) return false;
    // A slot reused since the record went holds another record.
    if (gone_ != 0) table_.MarkCurrentGone();
    return true;
}

// Asked before every move: inline, with the rare way back out of line.
inline void TDataFileCursor::Regain() {
    TIndexFile& index = Index();
    if (const std::uint8_t* kept = index.Cursor().KeptPlace(index.CurrentIndexSlot())) RegainKept(kept);
}

void TDataFileCursor::RegainKept(const std::uint8_t* kept) {
    TIndexFile& index = Index();
    TKey key;
    std::memcpy(key.data(), kept, index.CurrentKeySize());
    const std::uint32_t number = table_.CurrentRecordNumber();
    try {
        Positioned([&](bool) { gone_ = index.FindKey(key.data(), true, false) ? 0 : number; }, false, true, true);
    } catch (...) {
        gone_ = 0;
        throw;
    }
    gone_ = 0;
}

bool TDataFileCursor::Restore(const std::uint8_t* bookmark, bool bof, bool eof) {
    TIndexFile& index = Index();
    if (bof) return index.First(), index.Skip(-1), true;
    if (eof) return index.Last(), index.Skip(1), true;
    if (index.BitmapMode()) return index.GotoPhysicalRecord(LoadU32(bookmark)), true;
    return index.FindKey(bookmark, true, false);
}

bool TDataFileCursor::StandsBeforeEntry() {
    return table_.CurrentRecordDeleted() && !Index().BitmapMode();
}

// ---- navigation

void TDataFileCursor::First() {
    Positioned(
        [&](bool) {
            Index().First();
            Index().Skip(-1);
        },
        false, true);
}

void TDataFileCursor::Last() {
    Positioned(
        [&](bool) {
            Index().Last();
            Index().Skip(1);
        },
        false, false);
}

void TDataFileCursor::Step(std::int32_t count, bool readAhead) {
    TIndexFile& index = Index();
    Regain();
    // The place to start over from after another process's change. Only a
    // shared table's read finds one (BeginRead answers false on any other),
    // so only there is the bookmark written: `again` never comes without it.
    TKey start;  // only its bookmark's bytes are written and read
    if (table_.Shared()) BookmarkInto(start.data(), start.size());
    const bool bof = index.Bof(), eof = index.Eof();
    const bool before = StandsBeforeEntry();
    Positioned(
        [&](bool again) {
            // Standing on the entry after a record that is gone, a step
            // forward ends on that entry.
            const bool onNext = (again && !Restore(start.data(), bof, eof)) || before;
            if (count > 0 && index.Bof()) index.First();
            else if (count < 0 && index.Eof()) index.Last();
            else if (count > 0 && onNext && !index.Eof()) index.Skip(count - 1);
            else index.Skip(count);
        },
        readAhead, count > 0);
}

TStatus TDataFileCursor::GetNextRecord(std::uint8_t* buffer) {
    if (NextWithinRun(buffer)) return status::Ok;
    Step(1, true);
    return CopyOut(buffer, status::Eof);
}

// Most steps of a scan in physical order land on a record the last run
// read. Step would find it through its read frame: no read begun (changes
// are looked for at a run's read, which this step makes none of), nothing
// to start over from, and a live slot to stand on. Taken here directly, it
// leaves the same place, current record and read state, and copies the
// same bytes.
bool TDataFileCursor::NextWithinRun(std::uint8_t* buffer) {
    TIndexFile& index = Index();
    TIndexCursor& cursor = index.Cursor();
    if (!index.BitmapMode() || table_.StrictChangeDetection() || cursor.BitmapsOutdated() ||
        cursor.KeptPlace(index.CurrentIndexSlot()) != nullptr)
        return false;
    if (!cursor.StepBitmapIf([&](std::uint32_t n) { return table_.MakeCurrentHeld(n); })) return false;
    table_.EndRead();
    if (buffer != nullptr) std::memcpy(buffer, table_.CurrentRecordBuffer(), table_.GetRecordSize());
    return true;
}

TStatus TDataFileCursor::GetPriorRecord(std::uint8_t* buffer) {
    Step(-1, true);
    return CopyOut(buffer, status::Bof);
}

TStatus TDataFileCursor::GetCurrentRecord(std::uint8_t* buffer, bool lock) {
    TIndexFile& index = Index();
    Regain();
    const std::uint32_t locked = lock && !index.Bof() && !index.Eof() ? index.GetCurrentRecordNumber() : 0;
    if (locked != 0) table_.LockRecord(locked);
    // The lock's change check may have lost the position.
    if (locked != 0) Regain();
    if (index.Bof()) return CopyOut(buffer, status::Bof);
    const std::uint32_t number = table_.CurrentRecordNumber();
    TKey start;
    BookmarkInto(start.data(), start.size());
    const bool eof = index.Eof();
    // Bitmap mode keeps its place on a slot another process emptied; an
    // index finds its entry again.
    const bool keyed = !index.BitmapMode() && (eof || index.GetCurrentKey() != nullptr);
    gone_ = StandsBeforeEntry() ? number : 0;
    try {
        Positioned(
            [&](bool again) {
                if (again && keyed && !Restore(start.data(), false, eof)) gone_ = number;
            },
            false, true, true);
    } catch (...) {
        gone_ = 0;
        throw;
    }
    gone_ = 0;
    // Another handle deleted it: nothing to lock, and the next move goes on from here.
    if (table_.CurrentRecordDeleted()) {
        if (locked != 0) table_.UnlockRecord(locked);
        Blank(buffer);
        return status::RecordNotFound;
    }
    return CopyOut(buffer, status::Eof);
}

TStatus TDataFileCursor::FetchRow(TRowMove move, std::uint8_t* buffer, std::span<std::uint8_t> bookmark,
                                  std::int32_t& recNo) {
    TStatus result = status::Ok;
    switch (move) {
        case TRowMove::Next: result = GetNextRecord(buffer); break;
        case TRowMove::Prior: result = GetPriorRecord(buffer); break;
        case TRowMove::Current: result = GetCurrentRecord(buffer, false); break;
    }
    if (result != status::Ok) return result;
    recNo = Index().GetRecNo();
    BookmarkHere(bookmark);
    return result;
}

TStatus TDataFileCursor::CopyOut(std::uint8_t* buffer, TStatus atEnd) {
    TIndexFile& index = Index();
    const std::uint8_t* record = table_.CurrentRecordBuffer();
    if (index.Bof() || index.Eof() || record == nullptr) {
        Blank(buffer);
        return atEnd;
    }
    if (buffer != nullptr) std::memcpy(buffer, record, table_.GetRecordSize());
    return status::Ok;
}

void TDataFileCursor::Blank(std::uint8_t* buffer) {
    if (buffer != nullptr) table_.Fields().InitRecord(buffer);
}

void TDataFileCursor::SetRecNo(std::int32_t n) {
    Positioned([&](bool) { Index().SetRecNo(n); }, false, true);
}

std::int32_t TDataFileCursor::GetRecNo() {
    Regain();
    return Index().GetRecNo();
}

std::int32_t TDataFileCursor::GetRecordCount() { return Index().GetRecordCount(); }

// ---- bookmarks

std::size_t TDataFileCursor::GetBookmarkSize() {
    return Index().BitmapMode() ? sizeof(std::uint32_t) : Index().CurrentKeySize();
}

std::vector<std::uint8_t> TDataFileCursor::GetBookmark() {
    Regain();
    std::vector<std::uint8_t> bookmark(GetBookmarkSize(), 0);
    BookmarkInto(bookmark.data(), bookmark.size());
    return bookmark;
}

void TDataFileCursor::GetBookmark(std::span<std::uint8_t> out) {
    Regain();
    BookmarkHere(out);
}

void TDataFileCursor::BookmarkHere(std::span<std::uint8_t> out) {
    const std::size_t size = std::min(BookmarkInto(out.data(), out.size()), out.size());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), std::uint8_t{0});
}

std::size_t TDataFileCursor::BookmarkInto(std::uint8_t* out, std::size_t room) {
    TIndexFile& index = Index();
    if (index.BitmapMode()) {
        std::uint8_t number[sizeof(std::uint32_t)];
        StoreU32(number, index.GetCurrentRecordNumber());
        std::memcpy(out, number, std::min(room, sizeof number));
        return sizeof number;
    }
    const std::size_t size = index.CurrentKeySize();
    if (const std::uint8_t* key = index.GetCurrentKey()) std::memcpy(out, key, std::min(room, size));
    else std::memset(out, 0, std::min(room, size));
    return size;
}

void TDataFileCursor::GotoBookmark(std::span<const std::uint8_t> bookmark, bool search) {
    if (bookmark.size() < GetBookmarkSize()) RaiseEngineError(status::BadHandle, table_.FileName());
    Positioned(
        [&](bool) {
            TIndexFile& index = Index();
            if (index.BitmapMode()) index.GotoPhysicalRecord(LoadU32(bookmark.data()));
            else index.FindKey(bookmark.data(), true, search);
        },
        false, true);
}

int TDataFileCursor::CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    TIndexFile& index = Index();
    const std::size_t size = GetBookmarkSize();
    if (a.size() < size || b.size() < size) RaiseEngineError(status::BadHandle, table_.FileName());
    if (index.BitmapMode()) {
        const std::uint32_t x = LoadU32(a.data()), y = LoadU32(b.data());
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = index.CompareKeys(a.data(), b.data(), size, index.CurrentLayout().descending);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- the current index

int TDataFileCursor::GetCurrentIndexNumber() { return Index().CurrentIndexSlot(); }
int TDataFileCursor::GetSecondaryIndexCount() { return Index().GetSecondaryIndexCount(); }
std::string TDataFileCursor::GetCurrentIndexName() { return Index().CurrentIndexName(); }

TIndexDescriptor TDataFileCursor::GetIndexDescriptor(int n) {
    if (n < 0 || n > GetSecondaryIndexCount())
        RaiseEngineError(status::UnknownIndex, table_.FileName(), {}, std::to_string(n));
    return Index().GetIndexDescriptor(n);
}

void TDataFileCursor::SwitchToIndexNumber(int n) {
    if (SelectIndex(n)) Reposition();
}

void TDataFileCursor::StartInPhysicalOrder(bool keepFrame) {
    keepsFrame_ = keepFrame;
    try {
        if (SelectIndex(idx::NoIndex)) First();
    } catch (...) {
        keepsFrame_ = false;
        throw;
    }
    keepsFrame_ = false;
}

bool TDataFileCursor::SelectIndex(int n) {
    TIndexFile& index = Index();
    if (n == index.CurrentIndexSlot()) return false;
    const bool known = n == idx::NoIndex || (n >= 0 && n <= index.GetSecondaryIndexCount());
    if (!known) RaiseEngineError(status::UnknownIndex, table_.FileName(), {}, std::to_string(n));
    table_.BeginRead();
    try {
        index.ResetRange();
        index.SetCurrentIndex(static_cast<std::uint8_t>(n));
        index.Cursor().FilteringChanged();
        index.Cursor().BuildAllFilterBitmaps();
    } catch (...) {
        table_.EndRead();
        throw;
    }
    return true;  // the read begun here ends with the caller's placing
}

void TDataFileCursor::SwitchToIndex(std::string_view name) {
    TIndexFile& index = Index();
    const std::string wanted(name);
    int slot = -1;
    for (int s = 0; s <= index.GetSecondaryIndexCount() && slot < 0 && !wanted.empty(); ++s) {
        if (os::AnsiCompareText(wanted, index.GetIndexDescriptor(s).name) == 0) slot = s;
    }
    if (wanted.empty()) slot = idx::PrimarySlot;
    if (slot < 0) RaiseEngineError(status::UnknownIndex, table_.FileName(), {}, wanted);
    SwitchToIndexNumber(slot);
}

// ---- keys and search

void TDataFileCursor::BuildKeyFromRecord(const std::uint8_t* record, std::uint8_t* key) {
    const TKeyLayout& layout = Index().CurrentLayout();
    std::memset(key, 0, layout.keySize);
    if (!BuildRecordKey(layout, {record, table_.Header().recordSize}, key))
        RaiseEngineError(status::CorruptRecordBuffers, table_.FileName());
}

std::size_t TDataFileCursor::FieldsLength(int fieldCount) {
    const auto& segments = Index().CurrentLayout().segments;
    std::size_t length = 0;
    for (int i = 0; i < fieldCount && i < static_cast<int>(segments.size()); ++i)
        length += segments[static_cast<std::size_t>(i)].field.width + 1u;
    return length;
}

bool TDataFileCursor::PrefixKey(bool keyGiven, const std::uint8_t* keyOrRecord, int fieldCount, int partialLength,
                                bool fillHigh, TKey& key, std::size_t& compared) {
    compared = 0;
    key.fill(0);
    if (keyOrRecord == nullptr) return false;
    const TKeyLayout& layout = Index().CurrentLayout();
    const std::size_t size = layout.keySize;
    if (keyGiven) std::memcpy(key.data(), keyOrRecord, size);
    else BuildKeyFromRecord(keyOrRecord, key.data());
    const int fields = static_cast<int>(layout.segments.size());
    int used = fieldCount;
    // A non-unique index is searched on its fields, never on the identity suffix.
    if (used <= 0 && layout.identitySuffix && partialLength == 0) used = fields;
    if ((used <= 0 || used >= fields) && partialLength == 0 && !layout.identitySuffix) return true;
    used = std::clamp(used, 0, fields);
    compared = FieldsLength(used) + (partialLength > 0 ? static_cast<std::size_t>(partialLength) + 1 : 0);
    compared = std::min(compared, size);
    const std::uint8_t fill = fillHigh != layout.descending ? 0xFF : 0x00;
    std::memset(key.data() + compared, fill, size - compared);
    return true;
}

bool TDataFileCursor::FindKey(bool keyGiven, const std::uint8_t* keyOrRecord, int fieldCount, bool nearest,
                              int partialLength, std::uint8_t* out) {
    TIndexFile& index = Index();
    TKey key{};
    std::size_t compared = 0;
    if (!PrefixKey(keyGiven, keyOrRecord, fieldCount, partialLength, false, key, compared)) return false;
    bool found = false;
    Positioned(
        [&](bool) {
            if (compared == 0) {
                found = index.FindKey(key.data(), nearest, false);
            } else {
                index.FindKey(key.data(), true, false);
                const std::uint8_t* current = index.GetCurrentKey();
                found = !index.Eof() && current != nullptr &&
                        index.CompareKeys(current, key.data(), compared, index.CurrentLayout().descending) == 0;
            }
            if (index.Eof() && !index.Bof()) index.Last();
        },
        false, true);
    const std::uint8_t* record = table_.CurrentRecordBuffer();
    if (out != nullptr && record != nullptr) std::memcpy(out, record, table_.GetRecordSize());
    return found;
}

bool TDataFileCursor::FindMatchingRecord(const std::uint8_t* record, std::uint8_t* out) {
    return FindKey(false, record, 0, false, 0, out);
}

TStatus TDataFileCursor::SetToCursor(TDataFile& other) {
    TIndexFile& index = Index();
    const std::uint32_t number = other.CurrentRecordNumber();
    const std::uint8_t* record = other.CurrentRecordBuffer();
    TKey key{};
    if (record != nullptr && !index.BitmapMode()) BuildKeyFromRecord(record, key.data());
    bool found = false;
    Positioned(
        [&](bool) {
            if (index.BitmapMode()) {
                index.GotoPhysicalRecord(number);
                found = number != 0 && index.GetCurrentRecordNumber() == number;
            } else {
                found = index.FindKey(key.data(), false, false);
            }
        },
        false, true);
    return found ? status::Ok : status::RecordNotFound;
}

// ---- ranges

void TDataFileCursor::SetRange(bool keyGiven, const std::uint8_t* start, int startCount, const std::uint8_t* end,
                               int endCount) {
    TIndexFile& index = Index();
    TKey low{}, high{};
    std::size_t compared = 0;
    if (!PrefixKey(keyGiven, start, startCount, 0, false, low, compared)) low.fill(0x00);
    if (!PrefixKey(keyGiven, end, endCount, 0, true, high, compared)) high.fill(0xFF);
    index.SetRangeStart(low.data());
    index.SetRangeEnd(high.data());
    index.ActivateRange();
    index.Cursor().BuildAllFilterBitmaps();
    Reposition();
}

void TDataFileCursor::CancelRange() {
    Index().ResetRange();
    Index().Cursor().BuildAllFilterBitmaps();
    Reposition();
}

bool TDataFileCursor::IsRangeActive() { return Index().Cursor().RangeActive(); }

void TDataFileCursor::Reposition() {
    TIndexFile& index = Index();
    const std::uint32_t number = table_.CurrentRecordNumber();
    const std::uint8_t* record = number != 0 ? table_.CurrentRecordBuffer() : nullptr;
    TKey key{};
    if (record != nullptr && !index.BitmapMode()) BuildKeyFromRecord(record, key.data());
    Positioned(
        [&](bool) {
            // Without a record (as after an open) the first one shown: a
            // blank key would sort last on a descending index.
            if (index.BitmapMode() && number != 0) index.GotoPhysicalRecord(number);
            else if (index.BitmapMode() || record == nullptr) index.First();
            else index.FindKey(key.data(), true, false);
        },
        ReadsOnInPhysicalOrder(), true);
}

// A handle in physical order reads on from where it is placed: the run that
// its next moves would read under a second lock (past its cache when it
// only reads, into it when it writes).
bool TDataFileCursor::ReadsOnInPhysicalOrder() { return Index().BitmapMode(); }

// ---- filter handles

TStatus TDataFileCursor::AfterFilterChange(TStatus status, TFilterPlacing placing) {
    if (status != status::Ok) return status;
    Index().Cursor().CombineFilterBitmaps();
    // A build that read under a read frame leaves it standing: the placing
    // reads inside it at no frame of its own, and ends it.
    if (placing == TFilterPlacing::Reposition || table_.ReadBegun()) Reposition();
    return status;
}

TStatus TDataFileCursor::AddFilter(const TFilterDefinition& definition, TFilter*& handle) {
    return CreateFilter(definition.callbackData, definition.buffer, nullptr, definition.callback,
                        definition.restricted, handle);
}

TStatus TDataFileCursor::AddFilter(ExprNodePtr tree, bool restricted, TFilter*& handle) {
    if (!tree) {
        handle = nullptr;
        return status::BadFilterExpression;
    }
    return CreateFilter(nullptr, {}, std::move(tree), nullptr, restricted, handle);
}

TStatus TDataFileCursor::CreateFilter(void* callbackData, std::span<const std::uint8_t> buffer, ExprNodePtr tree,
                                      TRecordCallback callback, bool restricted, TFilter*& handle) {
    handle = nullptr;
    if (Index().GetFilterCount() >= MaxFilters) RaiseEngineError(status::TooManyFilters, table_.FileName());
    // A new filter starts inactive: the visible records and the position stay
    // as they are until it is activated, which positions again.
    return Index().CreateFilter(callbackData, buffer, std::move(tree), std::move(callback), restricted, handle);
}

TStatus TDataFileCursor::DropFilter(TFilter* handle) {
    TIndexFile& index = Index();
    const bool again = handle != nullptr && RestrictedAfter(index, handle);
    const TStatus result = index.FreeFilter(handle);
    if (result == status::Ok && again) index.Cursor().BuildAllFilterBitmaps();
    return AfterFilterChange(result);
}

TStatus TDataFileCursor::ActivateFilter(TFilter* handle, TFilterPlacing placing) {
    TIndexFile& index = Index();
    const TStatus result = index.ActivateFilter(handle);
    if (result != status::Ok) return result;
    if (handle != nullptr) return AfterFilterChange(index.BuildFilterBitmap(handle), placing);
    index.Cursor().BuildAllFilterBitmaps();
    return AfterFilterChange(result, placing);
}

TStatus TDataFileCursor::SetFilterExpression(TFilter* handle, ExprNodePtr tree, std::span<const std::uint8_t> buffer) {
    TIndexFile& index = Index();
    const TStatus result = index.SetFilterExpression(buffer, std::move(tree), handle);
    if (result != status::Ok) return result;
    if (!RestrictedAfter(index, handle)) return AfterFilterChange(index.BuildFilterBitmap(handle));
    index.Cursor().BuildAllFilterBitmaps();
    return AfterFilterChange(result);
}

TStatus TDataFileCursor::DeactivateFilter(TFilter* handle) {
    TIndexFile& index = Index();
    const TStatus result = index.DeactivateFilter(handle);
    if (result != status::Ok) return result;
    if (RestrictedAfter(index, handle)) index.Cursor().BuildAllFilterBitmaps();
    return AfterFilterChange(result);
}

}  // namespace orrisel::engine
