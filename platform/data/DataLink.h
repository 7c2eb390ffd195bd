#pragma once
// What a data-aware control holds: a link to a data source that is told of
// every change of the dataset (activation, record and data-set changes,
// scrolling, editing) and that keeps a window of buffered records (grids
// show BufferCount records at once).
#include "platform/data/DataSetTypes.h"

#include <cstdint>

namespace orrisel::data {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);

    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    // The active record's row within this link's window.
    int ActiveRecord() const;
    void SetActiveRecord(int row);
    // Records in this link's window (at most BufferCount).
    int RecordCount() const;
    bool Bof() const;
    bool Eof() const;

    // Asks the data source to edit; true when the link is then editing.
    bool Edit();
    // Makes the control write its value (UpdateData) before a post.
    void UpdateRecord();

    void DataEvent(TDataEvent event, std::intptr_t info);
    // Keeps the window around the dataset's active record.
    void UpdateRange();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    void UpdateActiveAndEditing();
    void SetActive(bool on);
    void SetEditing(bool on);
    int ShiftWindow(int scrolled);

    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

}  // namespace orrisel::data
