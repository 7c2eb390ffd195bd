/*
 * A dataset over an engine table cursor. Opening takes a handle from OpenHandle, reads the field
 * definitions and the current index's key fields, and lays out each record buffer as the engine
 * record, then the calculated fields, then a 5-byte info area, then the bookmark. Navigation,
 * editing, bookmark, filter and range calls each go through a TDataFileCursor over the handle,
 * mostly with the dataset's session made current by SessionScope. Key buffers hold range bounds
 * edited in the set-key state. Locate and Lookup use the cursor's index when its leading fields
 * match, otherwise a lookup cursor, otherwise the base class's scan.
 */
#include "engine/dataset/DbDataSet.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/dataset/ComponentMessages.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbFieldTypes.h"
#include "engine/base/DbStatus.h"
#include "engine/base/EngineMemory.h"
#include "engine/table/FieldValue.h"
#include "engine/expr/FilterExprParser.h"
#include "engine/base/ValueConvert.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace orrisel::engine {

using namespace data;

namespace {

// Info(buffer)[0..3] holds the record's ordinal, and Info(buffer)[4] holds the bookmark flag.
constexpr std::size_t kInfoSize = 5;  // ordinal (4) and bookmark flag (1)

// Each format passed here contains "%s", which is replaced by the field's display name.
[[noreturn]] void FieldError(const char* format, const TField& field) {
    std::string text = format;
    text.replace(text.find("%s"), 2, field.DisplayName());
    throw EDatabaseError(text);
}

}  // namespace

// The dataset's fields as the filter compiler sees them.
class TDbDataSet::FilterFields : public TFilterFieldList {
public:
    // Fields without an engine field number, below 1, which the dataset keeps in its calculated
    // area, are left out. A filter cannot name them.
    explicit FilterFields(TDbDataSet& dataSet) {
        for (TField* f : dataSet.Fields()) {
            if (f->FieldNo() < 1) continue;
            TFilterField entry;
            entry.name = f->FieldName();
            entry.number = static_cast<std::uint16_t>(f->FieldNo());
            entry.type = f->DataType();
            entry.size = static_cast<std::uint16_t>(f->Size());
            fields_.push_back(std::move(entry));
        }
    }
    // Names are compared byte by byte with tolower, after a length check, so "NAME" finds "Name".
    // The first match wins.
    const TFilterField* FindField(std::string_view name) const override {
        for (const TFilterField& f : fields_)
            if (f.name.size() == name.size() &&
                std::equal(name.begin(), name.end(), f.name.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                       std::tolower(static_cast<unsigned char>(b)); }))
                return &f;
        return nullptr;
    }

private:
    std::vector<TFilterField> fields_;
};

TDbDataSet::TDbDataSet(TComponent* owner) : TDataSet(owner) {}

TDbDataSet::~TDbDataSet() { Close(); }

// This throws whenever no handle is held, so callers reached outside an open dataset fail here
// rather than on a null cursor.
TDataFile& TDbDataSet::Cursor() const {
    if (!handle_) throw EDatabaseError("Dataset not open");
    return *handle_.get();
}

// This copies the text unchanged and returns its length. memmove is used because dest may overlap
// source, and an in-place call copies nothing.
int TDbDataSet::Translate(const char* source, char* dest, bool) {
    const std::size_t length = std::strlen(source);
    if (dest != source) std::memmove(dest, source, length + 1);
    return static_cast<int>(length);
}

// ---- open and close

std::unique_ptr<TDataFile> TDbDataSet::CreateHandle() { return nullptr; }

// With no lookup cursor, KeyCursor returns nullptr for fields the index does not lead with, and
// Locate and Lookup fall back to the base class's scan.
TDataFile* TDbDataSet::GetLookupCursor(const std::string&, bool) { return nullptr; }

void TDbDataSet::OpenCursor() {
    {
        SessionScope session(*this);
        // OpenHandle runs with the dataset's session current. The scope closes before HandleError
        // can be raised.
        handle_ = OpenHandle();
    }
    if (!handle_) ComponentError(msg::HandleError);
    try {
        TDataSet::OpenCursor();
    } catch (...) {
        // Filters are dropped before the handle, because DropFilters does nothing once handle_ is
        // empty.
        DropFilters();
        DestroyHandle();
        throw;
    }
}

void TDbDataSet::CloseCursor() {
    TDataSet::CloseCursor();
    // The base class closes first, while the handle still exists, and the handle is released after
    // it.
    DestroyHandle();
}

void TDbDataSet::DestroyHandle() {
    SessionScope session(*this);
    // This order is needed: filters first, since DropFilters returns early without a handle.
    DropFilters();
    handle_.Release();
}

void TDbDataSet::InternalInitFieldDefs() {
    SessionScope session(*this);
    InitFieldDefsFrom(Cursor());
}

