// A disk that fails in the middle of a shared table's insert, update or BLOB
// write: for every write (or, on a write-through table, every flush) of the
// operation in turn, that one fails. The caller gets the write error; the
// table keeps working, and once the journal has completed it opens, its
// index trees pass the checker, and every acknowledged record is there with
// its memo whole. Likewise for every write of an exclusive table's close,
// which writes out what the table cached: the close reports the failure and
// the next open completes the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/blob/BlobFile.h"
#include "engine/format/RecordSlot.h"
#include "engine/index/IndexKey.h"
#include "engine/table/TableJournal.h"

namespace orrisel::engine {
namespace {

using testing::TDiskOp;
using testing::TFaultyDiskScope;

constexpr auto L = TFieldList::Logical;
const std::vector<std::int32_t> Stored = {1, 2, 3, 4, 5};
constexpr std::int32_t AfterFailure = 200;  // inserted once the disk is sound again

// Spans several 512-byte blocks, different for every RecNo and version.
std::string MemoOf(std::int32_t recNo, int version = 0) {
    std::string text;
    while (text.size() < 1400 + 300 * static_cast<std::size_t>(version))
        text += "memo " + std::to_string(recNo) + "." + std::to_string(version) + " ";
    return text;
}

// The record of `recNo` with a memo of `text`, as a dataset posts it.
std::vector<std::uint8_t> EntryWithMemo(TDataFile& table, std::int32_t recNo, const std::string& text) {
    std::vector<std::uint8_t> record = ledger::Entry(table, recNo);
    EXPECT_EQ(table.Fields().OpenBlob(L, ledger::Memo, record.data(), TBlobOpenMode::Write), status::Ok);
    EXPECT_EQ(table.Fields().WriteBlob(L, ledger::Memo, record.data(), 0, static_cast<std::uint32_t>(text.size()),
                                       text.data()),
              status::Ok);
    return record;
}

std::string ReadMemo(TDataFile& table, std::uint32_t slot) {
    std::vector<std::uint8_t> record = ledger::ReadSlot(table, slot);
    record.resize(table.GetRecordSize());
    TDataFileFields& fields = table.Fields();
    if (fields.OpenBlob(L, ledger::Memo, record.data(), TBlobOpenMode::Read) != status::Ok) return "(cannot open)";
    std::uint32_t length = 0, count = 0;
    std::string text;
    if (fields.GetBlobSize(L, ledger::Memo, record.data(), length) != status::Ok) {
        text = "(cannot size)";
    } else {
        text.assign(length, '\0');
        if (length > 0 && fields.ReadBlob(L, ledger::Memo, record.data(), 0, text.data(), length, count) != status::Ok)
            text = "(cannot read)";
    }
    if (fields.CloseBlob(L, ledger::Memo, record.data()) != status::Ok) text += "(cannot close)";
    table.EndRead();
    return text;
}

void Insert(TDataFile& t) { t.InsertRecord(EntryWithMemo(t, 100, MemoOf(100)).data()); }

void Update(TDataFile& t) {
    const std::uint32_t slot = ledger::FindRecNo(t, 2);
    std::vector<std::uint8_t> record = ledger::ReadSlot(t, slot);
    record.resize(t.GetRecordSize());
    std::uint8_t item[31] = "Changed";
    StoreSlotField(record.data(), ledger::FieldOf(t, ledger::Item), item);
    t.SetCurrentRecord(slot);
    t.ModifyRecord(record.data(), false, true);
}

void BlobWrite(TDataFile& t) {
    t.SetCurrentRecord(ledger::FindRecNo(t, 3));
    t.ModifyRecord(EntryWithMemo(t, 3, MemoOf(3, 2)).data(), false, true);
}

void Delete(TDataFile& t) {
    t.SetCurrentRecord(ledger::FindRecNo(t, 4));
    t.DeleteRecord(true);
}

std::string ItemOf(TDataFile& t, std::int32_t recNo) {
    const std::vector<std::uint8_t> record = ledger::ReadSlot(t, ledger::FindRecNo(t, recNo));
    const auto* item = reinterpret_cast<const char*>(SlotFieldValue(record.data(), ledger::FieldOf(t, ledger::Item)));
    return {item, strnlen(item, 30)};
}

struct FaultCase {
    const char* what;
    TDiskOp op;
    bool writeThrough;
    std::function<void(TDataFile&)> run;
    std::function<bool(std::int32_t recNo, const std::string& memo)> memoAllowed;
};

bool StoredMemo(std::int32_t recNo, const std::string& memo) { return memo == MemoOf(recNo); }

// RecNo 3's memo is either version, whole (a change the journal took is
// completed by the next open); every other stays as stored.
bool OldOrNewMemo(std::int32_t recNo, const std::string& memo) {
    return StoredMemo(recNo, memo) || (recNo == 3 && memo == MemoOf(3, 2));
}

class WriteFaultTest : public EngineScratchTest<> {
protected:
    void CreateTable() {
        ledger::CreateEntryTable(Name("Entry"), true, [](TDataFile& t) {
            for (std::int32_t recNo : Stored) t.InsertRecord(EntryWithMemo(t, recNo, MemoOf(recNo)).data());
        });
    }
    void OpenTable(TDataFile& table, bool exclusive, bool writeThrough = false) {
        table.SetFileName(Name("Entry"));
        table.SetExclusive(exclusive);
        table.SetForceBufferFlush(writeThrough);
        table.OpenTable();
    }
    void OpenShared(TDataFile& table, bool writeThrough) { OpenTable(table, false, writeThrough); }
    // Writes (or flushes) the operation makes on a fresh table.
    long CountCalls(const FaultCase& c) {
        CreateTable();
        TFaultyDiskScope disk;
        TDataFile table;
        OpenShared(table, c.writeThrough);
        disk.plan.Arm(c.op, 0, 0);
        c.run(table);
        const long calls = disk.plan.Calls(c.op);
        table.CloseTable();
        return calls;
    }
    // The index's tree keeps its rules, and each key is the one its record gives.
    static void ExpectKeysOfTheirRecords(TDataFile& table, std::uint8_t index) {
        SCOPED_TRACE("index " + std::to_string(index));
        table.IndexFile().SetCurrentIndex(index);
        const TTreeShape shape = CheckTree(table.IndexFile());
        const TKeyLayout layout = table.IndexFile().CurrentLayout();
        table.IndexFile().SetCurrentIndex(idx::PrimarySlot);
        table.EndRead();
        for (const auto& [key, number] : shape.entries) {
            const std::vector<std::uint8_t> record = ledger::ReadSlot(table, number);
            std::vector<std::uint8_t> built(idx::MaxKeySize + 4, 0);
            ASSERT_TRUE(BuildRecordKey(layout, record, built.data()));
            EXPECT_EQ(std::string(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(key.size())), key)
                << "key of slot " << number;
        }
    }
    // Opened afresh: the journal has completed, the indexes agree with the
    // records, and each acknowledged record is there with an allowed memo.
    void ExpectSound(TDataFile& table, bool exclusive, const std::vector<std::int32_t>& acknowledged,
                     const std::function<bool(std::int32_t, const std::string&)>& memoAllowed) {
        OpenTable(table, exclusive);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Entry.JNL") && std::filesystem::file_size(dir_ / "Entry.JNL") > 0)
            << "the journal completed";
        EXPECT_EQ(ledger::ConsistencyProblems(table, acknowledged), "");
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
        for (std::int32_t recNo : acknowledged) {
            const std::uint32_t slot = ledger::FindRecNo(table, recNo);
            if (slot == 0) continue;  // reported above
            const std::string memo = ReadMemo(table, slot);
            EXPECT_TRUE(memoAllowed(recNo, memo)) << "memo of RecNo " << recNo << " is " << memo.size() << " bytes";
        }
    }
    void ExpectSound(const FaultCase& c) {
        std::vector<std::int32_t> acknowledged = Stored;
        acknowledged.push_back(AfterFailure);
        TDataFile table;
        ExpectSound(table, false, acknowledged, [&](std::int32_t recNo, const std::string& memo) {
            return recNo == AfterFailure ? memo == MemoOf(recNo) : c.memoAllowed(recNo, memo);
        });
        table.CloseTable();
    }
    // Runs `change` on a table `open` prepares, first with no write (or
    // read) failing to count them (at least `leastCalls`), then once with
    // each of them failing in turn: the caller is told, `sameHandle` checks
    // the table through the handle that failed before it is closed, and
    // `reopened` what its files hold afterwards.
    template <class Open, class Change, class SameHandle, class Reopened>
    void EachCallFailingInTurn(TDiskOp op, const char* what, long leastCalls, Open open, Change change,
                               SameHandle sameHandle, Reopened reopened) {
        const char* call = op == TDiskOp::Read ? " read " : " write ";
        long calls = 0;
        {
            TFaultyDiskScope disk;
            TDataFile table;
            open(table);
            disk.plan.Arm(op, 0, 0);
            change(table);
            calls = disk.plan.Calls(op);
            table.CloseTable();
        }
        EXPECT_GE(calls, leastCalls) << what << call;
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(what) + call + std::to_string(n) + " of " + std::to_string(calls));
            {
                TFaultyDiskScope disk;
                TDataFile table;
                open(table);
                disk.plan.Arm(op, n);
                EXPECT_EQ(StatusOf([&] { change(table); }),
                          op == TDiskOp::Read ? status::ReadError : status::WriteError);
                disk.plan.Disarm();
                sameHandle(table);
                table.CloseTable();
            }
            TDataFile table;
            OpenTable(table, true);
            reopened(table);
            table.CloseTable();
        }
    }
};

