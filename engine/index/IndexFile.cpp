#include "engine/index/IndexFile.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/expr/FilterBufferTree.h"
#include "engine/format/HeaderChangeCounter.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "engine/index/IndexBuild.h"
#include "engine/base/TableFileName.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

TIndexFile::TIndexFile(TIndexTable& table)
    : TFileHandler(false), TIndexAccess(table), pages_(std::make_unique<TPageCache>()), tree_(std::make_unique<TIndexTree>(*this)), cursor_(std::make_unique<TIndexCursor>(*this, *tree_)) {}

TIndexFile::~TIndexFile() {
    if (IsOpen()) TIndexFile::Close();
    // Also when the file was closed underneath (a deleted result table).
    GiveSessionCollationKeys(collationKeys_);
}

std::string TIndexFile::ApplyFileExtension(std::string_view name) const {
    return ForceFileExtension(name, ".IDX");
}

void TIndexFile::Encipher(std::uint8_t* bytes, std::size_t length) const {
    if (table_.IsEncrypted()) EncipherBuffer(bytes, static_cast<std::uint16_t>(length), kDataSeedA, kDataSeedB);
}

// ---- life of the file

void TIndexFile::CreateFile() {
    TFileHandler::CreateFile();
    pages_->Clear();
    tree_->ForgetLastLeaves();
    ForgetLayouts();
    ResetHeader();
    std::uint8_t* system = Descriptor(idx::SystemSlot);
    StoreShortString(system + idx::DscName, idx::MaxNameLength, idx::SystemIndexName);
    StoreU16(system + idx::DscKeySize, idx::SystemKeySize);
    currentSlot_ = idx::PrimarySlot;
    LoadCurrentIndex();
    cursor_->Reset();
}

void TIndexFile::ResetHeader() {
    header_.fill(0);
    headerFileImage_.clear();
    header_[idx::HdrVersion] = idx::Version;
    StoreU32(header_.data() + idx::HdrAppendPosition, idx::PageSize);
    MarkHeaderChanged();
}

void TIndexFile::Open() {
    OpenFile();
    Load();
}

void TIndexFile::OpenFile() {
    if (IsOpen()) return;
    TFileHandler::Open();
    locks_.Forget();
}

void TIndexFile::Load() { StartFile(true); }

void TIndexFile::StartWritten() { StartFile(false); }

void TIndexFile::StartFile(bool readHeader) {
    try {
        ForgetLayouts();
        hits_ = misses_ = pagesRead_ = pagesWritten_ = 0;
        // With what was offered still there: its header's bytes need no
        // second check.
        const bool asKept = readHeader && ReadHeader();
        const std::unique_ptr<TKeptIndex> kept = std::move(offeredKept_);
        // The header's bytes tell that no writer counted a change since; the
        // stamp, that the file was neither written nor replaced (a restore of
        // an older copy keeps its counter).
        if (asKept && NoteStamp() == kept->stamp) {
            slotLayouts_ = std::move(kept->layouts);
            pages_ = std::move(kept->pages);
            pages_->SetBudget(pageBudget_);
            tree_->AdoptInsertLeaves(kept->insertLeaves);
        }
        // Bitmaps of known bytes serve whatever the file holds now.
        if (kept) {
            cursor_->GiveSpares(std::move(kept->spares));
            spareHeaderImage_ = std::move(kept->headerFileImage);
        }
        currentSlot_ = idx::PrimarySlot;
        LoadCurrentIndex();
        cursor_->Start();
    } catch (...) {
        TIndexFile::Close();
        throw;
    }
}

std::unique_ptr<TIndexFile::TKeptIndex> TIndexFile::Keep(std::size_t budget) {
    if (!IsOpen() || header_[idx::HdrChanged] != 0 || headerFileImage_.empty()) return nullptr;
    // The stamp the open noted after its header's read, unless this handle
    // wrote since (see TFileHandler::NotedStamp).
    const std::optional<os::FileStamp> stamp = NotedStamp() ? NotedStamp() : Stamp();
    if (!stamp) return nullptr;
    // Nothing may pin a page that leaves.
    TSpareBitmaps spares = cursor_->TakeSpares();
    std::vector<TInsertLeaf> insertLeaves = tree_->LastInsertLeaves();
    tree_->ForgetLastLeaves();
    pages_->UnpinAll();
    pages_->KeepNewestClean(budget / idx::PageSize);
    auto kept = std::make_unique<TKeptIndex>();
    kept->stamp = *stamp;
    kept->insertLeaves = std::move(insertLeaves);
    if (pages_->Size() * idx::PageSize + spares.Bytes() <= budget) kept->spares = std::move(spares);
    // Unknown here from now on: a header written after would be written whole.
    kept->headerFileImage = std::move(headerFileImage_);
    headerFileImage_.clear();
    kept->pages = std::exchange(pages_, std::make_unique<TPageCache>());
    pages_->SetBudget(pageBudget_);
    if (slotLayouts_)
        for (TSlotLayout& cached : *slotLayouts_) cached.layout.collationKeys = nullptr;
    // The current layout goes with them.
    layout_ = &noLayout_;
    kept->layouts = std::move(slotLayouts_);
    return kept;
}

void TIndexFile::Close() {
    offeredKept_.reset();
    cursor_->Reset();
    cursor_->GiveSpares({});
    pages_->Clear();
    tree_->ForgetLastLeaves();
    headerFileImage_.clear();
    layout_ = &noLayout_;
    slotLayouts_.reset();
    hits_ = misses_ = pagesRead_ = pagesWritten_ = 0;
    GiveSessionCollationKeys(collationKeys_);
    TFileHandler::Close();
}

// ---- header