void TDbDataSet::InitFieldDefsFrom(TDataFile& cursor) {
    FieldDefs().Clear();
    TDataFileFields& fields = cursor.Fields();
    // Engine field numbers run from 1 to GetFieldCount inclusive. Types that map to ftUnknown are
    // skipped, so FieldDefs can hold fewer entries than the engine has, and each def keeps its
    // engine number in FieldNo.
    for (std::uint16_t n = 1; n <= fields.GetFieldCount(); ++n) {
        EngineFieldDescriptor descriptor;
        fields.GetFieldDescriptor(TFieldList::Logical, n, descriptor);
        const TDbFieldType mapped = PlatformFieldType(descriptor);
        if (mapped.type == ftUnknown) continue;
        std::string name = descriptor.name;
        // "%s_%d": the first free suffix for a name already taken.
        for (int suffix = 1; FieldDefs().IndexOf(name) >= 0; ++suffix)
            name = descriptor.name + "_" + std::to_string(suffix);
        TFieldDef& def = FieldDefs().Add(name, mapped.type, mapped.size, descriptor.required != 0);
        def.FieldNo = descriptor.fieldNumber;
        def.Precision = mapped.precision;
    }
}

void TDbDataSet::GetIndexInfo() {
    TDataFileCursor cursor(Cursor());
    const TIndexDescriptor index = cursor.GetIndexDescriptor(cursor.GetCurrentIndexNumber());
    // The count is clamped to MaxKeyFields, so reads of keyFields_ up to keyFieldCount_ stay
    // inside the array.
    keyFieldCount_ = std::min<std::int32_t>(index.fieldCount, idx::MaxKeyFields);
    keyFields_ = index.fieldNumbers;
    caseInsensitive_ = index.caseInsensitive != 0;
    keySize_ = index.keySize;
    // bookmarkSize_ is set only here, so ComputeLayout must follow this call.
    bookmarkSize_ = cursor.GetBookmarkSize();
}

void TDbDataSet::ComputeLayout() {
    // Example: recordSize_ 100, 20 bytes of calculated fields and a bookmark of 8 bytes give
    // infoOffset_ 120, bookmarkOffset_ 125 and totalSize_ 133.
    infoOffset_ = recordSize_ + static_cast<std::size_t>(CalcFieldsSize());
    bookmarkOffset_ = infoOffset_ + kInfoSize;
    totalSize_ = bookmarkOffset_ + bookmarkSize_;
}

void TDbDataSet::ResetKeyBuffer(TKeyBuffer& key) {
    key.modified = false;
    key.fieldCount = 0;
    // A key record has only the engine record's size, with no calculated, info or bookmark area.
    key.record.assign(recordSize_, 0);
    Cursor().Fields().InitRecord(key.record.data());
}

void TDbDataSet::InternalOpen() {
    SessionScope session(*this);
    TDataFile& cursor = Cursor();
    // recordSize_ must be known before the key buffers are reset and the layout is computed below.
    recordSize_ = cursor.GetRecordSize();
    canModify_ = !cursor.ReadOnly() && !cursor.ReadOnlyByAttribute();
    InternalInitFieldDefs();
    GetIndexInfo();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // This runs after GetIndexInfo and after the fields are created and bound. Every buffer
    // allocated from here on is totalSize_ bytes.
    ComputeLayout();
    oldValueBuffer_.assign(totalSize_, 0);
    for (TKeyBuffer& key : keyBuffers_) ResetKeyBuffer(key);
    editingKey_ = nullptr;
    // The cursor is placed at the first record before the filters exist, so this placement is not
    // filtered.
    TDataFileCursor(cursor).First();
    PrepareCursor();
    CreateFilters();
    // Filters are always registered, but they are switched on only when the dataset is Filtered.
    if (Filtered()) ActivateFilters(true);
}

void TDbDataSet::InternalClose() {
    // Every key buffer goes back to empty and unmodified, so a range from this open is not seen as
    // current after a reopen.
    for (TKeyBuffer& key : keyBuffers_) key = TKeyBuffer{};
    oldValueBuffer_.clear();
    editingKey_ = nullptr;
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    keyFieldCount_ = 0;
    keyFields_ = {};
    keySize_ = 0;
    blobsModified_.clear();
}

// ---- record buffers

TRecordBuffer TDbDataSet::AllocRecordBuffer() {
    return static_cast<TRecordBuffer>(AllocEngineMemory(static_cast<std::int64_t>(totalSize_)));
}

void TDbDataSet::FreeRecordBuffer(TRecordBuffer buffer) {
    void* block = buffer;
    FreeEngineMemory(block);
}

void TDbDataSet::InternalInitRecord(TRecordBuffer buffer) { Cursor().Fields().InitRecord(buffer); }

void TDbDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    const std::int32_t none = -1;
    // An ordinal of -1 marks a record that has no position yet. RecNo reports -1 for it.
    std::memcpy(Info(buffer), &none, 4);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDbDataSet::ClearCalcFields(TRecordBuffer buffer) {
    // Only the calculated area is zeroed. The engine record, info and bookmark are left as they
    // are.
    std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

TGetResult TDbDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    SessionScope session(*this);
    using TRowMove = TDataFileCursor::TRowMove;
    // Any mode other than next or prior fetches the current row.
    const TRowMove move = mode == gmNext ? TRowMove::Next : mode == gmPrior ? TRowMove::Prior : TRowMove::Current;
    std::int32_t ordinal = 0;
    const TStatus result =
        TDataFileCursor(Cursor()).FetchRow(move, buffer, std::span(buffer + bookmarkOffset_, bookmarkSize_), ordinal);
    if (result == status::Bof) return grBOF;
    if (result == status::Eof) return grEOF;
    if (result != status::Ok) {
        // Only with doCheck is an engine error raised. Otherwise the caller just gets grError.
        if (doCheck) CheckEngineStatus(result);
        return grError;
    }
    SetBookmarkFlag(buffer, bfCurrent);
    std::memcpy(Info(buffer), &ordinal, 4);
    GetCalcFields(buffer);
    return grOK;
}

TRecordBuffer TDbDataSet::GetActiveRecordBuffer() {
    switch (State()) {
        case dsBrowse: return BrowseBuffer();
        // In set-key, writes go to the key buffer being edited. There is no buffer when no key
        // edit is under way.
        case dsSetKey: return editingKey_ != nullptr ? editingKey_->record.data() : nullptr;
        case dsOldValue: return OldValueRecord();
        case dsNewValue: case dsInternalCalc: return ActiveBuffer();
        // keyRecord_ is set only while FindByKey writes search values, so field writes in the
        // filter state then land in its scratch record.
        case dsFilter: return keyRecord_ != nullptr ? keyRecord_ : TDataSet::GetActiveRecordBuffer();
        default: return TDataSet::GetActiveRecordBuffer();
    }
}

TRecordBuffer TDbDataSet::OldValueRecord() {
    SessionScope session(*this);
    // Old values are read again from the table's current record each time they are asked for, into
    // a buffer of totalSize_ bytes.
    CheckEngineStatus(TDataFileCursor(Cursor()).GetCurrentRecord(oldValueBuffer_.data(), false));
    return oldValueBuffer_.data();
}

// ---- field values

std::uint16_t TDbDataSet::EngineFieldNo(const TField& field) const {
    return static_cast<std::uint16_t>(field.FieldNo());
}

bool TDbDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    if (field->FieldNo() < 1) {
        const TDataSetState state = State();
        // Calculated fields are readable only in states whose buffer carries the calculated area.
        if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields) return false;
        return ReadCalcField(record + recordSize_, field, buffer);
    }
    // The session is made current for engine calls that may touch it (a
    // BLOB's size, an error's context); a plain field of the buffer needs none.
    const TDataFileFields& fields = Cursor().Fields();
    const std::uint16_t fieldNo = EngineFieldNo(*field);
    if (fields.ReadsRecordAlone(fieldNo)) {
        return fields.ReadAlone(fieldNo, record, static_cast<std::uint8_t*>(buffer),
                                static_cast<std::size_t>(field->DataSize()));
    }
    SessionScope session(*this);
    return ReadDataField(fields, fieldNo, record, field, buffer);
}

bool TDbDataSet::ReadDataField(const TDataFileFields& fields, std::uint16_t fieldNo, const std::uint8_t* record,
                               const TField* field, void* buffer) {
    bool isNull = true;
    if (buffer == nullptr) {
        // Only the null state is asked for: no bytes copied.
        fields.GetField(TFieldList::Logical, fieldNo, record, nullptr, isNull);
        return !isNull;
    }
    // The engine writes the field's stored size, which may exceed the
    // platform's data size for the field.
    std::uint8_t value[MaxFieldValueSize + 1] = {};
    fields.GetField(TFieldList::Logical, fieldNo, record, value, isNull);
    if (!isNull)
        std::memcpy(buffer, value, std::min<std::size_t>(static_cast<std::size_t>(field->DataSize()), sizeof value));
    return !isNull;
}

void TDbDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState state = State();
    // These are the states in which a field may be written: record edits, key and filter scratch
    // records, and new or internal calculated values.
    if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
        state != dsNewValue && state != dsInternalCalc)
        throw EDatabaseError("Dataset not in edit or insert mode");
    if (state == dsSetKey) {
        // In set-key, only fields among the current index's key fields may be written.
        if (!IsKeyFieldNo(field->FieldNo()))
            FieldError("Field '%s' is not indexed and cannot be modified", *field);
    }
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) throw EDatabaseError("Dataset not in edit or insert mode");
    if (field->FieldNo() < 1) {
        WriteCalcField(record + recordSize_, field, buffer);
    } else {
        if (state == dsCalcFields) throw EDatabaseError("Dataset not in edit or insert mode");
        // The read-only check is skipped in set-key and filter states, since those write search
        // keys and not stored records.
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            FieldError("Field '%s' cannot be modified", *field);
        BeginFieldWrite(field, buffer);
        SessionScope session(*this);
        std::uint8_t value[MaxFieldValueSize + 1] = {};
        // The caller's bytes are copied into a zeroed local of MaxFieldValueSize+1 bytes, so the
        // engine always reads a full value. A null buffer writes a null value instead.
        if (buffer != nullptr)
            std::memcpy(value, buffer, std::min<std::size_t>(static_cast<std::size_t>(field->DataSize()), MaxFieldValueSize));
        Cursor().Fields().PutField(TFieldList::Logical, EngineFieldNo(*field), record,
                                   buffer != nullptr ? value : nullptr, false);
    }
    // No field-change event is raised for calculated, filter or new-value writes.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TDbDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    if (field->DataType() != ftBCD) {
        TDataSet::DataConvert(field, source, dest, toNative);
        return;
    }
    // Only BCD fields are converted here, between the platform's Currency and the engine's 8-byte
    // value. Every other type goes to the base class.
    if (toNative) {
        Currency value;
        std::memcpy(&value, source, sizeof value);
        std::int64_t bcd = 0;
        try {
            // A Currency that does not fit the field's size raises again, now naming the field.
            bcd = CurrencyToBcdValue(field->Size(), value);
        } catch (const EDatabaseError&) {
            FieldError("Value of field '%s' is out of range", *field);
        }
        std::memcpy(dest, &bcd, 8);
    } else {
        std::int64_t bcd;
        std::memcpy(&bcd, source, 8);
        const Currency value = BcdValueToCurrency(bcd);
        std::memcpy(dest, &value, sizeof value);
    }
}

bool TDbDataSet::IsKeyFieldNo(int fieldNo) const {
    // Only the first keyFieldCount_ entries count, and a field number of 0 or below is never a key
    // field.
    const auto end = keyFields_.begin() + keyFieldCount_;
    return fieldNo > 0 && std::find(keyFields_.begin(), end, static_cast<std::uint16_t>(fieldNo)) != end;
}

bool TDbDataSet::GetIsIndexField(TField* field) { return IsKeyFieldNo(field->FieldNo()); }

// ---- navigation

void TDbDataSet::InternalFirst() {
    SessionScope session(*this);
    TDataFileCursor(Cursor()).First();
}

void TDbDataSet::InternalLast() {
    SessionScope session(*this);
    TDataFileCursor(Cursor()).Last();
}

int TDbDataSet::RecordCount() {
    CheckActive();
    SessionScope session(*this);
    return TDataFileCursor(Cursor()).GetRecordCount();
}

int TDbDataSet::RecNo() {
    // The calculated state reads the ordinal from the calc buffer. A new record gives -1, as does
    // an inactive dataset or one with no buffer.
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : GetActiveRecordBuffer();
    if (buffer == nullptr || !Active()) return -1;
    std::int32_t ordinal;
    std::memcpy(&ordinal, Info(buffer), 4);
    return ordinal;
}

void TDbDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // Asking for the record already shown moves nothing and raises no scroll events.
    if (recNo == RecNo()) return;
    if (BeforeScroll) BeforeScroll(*this);
    {
        SessionScope session(*this);
        TDataFileCursor(Cursor()).SetRecNo(recNo);
    }
    Resync(rmCenter);
    if (AfterScroll) AfterScroll(*this);
}

// ---- bookmarks

TBookmarkFlag TDbDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(Info(buffer)[4]);
}

void TDbDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    Info(buffer)[4] = static_cast<std::uint8_t>(flag);
}

TBookmark TDbDataSet::GetBookmarkData(TRecordBuffer buffer) {
    return TBookmark(reinterpret_cast<const char*>(buffer + bookmarkOffset_), bookmarkSize_);
}

void TDbDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    // The area is zero-filled before copying at most bookmarkSize_ bytes. A shorter bookmark
    // leaves zeros after it, and a longer one is cut.
    std::memset(buffer + bookmarkOffset_, 0, bookmarkSize_);
    std::memcpy(buffer + bookmarkOffset_, bookmark.data(), std::min(bookmark.size(), bookmarkSize_));
}

void TDbDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    SessionScope session(*this);
    TDataFileCursor(Cursor()).GotoBookmark(
        {reinterpret_cast<const std::uint8_t*>(bookmark.data()), bookmark.size()}, false);
}

void TDbDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

int TDbDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // Empty bookmarks order after non-empty ones. An empty a against a non-empty b gives 1, and
    // the reverse gives -1.
    if (a.empty() && b.empty()) return 0;
    if (b.empty()) return -1;
    if (a.empty()) return 1;
    SessionScope session(*this);
    return TDataFileCursor(Cursor()).CompareBookmarks({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()},
                                              {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
}

bool TDbDataSet::BookmarkValid(const TBookmark& bookmark) {
    // A bookmark shorter than the cursor's bookmark size is rejected before the cursor is moved.
    if (!TDataSet::BookmarkValid(bookmark) || bookmark.size() < bookmarkSize_) return false;
    SessionScope session(*this);
    // The check moves the table cursor away from the shown record, so the dataset is told its
    // position changed.
    CursorPosChanged();
    try {
        InternalGotoBookmark(bookmark);
    } catch (const EDbEngineError&) {
        return false;
    }
    TDataFileCursor cursor(Cursor());
    // The search lands on the nearest key: valid only when it is this one.
    if (cursor.GetCurrentRecord(nullptr, false) != status::Ok) return false;
    const std::vector<std::uint8_t> current = cursor.GetBookmark();
    return cursor.CompareBookmarks(current, {reinterpret_cast<const std::uint8_t*>(bookmark.data()), bookmark.size()}) == 0;
}

bool TDbDataSet::GetCurrentRecord(std::uint8_t* buffer) {
    // Only a record fetched from the table, flagged bfCurrent, can be read again. An inserted
    // record gives false.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    // The table cursor is first put back on the active record, since other calls may have moved
    // it.
    UpdateCursorPos();
    SessionScope session(*this);
    return TDataFileCursor(Cursor()).GetCurrentRecord(buffer, false) == status::Ok;
}

// ---- changing records

void TDbDataSet::InternalEdit() {
    SessionScope session(*this);
    // A new edit starts with no BLOB marked as written. The current record is read again into the
    // active buffer.
    blobsModified_.clear();
    CheckEngineStatus(TDataFileCursor(Cursor()).GetCurrentRecord(ActiveBuffer(), true));
}

void TDbDataSet::InternalCancel() {
    SessionScope session(*this);
    TDataFile& cursor = Cursor();
    // Closing fails only for a BLOB that is not open: nothing left to end.
    for (std::uint16_t fieldNo : blobsModified_)
        (void)cursor.Fields().CloseBlob(TFieldList::Logical, fieldNo, ActiveBuffer());
    blobsModified_.clear();
    // The unlock runs only in edit state and only when the cursor reports a nonzero current record
    // number.
    if (State() == dsEdit && cursor.CurrentRecordNumber() != 0) cursor.UnlockRecord(cursor.CurrentRecordNumber());
}

void TDbDataSet::InternalPost() {
    TDataSet::InternalPost();
    SessionScope session(*this);
    // The state picks the call: an insert adds the buffer as a new record, and an edit modifies
    // the current one.
    if (State() == dsInsert)
        Cursor().InsertRecord(ActiveBuffer());
    else
        Cursor().ModifyRecord(ActiveBuffer(), true, true);
    // After a post, no field counts as written any more, so the next edit starts clean.
    blobsModified_.clear();
}

void TDbDataSet::InternalDelete() {
    SessionScope session(*this);
    // The engine leaves the record shown after the deleted one current (the
    // one before it at the end), which the dataset then shows.
    Cursor().DeleteRecord(true);
}

void TDbDataSet::InternalRefresh() {
    SessionScope session(*this);
    Cursor().Refresh();
}

void TDbDataSet::Post() {
    const bool keyEditing = State() == dsSetKey;
    // Posting in set-key only commits the key buffer. It marks the buffer modified and returns to
    // browse without touching the table.
    if (keyEditing) {
        UpdateRecord();
        editingKey_->modified = true;
        editingKey_ = nullptr;
        SetState(dsBrowse);
        return;
    }
    TDataSet::Post();
}

void TDbDataSet::Cancel() {
    if (State() == dsSetKey) {
        *editingKey_ = keyBuffers_[kSaved];
        editingKey_ = nullptr;
        SetState(dsBrowse);
        return;
    }
    TDataSet::Cancel();
}

// ---- BLOBs

TDataFileFields& TDbDataSet::BlobTableFields() { return Cursor().Fields(); }

void TDbDataSet::BlobFieldChanged(TField& field) { DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field)); }

std::unique_ptr<TStream> TDbDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    // Only BLOB fields get a stream. Any other field raises with its display name.
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (blob == nullptr) throw EDatabaseError("Field '" + field->DisplayName() + "' is not a BLOB field");
    SessionScope session(*this);
    // The stream keeps references to the field and to this dataset as its host, so it must not
    // outlive either one.
    return std::make_unique<TDbBlobStream>(*blob, mode, *this);
}

