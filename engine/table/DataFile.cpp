#include "engine/table/DataFile.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/blob/BlobFields.h"
#include "engine/blob/BlobFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexKey.h"
#include "engine/format/RecordSlot.h"
#include "engine/table/TableDefinition.h"
#include "platform/os/Collation.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "engine/format/HeaderChangeCounter.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "engine/base/TableFileName.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {

namespace {

// A table deleted, renamed or restructured here: what closes of any table
// kept goes (a file made again may come back under the same identity).
void ForgetKeptTables() {
    if (TFileSession* session = CurrentEngineSession()) session->KeptTables().Clear();
}

}  // namespace

// What a closed table read (see TDataFile::KeepReads).
struct TKeptReads {
    TKeptCacheRecords cached;
    // The cursor's run buffer, handed on whole: slots runFirst on, runCount
    // of them.
    std::uint32_t runFirst = 0, runCount = 0;
    TBufferPool::TBuffer run;
    // The runs read past the cache (ReadRunPast), within their own budget.
    TKeptSlotRuns runs;
    std::size_t Bytes() const { return cached.Bytes() + run.capacity() + runs.Bytes(); }
};

// The table's files left open at its close, claiming nothing (see
// TFileHandler::TakeOpenFile), for its next open to take before it opens
// them: apart from the state kept from their bytes, which the open checks
// on its own.
struct TKeptOpenFiles {
    std::unique_ptr<TFileHandler::TKeptOpen> data;
    std::unique_ptr<TFileHandler::TKeptOpen> index;
    std::unique_ptr<TFileHandler::TKeptOpen> blob;
};

struct TKeptTable final : TKeptTables::TEntry {
    os::FileStamp stamp;
    std::uint32_t changeCounter = 0;
    bool exclusive = false;
    bool readOnly = false;
    FieldDescriptorList fields;
    // The field layer's, when the table was closed for good.
    std::unique_ptr<TDataFileFields::TSetUp> fieldSetUp;
    std::unique_ptr<TIndexFile::TKeptIndex> index;
    // Read under the same counter and stamp; in the room the index left of
    // the budget.
    TKeptReads reads;
    TKeptOpenFiles openFiles;
    std::size_t Bytes() const override { return index->Bytes() + reads.Bytes(); }
};

namespace {

// A flag set for one call, cleared however the call ends.
class TSetDuring {
public:
    explicit TSetDuring(bool& flag) : flag_(flag) { flag_ = true; }
    ~TSetDuring() { flag_ = false; }
    TSetDuring(const TSetDuring&) = delete;
    TSetDuring& operator=(const TSetDuring&) = delete;

private:
    bool& flag_;
};

// The open files kept with the last close of the table named `name`,
// under the spelling its open tries first; the rest of the entry stays for
// TakeKeptTable.
TKeptOpenFiles TakeKeptOpenFiles(const std::string& name) {
    TKeptOpenFiles files;
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr) return files;
    std::string key = session->FileNames().Kept(name);
    if (key.empty()) key = name;
    session->KeptTables().Visit(key, [&](TKeptTables::TEntry& entry) {
        if (auto* kept = dynamic_cast<TKeptTable*>(&entry)) files = std::move(kept->openFiles);
    });
    return files;
}

}  // namespace

TDataFile::TDataFile(void* owner)
    : owner_(owner), indexFile_(std::make_unique<TIndexFile>(*this)), blobFile_(std::make_unique<TBlobFile>(*this)) {
    indexFile_->SetFilterRecords(this);
}

TDataFile::~TDataFile() {
    // A statement's shared frame may go before its tables (a statement
    // parsed anew replaces it first); nothing of this table is left in it
    // once the table is gone with its statement.
    standingFrame_ = nullptr;
    closingForGood_ = true;
    try {
        Close();
    } catch (const std::exception&) {
        // A destructor cannot report; the files are closed either way.
    }
}

std::string TDataFile::ApplyFileExtension(std::string_view name) const {
    return ForceFileExtension(name, ".DAT");
}

void TDataFile::FormatNewTable(const TNewTableFormat& format, FieldDescriptorList fields) {
    if (fields.size() > DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits, FileName());
    DataFileHeader h;
    h.localeId = format.localeId;
    h.sortId = format.sortId;
    h.creator1 = format.creator1;
    h.creator2 = format.creator2;
    h.encrypted = format.encrypted ? 1 : 0;
    // Blanks around a password would make it impossible to type back.
    if (format.encrypted) h.password = TrimChar(format.password, ' ');
    h.description = format.description;
    h.blobBlockSize = format.blobBlockSize;
    const auto blobFields = std::count_if(fields.begin(), fields.end(), [](const auto& f) { return f.IsBlob(); });
    if (blobFields > DataFileHeader::MaxBlobFields) RaiseEngineError(status::BlobFieldsOrBlockSize, FileName());
    h.blobFieldCount = static_cast<std::uint16_t>(blobFields);
    h.fieldCount = static_cast<std::uint16_t>(fields.size());
    const TRecordLayout layout = LayoutFields(fields, FileName());
    h.recordSize = static_cast<std::uint16_t>(layout.recordSize);
    h.computedAreaSize = static_cast<std::uint16_t>(layout.computedAreaSize);
    h.modified = 1;
    header_ = std::move(h);
    fields_ = std::move(fields);
    NoteFieldRules();
}

void TDataFile::ReadHeader() {
    DataFileHeaderBytes bytes;
    Seek(0, 0);
    Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    DataFileHeader header = DecodeDataFileHeader(bytes, FileName());
    CheckDataFileHeader(header, FileName(), availableLocale_);
    if (const std::uint32_t locale = HeaderLocaleId(header)) availableLocale_ = locale;
    // A header read again (replayed, or written by another process) must fit
    // the open layout as strictly as at open.
    if (tableOpen_) CheckStoredLayout(header, fields_, FileName(), !restructureMode_);
    header_ = std::move(header);
}

// The length the stamp after the header's read noted, when there is one: a
// writer puts the records in place before the header that counts them, so
// that length holds every record the header counts. Either way the file's
// position is left at its end.
void TDataFile::CheckFileLength() {
    const std::optional<os::FileStamp>& stamp = NotedStamp();
    const std::int64_t needed = SlotPosition(header_.nextRecordNumber);
    std::int64_t length = stamp ? Seek(stamp->size, 0) : Seek(0, 2);
    // A stamp the open took before the header's read may miss records a
    // writer added since: the file's length now holds them.
    if (stamp && length < needed) length = Seek(0, 2);
    if (length < needed) RaiseEngineError(status::ReadError, FileName());
}

void TDataFile::WriteHeader(bool force) {
    if (!force && header_.modified == 0) return;
    header_.changeCounter = NextChangeCount(header_.changeCounter);
    header_.lastWriteStamp = os::Now() - DateDelta;
    const DataFileHeaderBytes bytes = EncodeDataFileHeader(header_);
    Seek(0, 0);
    Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    header_.modified = 0;
}

bool TDataFile::HeaderChanged() {
    if (!ChangeCounterDiffers(*this, header_.changeCounter, false)) return false;
    ReadHeader();
    return true;
}

void TDataFile::ReadDescriptors() {
    std::vector<std::uint8_t> bytes(std::size_t{header_.fieldCount} * EngineFieldDescriptor::Size);
    Seek(DataFileHeader::Size, 0);
    Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
    FieldDescriptorList fields = DecodeFieldDescriptors(bytes, header_.encrypted != 0, FileName());
    // A table being restructured keeps the old numbers until it is complete.
    CheckStoredLayout(header_, fields, FileName(), !restructureMode_);
    fields_ = std::move(fields);
    NoteFieldRules();
}

// Nobody else can have written the files this handle has just created and
// holds exclusively: the header and descriptors are taken as a read would
// give them back, with the same checks, instead of reading them.
void TDataFile::TakeWrittenDefinition() {
    header_ = StoredDataFileHeader(header_);
    CheckDataFileHeader(header_, FileName());
    CheckPassword();
    for (EngineFieldDescriptor& field : fields_) field = StoredFieldDescriptor(field);
    CheckStoredLayout(header_, fields_, FileName(), !restructureMode_);
    NoteFieldRules();
}

void TDataFile::WriteDescriptors() {
    keepNothing_ = true;
    const std::vector<std::uint8_t> bytes = EncodeFieldDescriptors(fields_, header_.encrypted != 0);
    Seek(DataFileHeader::Size, 0);
    Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TDataFile::NoteFieldRules() {
    // Key layouts are built from the fields.
    indexFile_->ForgetLayouts();
    validationNeeded_ = defaultsNeeded_ = hasComputedFields_ = false;
    for (const EngineFieldDescriptor& f : fields_) {
        validationNeeded_ |= f.required != 0 || !f.minimum.empty() || !f.maximum.empty();
        defaultsNeeded_ |= !f.defaultValue.empty();
        hasComputedFields_ |= f.computed != 0;
    }
}

std::int64_t TDataFile::SlotPosition(std::uint32_t n) const {
    return RecordSlotPosition(header_.fieldCount, header_.recordSize, n);
}

void TDataFile::CheckSlotRange(std::uint32_t first, std::uint32_t count) const {
    const bool oneRead = std::uint64_t{count} * header_.recordSize <= std::uint64_t{INT32_MAX};
    if (first == 0 || std::uint64_t{first} + count > header_.nextRecordNumber || !oneRead) {
        RaiseEngineError(status::TableFull, FileName());
    }
}

std::uint32_t TDataFile::ReadRecordSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer,
                                         bool allowShort) {
    CheckSlotRange(first, count);
    const std::size_t size = header_.recordSize;
    ++slotReads_;
    Seek(SlotPosition(first), 0);
    const auto bytes = static_cast<std::size_t>(Read(buffer, static_cast<std::int32_t>(count * size), allowShort));
    std::fill(buffer + bytes, buffer + count * size, 0);
    const auto read = static_cast<std::uint32_t>(bytes / size);
    if (header_.encrypted == 0) return read;
    for (std::uint32_t i = 0; i < read; ++i) {
        DecipherBuffer(buffer + i * size, header_.recordSize, kDataSeedA, kDataSeedB);
    }
    return read;
}

void TDataFile::WriteRecordSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) {
    CheckSlotRange(first, count);
    if (count == 0) return;  // a write of nothing would truncate the file
    const std::size_t size = header_.recordSize;
    // Only a ciphered table needs its own copy of the bytes.
    std::vector<std::uint8_t> enciphered;
    if (header_.encrypted != 0) {
        enciphered.assign(buffer, buffer + count * size);
        for (std::uint32_t i = 0; i < count; ++i) {
            EncipherBuffer(enciphered.data() + i * size, header_.recordSize, kDataSeedA, kDataSeedB);
        }
        buffer = enciphered.data();
    }
    Seek(SlotPosition(first), 0);
    Write(buffer, static_cast<std::int32_t>(count * size));
}

std::uint32_t TDataFile::AddRecordSlot() {
    if (!CanAddRecordSlot(header_.nextRecordNumber, header_.recordSize)) {
        RaiseEngineError(status::TableFull, FileName());
    }
    header_.modified = 1;
    return header_.nextRecordNumber++;
}

void TDataFile::ResetDataFile() {
    Seek(SlotPosition(1), 0);
    Write(nullptr, 0);
    header_.changeCounter = 0;
    header_.deletedChainHead = 0;
    header_.lastIdentity = 0;
    header_.nextRecordNumber = 1;
    header_.modified = 1;
}

DataFileHeader& TDataFile::MutableHeader() {
    header_.modified = 1;
    return header_;
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
    return header_.blobBlockSize == 0 ? DataFileHeader::DefaultBlobBlockSize : header_.blobBlockSize;
}

bool TDataFile::IsEncrypted() const { return IsOpen() && header_.encrypted != 0; }

std::string TDataFile::GetTablePassword() const { return IsEncrypted() ? header_.password : std::string(); }

// ---- Lifecycle ----

template <typename F>
void TDataFile::ForEachFile(F&& f) {
    f(static_cast<TFileHandler&>(*indexFile_));
    f(static_cast<TFileHandler&>(*blobFile_));
}

void TDataFile::ApplySettings(TFileHandler& file, std::string_view name) const {
    if (file.IsOpen()) return;
    file.SetInMemory(InMemory());
    file.SetSpillBound(SpillBound());
    file.SetFileName(name.empty() ? std::string_view(FileName()) : name);
    file.SetExclusive(Exclusive());
    file.SetReadOnly(ReadOnly());
    file.SetWriteThrough(forceBufferFlush_);
}

void TDataFile::RequireClosed() const {
    if (IsOpen()) RaiseEngineError(status::FileInUse, FileName());
}

void TDataFile::RequireWritable() const {
    if (ReadOnly() || ReadOnlyByAttribute()) RaiseEngineError(status::AccessDenied, FileName());
    if (damaged_) RaiseEngineError(status::CorruptIndexBuffers, FileName());
}

bool TDataFile::HasBlobFile() const { return header_.blobFieldCount > 0 && blobFile_->IsOpen(); }

void TDataFile::ValidateAndCreateFiles(TTableCreateArgs& args) const {
    const TNewTableFormat& f = args.format;
    if (f.encrypted) {
        const std::string password = TrimChar(f.password, ' ');
        if (password.empty() || password.size() > DataFileHeader::MaxPassword)
            RaiseEngineError(status::WrongPassword, FileName());
    }
    if (f.localeId != 0 && !os::IsValidLocale(os::Lcid{(std::uint32_t{f.sortId} << 16) | f.localeId}))
        RaiseEngineError(status::LocaleNotAvailable, FileName());
    if (args.fields.size() > DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits, FileName());
    if (args.indexes.empty()) args.indexes.emplace_back();
    if (args.indexes.size() - 1 > MaxCreateSecondaryIndexes) RaiseEngineError(status::IndexLimits, FileName());
    if (f.blobBlockSize < DataFileHeader::MinBlobBlockSize)
        RaiseEngineError(status::BlobFieldsOrBlockSize, FileName());
    BuildFieldLayout(args.fields, f.localeId, f.sortId, FileName());
    ValidateIndexDefinitions(args.fields, args.indexes, args.noPrimaryIndex, FileName());
}

