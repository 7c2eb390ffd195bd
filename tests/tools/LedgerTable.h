#pragma once
// A table shaped like the ledger's entry table, shared by the table tests,
// the programs they start as second processes and the benchmark.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/base/DbEngineError.h"
#include "engine/table/TableRestructure.h"
#include "engine/index/IndexFile.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine::ledger {

enum : std::uint16_t { RecNo = 1, Date, Kind, Item, Income, Outcome, Account, Bigo, Memo };

inline EngineFieldDescriptor Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size = 0,
                                   std::uint8_t subType = 0) {
    EngineFieldDescriptor f;
    f.fieldNumber = number;
    f.name = name;
    f.fieldType = static_cast<std::uint8_t>(type);
    f.size = size;
    f.subType = subType;
    return f;
}

inline TIndexDescriptor Index(const char* name, std::vector<std::uint16_t> fields, bool unique) {
    TIndexDescriptor d;
    d.name = name;
    d.unique = unique ? 1 : 0;
    for (std::size_t i = 0; i < fields.size(); ++i) d.fieldNumbers[i] = fields[i];
    return d;
}

// RecNo is the primary key; Item and Date carry secondary indexes that are
// not unique; `memo` adds a memo field.
inline TTableCreateArgs EntryTable(bool memo = false) {
    namespace ft = fieldtype;
    TTableCreateArgs args;
    args.format.creator1 = 1;
    args.fields = {Field(RecNo, "RecNo", ft::Int32),
                   Field(Date, "Date", ft::Date),
                   Field(Kind, "Kind", ft::String, 4),
                   Field(Item, "Item", ft::String, 30),
                   Field(Income, "Income", ft::Float, 0, 21),
                   Field(Outcome, "Outcome", ft::Float, 0, 21),
                   Field(Account, "Account", ft::String, 20),
                   Field(Bigo, "Bigo", ft::String, 60)};
    if (memo) args.fields.push_back(Field(Memo, "Memo", ft::Blob, 0, 22));
    args.indexes = {Index("", {RecNo}, true), Index("ITEM", {Item}, false), Index("DATE", {Date}, false)};
    return args;
}

// The entry table (with a memo field when `memo`) created at `path` and
// left open exclusively, for a test to fill.
inline void CreateEntryTable(TDataFile& table, const std::string& path, bool memo = true) {
    table.SetFileName(path);
    table.SetExclusive(true);
    table.CreateTable(EntryTable(memo));
    table.OpenTable();
}

// Creates the entry table `name`, lets `fill` insert its records into the
// open table, and closes it.
inline void CreateEntryTable(const std::string& name, bool memo, const std::function<void(TDataFile&)>& fill) {
    TDataFile table;
    CreateEntryTable(table, name, memo);
    fill(table);
    table.CloseTable();
}

// A full rebuild of the closed entry table (Item widened), without backups.
inline void RebuildEntryTable(TDataFile& table) {
    table.SetExclusive(true);
    TRestructureArgs args;
    args.table = EntryTable(true);
    args.table.fields[Item - 1].size = 40;
    args.keepNoBackups = true;
    RestructureTable(table, args);
}

inline const EngineFieldDescriptor& FieldOf(const TDataFile& table, std::uint16_t number) {
    return table.StoredFields()[number - 1];
}

// A record buffer for the table with the entry's values.
inline std::vector<std::uint8_t> Entry(const TDataFile& table, std::int32_t recNo, const std::string& item = "Offering",
                                       double income = 1000) {
    std::vector<std::uint8_t> record(table.GetRecordSize(), 0);
    std::uint8_t value[256] = {};
    StoreU32(value, static_cast<std::uint32_t>(recNo));
    StoreSlotField(record.data(), FieldOf(table, RecNo), value);
    StoreU32(value, static_cast<std::uint32_t>(DateDelta + 45000 + recNo % 365));
    StoreSlotField(record.data(), FieldOf(table, Date), value);
    std::memset(value, 0, sizeof value);
    std::memcpy(value, "IN", 2);
    StoreSlotField(record.data(), FieldOf(table, Kind), value);
    std::memset(value, 0, sizeof value);
    std::memcpy(value, item.data(), std::min<std::size_t>(item.size(), 30));
    StoreSlotField(record.data(), FieldOf(table, Item), value);
    std::memcpy(value, &income, sizeof income);
    StoreSlotField(record.data(), FieldOf(table, Income), value);
    return record;
}

inline std::int32_t RecNoOf(const TDataFile& table, const std::uint8_t* record) {
    return static_cast<std::int32_t>(LoadU32(SlotFieldValue(record, FieldOf(table, RecNo))));
}

