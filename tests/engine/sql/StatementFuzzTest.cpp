/*
 * Drives the SQL statement parser and the filter expression parser with random text, to check that
 * they never crash and fail only with the exceptions they are expected to raise. Campaign first
 * feeds fixed seed texts, each of which must be accepted. It then feeds 20000 generated texts to
 * an exercise callback and counts how many are accepted. ExerciseSql parses with TDataQuery and
 * checks invariants of the parsed statement. ExerciseFilter builds filter buffers under four
 * option values and walks each one with ExpectWellFormed. Each test demands a minimum number of
 * accepted texts, so the fuzzing reaches past the parsers' first errors.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "../FilterFieldsSupport.h"
#include "engine/sql/DataQuery.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/FilterExprParser.h"
#include "engine/sql/SqlTreeWalks.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

using namespace data;

class StatementFuzzTest : public testing::ExprTest {};

// Runs the seeds and mutations of them through `exercise`; returns how many
// were accepted.
template <typename Exercise>
int Campaign(const std::vector<std::string>& seeds, const std::vector<std::string>& vocabulary, unsigned seed,
             Exercise exercise) {
    // A fixed seed gives the same texts on every run, so a failure reported through SCOPED_TRACE
    // can be reproduced.
    std::mt19937 rng(seed);
    int accepted = 0;
    for (const auto& s : seeds) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(exercise(s)) << "seed refused";
    }
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // Every third text is 1 to 30 vocabulary words, each followed by a space; for example,
        // rng() % 30 == 4 gives five words. The other texts are mutations of a randomly chosen
        // seed.
        if (i % 3 == 0) {
            for (int t = 1 + static_cast<int>(rng() % 30); t > 0; --t) text += vocabulary[rng() % vocabulary.size()] + " ";
        } else {
            text = testing::MutateText(seeds[rng() % seeds.size()], vocabulary, rng);
        }
        SCOPED_TRACE(text);
        // A refusal is not a failure here: the count only feeds the lower bound each test sets.
        accepted += exercise(text) ? 1 : 0;
    }
    return accepted;
}

const std::vector<std::string> kSqlSeeds = {
    "SELECT DISTINCT a, t.b AS x, SUM(c) FROM t, u WHERE t.a = u.a AND c IN (?, 2) GROUP BY a, 2 ORDER BY 1 DESC NOCASE",
    "SELECT * INTO MEMORY r FROM 'My.Dat' m LEFT OUTER JOIN n ON m.k = n.k RIGHT JOIN o ON o.k = n.k WITH LOCKS",
    "SELECT COUNT(*), AVG(x) 'Mean' FROM t WHERE x BETWEEN ? AND ? ENCRYPTED WITH 'pw';",
    "INSERT INTO MEMORY t tt (a, tt.b) VALUES (?, 'x' || ?)",
    "UPDATE t AS u SET a = ?, b = UPPER(b) WHERE c LIKE 'K%' OR d IS NOT NULL",
    "DELETE FROM t WHERE NOT (a = 1) AND EXTRACT(YEAR FROM d) = 2024",
};

const std::vector<std::string> kSqlWords = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "FROM", "WHERE", "INTO", "MEMORY", "VALUES", "SET", "JOIN", "INNER",
    "LEFT", "RIGHT", "OUTER", "FULL", "ON", "GROUP", "ORDER", "BY", "HAVING", "NOCASE", "WITH", "LOCKS",
    "ENCRYPTED", "AS", "ALL", "DISTINCT", "AND", "OR", "NOT", "IN", "IS", "NULL", "?", "*", ",", ".", ";", "(",
    ")", "=", "<", ">", "'x'", "\"y\"", "[z]", "1", "65536", "2.5", "t", "u", "a", "t.a", "/*", "*/", "COUNT(*)",
    "\xB1\xB3\xC8\xB8", "\xB1", "1e99999",
};

// Returns false when parsing raised a conversion error or an engine error, and true when the
// statement parsed and its invariants were checked.
bool ExerciseSql(const std::string& text) {
    TDataQuery query;
    query.SetDatabaseDirectory("/data");
    query.ResetForParse(text);
    try {
        query.ParseStatement();
    } catch (const os::EConvertError&) {
        return false;  // a number token the conversion rejects (also an engine error, 10006)
    } catch (const EDbEngineError& e) {
        // Only this one engine error code is expected from parsing; any other code fails the test,
        // while the text still counts as refused.
        EXPECT_EQ(e.ErrorCode(), 11949);
        return false;
    }
    EXPECT_NE(query.Statement().kind, StatementKind::None);
    // Each source must carry its own number: two sources both numbered 1 give a set of size 1
    // against a list of 2.
    std::set<std::uint16_t> numbers;
    for (const auto& s : query.Statement().sources) numbers.insert(s->sourceNumber);
    EXPECT_EQ(numbers.size(), query.Statement().sources.size());
    for (auto* p : query.Statement().parameters) EXPECT_TRUE(p->isParameter);
    if (query.Statement().condition) {
        // This holds for every accepted text, so any nesting the parser accepts stays within
        // kMaxExpressionDepth.
        EXPECT_LE(TreeDepth(*query.Statement().condition), kMaxExpressionDepth);
    }
    return true;
}

