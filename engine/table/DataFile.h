#pragma once
// A table's ".DAT" file: its header, its stored field descriptors and its
// record slots, read and written in their stored form, with the index and
// BLOB files it owns. What is built on an open table lies above it and
// takes it as an argument: navigation through a TDataFileCursor view
// (DataFileCursor.h), a second data file on the same table (CloneCursor,
// DataFileClone.h) and a change of definition (RestructureTable,
// TableRestructure.h); this module includes none of them.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blob/BlobFileOwner.h"
#include "engine/table/DataFileFields.h"
#include "engine/format/DataFileHeader.h"
#include "engine/format/EngineFieldDescriptor.h"
#include "engine/base/FileHandler.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/IndexCursor.h"
#include "engine/index/IndexKey.h"
#include "engine/index/IndexTable.h"
#include "engine/index/RecordFilter.h"
#include "engine/table/KeptSlotRuns.h"
#include "engine/table/RecordCache.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/table/TableJournal.h"
#include "engine/table/TableLocks.h"

namespace orrisel::engine {

// What a new table's header takes from its creator; the rest follows from
// the fields.
struct TNewTableFormat {
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
    std::uint16_t creator1 = 0;
    std::uint16_t creator2 = 0;
    bool encrypted = false;
    std::string password;
    std::string description;
    std::uint16_t blobBlockSize = DataFileHeader::DefaultBlobBlockSize;

    friend bool operator==(const TNewTableFormat&, const TNewTableFormat&) = default;
};

// Everything a new table is made from.
struct TTableCreateArgs {
    TNewTableFormat format;
    FieldDescriptorList fields;
    // The primary index first (no fields with noPrimaryIndex), then up to 32
    // secondary indexes.
    std::vector<TIndexDescriptor> indexes;
    bool noPrimaryIndex = false;

    friend bool operator==(const TTableCreateArgs&, const TTableCreateArgs&) = default;
};

// A change of a table that may hold data (RestructureTable,
// TableRestructure.h): the new definition (a field that keeps its data
// carries its old field number) and whether the old files may go without
// backups.
struct TRestructureArgs {
    TTableCreateArgs table;
    bool keepNoBackups = false;
};

// Why a restructure would lose data.
namespace datalost {
inline constexpr std::uint8_t InsertFailed = 0;
inline constexpr std::uint8_t DuplicateKey = 1;
inline constexpr std::uint8_t RuleFailed = 2;
inline constexpr std::uint8_t FieldDropped = 3;
inline constexpr std::uint8_t NotConverted = 4;
}  // namespace datalost

// (reason, field or index name, continue, stop asking).
using TDataLostCallback = std::function<void(std::uint8_t, const std::string&, bool&, bool&)>;
// (slot number, percent done).
using TRestructureProgressCallback = std::function<void(std::uint32_t, int)>;

// Slots read in one go: runs placed in the record cache stay within a
// fraction of it; a read-only cursor's own run, which takes no cache room,
// reads up to four times more where every slot to its end is wanted, so
// that a long scan pays the change check and the system call of a read
// less often.
inline constexpr std::uint32_t kRecordRunBytes = 32767;
inline constexpr std::uint32_t kCursorRunBytes = 131071;
// A read-only handle keeps the records its filter passed for the cursor's
// reads that follow, up to this many bytes: rows a statement reads after
// its filter then take no second read.
inline constexpr std::size_t kKeptRecordBytes = 4 * std::size_t{kCursorRunBytes};

class TIndexFile;
struct TKeptTable;
struct TKeptReads;
struct TKeyLanding;
struct TRecordKey;
class TBlobFile;
class TDataFile;

// The read frame one table of a statement left standing from its open to its
// first read (TDataFile::OpenTableReading), shared by every table the
// statement reads. Any of them about to take a reader slot or a lock first
// ends that frame: the statement never holds two tables' slots at once, for
// a writer of one table could otherwise wait on our frame of it while we
// wait on that writer's lock of the other.
class TStandingFrame {
public:
    TStandingFrame() = default;
    TStandingFrame(const TStandingFrame&) = delete;
    TStandingFrame& operator=(const TStandingFrame&) = delete;

