#pragma once
// A table's index file: its header with the 33 index descriptors, a page
// cache per descriptor slot, and the tree and cursor operations of the
// current index (carried out by TIndexTree and TIndexCursor, which it owns
// and which reach it only through TIndexAccess).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/base/ChangedSpan.h"
#include "engine/base/CollationKeys.h"
#include "engine/base/DbStatus.h"
#include "engine/base/FileHandler.h"
#include "engine/base/SharedAccessLocks.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/IndexAccess.h"
#include "engine/index/IndexCursor.h"
#include "engine/index/IndexKey.h"
#include "engine/index/IndexPage.h"
#include "engine/index/IndexTable.h"
#include "engine/index/IndexTree.h"
#include "engine/index/PageCache.h"
#include "engine/index/RecordFilter.h"

namespace orrisel::engine {

// One record's keys for the indexes it goes into, with what each insert
// searched and where each key went.
struct TRecordKey {
    std::uint8_t slot = 0;
    std::array<std::uint8_t, idx::MaxKeySize + 4> key{};
    std::optional<TInsertPlan> plan;
    TKeyLanding landing;
    // Kept for the index's build instead of inserted (HoldNewKeys): no
    // landing, yet in all the same, so an undo takes it back.
    bool held = false;
};

class TIndexFile final : public TFileHandler, public TIndexAccess {
public:
    // A slot's key layout and name as built from its definition (the
    // descriptor up to the root, which the tree changes); the definition is
    // kept to tell, when the header is read again, whether it changed.
    struct TSlotLayout {
        std::array<std::uint8_t, idx::DscRoot> definition{};
        bool known = false;
        bool sound = false;
        TKeyLayout layout;
        std::string name;
    };
    // Held apart, so a close hands them to what it keeps and an open takes
    // them back without moving each slot; none held: no slot's layout known.
    using TSlotLayouts = std::array<TSlotLayout, idx::SlotCount>;
    // What a closed index file leaves for the next open of the same bytes:
    // its header as the file holds it, its clean pages and each slot's
    // layout, with the file's stamp the open noted before it read the
    // header (or one taken at the close, after a write).
    struct TKeptIndex {
        os::FileStamp stamp;
        std::vector<std::uint8_t> headerFileImage;
        std::unique_ptr<TPageCache> pages;
        std::unique_ptr<TSlotLayouts> layouts;
        // For the next open's bitmaps, whatever the file holds then; kept
        // where the budget has room after the pages.
        TSpareBitmaps spares;
        // Where the indexes' last inserts went, for the inserts of the next
        // open that adopts the pages.
        std::vector<TInsertLeaf> insertLeaves;
        // Bytes of the page images and bitmaps held.
        std::size_t Bytes() const { return pages->Size() * idx::PageSize + spares.Bytes(); }
    };

    explicit TIndexFile(TIndexTable& table);
    ~TIndexFile() override;

    std::string ApplyFileExtension(std::string_view name) const override;
    // OpenFile then Load.
    void Open() override;
    void Close() override;
    void CreateFile() override;
    // The file alone, for its locks: nothing of it is read.
    void OpenFile();
    // Header, current index and cursor read from the open file; the file
    // is closed when they cannot be. An offered kept state is adopted when
    // the header read is byte for byte the kept one and the file's stamp,
    // noted by the open before that read, is the kept one; else it is
    // dropped.
    void Load();
    // Of an open file before its close, when nothing of it waits to be
    // written: what the next open of its bytes may adopt, with the clean
    // pages used last that `budget` bytes of images hold (they leave this
    // file's cache); nullptr when its header is not as the file holds it or
    // the file's stamp is unknown. The stamp is the one noted at the open
    // while nothing was written since: a stamp no later than the reads.
    std::unique_ptr<TKeptIndex> Keep(std::size_t budget);
    // For the next Load alone.
    void OfferKept(std::unique_ptr<TKeptIndex> kept) { offeredKept_ = std::move(kept); }
    // Load for the file this handle has just created and holds: its header
    // is the one in memory, not read back.
    void StartWritten();