bool TIndexFile::ReadHeader() {
    // Read where the file's image is kept: into the last kept header's
    // buffer when a close handed this one on.
    if (headerFileImage_.capacity() < idx::PageSize) headerFileImage_.swap(spareHeaderImage_);
    headerFileImage_.resize(idx::PageSize);
    Seek(0, 0);
    if (Read(headerFileImage_.data(), idx::PageSize, true) < static_cast<std::int32_t>(idx::PageSize)) {
        headerFileImage_.clear();
        RaiseEngineError(status::HeaderError, FileName());
    }
    // The bytes a close of this table kept, offered to this open with the
    // data file found as that close left it (so ciphered alike), were
    // checked when read or written from a header read and checked: the
    // same bytes pass again, and a plain file's are the header as they stand.
    const bool asKept = offeredKept_ && offeredKept_->headerFileImage == headerFileImage_;
    if (asKept && !table_.IsEncrypted()) {
        std::memcpy(header_.data(), headerFileImage_.data(), header_.size());
    } else {
        // Checked in a copy: a header refused leaves the one held as it was.
        std::array<std::uint8_t, idx::PageSize> image;
        std::memcpy(image.data(), headerFileImage_.data(), image.size());
        Encipher(image.data(), image.size());
        image[idx::HdrChanged] = 0;
        if (!asKept && image[idx::HdrVersion] != idx::Version) RaiseEngineError(status::WrongVersion, FileName());
        if (!asKept && !IsSoundIndexHeader(image.data())) RaiseEngineError(status::HeaderError, FileName());
        std::memcpy(header_.data(), image.data(), image.size());
    }
    header_[idx::HdrChanged] = 0;
    // Another process may have redefined an index.
    for (int slot = 0; slotLayouts_ && slot < idx::SlotCount; ++slot) {
        TSlotLayout& cached = (*slotLayouts_)[slot];
        if (cached.known && std::memcmp(cached.definition.data(), Descriptor(slot), cached.definition.size()) != 0)
            cached.known = false;
    }
    return asKept;
}

void TIndexFile::WriteHeader(bool force) {
    if (!header_[idx::HdrChanged] && !force) return;
    StoreU32(header_.data() + idx::HdrChangeCounter, NextChangeCount(ChangeCounter()));
    // A plain file holds the header as it stands: only a ciphered one needs
    // a copy to encipher.
    if (table_.IsEncrypted()) {
        std::array<std::uint8_t, idx::PageSize> image = header_;
        Encipher(image.data(), image.size());
        WriteHeaderOver(*this, 0, headerFileImage_, image.data(), image.size(), sizeof(std::uint32_t));
    } else {
        WriteHeaderOver(*this, 0, headerFileImage_, header_.data(), header_.size(), sizeof(std::uint32_t));
    }
    header_[idx::HdrChanged] = 0;
}

void TIndexFile::CountChangeUnwritten() {
    StoreU32(header_.data() + idx::HdrChangeCounter, NextChangeCount(ChangeCounter()));
    MarkHeaderChanged();
}

void TIndexFile::SetChangeCounter(std::uint32_t counter) {
    StoreU32(header_.data() + idx::HdrChangeCounter, counter);
}

bool TIndexFile::HeaderChanged() {
    if (!ChangeCounterDiffers(*this, ChangeCounter(), table_.IsEncrypted())) return false;
    ReadHeader();
    // Another process may have changed the current index's descriptor.
    const int count = GetSecondaryIndexCount();
    if (currentSlot_ != idx::NoIndex && currentSlot_ != idx::SystemSlot && currentSlot_ > count) {
        cursor_->NoPosition();
        cursor_->ForgetParked();
        currentSlot_ = idx::PrimarySlot;
    }
    LoadCurrentIndex();
    return true;
}

void TIndexFile::Empty() {
    cursor_->NoPosition();
    DiscardPages();
    Seek(idx::PageSize, 0);
    Write(header_.data(), 0);
    header_[idx::HdrVersion] = idx::Version;
    StoreU32(header_.data() + idx::HdrAppendPosition, idx::PageSize);
    StoreU32(header_.data() + idx::HdrRecordCount, 0);
    // Every slot: a deleted index's chain would otherwise hand out pages past the end.
    for (int slot = 0; slot < idx::SlotCount; ++slot) {
        StoreU32(Descriptor(slot) + idx::DscRoot, 0);
        StoreU32(Descriptor(slot) + idx::DscFreeHead, 0);
    }
    MarkHeaderChanged();
    cursor_->Reset();
}

std::uint32_t TIndexFile::ChangeCounter() const {
    return LoadU32(header_.data() + idx::HdrChangeCounter);
}

std::uint32_t TIndexFile::AppendPosition() const {
    return LoadU32(header_.data() + idx::HdrAppendPosition);
}

std::uint32_t TIndexFile::HeaderRecordCount() const {
    return LoadU32(header_.data() + idx::HdrRecordCount);
}

void TIndexFile::IncRecordCount() {
    StoreU32(header_.data() + idx::HdrRecordCount, HeaderRecordCount() + 1);
    MarkHeaderChanged();
}

void TIndexFile::DecRecordCount() {
    if (HeaderRecordCount() == 0) return;
    StoreU32(header_.data() + idx::HdrRecordCount, HeaderRecordCount() - 1);
    MarkHeaderChanged();
}

void TIndexFile::SetNoPrimaryIndex(bool value) {
    if (GetNoPrimaryIndex() == value) return;
    header_[idx::HdrNoPrimaryIndex] = value ? 1 : 0;
    MarkHeaderChanged();
}

int TIndexFile::GetSecondaryIndexCount() const {
    return header_[idx::HdrSecondaryCount];
}

void TIndexFile::SetSecondaryIndexCount(int count) {
    if (count < 0 || count > idx::MaxSecondaryIndexes) RaiseEngineError(status::IndexLimits, FileName());
    if (GetSecondaryIndexCount() == count) return;
    header_[idx::HdrSecondaryCount] = static_cast<std::uint8_t>(count);
    MarkHeaderChanged();
}

int TIndexFile::GetIndexFieldCount() const {
    return currentSlot_ == idx::NoIndex ? 0 : Descriptor(currentSlot_)[idx::DscFieldCount];
}

bool TIndexFile::GetIndexUnique() const {
    return currentSlot_ != idx::NoIndex && Descriptor(currentSlot_)[idx::DscUnique] != 0;
}

std::array<std::uint16_t, idx::MaxKeyFields> TIndexFile::GetIndexFieldNumbers() const {
    if (currentSlot_ == idx::NoIndex) return {};
    return DecodeIndexDescriptor(Descriptor(currentSlot_)).fieldNumbers;
}

TIndexDescriptor TIndexFile::GetIndexDescriptor(int slot) const {
    if (slot < 0 || slot >= idx::SlotCount) RaiseEngineError(status::UnknownIndex, FileName());
    return DecodeIndexDescriptor(Descriptor(slot));
}

std::uint16_t TIndexFile::GetIndexKeySize(int slot) const {
    if (slot < 0 || slot >= idx::SlotCount) RaiseEngineError(status::UnknownIndex, FileName());
    return LoadU16(Descriptor(slot) + idx::DscKeySize);
}

// ---- descriptor maintenance

