/*
 * Keeps rows as flat images in a vector and serves them to the dataset framework through record
 * buffers. Each buffer holds the image, then the calculated-field area, then a 5-byte info block,
 * then a 4-byte bookmark holding the row's id. GetRecord moves cursor_ across rows_, using -1 and
 * the row count as the before-first and after-last positions, and skips rows the filter rejects;
 * Fill then copies the row into the buffer. Edits change the active buffer through SetFieldData,
 * and BLOB streams leave their bytes in pendingBlobs_. InternalPost copies the image back,
 * inserting or overwriting by bookmark, and moves the pending BLOBs into that row.
 */
#include "support/MemoryDataSet.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

#include <algorithm>
#include <cstring>

namespace orrisel::data::testing {

namespace {

constexpr int InfoSize = 5;  // ordinal (4) and bookmark flag (1)
// The bookmark is the row's int32 id, which stays with the row through inserts, deletes and
// Reverse, unlike the ordinal.
constexpr int BookmarkSize = 4;

// Stream over a record's BLOB: reads the stored or pending bytes, and
// hands what it wrote back to the dataset as pending until the post.
class TMemoryBlobStream : public TMemoryStream {
public:
    // Starts out holding the initial bytes and rewinds, so a reader sees them from the start; an
    // empty initial leaves the stream empty.
    TMemoryBlobStream(std::string* target, const std::string& initial) : target_(target) {
        if (!initial.empty()) WriteBuffer(initial.data(), static_cast<std::int32_t>(initial.size()));
        SetPosition(0);
    }
    // Copies the whole stream content into target on destruction; read streams pass null, so they
    // never change the pending bytes.
    ~TMemoryBlobStream() override {
        if (target_ != nullptr) target_->assign(Bytes().begin(), Bytes().end());
    }

private:
    std::string* target_;
};

}  // namespace

TMemoryDataSet::~TMemoryDataSet() { Close(); }

// Columns can only be added while closed, because InternalOpen derives the field definitions,
// offsets and record size from them.
void TMemoryDataSet::AddColumn(const std::string& name, TFieldType type, int size, bool required) {
    CheckInactive();
    columns_.push_back(Column{name, type, size, required});
}

// Bytes of a column's value, not counting its has-value byte: strings get room for a terminator
// and var-bytes a 2-byte length, so a String of size 10 takes 11 bytes.
int TMemoryDataSet::ColumnSize(const Column& c) const {
    switch (c.type) {
        case ftString: return c.size + 1;
        case ftSmallint: case ftWord: case ftBoolean: return 2;
        case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
        case ftFloat: case ftCurrency: case ftDateTime: case ftBCD: return 8;
        case ftBytes: return c.size;
        case ftVarBytes: return c.size + 2;
        default: return 0;  // BLOBs live beside the image
    }
}

// Row ids move with their rows, so bookmarks still find the same rows while the ordinals change;
// ReallocateBuffers and First refresh the framework's buffers.
void TMemoryDataSet::Reverse() {
    CheckBrowseMode();
    std::reverse(rows_.begin(), rows_.end());
    ReallocateBuffers();
    First();
}

void TMemoryDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    for (const Column& c : columns_) FieldDefs().Add(c.name, c.type, c.size, c.required);
}

void TMemoryDataSet::InternalOpen() {
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    offsets_.clear();
    recordSize_ = 0;
    // Each column takes its has-value byte plus its value. An Integer followed by a String of size
    // 10 gives offsets 0 and 5 and a record size of 17; BLOB columns take only the byte.
    for (const Column& c : columns_) {
        offsets_.push_back(recordSize_);
        recordSize_ += 1 + ColumnSize(c);
    }
    // Stored rows survive a close, so reopening resizes their images to the current layout.
    for (Row& r : rows_) r.image.resize(static_cast<std::size_t>(recordSize_));
    // -1 is the before-first position, so the first gmNext lands on row 0.
    cursor_ = -1;
    open_ = true;
}

void TMemoryDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    open_ = false;
}

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
    // The trailing () zero-fills the buffer, so a fresh buffer has every field null.
    return new std::uint8_t[static_cast<std::size_t>(recordSize_ + CalcFieldsSize() + InfoSize + BookmarkSize)]();
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer buffer) { delete[] buffer; }

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Clears only the image, leaving every has-value byte 0 so each field reads as null.
    std::memset(buffer, 0, static_cast<std::size_t>(recordSize_));
}

void TMemoryDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    const std::int32_t none = -1;
    // An ordinal of -1 marks a record not yet stored, so RecNo returns -1 for it.
    std::memcpy(Info(buffer), &none, 4);
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

bool TMemoryDataSet::Accept(int index) {
    if (!Filtered() || !OnFilterRecord) return true;
    // The filter sees a full-size scratch buffer holding only the row's image, with calculated
    // fields and info zeroed, rather than one of the dataset's buffers.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(recordSize_ + CalcFieldsSize() + InfoSize + BookmarkSize));
    std::memcpy(scratch.data(), rows_[static_cast<std::size_t>(index)].image.data(), static_cast<std::size_t>(recordSize_));
    return FilterRecord(scratch.data());
}

void TMemoryDataSet::Fill(TRecordBuffer buffer, int index) {
    const Row& row = rows_[static_cast<std::size_t>(index)];
    std::memcpy(buffer, row.image.data(), static_cast<std::size_t>(recordSize_));
    // The ordinal is the position in rows_ plus one, and it counts rows the filter hides.
    const std::int32_t ordinal = index + 1;
    std::memcpy(Info(buffer), &ordinal, 4);
    Info(buffer)[4] = bfCurrent;
    std::memcpy(Info(buffer) + InfoSize, &row.id, 4);
    GetCalcFields(buffer);
}

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
    const int count = static_cast<int>(rows_.size());
    switch (mode) {
        case gmCurrent:
            // A current record that the filter now rejects counts as an error.
            if (cursor_ < 0 || cursor_ >= count || !Accept(cursor_)) return grError;
            break;
        case gmNext:
            // Skips rejected rows; running off the end parks the cursor at count, so a later
            // gmPrior resumes at the last row.
            do ++cursor_;
            while (cursor_ < count && !Accept(cursor_));
            if (cursor_ >= count) {
                cursor_ = count;
                return grEOF;
            }
            break;
        case gmPrior:
            // Running off the front parks the cursor at -1, so a later gmNext resumes at row 0.
            do --cursor_;
            while (cursor_ >= 0 && !Accept(cursor_));
            if (cursor_ < 0) {
                cursor_ = -1;
                return grBOF;
            }
            break;
    }
    Fill(buffer, cursor_);
    return grOK;
}

bool TMemoryDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    if (field->Calculated()) return ReadCalcField(record + recordSize_, field, buffer);
    const int no = field->FieldNo();
    if (no < 1 || no > static_cast<int>(columns_.size())) return false;
    const std::uint8_t* p = record + offsets_[static_cast<std::size_t>(no - 1)];
    // A has-value byte of 0 means null, which reports false; with a null buffer the call only
    // tests whether there is a value.
    if (p[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, p + 1, static_cast<std::size_t>(ColumnSize(columns_[no - 1])));
    return true;
}

void TMemoryDataSet::SetFieldData(TField* field, const void* buffer) {
    BeginFieldWrite(field, buffer);
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EDatabaseError("Dataset not in edit or insert mode");
    if (field->Calculated()) {
        WriteCalcField(record + recordSize_, field, buffer);
    } else {
        std::uint8_t* p = record + offsets_[static_cast<std::size_t>(field->FieldNo() - 1)];
        const auto size = static_cast<std::size_t>(ColumnSize(columns_[field->FieldNo() - 1]));
        // A null buffer stores null and zeroes the value bytes, so no old value is left behind.
        p[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr)
            std::memcpy(p + 1, buffer, size);
        else
            std::memset(p + 1, 0, size);
    }
    EndFieldWrite(field);
}

