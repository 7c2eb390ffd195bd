#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "TableProbeProcess.h"
#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"

namespace orrisel::engine {
namespace {

// A query over the entry table while another process asks for it alone.
class QueryReleaseProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("orrisel-query-release-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Session().SetActive(true);
        TDataFile table;
        table.SetFileName((dir_ / "MainDb").string());
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable());
        table.OpenTable();
        for (int recNo = 1; recNo <= 5; ++recNo) table.InsertRecord(ledger::Entry(table, recNo).data());
    }
    void TearDown() override {
        Session().SetActive(false);
        std::filesystem::remove_all(dir_);
    }
    std::string ExclusiveOpenElsewhere() {
        TProbe probe({"exclusive", (dir_ / "MainDb").string()});
        std::string line = probe.Line();
        probe.Wait();
        return line;
    }
    std::filesystem::path dir_;
};

TEST_F(QueryReleaseProcessTest, AnotherProcessTakesTheTableOnceTheQueryCloses) {
    for (bool live : {false, true}) {
        TDbQuery q;
        q.SetRequestLive(live);
        q.SetDatabaseName(dir_.string());
        q.SQL().Add("select RecNo, Income from MainDb where RecNo > :R");
        q.ParamByName("R").SetAsInteger(2);
        q.Open();
        EXPECT_EQ(q.RecordCount(), 3);
        EXPECT_EQ(ExclusiveOpenElsewhere(), "error 11013") << "live " << live;
        q.Close();
        EXPECT_EQ(ExclusiveOpenElsewhere(), "ok") << "live " << live;
    }
}

// A live result reads its source while it stands open: the read frame its
// source's open began is over, so another process writes meanwhile, and the
// query's next open of the statement counts what it wrote.
TEST_F(QueryReleaseProcessTest, AnotherProcessWritesWhileALiveQueryStandsOpen) {
    TDbQuery q;
    q.SetRequestLive(true);
    q.SetDatabaseName(dir_.string());
    q.SQL().Add("select RecNo, Income from MainDb where RecNo > :R");
    q.ParamByName("R").SetAsInteger(2);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    {
        TProbe writer({"insert", (dir_ / "MainDb").string(), "1000", "2"});
        EXPECT_EQ(writer.Line(), "ok 1000");
        EXPECT_EQ(writer.Line(), "ok 1001");
        EXPECT_EQ(writer.Wait(), 0);
    }
    q.Close();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 5);
    q.Close();
}

// A statement run again after another process inserted rows it selects:
// the second run's source open finds the other process's write and counts
// the new rows, though the first run's close kept its table's state.
TEST_F(QueryReleaseProcessTest, AStatementRunAgainCountsRowsAnotherProcessInserted) {
    const auto run = [&] {
        TDbQuery q;
        q.SetDatabaseName(dir_.string());
        q.SQL().Add("select Count(RecNo) As N, Sum(Income) As S from MainDb where Kind = :K");
        q.ParamByName("K").SetAsString("IN");
        q.Open();
        const std::pair<int, double> got{q.FieldByName("N").AsInteger(), q.FieldByName("S").AsFloat()};
        q.Close();
        return got;
    };
    EXPECT_EQ(run(), (std::pair<int, double>{5, 5000.0}));
    {
        TProbe writer({"insert", (dir_ / "MainDb").string(), "1000", "3"});
        EXPECT_EQ(writer.Line(), "ok 1000");
        EXPECT_EQ(writer.Wait(), 0);
    }
    EXPECT_EQ(run(), (std::pair<int, double>{8, 8000.0}));
}

// A statement taken up by a query's open runs at once in the read frame
// its (last) source's open began. Whatever the statement reads of its
// sources (rows through a condition, nothing but the header's count, a
// join's rows), that frame is over once the open returns: another process
// inserts while the query stands open, and the next run counts its rows.
TEST_F(QueryReleaseProcessTest, AnotherProcessWritesWhileATakenUpQueryStandsOpen) {
    const std::pair<const char*, const char*> statements[] = {
        {"select Count(RecNo), Sum(Income) from MainDb where Kind = :K", "rows through a condition"},
        {"select Count(*) from MainDb", "the header's count"},
        // Its last source's open leaves its frame for the narrowing.
        {"select Count(*), Sum(b.Income) from MainDb a join MainDb b on a.RecNo = b.RecNo where a.Kind = :K",
         "two sources"},
    };
    int rows = 5;
    for (const auto& [sql, what] : statements) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(what) + ", run " + std::to_string(run));
            TDbQuery q;
            q.SetDatabaseName(dir_.string());
            q.SQL().Add(sql);
            if (q.ParamCount() > 0) q.ParamByName("K").SetAsString("IN");
            q.Open();
            EXPECT_EQ(q.Fields()[0]->AsInteger(), rows);
            {
                TProbe writer({"insert", (dir_ / "MainDb").string(), std::to_string(1000 + rows), "1"});
                EXPECT_EQ(writer.Line(), "ok " + std::to_string(1000 + rows));
                EXPECT_EQ(writer.Wait(), 0);
            }
            ++rows;
            q.Close();
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
