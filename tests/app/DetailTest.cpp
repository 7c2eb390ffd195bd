/*
 * Tests three string builders with no table or window behind them. NameListCondition builds the
 * SQL condition that picks names by their first two bytes for a given tab. NameListLine joins
 * names with a line break after every perLine names. PrevDetailFilter builds the item filter for
 * earlier detail rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Detail.h"
#include "app/PrevDetail.h"

namespace orrisel::app {
namespace {

// Each constant is one two-byte character, which is exactly what substring(name from 1 for 2)
// takes from a name.
const std::string Ga = "\xB0\xA1";  // 가
const std::string Na = "\xB3\xAA";  // 나
const std::string Pa = "\xC6\xC4";  // 파
const std::string Ha = "\xC7\xCF";  // 하

// Tabs 0 and 12 bound names between two neighbouring letters. Tab 13 has only a lower bound, and
// tab 14 only an upper bound below the first letter.
TEST(Detail, NameListConditionByTab) {
    struct Case {
        int tab;
        std::string condition;
    } cases[] = {
        {0, "where substring(name from 1 for 2) >='" + Ga + "'And substring(name from 1 for 2) <'" + Na + "'"},
        {12, "where substring(name from 1 for 2) >='" + Pa + "'And substring(name from 1 for 2) <'" + Ha + "'"},
        {13, "where substring(name from 1 for 2) >='" + Ha + "'"},
        {14, "where substring(name from 1 for 2) <'" + Ga + "'"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameListCondition(c.tab), c.condition) << c.tab;
}

// Every name gets a trailing space, and "\r\n" follows each perLine-th name. Seven names at 3
// break after c and f and end with "g " and no break; perLine 0 gives the same output as 1.
TEST(Detail, NameListLineBreaksAfterEveryNthName) {
    const std::vector<std::string> seven{"a", "b", "c", "d", "e", "f", "g"};
    struct Case {
        std::vector<std::string> names;
        int perLine;
        std::string line;
    } cases[] = {
        {seven, 3, "a b c \r\nd e f \r\ng "},
        {{"a", "b", "c"}, 3, "a b c \r\n"},
        {{"a", "b"}, 1, "a \r\nb \r\n"},
        {{"a", "b"}, 0, "a \r\nb \r\n"},  // never a division by zero
        {{}, 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameListLine(c.names, c.perLine), c.line) << c.perLine;
}

// Each single quote in the item is doubled inside the quoted literal; an empty item gives ''.
TEST(PrevDetail, FilterDoublesQuotesInTheItem) {
    EXPECT_EQ(PrevDetailFilter("A"), "(Item = 'A')");
    EXPECT_EQ(PrevDetailFilter("O'Neil's"), "(Item = 'O''Neil''s')");
    EXPECT_EQ(PrevDetailFilter(""), "(Item = '')");
}

}  // namespace
}  // namespace orrisel::app
