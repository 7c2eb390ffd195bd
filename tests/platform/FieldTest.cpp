/*
 * Exercises the data set's field classes: how each field kind turns a value into display and edit
 * text, reads text back, holds to ranges and sizes, and stores the value in its record buffer.
 * Most tests use the DataSetTest fixture, reach its fields through F() and make their changes
 * between ds->Edit() and ds->Cancel(). The others build a TMemoryDataSet of their own with
 * AddColumn and Open, then Append and Post rows. ErrorOf turns an expected exception into its
 * message, so whole error texts can be compared.
 */
#include "DataSetFixture.h"

#include "platform/data/BinaryField.h"
#include "platform/data/BlobField.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateTimeField.h"
#include "platform/data/FloatField.h"
#include "platform/data/IntegerField.h"
#include "platform/os/ConvertError.h"
#include "platform/os/Cp949.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace orrisel;
using namespace orrisel::data;
using namespace orrisel::data::testing;
using ::testing::ElementsAre;

namespace {

// Returns the Message of the Exception the action throws, or "no error" when it returns normally,
// so a missing error shows up as a plain string mismatch; other exception types pass through to
// gtest.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

}  // namespace

TEST_F(DataSetTest, MoneyShowsThroughTheWonPattern) {
    auto& income = static_cast<TFloatField&>(F("Income"));
    // The escaped backslash comes out as literal text ahead of the digits, and for a negative
    // value the minus sign goes before it, as the -\1,500 row shows.
    income.SetDisplayFormat("\\###,###,###,##0");
    ds->Edit();
    struct Case {
        std::int64_t scaled;
        const char* text;
    };
    // Scaled values count ten-thousandths: 12345670000 is 1,234,567 units, and 999999999990000
    // fills all eleven digit places of the pattern.
    for (const Case& c : {Case{12345670000, "\\1,234,567"}, Case{0, "\\0"}, Case{-15000000, "-\\1,500"},
                          Case{999999999990000, "\\99,999,999,999"}}) {
        income.SetAsCurrency(Currency::FromScaled(c.scaled));
        EXPECT_EQ(income.DisplayText(), c.text) << c.scaled;
        EXPECT_EQ(income.AsCurrency().scaled, c.scaled);
    }
    // An edit format of 0 gives plain digits for Text; setting an empty text makes the field null,
    // and a null displays as empty.
    income.SetEditFormat("0");
    income.SetAsCurrency(Currency::FromUnits(2500));
    EXPECT_EQ(income.Text(), "2500");
    EXPECT_EQ(income.AsVariant(), Variant(Currency::FromUnits(2500)));
    income.SetText("");
    EXPECT_TRUE(income.IsNull());
    EXPECT_EQ(income.DisplayText(), "");
    ds->Cancel();
}

TEST_F(DataSetTest, MoneyWithoutPatternUsesTheCurrencySettings) {
    // With no display pattern, the first row's Income of 1000 shows in CurrToStrF's currency form
    // with no decimals, while Text stays the bare number.
    EXPECT_EQ(F("Income").DisplayText(), os::CurrToStrF(Currency::FromUnits(1000), os::TFloatFormat::ffCurrency, 0));
    EXPECT_EQ(F("Income").Text(), "1000");
}

TEST_F(DataSetTest, DatesShowThroughTheirPatternAndKeepTheRecordForm) {
    auto& date = static_cast<TDateTimeField&>(F("Date"));
    ds->MoveBy(2);
    EXPECT_EQ(date.DisplayText(), os::DateToStr(os::EncodeDate(2005, 1, 3)));
    date.SetDisplayFormat("YYYY/MM/DD");
    const std::string sep(1, os::FormatSettings().DateSeparator);  // "/" is the locale's separator
    // Upper-case YYYY, MM and DD still read as year, month and day, and each '/' in the pattern is
    // written as the settings' DateSeparator.
    EXPECT_EQ(date.DisplayText(), "2005" + sep + "01" + sep + "03");
    EXPECT_EQ(date.Text(), os::DateToStr(os::EncodeDate(2005, 1, 3)));  // editing ignores the display pattern
    std::int32_t stored = 0;
    ASSERT_TRUE(date.GetData(&stored));
    // The buffer keeps a 32-bit day count, DateToDays plus 693594, not the TDateTime value itself.
    EXPECT_EQ(stored, os::DateToDays(os::EncodeDate(2005, 1, 3)) + 693594);
    ds->Edit();
    date.SetAsDateTime(os::EncodeDate(2024, 2, 29) + 0.75);  // a date field keeps the day only
    EXPECT_EQ(date.AsDateTime(), os::EncodeDate(2024, 2, 29));
    date.SetText(os::DateToStr(os::EncodeDate(1999, 12, 31)));
    EXPECT_EQ(date.AsDateTime(), os::EncodeDate(1999, 12, 31));
    // Text that is not a date raises EConvertError, not EDatabaseError.
    EXPECT_THROW(date.SetText("31.31.31"), os::EConvertError);
    ds->Cancel();
}

