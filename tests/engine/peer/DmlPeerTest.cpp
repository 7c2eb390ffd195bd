#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "PeerTestSupport.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

// UPDATE, DELETE and INSERT on a seeded ledger-shaped table with an index on
// Day, run by the engine (a shared table, the statement's rows flushed
// together) and by SQLite; after each statement both hold the same rows and
// the Day index finds the same ones. The table is large enough that a
// statement over all of it fills half of the record cache before it ends.
class DmlPeerTest : public testing::PeerScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PeerScratchTest::SetUp());
        Exec("CREATE TABLE l (RecNo INTEGER, Day INTEGER, Item TEXT, Income REAL)");
        Exec("CREATE INDEX DayIndex ON l (Day)");
        std::mt19937 rng(20261213);
        const char* items[] = {"Offering", "Tithe", "Rent", "Gift", "Mission"};
        testing::TTestRows rows;
        for (int recNo = 1; recNo <= 6000; ++recNo) {
            const std::string day = std::to_string(738000 + static_cast<int>(rng() % 400));
            const std::string item = items[rng() % 5];
            const std::string income = std::to_string(1000 * (1 + rng() % 50));
            rows.push_back({std::to_string(recNo), day, item, income});
            Exec("INSERT INTO l VALUES (" + rows.back()[0] + ", " + day + ", '" + item + "', " + income + ")");
        }
        testing::CreateTestTable(Name("l"),
                                 {{"RecNo", ft::Int32}, {"Day", ft::Int32}, {"Item", ft::String, 10}, {"Income", ft::Float}},
                                 rows, {ledger::Index("", {1}, true), ledger::Index("DAY", {2}, false)});
    }
    void Exec(const std::string& sql) { PeerExec(sql); }


    void ExpectSameRows(const std::string& after) {
        for (const char* select : {"SELECT RecNo, Day, Item, Income FROM l ORDER BY RecNo",
                                   "SELECT RecNo, Item FROM l WHERE Day = 738053 ORDER BY RecNo",
                                   "SELECT COUNT(*), SUM(Income) FROM l WHERE Day >= 738100 AND Day < 738200"}) {
            EXPECT_EQ(testing::EngineRows(dir_.string(), select), testing::PeerRows(db_, select))
                << select << " after " << after;
        }
    }

};

TEST_F(DmlPeerTest, ChangesAgreeWithSqlite) {
    const char* statements[] = {
        "UPDATE l SET Income = Income + 7 WHERE Day = 738010",
        "UPDATE l SET Item = 'Gift' WHERE Day BETWEEN 738020 AND 738040 AND Income > 20000",
        // Keys of the walking index move ahead of the walk.
        "UPDATE l SET Day = Day + 3 WHERE Day < 738100",
        "UPDATE l SET Income = Income * 2",
        "DELETE FROM l WHERE Day = 738050",
        "DELETE FROM l WHERE Item = 'Rent'",
        "INSERT INTO l (RecNo, Day, Item, Income) VALUES (6001, 738053, 'Tithe', 1234)",
        "UPDATE l SET Day = 738053 WHERE Day = 738054",
        "DELETE FROM l WHERE Day > 738300",
        "DELETE FROM l WHERE Day = 737000",
    };
    for (const char* sql : statements) {
        EngineExec(sql);
        Exec(sql);
        ExpectSameRows(sql);
    }
}

}  // namespace
}  // namespace orrisel::engine
