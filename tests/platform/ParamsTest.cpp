/*
 * Checks parameter objects. Each typed setter fixes DataType, marks the parameter Bound and gives
 * it a value, and Clear drops the value but keeps the type. TParams looks names up regardless of
 * case and copies values across by name. Parameters also take from, and give back to, fields of
 * the DataSetTest fixture.
 */
#include "DataSetFixture.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Params.h"

using namespace orrisel;
using namespace orrisel::data;
using namespace orrisel::data::testing;

TEST(ParamsTest, SettersSetTypeBoundAndValue) {
    TParams params;
    TParam& p = params.CreateParam(ftUnknown, "Day", ptInput);
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.Bound);
    // Before any value is set, the parameter is null and its date reads as zero.
    EXPECT_EQ(p.AsDateTime(), 0);  // null reads as zero
    struct Case {
        std::function<void(TParam&)> set;
        TFieldType type;
    };
    const Case cases[] = {
        {[](TParam& q) { q.SetAsString("x"); }, ftString},
        {[](TParam& q) { q.SetAsSmallInt(-5); }, ftSmallint},
        {[](TParam& q) { q.SetAsWord(5); }, ftWord},
        {[](TParam& q) { q.SetAsInteger(5); }, ftInteger},
        {[](TParam& q) { q.SetAsBoolean(true); }, ftBoolean},
        {[](TParam& q) { q.SetAsFloat(1.5); }, ftFloat},
        {[](TParam& q) { q.SetAsCurrency(Currency::FromUnits(3)); }, ftCurrency},
        {[](TParam& q) { q.SetAsBCD(Currency::FromScaled(5)); }, ftBCD},
        {[](TParam& q) { q.SetAsDate(38000); }, ftDate},
        {[](TParam& q) { q.SetAsTime(0.5); }, ftTime},
        {[](TParam& q) { q.SetAsDateTime(38000.5); }, ftDateTime},
    };
    // A fresh TParam for each row, so no type left from an earlier row can make a check pass.
    for (const Case& c : cases) {
        TParam q;
        c.set(q);
        EXPECT_EQ(q.DataType, c.type);
        EXPECT_TRUE(q.Bound);
        EXPECT_FALSE(q.IsNull());
    }
    p.SetAsString("kept type");
    // Clear removes the value but leaves the ftString set by the call before it.
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.DataType, ftString);
    // 40000 is outside the 16-bit signed range, and the setter throws.
    EXPECT_THROW(p.SetAsSmallInt(40000), EDatabaseError);
}

TEST(ParamsTest, FindByNameAndAssignValues) {
    TParams a;
    a.CreateParam(ftUnknown, "Item", ptInput);
    a.CreateParam(ftUnknown, "Kind", ptInput);
    EXPECT_EQ(&a.ParamByName("ITEM"), &a[0]);
    try {
        a.ParamByName("Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'Nope' not found");
    }
    TParams b;
    // The two names differ only in case. AssignValues takes the first, keeps a's ParamType, and
    // leaves a[0], which has no match in b, null.
    b.CreateParam(ftUnknown, "Kind", ptUnknown).SetAsInteger(2);
    b.CreateParam(ftUnknown, "kind", ptUnknown).SetAsInteger(3);
    a.AssignValues(b);
    EXPECT_EQ(a[1].AsInteger(), 2);  // the first with exactly that name
    EXPECT_EQ(a[1].ParamType, ptInput);
    EXPECT_TRUE(a[0].IsNull());
    // A copy compares equal until one of its values is changed.
    TParams copy(a);
    EXPECT_TRUE(copy == a);
    copy[0].SetAsString("x");
    EXPECT_FALSE(copy == a);
}

// AssignField takes the field's name, type and value; a null field still leaves the parameter
// Bound. The write back through AssignTo happens between Edit and Cancel, so the record ends as it
// began.
TEST_F(DataSetTest, ParamsTakeAndGiveFieldValues) {
    TParam p;
    p.AssignField(F("Income"));
    EXPECT_EQ(p.Name, "Income");
    EXPECT_EQ(p.DataType, ftCurrency);
    EXPECT_EQ(p.AsCurrency(), Currency::FromUnits(1000));
    TParam empty;
    empty.AssignField(F("Paid"));
    EXPECT_TRUE(empty.IsNull());
    EXPECT_TRUE(empty.Bound);
    ds->Edit();
    p.SetAsCurrency(Currency::FromUnits(77));
    p.AssignTo(F("Income"));
    EXPECT_EQ(F("Income").AsCurrency(), Currency::FromUnits(77));
    ds->Cancel();
}