    // `table`'s frame, begun by its open, stands (it joined with
    // SetStandingFrame(this)).
    void Leave(TDataFile& table) { holder_ = &table; }
    // Before `taker` takes a slot or a lock: a frame another table left
    // standing ends.
    void Yield(const TDataFile& taker);
    // The frame left standing ends, if one still stands.
    void End();
    // `table`'s frame ended (or it left the statement).
    void Ended(const TDataFile& table) noexcept {
        if (holder_ == &table) holder_ = nullptr;
    }
    const TDataFile* Holder() const { return holder_; }

private:
    TDataFile* holder_ = nullptr;
};

class TDataFile : public TFileHandler,
                  public TIndexTable,
                  public TBlobFileOwner,
                  private TRecordSlots,
                  private TRecordBufferOwner,
                  private TFilterRecords {
public:
    enum TDirection : std::uint8_t { Forward = 1, Backward = 2 };

    explicit TDataFile(void* owner = nullptr);
    ~TDataFile() override;

    std::string ApplyFileExtension(std::string_view name) const override;

    // Lifecycle. CreateTable leaves the table closed and no file behind
    // when it fails; with `keepOpen` it leaves it open as OpenTable would.
    void CreateTable(const TTableCreateArgs& args, bool keepOpen = false);
    void OpenTable() { Open(); }
    // OpenTable for a caller that reads at once: the headers are read inside
    // a read frame (see BeginRead) that stays begun for that first read, so
    // it neither takes a reader slot of its own nor looks for changes that
    // no writer could have made since. The caller ends the frame (EndRead),
    // whatever happens. A table the frame cannot cover (one not shared, in
    // memory or with a BLOB file) ends it before this returns.
    void OpenTableReading();
    void CloseTable() { Close(); }
    void Open() override;
    void Close() override;
    // Close as the destructor closes, for an object that is only opened
    // again (or destroyed) after it: what the close keeps for the next open
    // of the files takes this object's definitions and field layer whole
    // instead of copies, so nothing may read them before that open. Raises
    // what Close raises, the files closed either way.
    void CloseForReopen();
    void DeleteTable();
    void RenameTable(std::string_view newName);
    void EmptyTable();
    // A temporary table (deleted at its close) whose bytes never left
    // memory, emptied for another user of the same definition (a statement's
    // result, see KeptResults.h): EmptyTable, with the keys an append held
    // dropped. False, the table left as it was, for any other table, one
    // with BLOB fields, or one a failed write or a change of definition
    // went through. The name it claimed on disk is given back: nothing of
    // the table is there while it waits, and the first of its files to go
    // to disk claims a name again (ClaimName).
    bool EmptyForReuse();
    bool TableOpen() const { return tableOpen_; }
    void SetDeleteOnClose(bool value);
    // 10031 for an open table.
    void RequireClosed() const;
    // 10253 unless exclusive, 11013 when read-only.
    void RequireExclusiveWritable() const;
    void SetDataLostCallback(TDataLostCallback callback) { dataLost_ = std::move(callback); }
    void SetRestructureProgressCallback(TRestructureProgressCallback callback) { progress_ = std::move(callback); }
    const TDataLostCallback& DataLostCallback() const { return dataLost_; }
    const TRestructureProgressCallback& RestructureProgressCallback() const { return progress_; }
    // Fields by number, inserted records keep their identity, the identity
    // counter stands still.
    void SetRestructureMode(bool on);
    // Indexes being built from scratch: the record operations leave them out.
    void SetIndexesBuilding(std::vector<bool> slots) { building_ = std::move(slots); }
    // Exclusive and writable only: the stored descriptor at `position`
    // takes the number, names, texts and required flag of `field`.
    void ModifyFieldDefinition(std::uint16_t position, const EngineFieldDescriptor& field);
    // Exclusive and writable only: the index's entries removed, with its
    // definition when `definition` is set. The index shown before stays
    // current (the primary when it was this one) and the cursor on its record.
    void DeleteIndexByNumber(int number, bool definition);
    void SetForceBufferFlush(bool value);
    void SetStrictChangeDetection(bool value);
    // Answers true when a password was supplied and the check should run
    // again; cleared by every close.
    void SetPasswordCallback(std::function<bool()> callback);
    void SetLockRetryCount(std::uint8_t count) { locks_.retryCount = count; }
    void SetLockWaitTime(std::uint16_t ms) { locks_.waitTime = ms; }
    std::uint8_t LockRetryCount() const { return locks_.retryCount; }
    std::uint16_t LockWaitTime() const { return locks_.waitTime; }

    // Sharing between processes. A shared table is in one of four states;
    // exclusive and read-only tables keep only the write flag.
    //  - idle: no reader slot, no writer lock; caches may be stale.
    //  - read (readInProgress_): a reader slot in the ".IDX" file (and the
    //    ".BLB" file) for one operation. BeginRead takes it and answers
    //    whether another process changed the table since our last look
    //    (caches are then dropped); EndRead gives it back. BeginRead does
    //    nothing in any other state, so nested reads cost nothing.
    //  - long read (longRead_): the same slots kept across operations, for
    //    scans; BeginLongRead turns a running read into one. Never together
    //    with read.
    //  - write (writeInProgress_): the write semaphore, then the writer lock
    //    of the ".IDX" and ".BLB" files, taken in that order and released in
    //    reverse. BeginWrite first gives up our own read (its slot lies inside
    //    the writer region), recovers a pending journal and checks for
    //    changes before any byte changes. Every record change runs between
    //    BeginWrite and EndWrite (RunWrite); a failed one on a shared table
    //    drops every cache, so nothing half-done reaches the files later;
    //    when that (or, on an exclusive table, taking the change back) fails,
    //    the table counts as damaged (see damaged_).
    bool BeginRead() override;
    // Inline: every cursor move ends a read, most of them with none begun.
    void EndRead() {
        if (readInProgress_) ReleaseReaderSlots(readInProgress_);
    }
    // The frame a statement's tables share (see TStandingFrame); nullptr for
    // none. Leaving one tells it this table's frame is no longer there.
    void SetStandingFrame(TStandingFrame* frame) noexcept;
    // This table's open left the frame standing for the statement's first
    // read, and it still stands: the cursor's placings read in it and leave
    // it to that read.
    bool FrameLeftStanding() const { return standingFrame_ != nullptr && standingFrame_->Holder() == this; }
    // A read (not a long read) stands: its slot is held until EndRead.
    bool ReadBegun() const { return readInProgress_; }
    void BeginLongRead();
    void EndLongRead();
    void BeginWrite();
    void EndWrite();
    void LockRecord(std::uint32_t number);
    void UnlockRecord(std::uint32_t number);
    // The table lock, under which another process's changes are looked for
    // at once (Now) or left to the caller's first write (AtWrite): BeginWrite
    // looks under its own locks before it reads a byte, so a caller that
    // writes before it reads anything of the table needs no look before.
    enum class TLockCheck { Now, AtWrite };
    void LockTable(TLockCheck check = TLockCheck::Now);
    void UnlockTable();
    void UnlockAllRecords();
    void Refresh();
    bool CheckForChanges();
    // Neither exclusive nor read-only on disk: locks and change checks apply.
    bool Shared() const { return !Exclusive() && !ReadOnlyByAttribute(); }
    const TTableLocks& Locks() const { return locks_; }

    // Records. FetchRecord answers false (and nullptr) when another
    // process's change was found first; the caller positions again.
    bool FetchRecord(std::uint32_t number, bool readAhead, bool indexOrder, TDirection direction,
                     TRecord*& record);
    void ReleaseRecord(TRecord* record);
    void InsertRecord(const std::uint8_t* record);
    // As InsertRecord, for a table written whole before it is read (a
    // statement's result): the cursor is not placed on the new record but
    // left without a position (in bitmap mode too), to be placed afresh
    // before the table is read.
    void AppendRecord(const std::uint8_t* record);
    // AppendRecord of each row in turn, for a table that only this handle
    // sees and that goes at its close (a statement's temporary result): each
    // index empty before is built from the rows' keys once all are in, not a
    // key at a time (TIndexFile::HoldNewKeys). The rows, their numbers and
    // identities and every index's keys are those the appends give; only the
    // index pages are laid out otherwise. Any other table takes the appends.
    // A failed row ends the appends with the rows before it indexed, as the
    // appends would leave them; a failed build leaves the table damaged.
    // `ascending`: the indexes whose keys ascend strictly in the rows' order
    // (the caller sorted the rows so, and found them so): each is built from
    // them as they come, not compared again.
    // `built(row, slot)`: row `row`'s key of the index in `slot` as the
    // caller built it (BuildRecordKey of the row as given, or of a row that
    // differs from it only in bytes that index does not read), or nullptr;
    // such a key takes the row's identity (PutRecordIdentity) instead of
    // being built again.
    using TBuiltKeys = std::function<const std::uint8_t*(std::size_t row, std::uint8_t slot)>;
    void AppendRecordsIndexedAfter(std::span<const std::uint8_t* const> rows,
                                   const TIndexSlots& ascending = {}, const TBuiltKeys& built = {});
    // AppendRecordsIndexedAfter for rows that come one at a time through
    // AppendRecord (a plain SELECT's result, filled as its source is read):
    // from its making until Build, the appends on a table that
    // AppendRecordsIndexedAfter would build hold the keys of every empty
    // index, and Build builds them. Nothing may look at the table's indexes
    // in between. Left without Build (the fill failed), it builds the rows
    // that went in, as the appends would leave them indexed; a build that
    // fails leaves the table damaged (Build also reports it). On any other
    // table, or while keys are held already, it changes nothing.
    class TAppendsIndexedAfter {
    public:
        explicit TAppendsIndexedAfter(TDataFile& table) : table_(table.HoldKeysOfAppends() ? &table : nullptr) {}
        TAppendsIndexedAfter(const TAppendsIndexedAfter&) = delete;
        TAppendsIndexedAfter& operator=(const TAppendsIndexedAfter&) = delete;
        ~TAppendsIndexedAfter();
        void Build();

    private:
        TDataFile* table_;  // nullptr once built, or when nothing is held
    };
    // `keysKept`: the caller vouches that `record` differs from the current
    // record in no byte a key reads (KeysReadBytes), so no key is built or
    // compared; with NDEBUG not set the keys are compared all the same.
    void ModifyRecord(const std::uint8_t* record, bool unlock, bool updateBitmaps, bool keysKept = false);
    // Whether the key of an index a record write keeps is built from any of
    // the record's bytes [at, at + count); true for an index whose
    // definition is unusable.
    bool KeysReadBytes(std::size_t at, std::size_t count);
    // Leaves the record after the deleted one current (before it when it was
    // the last one shown). A caller that chose its rows beforehand and makes
    // each current itself passes `placeAfter` false: no record is current
    // after it and the cursor is not moved on.
    void DeleteRecord(bool updateBitmaps, bool placeAfter = true);
    // Slots `numbers`, chosen beforehand, deleted in that order as
    // SetCurrentRecord and DeleteRecord(true, false) of each in turn would
    // leave the files, bitmaps and caches. Neighbouring rows go together
    // where nothing but their own changes can come between them (no memo,
    // no record lock of their own, a shared table inside a write batch, the
    // caches below half dirty): their keys leave each index in the rows'
    // order, neighbouring entries in one removal, then each row's record
    // and system key as a lone delete goes on. A failure leaves each row
    // whole or gone: those before the row it hit (before its group, when it
    // hit the group's keys) deleted, the rest as they were (a shared table
    // drops what waits for the batch's flush, as any failed write does
    // there). `deleted` counts the rows gone.
    void DeleteRecords(std::span<const std::uint32_t> numbers, std::uint32_t& deleted);
    // Several record changes as one write, for a statement's rows under the
    // table lock: a shared table's changes reach its files in one journaled
    // flush when the batch ends, instead of one flush per change. It flushes
    // earlier when changed records, pages or blocks fill half of a cache, so
    // that none is ever written outside the journal to make room; the write
    // lock is held only while changes wait for a flush. A change that fails
    // before it altered anything keeps the batch's earlier changes; one that
    // fails part-way drops them with its own, as a lone write drops its own.
    void BeginWriteBatch();
    // Flushes what the batch changed and ends the write; raises a failed flush.
    void EndWriteBatch();
    // Makes slot `number` the current record (0: none).
    void SetCurrentRecord(std::uint32_t number);
    // The same for a cursor move: false (no current record) when another
    // process's change was found first. Without read-ahead only the one
    // record is read. A read-only handle reads ahead past its record cache
    // (ReadsPastCache): the current record then lies in the cursor's run of
    // slots, valid until the next move, like an unpinned cache entry.
    bool MakeCurrent(std::uint32_t number, bool readAhead, TDirection direction);
    // MakeCurrent for a pass over chosen records in ascending order: where
    // the handle reads past its cache and neither the cursor's run nor the
    // cache holds `number`, the slots from it through `last` (the last one
    // the pass wants soon; at most the cursor's longest run) come in one run
    // of the cursor's, and no others.
    bool MakeCurrentThrough(std::uint32_t number, std::uint32_t last);
    // Whether the cursor's run (or the records it keeps) holds slot `number`:
    // MakeCurrentThrough(number, number) then takes it from there, reading
    // nothing and needing no read frame.
    bool RunHolds(std::uint32_t number) const { return cursorRun_.Held(number, header_.recordSize) != nullptr; }
    // Slot `number` made current, as MakeCurrent makes it, where the cursor's
    // run (or the records it keeps) holds a live record there, or, the run
    // lacking the slot, the record cache does; false, and nothing changed,
    // otherwise. It reads nothing, so it needs no read frame and finds no
    // other process's change.
    bool MakeCurrentHeld(std::uint32_t number) {
        const std::uint8_t* slot = cursorRun_.Held(number, header_.recordSize);
        if (slot == nullptr) return MakeCurrentCachedHeld(number);
        if (slot[RecordStatusOffset] != SlotInUse) return false;
        if (current_ != nullptr) return StandOnRunSlot(number, slot, Forward);
        // No cached record is current: nothing to unpin, as StandOnRunSlot would.
        currentBytes_ = slot;
        currentGone_ = false;
        currentNumber_ = number;
        return true;
    }
    // As MakeCurrentHeld, where the record cache holds a live record at
    // `number` (the cursor's run does not): MakeCurrent takes such a record
    // from the cache, reading nothing, which a writing handle's scan meets
    // at nearly every step once a run of its records came in.
    bool MakeCurrentCachedHeld(std::uint32_t number);
    // Records nothing of this handle changes and that have no computed area
    // may be read in runs of slots of their own, past the record cache.
    bool ReadsPastCache() const;
    // A current slot that holds no live record (met in physical order), or a
    // record a cursor found gone.
    bool CurrentRecordDeleted() const {
        return currentBytes_ != nullptr && (currentGone_ || currentBytes_[RecordStatusOffset] != SlotInUse);
    }
    // The current record is one a cursor went back to and did not find by
    // its key: another handle deleted it, and its slot may hold a newer
    // record already. Counts as deleted until another record is made current.
    void MarkCurrentGone() { currentGone_ = currentBytes_ != nullptr; }
    std::uint32_t CurrentRecordNumber() const { return currentNumber_; }
    // The current record's buffer; nullptr without one. Inline: every
    // fetched row reads it, and it is nearly always standing.
    const std::uint8_t* CurrentRecordBuffer() {
        if (currentNumber_ == 0) return nullptr;
        return currentBytes_ != nullptr ? currentBytes_ : ReloadCurrentRecord();
    }
    static std::uint32_t GetRecordIdentity(const std::uint8_t* record);
    static void SetRecordIdentity(std::uint8_t* record, std::uint32_t identity);
    static std::uint32_t GetBufferRecordNumber(const std::uint8_t* record);
    void FlushBuffers(bool shrink, bool forceDataHeader, bool forceIndexHeader);
    void UnpinAll();
    void PinCurrent();
    // Hints of the SQL layer.
    void SetSourceScan(bool scan, bool ordered) { sourceScan_ = scan; orderedRead_ = ordered; }
    void SetNoDuplicateCheck(bool value) { noDuplicateCheck_ = value; }

    TIndexFile& IndexFile() { return *indexFile_; }
    TBlobFile& BlobFile() { return *blobFile_; }
    TRecordCache& RecordCache() { return cache_; }
    // Reads of record slots from the data file since the open.
    std::uint32_t SlotReads() const { return slotReads_; }
    // Field values, defaults, rules and computed fields of the open table.
    TDataFileFields& Fields() { return fieldLayer_; }
    void* Owner() const { return owner_; }
    void SetOwner(void* owner) { owner_ = owner; }

    // The index layer's view of the table.
    bool StrictChangeDetection() const override { return strictChangeDetection_; }
    std::uint32_t PhysicalRecordCount() const override { return GetPhysicalRecordCount(); }
    std::uint16_t LocaleId() const override { return header_.localeId; }
    std::uint16_t SortId() const override { return header_.sortId; }
    bool KeyField(std::uint16_t fieldNumber, TKeyFieldInfo& info) const override;

    // The checks CreateTable makes of a new definition; fills in layout,
    // key sizes and index names.
    void ValidateNewDefinition(TTableCreateArgs& args) const { ValidateAndCreateFiles(args); }

    // Header and stored descriptors of a new, empty table (the caller has
    // validated the fields): layout, record size and BLOB field count set,
    // header modified. 9477 when records would exceed 65535 bytes, 9498 for
    // a 33rd BLOB field.
    void FormatNewTable(const TNewTableFormat& format, FieldDescriptorList fields);

    // Reads and checks the header (9217 short, 12035 version, 15878 locale,
    // 9221 anything else unsound).
    void ReadHeader();
    // A file shorter than its header's record count is damaged.
    void CheckFileLength();
    void CompleteSharedJournal();
    void CompleteExclusiveJournal();
    // A read-only open cannot write a left-behind journal out through its
    // own files: a writable open of the same table does it first, or the
    // open is refused (11013 when the files cannot be written).
    void CompleteJournalBeforeReading();
    // Writes the header when forced or modified, counting the change.
    void WriteHeader(bool force);
    // Rereads the header when another writer counted a change.
    bool HeaderChanged();
    // Reads and checks the stored descriptors against the header.
    void ReadDescriptors();
    void WriteDescriptors();

    // Slots first .. first + count - 1, each count x S bytes, deciphered /
    // enciphered slot by slot. Only slots below the next record number.
    // A short read (the tail zero-filled) only when `allowShort`; answers
    // the slots read.
    std::uint32_t ReadRecordSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer,
                                  bool allowShort = false);
    void WriteRecordSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer);
    // The number the next new slot gets (counted into the header); 9479 when
    // the file is full.
    std::uint32_t AddRecordSlot();

    // Truncates after the descriptors and starts counting afresh.
    void ResetDataFile();

    const DataFileHeader& Header() const { return header_; }
    DataFileHeader& MutableHeader();
    const FieldDescriptorList& StoredFields() const { return fields_; }
    std::uint32_t GetBlobBlockSize() const override;
    std::uint16_t GetLocaleId() const { return header_.localeId; }
    std::uint16_t GetSortId() const { return header_.sortId; }
    std::uint16_t GetPhysicalFieldCount() const { return header_.fieldCount; }
    std::uint32_t GetPhysicalRecordCount() const { return header_.nextRecordNumber - 1; }
    // The encrypted flag while the data file is open, else false; the index
    // and BLOB files ask it too.
    bool IsEncrypted() const override;
    std::string GetTablePassword() const;
    // Stored part plus computed area: the size of every record buffer.
    std::uint32_t GetRecordSize() const {
        return tableOpen_ ? fieldLayer_.GetRecordSize() : std::uint32_t{header_.recordSize} + header_.computedAreaSize;
    }

    bool ValidationNeeded() const { return validationNeeded_; }
    bool DefaultsNeeded() const { return defaultsNeeded_; }
    bool HasComputedFields() const { return hasComputedFields_; }

