#include "ExprTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/ExprValueForms.h"

namespace orrisel::engine::testing {

namespace {
const std::map<std::int32_t, std::string>& CodeNames() {
    static const std::map<std::int32_t, std::string> names = {
        {ExprCode::IsBlank, "ISNULL"}, {ExprCode::NotBlank, "NOTNULL"}, {ExprCode::Equal, "="},
        {ExprCode::NotEqual, "<>"}, {ExprCode::Greater, ">"}, {ExprCode::Less, "<"},
        {ExprCode::GreaterEqual, ">="}, {ExprCode::LessEqual, "<="}, {ExprCode::Not, "NOT"},
        {ExprCode::And, "AND"}, {ExprCode::Or, "OR"}, {ExprCode::Negate, "NEG"},
        {ExprCode::Plus, "POS"}, {ExprCode::Add, "+"}, {ExprCode::Subtract, "-"},
        {ExprCode::Multiply, "*"}, {ExprCode::Divide, "/"}, {ExprCode::Sum, "SUM"},
        {ExprCode::Count, "COUNT"}, {ExprCode::Min, "MIN"}, {ExprCode::Max, "MAX"},
        {ExprCode::Avg, "AVG"}, {ExprCode::Like, "LIKE"}, {ExprCode::NotLike, "NOTLIKE"},
        {ExprCode::In, "IN"}, {ExprCode::NotIn, "NOTIN"}, {ExprCode::Upper, "UPPER"},
        {ExprCode::Lower, "LOWER"}, {ExprCode::Between, "BETWEEN"},
        {ExprCode::NotBetween, "NOTBETWEEN"}, {ExprCode::Substring, "SUBSTRING"},
        {ExprCode::TrimLeading, "LTRIM"}, {ExprCode::TrimTrailing, "RTRIM"},
        {ExprCode::TrimBoth, "TRIM"}, {ExprCode::ExtractYear, "YEAR"},
        {ExprCode::ExtractMonth, "MONTH"}, {ExprCode::ExtractDay, "DAY"}};
    return names;
}

std::string Constant(const ExpressionNode& n) {
    if (n.isParameter) return "?";
    if (n.isNull) return n.dataType == ExprType::String ? "''" : "NULL";
    std::ostringstream out;
    switch (n.dataType) {
        case ExprType::String: return "'" + n.AsString() + "'";
        case ExprType::Boolean: return n.AsBool() ? "TRUE" : "FALSE";
        case ExprType::Int32: return std::to_string(n.AsInt32());
        case ExprType::Date: return "date:" + std::to_string(n.AsInt32());
        case ExprType::Time: return "time:" + std::to_string(n.AsInt32());
        case ExprType::Timestamp: out << "ts:" << static_cast<long long>(n.AsDouble()); return out.str();
        default: out << n.AsDouble(); return out.str();
    }
}

// The chain of IN items or BETWEEN bounds starting at the node.
std::string Chain(const ExpressionNode* item) {
    std::string out;
    for (; item; item = item->right.get()) {
        auto copy = CopyExpressionTree(item);
        copy->right.reset();
        out += " " + Render(copy.get());
    }
    return out;
}
}  // namespace

std::string Render(const ExpressionNode* n) {
    if (!n) return "<none>";
    if (n->kind == NodeKind::Column) return n->text;
    if (n->kind == NodeKind::Constant) return Constant(*n);
    const auto name = CodeNames().count(n->code) ? CodeNames().at(n->code) : "?" + std::to_string(n->code);
    std::string out = "(" + name;
    const bool chained = n->kind == NodeKind::ExtendedPredicate && n->code != ExprCode::Like &&
                         n->code != ExprCode::NotLike;
    if (n->left) out += " " + Render(n->left.get());
    if (chained || n->code == ExprCode::Substring) out += Chain(n->right.get());
    else if (n->right) out += " " + Render(n->right.get());
    return out + ")";
}

ExprNodePtr ParseText(const std::string& text, int flags, const std::string& context) {
    TExpressionParser parser(FixedNow);
    parser.SetText(text);
    parser.NextToken();
    auto node = parser.ParseCondition(flags, context);
    EXPECT_EQ(parser.TokenType(), ExprToken::End) << "text left over in " << text;
    return node;
}

std::string SqlMessage(const std::string& text) {
    std::string message = "SQL - " + text;
    if (message.size() > 127) message.resize(127);
    return "Database Engine Error # 11949 " + message;
}

TDateTime FixedNow() {
    return (DayNumberFromCivil(2024, 1, 7) - kDayNumberOffset) + 13.5 / 24.0;
}

}  // namespace orrisel::engine::testing
