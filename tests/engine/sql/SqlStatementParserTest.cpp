/*
 * Tests for the parser behind TDataQuery, which turns SQL text into a TParsedStatement. Most cases
 * parse text through the fixture's Parse and compare a one-line rendering built by Shape against
 * an expected string. Shape uses Flags, Item, Join and JoinMarks for its parts and Render for
 * condition trees. Other tests check thrown messages, the order of parameter markers, and reuse of
 * one query object. They also cover locale independence and limits on nesting depth and
 * select-list width, the last run in child processes.
 */
#include <gtest/gtest.h>

#include "support/ChildCases.h"

#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/sql/DataQuery.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbStatus.h"
#include "engine/expr/ExprError.h"
#include "platform/os/FormatSettings.h"

namespace orrisel::engine {
namespace {

using namespace testing;

// Names pair by index with the values array in Flags, so both lists must keep the same order and
// length.
const char* const kFlagNames[] = {"distinct", "avg",    "computed", "join",   "cond",    "order",
                                  "grouped",  "intomem", "locks",   "encrypted", "nocase", "writable"};

// Joins the names of set flags with commas in the fixed order of kFlagNames; for example, distinct
// plus noCase gives "distinct,nocase", and no set flags give "".
std::string Flags(const TParsedStatement& q) {
    const bool values[] = {q.distinct, q.hasAvg,     q.hasComputedColumns, q.hasJoin, q.hasCondition, q.hasOrderBy,
                           q.grouped,  q.intoMemory, q.withLocks,          q.encrypted, q.noCase,     q.openWritable};
    std::string out;
    for (std::size_t i = 0; i < std::size(values); ++i)
        if (values[i]) out += std::string(out.empty() ? "" : ",") + kFlagNames[i];
    return out;
}

// Qualifies a column only when a correlation name exists: ("t","b") gives "t.b", and ("","b")
// gives "b".
std::string Name(const std::string& correlation, const std::string& column) {
    return correlation.empty() ? column : correlation + "." + column;
}

// The aggregate value indexes kAggregates, so 0 adds no prefix and 5 adds "COUNT:". A computed
// field shows its expression text in braces instead of a name, and the result name is added only
// when one is set; for example, SUM(a) renders as "SUM:a".
std::string Item(const TResultDataField& f) {
    static const char* const kAggregates[] = {"", "SUM:", "MIN:", "MAX:", "AVG:", "COUNT:"};
    std::string out = kAggregates[f.aggregate];
    out += f.computed ? "{" + f.expressionText + "}" : Name(f.correlationName, f.columnName);
    if (!f.resultName.empty()) out += " as " + f.resultName;
    return out;
}

// Dereferences each list element before passing it to show, and separates the results with ", ".
template <typename T, typename F>
std::string Join(const TOwnedList<T>& list, F show) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ", ") + show(*item);
    return out;
}

// Comparisons that an ON clause marked, in tree order.
std::string JoinMarks(const ExpressionNode* n) {
    if (!n) return "";
    std::string out = JoinMarks(n->left.get());
    if (n->joinKind) out += " " + n->text + std::to_string(n->joinKind);
    return out + JoinMarks(n->right.get());
}