void TIndexFile::RequireExclusive() const {
    if (!Exclusive()) RaiseEngineError(status::ExclusiveNeeded, FileName());
}

void TIndexFile::CheckNewIndex(const TIndexDescriptor& d) const {
    if (d.fieldCount > idx::MaxKeyFields) RaiseEngineError(status::IndexLimits, FileName(), {}, d.name);
    if (d.keySize > idx::MaxKeySize) RaiseEngineError(status::BadKeySize, FileName(), {}, d.name);
    for (int i = 0; i < d.fieldCount; ++i) {
        TKeyFieldInfo info;
        if (table_.KeyField(d.fieldNumbers[i], info) && info.type == fieldtype::Blob)
            RaiseEngineError(status::BadIndexFieldType, FileName(), {}, d.name);
    }
}

void TIndexFile::StoreDefinition(int slot, const TIndexDescriptor& d) {
    TIndexDescriptor stored = d;
    stored.root = 0;
    stored.freeHead = LoadU32(Descriptor(slot) + idx::DscFreeHead);
    for (int i = stored.fieldCount; i < idx::MaxKeyFields; ++i) stored.fieldNumbers[i] = 0, stored.fieldDescending[i] = 0;
    EncodeIndexDescriptor(stored, Descriptor(slot));
    DefinitionChanged(slot);
}

void TIndexFile::DefinitionChanged(int slot) {
    MarkHeaderChanged();
    if (slotLayouts_) (*slotLayouts_)[slot].known = false;
    if (slot == currentSlot_) LoadCurrentIndex();
}

void TIndexFile::DefinePrimaryIndex(const TIndexDescriptor& d) {
    RequireExclusive();
    if (GetIndexKeySize(idx::PrimarySlot) != 0) RaiseEngineError(status::PrimaryIndexExists, FileName());
    CheckNewIndex(d);
    if (d.fieldCount == 0) {
        SetNoPrimaryIndex(true);
        std::memset(Descriptor(idx::PrimarySlot), 0, idx::DescriptorSize);
        DefinitionChanged(idx::PrimarySlot);
        return;
    }
    SetNoPrimaryIndex(false);
    TIndexDescriptor primary = d;
    primary.name.clear();
    StoreDefinition(idx::PrimarySlot, primary);
}

void TIndexFile::AddSecondaryIndex(const TIndexDescriptor& d) {
    RequireExclusive();
    const int count = GetSecondaryIndexCount();
    if (count >= idx::MaxSecondaryIndexes || d.fieldCount > idx::MaxKeyFields)
        RaiseEngineError(status::IndexLimits, FileName(), {}, d.name);
    const std::string name = TrimChar(d.name, ' ');
    if (name.empty()) RaiseEngineError(status::IndexNameMissing, FileName());
    if (!IsNameLetter(d.name[0])) RaiseEngineError(status::UnknownIndex, FileName(), {}, d.name);
    for (int slot = 1; slot <= count; ++slot) {
        const std::string other = TrimChar(DecodeIndexDescriptor(Descriptor(slot)).name, ' ');
        if (os::AnsiCompareText(name, other) == 0) RaiseEngineError(status::IndexExists, FileName(), {}, d.name);
    }
    CheckNewIndex(d);
    header_[idx::HdrSecondaryCount] = static_cast<std::uint8_t>(count + 1);
    StoreDefinition(count + 1, d);
}

void TIndexFile::SetIndexDescriptor(int slot, const TIndexDescriptor& d) {
    RequireExclusive();
    if (slot < 0 || slot >= idx::SlotCount) RaiseEngineError(status::UnknownIndex, FileName());
    CheckNewIndex(d);
    StoreDefinition(slot, d);
}

void TIndexFile::SetIndexNameAndFields(int slot, const TIndexDescriptor& d) {
    RequireExclusive();
    if (slot < 0 || slot >= idx::SlotCount) RaiseEngineError(status::UnknownIndex, FileName());
    std::uint8_t* bytes = Descriptor(slot);
    StoreShortString(bytes + idx::DscName, idx::MaxNameLength, d.name);
    for (int i = 0; i < idx::MaxKeyFields; ++i) StoreU16(bytes + idx::DscFieldNumbers + 2 * i, d.fieldNumbers[i]);
    DefinitionChanged(slot);
}

void TIndexFile::DeleteIndex(bool compact) {
    RequireExclusive();
    const int slot = currentSlot_;
    if (slot == idx::NoIndex) RaiseEngineError(status::UnknownIndex, FileName());
    cursor_->NoPosition();
    cursor_->ForgetParked();
    if (GetIndexKeySize(slot) != 0) tree_->Restartable([&] { tree_->FreeAll(); });
    if (slot == idx::PrimarySlot) SetNoPrimaryIndex(true);
    const int count = GetSecondaryIndexCount();
    if (compact && slot >= 1 && slot <= count) {
        // Pages belong to the slot's cache: write them before descriptors move.
        UnpinAllPages();
        WriteDirtyPages();
        DiscardPages();
        std::array<std::uint8_t, idx::DescriptorSize> removed;
        std::memcpy(removed.data(), Descriptor(slot), idx::DescriptorSize);
        for (int s = slot; s < count; ++s) std::memcpy(Descriptor(s), Descriptor(s + 1), idx::DescriptorSize);
        std::memcpy(Descriptor(count), removed.data(), idx::DescriptorSize);
        header_[idx::HdrSecondaryCount] = static_cast<std::uint8_t>(count - 1);
    } else {
        const std::uint32_t freeHead = LoadU32(Descriptor(slot) + idx::DscFreeHead);
        std::memset(Descriptor(slot), 0, idx::DescriptorSize);
        StoreU32(Descriptor(slot) + idx::DscFreeHead, freeHead);
    }
    MarkHeaderChanged();
    // Compacting moved the later definitions down a slot.
    ForgetLayouts();
    currentSlot_ = idx::PrimarySlot;
    LoadCurrentIndex();
}

// ---- the current index

void TIndexFile::LoadCurrentIndex() {
    if (currentSlot_ == idx::NoIndex) {
        layout_ = &noLayout_;
        return;
    }
    TSlotLayout& cached = KeptLayout(currentSlot_);
    layout_ = &cached.layout;
    if (!cached.sound) RaiseEngineError(status::HeaderError, FileName(), {}, cached.name);
}

