#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "PeerTestSupport.h"
#include "engine/index/RecordFilter.h"
#include "engine/sql/TableConditions.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;

// The ledger's own statements on a seeded ledger-shaped table, answered by
// the engine and by SQLite over the same rows. Amounts are whole numbers so
// sums agree exactly; every row has an income and an outcome, so sums
// never meet the groups of nulls where the two differ.
class SelectPeerTest : public testing::PeerScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PeerScratchTest::SetUp());
        Exec("CREATE TABLE l (Day INTEGER, Kind TEXT, Item TEXT, Income REAL, Outcome REAL, Person TEXT)");
        Exec("CREATE TABLE p (Person TEXT, Team TEXT)");
        std::mt19937 rng(20261212);
        const char* items[] = {"Offering", "Tithe", "Rent", "Gift", "Mission", "Salary"};
        const char* people[] = {"Kim", "Lee", "Park", "Choi", "Jung"};
        testing::TTestRows rows;
        for (int i = 0; i < 400; ++i) {
            const bool in = rng() % 3 != 0;
            const std::string item = items[rng() % 6];
            const std::string person = people[rng() % 5];
            const std::string income = std::to_string(in ? 1000 * (1 + rng() % 50) : 0);
            const std::string outcome = std::to_string(in ? 0 : 500 * (1 + rng() % 40));
            const std::string day = std::to_string(738000 + static_cast<int>(rng() % 365));
            rows.push_back({day, in ? "IN" : "OUT", item, income, outcome, person});
            Exec("INSERT INTO l VALUES (" + day + ", '" + rows.back()[1] + "', '" + item + "', " + income + ", " +
                 outcome + ", '" + person + "')");
        }
        testing::CreateTestTable(Name("l"),
                                 {{"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                                  {"Income", ft::Float}, {"Outcome", ft::Float}, {"Person", ft::String, 10}},
                                 rows);
        const testing::TTestRows teams = {{"Kim", "Choir"}, {"Lee", "Choir"}, {"Park", "Youth"}, {"Han", "Youth"}};
        for (const auto& t : teams) Exec("INSERT INTO p VALUES ('" + t[0] + "', '" + t[1] + "')");
        testing::CreateTestTable(Name("p"), {{"Person", ft::String, 10}, {"Team", ft::String, 10}}, teams);
    }
    void Exec(const std::string& sql) { PeerExec(sql); }

    std::string Peer(const std::string& sql) { return testing::PeerRows(db_, sql); }
    std::string Engine(const std::string& sql) { return testing::EngineRows(dir_.string(), sql); }

};

struct TPeerCase {
    const char* engine;
    const char* peer;  // the same question as SQLite asks it, where the wording differs
};