void TDataFile::CreateTable(const TTableCreateArgs& input, bool keepOpen) {
    if (!Exclusive()) RaiseEngineError(status::ExclusiveNeeded, FileName());
    RequireWritable();
    RequireClosed();
    TTableCreateArgs args = input;
    ValidateAndCreateFiles(args);
    TFileSession& session = GetEngineSession();
    const std::string password = TrimChar(args.format.password, ' ');
    // The session must know the password while the new table is opened.
    const bool addPassword = args.format.encrypted && !session.HasPassword(password);
    if (addPassword) session.AddPassword(password);
    try {
        FormatNewTable(args.format, args.fields);
        CreateFiles(args, keepOpen);
    } catch (...) {
        if (addPassword) session.RemovePassword(password);
        throw;
    }
    if (addPassword) session.RemovePassword(password);
}

// The data and index files stay open from their creation through the index
// definitions; nothing else can have a journal for the new files.
void TDataFile::CreateFiles(const TTableCreateArgs& args, bool keepOpen) {
    bool created = false;
    try {
        TFileHandler::CreateFile();
        created = true;
        NoteFoundName();
        RemoveJournal();  // an old table's record must never reach the new one
        ApplySettings(*indexFile_);
        indexFile_->CreateFile();
        // Written once, by the flush after the definitions, with the change
        // counted that writing it here as well would count.
        indexFile_->CountChangeUnwritten();
        if (header_.blobFieldCount > 0) {
            ApplySettings(*blobFile_);
            blobFile_->CreateFile();
            blobFile_->WriteHeader(true);
            blobFile_->Close();  // its caches start when it opens
        }
        WriteDescriptors();
        WriteHeader(true);
        StartTable(true);
        DefineIndexes(args.indexes);
        FlushBuffers(false, false, false);
        createdIndexChanges_ = indexFile_->ChangeCounter();
        if (!keepOpen) Close();
    } catch (...) {
        const bool deleteOnClose = std::exchange(deleteOnClose_, false);
        try {
            Close();
            indexFile_->Close();
            blobFile_->Close();
            if (created) RemoveFiles();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        deleteOnClose_ = deleteOnClose;
        ForgetFoundName();
        throw;
    }
}

void TDataFile::NoteFoundName() {
    foundName_ = DiskName();
    ForceFileExtensionInto(journalName_, foundName_, TTableJournal::Extension);
}

void TDataFile::ForgetFoundName() {
    foundName_.clear();
    journalName_.clear();
}

std::string TDataFile::SiblingName(std::string_view extension) const {
    if (InMemory() || Unwritten() || foundName_.empty()) return {};
    return SiblingFileName(foundName_, FileName(), extension);
}

// The sibling spelt like the data file is offered to the open, which tells
// whether it is there; the name asked with the extension is the fallback.
void TDataFile::ApplySiblingSettings(TFileHandler& file, std::string_view extension) {
    // An open file keeps its settings and its name (the open frame opened
    // the index file already): no name to build.
    if (file.IsOpen()) return;
    if (InMemory() || Unwritten() || foundName_.empty()) {
        ApplySettings(file, {});
        return;
    }
    // Every open of the table comes here: the name is made only when the
    // file has another one (the file's own, given back, changes nothing).
    if (SpeltWithExtension(file.FileName(), FileName(), extension)) ApplySettings(file, file.FileName());
    else ApplySettings(file, ForceFileExtension(FileName(), extension));
    if (!file.IsOpen()) file.OfferSpelling(ForceFileExtension(foundName_, extension));
}

void TDataFile::DefineIndexes(const std::vector<TIndexDescriptor>& indexes) {
    indexFile_->DefinePrimaryIndex(indexes.front());
    for (std::size_t i = 1; i < indexes.size(); ++i) indexFile_->AddSecondaryIndex(indexes[i]);
}

// Journals are made under the data file's spelling on disk, so the name the
// table was found under needs no search; a closed table's is searched for.
void TDataFile::RemoveJournal() const {
    if (InMemory() || Unwritten()) return;
    if (!journalName_.empty()) {
        if (FileExistsAsSpelt(journalName_)) os::DeleteFile(journalName_);
        return;
    }
    const std::string journal = TTableJournal::JournalName(FileName());
    if (os::FileExists(journal)) os::DeleteFile(journal);
}

// The files of the table this object has just had open: the others are
// named after the data file as it was found.
void TDataFile::RemoveFiles() {
    // Bytes that never reached the disk had no journal either.
    if (!DiscardUnwritten()) {
        TFileHandler::Delete();
        RemoveJournal();
    }
    RemoveSibling(*indexFile_, ".IDX", true);
    RemoveSibling(*blobFile_, ".BLB", header_.blobFieldCount > 0);
}

// A file the table must have is searched for in any letter case when not
// found as the data file is spelt; another is looked for with one stat,
// except beside a temporary result, which makes no file it needs not.
void TDataFile::RemoveSibling(TFileHandler& file, std::string_view extension, bool required) {
    std::string name;
    if (!InMemory() && !foundName_.empty()) {
        name = ForceFileExtension(foundName_, extension);
        ApplySettings(file, name);
        if (file.DiscardUnwritten(false)) return;
        if (!required && SpillBound() > 0) return;
        if (!FileExistsAsSpelt(name)) {
            if (!required) return;
            name.clear();
        }
    }
    ApplySettings(file, name);
    if (!name.empty() || file.FileExists()) file.Delete();  // a found name needs no second look
}

void TDataFile::CheckPassword() {
    if (header_.encrypted == 0) return;
    while (!GetEngineSession().HasPassword(header_.password)) {
        if (!passwordCallback_ || !passwordCallback_()) RaiseEngineError(status::PasswordRequired, FileName());
    }
}

void TDataFile::Open() {
    if (tableOpen_) return;
    const bool readOnly = ReadOnly();
    TKeptOpenFiles kept = InMemory() ? TKeptOpenFiles{} : TakeKeptOpenFiles(FileName());
    OfferOpenFile(std::move(kept.data));
    TFileHandler::Open();
    NoteFoundName();
    indexFile_->OfferOpenFile(std::move(kept.index));
    blobFile_->OfferOpenFile(std::move(kept.blob));
    if (readOnly && JournalLeftBehind()) {
        // The writer that completes it needs the files to itself.
        TFileHandler::Close();
        CompleteJournalBeforeReading();
        TFileHandler::Open();
        NoteFoundName();
    }
    try {
        StartTable(false);
    } catch (...) {
        ForgetFoundName();
        throw;
    }
}

void TDataFile::OpenTableReading() {
    const TSetDuring framed(openInFrame_);
    Open();
}

bool TDataFile::JournalLeftBehind() const {
    return !InMemory() && FileExistsAsSpelt(journalName_) && TTableJournal::LeftBehind(journalName_);
}

// The open data file read and its index and BLOB files opened; `created`
// when this object has just made the files (and removed any journal).
void TDataFile::StartTable(bool created) {
    locks_.Clear();
    keepNothing_ = false;
    slotReads_ = 0;
    longRead_ = readInProgress_ = writeInProgress_ = false;
    NoteFrameEnded();
    ForgetCurrentRecord();
    std::unique_ptr<TDataFileFields::TSetUp> fieldSetUp;
    TKeptReads keptReads;
    try {
        if (!created && !Shared()) CompleteExclusiveJournal();
        if (!created && Shared()) CompleteSharedJournal();
        const bool framed = !created && openInFrame_ && BeginOpenFrame();
        if (created) {
            TakeWrittenDefinition();
        } else {
            ReadHeader();
            CheckPassword();
            // The open's look at the file, or one after the header's read
            // when the open wrote: the kept state is checked and kept under
            // it, the file's length taken from it.
            (void)NoteStamp();
            if (std::unique_ptr<TKeptTable> kept = TakeKeptTable()) {
                fields_ = std::move(kept->fields);
                NoteFieldRules();
                indexFile_->OfferKept(std::move(kept->index));
                fieldSetUp = std::move(kept->fieldSetUp);
                keptReads = std::move(kept->reads);
            } else {
                ReadDescriptors();
            }
        }
        if (!fieldSetUp || !fieldLayer_.ResetFields(header_, std::move(*fieldSetUp), FileName()))
            fieldLayer_.ResetFields(header_, fields_, FileName());
        fieldLayer_.SetRestructureMode(restructureMode_);
        fieldLayer_.SetRecordBufferOwner(this);
        cache_.Start(fieldLayer_.GetRecordSize(), header_.recordSize);
        TakeKeptReads(keptReads);
        if (cursorRun_.bytes.capacity() == 0) cursorRun_.bytes = TakeSessionBuffer();
        tableOpen_ = true;
        OpenTableFiles(created);
        fieldLayer_.SetBlobFile(blobFile_->IsOpen() ? blobFile_.get() : nullptr);
        // The frame took no reader slot of the BLOB file, opened only now.
        if (!framed || HasBlobFile()) EndRead();
        // A new file is as long as what was just written to it.
        if (created) OpenNewJournal();
        else CheckFileLength();
    } catch (...) {
        tableOpen_ = false;
        try {
            EndRead();
        } catch (const std::exception&) {
            // The failure that brought us here is the one to report; closing
            // the index file below gives the slot up all the same.
        }
        CloseJournal();
        cache_.Stop();
        indexFile_->Close();
        blobFile_->Close();
        TFileHandler::Close();
        throw;
    }
}

// Under the reader slot no writer changes a byte of the files, so the
// headers read now are still what the caller's first read would look for
// changes against. Taken after a dead writer's journal was written out (its
// writer locks would refuse our slot) and before the data file's header is
// read; the index file's name as the open would find it.
bool TDataFile::BeginOpenFrame() {
    if (InMemory() || !Shared()) return false;
    YieldStandingFrame();
    ApplySiblingSettings(*indexFile_, ".IDX");
    indexFile_->OpenFile();
    if (!indexFile_->LockForRead()) RaiseEngineError(status::LockFailure, indexFile_->FileName());
    readInProgress_ = true;
    return true;
}

// A writer that died while flushing left its record in the journal: every
// open writes it out first, so none works on half-written files and no later
// open replays it over newer data. Only a writer can tell a dead writer's
// record from a live one's: under the write locks, taken before a byte of
// the files is read (a page left half written would fail the read). A
// reader had it written out before its own files were opened.
void TDataFile::CompleteSharedJournal() {
    if (InMemory() || ReadOnly() || !journal_.Open(journalName_) || !journal_.PendingWhenOpened()) return;
    // The files are opened for their locks alone; OpenTableFiles loads them.
    ApplySettings(*indexFile_, SiblingName(".IDX"));
    indexFile_->OpenFile();
    ApplySettings(*blobFile_, SiblingName(".BLB"));
    if (blobFile_->FileExists()) blobFile_->OpenFile();
    YieldStandingFrame();
    locks_.TakeWriteSemaphore();
    std::exception_ptr failure;
    try {
        if (!indexFile_->LockForWrite()) RaiseEngineError(status::LockFailure, indexFile_->FileName());
        if (blobFile_->IsOpen()) blobFile_->LockForWrite();
        (void)journal_.Recover(JournalFiles());  // a damaged record is dropped: nothing was begun in place
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (blobFile_->IsOpen()) blobFile_->UnlockForWrite();
        indexFile_->UnlockForWrite();
        locks_.ReleaseWriteSemaphore();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // The BLOB file opens again after the index file, once its block size is known.
    blobFile_->Close();
    if (failure) std::rethrow_exception(failure);
}

// Nobody else has the files: the record is written out before a byte of
// them is read, through plain handles of the index and BLOB files, so a
// page the dead writer left half written is never read.
void TDataFile::CompleteExclusiveJournal() {
    if (InMemory()) return;
    const std::string& journal = journalName_;
    const bool writable = !ReadOnly() && !ReadOnlyByAttribute();
    // A writer keeps the journal open: its flushes (the one at close above
    // all) then reach the files whole or are completed by the next open.
    const bool existed = FileExistsAsSpelt(journal);
    if ((!writable && !existed) || !journal_.Open(journal)) return;
    journalMadeHere_ = !existed;
    const bool pending = journal_.PendingWhenOpened();
    if (pending && !writable) {
        journal_.Close();
        RaiseEngineError(status::AccessDenied, journal);
    }
    if (pending) {
        TFileHandler index, blob;
        for (auto [file, extension] : {std::pair{&index, ".IDX"}, std::pair{&blob, ".BLB"}}) {
            ApplySettings(*file, SiblingName(extension));
            if (file->FileExists()) file->Open();
        }
        (void)journal_.Recover({this, &index, &blob});  // a damaged record is dropped: nothing was begun in place
    }
    if (!writable) journal_.Close();
}

// A table deleted at close is never read after a crash: it writes without a
// journal.
void TDataFile::OpenNewJournal() {
    if (InMemory() || deleteOnClose_) return;
    journalMadeHere_ = journal_.Open(journalName_);
}

void TDataFile::CompleteJournalBeforeReading() {
    TDataFile writer;
    writer.SetFileName(FileName());
    writer.SetExclusive(Exclusive());
    writer.SetStrictChangeDetection(strictChangeDetection_);
    writer.SetPasswordCallback(passwordCallback_);
    writer.OpenTable();
    writer.CloseTable();
}

// The index file may be open already, for a journal's locks; one just
// created is still open with its header in memory.
void TDataFile::OpenTableFiles(bool created) {
    ApplySiblingSettings(*indexFile_, ".IDX");
    if (created) indexFile_->StartWritten();
    else indexFile_->Open();
    if (header_.blobFieldCount == 0) return;
    ApplySiblingSettings(*blobFile_, ".BLB");
    blobFile_->Open();
}

void TDataFile::Close() {
    if (!tableOpen_) {
        TFileHandler::Close();
        ForgetFoundName();
        return;
    }
    std::exception_ptr failure;
    try {
        UnpinAll();
        // Bytes held in memory for a table deleted now would only be discarded.
        const bool discarded = deleteOnClose_ && Unwritten();
        if (Exclusive() && !ReadOnly() && !ReadOnlyByAttribute() && !discarded) FlushAtClose();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        EndLongRead();
        UnlockTable();
        UnlockAllRecords();
        EndRead();
        EndWrite();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // An exclusive table's damaged caches went to its files as they were:
    // the close says so, and nothing of them is kept for the next open. A
    // shared table's files got nothing of them.
    if (!failure && damaged_ && Exclusive()) {
        try {
            RaiseEngineError(status::CorruptIndexBuffers, FileName());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure && !damaged_) KeepForNextOpen();
    CloseTableFiles();
    if (deleteOnClose_ && !failure) {
        try {
            RemoveFiles();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    passwordCallback_ = nullptr;
    ForgetFoundName();
    if (failure) std::rethrow_exception(failure);
}

void TDataFile::CloseForReopen() {
    // Only this close hands the definitions on, however it ends.
    const TSetDuring once(closingForGood_);
    Close();
}

// The cache goes with the close: when the journal cannot take what it
// holds, it is written without one, as a table without a journal writes;
// a record the journal did take is completed by the next open.
void TDataFile::FlushAtClose() {
    try {
        FlushBuffers(true, false, false);
    } catch (const EDbEngineError&) {
        if (!journal_.IsOpen() || journal_.RecordHeld()) throw;
        CloseJournal();
        FlushBuffers(true, false, false);
    }
}

std::unique_ptr<TKeptTable> TDataFile::TakeKeptTable() {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr || InMemory() || Unwritten() || foundName_.empty() || restructureMode_) return nullptr;
    std::unique_ptr<TKeptTables::TEntry> entry = session->KeptTables().Take(foundName_);
    auto* kept = dynamic_cast<TKeptTable*>(entry.get());
    if (kept == nullptr || kept->exclusive != Exclusive() || kept->readOnly != ReadOnly() ||
        kept->changeCounter != header_.changeCounter || NotedStamp() != kept->stamp)
        return nullptr;
    entry.release();
    return std::unique_ptr<TKeptTable>(kept);
}

void TDataFile::KeepForNextOpen() noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr || InMemory() || Unwritten() || SpillBound() > 0 || deleteOnClose_ || keepNothing_ ||
        restructureMode_ || header_.modified != 0 || foundName_.empty() || !indexFile_->IsOpen())
        return;
    try {
        // The stamp the open noted after its header's read, unless this
        // handle wrote since: what was read and counted since is no newer.
        const std::optional<os::FileStamp> stamp = NotedStamp() ? NotedStamp() : Stamp();
        if (!stamp) return;
        // Together a quarter of the pages one open index file may cache: the
        // pages a statement's searches come back to are few (the levels above
        // the leaves, the leaves of the keys asked again), and what is kept
        // stays in memory between statements.
        const std::size_t budget = std::max(TPageCache::StartingBudget() / 4, TPageCache::MinPages * idx::PageSize);
        auto kept = std::make_unique<TKeptTable>();
        kept->index = indexFile_->Keep(budget);
        if (!kept->index) return;
        // At most a quarter of it: the records of one table should not push
        // the others' pages out.
        const std::size_t indexBytes = std::min(kept->index->Bytes(), budget);
        KeepReads(kept->reads, std::min(budget - indexBytes, budget / 4));
        kept->stamp = *stamp;
        kept->changeCounter = header_.changeCounter;
        kept->exclusive = Exclusive();
        kept->readOnly = ReadOnly();
        // Nothing reads the definitions of a table closed for good: they
        // move, with what the field layer built from them.
        if (closingForGood_) {
            kept->fieldSetUp = fieldLayer_.TakeSetUp();
            kept->fields = std::move(fields_);
        } else {
            kept->fields = fields_;
        }
        // The runs come on top, within their own bound.
        session->KeptTables().Keep(foundName_, std::move(kept), budget + TKeptSlotRuns::Budget);
    } catch (...) {
        // Only a later open would have gained by it: it reads the files instead.
    }
}

// A handle that wrote keeps no cached record: its cache holds mostly the
// rows it wrote, which its next statement writes after rather than reads,
// and copying them at each close and placing them at each open costs such
// statements more than it saves. The cache counts a failed write too.
void TDataFile::KeepReads(TKeptReads& kept, std::size_t budget) {
    // Runs read past the cache move whole, within their own bound.
    kept.runs = std::move(keptRuns_);
    keptRuns_.Clear();
    // The run's buffer moves whole, so it is counted whole; a kept run the
    // cursor stands on is among those.
    if (cursorRun_.count > 0 && !cursorRun_.shared && cursorRun_.bytes.capacity() <= budget) {
        kept.runFirst = cursorRun_.first;
        kept.runCount = cursorRun_.count;
        kept.run = std::move(cursorRun_.bytes);
        cursorRun_.bytes.clear();
        cursorRun_.count = 0;
    }
    if (cache_.Writes() == 0) kept.cached = cache_.KeepClean(budget - kept.run.capacity());
}

// The data file holds the bytes they were read from (TakeKeptTable): they
// are what this open's own first reads would give. A write after the open's
// look at the file counts a change, which the next read frame finds and
// drops them for, as it drops what this open read itself.
void TDataFile::TakeKeptReads(TKeptReads& kept) {
    cache_.PlaceKept(kept.cached);
    keptRuns_.Clear();
    if (KeepsRuns()) std::swap(keptRuns_, kept.runs);
    const bool runFits = kept.run.size() >= std::size_t{kept.runCount} * header_.recordSize;
    if (kept.runCount == 0 || !runFits || !ReadsPastCache()) return;
    GiveSessionBuffer(cursorRun_.bytes);
    cursorRun_.bytes = std::move(kept.run);
    cursorRun_.Hold(kept.runFirst, kept.runCount);
}

// When the session kept what this close leaves, the files stay open with
// it for the next open: each gives up its claim at the turn its close
// would, the journal still going before the data file.
void TDataFile::CloseTableFiles() {
    tableOpen_ = false;
    damaged_ = false;
    batch_ = batchPending_ = false;
    ForgetCurrentRecord();
    TFileSession* session = InMemory() || foundName_.empty() ? nullptr : CurrentEngineSession();
    const bool keep = session && session->KeptTables().Visit(foundName_, [](TKeptTables::TEntry&) {});
    TKeptOpenFiles files;
    if (keep) files.blob = blobFile_->TakeOpenFile();
    blobFile_->Close();
    if (keep) files.index = indexFile_->TakeOpenFile();
    indexFile_->Close();
    cache_.Stop();
    cursorRun_.Clear();
    keptRuns_.Clear();
    GiveSessionBuffer(cursorRun_.bytes);
    locks_.Clear();
    CloseJournal();
    if (keep) files.data = TakeOpenFile();
    TFileHandler::Close();
    if (keep && (files.data || files.index || files.blob)) {
        session->KeptTables().Visit(foundName_, [&](TKeptTables::TEntry& entry) {
            if (auto* kept = dynamic_cast<TKeptTable*>(&entry)) kept->openFiles = std::move(files);
        });
    }
}

// No other process has an exclusive table's journal: one this open made is
// removed again when empty, so the table's folder keeps the files it had; a
// record is kept for the next open.
void TDataFile::CloseJournal() {
    const bool remove = journalMadeHere_ && !Shared() && journal_.IsOpen() && !journal_.Pending();
    journalMadeHere_ = false;
    journal_.Close();
    if (!remove) return;
    try {
        RemoveJournal();
    } catch (const os::EOSError&) {
        // An empty journal left behind is never replayed.
    }
}

void TDataFile::DeleteTable() {
    RequireClosed();
    ForgetKeptTables();
    TFileHandler::Delete();
    RemoveJournal();
    ApplySettings(*indexFile_);
    indexFile_->Delete();
    ApplySettings(*blobFile_);
    if (blobFile_->FileExists()) blobFile_->Delete();
}

void TDataFile::RenameTable(std::string_view newName) {
    RequireClosed();
    ForgetKeptTables();
    ApplySettings(*indexFile_);
    ApplySettings(*blobFile_);
    const bool hasBlob = blobFile_->FileExists();
    const std::string journal = TTableJournal::JournalName(FileName());
    Rename(newName);
    if (!InMemory() && os::FileExists(journal)) os::MoveFile(journal, TTableJournal::JournalName(FileName()));
    indexFile_->Rename(newName);
    if (hasBlob) blobFile_->Rename(newName);
}

void TDataFile::EmptyTable() {
    if (!tableOpen_) return;
    RequireExclusiveWritable();
    ResetDataFile();
    cache_.ResetAll();
    ForgetCurrentRecord();
    indexFile_->Empty();
    if (HasBlobFile()) blobFile_->Empty();
    FlushBuffers(false, true, true);
    indexFile_->First();
}

bool TDataFile::EmptyForReuse() {
    if (!tableOpen_ || !deleteOnClose_ || !Unwritten() || !indexFile_->Unwritten() || header_.blobFieldCount > 0 ||
        createdIndexChanges_ == 0 || damaged_ || keepNothing_ || restructureMode_ || batch_ || writeInProgress_)
        return false;
    indexFile_->DropHeldKeys();
    cursorRun_.Clear();
    EmptyTable();
    // Only this handle reads the file: its counter goes back to where a new
    // one starts, so the next statement's files are byte for byte a new table's.
    indexFile_->SetChangeCounter(createdIndexChanges_);
    // Given back once: a table taken up and kept again never claimed it since.
    if (NameClaimed()) {
        ReleaseDiskName(FileName());
        const TNameClaim claim = [this] { ClaimName(); };
        SetNameClaim(claim);
        indexFile_->SetNameClaim(claim);
        blobFile_->SetNameClaim(claim);
    }
    return true;
}

void TDataFile::ClaimName() {
    const std::string name = GetEngineSession().ClaimTempTableName(FileName());
    if (name != FileName()) {
        MoveUnwritten(name);
        ForEachFile([&](TFileHandler& file) { file.MoveUnwritten(name); });
        NoteFoundName();
    }
    SetNameClaim(nullptr);
    ForEachFile([](TFileHandler& file) { file.SetNameClaim(nullptr); });
}

void TDataFile::SetDeleteOnClose(bool value) {
    RequireClosed();
    deleteOnClose_ = value;
}

void TDataFile::SetRestructureMode(bool on) {
    if (on) ForgetKeptTables();
    keepNothing_ |= on;
    restructureMode_ = on;
    fieldLayer_.SetRestructureMode(on);
}

void TDataFile::RequireExclusiveWritable() const {
    if (!Exclusive()) RaiseEngineError(status::ExclusiveNeeded, FileName());
    RequireWritable();
}

void TDataFile::ModifyFieldDefinition(std::uint16_t position, const EngineFieldDescriptor& field) {
    RequireExclusiveWritable();
    keepNothing_ = true;
    if (position == 0 || position > fields_.size())
        RaiseEngineError(status::UnknownField, FileName(), std::to_string(position));
    EngineFieldDescriptor& stored = fields_[position - 1u];
    // Texts are cut as the stored descriptor holds them.
    const auto cut = [](const std::string& text, std::size_t n) { return text.substr(0, n); };
    stored.fieldNumber = field.fieldNumber;
    stored.name = cut(field.name, EngineFieldDescriptor::MaxName);
    stored.subType = field.subType;
    stored.description = cut(field.description, EngineFieldDescriptor::MaxDescription);
    stored.required = field.required;
    stored.minimum = cut(field.minimum, EngineFieldDescriptor::MaxValueText);
    stored.maximum = cut(field.maximum, EngineFieldDescriptor::MaxValueText);
    stored.defaultValue = cut(field.defaultValue, EngineFieldDescriptor::MaxValueText);
    fieldLayer_.ModifyFieldDefinition(position, stored);
    indexFile_->ForgetLayouts();
}

void TDataFile::DeleteIndexByNumber(int number, bool definition) {
    RequireExclusiveWritable();
    keepNothing_ = true;
    if (number < 0 || number > indexFile_->GetSecondaryIndexCount())
        RaiseEngineError(status::UnknownIndex, FileName(), {}, std::to_string(number));
    // The index shown and the record stood on stay through the delete.
    const std::uint8_t shown = indexFile_->CurrentIndexSlot();
    const bool eof = indexFile_->Eof();
    indexFile_->SetCurrentIndex(static_cast<std::uint8_t>(number));
    const TIndexDescriptor kept = indexFile_->GetIndexDescriptor(number);
    const bool primary = number == idx::PrimarySlot;
    const bool compact = definition && !primary;
    const int count = indexFile_->GetSecondaryIndexCount();
    indexFile_->DeleteIndex(compact);
    if (!definition) {
        // Only the entries go: the definition is stored again over an empty tree.
        if (primary) indexFile_->SetNoPrimaryIndex(false);
        indexFile_->SetIndexDescriptor(number, kept);
    }
    // A later secondary index moved down one slot; the one emptied leaves nothing to show.
    std::uint8_t followed = shown;
    if (shown == number) followed = idx::PrimarySlot;
    else if (compact && shown > number && shown <= count) followed = static_cast<std::uint8_t>(shown - 1);
    indexFile_->SetCurrentIndex(followed);
    if (shown == number) indexFile_->ResetRange();
    indexFile_->Cursor().FilteringChanged();
    indexFile_->Cursor().BuildAllFilterBitmaps();
    const std::uint8_t* record = currentNumber_ != 0 ? CurrentRecordBuffer() : nullptr;
    if (record != nullptr) return StandOnRecord({record, header_.recordSize}, nullptr);
    // Before the first record or past the last, as the cursor was.
    eof ? indexFile_->Last() : indexFile_->First();
    indexFile_->Skip(eof ? 1 : -1);
}

void TDataFile::SetForceBufferFlush(bool value) {
    RequireClosed();
    if (value == forceBufferFlush_) return;
    forceBufferFlush_ = value;
    SetWriteThrough(value);
}

void TDataFile::SetStrictChangeDetection(bool value) {
    RequireClosed();
    strictChangeDetection_ = value;
}

void TDataFile::SetPasswordCallback(std::function<bool()> callback) { passwordCallback_ = std::move(callback); }

bool TDataFile::KeyField(std::uint16_t fieldNumber, TKeyFieldInfo& info) const {
    for (const EngineFieldDescriptor& f : fields_) {
        if (f.fieldNumber != fieldNumber) continue;
        info = TKeyFieldInfo{f.fieldType, f.physicalSize, f.offset, f.IsAutoIncrement()};
        return true;
    }
    return false;
}

// ---- Sharing between processes ----

void TStandingFrame::Yield(const TDataFile& taker) {
    if (holder_ != nullptr && holder_ != &taker) End();
}

void TStandingFrame::End() {
    // Cleared first: the holder's EndRead tells us again.
    if (TDataFile* holder = std::exchange(holder_, nullptr)) holder->EndRead();
}

void TDataFile::SetStandingFrame(TStandingFrame* frame) noexcept {
    NoteFrameEnded();
    standingFrame_ = frame;
}

bool TDataFile::BeginRead() {
    if (!tableOpen_ || longRead_ || readInProgress_ || writeInProgress_ || !Shared()) return false;
    YieldStandingFrame();
    if (!indexFile_->LockForRead()) RaiseEngineError(status::LockFailure, indexFile_->FileName());
    readInProgress_ = true;
    if (HasBlobFile()) {
        try {
            blobFile_->LockForRead();
        } catch (...) {
            EndRead();
            throw;
        }
    }
    return CheckForChanges();
}

void TDataFile::ReleaseReaderSlots(bool& held) {
    if (!held) return;
    held = false;
    NoteFrameEnded();
    blobFile_->UnlockForRead();
    indexFile_->UnlockForRead();
}


void TDataFile::BeginLongRead() {
    if (!tableOpen_ || longRead_ || !Shared()) return;
    if (!readInProgress_) {
        BeginRead();
    } else {
        CheckForChanges();
    }
    readInProgress_ = false;
    NoteFrameEnded();
    longRead_ = true;
}

void TDataFile::EndLongRead() { ReleaseReaderSlots(longRead_); }

void TDataFile::BeginWrite() {
    RequireWritable();
    if (writeInProgress_) return;
    if (!Shared()) {
        writeInProgress_ = true;
        return;
    }
    // Our own reader slot lies inside the writer region.
    EndRead();
    YieldStandingFrame();
    locks_.TakeWriteSemaphore();
    writeInProgress_ = true;
    if (!indexFile_->LockForWrite()) RaiseEngineError(status::LockFailure, indexFile_->FileName());
    if (HasBlobFile()) blobFile_->LockForWrite();
    if (journal_.IsOpen() && journal_.Recover(JournalFiles())) RereadAfterRecovery();
    CheckForChanges();
}

std::vector<TFileHandler*> TDataFile::JournalFiles() {
    return {this, indexFile_.get(), blobFile_.get()};
}

void TDataFile::RereadAfterRecovery() {
    ResetCachedRecords();
    indexFile_->DiscardPages();
    indexFile_->ReadHeader();
    ReadHeader();
    if (!HasBlobFile()) return;
    blobFile_->DiscardBlocks();
    blobFile_->ReadHeader();
}

void TDataFile::EndWrite() {
    if (!writeInProgress_) return;
    writeInProgress_ = false;
    if (!Shared()) return;
    blobFile_->UnlockForWrite();
    indexFile_->UnlockForWrite();
    locks_.ReleaseWriteSemaphore();
}

void TDataFile::LockRecord(std::uint32_t number) {
    if (locks_.TableLocked() || !Shared()) return;
    YieldStandingFrame();
    const bool reading = readInProgress_;
    if (!strictChangeDetection_) BeginRead();
    if (number == 0) number = currentNumber_;
    try {
        if (number == 0) RaiseEngineError(status::RecordLocked, FileName());
        locks_.LockRecord(number);
    } catch (...) {
        if (!reading) EndRead();
        throw;
    }
    if (!reading) EndRead();
}

void TDataFile::UnlockRecord(std::uint32_t number) {
    if (locks_.TableLocked() || !Shared()) return;
    if (number == 0) number = currentNumber_;
    if (number == 0) RaiseEngineError(status::UnlockFailed, FileName());
    locks_.UnlockRecord(number);
}

void TDataFile::LockTable(TLockCheck check) {
    if (locks_.TableLocked() || !Shared()) return;
    YieldStandingFrame();
    locks_.LockTable();
    if (check == TLockCheck::AtWrite) return;
    const bool reading = readInProgress_;
    CheckForChanges();
    if (!reading) EndRead();
}

void TDataFile::UnlockTable() { locks_.UnlockTable(); }

void TDataFile::UnlockAllRecords() { locks_.UnlockAllRecords(); }

void TDataFile::Refresh() {
    BeginRead();
    EndRead();
}

bool TDataFile::CheckForChanges() {
    if (!tableOpen_ || !Shared()) return false;
    if (indexFile_->HeaderChanged()) {
        // The cursor goes back to its key when next used (TDataFileCursor):
        // not here, where a filter build may have another index current.
        indexFile_->DiscardPages();
        ReadHeader();
    } else if (!HeaderChanged()) {
        return HasBlobFile() && blobFile_->CheckForChanges();
    }
    ResetCachedRecords();
    indexFile_->ComputeRangeBounds();
    indexFile_->Cursor().OutdateBitmaps();
    if (HasBlobFile()) blobFile_->CheckForChanges();
    return true;
}

void TDataFile::ResetCachedRecords() {
    cache_.ResetAll();
    cursorRun_.Clear();
    keptRuns_.Clear();
    // Fetched again by number when next asked for.
    current_ = nullptr;
    currentBytes_ = nullptr;
    currentGone_ = false;
}

void TDataFile::PointAtRecord(std::uint32_t number) {
    MakeCurrentCached(0, false, Forward);
    currentNumber_ = number;
}

void TDataFile::ForgetCurrentRecord() {
    current_ = nullptr;
    currentBytes_ = nullptr;
    currentGone_ = false;
    currentNumber_ = 0;
    cursorRun_.Clear();
}

// ---- Records ----

// The record cache's reads come inside the same frames as the runs': a kept
// run holding the slots is what the file would give.
std::uint32_t TDataFile::ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) {
    if (KeepsRuns() && count > 0) {
        CheckSlotRange(first, count);
        if (const TKeptSlotRuns::TRun* kept = keptRuns_.Find(first, count); kept && RunInFile(*kept)) {
            const std::size_t size = header_.recordSize;
            std::copy_n(kept->bytes.get() + std::size_t{first - kept->first} * size, std::size_t{count} * size, buffer);
            return count;
        }
    }
    return ReadSlotsFromFile(first, count, buffer);
}

bool TDataFile::RunInFile(const TKeptSlotRuns::TRun& run) const {
    return std::uint64_t{run.first} + run.count <= header_.nextRecordNumber;
}

std::uint32_t TDataFile::ReadSlotsFromFile(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) {
    const std::uint32_t read = ReadRecordSlots(first, count, buffer, Exclusive());
    CheckRecordSlots(buffer, header_.recordSize, first, read, header_.nextRecordNumber, FileName());
    return read;
}

void TDataFile::WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) {
    WriteRecordSlots(first, count, buffer);
}

// A ciphered table's slots are enciphered on their way (WriteRecordSlots);
// a plain one's are stored as the records hold them.
std::uint8_t* TDataFile::SlotSpace(std::uint32_t first, std::uint32_t count) {
    if (header_.encrypted != 0 || count == 0) return nullptr;
    CheckSlotRange(first, count);
    Seek(SlotPosition(first), 0);
    return CaptureSpace(static_cast<std::int32_t>(count * header_.recordSize));
}

void TDataFile::CacheCorrupt() const { RaiseEngineError(status::CorruptRecordBuffers, FileName()); }

void TDataFile::RecordBuffersResized() {
    SetCurrentRecord(0);
    cursorRun_.Clear();
    keptRuns_.Clear();
    FlushBuffers(false, false, false);
    cache_.Start(fieldLayer_.GetRecordSize(), header_.recordSize);
    indexFile_->First();
}

TRecord* TDataFile::NewSlot(std::uint32_t number) {
    if (number != header_.nextRecordNumber || !CanAddRecordSlot(number, header_.recordSize))
        RaiseEngineError(status::TableFull, FileName());
    // Making room may write and fail: the file gains the slot only once it has a place.
    TRecord* slot = &cache_.Take(number);
    AddRecordSlot();
    return slot;
}

std::uint32_t TDataFile::ReadAheadCount(std::uint32_t number, bool indexOrder, TDirection direction,
                                        std::uint32_t runBytes) {
    const std::uint32_t limit = std::max<std::uint32_t>(1, runBytes / header_.recordSize);
    const std::uint32_t left = header_.nextRecordNumber - number;
    std::uint32_t count = std::min(limit, left);
    if (indexOrder && !(sourceScan_ && !orderedRead_)) {
        const std::int32_t run = indexFile_->GetReadAheadCount(static_cast<std::int32_t>(limit), direction == Forward);
        count = static_cast<std::uint32_t>(std::max(run, 1));
        if (direction == Forward) count = std::min(count, left);
    }
    return count;
}

// The run grows past the cache's run size only while it is wanted to its
// far end (a dense scan): a sparse filter's hidden slots are not read for
// the few records between them. It grows to `mostBytes` at most.
std::uint32_t TDataFile::CursorRunCount(std::uint32_t number, TDirection direction, std::uint32_t mostBytes) {
    for (std::uint32_t bytes = kRecordRunBytes;; bytes = std::min(bytes * 2 + 1, mostBytes)) {
        const std::uint32_t count = ReadAheadCount(number, true, direction, bytes);
        if (bytes >= mostBytes || count < std::max<std::uint32_t>(1, bytes / header_.recordSize)) return count;
    }
}

// A writing handle's scan of visible records grows its runs as a read-only
// one does, so a statement's rows come in as few read frames as they can:
// up to half of what the cache can place without pushing out a record that
// is changed, pinned or held (the rows an UPDATE changed stay until its
// half-dirty flush, and a run never pushes out its own records).
std::uint32_t TDataFile::CacheRunCount(std::uint32_t number, TDirection direction) {
    const std::uint64_t room = std::uint64_t{cache_.RunRoom() / 2} * header_.recordSize;
    return CursorRunCount(number, direction, static_cast<std::uint32_t>(std::min<std::uint64_t>(room, kCursorRunBytes)));
}

bool TDataFile::FetchRecord(std::uint32_t number, bool readAhead, bool indexOrder, TDirection direction,
                            TRecord*& record) {
    record = nullptr;
    if (number == 0) return true;
    if (number == header_.nextRecordNumber) {
        record = NewSlot(number);
        return true;
    }
    if (number > header_.nextRecordNumber) RaiseEngineError(status::TableFull, FileName());
    TRecord* found = cache_.FindPinned(number);
    if (found == nullptr) {
        if (!strictChangeDetection_ && BeginRead()) return false;
        // In physical order along the visible records' bitmap (a filtered scan).
        const bool visibleRun = readAhead && indexOrder && !(sourceScan_ && !orderedRead_) && indexFile_->BitmapMode();
        const std::uint32_t count = visibleRun ? CacheRunCount(number, direction)
                                    : readAhead ? ReadAheadCount(number, indexOrder, direction)
                                                : 1;
        // A run reaching over hidden records to the next visible one places the visible ones.
        const bool sparse = count > 1 && visibleRun;
        cache_.ReadRun(number, count, direction == Forward,
                       sparse ? std::span<const std::uint8_t>(indexFile_->Cursor().VisibleBitmap())
                              : std::span<const std::uint8_t>{});
        found = cache_.FindPinned(number);
        if (found == nullptr) CacheCorrupt();
    }
    Evaluate(*found);
    record = found;
    return true;
}

void TDataFile::Evaluate(TRecord& record) {
    if (!record.Evaluated() && fieldLayer_.HasComputedFields()) fieldLayer_.EvaluateComputedFields(record.Buffer());
    record.SetEvaluated();
}

void TDataFile::ReleaseRecord(TRecord* record) {
    if (record != nullptr) record->Unpin();
}

void TDataFile::SetCurrentRecord(std::uint32_t number) {
    while (!MakeCurrentCached(number, false, Forward)) {
    }
}

bool TDataFile::ReadsPastCache() const {
    return (ReadOnly() || ReadOnlyByAttribute()) && !fieldLayer_.HasComputedFields() &&
           GetRecordSize() == header_.recordSize;
}

void TDataFile::ReadRunPast(std::uint32_t number, std::uint32_t count, TDirection direction, TFilterScan& run) {
    if (direction == Backward) count = std::min(count, number);  // never below slot 1
    const std::uint32_t first = direction == Forward ? number : number - count + 1;
    run.count = 0;
    run.shared.reset();
    if (KeepsRuns() && ReadKeptRun(first, count, run)) return;
    // Grown, never cut back: a shorter run before a longer one would have
    // the longer one's bytes cleared only to be read over.
    const std::size_t bytes = std::size_t{count} * header_.recordSize;
    if (run.bytes.size() < bytes) run.bytes.resize(bytes);
    run.Hold(first, ReadSlotsFromFile(first, count, run.bytes.data()));
}

// The kept runs were read under the same change counter as this read: the
// frame around it looked for changes first, and a change found dropped them.
bool TDataFile::ReadKeptRun(std::uint32_t first, std::uint32_t count, TFilterScan& run) {
    CheckSlotRange(first, count);
    const TKeptSlotRuns::TRun* kept = keptRuns_.Find(first, count);
    if (kept == nullptr) {
        const TKeptSlotRuns::TBuffer buffer = keptRuns_.Room(std::size_t{count} * header_.recordSize);
        if (!buffer.bytes) return false;
        const std::uint32_t read = ReadSlotsFromFile(first, count, buffer.bytes.get());
        keptRuns_.Add(first, read, buffer);
        run.shared = buffer.bytes;
        run.Hold(first, read);
        return true;
    }
    // Read before the file's slots were counted as they are now: no slot past them.
    if (!RunInFile(*kept)) {
        keptRuns_.Clear();
        return false;
    }
    run.shared = kept->bytes;
    run.Hold(kept->first, kept->count);
    return true;
}

// A read-only handle changes nothing its cache could hold newer than the
// file, and drops both the cache and the run when another process's change
// is found: a record is the same whichever of the two it comes from.
bool TDataFile::MakeCurrent(std::uint32_t number, bool readAhead, TDirection direction) {
    // A slot the run holds is current as it stands: no run to read, no cache to ask.
    if (const std::uint8_t* slot = cursorRun_.Held(number, header_.recordSize))
        return StandOnRunSlot(number, slot, direction);
    // Only a handle that reads past its cache fills the run.
    if (!readAhead || !ReadsPast(number)) return MakeCurrentCached(number, readAhead, direction);
    return MakeCurrentFromRun(number, CursorRunCount(number, direction), readAhead, direction);
}

bool TDataFile::MakeCurrentCachedHeld(std::uint32_t number) {
    if (number == 0 || number >= header_.nextRecordNumber) return false;
    TRecord* cached = cache_.Peek(number);
    if (cached == nullptr || cached->Status() != SlotInUse) return false;
    // What MakeCurrentCached does for a record its fetch finds in the cache,
    // on the record found here rather than one looked up again: the record
    // before unpinned, this one pinned as used and evaluated.
    MakeCurrentCached(0, false, Forward);
    cache_.PinFound(*cached);
    Evaluate(*cached);
    StandOn(number, *cached);
    return true;
}

bool TDataFile::MakeCurrentThrough(std::uint32_t number, std::uint32_t last) {
    const bool readPast = last > number && last < header_.nextRecordNumber && ReadsPast(number);
    // No longer than the cursor's own longest run.
    const std::uint32_t most = std::max<std::uint32_t>(1, kCursorRunBytes / header_.recordSize);
    return MakeCurrentFromRun(number, readPast ? std::min(last - number + 1, most) : 0, false, Forward);
}

bool TDataFile::ReadsPast(std::uint32_t number) const {
    return number != 0 && number < header_.nextRecordNumber && ReadsPastCache() &&
           cursorRun_.Held(number, header_.recordSize) == nullptr && cache_.Peek(number) == nullptr;
}

bool TDataFile::MakeCurrentFromRun(std::uint32_t number, std::uint32_t runCount, bool readAhead,
                                   TDirection direction) {
    if (runCount > 0) {
        if (!strictChangeDetection_ && BeginRead()) {
            MakeCurrentCached(0, false, direction);
            return false;
        }
        ReadRunPast(number, runCount, direction, cursorRun_);
    }
    const std::uint8_t* slot = cursorRun_.Held(number, header_.recordSize);
    if (slot == nullptr) return MakeCurrentCached(number, readAhead, direction);
    return StandOnRunSlot(number, slot, direction);
}

bool TDataFile::StandOnRunSlot(std::uint32_t number, const std::uint8_t* slot, TDirection direction) {
    MakeCurrentCached(0, false, direction);
    currentBytes_ = slot;
    currentNumber_ = number;
    return true;
}

bool TDataFile::MakeCurrentCached(std::uint32_t number, bool readAhead, TDirection direction) {
    if (current_ != nullptr) current_->Unpin();
    current_ = nullptr;
    currentBytes_ = nullptr;
    currentGone_ = false;
    currentNumber_ = 0;
    if (number == 0) return true;
    TRecord* record = nullptr;
    if (!FetchRecord(number, readAhead, readAhead, direction, record)) return false;
    StandOn(number, *record);
    return true;
}

void TDataFile::StandOn(std::uint32_t number, TRecord& record) {
    current_ = &record;
    currentBytes_ = record.Buffer();
    currentNumber_ = number;
}

bool TDataFile::FindFilterField(std::string_view name, ExprFieldInfo& field) const {
    for (std::uint16_t n = 1; n <= fieldLayer_.GetFieldCount(); ++n) {
        EngineFieldDescriptor d;
        fieldLayer_.GetFieldDescriptor(TFieldList::Logical, n, d);
        if (!SameTextIgnoreCase(d.name, name)) continue;
        field = {d.name, n, d.fieldType, d.subType, d.physicalSize, d.physicalDecimals};
        return true;
    }
    return false;
}

// A read-only pass takes a record the cache holds in place and reads the
// others in runs of slots of its own: placing every slot of a scan in the
// cache cost more than the scan's evaluation, and evicted the records in use.
// Records with computed fields are evaluated in the cache.
const std::uint8_t* TDataFile::ReadFilterRecord(std::uint32_t number, TFilterScan& scan) {
    if (number == 0 || number >= header_.nextRecordNumber) return nullptr;
    const auto live = [](const std::uint8_t* record) { return record[RecordStatusOffset] == SlotInUse ? record : nullptr; };
    if (FilterReadsInPlace(scan)) {
        if (const TRecord* cached = cache_.Peek(number)) return live(cached->Buffer());
        const std::uint8_t* slot = FilterSlot(number, scan);
        return slot != nullptr ? live(slot) : nullptr;
    }
    TRecord* found = nullptr;
    if (!FetchRecord(number, true, false, Forward, found)) throw TIndexRestart{};
    const bool isLive = found != nullptr && found->Status() == SlotInUse;
    if (isLive) scan.bytes.assign(found->Buffer(), found->Buffer() + GetRecordSize());
    ReleaseRecord(found);
    return isLive ? scan.bytes.data() : nullptr;
}

bool TDataFile::FilterReadsInPlace(const TFilterScan& scan) const {
    return scan.readOnly && !fieldLayer_.HasComputedFields() && GetRecordSize() == header_.recordSize;
}

const std::uint8_t* TDataFile::FilterSlot(std::uint32_t number, TFilterScan& scan) {
    if (const std::uint8_t* slot = scan.Slot(number, header_.recordSize)) return slot;
    if (!strictChangeDetection_ && BeginRead()) throw TIndexRestart{};
    ReadRunPast(number, ReadAheadCount(number, false, Forward), Forward, scan);
    return scan.Slot(number, header_.recordSize);
}

// The slots of the pass's run from `number` on, up to the first the cache
// holds: a cached record stands for its slot and is handed out alone.
TFilterRun TDataFile::ReadFilterRun(std::uint32_t number, TFilterScan& scan) {
    if (number == 0 || number >= header_.nextRecordNumber || !FilterReadsInPlace(scan) || cache_.Peek(number))
        return {};
    const std::uint8_t* slot = FilterSlot(number, scan);
    if (slot == nullptr) return {};
    std::uint32_t end = std::min(scan.first + scan.count, header_.nextRecordNumber);
    if (cache_.Size() != 0) {
        for (std::uint32_t n = number + 1; n < end; ++n) {
            if (cache_.Peek(n) != nullptr) {
                end = n;
                break;
            }
        }
    }
    return TFilterRun{slot, number, end, header_.recordSize};
}

// Kept records are read as the cursor's run is: by a read-only handle, and
// dropped with it when another process's change is found.
void TDataFile::StartKeeping(TKeptRecords& kept) const {
    kept.Clear();
    kept.slotSize = header_.recordSize;
    kept.budget = ReadsPastCache() ? kKeptRecordBytes : 0;
}

void TDataFile::TakeKeptRecords(TKeptRecords& kept) {
    // The current record may be one of those kept before: they stay while it does.
    if (currentBytes_ != nullptr && cursorRun_.kept.Holds(currentBytes_)) return;
    std::swap(cursorRun_.kept, kept);
}

void TDataFile::ReadFilterColumn(const std::uint8_t* record, const ExpressionNode& column, ExpressionNode& result) {
    bool isNull = true;
    result.ClearValue();
    fieldLayer_.GetField(TFieldList::Logical, column.fieldNumber, record, result.value.data(), isNull);
    result.isNull = isNull;
}

bool TDataFile::FilterFieldDescriptor(std::uint16_t number, EngineFieldDescriptor& field) const {
    if (number == 0 || number > fieldLayer_.GetFieldCount()) return false;
    fieldLayer_.GetFieldDescriptor(TFieldList::Logical, number, field);
    return true;
}

TRecord& TDataFile::RequireCurrent() {
    if (currentNumber_ == 0) RaiseEngineError(status::RecordNotFound, FileName());
    if (current_ == nullptr) SetCurrentRecord(currentNumber_);
    if (current_->Status() != SlotInUse) RaiseEngineError(status::RecordNotFound, FileName());
    return *current_;
}

const std::uint8_t* TDataFile::ReloadCurrentRecord() {
    SetCurrentRecord(currentNumber_);
    return currentBytes_;
}

std::uint32_t TDataFile::GetRecordIdentity(const std::uint8_t* record) { return LoadU32(record + RecordIdentityOffset); }

void TDataFile::SetRecordIdentity(std::uint8_t* record, std::uint32_t identity) {
    StoreU32(record + RecordIdentityOffset, identity);
}

std::uint32_t TDataFile::GetBufferRecordNumber(const std::uint8_t* record) { return LoadU32(record + RecordLinkOffset); }

void TDataFile::UnpinAll() {
    cache_.UnpinAll();
    if (indexFile_->IsOpen()) indexFile_->UnpinAllPages();
    if (HasBlobFile()) blobFile_->UnpinAllBlocks();
}

void TDataFile::PinCurrent() {
    if (current_ != nullptr && !current_->Pin()) CacheCorrupt();
    if (indexFile_->IsOpen()) indexFile_->Cursor().RepinPage();
}

void TDataFile::FlushBuffers(bool shrink, bool forceDataHeader, bool forceIndexHeader) {
    if (ReadOnly() || ReadOnlyByAttribute()) return;
    if (!journal_.IsOpen()) {
        WriteAllBuffers(forceDataHeader, forceIndexHeader, nullptr);
        if (shrink) cache_.Shrink();
        return;
    }
    // Until the commit has put them in the files, the bytes are only in the
    // journal's hands: what they carry stays changed.
    TCapturedEntries& captured = captured_;
    captured.clear();
    journal_.Capture(JournalFiles());
    try {
        WriteAllBuffers(forceDataHeader, forceIndexHeader, &captured);
        journal_.Commit();
    } catch (...) {
        journal_.Discard();
        // The files took the captured bytes as written.
        header_.modified = 1;
        indexFile_->ForgetFileImages();
        indexFile_->MarkHeaderChanged();
        if (HasBlobFile()) blobFile_->ForgetFileHeader();
        throw;
    }
    for (TCacheEntry* entry : captured) entry->MarkWritten();
    if (shrink) cache_.Shrink();
}

void TDataFile::WriteAllBuffers(bool forceDataHeader, bool forceIndexHeader, TCapturedEntries* captured) {
    cache_.WriteAllDirty(captured);
    WriteHeader(forceDataHeader);
    indexFile_->WriteDirtyPages(captured);
    indexFile_->WriteHeader(forceIndexHeader);
    if (!HasBlobFile()) return;
    blobFile_->WriteDirtyBlocks(captured);
    blobFile_->WriteHeader(forceDataHeader);
}

bool TDataFile::Indexed(int slot) const {
    if (slot != idx::PrimarySlot) return true;
    return !indexFile_->GetNoPrimaryIndex() && indexFile_->GetIndexKeySize(idx::PrimarySlot) != 0;
}

bool TDataFile::Building(int slot) const {
    return static_cast<std::size_t>(slot) < building_.size() && building_[static_cast<std::size_t>(slot)];
}

int TDataFile::LastIndexSlot() const { return indexFile_->GetSecondaryIndexCount(); }

bool TDataFile::ChainHeadUsable() const {
    const std::uint32_t head = header_.deletedChainHead;
    return head != 0 && head < header_.nextRecordNumber && Indexed(idx::PrimarySlot);
}

std::uint32_t TDataFile::InsertSlotNumber() const {
    return ChainHeadUsable() ? header_.deletedChainHead : header_.nextRecordNumber;
}

namespace {

// A key the caller built, completed with the record's identity into `key`;
// false when there is none or it cannot be completed.
bool BuiltKey(const TKeyLayout& layout, std::span<const std::uint8_t> record, const std::uint8_t* built,
              std::uint8_t* key) {
    if (built == nullptr) return false;
    std::memcpy(key, built, layout.keySize);
    return PutRecordIdentity(layout, record, key);
}

}  // namespace

const TKeyLayout* TDataFile::KeyedLayout(int slot) {
    if (!Indexed(slot) || Building(slot)) return nullptr;
    const auto number = static_cast<std::uint8_t>(slot);
    if (const TKeyLayout* layout = indexFile_->SlotLayout(number)) return layout;
    // An unusable definition: the switch reports it.
    indexFile_->SetCurrentIndex(number);
    return &indexFile_->CurrentLayout();
}

// Keys are built from each slot's kept layout: no switch of the current
// index, which the writes that follow make only where a tree is changed.
template <typename Visit>
void TDataFile::ForEachKey(const std::uint8_t* record, const std::uint8_t* old, Visit&& visit,
                           const TBuiltKeyOf* built) {
    // BuildRecordKey fills every byte of a key it builds.
    TKeyBytes key, oldKey;
    const std::span<const std::uint8_t> bytes{record, header_.recordSize};
    for (int slot = 0; slot <= LastIndexSlot(); ++slot) {
        const TKeyLayout* layout = KeyedLayout(slot);
        if (layout == nullptr) continue;
        const auto number = static_cast<std::uint8_t>(slot);
        // Fields that kept their bytes keep their key: nothing to build.
        if (old != nullptr && SameRecordKey(*layout, bytes, {old, header_.recordSize})) continue;
        if (!BuiltKey(*layout, bytes, built != nullptr ? (*built)(number) : nullptr, key.data()) &&
            !BuildRecordKey(*layout, bytes, key.data()))
            CacheCorrupt();
        if (old != nullptr) {
            if (!BuildRecordKey(*layout, {old, header_.recordSize}, oldKey.data())) CacheCorrupt();
            if (std::memcmp(key.data(), oldKey.data(), layout->keySize) == 0) continue;
        }
        visit(number, layout->keySize, key.data(), old != nullptr ? oldKey.data() : nullptr);
    }
}

std::vector<TDataFile::TKeyChange> TDataFile::ChangedKeys(const std::uint8_t* record, const std::uint8_t* old) {
    std::vector<TKeyChange> changes;
    ForEachKey(record, old, [&](std::uint8_t slot, std::size_t size, const std::uint8_t* key, const std::uint8_t* oldKey) {
        TKeyChange& change = changes.emplace_back();
        change.slot = slot;
        std::memcpy(change.key.data(), key, size);
        std::memcpy(change.oldKey.data(), oldKey, size);
    });
    return changes;
}

std::vector<TRecordKey>& TDataFile::NewRecordKeys(const std::uint8_t* record, const TBuiltKeyOf* built) {
    // The entries of the last row's keys are written over, not made afresh.
    std::vector<TRecordKey>& keys = newKeys_;
    std::size_t count = 0;
    ForEachKey(record, nullptr, [&](std::uint8_t slot, std::size_t size, const std::uint8_t* key, const std::uint8_t*) {
        if (count == keys.size()) keys.emplace_back();
        TRecordKey& k = keys[count++];
        k.slot = slot;
        std::memcpy(k.key.data(), key, size);
        k.plan.reset();
        k.landing = TKeyLanding{};
        k.held = false;
    }, built);
    keys.resize(count);
    return keys;
}

void TDataFile::DeleteKeys(const std::uint8_t* record, std::size_t& out) {
    ForEachKey(record, nullptr, [&](std::uint8_t slot, std::size_t, const std::uint8_t* key, const std::uint8_t*) {
        indexFile_->SetCurrentIndex(slot);
        indexFile_->DeleteKey(key);
        ++out;
    });
}

TDataFile::TSystemKey TDataFile::SystemKey(std::uint8_t status, std::uint32_t identity) {
    TSystemKey key{};
    BuildSystemKey(status, identity, key.data());
    return key;
}

void TDataFile::SwapSystemKey(const TSystemKey& from, const TSystemKey& to, std::uint32_t number) {
    if (!Indexed(idx::PrimarySlot)) return;
    indexFile_->SetCurrentIndex(idx::SystemSlot);
    indexFile_->DeleteKey(from.data());
    try {
        indexFile_->InsertKey(to.data(), number);
    } catch (...) {
        if (Shared()) throw;
        try {
            indexFile_->SetCurrentIndex(idx::SystemSlot);
            indexFile_->InsertKey(from.data(), number);
        } catch (...) {
            // The first failure is the one reported; the slot has no system key.
            damaged_ = true;
        }
        throw;
    }
}

TRecord& TDataFile::PlaceNewSlot(std::uint32_t number, std::uint32_t identity, TInsertUndo& steps) {
    const bool primary = Indexed(idx::PrimarySlot);
    const bool reused = number == header_.deletedChainHead && number < header_.nextRecordNumber;
    if (!reused && !primary) MutableHeader().deletedChainHead = 0;
    SetCurrentRecord(number);
    TRecord& slot = *current_;
    if (reused) {
        // The slot leaves the chain only once its system key says it is in
        // use, so a failure before leaves both as they were; an undo puts
        // back the slot's bytes as well.
        if (!Shared()) rowBefore_.assign(slot.Buffer(), slot.Buffer() + slot.Size());
        SwapSystemKey(SystemKey(SlotDeleted, slot.Identity()), SystemKey(SlotInUse, identity), number);
        MutableHeader().deletedChainHead = slot.DeletedLink();
        steps.reused = true;
        steps.keyed = true;
    }
    // A new slot counts in the file from here: an undo chains it as a deleted one.
    steps.slot = &slot;
    steps.number = number;
    slot.Reset(identity);
    slot.SetNumber(number);
    if (!reused && primary) {
        indexFile_->InsertKeyOn(idx::SystemSlot, SystemKey(SlotInUse, identity).data(), number);
        steps.keyed = true;
    }
    if (!restructureMode_) {
        ++MutableHeader().lastIdentity;
        steps.identityCounted = true;
    }
    return slot;
}

void TDataFile::ChainDeletedSlot(TRecord& slot, std::uint32_t number) {
    SwapSystemKey(SystemKey(SlotInUse, slot.Identity()), SystemKey(SlotDeleted, slot.Identity()), number);
    LinkDeletedSlot(slot, number);
}

void TDataFile::LinkDeletedSlot(TRecord& slot, std::uint32_t number) {
    slot.SetStatus(SlotDeleted);
    slot.SetLink(Indexed(idx::PrimarySlot) ? header_.deletedChainHead : 0);
    MutableHeader().deletedChainHead = number;
}

TDataFile::TInsertUndo::~TInsertUndo() {
    if (!done && !table.Shared()) table.UndoInsert(*this);
}

void TDataFile::UndoInsert(const TInsertUndo& steps) {
    try {
        if (steps.counted) indexFile_->DecRecordCount();
        if (steps.identityCounted) --MutableHeader().lastIdentity;
        if (steps.slot != nullptr && steps.reused) {
            ReturnToChain(*steps.slot, steps.number);
        } else if (steps.slot != nullptr) {
            TRecord& slot = *steps.slot;
            if (steps.keyed) {
                ChainDeletedSlot(slot, steps.number);
            } else {
                // Its key in use never went in: the deleted one goes in instead.
                if (Indexed(idx::PrimarySlot)) {
                    indexFile_->SetCurrentIndex(idx::SystemSlot);
                    indexFile_->InsertKey(SystemKey(SlotDeleted, slot.Identity()).data(), steps.number);
                }
                LinkDeletedSlot(slot, steps.number);
            }
        }
        if (steps.keys == nullptr) return;
        for (const TRecordKey& k : *steps.keys) {
            if (k.landing.leaf == 0 && !k.held) continue;  // never went in
            indexFile_->SetCurrentIndex(k.slot);
            indexFile_->DeleteKey(k.key.data());
        }
    } catch (...) {
        // The insert's own failure is the one reported; the caches keep part of it.
        damaged_ = true;
    }
}

void TDataFile::ReturnToChain(TRecord& slot, std::uint32_t number) {
    const std::uint8_t* old = rowBefore_.data();
    SwapSystemKey(SystemKey(SlotInUse, slot.Identity()), SystemKey(SlotDeleted, RecordSlotIdentity(old)), number);
    std::memcpy(slot.Buffer(), old, slot.Size());
    slot.MarkDirty();
    MutableHeader().deletedChainHead = number;
}

void TDataFile::UndoDelete(const std::uint8_t* record, std::uint32_t number, std::size_t out, bool counted,
                           bool keyed) {
    try {
        const std::uint32_t identity = GetRecordIdentity(record);
        if (keyed) SwapSystemKey(SystemKey(SlotDeleted, identity), SystemKey(SlotInUse, identity), number);
        if (counted) indexFile_->IncRecordCount();
        std::size_t back = 0;
        ForEachKey(record, nullptr, [&](std::uint8_t slot, std::size_t, const std::uint8_t* key, const std::uint8_t*) {
            if (back++ >= out) return;
            indexFile_->SetCurrentIndex(slot);
            indexFile_->InsertKey(key, number);
        });
    } catch (...) {
        // The delete's own failure is the one reported; the caches keep part of it.
        damaged_ = true;
    }
}

void TDataFile::UndoModify(std::span<const TKeyChange> replaced, const TKeyChange* halfReplaced,
                           const std::vector<std::uint8_t>& old) {
    try {
        RequireCurrent().CopyData(old.data());
        if (halfReplaced != nullptr) {
            indexFile_->SetCurrentIndex(halfReplaced->slot);
            indexFile_->InsertKey(halfReplaced->oldKey.data(), currentNumber_);
        }
        for (const TKeyChange& change : replaced) {
            indexFile_->SetCurrentIndex(change.slot);
            indexFile_->ReplaceKey(change.key.data(), change.oldKey.data(), currentNumber_);
        }
    } catch (...) {
        // The modify's own failure is the one reported; the caches keep part of it.
        damaged_ = true;
    }
}

void TDataFile::SaveBlobs(TRecord& record) {
    if (!HasBlobFile()) return;
    blobFile_->SetBlobsRecordNumber(record.Number());
    blobFile_->SaveModifiedBlobs();
    blobFile_->StoreBlobReferences(fields_, record.Buffer());
    record.MarkDirty();
}

void TDataFile::FreeBlobs(TRecord& record) {
    if (!HasBlobFile()) return;
    std::vector<std::uint8_t> copy(record.Buffer(), record.Buffer() + record.Size());
    for (const EngineFieldDescriptor& f : fields_) {
        if (!f.IsBlob()) continue;
        TStatus result = OpenBlobField(*blobFile_, f, copy.data(), TBlobOpenMode::Write);
        if (result == status::Ok) result = TruncateBlobField(*blobFile_, f, copy.data(), 0);
        if (result != status::Ok) RaiseEngineError(result, FileName(), f.name);
    }
    blobFile_->SetBlobsRecordNumber(record.Number());
    blobFile_->SaveModifiedBlobs();
    // Each was opened above; closing fails only for a BLOB that is not open.
    for (const EngineFieldDescriptor& f : fields_) {
        if (f.IsBlob()) (void)CloseBlobField(*blobFile_, f, copy.data());
    }
}

void TDataFile::FinishWrite() {
    UnpinAll();
    batchPending_ = batch_;
    if (Shared() && (!batch_ || CachesHalfDirty())) {
        FlushBuffers(false, true, true);
        batchPending_ = false;
    }
    PinCurrent();
}

bool TDataFile::CachesHalfDirty(std::size_t moreRecords) const {
    const auto halfDirty = [](std::size_t dirty, std::size_t capacity) { return dirty > 0 && dirty * 2 >= capacity; };
    const TPageCache& pages = indexFile_->PageCache();
    return halfDirty(cache_.DirtyCount() + moreRecords, cache_.Capacity()) || halfDirty(pages.DirtyCount(), pages.Capacity()) ||
           (HasBlobFile() && blobFile_->CacheHalfDirty());
}

void TDataFile::BeginWriteBatch() {
    RequireWritable();
    batch_ = true;
    batchPending_ = false;
}

void TDataFile::EndWriteBatch() {
    if (!batch_) return;
    batch_ = false;
    const bool pending = std::exchange(batchPending_, false);
    if (!writeInProgress_) return;
    try {
        if (pending && Shared()) {
            UnpinAll();
            FlushBuffers(false, true, true);
            PinCurrent();
        }
    } catch (...) {
        DropCaches();
        EndWrite();
        throw;
    }
    EndWrite();
}

void TDataFile::DropCaches() {
    // Nothing half-done may reach the file later: every cache is read afresh.
    try {
        ResetCachedRecords();
        indexFile_->DiscardPages();
        indexFile_->ReadHeader();
        ReadHeader();
        if (HasBlobFile()) {
            blobFile_->FreeBlobBuffers();
            blobFile_->DiscardBlocks();
            blobFile_->ReadHeader();
        }
    } catch (...) {
        // The write's own failure is the one reported; a header not read
        // again may keep part of it.
        damaged_ = true;
    }
}

void TDataFile::AfterWrite(std::uint8_t savedIndex, bool updateBitmaps, bool failed, const TRecordKey* placed,
                           bool stand) {
    if (failed) {
        // A write refused before it altered anything (a duplicate key)
        // keeps the caches, and with them a batch's earlier changes and the
        // caller's open memos.
        if (Shared() && changing_) {
            DropCaches();
            batchPending_ = false;
        }
        try {
            indexFile_->SetCurrentIndex(savedIndex);
        } catch (const std::exception&) {
            // Reported by the write's own failure.
        }
        return;
    }
    indexFile_->SetCurrentIndex(savedIndex);
    // The write moved keys in or out of an active range: its key positions follow.
    indexFile_->ComputeRangeBounds();
    const std::uint8_t* record = currentNumber_ != 0 ? CurrentRecordBuffer() : nullptr;
    if (record == nullptr) return;
    const std::span<const std::uint8_t> bytes(record, header_.recordSize);
    if (updateBitmaps) indexFile_->Cursor().UpdateBitmapsForRecord(currentNumber_, bytes);
    if (stand) StandOnRecord(bytes, placed);
    else indexFile_->Cursor().NoPosition();
}

void TDataFile::ReturnAfterFailure(std::uint8_t savedIndex, std::uint32_t record, const TIndexCursor::TPlace& place) {
    if (currentNumber_ != record) PointAtRecord(record);
    if (indexFile_->CurrentIndexSlot() == savedIndex) indexFile_->Cursor().ReturnTo(place);
}

void TDataFile::StandOnRecord(std::span<const std::uint8_t> bytes, const TRecordKey* placed) {
    if (indexFile_->BitmapMode()) {
        indexFile_->GotoPhysicalRecord(currentNumber_);
        return;
    }
    if (placed != nullptr) {
        indexFile_->FindKey(placed->key.data(), true, true, &placed->landing);
        return;
    }
    TKeyBytes key{};
    if (BuildRecordKey(indexFile_->CurrentLayout(), bytes, key.data())) indexFile_->FindKey(key.data(), true, true);
}

void TDataFile::StartWrite(TWriteStart& start) {
    RequireWritable();
    start.index = indexFile_->CurrentIndexSlot();
    indexFile_->Cursor().SavePlace(start.place);
    start.record = currentNumber_;
    BeginWrite();
    changing_ = false;
}

template <typename Body, typename Finish>
void TDataFile::RunWrite(Body&& body, Finish&& finish) {
    // Keys are built on every index: a refused write stands where it began.
    TWriteStart start;
    StartWrite(start);
    const std::uint8_t savedIndex = start.index;
    std::uint32_t locked = 0;
    bool failed = true;
    try {
        {
            // No index page is written in the middle: see THeldWrites.
            const TIndexFile::THeldWrites held(*indexFile_);
            body(locked);
        }
        failed = false;
        finish(savedIndex);
    } catch (...) {
        if (failed) {
            AfterWrite(savedIndex, false, true);
            ReturnAfterFailure(savedIndex, start.record, start.place);
        }
        if (locked != 0) locks_.UnlockRecord(locked);
        if (!batchPending_) EndWrite();
        throw;
    }
    if (locked != 0) locks_.UnlockRecord(locked);
    // A batch keeps the write only while changes wait for its flush, so
    // readers elsewhere wait no longer than one flush's worth of rows.
    if (!batchPending_) EndWrite();
}

std::uint32_t TDataFile::LockForWrite(std::uint32_t number) {
    if (!Shared() || locks_.TableLocked()) return 0;
    YieldStandingFrame();
    return locks_.LockRecord(number) ? number : 0;
}

void TDataFile::InsertRecord(const std::uint8_t* record) { InsertNew(record, true); }

void TDataFile::AppendRecord(const std::uint8_t* record) { InsertNew(record, false); }

void TDataFile::AppendRecordsIndexedAfter(std::span<const std::uint8_t* const> rows,
                                          const TIndexSlots& ascending, const TBuiltKeys& built) {
    if (rows.size() < 2 || !HoldKeysOfAppends()) {
        for (const std::uint8_t* row : rows) AppendRecord(row);
        return;
    }
    std::exception_ptr failure;
    try {
        if (!AppendHeldRows(rows, built))
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const TBuiltKeyOf keyOf = [&](std::uint8_t slot) { return built ? built(n, slot) : nullptr; };
                InsertNew(rows[n], false, built ? &keyOf : nullptr);
            }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        BuildKeysOfAppends(ascending);
    } catch (...) {
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
}

bool TDataFile::HeldAppendSlots(std::size_t rows, std::vector<THeldSlot>& slots) {
    slots.clear();
    if (HasBlobFile() || restructureMode_ || header_.deletedChainHead != 0 || indexFile_->Cursor().Filtering())
        return false;
    // The indexes ForEachKey visits, each holding its keys as HoldKey would.
    for (int slot = 0; slot <= LastIndexSlot(); ++slot) {
        if (!Indexed(slot) || Building(slot)) continue;
        const auto number = static_cast<std::uint8_t>(slot);
        const TKeyLayout* layout = indexFile_->SlotLayout(number);
        if (layout == nullptr || !indexFile_->ReserveHeldKeys(number, rows)) return false;
        slots.push_back({number, layout});
    }
    if (!Indexed(idx::PrimarySlot)) return true;
    // The system key is built from the identity alone: no layout.
    if (!indexFile_->ReserveHeldKeys(idx::SystemSlot, rows)) return false;
    slots.push_back({idx::SystemSlot, nullptr});
    return true;
}

// Each row's steps are InsertNew's; what InsertNew repeats for every row
// only to leave the same state (the cursor's place saved and left, the
// write begun and ended, the current index set back, every pin dropped and
// the current record's taken again) is done once around them all.
bool TDataFile::AppendHeldRows(std::span<const std::uint8_t* const> rows, const TBuiltKeys& built) {
    std::vector<THeldSlot>& slots = heldSlots_;
    if (!HeldAppendSlots(rows.size(), slots)) return false;
    TWriteStart start;
    StartWrite(start);
    const std::uint8_t savedIndex = start.index;
    std::size_t done = 0;
    try {
        for (; done < rows.size(); ++done) {
            AppendHeldRow(rows[done], slots, built, done);
            changing_ = true;
        }
    } catch (...) {
        // Where the appends leave a failed row: the index and the cursor
        // as the last good row left them, that row current and pinned.
        AfterWrite(savedIndex, false, true);
        if (done == 0) {
            ReturnAfterFailure(savedIndex, start.record, start.place);
        } else {
            UnpinAll();
            PinCurrent();
            const std::uint32_t last = header_.nextRecordNumber - 1;
            if (currentNumber_ != last) PointAtRecord(last);
            if (indexFile_->CurrentIndexSlot() == savedIndex) indexFile_->Cursor().NoPosition();
        }
        if (!batchPending_) EndWrite();
        throw;
    }
    FinishWrite();
    AfterWrite(savedIndex, true, false, nullptr, false);
    if (!batchPending_) EndWrite();
    return true;
}

void TDataFile::AppendHeldRow(const std::uint8_t* record, std::span<const THeldSlot> slots, const TBuiltKeys& built,
                              std::size_t row) {
    if (fieldLayer_.ValidationNeeded()) fieldLayer_.ValidateRecord(record);
    const std::uint32_t number = header_.nextRecordNumber;
    if (!CanAddRecordSlot(number, header_.recordSize)) RaiseEngineError(status::TableFull, FileName());
    std::vector<std::uint8_t>& data = rowAfter_;
    data.assign(record, record + GetRecordSize());
    const std::uint32_t identity = header_.lastIdentity + 1;
    SetRecordIdentity(data.data(), identity);
    const std::span<const std::uint8_t> bytes{data.data(), header_.recordSize};
    if (heldRowKeys_.size() < slots.size()) heldRowKeys_.resize(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const TKeyLayout* layout = slots[i].layout;
        std::uint8_t* key = heldRowKeys_[i].data();
        if (layout == nullptr) BuildSystemKey(SlotInUse, identity, key);
        else if (!BuiltKey(*layout, bytes, built ? built(row, slots[i].slot) : nullptr, key) &&
                 !BuildRecordKey(*layout, bytes, key))
            CacheCorrupt();
    }
    // Making room may write and fail: the slot counts in the file only once placed.
    SetCurrentRecord(number);
    TRecord& slot = *current_;
    slot.Reset(identity);
    slot.SetNumber(number);
    slot.CopyData(data.data());
    slot.SetIdentity(identity);
    ++MutableHeader().lastIdentity;
    indexFile_->IncRecordCount();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::size_t size = slots[i].layout != nullptr ? slots[i].layout->keySize : idx::SystemKeySize;
        indexFile_->KeepHeldKey(slots[i].slot, heldRowKeys_[i].data(), size, number);
    }
}

