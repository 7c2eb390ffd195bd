/*
 * Pins down TExpressionParser: the tree each text parses into, the exact message each malformed
 * text raises, how rejected numbers surface, the raw token stream, keyword matching,
 * expression-text capture, the nesting limit and tree copying. Trees are compared through Render's
 * prefix form, where (- (- a b) c) shows left association. Most tests drive the parser the same
 * way: SetText, one NextToken to load the first token, then a Parse call. That call takes flags
 * that choose which optional features are allowed and a context name that ends the grammar's
 * messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprParser.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

class ExprParserTest : public testing::ExprTest {};

using testing::ParseText;
using testing::Render;
using testing::ExpectSqlError;

struct ShapeCase {
    const char* text;
    const char* shape;
};

TEST_F(ExprParserTest, TextBecomesTreeOfExpectedShape) {
    // Points these cases fix: AND binds tighter than OR, while = and < group to the right. NOT
    // applies to the operand before =. The || operator becomes +, and IS [NOT] NULL becomes = or
    // <> with NULL. A quoted 'TRUE' yields the boolean constant. Double-quoted text is a string,
    // and bracketed text an identifier. TRIM's side picks LTRIM, RTRIM or TRIM with the pattern
    // second. Date, [Date] and NOW render the same fixed values in every run.
    const std::vector<ShapeCase> cases = {
        {"x=1 OR y=2 AND z=3", "(OR (= x 1) (AND (= y 2) (= z 3)))"},
        {"a OR b OR c", "(OR (OR a b) c)"},
        {"a - b - c", "(- (- a b) c)"},
        {"a / b * c", "(* (/ a b) c)"},
        {"a + b * c", "(+ a (* b c))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"a = b = c", "(= a (= b c))"},
        {"a < b >= c", "(< a (>= b c))"},
        {"a <> b", "(<> a b)"},
        {"a < = b", "(<= a b)"},
        {"a > b", "(> a b)"},
        {"NOT x = 1", "(= (NOT x) 1)"},
        {"NOT (x = 1)", "(NOT (= x 1))"},
        {"-x + +y", "(+ (NEG x) (POS y))"},
        {"'a' || 'b'", "(+ 'a' 'b')"},
        {"/* note */ x = 1", "(= x 1)"},
        {"x /* a */ = /* b */ 1", "(= x 1)"},
        {"''", "''"},
        {"'TRUE'", "TRUE"},
        {"false", "FALSE"},
        {"NULL", "NULL"},
        {"'it''s'", "'it's'"},
        {"\"Name\"", "'Name'"},
        {"\"say \"\"hi\"\"\"", "'say \"hi\"'"},
        {"[First Name]", "First Name"},
        {"T.[First Name]", "T.First Name"},
        {"[T].[Col]", "T.Col"},
        {"'T'.Name", "T.Name"},
        {"T.*", "T.*"},
        {"*", "*"},
        {"\xC0\xCC\xB8\xA7 = '\xB1\xE8'", "(= \xC0\xCC\xB8\xA7 '\xB1\xE8')"},
        {"Date", "date:738892"},
        {"[Date]", "date:738892"},
        {"NOW", "ts:63840317400000"},
        {"1.5E+3", "1500"},
        {"2.5e-1", "0.25"},
        {"42", "42"},
        {"?", "?"},
        {"x LIKE 'a%'", "(LIKE x 'a%')"},
        {"x NOT LIKE 'a%'", "(NOTLIKE x 'a%')"},
        {"x BETWEEN 1 AND 5", "(BETWEEN x 1 5)"},
        {"x NOT BETWEEN -1 AND 5 AND y = 2", "(AND (NOTBETWEEN x (NEG 1) 5) (= y 2))"},
        {"x IN (1, 2, 3)", "(IN x 1 2 3)"},
        {"x NOT IN (4)", "(NOTIN x 4)"},
        {"x IS NULL", "(= x NULL)"},
        {"x is not null", "(<> x NULL)"},
        {"SUM(a) + count(*)", "(+ (SUM a) (COUNT *))"},
        {"UPPER(Name) = 'KIM'", "(= (UPPER Name) 'KIM')"},
        {"lower(a || b)", "(LOWER (+ a b))"},
        {"SUBSTRING(Name FROM 2 FOR 3)", "(SUBSTRING Name 2 3)"},
        {"SUBSTRING(Name FROM 2)", "(SUBSTRING Name 2)"},
        {"TRIM(LEADING ' ' FROM Name)", "(LTRIM Name ' ')"},
        {"TRIM(TRAILING 'x' FROM Name)", "(RTRIM Name 'x')"},
        {"TRIM(BOTH 'x' FROM a || b)", "(TRIM (+ a b) 'x')"},
        {"EXTRACT(YEAR FROM Date)", "(YEAR date:738892)"},
        {"EXTRACT(MONTH FROM d) = 1", "(= (MONTH d) 1)"},
        {"EXTRACT(DAY FROM d)", "(DAY d)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Render prints the whole tree in prefix form, so any change in precedence, grouping or
        // constant folding shows up as a text mismatch.
        EXPECT_EQ(Render(ParseText(c.text).get()), c.shape);
    }
}

