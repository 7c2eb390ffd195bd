#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/MemoryFile.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexIntegrity.h"
#include "engine/table/DataFileCursor.h"
#include "platform/os/Clock.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;
using testing::AppendTestRows;
using testing::CreateTestTable;
using testing::RowsText;
using testing::TTestRows;

// A statement's result table goes to the session at its close and comes
// back, emptied, to the next statement whose result has the same definition.
class KeptResultTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        fs::create_directories(dir_ / "private");
        GetEngineSession().SetPrivateDirectory(Name("private"));
        // Shaped like the ledger: day, kind, item, income, outcome, memo.
        CreateTestTable(Name("l"),
                        {{"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                         {"Income", ft::Float}, {"Outcome", ft::Float}, {"Note", ft::Blob, 0, fieldsubtype::Memo}},
                        {{"100", "IN", "Offering", "1000", ""},
                         {"101", "IN", "Tithe", "500", ""},
                         {"107", "OUT", "Rent", "", "300"},
                         {"108", "IN", "Offering", "200", ""},
                         {"140", "OUT", "Rent", "", "250"},
                         {"141", "IN", os::Utf8ToCp949("감사헌금"), "70", ""}});
    }

    std::unique_ptr<TDataQuery> Open(const std::string& sql) {
        auto q = std::make_unique<TDataQuery>();
        q->SetDatabaseDirectory(dir_.string());
        (void)q->Prepare(sql);
        TDataFile* result = nullptr;
        (void)q->Execute(result);
        return q;
    }

    static TDataFile& Result(TDataQuery& q) { return *q.Binding().resultTable; }

    // Prepare, run, read every row, close: as the ledger's views do.
    std::string Rows(const std::string& sql) {
        std::unique_ptr<TDataQuery> q = Open(sql);
        const std::string rows = RowsText(Result(*q));
        q->Close();
        return rows;
    }

    // The reader's fields as "name type size" each.
    static std::string FieldsText(TDataFile& table) {
        std::string out;
        for (std::uint16_t n = 1; n <= table.Fields().GetFieldCount(); ++n) {
            EngineFieldDescriptor f;
            table.Fields().GetFieldDescriptor(TFieldList::Logical, n, f);
            out += (n > 1 ? ", " : "") + f.name + " " + std::to_string(f.fieldType) + " " + std::to_string(f.size);
        }
        return out;
    }

    static std::size_t Kept() { return GetEngineSession().KeptResults().Count(); }

    // What the result's files hold (flushed), data file then index file.
    static std::vector<std::uint8_t> Image(TDataFile& table) {
        table.FlushBuffers(false, false, false);
        std::vector<std::uint8_t> bytes;
        for (TFileHandler* file : {static_cast<TFileHandler*>(&table), static_cast<TFileHandler*>(&table.IndexFile())}) {
            const TMemoryFile* memory = file->MemoryFile();
            if (memory == nullptr) return {};
            bytes.insert(bytes.end(), memory->Data(), memory->Data() + memory->Size());
        }
        return bytes;
    }

    std::vector<std::string> PrivateFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "private")) names.push_back(entry.path().filename());
        return names;
    }
};