TEST_F(SelectPeerTest, LedgerQueriesAgreeWithSqlite) {
    const TPeerCase cases[] = {
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day >= 738010 AND Day < 738017", nullptr},
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day BETWEEN 738031 AND 738061", nullptr},
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day < 738200", nullptr},
        {"SELECT Kind, Item, SUM(Income) AS InSummary, SUM(Outcome) FROM l GROUP BY Kind, Item",
         "SELECT Kind, Item, SUM(Income), SUM(Outcome) FROM l GROUP BY Kind, Item ORDER BY Kind, Item"},
        {"SELECT Person, SUM(Income), COUNT(*), MIN(Outcome), MAX(Income) FROM l GROUP BY Person",
         "SELECT Person, SUM(Income), COUNT(*), MIN(Outcome), MAX(Income) FROM l GROUP BY Person ORDER BY Person"},
        {"SELECT Item, AVG(Income) FROM l WHERE Kind = 'IN' GROUP BY Item",
         "SELECT Item, AVG(Income) FROM l WHERE Kind = 'IN' GROUP BY Item ORDER BY Item"},
        // Hundreds of groups, most met once: every group keeps its own row and sums.
        {"SELECT Day, COUNT(*), SUM(Income), MIN(Outcome), MAX(Income) FROM l GROUP BY Day",
         "SELECT Day, COUNT(*), SUM(Income), MIN(Outcome), MAX(Income) FROM l GROUP BY Day ORDER BY Day"},
        {"SELECT Item, Person, SUM(Income), COUNT(*) FROM l WHERE Kind = 'IN' GROUP BY Item, Person "
         "ORDER BY Person, Item",
         nullptr},
        {"SELECT DISTINCT Person FROM l", "SELECT DISTINCT Person FROM l ORDER BY Person"},
        {"SELECT Kind, Item FROM l GROUP BY Kind, Item",
         "SELECT Kind, Item FROM l GROUP BY Kind, Item ORDER BY Kind, Item"},
        {"SELECT Person, Kind, COUNT(*), SUM(Outcome) FROM l WHERE Day < 738200 GROUP BY Person, Kind",
         "SELECT Person, Kind, COUNT(*), SUM(Outcome) FROM l WHERE Day < 738200 GROUP BY Person, Kind "
         "ORDER BY Person, Kind"},
        {"SELECT Day, Item FROM l WHERE Item LIKE '%i%' AND Day < 738100 ORDER BY Day, Item", nullptr},
        {"SELECT COUNT(*) FROM l WHERE Item = 'Rent' AND Income > 0", nullptr},
        {"SELECT Day, Income FROM l WHERE Person = 'Kim' AND Day < 738040 ORDER BY Day DESC, Income",
         nullptr},
        {"SELECT p.Team, SUM(l.Income) FROM l, p WHERE l.Person = p.Person GROUP BY p.Team",
         "SELECT p.Team, SUM(l.Income) FROM l, p WHERE l.Person = p.Person GROUP BY p.Team ORDER BY p.Team"},
        {"SELECT p.Person, COUNT(l.Day) FROM p LEFT JOIN l ON p.Person = l.Person GROUP BY p.Person",
         "SELECT p.Person, COUNT(l.Day) FROM p LEFT JOIN l ON p.Person = l.Person GROUP BY p.Person "
         "ORDER BY p.Person"},
    };
    for (const TPeerCase& c : cases) {
        const std::string expected = Peer(c.peer != nullptr ? c.peer : c.engine);
        EXPECT_FALSE(expected.empty()) << c.engine;
        EXPECT_EQ(Engine(c.engine), expected) << c.engine;
    }
}

// Results too large to stay in memory go to their file in the private
// folder and read back the same; small ones never reach the disk beyond the
// empty file that reserves their name. Either way the files go with the
// statement.
class ResultSpillPeerTest : public testing::PeerScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PeerScratchTest::SetUp());
        PeerExec("CREATE TABLE w (Id INTEGER, Note TEXT)");
        std::mt19937 rng(20261213);
        testing::TTestRows rows;
        PeerExec("BEGIN");
        for (int i = 0; i < 6000; ++i) {
            std::string note(200, ' ');
            for (char& c : note) c = static_cast<char>('a' + rng() % 26);
            rows.push_back({std::to_string(i), note});
            PeerExec("INSERT INTO w VALUES (" + rows.back()[0] + ", '" + note + "')");
        }
        PeerExec("COMMIT");
        testing::CreateTestTable(Name("w"), {{"Id", ft::Int32}, {"Note", ft::String, 200}}, rows);
    }
};