// Writes switch between the indexes several times a record: each slot's
// layout is built once and kept until its definition may have changed
// (DefinitionChanged, ReadHeader, ForgetLayouts), so a switch neither
// decodes nor compares the descriptor.
TIndexFile::TSlotLayout& TIndexFile::KeptLayout(std::uint8_t slot) {
    if (!slotLayouts_) slotLayouts_ = std::make_unique<TSlotLayouts>();
    TSlotLayout& cached = (*slotLayouts_)[slot];
    if (!cached.known) {
        const std::uint8_t* descriptor = Descriptor(slot);
        const TIndexDescriptor d = DecodeIndexDescriptor(descriptor);
        cached.name = d.name;
        cached.layout = TKeyLayout{};
        cached.sound = d.keySize == 0 || MakeKeyLayout(d, slot, table_, cached.layout);
        if (!cached.sound) cached.layout = TKeyLayout{};
        std::memcpy(cached.definition.data(), descriptor, cached.definition.size());
        cached.known = true;
    }
    cached.layout.collationKeys = collationKeys_.get();
    return cached;
}

const TKeyLayout* TIndexFile::SlotLayout(std::uint8_t slot) {
    if (slot >= idx::SlotCount) return nullptr;
    const TSlotLayout& cached = KeptLayout(slot);
    return cached.sound ? &cached.layout : nullptr;
}

const std::string& TIndexFile::CurrentIndexName() const {
    static const std::string none;
    return currentSlot_ == idx::NoIndex || !slotLayouts_ ? none : (*slotLayouts_)[currentSlot_].name;
}

void TIndexFile::ForgetLayouts() {
    if (slotLayouts_)
        for (TSlotLayout& cached : *slotLayouts_) cached.known = false;
}

void TIndexFile::KeepCollationKeys() {
    if (table_.LocaleId() == 0) return;
    const os::Lcid lcid = os::MakeLocaleId(table_.LocaleId(), table_.SortId());
    if (!collationKeys_ || collationKeys_->Lcid() != lcid) collationKeys_ = TakeSessionCollationKeys(lcid);
    if (currentSlot_ != idx::NoIndex && slotLayouts_)
        (*slotLayouts_)[currentSlot_].layout.collationKeys = collationKeys_.get();
}

void TIndexFile::SetCurrentIndex(std::uint8_t slot) {
    if (slot == currentSlot_) return;
    const bool known = slot == idx::NoIndex || slot == idx::PrimarySlot || slot == idx::SystemSlot ||
                       (slot >= 1 && slot <= GetSecondaryIndexCount());
    if (!known) RaiseEngineError(status::UnknownIndex, FileName());
    const std::uint8_t previous = currentSlot_;
    cursor_->LeaveIndex(previous);
    currentSlot_ = slot;
    try {
        LoadCurrentIndex();
    } catch (...) {
        currentSlot_ = previous;
        LoadCurrentIndex();
        cursor_->EnterIndex(previous);
        throw;
    }
    cursor_->EnterIndex(slot);
}

void TIndexFile::SelectIndexByName(std::string_view name) {
    if (currentSlot_ != idx::NoIndex && name == CurrentIndexName()) return;
    std::uint8_t slot = idx::PrimarySlot;
    const std::string wanted = TrimChar(name, ' ');
    for (int s = 1; !wanted.empty() && s <= GetSecondaryIndexCount(); ++s) {
        if (os::AnsiCompareText(wanted, TrimChar(DecodeIndexDescriptor(Descriptor(s)).name, ' ')) == 0) {
            slot = static_cast<std::uint8_t>(s);
            break;
        }
    }
    SetCurrentIndex(slot);
}

std::uint32_t TIndexFile::RootPosition() const {
    return currentSlot_ == idx::NoIndex ? 0 : LoadU32(Descriptor(currentSlot_) + idx::DscRoot);
}

void TIndexFile::SetRootPosition(std::uint32_t position) {
    StoreU32(Descriptor(currentSlot_) + idx::DscRoot, position);
    MarkHeaderChanged();
}

TPageFormat TIndexFile::CurrentFormat() const {
    const std::uint8_t* d = Descriptor(currentSlot_);
    TPageFormat f;
    f.keySize = static_cast<std::uint16_t>(layout_->keySize);
    f.slot = currentSlot_;
    f.descending = d[idx::DscDescending] != 0;
    f.unique = d[idx::DscUnique] != 0;
    f.compression = d[idx::DscCompression];
    f.identitySuffix = layout_->identitySuffix;
    return f;
}

// ---- pages

TIndexFile::THeldWrites::THeldWrites(TIndexFile& file) : file_(file), wasHeld_(file.held_) {
    if (!wasHeld_) {
        while (file.pages_->Room() < HeldRoom) {
            TPage* dirty = file.pages_->OldestDirty();
            if (dirty == nullptr) break;
            file.WritePage(*dirty);
        }
    }
    file.held_ = true;
}

TPage& TIndexFile::TakePageObject() {
    for (;;) {
        TPage* page = pages_->Reusable();
        if (page == nullptr && held_) page = pages_->Grow();
        if (page != nullptr) {
            page->SetUp(CurrentFormat());
            return *page;
        }
        TPage* dirty = pages_->OldestDirty();
        if (dirty == nullptr) PageCorrupt();
        WritePage(*dirty);
    }
}

bool TIndexFile::GetPage(std::uint32_t position, bool asNew, TPage*& page) {
    page = nullptr;
    if (position == 0) return false;
    if (currentSlot_ == idx::NoIndex || layout_->keySize == 0) PageCorrupt();
    if (position == AppendPosition()) {
        page = &AppendPage();
        return true;
    }
    if (!IsValidPagePosition(position, AppendPosition())) PageCorrupt();
    bool pinned = false;
    if (TPage* cached = pages_->FindPinned(currentSlot_, position, pinned)) {
        if (!pinned) PageCorrupt();
        ++hits_;
        page = cached;
        return true;
    }
    ++misses_;
    if (!table_.StrictChangeDetection() && table_.BeginRead()) return false;
    page = &ReadPage(position, asNew);
    pages_->Place(*page, position);
    return true;
}

TPage& TIndexFile::AppendPage() {
    const std::uint32_t position = AppendPosition();
    if (position > idx::MaxAppendPosition) RaiseEngineError(status::TableFull, FileName());
    TPage& page = TakePageObject();
    page.Pin();
    pages_->Place(page, position);
    ++hits_;
    StoreU32(header_.data() + idx::HdrAppendPosition, position + idx::PageSize);
    MarkHeaderChanged();
    return page;
}