// A compact picture of everything the parser filled in.
std::string Shape(const TParsedStatement& q) {
    // Indexed by q.kind, so kind 0 renders as "?".
    static const char* const kKinds[] = {"?", "SELECT", "INSERT", "UPDATE", "DELETE"};
    std::string out = kKinds[q.kind];
    const std::string flags = Flags(q);
    if (!flags.empty()) out += " [" + flags + "]";
    if (!q.resultFields.empty()) out += " items: " + Join(q.resultFields, Item);
    if (!q.intoName.empty()) out += " into: " + q.intoName;
    out += " from: " + Join(q.sources, [](const TSourceDataFile& s) {
               return std::to_string(s.sourceNumber) + ":" + s.tableName + " " + s.correlationName +
                      (s.inMemory ? " mem" : "");
           });
    if (!q.updateFields.empty())
        out += " cols: " + Join(q.updateFields, [](const TUpdateDataField& f) { return Name(f.correlationName, f.columnName); });
    if (!q.updateValues.empty())
        out += " vals: " + Join(q.updateValues, [](const TUpdateDataValue& v) { return "{" + v.valueText + "}"; });
    if (q.condition) out += " where: " + Render(q.condition.get());
    const std::string marks = JoinMarks(q.condition.get());
    if (!marks.empty()) out += " marks:" + marks;
    // Generic so one lambda serves both GROUP BY and ORDER BY entries; a nonzero columnNumber is
    // shown as the number, otherwise the qualified name.
    auto item = [](const auto& i) {
        return i.columnNumber ? std::to_string(i.columnNumber) : Name(i.correlationName, i.columnName);
    };
    if (!q.groupBy.empty()) out += " group: " + Join(q.groupBy, item);
    if (!q.orderBy.empty())
        out += " order: " + Join(q.orderBy, [&item](const TOrderByDataField& o) { return item(o) + (o.descending ? " desc" : ""); });
    // The password is shown only when the encrypted flag is set; an unencrypted statement's
    // password is never printed.
    if (q.encrypted) out += " password: " + q.password;
    // Only the parameter count is shown; the order of the parameters is checked in the tests
    // below.
    if (!q.parameters.empty()) out += " params: " + std::to_string(q.parameters.size());
    return out;
}

class SqlStatementParserTest : public ExprTest {
protected:
    // A new statement object for each text unless `again` is set.
    const TParsedStatement& Parse(const std::string& text, bool again = false) {
        // Without `again`, a new TDataQuery replaces the old one, which drops settings such as
        // SetRequestLive and destroys any statement returned earlier. With `again`, the same
        // object parses the new text.
        if (!again) query_ = std::make_unique<TDataQuery>();
        // The directory is why an unqualified table such as t appears as "/data/t" in the expected
        // shapes, while "c:\x\y.dat" and "/abs/z.Dat" stay as written.
        query_->SetDatabaseDirectory("/data");
        query_->ResetForParse(text);
        query_->ParseStatement();
        // The returned reference lives inside query_, so it is valid only until the next Parse
        // that replaces query_.
        return query_->Statement();
    }
    // Created up front so a test can configure query_ before its first Parse with again set.
    std::unique_ptr<TDataQuery> query_ = std::make_unique<TDataQuery>();
};

struct ShapeCase {
    const char* sql;
    const char* shape;
};