// Linear scan; returns -1 when no row has the id, as after that row's deletion.
int TMemoryDataSet::IndexOfId(std::int32_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

int TMemoryDataSet::IndexOfBookmark(const TBookmark& bookmark) const {
    // Bookmarks of any other length, including empty ones, match no row.
    if (bookmark.size() != BookmarkSize) return -1;
    std::int32_t id;
    std::memcpy(&id, bookmark.data(), 4);
    return IndexOfId(id);
}

void TMemoryDataSet::InternalPost() {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    int index = 0;
    if (State() == dsInsert) {
        Row row;
        // Ids only grow, so a new row never gets a deleted row's id, and the deleted row's
        // bookmark stays invalid.
        row.id = nextId_++;
        row.image.assign(buffer, buffer + recordSize_);
        const TBookmarkFlag flag = GetBookmarkFlag(buffer);
        // bfEOF appends. bfInserted places the row before the row its bookmark names, or at the
        // front when that row is gone. Any other flag also inserts at the front.
        if (flag == bfEOF)
            index = static_cast<int>(rows_.size());
        else if (flag == bfInserted)
            index = std::max(0, IndexOfBookmark(GetBookmarkData(buffer)));
        rows_.insert(rows_.begin() + index, std::move(row));
    } else {
        index = IndexOfBookmark(GetBookmarkData(buffer));
        if (index < 0) throw EDatabaseError("Record not found");
        rows_[static_cast<std::size_t>(index)].image.assign(buffer, buffer + recordSize_);
    }
    // Pending BLOBs replace the row's stored ones field by field; fields without a pending stream
    // keep their bytes.
    for (auto& [no, bytes] : pendingBlobs_) rows_[static_cast<std::size_t>(index)].blobs[no] = bytes;
    pendingBlobs_.clear();
    cursor_ = index;
}

void TMemoryDataSet::InternalDelete() {
    if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) throw EDatabaseError("Record not found");
    // The deleted row's index now holds the next row, so the cursor points at that row or at the
    // end.
    rows_.erase(rows_.begin() + cursor_);
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    const int index = IndexOfBookmark(bookmark);
    if (index < 0) throw EDatabaseError("Record not found");
    cursor_ = index;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(Info(buffer)[4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    Info(buffer)[4] = static_cast<std::uint8_t>(flag);
}

TBookmark TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer) {
    return TBookmark(reinterpret_cast<const char*>(Info(buffer) + InfoSize), BookmarkSize);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    if (bookmark.size() == BookmarkSize) std::memcpy(Info(buffer) + InfoSize, bookmark.data(), BookmarkSize);
}

int TMemoryDataSet::RecordCount() {
    CheckActive();
    int n = 0;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (Accept(i)) ++n;
    return n;
}

int TMemoryDataSet::RecNo() {
    TRecordBuffer buffer = GetActiveRecordBuffer();
    if (buffer == nullptr) return -1;
    std::int32_t ordinal;
    std::memcpy(&ordinal, Info(buffer), 4);
    return ordinal;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
    return TDataSet::BookmarkValid(bookmark) && IndexOfBookmark(bookmark) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // Empty bookmarks are left to the base class. Others compare by current position in rows_, so
    // the order follows Reverse, and a deleted row's bookmark ranks first with index -1.
    if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
    const int ia = IndexOfBookmark(a);
    const int ib = IndexOfBookmark(b);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    const int no = field->FieldNo();
    const bool writing = mode != bmRead;
    if (writing && State() != dsEdit && State() != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
    if (writing && field->ReadOnly()) throw EDatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
    std::string current;
    // Pending bytes from an earlier stream in this edit win over stored ones. Stored bytes are
    // read only for a buffer flagged bfCurrent, so an inserted record starts empty.
    if (auto it = pendingBlobs_.find(no); it != pendingBlobs_.end()) {
        current = it->second;
    } else if (TRecordBuffer buffer = GetActiveRecordBuffer(); buffer != nullptr) {
        const int index = IndexOfBookmark(GetBookmarkData(buffer));
        if (index >= 0 && GetBookmarkFlag(buffer) == bfCurrent) current = rows_[static_cast<std::size_t>(index)].blobs[no];
    }
    // bmWrite starts from empty, while other writing modes start from the current bytes.
    if (mode == bmWrite) current.clear();
    auto stream = std::make_unique<TMemoryBlobStream>(writing ? &pendingBlobs_[no] : nullptr, current);
    if (writing) {
        // Makes the field pending even if the stream is never written, so posting stores the
        // starting bytes.
        pendingBlobs_[no] = current;
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    }
    return stream;
}

}  // namespace orrisel::data::testing