TEST_F(WriteFaultTest, AFailedWriteOrFlushLeavesASoundTableAndReachesTheCaller) {
    const std::vector<FaultCase> cases = {
        {"insert, write", TDiskOp::Write, false, Insert, StoredMemo},
        {"update, write", TDiskOp::Write, false, Update, StoredMemo},
        {"BLOB write, write", TDiskOp::Write, false, BlobWrite, OldOrNewMemo},
        {"insert, flush", TDiskOp::Flush, true, Insert, StoredMemo},
        {"update, flush", TDiskOp::Flush, true, Update, StoredMemo},
        {"BLOB write, flush", TDiskOp::Flush, true, BlobWrite, OldOrNewMemo},
    };
    for (const FaultCase& c : cases) {
        const long calls = CountCalls(c);
        EXPECT_GT(calls, 2) << c.what;
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(c.what) + " number " + std::to_string(n) + " of " + std::to_string(calls));
            CreateTable();
            {
                TFaultyDiskScope disk;
                TDataFile table;
                OpenShared(table, c.writeThrough);
                disk.plan.Arm(c.op, n);
                EXPECT_EQ(StatusOf([&] { c.run(table); }), status::WriteError);
                disk.plan.Disarm();
                // The same open table goes on once the disk is sound.
                table.InsertRecord(EntryWithMemo(table, AfterFailure, MemoOf(AfterFailure)).data());
                table.CloseTable();
            }
            ExpectSound(c);
        }
    }
}

