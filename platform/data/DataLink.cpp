/*
 * Connects a control to a data source. It mirrors the source's state as active and editing flags
 * and keeps a window of at most BufferCount rows, starting at firstRecord_ in the dataset's buffer
 * ring. DataEvent is the entry point the source calls. State updates are handled even when
 * inactive; other events only when active. Scrolling moves the window before the control hears of
 * it. Rows given to and taken from the control are relative to the window.
 */
#include "platform/data/DataLink.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

#include <algorithm>

namespace orrisel::data {

TDataLink::~TDataLink() {
    if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->AddDataLink(this);
    // The flags are recomputed at once, so a new source's state shows immediately.
    UpdateActiveAndEditing();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TDataLink::UpdateActiveAndEditing() {
    const TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
    SetActive(state != dsInactive);
    // Editing needs an active link that is not read-only and a state IsEditMode accepts.
    SetEditing(active_ && !readOnly_ && IsEditMode(state));
}

void TDataLink::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    // The window starts again at the top whenever activation changes.
    firstRecord_ = 0;
    UpdateRange();
    ActiveChanged();
}

void TDataLink::SetEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    EditingChanged();
}

void TDataLink::SetReadOnly(bool on) {
    readOnly_ = on;
    UpdateActiveAndEditing();
}

void TDataLink::SetBufferCount(int count) {
    // At least one row. The dataset is asked to resize its ring only while the link is active.
    count = std::max(count, 1);
    if (count == bufferCount_) return;
    bufferCount_ = count;
    if (active_) DataSet()->UpdateBufferCount();
    UpdateRange();
}

int TDataLink::ActiveRecord() const { return active_ ? DataSet()->ActiveRecord() - firstRecord_ : 0; }

void TDataLink::SetActiveRecord(int row) {
    if (active_) DataSet()->SetActiveRecord(row + firstRecord_);
}

int TDataLink::RecordCount() const {
    if (!active_) return 0;
    // Clamped to zero and to the window size. For example, 5 buffered records, firstRecord_ 3 and
    // BufferCount 4 give 2.
    return std::max(0, std::min(DataSet()->BufferedRecords() - firstRecord_, bufferCount_));
}

bool TDataLink::Bof() const { return active_ && DataSet()->Bof(); }
bool TDataLink::Eof() const { return active_ && DataSet()->Eof(); }

bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    // While set, field and record change events do not reach RecordChanged as the control writes
    // its own value. It is reset on error too, before the error goes on.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateRange() {
    const TDataSet* ds = DataSet();
    if (!active_ || ds == nullptr) {
        firstRecord_ = 0;
        return;
    }
    const int active = ds->ActiveRecord();
    // Show a full window when there are records enough, and always the active one.
    firstRecord_ = std::min(firstRecord_, std::max(0, ds->BufferedRecords() - bufferCount_));
    if (active < firstRecord_) firstRecord_ = active;
    if (active >= firstRecord_ + bufferCount_) firstRecord_ = active - bufferCount_ + 1;
    firstRecord_ = std::max(firstRecord_, 0);
}

int TDataLink::ShiftWindow(int scrolled) {
    const int oldFirst = firstRecord_ + scrolled;  // where the old first record went
    firstRecord_ = oldFirst;
    UpdateRange();
    // Returns how far UpdateRange moved the window from where scrolling put it. For example,
    // scrolled -1 with firstRecord_ 0 gives -1, which is clamped to 0, so the result is 1.
    return firstRecord_ - oldFirst;
}

void TDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    switch (event) {
        // State updates are handled before the active check, since they are what makes the link
        // active.
        case deUpdateState: UpdateActiveAndEditing(); return;
        default: break;
    }
    if (!active_) return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            // info carries the changed field, or 0 for a whole-record change.
            if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
            break;
        // The window is re-clamped to the new buffer contents before the control redraws.
        case deDataSetChange: ShiftWindow(0); DataSetChanged(); break;
        case deLayoutChange: ShiftWindow(0); LayoutChanged(); break;
        // The control is told the distance the window still has to move after ShiftWindow has
        // followed the buffers.
        case deDataSetScroll: DataSetScrolled(ShiftWindow(static_cast<int>(info))); break;
        case deUpdateRecord: UpdateRecord(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        case deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
        default: break;
    }
}

}  // namespace orrisel::data
