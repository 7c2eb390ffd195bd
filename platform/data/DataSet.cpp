/*
 * Implements the generic dataset: opening and closing, a ring of record buffers mirroring a window
 * of the cursor, navigation, edit states, calculated fields and filters, bookmarks, and Locate and
 * Lookup. Hooks of the concrete dataset, such as InternalOpen, GetRecord and InternalSetToRecord,
 * move the real cursor. This code decides which buffer holds which record and keeps currentRecord_
 * in step with the cursor. Each visible change ends in DataEvent, which reaches every registered
 * data source unless controls are disabled; then one catch-up event is kept for EnableControls.
 * Temporary states choose which buffer field reads use.
 */
#include "platform/data/DataSet.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldFactory.h"
#include "platform/data/IndexDefs.h"
#include "platform/os/Calendar.h"
#include "platform/os/Collation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace orrisel::data {

namespace {

constexpr std::int32_t DateDelta = 693594;  // days from 0001-01-01 to 1899-12-30, plus one
constexpr double MsPerDay = 86400000.0;

}  // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fieldDefs_([this] { InternalInitFieldDefs(); }) {}

TDataSet::~TDataSet() {
    BeginDestroy();
    // A concrete dataset closes itself in its own destructor; what is left
    // here is to let go of sources and fields that outlive us.
    while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
    // A copy is iterated because Remove changes fields_. Every field's dataset pointer is cleared
    // before any field is removed.
    const std::vector<TField*> fields(fields_.begin(), fields_.end());
    for (TField* f : fields) f->dataSet_ = nullptr;
    for (TField* f : fields) fields_.Remove(f);
}

// ---- lifecycle ------------------------------------------------------------

void TDataSet::SetActive(bool on) {
    // opening_ turns a nested SetActive during OpenCursor into a no-op.
    if (on == Active() || opening_) return;
    if (on) {
        Fire(BeforeOpen, *this);
        opening_ = true;
        try {
            OpenCursor();
        } catch (...) {
            opening_ = false;
            try {
                // Buffers partly built by the failed open are freed before the error goes on.
                CloseCursor();
            } catch (...) {
                // The open error is the one to report.
            }
            throw;
        }
        opening_ = false;
        // The state becomes browse only once the cursor is fully open, so links see deUpdateState
        // with the buffers ready.
        SetState(dsBrowse);
        Fire(AfterOpen, *this);
    } else {
        Fire(BeforeClose, *this);
        // Links hear that the dataset is inactive before its buffers are freed.
        SetState(dsInactive);
        CloseCursor();
        Fire(AfterClose, *this);
    }
}

void TDataSet::OpenCursor() {
    defaultFields_ = FieldCount() == 0;
    InternalOpen();
    ClearBuffers();
    UpdateBufferCount();
    // Set again because UpdateBufferCount fills the ring with GetNextRecords, and ActivateBuffers
    // clears bof_.
    bof_ = true;
}

void TDataSet::CloseCursor() {
    FreeBuffers();
    ClearBuffers();
    if (IsCursorOpen()) InternalClose();
}

void TDataSet::CheckActive() const {
    // opening_ lets code run during OpenCursor while the state is still inactive.
    if (state_ == dsInactive && !opening_)
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    // Every real state change resets modified_, so each edit starts unmodified.
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

// A temporary state sends no deUpdateState. It raises disableCount_, so no event reaches the
// sources until the matching RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
    const TDataSetState old = state_;
    state_ = state;
    ++disableCount_;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
    --disableCount_;
}

// ---- fields -----------------------------------------------------------------

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_[i].CreateField(this, this);
}

void TDataSet::DestroyFields() {
    const std::vector<TField*> fields(fields_.begin(), fields_.end());
    // Fields owned by another component are left alone.
    for (TField* f : fields)
        if (f->Owner() == this) delete f;
}

void TDataSet::BindFields(bool binding) {
    if (!binding) {
        calcFieldsSize_ = 0;
        return;
    }
    CheckFieldsAgainstDefs();
    ComputeCalcLayout();
}