void TDbDataSet::CloseBlob(TField* field) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr || field->FieldNo() < 1) return;
    SessionScope session(*this);
    // Closing fails only for a BLOB that is not open: nothing left to end.
    (void)Cursor().Fields().CloseBlob(TFieldList::Logical, EngineFieldNo(*field), record);
    // Once closed, the field no longer counts as written in this edit, so a later stream opens its
    // BLOB again.
    blobsModified_.erase(EngineFieldNo(*field));
}

// ---- filters

std::vector<std::uint8_t> TDbDataSet::CompileFilter() const {
    // const_cast is needed because the field list is built from Fields(), which takes a non-const
    // dataset.
    FilterFields fields(const_cast<TDbDataSet&>(*this));
    std::uint8_t options = 0;
    if (FilterOptions() & foCaseInsensitive) options |= FilterOption::CaseInsensitive;
    if (FilterOptions() & foNoPartialCompare) options |= FilterOption::NoPartialCompare;
    return TExprParser(fields, Filter(), options).FilterData();
}

bool TDbDataSet::FilterCallback(const std::uint8_t* record) {
    // The engine's record has no calculated or info area: judge a copy.
    std::vector<std::uint8_t> scratch(totalSize_, 0);
    std::memcpy(scratch.data(), record, recordSize_);
    return FilterRecord(scratch.data());
}

void TDbDataSet::CreateFilters() {
    // Empty filter text registers no expression filter, though an OnFilterRecord callback still
    // can be registered.
    CreateFilters(Filter().empty() ? std::vector<std::uint8_t>{} : CompileFilter());
}

void TDbDataSet::CreateFilters(const std::vector<std::uint8_t>& data) {
    TDataFileCursor cursor(Cursor());
    if (!data.empty()) {
        TFilterDefinition definition;
        definition.buffer = data;
        // An expression filter and a callback filter can be registered together, each under its
        // own handle, and both must pass.
        CheckEngineStatus(cursor.AddFilter(definition, exprFilter_));
    }
    if (OnFilterRecord) {
        TFilterDefinition definition;
        // The callback captures this. DestroyHandle drops the filter before the handle goes, and
        // the destructor closes the dataset.
        definition.callback = [this](void*, const std::uint8_t* record, std::uint32_t) { return FilterCallback(record); };
        CheckEngineStatus(cursor.AddFilter(definition, funcFilter_));
    }
}

void TDbDataSet::DropFilters() {
    if (!handle_) return;
    // Both handles are cleared even if the drop is refused, so a later CreateFilters starts from
    // none.
    for (TFilter** filter : {&exprFilter_, &funcFilter_}) {
        // Refused only for a handle the table no longer holds: gone already.
        if (*filter != nullptr) (void)TDataFileCursor(Cursor()).DropFilter(*filter);
        *filter = nullptr;
    }
}

void TDbDataSet::ActivateFilters(bool on) {
    TDataFileCursor cursor(Cursor());
    for (TFilter* filter : {exprFilter_, funcFilter_}) {
        if (filter == nullptr) continue;
        // The first failure raises. Any filter handled before it keeps its new setting.
        CheckEngineStatus(on ? cursor.ActivateFilter(filter) : cursor.DeactivateFilter(filter));
    }
}

void TDbDataSet::FilterChanged() {
    CheckBrowseMode();
    {
        SessionScope session(*this);
        // Compiled first: text that does not compile keeps the filters there are.
        const std::vector<std::uint8_t> data = Filter().empty() ? std::vector<std::uint8_t>{} : CompileFilter();
        DropFilters();
        CreateFilters(data);
        if (Filtered()) ActivateFilters(true);
    }
    // The dataset moves to its first record after the session scope ends, so its buffers refill
    // under the new filters.
    First();
}

bool TDbDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    UpdateCursorPos();
    bool found = false;
    {
        SessionScope session(*this);
        TDataFileCursor cursor(Cursor());
        // When the dataset is not Filtered, the filters are on only for this search and are
        // switched off again even when it throws.
        if (!Filtered()) ActivateFilters(true);
        try {
            if (restart) goForward ? cursor.First() : cursor.Last();
            // A null buffer only moves the cursor. Found means the next or prior record passing
            // the filters exists.
            found = (goForward ? cursor.GetNextRecord(nullptr) : cursor.GetPriorRecord(nullptr)) == status::Ok;
        } catch (...) {
            if (!Filtered()) ActivateFilters(false);
            throw;
        }
        if (!Filtered()) ActivateFilters(false);
    }
    SetFound(found);
    if (found) {
        Resync(rmCenter);
        if (AfterScroll) AfterScroll(*this);
    } else {
        // On a miss the cursor may have moved, so only the position change is noted and the
        // buffers are not resynced.
        CursorPosChanged();
    }
    return found;
}