// Statements one after another, each closed before the next: a result of
// another definition is never handed to a statement (fields, their types
// and sizes, the order its index gives, the hidden average count), and no
// row of an earlier run is left in a result taken up again.
TEST_F(KeptResultTest, EachStatementGetsItsOwnDefinitionAndOnlyItsRows) {
    const std::string korean = os::Utf8ToCp949("감사헌금");
    const struct {
        const char* sql;
        const char* fields;
        std::string rows;
    } runs[] = {
        {"SELECT SUM(Income) AS InSummary, SUM(Outcome) AS OutSummary FROM l WHERE Day = 100",
         "InSummary 7 0, OutSummary 7 0", "1000|0"},
        {"SELECT SUM(Income) AS InSummary, SUM(Outcome) AS OutSummary FROM l WHERE Day < 108",
         "InSummary 7 0, OutSummary 7 0", "1500|300"},
        // Same names, another type.
        {"SELECT SUM(Day) AS InSummary, SUM(Day) AS OutSummary FROM l WHERE Day < 108",
         "InSummary 6 0, OutSummary 6 0", "308|308"},
        {"SELECT Kind, Item FROM l GROUP BY Kind, Item ORDER BY Kind, Item",
         "Kind 1 4, Item 1 10", "IN|Offering; IN|Tithe; IN|" + korean + "; OUT|Rent"},
        // Same fields and indexes but for the order they give.
        {"SELECT Kind, Item FROM l ORDER BY Kind, Item", "Kind 1 4, Item 1 10",
         "IN|Offering; IN|Offering; IN|Tithe; IN|" + korean + "; OUT|Rent; OUT|Rent"},
        {"SELECT Kind, Item FROM l ORDER BY Item, Kind", "Kind 1 4, Item 1 10",
         "IN|Offering; IN|Offering; OUT|Rent; OUT|Rent; IN|Tithe; IN|" + korean},
        // Same names, a narrower text.
        {"SELECT Kind, Kind AS Item FROM l WHERE Day > 139 ORDER BY Kind", "Kind 1 4, Item 1 4", "IN|IN; OUT|OUT"},
        {"SELECT Item, AVG(Income) AS Mean FROM l GROUP BY Item ORDER BY Item", "Item 1 10, Mean 7 0",
         "Offering|600; Rent|0; Tithe|500; " + korean + "|70"},
        {"SELECT Item, SUM(Income) AS Mean FROM l GROUP BY Item ORDER BY Item", "Item 1 10, Mean 7 0",
         "Offering|1200; Rent|0; Tithe|500; " + korean + "|70"},
        {"SELECT SUM(Income) AS InSummary, SUM(Outcome) AS OutSummary FROM l WHERE Day = 100",
         "InSummary 7 0, OutSummary 7 0", "1000|0"},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& run : runs) {
            SCOPED_TRACE(run.sql);
            std::unique_ptr<TDataQuery> q = Open(run.sql);
            EXPECT_EQ(FieldsText(Result(*q)), run.fields);
            EXPECT_EQ(RowsText(Result(*q)), run.rows);
            q->Close();
        }
    }
    EXPECT_GT(Kept(), 0u);
}

// A result taken up again holds, once its statement has run, the very
// bytes a new one would: the emptying leaves nothing of the run before.
TEST_F(KeptResultTest, TakenResultHoldsTheBytesOfANewOne) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    const char* const statements[] = {
        "SELECT SUM(Income) AS InSummary, SUM(Outcome) AS OutSummary FROM l WHERE Day = 100",
        "SELECT Kind, Item, SUM(Income) AS S FROM l GROUP BY Kind, Item ORDER BY Kind, Item",
        "SELECT DISTINCT Kind FROM l",
        "SELECT Day, Item FROM l WHERE Day > 100 ORDER BY Item DESC",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        GetEngineSession().KeptResults().Clear();
        std::unique_ptr<TDataQuery> first = Open(sql);
        const std::string name = Result(*first).FileName();
        const std::vector<std::uint8_t> fresh = Image(Result(*first));
        ASSERT_FALSE(fresh.empty());
        first->Close();
        ASSERT_EQ(Kept(), 1u);
        std::unique_ptr<TDataQuery> second = Open(sql);
        EXPECT_EQ(Kept(), 0u);
        EXPECT_EQ(Result(*second).FileName(), name);  // taken up, not made anew
        EXPECT_EQ(Result(*second).Owner(), second.get());
        const std::vector<std::uint8_t> taken = Image(Result(*second));
        ASSERT_EQ(taken.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) ASSERT_EQ(taken[i], fresh[i]) << "at " << i;
        second->Close();
    }
}

