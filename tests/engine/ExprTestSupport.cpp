/*
 * Holds helpers for the expression tests. Render turns a parsed tree into parenthesized prefix
 * text, so tests can compare tree shapes as strings. ParseText drives the parser and reports any
 * unconsumed tokens. ExpectSqlError checks the error code and the "SQL - " message. MutateText
 * makes random edits for parser fuzzing. MemRecord is an in-memory record that binds field names
 * and supplies column values, so EvaluateText can parse, type-check and evaluate a condition
 * against it and print the result with ValueText.
 */
#include "ExprTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/base/ValueConvert.h"
#include "platform/os/Calendar.h"

namespace orrisel::engine::testing {

namespace {
// The map is built once on first use; Render prints any code missing from it as "?" followed by
// the number.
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

// Parameters print as "?". A null string prints as '' and any other null as NULL. Timestamps are
// cut to whole numbers.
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
    // LIKE and NOT LIKE are excluded, so their pattern renders as one operand; for a chained IN
    // with left Amount and items 0 and 7 the result is "(IN Amount 0 7)".
    const bool chained = n->kind == NodeKind::ExtendedPredicate && n->code != ExprCode::Like &&
                         n->code != ExprCode::NotLike;
    if (n->left) out += " " + Render(n->left.get());
    if (chained || n->code == ExprCode::Substring) out += Chain(n->right.get());
    else if (n->right) out += " " + Render(n->right.get());
    return out + ")";
}

ExprNodePtr ParseText(const std::string& text, int flags, const std::string& context) {
    TExpressionParser parser;
    parser.SetText(text);
    // The first token must be loaded before ParseCondition starts; after parsing, the token must
    // be End, otherwise a non-fatal failure is recorded but the tree is still returned.
    parser.NextToken();
    auto node = parser.ParseCondition(flags, context);
    EXPECT_EQ(parser.TokenType(), ExprToken::End) << "text left over in " << text;
    return node;
}

std::string SqlMessage(const std::string& text) {
    std::string message = "SQL - " + text;
    // The message is capped at 127 characters, so a 200-character text keeps "SQL - " and its
    // first 121 characters.
    if (message.size() > 127) message.resize(127);
    return message;
}

// Reads the first error entry; at() throws if the error has no entries.
std::string EntryMessage(const EDbEngineError& e) { return e.Errors().at(0).message; }

// Fails when the work raises nothing; exceptions other than EDbEngineError propagate.
void ExpectSqlError(const std::function<void()>& work, const std::string& text) {
    try {
        work();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 11949);
        EXPECT_EQ(EntryMessage(e), SqlMessage(text));
    }
}

std::string MutateText(std::string text, const std::vector<std::string>& vocabulary, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Makes 1 to 4 edits. Each edit replaces one byte with a random value, inserts a vocabulary
    // word, erases 1-8 characters, duplicates up to 40 characters in place, or wraps the text in
    // parentheses. The vocabulary must not be empty.
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        // The position can equal the text length, meaning the end, so erasing and duplicating do
        // nothing there.
        const std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
        switch (pick(5)) {
            case 0:
                if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
                break;
            case 1: text.insert(at, vocabulary[pick(vocabulary.size())]); break;
            case 2:
                if (at < text.size()) text.erase(at, 1 + pick(8));
                break;
            case 3:
                if (at < text.size()) text.insert(at, text.substr(at, 1 + pick(40)));
                break;
            default: text = "(" + text + ")"; break;
        }
    }
    return text;
}

// Adding 13.5/24 of a day places the time at 13:30 on the fixed day, so "now" is the same on every
// run.
TDateTime FixedNow() { return os::EncodeDate(2024, 1, 7) + 13.5 / 24.0; }

std::int32_t DayOf(int year, int month, int day) {
    return DateTimeToDateValue(os::EncodeDate(year, month, day));
}

}  // namespace orrisel::engine::testing

#include <cmath>
#include <cstdio>

#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprTypeCheck.h"

