/*
 * Keeps BLOB values as chains of fixed-size blocks in one file. Each block's header names its
 * owner record, the next block and the bytes it uses. Freed blocks form a chain whose head is in
 * the file header. OpenBlob copies a whole value into a memory buffer through TryLoadValue, which
 * starts over while a read check reports another writer's change. ReadBlob, WriteBlob and
 * TruncateBlob work on that buffer alone. SaveModifiedBlobs writes the modified buffers back by
 * reusing the old chain, taking or freeing blocks as needed, and TSaveLog puts every changed block
 * back if the save throws. Blocks pass through TBlobBlockCache, which writes them back through
 * WriteRun, while reads fill one run of consecutive blocks kept in readBytes_.
 */
#include "engine/blob/BlobFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine/base/ChangedSpan.h"
#include "engine/blob/BlobBlockCache.h"
#include "engine/format/DataFileHeader.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/HeaderChangeCounter.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "engine/base/TableFileName.h"

namespace orrisel::engine {

namespace {

// An empty value has no storage; memcpy must not see its null pointer.
void CopyBytes(void* destination, const void* source, std::size_t count) {
    if (count > 0) std::memcpy(destination, source, count);
}

// Byte budgets that StartCache turns into block counts by dividing them by the block size.
constexpr std::uint32_t CacheBytes = 262140;
constexpr std::uint32_t MaxCachedBlocks = 4096;
constexpr std::uint32_t ReadAheadBytes = 65535;
// A load's first read asks for SmallValueBytes / blockSize_ blocks: 4 with 1024-byte blocks, and 0
// for blocks over 4096 bytes, which ReadRun raises to 1.
constexpr std::uint32_t SmallValueBytes = 4096;
// A read check that keeps finding changes gives up rather than spin.
constexpr int MaxLoadAttempts = 16;

// Unpins its block when the scope ends.
class TPin {
public:
    explicit TPin(TBlock* block = nullptr) : block_(block) {}
    ~TPin() { Release(); }
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;
    // Unpins the block held before taking the new one, so a TPin walking a chain holds one pin at
    // a time. The new block's existing pin is taken over, not added to.
    TPin& operator=(TBlock* block) {
        Release();
        block_ = block;
        return *this;
    }
    TBlock* operator->() const { return block_; }
    TBlock* get() const { return block_; }

private:
    void Release() {
        if (block_ != nullptr) block_->Unpin();
        block_ = nullptr;
    }
    TBlock* block_;
};

// Clears the marks a read run set, also when it fails.
class TMarks {
public:
    ~TMarks() {
        for (TBlock* block : blocks) block->SetHeld(false);
    }
    std::vector<TBlock*> blocks;
};

// At least `size` bytes of a buffer kept between runs.
std::uint8_t* Room(std::vector<std::uint8_t>& buffer, std::size_t size) {
    // The buffer only grows, so runs no larger than the largest so far allocate nothing. Bytes
    // left from an earlier run are not cleared.
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// The value's bytes made `length` long (new bytes zero); on failure the
// value is as it was.
void ResizeValue(std::vector<std::uint8_t>& data, std::size_t length) {
    // A failed resize leaves the vector unchanged, and the failure is raised as the engine's
    // OutOfMemory status.
    try {
        data.resize(length);
    } catch (const std::bad_alloc&) {
        RaiseEngineError(status::OutOfMemory);
    }
}

// `length` bytes from `source` at `offset` of the value, which grows to
// hold them (a gap before `offset` reads as zeros). What goes past the
// value's end is appended rather than cleared first and copied over: a new
// value is written past its end whole. On failure the value is as it was.
void WriteValueBytes(std::vector<std::uint8_t>& data, std::size_t offset, std::size_t length, const std::uint8_t* source) {
    const std::size_t size = data.size();
    // Example: with size 10, offset 8 and length 5, inside is 2, so 3 bytes are appended (size 13)
    // and 2 are copied over bytes 8 and 9. With offset 12, inside is 0: the value grows to 12 with
    // zeros at 10 and 11, and then 3 bytes are appended.
    const std::size_t inside = offset < size ? std::min(length, size - offset) : 0;
    try {
        if (offset > size) data.resize(offset);
        data.insert(data.end(), source + inside, source + length);
    } catch (const std::bad_alloc&) {
        // If the append fails after the gap was added, the value shrinks back to its old size.
        data.resize(size);  // a shrink: it cannot fail
        RaiseEngineError(status::OutOfMemory);
    }
    // Existing bytes are overwritten only after the growth succeeded, so a throw above leaves them
    // untouched.
    CopyBytes(data.data() + offset, source, inside);
}

// Room for `length` bytes in an emptied value, to be appended: a load
// fills every byte, so none is cleared first.
void EmptyValueFor(std::vector<std::uint8_t>& data, std::size_t length) {
    // clear keeps the capacity, so a buffer reused from spare_ reallocates only for a longer
    // value.
    data.clear();
    try {
        data.reserve(length);
    } catch (const std::bad_alloc&) {
        RaiseEngineError(status::OutOfMemory);
    }
}

// The first `count` data bytes of a block appended to the value; the
// cipher's stream starts at the data's first byte, so a part deciphers alone.
void AppendBlockData(const std::uint8_t* data, bool enciphered, std::uint32_t count, std::vector<std::uint8_t>& value) {
    // The value's length before the insert is kept because the insert may reallocate. The uint16
    // cast holds because count never exceeds DataBytes(), and StartCache keeps the block size at
    // most 0xFFFF.
    const std::size_t at = value.size();
    value.insert(value.end(), data, data + count);
    if (enciphered) DecipherBuffer(value.data() + at, static_cast<std::uint16_t>(count), kDataSeedA, kDataSeedB);
}

// A closed value's buffer larger than this is freed rather than kept for
// the next open.
constexpr std::size_t SpareValueBytes = 256 * 1024;

}  // namespace

TBlobFile::TBlobFile(TBlobFileOwner& owner) : TFileHandler(false), owner_(owner) {}

TBlobFile::~TBlobFile() {
    // Qualified so the call is this class's Close, which also drops the values and the cache.
    if (IsOpen()) TBlobFile::Close();
}

std::string TBlobFile::ApplyFileExtension(std::string_view name) const {
    return ForceFileExtension(name, ".BLB");
}

void TBlobFile::StartCache() {
    blockSize_ = owner_.GetBlobBlockSize();
    // The block size comes from the owner. The upper bound keeps every block's byte counts within
    // 16 bits.
    if (blockSize_ < DataFileHeader::MinBlobBlockSize || blockSize_ > 0xFFFF) Fail(status::BlobFieldsOrBlockSize);
    // Example: 1024-byte blocks give 65535 / 1024 = 63 blocks of read-ahead and a capacity of
    // min(262140 / 1024, 4096) = 255 blocks.
    readAheadLimit_ = std::max<std::uint32_t>(1, ReadAheadBytes / blockSize_);
    // WriteRun writes the run's blocks one after another from the first block's position, so every
    // run the cache passes must hold consecutive positions.
    cache_ = std::make_unique<TBlobBlockCache>(blockSize_, [this](const std::vector<TBlock*>& run) { WriteRun(run); });
    cache_->SetCapacity(std::min(CacheBytes / blockSize_, MaxCachedBlocks));
}

void TBlobFile::Open() {
    if (IsOpen()) return;
    OpenFile();
    try {
        StartCache();
        ReadHeader();
    } catch (...) {
        TBlobFile::Close();
        throw;
    }
}

void TBlobFile::OpenFile() {
    if (IsOpen()) return;
    TFileHandler::Open();
    locks_.Forget();
}

void TBlobFile::Close() {
    // Open values are dropped unsaved, so SaveModifiedBlobs must run first to keep their changes.
    FreeBlobBuffers();
    run_ = {};
    cache_.reset();
    fileHeader_.clear();
    locks_.Forget();
    TFileHandler::Close();
}

void TBlobFile::ResetHeader() {
    // Emptying fileHeader_ and setting modified make the next WriteHeader write the whole header.
    // The change counter is left as it is.
    fileHeader_.clear();
    header_.version = BlobFileHeader::CurrentVersion;
    header_.firstFreeBlock = 0;
    // The first block is appended right after the header.
    header_.nextFreePosition = BlobFileHeader::Size;
    header_.modified = 1;
}

void TBlobFile::CreateFile() {
    TFileHandler::CreateFile();
    StartCache();
    // Only a new file starts the change counter from the default header.
    header_ = {};
    ResetHeader();
}

void TBlobFile::ReadHeader() {
    BlobFileHeaderBytes bytes;
    Seek(0, 0);
    Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    // The bytes are kept exactly as read, enciphered, so WriteHeader's WriteOver knows what the
    // file holds.
    fileHeader_.assign(bytes.begin(), bytes.end());
    const BlobFileHeader header = DecodeBlobFileHeader(bytes, owner_.IsEncrypted());
    CheckBlobFileHeader(header, blockSize_, FileName());
    // header_ is replaced only after the check passes, so a bad header keeps the previous one.
    header_ = header;
}

void TBlobFile::WriteHeader(bool force) {
    if (!force && header_.modified == 0) return;
    // Each write moves the counter on, which is how ChangeCounterDiffers in another process sees
    // the change.
    header_.changeCounter = NextChangeCount(header_.changeCounter);
    const BlobFileHeaderBytes bytes = EncodeBlobFileHeader(header_, owner_.IsEncrypted());
    WriteOver(*this, 0, fileHeader_, bytes.data(), bytes.size());
    // Cleared only after the write returned, so a failed write leaves the header due again.
    header_.modified = 0;
}

bool TBlobFile::HeaderChanged() {
    if (!ChangeCounterDiffers(*this, header_.changeCounter, owner_.IsEncrypted())) return false;
    ReadHeader();
    return true;
}

bool TBlobFile::CheckForChanges() {
    if (!HeaderChanged()) return false;
    // DiscardBlocks also empties run_, so bytes read before the change cannot serve a later load.
    DiscardBlocks();
    return true;
}

void TBlobFile::Empty() {
    Seek(BlobFileHeader::Size, 0);
    Write(nullptr, 0);
    // The header is reset in memory only; modified makes the next WriteHeader store it.
    ResetHeader();
    DiscardBlocks();
}

void TBlobFile::WriteDirtyBlocks(TCapturedEntries* captured) {
    // These wrappers check cache_ because they can run before StartCache or after Close.
    if (cache_) cache_->WriteDirtyBlocks(captured);
}
void TBlobFile::DiscardBlocks() {
    run_ = {};
    if (cache_) cache_->DiscardBlocks();
}
void TBlobFile::UnpinAllBlocks() {
    if (cache_) cache_->UnpinAll();
}
void TBlobFile::TrimBlockCache() {
    if (cache_) cache_->TrimBlockCache();
}

TBlobFile::THeldWrites::THeldWrites(TBlobFile& file, bool makeRoom) : file_(file) {
    TBlobBlockCache* cache = file.cache_.get();
    if (cache == nullptr) return;
    // The outer state is remembered so a nested scope ends without releasing the outer one.
    wasHeld_ = cache->Held();
    if (makeRoom && !wasHeld_ && cache->Count() > cache->Capacity()) {
        // If these writes throw, the constructor leaves before SetHeld and the destructor never
        // runs, so the held state is unchanged.
        cache->WriteDirtyBlocks();
        cache->TrimBlockCache();
    }
    cache->SetHeld(true);
}

TBlobFile::THeldWrites::~THeldWrites() {
    if (file_.cache_) file_.cache_->SetHeld(wasHeld_);
}
std::size_t TBlobFile::CachedBlockCount() const { return cache_ ? cache_->Count() : 0; }

bool TBlobFile::CacheHalfDirty() const { 
    // The DirtyCount check keeps a cache with nothing dirty from ever counting. Example: with
    // capacity 255 this is true from 128 dirty blocks.
    return cache_ && cache_->DirtyCount() > 0 && cache_->DirtyCount() * 2 >= cache_->Capacity();
}

void TBlobFile::LockForWrite() {
    // Lock failures are thrown as LockFailure rather than returned.
    if (!locks_.LockWriter()) Fail(status::LockFailure);
}

void TBlobFile::UnlockForWrite() {
    if (!locks_.UnlockWriter()) Fail(status::LockFailure);
}

void TBlobFile::LockForRead() {
    if (!locks_.LockReader()) Fail(status::LockFailure);
}

void TBlobFile::UnlockForRead() {
    if (!locks_.UnlockReader()) Fail(status::LockFailure);
}

std::uint32_t TBlobFile::DataBytes() const { return blockSize_ - BlobBlockHeader::Size; }

// Rounds up. Example: if DataBytes() were 1000, 2500 bytes need 3 blocks and 0 bytes need 0.
std::uint32_t TBlobFile::BlocksFor(std::uint32_t bytes) const { return (bytes + DataBytes() - 1) / DataBytes(); }

bool TBlobFile::InFile(std::uint32_t position) const {
    // A position past nextFreePosition was never allocated and counts as outside the file even
    // when it is aligned.
    return IsBlobBlockPosition(position, blockSize_) && position < header_.nextFreePosition;
}

std::uint64_t TBlobFile::ValueCapacity() const {
    // Allocated blocks times their data bytes is an upper bound for any value's length. It is
    // 64-bit because the product can pass 32 bits.
    return std::uint64_t{(header_.nextFreePosition - BlobFileHeader::Size) / blockSize_} * DataBytes();
}

// Blocks -------------------------------------------------------------------

TBlock* TBlobFile::FetchBlock(std::uint32_t position, bool readAhead, std::uint32_t count) {
    if (!InFile(position)) Fail(status::CorruptBlobBuffers);
    TBlock* block = cache_->Find(position);
    if (block == nullptr) {
        (void)ReadForBlock(position, readAhead, count, false);
        // ReadRun puts the blocks into the cache unless a load is serving the run. In that case
        // the block is taken from the run here.
        block = cache_->Find(position);
        if (block == nullptr) block = LoadFromRun(position);
    }
    // The caller owns this pin and must release it, as TPin does.
    block->PinAsUsed(FileName());
    return block;
}

bool TBlobFile::FetchLoadBlock(std::uint32_t position, std::uint32_t count, bool cacheIt, TLoadBlock& block) {
    TBlock* cached = cache_->Find(position);
    if (cached == nullptr) {
        // A block in the current run needs no read. Otherwise the run is read with read-ahead and
        // the read check, and a found change returns false so TryLoadValue starts over.
        if (!RunHolds(position) && !ReadForBlock(position, true, count, true)) return false;
        if (!cacheIt) {
            if (!RunHolds(position)) Fail(status::CorruptBlobBuffers);
            const std::uint8_t* stored = readBytes_.data() + std::size_t{position - run_.position};
            const bool encrypted = owner_.IsEncrypted();
            // Data taken straight from the run is still enciphered on an encrypted file, so
            // AppendBlockData deciphers its copy.
            block = {LoadBlockHeader(stored, encrypted), stored + BlobBlockHeader::Size, encrypted};
            return true;
        }
        cached = LoadFromRun(position);  // taken as the block used last
    } else {
        // Keeps the value's blocks recent in the cache's order.
        cache_->MoveToFront(cached);
    }
    // Cached entries went through Load with the file's encryption flag, so they are appended
    // without deciphering.
    block = {cached->header, cached->data.data(), false};
    return true;
}

bool TBlobFile::ReadForBlock(std::uint32_t position, bool readAhead, std::uint32_t count, bool readCheck) {
    if (servingRun_ && RunHolds(position)) return true;
    if (readCheck && !owner_.StrictChangeDetection() && owner_.BeginRead()) return false;
    // Blocks from `position` to the end of the allocated area, at least 1 for a position in the
    // file. Example: nextFreePosition at position + 5 blocks gives 5, so read-ahead never reads
    // past the last allocated block.
    const std::uint32_t inFile = (header_.nextFreePosition - position) / blockSize_;
    ReadRun(position, readAhead ? std::min(ReadAheadCount(position, count), inFile) : 1);
    return true;
}

std::uint32_t TBlobFile::ReadAheadCount(std::uint32_t position, std::uint32_t count) const {
    // Worked out in 64 bits so that a run ending near 4 GiB cannot wrap.
    const std::uint64_t runEnd = run_.position + std::uint64_t{run_.count} * blockSize_;
    const bool continues = servingRun_ && run_.count > 0 && position == runEnd;
    // Example: the last run read 4 blocks and the load asks for 2 at its end, so max(2, 8) = 8 are
    // read. Runs after it read 16, then 32, then the limit (63 with 1024-byte blocks).
    return std::min(readAheadLimit_, continues ? std::max(count, 2 * run_.count) : count);
}

bool TBlobFile::RunHolds(std::uint32_t position) const {
    // Dividing avoids computing the run's end. Example: a run at P with count 3 holds P + 2 blocks
    // but not P + 3. An emptied run, with count 0, holds nothing.
    return position >= run_.position && (position - run_.position) / blockSize_ < run_.count;
}

TBlock* TBlobFile::LoadFromRun(std::uint32_t position) {
    if (!RunHolds(position)) Fail(status::CorruptBlobBuffers);
    const std::uint8_t* stored = readBytes_.data() + std::size_t{position - run_.position};
    // Making room writes only cached blocks, never this one: the bytes stay good.
    TBlock* block = cache_->TakeEntry(position);
    if (block == nullptr) Fail(status::CorruptBlobBuffers);
    block->Load(stored, owner_.IsEncrypted());
    return block;
}

void TBlobFile::ReadRun(std::uint32_t position, std::uint32_t count) {
    // A count of 0, as SmallValueBytes / blockSize_ gives for large blocks, still reads one block.
    count = std::max<std::uint32_t>(count, 1);
    const std::size_t size = std::size_t{count} * blockSize_;
    std::uint8_t* bytes = Room(readBytes_, size);
    // Cleared before the read, so a throwing Seek or Read leaves no run describing half-read
    // bytes.
    run_ = {};
    Seek(position, 0);
    const auto got = static_cast<std::size_t>(Read(bytes, static_cast<std::int32_t>(size), Exclusive()));
    std::fill(bytes + got, bytes + size, std::uint8_t{0});  // beyond the end of an exclusive file
    run_ = {position, count};
    if (servingRun_) return;  // each block is loaded when the value reaches it
    TMarks marks;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Every cached block of the run is marked held before any entry is taken for the others.
        // TMarks clears the marks when the run ends or throws.
        if (TBlock* cached = cache_->Find(position + i * blockSize_)) {
            cached->SetHeld(true);
            marks.blocks.push_back(cached);
        }
    }
    // Last block first, so that the one asked for ends at the front.
    for (std::uint32_t i = count; i-- > 0;) {
        const std::uint32_t at = position + i * blockSize_;
        TBlock* block = cache_->Find(at);
        if (block == nullptr) {
            block = cache_->TakeEntry(at);
            if (block == nullptr) Fail(status::CorruptBlobBuffers);
        } else {
            cache_->MoveToFront(block);
            // A dirty block holds changes the file bytes would undo, and a pinned one is in use,
            // so both keep their contents.
            if (block->Pins() > 0 || block->Dirty()) continue;
        }
        // New entries and clean unpinned ones are loaded from the bytes just read.
        block->Load(bytes + std::size_t{i} * blockSize_, owner_.IsEncrypted());
    }
}

void TBlobFile::WriteRun(const std::vector<TBlock*>& run) {
    const std::size_t size = run.size() * blockSize_;
    // writeBytes_ is a separate buffer because an entry taken during ReadRun can trigger this
    // write while readBytes_ holds the run.
    std::uint8_t* bytes = Room(writeBytes_, size);
    for (std::size_t i = 0; i < run.size(); ++i) run[i]->Store(bytes + i * blockSize_, owner_.IsEncrypted());
    run_ = {};  // the file no longer holds what was read
    Seek(run.front()->position, 0);
    Write(bytes, static_cast<std::int32_t>(size));
}

TBlock* TBlobFile::AllocateBlock(TPositions& used) {
    TBlock* block = nullptr;
    const std::uint32_t head = header_.firstFreeBlock;
    if (head != 0) {
        // FetchBlock pins the free head, and the early failure below must release that pin by
        // hand.
        block = FetchBlock(head, false, 1);
        const std::uint32_t next = block->header.next;
        // A free chain that leads back into itself or into the value being
        // written would hand one block out twice.
        if ((next != 0 && (!InFile(next) || next == head)) || used.Contains(head)) {
            block->Unpin();
            Fail(status::CorruptBlobBuffers);
        }
        // Noted before either the block or the free head changes, so a failed save restores both.
        NoteBeforeChange(*block);
        header_.firstFreeBlock = next;
    } else {
        const std::uint32_t position = header_.nextFreePosition;
        // Appending stops once the next position would pass MaxDataFileBytes.
        if (position > MaxDataFileBytes) Fail(status::TableFull);
        // A block past the old end has nothing to read, so it only gets a cache entry.
        block = cache_->TakeEntry(position);
        if (block == nullptr) Fail(status::CorruptBlobBuffers);
        // Pinned like a fetched block, so the caller gets a pinned block either way.
        block->Pin(FileName());
        header_.nextFreePosition += blockSize_;
    }
    block->Clear();
    header_.modified = 1;
    (void)used.Add(block->position);  // a new or free block: not in the value yet
    return block;
}

void TBlobFile::FreeBlock(TBlock& block) {
    // Pushed onto the head of the free chain. Only the next link changes, and MarkDirty makes it
    // reach the file.
    block.header.next = header_.firstFreeBlock;
    header_.firstFreeBlock = block.position;
    header_.modified = 1;
    block.MarkDirty();
}

void TBlobFile::VerifyBlobChain(std::uint32_t first, std::uint32_t recordNumber, TPositions seen) {
    // Frees each block as it goes. Example: a chain A→B→A fails on the second A, because seen.Add
    // rejects a repeat.
    for (std::uint32_t position = first; position != 0;) {
        // A block already at the free head would be freed twice and loop.
        const bool sound = InFile(position) && position != header_.firstFreeBlock && seen.Add(position);
        if (!sound) Fail(status::BadBlobOffset);
        TPin block(FetchBlock(position, false, 1));
        if (block->header.ownerRecord != recordNumber) Fail(status::BadBlobOffset);
        position = block->header.next;
        // Noted before FreeBlock changes the header, so a failed save brings the block back into
        // the chain.
        NoteBeforeChange(*block.get());
        FreeBlock(*block.get());
    }
}

// Values -------------------------------------------------------------------

TBlobBuffer* TBlobFile::FindBlob(std::int32_t handle) {
    // A linear search; at most MaxOpenBlobs values are open.
    const auto found = std::find_if(blobs_.begin(), blobs_.end(), [&](const auto& b) { return b->handle == handle; });
    return found == blobs_.end() ? nullptr : found->get();
}

const TBlobBuffer* TBlobFile::FindBlob(std::int32_t handle) const {
    // The non-const overload changes nothing, so casting away const here only picks the shared
    // search.
    return const_cast<TBlobFile*>(this)->FindBlob(handle);
}

bool TBlobFile::IsOpenBlob(std::int32_t handle) const { return FindBlob(handle) != nullptr; }

std::int32_t TBlobFile::NextHandle() {
    do {
        // Handles stay within 1 to INT32_MAX and wrap to 1, so a field slot's negated handle is
        // always negative. The loop skips handles still open, and with at most 64 open it ends.
        lastHandle_ = lastHandle_ == std::numeric_limits<std::int32_t>::max() ? 1 : lastHandle_ + 1;
    } while (IsOpenBlob(lastHandle_));
    return lastHandle_;
}

class TBlobFile::TServeRun {
public:
    // On a shared file the run is dropped both before and after the load, so no load starts from
    // or leaves behind bytes read before another writer's change.
    explicit TServeRun(TBlobFile& file) : file_(file) {
        Forget();
        file_.servingRun_ = true;
    }
    ~TServeRun() {
        file_.servingRun_ = false;
        Forget();
    }
    TServeRun(const TServeRun&) = delete;
    TServeRun& operator=(const TServeRun&) = delete;

private:
    // Only this process writes an exclusive file, and its writes drop the
    // run: there the run may serve the next value too.
    void Forget() {
        if (!file_.Exclusive()) file_.run_ = {};
    }

