#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <sstream>

#include "PeerTestSupport.h"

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

}  // namespace
}  // namespace orrisel::engine