// A failed write whose traces cannot be cleared leaves the table damaged
// for the handle that made it: once the write fails every read fails too (a
// disk that went away), so the shared table cannot read its headers afresh
// in place of what the failed write left in memory. Each write of the
// change failing in turn, a further write through that handle is refused
// (8965) rather than built on them, even once the disk is back; the files
// hold nothing of the failed change, and opened afresh the table is sound
// and takes writes again.
TEST_F(WriteFaultTest, AFailedWriteWhoseTracesCannotBeClearedLeavesTheHandleRefusingWrites) {
    const std::vector<FaultCase> cases = {
        {"insert", TDiskOp::Write, false, Insert, StoredMemo},
        {"update", TDiskOp::Write, false, Update, StoredMemo},
        {"BLOB write", TDiskOp::Write, false, BlobWrite, OldOrNewMemo},
        {"delete", TDiskOp::Write, false, Delete, StoredMemo},
    };
    const std::vector<std::int32_t> neverDeleted = {1, 2, 3, 5};
    for (const FaultCase& c : cases) {
        const long calls = CountCalls(c);
        EXPECT_GT(calls, 2) << c.what;
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(c.what) + " write " + std::to_string(n) + " of " + std::to_string(calls));
            CreateTable();
            {
                TFaultyDiskScope disk;
                TDataFile table;
                OpenShared(table, false);
                disk.plan.Arm(TDiskOp::Write, n);
                disk.plan.readsLostAfterFailure = true;
                EXPECT_EQ(StatusOf([&] { c.run(table); }), status::WriteError);
                disk.plan.Disarm();
                EXPECT_EQ(StatusOf([&] { Insert(table); }), status::CorruptIndexBuffers);
                table.CloseTable();
            }
            TDataFile table;
            ExpectSound(table, false, neverDeleted, c.memoAllowed);
            table.InsertRecord(EntryWithMemo(table, AfterFailure, MemoOf(AfterFailure)).data());
            table.CloseTable();
        }
    }
}

// An exclusive table writes what it cached at close. Whichever write of the
// close fails, the caller is told, and the next open finds the change whole:
// no slot in use that an index misses, no key without its record.
TEST_F(WriteFaultTest, AFailedWriteWhileAnExclusiveTableClosesIsToldAndCompletedAtTheNextOpen) {
    struct CloseCase {
        const char* what;
        std::function<void(TDataFile&)> run;
        std::vector<std::int32_t> acknowledged;
        std::function<bool(std::int32_t, const std::string&)> memoAllowed;
        std::function<void(TDataFile&)> expectChange;
    };
    const std::vector<std::int32_t> inserted = {1, 2, 3, 4, 5, 100};
    const std::vector<std::int32_t> deleted = {1, 2, 3, 5};
    auto newMemo = [](std::int32_t recNo, const std::string& memo) { return memo == MemoOf(recNo, recNo == 3 ? 2 : 0); };
    const std::vector<CloseCase> cases = {
        {"insert", Insert, inserted, StoredMemo, [](TDataFile&) {}},
        {"update", Update, Stored, StoredMemo, [](TDataFile& t) { EXPECT_EQ(ItemOf(t, 2), "Changed"); }},
        {"delete", Delete, deleted, StoredMemo, [](TDataFile& t) { EXPECT_EQ(ledger::FindRecNo(t, 4), 0u); }},
        {"memo write", BlobWrite, Stored, newMemo, [](TDataFile&) {}},
    };
    for (const CloseCase& c : cases) {
        long calls = 0;
        CreateTable();
        {
            TFaultyDiskScope disk;
            TDataFile table;
            OpenTable(table, true);
            c.run(table);
            disk.plan.Arm(TDiskOp::Write, 0, 0);
            table.CloseTable();
            calls = disk.plan.Calls(TDiskOp::Write);
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Entry.JNL")) << "a sound close leaves no journal behind";
        EXPECT_GT(calls, 1) << c.what;  // the data and an index page at least
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(c.what) + " write " + std::to_string(n) + " of " + std::to_string(calls));
            CreateTable();
            {
                TFaultyDiskScope disk;
                TDataFile table;
                OpenTable(table, true);
                c.run(table);
                disk.plan.Arm(TDiskOp::Write, n);
                EXPECT_EQ(StatusOf([&] { table.CloseTable(); }), status::WriteError);
            }
            TDataFile table;
            ExpectSound(table, true, c.acknowledged, c.memoAllowed);
            c.expectChange(table);
            table.CloseTable();
        }
    }
}

// An exclusive table's flush that fails leaves every change it did not
// write still changed: the next flush writes it, and the table opened
// afresh holds them all. Without a journal (a folder stands in its place)
// any write of the flush may fail; with one, the journal's own write or cut.
TEST_F(WriteFaultTest, AChangeAFailedFlushDidNotWriteIsWrittenByTheNext) {
    struct FlushCase {
        const char* what;
        bool journal;
        std::string failing;  // the extension of the files whose writes fail; empty for the table's
        long leastCalls;
    };
    const std::vector<FlushCase> cases = {
        {"no journal", false, "", 3},  // records, index pages and BLOB blocks at least
        {"journal", true, ".JNL", 2},  // the record and the cut
    };
    auto newMemo = [](std::int32_t recNo, const std::string& memo) { return memo == MemoOf(recNo, recNo == 3 ? 2 : 0); };
    const std::filesystem::path journal = dir_ / "Entry.JNL";
    // The changes on a fresh table, and the flush with write `n` failing (0: none).
    auto changeAndFlush = [&](const FlushCase& c, TDataFile& table, TFaultyDiskScope& disk, long n) {
        CreateTable();
        if (!c.journal) std::filesystem::create_directory(journal);
        OpenTable(table, true);
        for (auto change : {Insert, Update, BlobWrite, Delete}) {
            change(table);
            table.Fields().FreeBlobBuffers();  // as a dataset does after each post
        }
        disk.plan.Arm(TDiskOp::Write, n, 1, c.failing);
        return StatusOf([&] { table.FlushBuffers(false, false, false); });
    };
    for (const FlushCase& c : cases) {
        long calls = 0;
        {
            TFaultyDiskScope disk;
            TDataFile table;
            ASSERT_EQ(changeAndFlush(c, table, disk, 0), status::Ok);
            calls = disk.plan.Calls(TDiskOp::Write);
            table.CloseTable();
        }
        if (!c.journal) std::filesystem::remove(journal);
        EXPECT_GE(calls, c.leastCalls) << c.what;
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(c.what) + " write " + std::to_string(n) + " of " + std::to_string(calls));
            {
                TFaultyDiskScope disk;
                TDataFile table;
                EXPECT_EQ(changeAndFlush(c, table, disk, n), status::WriteError);
                disk.plan.Disarm();
                table.FlushBuffers(false, false, false);
                table.CloseTable();
            }
            if (!c.journal) std::filesystem::remove(journal);
            TDataFile table;
            ExpectSound(table, true, {1, 2, 3, 5, 100}, newMemo);
            EXPECT_EQ(ItemOf(table, 2), "Changed");
            EXPECT_EQ(ledger::FindRecNo(table, 4), 0u);
            table.CloseTable();
        }
    }
}