    TBlobFile& file_;
};

bool TBlobFile::TryLoadValue(TBlobBuffer& blob, TStatus& result) {
    TServeRun serving(*this);
    result = status::Ok;
    // A bad first position is thrown at once rather than retried.
    if (!InFile(blob.firstBlock)) Fail(status::BadBlobOffset);
    // A shared file's run serves this load alone: there only the cache
    // spares the next read of the same value a read of the file.
    const bool cacheIt = blob.mode == TBlobOpenMode::Write || !Exclusive();
    // The length is in the first block; each read has room for a small
    // value's chain, whose next blocks it serves when they follow.
    TLoadBlock block;
    // False means a change was found; OpenBlob calls again from the start.
    if (!FetchLoadBlock(blob.firstBlock, SmallValueBytes / blockSize_, cacheIt, block)) return false;
    if (block.header.ownerRecord != blob.recordNumber) {
        // A save in write mode would write over another record's chain, so that fails. Other modes
        // see an empty value.
        if (blob.mode == TBlobOpenMode::Write) Fail(status::CorruptBlobBuffers);
        blob.data.clear();  // another record's chain: no value of ours
        return true;
    }
    const std::uint32_t length = block.header.totalLength;
    // Checked before reserving memory, so a corrupt length cannot ask for more than the file could
    // hold.
    if (length > ValueCapacity() || length > std::numeric_limits<std::int32_t>::max()) Fail(status::BadBlobLength);
    EmptyValueFor(blob.data, length);
    TPositions& seen = loadSeen_;
    // Starting from the first block catches a chain that leads back to it.
    seen.Restart(blob.firstBlock);
    std::uint32_t copied = 0;
    while (true) {
        if (block.header.usedBytes > DataBytes()) Fail(status::BadBlobLength);
        // Example: length 2500 with 1000-byte blocks copies 1000, 1000 and then 500, even if the
        // last block claims more.
        const std::uint32_t n = std::min<std::uint32_t>(length - copied, block.header.usedBytes);
        AppendBlockData(block.data, block.enciphered, n, blob.data);
        copied += n;
        const std::uint32_t next = block.header.next;
        if (copied == length || next == 0) break;
        if (!InFile(next) || !seen.Add(next)) Fail(status::CorruptBlobBuffers);
        // Example: 1500 bytes left in 1000-byte blocks gives 2, but with 1024-byte blocks the
        // small-value floor of 4 wins.
        const std::uint32_t count = std::max(BlocksFor(length - copied), SmallValueBytes / blockSize_);
        if (!FetchLoadBlock(next, count, cacheIt, block)) return false;
        if (block.header.ownerRecord != blob.recordNumber) Fail(status::CorruptBlobBuffers);
    }
    // A chain that ends early is reported, not thrown, and the caller gets no handle.
    if (copied < length) result = status::EndOfBlob;
    return true;
}

TStatus TBlobFile::OpenBlob(std::uint32_t firstBlock, std::uint16_t fieldNumber, std::uint32_t recordNumber,
                            TBlobOpenMode mode, std::int32_t& handle) {
    // Checked before any buffer is taken or any block is read.
    if (blobs_.size() >= MaxOpenBlobs) return status::TooManyOpenBlobs;
    std::unique_ptr<TBlobBuffer> blob = TakeBuffer();
    blob->fieldNumber = fieldNumber;
    blob->recordNumber = recordNumber;
    blob->firstBlock = firstBlock;
    blob->mode = mode;
    TStatus result = status::Ok;
    // A first position of 0 is an empty value, which needs no read.
    if (firstBlock != 0) {
        int attempts = 0;
        while (!TryLoadValue(*blob, result)) {
            // Attempts 1 to 15 retry, and the 16th failed attempt throws.
            if (++attempts == MaxLoadAttempts) Fail(status::CorruptBlobBuffers);
        }
    }
    // The buffer taken is destroyed here and is not returned to spare_.
    if (result != status::Ok) return result;
    // The handle is assigned only once the value loaded, so a failed open uses none.
    blob->handle = NextHandle();
    handle = blob->handle;
    blobs_.push_back(std::move(blob));
    return status::Ok;
}

TStatus TBlobFile::CloseBlob(std::int32_t handle, std::uint32_t& firstBlock) {
    const auto found = std::find_if(blobs_.begin(), blobs_.end(), [&](const auto& b) { return b->handle == handle; });
    if (found == blobs_.end()) return status::BadBlobHandle;
    // Closing never saves: a modified value's changes are lost unless SaveModifiedBlobs ran first.
    firstBlock = (*found)->firstBlock;
    // Replaces any earlier spare. A larger buffer is freed by the erase.
    if ((*found)->data.capacity() <= SpareValueBytes) spare_ = std::move(*found);
    blobs_.erase(found);
    return status::Ok;
}

std::unique_ptr<TBlobBuffer> TBlobFile::TakeBuffer() {
    if (!spare_) return std::make_unique<TBlobBuffer>();
    std::unique_ptr<TBlobBuffer> blob = std::move(spare_);
    // The data is moved out so resetting the other fields keeps its allocation.
    std::vector<std::uint8_t> data = std::move(blob->data);
    data.clear();
    *blob = TBlobBuffer{};
    blob->data = std::move(data);
    return blob;
}

TStatus TBlobFile::ReadBlob(std::int32_t handle, std::uint32_t offset, void* destination, std::uint32_t length,
                            std::uint32_t& count) {
    count = 0;
    const TBlobBuffer* blob = FindBlob(handle);
    if (blob == nullptr) return status::BadBlobHandle;
    const std::uint64_t size = blob->data.size();
    if (offset < size) {
        // Example: with size 10, offset 8 and length 5, 2 bytes are copied and EndOfBlob is
        // returned. With offset 12, nothing is copied.
        count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, size - offset));
        CopyBytes(destination, blob->data.data() + offset, count);
    }
    // Added in 64 bits so offset + length cannot wrap.
    return std::uint64_t{offset} + length <= size ? status::Ok : status::EndOfBlob;
}

