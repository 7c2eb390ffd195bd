/*
 * Checks the expression type checker. Each case parses SQL text, binds its column names against
 * one fixed field list and runs CheckExpressionTypes, which sets dataType, subType, size and
 * decimals on every node and may rewrite nodes in place. The tests then read those fields from the
 * root, render the rewritten tree in prefix form, or expect the exact refusal text. Refusals carry
 * a message ending in the context string passed in, and the caller's error code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprRecord.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

class ExprTypeCheckTest : public testing::ExprTest {};

using testing::ParseText;
using testing::ExpectSqlError;
using testing::DayOf;
using testing::Render;
using namespace ExprType;

// Each entry gives name, field number, type, subType, size and decimals, in the order the TypeCase
// rows repeat them: a bare "Name" comes back as String, 0, 31, 0. Field numbers run from 1 to 13,
// so a bound column's fieldNumber shows which entry it matched.
std::vector<ExprFieldInfo> Fields() {
    return {{"Name", 1, String, 0, 31, 0},  {"Date", 2, Date, 0, 4, 0},
            {"Amount", 3, Float, 21, 8, 0}, {"Small", 4, Int16, 0, 2, 0},
            {"Num", 5, Int32, 0, 4, 0},     {"U", 6, UInt16, 0, 2, 0},
            {"Price", 7, Bcd, 0, 8, 2},     {"Flag", 8, Boolean, 0, 2, 0},
            {"T", 9, Time, 0, 4, 0},        {"TS", 10, Timestamp, 0, 8, 0},
            {"Memo", 11, Blob, 22, 8, 0},   {"Kind", 12, String, 0, 5, 0},
            {"Day", 13, Date, 0, 4, 0}};
}

// A fresh binder per call keeps the cases independent. The status kSqlErrorCode and the context
// "ctx" passed here are why every expected message ends in "in ctx". The tree is returned after
// checking, with its results and any rewrites.
ExprNodePtr Checked(const std::string& text) {
    auto tree = ParseText(text);
    ExprFieldListBinder binder(Fields());
    CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
    return tree;
}

struct TypeCase {
    const char* text;
    std::uint8_t type, subType, size, decimals;
};

// Sizes follow from the field sizes: Name || Kind gives 35 = 31 + 5 − 1, SUBSTRING(Name FROM 3 FOR
// 4) gives 5 = 4 + 1, and FROM 3 alone gives 29 = 31 − 3 + 1. The subType 21 comes from the left
// operand, and from either side of *. So Amount - 2 keeps it, and 2 - Amount and 2 / Amount drop
// it.
TEST_F(ExprTypeCheckTest, NodesGetResultTypes) {
    const std::vector<TypeCase> cases = {
        {"Name", String, 0, 31, 0},
        {"Name || Kind", String, 0, 35, 0},
        {"Name = 'x'", Boolean, 0, 2, 0},
        {"Small + Small", Int32, 0, 4, 0},
        {"Num / Num", Float, 0, 8, 0},
        {"Num * 1.5", Float, 0, 8, 0},
        {"Price + 1", Bcd, 0, 8, 2},
        {"Price * 1.5", Float, 0, 8, 2},
        {"U - 1", UInt16, 0, 4, 0},
        {"Day + 7", Date, 0, 4, 0},
        {"7 + Day", Date, 0, 4, 0},
        {"Day - Day", Int32, 0, 4, 0},
        {"Day - 1", Date, 0, 4, 0},
        {"T + 1000", Time, 0, 4, 0},
        {"T - T", Int32, 0, 4, 0},
        {"TS + 1", Timestamp, 0, 8, 0},
        {"TS - Day", Int32, 0, 8, 0},
        {"TS - T", Int32, 0, 8, 0},
        {"TS - TS", Float, 0, 8, 0},
        {"Amount * 2", Float, 21, 8, 0},
        {"2 * Amount", Float, 21, 8, 0},
        {"Amount - 2", Float, 21, 8, 0},
        {"2 - Amount", Float, 0, 8, 0},
        {"Amount / 2", Float, 21, 8, 0},
        {"2 / Amount", Float, 0, 8, 0},
        {"-Amount", Float, 21, 8, 0},
        {"+U", UInt16, 0, 2, 0},
        {"NOT Flag", Boolean, 0, 2, 0},
        {"SUM(Amount)", Float, 21, 8, 0},
        {"MAX(Day)", Date, 0, 4, 0},
        {"COUNT(*)", Int32, 0, 4, 0},
        {"UPPER(Name)", String, 0, 31, 0},
        {"TRIM(BOTH ' ' FROM Name)", String, 0, 31, 0},
        {"SUBSTRING(Name FROM 3 FOR 4)", String, 0, 5, 0},
        {"SUBSTRING(Name FROM 3)", String, 0, 29, 0},
        {"EXTRACT(YEAR FROM TS)", Int32, 0, 4, 0},
        {"Name LIKE 'K%'", Boolean, 0, 2, 0},
        {"Num IN (1, -2)", Boolean, 0, 2, 0},
        {"Day BETWEEN '1/1/2024' AND '12/31/2024'", Boolean, 0, 2, 0},
    };
    for (const auto& c : cases) {
        // Tags each failing expectation with its expression, since all cases run in one test.
        SCOPED_TRACE(c.text);
        auto tree = Checked(c.text);
        EXPECT_EQ(tree->dataType, c.type);
        EXPECT_EQ(tree->subType, c.subType);
        EXPECT_EQ(tree->size, c.size);
        EXPECT_EQ(tree->decimals, c.decimals);
    }
}

// Binding ignores case, so "name" matches field 1. It also drops the correlation prefix: "T.Num"
// binds field 5, not the field named T. The root is the AND, so left->left and right->left are the
// two columns.
TEST_F(ExprTypeCheckTest, ColumnsBindToFields) {
    auto tree = Checked("name = 'x' AND T.Num > 1");
    EXPECT_EQ(tree->left->left->fieldNumber, 1);
    EXPECT_EQ(tree->left->left->dataType, String);
    EXPECT_EQ(tree->right->left->fieldNumber, 5);
}

struct RewriteCase {
    std::string text;
    std::string shape;
};

// A quoted field name on the left of a comparison becomes that column, as 'Date' and 'Name' do; on
// the right it stays text, as 'Date' and 'Kind' do. Strings compared with date, time or timestamp
// columns become typed constants, and an empty one becomes NULL. A bare Boolean column becomes "=
// TRUE" under AND, OR and NOT.
TEST_F(ExprTypeCheckTest, QuotedNamesDatesAndBooleansAreRewritten) {
    // Timestamps count milliseconds. 13:30 adds 13.5 × 3,600,000 = 48,600,000 to christmas ×
    // 86,400,000, and "1:30 PM" gives the same 48,600,000 as a time constant.
    const std::int32_t christmas = DayOf(1999, 12, 25);
    const std::vector<RewriteCase> cases = {
        {"'Date' = ?", "(= Date ?)"},
        {"'Kim' = Name", "(= 'Kim' Name)"},
        {"Name = 'Date'", "(= Name 'Date')"},
        {"'Name' = 'Kind'", "(= Name 'Kind')"},
        {"Day = '12/25/1999'", "(= Day date:" + std::to_string(christmas) + ")"},
        {"'12/25/1999' < Day", "(< date:" + std::to_string(christmas) + " Day)"},
        {"T = '1:30 PM'", "(= T time:48600000)"},
        {"TS > '12/25/1999 13:30'",
         "(> TS ts:" + std::to_string(christmas * 86400000LL + 48600000LL) + ")"},
        {"Day IN ('12/25/1999')", "(IN Day date:" + std::to_string(christmas) + ")"},
        {"Day = ''", "(= Day NULL)"},
        {"Date = Day", "(= date:738892 Day)"},
        {"Flag AND Num > 1", "(AND (= Flag TRUE) (> Num 1))"},
        {"Num > 1 OR Flag", "(OR (> Num 1) (= Flag TRUE))"},
        {"NOT Flag", "(NOT (= Flag TRUE))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Render(Checked(c.text).get()), c.shape);
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
};

// Messages name each operand by kind (column, constant, expression, function) and by its text.
// Date strings in a refused form, such as '25.12.1999' or month 13, fail as date errors rather
// than as type mismatches. SUBSTRING's FROM and FOR must lie in 1..250.
TEST_F(ExprTypeCheckTest, RefusalsRaiseExactMessages) {
    const std::vector<ErrorCase> cases = {
        {"Nobody = 1", "Invalid column name 'Nobody' or table correlation name '' specified in ctx"},
        {"X.Nobody = 1", "Invalid column name 'Nobody' or table correlation name 'X' specified in ctx"},
        {"Day = '25.12.1999'", "Date, time, or timestamp expression expected, instead found '25.12.1999' in ctx"},
        {"Day = '13/1/1999'", "Date, time, or timestamp expression expected, instead found '13/1/1999' in ctx"},
        {"Name = 1", "Type mismatch between column 'Name' and constant '1' in ctx"},
        {"NULL = Num", "Type mismatch between constant 'NULL' and column 'Num' in ctx"},
        {"Flag < TRUE", "Type mismatch between column 'Flag' and constant 'TRUE' in ctx"},
        {"Name < NULL", "Type mismatch between column 'Name' and constant 'NULL' in ctx"},
        {"T = Day", "Type mismatch between column 'T' and column 'Day' in ctx"},
        {"Num AND Flag", "Type mismatch between column 'Num' and expression '=' in ctx"},
        {"Name - Name", "Type mismatch between column 'Name' and column 'Name' in ctx"},
        {"(Num + 1) * Name", "Type mismatch between expression '+' and column 'Name' in ctx"},
        {"UPPER(Name) + 1", "Type mismatch between function 'UPPER' and constant '1' in ctx"},
        {"Day * 2", "Type mismatch between column 'Day' and constant '2' in ctx"},
        {"NOT Num = 1", "Type mismatch between expression 'NOT' and column 'Num' in ctx"},
        {"-Name", "Type mismatch between expression '-' and column 'Name' in ctx"},
        {"-U", "Type mismatch between expression '-' and column 'U' in ctx"},
        {"SUM(Name)", "SUM aggregate function must contain a numeric, date, time, or timestamp expression in ctx"},
        {"AVG(Flag)", "AVG aggregate function must contain a numeric, date, time, or timestamp expression in ctx"},
        {"UPPER(Num)", "Type mismatch between UPPER function and function argument in ctx"},
        {"LOWER(Day)", "Type mismatch between LOWER function and function argument in ctx"},
        {"SUBSTRING(Num FROM 1)", "Expression argument of SUBSTRING function must be a string in ctx"},
        {"SUBSTRING(Name FROM Num)", "FROM argument of SUBSTRING function must be an integer constant in ctx"},
        {"SUBSTRING(Name FROM 0)", "FROM argument of SUBSTRING function must be an integer constant between 1 and 250 in ctx"},
        {"SUBSTRING(Name FROM 251)", "FROM argument of SUBSTRING function must be an integer constant between 1 and 250 in ctx"},
        {"SUBSTRING(Name FROM 1 FOR 'a')", "FOR argument of SUBSTRING function must be an integer constant in ctx"},
        {"SUBSTRING(Name FROM 1 FOR 300)", "FOR argument of SUBSTRING function must be an integer constant between 1 and 250 in ctx"},
        {"TRIM(BOTH ' ' FROM Num)", "FROM argument of TRIM function must be a string in ctx"},
        {"TRIM(BOTH 'ab' FROM Name)", "Trim character argument of TRIM function must be a single character constant in ctx"},
        {"EXTRACT(YEAR FROM Name)", "FROM argument of EXTRACT function must be a date or date and time in ctx"},
        {"Num LIKE '1%'", "Type mismatch between LIKE operator and expression 'Num' in ctx"},
        {"Name NOT LIKE Kind", "Constant expression expected after NOT LIKE operator, instead found 'Kind' in ctx"},
        {"Name LIKE 5", "Type mismatch between LIKE operator and expression '5' in ctx"},
        {"Num IN (1, Num)", "Constant expression expected after IN operator, instead found 'Num' in ctx"},
        {"Num NOT IN ('a')", "Type mismatch between NOT IN operator and expression 'a' in ctx"},
        {"Num BETWEEN 1 AND 'z'", "Type mismatch between BETWEEN operator and expression 'z' in ctx"},
        {"Day NOT BETWEEN '1/1/2024' AND 'soon'", "Date, time, or timestamp expression expected, instead found 'soon' in ctx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectSqlError([&] { Checked(c.text); }, c.message);
    }
}

// 250 is the inclusive upper end of the FROM range whose 251 is refused above.
TEST_F(ExprTypeCheckTest, SubstringFromTwoHundredFiftyIsAccepted) {
    EXPECT_EQ(Checked("SUBSTRING(Name FROM 250)")->dataType, String);
}

// The error code comes from the first argument, not from kSqlErrorCode: passing 10051 must yield
// 10051.
TEST_F(ExprTypeCheckTest, RefusalUsesTheCallersStatus) {
    auto tree = ParseText("Name = 1");
    ExprFieldListBinder binder(Fields());
    try {
        CheckExpressionTypes(10051, "filter", *tree, binder);
        ADD_FAILURE() << "no error";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 10051);
    }
}

}  // namespace
}  // namespace orrisel::engine
