/*
 * Maps the dataset lifecycle onto engine data files. Opening goes CreateHandle → OpenTableCursor →
 * NewDataFile, which copies the component's settings onto a fresh file object, and then switches
 * to the resolved index. Field and index lists come from the open handle, or from a temporary
 * cursor opened inside a Maintenance scope while closed. Master-link events feed ApplyMasterRange,
 * which ranges the current index. A second lookup cursor is cloned from the handle, cached per key
 * fields and case flag, and dropped on filter change or close. Create, alter, delete and empty
 * build engine descriptors and act on an exclusive file object.
 */
#include "engine/dataset/DbTable.h"

#include "engine/base/BaseRoutines.h"
#include "engine/dataset/ComponentMessages.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/table/DataFileClone.h"
#include "engine/table/TableRestructure.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/dataset/DbTableDescriptors.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace orrisel::engine {

using namespace data;

namespace {

// Engine limit used to cut the password and the description in AlterTable.
constexpr std::size_t kMaxEngineText = 255;

// Without index definitions the primary index has no key fields, which the
// engine refuses with its own error.
void EnsurePrimaryIndex(std::vector<TIndexDescriptor>& indexes) {
    if (indexes.empty()) indexes.emplace_back();
}

}  // namespace

// Holds the database for a maintenance step (database flag on) and makes
// the session current for its engine calls.
class TDbTable::Maintenance {
public:
    // The flag is set before the session scope. If the SessionScope constructor throws, this
    // object's destructor never runs, so the catch clears the flag itself before rethrowing.
    Maintenance(TDbTable& table, int flag) : table_(table), flag_(flag) {
        table_.SetDBFlag(flag_, true);
        try {
            session_.emplace(table_);
        } catch (...) {
            table_.SetDBFlag(flag_, false);
            throw;
        }
    }
    ~Maintenance() {
        // Teardown runs in reverse order: the session scope ends before the database flag is
        // cleared.
        session_.reset();
        table_.SetDBFlag(flag_, false);
    }
    Maintenance(const Maintenance&) = delete;
    Maintenance& operator=(const Maintenance&) = delete;

private:
    TDbTable& table_;
    int flag_;
    std::optional<SessionScope> session_;
};

