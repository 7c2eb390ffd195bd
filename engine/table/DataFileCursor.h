#pragma once
// A data file as a cursor: navigation, record numbers, bookmarks, the
// current index, key searches, ranges and filter handles. The index file
// keeps the position, range and bitmaps; this layer fetches the record at
// each new position as the table's current record, builds keys from record
// buffers and wraps every positioning in the read protocol.
//
// A TDataFileCursor is a view: it holds its table and the state of the call
// running, so one made where it is needed (`TDataFileCursor(table).First()`)
// costs a reference and any number of them on one table see the same
// position.
//
// A record another process deleted under the position (found when a read
// checks for changes, within a move or outside one) is answered as not
// found, and the position stays where it was: the next move goes on to its
// neighbours.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DbStatus.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/RecordFilter.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {

class TIndexFile;

// What a new filter is made from: a compiled filter buffer, or a record
// callback with its user data. A filter over an expression tree is added
// with the tree itself (AddFilter below), which hands it over.
struct TFilterDefinition {
    std::span<const std::uint8_t> buffer;
    TRecordCallback callback;
    void* callbackData = nullptr;
    bool restricted = false;
};

class TDataFileCursor {
public:
    static constexpr int MaxFilters = 128;

    explicit TDataFileCursor(TDataFile& table) : table_(table) {}

    void First();
    void Last();
    // Buffers may be nullptr; at an end they get a blank record.
    TStatus GetNextRecord(std::uint8_t* buffer);
    TStatus GetPriorRecord(std::uint8_t* buffer);
    TStatus GetCurrentRecord(std::uint8_t* buffer, bool lock);
    // A dataset's row in one call: the record moved to (as GetNextRecord,
    // GetPriorRecord or GetCurrentRecord without a lock) copied into
    // `buffer`, then, when the status is Ok, its record number and its
    // bookmark (as GetBookmark writes it into `bookmark`) read where the
    // move left the position. A move ends standing on its place (no change
    // check comes after its read), so neither finds the place again.
    enum class TRowMove { Next, Prior, Current };
    TStatus FetchRow(TRowMove move, std::uint8_t* buffer, std::span<std::uint8_t> bookmark, std::int32_t& recNo);
    void SetRecNo(std::int32_t n);
    std::int32_t GetRecNo();
    std::int32_t GetRecordCount();

    // A record number in bitmap mode, else the current key (zero without one).
    std::size_t GetBookmarkSize();
    std::vector<std::uint8_t> GetBookmark();
    // The same bytes into `out`, cut at its size and zeros after them: a
    // dataset keeps one in every record buffer it fetches.
    void GetBookmark(std::span<std::uint8_t> out);
    void GotoBookmark(std::span<const std::uint8_t> bookmark, bool search);
    int CompareBookmarks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

    void SwitchToIndexNumber(int n);
    // Physical order as SwitchToIndexNumber(idx::NoIndex) sets it, the cursor
    // then before the first record as First leaves it: no record is read for
    // a place the caller's filter or first move sets again. With
    // `keepFrame` the read frame it runs in (the open's, see
    // TDataFile::OpenTableReading, or one its change of index begins) is
    // left standing for the caller's first read, which then looks for no
    // change no writer could have made since; the caller ends it (EndRead).
    void StartInPhysicalOrder(bool keepFrame = false);
    // Empty: the primary index.
    void SwitchToIndex(std::string_view name);
    int GetCurrentIndexNumber();
    int GetSecondaryIndexCount();
    TIndexDescriptor GetIndexDescriptor(int n);
    std::string GetCurrentIndexName();

    // The key of a record for the current index.
    void BuildKeyFromRecord(const std::uint8_t* record, std::uint8_t* key);
    bool FindKey(bool keyGiven, const std::uint8_t* keyOrRecord, int fieldCount, bool nearest, int partialLength,
                 std::uint8_t* out);
    bool FindMatchingRecord(const std::uint8_t* record, std::uint8_t* out);
    void SetRange(bool keyGiven, const std::uint8_t* start, int startCount, const std::uint8_t* end, int endCount);
    void CancelRange();
    bool IsRangeActive();
    TStatus SetToCursor(TDataFile& other);

