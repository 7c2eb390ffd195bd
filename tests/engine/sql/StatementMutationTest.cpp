// Seeded mutations of statements over real tables, each case run in a child
// process: prepared and executed, a statement gives an engine or conversion
// error at worst, never a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../BaseScratchDir.h"
#include "../ExprTestSupport.h"
#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/sql/DataQuery.h"
#include "engine/table/DataFileCursor.h"
#include "support/ChildCases.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

// The seeds use tables a, b and l from SetUp; the test requires each seed to run without error.
const std::vector<std::string> Seeds = {
    "SELECT Day, Kind, SUM(Income) AS S, COUNT(*) FROM l WHERE Day BETWEEN 100 AND 140 GROUP BY Day, Kind ORDER BY S DESC",
    "SELECT DISTINCT l.Item, a.Name FROM l LEFT JOIN a ON l.Day = a.K * 50 WHERE a.Name LIKE 'K%' OR l.Income IS NULL",
    "SELECT a.K, b.Y, UPPER(a.Name) FROM a, b WHERE a.K = b.K AND b.Y IN (100, ?, 300) ORDER BY 2, 1",
    "SELECT AVG(Income), MIN(Income), MAX(Day) FROM l WHERE Income > 0 AND Day <> ?",
    "SELECT * INTO r FROM a RIGHT OUTER JOIN b ON a.K = b.K WHERE SUBSTRING(Name FROM 1 FOR 2) = 'Ki'",
    "INSERT INTO a (K, X, Name) VALUES (?, 40 + 2, TRIM(BOTH ' ' FROM ' Park '))",
    "UPDATE l SET Income = Income * 1.1, Item = LOWER(Item) WHERE Kind = 'IN' AND Day >= ?",
    "DELETE FROM b WHERE Y > 350 OR NOT (K = 1)",
};

// Besides keywords and names, the vocabulary includes numbers beyond the integer and floating
// ranges, calls left open, and a non-ASCII token.
const std::vector<std::string> Words = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "FROM", "WHERE", "INTO", "VALUES", "SET", "JOIN", "LEFT", "RIGHT",
    "OUTER", "ON", "GROUP", "ORDER", "BY", "DESC", "NOCASE", "DISTINCT", "AND", "OR", "NOT", "IN", "IS", "NULL",
    "LIKE", "BETWEEN", "?", "*", ",", ".", "(", ")", "=", "<", ">", "||", "+", "-", "/", "'x'", "''", "1",
    "65536", "2.5", "1e99999", "2147483648", "a", "b", "l", "K", "X", "Y", "Name", "Day", "Item", "Income",
    "SUM(K)", "COUNT(*)", "AVG(Y)", "UPPER(", "SUBSTRING(", "EXTRACT(", "Row___No", "\xB1\xB3\xC8\xB8",
};

