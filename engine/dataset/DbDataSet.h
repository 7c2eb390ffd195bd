#pragma once
// The platform's dataset over an engine cursor (one open data file): the
// record buffers, bookmarks, field values, filters and key searches kept in
// step with the cursor. Derived datasets supply the cursor.
//
// Record buffer: the record image as the engine holds it, the calculated-
// field area, the info block (ordinal, bookmark flag) and the bookmark.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "engine/dataset/DbBlobStream.h"
#include "engine/dataset/DbCursorHandle.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/expr/FilterExpr.h"
#include "engine/format/IndexFormat.h"
#include "platform/data/DataSet.h"

namespace orrisel::engine {

class TDataFile;
class TFilter;

class TDbDataSet : public data::TDataSet, public TDbBlobHost {
public:
    explicit TDbDataSet(data::TComponent* owner = nullptr);
    ~TDbDataSet() override;

    // The open cursor; nullptr while closed.
    TDataFile* Handle() const { return handle_.get(); }

    bool GetFieldData(data::TField* field, void* buffer) override;
    void SetFieldData(data::TField* field, const void* buffer) override;
    using data::TDataSet::GetFieldData;
    using data::TDataSet::SetFieldData;
    void DataConvert(data::TField* field, const void* source, void* dest, bool toNative) override;
    bool GetIsIndexField(data::TField* field) override;

    int RecordCount() override;
    bool IsSequenced() override { return !Filtered(); }
    int RecNo() override;
    void SetRecNo(int recNo) override;
    void Post() override;
    void Cancel() override;

    bool BookmarkValid(const data::TBookmark& bookmark) override;
    int CompareBookmarks(const data::TBookmark& a, const data::TBookmark& b) override;
    bool FindRecord(bool restart, bool goForward) override;
    // Through the cursor's own index when its first key fields are the
    // located ones; otherwise the platform's scan.
    bool Locate(const std::string& keyFields, const std::vector<data::Variant>& keyValues,
                data::TLocateOptions options) override;
    data::Variant Lookup(const std::string& keyFields, const std::vector<data::Variant>& keyValues,
                         const std::string& resultField) override;
    // The current record into `buffer` (record-size bytes); false when
    // the dataset is empty or no posted record is active.
    bool GetCurrentRecord(std::uint8_t* buffer);

    std::unique_ptr<data::TStream> CreateBlobStream(data::TField* field, data::TBlobStreamMode mode) override;
    void CloseBlob(data::TField* field);

    // Switches to the index of that name (empty: the primary index).
    void SwitchToIndex(const std::string& name);

    // Key editing for ranges: values for the first key fields of the
    // current index become the range start and end; ApplyRange sets it.
    void SetLinkRanges(const std::vector<data::Variant>& values);
    void ApplyRange();
    void CancelRange();
    // The key field at `index` of the current index.
    data::TField& KeyField(int index);

    // BLOB host.
    TDataFileFields& BlobTableFields() override;
    std::uint8_t* BlobRecordBuffer() override { return GetActiveRecordBuffer(); }
    data::TDataSetState BlobDataSetState() const override { return State(); }
    bool BlobModified(std::uint16_t fieldNo) const override { return blobsModified_.count(fieldNo) != 0; }
    void SetBlobModified(std::uint16_t fieldNo) override { blobsModified_.insert(fieldNo); }
    void BlobFieldChanged(data::TField& field) override;

    // Copies the zero-terminated text unchanged; its length.
    static int Translate(const char* source, char* dest, bool toEngine);

protected:
    // Makes the dataset's session current for the engine calls of a scope.
    class SessionScope;
    // The cursor a derived dataset opens; nullptr in the base.
    virtual std::unique_ptr<TDataFile> CreateHandle();
    // Drops the dataset's filters, then closes an owned cursor or lets go
    // of a borrowed one.
    virtual void DestroyHandle();
    // Where the cursor comes from: by default the file CreateHandle opens,
    // owned; a dataset over a statement's table borrows it instead.
    virtual TDbCursorHandle OpenHandle() { return TDbCursorHandle(CreateHandle()); }
    virtual void PrepareCursor() {}
    // A second cursor on the table whose current index starts with the
    // key fields, for Locate and Lookup; nullptr in the base.
    virtual TDataFile* GetLookupCursor(const std::string& keyFields, bool caseInsensitive);
    virtual void DestroyLookupCursor() {}
    // The field definitions of `cursor`'s fields.
    void InitFieldDefsFrom(TDataFile& cursor);
    // The session made current around engine calls; none in the base.
    virtual TDbSession* DbSession() const { return nullptr; }

