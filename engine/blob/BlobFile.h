#pragma once
// A table's ".BLB" file: BLOB values in chains of fixed-size blocks, a
// last-in first-out chain of free blocks, a cache of blocks and the values
// open in memory (at most 64).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blob/BlobBuffer.h"
#include "engine/blob/BlockPositions.h"
#include "engine/format/BlobBlockHeader.h"
#include "engine/format/BlobFileHeader.h"
#include "engine/blob/BlobFileOwner.h"
#include "engine/format/EngineFieldDescriptor.h"
#include "engine/base/CacheEntry.h"
#include "engine/base/FileHandler.h"
#include "engine/base/SharedAccessLocks.h"

namespace orrisel::engine {

class TBlobBlockCache;
class TBlock;

class TBlobFile : public TFileHandler {
public:
    static constexpr std::size_t MaxOpenBlobs = 64;

    explicit TBlobFile(TBlobFileOwner& owner);
    ~TBlobFile() override;

    std::string ApplyFileExtension(std::string_view name) const override;
    // Nothing when open.
    void Open() override;
    void Close() override;
    void CreateFile() override;
    // The file alone, for its locks: nothing of it is read.
    void OpenFile();

    void ReadHeader();
    void WriteHeader(bool force);
    bool HeaderChanged();
    // Another writer's change rereads the header and drops every cached
    // block together, so no freed block is handed out twice.
    bool CheckForChanges();
    // Every block gone; the change counter is kept.
    void Empty();

    // With `captured`, the blocks are left dirty and listed there.
    void WriteDirtyBlocks(TCapturedEntries* captured = nullptr);
    // What the file holds of the header taken as unknown, so the next write
    // is whole, and the header to be written again: for a flush that failed
    // after its writes were handed over.
    void ForgetFileHeader() {
        fileHeader_.clear();
        header_.modified = 1;
    }
    void DiscardBlocks();
    void UnpinAllBlocks();
    void TrimBlockCache();

    // The writer lock and a reader slot of the sharing protocol (10249).
    void LockForWrite();
    void UnlockForWrite();
    void LockForRead();
    void UnlockForRead();

    // 9494 for a 65th value; 8711 when the chain holds less than its length.
    TStatus OpenBlob(std::uint32_t firstBlock, std::uint16_t fieldNumber, std::uint32_t recordNumber,
                     TBlobOpenMode mode, std::int32_t& handle);
    // 10030 for a handle not open.
    TStatus CloseBlob(std::int32_t handle, std::uint32_t& firstBlock);
    // 8711 when the value ends before offset + length.
    TStatus ReadBlob(std::int32_t handle, std::uint32_t offset, void* destination, std::uint32_t length,
                     std::uint32_t& count);
    TStatus WriteBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t length, const void* source);
    TStatus TruncateBlob(std::int32_t handle, std::uint32_t length);
    TStatus GetBlobSize(std::int32_t handle, std::uint32_t& length) const;
    bool IsOpenBlob(std::int32_t handle) const;

    void SetBlobsRecordNumber(std::uint32_t recordNumber);
    // Writes every modified open value into its chain (all of one record).
    // When it fails, every block is as before it (in the cache; the blocks
    // it appended to the file go to the free chain) and every value is
    // still modified with its old chain: a value written over its chain
    // keeps its old value there.
    void SaveModifiedBlobs();
    // Every open value's first-block position into its field of the record.
    void StoreBlobReferences(const FieldDescriptorList& fields, std::uint8_t* record) const;
    void FreeBlobBuffers();

    // For its lifetime no block is written to make room in the cache, which
    // grows past its capacity instead: a change then cannot be cut off half
    // made by a failed write (a chain half freed while its record still
    // holds it). Room is made first, while nothing is changed: a cache grown
    // so before writes its changed blocks and gives up the excess, and a
    // failure there is thrown with every block as it was. Scopes may nest.
    class THeldWrites {
    public:
        // Without `makeRoom` nothing is written even first: for taking back
        // what a failed write changed.
        explicit THeldWrites(TBlobFile& file, bool makeRoom = true);
        ~THeldWrites();
        THeldWrites(const THeldWrites&) = delete;
        THeldWrites& operator=(const THeldWrites&) = delete;

    private:
        TBlobFile& file_;
        bool wasHeld_ = false;
    };

    const BlobFileHeader& Header() const { return header_; }
    std::uint32_t BlockSize() const { return blockSize_; }
    std::size_t CachedBlockCount() const;
    // True when changed blocks fill half of the block cache (or more).
    bool CacheHalfDirty() const;

private:
    std::uint32_t DataBytes() const;
    std::uint32_t BlocksFor(std::uint32_t bytes) const;
    TBlobBuffer* FindBlob(std::int32_t handle);
    const TBlobBuffer* FindBlob(std::int32_t handle) const;
    // An empty buffer for a value being opened: the last one closed, when
    // kept, so that reading values one after another allocates nothing.
    std::unique_ptr<TBlobBuffer> TakeBuffer();
    std::int32_t NextHandle();
    void StartCache();
    void ResetHeader();
    bool InFile(std::uint32_t position) const;
    std::uint64_t ValueCapacity() const;

