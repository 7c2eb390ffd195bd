// An open for a caller that reads at once (OpenTableReading) reads the
// headers under a reader slot it leaves begun for that caller's first read,
// which then looks for no changes. That is sound only while no writer can
// come between: a writer waits for the frame, the frame ends where its
// caller ends it (or at the open, for a table it cannot cover), and the
// read after it finds what a writer did meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../KeptTableSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/IndexFormat.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

constexpr int Rows = 5;

TStatus InsertStatus(TDataFile& writer, int recNo) {
    try {
        writer.InsertRecord(ledger::Entry(writer, recNo).data());
        return status::Ok;
    } catch (const EDbEngineError& e) {
        return e.ErrorCode();
    }
}

int CountRows(TDataFile& table) {
    TDataFileCursor cursor(table);
    cursor.SwitchToIndexNumber(idx::NoIndex);
    cursor.First();
    std::vector<std::uint8_t> record(table.GetRecordSize());
    int rows = 0;
    while (cursor.GetNextRecord(record.data()) == status::Ok) ++rows;
    return rows;
}

class OpenReadFrameTest : public EngineScratchTest<> {
protected:
    void Create(bool memo) {
        path_ = Name(memo ? "WithMemo" : "Entry");
        ledger::CreateEntryTable(path_, memo, [](TDataFile& t) {
            for (int recNo = 1; recNo <= Rows; ++recNo) t.InsertRecord(ledger::Entry(t, recNo).data());
        });
    }
    // A shared handle that tries each lock once.
    void OpenShared(TDataFile& table, bool readOnly, bool reading) {
        table.SetFileName(path_);
        table.SetExclusive(false);
        table.SetReadOnly(readOnly);
        table.SetLockRetryCount(0);
        if (reading) table.OpenTableReading();
        else table.OpenTable();
    }
    std::string path_;
};

// Without a BLOB file the frame stands until the caller ends it: a writer
// is refused meanwhile, and goes through once it ended; the reader's next
// read finds the row. A table with a BLOB file ends the frame at the open.
TEST_F(OpenReadFrameTest, AWriterWaitsForTheFrameUntilItsCallerEndsIt) {
    for (bool memo : {false, true}) {
        SCOPED_TRACE(memo ? "with a BLOB file" : "without a BLOB file");
        Create(memo);
        // Its pauses do not sleep: a refused writer gives up at once.
        testing::TFaultyDiskScope disk;
        TDataFile writer, reader;
        OpenShared(writer, false, false);
        OpenShared(reader, true, true);
        EXPECT_EQ(InsertStatus(writer, 100), memo ? status::Ok : status::LockFailure);
        reader.EndRead();
        if (!memo) {
            EXPECT_EQ(InsertStatus(writer, 100), status::Ok);
        }
        EXPECT_EQ(CountRows(reader), Rows + 1);
        // Each read ends its own frame: the writer is free again.
        EXPECT_EQ(InsertStatus(writer, 101), status::Ok);
        reader.Refresh();
        EXPECT_EQ(CountRows(reader), Rows + 2);
    }
}

// The open that takes what the last close kept (its open files, pages and
// rows) reads the headers under its frame too: another session's insert
// between the two opens is counted, and the kept rows are not taken for
// the file's.
TEST_F(OpenReadFrameTest, AnotherSessionsWriteBetweenTwoFramedOpensIsFound) {
    Create(false);
    TDataFile reader;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenShared(reader, true, true);
        reader.EndRead();
        EXPECT_EQ(CountRows(reader), Rows + round);
        EXPECT_EQ(reader.GetPhysicalRecordCount(), static_cast<std::uint32_t>(Rows + round));
        reader.CloseTable();
        testing::InFreshSession([&] {
            TDataFile writer;
            OpenShared(writer, false, false);
            EXPECT_EQ(InsertStatus(writer, 200 + round), status::Ok);
            writer.CloseTable();
        });
    }
}

// An open that fails after its frame began leaves no reader slot behind.
TEST_F(OpenReadFrameTest, AFailedOpenLeavesNoReaderSlot) {
    path_ = Name("Locked");
    TTableCreateArgs args = ledger::EntryTable(false);
    args.format.encrypted = true;
    args.format.password = "secret";
    {
        TDataFile table;
        table.SetFileName(path_);
        table.SetExclusive(true);
        table.CreateTable(args);
    }
    TDataFile writer, reader;
    GetEngineSession().AddPassword("secret");
    OpenShared(writer, false, false);
    GetEngineSession().RemoveAllPasswords();
    try {
        OpenShared(reader, true, true);
        ADD_FAILURE() << "opened without its password";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), status::PasswordRequired);
    }
    EXPECT_FALSE(reader.TableOpen());
    EXPECT_EQ(InsertStatus(writer, 100), status::Ok);
}

}  // namespace
}  // namespace orrisel::engine