struct ErrorCase {
    const char* text;
    int flags;
    const char* message;
};

// Texts whose fault is syntax use flags 15; each refusal case clears bits: 13 refuses *, 7 refuses
// a parameter, 14 refuses aggregates, and 0 and 8 refuse LIKE and IS NULL.
TEST_F(ExprParserTest, BadTextRaisesExactSqlError) {
    const std::vector<ErrorCase> cases = {
        {"/* open", 15, "Missing ending comment slash and asterisk in SQL statement"},
        {"'abc", 15, "Missing single quote after 'abc' in SQL statement"},
        {"\"abc", 15, "Missing double quote after 'abc' in SQL statement"},
        {"[abc", 15, "Missing right bracket after 'abc' in SQL statement"},
        {"x LIKE 'a'", 0, "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in ctx"},
        {"x IS NULL", 8, "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in ctx"},
        {"a | b", 15, "Second concatenation symbol '|' expected after first concatentation symbol, instead found 'b' in ctx"},
        {"foo(1)", 15, "Unknown or unexpected function 'foo' found in ctx"},
        {"T.5", 15, "Symbol or string expression expected after table correlation name separator '.', instead found '5' in ctx"},
        {"*", 13, "* (all columns) symbol is not allowed in ctx"},
        {"T.*", 13, "* (all columns) symbol is not allowed in ctx"},
        {"?", 7, "Parameters are not allowed in ctx"},
        {"(x = 1", 15, "Right parentheses expected, instead found '' in ctx"},
        {"x = )", 15, "Unknown or unexpected symbol ')' found in ctx"},
        {"SUM(x)", 14, "Aggregate functions are not allowed in ctx"},
        {"SUM x", 15, "Left parentheses expectedafter aggregate function 'SUM', instead found 'x' in ctx"},
        {"SUM(x", 15, "Right parentheses expected after aggregate SUM function argument, instead found '' in ctx"},
        {"UPPER x", 15, "Left parentheses expectedafter UPPER keyword, instead found 'x' in ctx"},
        {"LOWER(x,", 15, "Right parentheses expected after LOWER function argument, instead found ',' in ctx"},
        {"SUBSTRING x", 15, "Left parentheses expected after SUBSTRING keyword, instead found 'x' in ctx"},
        {"SUBSTRING(x, 1)", 15, "FROM keyword expected after first SUBSTRING function argument, instead found ',' in ctx"},
        {"SUBSTRING(x FROM 1 2)", 15, "Right parentheses expected after SUBSTRING function arguments, instead found '2' in ctx"},
        {"TRIM x", 15, "Left parentheses expected after TRIM keyword, instead found 'x' in ctx"},
        {"TRIM(MIDDLE 'a' FROM x)", 15, "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found 'MIDDLE' in ctx"},
        {"TRIM(BOTH 'a' x)", 15, "FROM keyword expected after second TRIM function argument, instead found 'x' in ctx"},
        {"TRIM(BOTH 'a' FROM x", 15, "Right parentheses expected after TRIM function arguments, instead found '' in ctx"},
        {"EXTRACT x", 15, "Left parentheses expected after EXTRACT keyword, instead found 'x' in ctx"},
        {"EXTRACT(WEEK FROM d)", 15, "YEAR, MONTH, or DAY keyword expected after EXTRACT keyword, instead found 'WEEK' in ctx"},
        {"EXTRACT(YEAR d)", 15, "FROM keyword expected after second EXTRACT function argument, instead found 'd' in ctx"},
        {"EXTRACT(YEAR FROM d", 15, "Right parentheses expected after EXTRACT function arguments, instead found '' in ctx"},
        {"x BETWEEN 1 OR 2", 15, "Expected AND operator in BETWEEN operator, instead found 'OR' in ctx"},
        {"x IN 1", 15, "Expected left parentheses after IN operator, instead found '1' in ctx"},
        {"x NOT IN 1", 15, "Expected left parentheses for IN operator, instead found '1' in ctx"},
        {"x IN (1, 2", 15, "Expected right parentheses after IN operator, instead found '' in ctx"},
        {"x IN ()", 15, "You must provide at least one value as an operand of the IN operator  in ctx"},
        {"x NOT EQUAL 1", 15, "Unknown or unexpected symbol 'EQUAL' in ctx"},
        {"x IS EMPTY", 15, "Unknown or unexpected symbol 'EMPTY' found in ctx"},
        {"x IN (1, a + 1)", 15, "Constant expression expected after IN operator, instead found '+' in ctx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Grammar errors end with the context name passed in, 'ctx'. Unclosed comments, quotes and
        // brackets end with 'in SQL statement' instead. The end of the text appears as an empty
        // found token, as in '(x = 1'.
        ExpectSqlError(
            [&] {
                TExpressionParser parser;
                parser.SetText(c.text);
                parser.NextToken();
                parser.ParseCondition(c.flags, "ctx");
            },
            c.message);
    }
}

// The conversion error for callers that expect it, and the engine's error
// with its status for those that read codes; the text is the conversion's.
TEST_F(ExprParserTest, RejectedNumbersRaiseTheConversionError) {
    // 2147483648 is one past the Int32 maximum, so an integer literal that overflows is refused
    // rather than widened, and 1e99999 overflows a double. The last case shows the same holds
    // inside a comparison.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1.2.3", "'1.2.3' is not a valid floating point value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"1e", "'1e' is not a valid floating point value"},
        {"1e99999", "'1e99999' is not a valid floating point value"},
        {"Income > 1e99999", "'1e99999' is not a valid floating point value"}};
    for (const auto& [text, conversion] : cases) {
        SCOPED_TRACE(text);
        TExpressionParser parser;
        parser.SetText(text);
        parser.NextToken();
        // SetText resets the parser, so the same text can be parsed again to inspect the thrown
        // object as an engine error.
        EXPECT_THROW(parser.ParseCondition(15, "ctx"), os::EConvertError);
        parser.SetText(text);
        parser.NextToken();
        try {
            parser.ParseCondition(15, "ctx");
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& any) {  // one std::exception, as every handler catches it
            // One thrown object must be both the conversion error and an EDbEngineError: the cast
            // must succeed, and its status and first message carry the conversion's text.
            const auto* e = dynamic_cast<const EDbEngineError*>(&any);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->ErrorCode(), status::BadValidityCheck);
            EXPECT_EQ(e->Errors().front().message, conversion);
            // what() prefixes the conversion message with the engine's error number.
            EXPECT_EQ(std::string(any.what()), std::string("Database Engine Error # 10006 ") + conversion);
        }
    }
}