    // Filters take the trees they are given: a refused tree (status or
    // raised 9482 for too many filters) is freed all the same.
    TStatus AddFilter(const TFilterDefinition& definition, TFilter*& handle);
    TStatus AddFilter(ExprNodePtr tree, bool restricted, TFilter*& handle);
    TStatus DropFilter(TFilter* handle);
    // With `placing` Leave the cursor stays where it stood (before the first
    // record after an open) instead of going to the nearest visible record,
    // for a caller that places it, or reads records by number, before it
    // reads a row: the placing would take a read frame of its own. Where the
    // bitmaps' build read under a frame, the placing is made in that frame,
    // which it ends, as without Leave.
    enum class TFilterPlacing : std::uint8_t { Reposition, Leave };
    TStatus ActivateFilter(TFilter* handle, TFilterPlacing placing = TFilterPlacing::Reposition);
    TStatus SetFilterExpression(TFilter* handle, ExprNodePtr tree, std::span<const std::uint8_t> buffer = {});
    TStatus DeactivateFilter(TFilter* handle);

    // After a range, filter or index change: back on the current record's
    // key (the nearest one), or the nearest visible record in bitmap mode.
    void Reposition();

private:
    // The index made current with its bitmaps built; false when it was already.
    bool SelectIndex(int n);
    bool ReadsOnInPhysicalOrder();
    // Room for a record key with its identity suffix.
    using TKey = std::array<std::uint8_t, idx::MaxKeySize + 4>;
    TIndexFile& Index();
    // The read frame: begun (strict change detection), positioned, the record
    // fetched (positioning again while another process's change is found), ended.
    // `position(again)`: `again` after another process's change, when a
    // relative move starts over from where it began. With `stay` a deleted
    // record reached stays current instead of the move going on from it.
    // A template, not a std::function: it runs for every row of a scan.
    template <typename Position>
    void Positioned(const Position& position, bool readAhead, bool forward, bool stay = false);
    // After a change check outside a move dropped the index pages: back on
    // the key the position stood on, or, when that key is gone, on the entry
    // after it with the gone record current (as a move finds it).
    void Regain();
    void RegainKept(const std::uint8_t* kept);
    // True when the position is the bookmark's own entry; false when its
    // key is gone and the nearest entry after it is current.
    bool Restore(const std::uint8_t* bookmark, bool bof, bool eof);
    // On an index, the table's current record is one that is gone: the
    // index stands on the entry after it.
    bool StandsBeforeEntry();
    // Writes the bookmark's first `room` bytes into `out`; its whole size
    // (GetBookmarkSize()).
    std::size_t BookmarkInto(std::uint8_t* out, std::size_t room);
    // GetBookmark's bytes at the place as it stands.
    void BookmarkHere(std::span<std::uint8_t> out);
    void Step(std::int32_t count, bool readAhead);
    // GetNextRecord where the step reaches a live record the table's run
    // already holds; false, nothing moved, where Step must take it.
    bool NextWithinRun(std::uint8_t* buffer);
    bool FetchPosition(bool readAhead, bool forward);
    TStatus CopyOut(std::uint8_t* buffer, TStatus atEnd);
    void Blank(std::uint8_t* buffer);
    // Search or range key: the given key, or built from the record; the
    // length compared (0: the whole key); false when nothing is given.
    bool PrefixKey(bool keyGiven, const std::uint8_t* keyOrRecord, int fieldCount, int partialLength, bool fillHigh,
                   TKey& key, std::size_t& compared);
    std::size_t FieldsLength(int fieldCount);
    bool FullKeyCount(int fieldCount);
    void SearchNearest(const std::uint8_t* key);
    TStatus AfterFilterChange(TStatus status, TFilterPlacing placing = TFilterPlacing::Reposition);
    TStatus CreateFilter(void* callbackData, std::span<const std::uint8_t> buffer, ExprNodePtr tree,
                         TRecordCallback callback, bool restricted, TFilter*& handle);

    TDataFile& table_;
    // A record gone from the index that the running GetCurrentRecord stands
    // on; 0 for the index's current record.
    std::uint32_t gone_ = 0;
    // A move ends the read frame it ran in, unless its caller goes on in it.
    bool keepsFrame_ = false;
};

}  // namespace orrisel::engine
