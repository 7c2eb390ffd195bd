/*
 * Tests the SQL binder. Each test creates the Entry and Kinds tables in a scratch directory, then
 * parses and binds one statement through a TDataQuery and checks what binding produced: the result
 * table's fields and names, where each column resolves, the result indexes built for ORDER BY,
 * GROUP BY and DISTINCT, error messages and open statuses, live results, and where result tables
 * go and when they vanish. Bind keeps only the latest query, so each call replaces the previous
 * one and its result table. Layout and Indexes turn a table's fields and indexes into strings, so
 * each expectation is a single string comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../ExprTestSupport.h"
#include "../IndexTestSupport.h"
#include "engine/sql/DataQuery.h"
#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/ResultColumnNames.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;
using ledger::Field;
using ledger::Index;
using testing::ExpectSqlError;

// Kinds: an auto-increment key, a field named like the result table's row
// number, a name as long as a default name can bear.
TTableCreateArgs KindsTable() {
    TTableCreateArgs args;
    args.fields = {Field(1, "Code", ft::Int32, 0, fieldsubtype::AutoIncrement), Field(2, "Kind", ft::String, 4),
                   Field(3, "Row___No", ft::Int32), Field(4, "TwentyFiveCharacterAmount", ft::Bcd, 0),
                   Field(5, "Title", ft::String, 12), Field(6, "Paid", ft::Date)};
    // Index 3 is the fourth field, the Bcd amount; its size and decimals are set after
    // construction, and the result layouts show it as 8/0.2, so the two decimals carry over.
    args.fields[3].size = 12;
    args.fields[3].decimals = 2;
    // An unnamed index on field 2, Kind, which Indexes prints as P.
    args.indexes = {Index("", {2}, true)};
    return args;
}

// Every test starts with Entry and Kinds already created, and binds through one held query.
class SqlBinderTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        // The base setup runs first, so the scratch directory exists before the tables are created
        // in it.
        EngineScratchTest::SetUp();
        Create("Entry", ledger::EntryTable());
        Create("Kinds", KindsTable());
        // Temporary result tables go here, not to the working directory.
        GetEngineSession().SetPrivateDirectory(dir_.string());
    }
    void Create(const char* name, const TTableCreateArgs& args) {
        TDataFile table;
        table.SetFileName(Name(name));
        // The file is opened exclusively only to create the table, and it is closed again when
        // table goes out of scope.
        table.SetExclusive(true);
        table.CreateTable(args);
    }
    TDataQuery& Bind(const std::string& sql, bool writable = false,
                     const std::function<void(TDataQuery&)>& setup = nullptr) {
        // The new query takes the place of the old one, and the old one is destroyed; later tests
        // rely on this to release its result table.
        query_ = std::make_unique<TDataQuery>();
        query_->SetDatabaseDirectory(dir_.string());
        query_->SetRequestLive(writable);
        // Setup runs before parsing and binding, because the sources are opened during BindQuery
        // and need the lock settings and password callback already in place.
        if (setup) setup(*query_);
        query_->ResetForParse(sql);
        query_->ParseStatement();
        query_->BindQuery();
        return *query_;
    }

    // Owns the latest bound query; resetting it releases the query's result table.
    std::unique_ptr<TDataQuery> query_;
};

// "name type/size.decimals" of every field the result table's readers see.
std::string Layout(TDataFile& table) {
    std::string out;
    for (std::uint16_t n = 1; n <= table.Fields().GetFieldCount(); ++n) {
        EngineFieldDescriptor f;
        table.Fields().GetFieldDescriptor(TFieldList::Logical, n, f);
        out += (out.empty() ? "" : ", ") + f.name + " " + std::to_string(f.fieldType) + "/" + std::to_string(f.size);
        if (f.decimals) out += "." + std::to_string(f.decimals);
        if (f.subType) out += "s" + std::to_string(f.subType);
    }
    return out;
}

std::string IndexText(const TIndexDescriptor& d) {
    // An empty index name prints as P. The key fields follow, with d marking a descending field,
    // then the flags, as in "P:3d,2,1 nocase desc".
    std::string out = d.name.empty() ? "P" : d.name;
    out += ":";
    for (int i = 0; i < d.fieldCount; ++i)
        out += (i ? "," : "") + std::to_string(d.fieldNumbers[i]) + (d.fieldDescending[i] ? "d" : "");
    if (d.caseInsensitive) out += " nocase";
    if (d.descending) out += " desc";
    return out;
}

// The primary index (or "-" without one), then the secondary ones.
std::string Indexes(TDataFile& table) {
    TIndexFile& file = table.IndexFile();
    // The primary index sits in its own slot, and a table without one prints as "-".
    std::string out = file.GetNoPrimaryIndex() ? "-" : IndexText(file.GetIndexDescriptor(idx::PrimarySlot));
    // Secondary slots are numbered from 1 up to the count, each one appended after " | ".
    for (int slot = 1; slot <= file.GetSecondaryIndexCount(); ++slot) out += " | " + IndexText(file.GetIndexDescriptor(slot));
    return out;
}

struct LayoutCase {
    const char* sql;
    const char* layout;
};

TEST_F(SqlBinderTest, ResultTableFieldsFollowTheSelectList) {
    // When names collide, the earlier column takes the suffix and the last one keeps the plain
    // name, so "X" is taken and X_1 is written, and the first X becomes X_2. A 36-character alias
    // keeps its last 30 characters, while a default name such as "Average Of TwentyFiveCharacter"
    // keeps its first 30.
    const LayoutCase cases[] = {
        {"SELECT * FROM Entry",
         "RecNo 6/0, Date 2/0, Kind 1/4, Item 1/30, Income 7/0s21, Outcome 7/0s21, Account 1/20, Bigo 1/60"},
        // The auto-increment key becomes a plain integer; "Row___No" stays out.
        {"SELECT * FROM Kinds", "Code 6/0, Kind 1/4, TwentyFiveCharacterAmount 8/0.2, Title 1/12, Paid 2/0"},
        {"SELECT Item, Item FROM Entry", "Item_1 1/30, Item 1/30"},
        {"SELECT Item AS X, Item AS X_1, Kind AS X FROM Entry", "X_2 1/30, X_1 1/30, X 1/4"},
        {"SELECT SUM(Income), SUM(Income) FROM Entry", "Sum Of Income 7/0s21, Sum Of Income_1 7/0s21"},
        {"SELECT SUM(Income * 2), MIN(RecNo), MAX(Outcome) AS Top, COUNT(*) FROM Entry",
         "Sum Of Expr 7/0s21, Min Of RecNo 6/0, Top 7/0s21, Count Of * 6/0"},
        {"SELECT Kind, SUM(Income) AS InSummary FROM Entry GROUP BY Kind", "Kind 1/4, InSummary 7/0s21"},
        // A quoted column name is the column: the ledger's way to name its Date field.
        {"select Item, Kind, 'Date', Income, Outcome from Entry",
         "Item 1/30, Kind 1/4, Date 2/0, Income 7/0s21, Outcome 7/0s21"},
        {"SELECT Income * 2, UPPER(Item), Item AS abcdefghijklmnopqrstuvwxyz0123456789 FROM Entry",
         "Expression 7/0s21, Expression_1 1/30, ghijklmnopqrstuvwxyz0123456789 1/30"},
        // Only the first 30 characters of a long default name are stored; AVG is a float.
        {"SELECT AVG(TwentyFiveCharacterAmount), COUNT(Kind) FROM Kinds",
         "Average Of TwentyFiveCharacter 7/0, Count Of Kind 6/0"},
        {"SELECT TwentyFiveCharacterAmount * 2 AS Twice FROM Kinds", "Twice 8/0.2"},
        // Written order, whatever the RIGHT JOIN does to the source list.
        {"SELECT * FROM Entry a RIGHT JOIN Kinds b ON a.Kind = b.Kind",
         "RecNo 6/0, Date 2/0, Kind_1 1/4, Item 1/30, Income 7/0s21, Outcome 7/0s21, Account 1/20, Bigo 1/60, "
         "Code 6/0, Kind 1/4, TwentyFiveCharacterAmount 8/0.2, Title 1/12, Paid 2/0"},
        {"SELECT b.*, a.Item FROM Entry a, Kinds b",
         "Code 6/0, Kind 1/4, TwentyFiveCharacterAmount 8/0.2, Title 1/12, Paid 2/0, Item 1/30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TDataQuery& q = Bind(c.sql);
        // Every statement here binds into a materialised result table, never a live one.
        ASSERT_NE(q.Binding().resultTable, nullptr);
        EXPECT_EQ(Layout(*q.Binding().resultTable), c.layout);
        EXPECT_EQ(q.Binding().resultTable->Header().description, "Query Result Set");
        // The stored list starts with the auto-increment row number, which Layout skips because it
        // reads the logical list.
        const EngineFieldDescriptor& row = q.Binding().resultTable->StoredFields().front();
        EXPECT_EQ(row.name, "Row___No");
        EXPECT_TRUE(row.IsAutoIncrement());
    }
}

TEST_F(SqlBinderTest, ColumnsResolveToTheirSourcesAndNumbers) {
    // Kind appears in both tables, e.Item is qualified, Income exists only in Entry, and COUNT(*)
    // names no field at all.
    TDataQuery& q = Bind("SELECT Kind, e.Item, Income + 1, COUNT(*) FROM Kinds k, Entry e GROUP BY Kind");
    ASSERT_EQ(q.Statement().resultFields.size(), 4u);
    // The same name in two tables: the first source of the list wins.
    EXPECT_EQ(q.Statement().resultFields[0]->source->correlationName, "k");
    // Field 2 of Kinds is its Kind field.
    EXPECT_EQ(q.Statement().resultFields[0]->fieldNumber, 2);
    EXPECT_EQ(q.Statement().resultFields[1]->source->correlationName, "e");
    EXPECT_EQ(q.Statement().resultFields[1]->fieldNumber, ledger::Item);
    EXPECT_EQ(q.Statement().resultFields[1]->size, 31);  // a string size counts its terminator
    EXPECT_TRUE(q.Statement().resultFields[2]->computed);
    // The computed column carries the correlation name of the first source, k, even though Income
    // comes from e.
    EXPECT_EQ(q.Statement().resultFields[2]->correlationName, "k");
    EXPECT_EQ(q.Statement().resultFields[3]->source->correlationName, "k");
    // COUNT(*) is tied to field 1 of the first source.
    EXPECT_EQ(q.Statement().resultFields[3]->fieldNumber, 1);
    // Result columns are numbered from 1 in the order of the select list.
    for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(q.Statement().resultFields[i]->resultColumn, i + 1);
    // GROUP BY Kind refers to result column 1.
    EXPECT_EQ(q.Statement().groupBy[0]->columnNumber, 1);
    // Sources are read-only, in physical order, at their levels.
    for (std::size_t i = 0; i < q.Statement().sources.size(); ++i) {
        const TSourceDataFile& s = *q.Statement().sources[i];
        // Levels count from 1 in the order the sources are listed.
        EXPECT_EQ(s.level, i + 1);
        EXPECT_TRUE(s.table->ReadOnly());
        EXPECT_FALSE(s.table->Exclusive());
        EXPECT_EQ(s.table->IndexFile().CurrentIndexSlot(), idx::NoIndex);
    }
}

TEST_F(SqlBinderTest, AggregateOnlyStatementsAreGroupedAndSkipTheirGroupBy) {
    // GROUP BY names a column that does not exist, yet binding succeeds, because a statement of
    // aggregates only gets no grouping index.
    TDataQuery& q = Bind("SELECT SUM(Income), COUNT(*) FROM Entry GROUP BY NoSuchColumn");
    EXPECT_TRUE(q.Binding().aggregateOnly);
    EXPECT_EQ(Indexes(*q.Binding().resultTable), "-");
    EXPECT_FALSE(Bind("SELECT Kind, SUM(Income) FROM Entry GROUP BY Kind").Binding().aggregateOnly);
    // GROUP BY names an aggregate column only by its result name.
    EXPECT_EQ(Bind("SELECT Kind, SUM(Income) AS S FROM Entry GROUP BY S, Kind").Statement().groupBy[0]->columnNumber, 2);
    EXPECT_EQ(Bind("SELECT MAX(Income), SUM(Income) AS S FROM Entry ORDER BY S").Statement().orderBy[0]->columnNumber, 2);
}

TEST_F(SqlBinderTest, AveragesCarryAHiddenRowCount) {
    TDataQuery& q = Bind("SELECT Kind, AVG(Income) FROM Entry GROUP BY Kind");
    TDataFileFields& fields = q.Binding().resultTable->Fields();
    // The row count kept for the average is hidden, so only the two selected fields count.
    EXPECT_EQ(fields.GetFieldCount(), 2);
    // Once exposed, the hidden count becomes the third logical field.
    fields.ExposeExtraField();
    ASSERT_EQ(fields.GetFieldCount(), 3);
    EngineFieldDescriptor count;
    fields.GetFieldDescriptor(TFieldList::Logical, 3, count);
    EXPECT_EQ(count.name, "Avg__Count");
    EXPECT_EQ(count.fieldType, ft::Int32);
    EXPECT_EQ(count.computed, 1);
}

TEST_F(SqlBinderTest, ResultIndexesServeOrderGroupingAndDistinct) {
    // Field numbers here are the result table's own: 1 is the row number, Kind is 2 and Item is 3.
    // In "P:3d,2,1", ORDER BY Item DESC gives 3d, column 1 (Kind) gives 2, and the row number 1 is
    // appended last. When ORDER BY differs from GROUP BY or DISTINCT, the ordering becomes the
    // primary index and the grouping or distinct key becomes a named secondary one.
    const LayoutCase cases[] = {
        {"SELECT Kind, Item FROM Entry", "-"},
        {"SELECT Kind, Item FROM Entry ORDER BY Item DESC, 1", "P:3d,2,1"},
        {"SELECT Kind, Item FROM Entry ORDER BY Item DESC, Kind DESC NOCASE", "P:3d,2d,1 nocase desc"},
        {"SELECT Kind, SUM(Income) FROM Entry GROUP BY Kind", "P:2"},
        // The same definition serves both: no row number, no second index.
        {"SELECT Kind, SUM(Income) FROM Entry GROUP BY Kind ORDER BY Kind", "P:2"},
        {"SELECT Kind, SUM(Income) FROM Entry GROUP BY Kind ORDER BY Kind DESC", "P:2d,1 desc | GROUPBY:2"},
        {"SELECT DISTINCT Kind, Item FROM Entry", "P:2,3"},
        {"SELECT DISTINCT Kind, Item FROM Entry ORDER BY Kind, Item", "P:2,3"},
        {"SELECT DISTINCT Kind, Item FROM Entry ORDER BY Item NOCASE", "P:3,1 nocase | DISTINCT:2,3"},
        {"SELECT DISTINCT Kind, Item FROM Entry GROUP BY Item", "P:3"},
        // A full key leaves no room for the row number.
        {"SELECT *, * FROM Entry ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
         "P:2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TDataQuery& q = Bind(c.sql);
        EXPECT_EQ(Indexes(*q.Binding().resultTable), c.layout);
    }
    // GROUP BY Kind and ORDER BY 1 describe the same key, so the primary index does both jobs.
    EXPECT_TRUE(Bind("SELECT Kind, SUM(Income) FROM Entry GROUP BY Kind ORDER BY 1").Binding().primaryIndexServesGrouping);
    // GROUP BY removes the DISTINCT flag from the statement.
    EXPECT_FALSE(Bind("SELECT DISTINCT Kind FROM Entry GROUP BY Kind").Statement().distinct);
}

struct ErrorCase {
    const char* sql;
    const char* message;
};

TEST_F(SqlBinderTest, BindingErrorsCarryTheirMessages) {
    // Entry has 8 fields, so *, *, Kind makes 17 columns, one more than the 16 allowed in
    // DISTINCT.
    const std::string seventeen = "SELECT DISTINCT *, *, Kind FROM Entry";
    // Messages quote the text as written, so a string constant shows up with its own quotes inside
    // the message's quotes.
    const ErrorCase cases[] = {
        {"SELECT Row___No FROM Kinds", "Invalid use of reserved field name 'Row___No'in source columns"},
        {"SELECT Kind, SUM(Income) FROM Entry",
         "Invalid use of aggregate function for column 'Income', the necessary GROUP BY clause is missing"},
        {"SELECT Kind, SUM(Income * 2) FROM Entry",
         "Invalid use of aggregate function for column 'SUM(Income * 2)', the necessary GROUP BY clause is missing"},
        {"SELECT * AS x FROM Entry", "Invalid use of column correlation name 'x' for '*' specified in source columns"},
        {"SELECT z.* FROM Entry", "Invalid column name '*' or table correlation name 'z' specified in source columns"},
        {"SELECT NoSuch FROM Entry",
         "Invalid column name 'NoSuch' or table correlation name '' specified in source columns"},
        {"SELECT k.Item FROM Entry e, Kinds k",
         "Invalid column name 'Item' or table correlation name 'k' specified in source columns"},
        {"SELECT Bigo + Bigo + Bigo + Bigo + Bigo FROM Entry",
         "Column expression 'Bigo + Bigo + Bigo + Bigo + Bigo' exceeds the maximum allowable field size"},
        {"SELECT Kind, Item FROM Entry ORDER BY 3", "Invalid column number '3' specified in ORDER BY clause"},
        {"SELECT Item FROM Entry ORDER BY Date",
         "Invalid column name 'Date' or table correlation name '' specified in ORDER BY clause"},
        {"SELECT e.Item FROM Entry e ORDER BY x.Item",
         "Invalid column name 'Item' or table correlation name 'x' specified in ORDER BY clause"},
        {"SELECT Item FROM Entry GROUP BY 2", "Invalid column number '2' specified in GROUP BY clause"},
        {"SELECT Kind, SUM(Income) FROM Entry GROUP BY Income",
         "Invalid column name 'Income' or table correlation name '' specified in GROUP BY clause"},
        {seventeen.c_str(), "Maximum number of columns (16) in DISTINCT clause exceeded"},
        {"INSERT INTO Entry (Kind, Item) VALUES (1)", "The number of values must match the number of table columns"},
        {"INSERT INTO Entry VALUES (1, 'x')", "The number of values must match the number of table columns"},
        {"INSERT INTO Entry (NoSuch) VALUES (1)",
         "Invalid column name 'NoSuch' or table correlation name '' specified in table columns"},
        {"INSERT INTO Kinds (Paid) VALUES ('2024-13-45')",
         "Date, time, or timestamp expression expected, instead found ''2024-13-45'' in update values"},
        {"INSERT INTO Entry (Kind) VALUES (5)", "Type mismatch between column 'Kind' and constant '5' in update values"},
        {"UPDATE Entry SET Income = 'many'",
         "Type mismatch between column 'Income' and constant ''many'' in update values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // ExpectSqlError runs the bind and checks that it fails with exactly this message.
        ExpectSqlError([&] { Bind(c.sql); }, c.message);
    }
    // With GROUP BY the DISTINCT goes, and with it the column limit.
    EXPECT_EQ(Bind(seventeen + " GROUP BY Kind").Statement().resultFields.size(), 17u);
}

TEST_F(SqlBinderTest, OpeningAndCreatingFailWithTheTableStatuses) {
    // Binding a table that does not exist fails with a nonzero status, and the next check rules
    // out one particular status code.
    EXPECT_NE(StatusOf([&] { Bind("SELECT * FROM NoTable"); }), 0);
    EXPECT_NE(StatusOf([&] { Bind("SELECT * FROM NoTable"); }), 11949);
    // Both the blank key and the sixteen-character key are turned down with the same status.
    EXPECT_EQ(StatusOf([&] { Bind("SELECT * FROM Entry ENCRYPTED WITH '   '"); }), 10015);
    EXPECT_EQ(StatusOf([&] { Bind("SELECT * FROM Entry ENCRYPTED WITH 'sixteen-letters!'"); }), 10015);
    // Neither refusal leaves a reserved temporary name behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

TEST_F(SqlBinderTest, SourcesOpenWithTheStatementsSettingsAndPasswordCallback) {
    TTableCreateArgs args = KindsTable();
    args.format.encrypted = true;
    args.format.password = "secret";
    Create("Locked", args);
    // Without a callback, opening the encrypted source fails with PasswordRequired.
    EXPECT_EQ(StatusOf([&] { Bind("SELECT * FROM Locked"); }), status::PasswordRequired);
    int asked = 0;
    TDataQuery& q = Bind("SELECT * FROM Locked", false, [&](TDataQuery& query) {
        query.SetLockRetryCount(3);
        query.SetLockWaitTime(7);
        // The callback adds the password to the session and returns true, and the source then
        // opens; asked shows it was called exactly once.
        query.SetPasswordCallback([&] {
            ++asked;
            GetEngineSession().AddPassword("secret");
            return true;
        });
    });
    EXPECT_EQ(asked, 1);
    // The lock retry count and wait time set on the query reach the source table it opens.
    EXPECT_EQ(q.Statement().sources[0]->table->LockRetryCount(), 3);
    EXPECT_EQ(q.Statement().sources[0]->table->LockWaitTime(), 7);
}

TEST_F(SqlBinderTest, TargetColumnsTakeTheirFieldsAndDateTextsConvert) {
    // Eight values for Entry's eight fields, the last one a parameter; the target table opens
    // writable.
    TDataQuery& q = Bind("INSERT INTO Entry VALUES (1, '01/02/2024', 'K', 'Item', 1.5, 2, 'A', ?)");
    ASSERT_EQ(q.Statement().updateFields.size(), 8u);
    EXPECT_TRUE(q.Statement().sources[0]->table->TableOpen());
    EXPECT_FALSE(q.Statement().sources[0]->table->ReadOnly());
    EXPECT_EQ(q.Statement().updateFields[3]->storedFieldName, "Item");
    EXPECT_EQ(q.Statement().updateFields[3]->fieldNumber, ledger::Item);
    // Here the target field's size is 30, while a result field for the same column measured 31
    // because it counted the terminator.
    EXPECT_EQ(q.Statement().updateFields[3]->size, 30);
    const ExpressionNode& date = *q.Statement().updateValues[1]->expression;
    EXPECT_EQ(date.dataType, ft::Date);
    // The date text was converted to a date constant at bind time.
    EXPECT_EQ(date.AsInt32(), DateTimeToDateValue(45293.0));  // 2 January 2024
    // Values that are not constants are converted when written.
    TDataQuery& u = Bind("UPDATE Entry e SET item = Income, Income = Income * 2 WHERE Kind = 'K'");
    EXPECT_EQ(u.Statement().updateFields[0]->storedFieldName, "Item");
    // Income = Income * 2 records a Float data type on the target field, and its column points at
    // the Income field.
    EXPECT_EQ(u.Statement().updateFields[1]->dataType, ft::Float);
    EXPECT_EQ(u.Statement().updateFields[1]->column->fieldNumber, ledger::Income);
    TDataQuery& d = Bind("DELETE FROM Entry WHERE Kind = 'K'");
    // DELETE binds its single source at level 1, writable.
    EXPECT_EQ(d.Statement().sources[0]->level, 1);
    EXPECT_FALSE(d.Statement().sources[0]->table->ReadOnly());
}

TEST_F(SqlBinderTest, LiveRequestsHandOutTheSourceWhenAnIndexServes) {
    struct LiveCase {
        const char* sql;
        bool live;
        int slot;
    };
    // A live result is handed out only for a single source that can be read as is: unordered, or
    // ordered by one ascending, case-sensitive source field. The slot is the index that gives that
    // order, and 0 stands for none or for ordering by RecNo.
    const LiveCase cases[] = {
        {"SELECT * FROM Entry", true, 0},
        {"SELECT * FROM Entry ORDER BY Date", true, 2},
        {"SELECT RecNo, Item FROM Entry ORDER BY 1", true, 0},
        {"SELECT Item, Kind FROM Entry ORDER BY 1", true, 1},
        {"SELECT Item, RecNo FROM Entry ORDER BY RecNo", true, 0},
        {"SELECT * FROM Entry ORDER BY Date DESC", false, 0},
        {"SELECT * FROM Entry ORDER BY Date NOCASE", false, 0},
        {"SELECT Income * 2 AS X FROM Entry ORDER BY X", false, 0},
        {"SELECT DISTINCT Item FROM Entry", false, 0},
        {"SELECT * FROM Entry a, Kinds b", false, 0},
        {"SELECT Kind FROM Entry GROUP BY Kind", false, 0},
        {"SELECT COUNT(*) FROM Entry", false, 0},
        {"SELECT * INTO Copy FROM Entry", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case is bound with a live result requested.
        TDataQuery& q = Bind(c.sql, true);
        EXPECT_EQ(q.Binding().live, c.live);
        // A live bind creates no result table, and a bind that is not live always creates one.
        EXPECT_EQ(q.Binding().resultTable == nullptr, c.live);
        if (c.live) {
            EXPECT_EQ(q.Binding().liveIndexSlot, c.slot);
            EXPECT_FALSE(q.Statement().sources[0]->table->ReadOnly());
        }
    }
    // Without the request, even a plain single-table select is not live.
    EXPECT_FALSE(Bind("SELECT * FROM Entry").Binding().live);
    // The live table shows the result columns.
    TDataQuery& q = Bind("SELECT Item AS Name, Income * 2, Kind FROM Entry", true);
    ASSERT_TRUE(q.Binding().live);
    // The live source table itself shows the result columns, aliases and expressions included.
    EXPECT_EQ(Layout(*q.Statement().sources[0]->table), "Name 1/30, Expression 7/0s21, Kind 1/4");
    EngineFieldDescriptor twice;
    q.Statement().sources[0]->table->Fields().GetFieldDescriptor(TFieldList::Logical, 2, twice);
    EXPECT_EQ(twice.computed, 1);
    // The expression column keeps its source text as its computed definition.
    EXPECT_EQ(twice.computedText, "Income * 2");
    // Binding errors are still raised when a live result is requested.
    ExpectSqlError([&] { Bind("SELECT Item FROM Entry ORDER BY 2", true); },
                   "Invalid column number '2' specified in ORDER BY clause");
}

TEST_F(SqlBinderTest, ResultTablesArePlacedNamedAndCleanedUp) {
    fs::create_directories(Name("private"));
    // Temporary result tables go to this private directory.
    GetEngineSession().SetPrivateDirectory(Name("private"));
    std::string temporary;
    {
        TDataQuery& q = Bind("SELECT Item FROM Entry");
        temporary = q.Binding().resultTable->FileName();
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(Name("private")));
        EXPECT_TRUE(q.Binding().resultTable->Exclusive());
        // Destroying the query removes its temporary result table.
        query_.reset();
    }
    EXPECT_FALSE(fs::exists(temporary));
    // An INTO table is named in the private directory, gets the .DAT extension, and stays after
    // the query is gone.
    Bind("SELECT Item INTO Kept FROM Entry");
    query_.reset();
    EXPECT_TRUE(fs::exists(Name("private/Kept.DAT")));
    // Made anew over the kept one.
    EXPECT_EQ(Layout(*Bind("SELECT Kind, Income INTO Kept FROM Entry").Binding().resultTable), "Kind 1/4, Income 7/0s21");
    query_.reset();
    // A quoted INTO path is used as given, outside the private directory.
    Bind("SELECT Item INTO '" + Name("Elsewhere") + "' FROM Entry");
    query_.reset();
    EXPECT_TRUE(fs::exists(Name("Elsewhere.DAT")));
    TDataQuery& m = Bind("SELECT Item INTO MEMORY Mem FROM Entry");
    EXPECT_TRUE(m.Binding().resultTable->InMemory());
    TDataQuery& e = Bind("SELECT Item FROM Entry ENCRYPTED WITH 'pw'");
    EXPECT_TRUE(e.Binding().resultTable->IsEncrypted());
    // The result table is encrypted with the key, but the key is not added to the session's
    // passwords.
    EXPECT_FALSE(GetEngineSession().HasPassword("pw"));
}

TEST(ResultColumnNamesTest, SuffixesKeepNamesWithinThirtyCharacters) {
    EXPECT_EQ(MakeSuffixedName("Item", 1), "Item_1");
    // A name that would pass 30 characters loses bytes from its front: 30 characters plus "_12"
    // keeps the last 27 characters and drops "abc".
    EXPECT_EQ(MakeSuffixedName("abcdefghijklmnopqrstuvwxyz0123", 12), "defghijklmnopqrstuvwxyz0123_12");
    // 29 bytes plus "_2" would be 31 bytes, so the name keeps its last 28 bytes: 26 'a' and the
    // whole two-byte pair.
    EXPECT_EQ(MakeSuffixedName(std::string(27, 'a') + "\xB0\xA1", 3), std::string(26, 'a') + "\xB0\xA1_3");
    // A double-byte character is kept whole or dropped whole.
    EXPECT_EQ(KeepTailCp949("\xB0\xA1" "bc", 3), "bc");
    // Exactly 2 bytes keeps the two-byte pair whole.
    EXPECT_EQ(KeepTailCp949("a\xB0\xA1", 2), "\xB0\xA1");
}

}  // namespace
}  // namespace orrisel::engine