// The first comment is skipped, yet the one right after it comes back as five separate tokens. <>
// also arrives as '<' and '>', so the parser joins two-character operators, which is why 'a < = b'
// parses as <=. Brackets keep inner spaces, a doubled quote becomes one, and a float keeps its
// written form.
TEST_F(ExprParserTest, TokenizerReportsTypesAndTexts) {
    TExpressionParser parser;
    parser.SetText("  /* a */ /* b */ [x y] 'it''s' 1.5E+3 12 <> \xC0\xCC\xB8\xA7_1");
    const std::vector<std::pair<int, std::string>> expected = {
        {'/', "/"}, {'*', "*"}, {ExprToken::Identifier, "b"}, {'*', "*"}, {'/', "/"},
        {ExprToken::Bracketed, "x y"}, {ExprToken::Quoted, "it's"}, {ExprToken::Float, "1.5E+3"},
        {ExprToken::Integer, "12"}, {'<', "<"}, {'>', ">"}, {ExprToken::Identifier, "\xC0\xCC\xB8\xA7_1"},
        {ExprToken::End, ""}};
    for (const auto& [type, text] : expected) {
        EXPECT_EQ(parser.NextToken(), type);
        EXPECT_EQ(parser.GetTokenText(), text);
    }
}

// Matching ignores case in both directions, and a bracketed word still counts as a keyword while a
// quoted one does not.
TEST_F(ExprParserTest, KeywordsMatchWithoutCaseAndInBrackets) {
    TExpressionParser parser;
    parser.SetText("select [FROM] 'from'");
    parser.NextToken();
    EXPECT_TRUE(parser.TokenIsKeyword("SELECT"));
    parser.NextToken();
    EXPECT_TRUE(parser.TokenIsKeyword("from"));
    parser.NextToken();
    EXPECT_FALSE(parser.TokenIsKeyword("FROM"));
}