TPage& TIndexFile::ReadPage(std::uint32_t position, bool asNew) {
    TPage& page = TakePageObject();
    // Read straight into the image the cache keeps of the page.
    std::uint8_t* const image = pages_->FileImageToFill(page);
    try {
        Seek(position, 0);
        const std::int32_t got = Read(image, idx::PageSize, true);
        // Appended pages may not be written yet; only an exclusive user can know.
        const bool whole = got == static_cast<std::int32_t>(idx::PageSize);
        if (!whole && !Exclusive()) PageCorrupt();
        std::array<std::uint8_t, idx::PageSize> plain;
        const std::uint8_t* loaded = image;
        if (!whole || table_.IsEncrypted()) {
            const std::size_t read = got > 0 ? static_cast<std::size_t>(got) : 0;
            std::memcpy(plain.data(), image, read);
            std::memset(plain.data() + read, 0, idx::PageSize - read);
            Encipher(plain.data(), plain.size());
            loaded = plain.data();
            // A page the file holds only in part is written whole.
            if (!whole) pages_->ForgetFileImage(page);
        }
        if (!page.Load(loaded, asNew, AppendPosition())) PageCorrupt();
        // A whole plain page's load found nothing but zeros past its entries:
        // its next store clears and compares up to there, not to the page's end.
        if (whole && !asNew && !table_.IsEncrypted())
            pages_->StoredOver(page, idx::PageHeaderSize + page.PackedBytes());
    } catch (...) {
        pages_->ForgetFileImage(page);
        throw;
    }
    page.SetPosition(position);
    page.Pin();
    ++pagesRead_;
    return page;
}

TPage* TIndexFile::AllocatePage() {
    std::uint8_t* descriptor = Descriptor(currentSlot_);
    const std::uint32_t head = LoadU32(descriptor + idx::DscFreeHead);
    const std::uint32_t position = head != 0 ? head : AppendPosition();
    TPage* page = nullptr;
    if (!GetPage(position, true, page)) throw TIndexRestart{};
    TPageRef held(*this, page);
    if (head != 0) {
        CheckChainedPage(*page, position);
        StoreU32(descriptor + idx::DscFreeHead, page->Next());
        MarkHeaderChanged();
    }
    page->SetUp(CurrentFormat());
    page->MarkDirty();
    ++treeChanges_.at(currentSlot_);
    return held.release();
}

void TIndexFile::CheckChainedPage(const TPage& page, std::uint32_t position) const {
    // A chained page must be free; one in use means the chain loops into the tree.
    if (!page.Free() && page.EntryCount() != 0) PageCorrupt();
    if (!IsValidPagePosition(page.Next(), AppendPosition()) || page.Next() == position) PageCorrupt();
}

void TIndexFile::ReservePages(int count, std::vector<TPageRef>& pins) {
    std::uint32_t position = LoadU32(Descriptor(currentSlot_) + idx::DscFreeHead);
    for (; count > 0 && position != 0; --count) {
        // GetPage would append a page at the append position: only chained ones are read here.
        if (!IsValidPagePosition(position, AppendPosition())) PageCorrupt();
        TPage* page = nullptr;
        if (!GetPage(position, true, page)) throw TIndexRestart{};
        pins.emplace_back(*this, page);
        CheckChainedPage(*page, position);
        position = page->Next();
    }
    // AppendPage refuses a page past the largest append position.
    const std::uint64_t lastAppended = AppendPosition() + std::uint64_t{idx::PageSize} * static_cast<unsigned>(count - 1);
    if (count > 0 && lastAppended > idx::MaxAppendPosition) RaiseEngineError(status::TableFull, FileName());
}

void TIndexFile::FreePage(TPage& page) {
    ++treeChanges_.at(currentSlot_);
    std::uint8_t* descriptor = Descriptor(currentSlot_);
    page.SetFree(LoadU32(descriptor + idx::DscFreeHead));
    StoreU32(descriptor + idx::DscFreeHead, page.Position());
    MarkHeaderChanged();
}

void TIndexFile::AddPage(TRangeWriter& writer, TPage& page) {
    // A buffer made here is all zeros.
    if (storeImage_.size() != idx::PageSize) {
        storeImage_.assign(idx::PageSize, 0);
        storeImageZerosFrom_ = 0;
    }
    // A ciphered file's image cannot lend its entries, nor keep zeros as zeros.
    std::uint8_t* const image = table_.IsEncrypted() ? nullptr : pages_->FileImageToStoreOver(page);
    if (image != nullptr) StoreOverImage(writer, page, image);
    else StoreAside(writer, page);
    ++pagesWritten_;
}

// A plain page whose file image is known is stored over that image: the
// entries before the first one changed (most of a page an insert adds a
// key to) stay where they stand, and so do those after the last one when
// only entries changed in place (the counts on an insert's path). Only
// what the store writes over is set aside for the comparison, the header
// and the entries between, where a store into another buffer copied the
// entries and cleared what that buffer held past the page's end.
void TIndexFile::StoreOverImage(TRangeWriter& writer, TPage& page, std::uint8_t* image) {
    std::uint8_t* const aside = storeImage_.data();
    const std::size_t beforeEnd = pages_->FileImageEnd(page);
    const std::size_t lent = page.LentFromStored();
    const std::size_t tail = idx::PageHeaderSize + lent;
    const std::size_t changeEnd = std::max(tail, page.StoredChangeEnd());
    const std::size_t tailEnd = std::min(std::max(tail, beforeEnd), changeEnd);
    std::memcpy(aside, image, idx::PageHeaderSize);
    std::memcpy(aside + tail, image + tail, tailEnd - tail);
    const std::size_t end = page.Store(image, image, beforeEnd);
    // Past its end the image replaced held zeros: so must what stands for it
    // up to where the comparison stops.
    const std::size_t compared = std::min(std::max(end, beforeEnd), changeEnd);
    if (storeImageZerosFrom_ > tailEnd)
        std::memset(aside + tailEnd, 0, std::min(storeImageZerosFrom_, compared) - tailEnd);
    storeImageZerosFrom_ = storeImageZerosFrom_ > compared ? storeImageZerosFrom_ : tailEnd;
    writer.AddChanged(page.Position(), aside, image, compared, {idx::PageHeaderSize, lent});
    pages_->StoredOver(page, end);
}