TDbTable::TDbTable(TComponent* owner)
    : TDbDBDataSet(owner), indexDefs_([this] { UpdateIndexDefs(); }), masterLink_(*this) {
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TDbTable::~TDbTable() {
    // The table is closed first, then detached from the master's data source so that no later
    // master change reaches MasterChanged on a dying object.
    BeginDestroy();
    Close();
    masterLink_.SetDataSource(nullptr);
}

// ---- settings

void TDbTable::ChangeSetting(bool& setting, bool value) {
    // An equal value returns before CheckInactive, so setting the current value is allowed while
    // open.
    if (value == setting) return;
    CheckInactive();
    setting = value;
}

void TDbTable::SetTableName(const std::string& name) {
    if (name == tableName_) return;
    CheckInactive();
    tableName_ = name;
    // This also marks the index list stale (see the override below), because another table has
    // other indexes.
    PropertyChanged();
}

void TDbTable::SetExclusive(bool value) { ChangeSetting(exclusive_, value); }
void TDbTable::SetReadOnly(bool value) { ChangeSetting(readOnly_, value); }
void TDbTable::SetInMemory(bool value) { ChangeSetting(inMemory_, value); }
void TDbTable::SetStrictChangeDetection(bool value) { ChangeSetting(strictChangeDetection_, value); }
void TDbTable::SetForceBufferFlush(bool value) { ChangeSetting(forceBufferFlush_, value); }

void TDbTable::SetLockRetryCount(std::uint8_t count) {
    lockRetryCount_ = count;
    // Unlike the open-shaping settings, lock timing may change while open and is pushed to the
    // live handle.
    if (Handle() != nullptr) Handle()->SetLockRetryCount(count);
}

void TDbTable::SetLockWaitTime(std::uint16_t ms) {
    lockWaitTime_ = ms;
    if (Handle() != nullptr) Handle()->SetLockWaitTime(ms);
}

void TDbTable::PropertyChanged() {
    TDbDBDataSet::PropertyChanged();
    // A stale list is refilled on its next resolve or lookup.
    indexDefs_.SetUpdated(false);
}

bool TDbTable::GetCanModify() { return TDbDBDataSet::GetCanModify() && !readOnly_; }

// ---- the engine cursor

std::string TDbTable::DataFileName() const {
    // The database's directory with a trailing backslash, or an empty directory when no database
    // is held, followed by the table name.
    return AddTrailingBackslash(Database() != nullptr ? Database()->Directory() : std::string()) + tableName_;
}

std::unique_ptr<TDataFile> TDbTable::NewDataFile(bool exclusive, bool readOnly) const {
    // An empty name raises before any file object exists.
    if (tableName_.empty()) ComponentError(msg::NoTableName);
    // The file object takes a non-const owner pointer, hence the cast in this const method.
    auto file = std::make_unique<TDataFile>(const_cast<TDbTable*>(this));
    file->SetFileName(DataFileName());
    file->SetExclusive(exclusive);
    file->SetReadOnly(readOnly);
    file->SetInMemory(inMemory_);
    file->SetStrictChangeDetection(strictChangeDetection_);
    file->SetForceBufferFlush(forceBufferFlush_);
    file->SetLockRetryCount(lockRetryCount_);
    file->SetLockWaitTime(lockWaitTime_);
    return file;
}

void TDbTable::AskSessionForPasswords(TDataFile& file) const {
    // With no session no callback is set. The callback holds the session pointer.
    if (TDbSession* session = DbSession()) file.SetPasswordCallback([session] { return session->GetPassword(); });
}

std::unique_ptr<TDataFile> TDbTable::OpenTableCursor(bool exclusive) {
    std::unique_ptr<TDataFile> file = NewDataFile(exclusive, readOnly_);
    AskSessionForPasswords(*file);
    file->OpenTable();
    // The password callback serves only the open and is cleared so the file no longer calls into
    // the session.
    file->SetPasswordCallback({});
    return file;
}

std::unique_ptr<TDataFile> TDbTable::CreateHandle() {
    std::unique_ptr<TDataFile> file = OpenTableCursor(exclusive_);
    // A file that cannot be written opens read-only.
    readOnly_ = file->ReadOnly();
    // No handle exists yet, so resolving by fields may fill the index list from this new file.
    TDataFileCursor(*file).SwitchToIndex(ResolveIndexName(indexText_, indexByFields_, *file));
    return file;
}

void TDbTable::DestroyHandle() {
    // The lookup cursor is a clone of the handle, so it goes before the handle.
    DestroyLookupCursor();
    TDbDBDataSet::DestroyHandle();
}

// Each new cursor starts limited to the master's current values.
void TDbTable::PrepareCursor() { ApplyMasterRange(); }

void TDbTable::InternalInitFieldDefs() {
    if (Handle() != nullptr) {
        TDbDBDataSet::InternalInitFieldDefs();
        return;
    }
    // While closed, a temporary non-exclusive cursor supplies the fields. It is destroyed at the
    // end of the statement, inside the maintenance scope.
    Maintenance scope(*this, dbfFieldList);
    InitFieldDefsFrom(*OpenTableCursor(false));
}

// ---- indexes

void TDbTable::UpdateIndexDefs() {
    Maintenance scope(*this, dbfIndexList);
    // An open table lists indexes from its own handle, so no second open is needed.
    if (Handle() != nullptr) {
        FillIndexDefs(*Handle());
        return;
    }
    FillIndexDefs(*OpenTableCursor(false));
}

void TDbTable::FillIndexDefs(TDataFile& table) {
    // Fields come first because the number-to-name lookup below reads FieldDefs. A number with no
    // field gives an empty name.
    InitFieldDefsFrom(table);
    FieldDefs().SetUpdated(true);
    const auto fieldName = [this](std::uint16_t number) {
        for (int i = 0; i < FieldDefs().Count(); ++i)
            if (FieldDefs()[i].FieldNo == number) return FieldDefs()[i].Name;
        return std::string();
    };
    indexDefs_.Clear();
    TDataFileCursor cursor(table);
    // The bound is inclusive, so with 2 secondary indexes three descriptors are read, and the one
    // in idx::PrimarySlot is flagged primary.
    for (int n = 0; n <= cursor.GetSecondaryIndexCount(); ++n) {
        const TIndexDef def = IndexDefOf(cursor.GetIndexDescriptor(n), n == idx::PrimarySlot, fieldName);
        indexDefs_.Add(def.Name, def.Fields, def.Options);
    }
    indexDefs_.SetUpdated(true);
}

std::string TDbTable::ResolveIndexName(const std::string& text, bool byFields, TDataFile& table) {
    // Index names, and empty text (the primary index), pass through unchanged.
    if (!byFields || text.empty()) return text;
    if (!indexDefs_.Updated()) FillIndexDefs(table);
    // Only field lists need the index list, which is filled from `table` when stale.
    return indexDefs_.FindIndexForFields(text).Name;
}

std::string TDbTable::IndexName() const { return indexByFields_ ? std::string() : indexText_; }

std::string TDbTable::IndexFieldNames() const { return indexByFields_ ? indexText_ : std::string(); }

void TDbTable::SetIndexName(const std::string& name) { SwitchIndex(name, false); }

void TDbTable::SetIndexFieldNames(const std::string& names) { SwitchIndex(names, true); }

void TDbTable::SwitchIndex(const std::string& text, bool byFields) {
    // Mode counts too: name "A" and fields "A" are different settings.
    if (text == indexText_ && byFields == indexByFields_) return;
    // While open the switch happens at once, in browse mode, and the master range is reapplied
    // because a range belongs to the current index. While closed the text is only stored and
    // resolved by CreateHandle.
    if (Active()) {
        CheckBrowseMode();
        std::string name;
        {
            SessionScope session(*this);
            name = ResolveIndexName(text, byFields, *Handle());
        }
        SwitchToIndex(name);
        ApplyMasterRange();
    }
    indexText_ = text;
    indexByFields_ = byFields;
}

// ---- master link

void TDbTable::SetMasterSource(TDataSource* source) {
    if (source == MasterSource()) return;
    if (IsLinkedTo(source)) throw EDatabaseError("Circular datalinks are not allowed");
    masterLink_.SetDataSource(source);
}

void TDbTable::SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }

void TDbTable::ApplyMasterRange() {
    // With no active link or no master fields, any existing range stays as it is.
    if (!masterLink_.Active() || masterLink_.Fields().empty()) return;
    std::vector<Variant> values;
    // Master values, in master-field order, become the range on the current index's leading key
    // fields.
    for (const TField* field : masterLink_.Fields()) values.push_back(field->AsVariant());
    SetLinkRanges(values);
    ApplyRange();
}

void TDbTable::MasterChanged() {
    CheckBrowseMode();
    ApplyMasterRange();
}

void TDbTable::MasterDisabled() {
    CheckBrowseMode();
    // Losing the master lifts the range, so all records show.
    CancelRange();
}

void TDbTable::DoOnNewRecord() {
    if (masterLink_.Active()) {
        const std::vector<TField*>& master = masterLink_.Fields();
        // Key fields get the master values by position before the base handler runs, so
        // OnNewRecord handlers already see them.
        for (std::size_t i = 0; i < master.size(); ++i)
            KeyField(static_cast<int>(i)).SetAsVariant(master[i]->AsVariant());
    }
    TDbDBDataSet::DoOnNewRecord();
}

// ---- lookup cursor

void TDbTable::FilterChanged() {
    // The second cursor carries the filters it was made with.
    DestroyLookupCursor();
    TDbDBDataSet::FilterChanged();
}