    void OpenCursor() override;
    void CloseCursor() override;
    data::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(data::TRecordBuffer buffer) override;
    data::TGetResult GetRecord(data::TRecordBuffer buffer, data::TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return static_cast<bool>(handle_); }
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(data::TRecordBuffer buffer) override;
    void InternalInitFieldDefs() override;
    void InternalDelete() override;
    void InternalGotoBookmark(const data::TBookmark& bookmark) override;
    void InternalSetToRecord(data::TRecordBuffer buffer) override;
    data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer buffer) override;
    void SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag flag) override;
    data::TBookmark GetBookmarkData(data::TRecordBuffer buffer) override;
    void SetBookmarkData(data::TRecordBuffer buffer, const data::TBookmark& bookmark) override;
    void InternalPost() override;
    void InternalEdit() override;
    void InternalInsert() override { blobsModified_.clear(); }
    void InternalCancel() override;
    void InternalRefresh() override;
    bool GetCanModify() override { return canModify_; }
    void ClearCalcFields(data::TRecordBuffer buffer) override;
    void InitRecord(data::TRecordBuffer buffer) override;
    void FilterChanged() override;
    // Final: every field read asks it, and this unit's calls need no look-up.
    data::TRecordBuffer GetActiveRecordBuffer() final;

private:
    // A key buffer: the modified flag, the field count and a record image.
    struct TKeyBuffer {
        bool modified = false;
        std::int32_t fieldCount = 0;
        std::vector<std::uint8_t> record;
        bool operator==(const TKeyBuffer&) const = default;
    };
    enum KeyIndex { kSearch, kRangeStart, kRangeEnd, kCurRangeStart, kCurRangeEnd, kSaved, kKeyBuffers };
    class FilterFields;

    TDataFile& Cursor() const;
    // The old-value state's record: the posted one, read again.
    data::TRecordBuffer OldValueRecord();
    void GetIndexInfo();
    void ComputeLayout();
    void ResetKeyBuffer(TKeyBuffer& key);
    std::uint8_t* Info(data::TRecordBuffer buffer) const { return buffer + infoOffset_; }
    void CreateFilters();
    void CreateFilters(const std::vector<std::uint8_t>& data);
    void DropFilters();
    void ActivateFilters(bool on);
    std::vector<std::uint8_t> CompileFilter() const;
    bool FilterCallback(const std::uint8_t* record);
    std::uint16_t EngineFieldNo(const data::TField& field) const;
    // Data field `fieldNo` of `record` into `buffer` (the field's data size;
    // may be nullptr); false when null.
    static bool ReadDataField(const TDataFileFields& fields, std::uint16_t fieldNo, const std::uint8_t* record,
                              const data::TField* field, void* buffer);
    bool IsKeyFieldNo(int fieldNo) const;
    bool IndexLeadsWith(const std::vector<data::TField*>& fields, data::TLocateOptions options) const;
    // The cursor whose current index serves a search on those fields: this
    // dataset's own, the lookup cursor, or none.
    TDataFile* KeyCursor(const std::string& keyFields, const std::vector<data::TField*>& fields,
                         data::TLocateOptions options);
    // `cursor` on the record with those key values; the record into `out`
    // (a whole record buffer).
    bool FindByKey(TDataFile& cursor, const std::vector<data::TField*>& fields,
                   const std::vector<data::Variant>& values, std::vector<std::uint8_t>& out);

    TDbCursorHandle handle_;
    TFilter* exprFilter_ = nullptr;
    TFilter* funcFilter_ = nullptr;
    std::array<std::uint16_t, idx::MaxKeyFields> keyFields_{};
    bool caseInsensitive_ = false;
    bool canModify_ = false;
    std::uint16_t keySize_ = 0;
    std::vector<std::uint8_t> oldValueBuffer_;
    std::array<TKeyBuffer, kKeyBuffers> keyBuffers_;
    TKeyBuffer* editingKey_ = nullptr;
    std::int32_t keyFieldCount_ = 0;
    // Sizes kept wide: a record of 65535 bytes plus its calculated fields
    // and bookmark does not fit 16 bits.
    std::size_t recordSize_ = 0;
    std::size_t bookmarkSize_ = 0;
    std::size_t infoOffset_ = 0;
    std::size_t bookmarkOffset_ = 0;
    std::size_t totalSize_ = 0;
    std::set<std::uint16_t> blobsModified_;
    // The scratch record a key search writes its values to (filter state).
    std::uint8_t* keyRecord_ = nullptr;
};

class TDbDataSet::SessionScope {
public:
    explicit SessionScope(const TDbDataSet& dataSet) : session_(dataSet.DbSession()) {
        if (session_ != nullptr) session_->Lock();
    }
    ~SessionScope() {
        if (session_ != nullptr) session_->Unlock();
    }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    TDbSessionLink* const session_;
};

}  // namespace orrisel::engine
