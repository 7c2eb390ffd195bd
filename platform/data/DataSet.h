#pragma once
// The dataset: a state machine over a cursor that a concrete dataset
// supplies through the Internal* operations, with a ring of record buffers
// that data links (grids) look at, fields bound to those buffers, events
// before and after every change, bookmarks, calculated and lookup fields.
// A concrete dataset calls Close() in its own destructor: the base cannot
// reach the overrides that free its buffers and cursor any more.
#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/data/Stream.h"
#include "platform/data/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orrisel::data {

class TDataSource;

class TDataSet : public TComponent {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // Lifecycle.
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool on);
    TDataSetState State() const { return state_; }

    // Navigation.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return Active() && recordCount_ == 0 && bof_ && eof_; }
    virtual int RecordCount() { return -1; }
    // Whether RecNo and RecordCount give true positions (a scroll bar can follow them).
    virtual bool IsSequenced() { return true; }
    virtual int RecNo() { return -1; }
    virtual void SetRecNo(int recNo);

    // Changing records.
    void Append();
    void Insert();
    void Edit();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    void Refresh();
    void Resync(TResyncModes mode);
    void ClearFields();
    bool Modified() const { return modified_; }
    bool CanModify() { return GetCanModify(); }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }

    // Bookmarks: empty when no posted record is current.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // Order of two bookmarks in the dataset: <0, 0, >0; an empty one sorts last.
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // The next record (in the given direction, from the ends on restart)
    // that the filter accepts, whether or not Filtered is on. The base asks
    // OnFilterRecord; datasets that compile Filter text do more.
    virtual bool FindRecord(bool restart, bool goForward);
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }

    // Key fields separated by ";", one value each. The base scans the
    // records; datasets with indexes do better.
    virtual bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues,
                        TLocateOptions options);
    // The result field's value (several ";"-separated fields give bytes of
    // nothing: use one), Null when no record matches; the dataset stays put.
    virtual Variant Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                           const std::string& resultField);

    // Fields.
    TFields& Fields() { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(const std::string& name) const { return fields_.FindField(name); }
    TField& FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    // The fields named in a ";"-separated list, in that order.
    std::vector<TField*> GetFieldList(const std::string& names) const;
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    bool DefaultFields() const { return defaultFields_; }
    int CalcFieldsSize() const { return calcFieldsSize_; }
    bool AutoCalcFields = true;

    // Filtering: the concrete dataset decides how Filter text applies;
    // OnFilterRecord is asked through FilterRecord.
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);

    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // Field access through the buffer the state calls for.
    virtual bool GetFieldData(TField* field, void* buffer) = 0;
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    // Every value a field shows comes this way: the usual read (no value
    // being validated, the record form wanted or not converted) goes
    // straight to the concrete dataset, inline so that a field's read costs
    // the concrete dataset's call alone.
    bool GetFieldData(TField* field, void* buffer, bool nativeFormat) {
        if (field != validatingField_ && (buffer == nullptr || nativeFormat || !NeedsConvert(field->DataType())))
            return GetFieldData(field, buffer);
        return GetRarerFieldData(field, buffer, nativeFormat);
    }
    void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    // Converts a value between the fields' form (dates as TDateTime) and the
    // record form (toNative: to the record).
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
    virtual bool GetIsIndexField(TField*) { return false; }

    // For data links: the buffer ring.
    int BufferCount() const { return bufferCount_; }
    int BufferedRecords() const { return recordCount_; }
    int ActiveRecord() const { return activeRecord_; }
    // Makes another buffered record active (grids painting rows); restore it.
    void SetActiveRecord(int index);
    void RegisterDataSource(TDataSource* source);
    void UnregisterDataSource(TDataSource* source);
    void UpdateBufferCount();
    void DataEvent(TDataEvent event, std::intptr_t info);
    // True when following `source` and its datasets' master sources leads
    // back to this dataset.
    bool IsLinkedTo(const TDataSource* source) const;
    // The source this dataset takes its master values from; none in the base.
    virtual TDataSource* GetDataSource() const { return nullptr; }
    void CheckActive() const;
    void CheckInactive() const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;

