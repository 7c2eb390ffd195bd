#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "../DataFileTestSupport.h"
#include "../ExprTestSupport.h"
#include "../SelectTestSupport.h"
#include "engine/index/IndexIntegrity.h"
#include "engine/index/IndexKey.h"
#include "engine/sql/SourceDataLink.h"
#include "engine/table/DataFileCursor.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using testing::CreateTestTable;
using testing::ExpectSqlError;
using testing::RowsText;
using testing::TTestRows;

class SelectExecutionTest : public EngineScratchTest<> {
protected:
    void ExpectRowsAndSoundIndexes(const char* sql, const char* rows);
    void SetUp() override {
        EngineScratchTest::SetUp();
        GetEngineSession().SetPrivateDirectory(dir_.string());
        CreateTestTable(Name("a"), {{"K", ft::Int32}, {"X", ft::Int32}, {"Name", ft::String, 10}},
                        {{"1", "10", "Kim"}, {"2", "20", "Lee"}, {"3", "30", "KIM"}});
        CreateTestTable(Name("b"), {{"K", ft::Int32}, {"Y", ft::Int32}},
                        {{"1", "100"}, {"1", "101"}, {"3", "300"}, {"4", "400"}});
        CreateTestTable(Name("c"), {{"K", ft::Int32}, {"Z", ft::Int32}}, {{"1", "7"}, {"4", "8"}});
        // Shaped like the ledger: day, kind, item, income, outcome.
        CreateTestTable(Name("l"),
                        {{"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                         {"Income", ft::Float}, {"Outcome", ft::Float}},
                        {{"100", "IN", "Offering", "1000", ""},
                         {"101", "IN", "Tithe", "500", ""},
                         {"107", "OUT", "Rent", "", "300"},
                         {"108", "IN", "Offering", "200", ""},
                         {"140", "OUT", "Rent", "", "250"},
                         {"141", "IN", "Gift", "", ""}});
        CreateTestTable(Name("n"), {{"G", ft::String, 4}, {"V", ft::Float}},
                        {{"a", "-5"}, {"a", "-2"}, {"b", ""}, {"b", "3"}, {"b", "5"}, {"c", "2"}, {"c", ""}, {"c", "4"}, {"d", ""}});
    }

    TDataQuery& Prepare(const std::string& sql, bool live = false) {
        query_ = std::make_unique<TDataQuery>();
        query_->SetDatabaseDirectory(dir_.string());
        query_->SetRequestLive(live);
        query_->ResetForParse(sql);
        query_->ParseStatement();
        query_->BindQuery();
        return *query_;
    }

    TDataFile& Output(TDataQuery& q) { return q.Binding().live ? *q.Statement().sources.front()->table : *q.Binding().resultTable; }

    std::string Run(const std::string& sql, bool live = false) {
        TDataQuery& q = Prepare(sql, live);
        q.ExecuteSelect();
        return RowsText(Output(q));
    }

    // The first `columns` float columns of the result's first row, every bit
    // shown ("NULL" for null), "|" between.
    std::string ExactRow(const std::string& sql, std::uint16_t columns) {
        TDataQuery& q = Prepare(sql);
        q.ExecuteSelect();
        TDataFile& table = Output(q);
        std::vector<std::uint8_t> record(table.GetRecordSize());
        if (TDataFileCursor(table).GetNextRecord(record.data()) != status::Ok) return "no row";
        std::string out;
        for (std::uint16_t n = 1; n <= columns; ++n) {
            std::uint8_t value[256] = {};
            bool isNull = true;
            table.Fields().GetField(TFieldList::Logical, n, record.data(), value, isNull);
            double d = 0;
            std::memcpy(&d, value, sizeof d);
            out += (n > 1 ? "|" : "") + (isNull ? std::string("NULL") : Exact(d));
        }
        return out;
    }
    static std::string Exact(double d) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", d);
        return text;
    }

    std::unique_ptr<TDataQuery> query_;
};

struct TCase {
    const char* sql;
    const char* rows;
};

TEST_F(SelectExecutionTest, SourcesJoinsAndConditionsGiveExactRows) {
    const TCase cases[] = {
        {"SELECT a.K, b.Y FROM a, b WHERE a.K < 3",
         "1|100; 1|101; 1|300; 1|400; 2|100; 2|101; 2|300; 2|400"},
        {"SELECT a.K, b.Y FROM a, b WHERE a.K = b.K", "1|100; 1|101; 3|300"},
        {"SELECT a.K, b.Y FROM a JOIN b ON a.K = b.K", "1|100; 1|101; 3|300"},
        {"SELECT a.K, b.Y FROM a LEFT JOIN b ON a.K = b.K", "1|100; 1|101; 2|NULL; 3|300"},
        {"SELECT a.K, b.Y FROM a RIGHT JOIN b ON a.K = b.K", "1|100; 1|101; 3|300; NULL|400"},
        {"SELECT a.K, b.K, c.Z FROM a JOIN b ON a.K = b.K JOIN c ON c.K = b.K", "1|1|7; 1|1|7"},
        {"SELECT a.K, b.Y FROM a, b WHERE a.X * 10 > b.Y", "2|100; 2|101; 3|100; 3|101"},
        {"SELECT a.K, b.Y FROM a, b WHERE b.Y < a.X * 10", "2|100; 2|101; 3|100; 3|101"},
        {"SELECT K FROM a WHERE 15 < X", "2; 3"},
        {"SELECT a.K, b.Y FROM a, b WHERE a.X = 10 OR b.Y = 400", "1|100; 1|101; 1|300; 1|400; 2|400; 3|400"},
        {"SELECT K FROM a WHERE X > 5 * 3", "2; 3"},
        {"SELECT K FROM a WHERE Name = UPPER('kim')", "3"},
        {"SELECT K FROM a WHERE Name = 'K*'", "1; 3"},
        {"SELECT K FROM a WHERE Name LIKE 'K%'", "1; 3"},
        {"SELECT K FROM a WHERE Name LIKE 'K_m%'", "1"},
        {"SELECT K, X + 1 AS Next FROM a WHERE K IN (1, 3)", "1|11; 3|31"},
        {"SELECT a.K, b.Y FROM a, b WHERE a.K = b.K AND b.Y > 100", "1|101; 3|300"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectExecutionTest, JoinsThatCannotNestAreRefused) {
    ExpectSqlError([&] { Prepare("SELECT a.K FROM a JOIN b ON a.K = b.K JOIN c ON a.X + b.Y = c.Z"); },
                   "The join condition cannot contain multiple table correlation names in either the left or "
                   "right operand in WHERE or JOIN clause");
    ExpectSqlError([&] { Run("SELECT K FROM a WHERE X + 1"); }, "WHERE or JOIN clause must be a boolean expression");
}

TEST_F(SelectExecutionTest, InnerJoinTargetIsLinkedFromItsOuterTable) {
    TDataQuery& q = Prepare("SELECT a.K FROM a JOIN b ON a.K = b.K JOIN c ON c.K = b.K");
    ASSERT_EQ(q.Statement().sources.size(), 3u);
    EXPECT_EQ(q.Statement().sources[0]->correlationName, "a");
    ASSERT_EQ(q.Statement().sources[0]->links.size(), 1u);
    EXPECT_EQ(q.Statement().sources[0]->links[0]->target->correlationName, "b");
    EXPECT_EQ(q.Statement().sources[0]->links[0]->kind, JoinKind::Inner);
    ASSERT_EQ(q.Statement().sources[1]->links.size(), 1u);
    EXPECT_EQ(q.Statement().sources[1]->links[0]->target->correlationName, "c");
    EXPECT_FALSE(q.Statement().condition);
}

TEST_F(SelectExecutionTest, ProgressCancelKeepsTheRowsBuiltSoFar) {
    TDataQuery& q = Prepare("SELECT a.K, b.Y FROM a, b");
    std::vector<std::uint32_t> calls;
    q.SetProgressCallback([&](std::uint32_t ordinal, std::uint32_t percent, bool& cancel) {
        calls.push_back(ordinal * 1000 + percent);
        cancel = true;
    });
    q.ExecuteSelect();
    EXPECT_EQ(RowsText(*q.Binding().resultTable), "1|100; 1|101; 1|300; 1|400; 2|100");
    EXPECT_EQ(calls, std::vector<std::uint32_t>{2066});
}

TEST_F(SelectExecutionTest, ProgressCancelEndsTheSearchForAFirstMatchingRow) {
    // No row of a passes, so the cancel comes while the first row is sought.
    TDataQuery& q = Prepare("SELECT a.K, b.Y FROM a, b WHERE a.Name LIKE '%zz%'");
    int calls = 0;
    q.SetProgressCallback([&](std::uint32_t, std::uint32_t, bool& cancel) {
        ++calls;
        cancel = true;
    });
    q.ExecuteSelect();
    EXPECT_EQ(RowsText(*q.Binding().resultTable), "");
    EXPECT_EQ(calls, 1);
}

TEST_F(SelectExecutionTest, LedgerSumsByGroupPeriodAndCarriedBalance) {
    const TCase cases[] = {
        {"SELECT Kind, Item, SUM(Income) AS InSummary FROM l GROUP BY Kind, Item",
         "IN|Gift|0; IN|Offering|1200; IN|Tithe|500; OUT|Rent|0"},
        {"SELECT Item, SUM(Outcome) FROM l WHERE Kind = 'OUT' GROUP BY Item", "Rent|550"},
        // one week, one month, the balance carried in before day 108
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day >= 100 AND Day < 107", "1500|0"},
        // the charts' week sums: aggregates only, so one row whatever GROUP BY names
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day >= 100 AND Day < 107 GROUP BY Day", "1500|0"},
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day BETWEEN 100 AND 129", "1700|300"},
        {"SELECT SUM(Income), SUM(Outcome) FROM l WHERE Day < 108", "1500|300"},
        {"SELECT SUM(Income) FROM l WHERE Day > 1000", "NULL"},
        {"SELECT COUNT(*) FROM l WHERE Day > 1000", "0"},
        {"SELECT COUNT(*) FROM l", "6"},
        {"SELECT COUNT(Income), SUM(Income) FROM l", "3|1700"},
        {"SELECT COUNT(Income) FROM l", "6"},
        {"SELECT G, MIN(V), MAX(V), SUM(V), AVG(V), COUNT(V) FROM n GROUP BY G",
         "a|-5|-2|-7|-3.5|2; b|3|5|8|4|2; c|2|4|6|3|2; d|0|0|0|0|0"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

// Aggregates of plain columns read the field from its source's record:
// every stored number type, the auto-increment identity, nulls (left out of
// COUNT, MIN, MAX and AVG), a join's second source and a left join's blank
// row. AVG takes integers by their value.
TEST_F(SelectExecutionTest, AggregatesOfPlainColumnsReadEachTypeFromItsSource) {
    CreateTestTable(Name("t"),
                    {{"N", ft::Int32, 0, fieldsubtype::AutoIncrement}, {"G", ft::String, 4}, {"S", ft::Int16},
                     {"D", ft::Date}, {"F", ft::Float}, {"U", ft::UInt16}, {"T", ft::Time}},
                    {{"", "a", "-3", "738000", "1.5", "7", "1000"},
                     {"", "a", "", "", "", "", ""},
                     {"", "b", "5", "737990", "-4.25", "65000", "5000"},
                     {"", "a", "9", "738010", "2", "1", "3000"}});
    const TCase cases[] = {
        {"SELECT MIN(N), MAX(N), SUM(N), COUNT(N) FROM t", "1|4|10|4"},
        {"SELECT SUM(S), MIN(S), MAX(S), COUNT(S), AVG(S) FROM t", "11|-3|9|3|3.66667"},
        {"SELECT MIN(D), MAX(D), COUNT(D) FROM t", "737990|738010|3"},
        {"SELECT AVG(N), AVG(U), AVG(D) FROM t", "2.5|21669.3|738000"},
        {"SELECT SUM(F), MIN(F), MAX(F), AVG(F) FROM t", "-0.75|-4.25|2|-0.25"},
        {"SELECT MIN(U), MAX(U), COUNT(U) FROM t", "1|65000|3"},
        {"SELECT MIN(T), MAX(T), COUNT(T) FROM t", "1000|5000|3"},
        {"SELECT G, COUNT(S), MIN(S), SUM(F), MAX(N) FROM t GROUP BY G", "a|2|-3|3.5|4; b|1|5|-4.25|3"},
        {"SELECT SUM(b.Y), MIN(b.Y), MAX(a.X), COUNT(*) FROM a JOIN b ON a.K = b.K", "501|100|30|3"},
        {"SELECT a.K, SUM(b.Y), COUNT(b.Y), MAX(a.X) FROM a LEFT JOIN b ON a.K = b.K GROUP BY a.K",
         "1|201|2|10; 2|0|0|20; 3|300|1|30"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

// Sums of float columns alone add each row's stored value as the general
// accumulation does, to the last bit: in the order the rows come, nulls left
// out, zero for a column of nulls, no row for no match; next to a COUNT,
// which takes the general way, they come out the same.
TEST_F(SelectExecutionTest, FloatSumsAloneAgreeWithTheGeneralAccumulation) {
    const std::vector<std::string> f{"0.1", "1e16", "0.2", "", "-1e16", "0.3", "1", "", "2.5e-3", "-7.75"};
    TTestRows rows;
    for (std::size_t i = 0; i < f.size(); ++i) rows.push_back({std::to_string(i % 3), f[i], i % 4 == 0 ? "" : f[f.size() - 1 - i], ""});
    CreateTestTable(Name("s"), {{"K", ft::Int32}, {"F", ft::Float}, {"G", ft::Float}, {"E", ft::Float}}, rows);
    // The sum in the rows' order of the column's values where K passes.
    const auto expected = [&](std::size_t column, const std::function<bool(int)>& passes) {
        double sum = 0;
        bool any = false;
        for (const auto& row : rows) {
            if (!passes(std::stoi(row[0]))) continue;
            any = true;
            if (!row[column].empty()) sum += std::stod(row[column]);
        }
        return any ? Exact(sum) : std::string("NULL");
    };
    const struct {
        const char* where;
        std::function<bool(int)> passes;
    } cases[] = {
        {"", [](int) { return true; }},
        {" WHERE K = 1", [](int k) { return k == 1; }},
        {" WHERE K <> 1", [](int k) { return k != 1; }},
        {" WHERE K > 5", [](int) { return false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string want = expected(1, c.passes) + "|" + expected(2, c.passes) + "|" + expected(3, c.passes);
        EXPECT_EQ(ExactRow(std::string("SELECT SUM(F), SUM(G), SUM(E) FROM s") + c.where, 3), want);
        const std::string general = ExactRow(std::string("SELECT SUM(F), SUM(G), SUM(E), COUNT(*) FROM s") + c.where, 3);
        EXPECT_EQ(general, want);
    }
    // A left join's blank row (a.K = 3) has a null value to leave out; the
    // rows come by a's order, then s's.
    double joined = 0;
    for (int k : {1, 2})
        for (const auto& row : rows)
            if (std::stoi(row[0]) == k && !row[1].empty()) joined += std::stod(row[1]);
    EXPECT_EQ(ExactRow("SELECT SUM(s.F) FROM a LEFT JOIN s ON a.K = s.K", 1), Exact(joined));
    EXPECT_EQ(ExactRow("SELECT SUM(s.F), COUNT(*) FROM a LEFT JOIN s ON a.K = s.K", 1), Exact(joined));
}

// Rows repeating a group's values (nulls among them) join the group they
// went to the first time, with and without aggregates.
TEST_F(SelectExecutionTest, RepeatedGroupValuesMeetTheirGroup) {
    const TCase cases[] = {
        {"SELECT G, COUNT(*), SUM(V) FROM n GROUP BY G", "a|2|-7; b|3|8; c|3|6; d|1|0"},
        {"SELECT V, COUNT(*) FROM n GROUP BY V", "NULL|3; -5|1; -2|1; 2|1; 3|1; 4|1; 5|1"},
        {"SELECT Kind, Item FROM l GROUP BY Kind, Item", "IN|Gift; IN|Offering; IN|Tithe; OUT|Rent"},
        {"SELECT Kind, COUNT(*), MAX(Day) FROM l GROUP BY Kind", "IN|4|141; OUT|2|140"},
        {"SELECT Item, Kind, COUNT(*) FROM l WHERE Day > 100 GROUP BY Item, Kind",
         "Gift|IN|1; Offering|IN|1; Rent|OUT|2; Tithe|IN|1"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

// Under the result table's locale: names in the collator's order, not their
// bytes' (Latin first, "kim" before "Lee"), full-width letters in the group of their half-width
// spelling, the group row as first met.
TEST_F(SelectExecutionTest, NamesGroupAndSortUnderTheLocale) {
    const std::string ga = "\xB0\xA1", na = "\xB3\xAA", da = "\xB4\xD9";
    const std::string fullKim = "\xA3\xEB\xA3\xE9\xA3\xED";
    CreateTestTable(Name("k"), {{"Item", ft::String, 4}, {"Name", ft::String, 12}, {"V", ft::Int32}},
                    {{"IN", na, "1"}, {"IN", "kim", "2"}, {"IN", "Lee", "8"}, {"IN", da, "3"}, {"IN", fullKim, "4"}, {"IN", ga, "5"},
                     {"IN", na, "6"}, {"OUT", ga, "7"}});
    const struct {
        std::string sql, rows;
    } cases[] = {
        {"SELECT Name, SUM(V) FROM k GROUP BY Name ORDER BY Name", "kim|6; Lee|8; " + ga + "|12; " + na + "|7; " + da + "|3"},
        {"SELECT Item, Name, SUM(V) FROM k WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name",
         "IN|kim|6; IN|Lee|8; IN|" + ga + "|5; IN|" + na + "|7; IN|" + da + "|3"},
        {"SELECT Name FROM k GROUP BY Name ORDER BY Name DESC", da + "; " + na + "; " + ga + "; Lee; kim"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

// Group rows are written once, complete, at the end: rows whose ORDER BY
// values tie still come out in the order their groups were met (later met
// first under DESC), aggregates and averages as accumulated, and a result
// kept with INTO holds its rows in that order.
TEST_F(SelectExecutionTest, GroupRowsKeepTheOrderTheirGroupsWereMet) {
    CreateTestTable(Name("g"), {{"Item", ft::String, 4}, {"Name", ft::String, 12}, {"V", ft::Int32}},
                    {{"OUT", "Lee", "1"}, {"IN", "kim", "2"}, {"IN", "Lee", "3"}, {"OUT", "kim", "4"}, {"IN", "Lee", "5"},
                     {"ZZ", "Ahn", "6"}});
    const TCase cases[] = {
        {"SELECT Item, Name, SUM(V) FROM g GROUP BY Item, Name ORDER BY Name",
         "ZZ|Ahn|6; IN|kim|2; OUT|kim|4; OUT|Lee|1; IN|Lee|8"},
        {"SELECT Item, Name, SUM(V) FROM g GROUP BY Item, Name ORDER BY Name DESC",
         "IN|Lee|8; OUT|Lee|1; OUT|kim|4; IN|kim|2; ZZ|Ahn|6"},
        {"SELECT Item, Name, SUM(V) AS S FROM g GROUP BY Item, Name ORDER BY S",
         "OUT|Lee|1; IN|kim|2; OUT|kim|4; ZZ|Ahn|6; IN|Lee|8"},
        {"SELECT Name, Item, COUNT(V) FROM g GROUP BY Name ORDER BY Item", "kim|IN|2; Lee|OUT|3; Ahn|ZZ|1"},
        {"SELECT Name, AVG(V), MAX(V) FROM g GROUP BY Name ORDER BY Name", "Ahn|6|6; kim|3|4; Lee|3|5"},
        {"SELECT Name, Item FROM g GROUP BY Name, Item ORDER BY Name", "Ahn|ZZ; kim|IN; kim|OUT; Lee|OUT; Lee|IN"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
    TDataQuery& q = Prepare("SELECT Item, Name, SUM(V) INTO kept FROM g GROUP BY Item, Name ORDER BY Name");
    q.ExecuteSelect();
    TDataFile& kept = *q.Binding().resultTable;
    EXPECT_EQ(RowsText(kept), "ZZ|Ahn|6; IN|kim|2; OUT|kim|4; OUT|Lee|1; IN|Lee|8");
    TDataFileCursor(kept).SwitchToIndexNumber(idx::NoIndex);
    TDataFileCursor(kept).First();
    EXPECT_EQ(RowsText(kept), "OUT|Lee|1; IN|kim|2; IN|Lee|8; OUT|kim|4; ZZ|Ahn|6");
}

// A table kept with INTO is read by others as its files stand: each run
// empties it again before writing its rows, with the change counters that
// this writes, also on the run just after its creation.
TEST_F(SelectExecutionTest, IntoTableFilesAreByteForByteAsBefore) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    const struct {
        const char* sql;
        const char* table;
        int runs;
        std::uint64_t dat, idx;
    } cases[] = {
        {"SELECT Item, SUM(Income) INTO kept1 FROM l GROUP BY Item ORDER BY Item", "kept1", 1, 0xfc7cb179b3ce3014ull,
         0xbcf9b866a3f542abull},
        {"SELECT Item, SUM(Income) INTO kept2 FROM l GROUP BY Item ORDER BY Item", "kept2", 2, 0xfc7cb179b3ce3014ull,
         0x8b41d36f9095278eull},
        {"SELECT Day, Kind, Item INTO kept3 FROM l WHERE Day > 100", "kept3", 1, 0xab434954de6fcd73ull,
         0x81f4808e675ed70dull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TDataQuery& q = Prepare(c.sql);
        for (int run = 0; run < c.runs; ++run) q.ExecuteSelect();
        query_.reset();  // closed: its files are complete
        const std::string table = c.table;
        EXPECT_EQ(testing::Digest(testing::FileBytes(dir_ / (table + ".DAT"))), c.dat);
        EXPECT_EQ(testing::Digest(testing::FileBytes(dir_ / (table + ".IDX"))), c.idx);
    }
}

using TStoredRows = std::vector<std::vector<std::uint8_t>>;

// A result's rows by record number, as stored.
TStoredRows StoredRows(TDataFile& result) {
    TDataFileCursor cursor(result);
    TStoredRows stored;
    cursor.SwitchToIndexNumber(idx::NoIndex);
    cursor.First();
    for (std::vector<std::uint8_t> row(result.GetRecordSize()); cursor.GetNextRecord(row.data()) == status::Ok;)
        stored.push_back(row);
    return stored;
}

// Every index of a result: a sound tree holding each row's key under its
// record number, in the index's order (equal keys as the rows were
// numbered), and the cursor over it reading, counting, seeking and
// returning to bookmarks as over one built a key at a time. `deepest`
// takes the most levels of a tree.
void ExpectIndexesServeEveryRow(TDataFile& result, const TStoredRows& stored, int& deepest) {
    TDataFileCursor cursor(result);
    const std::size_t size = result.GetRecordSize();
    TIndexFile& index = result.IndexFile();
    const int secondaries = cursor.GetSecondaryIndexCount();
    for (int slot = 0; slot <= secondaries; ++slot) {
        SCOPED_TRACE(slot);
        // The tree: sound, every row's key under its record number.
        index.SetCurrentIndex(static_cast<std::uint8_t>(slot));
        const TIndexIntegrity tree = CheckIndexIntegrity(index);
        EXPECT_TRUE(tree.Sound()) << ::testing::PrintToString(tree.faults);
        deepest = std::max(deepest, tree.depth);
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        for (std::uint32_t n = 1; n <= stored.size(); ++n) {
            std::array<std::uint8_t, idx::MaxKeySize + 4> key{};
            ASSERT_TRUE(BuildRecordKey(index.CurrentLayout(), stored[n - 1], key.data()));
            expected.emplace_back(std::string(key.begin(), key.begin() + static_cast<long>(index.CurrentKeySize())), n);
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return index.CompareKeys(reinterpret_cast<const std::uint8_t*>(a.first.data()),
                                     reinterpret_cast<const std::uint8_t*>(b.first.data()), index.CurrentKeySize(),
                                     index.GetIndexDescriptor(slot).descending != 0) < 0;
        });
        ASSERT_EQ(tree.entries, expected);
        // The cursor: positions, bookmarks and seeks over the index.
        cursor.SwitchToIndexNumber(slot);
        ASSERT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(stored.size()));
        cursor.First();
        std::vector<std::vector<std::uint8_t>> rows, marks;
        for (std::vector<std::uint8_t> row(size); cursor.GetNextRecord(row.data()) == status::Ok;) {
            ASSERT_EQ(cursor.GetRecNo(), static_cast<std::int32_t>(rows.size() + 1));
            rows.push_back(row);
            marks.push_back(cursor.GetBookmark());
        }
        ASSERT_EQ(rows.size(), stored.size());
        for (std::size_t i = 0; i < rows.size(); i += 1 + rows.size() / 40) {
            ASSERT_EQ(rows[i], stored[expected[i].second - 1]) << i;
            std::vector<std::uint8_t> at(size);
            cursor.GotoBookmark(marks[i], true);
            ASSERT_EQ(cursor.GetCurrentRecord(at.data(), false), status::Ok);
            EXPECT_EQ(at, rows[i]) << i;
            cursor.SetRecNo(static_cast<std::int32_t>(i + 1));
            ASSERT_EQ(cursor.GetCurrentRecord(at.data(), false), status::Ok);
            EXPECT_EQ(at, rows[i]) << i;
            EXPECT_TRUE(cursor.FindMatchingRecord(rows[i].data(), at.data())) << i;
            EXPECT_EQ(cursor.GetRecNo(), static_cast<std::int32_t>(i + 1)) << i;
        }
    }
}

// A temporary result's indexes are built from its rows' sorted keys: each
// index is a sound tree holding exactly the key of every row under its
// record number, so the cursor over it reads, counts, seeks and returns to
// bookmarks as over one built a key at a time. Shapes of the ledger's
// groupings (a few groups; the item breakdown's join), names the collator
// orders unlike their bytes, going in out of order under ties on the order
// key, over two levels; rows wide enough that the result goes past what it
// keeps in memory, over more levels. Each shape's rows are few: seconds.
struct TResultIndexShape {
    const char* sql;
    int details;  // rows of d (and of m)
    std::size_t noteWidth;
    bool onDisk;  // past what a result keeps in memory
    int levels;   // of the deepest index at least
};

class ResultIndexShapeTest : public SelectExecutionTest, public ::testing::WithParamInterface<TResultIndexShape> {};

TEST_P(ResultIndexShapeTest, ResultIndexesBuiltFromSortedKeysServeTheCursor) {
    const TResultIndexShape& c = GetParam();
    TTestRows detail, main;
    std::set<std::string> groups;  // of the item breakdown's rows: its names
    const auto name = [&](int n) {
        // Lower and upper case alternate: the collator's order is not the bytes'.
        const int k = n * 7919 % std::max(1, c.details / 3);
        return std::string(k % 2 == 0 ? "person" : "Person") + std::to_string(k);
    };
    for (int n = 0; n < c.details; ++n) {
        if (n % 7 == 2 && n % 3 != 0) groups.insert(name(n));
        const std::string id = std::to_string(n);
        main.push_back({id, std::to_string(100 + n % 40), n % 3 == 0 ? "OUT" : "IN", "Item" + std::to_string(n % 7),
                        std::to_string(n % 11)});
        detail.push_back({id, name(n), std::to_string(n % 5 + 1), "Note" + id + std::string(c.noteWidth - 10, 'x')});
    }
    CreateTestTable(Name("m"), {{"Id", ft::Int32}, {"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                                {"Money", ft::Float}},
                    main);
    CreateTestTable(Name("d"), {{"Id", ft::Int32}, {"Name", ft::String, 12}, {"Money", ft::Float},
                                {"Note", ft::String, static_cast<std::uint8_t>(c.noteWidth)}},
                    detail);
    const std::string sql = c.sql;
    const int expectedRows = sql.find("GROUP BY") == std::string::npos ? c.details
                             : sql.find("JOIN") != std::string::npos ? static_cast<int>(groups.size())
                             : sql.find("GROUP BY Kind") != std::string::npos ? 14
                             : sql.find("GROUP BY Note") != std::string::npos ? c.details
                                                                               : std::max(1, c.details / 3);
    TDataQuery& q = Prepare(sql);
    q.ExecuteSelect();
    TDataFile& result = Output(q);
    const TStoredRows stored = StoredRows(result);
    ASSERT_EQ(static_cast<int>(stored.size()), expectedRows);
    EXPECT_EQ(result.Unwritten(), !c.onDisk);
    int deepest = 0;
    ExpectIndexesServeEveryRow(result, stored, deepest);
    EXPECT_GE(deepest, c.levels);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ResultIndexShapeTest,
    ::testing::Values(
        TResultIndexShape{"SELECT Kind, Item, SUM(Money) AS S FROM m WHERE Day <= 130 AND Day >= 101 GROUP BY Kind, Item "
                          "ORDER BY Kind, Item",
                          300, 20, false, 1},
        TResultIndexShape{"SELECT m.Item, d.Name, SUM(d.Money) AS S FROM d JOIN m ON d.Id = m.Id WHERE m.Item = 'Item2' "
                          "AND m.Kind = 'IN' GROUP BY m.Item, d.Name ORDER BY d.Name",
                          1200, 20, false, 1},
        // Ties on the order key: many groups share each sum.
        TResultIndexShape{"SELECT Name, SUM(Money) AS S FROM d GROUP BY Name ORDER BY S DESC", 1500, 20, false, 2},
        TResultIndexShape{"SELECT Note, Name, COUNT(Id) FROM d GROUP BY Note, Name ORDER BY Name", 4200, 250, true, 3},
        // Plain rows appended as they are read: in their order's order, out
        // of it (names the collator orders unlike their bytes), tied on it.
        TResultIndexShape{"SELECT Id, Day, Item FROM m ORDER BY Id", 2000, 20, false, 2},
        TResultIndexShape{"SELECT Name, Id, Money FROM d ORDER BY Name DESC", 1500, 20, false, 2},
        TResultIndexShape{"SELECT Money, Name FROM d ORDER BY Money", 1500, 20, false, 2},
        TResultIndexShape{"SELECT Note, Name FROM d ORDER BY Name, Note", 4200, 250, true, 3}));

// The statement's rows, and every index of its result holding each row's key.
void SelectExecutionTest::ExpectRowsAndSoundIndexes(const char* sql, const char* rows) {
    SCOPED_TRACE(sql);
    TDataQuery& q = Prepare(sql);
    q.ExecuteSelect();
    TDataFile& result = Output(q);
    EXPECT_EQ(RowsText(result), rows);
    int deepest = 0;
    ExpectIndexesServeEveryRow(result, StoredRows(result), deepest);
}

// Groups whose places in the result's order share their first eight bytes
// and more (long runs of the same syllables, names apart only in case or in
// their last letter, a name that begins another, a null name), ordered up
// and down and without case: the rows come in the order the index's own
// comparison gives them, ties as met, and every index holds each row's key.
TEST_F(SelectExecutionTest, GroupsSharingLongOrderPrefixesComeInTheIndexsOrder) {
    const std::string ga = "\xB0\xA1", na = "\xB3\xAA", da = "\xB4\xD9";
    const std::string stem = ga + na + da + ga + na + da;
    const std::vector<std::string> names{stem + da,   stem,        stem + ga,   stem + na + ga, stem + na,
                                         "",          "personnel", "Personnel", "PERSONNEL",    "personnelA",
                                         "personne", stem + ga,   "personnel", "personnelB",   "Personnel"};
    TTestRows rows;
    for (std::size_t i = 0; i < names.size(); ++i) rows.push_back({"IN", names[i], std::to_string(i + 1)});
    rows.push_back({"OUT", stem, "100"});
    rows.push_back({"OUT", "personnelA", "200"});
    CreateTestTable(Name("w"), {{"Item", ft::String, 4}, {"Name", ft::String, 24}, {"V", ft::Int32}}, rows);
    const std::set<std::string> distinct(names.begin(), names.end());
    const struct {
        const char* sql;
        std::size_t groups;
    } cases[] = {
        {"SELECT Item, Name, SUM(V) FROM w WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name", distinct.size()},
        {"SELECT Item, Name, SUM(V) FROM w GROUP BY Item, Name ORDER BY Name DESC", distinct.size() + 2},
        {"SELECT Name, COUNT(V) FROM w GROUP BY Name ORDER BY Name NOCASE", distinct.size()},
        {"SELECT Item, Name, MAX(V) FROM w GROUP BY Item, Name ORDER BY Name DESC NOCASE", distinct.size() + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TDataQuery& q = Prepare(c.sql);
        q.ExecuteSelect();
        TDataFile& result = Output(q);
        const TStoredRows stored = StoredRows(result);
        ASSERT_EQ(stored.size(), c.groups);
        int deepest = 0;
        ExpectIndexesServeEveryRow(result, stored, deepest);
    }
}

// Groups whose order keys tie under the index's comparison yet are other
// groups (a name met under two items, a case-blind order, nulls) and groups
// that tie on none (one item's names, some differing in case alone, a
// full-width name in its half-width group): rows in their groups' order,
// ties as met (later met first under DESC), and every index of the result
// holds each row's key in its order, whether its keys came ascending or not.
TEST_F(SelectExecutionTest, GroupsTyingOnTheirOrderKeyKeepEveryIndexInOrder) {
    const std::string fullKim = "\xA3\xEB\xA3\xE9\xA3\xED";
    CreateTestTable(Name("t"), {{"Item", ft::String, 4}, {"Name", ft::String, 12}, {"V", ft::Int32}},
                    {{"IN", "kim", "1"}, {"IN", "KIM", "2"}, {"OUT", "kim", "3"}, {"IN", fullKim, "4"}, {"IN", "", "5"},
                     {"OUT", "", "6"}, {"IN", "Lee", "7"}, {"IN", "Kim", "8"}});
    const TCase cases[] = {
        {"SELECT Item, Name, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name",
         "IN|NULL|5; IN|kim|5; IN|Kim|8; IN|KIM|2; IN|Lee|7"},
        {"SELECT Item, Name, SUM(V) FROM t GROUP BY Item, Name ORDER BY Name",
         "IN|NULL|5; OUT|NULL|6; IN|kim|5; OUT|kim|3; IN|Kim|8; IN|KIM|2; IN|Lee|7"},
        {"SELECT Item, Name, SUM(V) FROM t GROUP BY Item, Name ORDER BY Name DESC",
         "IN|Lee|7; IN|KIM|2; IN|Kim|8; OUT|kim|3; IN|kim|5; OUT|NULL|6; IN|NULL|5"},
        {"SELECT Item, Name, SUM(V) FROM t GROUP BY Item, Name ORDER BY Name NOCASE",
         "IN|NULL|5; OUT|NULL|6; IN|kim|5; IN|KIM|2; OUT|kim|3; IN|Kim|8; IN|Lee|7"},
        {"SELECT Item, Name, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name DESC NOCASE",
         "IN|Lee|7; IN|Kim|8; IN|KIM|2; IN|kim|5; IN|NULL|5"},
    };
    for (const TCase& c : cases) ExpectRowsAndSoundIndexes(c.sql, c.rows);
}

// A group row's keys built before it goes in (its primary key when the
// groups are ordered, its group index key when the group is met) are its
// keys: ordered by an aggregate (written after the group was met), with an
// AVG's row count, without ORDER BY, and grouped on an aggregate column,
// whose group index key is built from the finished row.
TEST_F(SelectExecutionTest, GroupRowKeysBuiltBeforeTheirAppendAreTheRowsKeys) {
    CreateTestTable(Name("g"), {{"Item", ft::String, 4}, {"Name", ft::String, 12}, {"V", ft::Int32}},
                    {{"IN", "kim", "4"}, {"IN", "lee", "1"}, {"OUT", "kim", "2"}, {"IN", "kim", "3"},
                     {"IN", "park", "9"}, {"OUT", "lee", "5"}});
    const TCase cases[] = {
        {"SELECT Item, Name, SUM(V) AS S FROM g GROUP BY Item, Name ORDER BY S",
         "IN|lee|1; OUT|kim|2; OUT|lee|5; IN|kim|7; IN|park|9"},
        {"SELECT Item, Name, SUM(V) AS S FROM g GROUP BY Item, Name ORDER BY S DESC",
         "IN|park|9; IN|kim|7; OUT|lee|5; OUT|kim|2; IN|lee|1"},
        {"SELECT Item, Name, AVG(V) FROM g GROUP BY Item, Name ORDER BY Name, Item",
         "IN|kim|3.5; OUT|kim|2; IN|lee|1; OUT|lee|5; IN|park|9"},
        {"SELECT Name, Item, SUM(V) FROM g GROUP BY Name, Item", "kim|IN|7; kim|OUT|2; lee|IN|1; lee|OUT|5; park|IN|9"},
        {"SELECT Item, SUM(V) AS S FROM g GROUP BY Item, 2 ORDER BY Item", "IN|17; OUT|7"},
    };
    for (const TCase& c : cases) ExpectRowsAndSoundIndexes(c.sql, c.rows);
}

// The group index built from its keys as they come when they follow the
// primary's (the other group columns hold one value in every group), and
// sorted when they do not (a column that varies, the order reversed, the
// order on an aggregate, ties on a case-blind order): Korean names and
// Hanja, names differing in case alone and nulls come out in the
// collator's order, and every index holds each row's key in its order, as
// sorting the keys one by one orders them.
TEST_F(SelectExecutionTest, GroupIndexKeysFollowThePrimarysOnlyWhenTheirOtherColumnsHoldOneValue) {
    const std::string ga = "\xB0\xA1", na = "\xB3\xAA", da = "\xB4\xD9", hanjaGa = "\xCA\xA1";
    CreateTestTable(Name("t"), {{"Item", ft::String, 4}, {"Name", ft::String, 12}, {"V", ft::Int32}},
                    {{"IN", na, "1"}, {"IN", "kim", "2"}, {"OUT", ga, "3"}, {"IN", "KIM", "4"}, {"IN", "", "5"},
                     {"IN", ga, "6"}, {"OUT", "Lee", "7"}, {"IN", hanjaGa, "8"}, {"IN", "Kim", "9"}, {"OUT", na, "10"},
                     {"IN", da, "11"}, {"IN", na, "12"}, {"OUT", "", "13"}});
    const struct {
        std::string sql, rows;
    } cases[] = {
        {"SELECT Item, Name, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name",
         "IN|NULL|5; IN|kim|2; IN|Kim|9; IN|KIM|4; IN|" + ga + "|6; IN|" + hanjaGa + "|8; IN|" + na + "|13; IN|" + da +
             "|11"},
        {"SELECT Name, Item, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Name, Item ORDER BY Name",
         "NULL|IN|5; kim|IN|2; Kim|IN|9; KIM|IN|4; " + ga + "|IN|6; " + hanjaGa + "|IN|8; " + na + "|IN|13; " + da +
             "|IN|11"},
        {"SELECT Item, Name, SUM(V) FROM t GROUP BY Item, Name ORDER BY Name",
         "IN|NULL|5; OUT|NULL|13; IN|kim|2; IN|Kim|9; IN|KIM|4; OUT|Lee|7; OUT|" + ga + "|3; IN|" + ga + "|6; IN|" +
             hanjaGa + "|8; IN|" + na + "|13; OUT|" + na + "|10; IN|" + da + "|11"},
        // Each name under one item, the items not in order.
        {"SELECT Item, Name, SUM(V) FROM t WHERE V >= 7 AND V <= 11 GROUP BY Item, Name ORDER BY Name",
         "IN|Kim|9; OUT|Lee|7; IN|" + hanjaGa + "|8; OUT|" + na + "|10; IN|" + da + "|11"},
        {"SELECT Item, Name, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name DESC",
         "IN|" + da + "|11; IN|" + na + "|13; IN|" + hanjaGa + "|8; IN|" + ga + "|6; IN|KIM|4; IN|Kim|9; IN|kim|2; IN|NULL|5"},
        {"SELECT Item, Name, SUM(V) FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY Name NOCASE",
         "IN|NULL|5; IN|kim|2; IN|KIM|4; IN|Kim|9; IN|" + ga + "|6; IN|" + hanjaGa + "|8; IN|" + na + "|13; IN|" + da +
             "|11"},
        {"SELECT Item, Name, SUM(V) AS S FROM t WHERE Item = 'IN' GROUP BY Item, Name ORDER BY S",
         "IN|kim|2; IN|KIM|4; IN|NULL|5; IN|" + ga + "|6; IN|" + hanjaGa + "|8; IN|Kim|9; IN|" + da + "|11; IN|" + na +
             "|13"},
    };
    for (const auto& c : cases) ExpectRowsAndSoundIndexes(c.sql.c_str(), c.rows.c_str());
}

// Grouping stopped while the rows are read (a cancel after the sixth row,
// a failure of the callback before it) leaves the groups met so far, each
// holding all it accumulated.
TEST_F(SelectExecutionTest, StoppedGroupingKeepsWhatEachGroupAccumulated) {
    const struct {
        bool fails;
        const char* rows;
    } cases[] = {{false, "a|-7|-3.5; b|8|4; c|2|2"}, {true, "a|-7|-3.5; b|8|4"}};
    for (const auto& c : cases) {
        TDataQuery& q = Prepare("SELECT G, SUM(V), AVG(V) FROM n GROUP BY G");
        q.SetProgressCallback([&](std::uint32_t ordinal, std::uint32_t, bool& cancel) {
            if (ordinal < 6) return;
            if (c.fails) throw std::runtime_error("stopped");
            cancel = true;
        });
        if (c.fails) EXPECT_THROW(q.ExecuteSelect(), std::runtime_error);
        else q.ExecuteSelect();
        TDataFile& result = *q.Binding().resultTable;
        TDataFileCursor(result).SwitchToIndex("");
        TDataFileCursor(result).First();
        EXPECT_EQ(RowsText(result), c.rows) << c.fails;
    }
}

// Plain rows stopped while they are read (a cancel after the sixth, a
// failure of the callback before it) leave the rows read so far, each index
// of the result holding each one's key; the statement's next run, which
// takes the same result up again, gives all of them.
TEST_F(SelectExecutionTest, StoppedPlainRowsAreIndexedAsFarAsTheyCame) {
    TTestRows rows;
    for (int n = 0; n < 40; ++n) rows.push_back({std::to_string(n * 37 % 40), "Name" + std::to_string(n % 9)});
    CreateTestTable(Name("p"), {{"K", ft::Int32}, {"Name", ft::String, 8}}, rows);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        TDataQuery& q = Prepare("SELECT Name, K FROM p WHERE K >= 0 ORDER BY Name");
        bool stop = true;
        q.SetProgressCallback([&](std::uint32_t ordinal, std::uint32_t, bool& cancel) {
            if (!stop || ordinal < 6) return;
            if (fails) throw std::runtime_error("stopped");
            cancel = true;
        });
        if (fails) EXPECT_THROW(q.ExecuteSelect(), std::runtime_error);
        else q.ExecuteSelect();
        TDataFile& result = *q.Binding().resultTable;
        const TStoredRows stopped = StoredRows(result);
        EXPECT_EQ(stopped.size(), fails ? 5u : 6u);
        int deepest = 0;
        ExpectIndexesServeEveryRow(result, stopped, deepest);
        stop = false;
        q.ExecuteSelect();
        const TStoredRows all = StoredRows(*q.Binding().resultTable);
        EXPECT_EQ(all.size(), rows.size());
        ExpectIndexesServeEveryRow(*q.Binding().resultTable, all, deepest);
    }
}

TEST_F(SelectExecutionTest, DistinctAndOrdering) {
    const TCase cases[] = {
        {"SELECT DISTINCT Kind FROM l", "IN; OUT"},
        {"SELECT DISTINCT Item FROM l ORDER BY Item DESC", "Tithe; Rent; Offering; Gift"},
        {"SELECT K FROM a ORDER BY K DESC", "3; 2; 1"},
        {"SELECT Name FROM a ORDER BY Name NOCASE", "Kim; KIM; Lee"},
        {"SELECT Income, Item FROM l WHERE Income > 300 ORDER BY Income", "500|Tithe; 1000|Offering"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
    const std::string cased = Run("SELECT DISTINCT Name FROM a ORDER BY Name");
    EXPECT_NE(cased.find("KIM"), std::string::npos);
    EXPECT_NE(cased.find("Kim"), std::string::npos);
}

// Plain columns of fixed width go into the result as their stored bytes:
// each value, null or not, lands in its own column whatever the select
// list's order, beside text and computed columns that are evaluated (a
// null counts as 0 in arithmetic).
TEST_F(SelectExecutionTest, PlainColumnsReachTheResultAsStored) {
    CreateTestTable(Name("m"), {{"D", ft::Date}, {"S", ft::Int16}, {"F", ft::Float}, {"T", ft::String, 6}},
                    {{"738000", "-3", "1.5", "ab"}, {"", "", "", ""}, {"737999", "3", "-2.25", "cd"}});
    const TCase cases[] = {
        {"SELECT D, S, F, T FROM m", "738000|-3|1.5|ab; NULL|NULL|NULL|NULL; 737999|3|-2.25|cd"},
        {"SELECT F, T, D, F AS G, S + 1 AS N FROM m ORDER BY D",
         "NULL|NULL|NULL|NULL|1; -2.25|cd|737999|-2.25|4; 1.5|ab|738000|1.5|-2"},
        {"SELECT DISTINCT S FROM m", "NULL; -3; 3"},
        {"SELECT m.S, a.X FROM m LEFT JOIN a ON m.S = a.K", "-3|NULL; NULL|NULL; 3|30"},
        {"SELECT a.K, m.D FROM a LEFT JOIN m ON a.K = m.S", "1|NULL; 2|NULL; 3|737999"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectExecutionTest, LiveResultFiltersTheSourceAndSeesLaterInserts) {
    TDataQuery& q = Prepare("SELECT * FROM a WHERE X > 15", true);
    ASSERT_TRUE(q.Binding().live);
    q.ExecuteSelect();
    EXPECT_EQ(RowsText(Output(q)), "2|20|Lee; 3|30|KIM");
    testing::AppendTestRows(Output(q), {{"4", "40", "Park"}, {"5", "5", "Cho"}});
    TDataFileCursor(Output(q)).First();
    EXPECT_EQ(RowsText(Output(q)), "2|20|Lee; 3|30|KIM; 4|40|Park");
}

// The BLOB bytes of field n of the current record; "NULL" without one.
std::string BlobText(TDataFile& table, TFieldList list, std::uint16_t n, std::uint8_t* record) {
    bool isNull = true;
    table.Fields().GetField(list, n, record, nullptr, isNull);
    if (isNull) return "NULL";
    EXPECT_EQ(table.Fields().OpenBlob(list, n, record, TBlobOpenMode::Read), status::Ok);
    std::uint32_t size = 0;
    EXPECT_EQ(table.Fields().GetBlobSize(list, n, record, size), status::Ok);
    std::string text(size, '\0');
    std::uint32_t count = 0;
    if (size > 0) {
        EXPECT_EQ(table.Fields().ReadBlob(list, n, record, 0, text.data(), size, count), status::Ok);
    }
    EXPECT_EQ(table.Fields().CloseBlob(list, n, record), status::Ok);
    return text.substr(0, count);
}

TEST_F(SelectExecutionTest, MemoColumnsAreCopiedIntoTheResult) {
    CreateTestTable(Name("m"), {{"K", ft::Int32}, {"Memo", ft::Blob}}, {});
    {
        TDataFile table;
        table.SetFileName(Name("m"));
        table.OpenTable();
        std::vector<std::uint8_t> record(table.GetRecordSize());
        for (const char* memo : {"first memo", "", "third memo, a little longer"}) {
            table.Fields().InitRecord(record.data());
            testing::PutText(table, 1, record.data(), std::to_string(std::strlen(memo)));
            if (*memo != 0) {
                ASSERT_EQ(table.Fields().OpenBlob(TFieldList::Stored, 2, record.data(), TBlobOpenMode::Write), status::Ok);
                ASSERT_EQ(table.Fields().WriteBlob(TFieldList::Stored, 2, record.data(), 0,
                                                   static_cast<std::uint32_t>(std::strlen(memo)), memo),
                          status::Ok);
            }
            table.InsertRecord(record.data());
            table.Fields().FreeBlobBuffers();
        }
    }
    TDataQuery& q = Prepare("SELECT K, Memo FROM m WHERE K <> 10");
    q.ExecuteSelect();
    TDataFile& result = *q.Binding().resultTable;
    std::vector<std::uint8_t> record(result.GetRecordSize());
    std::string seen;
    while (TDataFileCursor(result).GetNextRecord(record.data()) == status::Ok)
        seen += BlobText(result, TFieldList::Logical, 2, record.data()) + ";";
    EXPECT_EQ(seen, "NULL;third memo, a little longer;");
}

TEST_F(SelectExecutionTest, SecondRunRebuildsTheSameRows) {
    TDataQuery& q = Prepare("SELECT a.K, b.Y FROM a LEFT JOIN b ON a.K = b.K WHERE a.X > 5 + 10");
    q.ExecuteSelect();
    const std::string first = RowsText(*q.Binding().resultTable);
    q.ExecuteSelect();
    EXPECT_EQ(RowsText(*q.Binding().resultTable), first);
    EXPECT_EQ(first, "2|NULL; 3|300");
}

}  // namespace
}  // namespace orrisel::engine