    // A pinned block, for a change or a check of its chain (no read check:
    // these run under the writer lock).
    TBlock* FetchBlock(std::uint32_t position, bool readAhead, std::uint32_t count);
    // A block of a value being loaded, where it lies: in the cache, or in
    // the run's bytes (`enciphered` there on an encrypted file). Good until
    // the next fetch.
    struct TLoadBlock {
        BlobBlockHeader header;
        const std::uint8_t* data = nullptr;
        bool enciphered = false;
    };
    // For TryLoadValue, which serves the run; `position` is in the file (the
    // caller checked it, with the status its value's open reports). False when the read check found a change. The
    // cache is asked first: only it holds a change not yet written. A block
    // it lacks enters it only with `cacheIt` (a value to be written, whose
    // save meets the same blocks, or a shared file's); else it is copied
    // from the run, which an exclusive file keeps: a cache entry for each
    // block cost more than the read of the value.
    bool FetchLoadBlock(std::uint32_t position, std::uint32_t count, bool cacheIt, TLoadBlock& block);
    // Reads the run for a block the cache lacks, unless the run being
    // served holds it; false when the read check found a change first.
    bool ReadForBlock(std::uint32_t position, bool readAhead, std::uint32_t count, bool readCheck);
    // Reads `count` blocks from `position` into the run; loads them into the
    // cache unless a value is being loaded.
    void ReadRun(std::uint32_t position, std::uint32_t count);
    bool RunHolds(std::uint32_t position) const;
    // Blocks to read from `position` for a load that wants `count`: a load
    // that goes on where the last run ended reads twice as many as that run
    // (up to the read-ahead limit), so values read in the file's order take
    // a read per 64 KB rather than one per few values. Only a load's run
    // grows: it leaves the blocks the value does not reach outside the cache.
    std::uint32_t ReadAheadCount(std::uint32_t position, std::uint32_t count) const;
    // The block from the run's bytes, into the cache.
    TBlock* LoadFromRun(std::uint32_t position);
    void WriteRun(const std::vector<TBlock*>& run);
    // False when a change was found and the load must start again.
    bool TryLoadValue(TBlobBuffer& blob, TStatus& result);
    // Block positions met on one walk or written by one save.
    using TPositions = TBlockPositions;

    // A pinned, cleared block from the free chain or the end of the file.
    TBlock* AllocateBlock(TPositions& used);
    void FreeBlock(TBlock& block);
    // Frees the chain from `first`, checking it belongs to the record and
    // meets none of the `seen` blocks (9998).
    void VerifyBlobChain(std::uint32_t first, std::uint32_t recordNumber, TPositions seen = {});
    // The pinned first block of the chain a save writes into; `oldLength`
    // is the length the chain held.
    TBlock* FirstSaveBlock(TBlobBuffer& blob, TPositions& used, std::uint32_t& oldLength);
    // The pinned block after `block`: the old chain's next one or a new one.
    TBlock* NextSaveBlock(TBlock& block, std::uint32_t recordNumber, std::uint32_t oldBytesLeft, TPositions& used);
    void SaveValue(TBlobBuffer& blob);
    // What a save of the modified values changed, to be put back when it
    // fails: a value written over its old chain keeps its old value.
    class TSaveLog;
    // The block as the file held it before this save changed it, noted once
    // per block while a save runs.
    void NoteBeforeChange(const TBlock& block);

    TBlobFileOwner& owner_;
    BlobFileHeader header_;
    // The header as the file holds it (enciphered); empty when unknown.
    std::vector<std::uint8_t> fileHeader_;
    std::uint32_t blockSize_ = 0;
    std::uint32_t readAheadLimit_ = 1;
    std::unique_ptr<TBlobBlockCache> cache_;
    // The bytes of one run, kept between runs; a read run can make room by
    // writing one, so each has its own.
    std::vector<std::uint8_t> readBytes_;
    std::vector<std::uint8_t> writeBytes_;
    // The blocks readBytes_ holds as the file has them; none after a write
    // or a discard.
    struct TRun {
        std::uint32_t position = 0;
        std::uint32_t count = 0;
    } run_;
    // While a value is loaded, blocks the cache lacks come from the last run
    // rather than from another read, and only the blocks it reaches enter
    // the cache. A shared file's run serves one load only: another writer
    // may change the file before the next.
    bool servingRun_ = false;
    class TServeRun;  // servingRun_ for one load
    std::vector<std::unique_ptr<TBlobBuffer>> blobs_;
    // The last value closed, emptied, for the next open (SpareValueBytes).
    std::unique_ptr<TBlobBuffer> spare_;
    // The positions a load met, kept between loads for their room.
    TPositions loadSeen_;
    std::int32_t lastHandle_ = 0;
    TSharedAccessLocks locks_{*this};
    TSaveLog* saveLog_ = nullptr;  // while SaveModifiedBlobs runs
};

}  // namespace orrisel::engine
