#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "../ExprTestSupport.h"
#include "../FaultyDiskIo.h"
#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/table/DataFileCursor.h"
#include "engine/table/TableRestructure.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using testing::AppendTestRows;
using testing::ExpectSqlError;
using testing::PutText;
using testing::RowsText;
using testing::TParams;

constexpr const char* kSeeded = "1|IN|Offering|1000; 2|IN|Tithe|500; 3|OUT|Rent|300; 4|IN|Gift|200; 5|OUT|Rent|250";

// A ledger-shaped table: RecNo primary key, a secondary index on Kind,
// Item required, Amount between 0 and 10000.
class DmlExecutionTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        GetEngineSession().SetPrivateDirectory(dir_.string());
        TDataFile table;
        table.SetFileName(Name("l"));
        table.SetExclusive(true);
        table.CreateTable(LedgerArgs());
        table.OpenTable();
        AppendTestRows(table, {{"1", "IN", "Offering", "1000"},
                               {"2", "IN", "Tithe", "500"},
                               {"3", "OUT", "Rent", "300"},
                               {"4", "IN", "Gift", "200"},
                               {"5", "OUT", "Rent", "250"}});
    }

    static TTableCreateArgs LedgerArgs() {
        TTableCreateArgs args;
        args.fields = {ledger::Field(1, "RecNo", ft::Int32), ledger::Field(2, "Kind", ft::String, 4),
                       ledger::Field(3, "Item", ft::String, 10), ledger::Field(4, "Amount", ft::Float)};
        args.fields[2].required = 1;
        args.fields[3].minimum = "0";
        args.fields[3].maximum = "10000";
        args.indexes = {ledger::Index("", {1}, true), ledger::Index("KIND", {2}, false)};
        return args;
    }

    TDataQuery& Prepare(const std::string& sql) {
        query_ = std::make_unique<TDataQuery>();
        query_->SetDatabaseDirectory(dir_.string());
        EXPECT_EQ(query_->Prepare(sql), status::Ok);
        return *query_;
    }

    std::uint32_t Run(const std::string& sql) {
        TDataQuery& q = Prepare(sql);
        TDataFile* result = nullptr;
        EXPECT_EQ(q.Execute(result), status::Ok);
        EXPECT_EQ(result, nullptr);
        return q.RowsAffected();
    }

    void ExpectRefused(const std::string& sql, TStatus status) {
        SCOPED_TRACE(sql);
        try {
            Run(sql);
            ADD_FAILURE() << "accepted";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status);
        }
    }

    // The table's rows read through index `slot` (0: the primary index).
    std::string RowsBy(int slot) {
        query_.reset();
        TDataFile table;
        table.SetFileName(Name("l"));
        table.OpenTable();
        TDataFileCursor(table).SwitchToIndexNumber(slot);
        TDataFileCursor(table).First();
        return RowsText(table);
    }

    // Every index gives the same rows; answered in primary key order.
    std::string Rows() {
        const std::string primary = RowsBy(0);
        std::string byKind = RowsBy(1);
        EXPECT_EQ(Sorted(byKind), Sorted(primary));
        return primary;
    }

    static std::string Sorted(const std::string& rows) {
        std::vector<std::string> items;
        std::size_t at = 0;
        while (at <= rows.size()) {
            const std::size_t end = std::min(rows.find("; ", at), rows.size());
            items.push_back(rows.substr(at, end - at));
            at = end + 2;
        }
        std::sort(items.begin(), items.end());
        std::string out;
        for (const auto& item : items) out += item + ";";
        return out;
    }

    struct TChange {
        const char* sql;
        std::uint32_t rows;  // affected
        const char* left;    // the table's rows after it
    };
    // Runs the statements in turn, each checked by its count and the rows after it.
    void ExpectChanges(const std::vector<TChange>& changes) {
        for (const TChange& c : changes) {
            EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
            EXPECT_EQ(Rows(), c.left) << c.sql;
        }
    }

    std::unique_ptr<TDataQuery> query_;
};

