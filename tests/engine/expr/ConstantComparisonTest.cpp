/*
 * Checks that TConstantComparison, which compiles a condition on one column against constants into
 * a test run directly on a record's bytes, gives the same answer as EvaluateExpression for every
 * record. SetUp creates one field per entry of kFields and writes one record per row, cycling each
 * field's values, then adds two hand-altered copies of record 1. Condition builds a tree in the
 * shape the parser produces. ExpectAgreement compiles that tree for locales 0 and 1042 and
 * compares Holds with Evaluated, record by record. The last test lists trees and fields for which
 * Compile must return no value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/base/ValueConvert.h"
#include "engine/expr/ConstantComparison.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprRecord.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/table/FieldValue.h"

namespace orrisel::engine {
namespace {

using namespace ExprCode;

// A value of a field or a constant: null, a text or a number.
struct TValue {
    // When isNull is set, SetValue returns before reading text or number, so both are ignored.
    bool isNull = false;
    std::string text;
    // Used by every non-text type; SetValue casts it to the node's width, so -32768 arrives in an
    // Int16 exactly and 1.5e11 survives only through the Float and Timestamp branch.
    double number = 0;
};

TValue Null() { return {true, {}, 0}; }
TValue Text(std::string text) { return {false, std::move(text), 0}; }
TValue Number(double number) { return {false, {}, number}; }

// NaN compares unequal to everything, itself included, and -0.0 equals 0.0 though its bytes
// differ, so Stamp and Real test equality and order apart from bit patterns.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// CP949: three Korean names sharing their first characters.
const std::string kKimCheolsu = "\xB1\xE8\xC3\xB6\xBC\xF6", kKimCheol = "\xB1\xE8\xC3\xB6";
const std::string kLeeYounghee = "\xC0\xCC\xBF\xB5\xC8\xF1";

// Texts of every length up to past a 22-byte field's 21 (those compared
// a few bytes at a time and those compared by longer runs), each beside
// texts of its length that differ only in the first or only in the last byte.
std::vector<TValue> WideTexts() {
    // Holds 23 letters, one more than the longest length taken, so substr(0, length) always yields
    // length bytes.
    const std::string letters = "abcdefghijklmnopqrstuvw";
    // Null comes first, so row 0 of Wide is null, as row 0 is for every field except Id.
    std::vector<TValue> texts = {Null()};
    // Each length adds three texts. For length 3 these are "abc", "Bbc" and "abZ", so the list
    // holds 1 + 22 * 3 = 67 values.
    for (std::size_t length = 1; length <= 22; ++length) {
        const std::string text = letters.substr(0, length);
        texts.push_back(Text(text));
        // At length 1, "B" + "" gives "B" and "" + "Z" gives "Z", each differing from "a" in its
        // only byte.
        texts.push_back(Text("B" + text.substr(1)));
        texts.push_back(Text(text.substr(0, length - 1) + "Z"));
    }
    return texts;
}

// size is given only for the String fields, 12 or 22; every other entry leaves it 0.
struct TFieldCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t subType;
    std::uint8_t size;
    std::vector<TValue> values;  // the records' values, in turn; also the constants compared with
};

// Blank texts and trailing blanks are stored as the table stores them
// (trimmed; an empty text is null) but compared as constants unchanged.
// Texts filling the field's 11 bytes, and longer ones the field cuts,
// meet constants of every length.
const std::vector<TFieldCase> kFields = {
    {"Name", fieldtype::String, 0, 12,
     {Null(), Text("Kim"), Text("kim"), Text("KIM"), Text("Kim  "), Text("Kimberly"), Text(""), Text("   "),
      Text("Lee"), Text("a_b%c"), Text("Kimberly-An"), Text("Kimberly-Ann"), Text("Kimberly-A")}},
    {"Korean", fieldtype::String, 0, 12,
     {Null(), Text(kKimCheolsu), Text(kKimCheol), Text(kLeeYounghee), Text("kim"),
      Text(kKimCheolsu + kLeeYounghee.substr(0, 4) + "x"), Text(kKimCheolsu + kLeeYounghee),
      Text(kKimCheol + "\xE8\xC3")}},
    {"Day", fieldtype::Date, 0, 0, {Null(), Number(738000), Number(738001), Number(-5), Number(0)}},
    {"Hour", fieldtype::Time, 0, 0, {Null(), Number(0), Number(36000000), Number(86399999)}},
    {"Stamp", fieldtype::Timestamp, 0, 0, {Null(), Number(0.0), Number(1.5e11), Number(-0.0), Number(kNaN)}},
    {"Small", fieldtype::Int16, 0, 0, {Null(), Number(-32768), Number(-1), Number(0), Number(32767)}},
    {"Word", fieldtype::UInt16, 0, 0, {Null(), Number(0), Number(1), Number(65535)}},
    {"Whole", fieldtype::Int32, 0, 0,
     {Null(), Number(-2147483648.0), Number(-1), Number(0), Number(7), Number(2147483647.0)}},
    {"Real", fieldtype::Float, 0, 0, {Null(), Number(-2.5), Number(0.0), Number(-0.0), Number(2.5), Number(kNaN), Number(1e300)}},
    {"Flag", fieldtype::Boolean, 0, 0, {Null(), Number(0), Number(1)}},
    {"Id", fieldtype::Int32, fieldsubtype::AutoIncrement, 0, {Number(1), Number(7), Number(0)}},
    {"Wide", fieldtype::String, 0, 22, WideTexts()},
};

// Writes a TValue into a node according to a type code, clearing the node first so a shorter value
// leaves nothing behind from the previous one. Any code not listed falls to the Int32 branch.
void SetValue(ExpressionNode& node, std::uint8_t type, const TValue& v) {
    node.ClearValue();
    // isNull is set before the early return, so a null value keeps the cleared buffer.
    node.isNull = v.isNull;
    if (v.isNull) return;
    switch (type) {
        case ExprType::String: node.SetString(v.text); break;
        case ExprType::Int16: node.SetInt16(static_cast<std::int16_t>(v.number)); break;
        case ExprType::UInt16: node.SetUInt16(static_cast<std::uint16_t>(v.number)); break;
        // Any nonzero number becomes true.
        case ExprType::Boolean: node.SetBool(v.number != 0); break;
        case ExprType::Float: case ExprType::Timestamp: node.SetDouble(v.number); break;
        default: node.SetInt32(static_cast<std::int32_t>(v.number)); break;
    }
}

// The fields laid out as a table lays them out, and records holding their values.
class ConstantComparisonTest : public testing::ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        std::uint16_t number = 0;
        for (const TFieldCase& f : kFields) {
            EngineFieldDescriptor d;
            // Field numbers start at 1, because the reader in Evaluated looks up
            // fields_[fieldNumber - 1].
            d.fieldNumber = ++number;
            d.name = f.name;
            d.fieldType = f.type;
            d.subType = f.subType;
            d.size = f.size;
            fields_.push_back(d);
        }
        // Only recordSize is taken from the layout's result.
        recordSize_ = LayoutFields(fields_, "T").recordSize;
        std::size_t rows = 0;
        // Makes one record per row of the longest list, Wide's 67 values. Shorter lists wrap with
        // row % size, so Flag's row 4 takes values[1] (4 % 3), the 0.
        for (const TFieldCase& f : kFields) rows = std::max(rows, f.values.size());
        for (std::size_t row = 0; row < rows; ++row) {
            std::vector<std::uint8_t> record(recordSize_, 0);
            InitRecordSlot(record.data(), static_cast<std::uint16_t>(recordSize_), static_cast<std::uint32_t>(row + 1), 0);
            for (std::size_t i = 0; i < kFields.size(); ++i) {
                ExpressionNode value;
                SetValue(value, kFields[i].type, kFields[i].values[row % kFields[i].values.size()]);
                // A null value is stored by passing no bytes.
                StoreSlotField(record.data(), fields_[i], value.isNull ? nullptr : value.value.data());
            }
            records_.push_back(std::move(record));
        }
        // A damaged slot: a text filling its field without a terminator.
        std::vector<std::uint8_t> damaged = records_[1];
        std::fill_n(damaged.begin() + fields_[0].offset + 1, fields_[0].physicalSize, 'K');
        records_.push_back(std::move(damaged));
        // Bytes a longer text left after the terminator, behind a lone lead byte.
        std::vector<std::uint8_t> stale = records_[1];
        const std::string left = kKimCheol + "\xC8" + std::string(1, '\0') + kLeeYounghee.substr(0, 4);
        std::copy(left.begin(), left.end(), stale.begin() + fields_[1].offset + 1);
        records_.push_back(std::move(stale));
    }

    // Gives the column node the laid-out descriptor's name, number, type, subtype, physical size
    // and decimals.
    ExprNodePtr Column(std::size_t field) const {
        const EngineFieldDescriptor& d = fields_[field];
        ExprNodePtr column = MakeNode(NodeKind::Column, 0, d.name);
        column->columnName = d.name;
        ApplyFieldInfo(*column, {d.name, d.fieldNumber, d.fieldType, d.subType, d.physicalSize, d.decimals});
        return column;
    }

    // The constant takes the field's type, so a Day constant compares with the Day column without
    // any conversion.
    static ExprNodePtr Constant(std::uint8_t type, const TValue& v) {
        ExprNodePtr constant = MakeNode(NodeKind::Constant, 0, "");
        constant->dataType = type;
        SetValue(*constant, type, v);
        return constant;
    }

    // The condition `kind code` on the field with the constants chained as the parser chains them.
    ExprNodePtr Condition(NodeKind kind, std::int32_t code, std::size_t field, const std::vector<TValue>& constants) const {
        ExprNodePtr node = MakeNode(kind, code, "");
        node->dataType = ExprType::Boolean;
        node->left = Column(field);
        // slot walks down the right links. The first constant goes in node->right and each later
        // one in the right of the one before, so {a, b} gives node->right = a and a->right = b.
        ExprNodePtr* slot = &node->right;
        for (const TValue& v : constants) {
            *slot = Constant(fields_[field].fieldType, v);
            slot = &(*slot)->right;
        }
        return node;
    }

    // The compiled test agrees with the evaluator on every record, in both collations.
    void ExpectAgreement(const ExpressionNode& condition, std::size_t field) {
        // Compile takes the locale, so the compiled test is built once for each of the two
        // collations.
        for (const std::uint16_t locale : {std::uint16_t{0}, std::uint16_t{1042}}) {
            const auto test = TConstantComparison::Compile(condition, fields_[field], 0, locale);
            // Every condition the agreement tests build must compile; refusals are checked only in
            // RefusesWhatItDoesNotCompile.
            ASSERT_TRUE(test.has_value());
            // Covers the 67 regular records and the damaged and stale copies appended last.
            for (std::size_t r = 0; r < records_.size(); ++r) {
                SCOPED_TRACE("record " + std::to_string(r) + ", locale " + std::to_string(locale));
                EXPECT_EQ(test->Holds(records_[r].data()), Evaluated(condition, records_[r], locale));
            }
        }
    }

    // What the evaluator answers, reading the column as a table's filter does.
    bool Evaluated(const ExpressionNode& condition, const std::vector<std::uint8_t>& record, std::uint16_t locale) {
        // Reads the column from the raw record bytes with GetFieldValue, whose return value
        // becomes the result's isNull.
        class Reader : public ExprRecordReader {
        public:
            Reader(const FieldDescriptorList& fields, const std::uint8_t* record) : fields_(fields), record_(record) {}
            void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override {
                result.ClearValue();
                result.isNull = GetFieldValue(fields_[column.fieldNumber - 1u], record_, result.value.data(), nullptr);
            }

        private:
            const FieldDescriptorList& fields_;
            const std::uint8_t* record_;
        } reader(fields_, record.data());
        ExpressionNode result;
        // Passes the record base 0 and the given locale, matching the arguments of Compile in
        // ExpectAgreement.
        EvaluateExpression(condition, &reader, result, 0, locale);
        return result.AsBool();
    }

    FieldDescriptorList fields_;
    std::uint32_t recordSize_ = 0;
    std::vector<std::vector<std::uint8_t>> records_;
};

TEST_F(ConstantComparisonTest, ComparisonsWithEveryValueAgreeWithTheEvaluator) {
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        // Walks the comparison codes as one contiguous range, from Equal up to LessEqual.
        for (std::int32_t code = Equal; code <= LessEqual; ++code) {
            // Each of the field's own values serves as the constant, null included, so every
            // stored value meets every other one.
            for (const TValue& constant : kFields[f].values) {
                SCOPED_TRACE(std::string(kFields[f].name) + " op " + std::to_string(code) + " '" + constant.text + "' " +
                             std::to_string(constant.number) + (constant.isNull ? " null" : ""));
                ExpectAgreement(*Condition(NodeKind::Binary, code, f, {constant}), f);
            }
        }
    }
}

TEST_F(ConstantComparisonTest, NullTestsListsAndRangesAgreeWithTheEvaluator) {
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        const std::vector<TValue>& v = kFields[f].values;
        // v[0] is null for every field but Id, so NotBetween {v[0], v[2]} has a null bound.
        // Between {v.back(), v[1]} has its bounds reversed, and the last case has only one bound.
        const struct {
            NodeKind kind;
            std::int32_t code;
            std::vector<TValue> constants;
        } cases[] = {
            {NodeKind::Unary, IsBlank, {}},
            {NodeKind::Unary, NotBlank, {}},
            {NodeKind::ExtendedPredicate, In, {v[1], v[2]}},
            {NodeKind::ExtendedPredicate, In, {Null(), v.back()}},
            {NodeKind::ExtendedPredicate, NotIn, {v[1], v[2]}},
            {NodeKind::ExtendedPredicate, Between, {v[1], v.back()}},
            {NodeKind::ExtendedPredicate, Between, {v.back(), v[1]}},
            {NodeKind::ExtendedPredicate, NotBetween, {v[0], v[2]}},
            {NodeKind::ExtendedPredicate, Between, {v[2]}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kFields[f].name) + " code " + std::to_string(c.code));
            ExpectAgreement(*Condition(c.kind, c.code, f, c.constants), f);
        }
    }
}

TEST_F(ConstantComparisonTest, LikeAndTextOptionsAgreeWithTheEvaluator) {
    // Some patterns are slices of the Korean names cut at odd offsets, such as substr(1, 2) and
    // substr(4), so they begin or end partway through a double-byte character.
    const std::vector<std::string> patterns = {"Kim", "Kim%", "%im%", "K_m", "%", "", "%i%e%", "a_b%c", "%" + kKimCheol + "%",
                                               kKimCheol + "%", "_" + kKimCheol.substr(2) + "%", "%\xC3",
                                               "%" + kKimCheolsu.substr(1, 2) + "%", "%" + kLeeYounghee.substr(4) + "%",
                                               "%" + kLeeYounghee.substr(0, 4) + "%", "%\xE8\xC3%"};
    // Fields 0 and 1 are Name and Korean.
    for (const std::size_t field : {std::size_t{0}, std::size_t{1}}) {
        for (const std::string& pattern : patterns) {
            SCOPED_TRACE(kFields[field].name + std::string(" LIKE ") + pattern);
            ExpectAgreement(*Condition(NodeKind::ExtendedPredicate, Like, field, {Text(pattern)}), field);
            ExpectAgreement(*Condition(NodeKind::ExtendedPredicate, NotLike, field, {Text(pattern)}), field);
        }
        // A LIKE whose pattern is null.
        ExpectAgreement(*Condition(NodeKind::ExtendedPredicate, Like, field, {Null()}), field);
        // Partial and case-insensitive comparisons, as "Kim*" and LIKE 'Kim%' become.
        const struct {
            std::int32_t code;
            std::uint8_t partialLength;
            bool caseInsensitive;
            std::string text;
        } options[] = {{Equal, 3, false, "Kim"}, {Equal, 0, true, "kim"},     {NotEqual, 2, true, "ki"},
                       {Equal, 4, false, kKimCheol}, {Equal, 2, true, "KIM"}, {Equal, 0, false, "Kim  "},
                       {Equal, 0, true, "Kim"},      {NotEqual, 0, true, kKimCheolsu}, {Equal, 6, true, kKimCheolsu}};
        for (const auto& o : options) {
            SCOPED_TRACE(kFields[field].name + std::string(" with options ") + o.text);
            ExprNodePtr condition = Condition(NodeKind::CompareWithOptions, o.code, field, {Text(o.text)});
            condition->partialLength = o.partialLength;
            condition->caseInsensitive = o.caseInsensitive;
            ExpectAgreement(*condition, field);
        }
    }
}

// What the test cannot answer as the evaluator does is left to it.
TEST_F(ConstantComparisonTest, RefusesWhatItDoesNotCompile) {
    // Index 7 is Whole; this copy of its descriptor is retyped as Bcd, and both sides of the tree
    // are retyped to match.
    EngineFieldDescriptor bcd = fields_[7];
    bcd.fieldType = fieldtype::Bcd;
    ExprNodePtr money = Condition(NodeKind::Binary, Equal, 7, {Number(3)});
    money->left->dataType = ExprType::Bcd;
    money->right->dataType = ExprType::Bcd;
    ExprNodePtr twoColumns = Condition(NodeKind::Binary, Equal, 7, {});
    // The right side is the Small column rather than a constant.
    twoColumns->right = Column(5);
    ExprNodePtr otherType = Condition(NodeKind::Binary, Less, 2, {Number(5)});
    // Day compared with a constant retyped to Int32, unlike the column.
    otherType->right->dataType = ExprType::Int32;
    ExprNodePtr upper = MakeNode(NodeKind::Binary, Equal, "");
    upper->left = MakeNode(NodeKind::Function, Upper, "UPPER");
    upper->left->left = Column(0);
    upper->right = Constant(ExprType::String, Text("KIM"));
    ExprNodePtr nullResult = Condition(NodeKind::Binary, Equal, 7, {Number(7)});
    // isNull is set on the condition node itself.
    nullResult->isNull = true;
    ExprNodePtr likeNumber = Condition(NodeKind::ExtendedPredicate, Like, 7, {Number(7)});
    // The descriptor copy is marked computed, while the tree reads the same Whole column.
    EngineFieldDescriptor computed = fields_[7];
    computed.computed = 1;
    ExprNodePtr onComputed = Condition(NodeKind::Binary, Equal, 7, {Number(7)});
    const struct {
        const char* what;
        const ExpressionNode* condition;
        const EngineFieldDescriptor* field;
    } cases[] = {
        {"BCD", money.get(), &bcd},
        {"two columns", twoColumns.get(), &fields_[7]},
        {"a constant of another type", otherType.get(), &fields_[2]},
        {"a function of the column", upper.get(), &fields_[0]},
        {"a null result", nullResult.get(), &fields_[7]},
        {"LIKE on a number", likeNumber.get(), &fields_[7]},
        {"a computed field", onComputed.get(), &computed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal is checked under locale 0 only.
        EXPECT_FALSE(TConstantComparison::Compile(*c.condition, *c.field, 0, 0).has_value());
    }
}

}  // namespace
}  // namespace orrisel::engine