void TDataSet::CheckFieldsAgainstDefs() {
    for (TField* f : fields_) {
        if (f->FieldKind() != fkData) continue;
        const TFieldDef& def = fieldDefs_.Find(f->FieldName());
        // Only data fields are checked. A mismatch throws, naming the field's type first and the
        // definition's type second.
        if (def.DataType != f->DataType())
            throw EDatabaseError("Type mismatch for field '" + f->DisplayName() + "', expecting: " +
                                 FieldTypeName(f->DataType()) + " actual: " + FieldTypeName(def.DataType));
        f->SetFieldNo(def.FieldNo);
    }
}

void TDataSet::ComputeCalcLayout() {
    int offset = 0;
    for (TField* f : fields_) {
        if (!f->Calculated()) continue;
        f->SetOffset(offset);
        // Each calculated field takes one flag byte, then DataSize bytes. For example, a 2-byte
        // and an 8-byte calculated field get offsets 0 and 3, and calcFieldsSize_ becomes 12.
        offset += 1 + f->DataSize();
    }
    calcFieldsSize_ = offset;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
    std::vector<TField*> out;
    for (const std::string& name : SplitFieldNames(names)) out.push_back(&FieldByName(name));
    return out;
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() {
    // The state picks the buffer that field access uses. A temporary state can therefore point
    // reads at the calc or filter buffer without moving the ring. States not listed have no
    // buffer.
    switch (state_) {
        case dsBrowse: return BrowseBuffer();
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        case dsCalcFields:
        case dsInternalCalc: return calcBuffer_;
        case dsFilter: return filterBuffer_;
        default: return nullptr;
    }
}

bool TDataSet::GetRarerFieldData(TField* field, void* buffer, bool nativeFormat) {
    // While a field is being validated, its own reads see the pending value instead of the record.
    if (field == validatingField_) return GetValidatingData(field, buffer, nativeFormat);
    return GetConvertedData(field, buffer);
}

bool TDataSet::GetValidatingData(TField* field, void* buffer, bool nativeFormat) {
    if (validateBuffer_ == nullptr) return false;
    // A null destination only asks whether a value exists.
    if (buffer == nullptr) return true;
    if (!nativeFormat && NeedsConvert(field->DataType()))
        DataConvert(field, validateBuffer_, buffer, false);
    else
        std::memcpy(buffer, validateBuffer_, static_cast<std::size_t>(field->DataSize()));
    return true;
}

bool TDataSet::GetConvertedData(TField* field, void* buffer) {
    // The converted types' record forms are a few bytes: no heap per read,
    // and the rare larger form out of the way of the usual one.
    const auto size = static_cast<std::size_t>(field->DataSize());
    std::array<std::uint8_t, 64> local{};
    // For example, a 4-byte date field converts through the 64-byte stack array. Only record forms
    // larger than 64 bytes take the heap path.
    if (size > local.size()) return GetLargeConvertedData(field, buffer, size);
    if (!GetFieldData(field, local.data())) return false;
    DataConvert(field, local.data(), buffer, false);
    return true;
}

bool TDataSet::GetLargeConvertedData(TField* field, void* buffer, std::size_t size) {
    std::vector<std::uint8_t> temp(size);
    if (!GetFieldData(field, temp.data())) return false;
    DataConvert(field, temp.data(), buffer, false);
    return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
    // Native data, a clear (null buffer) and types with no conversion are stored as given.
    if (nativeFormat || buffer == nullptr || !NeedsConvert(field->DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(field->DataSize()));
    DataConvert(field, buffer, temp.data(), true);
    SetFieldData(field, temp.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    switch (field->DataType()) {
        case ftDate:
        case ftTime: {
            if (toNative) {
                TDateTime v;
                std::memcpy(&v, source, sizeof v);
                // Dates are stored as a day count shifted by DateDelta, and times as milliseconds
                // since midnight. Reading reverses this: a date gives a whole-day TDateTime, and a
                // time gives a fraction of a day, so 43200000 ms reads as 0.5.
                const std::int32_t n = field->DataType() == ftDate ? os::DateToDays(v) + DateDelta
                                                                  : os::TimeToMilliseconds(v);
                std::memcpy(dest, &n, sizeof n);
            } else {
                std::int32_t n;
                std::memcpy(&n, source, sizeof n);
                const TDateTime v = field->DataType() == ftDate ? static_cast<TDateTime>(n - DateDelta)
                                                               : static_cast<TDateTime>(n) / MsPerDay;
                std::memcpy(dest, &v, sizeof v);
            }
            break;
        }
        case ftDateTime: {
            double v;
            std::memcpy(&v, source, sizeof v);
            double out;
            if (toNative) {
                // A date-time is stored as one millisecond count, the shifted day count times
                // MsPerDay plus the time of day. Reading splits it back with trunc.
                out = (static_cast<double>(os::DateToDays(v)) + DateDelta) * MsPerDay + os::TimeToMilliseconds(v);
            } else {
                const double days = std::trunc(v / MsPerDay);
                out = os::DateTimeFromParts(static_cast<std::int32_t>(days) - DateDelta,
                                            static_cast<std::int32_t>(v - days * MsPerDay));
            }
            std::memcpy(dest, &out, sizeof out);
            break;
        }
        // Every other type is copied unchanged.
        default: std::memcpy(dest, source, static_cast<std::size_t>(field->DataSize()));
    }
}

void TDataSet::BeginValidate(TField* field, const void* buffer) {
    validatingField_ = field;
    validateBuffer_ = buffer;
}

void TDataSet::EndValidate() {
    validatingField_ = nullptr;
    validateBuffer_ = nullptr;
}

void TDataSet::BeginFieldWrite(TField* field, const void* buffer) {
    switch (state_) {
        // Only edit-like and temporary states may write. The calc and filter states are allowed so
        // handlers can set calculated fields.
        case dsEdit: case dsInsert: case dsSetKey: case dsCalcFields: case dsFilter: case dsNewValue:
        case dsInternalCalc: break;
        default: throw EDatabaseError("Dataset not in edit or insert mode");
    }
    // Non-data fields skip the read-only check and validation.
    if (field->FieldKind() != fkData) return;
    // In the calc-fields state only non-data fields may be written.
    if (state_ == dsCalcFields) throw EDatabaseError("Dataset not in edit or insert mode");
    // Read-only fields can still take key and filter values.
    if (field->ReadOnly() && state_ != dsSetKey && state_ != dsFilter)
        throw EDatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
    field->Validate(buffer);
}

void TDataSet::EndFieldWrite(TField* field) {
    // Writes in calc, filter and new-value states are not reported. So they neither mark the
    // record modified nor reach the links.
    if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

bool TDataSet::ReadCalcField(const std::uint8_t* area, TField* field, void* dest) const {
    const std::uint8_t* p = area + field->Offset();
    // A zero flag byte means null. dest may be null to only test for a value.
    if (p[0] == 0) return false;
    if (dest != nullptr) std::memcpy(dest, p + 1, static_cast<std::size_t>(field->DataSize()));
    return true;
}

void TDataSet::WriteCalcField(std::uint8_t* area, TField* field, const void* source) const {
    std::uint8_t* p = area + field->Offset();
    // A null source clears the flag and zeroes the value bytes.
    p[0] = source != nullptr ? 1 : 0;
    const auto size = static_cast<std::size_t>(field->DataSize());
    if (source != nullptr)
        std::memcpy(p + 1, source, size);
    else
        std::memset(p + 1, 0, size);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode) {
    // The base dataset has no blob support, so every blob access throws.
    throw EDatabaseError("Cannot access field '" + field->DisplayName() + "' as type BLOB");
}

// ---- calculated fields and filters -------------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    // Skipped when there is nothing to compute: no calculated storage and no handler.
    if (calcFieldsSize_ == 0 && !OnCalcFields) return;
    InTempState(dsCalcFields, [&] { CalculateFields(buffer); });
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    calcBuffer_ = buffer;
    ClearCalcFields(buffer);
    for (TField* f : fields_)
        if (f->IsLookup()) CalcLookupValue(f);
    Fire(OnCalcFields, *this);
}

void TDataSet::CalcLookupValue(TField* field) {
    TDataSet* source = field->LookupDataSet();
    // With no usable source or no key fields, the field keeps what ClearCalcFields left.
    if (source == nullptr || !source->Active() || SplitFieldNames(field->KeyFields).empty()) return;
    std::vector<Variant> keys;
    for (TField* key : GetFieldList(field->KeyFields)) {
        // A null key means no lookup is made.
        if (key->IsNull()) return;
        keys.push_back(key->AsVariant());
    }
    field->SetAsVariant(source->Lookup(field->LookupKeyFields, keys, field->LookupResultField));
}

bool TDataSet::FilterRecord(TRecordBuffer buffer) {
    if (!OnFilterRecord) return true;
    filterBuffer_ = buffer;
    bool accept = true;
    // The handler reads the candidate through filterBuffer_ and rejects it by setting accept to
    // false.
    InTempState(dsFilter, [&] { OnFilterRecord(*this, accept); });
    return accept;
}

void TDataSet::SetFilter(const std::string& text) {
    filterText_ = text;
    if (!Active()) return;
    CheckBrowseMode();
    FilterChanged();
    // A changed filter text or option moves to the first record only when filtering is on.
    // Toggling Filtered always does.
    if (filtered_) First();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    filterOptions_ = options;
    if (!Active()) return;
    CheckBrowseMode();
    FilterChanged();
    if (filtered_) First();
}

void TDataSet::SetFiltered(bool on) {
    if (on == filtered_) return;
    filtered_ = on;
    if (!Active()) return;
    CheckBrowseMode();
    FilterChanged();
    First();
}

// ---- the buffer ring -----------------------------------------------------------

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    // -1 never equals a buffer index, so the next SetCurrentRecord always repositions the cursor.
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers() {
    // One record in slot 0, which is both the active record and the cursor's record.
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::FreeBuffers() {
    for (TRecordBuffer b : buffers_) FreeRecordBuffer(b);
    buffers_.clear();
    bufferCount_ = 0;
}

void TDataSet::ReallocateBuffers() {
    // The same count is rebuilt from fresh buffers; the buffered records are dropped.
    const int count = bufferCount_;
    FreeBuffers();
    ClearBuffers();
    SetBufferCount(count);
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    // The ring is as large as the largest window any link asks for, and at least one.
    int count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->DataLinks()) count = std::max(count, link->BufferCount());
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
    // The ring always holds one buffer more than the record count.
    if (count == bufferCount_ && buffers_.size() == static_cast<std::size_t>(count) + 1) return;
    const bool grow = count > bufferCount_;
    if (recordCount_ > count) {
        // Keep the active record: drop records before it first, then after it.
        const int dropFront = std::min(activeRecord_, recordCount_ - count);
        std::rotate(buffers_.begin(), buffers_.begin() + dropFront, buffers_.begin() + recordCount_);
        activeRecord_ -= dropFront;
        recordCount_ = count;
        // The cursor's slot in the ring is no longer known.
        currentRecord_ = -1;
    }
    while (buffers_.size() > static_cast<std::size_t>(count) + 1) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
    }
    while (buffers_.size() < static_cast<std::size_t>(count) + 1) buffers_.push_back(AllocRecordBuffer());
    bufferCount_ = count;
    // Growing refills the ring forward, then backward if the end was reached. This is skipped
    // while inserting, when the active buffer holds an unposted record.
    if (grow && recordCount_ > 0 && state_ != dsInsert) {
        GetNextRecords();
        GetPriorRecords();
    } else if (grow && recordCount_ == 0 && opening_) {
        GetNextRecords();
    }
    // Every link re-clamps its window to the new ring.
    NotifyLinksOfBuffers();
}

void TDataSet::NotifyLinksOfBuffers() {
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->DataLinks()) link->UpdateRange();
}

void TDataSet::MoveBuffer(int from, int to) {
    auto b = buffers_.begin();
    // Moves one buffer to another slot, shifting those between by one. For example, from 0 to 3 on
    // A,B,C,D gives B,C,D,A.
    if (from < to)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else if (from > to)
        std::rotate(b + to, b + from, b + from + 1);
}

void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[static_cast<std::size_t>(index)];
    // The cursor is placed from the buffer's bookmark flag. A real or inserted record goes to its
    // own position; a BOF or EOF placeholder goes to the start or end.
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(buffer); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    // Reading continues after the last buffered record, so the cursor is put there first.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    if (GetRecord(TempBuffer(), gmNext, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    // The new record joins the ring: as the first record, by growing the count, or, when the ring
    // is full, by rotating buffer 0 to the end, which drops the first record and shifts the rest
    // down by one.
    if (recordCount_ == 0)
        ActivateBuffers();
    else if (recordCount_ < bufferCount_)
        ++recordCount_;
    else
        MoveBuffer(0, recordCount_);
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (GetRecord(TempBuffer(), gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        // The buffer just past the records moves to the front. If the ring has room, the count and
        // active index grow so the same record stays active; otherwise the last record falls off.
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
    return n;
}

void TDataSet::SetActiveRecord(int index) {
    // An index outside the buffered records is ignored.
    if (index >= 0 && index < recordCount_) activeRecord_ = index;
}

// ---- navigation -----------------------------------------------------------------

void TDataSet::First() { MoveToEnd(true); }

void TDataSet::Last() { MoveToEnd(false); }

void TDataSet::MoveToEnd(bool first) {
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    // The ring is emptied before the cursor moves, so a failed move still reports an empty ring to
    // the links.
    ClearBuffers();
    auto settle = [&] {
        (first ? bof_ : eof_) = true;
        DataEvent(deDataSetChange, 0);
    };
    try {
        if (first) {
            InternalFirst();
            GetNextRecord();
            GetNextRecords();
        } else {
            InternalLast();
            GetPriorRecord();
            GetPriorRecords();
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    Fire(AfterScroll, *this);
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // A distance of zero, or a move toward an end already reached, does nothing and fires no
    // events.
    if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
    Fire(BeforeScroll, *this);
    bof_ = false;
    eof_ = false;
    const int oldCount = recordCount_;
    int scrolled = 0;
    int moved = 0;
    // A changed record count means the ring grew, so links redraw. Otherwise they learn how far
    // the buffers shifted.
    auto notify = [&] {
        if (recordCount_ != oldCount)
            DataEvent(deDataSetChange, 0);
        else
            DataEvent(deDataSetScroll, scrolled);
    };
    try {
        while (moved < distance) {
            if (activeRecord_ < recordCount_ - 1) {
                ++activeRecord_;
            } else {
                // Buffers shift only when the ring was full before the read. For example, with
                // BufferCount 3 and 3 records, each further forward step adds -1 to scrolled.
                const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                if (!GetNextRecord()) {
                    eof_ = true;
                    break;
                }
                scrolled -= shift;
                activeRecord_ = recordCount_ - 1;
            }
            ++moved;
        }
        while (moved > distance) {
            if (activeRecord_ > 0) {
                --activeRecord_;
            } else {
                const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                if (!GetPriorRecord()) {
                    bof_ = true;
                    break;
                }
                scrolled += shift;
                activeRecord_ = 0;
            }
            --moved;
        }
    } catch (...) {
        notify();
        throw;
    }
    notify();
    Fire(AfterScroll, *this);
    // Fewer steps than asked are returned when an end is reached.
    return moved;
}

void TDataSet::SetRecNo(int recNo) {
    const int current = RecNo();
    // An unknown position, zero or less, is left alone; otherwise this is a relative move.
    if (current > 0 && recNo > 0 && recNo != current) MoveBy(recNo - current);
}

void TDataSet::Resync(TResyncModes mode) {
    // rmExact demands the cursor's own record. Otherwise the nearest readable record is used,
    // trying current, then next, then prior; with none, the ring is emptied.
    if ((mode & rmExact) != 0) {
        CursorPosChanged();
        if (GetRecord(TempBuffer(), gmCurrent, true) != grOK) throw EDatabaseError("Record not found");
    } else if (GetRecord(TempBuffer(), gmCurrent, false) != grOK &&
               GetRecord(TempBuffer(), gmNext, false) != grOK &&
               GetRecord(TempBuffer(), gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // This is how many records to place before the active one: half the window when centring, for
    // example (5-1)/2 = 2 for BufferCount 5, or else the old active index.
    int count = (mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : activeRecord_;
    // Buffer recordCount_, just past the records, moves to the front, and the ring restarts with
    // it as its only record.
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord()) --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    // The cursor is put on the active record before the refresh, so Resync starts from it.
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
}

// ---- changing records -------------------------------------------------------------

void TDataSet::CheckCanModify() {
    if (!GetCanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Links get deCheckBrowseMode before the state is examined.
    DataEvent(deCheckBrowseMode, 0);
    // A pending edit or insert is posted if modified and cancelled if not; a key being set is
    // posted.
    switch (state_) {
        case dsEdit:
        case dsInsert:
            UpdateRecord();
            if (modified_)
                Post();
            else
                Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(state_)) throw EDatabaseError("Dataset not in edit or insert mode");
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    // Editing an empty dataset starts an insert instead.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit, *this);
    UpdateCursorPos();
    InternalEdit();
    // Calculated fields are recomputed for the edited record before links learn of the new state.
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(AfterEdit, *this);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert, *this);
    Fire(BeforeScroll, *this);
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Defaults set in OnNewRecord do not count as user changes.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    Fire(AfterInsert, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord, *this); }

void TDataSet::Insert() {
    BeginInsertAppend();
    // The new record takes the displaced record's bookmark, or a BOF flag when the ring was empty.
    const TBookmark oldCurrent = recordCount_ > 0 ? GetBookmarkData(ActiveBuffer()) : TBookmark();
    // A free buffer rotates into the active slot, shifting the active record and those after it
    // down by one.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (recordCount_ == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent);
    // With a full ring, the last record drops off instead of the count growing.
    if (recordCount_ < bufferCount_) ++recordCount_;
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    // Append empties the ring and rebuilds it from the end: the new record is flagged EOF in slot
    // 0, and earlier records are fetched before it.
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InternalPost() {
    for (TField* f : fields_) {
        // The first writable, required data field that is null gets focus and fails the post.
        if (f->Required && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            throw EDatabaseError("Field '" + f->DisplayName() + "' must have a value");
        }
    }
}

void TDataSet::Post() {
    UpdateRecord();
    // Only edit and insert go on to post; any other state UpdateRecord accepts ends here.
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforePost, *this);
    InternalPost();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterPost, *this);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel, *this);
    UpdateCursorPos();
    if (state_ == dsEdit) InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterCancel, *this);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting while inserting or setting a key cancels that instead.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeDelete, *this);
    Fire(BeforeScroll, *this);
    UpdateCursorPos();
    InternalDelete();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterDelete, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::ClearFields() {
    if (!IsEditMode(state_)) throw EDatabaseError("Dataset not in edit or insert mode");
    for (TField* f : fields_)
        if (f->FieldKind() == fkData && !f->ReadOnly()) f->Clear();
}

// ---- events to sources and links -----------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deFieldChange) {
        TField* field = reinterpret_cast<TField*>(info);
        // Writing a data or internal-calc field marks the record modified. With AutoCalcFields, a
        // data field change recomputes calculated fields before the field's Change event.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
        if (state_ != dsSetKey) {
            if (calcFieldsSize_ != 0 && AutoCalcFields && field->FieldKind() == fkData)
                GetCalcFields(ActiveBuffer());
            field->Change();
        }
    }
    if (disableCount_ == 0) {
        // A copy is iterated because handlers may add or remove sources.
        const std::vector<TDataSource*> sources = dataSources_;
        for (TDataSource* source : sources) source->DataEvent(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::DisableControls() {
    if (disableCount_ == 0) {
        // Only the outermost call records the state and resets the pending event.
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ != 0) return;
    if (disableState_ != state_) DataEvent(deUpdateState, 0);
    // A state update goes out if the state moved, then the pending event, but only when the
    // dataset was open both before and after.
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
}

void TDataSet::RegisterDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::UnregisterDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    // The ring is not resized during destruction.
    if (!Destroying()) UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    return MasterChainReaches(source, [this](const TDataSource*, const TDataSet* ds) { return ds == this; });
}

// ---- bookmarks ------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
    // Only real records in browse, edit or insert have a bookmark. Placeholders and an empty ring
    // give an empty one.
    if ((state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && recordCount_ > 0 &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
        return GetBookmarkData(ActiveBuffer());
    return {};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    InternalGotoBookmark(bookmark);
    // The ring is rebuilt around the found record, with that record centred.
    Resync(rmExact | rmCenter);
    Fire(AfterScroll, *this);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) { return Active() && !bookmark.empty(); }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // An empty bookmark sorts after every non-empty one, so (empty, x) gives 1. Other results are
    // reduced to -1, 0 or 1.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    if (restart) {
        CursorPosChanged();
        if (goForward)
            InternalFirst();
        else
            InternalLast();
    } else {
        UpdateCursorPos();
    }
    bool found = false;
    while (!found && GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true) == grOK)
        found = FilterRecord(TempBuffer());
    CursorPosChanged();
    found_ = found;
    if (found) {
        Resync(rmExact | rmCenter);
        Fire(AfterScroll, *this);
    }
    return found;
}

// ---- locate and lookup -------------------------------------------------------------------

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                             TLocateOptions options) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField* f = fields[i];
        const Variant& v = values[i];
        // A null key matches only a null field, and a null field only a null key.
        if (v.IsNull() || f->IsNull()) {
            if (v.IsNull() != f->IsNull()) return false;
            continue;
        }
        if (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString ||
            f->DataType() == ftMemo) {
            std::string text = f->AsString();
            const std::string want = v.AsString();
            // Only the last key matches partially. For example, "Smi" matches "Smith" there, while
            // earlier keys compare their whole text.
            if ((options & loPartialKey) != 0 && i + 1 == fields.size()) text = text.substr(0, want.size());
            const int c = (options & loCaseInsensitive) != 0 ? os::AnsiCompareText(text, want)
                                                             : os::AnsiCompareStr(text, want);
            if (c != 0) return false;
            continue;
        }
        // Non-text fields compare by the variant type the field gives. Any type not listed
        // compares as a float.
        const Variant have = f->AsVariant();
        switch (have.VarType()) {
            case TVarType::varInteger:
                if (have.AsInt64() != v.AsInt64()) return false;
                break;
            case TVarType::varCurrency:
                if (have.AsCurrency() != v.AsCurrency()) return false;
                break;
            case TVarType::varBoolean:
                if (have.AsBoolean() != v.AsBoolean()) return false;
                break;
            case TVarType::varBytes:
                if (have.AsBytes() != v.AsBytes()) return false;
                break;
            case TVarType::varDate:
                if (have.AsDateTime() != v.AsDateTime()) return false;
                break;
            default:
                if (have.AsFloat() != v.AsFloat()) return false;
        }
    }
    return true;
}