TEST(FieldTest, DateTimeAndTimeFieldsRoundTripThroughTheRecordForm) {
    TMemoryDataSet ds;
    ds.AddColumn("Stamp", ftDateTime);
    ds.AddColumn("Clock", ftTime);
    ds.Open();
    ds.Append();
    const TDateTime stamp = os::EncodeDate(2005, 6, 7) + os::EncodeTime(13, 14, 15, 160);
    ds.FieldByName("Stamp").SetAsDateTime(stamp);
    ds.FieldByName("Clock").SetAsDateTime(stamp);
    ds.Post();
    EXPECT_DOUBLE_EQ(ds.FieldByName("Stamp").AsDateTime(), stamp);
    // The time field gives back only the time of day, so the date part of stamp is gone while its
    // 160 ms remain.
    EXPECT_DOUBLE_EQ(ds.FieldByName("Clock").AsDateTime(), os::EncodeTime(13, 14, 15, 160));
    double stored = 0;
    ASSERT_TRUE(ds.FieldByName("Stamp").GetData(&stored));
    // A datetime buffer holds a double of milliseconds: the day count plus 693594, times 86400000,
    // plus the milliseconds into the day.
    EXPECT_EQ(stored, (os::DateToDays(stamp) + 693594.0) * 86400000.0 + os::TimeToMilliseconds(stamp));
    EXPECT_EQ(ds.FieldByName("Stamp").AsVariant().VarType(), TVarType::varDate);
}

// Texts read back whole for fields whose value fits a small buffer, fills
// one of 256 bytes exactly, or needs more; a short text read after a long
// one on another row carries none of its bytes.
TEST(FieldTest, TextsReadBackWholeAtEveryFieldSize) {
    TMemoryDataSet ds;
    const int sizes[] = {10, 255, 300};
    for (const int size : sizes) ds.AddColumn("T" + std::to_string(size), ftString, size);
    ds.Open();
    // Row 0 fills each field to its size, row 1 holds one character and row 2 is null, so the
    // one-character row comes right after the longest text.
    const auto texts = [](int size) {
        return std::vector<std::string>{std::string(static_cast<std::size_t>(size), 'x'), "y", ""};
    };
    for (std::size_t row = 0; row < 3; ++row) {
        ds.Append();
        for (const int size : sizes) {
            TField& field = ds.FieldByName("T" + std::to_string(size));
            // The empty text stands for a null value, which reads as empty.
            if (texts(size)[row].empty()) field.Clear();
            else field.SetAsString(texts(size)[row]);
        }
        ds.Post();
    }
    ds.First();
    // Next() runs in the loop's increment, so rows are checked in Append order starting from
    // First().
    for (std::size_t row = 0; row < 3; ++row, ds.Next()) {
        for (const int size : sizes) {
            const TField& field = ds.FieldByName("T" + std::to_string(size));
            EXPECT_EQ(field.AsString(), texts(size)[row]) << "size " << size << ", row " << row;
            EXPECT_EQ(field.IsNull(), texts(size)[row].empty()) << "size " << size << ", row " << row;
        }
    }
}