TDataFile* TDbTable::GetLookupCursor(const std::string& keyFields, bool caseInsensitive) {
    // The cached clone is reused only for the same fields and case flag, and never while an
    // OnFilterRecord filter is active.
    if (lookupCursor_ && keyFields == lookupFields_ && caseInsensitive == lookupCaseInsensitive_ &&
        !(Filtered() && OnFilterRecord))
        return lookupCursor_.get();
    DestroyLookupCursor();
    // A second cursor cannot share an exclusive table, nor ask this
    // dataset's OnFilterRecord: the search scans.
    if (exclusive_ || Handle() == nullptr || (Filtered() && OnFilterRecord)) return nullptr;
    // Index selection needs a current list, so a stale one is refilled first.
    if (!indexDefs_.Updated()) UpdateIndexDefs();
    const TIndexDef* index = indexDefs_.GetIndexForFields(keyFields, caseInsensitive);
    // A search that minds case cannot use an index that does not.
    if (index == nullptr || (!caseInsensitive && (index->Options & ixCaseInsensitive) != 0)) return nullptr;
    SessionScope session(*this);
    // While the main handle has an active range, no clone is made.
    if (TDataFileCursor(*Handle()).IsRangeActive()) return nullptr;
    // The fields and case flag are recorded only after the clone and switch succeed, so a throw
    // leaves nothing cached.
    lookupCursor_ = CloneCursor(*Handle());
    TDataFileCursor(*lookupCursor_).SwitchToIndex(index->Name);
    lookupFields_ = keyFields;
    lookupCaseInsensitive_ = caseInsensitive;
    return lookupCursor_.get();
}

void TDbTable::DestroyLookupCursor() {
    if (!lookupCursor_) return;
    // Closing the clone is an engine call, so the session is made current for it.
    SessionScope session(*this);
    lookupCursor_.reset();
    lookupFields_.clear();
}

// ---- table maintenance

bool TDbTable::Exists() {
    if (Active()) return true;
    if (tableName_.empty()) return false;
    Maintenance scope(*this, dbfTable);
    return NewDataFile(false, false)->FileExists();
}

void TDbTable::CreateTable() {
    CheckInactive();
    TFieldDefs& defs = FieldDefs();
    // With no field definitions, only data fields are taken; lookup and calculated fields are
    // skipped.
    if (defs.Count() == 0)
        for (TField* field : Fields())
            if (field->FieldKind() == fkData) defs.Add(field->FieldName(), field->DataType(), field->Size(), field->Required);
    TTableCreateArgs args;
    args.format.creator1 = 1;
    args.format.blobBlockSize = 512;
    for (int i = 0; i < defs.Count(); ++i)
        args.fields.push_back(
            FieldDescriptorOf(static_cast<std::uint16_t>(i + 1), defs[i].Name, defs[i].DataType, defs[i].Size, defs[i].Required));
    const auto fieldNumber = [&defs](const std::string& name) {
        const int i = defs.IndexOf(name);
        // An unknown name is left to Find to report; otherwise IndexOf's -1 would yield number 0.
        if (i < 0) defs.Find(name);  // "Field '%s' not found"
        return static_cast<std::uint16_t>(i + 1);
    };
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const TIndexDef& def = indexDefs_[i];
        // Created indexes use compression 0.
        args.indexes.push_back(IndexDescriptorOf(def.Name, def.Fields, def.Options, 0, fieldNumber));
    }
    EnsurePrimaryIndex(args.indexes);
    Maintenance scope(*this, dbfTable);
    // Creating opens the file exclusively and writable.
    NewDataFile(true, false)->CreateTable(args);
    // The next read of IndexDefs comes from the new file.
    indexDefs_.SetUpdated(false);
}