// An exclusive table's close whose journal fails loses no change: when the
// journal did not take the record, the close writes the files without it;
// when it did (its cut failed), the close is told and the next open
// completes the record.
TEST_F(WriteFaultTest, AnExclusiveCloseWhoseJournalFailsLosesNoChange) {
    struct JournalCase {
        const char* what;
        long failingWrite;  // of the journal's writes at close
        TStatus closed;
    };
    const std::vector<JournalCase> cases = {
        {"the record", 1, status::Ok},
        {"the cut", 2, status::WriteError},
    };
    auto newMemo = [](std::int32_t recNo, const std::string& memo) { return memo == MemoOf(recNo, recNo == 3 ? 2 : 0); };
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.what);
        CreateTable();
        {
            TFaultyDiskScope disk;
            TDataFile table;
            OpenTable(table, true);
            for (auto change : {Insert, Update, BlobWrite, Delete}) {
                change(table);
                table.Fields().FreeBlobBuffers();
            }
            disk.plan.Arm(TDiskOp::Write, c.failingWrite, 1, ".JNL");
            EXPECT_EQ(StatusOf([&] { table.CloseTable(); }), c.closed);
            EXPECT_EQ(disk.plan.Calls(TDiskOp::Write), c.failingWrite) << "the journal's writes at close";
            EXPECT_FALSE(table.TableOpen());
        }
        TDataFile table;
        ExpectSound(table, true, {1, 2, 3, 5, 100}, newMemo);
        EXPECT_EQ(ItemOf(table, 2), "Changed");
        EXPECT_EQ(ledger::FindRecNo(table, 4), 0u);
        table.CloseTable();
    }
}

// An exclusive table writes only when a cache needs room, so an insert or a
// memo change whose memo outgrows the BLOB block cache writes in the middle
// of the operation. Whichever of those writes fails, the caller is told and
// the table holds what it held before: through the same handle, after a
// flush and after a reopen, the counts agree with the records, no key lacks
// its record, and no row cached before is lost.
TEST_F(WriteFaultTest, AnExclusiveWriteThatFailsInItsMemoLeavesTheTableAsBefore) {
    const std::vector<std::int32_t> cached = {101, 102, 103};  // inserted on the open table, not yet written
    std::vector<std::int32_t> before = Stored;
    before.insert(before.end(), cached.begin(), cached.end());
    const std::string large = std::string(1200 * 1024, 'x') + MemoOf(100);
    struct MemoCase {
        const char* what;
        std::function<void(TDataFile&)> run;
    };
    const std::vector<MemoCase> cases = {
        {"insert", [&](TDataFile& t) { t.InsertRecord(EntryWithMemo(t, 100, large).data()); }},
        {"modify",
         [&](TDataFile& t) {
             t.SetCurrentRecord(ledger::FindRecNo(t, 3));
             std::vector<std::uint8_t> record = EntryWithMemo(t, 3, large);
             std::uint8_t item[31] = "Changed";
             StoreSlotField(record.data(), ledger::FieldOf(t, ledger::Item), item);
             t.ModifyRecord(record.data(), false, true);
         }},
    };
    // The rows of `before` with their memos and keys, RecNo 100 absent, RecNo 3 unchanged.
    auto expectAsBefore = [&](TDataFile& table, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ledger::ConsistencyProblems(table, before), "");
        EXPECT_EQ(ledger::FindRecNo(table, 100), 0u);
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), before.size());
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
        for (std::int32_t recNo : before) {
            const std::uint32_t slot = ledger::FindRecNo(table, recNo);
            if (slot == 0) continue;  // reported above
            EXPECT_EQ(ReadMemo(table, slot), MemoOf(recNo)) << "memo of RecNo " << recNo;
        }
        EXPECT_EQ(ItemOf(table, 3), "Offering");
    };
    auto openWithCachedRows = [&](TDataFile& table) {
        CreateTable();
        OpenTable(table, true);
        for (std::int32_t recNo : cached) {
            table.InsertRecord(EntryWithMemo(table, recNo, MemoOf(recNo)).data());
            table.Fields().FreeBlobBuffers();
        }
    };
    // The memo writes several times while it is saved.
    for (const MemoCase& c : cases)
        EachCallFailingInTurn(
            TDiskOp::Write, c.what, 2, openWithCachedRows, c.run,
            [&](TDataFile& table) {
                table.Fields().FreeBlobBuffers();
                expectAsBefore(table, "the same handle");
                table.FlushBuffers(false, false, false);
                expectAsBefore(table, "flushed");
            },
            [&](TDataFile& table) { expectAsBefore(table, "reopened"); });
}

