/*
 * Feeds seed conditions and thousands of random or mutated texts through the parser, the unchecked
 * evaluator, the type checker and the checked evaluator, and requires that only the engine's own
 * error or the conversion error escapes. Exercise adds to a shared Outcome how many texts parsed
 * and how many passed the type check. The test then asserts those counts, so the generated input
 * is known to reach the later stages. A fixed-seed generator makes every run see the same texts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprTypeCheck.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

using namespace testing;
using namespace ExprType;

class ExprFuzzTest : public ExprTest {};

// Built fresh for each text, with fields at their type's edges (the Int16 minimum, the UInt16
// maximum, a Float near the double range) and null fields, so arithmetic on them can overflow,
// divide by zero or meet nulls.
MemRecord FuzzRecord() {
    MemRecord r;
    r.AddString("Name", "Kim")
        .AddString("Church", "\xB1\xB3\xC8\xB8")
        .AddNull("Kind", String, 5)
        .Add("Seven", Int32, 4, SetI32, 7)
        .AddNull("X", Int32, 4)
        .Add("S", Int16, 2, SetI16, -32768)
        .Add("U", UInt16, 2, SetU16, 65535)
        .Add("F", Float, 8, SetF64, 1e300)
        .Add("P", Bcd, 8, SetBcd2, 12.34)
        .Add("Flag", Boolean, 2, SetBool, 1)
        .Add("D", Date, 4, SetI32, DayOf(2024, 1, 7))
        .Add("T", Time, 4, SetI32, 36000000)
        .Add("TS", Timestamp, 8, SetF64, 6.3840317e13);
    return r;
}

// Every seed must parse and type check against FuzzRecord, as the first assertion demands; they
// are also the texts MutateText starts from.
const std::vector<std::string> kSeeds = {
    "Name = 'Kim' AND Seven > 1 OR X IS NULL",
    "UPPER(Name) LIKE 'K%' AND Church LIKE '%\xB3\xC8%'",
    "SUBSTRING(Name FROM 2 FOR 1) || TRIM(BOTH ' ' FROM Kind)",
    "EXTRACT(YEAR FROM (TS + 2147483647)) + EXTRACT(DAY FROM (D - 800000))",
    "Seven / (X - X) * F + P / 0 - -S",
    "D BETWEEN '1/1/2024' AND '12/31/2024' AND T IN ('10:00', '11:00 PM')",
    "NOT Flag OR 'Name' = \"Kind\" OR [Name] <> NULL",
    "SUM(F) + COUNT(*) + MAX(P) - AVG(U) * MIN(Seven)",
    "TS - TS + (TS - D) + (TS - T) + (D - D) + (T - T) + (U - 1)",
    "P * 1.5E+3 + P * P / P - P + 1e308 * F",
};

// Random texts draw from these, including unbalanced brackets, comment markers, a lone '|' and
// non-ASCII bytes, so malformed input is common.
const std::vector<std::string> kVocabulary = {
    "(", ")", "Name", "Seven", "X", "F", "P", "U", "S", "D", "T", "TS", "Flag", "Church", "Kind",
    "AND", "OR", "NOT", "LIKE", "IN", "BETWEEN", "IS", "NULL", "'a%'", "''", "'K_'", "\"Name\"",
    "[D]", "1", "0", "2.5", "1E+3", "99999999999", "+", "-", "*", "/", "||", "|", "=", "<", ">",
    ",", ".", "?", "UPPER", "LOWER", "SUBSTRING", "FROM", "FOR", "TRIM", "BOTH", "LEADING",
    "EXTRACT", "YEAR", "DAY", "SUM", "COUNT", "/*", "*/", "\xB1\xB3", "\xB1", "DATE", "NOW",
    "TRUE", "'1/7/2024'", "'%%'", "'\xB3\xC8'",
};

struct Outcome {
    int parsed = 0;
    int checked = 0;
};

// Parses, evaluates the unchecked tree (as filters do), then checks and
// evaluates against the record. Only the engine's own errors may come out.
void Exercise(const std::string& text, Outcome& outcome) {
    try {
        // Text after the condition is the statement parser's business.
        TExpressionParser parser;
        parser.SetText(text);
        parser.NextToken();
        auto tree = parser.ParseCondition(15, "ctx");
        ++outcome.parsed;
        ExpressionNode raw;
        // No record is given here, and the check runs on a copy, so the parsed tree is evaluated
        // exactly as it came from the parser.
        EvaluateExpression(*tree, nullptr, raw, 0, 0);
        auto copy = CopyExpressionTree(tree.get());
        MemRecord record = FuzzRecord();
        auto binder = record.Binder();
        CheckExpressionTypes(kSqlErrorCode, "ctx", *copy, binder);
        ++outcome.checked;
        // Each checked tree is evaluated under locale 0 and under 1042, so paths taken for a
        // nonzero locale are exercised too.
        for (std::uint16_t locale : {0, 1042}) {
            ExpressionNode value;
            EvaluateExpression(*copy, &record, value, 0, locale);
        }
    } catch (const EDbEngineError&) {
    } catch (const os::EConvertError&) {
    }
}

TEST_F(ExprFuzzTest, RandomAndMutatedTextsNeverCrashOrHang) {
    std::mt19937 rng(20240107);
    Outcome outcome;
    for (const auto& seed : kSeeds) Exercise(seed, outcome);
    EXPECT_EQ(outcome.checked, static_cast<int>(kSeeds.size()));
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        if (i % 3 == 0) {
            // rng() % 30 lies in 0..29, so each random text has 1 to 30 tokens.
            const int tokens = 1 + static_cast<int>(rng() % 30);
            for (int t = 0; t < tokens; ++t) text += kVocabulary[rng() % kVocabulary.size()] + " ";
        } else {
            text = MutateText(kSeeds[rng() % kSeeds.size()], kVocabulary, rng);
        }
        SCOPED_TRACE(text);
        Exercise(text, outcome);
    }
    // The inputs reach the checker and the evaluator, not only the tokenizer.
    EXPECT_GT(outcome.parsed, 500);
    EXPECT_GT(outcome.checked, 100);
}

}  // namespace
}  // namespace orrisel::engine