TStatus TBlobFile::WriteBlob(std::int32_t handle, std::uint32_t offset, std::uint32_t length, const void* source) {
    TBlobBuffer* blob = FindBlob(handle);
    if (blob == nullptr) return status::BadBlobHandle;
    const std::uint64_t end = std::uint64_t{offset} + length;
    // Example: offset INT32_MAX - 10 with length 20 is refused before any byte changes.
    if (end > std::numeric_limits<std::int32_t>::max()) return status::BadBlobLength;
    WriteValueBytes(blob->data, offset, length, static_cast<const std::uint8_t*>(source));
    // Every write counts: an overwrite inside the value must be saved too.
    blob->modified = true;
    return status::Ok;
}

TStatus TBlobFile::TruncateBlob(std::int32_t handle, std::uint32_t length) {
    TBlobBuffer* blob = FindBlob(handle);
    if (blob == nullptr) return status::BadBlobHandle;
    if (length > std::uint32_t{std::numeric_limits<std::int32_t>::max()}) return status::BadBlobLength;
    // An unchanged length does not mark the value modified.
    if (length == blob->data.size()) return status::Ok;
    ResizeValue(blob->data, length);
    blob->modified = true;
    return status::Ok;
}

TStatus TBlobFile::GetBlobSize(std::int32_t handle, std::uint32_t& length) const {
    const TBlobBuffer* blob = FindBlob(handle);
    if (blob == nullptr) return status::BadBlobHandle;
    // Loads, writes and truncations all keep the size within INT32_MAX, so the cast loses nothing.
    length = static_cast<std::uint32_t>(blob->data.size());
    return status::Ok;
}