TEST_F(DmlExecutionTest, InsertConvertsAndCutsValuesAndKeepsEveryIndex) {
    EXPECT_EQ(Run("INSERT INTO l (RecNo, Item, Amount, Kind) VALUES (6, 'abcdefghijkl', 70, 'IN')"), 1u);
    EXPECT_EQ(Run("INSERT INTO l (RecNo, Item, Amount) VALUES (0, 'x', NULL)"), 1u);
    EXPECT_EQ(Rows(), std::string("0|NULL|x|NULL; ") + kSeeded + "; 6|IN|abcdefghij|70");
    EXPECT_EQ(RowsBy(1), "0|NULL|x|NULL; 1|IN|Offering|1000; 2|IN|Tithe|500; 4|IN|Gift|200; 6|IN|abcdefghij|70; "
                         "3|OUT|Rent|300; 5|OUT|Rent|250");
}

TEST_F(DmlExecutionTest, UpdateRewritesTheSelectedRows) {
    // Served by the Kind index.
    EXPECT_EQ(Run("UPDATE l SET Amount = Amount * 2 WHERE Kind = 'IN'"), 3u);
    // Not served by an index: checked per row, only the matches counted.
    EXPECT_EQ(Run("UPDATE l SET Amount = Amount + 1 WHERE Item = 'Rent'"), 2u);
    // Each value sees the record as changed so far.
    EXPECT_EQ(Run("UPDATE l SET Item = Kind, Kind = Item WHERE RecNo = 4"), 1u);
    EXPECT_EQ(Run("UPDATE l SET Kind = 'X' WHERE RecNo > 100"), 0u);
    EXPECT_EQ(Rows(), "1|IN|Offering|2000; 2|IN|Tithe|1000; 3|OUT|Rent|301; 4|IN|IN|400; 5|OUT|Rent|251");
    // Rows that leave the index-served filter as they change are each
    // changed once.
    EXPECT_EQ(Run("UPDATE l SET Kind = 'OUT', Amount = Amount + 1 WHERE Kind = 'IN'"), 3u);
    EXPECT_EQ(Rows(), "1|OUT|Offering|2001; 2|OUT|Tithe|1001; 3|OUT|Rent|301; 4|OUT|IN|401; 5|OUT|Rent|251");
}

TEST_F(DmlExecutionTest, DeleteRemovesTheSelectedRows) {
    EXPECT_EQ(Run("DELETE FROM l WHERE Amount < 300"), 2u);
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500; 3|OUT|Rent|300");
    EXPECT_EQ(Run("DELETE FROM l WHERE Kind = 'IN'"), 2u);
    EXPECT_EQ(Run("DELETE FROM l WHERE Kind = 'OUT'"), 1u);
    EXPECT_EQ(Rows(), "");
    EXPECT_EQ(Run("INSERT INTO l (RecNo, Item) VALUES (8, 'a')"), 1u);
    EXPECT_EQ(Run("DELETE FROM l"), 1u);
    EXPECT_EQ(Rows(), "");
}

// The rows are chosen before any goes: rows the index serves but the rest
// of the condition refuses stay, wherever they lie among the removed ones.
TEST_F(DmlExecutionTest, DeleteKeepsTheRowsTheRestOfTheConditionRefuses) {
    ExpectChanges({
        {"DELETE FROM l WHERE Kind = 'IN' AND Amount < 600", 2, "1|IN|Offering|1000; 3|OUT|Rent|300; 5|OUT|Rent|250"},
        {"DELETE FROM l WHERE Kind = 'OUT' AND Amount > 260", 1, "1|IN|Offering|1000; 5|OUT|Rent|250"},
        {"DELETE FROM l WHERE Kind = 'IN' AND Item = 'None'", 0, "1|IN|Offering|1000; 5|OUT|Rent|250"},
        {"DELETE FROM l WHERE RecNo >= 1 AND Kind <> 'IN'", 1, "1|IN|Offering|1000"},
    });
}

