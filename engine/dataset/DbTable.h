#pragma once
// The table component: one engine table as a dataset. It opens the table's
// data file with the settings it carries, lists the table's fields and
// indexes, switches the current index, limits itself to the current values
// of a master dataset through a range on that index, and creates, alters,
// empties, deletes and tests the table's files.
//
// Settings that shape the open (name, exclusive, read-only, in memory,
// change detection, buffer flush) change only while closed; a setter given
// the value it holds changes nothing. Misuse raises the platform's
// database error, engine failures the engine error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbDBDataSet.h"
#include "engine/dataset/DbMasterDataLink.h"
#include "engine/table/RestructureDefs.h"
#include "platform/data/IndexDefs.h"

namespace orrisel::data {
class TDataSource;
}

namespace orrisel::engine {

class TDataFile;
class TDbTable;

// Why an alter would lose a record's data: the engine's reasons, in order.
enum TDataLossCause : std::uint8_t {
    dlcInsertFailed, dlcDuplicateKey, dlcRuleFailed, dlcFieldDropped, dlcNotConverted,
};

using TProgressEvent = std::function<void(TDbTable& sender, std::int32_t currentRecord, std::uint16_t percentDone)>;
// The handler's answers reach the engine: continueRestructure false stops
// the alter and leaves the table as it was; stopAsking true asks no more.
using TDataLostEvent = std::function<void(TDbTable& sender, TDataLossCause cause, const std::string& contextInfo,
                                          bool& continueRestructure, bool& stopAsking)>;
using TLogEvent = std::function<void(TDbTable& sender, const std::string& logMessage)>;

class TDbTable : public TDbDBDataSet {
public:
    explicit TDbTable(data::TComponent* owner = nullptr);
    ~TDbTable() override;

    std::string EngineVersion() const { return kEngineVersion; }
    void SetEngineVersion(const std::string&) {}

    // The data file's name within the database's directory (".DAT" is
    // added when it has no such extension).
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& name);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    // Also true after opening a file that cannot be written.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool InMemory() const { return inMemory_; }
    void SetInMemory(bool value);
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value);
    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    // Record and table locks are tried again this many times, this many ms
    // apart; handed to an open table at once.
    std::uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t count);
    std::uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t ms);

    // The current index by name (empty: the primary index) or by the
    // ";"-separated fields an index starts with ("No index for fields
    // '%s'" when none does). Each reads empty while the other is in use.
    std::string IndexName() const;
    void SetIndexName(const std::string& name);
    std::string IndexFieldNames() const;
    void SetIndexFieldNames(const std::string& names);
    // The indexes to create; Update() refills them from the table.
    data::TIndexDefs& IndexDefs() { return indexDefs_; }

    // The detail side of a master link: the table shows the records whose
    // first key fields of the current index equal the master fields.
    // "Circular datalinks are not allowed".
    data::TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(data::TDataSource* source);
    const std::string& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string& names);
    data::TDataSource* GetDataSource() const override { return MasterSource(); }

    // True while open; else whether the data file is there.
    bool Exists();
    // From FieldDefs (or the component's data fields when empty) and
    // IndexDefs, the first index being the primary one. Closed only.
    void CreateTable();
    // Removes the data, index and BLOB files. Closed only.
    void DeleteTable();
    // Removes every record; the table must be (or gets itself) exclusive.
    void EmptyTable();
    // Changes the table to RestructureFieldDefs and RestructureIndexDefs
    // with the least rebuilding. Closed only.
    void AlterTable(std::uint16_t localeId, std::uint16_t sortId, std::uint16_t creator1, std::uint16_t creator2,
                    bool encrypted, const std::string& password, const std::string& description,
                    std::uint16_t blobBlockSize, bool keepNoBackups);
    TRestructureFieldDefs& RestructureFieldDefs() { return restructureFieldDefs_; }
    TRestructureIndexDefs& RestructureIndexDefs() { return restructureIndexDefs_; }

    // OnRestructureProgress and OnDataLost are raised by AlterTable; the
    // repair, index and log events are published but nothing raises them.
    TProgressEvent OnRepairProgress;
    TProgressEvent OnIndexProgress;
    TProgressEvent OnRestructureProgress;
    TDataLostEvent OnDataLost;
    TLogEvent OnRepairLog;

protected:
    std::unique_ptr<TDataFile> CreateHandle() override;
    void DestroyHandle() override;
    void PrepareCursor() override;
    void InternalInitFieldDefs() override;
    bool GetCanModify() override;
    void DoOnNewRecord() override;
    TDataFile* GetLookupCursor(const std::string& keyFields, bool caseInsensitive) override;
    void DestroyLookupCursor() override;
    void PropertyChanged() override;
    void FilterChanged() override;

private:
    class Maintenance;

    // Closed only; the value it holds changes nothing.
    void ChangeSetting(bool& setting, bool value);
    // Directory of the database held + TableName.
    std::string DataFileName() const;
    // A data file object with the component's settings, not opened.
    std::unique_ptr<TDataFile> NewDataFile(bool exclusive, bool readOnly) const;
    void AskSessionForPasswords(TDataFile& file) const;
    std::unique_ptr<TDataFile> OpenTableCursor(bool exclusive);
    void UpdateIndexDefs();
    void FillIndexDefs(TDataFile& table);
    // The index name that an index text stands for on `table`.
    std::string ResolveIndexName(const std::string& text, bool byFields, TDataFile& table);
    void SwitchIndex(const std::string& text, bool byFields);
    void ApplyMasterRange();
    void MasterChanged();
    void MasterDisabled();

    data::TIndexDefs indexDefs_;
    TDbMasterDataLink masterLink_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    bool strictChangeDetection_ = false;
    bool indexByFields_ = false;
    std::string tableName_;
    std::string indexText_;
    std::unique_ptr<TDataFile> lookupCursor_;
    std::string lookupFields_;
    bool lookupCaseInsensitive_ = false;
    TRestructureFieldDefs restructureFieldDefs_;
    TRestructureIndexDefs restructureIndexDefs_;
    bool forceBufferFlush_ = false;
    std::uint8_t lockRetryCount_ = 15;
    std::uint16_t lockWaitTime_ = 100;
};

}  // namespace orrisel::engine