TEST_F(SqlStatementParserTest, StatementsParseIntoTheirShape) {
    const ShapeCase cases[] = {
        {"SELECT * FROM 'MainDb.Dat'", "SELECT items: * from: 1:/data/MainDb.Dat MainDb"},
        {"select all distinct a, t.b, c AS x FROM t;",
         "SELECT [distinct] items: a as a, t.b as b, c as x from: 1:/data/t t"},
        {"SELECT x 'Total' FROM t", "SELECT items: x as Total from: 1:/data/t t"},
        {"SELECT x AS t.Total FROM t", "SELECT items: x as Total from: 1:/data/t t"},
        {"SELECT a + 1, UPPER( b ) u FROM t",
         "SELECT [computed] items: {a + 1}, {UPPER( b )} as u from: 1:/data/t t"},
        {"SELECT SUM(a), COUNT(*), AVG(t.b) AS m, MAX(a * 2) FROM t",
         "SELECT [avg,computed] items: SUM:a, COUNT:*, AVG:t.b as m, MAX:{MAX(a * 2)} from: 1:/data/t t"},
        {"SELECT t.* FROM 'My Table' t", "SELECT items: t.* from: 1:/data/My Table t"},
        {"SELECT a FROM MEMORY m, 'c:\\x\\y.dat', \"/abs/z.Dat\" AS q",
         "SELECT [join] items: a as a from: 1:/data/m m mem, 2:c:\\x\\y.dat y, 3:/abs/z.Dat q"},
        {"SELECT a INTO MEMORY r FROM t", "SELECT [intomem] items: a as a into: r from: 1:/data/t t"},
        {"SELECT a FROM a FULL JOIN b ON a.x = b.x",
         "SELECT [join,cond] items: a as a from: 1:/data/a FULL, 2:/data/b b where: (= a.x b.x) marks: =1"},
        {"SELECT * FROM a JOIN b ON a.k = b.k WHERE a.x = 1",
         "SELECT [join,cond] items: * from: 1:/data/a a, 2:/data/b b where: (AND (= a.k b.k) (= a.x 1)) marks: =1"},
        {"SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k AND a.y > 2 INNER JOIN c cc ON cc.k = b.k",
         "SELECT [join,cond] items: * from: 1:/data/a a, 2:/data/b b, 3:/data/c cc "
         "where: (AND (AND (= a.k b.k) (> a.y 2)) (= cc.k b.k)) marks: =2 =1"},
        {"SELECT * FROM a RIGHT JOIN b ON a.k + 1 = b.k",
         "SELECT [join,cond] items: * from: 2:/data/b b, 1:/data/a a where: (= (+ a.k 1) b.k) marks: =3"},
        {"SELECT * FROM t, t t2", "SELECT [join] items: * from: 1:/data/t t, 2:/data/t t2"},
        // Double-byte names are told apart by their bytes, not folded like A-Z.
        {"SELECT * FROM t AS '\xB1\xB3', u AS '\xB1\xC3', v x_1, w x_2",
         "SELECT [join] items: * from: 1:/data/t \xB1\xB3, 2:/data/u \xB1\xC3, 3:/data/v x_1, 4:/data/w x_2"},
        {"SELECT a, COUNT(*) FROM t GROUP BY a, t.b, 2 ORDER BY 2 DESC, a ASCENDING NOCASE WITH LOCKS "
         "ENCRYPTED WITH 'p w'",
         "SELECT [order,grouped,locks,encrypted,nocase] items: a as a, COUNT:* from: 1:/data/t t "
         "group: a, t.b, 2 order: 2 desc, a password: p w"},
        {"SELECT * FROM t ORDER BY 2 DESC NOCASE;", "SELECT [order,nocase] items: * from: 1:/data/t t order: 2 desc"},
        {"SELECT * FROM t ENCRYPTED WITH 12", "SELECT [encrypted] items: * from: 1:/data/t t password: 12"},
        {"SELECT * FROM t WHERE b BETWEEN ? AND ? OR c IN (?, -?) AND d IS NOT NULL",
         "SELECT [cond] items: * from: 1:/data/t t where: (OR (BETWEEN b ? ?) (AND (IN c ? (NEG ?)) (<> d NULL))) "
         "params: 4"},
        {"INSERT INTO t VALUES (1, 'x')", "INSERT [writable] from: 1:/data/t t cols: * vals: {1}, {'x'}"},
        {"INSERT INTO MEMORY t tt (a, tt.b) VALUES (?, ? + 1);",
         "INSERT [writable] from: 1:/data/t tt mem cols: a, tt.b vals: {?}, {? + 1} params: 2"},
        {"UPDATE t SET a = ?, b = b * 2 WHERE c BETWEEN ? AND ?",
         "UPDATE [cond,writable] from: 1:/data/t t cols: a, b vals: {?}, {b * 2} where: (BETWEEN c ? ?) params: 3"},
        {"UPDATE t AS u SET u.a = 'x'", "UPDATE [writable] from: 1:/data/t u cols: u.a vals: {'x'}"},
        {"UPDATE t 'u' SET (a) = 1", "UPDATE [writable] from: 1:/data/t u cols: a vals: {1}"},
        {"DELETE FROM t", "DELETE [writable] from: 1:/data/t t"},
        {"DELETE FROM MEMORY t d WHERE d.a = 1;", "DELETE [cond,writable] from: 1:/data/t d mem where: (= d.a 1)"},
        {"[SELECT] /* note */ a FROM t", "SELECT items: a as a from: 1:/data/t t"},
    };
    // Each case parses into a new query object, so no state carries between cases.
    for (const auto& c : cases) {
        // Puts the SQL text in any failure message so a mismatching case can be found among the
        // many.
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Shape(Parse(c.sql)), c.shape);
    }
}