bool TDataFile::HoldKeysOfAppends() {
    // A shared table's pages are read by others; a kept one's bytes stay
    // as the appends write them.
    if (Shared() || !deleteOnClose_ || indexFile_->HoldsNewKeys()) return false;
    indexFile_->HoldNewKeys();
    return true;
}

void TDataFile::BuildKeysOfAppends(const TIndexSlots& ascending) {
    try {
        indexFile_->BuildHeldKeys(ascending);
    } catch (...) {
        indexFile_->DropHeldKeys();
        damaged_ = true;
        throw;
    }
}

TDataFile::TAppendsIndexedAfter::~TAppendsIndexedAfter() {
    try {
        Build();
    } catch (...) {
        // The fill's own failure is the one reported; the table is damaged.
    }
}

void TDataFile::TAppendsIndexedAfter::Build() {
    if (TDataFile* table = std::exchange(table_, nullptr)) table->BuildKeysOfAppends({});
}

void TDataFile::InsertNew(const std::uint8_t* record, bool stand, const TBuiltKeyOf* built) {
    std::vector<TRecordKey>* keys = nullptr;
    // The index the write starts on (see StartWrite) is the one the table
    // stands on after it, by its key's landing: the one key position asked.
    const std::uint8_t positioned = indexFile_->CurrentIndexSlot();
    RunWrite(
        [&](std::uint32_t& locked) {
            TInsertUndo steps{*this};
            if (ChainHeadUsable()) {
                // A head that is no deleted slot is never written over.
                TRecord* head = nullptr;
                FetchRecord(header_.deletedChainHead, false, false, Forward, head);
                if (head == nullptr || head->Status() != SlotDeleted) MutableHeader().deletedChainHead = 0;
                ReleaseRecord(head);
            }
            const std::uint32_t number = InsertSlotNumber();
            locked = LockForWrite(number);
            if (fieldLayer_.ValidationNeeded()) fieldLayer_.ValidateRecord(record);
            // The table-full check comes before any key goes in.
            if (number == header_.nextRecordNumber && !CanAddRecordSlot(number, header_.recordSize))
                RaiseEngineError(status::TableFull, FileName());
            std::vector<std::uint8_t>& data = rowAfter_;
            data.assign(record, record + GetRecordSize());
            const std::uint32_t identity = restructureMode_ ? GetRecordIdentity(record) : header_.lastIdentity + 1;
            SetRecordIdentity(data.data(), identity);
            keys = &NewRecordKeys(data.data(), built);
            indexFile_->PlanRecordKeys(*keys, !noDuplicateCheck_);
            changing_ = true;
            // A key that goes in learns its landing: the undo takes out those
            // that did when a later one fails.
            steps.keys = keys;
            indexFile_->InsertRecordKeys(*keys, number, positioned);
            TRecord& slot = PlaceNewSlot(number, identity, steps);
            slot.CopyData(data.data());
            slot.SetIdentity(identity);
            indexFile_->IncRecordCount();
            steps.counted = true;
            SaveBlobs(slot);
            FinishWrite();
            steps.done = true;
        },
        [&](std::uint8_t savedIndex) {
            const auto saved =
                std::find_if(keys->begin(), keys->end(), [&](const TRecordKey& k) { return k.slot == savedIndex; });
            AfterWrite(savedIndex, true, false, saved != keys->end() ? &*saved : nullptr, stand);
        });
}

