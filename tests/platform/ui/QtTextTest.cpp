/*
 * Checks the conversion between the CP949 bytes the program stores and the QString that Qt shows.
 * Each table case must convert both ways. A typed backslash stores as the same byte as the won
 * sign. Damaged bytes turn into replacement characters without ending the conversion. Characters
 * the code page lacks are refused: as an empty optional by TryFromQString, as an Exception by
 * FromQString.
 */
#include <gtest/gtest.h>

#include "platform/os/Exception.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {
namespace {

// Source literals are UTF-8, so fromUtf8 builds the expected QString whatever the execution
// character set is.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(QtText, ConvertsBothWays) {
    struct Case {
        std::string cp949;
        QString shown;
    };
    const Case cases[] = {
        {"Week 12", Q("Week 12")},
        {"\xBC\xF6\xC0\xD4", Q("수입")},                       // trail bytes 0xC0 and 0xD4
        {"\xB0\xA1\x41\x62", Q("가Ab")},
        {"\\1,000", Q("₩1,000")},                              // the won sign of the Korean font
        {"", Q("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToQString(c.cp949), c.shown) << c.cp949;
        // The round trip in both directions keeps the mapping one to one for these inputs, the
        // empty string included.
        EXPECT_EQ(FromQString(c.shown), c.cp949) << c.cp949;
    }
}

TEST(QtText, BackslashTypedByTheUserStoresAsTheWonByte) {
    // Together with the won-sign case above, both the won sign and the backslash store as the one
    // byte.
    EXPECT_EQ(FromQString(Q("a\\b")), "a\\b");
}

TEST(QtText, DamagedBytesShowAsReplacementAndNeverStop) {
    // Each bad sequence yields one replacement character, and the text after it is still
    // converted.
    EXPECT_EQ(ToQString("a\xB0"), Q("a\xEF\xBF\xBD"));       // lead byte without its trail
    EXPECT_EQ(ToQString("\xFF" "b"), Q("\xEF\xBF\xBD" "b"));
}

TEST(QtText, TextTheCodePageCannotHoldIsRefused) {
    EXPECT_FALSE(TryFromQString(Q("a😀")).has_value());
    EXPECT_THROW(FromQString(Q("ā")), Exception);
}

}  // namespace
}  // namespace orrisel::ui