// A DELETE asks nothing of its rows but where they stand, so a row no
// leftover condition reads is not copied out of the table. Over 600 rows,
// with the slots of earlier DELETEs among them, each DELETE removes exactly
// the rows a SELECT of its condition gives just before it: conditions an
// index serves whole, in part or not at all (asked of each row), ORed, and
// none.
TEST_F(DmlExecutionTest, ADeleteRemovesTheRowsASelectOfItsConditionGives) {
    {
        TDataFile table;
        table.SetFileName(Name("l"));
        table.SetExclusive(true);
        table.OpenTable();
        testing::TTestRows rows;
        for (int r = 6; r <= 600; ++r)
            rows.push_back({std::to_string(r), r % 3 == 0 ? "OUT" : "IN", "I" + std::to_string(r % 7),
                            std::to_string(r * 7 % 1000)});
        AppendTestRows(table, rows);
    }
    // The RecNo of each row of a rows' text ("1|IN|..; 2|..", or "1; 2").
    const auto numbers = [](const std::string& text) {
        std::set<int> found;
        for (std::size_t at = 0; at < text.size();) {
            found.insert(std::stoi(text.substr(at)));
            const std::size_t next = text.find("; ", at);
            at = next == std::string::npos ? text.size() : next + 2;
        }
        return found;
    };
    const char* conditions[] = {"RecNo >= 100 AND RecNo < 140", "Kind = 'OUT' AND Amount < 500", "Item = 'I3'",
                                "Amount > 900 OR RecNo = 7",    "Kind = 'IN'",                   ""};
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        const std::string where = *condition != 0 ? std::string(" WHERE ") + condition : "";
        TDataQuery& select = Prepare("SELECT RecNo FROM l" + where);
        TDataFile* result = nullptr;
        ASSERT_EQ(select.Execute(result), status::Ok);
        TDataFileCursor(*result).First();
        const std::set<int> selected = numbers(RowsText(*result));
        std::set<int> left = numbers(Rows());
        ASSERT_FALSE(selected.empty());
        for (int r : selected) ASSERT_EQ(left.erase(r), 1u) << r;
        EXPECT_EQ(Run("DELETE FROM l" + where), selected.size());
        EXPECT_EQ(numbers(Rows()), left);
    }
}

// A change walks the table's slots in physical order: the slots earlier
// deletes left among the rows are never rows of its own, with or without an
// index serving the condition.
TEST_F(DmlExecutionTest, DeletedSlotsAreNeverRowsOfAChange) {
    EXPECT_EQ(Run("DELETE FROM l WHERE RecNo = 2 OR RecNo = 4"), 2u);
    ExpectChanges({
        {"UPDATE l SET Amount = Amount + 1", 3, "1|IN|Offering|1001; 3|OUT|Rent|301; 5|OUT|Rent|251"},
        {"UPDATE l SET Amount = Amount + 1 WHERE Kind = 'IN'", 1, "1|IN|Offering|1002; 3|OUT|Rent|301; 5|OUT|Rent|251"},
        {"UPDATE l SET Item = 'Lease' WHERE Item = 'Rent'", 2, "1|IN|Offering|1002; 3|OUT|Lease|301; 5|OUT|Lease|251"},
        {"DELETE FROM l WHERE Kind = 'OUT' AND Amount > 300", 1, "1|IN|Offering|1002; 5|OUT|Lease|251"},
        {"DELETE FROM l", 2, ""},
        {"UPDATE l SET Amount = 0", 0, ""},
    });
}

// A SET whose columns no key is built from writes the rows without
// building their keys; which columns the keys read is asked of the indexes
// the table has at each run: once an index on Item is added, a SET of Item
// moves its keys.
TEST_F(DmlExecutionTest, SetOfColumnsNoKeyReadsKeepsTheKeysOfEveryIndex) {
    EXPECT_EQ(Run("UPDATE l SET Item = 'Fee', Amount = Amount + 1 WHERE Amount < 400"), 3u);
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500; 3|OUT|Fee|301; 4|IN|Fee|201; 5|OUT|Fee|251");
    query_.reset();
    {
        TRestructureArgs args;
        args.table = LedgerArgs();
        args.table.indexes.push_back(ledger::Index("ITEM", {3}, false));
        TDataFile table;
        table.SetFileName(Name("l"));
        table.SetExclusive(true);
        RestructureTable(table, args);
    }
    EXPECT_EQ(Run("UPDATE l SET Item = 'Aid' WHERE RecNo = 2"), 1u);
    EXPECT_EQ(Run("UPDATE l SET Amount = 7 WHERE Item = 'Fee'"), 3u);
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Aid|500; 3|OUT|Fee|7; 4|IN|Fee|7; 5|OUT|Fee|7");
    EXPECT_EQ(RowsBy(2), "2|IN|Aid|500; 3|OUT|Fee|7; 4|IN|Fee|7; 5|OUT|Fee|7; 1|IN|Offering|1000");
}