// Rows appended for their indexes to be built once all are in (a
// statement's temporary result: exclusive, deleted at its close) are as
// many appends: a row whose memo fails to be written leaves none of its
// keys behind, held or not, and the next rows are indexed as if it had
// never been tried. Each write of the memo failing in turn.
TEST_F(WriteFaultTest, ARowThatFailsWhileRowsAwaitTheirIndexesLeavesNoKey) {
    const std::string large = std::string(1200 * 1024, 'x') + MemoOf(101);
    const auto open = [&](TDataFile& table) {
        ledger::CreateEntryTable(Name("Entry"), true, [](TDataFile&) {});
        table.SetFileName(Name("Entry"));
        table.SetExclusive(true);
        table.SetDeleteOnClose(true);
        table.OpenTable();
    };
    // The memo opened last goes with the first row saved: the failing row comes first.
    const auto append = [&](TDataFile& table, std::vector<std::int32_t> recNos, bool memo) {
        std::vector<std::vector<std::uint8_t>> rows;
        for (std::size_t i = 0; i < recNos.size(); ++i)
            rows.push_back(i == 0 && memo ? EntryWithMemo(table, recNos[i], large) : ledger::Entry(table, recNos[i]));
        std::vector<const std::uint8_t*> pointers;
        for (const auto& row : rows) pointers.push_back(row.data());
        table.AppendRecordsIndexedAfter(pointers);
        table.Fields().FreeBlobBuffers();
    };
    const auto expectRows = [&](TDataFile& table, const std::vector<std::int32_t>& recNos) {
        EXPECT_EQ(ledger::ConsistencyProblems(table, recNos), "");
        EXPECT_EQ(ledger::FindRecNo(table, 101), 0u);
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), recNos.size());
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
    };
    long calls = 0;
    {
        TFaultyDiskScope disk;
        TDataFile table;
        open(table);
        disk.plan.Arm(TDiskOp::Write, 0, 0);
        append(table, {101, 100}, true);
        calls = disk.plan.Calls(TDiskOp::Write);
        table.CloseTable();
    }
    EXPECT_GE(calls, 2) << "the memo writes while it is saved";
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(calls));
        TFaultyDiskScope disk;
        TDataFile table;
        open(table);
        disk.plan.Arm(TDiskOp::Write, n);
        EXPECT_EQ(StatusOf([&] { append(table, {101, 100}, true); }), status::WriteError);
        disk.plan.Disarm();
        table.Fields().FreeBlobBuffers();
        expectRows(table, {});
        append(table, {102, 103, 104}, false);
        expectRows(table, {102, 103, 104});
        table.CloseTable();
    }
}

// RecNo's stored record with its memo opened over its chain and written
// anew, as a dataset edits a memo.
std::vector<std::uint8_t> EditedMemo(TDataFile& table, std::int32_t recNo, const std::string& text) {
    std::vector<std::uint8_t> record = ledger::ReadSlot(table, ledger::FindRecNo(table, recNo));
    record.resize(table.GetRecordSize());
    TDataFileFields& fields = table.Fields();
    const auto check = [](TStatus result) {
        if (result != status::Ok) RaiseEngineError(result, "memo");
    };
    check(fields.OpenBlob(L, ledger::Memo, record.data(), TBlobOpenMode::Write));
    check(fields.WriteBlob(L, ledger::Memo, record.data(), 0, static_cast<std::uint32_t>(text.size()), text.data()));
    return record;
}

// A memo saved over its old chain keeps its old value when the save fails.
// An exclusive table's large memo, its chain read again as the save walks
// it and blocks written to make room, is changed in place; whichever read
// or write fails, the caller is told and the old memo reads whole through
// the same handle, after a flush and reopened.
TEST_F(WriteFaultTest, AMemoSavedOverItsChainKeepsItsOldValueWhenTheSaveFails) {
    const std::string before = std::string(700 * 1024, 'o') + MemoOf(3);
    const std::string after = std::string(800 * 1024, 'n') + MemoOf(3, 1);
    const std::vector<std::int32_t> others = {1, 2, 4, 5};
    auto open = [&](TDataFile& table) {
        CreateTable();
        OpenTable(table, true);
        table.SetCurrentRecord(ledger::FindRecNo(table, 3));
        table.ModifyRecord(EditedMemo(table, 3, before).data(), false, true);
        table.Fields().FreeBlobBuffers();
        table.FlushBuffers(false, false, false);
        table.BlobFile().DiscardBlocks();
    };
    auto change = [&](TDataFile& table) {
        std::vector<std::uint8_t> record = EditedMemo(table, 3, after);
        table.SetCurrentRecord(ledger::FindRecNo(table, 3));
        table.ModifyRecord(record.data(), false, true);
    };
    auto expectOld = [&](TDataFile& table, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ledger::ConsistencyProblems(table, Stored), "");
        EXPECT_TRUE(ReadMemo(table, ledger::FindRecNo(table, 3)) == before) << "the old memo whole";
        for (std::int32_t recNo : others) EXPECT_EQ(ReadMemo(table, ledger::FindRecNo(table, recNo)), MemoOf(recNo));
    };
    for (TDiskOp op : {TDiskOp::Read, TDiskOp::Write})
        EachCallFailingInTurn(
            op, "memo over its chain", 2, open, change,
            [&](TDataFile& table) {
                table.Fields().FreeBlobBuffers();
                expectOld(table, "the same handle");
                table.FlushBuffers(false, false, false);
                expectOld(table, "flushed");
            },
            [&](TDataFile& table) { expectOld(table, "reopened"); });
}