// Reads records from the first into the scratch buffer until one matches,
// without moving the buffer ring or firing scroll events; the cursor is left
// on the match. The scratch buffer is read in the calc-fields state.
bool TDataSet::ScanFor(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                       TLocateOptions options) {
    // No key would match every record: that is a mistake, not a find.
    if (fields.empty()) throw EDatabaseError("Field '' not found");
    if (fields.size() != values.size()) throw EDatabaseError("Wrong number of key values");
    CheckBrowseMode();
    CursorPosChanged();
    InternalFirst();
    while (GetRecord(TempBuffer(), gmNext, true) == grOK) {
        // Field reads during the test come from TempBuffer() through the calc-fields state, so the
        // ring is untouched.
        SetCalcBuffer(TempBuffer());
        if (InTempState(dsCalcFields, [&] { return RecordMatches(fields, values, options); })) return true;
    }
    return false;
}

bool TDataSet::Locate(const std::string& keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    Fire(BeforeScroll, *this);
    const bool found = ScanFor(fields, keyValues, options);
    // On a find, the ring is rebuilt around the cursor's new record. Otherwise the ring stays as
    // it was and no AfterScroll fires.
    CursorPosChanged();
    if (found) {
        Resync(rmExact | rmCenter);
        Fire(AfterScroll, *this);
    }
    return found;
}

Variant TDataSet::Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                         const std::string& resultField) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    TField& result = FieldByName(resultField);
    // Lookup matches exactly, with no options, and fires no scroll events.
    const bool found = ScanFor(fields, keyValues, 0);
    CursorPosChanged();
    if (!found) return Variant::Null();
    SetCalcBuffer(TempBuffer());
    // The result is read from the matched record in TempBuffer(); the ring and the active record
    // do not move.
    return InTempState(dsCalcFields, [&] { return result.AsVariant(); });
}

}  // namespace orrisel::data