// The first NextToken loads SELECT and the second loads a, so the mark falls on the expression.
// The captured text drops the CR LF: 'a +\r\n b' becomes 'a + b'. A 260-character expression
// parses but cannot be returned as text.
TEST_F(ExprParserTest, ExpressionTextRunsFromMarkWithoutLineBreaks) {
    TExpressionParser parser;
    parser.SetText("SELECT a +\r\n b AS c");
    parser.NextToken();
    parser.NextToken();
    parser.MarkExpressionStart();
    parser.ParseSum(3, "source columns");
    EXPECT_EQ(parser.GetExpressionText(), "a + b");

    parser.SetText("SELECT " + std::string(260, 'a'));
    parser.NextToken();
    parser.NextToken();
    parser.MarkExpressionStart();
    parser.ParseSum(3, "source columns");
    EXPECT_THROW(parser.GetExpressionText(), EDbEngineError);
}

// Each text nests 5000 deep in a different way: parentheses, a left-grouped + chain, a
// right-grouped = chain, a 5000-value IN list and nested UPPER calls. All must stop with the same
// SQL error rather than overflow the stack.
TEST_F(ExprParserTest, DeepNestingIsRefusedWithSqlError) {
    const std::vector<std::string> texts = {
        std::string(5000, '(') + "1" + std::string(5000, ')'),
        "1" + std::string(0, ' ') + [] { std::string s; for (int i = 0; i < 5000; ++i) s += "+1"; return s; }(),
        [] { std::string s = "a"; for (int i = 0; i < 5000; ++i) s += "=a"; return s; }(),
        [] { std::string s = "x IN (1"; for (int i = 0; i < 5000; ++i) s += ",1"; return s + ")"; }(),
        [] { std::string s; for (int i = 0; i < 5000; ++i) s += "UPPER("; return s + "a" + std::string(5000, ')'); }(),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        ExpectSqlError(
            [&] {
                TExpressionParser parser;
                parser.SetText(text);
                parser.NextToken();
                parser.ParseCondition(15, "ctx");
            },
            "Expression is nested deeper than 256 levels");
    }
    // Just inside the limit still parses.
    EXPECT_EQ(Render(ParseText(std::string(100, '(') + "1" + std::string(100, ')')).get()), "1");
}

// The copy renders the same but owns distinct nodes, so freeing the original leaves it intact.
// Copying null gives null.
TEST_F(ExprParserTest, CopyGivesAnEqualIndependentTree) {
    auto tree = ParseText("x IN (1, 2) AND SUBSTRING(n FROM 1 FOR 2) = 'ab'");
    auto copy = CopyExpressionTree(tree.get());
    EXPECT_EQ(Render(copy.get()), Render(tree.get()));
    EXPECT_NE(copy->left.get(), tree->left.get());
    FreeExpressionTree(std::move(tree));
    EXPECT_EQ(Render(copy.get()), "(AND (IN x 1 2) (= (SUBSTRING n 1 2) 'ab'))");
    EXPECT_EQ(CopyExpressionTree(nullptr), nullptr);
}

}  // namespace
}  // namespace orrisel::engine