TEST_F(SqlStatementParserTest, ParametersFollowTheMarkersInTheText) {
    // The list of parameters is built from the positions of the ? markers in the text, whatever
    // clause they sit in.
    auto& q = Parse("UPDATE t SET a = ? WHERE b BETWEEN ? AND ? AND SUBSTRING(c FROM 1 FOR 2) IN (?, ?)");
    ASSERT_EQ(q.parameters.size(), 5u);
    // The value of a, the bounds, then the list items.
    EXPECT_EQ(q.parameters[0], q.updateValues[0]->expression.get());
    // The condition is an AND whose left side is the BETWEEN node. Operands after the first are
    // chained through right links, so the first bound is between.right and the second is that
    // node's right.
    const ExpressionNode& between = *q.condition->left;
    EXPECT_EQ(q.parameters[1], between.right.get());
    EXPECT_EQ(q.parameters[2], between.right->right.get());
    // The IN node chains its list items the same way: the first ? is in.right and the second is
    // the right child of that node.
    const ExpressionNode& in = *q.condition->right;
    EXPECT_EQ(q.parameters[3], in.right.get());
    EXPECT_EQ(q.parameters[4], in.right->right.get());
    // Every entry points to a node marked as a parameter, not to a copy.
    for (auto* p : q.parameters) EXPECT_TRUE(p->isParameter);
}

// The markers of an expression nested deeper than a walk keeps in place
// (a chain of 40 ORs) come in the text's order all the same.
TEST_F(SqlStatementParserTest, ParametersOfADeepConditionFollowTheText) {
    // Builds "c0 = ? OR c1 = ? ..." with 40 comparisons and 40 markers.
    std::string sql = "SELECT a FROM t WHERE c0 = ?";
    for (int i = 1; i < 40; ++i) sql += " OR c" + std::to_string(i) + " = ?";
    auto& q = Parse(sql);
    std::vector<const ExpressionNode*> inText;
    // Pre-order walk, visiting a node before its children and left before right. For these "cN =
    // ?" comparisons, that is the order of the markers in the text. The lambda takes itself as an
    // argument so it can recurse.
    const auto collect = [&inText](const auto& self, const ExpressionNode* n) -> void {
        if (!n) return;
        if (n->isParameter) inText.push_back(n);
        self(self, n->left.get());
        self(self, n->right.get());
    };
    collect(collect, q.condition.get());
    // Checks the walk found all 40 markers before comparing order, so a lost marker shows up as a
    // count failure.
    ASSERT_EQ(inText.size(), 40u);
    ASSERT_EQ(q.parameters.size(), inText.size());
    for (std::size_t i = 0; i < inText.size(); ++i) EXPECT_EQ(q.parameters[i], inText[i]) << i;
}

TEST_F(SqlStatementParserTest, ReparsingStartsAfresh) {
    // The live request is set once on query_; both parses below reuse that object.
    query_->SetRequestLive(true);
    Parse("SELECT a, b FROM t, u WHERE a = ?", true);
    auto& q = Parse("SELECT c FROM v", true);
    // Only the writable flag from the live request survives. The join, condition and parameter
    // from the first text must all be cleared by the second parse.
    EXPECT_EQ(Shape(q), "SELECT [writable] items: c as c from: 1:/data/v v");
}

TEST_F(SqlStatementParserTest, IntoClearsTheWritableRequest) {
    // Uses the same object as the parse below so that the live request applies to both texts.
    query_->SetRequestLive(true);
    // An INTO clause turns off openWritable even though a live result was requested.
    EXPECT_FALSE(Parse("SELECT a INTO r FROM t", true).openWritable);
    EXPECT_EQ(query_->Statement().intoName, "r");
    // For that text only: the next parse starts from the request again.
    EXPECT_TRUE(Parse("SELECT a FROM t", true).openWritable);
}