TEST_F(DmlExecutionTest, BrokenRulesAreRefusedWithTheirStatus) {
    const struct {
        const char* sql;
        TStatus status;
    } cases[] = {
        {"INSERT INTO l (RecNo, Amount) VALUES (9, 5)", status::ValueRequired},
        {"INSERT INTO l (RecNo, Item, Amount) VALUES (9, 'a', -1)", status::BelowMinimum},
        {"INSERT INTO l (RecNo, Item, Amount) VALUES (9, 'a', 10001)", status::AboveMaximum},
        {"INSERT INTO l (RecNo, Item) VALUES (3, 'a')", status::DuplicateKey},
        {"UPDATE l SET Amount = Amount * 100 WHERE Kind = 'OUT'", status::AboveMaximum},
        {"UPDATE l SET RecNo = 1 WHERE RecNo = 2", status::DuplicateKey},
    };
    for (const auto& c : cases) ExpectRefused(c.sql, c.status);
    // Nothing was written, and the table lock was released each time.
    EXPECT_EQ(Rows(), kSeeded);
}

// Every rule of a changed row is checked, not only those of the columns
// the SET names: a row written while its date met a minimum of today (by
// this process or another, on a clock of its own) no longer meets it a day
// later, and a change of its other columns is refused as before.
TEST_F(DmlExecutionTest, RulesOfColumnsTheSetLeavesAloneAreStillChecked) {
    TTableCreateArgs args;
    args.fields = {ledger::Field(1, "RecNo", ft::Int32), ledger::Field(2, "Item", ft::String, 10),
                   ledger::Field(3, "Due", ft::Date), ledger::Field(4, "Amount", ft::Float)};
    args.fields[2].minimum = "DATE";
    args.fields[3].minimum = "0";
    args.indexes = {ledger::Index("", {1}, true)};
    {
        TDataFile table;
        table.SetFileName(Name("d"));
        table.SetExclusive(true);
        table.CreateTable(args);
    }
    const auto rows = [&] {
        query_.reset();
        TDataFile table;
        table.SetFileName(Name("d"));
        table.OpenTable();
        TDataFileCursor(table).First();
        return RowsText(table);
    };
    constexpr double day = 46000.5;
    {
        os::ClockOverride clock(day);
        EXPECT_EQ(Run("INSERT INTO d (RecNo, Item, Due, Amount) VALUES (1, 'a', DATE, 5)"), 1u);
        EXPECT_EQ(Run("INSERT INTO d (RecNo, Item, Due, Amount) VALUES (2, 'b', DATE, 6)"), 1u);
        EXPECT_EQ(Run("UPDATE d SET Item = 'c' WHERE RecNo = 2"), 1u) << "the rows meet every rule today";
    }
    const std::string written = rows();
    os::ClockOverride clock(day + 1);
    ExpectRefused("UPDATE d SET Item = 'x'", status::BelowMinimum);
    ExpectRefused("UPDATE d SET Amount = 7 WHERE RecNo = 2", status::BelowMinimum);
    ExpectRefused("UPDATE d SET Amount = -1, Due = DATE", status::BelowMinimum);
    EXPECT_EQ(rows(), written) << "no row changed";
    EXPECT_EQ(Run("UPDATE d SET Item = 'y', Due = DATE WHERE RecNo = 1"), 1u);
    ExpectRefused("UPDATE d SET Item = 'z'", status::BelowMinimum);  // row 2 still breaks it
    EXPECT_EQ(Run("UPDATE d SET Item = 'z' WHERE RecNo = 1"), 1u);
    const auto dated = [](double at) { return std::to_string(DateTimeToDateValue(at)); };
    EXPECT_EQ(rows(), "1|z|" + dated(day + 1) + "|5; 2|c|" + dated(day) + "|6");
}

TEST_F(DmlExecutionTest, RowsChangedBeforeAFailureStayChanged) {
    const struct {
        const char* sql;
        TStatus status;
        const char* rows;
    } cases[] = {
        // Row 1 becomes 9600; row 2 would be 10100.
        {"UPDATE l SET Amount = 10600 - Amount", status::AboveMaximum,
         "1|IN|Offering|9600; 2|IN|Tithe|500; 3|OUT|Rent|300; 4|IN|Gift|200; 5|OUT|Rent|250"},
        // Row 3 becomes 6; row 4 would take the key of row 5.
        {"UPDATE l SET RecNo = 9 - RecNo WHERE RecNo > 2", status::DuplicateKey,
         "1|IN|Offering|9600; 2|IN|Tithe|500; 4|IN|Gift|200; 5|OUT|Rent|250; 6|OUT|Rent|300"},
    };
    for (const auto& c : cases) {
        ExpectRefused(c.sql, c.status);
        EXPECT_EQ(Rows(), c.rows) << c.sql;
    }
}