// The key of a RecNo in the primary index.
inline std::vector<std::uint8_t> RecNoKey(TDataFile& table, std::int32_t recNo) {
    std::vector<std::uint8_t> record = Entry(table, recNo);
    std::vector<std::uint8_t> key(idx::MaxKeySize + 4, 0);
    BuildRecordKey(table.IndexFile().CurrentLayout(), {record.data(), table.Header().recordSize}, key.data());
    return key;
}

// The record number the primary index gives for a RecNo; 0 when absent.
inline std::uint32_t FindRecNo(TDataFile& table, std::int32_t recNo) {
    // As every positioning does: with strict change detection a read begins first.
    if (table.StrictChangeDetection()) table.BeginRead();
    table.IndexFile().SetCurrentIndex(idx::PrimarySlot);
    const std::vector<std::uint8_t> key = RecNoKey(table, recNo);
    const bool found = table.IndexFile().FindKey(key.data(), false, true);
    const std::uint32_t number = found ? table.IndexFile().GetCurrentRecordNumber() : 0;
    table.EndRead();
    return number;
}

// A copy of slot `number` as the table reads it now.
inline std::vector<std::uint8_t> ReadSlot(TDataFile& table, std::uint32_t number) {
    TRecord* record = nullptr;
    while (!table.FetchRecord(number, false, false, TDataFile::Forward, record)) {
    }
    std::vector<std::uint8_t> copy(record->Buffer(), record->Buffer() + table.Header().recordSize);
    table.ReleaseRecord(record);
    table.EndRead();
    return copy;
}

// Every row's Income set to `income` in place, each row locked while it is
// written: no key changes and the data file keeps its size, so only the
// change counter tells another handle.
inline void SetEveryIncome(TDataFile& table, double income) {
    TDataFileCursor cursor(table);
    std::vector<std::uint8_t> record(table.GetRecordSize());
    std::uint8_t value[sizeof income];
    std::memcpy(value, &income, sizeof income);
    for (std::uint32_t n = 1; n < table.Header().nextRecordNumber; ++n) {
        if (RecordSlotStatus(ReadSlot(table, n).data()) != SlotInUse) continue;
        table.SetCurrentRecord(n);
        if (cursor.GetCurrentRecord(record.data(), true) != status::Ok)
            RaiseEngineError(status::RecordNotFound, table.FileName());
        StoreSlotField(record.data(), FieldOf(table, Income), value);
        table.ModifyRecord(record.data(), true, true);
    }
}

}  // namespace orrisel::engine::ledger

namespace orrisel::engine::ledger {

// What is wrong with the table's indexes: every slot in use must be found
// through the primary index, each index must hold one key per record, and
// every RecNo of `expected` must be found exactly once.
inline std::string ConsistencyProblems(TDataFile& table, const std::vector<std::int32_t>& expected) {
    std::string problems;
    std::vector<std::int32_t> seen;
    for (std::uint32_t n = 1; n <= table.GetPhysicalRecordCount(); ++n) {
        const auto slot = ReadSlot(table, n);
        if (RecordSlotStatus(slot.data()) != SlotInUse) continue;
        const std::int32_t recNo = RecNoOf(table, slot.data());
        seen.push_back(recNo);
        if (FindRecNo(table, recNo) != n) problems += "slot " + std::to_string(n) + " not found by its key; ";
    }
    for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index) {
        table.IndexFile().SetCurrentIndex(index);
        const std::uint32_t keys = table.IndexFile().Tree().KeyCount();
        if (keys != seen.size())
            problems += "index " + std::to_string(index) + " has " + std::to_string(keys) + " keys for " +
                        std::to_string(seen.size()) + " records; ";
    }
    table.IndexFile().SetCurrentIndex(idx::PrimarySlot);
    table.EndRead();
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) problems += "a RecNo stored twice; ";
    for (std::int32_t recNo : expected) {
        if (!std::binary_search(seen.begin(), seen.end(), recNo)) problems += "RecNo " + std::to_string(recNo) + " missing; ";
    }
    return problems;
}

// The entry table at `path` given an Income minimum (none when empty), its
// rows kept; the table must not be open elsewhere.
inline void SetIncomeMinimum(const std::string& path, const char* minimum) {
    TDataFile table;
    table.SetFileName(path);
    table.SetExclusive(true);
    TRestructureArgs args;
    args.table = EntryTable();
    args.table.fields[Income - 1].minimum = minimum;
    args.keepNoBackups = true;
    RestructureTable(table, args);
}

}  // namespace orrisel::engine::ledger