protected:
    // What a concrete dataset supplies.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual TBookmark GetBookmarkData(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
    // The base checks required fields; a concrete dataset stores after it.
    virtual void InternalPost();
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() { return true; }
    virtual void ClearCalcFields(TRecordBuffer) {}
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void DoOnNewRecord();
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual void FilterChanged() {}  // Filter, Filtered or FilterOptions changed while open
    virtual void CreateFields();
    virtual void OpenCursor();
    virtual void CloseCursor();
    // The record the state reads and writes: browse/edit/insert the active
    // buffer, calc fields the calc buffer, filter the filter record.
    virtual TRecordBuffer GetActiveRecordBuffer();

    TRecordBuffer ActiveBuffer() const {
        return buffers_.empty() ? nullptr : buffers_[static_cast<std::size_t>(activeRecord_)];
    }
    // The record the browse state shows: the active buffer, none while empty.
    TRecordBuffer BrowseBuffer() const { return IsEmpty() ? nullptr : ActiveBuffer(); }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    // The record read in the calc-fields state (a lookup's scratch record).
    void SetCalcBuffer(TRecordBuffer buffer) { calcBuffer_ = buffer; }
    // Frees and allocates every record buffer anew, empty (the buffer size
    // changed, e.g. another index with a longer bookmark); then First or
    // Resync fills them.
    void ReallocateBuffers();
    TRecordBuffer FilterBuffer() const { return filterBuffer_; }
    void SetState(TDataSetState state);
    // Switches the state without telling anyone (calc, filter, key editing).
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    // Runs `action` in a temporary state and restores the old one, also
    // when the action raises.
    template <class F>
    decltype(auto) InTempState(TDataSetState state, F&& action) {
        struct Restore {
            TDataSet* self;
            TDataSetState old;
            ~Restore() { self->RestoreState(old); }
        } restore{this, SetTempState(state)};
        return action();
    }
    void SetModified(bool on) { modified_ = on; }
    void SetFound(bool on) { found_ = on; }
    void GetCalcFields(TRecordBuffer buffer);
    // Runs OnFilterRecord on `buffer` in the filter state; true when no handler.
    bool FilterRecord(TRecordBuffer buffer);
    void CursorPosChanged() { currentRecord_ = -1; }
    void UpdateCursorPos();
    void ClearBuffers();
    void BindFields(bool binding);
    void DestroyFields();
    // Calculated-field area helpers: a has-value byte then the data.
    bool ReadCalcField(const std::uint8_t* area, TField* field, void* dest) const;
    void WriteCalcField(std::uint8_t* area, TField* field, const void* source) const;
    // The checks every SetFieldData makes before it stores (state, read-only,
    // OnValidate) and the notice after it did.
    void BeginFieldWrite(TField* field, const void* buffer);
    void EndFieldWrite(TField* field);

private:
    friend class TField;
    friend class TFields;

    void BeginValidate(TField* field, const void* buffer);
    void EndValidate();
    // Types whose record form differs from the form fields read and write.
    static bool NeedsConvert(TFieldType type) {
        return type == ftDate || type == ftTime || type == ftDateTime || type == ftBCD;
    }
    // GetFieldData's rarer reads: the value a field's OnValidate is shown,
    // and a value converted from the record form.
    bool GetRarerFieldData(TField* field, void* buffer, bool nativeFormat);
    bool GetValidatingData(TField* field, void* buffer, bool nativeFormat);
    bool GetConvertedData(TField* field, void* buffer);
    bool GetLargeConvertedData(TField* field, void* buffer, std::size_t size);
    void SetBufferCount(int count);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void ActivateBuffers();
    void SetCurrentRecord(int index);
    void MoveBuffer(int from, int to);
    TRecordBuffer TempBuffer() const { return buffers_[static_cast<std::size_t>(recordCount_)]; }
    void MoveToEnd(bool first);
    void BeginInsertAppend();
    void EndInsertAppend();
    void FinishEdit(bool post);
    void CheckCanModify();
    void FreeBuffers();
    void ComputeCalcLayout();
    void CheckFieldsAgainstDefs();
    void NotifyLinksOfBuffers();
    bool RecordMatches(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                       TLocateOptions options) const;
    void CalcLookupValue(TField* field);
    bool ScanFor(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                 TLocateOptions options);
    static void Fire(const TDataSetNotifyEvent& event, TDataSet& self) {
        if (event) event(self);
    }

    TFields fields_;
    TFieldDefs fieldDefs_;
    std::vector<TDataSource*> dataSources_;
    // The buffer ring. Rules that hold between public calls:
    //  - buffers_ has bufferCount_ + 1 entries once buffers exist; the one at
    //    index recordCount_ is scratch (TempBuffer) where the next fetched
    //    record lands before MoveBuffer rotates it into place.
    //  - 0 <= recordCount_ <= bufferCount_: buffers 0..recordCount_-1 hold
    //    consecutive records in cursor order, the first nearest the start.
    //  - activeRecord_ < recordCount_ (0 when empty) is the record fields
    //    and the current row of data links show.
    //  - currentRecord_ is the buffer the concrete cursor stands on, or -1
    //    when unknown; SetCurrentRecord moves the cursor before it is used.
    //  - A record fetched past the last (first) buffer of a full ring enters
    //    at that end; the buffer at the other end becomes scratch.
    std::vector<TRecordBuffer> buffers_;
    TRecordBuffer calcBuffer_ = nullptr;
    TRecordBuffer filterBuffer_ = nullptr;
    TField* validatingField_ = nullptr;
    const void* validateBuffer_ = nullptr;
    TDataSetState state_ = dsInactive;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    int disableCount_ = 0;
    int calcFieldsSize_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool defaultFields_ = false;
    bool filtered_ = false;
    bool opening_ = false;
    bool found_ = false;
    std::string filterText_;
    TFilterOptions filterOptions_ = 0;
};

}  // namespace orrisel::data