TEST_F(DmlExecutionTest, ParametersAreTakenAnewForEachExecution) {
    TDataQuery& q = Prepare("DELETE FROM l WHERE Item = ? OR RecNo = ?");
    for (const char* item : {"Rent", "Gift"}) {
        TParams p;
        char text[11] = {};
        std::strncpy(text, item, 10);
        const std::int32_t none = 99;
        p.Add(ft::String, 11, text);
        p.Add(ft::Int32, 4, &none);
        EXPECT_EQ(q.SetParams(2, p.fields, p.record), status::Ok);
        TDataFile* result = nullptr;
        EXPECT_EQ(q.Execute(result), status::Ok);
    }
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500");

    TDataQuery& insert = Prepare("INSERT INTO l (RecNo, Item, Amount) VALUES (?, ?, ?)");
    TParams p;
    const std::int32_t recNo = 7;
    const char item[11] = "Gift";
    p.Add(ft::Int32, 4, &recNo);
    p.Add(ft::String, 11, item);
    p.Add(ft::Int32, 4, nullptr);
    EXPECT_EQ(insert.SetParams(3, p.fields, p.record), status::Ok);
    TDataFile* result = nullptr;
    EXPECT_EQ(insert.Execute(result), status::Ok);
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500; 7|NULL|Gift|NULL");
}

// A value that refers to no column is the same for every row; one that
// does is taken per row; a parameter is taken anew for each execution; and
// a value that does not convert is refused only where a row is changed.
TEST_F(DmlExecutionTest, UpdateValuesFixedOrPerRow) {
    EXPECT_EQ(Run("UPDATE l SET Item = 'Same', Amount = Amount + RecNo WHERE Kind = 'OUT'"), 2u);
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500; 3|OUT|Same|303; 4|IN|Gift|200; 5|OUT|Same|255");

    TDataQuery& q = Prepare("UPDATE l SET Item = ?, Amount = ? WHERE Kind = ?");
    const struct {
        const char* item;
        const char* amount;  // text: converted to the column's type, or refused
        const char* kind;
        const char* error;  // nullptr: none
    } cases[] = {
        {"A", "11", "OUT", nullptr},
        {"B", "12", "NONE", nullptr},
        {"C", "x", "NONE", nullptr},
        {"D", "x", "IN", "Type mismatch between column Amount and constant value ? in UPDATE statement"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TParams p;
        char item[11] = {}, amount[11] = {}, kind[5] = {};
        std::strncpy(item, c.item, 10);
        std::strncpy(amount, c.amount, 10);
        std::strncpy(kind, c.kind, 4);
        p.Add(ft::String, 11, item);
        p.Add(ft::String, 11, amount);
        p.Add(ft::String, 5, kind);
        EXPECT_EQ(q.SetParams(3, p.fields, p.record), status::Ok);
        TDataFile* result = nullptr;
        if (c.error != nullptr) ExpectSqlError([&] { (void)q.Execute(result); }, c.error);
        else EXPECT_EQ(q.Execute(result), status::Ok);
    }
    EXPECT_EQ(Rows(), "1|IN|Offering|1000; 2|IN|Tithe|500; 3|OUT|A|11; 4|IN|Gift|200; 5|OUT|A|11");
}

TEST_F(DmlExecutionTest, ParameterErrors) {
    TDataQuery& q = Prepare("INSERT INTO l (RecNo, Item, Amount) VALUES (?, ?, ?)");
    TParams p;
    const std::int32_t values[] = {11, 12, 13, 14};
    for (const std::int32_t& v : values) p.Add(ft::Int32, 4, &v);
    ExpectSqlError([&] { (void)q.SetParams(4, p.fields, p.record); }, "Internal parameter error");
    EXPECT_EQ(q.Statement().parameters[2]->AsInt32(), 13);
    EXPECT_EQ(q.Statement().parameters[0]->dataType, ft::Int32);

    // A field beyond the record is refused, not read.
    p.fields[1].offset = 62;
    ExpectSqlError([&] { (void)q.SetParams(2, p.fields, p.record); }, "Internal parameter error");

    TParams text;
    const char word[11] = "abc";
    text.Add(ft::String, 11, word);
    text.Add(ft::String, 11, word);
    text.Add(ft::Int32, 4, &values[0]);
    EXPECT_EQ(q.SetParams(3, text.fields, text.record), status::Ok);
    TDataFile* result = nullptr;
    ExpectSqlError([&] { (void)q.Execute(result); },
                   "Type mismatch between column RecNo and constant value ? in INSERT statement");
    EXPECT_EQ(Rows(), kSeeded);
}

TEST_F(DmlExecutionTest, LocksHeldByAnotherHandleStopTheStatement) {
    TDataFile other;
    other.SetFileName(Name("l"));
    other.OpenTable();
    TDataFileCursor(other).First();
    std::vector<std::uint8_t> record(other.GetRecordSize());
    ASSERT_EQ(TDataFileCursor(other).GetNextRecord(record.data()), status::Ok);

    TDataQuery& q = Prepare("UPDATE l SET Amount = 1");
    q.Statement().sources.front()->table->SetLockRetryCount(2);
    q.Statement().sources.front()->table->SetLockWaitTime(1);
    TDataFile* result = nullptr;
    // A record lock or the table lock of another handle: the table lock
    // is not had after the retries, and no row is touched.
    const std::function<void()> lockings[] = {[&] { other.LockRecord(other.CurrentRecordNumber()); },
                                               [&] { other.LockTable(); }};
    for (const auto& lock : lockings) {
        lock();
        try {
            (void)q.Execute(result);
            ADD_FAILURE() << "updated under another handle's lock";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::TableLocked);
        }
        other.UnlockAllRecords();
        other.UnlockTable();
    }
    TDataFileCursor(other).First();
    EXPECT_EQ(RowsText(other), kSeeded);
    // Our own locks went with the failures.
    EXPECT_EQ(q.Execute(result), status::Ok);
    EXPECT_EQ(q.RowsAffected(), 5u);
    other.CloseTable();
    EXPECT_EQ(Rows(), "1|IN|Offering|1; 2|IN|Tithe|1; 3|OUT|Rent|1; 4|IN|Gift|1; 5|OUT|Rent|1");
}

