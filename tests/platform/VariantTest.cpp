/*
 * Checks Variant conversions between strings, integers, floats, currency, booleans, dates and byte
 * arrays. A null converts only to empty text. Bad text and out-of-range values raise EVariantError
 * with a message naming both types. Equality needs the same kind as well as the same value.
 */
#include "platform/data/Variant.h"

#include "platform/os/Calendar.h"

#include <gtest/gtest.h>

using namespace orrisel;
using namespace orrisel::data;

TEST(VariantTest, ConvertsBetweenKinds) {
    EXPECT_EQ(Variant(42).AsString(), "42");
    EXPECT_EQ(Variant("17").AsInteger(), 17);
    EXPECT_EQ(Variant("2.5").AsFloat(), 2.5);
    // Currency keeps four decimals, so 2.5 is scaled 25000.
    EXPECT_EQ(Variant(2.5).AsCurrency(), Currency::FromScaled(25000));
    EXPECT_EQ(Variant(Currency::FromScaled(12345)).AsFloat(), 1.2345);
    EXPECT_EQ(Variant(Currency::FromUnits(1500)).AsString(), "1500");
    EXPECT_EQ(Variant(7).AsCurrency(), Currency::FromUnits(7));
    EXPECT_EQ(Variant("1500.25").AsCurrency(), Currency::FromScaled(15002500));
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_EQ(Variant(true).AsString(), "True");
    // 2.6 rounds up to 3 and the row below rounds 2.5 to 2, so only exact halves go to even.
    EXPECT_EQ(Variant(2.6).AsInteger(), 3);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves to even
    // A date held in a variant reads back as the same float.
    EXPECT_EQ(Variant::FromDateTime(os::EncodeDate(2005, 1, 2)).AsFloat(), os::EncodeDate(2005, 1, 2));
    EXPECT_EQ(Variant("ab").AsBytes(), (TBytes{'a', 'b'}));
}

TEST(VariantTest, NullIsEmptyTextAndRefusesNumbers) {
    const Variant null;
    EXPECT_TRUE(null.IsNull());
    // A null gives empty text, but every numeric and date conversion throws.
    EXPECT_EQ(null.AsString(), "");
    EXPECT_THROW(null.AsInteger(), EVariantError);
    EXPECT_THROW(null.AsCurrency(), EVariantError);
    EXPECT_THROW(null.AsDateTime(), EVariantError);
    EXPECT_EQ(null, Variant::Null());
}

TEST(VariantTest, BadTextAndOverflowRaise) {
    EXPECT_THROW(Variant("abc").AsInteger(), EVariantError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
    // 2 to the 40th does not fit the 32-bit AsInteger.
    EXPECT_THROW(Variant(std::int64_t{1} << 40).AsInteger(), EVariantError);
    EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantError);
    // INT64_MAX is refused as currency because scaling it by 10000 would overflow.
    EXPECT_THROW(Variant(INT64_MAX).AsCurrency(), EVariantError);
    try {
        Variant(TBytes{1}).AsFloat();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Array of Byte) into type (Double)");
    }
}

TEST(VariantTest, EqualityNeedsTheSameKind) {
    EXPECT_EQ(Variant(1), Variant(1));
    // Kind is compared before value, so integer 1 and double 1.0 are unequal, as are "1" and 1.
    EXPECT_NE(Variant(1), Variant(1.0));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_EQ(Variant(1).VarType(), TVarType::varInteger);
    EXPECT_EQ(Variant(Currency{}).VarType(), TVarType::varCurrency);
}
