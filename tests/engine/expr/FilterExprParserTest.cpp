/*
 * Checks the filter compiler. Through TExprParser and a field list, it turns a filter text and
 * option flags into one flat byte buffer: a header, a node area, then a literal area holding field
 * names and constant values. Tests compare whole buffers as hex, decode the constant node of a
 * single comparison, and build nodes directly through TFilterExpr. Refused input must raise
 * EDatabaseError or os::EConvertError with exact messages. Multi-byte numbers in the buffer are
 * low byte first, as the data[i] | data[i + 1] << 8 reads show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "../FilterFieldsSupport.h"
#include "engine/expr/ExprNode.h"
#include "engine/expr/FilterExprParser.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/ConvertError.h"

namespace orrisel::engine {
namespace {

using namespace data;
using testing::DayOf;

// Entries are name, field number, field type and size. Field nodes store these numbers, so Name
// appears as 0200. The last name is made of non-ASCII bytes, so name lookup and name literals must
// work byte for byte.
class Fields : public testing::FilterFieldVector {
public:
    Fields()
        : FilterFieldVector({
              {"Name", 2, ftString, 20},   {"Amount", 3, ftInteger, 4}, {"Active", 4, ftBoolean, 2},
              {"Small", 5, ftSmallint, 2}, {"Word", 6, ftWord, 2},       {"Ratio", 7, ftFloat, 8},
              {"Money", 8, ftCurrency, 8}, {"Price", 9, ftBCD, 2},       {"Day", 10, ftDate, 4},
              {"When", 11, ftTime, 4},     {"Stamp", 12, ftDateTime, 8}, {"Memo", 13, ftMemo, 0},
              {"Id", 14, ftAutoInc, 4},    {"\xC0\xCC\xB8\xA7", 15, ftString, 10},
          }) {}
};

// Two lowercase hex digits per byte, high nibble first, with no separators: {0x3d, 0x00} becomes
// "3d00".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Hex digits with blanks for reading; the blanks are dropped.
std::string Packed(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Each call builds its own Fields and parser; options default to none, which most cases use.
std::string Compile(const std::string& text, std::uint8_t options = 0) {
    return Hex(TExprParser(Fields(), text, options).FilterData());
}

class FilterExprParserTest : public testing::ExprTest {};

struct BytesCase {
    const char* filter;
    std::uint8_t options;
    const char* bytes;
};

// By default 'Kim*' becomes a partial compare of length 3 with Kim stored without the star, which
// adds two words to the compare node. Under NoPartialCompare the star stays in the literal and the
// node is the plain form. CaseInsensitive stores the constant lowercased. A NULL comparison
// compiles to a node whose one operand is the field, with no constant. A bare Boolean field
// compiles like "= TRUE" but with constant bytes ffff.
TEST_F(FilterExprParserTest, FiltersCompileToExactBuffers) {
    const BytesCase cases[] = {
        // header: version, total size, node count, node offset, literal offset
        {"Name = 'Kim*'", 0,
         "0000 3d00 ffff 0a00 3400"
         " 03000000 03000000 0000 0300 1000 1c00"  // compare with options, partial 3
         " 04000000 0d000000 0200 0000"            // field 2, literal 0
         " 05000000 0e000000 0100 0400 0500"       // string, 4 bytes, literal 5
         " 4e616d6500 4b696d00"},
        {"Name = 'Kim*'", FilterOption::NoPartialCompare,
         "0000 3a00 ffff 0a00 3000"
         " 02000000 03000000 0c00 1800"
         " 04000000 0d000000 0200 0000"
         " 05000000 0e000000 0100 0500 0500"
         " 4e616d6500 4b696d2a00"},
        {"name <> 'kim'", FilterOption::CaseInsensitive,
         "0000 3d00 ffff 0a00 3400"
         " 03000000 04000000 0100 0000 1000 1c00"
         " 04000000 0d000000 0200 0000"
         " 05000000 0e000000 0100 0400 0500"
         " 4e616d6500 6b696d00"},
        {"Active", 0,
         "0000 3900 ffff 0a00 3000"
         " 02000000 03000000 0c00 1800"
         " 04000000 0d000000 0400 0000"
         " 05000000 0e000000 0400 0200 0700"
         " 41637469766500 ffff"},
        {"Active = TRUE", 0,
         "0000 3900 ffff 0a00 3000"
         " 02000000 03000000 0c00 1800"
         " 04000000 0d000000 0400 0000"
         " 05000000 0e000000 0400 0200 0700"
         " 41637469766500 0100"},
        {"5 < Amount", 0,
         "0000 3b00 ffff 0a00 3000"
         " 02000000 05000000 0c00 1800"
         " 04000000 0d000000 0300 0000"
         " 05000000 0e000000 0600 0400 0700"
         " 416d6f756e7400 05000000"},
        {"Name = NULL", 0,
         "0000 2500 ffff 0a00 2000"
         " 01000000 01000000 0a00"
         " 04000000 0d000000 0200 0000"
         " 4e616d6500"},
        {"NULL <> [Name]", 0,
         "0000 2500 ffff 0a00 2000"
         " 01000000 02000000 0a00"
         " 04000000 0d000000 0200 0000"
         " 4e616d6500"},
        {"not Active or Amount <> 1", 0,
         "0000 8000 ffff 0a00 6c00"
         " 02000000 0b000000 0c00 3c00"
         " 01000000 09000000 1600"
         " 02000000 03000000 2200 2e00"
         " 04000000 0d000000 0400 0000"
         " 05000000 0e000000 0400 0200 0700"
         " 02000000 04000000 4800 5400"
         " 04000000 0d000000 0300 0900"
         " 05000000 0e000000 0600 0400 1000"
         " 41637469766500 ffff 416d6f756e7400 01000000"},
        {"Amount >= Id", 0,
         "0000 3800 ffff 0a00 2e00"
         " 02000000 07000000 0c00 1800"
         " 04000000 0d000000 0300 0000"
         " 04000000 0d000000 0e00 0700"
         " 416d6f756e7400 496400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(Compile(c.filter, c.options), Packed(c.bytes));
    }
}

// Copies the value's bytes in memory order, the form expected for a constant of that type.
template <typename T>
std::string BytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return Hex(bytes);
}

struct ConstantCase {
    const char* filter;
    std::uint16_t dataType;
    std::string value;
};

// The constant of "field op constant": the third node, 24 bytes into the node area.
TEST_F(FilterExprParserTest, ConstantsTakeTheComparedFieldsForm) {
    // 10:00 is 10 × 3,600,000 = 36,000,000 milliseconds, added to the day number scaled by
    // milliseconds per day. Amount = 70000 likewise shows the low-byte-first order: 0x00011170
    // becomes 70110100.
    const double stamp = DayOf(2005, 1, 2) * 86400000.0 + 36000000;
    const ConstantCase cases[] = {
        {"Small = -2", 5, "feff"},
        {"Word = 65535", 12, "ffff"},
        {"Amount = 70000", 6, "70110100"},
        {"Id = '7'", 6, "07000000"},
        {"Active = 'false'", 4, "0000"},
        {"Active <> True", 4, "0100"},
        {"Ratio = 1.5", 7, BytesOf(1.5)},
        {"Money = 2.25", 7, BytesOf(2.25)},
        {"Price = 12.34", 8, BytesOf(std::int64_t{12342}) + std::string(20, '0')},
        {"Day = '1/2/2005'", 2, BytesOf(DayOf(2005, 1, 2))},
        {"When < '10:00'", 10, BytesOf(std::int32_t{36000000})},
        {"Stamp > '1/2/2005 10:00'", 11, BytesOf(stamp)},
        {"Name > 'Kim*'", 1, "4b696d2a00"},
        {"Name = ''", 1, "00"},
        {"\xC0\xCC\xB8\xA7 = '\xB1\xE8'", 1, "b1e800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto data = TExprParser(Fields(), c.filter, 0).FilterData();
        // The first 48 bytes hold the third node. The node area starts at byte 10, and the 12-byte
        // compare and 12-byte field nodes put the constant node at 34. Its class is at 34, type at
        // 42, size at 44 and literal offset at 46.
        ASSERT_GE(data.size(), 48u);
        EXPECT_EQ(data[34], 5);
        EXPECT_EQ(data[42] | data[43] << 8, c.dataType);
        const std::size_t size = data[44] | data[45] << 8;
        // The node's literal offset counts from the literal area, whose start is header bytes 8
        // and 9. The check below holds because the constant is the last literal, written after the
        // field name.
        const std::size_t at = (data[8] | data[9] << 8) + (data[46] | data[47] << 8);
        ASSERT_EQ(at + size, data.size());
        EXPECT_EQ(Hex(std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at), data.end())), c.value);
    }
}

// Builds the tree by hand instead of parsing. Setting partial on the last compare gives it the
// longer node with a partial length of 2, the length of "Ki". The first compare under the AND
// keeps the plain form.
TEST_F(FilterExprParserTest, LocateNodesJoinWithAndAndTheLastMayBePartial) {
    Fields fields;
    TFilterExpr expr(fields, 0);
    TFilterNode* first = expr.NewCompareNode("Amount", ExprCode::Equal, "1");
    TFilterNode* last = expr.NewCompareNode("Name", ExprCode::Equal, "Ki");
    last->partial = true;
    const auto data = expr.GetFilterData(*expr.NewOperatorNode(ExprCode::And, first, last));
    EXPECT_EQ(Hex(data), Packed("0000 7900 ffff 0a00 6600"
                                " 02000000 0a000000 0c00 3200"
                                " 02000000 03000000 1800 2400"
                                " 04000000 0d000000 0300 0000"
                                " 05000000 0e000000 0600 0400 0700"
                                " 03000000 03000000 0000 0200 4200 4e00"
                                " 04000000 0d000000 0200 0b00"
                                " 05000000 0e000000 0100 0300 1000"
                                " 416d6f756e7400 01000000 4e616d6500 4b6900"));
}

struct ErrorCase {
    std::string filter;
    const char* message;
};

// Each parser is built only for its exception, and messages are compared exactly. Three hundred
// opening parentheses are reported as too deep, not as unclosed.
TEST_F(FilterExprParserTest, BadFiltersRaiseTheDatabaseError) {
    const ErrorCase cases[] = {
        {"Name = 'abc", "Unterminated string constant"},
        {"[Name = 1", "Unterminated field name"},
        {"Name # 1", "Invalid filter expression character: '#'"},
        {"(Name = 'a'", "')' expected but nothing found"},
        {"(Name = 'a' Amount", "')' expected but 'Amount' found"},
        {"Name = ", "Expression expected but nothing found"},
        {"= 1", "Expression expected but '=' found"},
        {"Name = 'a' Amount", "Filter expression incorrectly terminated"},
        {"Amount = 1 = 2", "Filter expression incorrectly terminated"},
        {"'a'", "Incorrectly formed filter expression"},
        {"'a' = 'b'", "Incorrectly formed filter expression"},
        {"Amount = (Amount = 1)", "Incorrectly formed filter expression"},
        {"Name", "Field 'Name' is not of type Boolean"},
        {"NOT Amount", "Field 'Amount' is not of type Boolean"},
        {"Amount > NULL", "NULL only allowed with '=' and '<>'"},
        {"Small = 40000", "Constant out of range"},
        {"Word = -1", "Constant out of range"},
        {"Memo = 'x'", "Field 'Memo' cannot be used in a filter expression"},
        {"Nope = 1", "Field 'Nope' not found"},
        {std::string(300, '('), "Filter expression is nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        try {
            TExprParser(Fields(), c.filter, 0);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Constants the field type cannot take surface as the conversion exception, not as EDatabaseError.
TEST_F(FilterExprParserTest, ConstantsTheFieldTypeRejectsRaiseTheConversionError) {
    for (const char* filter : {"Amount = 'x'", "Day = '2005-13-45'", "Ratio = 1.2.3", "Active = 'yes'"}) {
        SCOPED_TRACE(filter);
        EXPECT_THROW(TExprParser(Fields(), filter, 0), os::EConvertError);
    }
}

// Offsets in the buffer are 16-bit: a filter too big for them is refused,
// never written with wrapped offsets.
TEST_F(FilterExprParserTest, OversizedFiltersAreRefused) {
    // 251 comparisons, each with a 250-character constant, put about 63,000 bytes into the literal
    // area alone. With field names and nodes added, the total passes what a 16-bit offset can
    // address.
    const std::string compare = "Name = '" + std::string(250, 'x') + "'";
    std::string text = compare;
    for (int i = 0; i < 250; ++i) text += " OR " + compare;
    try {
        TExprParser(Fields(), text, 0);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Filter expression is too long");
    }
    // A long chain is as deep as it is long; writing it recurses.
    std::string chain = "Amount = 1";
    for (int i = 0; i < 2000; ++i) chain += " OR Amount = 1";
    EXPECT_THROW(TExprParser(Fields(), chain, 0), EDatabaseError);
    // 601 comparisons must still compile, and the total size in header bytes 2 and 3 must equal
    // the buffer's real length.
    std::string fits = "Amount = 1";
    for (int i = 0; i < 600; ++i) fits += " OR Amount = 1";
    const auto data = TExprParser(Fields(), fits, 0).FilterData();
    EXPECT_EQ(data.size(), static_cast<std::size_t>(data[2] | data[3] << 8));
}

}  // namespace
}  // namespace orrisel::engine
