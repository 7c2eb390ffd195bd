#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../IndexTestSupport.h"
#include "TableProbeProcess.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/StoredBytes.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

class TableSharingProcessTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Entry");
        TDataFile table;
        table.SetFileName(path_);
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable(true));
    }
    void OpenShared(TDataFile& table) {
        table.SetFileName(path_);
        table.OpenTable();
    }
    std::uint32_t Counter(const char* extension) const {
        return LoadU32(testing::FileBytes(dir_ / (std::string("Entry") + extension)).data());
    }

    std::string path_;
};

TEST_F(TableSharingProcessTest, RecordLockOfAnotherProcessFailsAfterTheRetries) {
    TDataFile table;
    OpenShared(table);
    for (int i = 1; i <= 3; ++i) table.InsertRecord(ledger::Entry(table, i).data());
    {
        TProbe holder({"lock", path_, "2", "3000"});
        ASSERT_EQ(holder.Line(), "locked");
        table.SetLockRetryCount(2);
        table.SetLockWaitTime(20);
        EXPECT_EQ(StatusOf([&] { table.LockRecord(2); }), 10258);
        table.SetCurrentRecord(2);
        EXPECT_EQ(StatusOf([&] { table.DeleteRecord(true); }), 10258);
        EXPECT_EQ(StatusOf([&] { table.LockTable(); }), 10241);
        EXPECT_EQ(StatusOf([&] { table.LockRecord(3); }), 0);  // other records stay free
        table.UnlockRecord(3);
    }
    EXPECT_EQ(ledger::FindRecNo(table, 2), 2u);  // the refused delete changed nothing
    {
        // A lock released while the retries go on is obtained.
        TProbe holder({"lock", path_, "2", "200"});
        ASSERT_EQ(holder.Line(), "locked");
        table.SetLockRetryCount(15);
        table.SetLockWaitTime(100);
        EXPECT_EQ(StatusOf([&] { table.LockRecord(2); }), 0);
        EXPECT_EQ(holder.Wait(), 0);
        table.UnlockRecord(2);
    }
    table.LockTable();
    TProbe other({"lock", path_, "1", "0"});
    EXPECT_EQ(other.Line(), "error 10258");
    table.UnlockTable();
}

// An edit's record lock lasts until the edit is posted or given up: a
// modify refused (a duplicate key, a broken rule) leaves the edit open and
// its lock held, the write's own locks released; once the edit is given up
// another process locks the record, and a modify posted releases it too.
TEST_F(TableSharingProcessTest, ARefusedModifyKeepsTheEditsLockUntilTheEditEnds) {
    TDataFile table;
    OpenShared(table);
    for (int i = 1; i <= 3; ++i) table.InsertRecord(ledger::Entry(table, i).data());
    TDataFileCursor cursor(table);
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    auto edit = [&] {
        table.SetCurrentRecord(ledger::FindRecNo(table, 2));
        ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), status::Ok);
    };
    auto otherLocks = [&] {
        TProbe other({"lock", path_, std::to_string(ledger::FindRecNo(table, 2)), "0"});
        return other.Line();
    };
    edit();
    const std::vector<std::uint8_t> duplicate = ledger::Entry(table, 3);
    EXPECT_EQ(StatusOf([&] { table.ModifyRecord(duplicate.data(), true, true); }), 9729);
    EXPECT_EQ(otherLocks(), "error 10258");
    // The write's semaphore went with the refusal: another process writes.
    TProbe inserter({"insert", path_, "7"});
    EXPECT_EQ(inserter.Wait(), 0);
    table.UnlockRecord(0);
    EXPECT_EQ(otherLocks(), "locked");

    edit();
    const std::vector<std::uint8_t> changed = ledger::Entry(table, 2, "Tithe");
    table.ModifyRecord(changed.data(), true, true);
    EXPECT_EQ(otherLocks(), "locked");
    EXPECT_EQ(ledger::FindRecNo(table, 7), 4u);
}

TEST_F(TableSharingProcessTest, EachWriteCountsTheChangesAndIsSeenWithoutReopening) {
    TDataFile table, lazy;
    table.SetStrictChangeDetection(true);
    OpenShared(table);
    OpenShared(lazy);
    table.InsertRecord(ledger::Entry(table, 1).data());
    EXPECT_EQ(ledger::FindRecNo(table, 50), 0u);
    lazy.Refresh();
    EXPECT_EQ(ledger::FindRecNo(lazy, 1), 1u);
    const std::uint32_t dat = Counter(".DAT"), index = Counter(".IDX"), blob = Counter(".BLB");
    TProbe writer({"insert", path_, "50", "1"});
    EXPECT_EQ(writer.Line(), "ok 50");
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(Counter(".DAT"), dat + 1);
    EXPECT_EQ(Counter(".IDX"), index + 1);
    EXPECT_EQ(Counter(".BLB"), blob + 1);
    EXPECT_EQ(ledger::FindRecNo(table, 50), 2u);
    EXPECT_EQ(ledger::RecNoOf(table, ledger::ReadSlot(table, 2).data()), 50);
    // Without strict detection the cached pages answer until the next read
    // from the file.
    EXPECT_EQ(ledger::FindRecNo(lazy, 50), 0u);
    lazy.Refresh();
    EXPECT_EQ(ledger::FindRecNo(lazy, 50), 2u);
    // And the other way round: our insert is seen by a new process at once.
    table.InsertRecord(ledger::Entry(table, 60).data());
    TProbe reader({"find", path_, "60"});
    EXPECT_EQ(reader.Line(), "3");
}