// ---- key searches

bool TDbDataSet::IndexLeadsWith(const std::vector<TField*>& fields, TLocateOptions options) const {
    // Example: with an index on (A,B), "A" and "A;B" use it, while "B" (first field differs) and
    // "A;B;C" (too many fields) do not.
    if (fields.empty() || static_cast<std::int32_t>(fields.size()) > keyFieldCount_) return false;
    // A case-insensitive search needs a case-insensitive index. A case-sensitive search is still
    // allowed on such an index.
    if ((options & loCaseInsensitive) != 0 && !caseInsensitive_) return false;
    // Text keys are stored as collation weights, whose prefix is not the
    // prefix of the text: a partial key is found by the scan.
    if ((options & loPartialKey) != 0) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->FieldNo() != keyFields_[i]) return false;
    return true;
}

TDataFile* TDbDataSet::KeyCursor(const std::string& keyFields, const std::vector<TField*>& fields,
                                  TLocateOptions options) {
    // When the index leads with the fields, the dataset's own cursor is searched.
    if (IndexLeadsWith(fields, options)) return &Cursor();
    // A partial key is found by the scan (see IndexLeadsWith).
    if ((options & loPartialKey) != 0) return nullptr;
    return GetLookupCursor(keyFields, (options & loCaseInsensitive) != 0);
}

bool TDbDataSet::FindByKey(TDataFile& cursor, const std::vector<TField*>& fields, const std::vector<Variant>& values,
                           std::vector<std::uint8_t>& out) {
    // There must be exactly one value for each key field.
    if (values.size() != fields.size()) throw EDatabaseError("Field index out of range");
    SessionScope session(*this);
    out.assign(totalSize_, 0);
    // out gets the full totalSize_ bytes, so Lookup can compute calculated fields in it
    // afterwards.
    cursor.Fields().InitRecord(out.data());
    // The values go into the scratch record in the filter state: the key
    // fields of a lookup cursor's index are not this dataset's.
    keyRecord_ = out.data();
    try {
        InTempState(dsFilter, [&] {
            for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(values[i]);
        });
    } catch (...) {
        // keyRecord_ is cleared on every path, so later filter-state writes do not go to this
        // scratch buffer.
        keyRecord_ = nullptr;
        throw;
    }
    keyRecord_ = nullptr;
    // Only the engine record part is passed as the key.
    const std::vector<std::uint8_t> key(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(recordSize_));
    // A lookup cursor is refreshed to see the table as it is now, while the dataset's own cursor
    // is searched as it stands.
    if (&cursor != Handle()) cursor.Refresh();
    // The search uses fields.size() leading key fields, and the record found is left in out for
    // Lookup to read.
    return TDataFileCursor(cursor).FindKey(false, key.data(), static_cast<int>(fields.size()), false, 0, out.data());
}

bool TDbDataSet::Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    TDataFile* cursor = KeyCursor(keyFields, fields, options);
    if (cursor == nullptr) return TDataSet::Locate(keyFields, keyValues, options);
    if (BeforeScroll) BeforeScroll(*this);
    std::vector<std::uint8_t> record;
    const bool found = FindByKey(*cursor, fields, keyValues, record);
    // A hit on a lookup cursor is carried to the dataset's own cursor by SetToCursor.
    if (found && cursor != Handle()) {
        SessionScope session(*this);
        CheckEngineStatus(TDataFileCursor(Cursor()).SetToCursor(*cursor));
    }
    CursorPosChanged();
    SetFound(found);
    if (found) {
        Resync(rmExact | rmCenter);
        if (AfterScroll) AfterScroll(*this);
    } else {
        // On a miss the buffers are still resynced, since the search may have moved the dataset's
        // cursor.
        Resync(0);
    }
    return found;
}

Variant TDbDataSet::Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                           const std::string& resultField) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    TDataFile* cursor = KeyCursor(keyFields, fields, 0);
    if (cursor == nullptr) return TDataSet::Lookup(keyFields, keyValues, resultField);
    TField& result = FieldByName(resultField);
    std::vector<std::uint8_t> record;
    const bool found = FindByKey(*cursor, fields, keyValues, record);
    CursorPosChanged();
    if (!found) return Variant::Null();
    // The found record stands in as the calc buffer for the temporary calculated state, so the
    // result field is read from it without moving the dataset.
    return InTempState(dsCalcFields, [&] {
        GetCalcFields(record.data());
        SetCalcBuffer(record.data());
        return result.AsVariant();
    });
}

// ---- indexes and ranges