    // Header. True when the bytes read are those the offered kept state
    // holds (OfferKept), which passed every check when they were kept.
    bool ReadHeader();
    void WriteHeader(bool force);
    bool HeaderChanged();
    void Empty();
    void IncRecordCount();
    void DecRecordCount();
    std::uint32_t HeaderRecordCount() const override;
    std::uint32_t ChangeCounter() const;
    std::uint32_t AppendPosition() const override;
    const std::uint8_t* HeaderImage() const { return header_.data(); }
    bool GetNoPrimaryIndex() const override { return header_[idx::HdrNoPrimaryIndex] != 0; }
    void SetNoPrimaryIndex(bool value);
    int GetSecondaryIndexCount() const override;
    void SetSecondaryIndexCount(int count);
    int GetIndexFieldCount() const;
    bool GetIndexUnique() const;
    std::array<std::uint16_t, idx::MaxKeyFields> GetIndexFieldNumbers() const;
    TIndexDescriptor GetIndexDescriptor(int slot) const override;
    // The slot's key size alone, without decoding its whole descriptor.
    std::uint16_t GetIndexKeySize(int slot) const;

    // The table's fields changed: key layouts are built afresh.
    void ForgetLayouts();
    // Texts compared under the table's locale keep their collation sort keys
    // from key to key (TCollationKeys): for a file whose few texts meet on
    // every insert and lookup, such as a result table's groups. They come
    // from the session and go back to it at the close, for the next
    // statement's result table.
    void KeepCollationKeys();

    // Descriptor maintenance; the file must be open exclusively.
    void DefinePrimaryIndex(const TIndexDescriptor& descriptor);
    void AddSecondaryIndex(const TIndexDescriptor& descriptor);
    void SetIndexDescriptor(int slot, const TIndexDescriptor& descriptor);
    void SetIndexNameAndFields(int slot, const TIndexDescriptor& descriptor);
    void DeleteIndex(bool compact);

    // The current index.
    void SetCurrentIndex(std::uint8_t slot) override;
    void SelectIndexByName(std::string_view name);
    std::uint8_t CurrentIndexSlot() const override { return currentSlot_; }
    // A slot's key layout without switching to it (nullptr when its
    // definition gives none): a write tells unchanged keys apart by it.
    const TKeyLayout* SlotLayout(std::uint8_t slot);
    const std::string& CurrentIndexName() const;
    bool BitmapMode() const override {
        return currentSlot_ == idx::NoIndex ||
               (currentSlot_ == idx::PrimarySlot && (GetNoPrimaryIndex() || layout_->keySize == 0));
    }
    std::uint32_t RootPosition() const override;
    void SetRootPosition(std::uint32_t position) override;

    // Pages of the current index (see TIndexAccess).
    bool GetPage(std::uint32_t position, bool asNew, TPage*& page) override;
    TPage* AllocatePage() override;
    void ReservePages(int count, std::vector<TPageRef>& pins) override;
    void FreePage(TPage& page) override;
    // The cache's changes and the current index's own frees and allocations:
    // a page taken or freed by one index's tree changes no page of another.
    std::uint64_t PageChanges() const override {
        return pages_->Changes() + (currentSlot_ < idx::SlotCount ? treeChanges_[currentSlot_] : 0);
    }
    // With `captured`, the pages are left dirty and listed there.
    bool WriteDirtyPages(TCapturedEntries* captured = nullptr);
    // What the file holds of the header and the cached pages taken as
    // unknown, so the next writes are whole: for a flush that failed after
    // its writes were handed over.
    void ForgetFileImages();
    // The header is written at the next flush.
    void MarkHeaderChanged() { header_[idx::HdrChanged] = 1; }
    // The change counter moves on as a write of the header would move it;
    // the header is left to be written.
    void CountChangeUnwritten();
    // The counter as a file made anew counted it, for a private file emptied
    // to serve as one (TDataFile::EmptyForReuse): it is written, counted on,
    // with the header's next write.
    void SetChangeCounter(std::uint32_t counter);
    // Every cached page dropped; the cursor keeps the key it stood on and
    // goes back to it when next used (TDataFileCursor).
    void DiscardPages();
    void UnpinAllPages();
    void TrimPageCaches();
    // Bytes of page images the cache may hold (TPageCache).
    void SetPageBudget(std::size_t bytes) {
        pageBudget_ = bytes;
        pages_->SetBudget(bytes);
    }
    const TPageCache& PageCache() const { return *pages_; }
    std::uint32_t CacheHits() const { return hits_; }
    std::uint32_t CacheMisses() const { return misses_; }
    std::uint32_t PagesRead() const { return pagesRead_; }
    std::uint32_t PagesWritten() const { return pagesWritten_; }