bool TDataFile::KeysReadBytes(std::size_t at, std::size_t count) {
    for (int slot = 0; slot <= LastIndexSlot(); ++slot) {
        if (!Indexed(slot) || Building(slot)) continue;
        const TKeyLayout* layout = indexFile_->SlotLayout(static_cast<std::uint8_t>(slot));
        if (layout == nullptr || KeyReadsBytes(*layout, at, count)) return true;
    }
    return false;
}

const std::uint8_t* TDataFile::KeyedCopy(const std::uint8_t* record, std::uint32_t identity) {
    rowAfter_.assign(record, record + GetRecordSize());
    SetRecordIdentity(rowAfter_.data(), identity);
    return rowAfter_.data();
}

void TDataFile::ModifyRecord(const std::uint8_t* record, bool unlock, bool updateBitmaps, bool keysKept) {
    if (keysKept && !updateBitmaps && ModifyWithinBatch(record, unlock)) return;
    bool keysMoved = true;
    RunWrite(
        [&](std::uint32_t&) {
            if (fieldLayer_.ValidationNeeded()) fieldLayer_.ValidateRecord(record);
            TRecord& current = RequireCurrent();
            std::vector<std::uint8_t>& old = rowBefore_;
            // The new keys are built from a copy carrying the record's own
            // identity. The record takes the fields alone (CopyData), never
            // the identity: a write whose keys stay takes them from `record`.
            const auto keyed = [&] { return KeyedCopy(record, current.Identity()); };
            const std::uint8_t* data = keysKept ? record : keyed();
            // Only an undo reads the old bytes after the record takes its new
            // ones, and only a table not shared undoes (a shared one drops its
            // caches): the old keys are otherwise built in the record itself,
            // which nothing changes before then.
            const std::uint8_t* before = current.Buffer();
            if (!Shared()) {
                old.assign(current.Buffer(), current.Buffer() + current.Size());
                before = old.data();
            }
            // One pass finds the changed keys; all are checked before any changes.
            const std::vector<TKeyChange> changes = keysKept ? std::vector<TKeyChange>{} : ChangedKeys(data, before);
            assert(!keysKept || ChangedKeys(keyed(), before).empty());
            keysMoved = !changes.empty();
            for (const TKeyChange& change : changes) {
                if (noDuplicateCheck_) break;
                indexFile_->SetCurrentIndex(change.slot);
                indexFile_->CheckDuplicateKey(change.key.data());
            }
            changing_ = true;
            std::size_t replaced = 0;
            // The old key of changes[replaced] is out and its new key not yet in.
            bool halfReplaced = false;
            try {
                for (; replaced < changes.size(); ++replaced) {
                    const TKeyChange& change = changes[replaced];
                    indexFile_->SetCurrentIndex(change.slot);
                    indexFile_->DeleteKey(change.oldKey.data());
                    halfReplaced = true;
                    indexFile_->InsertKey(change.key.data(), currentNumber_);
                    halfReplaced = false;
                }
                TRecord& target = RequireCurrent();
                target.CopyData(data);
                SaveBlobs(target);
            } catch (...) {
                if (!Shared()) UndoModify({changes.data(), replaced}, halfReplaced ? &changes[replaced] : nullptr, old);
                throw;
            }
            FinishWrite();
            if (unlock) UnlockRecord(0);
        },
        [&](std::uint8_t savedIndex) {
            if (!StandsStill(updateBitmaps, keysMoved)) return AfterWrite(savedIndex, updateBitmaps, false);
            indexFile_->SetCurrentIndex(savedIndex);
            indexFile_->ComputeRangeBounds();
        });
}