// Installs user settings whose decimal separator is a comma for the duration of the test.
TEST_F(SqlStatementParserTest, NumbersAreReadWithUsSettingsWhateverTheUserLocale) {
    auto korean = BuildFormatSettings(true, 0, 0);
    korean.DecimalSeparator = ',';
    TFormatSettingsScope user(korean);
    // With a comma separator, "1.5" would not read as one number unless the parser uses its own
    // settings; the render shows a single 1.5 literal.
    auto& q = Parse("SELECT * FROM t WHERE a = 1.5");
    EXPECT_EQ(Render(q.condition.get()), "(= a 1.5)");
    // The parse must leave the user's settings in force afterwards.
    EXPECT_EQ(os::FormatSettings().DecimalSeparator, ',');
}

struct ErrorCase {
    const char* sql;
    const char* message;
};

// The cases show several rules. Empty text reports the token as ''. Bracketed names are reported
// without brackets. ORDER BY 0 and 65536 are refused. Correlation names clash regardless of A-Z
// case (Ab and aB, t and the file T), while double-byte names clash only when their bytes are
// equal. HAVING is not accepted after GROUP BY. A full outer join is refused when other joins come
// first.
TEST_F(SqlStatementParserTest, SyntaxErrorsNameTheTokenAndTheClause) {
    const ErrorCase cases[] = {
        {"", "SELECT, INSERT, UPDATE, or DELETE keyword expected, instead found ''"},
        {"CREATE TABLE t", "SELECT, INSERT, UPDATE, or DELETE keyword expected, instead found 'CREATE'"},
        {"SELECT a AS [x] FROM t", "Symbol or string expected after AS keyword, instead found 'x'"},
        {"SELECT a AS t.1 FROM t", "Symbol or string expected after table correlation name, instead found '1'"},
        {"SELECT a INTO MEMORY 5 FROM t", "Result table name expected in INTO MEMORY clause, instead found '5'"},
        {"SELECT a INTO (x) FROM t", "Result table name expected in INTO clause, instead found '('"},
        {"SELECT a b c", "FROM keyword expected, instead found 'c'"},
        {"SELECT a FROM [My Table]", "Table name expected after FROM keyword, instead found 'My Table'"},
        {"SELECT a FROM t, 5", "Table name expected after FROM keyword, instead found '5'"},
        {"SELECT a FROM t AS 5", "Symbol or string expected after AS keyword, instead found '5'"},
        {"SELECT a FROM t JOIN (u) ON x", "Table name expected after JOIN keyword, instead found '('"},
        {"SELECT a FROM t JOIN u v WHERE x = 1", "ON keyword expected in JOIN clause, instead found 'WHERE'"},
        {"SELECT a FROM t INNER u", "JOIN keyword expected after INNER keyword, instead found 'u'"},
        {"SELECT a FROM t LEFT OUTER u", "JOIN keyword expected after LEFT or OUTER keyword, instead found 'u'"},
        {"SELECT a FROM t RIGHT u", "JOIN keyword expected after RIGHT or OUTER keyword, instead found 'u'"},
        {"SELECT a FROM a JOIN b ON a.x = b.x FULL JOIN c ON a.x = c.x",
         "Full outer joins are currently not supported in SQL SELECT statements"},
        {"SELECT a FROM a x FULL JOIN b", "End of SELECT statement expected, instead found 'FULL'"},
        {"SELECT * FROM t, t", "Duplicate table correlation name 't' found in source tables"},
        {"SELECT * FROM t JOIN 'x\\T' ON 1 = 1", "Duplicate table correlation name 'T' found in source tables"},
        {"SELECT * FROM a Ab, b x, c aB", "Duplicate table correlation name 'aB' found in source tables"},
        {"SELECT * FROM a AS '\xB1\xB3', b AS '\xB1\xB3'",
         "Duplicate table correlation name '\xB1\xB3' found in source tables"},
        {"SELECT a FROM t GROUP a", "BY keyword expected after GROUP keyword, instead found 'a'"},
        {"SELECT a FROM t GROUP BY [a]", "Column name or column number expected in GROUP BY clause, instead found 'a'"},
        {"SELECT a FROM t GROUP BY a HAVING a > 1", "End of SELECT statement expected, instead found 'HAVING'"},
        {"SELECT a FROM t HAVING a > 1", "End of SELECT statement expected, instead found 'HAVING'"},
        {"SELECT a FROM t ORDER a", "BY keyword expected after ORDER keyword, instead found 'a'"},
        {"SELECT a FROM t ORDER BY t.", "Column name or column number expected in ORDER BY clause, instead found ''"},
        {"SELECT a FROM t ORDER BY 0", "Column name or column number expected in ORDER BY clause, instead found '0'"},
        {"SELECT a FROM t ORDER BY 65536", "Column name or column number expected in ORDER BY clause, instead found '65536'"},
        {"SELECT a FROM t ORDER BY a NOCASE, b", "End of SELECT statement expected, instead found ','"},
        {"SELECT a FROM t WITH LOCK", "LOCKS keyword expected after WITH keyword, instead found 'LOCK'"},
        {"SELECT a FROM t ENCRYPTED 'pw'", "WITH keyword expected after ENCRYPTED keyword, instead found 'pw'"},
        {"SELECT a FROM t; x", "End of SELECT statement expected, instead found 'x'"},
        {"INSERT t VALUES (1)", "INTO keyword expected, instead found 't'"},
        {"INSERT INTO (a) VALUES (1)", "Table name expected after INTO clause, instead found '('"},
        {"INSERT INTO MEMORY 5 VALUES (1)", "Table name expected after INTO keyword, instead found '5'"},
        {"INSERT INTO t (a, b VALUES (1)", "Right parentheses expected after list of table columns, instead found 'VALUES'"},
        {"INSERT INTO t (a) (1)", "VALUES keyword expected, instead found '('"},
        {"INSERT INTO t VALUES 1", "Left parentheses expected after VALUES keyword, instead found '1'"},
        {"INSERT INTO t VALUES (1, 2", "Right parentheses expected after list of values, instead found ''"},
        {"INSERT INTO t VALUES (1) x", "End of INSERT statement expected, instead found 'x'"},
        {"UPDATE 5 SET a = 1", "Table name expected, instead found '5'"},
        {"UPDATE t u v", "SET keyword expected, instead found 'v'"},
        {"UPDATE t SET a 1", "Assignment (=) operator expected after column name, instead found '1'"},
        {"UPDATE t SET a = 1 ORDER BY a", "End of UPDATE statement expected, instead found 'ORDER'"},
        {"DELETE t", "FROM keyword expected, instead found 't'"},
        {"DELETE FROM [t]", "Table name expected, instead found 't'"},
        {"DELETE FROM t WHERE a = 1 b", "End of DELETE statement expected, instead found 'b'"},
        {"SELECT , a FROM t", "Source column expression is empty"},
        {"SELECT FROM t", "Source column expression is empty"},
        {"INSERT INTO t (, a) VALUES (1)", "Table column name is empty"},
        {"INSERT INTO t (a + 1) VALUES (1)", "Table columns cannot contain expressions"},
        {"UPDATE t SET 'a' = 1", "Table columns cannot contain expressions"},
        {"UPDATE t SET = 1", "Table column name is empty"},
        {"INSERT INTO t VALUES ()", "Value expression is empty"},
        {"UPDATE t SET a = ", "Value expression is empty"},
        {"SELECT a FROM t WHERE", "WHERE or JOIN clause is empty"},
        {"SELECT a FROM t JOIN u ON ;", "WHERE or JOIN clause is empty"},
        {"SELECT a FROM t WHERE a + 1", "WHERE or JOIN clause must be a boolean expression"},
        {"DELETE FROM t WHERE 5", "WHERE or JOIN clause must be a boolean expression"},
        {"DELETE FROM t WHERE NULL", "WHERE or JOIN clause must be a boolean expression"},
        {"DELETE FROM t WHERE UPPER(a)", "WHERE or JOIN clause must be a boolean expression"},
        // The expression parser's own messages name the clause.
        {"SELECT ? FROM t", "Parameters are not allowed in source columns"},
        {"SELECT a FROM t WHERE SUM(a) > 1", "Aggregate functions are not allowed in WHERE or JOIN clause"},
        {"SELECT a FROM t WHERE * = 1", "* (all columns) symbol is not allowed in WHERE or JOIN clause"},
        {"INSERT INTO t (a) VALUES (b LIKE 'x')",
         "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in values"},
        {"INSERT INTO t (*) VALUES (1)", "* (all columns) symbol is not allowed in table columns"},
        {"SELECT 'a FROM t", "Missing single quote after 'a FROM t' in SQL statement"},
    };
    // Each case uses a new query object. ExpectSqlError takes the parse as a callable and checks
    // the message it fails with.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ExpectSqlError([&] { Parse(c.sql); }, c.message);
    }
}