void TDbTable::DeleteTable() {
    CheckInactive();
    Maintenance scope(*this, dbfTable);
    // Unlike CreateTable, deleting an existing table may need its password.
    std::unique_ptr<TDataFile> file = NewDataFile(true, false);
    AskSessionForPasswords(*file);
    file->DeleteTable();
}

void TDbTable::EmptyTable() {
    if (Active()) {
        CheckBrowseMode();
        // The clone must go before records are removed under it.
        DestroyLookupCursor();
        {
            SessionScope session(*this);
            Handle()->EmptyTable();
        }
        // After emptying, the cursor is repositioned to the start.
        First();
        return;
    }
    Maintenance scope(*this, dbfTable);
    // Closed: the table is opened exclusively just for emptying.
    OpenTableCursor(true)->EmptyTable();
}

void TDbTable::AlterTable(std::uint16_t localeId, std::uint16_t sortId, std::uint16_t creator1, std::uint16_t creator2,
                          bool encrypted, const std::string& password, const std::string& description,
                          std::uint16_t blobBlockSize, bool keepNoBackups) {
    CheckInactive();
    TRestructureArgs args;
    TNewTableFormat& format = args.table.format;
    format.localeId = localeId;
    format.sortId = sortId;
    format.creator1 = creator1;
    format.creator2 = creator2;
    format.encrypted = encrypted;
    // The password and description are cut to 255 characters.
    format.password = LeftChars(password, kMaxEngineText);
    format.description = LeftChars(description, kMaxEngineText);
    format.blobBlockSize = blobBlockSize;
    args.keepNoBackups = keepNoBackups;
    TRestructureFieldDefs& fields = restructureFieldDefs_;
    // Restructure fields keep their own FieldNo, unlike CreateTable's positional numbers.
    for (int i = 0; i < fields.Count(); ++i) {
        const TRestructureFieldDef& def = fields[i];
        EngineFieldDescriptor field = FieldDescriptorOf(static_cast<std::uint16_t>(def.FieldNo), def.Name, def.DataType,
                                                        def.Size, def.Required);
        field.defaultValue = LeftChars(def.DefaultValue, EngineFieldDescriptor::MaxValueText);
        field.minimum = LeftChars(def.MinValue, EngineFieldDescriptor::MaxValueText);
        field.maximum = LeftChars(def.MaxValue, EngineFieldDescriptor::MaxValueText);
        field.description = LeftChars(def.Description, EngineFieldDescriptor::MaxDescription);
        args.table.fields.push_back(std::move(field));
    }
    const auto fieldNumber = [&fields](const std::string& name) {
        return static_cast<std::uint16_t>(fields.Find(name).FieldNo);
    };
    for (int i = 0; i < restructureIndexDefs_.Count(); ++i) {
        const TRestructureIndexDef& def = restructureIndexDefs_[i];
        args.table.indexes.push_back(IndexDescriptorOf(def.Name, def.Fields, def.Options, def.Compression, fieldNumber));
    }
    EnsurePrimaryIndex(args.table.indexes);
    Maintenance scope(*this, dbfTable);
    std::unique_ptr<TDataFile> file = NewDataFile(true, false);
    // Engine progress is converted to the event's types and is ignored when no handler is set.
    file->SetRestructureProgressCallback([this](std::uint32_t slot, int percent) {
        if (OnRestructureProgress)
            OnRestructureProgress(*this, static_cast<std::int32_t>(slot), static_cast<std::uint16_t>(percent));
    });
    file->SetDataLostCallback([this](std::uint8_t reason, const std::string& text, bool& go, bool& stopAsking) {
        // Without a handler, go and stopAsking keep the values the engine passed.
        if (OnDataLost) OnDataLost(*this, static_cast<TDataLossCause>(reason), text, go, stopAsking);
    });
    AskSessionForPasswords(*file);
    RestructureTable(*file, args);
    // The altered table's indexes are read afresh when next needed.
    indexDefs_.SetUpdated(false);
}

}  // namespace orrisel::engine