// The batch's last write left its frame standing: the write is held and
// nothing was flushed since (batchPending_), so no other process has
// written and the range bounds it computed stand. A row whose keys stay
// switches no index and touches no page, so the saved index and place and
// the held page writes guard nothing; with the record the only entry
// pinned, once, and no page pinned, the frame's unpin and repin leave
// every pin as it is. What is left of the frame: the flush a half-dirty
// cache takes (the record counted as the frame's unpin would count it),
// left to the frame; and the cursor's stand, which holds when it stands
// still (StandsStill). Only the rules can refuse the row, before any byte
// changed, which leaves the batch as a refused write leaves it.
bool TDataFile::ModifyWithinBatch(const std::uint8_t* record, bool unlock) {
    const bool framed = batchPending_ && writeInProgress_ && current_ != nullptr && current_->Pins() == 1 &&
                        cache_.PinnedCount() == 1 && !HasBlobFile() &&
                        indexFile_->PageCache().PinnedCount() == 0 && !CachesHalfDirty(1);
    if (!framed || !StandsStill(false, false)) return false;
    RequireWritable();
    changing_ = false;
    if (fieldLayer_.ValidationNeeded()) fieldLayer_.ValidateRecord(record);
    TRecord& current = RequireCurrent();
    assert(ChangedKeys(KeyedCopy(record, current.Identity()), current.Buffer()).empty());
    changing_ = true;
    current.CopyData(record);
    if (unlock) UnlockRecord(0);
    indexFile_->ComputeRangeBounds();
    return true;
}