// Same settings swap as the number test, but on the path where the parse throws.
TEST_F(SqlStatementParserTest, FailedParseRestoresTheUserSettings) {
    auto user = BuildFormatSettings(true, 0, 0);
    user.DecimalSeparator = ',';
    TFormatSettingsScope scope(user);
    EXPECT_THROW(Parse("SELECT a FROM"), EDbEngineError);
    // The comma separator must be back in force even though the parse left by an exception.
    EXPECT_EQ(os::FormatSettings().DecimalSeparator, ',');
}

TEST_F(SqlStatementParserTest, HostileNestingAndLongJoinChainsAreRefusedCleanly) {
    // 100000 open parentheses must end in the engine's error type, not exhaust the stack; the
    // message is not checked.
    std::string deep = "SELECT * FROM t WHERE " + std::string(100000, '(') + "a = 1";
    EXPECT_THROW(Parse(deep), EDbEngineError);
    // Each ON adds a level to the statement's one condition.
    std::string joins = "SELECT * FROM t0";
    // 399 joins each add an ON comparison to the one condition, so its depth grows with the chain
    // until it passes the 256-level limit named in the message.
    for (int i = 1; i < 400; ++i) joins += " JOIN t" + std::to_string(i) + " ON a = 1";
    ExpectSqlError([&] { Parse(joins); }, "Expression is nested deeper than 256 levels");
    std::string wide = "SELECT * FROM t0";
    // Comma-separated sources add no condition, so 20000 tables parse with every source kept.
    for (int i = 1; i < 20000; ++i) wide += ", t" + std::to_string(i);
    EXPECT_EQ(Parse(wide).sources.size(), 20000u);
}

// A list wider than a result table can hold is refused as it is read.
TEST_F(SqlStatementParserTest, SelectListPastTheFieldLimitIsRefused) {
    auto listOf = [](int items) {
        std::string text = "SELECT a";
        for (int i = 1; i < items; ++i) text += ", a";
        return text + " FROM t";
    };
    // 1024 items is the widest list accepted here.
    EXPECT_EQ(Parse(listOf(1024)).resultFields.size(), 1024u);
    // In a child with a generous bound: a list read to its end first took
    // tens of seconds.
    const int items[] = {1025, 60000};
    // Each child returns "parsed" if the text was accepted, an empty string for a FieldLimits
    // error, or the text of any other engine error. The helper's result must equal "", so any
    // other outcome fails the test.
    EXPECT_EQ(orrisel::testing::RunCasesInChildren(2, 10, [&](int i) {
                  try {
                      Parse(listOf(items[i]));
                      return std::string("parsed");
                  } catch (const EDbEngineError& e) {
                      return e.ErrorCode() == status::FieldLimits ? std::string() : std::string(e.what());
                  }
              }),
              "");
}

}  // namespace
}  // namespace orrisel::engine
