/*
 * Checks that a TDataQuery prepared once can be executed again and again with new parameter
 * values, each time giving the rows a freshly prepared query gives. Close must release the tables
 * and the private result files, and the next Execute must open them again. The fixture builds
 * "maindb", with or without its ITEM index depending on the test parameter, and "detail" in a
 * scratch directory. Texts are converted from UTF-8 to CP949 by K. Prepared, Execute and Fresh
 * form the shared path: the values become text parameters, then SetParams and Execute run, and
 * RowsText renders the result. Further tests cover live results, rerun updates and deletes, a
 * table rebuilt while the query was closed, and a thousand runs that must leave descriptors,
 * filters and memory flat.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>

#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "platform/os/Cp949.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;
using testing::AppendTestRows;
using testing::RowsText;
using testing::TParams;

// The ledger's views that run again on every refresh with new values: the
// detail lines per person joined with their entries, and the entries per
// item. The query component turns their :PName, :AItem and :PItem into the
// engine's "?" markers.
constexpr const char* kPerPerson =
    "select Name, Kind, Item, Sum(Money) As Summary from detail join maindb on detail.Masterindex = maindb.RecNo "
    "where Name like ? and Item = ? group by Name, Kind, Item order by Name";
constexpr const char* kPerItem = "select Item, Kind, 'Date', Income, Outcome from maindb where Item like ? order by Date";

// The tables store CP949 bytes, so both the rows and the parameter values go through this
// conversion.
std::string K(const char* utf8) { return os::Utf8ToCp949(utf8); }

// One run: the parameter values (UTF-8 texts) and the rows they select.
struct TRun {
    std::vector<const char*> values;
    // The number of rows RowCount must find in this run's result.
    std::size_t rows;
};

struct TStatementRuns {
    const char* sql;
    std::vector<TRun> runs;
};

// Five value sets each, mixing what an index serves ("주일%" on an indexed
// Item), what is checked row by row ("%헌금%", LIKE on the unindexed Name,
// Item = ? without an index) and the join's link condition.
const TStatementRuns kLedgerViews[] = {
    {kPerPerson,
     {{{"김%", "주일헌금"}, 1},
      {{"%", "youth camp"}, 3},
      {{"Kim%", "주일헌금"}, 1},
      {{"이영희", "Offering"}, 1},
      {{"%영%", "건축헌금"}, 1}}},
    {kPerItem,
     {{{"%헌금%"}, 4}, {{"%youth%"}, 3}, {{"주일%"}, 2}, {{"Offering"}, 1}, {{"%"}, 9}}},
};

// Each value becomes one text parameter, in the order of the statement's "?" markers.
TParams TextParams(const std::vector<const char*>& values) {
    TParams params;
    for (const char* value : values) params.AddText(K(value));
    return params;
}

// Rows are separated by "; ", so the count is the separators plus one: "3|a; 4|b; 8|c" has two
// separators, giving 3. An empty text means no rows.
std::size_t RowCount(const std::string& rows) {
    std::size_t count = rows.empty() ? 0 : 1;
    for (std::size_t at = rows.find("; "); at != std::string::npos; at = rows.find("; ", at + 2)) ++count;
    return count;
}

// The ledger's entry table ("maindb", with or without the index on Item)
// and its detail lines ("detail": the entry's RecNo, a person, an amount).
class StatementRerunTest : public EngineScratchTest<::testing::TestWithParam<bool>> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        // The directory must exist before PrivateFiles iterates it.
        fs::create_directories(dir_ / "private");
        GetEngineSession().SetPrivateDirectory(Name("private"));
        CreateEntries(ItemSize());
        TTableCreateArgs detail;
        detail.fields = {ledger::Field(1, "Masterindex", ft::Int32), ledger::Field(2, "Name", ft::String, 20),
                         ledger::Field(3, "Money", ft::Float, 0, fieldsubtype::Money)};
        detail.noPrimaryIndex = true;
        detail.indexes.push_back(ledger::Index("", {}, false));
        // Masterindex links to maindb's RecNo. For ("%", "youth camp"), entries 3 and 4 match;
        // their lines give the groups (Kim, IN), (Kimberly, IN) and (Kim, OUT), which is the 3
        // rows expected.
        Create("detail", detail,
               {{"1", K("김철수"), "60000"}, {"1", K("이영희"), "40000"}, {"2", K("김철수"), "50000"},
                {"3", "Kim", "10000"},       {"3", "Kimberly", "10000"},  {"4", "Kim", "15000"},
                {"5", K("이영희"), "30000"}, {"7", K("김철수"), "70000"}, {"7", "Kim", "50000"},
                {"8", "Lee", "5000"},        {"9", K("김영수"), "70000"}});
    }

    // CreateEntries is called again with ten bytes more to give maindb a different layout.
    static constexpr std::uint8_t ItemSize() { return 30; }

    void CreateEntries(std::uint8_t itemSize) {
        TTableCreateArgs entries = ledger::EntryTable();
        entries.fields[ledger::Item - 1].size = itemSize;
        // Without the ITEM index, conditions on Item are evaluated row by row instead of served by
        // the index.
        if (!GetParam()) std::erase_if(entries.indexes, [](const auto& index) { return index.name == "ITEM"; });
        // RecNo, Date, Kind, Item, Income, Outcome
        Create("maindb", entries,
               {{"1", "45000", "IN", K("주일헌금"), "100000", ""},
                {"2", "45001", "IN", K("감사헌금"), "50000", ""},
                {"3", "45002", "IN", "youth camp", "20000", ""},
                {"4", "45003", "OUT", "youth camp", "", "15000"},
                {"5", "45004", "IN", "Offering", "30000", ""},
                {"6", "45005", "OUT", "Rent", "", "40000"},
                {"7", "45006", "IN", K("주일헌금"), "120000", ""},
                {"8", "45007", "IN", "youth fund", "5000", ""},
                {"9", "45008", "IN", K("건축헌금"), "70000", ""}});
    }

    void Create(const char* name, const TTableCreateArgs& args, const testing::TTestRows& rows) {
        TDataFile table;
        table.SetFileName(Name(name));
        table.SetExclusive(true);
        table.CreateTable(args);
        table.OpenTable();
        AppendTestRows(table, rows);
    }

    std::unique_ptr<TDataQuery> Prepared(const char* sql, bool live = false) {
        auto query = std::make_unique<TDataQuery>();
        query->SetDatabaseDirectory(dir_.string());
        query->SetRequestLive(live);
        // A failed Prepare is recorded, but the query is still returned so the test goes on.
        EXPECT_EQ(query->Prepare(sql), status::Ok);
        return query;
    }

    // The rows of one execution with the values.
    static std::string Execute(TDataQuery& query, const std::vector<const char*>& values) {
        const TParams params = TextParams(values);
        // The number of values is passed as the parameter count.
        EXPECT_EQ(query.SetParams(values.size(), params.fields, params.record), status::Ok);
        TDataFile* result = nullptr;
        EXPECT_EQ(query.Execute(result), status::Ok);
        // "no result" keeps a missing result apart from an empty one, which renders as "".
        return result == nullptr ? "no result" : RowsText(*result);
    }

    // The rows a freshly prepared statement gives for the values.
    std::string Fresh(const char* sql, const std::vector<const char*>& values, bool live = false) {
        // The temporary query lives until the full expression ends, so its rows are read into a
        // string before it goes.
        return Execute(*Prepared(sql, live), values);
    }

    // Whether the table opens exclusively now.
    bool OpensExclusively(const char* name) {
        TDataFile table;
        table.SetFileName(Name(name));
        table.SetExclusive(true);
        try {
            table.OpenTable();
        } catch (const EDbEngineError&) {
            return false;
        }
        return true;
    }

    std::size_t PrivateFiles() const {
        // Counts the files in the private directory, where the tests expect each result table to
        // be placed.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_ / "private"), {}));
    }
};

TEST_P(StatementRerunTest, EachRunGivesTheRowsOfItsOwnValues) {
    for (const TStatementRuns& statement : kLedgerViews) {
        std::unique_ptr<TDataQuery> query = Prepared(statement.sql);
        for (std::size_t i = 0; i < statement.runs.size(); ++i) {
            const TRun& run = statement.runs[i];
            SCOPED_TRACE(std::string(statement.sql) + " run " + std::to_string(i + 1));
            const std::string rows = Execute(*query, run.values);
            // A second query is prepared and run while the reused one is still open after its run,
            // so the two must coexist.
            EXPECT_EQ(rows, Fresh(statement.sql, run.values));
            EXPECT_EQ(RowCount(rows), run.rows) << rows;
            // Closed between some runs: the next one opens the tables again.
            if (i % 2 == 1) query->Close();
        }
    }
}

TEST_P(StatementRerunTest, LiveResultRunsAgainWithNewValues) {
    const char* sql = "select RecNo, Item from maindb where Item like ?";
    std::unique_ptr<TDataQuery> query = Prepared(sql, true);
    ASSERT_TRUE(query->Binding().live);
    for (const char* item : {"%헌금%", "youth%", "Rent"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(Execute(*query, {item}), Fresh(sql, {item}, true));
        query->Close();
        // After each Close the live query must have let go of maindb.
        EXPECT_TRUE(OpensExclusively("maindb"));
    }
    // The run after a Close opens maindb again and still gives RecNo and Item of entries 3, 4 and
    // 8.
    EXPECT_EQ(Execute(*query, {"%youth%"}), "3|youth camp; 4|youth camp; 8|youth fund");
}

TEST_P(StatementRerunTest, UpdateAndDeleteRunAgainWithNewValues) {
    std::unique_ptr<TDataQuery> update = Prepared("update maindb set Bigo = ? where Item like ?");
    std::unique_ptr<TDataQuery> remove = Prepared("delete from maindb where Item like ? and Kind = ?");
    const struct {
        TDataQuery* query;
        std::vector<const char*> values;
        std::uint32_t rows;
        bool close;
    } runs[] = {
        {update.get(), {"헌금", "%헌금%"}, 4, false},
        {update.get(), {"youth", "youth%"}, 3, true},
        {update.get(), {"rent", "Rent"}, 1, false},
        {remove.get(), {"%youth%", "OUT"}, 1, true},
        {remove.get(), {"주일%", "IN"}, 2, false},
        {update.get(), {"again", "%"}, 6, false},
        {remove.get(), {"%", "IN"}, 5, false},
    };
    // Traced over maindb: the update matches entries 1, 2, 7 and 9; then 3, 4 and 8; then 6. The
    // deletes remove 4, then 1 and 7. The update with "%" then touches the six left, and the last
    // delete removes the five IN entries, leaving only entry 6.
    for (const auto& run : runs) {
        SCOPED_TRACE(run.values.front());
        const TParams params = TextParams(run.values);
        ASSERT_EQ(run.query->SetParams(run.values.size(), params.fields, params.record), status::Ok);
        TDataFile* result = nullptr;
        ASSERT_EQ(run.query->Execute(result), status::Ok);
        EXPECT_EQ(run.query->RowsAffected(), run.rows);
        // The closed runs make the next run of the same query open the table again.
        if (run.close) run.query->Close();
    }
    EXPECT_EQ(Fresh("select RecNo, Item, Bigo from maindb order by RecNo", {}), "6|Rent|again");
    update->Close();
    remove->Close();
    EXPECT_TRUE(OpensExclusively("maindb"));
}

TEST_P(StatementRerunTest, CloseReleasesEveryFileAndTheNextRunOpensThemAgain) {
    std::unique_ptr<TDataQuery> query = Prepared(kPerPerson);
    EXPECT_EQ(Execute(*query, {"%", "youth camp"}), Fresh(kPerPerson, {"%", "youth camp"}));
    // While the result is open, the query still holds both joined tables.
    EXPECT_FALSE(OpensExclusively("maindb"));
    EXPECT_FALSE(OpensExclusively("detail"));
    EXPECT_GT(PrivateFiles(), 0u);  // the result table
    query->Close();
    // Close removes the result table from the private directory.
    EXPECT_EQ(PrivateFiles(), 0u);
    EXPECT_TRUE(OpensExclusively("maindb"));
    EXPECT_TRUE(OpensExclusively("detail"));
    query->Close();  // closing a closed statement changes nothing
    EXPECT_EQ(Execute(*query, {"Kim%", "주일헌금"}), Fresh(kPerPerson, {"Kim%", "주일헌금"}));
    EXPECT_EQ(RowCount(Execute(*query, {"%", "youth camp"})), 3u);
    // Once run, the statement still refuses a new text, closed or not.
    query->Close();
    EXPECT_EQ(query->Prepare(kPerItem), 11047);
}

TEST_P(StatementRerunTest, ASourceChangedWhileClosedIsAClearError) {
    std::unique_ptr<TDataQuery> query = Prepared(kPerItem);
    EXPECT_EQ(RowCount(Execute(*query, {"%헌금%"})), 4u);
    query->Close();
    {
        TDataFile table;
        table.SetFileName(Name("maindb"));
        table.SetExclusive(true);
        table.DeleteTable();
    }
    // The table is rebuilt under the same name with Item ten bytes wider, so the prepared query's
    // view of it no longer matches.
    CreateEntries(static_cast<std::uint8_t>(ItemSize() + 10));
    // The second attempt must fail the same way: the first failure leaves nothing behind that
    // changes the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TDataFile* result = nullptr;
        try {
            (void)query->Execute(result);
            ADD_FAILURE() << "ran over a changed table";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::SqlError);
            EXPECT_NE(std::string(e.what()).find("Table changed since the statement was prepared"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(result, nullptr);
        // The failed attempt holds nothing.
        EXPECT_TRUE(OpensExclusively("maindb"));
        EXPECT_TRUE(OpensExclusively("detail"));
    }
    // A freshly prepared query reads the rebuilt table as before.
    EXPECT_EQ(RowCount(Fresh(kPerItem, {"%헌금%"})), 4u);
}

std::size_t OpenDescriptors() {
    // The directory iterator's own descriptor is counted on every call, so comparisons between
    // calls are unaffected.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the sanitizer's allocator serves the allocations, so its own counter
    // is read instead of glibc's mallinfo2.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::size_t FilterCount(TDataQuery& query) {
    std::size_t count = 0;
    // Sums the filters on every source's index file; a run that leaves a filter behind raises the
    // sum.
    for (const auto& source : query.Statement().sources) count += static_cast<std::size_t>(source->table->IndexFile().GetFilterCount());
    return count;
}

TEST_P(StatementRerunTest, AThousandRunsKeepFilesFiltersAndMemoryFlat) {
    const TStatementRuns& view = kLedgerViews[0];
    std::unique_ptr<TDataQuery> query = Prepared(view.sql);
    std::size_t descriptors = 0, filters = 0, bytes = 0;
    // The baselines are taken after run 50, once caches and first-time allocations have settled;
    // runs after that must add nothing.
    constexpr int kRuns = 1000, kSettled = 50;
    for (int i = 0; i < kRuns; ++i) {
        // Cycles through the five value sets of the per-person view.
        const TRun& run = view.runs[static_cast<std::size_t>(i) % view.runs.size()];
        ASSERT_EQ(RowCount(Execute(*query, run.values)), run.rows) << "run " << i;
        if (i == 0) filters = FilterCount(*query);
        ASSERT_EQ(FilterCount(*query), filters) << "run " << i;
        // Now and then run again without closing in between.
        if (i % 10 == 0) {
            // A second execution without Close must reuse or drop the first run's filters rather
            // than stack new ones.
            Execute(*query, run.values);
            ASSERT_EQ(FilterCount(*query), filters) << "run " << i;
        }
        query->Close();
        if (i == kSettled) {
            descriptors = OpenDescriptors();
            bytes = AllocatedBytes();
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(PrivateFiles(), 0u);
    // Some slack for allocator bookkeeping, far below what a run leaves
    // behind when it keeps anything.
    EXPECT_LT(AllocatedBytes(), bytes + 64 * 1024) << "grew from " << bytes;
}

// The parameter true keeps the ITEM index and names the instance "Indexed".
INSTANTIATE_TEST_SUITE_P(ItemIndex, StatementRerunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Indexed" : "Unindexed"; });

}  // namespace
}  // namespace orrisel::engine