// One grouped result taken up run after run, each of another size (a
// thousand groups, more than its record cache holds, none, a few, one):
// after each run its rows and every index's entries are a new result's of
// that run, so no row and no index key an earlier, larger or smaller run
// left is in it.
TEST_F(KeptResultTest, ATakenResultHoldsOnlyItsRunsGroupsWhateverRanBefore) {
    TTestRows lines;
    for (int day = 0; day < 1200; ++day)
        lines.push_back({std::to_string(day), day % 3 == 0 ? "OUT" : "IN",
                         (day % 2 == 0 ? os::Utf8ToCp949("헌금") : std::string("Item")) + std::to_string(day * 7 % 500),
                         std::to_string(day % 50), ""});
    CreateTestTable(Name("g"),
                    {{"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 12}, {"Income", ft::Float},
                     {"Outcome", ft::Float}},
                    lines);
    const auto sql = [](int from, int to) {
        return "SELECT Kind, Item, SUM(Income) AS S FROM g WHERE Day >= " + std::to_string(from) + " AND Day < " +
               std::to_string(to) + " GROUP BY Kind, Item ORDER BY Item, Kind";
    };
    // Rows in the primary order, then each index's keys and records.
    const auto contents = [](TDataFile& result) {
        std::vector<std::string> seen{RowsText(result)};
        TIndexFile& index = result.IndexFile();
        for (int slot = 0; slot <= TDataFileCursor(result).GetSecondaryIndexCount(); ++slot) {
            index.SetCurrentIndex(static_cast<std::uint8_t>(slot));
            const TIndexIntegrity tree = CheckIndexIntegrity(index);
            EXPECT_TRUE(tree.Sound()) << slot;
            std::string entries;
            for (const auto& [key, record] : tree.entries) entries += key + "@" + std::to_string(record) + ";";
            seen.push_back(entries);
        }
        return seen;
    };
    const std::pair<int, int> runs[] = {{0, 1200}, {100, 140}, {0, 0}, {300, 1100}, {7, 8}, {0, 1200}, {1190, 1200}};
    for (const auto& [from, to] : runs) {
        SCOPED_TRACE(sql(from, to));
        GetEngineSession().KeptResults().Clear();
        std::unique_ptr<TDataQuery> fresh = Open(sql(from, to));
        const std::vector<std::string> expected = contents(Result(*fresh));
        fresh->Close();
        // The runs before, taken up by this one in turn, left it larger or smaller.
        for (const auto& [otherFrom, otherTo] : runs) Rows(sql(otherFrom, otherTo));
        ASSERT_EQ(Kept(), 1u);
        std::unique_ptr<TDataQuery> taken = Open(sql(from, to));
        EXPECT_EQ(Kept(), 0u);
        EXPECT_EQ(contents(Result(*taken)), expected);
        taken->Close();
    }
}

// Runs that end early leave rows, filters and positions on their result:
// the next statement's result starts without any of them.
TEST_F(KeptResultTest, WhatARunLeftOnItsResultIsGoneForTheNext) {
    const char* sql = "SELECT Day, Item FROM l WHERE Day > 100";
    const std::string all = RowsText(Result(*Open(sql)));
    // Stopped after its first row.
    {
        auto q = std::make_unique<TDataQuery>();
        q->SetDatabaseDirectory(dir_.string());
        (void)q->Prepare(sql);
        q->SetProgressCallback([](std::uint32_t, std::uint32_t, bool& cancel) { cancel = true; });
        TDataFile* result = nullptr;
        (void)q->Execute(result);
        EXPECT_NE(RowsText(*result), all);
        q->Close();
    }
    EXPECT_EQ(Rows(sql), all);
    // A reader's filter left on the result, standing on its last row.
    {
        std::unique_ptr<TDataQuery> q = Open(sql);
        TDataFile& result = Result(*q);
        TFilter* filter = nullptr;
        ASSERT_EQ(result.IndexFile().CreateFilter(nullptr, {}, nullptr,
                                                  [](void*, const std::uint8_t*, std::uint32_t n) { return n == 1; },
                                                  false, filter),
                  status::Ok);
        ASSERT_EQ(result.IndexFile().ActivateFilter(filter), status::Ok);
        ASSERT_EQ(result.IndexFile().GetFilterCount(), 1);
        TDataFileCursor(result).Last();
        q->Close();
    }
    ASSERT_EQ(Kept(), 1u);
    std::unique_ptr<TDataQuery> q = Open(sql);
    EXPECT_EQ(Kept(), 0u);
    EXPECT_EQ(Result(*q).IndexFile().GetFilterCount(), 0);
    EXPECT_EQ(RowsText(Result(*q)), all);
}

// Nothing of a source is kept with a result: a row written by another
// handle between two statements is in the second one's sum.
TEST_F(KeptResultTest, SourceChangesBetweenStatementsReachTheResult) {
    const char* sql = "SELECT SUM(Income) AS InSummary, SUM(Outcome) AS OutSummary FROM l WHERE Day = 100";
    EXPECT_EQ(Rows(sql), "1000|0");
    ASSERT_EQ(Kept(), 1u);
    {
        TDataFile other;
        other.SetFileName(Name("l"));
        other.OpenTable();
        AppendTestRows(other, {{"100", "IN", "Gift", "5", "7"}});
    }
    EXPECT_EQ(Rows(sql), "1005|7");
}

// Kept results hold no file in the private directory: a statement taking
// one up claims no name there, and one open beside it never gets the name
// the taken one holds without a file. A result of another directory is not
// kept, and a freed session or a stopped engine leaves nothing behind.
TEST_F(KeptResultTest, KeptResultsLeaveNoFileOnDisk) {
    const char* sql = "SELECT Kind, Item FROM l GROUP BY Kind, Item ORDER BY Kind, Item";
    const std::string rows = Rows(sql);
    EXPECT_EQ(Kept(), 1u);
    EXPECT_TRUE(PrivateFiles().empty());
    std::unique_ptr<TDataQuery> a = Open(sql);
    EXPECT_EQ(Kept(), 0u);
    std::unique_ptr<TDataQuery> b = Open(sql);
    EXPECT_NE(Result(*a).FileName(), Result(*b).FileName());
    EXPECT_EQ(RowsText(Result(*a)), rows);
    EXPECT_EQ(RowsText(Result(*b)), rows);
    EXPECT_EQ(PrivateFiles(), std::vector<std::string>{fs::path(Result(*b).FileName()).filename()});  // b's claim
    a->Close();
    b->Close();
    EXPECT_TRUE(PrivateFiles().empty());
    EXPECT_EQ(Kept(), 1u);  // the second replaced the first under the same key

    // Made in another directory: not kept.
    fs::create_directories(dir_ / "other");
    GetEngineSession().SetPrivateDirectory(Name("other"));
    std::unique_ptr<TDataQuery> c = Open(sql);
    EXPECT_EQ(fs::path(Result(*c).FileName()).parent_path(), dir_ / "other");
    GetEngineSession().SetPrivateDirectory(Name("private"));
    c->Close();
    EXPECT_EQ(Kept(), 1u);
    EXPECT_TRUE(fs::is_empty(dir_ / "other"));

    // A session of its own, freed.
    {
        std::unique_ptr<TFileSession> session = CreateEngineSession();
        TFileSession* const previous = &GetEngineSession();
        SetEngineSession(session.get());
        session->SetPrivateDirectory(Name("other"));
        std::unique_ptr<TDataQuery> d = Open(sql);
        d->Close();
        d.reset();
        EXPECT_EQ(session->KeptResults().Count(), 1u);
        EXPECT_TRUE(fs::is_empty(dir_ / "other"));
        SetEngineSession(previous);
        FreeEngineSession(session);
        EXPECT_TRUE(fs::is_empty(dir_ / "other"));
    }
    StopEngine();
    EXPECT_TRUE(PrivateFiles().empty());
}

// A kept result holds its name without a file claiming it: the first of
// its files to go to disk claims the name then, or moves the result to a
// name of its own when something took it meanwhile. Nothing under a name
// the result did not claim is ever written or removed.
class KeptResultOnDiskTest : public KeptResultTest {
protected:
    // Same result definition: a few rows held in memory, and past the
    // bound (1 MB) a result's file goes to disk at.
    static constexpr const char* kFew = "SELECT Day, Note FROM big WHERE Day < 3 ORDER BY Note";
    static constexpr const char* kAll = "SELECT Day, Note FROM big ORDER BY Note";
    static constexpr std::uint32_t kRows = 5000;

    void SetUp() override {
        KeptResultTest::SetUp();
        TTestRows rows;
        for (std::uint32_t n = 0; n < kRows; ++n) rows.push_back({std::to_string(n), Note(n)});
        CreateTestTable(Name("big"), {{"Day", ft::Int32}, {"Note", ft::String, 250}}, rows);
    }

    static std::string Note(std::uint32_t n) {
        const std::string digits = std::to_string(100000 + n);
        return digits + std::string(238, 'x') + digits;  // the field's whole width
    }

    // The name the kept result holds, after a run of kFew.
    std::string KeepOne() {
        std::unique_ptr<TDataQuery> q = Open(kFew);
        const std::string name = Result(*q).FileName();
        EXPECT_EQ(RowsText(Result(*q)), "0|" + Note(0) + "; 1|" + Note(1) + "; 2|" + Note(2));
        q->Close();
        EXPECT_EQ(Kept(), 1u);
        EXPECT_TRUE(PrivateFiles().empty());
        return name;
    }

    // Every row of kAll's result, in its order, with nothing else.
    static void ExpectAll(TDataFile& result) {
        ASSERT_FALSE(result.Unwritten());  // gone to disk
        ASSERT_EQ(result.GetPhysicalRecordCount(), kRows);
        TDataFileCursor cursor(result);
        std::vector<std::uint8_t> row(result.GetRecordSize());
        cursor.First();
        for (std::uint32_t n = 0; n < kRows; ++n) {
            ASSERT_EQ(cursor.GetNextRecord(row.data()), status::Ok) << n;
            ASSERT_EQ(testing::FieldText(result, 2, row.data()), Note(n)) << n;
        }
        EXPECT_NE(cursor.GetNextRecord(row.data()), status::Ok);
    }

    static std::string Leaf(const std::string& name) { return fs::path(name).filename(); }
};

TEST_F(KeptResultOnDiskTest, NothingInTheWayTheNameIsClaimed) {
    const std::string name = KeepOne();
    std::unique_ptr<TDataQuery> q = Open(kAll);
    EXPECT_EQ(Result(*q).FileName(), name);
    ExpectAll(Result(*q));
    EXPECT_TRUE(fs::exists(dir_ / "private" / Leaf(name)));
    q->Close();
    EXPECT_TRUE(PrivateFiles().empty());
    EXPECT_EQ(Kept(), 0u);  // its files went to disk: not kept
    (void)KeepOne();
}

// A crashed process's file, or another session's or process's result,
// under the name the kept result holds.
TEST_F(KeptResultOnDiskTest, ANameTakenMeanwhileMovesTheResult) {
    const std::string name = KeepOne();
    const fs::path left = dir_ / "private" / Leaf(name);
    {
        std::ofstream out(left, std::ios::binary);
        out << "left by a process that stopped";
    }
    {
        std::unique_ptr<TDataQuery> q = Open(kAll);
        EXPECT_NE(Result(*q).FileName(), name);
        ExpectAll(Result(*q));
        q->Close();
    }
    std::ifstream in(left, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left by a process that stopped");
    EXPECT_EQ(PrivateFiles(), std::vector<std::string>{Leaf(name)});
}

TEST_F(KeptResultOnDiskTest, AnotherSessionTakingTheNameKeepsItsFile) {
    const std::string name = KeepOne();
    TFileSession& mine = GetEngineSession();
    std::unique_ptr<TFileSession> other = CreateEngineSession();
    SetEngineSession(other.get());
    other->SetPrivateDirectory(Name("private"));
    std::unique_ptr<TDataQuery> theirs = Open(kAll);
    // Free on disk and not held by that session: the same name.
    ASSERT_EQ(Result(*theirs).FileName(), name);
    SetEngineSession(&mine);
    std::unique_ptr<TDataQuery> ours = Open(kAll);
    EXPECT_NE(Result(*ours).FileName(), name);
    ExpectAll(Result(*ours));
    ours->Close();
    SetEngineSession(other.get());
    ExpectAll(Result(*theirs));
    theirs->Close();
    theirs.reset();
    SetEngineSession(&mine);
    FreeEngineSession(other);
    EXPECT_TRUE(PrivateFiles().empty());
}

TEST_F(KeptResultOnDiskTest, AClaimThatFailsFailsTheStatementAndLeavesNothing) {
    (void)KeepOne();
    fs::remove_all(dir_ / "private");
    try {
        (void)Open(kAll);
        ADD_FAILURE() << "ran without its directory";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), status::BadPath) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir_ / "private"));
    fs::create_directories(dir_ / "private");
    std::unique_ptr<TDataQuery> q = Open(kAll);
    ExpectAll(Result(*q));
    q->Close();
    EXPECT_TRUE(PrivateFiles().empty());
}

// Results with a memo column copy BLOBs into a file of their own: they are
// not kept, and each run still gets its rows.
TEST_F(KeptResultTest, ResultsWithBlobsAreNotKept) {
    const char* sql = "SELECT Item, Note FROM l WHERE Day = 101";
    EXPECT_EQ(Rows(sql), "Tithe|NULL");
    EXPECT_EQ(Kept(), 0u);
    EXPECT_EQ(Rows(sql), "Tithe|NULL");
}

}  // namespace
}  // namespace orrisel::engine