    // For its lifetime no page is written to make room in the cache, which
    // grows past its budget instead: a write that fails can then never
    // leave a tree half changed (a split half made, counts raised for a key
    // that is not there), nor can the taking back of a failed change fail
    // so. Room is made first, while nothing is changed: the oldest changed
    // pages are written until HeldRoom page objects are free, and a failure
    // there is thrown with every page as it was. Scopes may nest.
    class THeldWrites {
    public:
        explicit THeldWrites(TIndexFile& file);
        ~THeldWrites() { file_.held_ = wasHeld_; }
        THeldWrites(const THeldWrites&) = delete;
        THeldWrites& operator=(const THeldWrites&) = delete;

    private:
        TIndexFile& file_;
        bool wasHeld_;
    };
    // Enough for what most single changes take; a change that takes more grows the cache.
    static constexpr std::size_t HeldRoom = TPageCache::MinPages / 2;

    // Tree updates of the current index.
    void InsertKey(const std::uint8_t* key, std::uint32_t recordNumber);
    // InsertKey on `slot`, made current unless the key is held (HoldNewKeys),
    // which leaves the current index as it was.
    void InsertKeyOn(std::uint8_t slot, const std::uint8_t* key, std::uint32_t recordNumber);
    // A new record's keys in two steps with nothing between them: the first
    // searches every unique index for its key (DuplicateKey, nothing
    // changed, when one is there) and keeps where each goes; the second
    // inserts every key, along the path found where there is one, and notes
    // where each went. The current index is the last inserted key's
    // afterwards (held keys switch to none). A failure leaves the keys
    // before the failing one in, each with its landing, and the landings of
    // the rest as they were. Only the landing of `positioned`'s key (the
    // index the cursor stands on after the write) carries its key position;
    // the others' is 0, unknown, as no search sums it.
    void PlanRecordKeys(std::vector<TRecordKey>& keys, bool checkDuplicates);
    void InsertRecordKeys(std::vector<TRecordKey>& keys, std::uint32_t recordNumber, std::uint8_t positioned);
    void DeleteKey(const std::uint8_t* key);
    // `count` keys, `stride` bytes apart, deleted in their order as
    // DeleteKey of each would (TIndexTree::DeleteRun); `done` counts those
    // gone, also when one fails.
    void DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count, std::size_t& done);
    // The first keys of `from` replaced by those of `to` with their
    // record numbers as a run on the pages in memory (TIndexTree::SwapRun):
    // how many, none when fewer than two go that way. Only the checks of the
    // kept paths before it read pages, so nothing fails once the run is taken.
    std::size_t SwapKeys(const std::uint8_t* from, const std::uint8_t* to, std::size_t stride,
                         const std::uint32_t* records, std::size_t count);
    // Levels of `slot`'s tree (TIndexTree::Depth); the current index is
    // left as it was, also when a read fails.
    int Depth(std::uint8_t slot);
    // The pages `slot`'s tree has taken and freed through this object. A
    // tree's depth changes only with its root, and a root comes (a split's
    // new root) and goes (a collapse) with a page taken or freed: while this
    // count stands and no one else writes, Depth(slot) stands too.
    std::uint64_t TreeChanges(std::uint8_t slot) const { return treeChanges_.at(slot); }
    // New keys held back from the indexes that are empty: for a file no one
    // else reads whose rows all come in before anything looks at its
    // indexes. From HoldNewKeys on, a key inserted into an index without
    // root is kept (its landing unknown) and a delete of a kept key takes
    // it back; an index that holds keys takes its own at once, as always.
    // BuildHeldKeys builds each such index from its kept keys in key order
    // (BuildIndexFromSortedKeys; keys that compare equal go in one at a time,
    // in the order they came) and ends the holding, as DropHeldKeys does
    // without building. The current index is left as it was. The keys held
    // for each slot in `ascending` came strictly ascending by its comparison
    // (their writer sorted its rows so, and found them so): they are built
    // as they came, not compared again.
    void HoldNewKeys();
    void BuildHeldKeys(const TIndexSlots& ascending = {});
    void DropHeldKeys() { heldKeys_.reset(); }
    bool HoldsNewKeys() const { return heldKeys_ != nullptr; }
    // Room for `count` more keys of `slot` among the held ones, when its
    // keys are held (an insert would keep them, as HoldKey does); false
    // otherwise. Made before a run of rows whose every key is held, so that
    // KeepHeldKey then neither checks nor allocates.
    bool ReserveHeldKeys(std::uint8_t slot, std::size_t count);
    // `key` kept for `slot` within the room ReserveHeldKeys made: what an
    // insert of it while held keeps, and nothing can fail.
    void KeepHeldKey(std::uint8_t slot, const std::uint8_t* key, std::size_t size, std::uint32_t recordNumber) noexcept;
    // The room the last built holding left for the next (see spareHeldKeys_).
    std::size_t SpareHeldRoom() const { return spareHeldKeys_ ? KeyRoom(*spareHeldKeys_) : 0; }
    void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber);

    // Locks against other processes; false when every attempt was refused.
    bool LockForWrite();
    void UnlockForWrite();
    bool LockForRead();
    void UnlockForRead();

    // Keys, search and ranges.
    // With a landing of the key on the current index, the cursor stands
    // there without a search when the landing still holds the key.
    bool FindKey(const std::uint8_t* key, bool nearest, bool reposition, const TKeyLanding* landing = nullptr);
    bool FindKeyPrefix(const std::uint8_t* key, std::uint16_t length);
    void CheckDuplicateKey(const std::uint8_t* key);
    void SetRangeStart(const std::uint8_t* key);
    void SetRangeEnd(const std::uint8_t* key);
    void ActivateRange();
    void ResetRange();
    void ComputeRangeBounds();
    std::uint32_t EstimateKeyCount(int op, const std::uint8_t* constant, std::size_t partialLength) override;

    // The cursor.
    TIndexCursor& Cursor() override { return *cursor_; }
    TIndexTree& Tree() override { return *tree_; }
    void First();
    void Last();
    void Skip(std::int32_t count) { cursor_->Skip(count); }
    void SetRecNo(std::int32_t n);
    std::int32_t GetRecNo();
    std::int32_t GetRecordCount();
    const std::uint8_t* GetCurrentKey() const;
    std::uint32_t GetCurrentRecordNumber() const { return cursor_->GetCurrentRecordNumber(); }
    void GotoPhysicalRecord(std::uint32_t recordNumber);
    void SnapToVisibleRecord();
    std::int32_t GetReadAheadCount(std::int32_t maximum, bool forward);
    bool Bof() const { return cursor_->Bof(); }
    bool Eof() const { return cursor_->Eof(); }

    // Record filters: the answers are status codes (10050 for a handle that
    // is not the table's, 10051 for a filter without condition or callback).
    // A filter condition is the compiled buffer when one is given, else the
    // tree. The filter owns its tree: a tree handed over is freed with the
    // filter, or at once when the call refuses it.
    void SetFilterRecords(TFilterRecords* records) { filterRecords_ = records; }
    TStatus CreateFilter(void* callbackData, std::span<const std::uint8_t> buffer, ExprNodePtr tree,
                         TRecordCallback callback, bool restricted, TFilter*& handle);
    TStatus SetFilterExpression(std::span<const std::uint8_t> buffer, ExprNodePtr tree, TFilter* handle);
    // nullptr: every filter.
    TStatus FreeFilter(TFilter* handle);
    TStatus ActivateFilter(TFilter* handle);
    TStatus DeactivateFilter(TFilter* handle);
    TStatus BuildFilterBitmap(TFilter* handle);
    int GetFilterCount() const;
    TFilter* GetFilter(int n) const;

    const std::string& IndexFileName() const override { return FileName(); }