TEST_F(ResultSpillPeerTest, LargeResultsSpillToDiskAndReadBackTheSame) {
    struct TCase {
        const char* sql;
        bool onDisk;  // its rows outgrow what a result keeps in memory
    };
    const TCase cases[] = {
        {"SELECT Id, Note FROM w ORDER BY Note", true},
        {"SELECT Note, Id FROM w WHERE Id >= 500", true},
        {"SELECT Id, Note FROM w WHERE Id < 50 ORDER BY Note", false},
        {"SELECT COUNT(*), MAX(Id) FROM w", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string name;
        {
            TDataQuery query;
            query.SetDatabaseDirectory(dir_.string());
            ASSERT_EQ(query.Prepare(c.sql), status::Ok);
            TDataFile* result = nullptr;
            ASSERT_EQ(query.Execute(result), status::Ok);
            ASSERT_NE(result, nullptr);
            name = result->FileName();
            EXPECT_EQ(result->Unwritten(), !c.onDisk);
            EXPECT_EQ(fs::file_size(name) > 0, c.onDisk);
            EXPECT_EQ(testing::RowsText(*result), testing::PeerRows(db_, c.sql));
        }
        EXPECT_FALSE(fs::exists(name));
        EXPECT_FALSE(fs::exists(fs::path(name).replace_extension(".IDX")));
    }
}

// One table's statements over enough rows for many of a reader's runs: a
// whole scan, an index range, conditions left to each row, a LIKE, with
// null amounts and deleted rows among them, and again after another
// statement deleted and changed rows between the runs. Whole-number
// amounts, so sums agree exactly; no group of only nulls.
TEST_F(SelectPeerTest, LongScansOfOneTableAgreeWithSqliteAcrossChanges) {
    Exec("CREATE TABLE s (Id INTEGER, Day INTEGER, Grp INTEGER, Amount REAL, Note TEXT)");
    std::mt19937 rng(20261214);
    testing::TTestRows rows;
    Exec("BEGIN");
    for (int id = 1; id <= 4000; ++id) {
        std::string note(120, ' ');
        for (char& ch : note) ch = static_cast<char>('a' + rng() % 26);
        const std::string amount = id % 11 == 0 ? "" : std::to_string(100 * (id % 37));
        rows.push_back({std::to_string(id), std::to_string(738000 + id / 9), std::to_string(id % 7), amount, note});
        Exec("INSERT INTO s VALUES (" + rows.back()[0] + ", " + rows.back()[1] + ", " + rows.back()[2] + ", " +
             (amount.empty() ? "NULL" : amount) + ", '" + note + "')");
    }
    Exec("COMMIT");
    testing::CreateTestTable(Name("s"),
                             {{"Id", ft::Int32}, {"Day", ft::Int32}, {"Grp", ft::Int32}, {"Amount", ft::Float},
                              {"Note", ft::String, 120}},
                             rows, {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
    const TPeerCase cases[] = {
        {"SELECT SUM(Amount) FROM s", nullptr},
        {"SELECT SUM(Amount), SUM(Amount) FROM s WHERE Day < 738300", nullptr},
        {"SELECT SUM(Amount) FROM s WHERE Day = 738200", nullptr},
        {"SELECT SUM(Amount), COUNT(*) FROM s", nullptr},
        {"SELECT SUM(Amount), COUNT(Amount) FROM s WHERE Day < 738300", nullptr},
        {"SELECT SUM(Amount) FROM s WHERE Day >= 738100 AND Grp <> 2", nullptr},
        {"SELECT SUM(Amount), COUNT(*) FROM s WHERE Amount > 1000 AND Grp < 5", nullptr},
        {"SELECT Id, Amount FROM s WHERE Note LIKE '%qz%' ORDER BY Id", nullptr},
        {"SELECT Id, Grp FROM s WHERE Day = 738200 ORDER BY Id", nullptr},
        {"SELECT Grp, SUM(Amount) FROM s WHERE Day <= 738350 GROUP BY Grp", "SELECT Grp, SUM(Amount) FROM s "
                                                                           "WHERE Day <= 738350 GROUP BY Grp ORDER BY Grp"},
    };
    // A progress count asks every row read: sums are then added from each
    // row's copy, not where the table holds the record.
    const auto counted = [&](const std::string& sql) {
        TDataQuery query;
        std::uint32_t calls = 0;
        query.SetProgressCallback([&](std::uint32_t, std::uint32_t, bool&) { ++calls; });
        testing::BindStatement(query, dir_.string(), sql);
        query.ExecuteSelect();
        EXPECT_GT(calls, 0u);
        return testing::RowsText(*query.Binding().resultTable);
    };
    const auto agree = [&](const char* when) {
        for (const TPeerCase& c : cases) {
            SCOPED_TRACE(std::string(when) + ": " + c.engine);
            const std::string expected = Peer(c.peer != nullptr ? c.peer : c.engine);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(Engine(c.engine), expected);
            EXPECT_EQ(counted(c.engine), expected);
        }
    };
    agree("as built");
    for (const char* change : {"DELETE FROM s WHERE Grp = 3", "UPDATE s SET Amount = 7 WHERE Grp = 4",
                               "DELETE FROM s WHERE Day > 738150 AND Day < 738160"}) {
        ASSERT_NO_FATAL_FAILURE(EngineExec(change));
        ASSERT_NO_FATAL_FAILURE(Exec(change));
        agree(change);
    }
}

// Plain results in an ORDER BY's order, the rows SQLite gives in the same
// order: equal sort keys keep the order the source gave them (its record
// order, as SQLite's rowid), nulls first, Korean texts matched by LIKE and
// ordered, and results, plain and grouped, whose rows outgrow what a result
// keeps in memory.
class OrderedResultPeerTest : public testing::PeerScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PeerScratchTest::SetUp());
        PeerExec("CREATE TABLE k (Seq INTEGER, Day INTEGER, Item TEXT, Amount REAL, Note TEXT)");
        const char* items[] = {"감사헌금", "주일헌금", "십일조", "감사예물", "선교비", "건축헌금"};
        std::mt19937 rng(20261215);
        testing::TTestRows rows;
        PeerExec("BEGIN");
        for (int seq = 1; seq <= 6000; ++seq) {
            // Few days for many rows: long runs of equal keys.
            const std::string day = seq % 17 == 0 ? "" : std::to_string(738000 + rng() % 90);
            const std::string item = seq % 23 == 0 ? "" : items[rng() % 6];
            const std::string amount = seq % 13 == 0 ? "" : std::to_string(100 * (rng() % 40));
            std::string note(150, ' ');
            for (char& c : note) c = static_cast<char>('a' + rng() % 26);
            rows.push_back({std::to_string(seq), day, os::Utf8ToCp949(item), amount, note});
            const auto value = [](const std::string& v, bool text) {
                return v.empty() ? std::string("NULL") : text ? "'" + v + "'" : v;
            };
            PeerExec("INSERT INTO k VALUES (" + rows.back()[0] + ", " + value(day, false) + ", " + value(item, true) +
                     ", " + value(amount, false) + ", '" + note + "')");
        }
        PeerExec("COMMIT");
        testing::CreateTestTable(Name("k"),
                                 {{"Seq", ft::Int32}, {"Day", ft::Int32}, {"Item", ft::String, 20},
                                  {"Amount", ft::Float}, {"Note", ft::String, 150}},
                                 rows, {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
    }
};

TEST_F(OrderedResultPeerTest, TiesNullsAndKoreanTextsComeInSqlitesOrder) {
    struct TCase {
        std::string engine;
        std::string peer;  // with the ties' order spelt out
        bool onDisk;        // its rows outgrow what a result keeps in memory
    };
    const std::vector<TCase> cases = {
        {"SELECT Item, Seq, Day, Amount FROM k WHERE Item LIKE '%감사%' AND (Day <= 738060 AND Day >= 738020) "
         "ORDER BY Day",
         "SELECT Item, Seq, Day, Amount FROM k WHERE Item LIKE '%감사%' AND (Day <= 738060 AND Day >= 738020) "
         "ORDER BY Day, Seq",
         false},
        {"SELECT Seq, Day, Item FROM k WHERE Item LIKE '%헌금%' ORDER BY Day",
         "SELECT Seq, Day, Item FROM k WHERE Item LIKE '%헌금%' ORDER BY Day, Seq", false},
        {"SELECT Seq, Amount, Day FROM k WHERE Seq < 3000 ORDER BY Amount",
         "SELECT Seq, Amount, Day FROM k WHERE Seq < 3000 ORDER BY Amount, Seq", false},
        {"SELECT Seq, Day, Item, Note FROM k ORDER BY Day", "SELECT Seq, Day, Item, Note FROM k ORDER BY Day, Seq",
         true},
        {"SELECT Item, COUNT(*), SUM(Amount) FROM k WHERE Item LIKE '%헌%' GROUP BY Item",
         "SELECT Item, COUNT(*), SUM(Amount) FROM k WHERE Item LIKE '%헌%' GROUP BY Item ORDER BY Item", false},
        // Grouped results put in at once, their ties in the order their
        // groups were met: hundreds of groups with null days and items, and
        // a group for every row whose memo-length texts take it to the file.
        // Sums of a column without nulls: a group of only nulls sums to zero
        // here, to NULL there.
        {"SELECT Day, Item, COUNT(*), SUM(Seq) FROM k GROUP BY Day, Item ORDER BY Item",
         "SELECT Day, Item, COUNT(*), SUM(Seq) FROM k GROUP BY Day, Item ORDER BY Item, MIN(Seq)", false},
        {"SELECT Note, Item, COUNT(*), SUM(Seq) FROM k GROUP BY Note, Item ORDER BY Item",
         "SELECT Note, Item, COUNT(*), SUM(Seq) FROM k GROUP BY Note, Item ORDER BY Item, MIN(Seq)", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.engine);
        const std::string expected = testing::PeerRows(db_, c.peer);
        EXPECT_FALSE(expected.empty());
        TDataQuery query;
        testing::BindStatement(query, dir_.string(), os::Utf8ToCp949(c.engine));
        query.ExecuteSelect();
        TDataFile& result = *query.Binding().resultTable;
        EXPECT_EQ(result.Unwritten(), !c.onDisk);
        EXPECT_EQ(os::Cp949ToUtf8(testing::RowsText(result)), expected);
    }
}

// Signed numbers compared with an indexed column: the same rows as SQLite,
// and the index answers the condition (a filter graded fully served, no
// condition left to test row by row).
TEST_F(SelectPeerTest, SignedNumbersAgreeWithSqliteAndUseTheIndex) {
    Exec("CREATE TABLE b (Line INTEGER, Amount INTEGER)");
    testing::TTestRows rows;
    for (int line = 1; line <= 40; ++line) {
        rows.push_back({std::to_string(line), std::to_string(line % 13 - 6)});
        Exec("INSERT INTO b VALUES (" + rows.back()[0] + ", " + rows.back()[1] + ")");
    }
    testing::CreateTestTable(Name("b"), {{"Line", ft::Int32}, {"Amount", ft::Int32}}, rows,
                             {ledger::Index("", {1}, true), ledger::Index("AMOUNT", {2}, false)});
    for (const char* sql : {"SELECT Line FROM b WHERE Amount > -3 ORDER BY Line",
                            "SELECT Line FROM b WHERE Amount = -6 ORDER BY Line",
                            "SELECT Line FROM b WHERE Amount BETWEEN -4 AND -2 ORDER BY Line",
                            "SELECT Line FROM b WHERE Amount IN (-5, +2) ORDER BY Line",
                            "SELECT COUNT(*) FROM b WHERE Amount < -1"}) {
        SCOPED_TRACE(sql);
        const std::string expected = Peer(sql);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Engine(sql), expected);
        TDataQuery query;
        testing::BindStatement(query, dir_.string(), sql);
        TStatementRun run;
        PrepareConditions(query.Statement(), query.Binding(), query.Settings(), run);
        EXPECT_EQ(run.residualCondition, nullptr);
        ASSERT_EQ(run.filters.size(), 1u);
        EXPECT_EQ(run.filters.front().handle->OptimisationLevel(), 0);
        DropSourceFilters(run);
    }
}

}  // namespace
}  // namespace orrisel::engine