// RecNo `recNo` with an Item that scatters the rows over the Item index.
std::vector<std::uint8_t> ScatteredEntry(TDataFile& table, std::int32_t recNo) {
    std::string item = std::to_string(recNo * 7919 % 4001);
    item = "Item " + std::string(5 - item.size(), '0') + item;
    return ledger::Entry(table, recNo, item);
}

// A change that deletes the entry with `recNo`.
std::function<void(TDataFile&)> DeleteRecNo(std::int32_t recNo) {
    return [recNo](TDataFile& t) {
        t.SetCurrentRecord(ledger::FindRecNo(t, recNo));
        t.DeleteRecord(true);
    };
}

// An exclusive table whose index pages and memo blocks outgrow their caches
// writes while it changes its trees and frees its memos. Whichever write of
// an insert or a delete fails, the caller is told and the table holds what
// it held before: no tree is left half changed (a split half made, a count
// raised for a key that is not there), no slot half placed, no memo half
// freed under its record; and the same handle goes on inserting.
TEST_F(WriteFaultTest, AnExclusiveWriteWhosePagesLeaveTheCacheFailsWhole) {
    constexpr std::int32_t LargeMemo = 101;
    const std::string large = std::string(1200 * 1024, 'x') + MemoOf(LargeMemo);
    std::vector<std::int32_t> before = Stored;
    before.push_back(LargeMemo);
    for (std::int32_t recNo = 1000; recNo < 3000; ++recNo) before.push_back(recNo);
    struct TreeCase {
        const char* what;
        std::int32_t absent;  // the RecNo the failed change leaves out (0: none)
        std::int32_t present;  // one it leaves in
        std::function<void(TDataFile&)> run;
    };
    const std::vector<TreeCase> cases = {
        {"insert", 100, 2000, [](TDataFile& t) { t.InsertRecord(ScatteredEntry(t, 100).data()); }},
        {"delete", 0, 2000, DeleteRecNo(2000)},
        {"delete with a memo", 0, LargeMemo, DeleteRecNo(LargeMemo)},
    };
    std::uint32_t slots = 0;
    auto expectAsBefore = [&](TDataFile& table, const TreeCase& c, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ledger::ConsistencyProblems(table, before), "");
        EXPECT_EQ(ledger::FindRecNo(table, c.absent), 0u);
        EXPECT_NE(ledger::FindRecNo(table, c.present), 0u);
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), before.size());
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
        // A slot the failed insert took is a deleted one, on the chain.
        for (std::uint32_t n = slots + 1; n <= table.GetPhysicalRecordCount(); ++n)
            EXPECT_EQ(RecordSlotStatus(ledger::ReadSlot(table, n).data()), SlotDeleted) << "slot " << n;
        for (std::int32_t recNo : Stored) EXPECT_EQ(ReadMemo(table, ledger::FindRecNo(table, recNo)), MemoOf(recNo));
        EXPECT_TRUE(ReadMemo(table, ledger::FindRecNo(table, LargeMemo)) == large) << "the large memo whole";
    };
    auto openWithCachedRows = [&](TDataFile& table) {
        CreateTable();
        OpenTable(table, true);
        table.IndexFile().SetPageBudget(0);  // the smallest cache
        table.InsertRecord(EntryWithMemo(table, LargeMemo, large).data());
        table.Fields().FreeBlobBuffers();
        for (std::int32_t recNo = 1000; recNo < 3000; ++recNo) table.InsertRecord(ScatteredEntry(table, recNo).data());
        slots = table.GetPhysicalRecordCount();
    };
    std::vector<std::int32_t> after = before;
    after.push_back(AfterFailure);
    // Pages leave the cache while the trees change.
    for (const TreeCase& c : cases)
        EachCallFailingInTurn(
            TDiskOp::Write, c.what, 1, openWithCachedRows, c.run,
            [&](TDataFile& table) {
                expectAsBefore(table, c, "the same handle");
                table.FlushBuffers(false, false, false);
                expectAsBefore(table, c, "flushed");
                // The blocks of the memo kept are not handed out again.
                table.InsertRecord(EntryWithMemo(table, AfterFailure, MemoOf(AfterFailure)).data());
                table.Fields().FreeBlobBuffers();
            },
            [&](TDataFile& table) {
                EXPECT_EQ(ledger::ConsistencyProblems(table, after), "") << "reopened";
                for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
                    ExpectKeysOfTheirRecords(table, index);
                EXPECT_EQ(ReadMemo(table, ledger::FindRecNo(table, AfterFailure)), MemoOf(AfterFailure));
                EXPECT_TRUE(ReadMemo(table, ledger::FindRecNo(table, LargeMemo)) == large) << "reopened, the large memo whole";
            });
}

// The deleted slots of a table as its header and slots chain them, with the
// identity counter: what an insert takes from and a delete gives to.
struct TSlotChain {
    std::vector<std::uint32_t> deleted;  // from the chain's head
    std::uint32_t lastIdentity = 0;
    std::uint32_t slots = 0;
};

TSlotChain SlotChainOf(TDataFile& table) {
    TSlotChain chain;
    chain.lastIdentity = table.Header().lastIdentity;
    chain.slots = table.GetPhysicalRecordCount();
    for (std::uint32_t n = table.Header().deletedChainHead; n != 0 && chain.deleted.size() <= chain.slots;) {
        chain.deleted.push_back(n);
        const std::vector<std::uint8_t> slot = ledger::ReadSlot(table, n);
        if (RecordSlotStatus(slot.data()) != SlotDeleted) break;
        n = RecordSlotLink(slot.data());
    }
    return chain;
}