// A walk in physical order that keeps its visible rows (no bitmap update)
// still stands on the record it changed when no key moved: no index was
// switched and no bit changed, so standing on it again would only count
// the visible records before it once more.
bool TDataFile::StandsStill(bool updateBitmaps, bool keysMoved) {
    if (updateBitmaps || keysMoved || !indexFile_->BitmapMode()) return false;
    TIndexCursor& cursor = indexFile_->Cursor();
    return !cursor.Bof() && !cursor.Eof() && cursor.GetCurrentRecordNumber() == currentNumber_ &&
           cursor.IsVisible(currentNumber_);
}

void TDataFile::DeleteRecord(bool updateBitmaps, bool placeAfter) {
    const std::uint32_t number = currentNumber_;
    std::vector<std::uint8_t>& copy = rowBefore_;
    RunWrite(
        [&](std::uint32_t& locked) {
            if (number == 0) RaiseEngineError(status::RecordNotFound, FileName());
            locked = LockForWrite(number);
            TRecord& current = RequireCurrent();
            copy.assign(current.Buffer(), current.Buffer() + current.Size());
            // Freeing the memo writes no block, so it cannot stop half way
            // with the keys already gone.
            std::optional<TBlobFile::THeldWrites> heldBlocks;
            if (HasBlobFile()) heldBlocks.emplace(*blobFile_);
            changing_ = true;
            std::size_t out = 0;
            bool counted = false, keyed = false;
            TRecord* slot = nullptr;
            try {
                DeleteKeys(copy.data(), out);
                indexFile_->DecRecordCount();
                counted = true;
                slot = &RequireCurrent();
                // Freed last: a freed memo is the one step no undo takes back.
                const std::uint32_t identity = slot->Identity();
                SwapSystemKey(SystemKey(SlotInUse, identity), SystemKey(SlotDeleted, identity), number);
                keyed = true;
                FreeBlobs(*slot);
            } catch (...) {
                if (!Shared()) UndoDelete(copy.data(), number, out, counted, keyed);
                throw;
            }
            LinkDeletedSlot(*slot, number);
            FinishWrite();
        },
        [&](std::uint8_t savedIndex) {
            SetCurrentRecord(0);
            indexFile_->SetCurrentIndex(savedIndex);
            indexFile_->ComputeRangeBounds();
            if (updateBitmaps) indexFile_->Cursor().ClearBitmapsForRecord(number);
            if (placeAfter) StandAfterDeleted(number, copy);
        });
}