// A value the same for every row puts the bytes the per-row put does, and
// no others: a shorter text leaves the old one's bytes past its end, a
// longer one is cut, a key changes on its index. Table m, a copy of l, is
// changed by values that refer to a column; the slots must agree byte for
// byte after each pair.
TEST_F(DmlExecutionTest, FixedValuesPutTheBytesOfValuesTakenPerRow) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::filesystem::path& file = entry.path();
        if (file.stem() == "l") std::filesystem::copy_file(file, dir_ / ("m" + file.extension().string()));
    }
    const auto slots = [&](const char* name) {
        query_.reset();
        TDataFile table;
        table.SetFileName(Name(name));
        table.OpenTable();
        std::vector<std::uint8_t> bytes(5 * std::size_t{table.GetRecordSize()});
        EXPECT_EQ(table.ReadRecordSlots(1, 5, bytes.data()), 5u);
        return bytes;
    };
    const struct {
        const char* fixed;
        const char* perRow;
    } cases[] = {
        {"Item = 'Ab'", "Item = SUBSTRING('Ab' || Kind FROM 1 FOR 2)"},
        {"Item = 'abcdefghijkl', Amount = 7", "Item = 'abcdefghijkl' || Kind, Amount = 7 + RecNo * 0"},
        {"Kind = 'X', Item = 'Tithe'",
         "Kind = SUBSTRING('X' || Item FROM 1 FOR 1), Item = SUBSTRING('Tithe' || Kind FROM 1 FOR 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixed);
        EXPECT_EQ(Run(std::string("UPDATE l SET ") + c.fixed), 5u);
        EXPECT_EQ(Run(std::string("UPDATE m SET ") + c.perRow), 5u);
        EXPECT_EQ(slots("l"), slots("m"));
    }
    EXPECT_EQ(Rows(), "1|X|Tithe|7; 2|X|Tithe|7; 3|X|Tithe|7; 4|X|Tithe|7; 5|X|Tithe|7");
}