namespace orrisel::engine::testing {

// The setter fills a scratch node and only its value is kept. The field number is the slot's
// position plus one, which is the index ReadColumn uses to find it.
MemRecord& MemRecord::Add(const std::string& name, std::uint8_t type, std::uint8_t size,
                          void (*set)(ExpressionNode&, double), double v, std::uint8_t subType,
                          std::uint8_t decimals) {
    ExpressionNode holder;
    set(holder, v);
    Slot slot{{name, static_cast<std::uint16_t>(slots_.size() + 1), type, subType, size, decimals}};
    slot.value = holder.value;
    slots_.push_back(slot);
    return *this;
}

MemRecord& MemRecord::AddString(const std::string& name, const std::string& text, std::uint8_t size) {
    ExpressionNode holder;
    holder.SetString(text);
    Slot slot{{name, static_cast<std::uint16_t>(slots_.size() + 1), ExprType::String, 0, size, 0}};
    slot.value = holder.value;
    slots_.push_back(slot);
    return *this;
}

// The value is left default; only isNull marks the slot.
MemRecord& MemRecord::AddNull(const std::string& name, std::uint8_t type, std::uint8_t size) {
    Slot slot{{name, static_cast<std::uint16_t>(slots_.size() + 1), type, 0, size, 0}};
    slot.isNull = true;
    slots_.push_back(slot);
    return *this;
}

ExprFieldListBinder MemRecord::Binder() const {
    std::vector<ExprFieldInfo> infos;
    for (const auto& s : slots_) infos.push_back(s.info);
    return ExprFieldListBinder(infos);
}

// Counts every column read, so tests can see how many reads an evaluation made; an unknown field
// number throws out_of_range.
void MemRecord::ReadColumn(const ExpressionNode& column, ExpressionNode& result) {
    ++reads;
    const Slot& slot = slots_.at(column.fieldNumber - 1);
    result.value = slot.value;
    result.isNull = slot.isNull;
}

void SetI16(ExpressionNode& n, double v) { n.SetInt16(static_cast<std::int16_t>(v)); }
void SetU16(ExpressionNode& n, double v) { n.SetUInt16(static_cast<std::uint16_t>(v)); }
void SetI32(ExpressionNode& n, double v) { n.SetInt32(static_cast<std::int32_t>(v)); }
void SetF64(ExpressionNode& n, double v) { n.SetDouble(v); }
void SetBool(ExpressionNode& n, double v) { n.SetBool(v != 0); }
void SetBcd2(ExpressionNode& n, double v) { n.SetInt64(std::llround(v * 100) * 10 + 2); }

namespace {
// Prints the engine day number as a zero-padded year-month-day text.
std::string DateText(std::int32_t day) {
    const os::DateParts p = os::DecodeDate(DateValueToDateTime(day));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}
}  // namespace

std::string ValueText(const ExpressionNode& v) {
    if (v.isNull) return "null";
    std::ostringstream out;
    switch (v.dataType) {
        case ExprType::String: return "'" + v.AsString() + "'";
        case ExprType::Boolean: return v.AsBool() ? "TRUE" : "FALSE";
        case ExprType::Int16: return std::to_string(v.AsInt16());
        case ExprType::UInt16: return std::to_string(v.AsUInt16());
        case ExprType::Int32: return std::to_string(v.AsInt32());
        case ExprType::Date: return DateText(v.AsInt32());
        case ExprType::Time: return "time:" + std::to_string(v.AsInt32());
        // The value is in milliseconds. The day is found by flooring, and the remainder is split
        // into hours, minutes, seconds and milliseconds: a remainder of 45296789 prints
        // 12:34:56.789.
        case ExprType::Timestamp: {
            const double ms = v.AsDouble();
            const auto day = static_cast<std::int32_t>(std::floor(ms / MillisecondsPerDay));
            const auto rest = static_cast<long long>(ms - day * MillisecondsPerDay);
            char buf[32];
            std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld.%03lld", rest / 3600000,
                          rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
            return DateText(day) + buf;
        }
        // The last digit gives the number of decimals. Leading zeros keep one digit before the
        // point: 52 has d = 2 and digits "5", which pads to "005" and prints "0.05".
        case ExprType::Bcd: {
            const std::int64_t bcd = v.AsInt64();
            const int d = static_cast<int>(std::llabs(bcd % 10));
            std::string digits = std::to_string(std::llabs(bcd / 10));
            while (static_cast<int>(digits.size()) <= d) digits.insert(0, "0");
            if (d > 0) digits.insert(digits.size() - d, ".");
            return (bcd < 0 ? "-" : "") + digits;
        }
        default: out << v.AsDouble(); return out.str();
    }
}

// The type check runs before evaluation, and the evaluator reads columns through the record's
// ReadColumn.
std::string EvaluateText(const std::string& text, MemRecord& record) {
    auto tree = ParseText(text);
    auto binder = record.Binder();
    CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
    ExpressionNode result;
    EvaluateExpression(*tree, &record, result, 0, 0);
    return ValueText(result);
}

}  // namespace orrisel::engine::testing