void TDataFile::DeleteRecords(std::span<const std::uint32_t> numbers, std::uint32_t& deleted) {
    // The pages a row's own keys may change, from their trees' depths, found
    // for the first group and kept while groups follow one another: a
    // DELETE's key deletes never deepen a tree, and nothing else writes
    // while the groups' table lock is held. The system key's tree is measured
    // again only after it took or freed a page. A row deleted alone may be
    // one without that lock, so the next group finds them all again.
    TGroupBound bound;
    for (std::size_t next = 0; next < numbers.size();) {
        const std::size_t together = RowsDeletedTogether(numbers.size() - next, bound);
        if (together < 2) {
            bound = TGroupBound{};
            SetCurrentRecord(numbers[next++]);
            DeleteRecord(true, false);
            ++deleted;
            continue;
        }
        DeleteTogether(numbers.subspan(next, together));
        next += together;
        deleted += static_cast<std::uint32_t>(together);
    }
}

std::size_t TDataFile::RowsDeletedTogether(std::size_t left, TGroupBound& bound) {
    // A memo's freeing is the one step no undo takes back; a record lock
    // is taken row by row; a shared table outside a batch flushes each row.
    if (HasBlobFile() || (Shared() && (!locks_.TableLocked() || !batch_))) return 1;
    constexpr std::size_t MostTogether = 256;
    const auto room = [](std::size_t dirty, std::size_t capacity) {
        const std::size_t half = (capacity + 1) / 2;
        return dirty < half ? half - dirty : 0;
    };
    // A shared table's batch flushes after the row that leaves a cache half
    // dirty (see CachesHalfDirty), and a group may hold no row before which
    // single deletes would flush: every row of it but its last leaves both
    // caches below half, so the flush comes after the group's last row
    // exactly where single deletes take it. A row dirties its own record
    // alone.
    const std::size_t most = std::min({left, room(cache_.DirtyCount(), cache_.Capacity()), MostTogether});
    const TPageCache& pages = indexFile_->PageCache();
    const std::size_t pagesRoom = room(pages.DirtyCount(), pages.Capacity());
    // An exclusive table flushes nothing between rows: its bound only keeps
    // the pages a group holds past the cache's budget (THeldWrites) few.
    if (!Shared()) return std::min(most, pagesRoom);
    if (most < 2 || pagesRoom < 2) return 1;
    // A table without indexes changes no page.
    if (bound.keyPages == UnknownPages) bound.keyPages = MostPagesKeysChange();
    const std::size_t perRow = bound.keyPages + MostPagesSystemKeyChanges(bound);
    return perRow == 0 ? most : std::min(most, 1 + (pagesRoom - 1) / perRow);
}