// An UPDATE writes each row as its walk read it. Another handle's change
// made between two runs is read by the next (the rest of the row kept),
// and while a run goes on no other handle can lock a row to change it.
TEST_F(DmlExecutionTest, UpdateWritesOverNoChangeOfAnotherHandle) {
    TDataFile other;
    other.SetFileName(Name("l"));
    // Its record locks tried once, with no read frame before them.
    other.SetStrictChangeDetection(true);
    other.OpenTable();
    other.SetLockRetryCount(1);
    other.SetLockWaitTime(1);
    TDataFileCursor(other).First();
    std::vector<std::uint8_t> record(other.GetRecordSize());
    ASSERT_EQ(TDataFileCursor(other).GetNextRecord(record.data()), status::Ok);
    const std::uint32_t first = other.CurrentRecordNumber();

    TDataQuery& q = Prepare("UPDATE l SET Item = Kind WHERE Amount >= 200");
    int calls = 0;
    q.SetProgressCallback([&](std::uint32_t, std::uint32_t, bool&) {
        ++calls;
        try {
            other.LockRecord(first);
            ADD_FAILURE() << "another handle locked a row during the statement";
            other.UnlockRecord(first);
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::RecordLocked);
        }
    });
    TDataFile* result = nullptr;
    EXPECT_EQ(q.Execute(result), status::Ok);
    EXPECT_GT(calls, 0);
    q.SetProgressCallback(nullptr);

    // Between the runs the other handle changes rows the next run rewrites.
    for (const char* amount : {"700", "800"}) {
        TDataFileCursor(other).First();
        for (std::uint32_t at = 0; at < 2; ++at) {
            ASSERT_EQ(TDataFileCursor(other).GetNextRecord(record.data()), status::Ok);
            other.LockRecord(0);
            PutText(other, 4, record.data(), amount);
            PutText(other, 3, record.data(), "Other");
            other.ModifyRecord(record.data(), true, true);
        }
        EXPECT_EQ(q.Execute(result), status::Ok);
        EXPECT_EQ(q.RowsAffected(), 5u);
    }
    other.CloseTable();
    EXPECT_EQ(Rows(), "1|IN|IN|800; 2|IN|IN|800; 3|OUT|OUT|300; 4|IN|IN|200; 5|OUT|OUT|250");
}

// An INSERT looks for another handle's changes only at its write, under the
// write locks and before it reads a byte: what the other handle did between
// two runs (a row added, a row deleted whose slot then heads the chain of
// free ones) is read there, and no row of it is written over.
TEST_F(DmlExecutionTest, InsertWritesOverNoChangeOfAnotherHandle) {
    TDataFile other;
    other.SetFileName(Name("l"));
    other.OpenTable();
    TDataQuery& q = Prepare("INSERT INTO l (RecNo, Kind, Item, Amount) VALUES (?, 'IN', 'Run', 1)");
    const auto run = [&](std::int32_t recNo) {
        TParams p;
        p.Add(ft::Int32, 4, &recNo);
        EXPECT_EQ(q.SetParams(1, p.fields, p.record), status::Ok);
        TDataFile* result = nullptr;
        EXPECT_EQ(q.Execute(result), status::Ok);
    };
    const std::function<void()> changes[] = {
        [&] { AppendTestRows(other, {{"7", "OUT", "Other", "2"}}); },
        [&] {
            std::vector<std::uint8_t> record(other.GetRecordSize());
            TDataFileCursor(other).First();
            for (int n = 0; n < 3; ++n) ASSERT_EQ(TDataFileCursor(other).GetNextRecord(record.data()), status::Ok);
            other.DeleteRecord(true);
        },
        [&] { AppendTestRows(other, {{"11", "OUT", "Other", "3"}, {"12", "OUT", "Other", "4"}}); },
    };
    run(6);
    std::int32_t recNo = 8;
    for (const auto& change : changes) {
        change();
        run(recNo++);
    }
    other.CloseTable();
    EXPECT_EQ(Rows(),
              "1|IN|Offering|1000; 2|IN|Tithe|500; 4|IN|Gift|200; 5|OUT|Rent|250; 6|IN|Run|1; 7|OUT|Other|2; "
              "8|IN|Run|1; 9|IN|Run|1; 10|IN|Run|1; 11|OUT|Other|3; 12|OUT|Other|4");
}