// Every slot has the system key its status and identity give, and no other key is there.
void ExpectSystemKeysOfTheirSlots(TDataFile& table) {
    table.IndexFile().SetCurrentIndex(idx::SystemSlot);
    const TTreeShape shape = CheckTree(table.IndexFile());
    table.IndexFile().SetCurrentIndex(idx::PrimarySlot);
    table.EndRead();
    EXPECT_EQ(shape.entries.size(), table.GetPhysicalRecordCount()) << "one system key per slot";
    for (const auto& [key, number] : shape.entries) {
        const std::vector<std::uint8_t> slot = ledger::ReadSlot(table, number);
        std::string built(idx::SystemKeySize, '\0');
        BuildSystemKey(RecordSlotStatus(slot.data()), RecordSlotIdentity(slot.data()),
                       reinterpret_cast<std::uint8_t*>(built.data()));
        EXPECT_EQ(key, built) << "system key of slot " << number;
    }
}

// An exclusive table with a small page cache reads index pages, slots and
// memo blocks again while an insert or a delete changes it. Whichever read
// fails, the caller is told and the table holds what it held before: the
// same records with all their keys and memos, the deleted slots chained as
// they were (a slot the insert added at the end may join the chain's head),
// each slot's system key in step with it, the identity counter as it was;
// and the same handle goes on inserting into the deleted slots.
TEST_F(WriteFaultTest, AnExclusiveWriteWhoseReadFailsLeavesTheTableAsBefore) {
    const std::vector<std::int32_t> deleted = {1500, 1700, 1900};
    std::vector<std::int32_t> kept = Stored;  // with the deleted slots chained
    for (std::int32_t recNo = 1000; recNo < 2000; ++recNo)
        if (std::find(deleted.begin(), deleted.end(), recNo) == deleted.end()) kept.push_back(recNo);
    struct ReadCase {
        const char* what;
        bool chain;            // deleted slots wait for the insert
        std::int32_t absent;   // the RecNo the failed change leaves out (0: none)
        std::int32_t present;  // one it leaves in
        std::function<void(TDataFile&)> run;
    };
    const auto insert = [](TDataFile& t) { t.InsertRecord(ScatteredEntry(t, 100).data()); };
    const std::vector<ReadCase> cases = {
        {"insert into a deleted slot", true, 100, 1600, insert},
        {"insert into a new slot", false, 100, 1600, insert},
        {"delete", true, 0, 1600, DeleteRecNo(1600)},
        {"delete with a memo", true, 0, 3, DeleteRecNo(3)},
    };
    TSlotChain chain;
    std::vector<std::int32_t> before;
    auto expectAsBefore = [&](TDataFile& table, const ReadCase& c, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ledger::ConsistencyProblems(table, before), "");
        EXPECT_EQ(ledger::FindRecNo(table, c.absent), 0u);
        EXPECT_NE(ledger::FindRecNo(table, c.present), 0u);
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), before.size());
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
        ExpectSystemKeysOfTheirSlots(table);
        const TSlotChain now = SlotChainOf(table);
        EXPECT_EQ(now.lastIdentity, chain.lastIdentity);
        std::vector<std::uint32_t> expected = chain.deleted;
        if (now.slots == chain.slots + 1) expected.insert(expected.begin(), now.slots);
        else EXPECT_EQ(now.slots, chain.slots);
        EXPECT_EQ(now.deleted, expected) << "the deleted slots' chain";
        for (std::int32_t recNo : Stored) EXPECT_EQ(ReadMemo(table, ledger::FindRecNo(table, recNo)), MemoOf(recNo));
    };
    auto openWithChain = [&](const ReadCase& c) {
        return [&](TDataFile& table) {
            CreateTable();
            OpenTable(table, true);
            for (std::int32_t recNo = 1000; recNo < 2000; ++recNo)
                table.InsertRecord(ScatteredEntry(table, recNo).data());
            if (c.chain)
                for (std::int32_t recNo : deleted) DeleteRecNo(recNo)(table);
            // The pages and slots are read again as the change needs them.
            table.FlushBuffers(false, false, false);
            table.IndexFile().SetPageBudget(0);
            table.IndexFile().DiscardPages();
            chain = SlotChainOf(table);
        };
    };
    for (const ReadCase& c : cases) {
        before = kept;
        if (!c.chain) before.insert(before.end(), deleted.begin(), deleted.end());
        std::vector<std::int32_t> after = before;
        after.push_back(AfterFailure);
        EachCallFailingInTurn(
            TDiskOp::Read, c.what, 3, openWithChain(c), c.run,
            [&](TDataFile& table) {
                expectAsBefore(table, c, "the same handle");
                table.FlushBuffers(false, false, false);
                expectAsBefore(table, c, "flushed");
                const TSlotChain waiting = SlotChainOf(table);
                table.InsertRecord(EntryWithMemo(table, AfterFailure, MemoOf(AfterFailure)).data());
                table.Fields().FreeBlobBuffers();
                if (!waiting.deleted.empty()) {
                    EXPECT_EQ(SlotChainOf(table).slots, waiting.slots) << "a deleted slot taken again";
                }
            },
            [&](TDataFile& table) {
                EXPECT_EQ(ledger::ConsistencyProblems(table, after), "") << "reopened";
                ExpectSystemKeysOfTheirSlots(table);
                EXPECT_EQ(ReadMemo(table, ledger::FindRecNo(table, AfterFailure)), MemoOf(AfterFailure));
            });
    }
}