void TBlobFile::SetBlobsRecordNumber(std::uint32_t recordNumber) {
    // All open values change, modified or not. A save then requires an existing chain's blocks to
    // carry this number.
    for (const auto& blob : blobs_) blob->recordNumber = recordNumber;
}

TBlock* TBlobFile::FirstSaveBlock(TBlobBuffer& blob, TPositions& used, std::uint32_t& oldLength) {
    oldLength = 0;
    if (blob.firstBlock == 0) {
        // A value with no chain starts one with a newly taken block.
        TBlock* block = AllocateBlock(used);
        blob.firstBlock = block->position;
        block->header.ownerRecord = blob.recordNumber;
        return block;
    }
    if (!InFile(blob.firstBlock)) Fail(status::BadBlobOffset);
    TPin block(FetchBlock(blob.firstBlock, false, 1));
    if (block->header.ownerRecord != blob.recordNumber) Fail(status::CorruptBlobBuffers);
    NoteBeforeChange(*block.get());
    // Clipped to the file's capacity, so a corrupt length cannot inflate the read-ahead of later
    // blocks.
    oldLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(block->header.totalLength, ValueCapacity()));
    (void)used.Add(blob.firstBlock);  // the first position met
    block->Pin(FileName());  // handed on with its own pin
    return block.get();
}