private:
    // TRecordSlots.
    std::uint32_t ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) override;
    void WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) override;
    std::uint8_t* SlotSpace(std::uint32_t first, std::uint32_t count) override;
    void CacheCorrupt() const override;
    // TRecordBufferOwner.
    void RecordBuffersResized() override;
    // TFilterRecords.
    bool FindFilterField(std::string_view name, ExprFieldInfo& field) const override;
    const std::uint8_t* ReadFilterRecord(std::uint32_t number, TFilterScan& scan) override;
    TFilterRun ReadFilterRun(std::uint32_t number, TFilterScan& scan) override;
    void ReadFilterColumn(const std::uint8_t* record, const ExpressionNode& column, ExpressionNode& result) override;
    bool FilterFieldDescriptor(std::uint16_t number, EngineFieldDescriptor& field) const override;
    void StartKeeping(TKeptRecords& kept) const override;
    void TakeKeptRecords(TKeptRecords& kept) override;

    // Lifecycle steps.
    void ValidateAndCreateFiles(TTableCreateArgs& args) const;
    void CreateFiles(const TTableCreateArgs& args, bool keepOpen);
    void DefineIndexes(const std::vector<TIndexDescriptor>& indexes);
    void StartTable(bool created);
    // ReadHeader and ReadDescriptors for files this handle has just written.
    void TakeWrittenDefinition();
    // The data file's name as found on disk and the journal's after it.
    void NoteFoundName();
    // The name given back by EmptyForReuse claimed again, or the table's
    // files, all still in memory, moved to a new one (see SetNameClaim).
    void ClaimName();
    void ForgetFoundName();
    // The index or BLOB file's name for this open (see SiblingFileName).
    std::string SiblingName(std::string_view extension) const;
    // Set up under its name for this open; the open tries the one spelt
    // like the data file first, without a stat or resolving it again.
    void ApplySiblingSettings(TFileHandler& file, std::string_view extension);
    void RemoveFiles();
    void RemoveSibling(TFileHandler& file, std::string_view extension, bool required);
    // `created`: the files were just made by CreateFiles and are open.
    void OpenTableFiles(bool created);
    // The index file opened and its reader slot taken before a byte of the
    // headers is read, for OpenTableReading; false, nothing done, for a
    // table not shared.
    bool BeginOpenFrame();
    void CloseTableFiles();
    // What the session kept of this table's last close, when the open's own
    // reads prove its files unchanged since (see KeepForNextOpen): the data
    // file's stamp, noted by the open, and change counter, and
    // the open's mode as kept. nullptr otherwise (the kept state is dropped).
    std::unique_ptr<TKeptTable> TakeKeptTable();
    // At a close that went through: the state that follows from the files'
    // bytes alone (the stored fields, the index file's header, clean pages
    // and layouts) goes to the session for the next open of the same files
    // there, under the files' stamps the open noted before their headers'
    // reads (taken afresh after a write through this handle). Nothing is
    // kept of a table in memory, a temporary one, or one with changes not
    // written.
    void KeepForNextOpen() noexcept;
    // The records this handle read that the data file still holds, within
    // `budget` bytes: the slots of the cursor's run first (a handle reading
    // past its cache reads its records there), then the record cache's clean
    // records when this handle wrote none (a writer's cache holds what it
    // wrote, which its next statement does not read again). Kept only with
    // the data file's counter and stamp.
    void KeepReads(TKeptReads& kept, std::size_t budget);
    // What KeepReads kept, taken by an open that proved the data file
    // unchanged since: as if read by this open before anything else.
    void TakeKeptReads(TKeptReads& kept);
    void FlushAtClose();
    void CheckPassword();
    template <typename F>
    void ForEachFile(F&& f);
    // Settings and name (the table's own when empty) of a closed file.
    void ApplySettings(TFileHandler& file, std::string_view name = {}) const;
    void RequireWritable() const;
    bool HasBlobFile() const;

    // Record steps.
    std::uint32_t InsertSlotNumber() const;
    bool ChainHeadUsable() const;
    // Slot `slot`'s key layout when its keys are kept (indexed, not being
    // built), else nullptr; an unusable definition is reported.
    const TKeyLayout* KeyedLayout(int slot);
    // Each index's key of the record, with the old record's key when `old`
    // is given (indexes whose key did not change are left out), as
    // `visit(slot, keySize, key, oldKey)`; the current index stays as it is.
    // `built(slot)`: a new record's key built before, as for
    // AppendRecordsIndexedAfter (nullptr: none).
    using TBuiltKeyOf = std::function<const std::uint8_t*(std::uint8_t slot)>;
    template <typename Visit>
    void ForEachKey(const std::uint8_t* record, const std::uint8_t* old, Visit&& visit,
                    const TBuiltKeyOf* built = nullptr);
    using TKeyBytes = std::array<std::uint8_t, idx::MaxKeySize + 4>;
    // A changed record's keys that differ from the old record's.
    struct TKeyChange {
        std::uint8_t slot = 0;
        TKeyBytes key{}, oldKey{};
    };
    std::vector<TKeyChange> ChangedKeys(const std::uint8_t* record, const std::uint8_t* old);
    // A new record's key for each index it goes into, in the table's own
    // buffer (valid until the next call).
    std::vector<TRecordKey>& NewRecordKeys(const std::uint8_t* record, const TBuiltKeyOf* built = nullptr);
    // Takes the record's keys out, index by index; `out` counts those gone.
    void DeleteKeys(const std::uint8_t* record, std::size_t& out);
    struct TInsertUndo;
    // Slot `number` for a new record with its system key; the insert's
    // undo learns each step as it is made.
    TRecord& PlaceNewSlot(std::uint32_t number, std::uint32_t identity, TInsertUndo& steps);
    using TSystemKey = std::array<std::uint8_t, idx::SystemKeySize>;
    static TSystemKey SystemKey(std::uint8_t status, std::uint32_t identity);
    // Slot `number`'s system key (with a primary index) changed from `from`
    // to `to`, whole or not at all: a table not shared puts the old key
    // back when the new one cannot go in (a shared one drops its caches).
    void SwapSystemKey(const TSystemKey& from, const TSystemKey& to, std::uint32_t number);
    // Slot `number` made a deleted one: its system key says so (with a
    // primary index) and it heads the chain of deleted slots.
    void ChainDeletedSlot(TRecord& slot, std::uint32_t number);
    // What bounds DeleteRecords' groups, found for the first group and kept
    // for the ones after it while the groups' table lock is held.
    static constexpr std::size_t UnknownPages = static_cast<std::size_t>(-1);
    struct TGroupBound {
        // MostPagesKeysChange, found while UnknownPages.
        std::size_t keyPages = UnknownPages;
        // The system key's tree's depth, found while that tree had taken and
        // freed `systemChangesAt` pages (TIndexFile::TreeChanges); its
        // inserts may deepen it, with a page taken for the new root.
        int systemDepth = 0;
        std::uint64_t systemChangesAt = 0;
    };
    // How many of the next `left` rows DeleteRecords deletes together.
    std::size_t RowsDeletedTogether(std::size_t left, TGroupBound& bound);
    // The most index pages one row's delete changes, from the trees' depths:
    // in the trees of its keys, and in the system key's tree.
    std::size_t MostPagesKeysChange();
    std::size_t MostPagesSystemKeyChanges(TGroupBound& bound);
    void DeleteTogether(std::span<const std::uint32_t> numbers);
    // Each row's bytes, read where the record cache holds them or copied
    // (see GroupRows), in the rows' order; valid until the group's rows change.
    std::span<const std::uint8_t* const> GroupRows(std::span<const std::uint32_t> numbers);
    // True, with each row's cached record in groupRecords_, when the record
    // cache holds every row as a live record and the table computes no field.
    bool FindCachedRows(std::span<const std::uint32_t> numbers);
    // Row `i` of the group (`number`) made current as SetCurrentRecord makes
    // it, from the record FindCachedRows found for it rather than by a
    // lookup of its number; fetched when it found none.
    TRecord& MakeGroupRowCurrent(std::uint32_t number, std::size_t i);
    // Each row's system key in use and deleted (rows' order), for
    // SwapDeletedKeys.
    void BuildDeletedKeys(std::span<const std::uint32_t> numbers, std::span<const std::uint8_t* const> rows);
    // Row `first`'s system key made a deleted one, whole or not at all (see
    // SwapSystemKey), and with it those of the rows after it that go as one
    // run on the index pages in memory (TIndexFile::SwapKeys), which fails,
    // if at all, before any key changes: how many rows' keys changed.
    std::size_t SwapDeletedKeys(std::span<const std::uint32_t> numbers, std::size_t first);
    // The rows' keys out of each index in the rows' order; on a failure
    // every key taken out is put back (unless the table is shared).
    void DeleteRowsKeys(std::span<const std::uint32_t> numbers, std::span<const std::uint8_t* const> rows);
    // The chain step alone, which cannot fail.
    void LinkDeletedSlot(TRecord& slot, std::uint32_t number);
    // What an insert has changed so far in the caches. An exclusive table
    // writes them later: an insert that fails takes them back as this goes,
    // so no key, count or slot outlives it, and a slot taken from the
    // deleted chain goes back there with its bytes and system key.
    struct TInsertUndo {
        TDataFile& table;
        // Those keys whose landing is known went in, and those held for a
        // later build (TRecordKey::held).
        std::vector<TRecordKey>* keys = nullptr;
        TRecord* slot = nullptr;
        std::uint32_t number = 0;
        // The slot came from the deleted chain; its old bytes are in rowBefore_.
        bool reused = false;
        // The slot's system key says it is in use.
        bool keyed = false;
        bool identityCounted = false;
        bool counted = false;
        // Set as the insert's last step: a body left before it failed.
        bool done = false;
        ~TInsertUndo();
    };
    void UndoInsert(const TInsertUndo& steps);
    // A slot taken from the chain's head put back as it was.
    void ReturnToChain(TRecord& slot, std::uint32_t number);
    // Likewise for a delete of record `number` (`record` its bytes): the
    // first `out` keys taken out, whether the count was lowered and the
    // system key says deleted.
    void UndoDelete(const std::uint8_t* record, std::uint32_t number, std::size_t out, bool counted, bool keyed);
    // Likewise for a modify: the record's old bytes, the keys it replaced
    // and the one whose old key it took out without putting the new one in.
    void UndoModify(std::span<const TKeyChange> replaced, const TKeyChange* halfReplaced,
                    const std::vector<std::uint8_t>& old);
    void SaveBlobs(TRecord& record);
    void FreeBlobs(TRecord& record);
    TRecord& RequireCurrent();
    void FinishWrite();
    // `moreRecords`: changed records the flush would find besides those
    // the record cache counts as dirty (a pinned one is not counted).
    bool CachesHalfDirty(std::size_t moreRecords = 0) const;
    // ModifyRecord of a row whose keys stay, made inside the frame the
    // batch's last write left standing, when that frame's work would change
    // nothing; false (and nothing done) when it would.
    bool ModifyWithinBatch(const std::uint8_t* record, bool unlock);
    // `record` with the current record's identity, in rowAfter_, as the
    // keys are built from it.
    const std::uint8_t* KeyedCopy(const std::uint8_t* record, std::uint32_t identity);
    // One write operation: begun, run, its record lock (when `locked` was
    // set) released and ended, whatever happens; a failure drops a shared
    // table's caches first. `body(std::uint32_t& locked)` makes the change,
    // `finish(std::uint8_t savedIndex)` places the cursor after it; both are
    // called in place, so a row's write allocates nothing for them.
    template <typename Body, typename Finish>
    void RunWrite(Body&& body, Finish&& finish);
    // Where a write began: what a failed one returns to (ReturnAfterFailure).
    struct TWriteStart {
        std::uint8_t index = 0;
        TIndexCursor::TPlace place;
        std::uint32_t record = 0;
    };
    // Begins a write (RunWrite, AppendHeldRows) after noting in `start` where
    // the current index, the cursor and the current record stand.
    void StartWrite(TWriteStart& start);
    // The record's lock when this write has to take it; 0 when not.
    std::uint32_t LockForWrite(std::uint32_t number);
    // `placed`: the record's key on the saved index and where it was just
    // inserted; `stand`: the cursor is placed on the record.
    void AfterWrite(std::uint8_t savedIndex, bool updateBitmaps, bool failed, const TRecordKey* placed = nullptr,
                    bool stand = true);
    void InsertNew(const std::uint8_t* record, bool stand, const TBuiltKeyOf* built = nullptr);
    // An index a held append keys, with its layout (none: the system index).
    struct THeldSlot {
        std::uint8_t slot = 0;
        const TKeyLayout* layout = nullptr;
    };
    // The indexes each of `rows` appended rows keys, room made for their
    // keys among the held ones, when every key they give is held and none of
    // InsertNew's steps for a memo, a reused slot, a restructure's identities
    // or a filter's bitmaps applies; false when not (InsertNew takes them).
    bool HeldAppendSlots(std::size_t rows, std::vector<THeldSlot>& slots);
    // AppendRecordsIndexedAfter's rows as the appends leave them, on a table
    // HeldAppendSlots accepted: the write's frame once for all of them, not
    // once a row. A failed row leaves nothing of itself and the rows before
    // it in, as the appends do. False when HeldAppendSlots refused.
    bool AppendHeldRows(std::span<const std::uint8_t* const> rows, const TBuiltKeys& built);
    // Row `row` of AppendHeldRows: every step that can fail comes before the
    // slot is taken, and nothing after it can.
    void AppendHeldRow(const std::uint8_t* record, std::span<const THeldSlot> slots, const TBuiltKeys& built,
                       std::size_t row);
    // Starts holding the keys of the appends to come (TIndexFile::HoldNewKeys)
    // where AppendRecordsIndexedAfter may: a table only this handle sees,
    // gone at its close, whose keys are not held already.
    bool HoldKeysOfAppends();
    // Builds the held keys; a failed build drops them and leaves the table
    // damaged before it is reported.
    void BuildKeysOfAppends(const TIndexSlots& ascending);
    // After a failed write: the current record and the cursor's place as
    // they were before it (`savedIndex` current again).
    void ReturnAfterFailure(std::uint8_t savedIndex, std::uint32_t record, const TIndexCursor::TPlace& place);
    // The cursor on the current record (`bytes`): its key's nearest entry on
    // the current index (`placed` when its key was just inserted there), its
    // slot in bitmap mode.
    void StandOnRecord(std::span<const std::uint8_t> bytes, const TRecordKey* placed);
    // Whether a modify leaves the cursor where standing on the record would.
    bool StandsStill(bool updateBitmaps, bool keysMoved);
    // After record `number` (`bytes`) was deleted: on the record shown after
    // it, or before it when it was the last one shown; none when none is left.
    void StandAfterDeleted(std::uint32_t number, std::span<const std::uint8_t> bytes);
    void DropCaches();
    // ".BLB" then ".IDX", when `held`; clears it.
    void ReleaseReaderSlots(bool& held);
    // Before this table takes a slot or a lock: another table's standing
    // frame ends.
    void YieldStandingFrame() {
        if (standingFrame_ != nullptr) standingFrame_->Yield(*this);
    }
    void NoteFrameEnded() noexcept {
        if (standingFrame_ != nullptr) standingFrame_->Ended(*this);
    }
    // CurrentRecordBuffer's rare case: the current record read again after
    // its pins were cleared.
    const std::uint8_t* ReloadCurrentRecord();
    void RereadAfterRecovery();
    std::vector<TFileHandler*> JournalFiles();
    void RemoveJournal() const;
    bool JournalLeftBehind() const;
    void OpenNewJournal();
    void CloseJournal();
    // With `captured`, the written entries are left dirty and listed there.
    void WriteAllBuffers(bool forceDataHeader, bool forceIndexHeader, TCapturedEntries* captured);
    void ResetCachedRecords();
    TRecord* NewSlot(std::uint32_t number);
    // Up to `runBytes` of slots in one read.
    std::uint32_t ReadAheadCount(std::uint32_t number, bool indexOrder, TDirection direction,
                                 std::uint32_t runBytes = kRecordRunBytes);
    std::uint32_t CursorRunCount(std::uint32_t number, TDirection direction, std::uint32_t mostBytes = kCursorRunBytes);
    // A run of slots into the record cache along the visible records.
    std::uint32_t CacheRunCount(std::uint32_t number, TDirection direction);
    // `count` slots from `number` on (backwards: up to it) read into `run`,
    // or handed to it from a kept run that holds them all.
    void ReadRunPast(std::uint32_t number, std::uint32_t count, TDirection direction, TFilterScan& run);
    // Whether ReadRunPast keeps and serves runs: a handle that writes nothing,
    // and looks for changes at its read frames only (strict change detection
    // looks at every read, which a kept run would skip).
    bool KeepsRuns() const { return ReadsPastCache() && !strictChangeDetection_; }
    // ReadRunPast from or into the kept runs; false when they can take no
    // run of `count` slots from `first` on.
    bool ReadKeptRun(std::uint32_t first, std::uint32_t count, TFilterScan& run);
    // Whether a kept run lies within the slots the header counts.
    bool RunInFile(const TKeptSlotRuns::TRun& run) const;
    // ReadSlots from the file itself, its slots checked.
    std::uint32_t ReadSlotsFromFile(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer);
    // Whether a filter's pass reads slots in place (conditions alone, the
    // stored record as it stands), and slot `number` of its run, read when
    // the run lacks it; nullptr when the file lacks it.
    bool FilterReadsInPlace(const TFilterScan& scan) const;
    const std::uint8_t* FilterSlot(std::uint32_t number, TFilterScan& scan);
    // Whether record `number` would come in a run past the cache: neither holds it.
    bool ReadsPast(std::uint32_t number) const;
    // MakeCurrent that first reads `runCount` slots from `number` on into
    // the cursor's run (none: taken from the run if there, else cached).
    bool MakeCurrentFromRun(std::uint32_t number, std::uint32_t runCount, bool readAhead, TDirection direction);
    // MakeCurrent through the record cache: the current record is a pinned entry.
    bool MakeCurrentCached(std::uint32_t number, bool readAhead, TDirection direction);
    // A fetched record, pinned, made the current one (nothing current before).
    void StandOn(std::uint32_t number, TRecord& record);
    // A fetched record's computed fields, evaluated once while it is cached.
    void Evaluate(TRecord& record);
    // Slot `number` of the cursor's run (`slot`) made current.
    bool StandOnRunSlot(std::uint32_t number, const std::uint8_t* slot, TDirection direction);
    void ForgetCurrentRecord();
    // Slot `number` current without reading it: it is read when next asked for.
    void PointAtRecord(std::uint32_t number);
    bool Indexed(int slot) const;
    bool Building(int slot) const;
    int LastIndexSlot() const;

    void* owner_ = nullptr;
    std::unique_ptr<TIndexFile> indexFile_;
    std::unique_ptr<TBlobFile> blobFile_;
    TRecordCache cache_{*this};
    TTableLocks locks_{*this};
    TTableJournal journal_;
    // A journalled flush's written entries (FlushBuffers), kept for the
    // capacity; read only by the flush that listed them.
    TCapturedEntries captured_;
    bool journalMadeHere_ = false;  // by an exclusive open, removed again at close
    std::string foundName_;         // the data file as spelt on disk, while open
    std::string journalName_;       // after foundName_; empty while closed
    TDataFileFields fieldLayer_;
    std::function<bool()> passwordCallback_;
    TDataLostCallback dataLost_;
    TRestructureProgressCallback progress_;
    std::vector<bool> building_;
    TRecord* current_ = nullptr;
    // The current record's bytes: current_'s buffer, or a slot of cursorRun_.
    const std::uint8_t* currentBytes_ = nullptr;
    bool currentGone_ = false;
    std::uint32_t currentNumber_ = 0;
    // The slots a read-only handle's cursor read last, past the cache, and
    // the records its last filter pass kept.
    TFilterScan cursorRun_;
    // The runs ReadRunPast read, for the reads that ask for them again.
    TKeptSlotRuns keptRuns_;
    // A write's copies of its row, kept so a row's write allocates none:
    // the record as it stood, and as it is written.
    std::vector<std::uint8_t> rowBefore_;
    // DeleteTogether's rows and their keys by index, kept for the next
    // group (the row copies above are a single write's).
    struct TRowKeys {
        std::uint8_t slot = 0;
        std::size_t length = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> rowsTogether_;
    // The cached records FindCachedRows found for the group's rows, in the
    // rows' order (empty when it found not all), and the rows' bytes.
    std::vector<TRecord*> groupRecords_;
    std::vector<const std::uint8_t*> groupRows_;
    std::vector<TRowKeys> rowKeys_;
    std::vector<std::uint8_t> systemKeys_;
    std::vector<std::uint8_t> rowAfter_;
    // A new record's keys (NewRecordKeys).
    std::vector<TRecordKey> newKeys_;
    // A held append's indexes and one row's keys (AppendHeldRows).
    std::vector<THeldSlot> heldSlots_;
    std::vector<TKeyBytes> heldRowKeys_;
    bool tableOpen_ = false;
    bool forceBufferFlush_ = false;
    bool strictChangeDetection_ = false;
    bool deleteOnClose_ = false;
    bool longRead_ = false;
    bool readInProgress_ = false;
    // Set for the open OpenTableReading runs.
    bool openInFrame_ = false;
    TStandingFrame* standingFrame_ = nullptr;
    bool writeInProgress_ = false;
    // A write batch is open; changes since its last flush wait for one.
    bool batch_ = false;
    bool batchPending_ = false;
    // The running write has begun to alter caches.
    bool changing_ = false;
    bool sourceScan_ = false;
    bool orderedRead_ = false;
    bool noDuplicateCheck_ = false;
    bool restructureMode_ = false;
    // Definitions were changed through this open: its close keeps nothing.
    bool keepNothing_ = false;
    // Taking back a failed change failed too: the caches hold part of it,
    // and the records may not agree with the indexes. Every further write
    // is refused (8965) and the close reports it, until the table is closed.
    bool damaged_ = false;
    std::uint32_t slotReads_ = 0;

    void NoteFieldRules();
    std::int64_t SlotPosition(std::uint32_t n) const;
    void CheckSlotRange(std::uint32_t first, std::uint32_t count) const;

    DataFileHeader header_;
    // The last locale a header's check found available: every open reads the
    // header again, mostly naming the same one, and asking the system about
    // a locale costs more than the rest of the check.
    std::uint32_t availableLocale_ = 0;
    FieldDescriptorList fields_;
    // Set by the destructor: its close may hand what nothing reads after it
    // to the next open rather than copy it.
    bool closingForGood_ = false;
    bool validationNeeded_ = false;
    bool defaultsNeeded_ = false;
    bool hasComputedFields_ = false;
    // The index file's change counter as the creation through this handle
    // left it: EmptyForReuse counts on from there, as a new table would.
    std::uint32_t createdIndexChanges_ = 0;
};

}  // namespace orrisel::engine