// The buffer stored into becomes the page's file image; the image it
// replaces is the next page's buffer.
void TIndexFile::StoreAside(TRangeWriter& writer, TPage& page) {
    const bool plain = !table_.IsEncrypted();
    const std::uint8_t* const before = pages_->FileImage(page);
    const std::size_t beforeEnd = pages_->FileImageEnd(page);
    std::size_t lent = 0;
    const std::size_t end = page.Store(storeImage_.data(), plain ? before : nullptr, storeImageZerosFrom_, &lent);
    Encipher(storeImage_.data(), storeImage_.size());
    // Past the new image's entries and past what the last store left in the
    // file image both hold zeros: the changes lie before the farther of the two.
    const std::size_t compared = plain && before != nullptr ? std::max(end, beforeEnd) : idx::PageSize;
    // The entries the store copied from the file image are that image's own
    // bytes: only the page header and the entries after them can differ.
    writer.AddChanged(page.Position(), before, storeImage_.data(), compared, {idx::PageHeaderSize, lent});
    pages_->ExchangeFileImage(page, storeImage_, plain ? end : idx::PageSize);
    // The buffer now holds the image replaced, zeros past its end (a read
    // or ciphered image's end is the whole page); none was known: empty.
    storeImageZerosFrom_ = before != nullptr ? beforeEnd : idx::PageSize;
}

void TIndexFile::WritePage(TPage& page) { WritePages({&page}); }

void TIndexFile::WritePages(const std::vector<TPage*>& pages, TCapturedEntries* captured) {
    TRangeWriter writer(*this);
    try {
        for (TPage* page : pages) AddPage(writer, *page);
        writer.Flush();
        for (TPage* page : pages) MarkWritten(*page, captured);
    } catch (...) {
        for (TPage* page : pages) pages_->ForgetFileImage(*page);
        throw;
    }
}

bool TIndexFile::WriteDirtyPages(TCapturedEntries* captured) {
    // The cursor keeps its page pinned between operations; a flush must
    // write it all the same.
    std::vector<TPage*>& dirty = dirtyPages_;
    pages_->DirtyPages(dirty, [&](std::uint8_t slot) { return slot <= GetSecondaryIndexCount() || slot == idx::SystemSlot; });
    std::sort(dirty.begin(), dirty.end(), [](TPage* a, TPage* b) { return a->Position() < b->Position(); });
    WritePages(dirty, captured);
    return !dirty.empty();
}

void TIndexFile::ForgetFileImages() {
    pages_->ForgetFileImages();
    headerFileImage_.clear();
}

void TIndexFile::DiscardPages() {
    cursor_->KeepPlace();
    cursor_->ForgetPage();
    tree_->ForgetLastLeaves();
    pages_->Forget();
}

void TIndexFile::UnpinAllPages() {
    pages_->UnpinAll();
    cursor_->RepinPage();
}

void TIndexFile::TrimPageCaches() { pages_->Trim(); }

// ---- tree updates

void TIndexFile::InsertKey(const std::uint8_t* key, std::uint32_t recordNumber) {
    if (layout_->keySize == 0) RaiseEngineError(status::UnknownIndex, FileName());
    if (HoldKey(currentSlot_, key, recordNumber)) return;
    // Nobody asks where the key went: no key position is summed.
    tree_->Restartable([&] { tree_->Insert(key, recordNumber, false); });
}

void TIndexFile::InsertKeyOn(std::uint8_t slot, const std::uint8_t* key, std::uint32_t recordNumber) {
    if (HoldKey(slot, key, recordNumber)) return;
    SetCurrentIndex(slot);
    InsertKey(key, recordNumber);
}

void TIndexFile::PlanRecordKeys(std::vector<TRecordKey>& keys, bool checkDuplicates) {
    bool restarted = false;
    for (TRecordKey& k : keys) {
        k.plan.reset();
        // Without a check there is nothing to plan: the inserts search by
        // themselves, and switching here would only be switched back.
        if (!checkDuplicates) continue;
        SetCurrentIndex(k.slot);
        if (!ChecksDuplicates()) continue;
        int attempts = 0;
        k.plan = tree_->Restartable([&] {
            ++attempts;
            return tree_->PlanInsert(k.key.data());
        });
        if (k.plan->found) RaiseDuplicate();
        restarted = restarted || attempts > 1;
    }
    // Pages read again after a start over may not be those the earlier plans saw.
    if (restarted)
        for (TRecordKey& k : keys) k.plan.reset();
}

void TIndexFile::InsertRecordKeys(std::vector<TRecordKey>& keys, std::uint32_t recordNumber,
                                  std::uint8_t positioned) {
    for (TRecordKey& k : keys) {
        k.held = HoldKey(k.slot, k.key.data(), recordNumber);
        if (k.held) {
            k.plan.reset();
            k.landing = TKeyLanding{};
            continue;
        }
        SetCurrentIndex(k.slot);
        if (layout_->keySize == 0) RaiseEngineError(status::UnknownIndex, FileName());
        k.landing = tree_->Restartable([&] {
            // A start over searches afresh.
            if (std::optional<TInsertPlan> plan = std::exchange(k.plan, std::nullopt))
                return tree_->InsertPlanned(std::move(*plan), k.key.data(), recordNumber);
            // The other indexes' keys spare their descents summing the counts.
            return tree_->Insert(k.key.data(), recordNumber, k.slot == positioned);
        });
    }
}

void TIndexFile::DeleteKey(const std::uint8_t* key) {
    if (layout_->keySize == 0) RaiseEngineError(status::UnknownIndex, FileName());
    if (heldKeys_ && RootPosition() == 0) {
        if (!TakeBackHeldKey(key)) RaiseEngineError(status::KeyNotFound, FileName());
        return;
    }
    if (!tree_->Restartable([&] { return tree_->Delete(key); }))
        RaiseEngineError(status::KeyNotFound, FileName(), {}, currentSlot_ == idx::PrimarySlot ? "" : CurrentIndexName());
}

void TIndexFile::DeleteKeys(const std::uint8_t* keys, std::size_t stride, std::size_t count, std::size_t& done) {
    if (layout_->keySize == 0) RaiseEngineError(status::UnknownIndex, FileName());
    while (done < count) {
        const std::uint8_t* key = keys + done * stride;
        if (heldKeys_ && RootPosition() == 0) {
            DeleteKey(key);
            ++done;
            continue;
        }
        // A restart comes before the step it restarts changes anything.
        const std::size_t taken = tree_->Restartable([&] { return tree_->DeleteRun(key, stride, count - done); });
        if (taken == 0)
            RaiseEngineError(status::KeyNotFound, FileName(), {},
                             currentSlot_ == idx::PrimarySlot ? "" : CurrentIndexName());
        done += taken;
    }
}