// An UPDATE's rows reach the files only through the journal, also when
// they outgrow half the record cache (rows of about 1 KB, a cache of about
// 128): the statement flushes on its way, each flush one journal record.
// When the journal takes no write the statement fails and the files hold
// none of its rows; no row was written to make room in the cache.
TEST_F(DmlExecutionTest, RowsBeyondHalfTheCacheReachTheFilesOnlyThroughTheJournal) {
    constexpr int kRows = 300;
    testing::TTestRows rows;
    for (int n = 1; n <= kRows; ++n) rows.push_back({std::to_string(n), "old", "b", "c", "d"});
    const auto create = [&](const char* name) {
        testing::CreateTestTable(Name(name),
                                 {{"RecNo", ft::Int32},
                                  {"A", ft::String, 250},
                                  {"B", ft::String, 250},
                                  {"C", ft::String, 250},
                                  {"D", ft::String, 250}},
                                 rows, {ledger::Index("", {1}, true)});
    };
    // RecNo=A of each row, in physical order.
    const auto stored = [&](const char* name) {
        query_.reset();
        TDataFile table;
        table.SetFileName(Name(name));
        table.OpenTable();
        std::vector<std::uint8_t> record(table.GetRecordSize());
        std::string out;
        TDataFileCursor(table).First();
        while (TDataFileCursor(table).GetNextRecord(record.data()) == status::Ok)
            out += testing::FieldText(table, 1, record.data()) + "=" + testing::FieldText(table, 2, record.data()) + ";";
        return out;
    };
    const auto expected = [&](const char* a) {
        std::string out;
        for (int n = 1; n <= kRows; ++n) out += std::to_string(n) + "=" + a + ";";
        return out;
    };

    create("w");
    {
        testing::TFaultyDiskScope disk;
        disk.plan.Arm(testing::TDiskOp::Write, 1, 1000000, ".JNL");
        ExpectRefused("UPDATE w SET A = 'new'", status::WriteError);
    }
    EXPECT_EQ(stored("w"), expected("old"));

    create("v");
    {
        testing::TFaultyDiskScope disk;
        disk.plan.Arm(testing::TDiskOp::Write, 0, 0, ".JNL");
        EXPECT_EQ(Run("UPDATE v SET A = 'new'"), static_cast<std::uint32_t>(kRows));
        // A record written and the journal cut, more than once.
        EXPECT_GT(disk.plan.Calls(testing::TDiskOp::Write), 2);
    }
    EXPECT_EQ(stored("v"), expected("new"));
}

TEST_F(DmlExecutionTest, CancelFromProgressKeepsTheRowsVisited) {
    TDataQuery& q = Prepare("DELETE FROM l");
    int calls = 0;
    q.SetProgressCallback([&](std::uint32_t, std::uint32_t, bool& cancel) {
        ++calls;
        cancel = true;
    });
    TDataFile* result = nullptr;
    EXPECT_EQ(q.Execute(result), status::Ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Rows(), "3|OUT|Rent|300; 4|IN|Gift|200; 5|OUT|Rent|250");
}

TEST_F(DmlExecutionTest, StatementLifecycle) {
    TDataQuery& q = Prepare("SELECT RecNo FROM l WHERE Kind = 'OUT'");
    TDataFile* result = nullptr;
    EXPECT_EQ(q.Execute(result), status::Ok);
    ASSERT_EQ(result, q.Binding().resultTable.get());
    TDataFileCursor(*result).First();
    EXPECT_EQ(RowsText(*result), "3; 5");
    // Once run, the statement is not prepared again nor redirected.
    const std::string directory = q.DatabaseDirectory();
    EXPECT_EQ(q.Prepare("SELECT * FROM l"), 11047);
    q.SetDatabaseDirectory("/elsewhere");
    EXPECT_EQ(q.DatabaseDirectory(), directory);
    EXPECT_EQ(q.Statement().kind, StatementKind::Select);
    // Running it again rebuilds the same result.
    EXPECT_EQ(q.Execute(result), status::Ok);
    TDataFileCursor(*result).First();
    EXPECT_EQ(RowsText(*result), "3; 5");

    // A DML statement may be prepared and run again.
    TDataQuery& d = Prepare("DELETE FROM l WHERE RecNo = 1");
    EXPECT_EQ(d.Execute(result), status::Ok);
    EXPECT_EQ(d.Prepare("DELETE FROM l WHERE RecNo = 2"), status::Ok);
    EXPECT_EQ(d.Execute(result), status::Ok);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Rows(), "3|OUT|Rent|300; 4|IN|Gift|200; 5|OUT|Rent|250");

    TDataQuery empty;
    ExpectSqlError([&] { (void)empty.Execute(result); }, "Statement not prepared");
}

}  // namespace
}  // namespace orrisel::engine
