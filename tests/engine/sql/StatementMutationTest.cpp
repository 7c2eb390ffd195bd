// Seeded mutations of statements over real tables, each case run in a child
// process: prepared and executed, a statement gives an engine or conversion
// error at worst, never a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../BaseScratchDir.h"
#include "../ExprTestSupport.h"
#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/sql/DataQuery.h"
#include "support/ChildCases.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

const std::vector<std::string> Seeds = {
    "SELECT Day, Kind, SUM(Income) AS S, COUNT(*) FROM l WHERE Day BETWEEN 100 AND 140 GROUP BY Day, Kind ORDER BY S DESC",
    "SELECT DISTINCT l.Item, a.Name FROM l LEFT JOIN a ON l.Day = a.K * 50 WHERE a.Name LIKE 'K%' OR l.Income IS NULL",
    "SELECT a.K, b.Y, UPPER(a.Name) || 'x' FROM a, b WHERE a.K = b.K AND b.Y IN (100, ?, 300) ORDER BY 2, 1",
    "SELECT AVG(Income), MIN(Item), MAX(Day) FROM l WHERE EXTRACT(YEAR FROM Day) > 0 AND Item <> ?",
    "SELECT * INTO r FROM a RIGHT OUTER JOIN b ON a.K = b.K WHERE SUBSTRING(Name FROM 1 FOR 2) = 'Ki'",
    "INSERT INTO a (K, X, Name) VALUES (?, 40 + 2, TRIM(BOTH ' ' FROM ' Park '))",
    "UPDATE l SET Income = Income * 1.1, Item = LOWER(Item) WHERE Kind = 'IN' AND Day >= ?",
    "DELETE FROM b WHERE Y > 350 OR NOT (K = 1)",
};

const std::vector<std::string> Words = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "FROM", "WHERE", "INTO", "VALUES", "SET", "JOIN", "LEFT", "RIGHT",
    "OUTER", "ON", "GROUP", "ORDER", "BY", "DESC", "NOCASE", "DISTINCT", "AND", "OR", "NOT", "IN", "IS", "NULL",
    "LIKE", "BETWEEN", "?", "*", ",", ".", "(", ")", "=", "<", ">", "||", "+", "-", "/", "'x'", "''", "1",
    "65536", "2.5", "1e99999", "2147483648", "a", "b", "l", "K", "X", "Y", "Name", "Day", "Item", "Income",
    "SUM(K)", "COUNT(*)", "AVG(Y)", "UPPER(", "SUBSTRING(", "EXTRACT(", "Row___No", "\xB1\xB3\xC8\xB8",
};

class StatementMutationTest : public EngineScratchTest<testing::ExprTest> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        GetEngineSession().SetPrivateDirectory(dir_.string());
        testing::CreateTestTable(Name("a"), {{"K", ft::Int32}, {"X", ft::Int32}, {"Name", ft::String, 10}},
                                 {{"1", "10", "Kim"}, {"2", "20", "Lee"}, {"3", "30", "KIM"}});
        testing::CreateTestTable(Name("b"), {{"K", ft::Int32}, {"Y", ft::Int32}},
                                 {{"1", "100"}, {"1", "101"}, {"3", "300"}, {"4", "400"}});
        testing::CreateTestTable(Name("l"),
                                 {{"Day", ft::Date}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                                  {"Income", ft::Float}},
                                 {{"738000", "IN", "Offering", "1000"}, {"738007", "OUT", "Rent", ""},
                                  {"738014", "IN", "Gift", "250.5"}},
                                 {ledger::Index("", {1, 3}, false)});
    }

    // Prepares, binds the markers, runs and reads the statement.
    std::string Exercise(const std::string& text) {
        TDataQuery query;
        query.SetDatabaseDirectory(dir_.string());
        try {
            query.Prepare(text);
            testing::TParams params;
            const std::int32_t value = 2;
            for (std::size_t i = 0; i < query.parameters.size(); ++i) params.Add(ft::Int32, 4, &value);
            query.SetParams(params.fields.size(), params.fields, params.record);
            TDataFile* result = nullptr;
            query.Execute(result);
            if (result != nullptr) {
                Bytes record(result->GetRecordSize());
                result->Cursor().First();
                std::uint32_t rows = 0;
                while (result->Cursor().GetNextRecord(record.data()) == status::Ok) {
                    if (++rows > result->GetPhysicalRecordCount() + 1) return "the result's walk does not end";
                }
            }
            query.Close();
        } catch (const EDbEngineError&) {
        } catch (const os::EConvertError&) {
            // A value the statement could not convert: refused, as it should be.
        }
        return {};
    }
    using Bytes = std::vector<std::uint8_t>;
};

TEST_F(StatementMutationTest, MutatedStatementsNeverCrashHangOrDrawASanitizerReport) {
    for (const std::string& seed : Seeds) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Exercise(seed), "");
    }
    const std::string failure = orrisel::testing::RunCasesInChildren(1500, 10, [this](int i) {
        std::mt19937 rng(1140u + static_cast<unsigned>(i));
        std::string text;
        if (i % 4 == 0) {
            for (int t = 1 + static_cast<int>(rng() % 25); t > 0; --t) text += Words[rng() % Words.size()] + " ";
        } else {
            text = testing::MutateText(Seeds[rng() % Seeds.size()], Words, rng);
        }
        const std::string problem = Exercise(text);
        return problem.empty() ? problem : problem + " for " + text;
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace orrisel::engine