std::size_t TIndexFile::SwapKeys(const std::uint8_t* from, const std::uint8_t* to, std::size_t stride,
                                 const std::uint32_t* records, std::size_t count) {
    // Held keys go to an empty index, which keeps no pages to run on.
    if (layout_->keySize == 0 || RootPosition() == 0) return 0;
    // Its checks of the kept paths may read pages, before anything changes.
    return tree_->Restartable([&] { return tree_->SwapRun(from, to, stride, records, count); });
}

int TIndexFile::Depth(std::uint8_t slot) {
    const std::uint8_t previous = currentSlot_;
    SetCurrentIndex(slot);
    int depth = 0;
    try {
        depth = tree_->Restartable([&] { return tree_->Depth(); });
    } catch (...) {
        SetCurrentIndex(previous);
        throw;
    }
    SetCurrentIndex(previous);
    return depth;
}

void TIndexFile::HoldNewKeys() {
    heldKeys_ = spareHeldKeys_ ? std::move(spareHeldKeys_) : std::make_unique<THeldSlots>();
}

std::size_t TIndexFile::KeyRoom(const THeldSlots& held) {
    std::size_t room = 0;
    for (const THeldKeys& slot : held) room += slot.bytes.capacity() + slot.records.capacity() * sizeof(std::uint32_t);
    return room;
}

void TIndexFile::KeepSpareHeld(std::unique_ptr<THeldSlots> held) {
    for (THeldKeys& slot : *held) {
        slot.bytes.clear();
        slot.records.clear();
    }
    if (KeyRoom(*held) <= SpareHeldBytes) spareHeldKeys_ = std::move(held);
}

bool TIndexFile::HoldKey(std::uint8_t slot, const std::uint8_t* key, std::uint32_t recordNumber) {
    if (!heldKeys_ || slot >= idx::SlotCount || LoadU32(Descriptor(slot) + idx::DscRoot) != 0) return false;
    // A slot without a sound layout is left to the insert, which reports it.
    const TKeyLayout* layout = SlotLayout(slot);
    if (layout == nullptr || layout->keySize == 0) return false;
    THeldKeys& held = (*heldKeys_)[slot];
    held.bytes.insert(held.bytes.end(), key, key + layout->keySize);
    held.records.push_back(recordNumber);
    return true;
}

bool TIndexFile::ReserveHeldKeys(std::uint8_t slot, std::size_t count) {
    if (!heldKeys_ || slot >= idx::SlotCount || LoadU32(Descriptor(slot) + idx::DscRoot) != 0) return false;
    const TKeyLayout* layout = SlotLayout(slot);
    if (layout == nullptr || layout->keySize == 0) return false;
    THeldKeys& held = (*heldKeys_)[slot];
    held.bytes.reserve(held.bytes.size() + count * layout->keySize);
    held.records.reserve(held.records.size() + count);
    return true;
}

void TIndexFile::KeepHeldKey(std::uint8_t slot, const std::uint8_t* key, std::size_t size,
                             std::uint32_t recordNumber) noexcept {
    THeldKeys& held = (*heldKeys_)[slot];
    assert(held.bytes.capacity() - held.bytes.size() >= size && held.records.capacity() > held.records.size());
    held.bytes.insert(held.bytes.end(), key, key + size);
    held.records.push_back(recordNumber);
}

// A taken-back insert (a failed row's undo) is the last one kept.
bool TIndexFile::TakeBackHeldKey(const std::uint8_t* key) {
    if (currentSlot_ >= idx::SlotCount) return false;
    THeldKeys& held = (*heldKeys_)[currentSlot_];
    const std::size_t size = layout_->keySize;
    for (std::size_t n = held.records.size(); n-- > 0;) {
        const auto at = held.bytes.begin() + static_cast<std::ptrdiff_t>(n * size);
        if (!std::equal(at, at + static_cast<std::ptrdiff_t>(size), key)) continue;
        held.bytes.erase(at, at + static_cast<std::ptrdiff_t>(size));
        held.records.erase(held.records.begin() + static_cast<std::ptrdiff_t>(n));
        return true;
    }
    return false;
}

void TIndexFile::BuildHeldKeys(const TIndexSlots& ascending) {
    auto held = std::move(heldKeys_);
    if (!held) return;
    const std::uint8_t saved = currentSlot_;
    for (std::size_t slot = 0; slot < held->size(); ++slot) {
        if ((*held)[slot].records.empty()) continue;
        SetCurrentIndex(static_cast<std::uint8_t>(slot));
        BuildHeld((*held)[slot], ascending.test(slot));
    }
    SetCurrentIndex(saved);
    KeepSpareHeld(std::move(held));
}

void TIndexFile::BuildHeld(THeldKeys& held, bool ascending) {
    const std::size_t size = layout_->keySize;
    const TKeyOrder order = ascending ? KeysAsTheyCame(*layout_, held.bytes, held.records)
                                      : SortKeysInIndexOrder(*layout_, held.bytes, held.records);
    if (order.distinct) {
        BuildIndexFromSortedKeys(*this, order.keys);
        return;
    }
    // Where equal keys go among their like is the inserts' to say.
    for (std::size_t n = 0; n < held.records.size(); ++n)
        tree_->Restartable([&] { tree_->Insert(held.bytes.data() + n * size, held.records[n], false); });
}

void TIndexFile::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber) {
    DeleteKey(oldKey);
    InsertKey(newKey, recordNumber);
}

// ---- locks

bool TIndexFile::LockForWrite() { return locks_.LockWriter(); }

void TIndexFile::UnlockForWrite() { locks_.UnlockWriter(); }

bool TIndexFile::LockForRead() { return locks_.LockReader(); }

void TIndexFile::UnlockForRead() { locks_.UnlockReader(); }

// ---- keys, search and ranges

bool TIndexFile::FindKey(const std::uint8_t* key, bool nearest, bool reposition, const TKeyLanding* landing) {
    return cursor_->FindKey(key, layout_->keySize, nearest, reposition, landing);
}

bool TIndexFile::FindKeyPrefix(const std::uint8_t* key, std::uint16_t length) {
    return cursor_->FindKeyPrefix(key, length);
}

bool TIndexFile::ChecksDuplicates() const {
    return layout_->keySize != 0 && (currentSlot_ == idx::PrimarySlot || GetIndexUnique());
}