void TDbDataSet::SwitchToIndex(const std::string& name) {
    CheckBrowseMode();
    // A range holds keys of the old index, so it is cancelled before switching.
    CancelRange();
    {
        SessionScope session(*this);
        TDataFileCursor(Cursor()).SwitchToIndex(name);
        GetIndexInfo();
    }
    // Another index can have another bookmark size, so the layout is computed again and the
    // buffers are reallocated.
    ComputeLayout();
    ReallocateBuffers();
    First();
}

TField& TDbDataSet::KeyField(int index) {
    // Only indexes below keyFieldCount_ name a key field. Example: with 2 key fields, 0 and 1 are
    // valid.
    if (index < 0 || index >= keyFieldCount_) throw EDatabaseError("Field index out of range");
    const int number = keyFields_[static_cast<std::size_t>(index)];
    for (TField* f : Fields())
        if (f->FieldNo() == number) return *f;
    // A key field that is not among the dataset's fields is named from the engine's descriptor in
    // the error.
    const std::string name = [&] {
        EngineFieldDescriptor descriptor;
        Cursor().Fields().GetFieldDescriptor(TFieldList::Logical, static_cast<std::uint16_t>(number), descriptor);
        return descriptor.name;
    }();
    throw EDatabaseError("Cannot access index field '" + name + "'");
}

void TDbDataSet::SetLinkRanges(const std::vector<Variant>& values) {
    CheckBrowseMode();
    TKeyBuffer& start = keyBuffers_[kRangeStart];
    // The old start bound is kept in kSaved and put back if a value cannot be written.
    keyBuffers_[kSaved] = start;
    ResetKeyBuffer(start);
    editingKey_ = &start;
    // In set-key state with editingKey_ set, each SetAsVariant writes into the start buffer's
    // record through GetActiveRecordBuffer.
    const TDataSetState old = SetTempState(dsSetKey);
    try {
        for (std::size_t i = 0; i < values.size(); ++i) KeyField(static_cast<int>(i)).SetAsVariant(values[i]);
    } catch (...) {
        start = keyBuffers_[kSaved];
        editingKey_ = nullptr;
        RestoreState(old);
        throw;
    }
    start.modified = true;
    start.fieldCount = static_cast<std::int32_t>(values.size());
    editingKey_ = nullptr;
    RestoreState(old);
    // The end bound is a copy of the start, so the range holds exactly the records whose leading
    // keys equal the values.
    keyBuffers_[kRangeEnd] = start;
}

void TDbDataSet::ApplyRange() {
    CheckBrowseMode();
    TKeyBuffer& start = keyBuffers_[kRangeStart];
    TKeyBuffer& end = keyBuffers_[kRangeEnd];
    // A range equal to the one already applied is not applied again.
    if (start == keyBuffers_[kCurRangeStart] && end == keyBuffers_[kCurRangeEnd]) return;
    {
        SessionScope session(*this);
        TDataFileCursor cursor(Cursor());
        // Each key buffer has MaxKeySize+4 bytes.
        std::vector<std::uint8_t> startKey(idx::MaxKeySize + 4, 0), endKey(idx::MaxKeySize + 4, 0);
        if (start.modified) cursor.BuildKeyFromRecord(start.record.data(), startKey.data());
        if (end.modified) cursor.BuildKeyFromRecord(end.record.data(), endKey.data());
        // An unmodified bound is passed as nullptr, which leaves that end of the range open.
        cursor.SetRange(true, start.modified ? startKey.data() : nullptr, start.fieldCount,
                        end.modified ? endKey.data() : nullptr, end.fieldCount);
    }
    keyBuffers_[kCurRangeStart] = start;
    keyBuffers_[kCurRangeEnd] = end;
    DestroyLookupCursor();
    // In an active dataset, First moves to the range's first record and refills the buffers.
    if (State() != dsInactive) {
        First();
        return;
    }
    // While opening, the buffers are filled after the cursor is ready.
    SessionScope session(*this);
    TDataFileCursor(Cursor()).First();
}

void TDbDataSet::CancelRange() {
    CheckBrowseMode();
    // With no range current, nothing is cancelled and the buffers keep their contents.
    if (!keyBuffers_[kCurRangeStart].modified && !keyBuffers_[kCurRangeEnd].modified) return;
    {
        SessionScope session(*this);
        TDataFileCursor(Cursor()).CancelRange();
    }
    for (TKeyBuffer* key : {&keyBuffers_[kRangeStart], &keyBuffers_[kRangeEnd], &keyBuffers_[kCurRangeStart],
                            &keyBuffers_[kCurRangeEnd]})
        ResetKeyBuffer(*key);
    DestroyLookupCursor();
    // The buffers are refilled, since the cursor now sees the whole index again.
    Resync(0);
}

}  // namespace orrisel::engine
