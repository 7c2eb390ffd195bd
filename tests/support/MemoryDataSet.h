#pragma once
// A small concrete dataset over a vector of records, for driving the
// dataset framework through every path. Record buffer: the record image
// (per data field a has-value byte and the value), the calculated-field
// area, the info block (ordinal, bookmark flag) and the bookmark (the
// record's id, 4 bytes).
#include "platform/data/DataSet.h"

#include <map>
#include <string>
#include <vector>

namespace orrisel::data::testing {

class TMemoryDataSet : public TDataSet {
public:
    struct Column {
        std::string name;
        TFieldType type;
        int size;
        bool required;
    };
    struct Row {
        std::int32_t id = 0;
        std::vector<std::uint8_t> image;
        std::map<int, std::string> blobs;  // by field number
    };

    explicit TMemoryDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
    ~TMemoryDataSet() override;

    void AddColumn(const std::string& name, TFieldType type, int size = 0, bool required = false);
    const std::vector<Row>& Rows() const { return rows_; }

    bool ReadOnlyData = false;
    TDataSource* MasterSource = nullptr;

    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    int RecordCount() override;
    int RecNo() override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    TDataSource* GetDataSource() const override { return MasterSource; }

    int RecordSize() const { return recordSize_; }
    // Reverses the stored order while open, as switching to a descending
    // index would, and starts over at the first record.
    void Reverse();
    std::string& PendingBlob(int fieldNo) { return pendingBlobs_[fieldNo]; }

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalInitFieldDefs() override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalInsert() override { pendingBlobs_.clear(); }
    void InternalEdit() override { pendingBlobs_.clear(); }
    void InternalCancel() override { pendingBlobs_.clear(); }
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    TBookmark GetBookmarkData(TRecordBuffer buffer) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
    bool GetCanModify() override { return !ReadOnlyData; }
    void ClearCalcFields(TRecordBuffer buffer) override;
    void InitRecord(TRecordBuffer buffer) override;

private:
    int ColumnSize(const Column& c) const;
    int IndexOfId(std::int32_t id) const;
    int IndexOfBookmark(const TBookmark& bookmark) const;
    bool Accept(int index);
    void Fill(TRecordBuffer buffer, int index);
    std::uint8_t* Info(TRecordBuffer buffer) const { return buffer + recordSize_ + CalcFieldsSize(); }

    std::vector<Column> columns_;
    std::vector<int> offsets_;
    std::vector<Row> rows_;
    std::map<int, std::string> pendingBlobs_;
    int recordSize_ = 0;
    int cursor_ = -1;
    std::int32_t nextId_ = 1;
    bool open_ = false;
};

}  // namespace orrisel::data::testing