private:
    // Load's steps; the header is read first with `readHeader`.
    void StartFile(bool readHeader);
    std::uint8_t* Descriptor(int slot) { return header_.data() + idx::HdrDescriptors + slot * idx::DescriptorSize; }
    const std::uint8_t* Descriptor(int slot) const {
        return header_.data() + idx::HdrDescriptors + slot * idx::DescriptorSize;
    }
    void RequireExclusive() const;
    bool ChecksDuplicates() const;
    [[noreturn]] void RaiseDuplicate() const;
    void CheckNewIndex(const TIndexDescriptor& descriptor) const;
    void StoreDefinition(int slot, const TIndexDescriptor& descriptor);
    // The slot's definition bytes were changed here: its layout is built afresh.
    void DefinitionChanged(int slot);
    TPageFormat CurrentFormat() const;
    void LoadCurrentIndex();
    TSlotLayout& KeptLayout(std::uint8_t slot);
    TPage& TakePageObject();
    TPage& AppendPage();
    // The free chain's page at `position`, about to be taken, is one.
    void CheckChainedPage(const TPage& page, std::uint32_t position) const;
    TPage& ReadPage(std::uint32_t position, bool asNew);
    void WritePage(TPage& page);
    void WritePages(const std::vector<TPage*>& pages, TCapturedEntries* captured = nullptr);
    void AddPage(TRangeWriter& writer, TPage& page);
    void StoreOverImage(TRangeWriter& writer, TPage& page, std::uint8_t* image);
    void StoreAside(TRangeWriter& writer, TPage& page);
    void ResetHeader();
    void Encipher(std::uint8_t* bytes, std::size_t length) const;
    bool KnownFilter(const TFilter* handle) const;
    TStatus SetFiltersActive(TFilter* handle, bool active);
    ExprNodePtr FilterTree(std::span<const std::uint8_t> buffer) const;
    TFilterRecords& FilterRecords() const;

    std::array<std::uint8_t, idx::PageSize> header_{};
    // The header as the file holds it (enciphered); empty when unknown.
    std::vector<std::uint8_t> headerFileImage_;
    // The buffer of the last kept header an open took up: the next read of
    // the header (after a close handed headerFileImage_ on) fills it.
    std::vector<std::uint8_t> spareHeaderImage_;
    // Owned apart, so a close hands it to what it keeps and an open takes
    // it back whole.
    std::unique_ptr<TPageCache> pages_;
    std::size_t pageBudget_ = TPageCache::StartingBudget();
    std::vector<std::uint8_t> storeImage_;  // a page stored for a write, or the bytes a store over its image replaced
    std::vector<TPage*> dirtyPages_;  // a flush's pages, kept for the capacity (WriteDirtyPages)
    std::size_t storeImageZerosFrom_ = 0;  // where storeImage_ holds only zeros to its end
    std::unique_ptr<TSlotLayouts> slotLayouts_;  // made at the first slot's layout built
    std::unique_ptr<TKeptIndex> offeredKept_;
    std::uint8_t currentSlot_ = 0;
    // Per index slot, its pages freed and taken (see PageChanges).
    std::array<std::uint64_t, idx::SlotCount> treeChanges_{};
    std::unique_ptr<TCollationKeys> collationKeys_;  // null unless kept
    TSharedAccessLocks locks_{*this};
    std::uint32_t hits_ = 0, misses_ = 0, pagesRead_ = 0, pagesWritten_ = 0;
    std::unique_ptr<TIndexTree> tree_;
    std::unique_ptr<TIndexCursor> cursor_;
    TFilterRecords* filterRecords_ = nullptr;
    bool held_ = false;  // see THeldWrites
    // Per slot while keys are held: their bytes one after another and their
    // records, in the order they came.
    struct THeldKeys {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> records;
    };
    using THeldSlots = std::array<THeldKeys, idx::SlotCount>;
    std::unique_ptr<THeldSlots> heldKeys_;
    // The last built holding's buffers, emptied: a kept result filled again
    // by its next run holds its keys in their room instead of growing each
    // slot's buffers from nothing, an allocation and a copy at every doubling.
    // Only a small holding is kept (SpareHeldBytes), so a large result's
    // room goes back once it is built.
    std::unique_ptr<THeldSlots> spareHeldKeys_;
    static constexpr std::size_t SpareHeldBytes = 256 * 1024;
    void KeepSpareHeld(std::unique_ptr<THeldSlots> held);
    static std::size_t KeyRoom(const THeldSlots& held);
    // The key is kept for `slot` (see HoldNewKeys), found by its own layout
    // and root: a row's keys are held without the index switches an insert
    // makes, which every row of a result would pay once per index.
    bool HoldKey(std::uint8_t slot, const std::uint8_t* key, std::uint32_t recordNumber);
    bool TakeBackHeldKey(const std::uint8_t* key);
    void BuildHeld(THeldKeys& held, bool ascending);
};

}  // namespace orrisel::engine