TEST_F(DataSetTest, NumberTextIsCheckedAndRanged) {
    ds->Edit();
    // A bad number text raises an error that quotes the text and names the field; the allowed
    // range applies only once MinValue and MaxValue are set.
    EXPECT_EQ(ErrorOf([&] { F("RecNo").SetText("12x"); }), "'12x' is not a valid integer value for field 'RecNo'");
    EXPECT_EQ(ErrorOf([&] { F("Income").SetText("abc"); }),
              "'abc' is not a valid floating point value for field 'Income'");
    auto& recNo = static_cast<TIntegerField&>(F("RecNo"));
    recNo.MinValue = 1;
    recNo.MaxValue = 100;
    EXPECT_EQ(ErrorOf([&] { recNo.SetAsInteger(101); }),
              "101 is not a valid value for field 'RecNo'. The allowed range is 1 to 100");
    // Spaces around the digits are accepted, giving 42.
    recNo.SetText(" 42 ");
    EXPECT_EQ(recNo.AsInteger(), 42);
    // The quoted won is printed as literal text after the grouped number.
    recNo.SetDisplayFormat("#,##0 'won'");
    recNo.SetAsInteger(100);
    EXPECT_EQ(recNo.DisplayText(), "100 won");
    // Paid is a boolean field with no DateTime access, and the message names the type that was
    // asked for.
    EXPECT_EQ(ErrorOf([&] { F("Paid").AsDateTime(); }), "Cannot access field 'Paid' as type DateTime");
    ds->Cancel();
}