TBlock* TBlobFile::NextSaveBlock(TBlock& block, std::uint32_t recordNumber, std::uint32_t oldBytesLeft,
                                 TPositions& used) {
    const std::uint32_t oldNext = block.header.next;
    TPin next;
    if (oldNext == 0) {
        next = AllocateBlock(used);
    } else {
        // The old chain must stay inside the file and not come back.
        if (!InFile(oldNext) || !used.Add(oldNext)) Fail(status::CorruptBlobBuffers);
        // Read-ahead covers what is left of the old chain, at least one block. Example: 2000 old
        // bytes left in 1000-byte blocks reads 2.
        next = FetchBlock(oldNext, true, BlocksFor(std::max<std::uint32_t>(oldBytesLeft, 1)));
        if (next->header.ownerRecord != recordNumber) Fail(status::CorruptBlobBuffers);
        NoteBeforeChange(*next.get());
    }
    next->header.previous = block.position;
    next->header.ownerRecord = recordNumber;
    // Only the first block holds the value's length.
    next->header.totalLength = 0;
    next->MarkDirty();
    block.header.next = next->position;
    // The extra pin goes to the caller, and the TPin drops its own when the function returns.
    next->Pin(FileName());
    return next.get();
}

void TBlobFile::SaveValue(TBlobBuffer& blob) {
    const auto length = static_cast<std::uint32_t>(blob.data.size());
    TPositions used;
    std::uint32_t oldLength = 0;
    TPin block(FirstSaveBlock(blob, used, oldLength));
    block->header.totalLength = length;
    for (std::uint32_t written = 0;;) {
        const std::uint32_t n = std::min(DataBytes(), length - written);
        CopyBytes(block->data.data(), blob.data.data() + written, n);
        // Bytes past the value in its last block are zeroed rather than left from the block's old
        // contents.
        std::fill(block->data.begin() + n, block->data.end(), std::uint8_t{0});
        block->header.usedBytes = static_cast<std::uint16_t>(n);
        block->MarkDirty();
        written += n;
        if (written == length) break;
        // Example: an old length of 3000 with 1000 bytes written leaves 2000 old bytes for
        // read-ahead. Assigning to the TPin unpins the block just filled.
        block = NextSaveBlock(*block.get(), blob.recordNumber, oldLength > written ? oldLength - written : 0, used);
    }
    // The old chain's rest is cut off and freed. `used` makes any block already in the new chain
    // fail instead of being freed.
    if (const std::uint32_t rest = block->header.next; rest != 0) {
        block->header.next = 0;
        VerifyBlobChain(rest, blob.recordNumber, std::move(used));
    }
    blob.modified = false;
}

