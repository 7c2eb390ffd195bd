/*
 * Checks the field layer over a record buffer: reading and writing values by type, defaults set
 * when a record is made, required, minimum and maximum rules, computed fields, defaults kept from
 * one new record to the next, unsound stored bytes, and BLOB calls made through a field. The
 * FieldTable fixture lays out the table's fields, builds a header from that layout and hands both
 * to ResetFields as the data file would, then sizes the record buffer from GetRecordSize; values
 * go in through PutField and come out through GetField. The clock is fixed at a Sunday afternoon
 * so date and time defaults and limits give the same bytes on every run. The KeptDefaults fixture
 * replays every change on a layer built afresh, so the record a kept layer makes can be compared
 * with the one a new layer makes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/blob/BlobFile.h"
#include "engine/table/DataFileFields.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/table/FieldValue.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"
#include "platform/os/FormatSettings.h"
#include "tests/engine/DataFileTestSupport.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using testing::Field;

// 2024-01-07 13:30:00, a Sunday.
TDateTime FixedNow() { return os::EncodeDate(2024, 1, 7) + os::EncodeTime(13, 30, 0, 0); }
// The engine's day number for a calendar date, as a date field stores it.
std::int32_t DayOf(int y, int m, int d) { return DateTimeToDateValue(os::EncodeDate(y, m, d)); }

template <typename T>
std::vector<std::uint8_t> Bytes(T v) {
    std::vector<std::uint8_t> b(MaxFieldValueSize, 0);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
std::vector<std::uint8_t> Text(const std::string& s) {
    // The text padded with zeros to MaxFieldValueSize, so it is always terminated when shorter
    // than that.
    std::vector<std::uint8_t> b(MaxFieldValueSize, 0);
    std::memcpy(b.data(), s.data(), s.size());
    return b;
}

// The status an engine call raised, 0 when none.
TStatus StatusOf(const std::function<void()>& work, std::string* message = nullptr) {
    try {
        work();
    } catch (const EDbEngineError& e) {
        if (message) *message = e.what();
        return e.ErrorCode();
    }
    return 0;
}

// Field numbers in the order of StoredFields, so number n is entry n - 1.
enum : std::uint16_t { kName = 1, kDay, kAmount, kCount, kFlag, kPrice, kId, kMemo, kAt, kStamp, kSmall, kWhole };

// A table's stored fields laid out as a data file holds them, with a record
// buffer of its size; the engine started and the clock fixed.
class FieldTable : public ::testing::Test {
protected:
    void SetUp() override { StartEngine(); }
    void TearDown() override { StopEngine(); }

    // The fields carry no offsets yet; LayoutFields gives them their places when a table is
    // opened.
    static FieldDescriptorList StoredFields() {
        FieldDescriptorList f;
        f.push_back(Field(kName, "Name", ft::String, 10));
        f.push_back(Field(kDay, "Day", ft::Date));
        f.push_back(Field(kAmount, "Amount", ft::Float, 0, fieldsubtype::Money));
        f.push_back(Field(kCount, "Count", ft::Int16));
        f.push_back(Field(kFlag, "Flag", ft::Boolean));
        f.push_back(Field(kPrice, "Price", ft::Bcd));
        f.back().decimals = 2;
        f.push_back(Field(kId, "Id", ft::Int32, 0, fieldsubtype::AutoIncrement));
        f.push_back(Field(kMemo, "Memo", ft::Blob, 0, fieldsubtype::Memo));
        f.push_back(Field(kAt, "At", ft::Time));
        f.push_back(Field(kStamp, "Stamp", ft::Timestamp));
        f.push_back(Field(kSmall, "Small", ft::UInt16));
        f.push_back(Field(kWhole, "Whole", ft::Int32));
        return f;
    }

    // Opens the table as the data file would after reading its descriptors.
    void Open(FieldDescriptorList fields, std::uint16_t locale = 0) {
        DataFileHeader header;
        header.localeId = locale;
        // LayoutFields fills the offsets of this copy, which ResetFields then takes as read from
        // the file.
        const TRecordLayout layout = LayoutFields(fields, "T.DAT");
        header.recordSize = static_cast<std::uint16_t>(layout.recordSize);
        header.computedAreaSize = static_cast<std::uint16_t>(layout.computedAreaSize);
        header.fieldCount = static_cast<std::uint16_t>(fields.size());
        table.ResetFields(header, fields, "T.DAT");
        // Filled with 0xEE so a byte the layer fails to set shows up.
        record.assign(table.GetRecordSize(), 0xEE);
    }
    void Open() { Open(StoredFields()); }

    // Changes one field of the standard list, found by number as its position.
    FieldDescriptorList With(std::uint16_t n, const std::function<void(EngineFieldDescriptor&)>& change) {
        FieldDescriptorList f = StoredFields();
        change(f[n - 1u]);
        return f;
    }

    void Put(std::uint16_t n, const std::vector<std::uint8_t>& v) {
        // Force is false: stored fields take the write, computed ones do not.
        table.PutField(TFieldList::Stored, n, record.data(), v.data(), false);
    }
    void PutNull(std::uint16_t n) { table.PutField(TFieldList::Stored, n, record.data(), nullptr, false); }
    // The field's bytes, empty when null.
    std::vector<std::uint8_t> Get(std::uint16_t n, TFieldList list = TFieldList::Stored) {
        std::vector<std::uint8_t> v(MaxFieldValueSize, 0xAA);
        bool isNull = false;
        table.GetField(list, n, record.data(), v.data(), isNull);
        if (isNull) return {};
        EngineFieldDescriptor d;
        table.GetFieldDescriptor(list, n, d);
        // An auto-increment field gives the 4 identity bytes; any other field its physical size.
        v.resize(d.IsAutoIncrement() ? 4 : d.physicalSize);
        return v;
    }
    std::string GetText(std::uint16_t n, TFieldList list = TFieldList::Stored) {
        const auto v = Get(n, list);
        return v.empty() ? "<null>" : std::string(reinterpret_cast<const char*>(v.data()));
    }

    // Every logical field that reads the record alone, read so from the
    // record at hand, against GetField: cut or padded with zeros to the
    // caller's size, the caller's bytes untouched on a null field and beyond
    // its size.
    void ExpectAloneReadsAgree(int round) {
        constexpr std::uint8_t Untouched = 0xAA;
        for (std::uint16_t n = 1; n <= table.GetFieldCount(); ++n) {
            EngineFieldDescriptor d;
            table.GetFieldDescriptor(TFieldList::Logical, n, d);
            // Only a BLOB may need the BLOB file; every other field must be readable from the
            // record alone.
            if (!table.ReadsRecordAlone(n)) {
                EXPECT_TRUE(d.IsBlob()) << "only a BLOB field needs more than the record: field " << n;
                continue;
            }
            std::vector<std::uint8_t> whole(MaxFieldValueSize + 1, 0);
            bool isNull = false;
            table.GetField(TFieldList::Logical, n, record.data(), whole.data(), isNull);
            // ReadAlone with no buffer only answers whether the field holds a value.
            const std::size_t own = d.IsAutoIncrement() ? 4 : d.physicalSize;
            EXPECT_EQ(table.ReadAlone(n, record.data(), nullptr, own), !isNull) << "field " << n;
            // One byte short, exact, and seven bytes over, each with four guard bytes past the
            // caller's size.
            for (const std::size_t size : {own - 1, own, own + 7}) {
                std::vector<std::uint8_t> value(size + 4, Untouched);
                ASSERT_EQ(table.ReadAlone(n, record.data(), value.data(), size), !isNull) << "field " << n;
                std::vector<std::uint8_t> expected(size + 4, Untouched);
                if (!isNull) {
                    std::fill_n(expected.begin(), size, std::uint8_t{0});
                    std::copy_n(whole.begin(), std::min(size, own), expected.begin());
                }
                EXPECT_EQ(value, expected) << "field " << n << ", size " << size << ", round " << round;
            }
        }
    }
    template <typename T>
    T GetAs(std::uint16_t n, TFieldList list = TFieldList::Stored) {
        const auto v = Get(n, list);
        T out{};
        if (!v.empty()) std::memcpy(&out, v.data(), sizeof out);
        return out;
    }

    // 13:30 on that Sunday for every test, unless a test sets its own clock.
    os::ClockOverride clock_{FixedNow()};
    TDataFileFields table;
    std::vector<std::uint8_t> record;
};

// ---- reading and writing field values -------------------------------------------------

struct StringCase {
    const char* put;
    const char* read;  // "<null>" for a null field
};

TEST_F(FieldTable, StringsLoseTrailingBlanksAndBlankOnesReadNull) {
    Open();
    const StringCase cases[] = {
        {"abc", "abc"},
        {"abc   ", "abc"},
        {"   ", "<null>"},
        {"", "<null>"},
        {" x", " x"},
        {"0123456789XYZ", "0123456789"},       // cut at the size
        {"123456789\xB0\xA1", "123456789"},    // a double-byte character cut in half is left out
        {"12345678\xB0\xA1", "12345678\xB0\xA1"},
    };
    for (const StringCase& c : cases) {
        // Each case starts from a blank record so nothing of the previous case remains.
        table.InitRecord(record.data());
        Put(kName, Text(c.put));
        EXPECT_EQ(GetText(kName), c.read) << "'" << c.put << "'";
    }
}

TEST_F(FieldTable, ValuesByTypeAndNulls) {
    Open();
    table.InitRecord(record.data());
    for (std::uint16_t n = 1; n <= table.GetPhysicalFieldCount(); ++n) {
        // The identity field is left out: it reads the identity and is never null.
        if (n != kId) {
            EXPECT_TRUE(Get(n).empty()) << "field " << n << " of a blank record is null";
        }
    }
    Put(kFlag, Bytes<std::uint16_t>(5));
    EXPECT_EQ(GetAs<std::uint16_t>(kFlag), 1);
    Put(kFlag, Bytes<std::uint16_t>(0));
    ASSERT_FALSE(Get(kFlag).empty()) << "false is a value";
    EXPECT_EQ(GetAs<std::uint16_t>(kFlag), 0);
    Put(kAmount, Bytes(12.5));
    EXPECT_EQ(GetAs<double>(kAmount), 12.5);
    Put(kWhole, Bytes<std::int32_t>(0));
    EXPECT_FALSE(Get(kWhole).empty()) << "zero is a value";
    PutNull(kAmount);
    EXPECT_TRUE(Get(kAmount).empty());
    // Filled with 0x55 so the zeros written for a null field can be seen.
    std::vector<std::uint8_t> v(MaxFieldValueSize, 0x55);
    bool isNull = false;
    table.GetField(TFieldList::Stored, kAmount, record.data(), v.data(), isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(LoadU32(v.data()), 0u) << "a null field reads as zero bytes";

    // The auto-increment field is the record identity: never null, a null write keeps it.
    StoreU32(record.data() + RecordIdentityOffset, 77);
    EXPECT_EQ(GetAs<std::int32_t>(kId), 77);
    PutNull(kId);
    EXPECT_EQ(GetAs<std::int32_t>(kId), 77);
    // A value written to the auto-increment field goes into the identity itself.
    Put(kId, Bytes<std::int32_t>(78));
    EXPECT_EQ(LoadU32(record.data() + RecordIdentityOffset), 78u);

    // A BLOB reference of 0 holds no data.
    Put(kMemo, Bytes<std::int32_t>(0));
    EXPECT_TRUE(Get(kMemo).empty());
    Put(kMemo, Bytes<std::int32_t>(1024));
    EXPECT_EQ(GetAs<std::int32_t>(kMemo), 1024);
}

TEST_F(FieldTable, DescriptorsByNumberAndName) {
    Open();
    EXPECT_EQ(table.GetFieldCount(), 12);
    EXPECT_EQ(table.GetPhysicalFieldCount(), 12);
    EngineFieldDescriptor d;
    // Name lookup ignores letter case.
    table.FindFieldDescriptor(TFieldList::Logical, "aMOUNT", d);
    EXPECT_EQ(d.fieldNumber, kAmount);
    table.GetFieldDescriptor(TFieldList::Stored, kPrice, d);
    EXPECT_EQ(d.name, "Price");

    struct Bad {
        std::function<void()> call;
        const char* message;
    };
    std::vector<std::uint8_t> v(MaxFieldValueSize);
    bool isNull;
    // Each bad number or name must raise UnknownField with the number or name in its message.
    const Bad bad[] = {
        {[&] { table.GetFieldDescriptor(TFieldList::Stored, 0, d); }, "field number or name 0 specified"},
        {[&] { table.GetFieldDescriptor(TFieldList::Logical, 13, d); }, "field number or name 13 specified"},
        {[&] { table.FindFieldDescriptor(TFieldList::Stored, "Nope", d); }, "field number or name Nope specified"},
        {[&] { table.GetField(TFieldList::Stored, 13, record.data(), v.data(), isNull); }, "13"},
        {[&] { table.PutField(TFieldList::Logical, 0, record.data(), v.data(), true); }, " 0 "},
    };
    for (const Bad& b : bad) {
        std::string message;
        EXPECT_EQ(StatusOf(b.call, &message), status::UnknownField);
        EXPECT_NE(message.find(b.message), std::string::npos) << message;
    }

    // While restructuring, numbers are field numbers, not positions.
    FieldDescriptorList renumbered = StoredFields();
    // Numbers move to 101 and up, so positions and field numbers differ.
    for (auto& f : renumbered) f.fieldNumber = static_cast<std::uint16_t>(f.fieldNumber + 100);
    Open(renumbered);
    table.SetRestructureMode(true);
    table.GetFieldDescriptor(TFieldList::Stored, 100 + kCount, d);
    EXPECT_EQ(d.name, "Count");
    // Position kCount is no field number of the renumbered list once restructuring is on.
    EXPECT_EQ(StatusOf([&] { table.GetFieldDescriptor(TFieldList::Stored, kCount, d); }), status::UnknownField);
}

// ---- defaults -------------------------------------------------------------------------

struct DefaultCase {
    std::uint16_t field;
    const char* text;
    std::uint16_t locale;
    std::vector<std::uint8_t> expected;  // empty: the field stays null
};

class DefaultsTest : public FieldTable, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultsTest, NewRecordHoldsTheDefault) {
    const DefaultCase& c = GetParam();
    // The one field given a default text, in the case's locale.
    Open(With(c.field, [&](EngineFieldDescriptor& f) { f.defaultValue = c.text; }), c.locale);
    // The identity is zeroed before InitRecord to show that no default goes there.
    StoreU32(record.data() + RecordIdentityOffset, 0);
    // Reading a default switches the format settings, as the locale cases show; they must be as
    // before afterwards.
    const os::TFormatSettings before = os::FormatSettings();
    table.InitRecord(record.data());
    EXPECT_EQ(os::FormatSettings(), before) << "format settings restored";
    EXPECT_EQ(Get(c.field), c.expected);
    // Every other field but the identity stays null.
    for (std::uint16_t n = 1; n <= 12; ++n) {
        if (n != c.field && n != kId) {
            EXPECT_TRUE(Get(n).empty()) << "field " << n;
        }
    }
}

// Cuts or pads a value to the bytes GetField gives for the field.
std::vector<std::uint8_t> Sized(std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    PerType, DefaultsTest,
    ::testing::Values(
        DefaultCase{kName, "Hello", 0, Sized(Text("Hello"), 11)},
        DefaultCase{kName, "   ", 0, {}},
        DefaultCase{kDay, "date", 0, Sized(Bytes(DayOf(2024, 1, 7)), 4)},
        DefaultCase{kDay, "3/4/2021", 0, Sized(Bytes(DayOf(2021, 3, 4)), 4)},           // US month/day/year
        DefaultCase{kDay, "2021-03-04", 1042, Sized(Bytes(DayOf(2021, 3, 4)), 4)},      // the table's locale
        DefaultCase{kAt, "TIME", 0, Sized(Bytes<std::int32_t>(48600000), 4)},
        DefaultCase{kAt, "1:02:03 PM", 0, Sized(Bytes<std::int32_t>(46923000), 4)},
        DefaultCase{kStamp, "Now", 0, Sized(Bytes(DayOf(2024, 1, 7) * 86400000.0 + 48600000), 8)},
        DefaultCase{kStamp, "DATE", 0, Sized(Bytes(DayOf(2024, 1, 7) * 86400000.0), 8)},
        DefaultCase{kStamp, "3/4/2021 1:00:00 AM", 0, Sized(Bytes(DayOf(2021, 3, 4) * 86400000.0 + 3600000), 8)},
        DefaultCase{kFlag, "tRUE", 0, Sized(Bytes<std::uint16_t>(1), 2)},
        DefaultCase{kFlag, "FALSE", 0, Sized(Bytes<std::uint16_t>(0), 2)},
        DefaultCase{kCount, "-32768", 0, Sized(Bytes<std::int16_t>(-32768), 2)},
        DefaultCase{kSmall, "65535", 0, Sized(Bytes<std::uint16_t>(65535), 2)},
        DefaultCase{kWhole, "-7", 0, Sized(Bytes<std::int32_t>(-7), 4)},
        DefaultCase{kAmount, "2.5", 0, Sized(Bytes(2.5), 8)},
        DefaultCase{kPrice, "12.345", 0, Sized(Bytes<std::int64_t>(12352), 8)},         // rounded, half away
        DefaultCase{kPrice, "-0.5", 0, Sized(Bytes<std::int64_t>(-502), 8)},
        DefaultCase{kMemo, "text", 0, {}}));                                               // BLOBs take none

TEST_F(FieldTable, DefaultsLeaveTheIdentityAndComputedFieldsAlone) {
    FieldDescriptorList fields = With(kId, [](EngineFieldDescriptor& f) { f.defaultValue = "5"; });
    Open(fields);
    // Zeroed so that the identity and every field start from known bytes.
    record.assign(record.size(), 0);
    StoreU32(record.data() + RecordIdentityOffset, 0);
    table.InitRecord(record.data());
    // The auto-increment field's default is ignored: the identity stays 0.
    EXPECT_EQ(GetAs<std::int32_t>(kId), 0) << "the identity is no default's to set";

    EngineFieldDescriptor twice = Field(13, "Twice", ft::Int32);
    twice.computed = 1;
    twice.computedText = "Whole * 2";
    twice.defaultValue = "99";
    fields[kWhole - 1u].defaultValue = "21";
    fields.push_back(twice);
    // Opened with no defaults; the logical list set below brings Whole's default and the computed
    // field.
    Open(StoredFields());
    // The logical list needs the stored offsets, which only a layout gives it.
    LayoutFields(fields, "T.DAT");
    table.SetLogicalFields(fields);
    record.assign(table.GetRecordSize(), 0xEE);
    table.InitRecord(record.data());
    // The computed field takes no default of its own: Whole's default 21 gives 2 × 21 = 42, and
    // the 99 is ignored.
    EXPECT_EQ(GetAs<std::int32_t>(13, TFieldList::Logical), 42) << "computed from the defaults, not given one";
}

TEST_F(FieldTable, UnreadableDefaultRaisesAndRestoresTheSettings) {
    Open(With(kWhole, [](EngineFieldDescriptor& f) { f.defaultValue = "12x"; }));
    const os::TFormatSettings before = os::FormatSettings();
    // The unreadable text raises from InitRecord itself, and the settings are restored all the
    // same.
    EXPECT_THROW(table.InitRecord(record.data()), os::EConvertError);
    EXPECT_EQ(os::FormatSettings(), before);
    Open(With(kCount, [](EngineFieldDescriptor& f) { f.defaultValue = "40000"; }));
    // 40000 reads as a number but is out of the 16-bit range, and that too raises.
    EXPECT_THROW(table.InitRecord(record.data()), os::EConvertError) << "does not fit a 16-bit integer";
}

// ---- required, minimum and maximum ----------------------------------------------------

struct RuleCase {
    const char* what;
    std::uint16_t field;
    const char* minimum;
    const char* maximum;
    std::vector<std::uint8_t> value;  // empty: null
    TStatus expected;
    std::uint16_t locale = 0;
    bool required = false;
};

class RulesTest : public FieldTable, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RulesTest, ValidateRecord) {
    const RuleCase& c = GetParam();
    // The case's rules go on one field; all others keep none.
    Open(With(c.field,
              [&](EngineFieldDescriptor& f) {
                  f.minimum = c.minimum;
                  f.maximum = c.maximum;
                  f.required = c.required ? 1 : 0;
              }),
         c.locale);
    table.InitRecord(record.data());
    // A case with no value leaves the field null after InitRecord.
    if (!c.value.empty()) Put(c.field, c.value);
    // Any rule set on a field makes validation needed.
    ASSERT_TRUE(table.ValidationNeeded());
    const os::TFormatSettings before = os::FormatSettings();
    std::string message;
    EXPECT_EQ(StatusOf([&] { table.ValidateRecord(record.data()); }, &message), c.expected) << message;
    EXPECT_EQ(os::FormatSettings(), before) << "format settings restored";
    // A refusal names the field and the data file in its message.
    if (c.expected != 0) {
        EngineFieldDescriptor d;
        table.GetFieldDescriptor(TFieldList::Stored, c.field, d);
        EXPECT_NE(message.find("field " + d.name + " in data file T.DAT"), std::string::npos) << message;
    }
}

const std::vector<std::uint8_t> kNull;
constexpr TStatus kOk = 0, kBelow = status::BelowMinimum, kAbove = status::AboveMaximum,
                  kRequired = status::ValueRequired;

INSTANTIATE_TEST_SUITE_P(
    PerType, RulesTest,
    ::testing::Values(
        RuleCase{"required string given blanks", kName, "", "", Text("   "), kRequired, 0, true},
        RuleCase{"required string given a text", kName, "", "", Text("a"), kOk, 0, true},
        RuleCase{"required date missing", kDay, "", "", kNull, kRequired, 0, true},
        RuleCase{"required boolean false", kFlag, "", "", Bytes<std::uint16_t>(0), kOk, 0, true},
        RuleCase{"null integer counts as 0", kWhole, "10", "", kNull, kBelow},
        RuleCase{"integer at the minimum", kWhole, "10", "20", Bytes<std::int32_t>(10), kOk},
        RuleCase{"integer at the maximum", kWhole, "10", "20", Bytes<std::int32_t>(20), kOk},
        RuleCase{"integer above", kWhole, "10", "20", Bytes<std::int32_t>(21), kAbove},
        RuleCase{"16-bit below", kCount, "-5", "", Bytes<std::int16_t>(-6), kBelow},
        RuleCase{"unsigned 16-bit above", kSmall, "", "40000", Bytes<std::uint16_t>(40001), kAbove},
        RuleCase{"currency below", kAmount, "0.5", "", Bytes(0.49), kBelow},
        RuleCase{"currency at the limit", kAmount, "0.5", "1000000", Bytes(0.5), kOk},
        RuleCase{"BCD above", kPrice, "", "99.99", Bytes<std::int64_t>(100002), kAbove},
        RuleCase{"BCD at the maximum", kPrice, "", "99.99", Bytes<std::int64_t>(99992), kOk},
        RuleCase{"BCD with more decimals", kPrice, "1.005", "", Bytes<std::int64_t>(10043), kBelow},
        RuleCase{"date below, US order", kDay, "3/4/2021", "", Bytes(DayOf(2021, 3, 3)), kBelow},
        RuleCase{"date on the minimum", kDay, "3/4/2021", "", Bytes(DayOf(2021, 3, 4)), kOk},
        RuleCase{"date above, Korean order", kDay, "", "2021-03-04", Bytes(DayOf(2021, 3, 5)), kAbove, 1042},
        RuleCase{"date within today", kDay, "DATE", "date", Bytes(DayOf(2024, 1, 7)), kOk},
        RuleCase{"date before today", kDay, "DATE", "", Bytes(DayOf(2024, 1, 6)), kBelow},
        RuleCase{"time above", kAt, "", "1:00:00 PM", Bytes<std::int32_t>(46800001), kAbove},
        RuleCase{"timestamp below", kStamp, "3/4/2021 12:00:00 PM", "",
                 Bytes(DayOf(2021, 3, 4) * 86400000.0 + 43199999), kBelow},
        RuleCase{"string below, bytes", kName, "b", "", Text("B"), kBelow},
        RuleCase{"string above, bytes", kName, "", "B", Text("a"), kAbove},
        RuleCase{"string within, collation", kName, "", "B", Text("a"), kOk, 1042},
        RuleCase{"Hangul below, collation", kName, "\xB3\xAA", "", Text("\xB0\xA1"), kBelow, 1042},
        RuleCase{"Hangul above, collation", kName, "", "\xB3\xAA", Text("\xB4\xD9"), kAbove, 1042},
        RuleCase{"string case-sensitive", kName, "abc", "abc", Text("ABC"), kAbove, 1042},
        RuleCase{"boolean has no order", kFlag, "TRUE", "TRUE", Bytes<std::uint16_t>(0), kOk}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes an underscore.
        std::string name = info.param.what;
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(FieldTable, ValidationSkippedWithoutRules) {
    Open();
    // With no default, required flag or limit, both checks are skipped.
    EXPECT_FALSE(table.ValidationNeeded());
    EXPECT_FALSE(table.DefaultsNeeded());
    table.InitRecord(record.data());
    EXPECT_NO_THROW(table.ValidateRecord(record.data()));
}

// Number limits are read once per opening; one that does not read raises
// at every check, not only the first, and leaves the settings as they were.
TEST_F(FieldTable, UnreadableLimitRaisesAtEveryCheck) {
    // The maximum is unreadable in both loops; the first also has an unreadable minimum, the
    // second none.
    for (const char* minimum : {"12x", ""}) {
        Open(With(kWhole, [&](EngineFieldDescriptor& f) {
            f.minimum = minimum;
            f.maximum = "1e";
        }));
        table.InitRecord(record.data());
        Put(kWhole, Bytes<std::int32_t>(5));
        const os::TFormatSettings before = os::FormatSettings();
        // A second check must raise again, not pass on a limit left from the failed first read.
        for (int check = 0; check < 2; ++check) {
            EXPECT_THROW(table.ValidateRecord(record.data()), os::EConvertError) << minimum << " check " << check;
            EXPECT_EQ(os::FormatSettings(), before);
        }
    }
}

// The rules see a field's value as reading it gives: a null flag makes its
// bytes zeros whatever stale bytes stand behind it, and no byte outside the
// field's own slot takes part. Each case's limit lies between zero and its
// stale value: as a minimum zero breaks it, as a maximum the stale value.
TEST_F(FieldTable, RulesReadOnlyTheFieldsOwnSlot) {
    // One field with stale bytes in its slot and a limit between zero and those bytes.
    struct StaleCase {
        const char* what;
        std::uint16_t field;
        const char* limit;
        std::vector<std::uint8_t> stale;
    };
    const StaleCase cases[] = {
        {"integer", kWhole, "10", Bytes<std::int32_t>(15)},
        {"16-bit", kCount, "1", Bytes<std::int16_t>(5)},
        {"unsigned 16-bit", kSmall, "1", Bytes<std::uint16_t>(5)},
        {"currency", kAmount, "0.5", Bytes(1.0)},
        {"BCD", kPrice, "1", Bytes<std::int64_t>(5002)},
        {"date", kDay, "3/4/2021", Bytes(DayOf(2021, 3, 5))},
        {"time", kAt, "1:00:00 AM", Bytes<std::int32_t>(7200000)},
        {"timestamp", kStamp, "3/4/2021 12:00:00 PM", Bytes(DayOf(2021, 3, 5) * 86400000.0)},
    };
    for (const StaleCase& c : cases) {
        for (const bool null : {true, false}) {
            for (const bool minimum : {true, false}) {
                Open(With(c.field, [&](EngineFieldDescriptor& f) { (minimum ? f.minimum : f.maximum) = c.limit; }));
                EngineFieldDescriptor d;
                table.GetFieldDescriptor(TFieldList::Stored, c.field, d);
                // Every other byte of the record is noise; the slot holds the stale value.
                record.assign(record.size(), 0xEE);
                record[d.offset] = null ? 0 : 1;
                std::memcpy(record.data() + d.offset + 1, c.stale.data(), d.physicalSize);
                // A null field reads as zero, below a minimum and within a maximum; the stale
                // value is the opposite.
                const TStatus expected = minimum ? (null ? kBelow : kOk) : (null ? kOk : kAbove);
                std::string message;
                EXPECT_EQ(StatusOf([&] { table.ValidateRecord(record.data()); }, &message), expected)
                    << c.what << (null ? " null" : " set") << (minimum ? " minimum" : " maximum") << ": " << message;
            }
        }
    }
}

TEST_F(FieldTable, FirstBrokenRuleInFieldOrder) {
    FieldDescriptorList fields = StoredFields();
    // Name, field 1, is required and blank; Whole, field 12, is below its minimum of 1.
    fields[kName - 1u].required = 1;
    fields[kWhole - 1u].minimum = "1";
    Open(fields);
    table.InitRecord(record.data());
    // Fields are checked in order, so the earlier Name reports first.
    EXPECT_EQ(StatusOf([&] { table.ValidateRecord(record.data()); }), kRequired);
    Put(kName, Text("x"));
    // With Name given, the next broken rule is Whole's minimum.
    EXPECT_EQ(StatusOf([&] { table.ValidateRecord(record.data()); }), kBelow);
}

// ---- computed fields ------------------------------------------------------------------

class Resizes : public TRecordBufferOwner {
public:
    // Counts each time the layer tells its owner the record buffers changed size.
    void RecordBuffersResized() override { ++count; }
    int count = 0;
};

// A computed field with its expression text, laid out by the layer rather than by LayoutFields.
EngineFieldDescriptor Computed(std::uint16_t number, const char* name, std::uint8_t type, const char* text,
                               std::uint8_t size = 0) {
    EngineFieldDescriptor f = Field(number, name, type, size);
    f.computed = 1;
    f.computedText = text;
    return f;
}

TEST_F(FieldTable, StoredComputedFieldLivesAfterTheStoredPart) {
    FieldDescriptorList fields = StoredFields();
    fields.push_back(Computed(13, "Extra", ft::Int32, "Whole + 1"));
    Open(fields);
    EngineFieldDescriptor extra;
    table.GetFieldDescriptor(TFieldList::Stored, 13, extra);
    // The computed field is placed at the end of the record: flag byte plus 4 bytes.
    EXPECT_EQ(extra.offset + 5u, table.GetRecordSize());
    table.InitRecord(record.data());
    Put(kWhole, Bytes<std::int32_t>(3));
    // A computed field read from the file's descriptors has no expression built, so it stays null
    // until written.
    EXPECT_TRUE(Get(13).empty()) << "a descriptor read from the file brings no tree";
    const std::vector<std::uint8_t> storedPart(record.begin(), record.begin() + extra.offset);
    const auto nine = Bytes<std::int32_t>(9);
    // Force writes the value into the computed field's own slot.
    table.PutField(TFieldList::Stored, 13, record.data(), nine.data(), true);
    EXPECT_EQ(GetAs<std::int32_t>(13), 9);
    // The write leaves every byte of the stored part alone.
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + extra.offset), storedPart);
}

enum : std::uint16_t { kTwice = 13, kShout, kRatio, kNext };

class ComputedTest : public FieldTable {
protected:
    // The owner is registered after the first opening, so only later changes of the logical list
    // count.
    void SetUp() override {
        FieldTable::SetUp();
        Open();
        table.SetRecordBufferOwner(&resizes);
    }
    FieldDescriptorList Logical() const {
        FieldDescriptorList f = StoredFields();
        // The stored fields must hold their offsets before the computed ones are placed after
        // them.
        LayoutFields(f, "T.DAT");
        f.push_back(Computed(kTwice, "Twice", ft::Int32, "Whole * 2"));
        f.push_back(Computed(kShout, "Shout", ft::String, "UPPER(Name)", 10));
        f.push_back(Computed(kRatio, "Ratio", ft::Float, "Amount / Whole"));
        // The integer result of Whole + 1 is converted to the field's float type.
        f.push_back(Computed(kNext, "Next", ft::Float, "Whole + 1"));  // an integer stored as a float
        return f;
    }
    void UseLogical() {
        table.SetLogicalFields(Logical());
        // The buffer is sized again, as the logical list makes the record longer.
        record.assign(table.GetRecordSize(), 0xEE);
        table.InitRecord(record.data());
    }
    Resizes resizes;
};

TEST_F(ComputedTest, ValuesFollowTheStoredFields) {
    const std::uint32_t stored = table.GetRecordSize();
    UseLogical();
    EXPECT_EQ(resizes.count, 1);
    EXPECT_EQ(table.GetFieldCount(), 16);
    // The record grows by Twice (1 + 4), Shout (1 + 11), Ratio (1 + 8) and Next (1 + 8).
    EXPECT_EQ(table.GetRecordSize(), stored + 5 + 12 + 9 + 9);
    EXPECT_TRUE(table.HasComputedFields());

    Put(kWhole, Bytes<std::int32_t>(21));
    Put(kName, Text("abc"));
    Put(kAmount, Bytes(3.0));
    EXPECT_EQ(GetAs<std::int32_t>(kTwice, TFieldList::Logical), 42);
    EXPECT_EQ(GetText(kShout, TFieldList::Logical), "ABC");
    EXPECT_EQ(GetAs<double>(kRatio, TFieldList::Logical), 3.0 / 21);
    EXPECT_EQ(GetAs<double>(kNext, TFieldList::Logical), 22.0);

    Put(kWhole, Bytes<std::int32_t>(0));
    // Whole is now 0, so Amount / Whole has no value.
    EXPECT_TRUE(Get(kRatio, TFieldList::Logical).empty()) << "a zero divisor gives null";
    PutNull(kName);
    EXPECT_TRUE(Get(kShout, TFieldList::Logical).empty()) << "a null string result is null";

    // Without the force flag a computed field is not written; any stored write recomputes it.
    const auto seven = Bytes<std::int32_t>(7);
    table.PutField(TFieldList::Logical, kTwice, record.data(), seven.data(), false);
    // Without force the write is dropped and Twice keeps 2 × 0.
    EXPECT_EQ(GetAs<std::int32_t>(kTwice, TFieldList::Logical), 0);
    table.PutField(TFieldList::Logical, kTwice, record.data(), seven.data(), true);
    EXPECT_EQ(GetAs<std::int32_t>(kTwice, TFieldList::Logical), 7);
    Put(kCount, Bytes<std::int16_t>(1));
    // Any stored write computes every field again, so the forced 7 is lost.
    EXPECT_EQ(GetAs<std::int32_t>(kTwice, TFieldList::Logical), 0);

    // Computed values live after the stored part, which alone is written.
    EngineFieldDescriptor d;
    table.GetFieldDescriptor(TFieldList::Logical, kTwice, d);
    // Computed values live past the stored part, so they never reach the file.
    EXPECT_GE(d.offset, stored);
}

TEST_F(ComputedTest, ReplacingTheListAgainKeepsTheBufferSize) {
    UseLogical();
    const std::uint32_t size = table.GetRecordSize();
    UseLogical();
    // The same list gives the same size, yet the owner is told again.
    EXPECT_EQ(table.GetRecordSize(), size);
    EXPECT_EQ(resizes.count, 2);
}

TEST_F(ComputedTest, ExtraFieldHiddenAndExposed) {
    FieldDescriptorList fields = StoredFields();
    LayoutFields(fields, "T.DAT");
    fields.push_back(Computed(kTwice, "Twice", ft::Int32, "Whole * 2"));
    table.SetLogicalFields(fields);
    record.assign(table.GetRecordSize(), 0);
    // Hides the last logical field, Twice here.
    table.HideExtraField();
    EXPECT_EQ(table.GetFieldCount(), 12);
    EXPECT_FALSE(table.HasComputedFields());
    EngineFieldDescriptor d;
    EXPECT_EQ(StatusOf([&] { table.GetFieldDescriptor(TFieldList::Logical, kTwice, d); }), status::UnknownField);
    Put(kWhole, Bytes<std::int32_t>(4));
    table.ExposeExtraField();
    // Exposing again changes nothing when the field is already exposed.
    table.ExposeExtraField();  // nothing more to expose
    EXPECT_EQ(table.GetFieldCount(), 13);
    EXPECT_TRUE(table.HasComputedFields());
    // Writing Whole while Twice was hidden left it uncomputed; it is computed only on the next
    // evaluation.
    EXPECT_TRUE(Get(kTwice, TFieldList::Logical).empty()) << "not computed while hidden";
    table.EvaluateComputedFields(record.data());
    EXPECT_EQ(GetAs<std::int32_t>(kTwice, TFieldList::Logical), 8);
}

// The record-alone reads take each field's place from the logical list as
// it stands: a replaced list (computed fields after the stored ones, or a
// list whose field N is another stored field), a hidden and an exposed
// extra field, a changed definition.
TEST_F(ComputedTest, RecordAloneReadsFollowTheLogicalList) {
    std::mt19937 random(20261214);
    const auto noise = [&] {
        // The slot header before RecordFieldsOffset is kept, so the identity and slot status stay
        // as set.
        for (std::size_t i = RecordFieldsOffset; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(random());
    };
    const auto agree = [&](const char* list) {
        SCOPED_TRACE(list);
        for (int round = 0; round < 40; ++round) {
            noise();
            ExpectAloneReadsAgree(round);
        }
    };
    UseLogical();
    agree("stored fields and computed ones");
    table.HideExtraField();
    // A hidden field counts as no field, so it cannot be read alone.
    EXPECT_FALSE(table.ReadsRecordAlone(kNext)) << "a hidden field is no field";
    agree("the extra field hidden");
    table.ExposeExtraField();
    EXPECT_TRUE(table.ReadsRecordAlone(kNext));
    agree("the extra field exposed");

    // Field N of the new list stands on stored field N + 1.
    FieldDescriptorList shifted = StoredFields();
    LayoutFields(shifted, "T.DAT");
    // Dropping the first entry and renumbering makes logical field N point at stored field N + 1.
    shifted.erase(shifted.begin());
    for (std::size_t i = 0; i < shifted.size(); ++i) shifted[i].fieldNumber = static_cast<std::uint16_t>(i + 1);
    table.SetLogicalFields(shifted);
    record.assign(table.GetRecordSize(), 0);
    // Memo, once field 8, is now field 7 and still needs the BLOB file.
    EXPECT_FALSE(table.ReadsRecordAlone(kMemo - 1)) << "the BLOB moved one place down";
    agree("every field one place down");

    EngineFieldDescriptor renamed = StoredFields()[kName - 1u];
    renamed.name = "Title";
    // Changing a definition must not change where a field is read from.
    table.ModifyFieldDefinition(kName, renamed);
    agree("a stored field renamed");
}

struct BadListCase {
    const char* what;
    std::function<void(FieldDescriptorList&)> change;
    TStatus expected;
};

TEST_F(ComputedTest, BadLogicalListsChangeNothing) {
    // Each change to the good logical list must be refused with its status and leave the current
    // list in place.
    const BadListCase cases[] = {
        {"text does not parse", [](auto& f) { f.back().computedText = "Whole +"; }, status::SqlError},
        {"unknown column", [](auto& f) { f.back().computedText = "Nope * 2"; }, status::SqlError},
        {"types do not mix", [](auto& f) { f.back().computedText = "Name * 2"; }, status::SqlError},
        {"text left over", [](auto& f) { f.back().computedText = "Whole Whole"; }, status::SqlError},
        {"duplicate name", [](auto& f) { f.back().name = "whole"; }, status::BadFieldName},
        {"name not a letter", [](auto& f) { f.back().name = "1x"; }, status::BadFieldName},
        {"duplicate number", [](auto& f) { f.back().fieldNumber = 1; }, status::BadFieldDefinition},
        {"type 0", [](auto& f) { f.back().fieldType = 0; }, status::BadFieldDefinition},
        {"string too long", [](auto& f) { f.back().fieldType = ft::String, f.back().size = 251; },
         status::BadFieldDefinition},
        {"stored field outside the record", [](auto& f) { f[kWhole - 1u].offset = 60000; },
         status::BadFieldDefinition},
        {"bad default text", [](auto& f) { f[kWhole - 1u].defaultValue = "x"; }, status::BadValidityCheck},
        {"bad minimum text", [](auto& f) { f[kDay - 1u].minimum = "32/32/2020"; }, status::BadValidityCheck},
        {"buffer too large",
         [](auto& f) {
             for (std::uint16_t i = 0; i < 300; ++i) {
                 f.push_back(Computed(static_cast<std::uint16_t>(100 + i), ("S" + std::to_string(i)).c_str(),
                                      ft::String, "Name", 250));
             }
         },
         status::RecordTooLarge},
    };
    UseLogical();
    const std::uint32_t size = table.GetRecordSize();
    for (const BadListCase& c : cases) {
        FieldDescriptorList fields = Logical();
        c.change(fields);
        EXPECT_EQ(StatusOf([&] { table.SetLogicalFields(fields); }), c.expected) << c.what;
        // A refused list keeps the field count, the record size, and the owner not told of any
        // resize.
        EXPECT_EQ(table.GetFieldCount(), 16) << c.what;
        EXPECT_EQ(table.GetRecordSize(), size) << c.what;
    }
    // Only the UseLogical call resized the buffers.
    EXPECT_EQ(resizes.count, 1);
}

// ---- defaults kept for the next records -------------------------------------------------

// Each new record after the first copies what the constant defaults left;
// a layer opened afresh on the same fields reads every text again. The two
// must agree byte for byte at every row, with the clock moving across a day
// and a year between rows, and after every change of the fields.
class KeptDefaults : public FieldTable {
protected:
    using TStep = std::function<void(TDataFileFields&)>;

    // Starts a new comparison: the fields and locale for every afresh layer, and no changes yet.
    void OpenKept(FieldDescriptorList fields, std::uint16_t locale) {
        fields_ = std::move(fields);
        locale_ = locale;
        steps_.clear();
        Open(fields_, locale_);
    }
    // A change made to the kept layer, and to every afresh layer after it.
    void Apply(const TStep& step) {
        // The change goes to the kept layer now and is replayed on each afresh layer.
        step(table);
        steps_.push_back(step);
    }
    // The new record of a layer on the same fields whose first record this is.
    std::vector<std::uint8_t> Afresh() const {
        FieldDescriptorList fields = fields_;
        DataFileHeader header;
        header.localeId = locale_;
        // Laid out on the copy, as Open does for the kept layer.
        header.recordSize = static_cast<std::uint16_t>(LayoutFields(fields, "T.DAT").recordSize);
        TDataFileFields fresh;
        fresh.ResetFields(header, fields, "T.DAT");
        for (const TStep& step : steps_) step(fresh);
        // Filled with 0x55, another fill from the kept layer's 0xEE, so untouched bytes differ.
        std::vector<std::uint8_t> bytes(fresh.GetRecordSize(), 0x55);
        fresh.InitRecord(bytes.data());
        return bytes;
    }
    // Rows at moments either side of midnight and of New Year, each against
    // the afresh layer's record; `layer` makes the kept layer's record.
    void ExpectRowsAgree(const std::string& what, TDataFileFields& layer) {
        // Before and after midnight into a new year, the same moment twice, a later day, and a
        // step back, so any date value kept from an earlier row would show.
        const TDateTime moments[] = {
            os::EncodeDate(2024, 12, 31) + os::EncodeTime(23, 59, 59, 900),
            os::EncodeDate(2025, 1, 1) + os::EncodeTime(0, 0, 0, 100),
            os::EncodeDate(2025, 1, 1) + os::EncodeTime(0, 0, 0, 100),
            os::EncodeDate(2025, 3, 9) + os::EncodeTime(13, 30, 0, 0),
            os::EncodeDate(2024, 12, 31) + os::EncodeTime(23, 59, 59, 900),
        };
        for (const TDateTime at : moments) {
            // Both layers read this clock, the afresh one inside Afresh.
            os::ClockOverride clock(at);
            std::vector<std::uint8_t> kept(layer.GetRecordSize(), 0xEE);
            layer.InitRecord(kept.data());
            EXPECT_EQ(kept, Afresh()) << what << ", clock " << at;
        }
    }
    void ExpectRowsAgree(const std::string& what) { ExpectRowsAgree(what, table); }
    // Reads a field of the given row through the kept layer.
    bool FieldNull(const std::vector<std::uint8_t>& row, std::uint16_t n) {
        std::vector<std::uint8_t> value(MaxFieldValueSize);
        bool isNull = false;
        table.GetField(TFieldList::Stored, n, row.data(), value.data(), isNull);
        return isNull;
    }
    template <typename T>
    T GetAsOf(const std::vector<std::uint8_t>& row, std::uint16_t n) {
        std::vector<std::uint8_t> value(MaxFieldValueSize);
        bool isNull = false;
        table.GetField(TFieldList::Stored, n, row.data(), value.data(), isNull);
        EXPECT_FALSE(isNull) << "field " << n;
        T out{};
        std::memcpy(&out, value.data(), sizeof out);
        return out;
    }

    FieldDescriptorList fields_;
    std::uint16_t locale_ = 0;
    std::vector<TStep> steps_;
};

struct KeptDefaultCase {
    const char* what;
    std::uint16_t locale;
    std::vector<std::pair<std::uint16_t, const char*>> defaults;  // field, text
};

class KeptDefaultsTest : public KeptDefaults, public ::testing::WithParamInterface<KeptDefaultCase> {};

TEST_P(KeptDefaultsTest, RowsAgreeWithDefaultsReadAfresh) {
    const KeptDefaultCase& c = GetParam();
    FieldDescriptorList fields = StoredFields();
    for (const auto& [field, text] : c.defaults) fields[field - 1u].defaultValue = text;
    OpenKept(fields, c.locale);
    ExpectRowsAgree(c.what);
    // The same defaults feeding a computed field, in a buffer grown for it.
    LayoutFields(fields, "T.DAT");
    fields.push_back(Computed(kTwice, "Twice", ft::Int32, "Whole * 2"));
    fields.push_back(Computed(kShout, "Shout", ft::String, "UPPER(Name)", 10));
    // Captured by value so the same list is replayed on each afresh layer.
    Apply([fields](TDataFileFields& layer) { layer.SetLogicalFields(fields); });
    ExpectRowsAgree(std::string(c.what) + ", computed fields after them");
}

// CP949: six Hangul syllables, twelve bytes, for a field of ten.
const char* const kHangul = "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6\xB9\xD9";

INSTANTIATE_TEST_SUITE_P(
    Defaults, KeptDefaultsTest,
    ::testing::Values(
        KeptDefaultCase{"constants of every type", 0,
                        {{kName, "Hello"}, {kAmount, "2.5"}, {kCount, "-7"}, {kFlag, "tRUE"}, {kPrice, "12.345"},
                         {kSmall, "65535"}, {kWhole, "21"}}},
        KeptDefaultCase{"today, the time and now", 0,
                        {{kDay, "date"}, {kAt, "TIME"}, {kStamp, "Now"}, {kWhole, "3"}}},
        KeptDefaultCase{"dates written without a year or with two digits", 0,
                        {{kDay, "3/4"}, {kStamp, "3/4/74 1:00:00 AM"}, {kAt, "1:02:03 PM"}, {kCount, "4"}}},
        KeptDefaultCase{"texts that read null", 0, {{kName, "   "}, {kFlag, "FALSE"}, {kMemo, "text"}}},
        KeptDefaultCase{"Korean text cut at the field's size, Korean locale", 1042,
                        {{kName, kHangul}, {kDay, "2021-03-04"}, {kStamp, "DATE"}, {kPrice, "-0.5"}}},
        KeptDefaultCase{"a date in the table's locale, constants around it", 1042,
                        {{kName, "x"}, {kDay, "03-04"}, {kWhole, "-2147483648"}}}));

TEST_F(KeptDefaults, RowsFollowEveryChangeOfTheFields) {
    FieldDescriptorList fields = StoredFields();
    fields[kName - 1u].defaultValue = "Hello";
    fields[kDay - 1u].defaultValue = "date";
    fields[kWhole - 1u].defaultValue = "21";
    OpenKept(fields, 0);
    ExpectRowsAgree("as opened");

    Apply([](TDataFileFields& layer) {
        EngineFieldDescriptor whole = StoredFields()[kWhole - 1u];
        whole.defaultValue = "22";
        // Whole's default goes from 21 to 22, Count gains one, and Name's is dropped.
        layer.ModifyFieldDefinition(kWhole, whole);
        EngineFieldDescriptor count = StoredFields()[kCount - 1u];
        count.defaultValue = "5";
        layer.ModifyFieldDefinition(kCount, count);
        EngineFieldDescriptor name = StoredFields()[kName - 1u];
        layer.ModifyFieldDefinition(kName, name);  // its default dropped
    });
    ExpectRowsAgree("a default changed, one added, one dropped");
    std::vector<std::uint8_t> row(table.GetRecordSize());
    table.InitRecord(row.data());
    // A new record must take the changed default, not bytes kept from before.
    EXPECT_EQ(GetAsOf<std::int32_t>(row, kWhole), 22) << "the changed default, not the kept one";
    EXPECT_TRUE(FieldNull(row, kName)) << "the dropped default, not the kept one";

    // Whole is the last logical field, so it is the one hidden.
    Apply([](TDataFileFields& layer) { layer.HideExtraField(); });  // Whole, the last field
    ExpectRowsAgree("the last field hidden");
    table.InitRecord(row.data());
    // A hidden field is left null, not given its default.
    EXPECT_TRUE(FieldNull(row, kWhole)) << "a hidden field takes no default";
    Apply([](TDataFileFields& layer) { layer.ExposeExtraField(); });
    ExpectRowsAgree("the last field exposed again");

    // The layout changes: fields in other places, so the kept bytes would
    // put every default in the wrong slot.
    FieldDescriptorList reordered = StoredFields();
    // The fields reversed, so every field takes another place in the record.
    std::reverse(reordered.begin(), reordered.end());
    reordered[0].defaultValue = "17";  // Whole, now first
    reordered[6].defaultValue = "12.5";  // Price
    OpenKept(reordered, 0);
    ExpectRowsAgree("another layout");
    // The same fields in the Korean locale.
    OpenKept(reordered, 1042);
    ExpectRowsAgree("another locale");
}

TEST_F(KeptDefaults, KeptSetUpCarriesItsImageOnlyToTheSameLayoutAndLocale) {
    FieldDescriptorList fields = StoredFields();
    fields[kName - 1u].defaultValue = kHangul;
    fields[kStamp - 1u].defaultValue = "NOW";
    fields[kPrice - 1u].defaultValue = "3";
    OpenKept(fields, 1042);
    ExpectRowsAgree("before the close");
    DataFileHeader header;
    header.localeId = 1042;
    header.recordSize = static_cast<std::uint16_t>(table.GetRecordSize());
    {
        // The layer gives up its set-up so it can open another layer.
        std::unique_ptr<TDataFileFields::TSetUp> kept = table.TakeSetUp();
        ASSERT_NE(kept, nullptr);
        TDataFileFields reopened;
        // A set-up carried to the same record size and locale is taken whole; ResetFields answers
        // true.
        ASSERT_TRUE(reopened.ResetFields(header, std::move(*kept), "T.DAT"));
        ExpectRowsAgree("opened again from the kept set-up", reopened);
    }
    // The table gave up its set-up, so it is opened again before taking one more.
    Open(fields, 1042);
    table.InitRecord(record.data());
    std::unique_ptr<TDataFileFields::TSetUp> kept = table.TakeSetUp();
    ASSERT_NE(kept, nullptr);
    header.localeId = 0;
    TDataFileFields other;
    // In another locale the set-up is refused and the layer builds its fields anew.
    EXPECT_FALSE(other.ResetFields(header, std::move(*kept), "T.DAT")) << "another locale builds afresh";
}

// Logical fields on the same bytes: the later one's default is the one a
// new record holds, as when every text was read in field order, also when
// the earlier one reads the clock for each row.
TEST_F(KeptDefaults, FieldsSharingBytesKeepTheirOrder) {
    FieldDescriptorList fields = StoredFields();
    fields[kWhole - 1u].defaultValue = "21";
    fields[kCount - 1u].defaultValue = "8";
    OpenKept(fields, 0);
    LayoutFields(fields, "T.DAT");
    const auto renumber = [](FieldDescriptorList& list) {
        for (std::size_t i = 0; i < list.size(); ++i) list[i].fieldNumber = static_cast<std::uint16_t>(i + 1);
    };
    // A time of day on Whole's four bytes, before Whole in the list.
    FieldDescriptorList clockFirst = fields;
    EngineFieldDescriptor clock = Field(0, "Clock", ft::Time);
    // Clock shares Whole's offset and size, so both defaults land on the same bytes.
    clock.offset = fields[kWhole - 1u].offset;
    clock.physicalSize = fields[kWhole - 1u].physicalSize;
    clock.defaultValue = "TIME";
    // Inserted before Whole, the last field, so Clock's default is written first.
    clockFirst.insert(clockFirst.end() - 1, clock);
    renumber(clockFirst);
    Apply([clockFirst](TDataFileFields& layer) { layer.SetLogicalFields(clockFirst); });
    ExpectRowsAgree("the clock's field before Whole on its bytes");
    std::vector<std::uint8_t> row(table.GetRecordSize());
    table.InitRecord(row.data());
    // Whole's constant, written after Clock's time, is what the record holds.
    EXPECT_EQ(GetAsOf<std::int32_t>(row, kWhole), 21);

    // Another whole number after Whole, on the same bytes.
    FieldDescriptorList constantAfter = fields;
    EngineFieldDescriptor again = fields[kWhole - 1u];
    again.name = "WholeAgain";
    again.defaultValue = "-9";
    // Appended after Whole, so its -9 is written last and wins.
    constantAfter.push_back(again);
    renumber(constantAfter);
    Apply([constantAfter](TDataFileFields& layer) { layer.SetLogicalFields(constantAfter); });
    ExpectRowsAgree("a second whole number after Whole on its bytes");
    table.InitRecord(row.data());
    EXPECT_EQ(GetAsOf<std::int32_t>(row, kWhole), -9);
    // Count, on its own bytes, keeps its default.
    EXPECT_EQ(GetAsOf<std::int16_t>(row, kCount), 8);
}

// ---- stored values that cannot be trusted ---------------------------------------------

struct HostileCase {
    const char* what;
    std::uint16_t field;
    std::vector<std::uint8_t> stored;  // written behind a set flag byte
};

TEST_F(FieldTable, UnsoundStoredValuesAreEngineErrors) {
    const HostileCase cases[] = {
        {"date 0", kDay, Bytes<std::int32_t>(0)},
        {"date after 9999", kDay, Bytes<std::int32_t>(3652060)},
        {"negative date", kDay, Bytes<std::int32_t>(-5)},
        {"time before midnight", kAt, Bytes<std::int32_t>(-1)},
        {"time of 24 hours", kAt, Bytes<std::int32_t>(86400000)},
        {"timestamp not a number", kStamp, Bytes(std::numeric_limits<double>::quiet_NaN())},
        {"timestamp infinite", kStamp, Bytes(std::numeric_limits<double>::infinity())},
        {"timestamp on day 0", kStamp, Bytes(1000.0)},
        {"BCD beyond any currency", kPrice, Bytes<std::int64_t>(9223372036854775800)},
        {"negative BCD beyond", kPrice, Bytes<std::int64_t>(-9223372036854775800)},
    };
    for (const HostileCase& c : cases) {
        // A rule is set so that ValidateRecord reads the stored value: 0 for the BCD field, DATE
        // for the others.
        Open(With(c.field, [](EngineFieldDescriptor& f) { f.minimum = f.fieldType == ft::Bcd ? "0" : "DATE"; }));
        table.InitRecord(record.data());
        EngineFieldDescriptor d;
        table.GetFieldDescriptor(TFieldList::Stored, c.field, d);
        // A set flag byte, so the stored bytes count as a value.
        record[d.offset] = 1;
        std::memcpy(record.data() + d.offset + 1, c.stored.data(), d.physicalSize);
        std::string message;
        // An unsound stored value is a corrupt record, not a failed rule.
        EXPECT_EQ(StatusOf([&] { table.ValidateRecord(record.data()); }, &message), status::CorruptRecordBuffers)
            << c.what;
        EXPECT_NE(message.find("T.DAT"), std::string::npos) << message;

        // A computed field reading it meets the same check.
        Open();
        FieldDescriptorList fields = StoredFields();
        LayoutFields(fields, "T.DAT");
        // The computed field reads the value directly for BCD and through IS NULL for the others.
        fields.push_back(Computed(kTwice, "Seen", c.field == kPrice ? ft::Bcd : ft::Boolean,
                                  c.field == kPrice ? "Price" : (std::string(d.name) + " IS NULL").c_str()));
        table.SetLogicalFields(fields);
        record.assign(table.GetRecordSize(), 0);
        record[d.offset] = 1;
        std::memcpy(record.data() + d.offset + 1, c.stored.data(), d.physicalSize);
        EXPECT_EQ(StatusOf([&] { table.EvaluateComputedFields(record.data()); }), status::CorruptRecordBuffers)
            << c.what;
    }
}

TEST_F(FieldTable, StringSlotWithoutTerminatorReadsWithinItsSize) {
    Open();
    table.InitRecord(record.data());
    EngineFieldDescriptor name;
    table.GetFieldDescriptor(TFieldList::Stored, kName, name);
    record[name.offset] = 1;
    // Every value byte is set, so no terminator lies within the slot.
    std::memset(record.data() + name.offset + 1, 'x', name.physicalSize);
    // The read stops at the field's 10 bytes instead of running on past the slot.
    EXPECT_EQ(GetText(kName), "xxxxxxxxxx");
}

// A read of the record alone must give what GetField gives, cut or padded
// with zeros to the caller's size, and leave the caller's bytes alone on a
// null field and beyond its size: filled records, blank ones, seeded noise.
TEST_F(FieldTable, RecordAloneReadsAgreeWithGetField) {
    Open();
    std::mt19937 random(20261213);
    const auto records = [&](int round) {
        // Round 0 is a blank record, round 1 a filled one, every later round seeded noise.
        if (round == 0) {
            table.InitRecord(record.data());
            return;
        }
        if (round == 1) {
            table.InitRecord(record.data());
            Put(kName, Text("0123456789"));
            Put(kDay, Bytes(DayOf(2021, 10, 3)));
            Put(kAmount, Bytes(12.5));
            Put(kCount, Bytes<std::int16_t>(-3));
            Put(kAt, Bytes<std::int32_t>(3600000));
            Put(kWhole, Bytes<std::int32_t>(0));
            StoreU32(record.data() + RecordIdentityOffset, 77);
            return;
        }
        for (std::size_t i = RecordFieldsOffset; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(random());
    };
    for (int round = 0; round < 200; ++round) {
        records(round);
        ExpectAloneReadsAgree(round);
    }
}

TEST_F(FieldTable, SeededNoiseInRecordsNeverCrashes) {
    FieldDescriptorList fields = StoredFields();
    // Rules on six fields, so validation reads most of the record.
    fields[kName - 1u].minimum = "a";
    fields[kDay - 1u].maximum = "1/1/2100";
    fields[kAt - 1u].minimum = "1:00:00 AM";
    fields[kStamp - 1u].maximum = "NOW";
    fields[kPrice - 1u].minimum = "-1000";
    fields[kAmount - 1u].maximum = "1000";
    Open(fields);
    // Offsets for the stored fields before the computed ones are appended.
    LayoutFields(fields, "T.DAT");
    fields.push_back(Computed(kTwice, "Up", ft::String, "UPPER(Name)", 10));
    fields.push_back(Computed(kShout, "Year", ft::Int32, "EXTRACT(YEAR FROM Day)"));
    fields.push_back(Computed(kRatio, "Sum", ft::Bcd, "Price + Price"));
    table.SetLogicalFields(fields);
    std::mt19937 random(20240107);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        record.assign(table.GetRecordSize(), 0);
        for (std::size_t i = RecordFieldsOffset; i < record.size(); ++i) {
            record[i] = static_cast<std::uint8_t>(random());
        }
        try {
            // Every logical field is read before the rules and the computed fields run.
            for (std::uint16_t n = 1; n <= table.GetFieldCount(); ++n) (void)Get(n, TFieldList::Logical);
            table.ValidateRecord(record.data());
            table.EvaluateComputedFields(record.data());
        } catch (const EDbEngineError& e) {
            ++refused;
            // Noise may only be refused as a corrupt record or a broken limit.
            EXPECT_TRUE(e.ErrorCode() == status::CorruptRecordBuffers || e.ErrorCode() == status::BelowMinimum ||
                        e.ErrorCode() == status::AboveMaximum)
                << e.what();
        }
    }
    // Some round must be refused, or the noise never reached the checks.
    EXPECT_GT(refused, 0);
}

// ---- BLOB values by field -------------------------------------------------------------

class BlobOwner : public TBlobFileOwner {
public:
    // An owner with a fixed 512-byte block, no encryption and loose change checks, holding the
    // BLOB file it answers for.
    BlobOwner() : file(*this) {}
    std::uint32_t GetBlobBlockSize() const override { return 512; }
    bool IsEncrypted() const override { return false; }
    bool StrictChangeDetection() const override { return false; }
    // Each read first asks the BLOB file whether it has changed.
    bool BeginRead() override { return file.CheckForChanges(); }
    TBlobFile file;
};

class BlobFieldTest : public FieldTable {
protected:
    void SetUp() override {
        FieldTable::SetUp();
        // A directory per process, so runs at the same time do not share files.
        dir_ = std::filesystem::temp_directory_path() / ("orrisel-fields-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        blobs.file.SetFileName((dir_ / "T").string());
        blobs.file.SetExclusive(true);
        blobs.file.CreateFile();
        Open();
        table.SetBlobFile(&blobs.file);
        table.InitRecord(record.data());
        // The record's link bytes, holding the record number.
        StoreU32(record.data() + RecordLinkOffset, 1);  // record number 1
    }
    void TearDown() override {
        blobs.file.Close();
        std::filesystem::remove_all(dir_);
        FieldTable::TearDown();
    }
    std::filesystem::path dir_;
    BlobOwner blobs;
};

TEST_F(BlobFieldTest, OpenValueDecidesNullAndReferenceComesBack) {
    const auto L = TFieldList::Logical;
    EXPECT_EQ(table.OpenBlob(L, kMemo, record.data(), TBlobOpenMode::Write), status::Ok);
    // Opening a BLOB that is already open succeeds again.
    EXPECT_EQ(table.OpenBlob(L, kMemo, record.data(), TBlobOpenMode::Write), status::Ok) << "already open";
    EngineFieldDescriptor memo;
    table.GetFieldDescriptor(L, kMemo, memo);
    // While open, the field holds the value's handle as a negative number.
    EXPECT_LT(static_cast<std::int32_t>(LoadU32(record.data() + memo.offset + 1)), 0) << "the negated handle";
    // An open value with no data reads null.
    EXPECT_TRUE(Get(kMemo).empty()) << "an empty open value is null";

    const std::string text = "memo text";
    EXPECT_EQ(table.WriteBlob(L, kMemo, record.data(), 0, static_cast<std::uint32_t>(text.size()), text.data()),
              status::Ok);
    std::uint32_t length = 0;
    EXPECT_EQ(table.GetBlobSize(L, kMemo, record.data(), length), status::Ok);
    EXPECT_EQ(length, text.size());
    EXPECT_FALSE(Get(kMemo).empty());
    // Putting the handle back keeps the field present while the value holds data.
    Put(kMemo, Get(kMemo));
    EXPECT_EQ(record[memo.offset], 1);
    std::string back(text.size(), '\0');
    std::uint32_t count = 0;
    EXPECT_EQ(table.ReadBlob(L, kMemo, record.data(), 0, back.data(), length, count), status::Ok);
    EXPECT_EQ(back, text);
    // Reading past the 9-byte length from offset 5 ends at the value's end.
    EXPECT_EQ(table.ReadBlob(L, kMemo, record.data(), 5, back.data(), length, count), status::EndOfBlob);
    EXPECT_EQ(table.TruncateBlob(L, kMemo, record.data(), 0), status::Ok);
    // A value cut to nothing is null again.
    EXPECT_TRUE(Get(kMemo).empty()) << "truncated to nothing reads null";

    EXPECT_EQ(table.WriteBlob(L, kMemo, record.data(), 0, static_cast<std::uint32_t>(text.size()), text.data()),
              status::Ok);
    // The value gets a place in the BLOB file before the reference is stored.
    blobs.file.SaveModifiedBlobs();
    table.StoreBlobReferences(record.data());
    // The reference is the position of the value's first block, 512.
    EXPECT_EQ(GetAs<std::int32_t>(kMemo), 512) << "the first block's position";
    table.FreeBlobBuffers();
    // Freeing the buffers drops every open handle.
    EXPECT_EQ(table.CloseBlob(L, kMemo, record.data()), status::BadBlobHandle) << "freed with the buffers";
    EXPECT_EQ(table.OpenBlob(L, kMemo, record.data(), TBlobOpenMode::Read), status::Ok);
    EXPECT_EQ(table.CloseBlob(L, kMemo, record.data()), status::Ok);
    // A read open and close leaves the stored reference as it was.
    EXPECT_EQ(GetAs<std::int32_t>(kMemo), 512);
}

TEST_F(BlobFieldTest, CallsOnWrongFieldsAndHandles) {
    const auto S = TFieldList::Stored;
    char buffer[8];
    std::uint32_t n = 0;
    // Each BLOB call on a non-BLOB field returns NotABlobField.
    EXPECT_EQ(table.OpenBlob(S, kName, record.data(), TBlobOpenMode::Read), status::NotABlobField);
    EXPECT_EQ(table.CloseBlob(S, kName, record.data()), status::NotABlobField);
    EXPECT_EQ(table.ReadBlob(S, kWhole, record.data(), 0, buffer, 8, n), status::NotABlobField);
    EXPECT_EQ(table.WriteBlob(S, kWhole, record.data(), 0, 8, buffer), status::NotABlobField);
    EXPECT_EQ(table.TruncateBlob(S, kWhole, record.data(), 0), status::NotABlobField);
    EXPECT_EQ(table.GetBlobSize(S, kWhole, record.data(), n), status::NotABlobField);
    // A BLOB field with no open value has no handle to read or close.
    EXPECT_EQ(table.ReadBlob(S, kMemo, record.data(), 0, buffer, 8, n), status::BadBlobHandle) << "not open";
    EXPECT_EQ(table.CloseBlob(S, kMemo, record.data()), status::BadBlobHandle);
    // A negative value reads as a handle, yet no open value has it.
    Put(kMemo, Bytes<std::int32_t>(-9));  // a handle no value has
    EXPECT_EQ(table.OpenBlob(S, kMemo, record.data(), TBlobOpenMode::Read), status::BadBlobOffset);
    // Field number 0 raises UnknownField instead of returning a status.
    EXPECT_EQ(StatusOf([&] { (void)table.OpenBlob(S, 0, record.data(), TBlobOpenMode::Read); }), status::UnknownField);
}

}  // namespace
}  // namespace orrisel::engine
