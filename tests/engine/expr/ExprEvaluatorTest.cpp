/*
 * Checks the expression evaluator against one in-memory record by evaluating parsed texts and
 * comparing their printed values. Sample builds a MemRecord with a field of each type, including
 * nulls, maximums, a blank text, double-byte texts and a 254-byte text. RunCases evaluates each
 * text with EvaluateText against a freshly built record. Other tests build trees by hand to cover
 * reuse of a result holder, short-circuit reads counted by MemRecord::reads, comparisons with
 * options, the cost of LIKE, ConvertExpressionValue and the depth limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprText.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

class ExprEvaluatorTest : public testing::ExprTest {};

using namespace testing;
using namespace ExprType;

const std::string kChurch = "\xB1\xB3\xC8\xB8";  // two double-byte characters
const std::string kLowerTrail = "\x81\x61";      // a double-byte character whose trail byte is 'a'

MemRecord Sample() {
    // TS is D's day plus 48600000 ms, which is 13.5 hours, giving the 13:30:00 in the expected
    // texts.
    const double day = DayOf(2024, 1, 7);
    MemRecord r;
    // Small and Big sit at their type's maximum so that adding one shows overflow. X, Kind and
    // NullD are null, Zero feeds division, and Long is 254 bytes in a 255-byte field.
    r.AddString("Name", "Kim")
        .AddNull("Kind", String, 5)
        .Add("Small", Int16, 2, SetI16, 32767)
        .Add("One16", Int16, 2, SetI16, 1)
        .Add("Big", Int32, 4, SetI32, 2147483647)
        .AddNull("X", Int32, 4)
        .Add("Seven", Int32, 4, SetI32, 7)
        .Add("Two", Int32, 4, SetI32, 2)
        .Add("Zero", Int32, 4, SetI32, 0)
        .Add("F", Float, 8, SetF64, 2.5)
        .Add("Amount", Float, 8, SetF64, 1000, MoneySubtype)
        .Add("P", Bcd, 8, SetBcd2, 12.34, 0, 2)
        .Add("U", UInt16, 2, SetU16, 65535)
        .Add("Flag", Boolean, 2, SetBool, 1)
        .Add("Off", Boolean, 2, SetBool, 0)
        .Add("D", Date, 4, SetI32, day)
        .Add("D2", Date, 4, SetI32, day + 7)
        .AddNull("NullD", Date, 4)
        .Add("T", Time, 4, SetI32, 36000000)
        .Add("TS", Timestamp, 8, SetF64, day * MillisecondsPerDay + 48600000)
        .AddString("Blank", "   ")
        .AddString("Church", kChurch)
        .AddString("Trail", kLowerTrail)
        .AddString("Long", std::string(254, 'a'), 255);
    return r;
}

struct EvalCase {
    std::string text;
    std::string value;
};

// Each case builds its own record, so nothing from one evaluation carries into the next.
void RunCases(const std::vector<EvalCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MemRecord record = Sample();
        EXPECT_EQ(EvaluateText(c.text, record), c.value);
    }
}

// Expected rules: Int32 division yields a fraction (7 / 2 = 3.5), and division by zero is null for
// Int32, Float and Bcd. Null X acts as 0, Int16 + Int16 widens (32767 + 1 = 32768), and Int32 + 1
// wraps. TS - T keeps the time of day, 48600000 - 36000000 = 12600000. P / 4 gives 3.085, printed
// as 3.09.
TEST_F(ExprEvaluatorTest, Arithmetic) {
    RunCases({
        {"Seven / Two", "3.5"},
        {"Seven / Zero", "null"},
        {"F / 0", "null"},
        {"P / 0", "null"},
        {"X + 1", "1"},
        {"Small + One16", "32768"},
        {"Big + 1", "-2147483648"},
        {"Seven - Two", "5"},
        {"Seven * Two", "14"},
        {"F * 2", "5"},
        {"F + Seven", "9.5"},
        {"Seven - F", "4.5"},
        {"P + 1", "13.34"},
        {"P * 2", "24.68"},
        {"P - P", "0"},
        {"P / 4", "3.09"},
        {"P * 1.5", "18.51"},
        {"U - 1", "65534"},
        {"Amount * 2", "2000"},
        {"Name || '!'", "'Kim!'"},
        {"Kind || 'x'", "'x'"},
        {"D + 7", "2024-01-14"},
        {"7 + D", "2024-01-14"},
        {"D - 1", "2024-01-06"},
        {"D2 - D", "7"},
        {"T + 1000", "time:36001000"},
        {"T - T", "0"},
        {"TS + 1", "2024-01-08 13:30:00.000"},
        {"TS - 1", "2024-01-06 13:30:00.000"},
        {"TS - D2", "-7"},
        {"TS - T", "12600000"},
        {"TS - TS", "0"},
    });
}

// -X gives 0, since null acts as 0 here, and negating 32767 stays in range as -32767.
TEST_F(ExprEvaluatorTest, SignsAndNot) {
    RunCases({
        {"-X", "0"},
        {"-Seven", "-7"},
        {"-Small", "-32767"},
        {"-F", "-2.5"},
        {"-P", "-12.34"},
        {"+U", "65535"},
        {"-Amount", "-1000"},
        {"NOT Flag", "FALSE"},
        {"NOT Off", "TRUE"},
        {"NOT (Seven = 7)", "FALSE"},
    });
}

// Null equals NULL and sorts below 0: X = 0 is FALSE but X < 5 and X >= 0 are TRUE. A null text
// equals ''. D is less than TS on the same day because TS lies 13.5 hours past midnight.
TEST_F(ExprEvaluatorTest, ComparisonsAndNulls) {
    RunCases({
        {"X = NULL", "TRUE"},
        {"X <> NULL", "FALSE"},
        {"Seven = NULL", "FALSE"},
        {"Seven <> NULL", "TRUE"},
        {"X IS NULL", "TRUE"},
        {"Seven IS NOT NULL", "TRUE"},
        {"X = 0", "FALSE"},
        {"X < 5", "TRUE"},
        {"X >= 0", "TRUE"},
        {"Kind = ''", "TRUE"},
        {"Name = 'Kim'", "TRUE"},
        {"Name = 'kim'", "FALSE"},
        {"Name < 'Kima'", "TRUE"},
        {"Name > 'Ki'", "TRUE"},
        {"Name <= 'Kim'", "TRUE"},
        {"D < D2", "TRUE"},
        {"D = TS", "FALSE"},
        {"D < TS", "TRUE"},
        {"TS > D", "TRUE"},
        {"TS = '1/7/2024 1:30 PM'", "TRUE"},
        {"T >= T", "TRUE"},
        {"Flag = TRUE", "TRUE"},
        {"Off <> FALSE", "FALSE"},
        {"Seven > F", "TRUE"},
        {"P = 12.34", "TRUE"},
        {"P > 12", "TRUE"},
        {"P < F", "FALSE"},
        {"U = 65535", "TRUE"},
        {"Amount >= 1000", "TRUE"},
        {"Flag AND Seven > 1", "TRUE"},
        {"Off OR Seven = 7", "TRUE"},
        {"Off AND Flag", "FALSE"},
        {"Off OR Off", "FALSE"},
    });
}

// Church is two double-byte characters, so '__' matches and '___' does not. '%\xB3\xC8%' fails
// because those bytes are the first character's trail and the second's lead.
TEST_F(ExprEvaluatorTest, PatternsListsAndRanges) {
    RunCases({
        {"Name LIKE 'K%'", "TRUE"},
        {"Name LIKE 'K_m'", "TRUE"},
        {"Name LIKE 'k%'", "FALSE"},
        {"Name LIKE '%'", "TRUE"},
        {"Name LIKE 'Kim%'", "TRUE"},
        {"Name LIKE 'Kim%%'", "FALSE"},
        {"Name LIKE '%i%'", "TRUE"},
        {"Name LIKE 'K_'", "FALSE"},
        {"Kind LIKE '%'", "FALSE"},
        {"Kind NOT LIKE 'x'", "TRUE"},
        {"Name NOT LIKE 'K%'", "FALSE"},
        {"TRIM(BOTH ' ' FROM Blank) LIKE '%'", "TRUE"},
        {"TRIM(BOTH ' ' FROM Blank) LIKE '%%'", "FALSE"},
        {"Church LIKE '%\xB3\xC8%'", "FALSE"},
        {"Church LIKE '__'", "TRUE"},
        {"Church LIKE '___'", "FALSE"},
        {"Church LIKE '\xB1\xB3_'", "TRUE"},
        {"Church LIKE '%\xC8\xB8'", "TRUE"},
        {"Church LIKE '_\xB3%'", "FALSE"},
        {"Seven IN (1, 7)", "TRUE"},
        {"Seven IN (1, 2)", "FALSE"},
        {"Seven NOT IN (7)", "FALSE"},
        {"Seven NOT IN (1, -7)", "TRUE"},
        {"X IN (0)", "FALSE"},
        {"Name IN ('Lee', 'Kim')", "TRUE"},
        {"Seven BETWEEN 1 AND 7", "TRUE"},
        {"Seven BETWEEN 8 AND 9", "FALSE"},
        {"Seven NOT BETWEEN 8 AND 9", "TRUE"},
        {"D BETWEEN '1/1/2024' AND '1/31/2024'", "TRUE"},
        {"X BETWEEN -1 AND 1", "TRUE"},
    });
}

// UPPER raises only the appended 'a' and leaves the 'a' that is Trail's trail byte. Trimming 'a'
// stops at that character. EXTRACT from a null date gives 0, and SUM of a null gives null.
TEST_F(ExprEvaluatorTest, Functions) {
    RunCases({
        {"UPPER(Name)", "'KIM'"},
        {"LOWER(Name)", "'kim'"},
        {"UPPER(Kind)", "null"},
        {"UPPER(Trail || 'a')", "'" + kLowerTrail + "A'"},
        {"UPPER(Long)", "'" + std::string(251, 'A') + "'"},
        {"SUBSTRING(Name FROM 2)", "'im'"},
        {"SUBSTRING(Name FROM 2 FOR 1)", "'i'"},
        {"SUBSTRING(Name FROM 5)", "''"},
        {"SUBSTRING(Church FROM 3)", "'\xC8\xB8'"},
        {"TRIM(LEADING 'K' FROM Name)", "'im'"},
        {"TRIM(TRAILING 'm' FROM Name)", "'Ki'"},
        {"TRIM(BOTH ' ' FROM Blank)", "''"},
        {"TRIM(TRAILING 'a' FROM Trail)", "'" + kLowerTrail + "'"},
        {"TRIM(TRAILING 'a' FROM Trail || 'aa')", "'" + kLowerTrail + "'"},
        {"EXTRACT(YEAR FROM D)", "2024"},
        {"EXTRACT(MONTH FROM D2)", "1"},
        {"EXTRACT(DAY FROM D2)", "14"},
        {"EXTRACT(DAY FROM TS)", "7"},
        {"EXTRACT(YEAR FROM NullD)", "0"},
        {"SUM(Amount)", "1000"},
        {"MAX(Seven)", "7"},
        {"SUM(X)", "null"},
    });
}

// A statement evaluates every row into the same holder: whatever the
// holder kept from the row before must not show in the next value, for
// every kind of node.
TEST_F(ExprEvaluatorTest, AReusedHolderGetsTheSameValueAsAFreshOne) {
    // One text per kind of node: column, constant, unary, binary, function, aggregate, LIKE, IN
    // and BETWEEN.
    const std::vector<std::string> texts = {
        "Name", "X", "7", "'abc'", "-Seven", "+F", "NOT Flag", "Kind IS NULL", "Seven = 7", "Seven + Two",
        "Name || 'x'", "F * 2", "P + 1", "UPPER(Name)", "SUBSTRING(Name FROM 2)", "TRIM(BOTH ' ' FROM Blank)",
        "EXTRACT(YEAR FROM D)", "SUM(Amount)", "MAX(Seven)", "SUM(X)", "COUNT(Name)", "Name LIKE 'K%'",
        "Seven IN (1, 7)", "Seven BETWEEN 1 AND 7"};
    MemRecord record = Sample();
    auto binder = record.Binder();
    ExpressionNode reused;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto tree = ParseText(text);
        CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
        // The holder first takes the longest text there is, then the value.
        auto longest = ParseText("Long");
        CheckExpressionTypes(kSqlErrorCode, "ctx", *longest, binder);
        EvaluateExpression(*longest, &record, reused, 0, 0);
        EvaluateExpression(*tree, &record, reused, 0, 0);
        ExpressionNode fresh;
        EvaluateExpression(*tree, &record, fresh, 0, 0);
        // Compares the whole value buffer, not just the bytes the type uses.
        EXPECT_EQ(reused.value, fresh.value);
        EXPECT_EQ(reused.isNull, fresh.isNull);
        EXPECT_EQ(reused.dataType, fresh.dataType);
        EXPECT_EQ(reused.size, fresh.size);
        // Whatever the tree's root, the holder always comes out as a Constant node.
        EXPECT_EQ(reused.kind, NodeKind::Constant);
    }
}

TEST_F(ExprEvaluatorTest, AndSkipsTheLeftWhenTheRightDecides) {
    MemRecord record = Sample();
    EXPECT_EQ(EvaluateText("Name = 'x' AND Off", record), "FALSE");
    // reads counts column reads. A count of 1 means only the right operand's column was read,
    // since Off makes AND false and Flag makes OR true whatever Name holds.
    EXPECT_EQ(record.reads, 1);
    record.reads = 0;
    EXPECT_EQ(EvaluateText("Name = 'x' OR Flag", record), "TRUE");
    EXPECT_EQ(record.reads, 1);
}

TEST_F(ExprEvaluatorTest, ComparisonWithOptionsUsesCaseAndPartialLength) {
    struct Case {
        const char* value;
        const char* constant;
        bool caseInsensitive;
        std::uint8_t partial;
        std::int32_t code;
        bool expected;
    };
    // With partial 3, "Kimberly" against "KIMX" ignoring case meets on "KIM", and "Kim" against
    // "Kix" differs at the third byte, so NotEqual holds. Two nulls are Equal, and a null against
    // a text is NotEqual.
    const std::vector<Case> cases = {
        {"Kim", "kim", true, 0, ExprCode::Equal, true},
        {"Kim", "kim", false, 0, ExprCode::Equal, false},
        {"Kimberly", "KIMX", true, 3, ExprCode::Equal, true},
        {"Kimberly", "Kix", false, 3, ExprCode::NotEqual, true},
        {nullptr, "Kim", false, 0, ExprCode::Equal, false},
        {nullptr, nullptr, false, 0, ExprCode::Equal, true},
        {nullptr, "Kim", false, 0, ExprCode::NotEqual, true},
    };
    for (const auto& c : cases) {
        auto node = MakeNode(NodeKind::CompareWithOptions, c.code, "=");
        node->caseInsensitive = c.caseInsensitive;
        node->partialLength = c.partial;
        node->left = MakeNode(NodeKind::Constant, 0, "v");
        node->right = MakeNode(NodeKind::Constant, 0, "c");
        for (auto* side : {node->left.get(), node->right.get()}) side->dataType = String;
        if (c.value) node->left->SetString(c.value); else node->left->isNull = true;
        if (c.constant) node->right->SetString(c.constant); else node->right->isNull = true;
        ExpressionNode result;
        // Both sides are constants, so no record reader is passed.
        EvaluateExpression(*node, nullptr, result, 0, 0);
        EXPECT_EQ(result.AsBool(), c.expected) << (c.value ? c.value : "null") << " vs "
                                               << (c.constant ? c.constant : "null");
        EXPECT_EQ(result.kind, NodeKind::Constant);
    }
}

// 60 "%a" pairs over 250 'a's, ending in 'b' so that no split succeeds; this completes in
// reasonable time only if matching avoids retrying every split of every '%'.
TEST_F(ExprEvaluatorTest, LikeIsPolynomialOnManyPercents) {
    std::string pattern;
    for (int i = 0; i < 60; ++i) pattern += "%a";
    EXPECT_FALSE(MatchLikeByCharacter(std::string(250, 'a'), pattern + "b"));
    EXPECT_TRUE(MatchLikeByCharacter(std::string(250, 'a'), pattern + "%"));
}

struct ConvertCase {
    std::uint8_t from;
    // Writes the double into the value node in the source type's format.
    void (*set)(ExpressionNode&, double);
    double value;
    std::uint8_t to;
    std::uint8_t toDecimals;
    std::string expected;
};

// Float to Int32 rounds halves to even (2.5 to 2, 3.5 to 4), and Bcd 12.5 gives 12. Int32 to Int16
// keeps the low 16 bits (70000 - 65536 = 4464). Float to two-decimal Bcd rounds halves away from
// zero, so 12.346 becomes 12.35 and -12.346 becomes -12.35.
TEST_F(ExprEvaluatorTest, ConvertExpressionValueFollowsTheMatrix) {
    const double day = DayOf(2024, 1, 7);
    const std::vector<ConvertCase> cases = {
        {Timestamp, SetF64, day * MillisecondsPerDay + 48600000, Date, 0, "2024-01-07"},
        {Date, SetI32, day, Timestamp, 0, "2024-01-07 00:00:00.000"},
        {Float, SetF64, 2.5, Int32, 0, "2"},
        {Float, SetF64, 3.5, Int32, 0, "4"},
        {Int32, SetI32, 70000, Int16, 0, "4464"},
        {Int32, SetI32, -1, UInt16, 0, "65535"},
        {Bcd, SetBcd2, 12.5, Int32, 0, "12"},
        {Bcd, SetBcd2, 12.34, Float, 0, "12.34"},
        {Int16, SetI16, -3, Float, 0, "-3"},
        {Int32, SetI32, 5, Bcd, 2, "5.00"},
        {Float, SetF64, 12.346, Bcd, 2, "12.35"},
        {Float, SetF64, -12.346, Bcd, 2, "-12.35"},
        {UInt16, SetU16, 65535, Int32, 0, "65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ExpressionNode source, value, target;
        source.dataType = c.from;
        c.set(value, c.value);
        target.dataType = c.to;
        target.decimals = c.toDecimals;
        ExpressionNode out;
        out.dataType = c.to;
        // source supplies the from type, value the bytes, and target the to type and decimals. The
        // result lands in out.value and prints as out's dataType.
        ConvertExpressionValue(source, value, target, out.value);
        EXPECT_EQ(ValueText(out), c.expected);
    }
    // A pair without a conversion leaves the buffer alone.
    ExpressionNode source, value, target, out;
    source.dataType = String;
    value.SetString("12");
    target.dataType = Int32;
    // 99 is a sentinel that shows the buffer was not written.
    out.SetInt32(99);
    ConvertExpressionValue(source, value, target, out.value);
    EXPECT_EQ(out.AsInt32(), 99);
}

TEST_F(ExprEvaluatorTest, TreesDeeperThanTheLimitAreRefused) {
    auto root = MakeNode(NodeKind::Constant, 0, "1");
    root->dataType = Int32;
    // Builds 100000 nested Negate nodes; both evaluating and copying the tree must throw
    // EDbEngineError.
    for (int i = 0; i < 100000; ++i) {
        auto op = MakeNode(NodeKind::Unary, ExprCode::Negate, "-");
        op->dataType = Int32;
        op->left = std::move(root);
        root = std::move(op);
    }
    ExpressionNode result;
    EXPECT_THROW(EvaluateExpression(*root, nullptr, result, 0, 0), EDbEngineError);
    EXPECT_THROW(CopyExpressionTree(root.get()), EDbEngineError);

    // The deepest chain the parser accepts still evaluates.
    std::string chain = "1";
    // kMaxExpressionDepth - 1 additions after the first 1 sum to kMaxExpressionDepth; a limit of
    // 3, for example, would give "1+1+1" and 3.
    for (int i = 0; i < kMaxExpressionDepth - 1; ++i) chain += "+1";
    MemRecord record = Sample();
    EXPECT_EQ(EvaluateText(chain, record), std::to_string(kMaxExpressionDepth));
}

}  // namespace
}  // namespace orrisel::engine