class TBlobFile::TSaveLog {
public:
    explicit TSaveLog(TBlobFile& file)
        : file_(file), firstFreeBlock_(file.header_.firstFreeBlock), appendFrom_(file.header_.nextFreePosition) {
        // Each modified value's first position is kept, since a save sets it for a new chain.
        for (const auto& blob : file.blobs_)
            if (blob->modified) values_.push_back({blob.get(), blob->firstBlock});
        file.saveLog_ = this;
    }
    ~TSaveLog() { file_.saveLog_ = nullptr; }
    TSaveLog(const TSaveLog&) = delete;
    TSaveLog& operator=(const TSaveLog&) = delete;

    void Note(const TBlock& block) {
        // Appended blocks were in no chain: they are given back, not restored.
        if (block.position >= appendFrom_ || !noted_.Add(block.position)) return;
        blocks_.push_back({block.position, block.header});
        bytes_.insert(bytes_.end(), block.data.begin(), block.data.end());
    }

    // Nothing is read or written here: a block the cache let go (written
    // with the save's bytes) comes back from the bytes noted.
    void PutBack() noexcept {
        try {
            // Held without making room, so putting back writes nothing.
            const THeldWrites held(file_, false);
            const std::size_t dataBytes = file_.DataBytes();
            for (std::size_t i = 0; i < blocks_.size(); ++i) {
                TBlock& block = Cached(blocks_[i].position);
                block.header = blocks_[i].header;
                std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(i * dataBytes), dataBytes, block.data.begin());
                block.MarkDirty();
            }
            // Restored before the appended blocks are freed, so they chain onto the old head.
            file_.header_.firstFreeBlock = firstFreeBlock_;
            file_.header_.modified = 1;
            // nextFreePosition stays where the save moved it. Each appended block is emptied and
            // freed.
            for (std::uint32_t at = appendFrom_; at < file_.header_.nextFreePosition; at += file_.blockSize_) {
                TBlock& block = Cached(at);
                block.Clear();
                file_.FreeBlock(block);
            }
            for (const auto& [blob, firstBlock] : values_) {
                blob->firstBlock = firstBlock;
                // Marked modified again so a later save retries it.
                blob->modified = true;
            }
        } catch (...) {
            // Only memory can fail here; the save's own failure is the one reported.
        }
    }