// Smallint takes -32768 to 32767 and Word 0 to 65535; a value just outside raises EDatabaseError,
// and the last check shows the earlier value is kept.
TEST(FieldTest, SmallAndWordFieldsKeepToSixteenBits) {
    TMemoryDataSet ds;
    ds.AddColumn("S", ftSmallint);
    ds.AddColumn("W", ftWord);
    ds.Open();
    ds.Append();
    TField& s = ds.FieldByName("S");
    TField& w = ds.FieldByName("W");
    s.SetAsInteger(-32768);
    w.SetAsInteger(65535);
    EXPECT_EQ(s.AsInteger(), -32768);
    EXPECT_EQ(w.AsInteger(), 65535);
    EXPECT_THROW(s.SetAsInteger(32768), EDatabaseError);
    EXPECT_THROW(w.SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(s.AsInteger(), -32768);
}

// A null boolean displays as empty, and under the default texts "t" reads as true and shows as
// True. SetDisplayValues takes the true and false texts split by ';', and text matching the
// leading part of one of them is accepted.
TEST_F(DataSetTest, BooleanTextsFollowDisplayValues) {
    auto& paid = static_cast<TBooleanField&>(F("Paid"));
    ds->Edit();
    EXPECT_EQ(paid.DisplayText(), "");
    paid.SetText("t");
    EXPECT_TRUE(paid.AsBoolean());
    EXPECT_EQ(paid.DisplayText(), "True");
    paid.SetDisplayValues(os::Utf8ToCp949("예;아니오"));
    paid.SetText(os::Utf8ToCp949("아니"));  // a leading part will do
    EXPECT_FALSE(paid.AsBoolean());
    EXPECT_EQ(paid.DisplayText(), os::Utf8ToCp949("아니오"));
    EXPECT_EQ(ErrorOf([&] { paid.SetText("maybe"); }), "'maybe' is not a valid boolean value for field 'Paid'");
    ds->Cancel();
}

TEST_F(DataSetTest, StringIsCutAtACharacterBoundary) {
    ds->Edit();
    // Name holds 10 bytes and each of these CP949 characters takes two, so six characters become
    // five; a cut never leaves half a character, so a lead byte that would sit alone at byte 10 is
    // dropped, leaving nine bytes.
    F("Name").SetAsString(os::Utf8ToCp949("가나다라마바"));  // 12 bytes into 10
    EXPECT_EQ(F("Name").AsString(), os::Utf8ToCp949("가나다라마"));
    F("Name").SetAsString("abcdefghi" + os::Utf8ToCp949("가"));  // the lead byte would be left alone
    EXPECT_EQ(F("Name").AsString(), "abcdefghi");
    ds->Cancel();
}

TEST_F(DataSetTest, TextEventsReplaceTheFieldsOwnText) {
    // The display flag lets DisplayText and Text differ. OnSetText takes the place of the field's
    // own parsing and stores the value itself.
    F("Name").OnGetText = [](TField& f, std::string& text, bool display) {
        text = (display ? "[" : "(") + f.AsString() + (display ? "]" : ")");
    };
    F("Name").OnSetText = [](TField& f, const std::string& text) { f.SetAsString(text + "!"); };
    EXPECT_EQ(F("Name").DisplayText(), "[Name1]");
    EXPECT_EQ(F("Name").Text(), "(Name1)");
    ds->Edit();
    F("Name").SetText("hi");
    EXPECT_EQ(F("Name").AsString(), "hi!");
    ds->Cancel();
}

TEST_F(DataSetTest, DisplayPropertiesReachTheLinks) {
    TDataSource source;
    source.SetDataSet(ds.get());
    TRecordingLink link(log);
    link.SetDataSource(&source);
    log.clear();
    // Each change to a label, visibility or width reaches the link as one layout event; the log is
    // cleared after linking so that only these three are listed.
    F("RecNo").SetDisplayLabel("번호");
    F("RecNo").SetVisible(false);
    F("Income").SetDisplayWidth(13);
    EXPECT_THAT(log, ElementsAre("link: layout", "link: layout", "link: layout"));
    EXPECT_EQ(F("RecNo").DisplayName(), "번호");
    EXPECT_EQ(F("Income").DisplayWidth(), 13);
    EXPECT_EQ(F("Income").Alignment(), taRightJustify);
    // Name's default display width of 10 matches its 10-byte size.
    EXPECT_EQ(F("Name").DisplayWidth(), 10);
    link.SetDataSource(nullptr);
}

TEST(FieldTest, BcdAndBytesFieldsKeepTheirValues) {
    TMemoryDataSet ds;
    ds.AddColumn("Amount", ftBCD, 4);
    ds.AddColumn("Raw", ftBytes, 4);
    ds.AddColumn("Var", ftVarBytes, 6);
    ds.Open();
    ds.Append();
    // BCD keeps four decimals, so 12.3456 is scaled 123456. A fixed bytes field pads short input
    // with zero bytes up to its size of 4, while a var-bytes field keeps the exact length,
    // embedded zero included, and refuses 7 bytes against its size of 6.
    ds.FieldByName("Amount").SetAsString("12.3456");
    ds.FieldByName("Raw").SetAsString("ab");
    ds.FieldByName("Var").SetAsVariant(Variant(TBytes{1, 0, 2}));
    EXPECT_THROW(ds.FieldByName("Var").SetAsString("1234567"), EDatabaseError);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Amount").AsCurrency().scaled, 123456);
    EXPECT_EQ(ds.FieldByName("Amount").AsVariant(), Variant(Currency::FromScaled(123456)));
    EXPECT_EQ(ds.FieldByName("Raw").AsString(), std::string("ab\0\0", 4));
    EXPECT_EQ(ds.FieldByName("Var").AsVariant(), Variant(TBytes{1, 0, 2}));
}

TEST(FieldTest, MemoIsWrittenThroughItsStreamAndKeptOnPost) {
    TMemoryDataSet ds;
    ds.AddColumn("Id", ftInteger);
    ds.AddColumn("Note", ftMemo);
    ds.Open();
    auto& note = static_cast<TBlobField&>(ds.FieldByName("Note"));
    ds.Append();
    EXPECT_TRUE(note.IsNull());
    // A memo displays as (memo) while null and as (MEMO) once it holds text.
    EXPECT_EQ(note.DisplayText(), "(memo)");
    note.SetAsString("first text");
    note.SetAsString("second");  // a write stream replaces the whole text
    EXPECT_EQ(note.AsString(), "second");
    ds.Post();
    EXPECT_EQ(note.AsString(), "second");
    EXPECT_EQ(note.DisplayText(), "(MEMO)");
    ds.Edit();
    {
        // The stream lives only inside this block; seeking to the end and writing appends to the
        // stored text, and the Cancel that follows drops the appended part.
        auto stream = ds.CreateBlobStream(&note, bmReadWrite);
        stream->Seek(0, soFromEnd);
        stream->WriteBuffer(" more", 5);
    }
    EXPECT_EQ(note.AsString(), "second more");
    ds.Cancel();
    EXPECT_EQ(note.AsString(), "second");
    EXPECT_THROW(note.SetAsString("x"), EDatabaseError);  // browsing
    TMemoryStream out;
    // SaveToStream writes out the stored text as raw bytes.
    note.SaveToStream(out);
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "second");
}

TEST_F(DataSetTest, NonFiniteMoneyIsRefused) {
    ds->Edit();
    // Infinity and NaN both raise EDatabaseError, and the field keeps its earlier 1000.
    EXPECT_THROW(F("Income").SetAsFloat(std::numeric_limits<double>::infinity()), EDatabaseError);
    EXPECT_THROW(F("Income").SetAsFloat(std::nan("")), EDatabaseError);
    EXPECT_EQ(F("Income").AsCurrency(), Currency::FromUnits(1000));
    ds->Cancel();
}