// Tokens of one kind: a seed's token swapped for another of its kind often
// still parses and binds, so the mutant reaches execution.
const std::vector<std::vector<std::string>> Kinds = {
    {"K", "X", "Y", "Name", "Day", "Item", "Income", "Kind", "a.K", "b.K", "b.Y", "l.Day", "a.Name", "l.Item"},
    {"0", "1", "-1", "2.5", "?", "NULL", "'x'", "''", "'Kim'", "1e99999", "2147483647", "-2147483648", "1e-300"},
    {"=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "||", "AND", "OR"},
    {"SUM(", "COUNT(", "AVG(", "MIN(", "MAX(", "UPPER(", "LOWER("},
    {"ORDER", "GROUP", "WHERE", "HAVING"},
};

// Splits the seed on single spaces and replaces one or two randomly chosen tokens with another
// token of the same kind. A token in no kind stays as it is. The result is rejoined with a
// trailing space.
std::string SwapTokens(const std::string& seed, std::mt19937& rng) {
    std::vector<std::string> tokens;
    for (std::size_t at = 0; at < seed.size();) {
        // find gives npos after the last space, and min caps it to the size so the last token runs
        // to the end.
        const std::size_t end = std::min(seed.find(' ', at), seed.size());
        tokens.push_back(seed.substr(at, end - at));
        at = end + 1;
    }
    // The same token may be picked twice, or replaced by itself, so a mutant can equal its seed
    // apart from the trailing space.
    for (int n = 1 + static_cast<int>(rng() % 2); n > 0; --n) {
        std::string& token = tokens[rng() % tokens.size()];
        for (const auto& kind : Kinds) {
            // The first kind that lists the token decides its replacements.
            if (std::find(kind.begin(), kind.end(), token) == kind.end()) continue;
            token = kind[rng() % kind.size()];
            break;
        }
    }
    std::string text;
    for (const std::string& token : tokens) text += token + " ";
    return text;
}

class StatementMutationTest : public EngineScratchTest<testing::ExprTest> {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override {
        EngineScratchTest::SetUp();
        // Result tables of the statements are created in the scratch directory.
        GetEngineSession().SetPrivateDirectory(dir_.string());
        // Two names differ only in case, so LIKE 'K%' and UPPER meet both spellings.
        testing::CreateTestTable(Name("a"), {{"K", ft::Int32}, {"X", ft::Int32}, {"Name", ft::String, 10}},
                                 {{"1", "10", "Kim"}, {"2", "20", "Lee"}, {"3", "30", "KIM"}});
        testing::CreateTestTable(Name("b"), {{"K", ft::Int32}, {"Y", ft::Int32}},
                                 {{"1", "100"}, {"1", "101"}, {"3", "300"}, {"4", "400"}});
        // The second row leaves Income empty. The table also gets an index over its fields 1 and
        // 3.
        testing::CreateTestTable(Name("l"),
                                 {{"Day", ft::Int32}, {"Kind", ft::String, 4}, {"Item", ft::String, 10},
                                  {"Income", ft::Float}},
                                 {{"100", "IN", "Offering", "1000"}, {"107", "OUT", "Rent", ""},
                                  {"114", "IN", "Gift", "250.5"}},
                                 {ledger::Index("", {1, 3}, false)});
    }

    // Prepares, binds the markers, runs and reads the statement; "" unless
    // the reading does not end.
    std::string Run(const std::string& text) {
        TDataQuery query;
        query.SetDatabaseDirectory(dir_.string());
        CheckEngineStatus(query.Prepare(text));
        testing::TParams params;
        // Every marker is bound to the same Int32 value 2, one field per parameter, so a mutant
        // with any number of markers can be bound.
        const std::int32_t value = 2;
        for (std::size_t i = 0; i < query.Statement().parameters.size(); ++i) params.Add(ft::Int32, 4, &value);
        CheckEngineStatus(query.SetParams(params.fields.size(), params.fields, params.record));
        TDataFile* result = nullptr;
        CheckEngineStatus(query.Execute(result));
        if (result != nullptr) {
            Bytes record(result->GetRecordSize());
            TDataFileCursor(*result).First();
            std::uint32_t rows = 0;
            // The position carries across these temporary cursors, so the loop steps on from where
            // First left it.
            while (TDataFileCursor(*result).GetNextRecord(record.data()) == status::Ok) {
                // A walk that reads more records than the result holds, plus one, is reported as
                // not ending instead of looping forever.
                if (++rows > result->GetPhysicalRecordCount() + 1) return "the result's walk does not end";
            }
        }
        query.Close();
        return {};
    }

    // Turns the two expected exceptions into an empty answer. Any other exception propagates, and
    // only a walk that does not end gives a message.
    std::string Exercise(const std::string& text) {
        try {
            return Run(text);
        } catch (const EDbEngineError&) {
        } catch (const os::EConvertError&) {
            // A value the statement could not convert: refused, as it should be.
        }
        return {};
    }
};

TEST_F(StatementMutationTest, MutatedStatementsNeverCrashHangOrDrawASanitizerReport) {
    for (const std::string& seed : Seeds) {
        SCOPED_TRACE(seed);
        // The seeds run in this process before any child is started.
        EXPECT_EQ(Run(seed), "");  // every seed runs
    }
    const std::string failure = orrisel::testing::RunCasesInChildren(1500, 10, [this](int i) {
        // The generator is seeded from the case index, so case i always builds the same text.
        std::mt19937 rng(1140u + static_cast<unsigned>(i));
        std::string text;
        const std::string& seed = Seeds[rng() % Seeds.size()];
        // A quarter of the cases are 1 to 25 random words and a quarter are MutateText mutations;
        // the other half swap tokens of a kind, which more often reach execution.
        if (i % 4 == 0) {
            for (int t = 1 + static_cast<int>(rng() % 25); t > 0; --t) text += Words[rng() % Words.size()] + " ";
        } else if (i % 4 == 1) {
            text = testing::MutateText(seed, Words, rng);
        } else {
            text = SwapTokens(seed, rng);
        }
        const std::string problem = Exercise(text);
        // The message carries the text, so the failing statement can be read from the report.
        return problem.empty() ? problem : problem + " for " + text;
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace orrisel::engine