private:
    TBlock& Cached(std::uint32_t position) {
        TBlock* block = file_.cache_->Find(position);
        if (block == nullptr) block = file_.cache_->TakeEntry(position);
        // PutBack catches this throw and stops putting back.
        if (block == nullptr) RaiseEngineError(status::OutOfMemory);
        return *block;
    }

    struct TNoted {
        std::uint32_t position;
        BlobBlockHeader header;
    };
    TBlobFile& file_;
    const std::uint32_t firstFreeBlock_;
    const std::uint32_t appendFrom_;
    // Each modified value with its first position from before the save.
    std::vector<std::pair<TBlobBuffer*, std::uint32_t>> values_;
    TPositions noted_;
    std::vector<TNoted> blocks_;
    std::vector<std::uint8_t> bytes_;  // the data of blocks_, one after another
};

void TBlobFile::NoteBeforeChange(const TBlock& block) {
    // Only a save in progress has a log to note into.
    if (saveLog_ != nullptr) saveLog_->Note(block);
}

void TBlobFile::SaveModifiedBlobs() {
    const TBlobBuffer* first = nullptr;
    for (const auto& blob : blobs_) {
        if (!blob->modified) continue;
        // All modified values must share one record; a mismatch fails before any block changes.
        if (first != nullptr && blob->recordNumber != first->recordNumber) Fail(status::CorruptBlobBuffers);
        first = blob.get();
    }
    if (first == nullptr) return;
    TSaveLog log(*this);
    try {
        for (const auto& blob : blobs_) {
            if (!blob->modified) continue;
            // An emptied value has its chain freed and keeps no first block.
            if (blob->data.empty()) {
                if (blob->firstBlock != 0) VerifyBlobChain(blob->firstBlock, blob->recordNumber);
                blob->firstBlock = 0;
                blob->modified = false;
            } else {
                SaveValue(*blob);
            }
        }
    } catch (...) {
        // Puts back before rethrowing, so the caller sees the save's own failure.
        log.PutBack();
        throw;
    }
}

void TBlobFile::StoreBlobReferences(const FieldDescriptorList& fields, std::uint8_t* record) const {
    for (const auto& blob : blobs_) {
        // Field numbers start at 1. A value with 0 or a number past the list is skipped, as is one
        // whose field is not a BLOB.
        if (blob->fieldNumber == 0 || blob->fieldNumber > fields.size()) continue;
        const EngineFieldDescriptor& field = fields[blob->fieldNumber - 1u];
        if (!field.IsBlob()) continue;
        std::uint8_t reference[4];
        // The first-block position replaces the negated handle in the slot. It is 0 for an empty
        // value.
        StoreU32(reference, blob->firstBlock);
        StoreSlotField(record, field, reference);
    }
}

void TBlobFile::FreeBlobBuffers() {
    blobs_.clear();
    // The spare buffer is dropped too.
    spare_.reset();
}

}  // namespace orrisel::engine