void TIndexFile::RaiseDuplicate() const {
    RaiseEngineError(status::DuplicateKey, FileName(), {}, currentSlot_ == idx::PrimarySlot ? "Primary" : CurrentIndexName());
}

void TIndexFile::CheckDuplicateKey(const std::uint8_t* key) {
    if (!ChecksDuplicates()) return;
    if (tree_->Restartable([&] { return tree_->FindExact(key, layout_->keySize); })) RaiseDuplicate();
}

void TIndexFile::SetRangeStart(const std::uint8_t* key) { cursor_->SetRangeStart(key); }
void TIndexFile::SetRangeEnd(const std::uint8_t* key) { cursor_->SetRangeEnd(key); }
void TIndexFile::ActivateRange() { cursor_->ActivateRange(); }
void TIndexFile::ResetRange() { cursor_->ResetRange(); }
void TIndexFile::ComputeRangeBounds() { cursor_->ComputeRangeBounds(); }

std::uint32_t TIndexFile::EstimateKeyCount(int op, const std::uint8_t* constant, std::size_t partialLength) {
    if (BitmapMode() || layout_->segments.empty()) return 0;
    auto count = [&](int comparison) {
        std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
        BuildComparisonRangeKeys(*layout_, comparison, constant, partialLength, low.data(), high.data());
        return tree_->Restartable([&] { return tree_->CountBetween(low.data(), high.data(), layout_->keySize); });
    };
    const std::uint32_t between = count(op);
    if (op != keyop::NotEqual || constant == nullptr) return between;
    // The keys of <> are those outside the equal ones, nulls not among them.
    return count(keyop::IsNotNull) - between;
}

// ---- the cursor

void TIndexFile::First() { cursor_->First(); }
void TIndexFile::Last() { cursor_->Last(); }
void TIndexFile::SetRecNo(std::int32_t n) { cursor_->SetRecNo(n); }
std::int32_t TIndexFile::GetRecNo() { return cursor_->GetRecNo(); }
std::int32_t TIndexFile::GetRecordCount() { return cursor_->GetRecordCount(); }
const std::uint8_t* TIndexFile::GetCurrentKey() const { return cursor_->GetCurrentKey(); }
void TIndexFile::GotoPhysicalRecord(std::uint32_t recordNumber) { cursor_->GotoPhysicalRecord(recordNumber); }
void TIndexFile::SnapToVisibleRecord() { cursor_->SnapToVisibleRecord(); }
std::int32_t TIndexFile::GetReadAheadCount(std::int32_t maximum, bool forward) {
    return cursor_->GetReadAheadCount(maximum, forward);
}

}  // namespace orrisel::engine

namespace orrisel::engine {

// ---- record filters

TFilterRecords& TIndexFile::FilterRecords() const {
    // An index file without its table cannot read records for a filter.
    if (filterRecords_ == nullptr) RaiseEngineError(status::BadFilterExpression, FileName());
    return *filterRecords_;
}

ExprNodePtr TIndexFile::FilterTree(std::span<const std::uint8_t> buffer) const {
    TFilterRecords& records = FilterRecords();
    return ConvertFilterBuffer(
        buffer, [&](std::string_view name, ExprFieldInfo& field) { return records.FindFilterField(name, field); },
        FileName());
}

bool TIndexFile::KnownFilter(const TFilter* handle) const {
    const auto& filters = cursor_->Filters();
    return std::any_of(filters.begin(), filters.end(), [&](const auto& f) { return f.get() == handle; });
}

TStatus TIndexFile::CreateFilter(void* callbackData, std::span<const std::uint8_t> buffer, ExprNodePtr tree,
                                 TRecordCallback callback, bool restricted, TFilter*& handle) {
    handle = nullptr;
    std::unique_ptr<TFilter> filter;
    if (buffer.empty() && !tree) {
        if (!callback) return status::BadFilterExpression;
        filter = std::make_unique<TFilter>(*this, FilterRecords(), std::move(callback), callbackData, restricted);
    } else {
        if (!buffer.empty()) tree = FilterTree(buffer);
        filter = std::make_unique<TFilter>(*this, FilterRecords(), std::move(tree), restricted);
    }
    handle = filter.get();
    cursor_->AddFilter(std::move(filter));
    cursor_->FilteringChanged();
    return status::Ok;
}

TStatus TIndexFile::SetFilterExpression(std::span<const std::uint8_t> buffer, ExprNodePtr tree, TFilter* handle) {
    if (buffer.empty() && !tree) return status::BadFilterExpression;
    if (handle == nullptr || !KnownFilter(handle) || !handle->Active() || handle->CallbackFilter())
        return status::BadFilterHandle;
    handle->SetExpression(buffer.empty() ? std::move(tree) : FilterTree(buffer));
    return status::Ok;
}

TStatus TIndexFile::FreeFilter(TFilter* handle) {
    if (handle == nullptr) {
        cursor_->ClearFilters();
    } else {
        if (!KnownFilter(handle)) return status::BadFilterHandle;
        cursor_->RemoveFilter(handle);
    }
    cursor_->FilteringChanged();
    return status::Ok;
}

TStatus TIndexFile::ActivateFilter(TFilter* handle) { return SetFiltersActive(handle, true); }

TStatus TIndexFile::DeactivateFilter(TFilter* handle) { return SetFiltersActive(handle, false); }

TStatus TIndexFile::SetFiltersActive(TFilter* handle, bool active) {
    if (handle != nullptr && !KnownFilter(handle)) return status::BadFilterHandle;
    for (const auto& f : cursor_->Filters()) {
        auto* filter = dynamic_cast<TFilter*>(f.get());
        if (filter == nullptr || (handle != nullptr && filter != handle)) continue;
        if (active) filter->Activate();
        else filter->Deactivate();
    }
    cursor_->FilteringChanged();
    return status::Ok;
}

TStatus TIndexFile::BuildFilterBitmap(TFilter* handle) {
    if (handle == nullptr || !KnownFilter(handle) || !handle->Active()) return status::BadFilterHandle;
    cursor_->BuildFilterBitmap(*handle, handle->Restricted());
    return status::Ok;
}

int TIndexFile::GetFilterCount() const { return static_cast<int>(cursor_->Filters().size()); }

TFilter* TIndexFile::GetFilter(int n) const {
    const auto& filters = cursor_->Filters();
    if (n < 0 || n >= static_cast<int>(filters.size())) return nullptr;
    return dynamic_cast<TFilter*>(filters[static_cast<std::size_t>(n)].get());
}

}  // namespace orrisel::engine