TEST_F(TableSharingProcessTest, ConcurrentInsertersLeaveEveryRecordOnceAndEveryIndexConsistent) {
    constexpr int Writers = 4, Each = 2500;
    std::vector<std::unique_ptr<TProbe>> writers;
    for (int w = 0; w < Writers; ++w)
        writers.push_back(std::make_unique<TProbe>(std::vector<std::string>{"insert", path_, std::to_string(w * 100000), std::to_string(Each)}));
    for (auto& w : writers) EXPECT_EQ(w->Wait(), 0);
    std::vector<std::int32_t> expected;
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < Each; ++i) expected.push_back(w * 100000 + i);
    TDataFile table;
    OpenShared(table);
    EXPECT_EQ(table.GetPhysicalRecordCount(), static_cast<std::uint32_t>(Writers * Each));
    EXPECT_EQ(ledger::ConsistencyProblems(table, expected), "");
}

// A writer killed anywhere in its work: what it reported as inserted stays
// found through every index, and what it was doing is there whole or not at
// all.
TEST_F(TableSharingProcessTest, WriterKilledAtRandomPoints) {
    std::mt19937 random(1113);
    std::vector<std::int32_t> reported;
    std::int32_t next = 1;
    for (int round = 0; round < 20; ++round) {
        TProbe writer({"insert", path_, std::to_string(next), "100000"});
        const int lines = 1 + static_cast<int>(random() % 400);
        for (int i = 0; i < lines; ++i) {
            const std::string line = writer.Line();
            if (line.rfind("ok ", 0) != 0) break;
            reported.push_back(std::stoi(line.substr(3)));
        }
        ::usleep(static_cast<useconds_t>(random() % 400));
        writer.Kill();
        for (std::string line = writer.Line(); line.rfind("ok ", 0) == 0; line = writer.Line())
            reported.push_back(std::stoi(line.substr(3)));
        next = (round + 1) * 100000;

        TDataFile table;
        OpenShared(table);
        for (std::int32_t recNo : reported) {
            const std::uint32_t n = ledger::FindRecNo(table, recNo);
            ASSERT_NE(n, 0u) << "round " << round << " RecNo " << recNo;
            EXPECT_EQ(ledger::RecNoOf(table, ledger::ReadSlot(table, n).data()), recNo);
        }
        // The killed insert's flush went through the journal: it is there
        // whole or not at all, so every index agrees with the records.
        std::string problems;
        try {
            problems = ledger::ConsistencyProblems(table, reported);
        } catch (const EDbEngineError& e) {
            problems = e.what();
        }
        EXPECT_EQ(problems, "") << "round " << round;
    }
}

}  // namespace
}  // namespace orrisel::engine

namespace orrisel::engine {
namespace {

TEST_F(TableSharingProcessTest, CursorWalkSeesRecordsAnotherProcessInsertsBetweenCalls) {
    TDataFile table;
    table.SetStrictChangeDetection(true);
    OpenShared(table);
    for (int recNo : {10, 30, 50}) table.InsertRecord(ledger::Entry(table, recNo).data());
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    TDataFileCursor(table).First();
    ASSERT_EQ(TDataFileCursor(table).GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(ledger::RecNoOf(table, buffer.data()), 10);
    for (const char* recNo : {"20", "60"}) {
        TProbe writer({"insert", path_, recNo, "1"});
        EXPECT_EQ(writer.Line(), std::string("ok ") + recNo);
        EXPECT_EQ(writer.Wait(), 0);
    }
    std::vector<std::int32_t> rest;
    while (TDataFileCursor(table).GetNextRecord(buffer.data()) == status::Ok)
        rest.push_back(ledger::RecNoOf(table, buffer.data()));
    EXPECT_EQ(rest, (std::vector<std::int32_t>{20, 30, 50, 60}));
    EXPECT_EQ(TDataFileCursor(table).GetPriorRecord(buffer.data()), status::Ok);
    EXPECT_EQ(ledger::RecNoOf(table, buffer.data()), 60);
    EXPECT_EQ(TDataFileCursor(table).GetRecordCount(), 5);
}

}  // namespace
}  // namespace orrisel::engine