// A statement's rows deleted together on an exclusive table without memos,
// with the smallest page cache, its pages and slots read again as the
// groups need them. Whichever read fails, the caller is told and each row is
// whole or gone: the rows gone are the first of those chosen, every other
// stands with all its keys, every key is its record's and each slot's system
// key is in step with it; reopened, the table says the same.
TEST_F(WriteFaultTest, RowsDeletedTogetherWhoseReadFailsLeaveEachRowWholeOrGone) {
    std::vector<std::uint32_t> chosen;
    const auto open = [&](TDataFile& table) {
        ledger::CreateEntryTable(Name("Entry"), false, [](TDataFile& t) {
            for (std::int32_t recNo = 1000; recNo < 1250; ++recNo) t.InsertRecord(ScatteredEntry(t, recNo).data());
        });
        OpenTable(table, true);
        chosen.clear();
        for (std::int32_t recNo = 1050; recNo < 1170; ++recNo) chosen.push_back(ledger::FindRecNo(table, recNo));
        table.FlushBuffers(false, false, false);
        table.IndexFile().SetPageBudget(0);
        table.IndexFile().DiscardPages();
    };
    const auto change = [&](TDataFile& table) {
        std::uint32_t deleted = 0;
        table.DeleteRecords(chosen, deleted);
    };
    const auto expectWholeOrGone = [&](TDataFile& table) {
        std::size_t gone = 0;
        while (gone < chosen.size() && RecordSlotStatus(ledger::ReadSlot(table, chosen[gone]).data()) == SlotDeleted)
            ++gone;
        for (std::size_t n = gone; n < chosen.size(); ++n)
            EXPECT_EQ(RecordSlotStatus(ledger::ReadSlot(table, chosen[n]).data()), SlotInUse) << "row " << n;
        std::vector<std::int32_t> standing;
        for (std::int32_t recNo = 1000; recNo < 1250; ++recNo)
            if (recNo < 1050 || recNo >= 1050 + static_cast<std::int32_t>(gone)) standing.push_back(recNo);
        EXPECT_EQ(ledger::ConsistencyProblems(table, standing), "");
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), standing.size());
        for (std::uint8_t index = 0; index <= table.IndexFile().GetSecondaryIndexCount(); ++index)
            ExpectKeysOfTheirRecords(table, index);
        ExpectSystemKeysOfTheirSlots(table);
    };
    EachCallFailingInTurn(TDiskOp::Read, "rows deleted together", 3, open, change,
                          [&](TDataFile& table) {
                              expectWholeOrGone(table);
                              table.FlushBuffers(false, false, false);
                          },
                          expectWholeOrGone);
}

// A memo whose save fails takes blocks it never uses: they go back to the
// free chain, so the insert that follows, the same memo again, leaves the
// memo file as long as when the first had worked.
TEST_F(WriteFaultTest, AMemoSaveThatFailsGivesBackItsBlocks) {
    const std::string large = std::string(600 * 1024, 'y') + MemoOf(100);
    const auto memoFileSize = [&] { return std::filesystem::file_size(dir_ / "Entry.BLB"); };
    std::uintmax_t sound = 0;
    long calls = 0;
    {
        CreateTable();
        TFaultyDiskScope disk;
        TDataFile table;
        OpenTable(table, true);
        disk.plan.Arm(TDiskOp::Write, 0, 0);
        table.InsertRecord(EntryWithMemo(table, 100, large).data());
        calls = disk.plan.Calls(TDiskOp::Write);
        table.CloseTable();
        sound = memoFileSize();
    }
    EXPECT_GT(calls, 1) << "the memo writes while it is saved";
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(calls));
        CreateTable();
        {
            TFaultyDiskScope disk;
            TDataFile table;
            OpenTable(table, true);
            disk.plan.Arm(TDiskOp::Write, n);
            EXPECT_EQ(StatusOf([&] { table.InsertRecord(EntryWithMemo(table, 100, large).data()); }),
                      status::WriteError);
            disk.plan.Disarm();
            table.Fields().FreeBlobBuffers();
            table.InsertRecord(EntryWithMemo(table, 100, large).data());
            table.Fields().FreeBlobBuffers();
            table.CloseTable();
        }
        EXPECT_EQ(memoFileSize(), sound);
        TDataFile table;
        OpenTable(table, true);
        EXPECT_TRUE(ReadMemo(table, ledger::FindRecNo(table, 100)) == large) << "the memo whole";
        table.CloseTable();
    }
}

// A shared table's write refused before it changed anything (a key that is
// there already) keeps its caches: the caller's open memo still reads.
TEST_F(WriteFaultTest, AWriteRefusedBeforeItChangedAnythingKeepsTheOpenMemos) {
    struct RefusedCase {
        const char* what;
        std::function<void(TDataFile&)> run;
    };
    const std::vector<RefusedCase> cases = {
        {"insert of a RecNo there already", [](TDataFile& t) { t.InsertRecord(ledger::Entry(t, 2).data()); }},
        {"modify to a RecNo there already",
         [](TDataFile& t) {
             t.SetCurrentRecord(ledger::FindRecNo(t, 4));
             t.ModifyRecord(ledger::Entry(t, 5).data(), false, true);
         }},
    };
    CreateTable();
    TDataFile table;
    OpenShared(table, false);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> record = ledger::ReadSlot(table, ledger::FindRecNo(table, 3));
        record.resize(table.GetRecordSize());
        TDataFileFields& fields = table.Fields();
        ASSERT_EQ(fields.OpenBlob(L, ledger::Memo, record.data(), TBlobOpenMode::Read), status::Ok);
        EXPECT_EQ(StatusOf([&] { c.run(table); }), status::DuplicateKey);
        std::string text(MemoOf(3).size(), '\0');
        std::uint32_t count = 0;
        EXPECT_EQ(fields.ReadBlob(L, ledger::Memo, record.data(), 0, text.data(),
                                  static_cast<std::uint32_t>(text.size()), count),
                  status::Ok);
        EXPECT_EQ(text, MemoOf(3));
        EXPECT_EQ(fields.CloseBlob(L, ledger::Memo, record.data()), status::Ok);
        table.EndRead();
    }
    table.CloseTable();
}

}  // namespace
}  // namespace orrisel::engine