std::size_t TDataFile::MostPagesKeysChange() {
    std::size_t pages = 0;
    for (int slot = 0; slot <= LastIndexSlot(); ++slot)
        if (Indexed(slot) && !Building(slot))
            pages += TIndexTree::MostPagesChanged(indexFile_->Depth(static_cast<std::uint8_t>(slot)));
    return pages;
}

std::size_t TDataFile::MostPagesSystemKeyChanges(TGroupBound& bound) {
    // Its delete and insert. A group's inserts split that tree's root once
    // at most: a new root has two entries, and filling it takes hundreds of
    // leaf splits of the short system keys.
    if (!Indexed(idx::PrimarySlot)) return 0;
    const std::uint64_t changes = indexFile_->TreeChanges(idx::SystemSlot);
    if (bound.systemDepth == 0 || changes != bound.systemChangesAt) {
        bound.systemDepth = indexFile_->Depth(idx::SystemSlot);
        bound.systemChangesAt = changes;
    }
    return 2 * TIndexTree::MostPagesChanged(bound.systemDepth + 1);
}

void TDataFile::DeleteTogether(std::span<const std::uint32_t> numbers) {
    RunWrite(
        [&](std::uint32_t&) {
            const std::span<const std::uint8_t* const> rows = GroupRows(numbers);
            changing_ = true;
            BuildDeletedKeys(numbers, rows);
            DeleteRowsKeys(numbers, rows);
            // Then each row as DeleteRecord goes on once its keys are out;
            // the rows before `keyed` have their system keys deleted ones.
            std::size_t keyed = 0;
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                bool counted = false;
                try {
                    indexFile_->DecRecordCount();
                    counted = true;
                    TRecord& slot = MakeGroupRowCurrent(numbers[i], i);
                    if (keyed == i) keyed += SwapDeletedKeys(numbers, i);
                    LinkDeletedSlot(slot, numbers[i]);
                } catch (...) {
                    // This row and those after it stand again, as single
                    // deletes would have left them.
                    if (!Shared()) {
                        constexpr std::size_t everyKey = std::numeric_limits<std::size_t>::max();
                        for (std::size_t j = i; j < numbers.size(); ++j)
                            UndoDelete(rows[j], numbers[j], everyKey, j == i && counted, j < keyed);
                    }
                    throw;
                }
            }
            FinishWrite();
        },
        [&](std::uint8_t savedIndex) {
            SetCurrentRecord(0);
            indexFile_->SetCurrentIndex(savedIndex);
            indexFile_->ComputeRangeBounds();
            indexFile_->Cursor().ClearBitmapsForRecords(numbers);
        });
}

std::span<const std::uint8_t* const> TDataFile::GroupRows(std::span<const std::uint32_t> numbers) {
    groupRows_.clear();
    const bool cached = FindCachedRows(numbers);
    // A shared table drops its caches when a delete fails, and nothing
    // changes a row before its keys are built: its rows are read where the
    // cache holds them.
    if (cached && Shared()) {
        for (const TRecord* record : groupRecords_) groupRows_.push_back(record->Buffer());
        return groupRows_;
    }
    // A table not shared builds a row again from its bytes as they stood
    // when a delete fails, after its slot changed: it keeps copies. Making
    // each row current would only find it in the cache, as the rows' own
    // step after the keys finds it again (in the same order, so the cache's
    // order of use ends the same); a row the cache lacks is made so.
    const std::size_t size = header_.recordSize;
    std::vector<std::uint8_t>& copies = rowsTogether_;
    copies.clear();
    copies.reserve(numbers.size() * size);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!cached) SetCurrentRecord(numbers[i]);
        const std::uint8_t* bytes = cached ? groupRecords_[i]->Buffer() : RequireCurrent().Buffer();
        copies.insert(copies.end(), bytes, bytes + size);
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) groupRows_.push_back(copies.data() + i * size);
    return groupRows_;
}

bool TDataFile::FindCachedRows(std::span<const std::uint32_t> numbers) {
    // A table whose fetch evaluates computed fields makes each row current.
    groupRecords_.clear();
    if (fieldLayer_.HasComputedFields()) return false;
    for (const std::uint32_t number : numbers) {
        TRecord* cached = cache_.Peek(number);
        if (cached == nullptr || cached->Status() != SlotInUse) {
            groupRecords_.clear();
            return false;
        }
        groupRecords_.push_back(cached);
    }
    return true;
}

TRecord& TDataFile::MakeGroupRowCurrent(std::uint32_t number, std::size_t i) {
    // The key deletes between the look and this step place no record, so
    // the entry still carries the row; checked all the same, as a fetch
    // would find it again by its number.
    TRecord* found = i < groupRecords_.size() ? groupRecords_[i] : nullptr;
    if (found == nullptr || found->Number() != number || found->Status() != SlotInUse) {
        SetCurrentRecord(number);
        return RequireCurrent();
    }
    // What SetCurrentRecord does for a record its fetch finds in the cache:
    // the record before unpinned, this one pinned as used and evaluated.
    MakeCurrentCached(0, false, Forward);
    cache_.PinFound(*found);
    Evaluate(*found);
    StandOn(number, *found);
    return *found;
}

void TDataFile::BuildDeletedKeys(std::span<const std::uint32_t> numbers, std::span<const std::uint8_t* const> rows) {
    const std::size_t count = numbers.size();
    systemKeys_.resize(2 * count * idx::SystemKeySize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t identity = GetRecordIdentity(rows[i]);
        BuildSystemKey(SlotInUse, identity, systemKeys_.data() + i * idx::SystemKeySize);
        BuildSystemKey(SlotDeleted, identity, systemKeys_.data() + (count + i) * idx::SystemKeySize);
    }
}

std::size_t TDataFile::SwapDeletedKeys(std::span<const std::uint32_t> numbers, std::size_t first) {
    if (!Indexed(idx::PrimarySlot)) return 1;
    constexpr std::size_t size = idx::SystemKeySize;
    const std::uint8_t* inUse = systemKeys_.data() + first * size;
    const std::uint8_t* deleted = systemKeys_.data() + (numbers.size() + first) * size;
    indexFile_->SetCurrentIndex(idx::SystemSlot);
    // Neighbouring rows' keys in use stand side by side, and their deleted
    // keys go in side by side: each run changes one leaf for each.
    if (const std::size_t run = indexFile_->SwapKeys(inUse, deleted, size, numbers.data() + first, numbers.size() - first))
        return run;
    TSystemKey from{}, to{};
    std::copy_n(inUse, size, from.begin());
    std::copy_n(deleted, size, to.begin());
    SwapSystemKey(from, to, numbers[first]);
    return 1;
}

void TDataFile::DeleteRowsKeys(std::span<const std::uint32_t> numbers, std::span<const std::uint8_t* const> rows) {
    const std::size_t size = header_.recordSize;
    // Each index's keys of all the rows, in the rows' order, as ForEachKey
    // visits the indexes: deletes on different indexes touch different
    // pages and free chains, so each index meeting its keys in the rows'
    // order leaves what the rows' deletes one by one leave. An index's
    // layout is looked up once for the group, its keys built side by side.
    std::vector<TRowKeys>& keys = rowKeys_;
    std::size_t indexes = 0;
    for (int slot = 0; slot <= LastIndexSlot(); ++slot) {
        const TKeyLayout* layout = KeyedLayout(slot);
        if (layout == nullptr) continue;
        if (indexes == keys.size()) keys.emplace_back();
        TRowKeys& index = keys[indexes++];
        index.slot = static_cast<std::uint8_t>(slot);
        index.length = layout->keySize;
        index.bytes.resize(numbers.size() * index.length);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (!BuildRecordKey(*layout, {rows[i], size}, index.bytes.data() + i * index.length))
                CacheCorrupt();
    }
    std::size_t index = 0, done = 0;
    try {
        for (; index < indexes; ++index) {
            done = 0;
            indexFile_->SetCurrentIndex(keys[index].slot);
            indexFile_->DeleteKeys(keys[index].bytes.data(), keys[index].length, numbers.size(), done);
        }
    } catch (...) {
        if (!Shared())
            for (std::size_t i = 0; i < numbers.size(); ++i)
                UndoDelete(rows[i], numbers[i], index + (i < done ? 1 : 0), false, false);
        throw;
    }
}

void TDataFile::StandAfterDeleted(std::uint32_t number, std::span<const std::uint8_t> bytes) {
    TIndexFile& index = *indexFile_;
    if (index.BitmapMode()) {
        index.GotoPhysicalRecord(number);
    } else {
        TKeyBytes key{};
        if (!BuildRecordKey(index.CurrentLayout(), bytes, key.data())) CacheCorrupt();
        // The entry after the deleted key; past the last one shown, the last.
        index.FindKey(key.data(), true, false);
        if (index.Eof() && !index.Bof()) index.Last();
    }
    if (!index.Bof() && !index.Eof()) PointAtRecord(index.GetCurrentRecordNumber());
}

}  // namespace orrisel::engine