TEST_F(StatementFuzzTest, SqlStatementsNeverCrashAndFailOnlyWithSqlErrors) {
    // More than 300 of the 20006 texts must parse.
    EXPECT_GT(Campaign(kSqlSeeds, kSqlWords, 20261212, ExerciseSql), 300);
}

// Fields of eight different types, one named by non-ASCII bytes, rebuilt for every parse.
class FuzzFields : public testing::FilterFieldVector {
public:
    FuzzFields()
        : FilterFieldVector({{"Name", 1, ftString, 20},
                             {"Amount", 2, ftInteger, 4},
                             {"Active", 3, ftBoolean, 2},
                             {"Small", 4, ftSmallint, 2},
                             {"Day", 5, ftDate, 4},
                             {"Price", 6, ftBCD, 2},
                             {"Memo", 7, ftMemo, 0},
                             {"\xC0\xCC\xB8\xA7", 8, ftString, 10}}) {}
};

// Reads a little-endian 16-bit value, low byte first: bytes 0x34, 0x12 give 0x1234. Byte i + 1
// must exist.
std::uint16_t At16(const std::vector<std::uint8_t>& b, std::size_t i) { return static_cast<std::uint16_t>(b[i] | b[i + 1] << 8); }

// Every node and literal the buffer refers to lies inside its area, and
// children come after their parents.
void ExpectWellFormed(const std::vector<std::uint8_t>& b) {
    // The header is 10 bytes. Offset 2 holds the buffer's total size, offset 6 the root node's
    // offset (always 10), and offset 8 the end of the node area. Literals lie after the node area.
    ASSERT_GE(b.size(), 10u);
    ASSERT_EQ(At16(b, 2), b.size());
    const std::size_t nodeEnd = At16(b, 8);
    ASSERT_EQ(At16(b, 6), 10);
    ASSERT_LE(nodeEnd, b.size());
    // Depth-first walk from the root using an explicit stack. Each pushed offset is 10 plus a node
    // operand.
    std::vector<std::size_t> pending{10};
    while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        // Every node has an 8-byte header before its 16-bit operands.
        ASSERT_LE(at + 8, nodeEnd);
        const std::uint32_t nodeClass = At16(b, at);
        // Operand counts by node class 1 to 5; index 0 is unused.
        static const int kOperands[] = {0, 1, 2, 4, 2, 3};
        ASSERT_TRUE(nodeClass >= 1 && nodeClass <= 5);
        const std::size_t operands = kOperands[nodeClass];
        ASSERT_LE(at + 8 + 2 * operands, nodeEnd);
        auto operand = [&](std::size_t i) { return At16(b, at + 8 + 2 * i); };
        // Operand 1 of a class 4 node is an offset into the literal area and must point strictly
        // inside the buffer.
        if (nodeClass == 4) {
            ASSERT_LT(nodeEnd + operand(1), b.size());
        } else if (nodeClass == 5) {
            // For class 5, the literal starting at operand 2 with length operand 1 must end within
            // the buffer.
            ASSERT_LE(nodeEnd + operand(2) + operand(1), b.size());
        } else {
            // Class 3's first two operands are not node offsets and are skipped. Every operand of
            // the other classes is followed as a child.
            for (std::size_t i = nodeClass == 3 ? 2 : 0; i < operands; ++i) {
                // Offsets only grow along the walk, so no node can point back to an ancestor and
                // the walk cannot loop.
                ASSERT_GT(10 + operand(i), at);
                pending.push_back(10 + operand(i));
            }
        }
    }
}

const std::vector<std::string> kFilterSeeds = {
    "Name = 'Kim*' AND Amount > 5 OR NOT (Active)",
    "(Day >= '1/1/2024') AND (Day <= '12/31/2024') OR Name = NULL",
    "[Name] <> 'x''y' AND 5 < Amount AND Small = -3 OR Price = 12.34",
    "\xC0\xCC\xB8\xA7 = '\xB1\xE8*' OR Active = False",
};

const std::vector<std::string> kFilterWords = {
    "AND", "OR", "NOT", "NULL", "True", "False", "(", ")", "=", "<>", "<", ">=", "Name", "Amount", "Active",
    "Small", "Day", "Price", "Memo", "[Name]", "'K*'", "''", "'", "[", "-", "1E+400", "99999", "#", "\xC0\xCC",
    "\xFF",
};

bool ExerciseFilter(const std::string& text) {
    // A text counts as accepted only if all four option values give well-formed buffers. The first
    // refusal ends the check.
    for (std::uint8_t options = 0; options < 4; ++options) {
        try {
            // An ASSERT failing inside ExpectWellFormed only returns from that helper. The failure
            // is still recorded, and the loop goes on.
            ExpectWellFormed(TExprParser(FuzzFields(), text, options).FilterData());
        } catch (const EDatabaseError&) {
            return false;
        } catch (const os::EConvertError&) {
            return false;
        }
    }
    return true;
}

TEST_F(StatementFuzzTest, FilterTextsNeverCrashAndGiveWellFormedBuffers) {
    // More than 500 of the texts must be accepted under all four options.
    EXPECT_GT(Campaign(kFilterSeeds, kFilterWords, 20261213, ExerciseFilter), 500);
}

}  // namespace
}  // namespace orrisel::engine
