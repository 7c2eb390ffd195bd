#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "../KeptTableSupport.h"
#include "PeerTestSupport.h"
#include "engine/index/RecordFilter.h"
#include "engine/sql/QueryRows.h"
#include "engine/sql/TableConditions.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

// Joins answered by the engine and by SQLite over the same rows: entries
// (m) reached from their lines through the primary key, lines (d) reached
// from the entries through a non-unique index whose slots were reused by
// deleted and re-inserted rows, and notes (p) without any index.
class JoinPeerTest : public testing::PeerScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PeerScratchTest::SetUp());
        Both("CREATE TABLE m (RecNo INTEGER, Day INTEGER, Kind TEXT)", "m",
             {{"RecNo", ft::Int32}, {"Day", ft::Int32}, {"Kind", ft::String, 4}},
             {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
        Both("CREATE TABLE d (RecNo INTEGER, Master INTEGER, Name TEXT, Money REAL)", "d",
             {{"RecNo", ft::Int32}, {"Master", ft::Int32}, {"Name", ft::String, 10}, {"Money", ft::Float}},
             {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
        Both("CREATE TABLE p (Master INTEGER, Note TEXT)", "p", {{"Master", ft::Int32}, {"Note", ft::String, 10}}, {});
        const char* names[] = {"Kim", "Lee", "Park", "Choi", "Jung", "Kang"};
        for (int i = 1; i <= 40; ++i) {
            Insert("m", std::to_string(i) + ", " + std::to_string(100 + i % 9) + ", '" + (i % 3 ? "IN" : "OUT") + "'");
            if (i % 4 == 0) Insert("p", std::to_string(i) + ", 'note" + std::to_string(i) + "'");
        }
        // Lines of entries 1-45 (41-45 have no entry), one without an entry.
        for (int i = 1; i <= 90; ++i) {
            const std::string master = i == 90 ? "NULL" : std::to_string(1 + (i * 7) % 45);
            Insert("d", std::to_string(i) + ", " + master + ", '" + names[i % 6] + "', " + std::to_string(i * 10));
        }
        // Free slots taken again by lines of other entries.
        Exec("DELETE FROM d WHERE Name = 'Lee'");
        Exec("DELETE FROM p WHERE Master = 8");
        for (int i = 91; i <= 100; ++i)
            Insert("d", std::to_string(i) + ", " + std::to_string(i % 12) + ", 'Han', " + std::to_string(i));
        Insert("p", "12, 'again'");
    }

    void Both(const std::string& create, const char* name, const std::vector<testing::TTestColumn>& columns,
              std::vector<TIndexDescriptor> indexes) {
        ASSERT_EQ(sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        testing::CreateTestTable(Name(name), columns, {}, std::move(indexes));
    }
    // The same statement through both.
    void Exec(const std::string& sql) {
        PeerExec(sql);
        EngineExec(sql);
    }
    void Insert(const char* table, const std::string& values) {
        Exec(std::string("INSERT INTO ") + table + " VALUES (" + values + ")");
    }

    // Rows sorted: the order of rows with equal keys is each engine's own.
    static std::string Sorted(const std::string& rows) {
        std::vector<std::string> list;
        std::string::size_type start = 0;
        while (start < rows.size()) {
            const auto end = rows.find("; ", start);
            list.push_back(rows.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? rows.size() : end + 2;
        }
        std::sort(list.begin(), list.end());
        std::ostringstream out;
        for (std::size_t i = 0; i < list.size(); ++i) out << (i ? "; " : "") << list[i];
        return out.str();
    }

    std::string Peer(const std::string& sql) { return testing::PeerRows(db_, sql); }
    std::string Engine(const std::string& sql) { return testing::EngineRows(dir_.string(), sql); }

    // Some rows, the same as SQLite's, and the same combinations in the
    // same order with and without narrowing, the narrowed rows read a run
    // to a frame or gathered from many runs.
    void ExpectJoinedAsSqlite(const std::string& sql) {
        const std::string expected = Sorted(Peer(sql));
        EXPECT_FALSE(expected.empty()) << sql;
        EXPECT_EQ(Sorted(Engine(sql)), expected) << sql;
        const std::string plain = Combinations(sql, false);
        EXPECT_EQ(Combinations(sql, true), plain) << sql;
        EXPECT_EQ(Combinations(sql, true, true), plain) << sql;
    }

    // Every combination the nested loops give, in their order: each
    // source's RecNo (or first column) in the order the sources nest.
    // `between(rows)` is called after each combination.
    std::string Combinations(const std::string& sql, bool reduce, bool fromBuffers = false,
                             const std::function<void(const std::string& rows)>& between = {}) {
        TDataQuery query;
        query.SetDatabaseDirectory(dir_.string());
        query.ResetForParse(sql);
        query.ParseStatement();
        query.BindQuery();
        TStatementRun run;
        PrepareConditions(query.Statement(), query.Binding(), query.Settings(), run);
        TQueryRows rows(query.Statement(), query.Settings(), run);
        rows.SetReduction(reduce);
        rows.SetRowsFromBuffers(fromBuffers);
        rows.FirstRow();
        rows.FilterBy(run.residualCondition.get());
        std::string out;
        while (rows.NextRow()) {
            if (!run.residualCondition || rows.Holds(*run.residualCondition)) {
                out += out.empty() ? "" : "; ";
                for (const auto& source : query.Statement().sources)
                    out += source->correlationName + "=" +
                           testing::FieldText(*source->table, 1, source->recordBuffer.data()) + " ";
                if (between) between(out);
            }
        }
        DropSourceFilters(run);
        return out;
    }

    // Entries (e) 1..count, of Day 1 where `passes` says so, else 0, each
    // with one line (v) of about 220 bytes in the same place of its table.
    void EntriesWithWideLines(int count, bool (*passes)(int)) {
        Both("CREATE TABLE e (RecNo INTEGER, Day INTEGER)", "e", {{"RecNo", ft::Int32}, {"Day", ft::Int32}},
             {ledger::Index("", {1}, true)});
        Both("CREATE TABLE v (RecNo INTEGER, Master INTEGER, Pad TEXT)", "v",
             {{"RecNo", ft::Int32}, {"Master", ft::Int32}, {"Pad", ft::String, 200}},
             {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            Insert("e", n + ", " + (passes(i) ? "1" : "0"));
            Insert("v", n + ", " + n + ", 'line" + n + "'");
        }
    }

    // The engine's rows with a progress callback: the last ordinal and
    // percentage it reported, cancelling on its first call when asked.
    struct TProgressRun {
        std::string rows;
        std::uint32_t lastOrdinal = 0, lastPercent = 0, calls = 0;
    };
    TProgressRun WithProgress(const std::string& sql, bool cancelAtOnce) {
        TProgressRun run;
        TDataQuery query;
        query.SetDatabaseDirectory(dir_.string());
        query.ResetForParse(sql);
        query.ParseStatement();
        query.BindQuery();
        query.SetProgressCallback([&](std::uint32_t ordinal, std::uint32_t percent, bool& cancel) {
            ++run.calls;
            run.lastOrdinal = ordinal;
            run.lastPercent = percent;
            cancel = cancelAtOnce;
        });
        query.ExecuteSelect();
        run.rows = testing::RowsText(*query.Binding().resultTable);
        return run;
    }
};

TEST_F(JoinPeerTest, InnerAndLeftJoinsAgreeWithSqlite) {
    const char* cases[] = {
        // the inner table's primary key
        "SELECT d.RecNo, d.Name, m.Kind FROM d JOIN m ON d.Master = m.RecNo",
        "SELECT d.RecNo, m.Day FROM d LEFT JOIN m ON d.Master = m.RecNo",
        "SELECT d.Name, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE d.Name LIKE '%a%' AND m.Day >= 104",
        "SELECT d.RecNo, m.Kind FROM d, m WHERE d.Master = m.RecNo AND m.Kind = 'OUT' AND d.Money > 300",
        // a non-unique index over reused slots
        "SELECT m.RecNo, d.RecNo, d.Name FROM m JOIN d ON m.RecNo = d.Master",
        "SELECT m.RecNo, d.Name FROM m LEFT JOIN d ON m.RecNo = d.Master",
        "SELECT m.RecNo, d.Name FROM m LEFT JOIN d ON m.RecNo = d.Master WHERE d.Name LIKE 'K%'",
        // an inner table without an index
        "SELECT m.RecNo, p.Note FROM m JOIN p ON m.RecNo = p.Master",
        "SELECT m.RecNo, p.Note FROM m LEFT JOIN p ON m.RecNo = p.Master WHERE m.Day < 103",
        // three tables
        "SELECT d.RecNo, m.Kind, p.Note FROM d JOIN m ON d.Master = m.RecNo JOIN p ON p.Master = m.RecNo",
    };
    for (const char* sql : cases) {
        const std::string expected = Sorted(Peer(sql));
        EXPECT_FALSE(expected.empty()) << sql;
        EXPECT_EQ(Sorted(Engine(sql)), expected) << sql;
    }
}

TEST_F(JoinPeerTest, GroupedJoinsAsTheLedgerRunsThem) {
    const char* cases[] = {
        "SELECT d.Name, m.Kind, SUM(d.Money) FROM d JOIN m ON d.Master = m.RecNo WHERE d.Name LIKE '%n%' "
        "AND (m.Day <= 106 AND m.Day >= 101) GROUP BY d.Name, m.Kind",
        "SELECT m.Kind, d.Name, SUM(d.Money) FROM d JOIN m ON d.Master = m.RecNo WHERE m.Kind = 'IN' "
        "GROUP BY m.Kind, d.Name",
    };
    for (const char* sql : cases) {
        const std::string expected = Sorted(Peer(sql));
        EXPECT_FALSE(expected.empty()) << sql;
        EXPECT_EQ(Sorted(Engine(sql)), expected) << sql;
    }
}

// Inner joins whose inner table's filters let the outer table be narrowed
// first through its index on the link column: same rows as SQLite, and the
// same rows in the same order as the loops give without narrowing.
TEST_F(JoinPeerTest, NarrowedOuterRowsJoinAsWithoutNarrowing) {
    struct TCase {
        const char* sql;
        bool empty;  // no row at all
    };
    const TCase cases[] = {
        // lines (reused slots of a non-unique index) narrowed to the entries of some days
        {"SELECT d.RecNo, d.Name, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day BETWEEN 102 AND 104", false},
        {"SELECT d.RecNo, m.Day FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day = 103 AND d.Name LIKE '%a%'", false},
        {"SELECT d.RecNo, m.Kind FROM d, m WHERE d.Master = m.RecNo AND m.Day >= 106 AND d.Money > 300", false},
        {"SELECT d.Name, SUM(d.Money) FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day <= 102 AND m.Kind = 'IN' "
         "GROUP BY d.Name",
         false},
        // entries narrowed through their primary key to the lines' masters
        {"SELECT m.RecNo, m.Kind, d.Name FROM m JOIN d ON m.RecNo = d.Master WHERE d.Master <= 12 AND m.Kind = 'IN'",
         false},
        // two links narrowing the same entries
        {"SELECT m.RecNo, d.RecNo, e.RecNo FROM m JOIN d ON m.RecNo = d.Master JOIN d e ON m.RecNo = e.Master "
         "WHERE d.Master BETWEEN 2 AND 14 AND e.Master BETWEEN 8 AND 20",
         false},
        // the inner table's filters leave nothing
        {"SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day > 200", true},
        // parts of the inner table's condition that no index serves narrow as well
        {"SELECT d.RecNo, m.Day FROM d JOIN m ON d.Master = m.RecNo WHERE m.Kind = 'OUT' AND m.Day >= 103 "
         "AND d.Name LIKE '%a%'",
         false},
        {"SELECT d.Name, m.RecNo FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day BETWEEN 101 AND 106 "
         "AND (m.Kind = 'OUT' OR m.RecNo > 30)",
         false},
        {"SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day <= 105 AND m.Kind = 'NONE'", true},
        // an outer table without an index on the link column
        {"SELECT p.Note, m.Kind FROM p JOIN m ON p.Master = m.RecNo WHERE m.Day >= 105", false},
        // a left outer link keeps every outer row
        {"SELECT d.RecNo, m.Kind FROM d LEFT JOIN m ON d.Master = m.RecNo AND m.Day = 104", false},
        // three tables: the lines narrowed by the entries, the entries by nothing
        {"SELECT d.RecNo, m.Kind, p.Note FROM d JOIN m ON d.Master = m.RecNo JOIN p ON p.Master = m.RecNo "
         "WHERE m.Day BETWEEN 101 AND 105",
         false},
    };
    for (const TCase& c : cases) {
        const std::string expected = Sorted(Peer(c.sql));
        EXPECT_EQ(expected.empty(), c.empty) << c.sql;
        EXPECT_EQ(Sorted(Engine(c.sql)), expected) << c.sql;
        EXPECT_EQ(Combinations(c.sql, true), Combinations(c.sql, false)) << c.sql;
    }
}

// Lines of one entry stored one after another (and NULL links side by
// side) reach the entry once for the run of them: the same rows as SQLite
// for inner and left joins, and the same combinations with or without
// narrowing.
TEST_F(JoinPeerTest, LinesOfOneEntryInARowJoinAsTheirEntry) {
    const char* masters[] = {"5", "5", "5", "NULL", "NULL", "41", "41", "7", "5", "7", "7", "NULL", "12", "12"};
    int recNo = 200;
    for (const char* master : masters) {
        ++recNo;
        Insert("d", std::to_string(recNo) + ", " + master + ", 'Run', " + std::to_string(recNo));
    }
    const char* cases[] = {
        "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE d.Name = 'Run'",
        "SELECT d.RecNo, m.Day FROM d LEFT JOIN m ON d.Master = m.RecNo WHERE d.Name = 'Run'",
        "SELECT d.RecNo, m.Kind FROM d LEFT JOIN m ON d.Master = m.RecNo AND m.Day >= 104",
        "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day >= 105",
        "SELECT d.Name, m.Kind, SUM(d.Money) FROM d JOIN m ON d.Master = m.RecNo GROUP BY d.Name, m.Kind",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
}

// Link values of the lines taken from the lines' bytes for each probe: runs
// of one value, zero beside NULL (equal bytes, not equal values), an entry
// deleted under its lines, texts sharing their first bytes and Korean texts.
// The rows are SQLite's, with and without narrowing, and a number link the
// evaluator computes (`+ 0`) gives the same combinations as the plain one.
TEST_F(JoinPeerTest, LinkValuesReadFromTheLinesBytesProbeAsEvaluatedOnes) {
    Insert("m", "0, 104, 'IN'");
    Exec("DELETE FROM m WHERE RecNo = 7");
    Both("CREATE TABLE k (Id INTEGER, Name TEXT, Tag TEXT)", "k",
         {{"Id", ft::Int32}, {"Name", ft::String, 10}, {"Tag", ft::String, 4}},
         {ledger::Index("", {1}, true), ledger::Index("NAME", {2}, false)});
    const char* tagged[][2] = {{"김", "A"}, {"김철", "B"}, {"Kim", "C"}, {"Kimm", "D"}, {"이영", "E"}, {"김", "F"}};
    // Korean texts go to the engine in its code page and come back from it.
    const auto exec = [&](const std::string& sql) {
        PeerExec(sql);
        EngineExec(os::Utf8ToCp949(sql));
    };
    int id = 0;
    for (const auto& [name, tag] : tagged)
        exec("INSERT INTO k VALUES (" + std::to_string(++id) + ", '" + name + "', '" + tag + "')");
    struct TLine {
        const char* master;
        const char* name;
    };
    const TLine lines[] = {{"0", "김"},    {"NULL", "김"},   {"0", "김철"}, {"0", "김철"}, {"NULL", "Kim"},
                           {"NULL", "Kimm"}, {"7", "Kimm"}, {"7", "Ki"},   {"5", "이영"}, {"0", "이영"},
                           {"41", "NULL"},  {"5", "김"},    {"NULL", "김"}, {"0", "김"}};
    int recNo = 300;
    for (const TLine& line : lines) {
        ++recNo;
        const std::string name = std::string(line.name) == "NULL" ? "NULL" : std::string("'") + line.name + "'";
        exec("INSERT INTO d VALUES (" + std::to_string(recNo) + ", " + line.master + ", " + name + ", " +
             std::to_string(recNo) + ")");
    }
    const char* cases[] = {
        "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day >= 100 AND d.RecNo > 300",
        "SELECT d.RecNo, m.Day FROM d LEFT JOIN m ON d.Master = m.RecNo WHERE d.RecNo > 300",
        "SELECT d.RecNo, k.Tag FROM d JOIN k ON d.Name = k.Name",
        "SELECT d.RecNo, k.Tag FROM d LEFT JOIN k ON d.Name = k.Name WHERE d.RecNo > 300",
        "SELECT k.Tag, d.Name, SUM(d.Money) FROM d JOIN k ON d.Name = k.Name GROUP BY k.Tag, d.Name",
    };
    for (const char* sql : cases) {
        const std::string expected = Sorted(Peer(sql));
        EXPECT_FALSE(expected.empty()) << sql;
        EXPECT_EQ(Sorted(os::Cp949ToUtf8(Engine(os::Utf8ToCp949(sql)))), expected) << sql;
        const std::string engineSql = os::Utf8ToCp949(sql);
        EXPECT_EQ(Combinations(engineSql, true, true), Combinations(engineSql, false)) << sql;
    }
    // The evaluator's sum takes a NULL as zero: the NULL links are left out.
    const std::string evaluated =
        "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master + 0 = m.RecNo WHERE m.Day >= 100 AND d.Master IS NOT NULL";
    const std::string plain =
        "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day >= 100 AND d.Master IS NOT NULL";
    EXPECT_EQ(Sorted(Engine(plain)), Sorted(Peer(evaluated)));
    EXPECT_EQ(Combinations(plain, true, true), Combinations(evaluated, true, true));
    EXPECT_EQ(Combinations(plain, false), Combinations(evaluated, false));
}

// Grouped joins in the ledger's shapes over lines whose group columns are
// copied into the group rows as their stored bytes: repeated and NULL
// names and items, Korean texts, lines and entries deleted, entries
// without lines (inner and left joins) and enough groups for the result's
// rows and indexes to span many pages. The groups are SQLite's.
TEST_F(JoinPeerTest, GroupedJoinRowsAsSqliteWhateverTheirKeys) {
    Both("CREATE TABLE gm (RecNo INTEGER, Day INTEGER, Kind TEXT)", "gm",
         {{"RecNo", ft::Int32}, {"Day", ft::Int32}, {"Kind", ft::String, 6}},
         {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
    Both("CREATE TABLE gl (RecNo INTEGER, Master INTEGER, Item TEXT, Name TEXT, Money REAL)", "gl",
         {{"RecNo", ft::Int32}, {"Master", ft::Int32}, {"Item", ft::String, 20}, {"Name", ft::String, 30},
          {"Money", ft::Float}},
         {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
    const auto exec = [&](const std::string& sql) {
        PeerExec(sql);
        EngineExec(os::Utf8ToCp949(sql));
    };
    const char* kinds[] = {"수입", "지출", "IN"};
    for (int i = 1; i <= 120; ++i)
        exec("INSERT INTO gm VALUES (" + std::to_string(i) + ", " + std::to_string(i % 12) + ", '" + kinds[i % 3] +
             "')");
    const char* items[] = {"감사헌금", "십일조", "감사", "Offering", "NULL"};
    const char* families[] = {"김", "이", "박", "Kim", "Lee"};
    // Lines of entries 1-110 (111-120 have none) and of 121-125 (no entry).
    for (int n = 1; n <= 700; ++n) {
        const std::string item = items[n % 5];
        const std::string name = n % 23 == 0 ? "NULL"
                                             : std::string("'") + families[n % 5] + "성도" + std::to_string(n % 260) + "'";
        exec("INSERT INTO gl VALUES (" + std::to_string(n) + ", " + std::to_string(1 + (n * 7) % 125) + ", " +
             (item == "NULL" ? item : "'" + item + "'") + ", " + name + ", " + std::to_string(n % 40) + ".25)");
    }
    for (int n = 17; n <= 700; n += 17) exec("DELETE FROM gl WHERE RecNo = " + std::to_string(n));
    exec("DELETE FROM gm WHERE Day = 5");
    const char* cases[] = {
        "SELECT Item, Name, SUM(Money) FROM gl JOIN gm ON gl.Master = gm.RecNo WHERE Item = '감사' AND "
        "gm.Kind = '수입' AND gm.Day <= 10 AND gm.Day >= 2 GROUP BY Item, Name ORDER BY Name",
        "SELECT Name, Kind, Item, SUM(Money) FROM gl JOIN gm ON gl.Master = gm.RecNo WHERE Name LIKE '%성도1%' "
        "AND (gm.Day <= 11 AND gm.Day >= 0) GROUP BY Name, Kind, Item ORDER BY Name",
        "SELECT Name, Item, COUNT(gl.RecNo), SUM(Money) FROM gl JOIN gm ON gl.Master = gm.RecNo GROUP BY Name, Item",
        "SELECT gm.Kind, gl.Name, COUNT(gl.RecNo) FROM gm LEFT JOIN gl ON gm.RecNo = gl.Master "
        "GROUP BY gm.Kind, gl.Name",
        "SELECT gm.Day, gl.Item, SUM(gl.Money) FROM gm LEFT JOIN gl ON gm.RecNo = gl.Master WHERE gm.Day >= 3 "
        "GROUP BY gm.Day, gl.Item",
    };
    for (const char* sql : cases) {
        const std::string expected = Sorted(Peer(sql));
        EXPECT_FALSE(expected.empty()) << sql;
        EXPECT_EQ(Sorted(os::Cp949ToUtf8(Engine(os::Utf8ToCp949(sql)))), expected) << sql;
    }
}

// Entries of about a kilobyte each, probed through their primary key from
// lines narrowed by them: the rows the narrowing read serve the probes while
// they are few, and beyond what it keeps the probes read through the index
// again; the same rows and combinations either way.
TEST_F(JoinPeerTest, WideEntriesProbedFromTheNarrowingsRowsOrTheIndex) {
    Both("CREATE TABLE w (Id INTEGER, Tag TEXT, A TEXT, B TEXT, C TEXT, D TEXT)", "w",
         {{"Id", ft::Int32}, {"Tag", ft::String, 8}, {"A", ft::String, 250}, {"B", ft::String, 250},
          {"C", ft::String, 250}, {"D", ft::String, 250}},
         {ledger::Index("", {1}, true)});
    Both("CREATE TABLE x (Id INTEGER, W INTEGER)", "x", {{"Id", ft::Int32}, {"W", ft::Int32}},
         {ledger::Index("", {1}, true), ledger::Index("W", {2}, false)});
    for (int i = 1; i <= 300; ++i) {
        const std::string n = std::to_string(i);
        Insert("w", n + ", '" + (i % 4 ? "IN" : "OUT") + "', 'a" + n + "', 'b', 'c', 'd" + n + "'");
    }
    // Lines of most entries, some twice, some without an entry.
    for (int i = 1; i <= 330; ++i) Insert("x", std::to_string(i) + ", " + std::to_string(1 + (i * 7) % 310));
    const char* cases[] = {
        // a hundred entries: kept
        "SELECT x.Id, w.Id, w.D FROM x JOIN w ON x.W = w.Id WHERE w.Id <= 100",
        // nearly all of them: more than is kept
        "SELECT x.Id, w.Id, w.A FROM x JOIN w ON x.W = w.Id WHERE w.Id <= 290",
        "SELECT x.Id, w.Tag, w.D FROM x JOIN w ON x.W = w.Id WHERE w.Id >= 5 AND w.Tag = 'OUT'",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
}

// Lines spread over many leaves of their index on the entry, narrowed by
// entries that pass: entries whose lines lie in the same leaf, in the next
// one or further on; the same rows and combinations with or without
// narrowing. A link with a further condition is checked in full.
TEST_F(JoinPeerTest, NarrowingOverManyLeavesJoinsAsWithoutIt) {
    Both("CREATE TABLE e (RecNo INTEGER, Day INTEGER, Kind TEXT)", "e",
         {{"RecNo", ft::Int32}, {"Day", ft::Int32}, {"Kind", ft::String, 4}}, {ledger::Index("", {1}, true)});
    Both("CREATE TABLE l (RecNo INTEGER, Master INTEGER)", "l", {{"RecNo", ft::Int32}, {"Master", ft::Int32}},
         {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
    for (int i = 1; i <= 300; ++i)
        Insert("e", std::to_string(i) + ", " + std::to_string(i % 40) + ", '" + (i % 3 ? "IN" : "OUT") + "'");
    // Each entry's lines apart in the table, side by side in the index.
    for (int i = 1; i <= 1800; ++i) Insert("l", std::to_string(i) + ", " + std::to_string(1 + (i * 37) % 310));
    const char* cases[] = {
        // a few entries far apart
        "SELECT l.RecNo, e.Day FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day = 7",
        "SELECT l.RecNo, e.RecNo FROM l JOIN e ON l.Master = e.RecNo WHERE e.RecNo <= 3 OR e.RecNo >= 296",
        // runs of neighbouring entries, and every other one
        "SELECT l.RecNo, e.Kind FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day <= 12",
        "SELECT l.RecNo, e.Kind FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day <= 30 AND e.Kind = 'IN'",
        "SELECT e.Kind, COUNT(l.RecNo) FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day BETWEEN 5 AND 9 GROUP BY e.Kind",
        // the link holds more than the equality
        "SELECT l.RecNo, e.Kind FROM l JOIN e ON l.Master = e.RecNo AND e.Kind = 'OUT' WHERE e.Day <= 20",
        "SELECT l.RecNo, e.Day FROM l JOIN e ON l.Master = e.RecNo AND l.RecNo > e.RecNo * 4 WHERE e.Day >= 25",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
}

// Lines whose index spans many leaves under more than one level of pages:
// runs of entries, entries far apart (the leaves between them sought past),
// every few entries; the same rows and combinations with and without
// narrowing, before and after lines added between two runs split leaves in
// the middle of the index and others are deleted.
TEST_F(JoinPeerTest, LinesOverManyLeavesJoinAsWithoutNarrowingAcrossSplits) {
    Both("CREATE TABLE e (RecNo INTEGER, Day INTEGER)", "e", {{"RecNo", ft::Int32}, {"Day", ft::Int32}},
         {ledger::Index("", {1}, true)});
    Both("CREATE TABLE l (RecNo INTEGER, Master INTEGER)", "l", {{"RecNo", ft::Int32}, {"Master", ft::Int32}},
         {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
    for (int i = 1; i <= 300; ++i) Insert("e", std::to_string(i) + ", " + std::to_string(i % 20));
    for (int i = 1; i <= 3000; ++i) Insert("l", std::to_string(i) + ", " + std::to_string(1 + (i * 37) % 300));
    const char* cases[] = {
        "SELECT l.RecNo, e.Day FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day <= 4",
        "SELECT l.RecNo, e.RecNo FROM l JOIN e ON l.Master = e.RecNo WHERE e.RecNo BETWEEN 100 AND 160",
        "SELECT l.RecNo, e.RecNo FROM l JOIN e ON l.Master = e.RecNo WHERE e.RecNo <= 20 OR e.RecNo >= 280",
        "SELECT e.Day, COUNT(l.RecNo) FROM l JOIN e ON l.Master = e.RecNo WHERE e.Day = 7 OR e.RecNo = 150 "
        "GROUP BY e.Day",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    for (int i = 3001; i <= 3600; ++i) Insert("l", std::to_string(i) + ", " + std::to_string(120 + i % 40));
    Exec("DELETE FROM l WHERE Master BETWEEN 10 AND 15 OR Master = 290");
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
}

// Wide lines (about 220 bytes) whose entries pass far apart in the table:
// a few side by side, then one in every 50 (near enough to share a read
// with the one before, over more than one read's reach), one in every 120
// (each read on its own) and one in every 400; the same rows and
// combinations with or without narrowing. Conditions on the lines alone
// turn down lines that lie in an earlier line's read and lines read on
// their own, whether they are asked of a line where it lies (each part
// compares a column with a constant) or after it is read. A line changed
// between two runs is read as changed by the next one.
TEST_F(JoinPeerTest, WideLinesFarApartJoinAsWithoutNarrowing) {
    EntriesWithWideLines(2400, [](int i) {
        return (i <= 20 && i % 5 == 0) || (i >= 100 && i <= 1000 && i % 50 == 0) ||
               (i > 1000 && i <= 1600 && i % 120 == 0) || (i > 1600 && i % 400 == 0);
    });
    const char* cases[] = {
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1",
        "SELECT COUNT(v.RecNo), SUM(v.Master) FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1",
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.Pad LIKE '%5%'",
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.Pad <> 'changed' "
        "AND v.Master <> 15 AND v.Master <> 1200",
        "SELECT v.RecNo FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.Pad LIKE '%0%' AND v.RecNo + 0 > 300",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    Exec("UPDATE v SET Pad = 'changed' WHERE RecNo = 650 OR RecNo = 1440");
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    EXPECT_NE(Engine(cases[0]).find("changed"), std::string::npos);
}

// More lines pass than one gathering of narrowed rows holds, so they come in
// several read frames: among them lines the lines' own filter hides, lines
// their own checks turn down, and lines changed between statements.
TEST_F(JoinPeerTest, LinesOfSeveralGatheringsJoinAsWithoutNarrowing) {
    EntriesWithWideLines(2000, [](int i) { return i % 3 != 0; });
    // Fewer entries than lines: the entries' filter narrows the lines.
    Exec("DELETE FROM e WHERE RecNo > 1950");
    const char* cases[] = {
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1",
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.RecNo > 700",
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.Pad LIKE '%1%'",
        "SELECT COUNT(v.RecNo), SUM(v.Master) FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 "
        "AND v.RecNo < 1500 AND v.Pad <> 'changed'",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    Exec("UPDATE v SET Pad = 'changed' WHERE RecNo = 2 OR RecNo = 1000 OR RecNo = 1900");
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
}

// Each gathering of narrowed rows reads in a frame of its own: a line
// another session changes after the first gathering, further on than its
// runs reached, is read as changed (only then does it pass its own check);
// a candidate line it deletes there is passed over, its slot read as
// deleted where the line's run holds it.
TEST_F(JoinPeerTest, GatheredLinesReadAnotherSessionsChangeMadeBetweenFrames) {
    struct TCase {
        const char* change;
        const char* line;  // the line changed
        bool listed;       // among the rows after the change
    };
    const TCase cases[] = {
        {"UPDATE v SET Pad = 'changed' WHERE RecNo = 1900", "v=1900 ", true},
        {"DELETE FROM v WHERE RecNo = 1901 OR RecNo = 1903", "v=1901 ", false},
    };
    EntriesWithWideLines(2000, [](int i) { return i % 3 != 0; });
    Exec("DELETE FROM e WHERE RecNo > 1950");
    const std::string sql =
        "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1 AND v.Pad <> 'line1900'";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(Combinations(sql, false).find(c.line) != std::string::npos, !c.listed);
        bool changed = false;
        const std::string rows = Combinations(sql, true, true, [&](const std::string&) {
            if (changed) return;
            changed = true;
            EngineExec(c.change);
        });
        ASSERT_TRUE(changed);
        EXPECT_EQ(rows.find(c.line) != std::string::npos, c.listed);
        EXPECT_NE(rows.find("v=1 "), std::string::npos);
        EXPECT_EQ(rows, Combinations(sql, false));
    }
}

// The lines' runs a statement read stay with the session for its next
// statements while the files are unchanged: the join run again gives
// SQLite's rows, and so it does after another session changed lines those
// runs hold (the change found at the next open or frame drops them).
TEST_F(JoinPeerTest, KeptLineRunsGiveWayToAnotherSessionsChange) {
    EntriesWithWideLines(2000, [](int i) { return i % 3 != 0; });
    const std::string sql = "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1";
    ExpectJoinedAsSqlite(sql);
    ExpectJoinedAsSqlite(sql);
    const std::string change = "UPDATE v SET Pad = 'changed' WHERE RecNo = 2 OR RecNo = 1000 OR RecNo = 1900";
    PeerExec(change);
    testing::InFreshSession([&] { EngineExec(change); });
    ExpectJoinedAsSqlite(sql);
    EXPECT_NE(Engine(sql).find("changed"), std::string::npos);
}

// The entries' filter leaves the placing of their cursor to the narrowing's
// reads: entries another session moves into and out of the filter's days,
// deletes or adds between statements are narrowed by as they now stand.
TEST_F(JoinPeerTest, EntriesAnotherSessionChangesNarrowAsTheyNowStand) {
    const char* cases[] = {
        "SELECT d.RecNo, d.Name, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day BETWEEN 102 AND 104",
        "SELECT d.RecNo, m.Day FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day = 103 AND d.Name LIKE '%a%'",
        "SELECT d.Name, m.Kind, SUM(d.Money) FROM d JOIN m ON d.Master = m.RecNo WHERE m.Kind = 'IN' "
        "AND m.Day >= 103 GROUP BY d.Name, m.Kind",
    };
    const char* changes[] = {
        "UPDATE m SET Day = 103 WHERE RecNo = 10 OR RecNo = 20",
        "UPDATE m SET Day = 200 WHERE RecNo = 12",
        "DELETE FROM m WHERE RecNo = 30",
        "INSERT INTO m VALUES (41, 103, 'IN')",
    };
    for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        PeerExec(change);
        testing::InFreshSession([&] { EngineExec(change); });
        for (const char* sql : cases) ExpectJoinedAsSqlite(sql);
    }
}

// Under strict change detection a line another process changes while the
// statement runs is read as changed even where an earlier line's read
// brought its slot along; the narrowed lines lie close together, in one read.
TEST_F(JoinPeerTest, StrictReaderSeesALineChangedWhileItRuns) {
    EntriesWithWideLines(60, [](int i) { return i % 5 == 0; });
    const std::string sql = "SELECT v.RecNo, v.Pad FROM v JOIN e ON v.Master = e.RecNo WHERE e.Day = 1";
    TDataQuery query;
    query.SetDatabaseDirectory(dir_.string());
    query.SetStrictChangeDetection(true);
    query.ResetForParse(sql);
    query.ParseStatement();
    query.BindQuery();
    // Called from the second line on: the third is changed before it is read.
    bool changed = false;
    query.SetProgressCallback([&](std::uint32_t, std::uint32_t, bool&) {
        if (changed) return;
        changed = true;
        EngineExec("UPDATE v SET Pad = 'changed' WHERE RecNo = 15");
    });
    query.ExecuteSelect();
    ASSERT_TRUE(changed);
    const std::string rows = testing::RowsText(*query.Binding().resultTable);
    EXPECT_NE(rows.find("15|changed"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("line15"), std::string::npos) << rows;
    EXPECT_NE(rows.find("20|line20"), std::string::npos) << rows;
}

// Text link columns with an ascending, a descending or a case-folding
// index of the outer table on them (narrowed where the index tells the
// values apart exactly): values stored out of key order, repeated, and
// without a partner.
TEST_F(JoinPeerTest, TextLinksJoinAsWithoutNarrowingWhateverTheIndex) {
    struct TIndexCase {
        const char* table;
        std::uint8_t descending, caseInsensitive;
    };
    const TIndexCase indexes[] = {{"ga", 0, 0}, {"gd", 1, 0}, {"gc", 0, 1}};
    const char* codes[] = {"OUT", "ZZ", "IN", "OUT", "IN", "AB", "IN", "ZZ", "OUT", "IN", "QQ", "AB"};
    for (const TIndexCase& index : indexes) {
        TIndexDescriptor byCode = ledger::Index("CODE", {2}, false);
        byCode.descending = index.descending;
        byCode.caseInsensitive = index.caseInsensitive;
        Both(std::string("CREATE TABLE ") + index.table + " (Id INTEGER, Code TEXT, Label TEXT)", index.table,
             {{"Id", ft::Int32}, {"Code", ft::String, 4}, {"Label", ft::String, 8}},
             {ledger::Index("", {1}, true), byCode});
        int n = 0;
        for (const char* code : codes) {
            ++n;
            Insert(index.table, std::to_string(n) + ", '" + code + "', 'L" + std::to_string(n) + "'");
        }
        const std::string t = index.table;
        const std::string sqls[] = {
            "SELECT " + t + ".Label, m.RecNo FROM " + t + " JOIN m ON " + t + ".Code = m.Kind WHERE m.Day = 104",
            "SELECT " + t + ".Label, m.RecNo FROM " + t + ", m WHERE " + t + ".Code = m.Kind AND m.RecNo <= 4",
            // entry 3 is 'OUT', entry 4 'IN': values against key order
            "SELECT " + t + ".Label, m.Kind FROM " + t + " JOIN m ON " + t + ".Code = m.Kind " +
                "WHERE m.RecNo BETWEEN 3 AND 4",
            "SELECT " + t + ".Code, COUNT(m.RecNo) FROM " + t + " JOIN m ON " + t + ".Code = m.Kind " +
                "WHERE m.Day >= 107 GROUP BY " + t + ".Code",
        };
        for (const std::string& sql : sqls) ExpectJoinedAsSqlite(sql);
    }
}

// Number link columns with an ascending or a descending index of the outer
// table on them: negative and positive values on both sides of byte
// boundaries, stored out of key order, repeated, and without a partner;
// entries passing one by one and in runs, so the walk along the index both
// steps and seeks.
TEST_F(JoinPeerTest, NumberLinksJoinAsWithoutNarrowingWhateverTheOrder) {
    Both("CREATE TABLE k (Id INTEGER, Tag INTEGER)", "k", {{"Id", ft::Int32}, {"Tag", ft::Int32}},
         {ledger::Index("", {1}, true)});
    const int tags[] = {-70000, -257, -256, -255, -1, 0, 1, 255, 256, 257, 65536, 70000};
    int id = 0;
    for (const int tag : tags) Insert("k", std::to_string(++id) + ", " + std::to_string(tag));
    for (const std::uint8_t descending : {0, 1}) {
        const std::string t = descending ? "nd" : "na";
        TIndexDescriptor byTag = ledger::Index("TAG", {2}, false);
        byTag.descending = descending;
        Both("CREATE TABLE " + t + " (Id INTEGER, Tag INTEGER)", t.c_str(), {{"Id", ft::Int32}, {"Tag", ft::Int32}},
             {ledger::Index("", {1}, true), byTag});
        // Every tag several times, out of order, among tags no entry has.
        for (int n = 1; n <= 120; ++n) {
            const int tag = n % 5 == 0 ? 1000 + n : tags[(n * 7) % std::size(tags)];
            Insert(t.c_str(), std::to_string(n) + ", " + std::to_string(tag));
        }
        const std::string join = "SELECT " + t + ".Id, k.Tag FROM " + t + " JOIN k ON " + t + ".Tag = k.Tag WHERE ";
        for (const char* where : {"k.Id = 3", "k.Id <= 5", "k.Id >= 7", "k.Id = 1 OR k.Id = 6 OR k.Id = 12"})
            ExpectJoinedAsSqlite(join + where);
    }
}

// Short whole-number link columns: the entries' tags of the type of the
// lines' index (their keys taken as they stand) or of another type
// (converted; not narrowed where a tag has no key of the index's type),
// negative and positive values on both sides of byte boundaries and at the
// types' limits, repeated and without a partner.
TEST_F(JoinPeerTest, ShortNumberLinksJoinAsWithoutNarrowing) {
    struct TTypeCase {
        std::uint8_t type;
        std::int64_t low, high;
    };
    const TTypeCase int16{ft::Int16, -32768, 32767}, uint16{ft::UInt16, 0, 65535}, int32{ft::Int32, -2147483648LL, 2147483647};
    const std::int64_t tags[] = {-70000, -32768, -257, -256, -1, 0, 1, 255, 256, 32767, 32768, 65535, 70000};
    struct TPair {
        const char* name;
        TTypeCase entry, line;
    };
    const TPair pairs[] = {{"ss", int16, int16}, {"uu", uint16, uint16}, {"sl", int16, int32},
                           {"ls", int32, int16}, {"su", int16, uint16}, {"us", uint16, int16}};
    for (const TPair& pair : pairs) {
        const std::string e = std::string("te") + pair.name, l = std::string("tl") + pair.name;
        Both("CREATE TABLE " + e + " (Id INTEGER, Tag INTEGER)", e.c_str(), {{"Id", ft::Int32}, {"Tag", pair.entry.type}},
             {ledger::Index("", {1}, true)});
        Both("CREATE TABLE " + l + " (Id INTEGER, Tag INTEGER)", l.c_str(), {{"Id", ft::Int32}, {"Tag", pair.line.type}},
             {ledger::Index("", {1}, true), ledger::Index("TAG", {2}, false)});
        const auto fits = [](const TTypeCase& t, std::int64_t v) { return v >= t.low && v <= t.high; };
        std::vector<std::int64_t> entryTags;
        for (const std::int64_t tag : tags)
            if (fits(pair.entry, tag)) entryTags.push_back(tag);
        int id = 0;
        for (const std::int64_t tag : entryTags) Insert(e.c_str(), std::to_string(++id) + ", " + std::to_string(tag));
        // Every tag the lines' type holds several times, out of order, among tags no entry has.
        for (int n = 1; n <= 90; ++n) {
            const std::int64_t tag = tags[(n * 7) % std::size(tags)];
            Insert(l.c_str(), std::to_string(n) + ", " + std::to_string(n % 6 == 0 || !fits(pair.line, tag) ? 1000 + n : tag));
        }
        const std::string join = "SELECT " + l + ".Id, " + e + ".Tag FROM " + l + " JOIN " + e + " ON " + l + ".Tag = " +
                                 e + ".Tag WHERE ";
        const std::string last = std::to_string(entryTags.size());
        for (const std::string& where : {e + ".Id <= 6", e + ".Id >= 3", e + ".Id = 2 OR " + e + ".Id = " + last})
            ExpectJoinedAsSqlite(join + where);
    }
}

// Entries numbered by the engine (an auto-increment column, as the ledger
// numbers them), some deleted and their slots taken by later entries, so
// their numbers run out of physical order and past a byte's range: lines
// narrowed by them join as without narrowing.
TEST_F(JoinPeerTest, AutoNumberedEntriesNarrowTheirLinesAsWithoutNarrowing) {
    Both("CREATE TABLE a (Id INTEGER, Day INTEGER)", "a",
         {{"Id", ft::Int32, 0, fieldsubtype::AutoIncrement}, {"Day", ft::Int32}},
         {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
    Both("CREATE TABLE al (RecNo INTEGER, Master INTEGER)", "al", {{"RecNo", ft::Int32}, {"Master", ft::Int32}},
         {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
    int numbered = 0;
    const auto addEntry = [&](int day) {
        const std::string d = std::to_string(day);
        PeerExec("INSERT INTO a VALUES (" + std::to_string(++numbered) + ", " + d + ")");
        EngineExec("INSERT INTO a (Day) VALUES (" + d + ")");
    };
    for (int i = 1; i <= 300; ++i) addEntry(i % 5);
    Exec("DELETE FROM a WHERE Day = 3");
    for (int i = 1; i <= 60; ++i) addEntry(3 + i % 2);
    for (int n = 1; n <= 900; ++n) Insert("al", std::to_string(n) + ", " + std::to_string(1 + (n * 7) % 380));
    const std::string join = "SELECT al.RecNo, a.Id, a.Day FROM al JOIN a ON al.Master = a.Id WHERE ";
    for (const char* where : {"a.Day = 3", "a.Day = 4", "a.Day <= 1"}) ExpectJoinedAsSqlite(join + where);
}

// The progress of a narrowed first source counts the rows it reads: its
// last call stands at 100 % on the last of them, and a cancel on the first
// call keeps the first outer row's rows and the second's first one.
TEST_F(JoinPeerTest, NarrowedFirstSourceReportsItsOwnRows) {
    const std::string sql = "SELECT d.RecNo, m.Kind FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day = 104";
    const std::string candidates = Peer("SELECT COUNT(*) FROM d WHERE Master IN (SELECT RecNo FROM m WHERE Day = 104)");
    const TProgressRun full = WithProgress(sql, false);
    EXPECT_EQ(std::to_string(full.lastOrdinal), candidates);
    EXPECT_EQ(full.lastPercent, 100U);
    EXPECT_EQ(full.calls + 1, full.lastOrdinal);
    const TProgressRun cancelled = WithProgress(sql, true);
    EXPECT_EQ(cancelled.calls, 1U);
    // each line has one entry: the first two lines' rows
    const std::string firstTwo = full.rows.substr(0, full.rows.find("; ", full.rows.find("; ") + 2));
    EXPECT_EQ(cancelled.rows, firstTwo);
}

// An entry reached through its primary key keeps as its filter only what
// its index answers (no record read to build it); the part no index serves
// is checked on the entries read. Under a left outer link the whole
// condition stays the filter.
TEST_F(JoinPeerTest, IndexedLinkTargetFiltersOnlyWhatItsIndexAnswers) {
    struct TCase {
        const char* sql;
        bool fullyServed;  // the entries' filter needs no record
    };
    const TCase cases[] = {
        {"SELECT d.RecNo FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day <= 105 AND m.Kind = 'IN'", true},
        {"SELECT d.RecNo FROM d LEFT JOIN m ON d.Master = m.RecNo WHERE m.Day <= 105 AND m.Kind = 'IN'", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sql);
        TDataQuery query;
        testing::BindStatement(query, dir_.string(), c.sql);
        TStatementRun run;
        PrepareConditions(query.Statement(), query.Binding(), query.Settings(), run);
        ASSERT_EQ(run.filters.size(), 1u);
        EXPECT_EQ(run.filters.front().handle->OptimisationLevel() == 0, c.fullyServed);
        EXPECT_EQ(run.residualCondition != nullptr, c.fullyServed);
        DropSourceFilters(run);
    }
}

// A prepared join run again with other values narrows by the new ones.
TEST_F(JoinPeerTest, NarrowingFollowsNewParameterValues) {
    TDataQuery query;
    query.SetDatabaseDirectory(dir_.string());
    ASSERT_EQ(query.Prepare("SELECT d.RecNo, m.Day FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day = ?"), status::Ok);
    for (const std::int32_t day : {101, 104, 300, 108}) {
        testing::TParams params;
        params.Add(ft::Int32, sizeof day, &day);
        ASSERT_EQ(query.SetParams(1, params.fields, params.record), status::Ok);
        TDataFile* result = nullptr;
        ASSERT_EQ(query.Execute(result), status::Ok);
        ASSERT_NE(result, nullptr);
        const std::string expected =
            Sorted(Peer("SELECT d.RecNo, m.Day FROM d JOIN m ON d.Master = m.RecNo WHERE m.Day = " + std::to_string(day)));
        EXPECT_EQ(Sorted(testing::RowsText(*result)), expected) << day;
    }
}

}  // namespace
}  // namespace orrisel::engine
