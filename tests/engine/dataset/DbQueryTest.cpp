#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <map>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../DataFileTestSupport.h"
#include "../FaultyDiskIo.h"
#include "../KeptTableSupport.h"
#include "../SelectTestSupport.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/DiskIo.h"
#include "engine/dataset/DbParams.h"
#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/QueryParamNames.h"
#include "engine/sql/KeptStatements.h"
#include "engine/base/ValueConvert.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/Stream.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
using namespace data;

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string K(const char* utf8) { return os::Utf8ToCp949(utf8); }

// ---- named parameters

struct NameCase {
    const char* text;
    const char* expected;
    std::vector<std::string> names;
};

TEST(QueryParamNamesTest, NamesBecomeMarkersInOrder) {
    const NameCase cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = ':B'", "SELECT * FROM T WHERE A = ? AND B = ':B'", {"A"}},
        {"Where Date <= :CEDate and Date >= : CSDate", "Where Date <= ? and Date >= ?", {"CEDate", "CSDate"}},
        {"Where Date <= : CEDate and Date >= :CSDate\n", "Where Date <= ? and Date >= ?\n", {"CEDate", "CSDate"}},
        {"Where 'Date' = :CDate", "Where 'Date' = ?", {"CDate"}},
        {"A = :P or B = :p", "A = ? or B = ?", {"P", "p"}},
        {"T = '10:30' and U = \"x:y\" and V = :V", "T = '10:30' and U = \"x:y\" and V = ?", {"V"}},
        {"a::b = :C", "a:b = ?", {"C"}},
        {"(:A,:B;:C)\r\n:D", "(?,?;?)\r\n?", {"A", "B", "C", "D"}},
        {"X = :'My Name' and Y = :\"Q\"", "X = ? and Y = ?", {"My Name", "Q"}},
        {"X = :", "X = ?", {""}},
        {"X = : )", "X = ? )", {""}},
        // The names know nothing of comments: a name there is a marker too.
        {"A = :A /* :B */ -- :C\n", "A = ? /* ? */ -- ?\n", {"A", "B", "C"}},
        {"X = :'My\nName' and Y = :Y", "X = ? and Y = ?", {"My\nName", "Y"}},
        {"A = :P or B = :P", "A = ? or B = ?", {"P", "P"}},
    };
    for (const NameCase& c : cases) {
        TDbParams list;
        EXPECT_EQ(ReplaceParamNames(c.text, &list), c.expected) << c.text;
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) {
            names.push_back(list[i].Name);
            EXPECT_EQ(list[i].DataType, ftUnknown);
            EXPECT_EQ(list[i].ParamType, ptUnknown);
        }
        EXPECT_EQ(names, c.names) << c.text;
    }
}

// The rules read one byte at a time, each piece on from where the last
// ended: the plain path the scan's searches for colons and quotes skip.
void ScanByteByByte(TParamNameScan& scan, std::string_view piece) {
    const auto quote = [](char c) { return c == '\'' || c == '"'; };
    const auto endsName = [](char c) { return std::strchr("\n\r ),;", c) != nullptr && c != '\0'; };
    for (std::size_t at = 0; at < piece.size();) {
        const char c = piece[at];
        if (c == ':' && !scan.quoted && at + 1 < piece.size() && piece[at + 1] == ':') {
            scan.text += ':';
            at += 2;
        } else if (c == ':' && !scan.quoted) {
            std::size_t start = at + 1;
            while (start < piece.size() && piece[start] == ' ') ++start;
            if (start == piece.size() || endsName(piece[start])) start = at + 1;
            std::size_t end = start;
            for (; end < piece.size(); ++end) {
                if (quote(piece[end])) scan.quoted = !scan.quoted;
                else if (!scan.quoted && endsName(piece[end])) break;
            }
            std::string name(piece.substr(start, end - start));
            if (!name.empty() && quote(name.front())) {
                const char q = name.front();
                name.erase(0, 1);
                if (!name.empty() && name.back() == q) name.pop_back();
            }
            scan.names.push_back(name);
            scan.text += '?';
            at = end;
        } else {
            if (quote(c)) scan.quoted = !scan.quoted;
            scan.text += c;
            ++at;
        }
    }
}

// Texts of the bytes that matter, in runs long and short, scanned whole and
// in pieces cut anywhere: the scan that leaps to the next colon or quote
// must leave the text, names and quote state the byte-by-byte reading does.
TEST(QueryParamNamesTest, ScanLeavesWhatAByteByByteReadingDoes) {
    const std::string bytes[] = {":", "::", "'", "\"", " ", "\n", "\r", ")", ",", ";", "ab", "Date", "0123456789abcdef"};
    std::mt19937 random(29);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += bytes[random() % std::size(bytes)];
        std::vector<std::size_t> cuts = {0, text.size()};
        for (int i = static_cast<int>(random() % 3); i > 0; --i) cuts.push_back(random() % (text.size() + 1));
        std::sort(cuts.begin(), cuts.end());
        TParamNameScan scan, expected;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const std::string_view piece = std::string_view(text).substr(cuts[i], cuts[i + 1] - cuts[i]);
            scan.Scan(piece);
            ScanByteByByte(expected, piece);
        }
        ASSERT_EQ(scan.text, expected.text) << text;
        ASSERT_EQ(scan.names, expected.names) << text;
        ASSERT_EQ(scan.quoted, expected.quoted) << text;
    }
}

// ---- value forms

template <class T>
std::vector<std::uint8_t> Bytes(T value) {
    std::vector<std::uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

struct ValueCase {
    std::function<void(TDbParam&)> set;
    TFieldType type;
    std::uint8_t engineType;
    std::uint8_t subType;
    std::vector<std::uint8_t> value;
};

// 2 January 2023 (day 44928 after 30 December 1899), and its noon.
constexpr TDateTime kDay = 44928;
constexpr TDateTime kNoonDay = kDay + 0.5;

std::vector<ValueCase> ValueCases() {
    const std::int32_t day = 44928 + DateDelta;
    return {
        {[](TDbParam& p) { p.SetAsString("abc"); }, ftString, fieldtype::String, 0, {'a', 'b', 'c', 0}},
        {[](TDbParam& p) { p.SetAsSmallInt(-2); }, ftSmallint, fieldtype::Int16, 0, Bytes<std::int16_t>(-2)},
        {[](TDbParam& p) { p.SetAsWord(65535); }, ftWord, fieldtype::UInt16, 0, Bytes<std::uint16_t>(65535)},
        {[](TDbParam& p) { p.SetAsBoolean(true); }, ftBoolean, fieldtype::Boolean, 0, Bytes<std::uint16_t>(1)},
        {[](TDbParam& p) { p.SetAsInteger(-70000); }, ftInteger, fieldtype::Int32, 0, Bytes<std::int32_t>(-70000)},
        {[](TDbParam& p) { p.SetAsFloat(2.5); }, ftFloat, fieldtype::Float, 0, Bytes(2.5)},
        {[](TDbParam& p) { p.SetAsCurrency(Currency::FromScaled(12345)); }, ftCurrency, fieldtype::Float,
         fieldsubtype::Money, Bytes(1.2345)},
        {[](TDbParam& p) { p.SetAsBCD(Currency::FromScaled(12345)); }, ftBCD, fieldtype::Bcd, 0,
         Bytes<std::int64_t>(123454)},
        {[](TDbParam& p) { p.SetAsDate(kDay); }, ftDate, fieldtype::Date, 0, Bytes<std::int32_t>(day)},
        {[](TDbParam& p) { p.SetAsTime(0.25); }, ftTime, fieldtype::Time, 0, Bytes<std::int32_t>(6 * 3600000)},
        {[](TDbParam& p) { p.SetAsDateTime(kNoonDay); }, ftDateTime, fieldtype::Timestamp, 0,
         Bytes(day * 86400000.0 + 12 * 3600000.0)},
    };
}

TEST(DbParamTest, EachSetterBindsItsEngineTypeAndValueForm) {
    for (const ValueCase& c : ValueCases()) {
        TDbParams list;
        list.CreateParam(ftUnknown, "First", ptUnknown).SetAsInteger(7);
        TDbParam& param = list.CreateParam(ftUnknown, "AVeryLongParameterNameOfMoreThanThirty", ptInput);
        c.set(param);
        EXPECT_EQ(param.DataType, c.type);
        EXPECT_TRUE(param.Bound);
        EXPECT_FALSE(param.IsNull());
        ASSERT_EQ(param.DataSize(), static_cast<int>(c.value.size()));

        const TParamRecord bound = list.Bind();
        ASSERT_EQ(bound.descriptors.size(), 2u);
        const EngineFieldDescriptor& field = bound.descriptors[1];
        EXPECT_EQ(field.fieldNumber, 2);
        EXPECT_EQ(field.name, "AVeryLongParameterNameOfMoreTh");
        EXPECT_EQ(field.fieldType, c.engineType) << c.type;
        EXPECT_EQ(field.subType, c.subType) << c.type;
        EXPECT_EQ(field.physicalSize, c.value.size());
        EXPECT_EQ(field.size, c.type == ftString ? 255 : 0);
        EXPECT_EQ(field.physicalDecimals, c.type == ftBCD ? 4 : 0);
        EXPECT_EQ(field.offset, 5) << "after the first value's flag and 4 bytes";
        ASSERT_EQ(bound.record.size(), 5 + 1 + c.value.size());
        EXPECT_EQ(bound.record[0], 1);
        EXPECT_EQ(bound.record[5], 1) << "the value flag";
        EXPECT_EQ(std::vector<std::uint8_t>(bound.record.begin() + 6, bound.record.end()), c.value) << c.type;

        // Read back through the setters, the value is the same.
        TDbParam copy("Copy", c.type, ptInput);
        copy.SetData(c.value);
        std::vector<std::uint8_t> again(c.value.size());
        copy.GetData(again.data());
        EXPECT_EQ(again, c.value) << c.type;
    }
}

TEST(DbParamTest, NullsMissingValuesAndUnsupportedTypes) {
    TDbParams list;
    TDbParam& text = list.CreateParam(ftUnknown, "Text", ptUnknown);
    text.SetAsString("gone");
    text.Clear();
    EXPECT_TRUE(text.IsNull());
    EXPECT_EQ(text.AsDateTime(), 0);
    TParamRecord bound = list.Bind();
    EXPECT_EQ(bound.record, (std::vector<std::uint8_t>{0, 0})) << "a cleared text sends flag 0 and an empty text";

    list.CreateParam(ftUnknown, "Never", ptUnknown);
    EXPECT_EQ(ErrorOf([&] { list.Bind(); }), "No value for parameter 'Never'");
    EXPECT_EQ(ErrorOf([&] { list[1].DataSize(); }), "Field 'Never' is of unknown type");

    TDbParams memo;
    memo.CreateParam(ftMemo, "Note", ptInput).SetValue(Variant("text"));
    EXPECT_EQ(memo[0].DataSize(), 5);
    EXPECT_EQ(ErrorOf([&] { memo.Bind(); }), "Field 'Note' is of an unsupported type");

    TDbParams blob;
    blob.CreateParam(ftBlob, "Pic", ptInput);
    EXPECT_EQ(ErrorOf([&] { blob.Bind(); }), "Field 'Pic' is of an unsupported type");

    TDbParams longText;
    longText.CreateParam(ftUnknown, "Long", ptInput).SetAsString(std::string(255, 'x'));
    EXPECT_EQ(ErrorOf([&] { longText.Bind(); }), "Parameter 'Long' holds a text longer than 254 bytes");
    longText[0].SetAsString(std::string(254, 'x'));
    EXPECT_EQ(longText.Bind().descriptors[0].physicalSize, 255);
}

// The markers' state each path leaves, to compare.
std::vector<std::string> MarkersOf(const TDataQuery& statement) {
    std::vector<std::string> markers;
    for (const ExpressionNode* m : statement.Statement().parameters) {
        std::string state = std::to_string(m->dataType) + "/" + std::to_string(m->subType) + "/" +
                            std::to_string(m->size) + "/" + std::to_string(m->decimals) + "/" +
                            std::to_string(m->isNull) + "/";
        state.append(reinterpret_cast<const char*>(m->value.data()), m->value.size());
        markers.push_back(std::move(state));
    }
    return markers;
}

// BindInto sets each marker as SetParams sets it from Bind's record. Every
// value case, nulls, a text held as another kind and texts of 0 to 254
// bytes go through both paths on the same two statements round after
// round, each marker holding a longer value of another kind before: a
// value buffer or marker keeping bytes of an earlier value, a form taken
// from the wrong parameter or a value written short fails here. A list
// that cannot bind leaves the markers as they were on both paths.
TEST(DbParamTest, BindIntoSetsTheMarkersSetParamsSetsFromTheRecord) {
    constexpr int Markers = 5;
    std::string text = "select * from T where A = ?";
    for (int i = 1; i < Markers; ++i) text += " and A = ?";
    TDataQuery general, direct;
    for (TDataQuery* statement : {&general, &direct}) {
        statement->ResetForParse(text);
        statement->ParseStatement();
        ASSERT_EQ(statement->Statement().parameters.size(), static_cast<std::size_t>(Markers));
    }
    std::vector<std::function<void(TDbParam&)>> setters;
    for (const ValueCase& c : ValueCases()) setters.push_back(c.set);
    for (std::size_t length : {0, 1, 15, 16, 100, 254}) {
        setters.push_back([length](TDbParam& p) { p.SetAsString(std::string(length, static_cast<char>('a' + length % 26))); });
    }
    setters.push_back([](TDbParam& p) {
        p.SetAsString("gone");
        p.Clear();
    });
    setters.push_back([](TDbParam& p) {
        p.DataType = ftString;
        p.SetValue(Variant(std::int32_t{-123}));
    });
    const int n = static_cast<int>(setters.size());
    for (int round = 0; round < 3 * n; ++round) {
        TDbParams list;
        for (int i = 0; i < Markers; ++i)
            setters[static_cast<std::size_t>((round * 7 + i * (round % 5 + 1)) % n)](
                list.CreateParam(ftUnknown, "P" + std::to_string(i), ptInput));
        const TParamRecord bound = list.Bind();
        ASSERT_EQ(general.SetParams(bound.descriptors.size(), bound.descriptors, bound.record), status::Ok);
        list.BindInto(direct);
        ASSERT_EQ(MarkersOf(direct), MarkersOf(general)) << "round " << round;
    }
    const std::vector<std::string> before = MarkersOf(direct);
    TDbParams failing;
    failing.CreateParam(ftUnknown, "Set", ptInput).SetAsString("a longer text than any before it");
    failing.CreateParam(ftUnknown, "Never", ptInput);
    EXPECT_EQ(ErrorOf([&] { failing.BindInto(direct); }), "No value for parameter 'Never'");
    EXPECT_EQ(MarkersOf(direct), before) << "no marker set before every form was checked";
}

// ---- the stored "Data"

std::vector<std::uint8_t> Stored(const TDbParams& params) {
    TMemoryStream stream;
    params.WriteData(stream);
    return stream.Bytes();
}

void Load(TDbParams& params, const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream.SetPosition(0);
    params.ReadData(stream);
}

TEST(DbParamsDataTest, RoundTripKeepsEveryParameter) {
    TDbParams params;
    for (const ValueCase& c : ValueCases()) c.set(params.CreateParam(ftUnknown, "P" + std::to_string(params.Count()), ptInput));
    params.CreateParam(ftUnknown, K("미정"), ptUnknown);
    params.CreateParam(ftInteger, "NullInt", ptOutput).Clear();
    params[0].Bound = false;
    params.CreateParam(ftInteger, "Auto", ptInput).SetAsInteger(9);
    params[params.Count() - 1].DataType = ftAutoInc;

    const std::vector<std::uint8_t> bytes = Stored(params);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{1, 0, 14, 0}));
    // The first: name, parameter and data types, value size and text, is-null, bound.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + 13),
              (std::vector<std::uint8_t>{2, 'P', '0', ptInput, ftString, 4, 0, 'a', 'b', 'c', 0, 0, 0}));

    TDbParams loaded;
    loaded.CreateParam(ftString, "Old", ptInput);
    Load(loaded, bytes);
    EXPECT_TRUE(loaded == params);
    EXPECT_EQ(loaded[params.Count() - 1].DataType, ftAutoInc);
    EXPECT_TRUE(loaded[params.Count() - 2].IsNull());
}

TEST(DbParamsDataTest, ReadsTheWideVersionAndRefusesDamage) {
    // Version 2: 32-bit count, name length and value size.
    const std::vector<std::uint8_t> wide{2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'D', ptInput, ftInteger, 4, 0, 0, 0, 42, 0, 0, 0, 0, 1};
    TDbParams params;
    Load(params, wide);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0].Name, "D");
    EXPECT_EQ(params[0].AsInteger(), 42);
    EXPECT_TRUE(params[0].Bound);

    TDbParams one;
    one.CreateParam(ftUnknown, "Day", ptInput).SetAsDate(kNoonDay);
    const std::vector<std::uint8_t> good = Stored(one);
    std::vector<std::vector<std::uint8_t>> damaged{{3, 0, 0, 0}, {}, {1, 0, 5, 0}};
    for (std::size_t cut = 1; cut < good.size(); cut += 3) damaged.emplace_back(good.begin(), good.begin() + cut);
    std::vector<std::uint8_t> badSize = good;
    badSize[good.size() - 8] = 3;  // a date value of 3 bytes
    damaged.push_back(badSize);
    for (const auto& bytes : damaged) {
        TDbParams target = one;
        EXPECT_EQ(ErrorOf([&] { Load(target, bytes); }), "Unable to load bind parameters") << bytes.size();
        EXPECT_TRUE(target == one) << "a refused stream changes nothing";
    }

    TDbParams big;
    big.CreateParam(ftUnknown, "Big", ptInput).SetAsString(std::string(2048, 'x'));
    EXPECT_EQ(ErrorOf([&] { Stored(big); }), "Parameter 'Big', cannot save data larger than 2048 bytes");
    big[0].SetAsString(std::string(2047, 'x'));
    EXPECT_EQ(Stored(big).size(), 4u + 1 + 3 + 2 + 2 + 2048 + 2);
}

// ---- the text kept as the lines change

// A scan of the whole text after a change: every name a parameter, each
// taking the whole of the first before the change with exactly its name.
std::pair<std::string, TDbParams> WholeScan(const TStringList& lines, const TDbParams& before) {
    TDbParams params;
    std::string text = ReplaceParamNames(lines.Text(), &params);
    for (int i = 0; i < params.Count(); ++i) {
        for (int j = 0; j < before.Count(); ++j) {
            if (before[j].Name == params[i].Name) {
                params[i] = before[j];
                break;
            }
        }
    }
    return {text, params};
}

using QueryStep = std::function<void(TDbQuery&)>;

QueryStep Add(std::string line) {
    return [line](TDbQuery& q) { q.SQL().Add(line); };
}

// After every step that changes the lines, the text and the parameters are
// what a whole scan leaves, however the lines and parameters got there.
TEST(QueryTextTest, EveryChangeLeavesWhatAWholeScanWould) {
    const auto set = [](const char* name, int value) {
        return [=](TDbQuery& q) { q.ParamByName(name).SetAsInteger(value); };
    };
    const std::vector<std::vector<QueryStep>> scripts = {
        // As the ledger builds its statements, then again with new lines.
        {Add("Select Sum(T.Income) as InSummary"), Add("From MainDB T"), Add("Where 'Date' = :CDate"),
         set("CDate", 7), Add("and Kind = :Kind"), set("Kind", 1), [](TDbQuery& q) { q.SQL().Clear(); },
         Add("Where 'Date' = :CDate"), Add("and Item = :Kind")},
        // A name used again takes the first one's parameter, also over a value given to it since.
        {Add("Where A = :P"), set("P", 1), Add("or B = :P"), [](TDbQuery& q) { q.Params()[1].SetAsInteger(2); },
         Add("or C = :Q"), set("Q", 3), Add("and D = :P and E = :Q")},
        // A quote left open at a line end: the next line continues it.
        {Add("X = :'My"), Add("Name' and Y = :Z"), set("Z", 4), Add("and W = 'it''s :not"), Add("so' or V = :Z"),
         Add("and U = :U")},
        // The same lines added in one change, after lines scanned before: the quoted name runs on
        // into the next added line, its marker and name as a whole scan gives them.
        {Add("A = :A"), set("A", 12),
         [](TDbQuery& q) {
             q.SQL().BeginUpdate();
             q.SQL().Add("X = :'My");
             q.SQL().Add("Name' and Y = :Z");
             q.SQL().Add("and W = 'it''s :not");
             q.SQL().Add("so' or V = :A");
             q.SQL().EndUpdate();
         },
         Add("and U = :U")},
        // Double colons, blanks before a name, a name at the line end, an empty one.
        {Add("a::b = :C"), Add("and d = : D"), set("D", 5), Add("and e = :"), Add(":D")},
        // Changes other than adding lines at the end.
        {Add("A = :A"), Add("B = :B"), set("A", 6), set("B", 7), [](TDbQuery& q) { q.SQL().Put(0, "C = :C"); },
         [](TDbQuery& q) { q.SQL().Insert(0, "B2 = :B"); }, Add("A = :A"), [](TDbQuery& q) { q.SQL().Delete(1); },
         Add("D = :D"), [](TDbQuery& q) { q.SQL().SetText("E = :B\r\nF = :E"); }, Add("G = :G"),
         [](TDbQuery& q) {
             q.SQL().BeginUpdate();
             q.SQL().Add("H = :H");
             q.SQL().Add("I = :B");
             q.SQL().EndUpdate();
         }},
        // The caller's own changes of the parameter list between lines.
        {Add("A = :A"), set("A", 8), [](TDbQuery& q) { q.Params().CreateParam(ftInteger, "X", ptInput); },
         Add("B = :B"), [](TDbQuery& q) { q.Params()[0].Name = "Z"; }, Add("C = :A"),
         [](TDbQuery& q) { q.Params().Clear(); }, Add("D = :D"), set("D", 9),
         [](TDbQuery& q) { q.Params()[0].ParamType = ptInput; }, Add("E = :D")},
        // Parameters made by the caller before the first line: the first line's names take theirs.
        {[](TDbQuery& q) { q.Params().CreateParam(ftInteger, "A", ptInput).SetAsInteger(11); }, Add("A = :A"),
         Add("B = :B")},
        // Lines added with the check off go as written; with it on again the whole text is scanned.
        {Add("A = :A"), set("A", 10), [](TDbQuery& q) { q.SetParamCheck(false); }, Add("B = :B"),
         [](TDbQuery& q) { q.SetParamCheck(true); }, Add("C = :C")},
    };
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        TDbQuery q;
        for (std::size_t i = 0; i < scripts[s].size(); ++i) {
            const TStringList linesBefore = q.SQL();
            const TDbParams before = q.Params();
            scripts[s][i](q);
            if (q.SQL().Lines() == linesBefore.Lines()) continue;
            const auto [text, params] = WholeScan(q.SQL(), before);
            if (q.ParamCheck()) {
                EXPECT_EQ(q.Text(), text) << "script " << s << ", step " << i;
                EXPECT_TRUE(q.Params() == params) << "script " << s << ", step " << i;
            } else {
                EXPECT_EQ(q.Text(), q.SQL().Text()) << "script " << s << ", step " << i;
                EXPECT_TRUE(q.Params() == before) << "script " << s << ", step " << i;
            }
        }
    }
}

TEST(QueryTextTest, AddedLinesKeepValuesAndRepeatedNamesFollowTheFirst) {
    TDbQuery q;
    q.SQL().Add("Select Sum(Income) From MainDB");
    q.SQL().Add("Where 'Date' <= :CEDate");
    q.ParamByName("CEDate").SetAsDate(kDay + 7);
    q.SQL().Add("and 'Date' >= :CSDate and 'Date' <> :CEDate");
    EXPECT_EQ(q.Text(), "Select Sum(Income) From MainDB\nWhere 'Date' <= ?\nand 'Date' >= ? and 'Date' <> ?\n");
    ASSERT_EQ(q.ParamCount(), 3);
    EXPECT_EQ(q.Params()[0].AsDateTime(), kDay + 7);
    EXPECT_TRUE(q.Params()[1].IsNull());
    EXPECT_EQ(q.Params()[2].AsDateTime(), kDay + 7) << "a repeated name takes the first one's value";
    EXPECT_EQ(q.Params()[2].DataType, ftDate);

    q.Params()[2].SetAsDate(kDay);
    q.SQL().Add("Group by Kind");
    EXPECT_EQ(q.Params()[2].AsDateTime(), kDay + 7) << "the next change gives it the first one's again";

    q.SQL().Clear();
    q.SQL().Add("Where 'Date' = :CEDate");
    ASSERT_EQ(q.ParamCount(), 1);
    EXPECT_TRUE(q.Params()[0].IsNull()) << "an emptied text keeps no values";
    EXPECT_FALSE(q.Params()[0].Bound);

    // A quote open at the end of a line runs on into the next: no marker there.
    q.SQL().Add("and Item = 'it''s :A");
    q.SQL().Add(":B' and Kind = :K");
    EXPECT_EQ(q.Text(), "Where 'Date' = ?\nand Item = 'it''s :A\n:B' and Kind = ?\n");
    ASSERT_EQ(q.ParamCount(), 2);
    EXPECT_EQ(q.Params()[1].Name, "K");
}

// ---- the component

constexpr int kDay0 = 45000;  // the first Sunday of the test ledger

class DbQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orrisel-dbquery-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        Session().SetActive(true);
        TTableCreateArgs args = ledger::EntryTable();
        TDataFile table;
        table.SetFileName(Path());
        table.SetExclusive(true);
        table.CreateTable(args);
        table.OpenTable();
        testing::AppendTestRows(table, Rows());
    }
    void TearDown() override {
        Session().SetActive(false);
        fs::remove_all(dir_);
    }

    static std::string Day(int offset) { return std::to_string(DateDelta + kDay0 + offset); }
    // RecNo, Date, Kind, Item, Income, Outcome.
    static testing::TTestRows Rows() {
        const std::string in = K("수입"), out = K("지출");
        return {{"1", Day(0), in, K("주일헌금"), "1000", "0"},   {"2", Day(0), in, K("십일조"), "2000", "0"},
                {"3", Day(0), out, K("교육비"), "0", "300"},    {"4", Day(7), in, K("주일헌금"), "1500", "0"},
                {"5", Day(7), out, "youth camp", "0", "700"},  {"6", Day(14), in, K("감사헌금"), "500", "0"},
                {"7", Day(14), out, "youth choir", "0", "200"}, {"8", Day(21), in, K("십일조"), "2500", "0"}};
    }
    std::string Path() const { return (dir_ / "MainDb").string(); }

    // As the ledger sets a query up.
    void SetSql(TDbQuery& q, const std::vector<std::string>& lines) {
        q.Close();
        q.SQL().Clear();
        q.SetDatabaseName(dir_.string());
        for (const std::string& line : lines) q.SQL().Add(line);
    }
    // Every row from the first, its fields' texts joined by "|".
    static std::vector<std::string> RowsOf(TDbQuery& q) {
        std::vector<std::string> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::string row;
            for (TField* f : q.Fields()) row += (row.empty() ? "" : "|") + f->AsString();
            rows.push_back(row);
        }
        return rows;
    }
    bool OpensExclusively() {
        TDataFile table;
        table.SetFileName(Path());
        table.SetExclusive(true);
        try {
            table.OpenTable();
        } catch (const EDbEngineError&) {
            return false;
        }
        table.CloseTable();
        return true;
    }

    fs::path dir_;
};

TEST_F(DbQueryTest, NewQueryDefaultsAndSqlChangesKeepSurvivingValues) {
    TDbQuery q;
    EXPECT_TRUE(q.ParamCheck());
    EXPECT_EQ(q.LockRetryCount(), 15);
    EXPECT_EQ(q.LockWaitTime(), 100);
    EXPECT_FALSE(q.StrictChangeDetection());
    EXPECT_FALSE(q.RequestLive());
    EXPECT_EQ(q.EngineVersion(), "1.18");
    EXPECT_EQ(q.RowsAffected(), -1);

    SetSql(q, {"select * from MainDb", "where Date <= :CEDate and Date >= : CSDate"});
    ASSERT_EQ(q.ParamCount(), 2);
    q.ParamByName("cedate").SetAsDate(kDay0 + 7);
    q.ParamByName("CSDate").SetAsDate(kDay0);
    EXPECT_EQ(q.Text(), "select * from MainDb\nwhere Date <= ? and Date >= ?\n");
    EXPECT_EQ(ErrorOf([&] { q.ParamByName("Nope"); }), "Parameter 'Nope' not found");

    q.SQL().Put(1, "where Date >= :CSDate and Kind = :Kind");
    ASSERT_EQ(q.ParamCount(), 2);
    EXPECT_EQ(q.Params()[0].Name, "CSDate");
    EXPECT_EQ(q.Params()[0].AsDateTime(), kDay0) << "a surviving name keeps its value";
    EXPECT_FALSE(q.Params()[1].Bound);

    TDbQuery other;
    other.SQL().Add("select * from MainDb where Date >= :CSDate and Kind = :Kind");
    other.ParamByName("Kind").SetAsString(K("수입"));
    q.SetParams(other.Params());
    EXPECT_EQ(q.ParamByName("Kind").AsString(), K("수입"));
    EXPECT_TRUE(q.ParamByName("CSDate").IsNull()) << "assigned by name, with its null";

    int changes = 0;
    TStringList same;
    same.SetText(q.SQL().Text());
    q.SQL().OnChange = [&, keep = q.SQL().OnChange](TStringList& s) { ++changes; keep(s); };
    q.SetSQL(same);
    EXPECT_EQ(changes, 0) << "the same text changes nothing";
    TStringList next;
    next.Add("select * from MainDb where RecNo = :R");
    q.SetSQL(next);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(q.ParamCount(), 1);
}

TEST_F(DbQueryTest, LedgerSumsOpenAgainWithNewDates) {
    TDbQuery q;
    const auto sums = [&](int offset) {
        SetSql(q, {"Select Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary", "From MainDB T",
                   "Where 'Date' = :CDate"});
        q.ParamByName("CDate").SetAsDate(kDay0 + offset);
        q.Open();
        return std::make_pair(q.FieldByName("InSummary").AsCurrency(), q.FieldByName("OutSummary").AsCurrency());
    };
    EXPECT_EQ(sums(0), std::make_pair(Currency::FromUnits(3000), Currency::FromUnits(300)));
    EXPECT_EQ(sums(7), std::make_pair(Currency::FromUnits(1500), Currency::FromUnits(700)));
    EXPECT_EQ(sums(3), std::make_pair(Currency{}, Currency{})) << "a day without entries sums to nothing";
    EXPECT_TRUE(q.FieldByName("InSummary").IsNull());
    EXPECT_EQ(sums(21), std::make_pair(Currency::FromUnits(2500), Currency{}));

    // A range with blanks after the colons ("Date" unquoted is today).
    SetSql(q, {"Select Sum(Income) as InSummary From MainDB", "Where 'Date' <= : CEDate and 'Date' >= : CSDate"});
    q.ParamByName("CSDate").SetAsDate(kDay0 + 1);
    q.ParamByName("CEDate").SetAsDate(kDay0 + 14);
    q.Open();
    EXPECT_EQ(q.FieldByName("InSummary").AsCurrency(), Currency::FromUnits(2000));

    // The month query's first text, as the data module sets it.
    SetSql(q, {"Select Kind, Item, Sum(Income) as InSummary, Sum(OutCome) as OutSummary", "From MainDB",
               "Where Date <= :CEDate and Date >= : CSDate", "Group by Kind, Item"});
    q.ParamByName("CSDate").SetAsDate(kDay0);
    q.ParamByName("CEDate").SetAsDate(kDay0 + 30);
    EXPECT_NO_THROW(q.Open());
}

TEST_F(DbQueryTest, LinesAddedAfterAPrepareRunTheLongerText) {
    TDbQuery q;
    SetSql(q, {"Select RecNo From MainDb", "Where 'Date' = :CDate"});
    q.ParamByName("CDate").SetAsDate(kDay0);
    q.Prepare();
    q.Open();
    EXPECT_EQ(RowsOf(q), (std::vector<std::string>{"1", "2", "3"}));
    q.SQL().Add("and Kind = :Kind");
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.Prepared()) << "a changed text is prepared again";
    q.ParamByName("Kind").SetAsString(K("지출"));
    q.Open();
    EXPECT_EQ(RowsOf(q), (std::vector<std::string>{"3"}));
    EXPECT_EQ(q.ParamByName("CDate").AsDateTime(), kDay0) << "the value given before the line was added";
}

TEST_F(DbQueryTest, PerItemQueryReturnsEachValuesOwnRows) {
    const std::vector<std::string> sql{
        "select Item, Kind, 'Date', Income, Outcome from maindb where Item like :PItem order by Date"};
    const std::pair<std::string, std::size_t> values[] = {
        {K("%헌금%"), 3}, {"%youth%", 2}, {K("십일조"), 2}, {K("교육비"), 1}, {"nothing", 0}};
    TDbQuery q;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [value, count] : values) {
            q.Close();
            if (q.SQL().Count() == 0) SetSql(q, sql);
            q.ParamByName("PItem").SetAsString(value);
            q.Open();
            TDbQuery fresh;
            SetSql(fresh, sql);
            fresh.ParamByName("PItem").SetAsString(value);
            fresh.Open();
            const std::vector<std::string> expected = RowsOf(fresh);
            EXPECT_EQ(expected.size(), count) << value;
            EXPECT_EQ(RowsOf(q), expected) << value;
        }
    }
}

TEST_F(DbQueryTest, ParamCheckOffHandsTheTextAsWritten) {
    TDbQuery q;
    q.SetParamCheck(false);
    SetSql(q, {"select RecNo from MainDb where RecNo = :R"});
    EXPECT_EQ(q.ParamCount(), 0);
    EXPECT_EQ(q.Text(), "select RecNo from MainDb where RecNo = :R\n");
    EXPECT_THROW(q.Open(), EDbEngineError) << "the engine knows only \"?\"";
    EXPECT_FALSE(q.Prepared());

    SetSql(q, {"select RecNo from MainDb where RecNo = ?"});
    q.Params().CreateParam(ftInteger, "R", ptInput).SetAsInteger(6);
    q.Open();
    EXPECT_EQ(RowsOf(q), std::vector<std::string>{"6"});
}

TEST_F(DbQueryTest, PreparingAndItsErrors) {
    TDbQuery q;
    q.SetDatabaseName(dir_.string());
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "No SQL statement available");
    q.SQL().Add("");
    EXPECT_EQ(ErrorOf([&] { q.Prepare(); }), "No SQL statement available");
    EXPECT_EQ(q.Database(), nullptr);

    q.SQL().Clear();
    q.SQL().Add("select * from NoSuchTable");
    EXPECT_THROW(q.Prepare(), EDbEngineError);
    EXPECT_FALSE(q.Prepared());
    EXPECT_EQ(q.Database(), nullptr) << "a failed prepare gives the database back";

    q.SQL().Clear();
    q.SQL().Add("select RecNo from MainDb where Kind = :Kind");
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "No value for parameter 'Kind'");
    q.ParamByName("Kind").SetAsString(K("지출"));
    q.Prepare();
    EXPECT_TRUE(q.Prepared());
    ASSERT_NE(q.Database(), nullptr);
    q.Open();
    EXPECT_EQ(RowsOf(q), (std::vector<std::string>{"3", "5", "7"}));
    EXPECT_EQ(ErrorOf([&] { q.UnPrepare(); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { q.Prepare(); }), "Cannot perform this operation on an open dataset");
    q.Disconnect();
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.Prepared());
    EXPECT_EQ(q.Database(), nullptr);
}

TEST_F(DbQueryTest, RequestLiveEditsTheSourceTable) {
    TDbQuery q;
    q.SetRequestLive(true);
    SetSql(q, {"select * from MainDb where Kind = :Kind"});
    q.ParamByName("Kind").SetAsString(K("지출"));
    q.Open();
    ASSERT_TRUE(q.CanModify());
    EXPECT_EQ(q.RecordCount(), 3);
    q.Edit();
    q.FieldByName("Bigo").SetAsString("paid");
    q.FieldByName("Outcome").SetAsFloat(350);
    q.Post();
    q.Close();

    TDbQuery check;
    SetSql(check, {"select Bigo, Outcome from MainDb where RecNo = 3"});
    check.Open();
    EXPECT_EQ(RowsOf(check), std::vector<std::string>{"paid|350"});
    check.Close();

    q.ParamByName("Kind").SetAsString(K("수입"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 5) << "the live result follows the new value";
    q.Close();
    EXPECT_TRUE(OpensExclusively());
}

TEST_F(DbQueryTest, ExecSqlCountsTheRowsItChanges) {
    TDbQuery q;
    SetSql(q, {"update MainDb set Bigo = :Note where Kind = :Kind"});
    q.ParamByName("Note").SetAsString("checked");
    q.ParamByName("Kind").SetAsString(K("수입"));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 5);
    EXPECT_FALSE(q.Prepared()) << "prepared for the run only";

    q.Prepare();
    for (const char* kind : {"수입", "지출"}) {
        q.ParamByName("Kind").SetAsString(K(kind));
        q.ParamByName("Note").SetAsString(K(kind));
        q.ExecSQL();
    }
    EXPECT_EQ(q.RowsAffected(), 3);
    EXPECT_TRUE(q.Prepared());
    EXPECT_TRUE(OpensExclusively());

    SetSql(q, {"delete from MainDb where Item = :Item"});
    q.ParamByName("Item").SetAsString(K("십일조"));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);

    SetSql(q, {"select RecNo, Bigo from MainDb"});
    q.Open();
    EXPECT_EQ(RowsOf(q).size(), 6u);
    q.First();
    EXPECT_EQ(q.FieldByName("Bigo").AsString(), K("수입"));
    EXPECT_EQ(ErrorOf([&] { q.ExecSQL(); }), "Cannot perform this operation on an open dataset");
    q.Close();
    q.SQL().Clear();
    EXPECT_EQ(ErrorOf([&] { q.ExecSQL(); }), "No SQL statement available");
}

TEST_F(DbQueryTest, DataSourceParametersFollowTheMaster) {
    TDbQuery master;
    SetSql(master, {"select distinct Item from MainDb"});
    TDataSource source;
    source.SetDataSet(&master);
    TDbQuery detail;
    SetSql(detail, {"select RecNo from MainDb where Item = :Item order by RecNo"});
    detail.SetDataSource(&source);
    master.Open();
    detail.Open();
    std::vector<std::string> seen;
    for (; !master.Eof(); master.Next()) {
        std::string recNos;
        for (const std::string& row : RowsOf(detail)) recNos += row + " ";
        seen.push_back(master.FieldByName("Item").AsString() + ": " + recNos);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected{"youth camp: 5 ", "youth choir: 7 ", K("감사헌금") + ": 6 ",
                                      K("교육비") + ": 3 ",  K("십일조") + ": 2 8 ", K("주일헌금") + ": 1 4 "};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(detail.ParamByName("Item").Bound) << "still taken from the master";

    detail.ParamByName("Item").SetAsString(K("교육비"));
    master.First();
    EXPECT_EQ(RowsOf(detail), std::vector<std::string>{"3"}) << "a bound value is kept";

    TDataSource own;
    own.SetDataSet(&detail);
    EXPECT_EQ(ErrorOf([&] { detail.SetDataSource(&own); }), "Circular datalinks are not allowed");
    EXPECT_EQ(detail.DataSource(), &source);
}

TEST_F(DbQueryTest, ClosingReleasesTheTables) {
    TDbQuery q;
    SetSql(q, {"select Item, Sum(Income) from MainDb where Kind = :Kind group by Item"});
    q.ParamByName("Kind").SetAsString(K("수입"));
    q.Open();
    EXPECT_FALSE(OpensExclusively());
    q.Close();
    EXPECT_TRUE(q.Prepared());
    EXPECT_TRUE(OpensExclusively());
    q.ParamByName("Kind").SetAsString(K("지출"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_FALSE(OpensExclusively());
    q.Disconnect();
    q.Prepare();
    EXPECT_TRUE(OpensExclusively()) << "a prepared query that is not open holds no table";
}

TEST_F(DbQueryTest, ClosingTheSessionDisconnectsAPreparedQuery) {
    TDbQuery q;
    SetSql(q, {"select * from MainDb"});
    q.Prepare();
    ASSERT_NE(q.Database(), nullptr);
    Session().SetActive(false);
    EXPECT_FALSE(q.Prepared());
    EXPECT_EQ(q.Database(), nullptr);
    EXPECT_TRUE(OpensExclusively());
}

TEST_F(DbQueryTest, ProgressIsToldAndCanAbort) {
    TDbQuery q;
    SetSql(q, {"select RecNo from MainDb"});
    int calls = 0;
    q.OnQueryProgress = [&](TDbQuery& sender, std::int32_t, std::uint16_t percent, bool& abort) {
        EXPECT_EQ(&sender, &q);
        EXPECT_LE(percent, 100);
        abort = ++calls == 3;
    };
    q.Open();
    EXPECT_GE(calls, 3);
    EXPECT_LT(q.RecordCount(), 8) << "aborted after the third row";
}

// A dataset over a table someone else owns, as a query reads its statement's.
class BorrowingDataSet : public TDbDataSet {
public:
    explicit BorrowingDataSet(TDataFile& file) : file_(file) {}

protected:
    TDbCursorHandle OpenHandle() override { return TDbCursorHandle::Borrowed(&file_); }

private:
    TDataFile& file_;
};

TEST_F(DbQueryTest, ADataSetLetsGoOfABorrowedTableWithoutClosingIt) {
    TDataFile table;
    table.SetFileName(Path());
    table.OpenTable();
    {
        BorrowingDataSet data(table);
        data.SetFilter("Income > 1200");
        data.SetFiltered(true);
        data.Open();
        EXPECT_EQ(data.RecordCount(), 3);
        data.Close();
        EXPECT_TRUE(table.TableOpen());
        data.Open();
    }
    EXPECT_TRUE(table.TableOpen()) << "freeing the dataset leaves the table to its owner";
    EXPECT_EQ(TDataFileCursor(table).GetRecordCount(), 8) << "and takes its filters along";
    table.CloseTable();
}

int OpenFiles() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(DbQueryTest, ThousandReopensKeepFilesAndFiltersFlat) {
    TDbQuery sums;
    TDbQuery live;
    live.SetRequestLive(true);
    SetSql(live, {"select * from MainDb where Kind = :Kind"});
    live.SetFilter("Income > 600 or Outcome > 600");
    live.SetFiltered(true);
    SetSql(sums, {"Select Sum(T.Income) as InSummary", "From MainDB T", "Where 'Date' = :CDate"});
    const auto run = [&](int i) {
        sums.Close();
        sums.ParamByName("CDate").SetAsDate(kDay0 + 7 * (i % 4));
        sums.Open();
        const Currency expected[] = {Currency::FromUnits(3000), Currency::FromUnits(1500), Currency::FromUnits(500),
                                     Currency::FromUnits(2500)};
        ASSERT_EQ(sums.FieldByName("InSummary").AsCurrency(), expected[i % 4]) << i;
        live.Close();
        live.ParamByName("Kind").SetAsString(K(i % 2 ? "수입" : "지출"));
        live.Open();
        ASSERT_EQ(live.RecordCount(), i % 2 ? 4 : 1) << i;
    };
    run(0);
    const int files = OpenFiles();
    for (int i = 1; i <= 1000 && !HasFatalFailure(); ++i) run(i);
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_TRUE(sums.Prepared() && live.Prepared()) << "each ran again as prepared";
    sums.Close();
    live.Close();
    EXPECT_TRUE(OpensExclusively());
}

// ---- statements kept for the next run of their text

// One DML text run through a fresh query each time, as the ledger posts an
// entry, and what its target must hold afterwards.
struct KeptCase {
    const char* what;
    bool numbered;  // the text takes the new row's RecNo as :R
    std::vector<std::string> sql;
    std::vector<std::pair<const char*, std::string>> params;
    const char* check;  // a SELECT whose rows tell that the run hit the right fields
    std::vector<std::string> expected;
};

std::vector<KeptCase> KeptCases() {
    return {{"insert",
             true,
             {"insert into MainDb (RecNo, Item, Income, Bigo)", "values (:R, :I, 42, :B)"},
             {{"I", "spare"}, {"B", "added"}},
             "select Item, Income, Bigo from MainDb where Item = 'spare'",
             {"spare|42|added"}},
            {"update",
             false,
             {"update MainDb set Bigo = :B", "where Item = :I"},
             {{"B", "paid"}, {"I", "youth camp"}},
             "select RecNo, Item, Bigo from MainDb where Bigo = 'paid'",
             {"5|youth camp|paid"}},
            {"delete",
             false,
             {"delete from MainDb", "where Item = :I"},
             {{"I", "youth choir"}},
             "select RecNo from MainDb where Outcome > 0",
             {"3", "5"}}};
}

class KeptStatementTest : public DbQueryTest {
protected:
    void Run(const KeptCase& c, const std::string& directory, int recNo = 20) {
        TDbQuery q;
        q.SQL().Clear();
        q.SetDatabaseName(directory);
        for (const std::string& line : c.sql) q.SQL().Add(line);
        for (const auto& [name, value] : c.params) q.ParamByName(name).SetAsString(value);
        if (c.numbered) q.ParamByName("R").SetAsInteger(recNo);
        q.ExecSQL();
        EXPECT_EQ(q.RowsAffected(), 1) << c.what;
    }
    std::vector<std::string> Check(const KeptCase& c) {
        TDbQuery q;
        SetSql(q, {c.check});
        q.Open();
        std::vector<std::string> rows = RowsOf(q);
        q.Close();
        return rows;
    }
    // The entry table made anew with its test rows; `shifted`, with a text
    // field in front of Date, which moves every later field to another
    // number and offset (the index definitions follow their fields).
    void MakeTable(const fs::path& directory, bool shifted) {
        TDataFile table;
        table.SetFileName((directory / "MainDb").string());
        if (fs::exists(directory / "MainDb.DAT")) table.DeleteTable();
        TTableCreateArgs args = ledger::EntryTable();
        testing::TTestRows rows = Rows();
        if (shifted) {
            args.fields.insert(args.fields.begin() + 1, ledger::Field(2, "Note", fieldtype::String, 12));
            for (std::size_t i = 0; i < args.fields.size(); ++i)
                args.fields[i].fieldNumber = static_cast<std::uint16_t>(i + 1);
            args.indexes = {ledger::Index("", {ledger::RecNo}, true), ledger::Index("ITEM", {ledger::Item + 1}, false),
                            ledger::Index("DATE", {ledger::Date + 1}, false)};
            for (auto& row : rows) row.insert(row.begin() + 1, "moved");
        }
        table.SetExclusive(true);
        table.CreateTable(args);
        table.OpenTable();
        testing::AppendTestRows(table, rows);
        table.CloseTable();
    }
    static std::size_t KeptCount() { return GetEngineSession().KeptStatements().Count(); }
};

TEST_F(KeptStatementTest, ARunOfTheSameTextTakesUpTheStatementItLeft) {
    const KeptCase insert = KeptCases().front();
    Run(insert, dir_.string(), 20);
    EXPECT_EQ(KeptCount(), 1u);
    Run(insert, dir_.string(), 21);
    EXPECT_EQ(KeptCount(), 1u) << "taken up and kept again, not kept twice";
    EXPECT_EQ(Check(insert), (std::vector<std::string>{"spare|42|added", "spare|42|added"}));
    EXPECT_EQ(KeptCount(), 1u) << "a SELECT is kept apart";
    EXPECT_TRUE(OpensExclusively()) << "what is kept holds no file";

    TDbQuery failing;
    SetSql(failing, {"insert into MainDb (RecNo, Item) values (1, 'twice')"});
    EXPECT_ANY_THROW(failing.ExecSQL()) << "RecNo 1 is there";
    EXPECT_EQ(KeptCount(), 1u) << "a run that failed leaves nothing";
    Session().SetActive(false);
    Session().SetActive(true);
    EXPECT_EQ(KeptCount(), 0u) << "the session's end frees what it kept";
}

// The directory is one whether it is given with its trailing separator or
// without: the statement kept under one spelling is taken up under the other.
TEST_F(KeptStatementTest, TheDirectoryWithOrWithoutItsSeparatorTakesUpTheSameStatement) {
    const KeptCase insert = KeptCases().front();
    const std::string plain = dir_.string();
    ASSERT_NE(plain.back(), '/');
    Run(insert, plain, 20);
    EXPECT_EQ(KeptCount(), 1u);
    Run(insert, plain + "/", 21);
    EXPECT_EQ(KeptCount(), 1u) << "taken up under the other spelling, not kept twice";
    Run(insert, plain, 22);
    EXPECT_EQ(KeptCount(), 1u);
    EXPECT_EQ(Check(insert), (std::vector<std::string>{"spare|42|added", "spare|42|added", "spare|42|added"}));
}

// A statement taken up hands its kept name back to the caller, who keeps it
// again under that name. A name held from before (empty, longer, another
// text's or directory's, one of the same length) must never become the
// name: the statement is kept under its own text's name and found by it alone.
TEST_F(KeptStatementTest, ANameHeldFromBeforeKeepsTheStatementUnderItsOwnText) {
    const KeptCase insert = KeptCases().front();
    Run(insert, dir_.string(), 20);
    TDbQuery shaped;
    for (const std::string& line : insert.sql) shaped.SQL().Add(line);
    const std::string text = shaped.Text();
    const std::string directory = TDataQuery::StoredDirectory(dir_.string());
    const std::string other = "delete from MainDb where Item = ?";
    const std::string own = directory + std::string(1, '\0') + text;
    std::string sameLength = own;
    sameLength[1] = static_cast<char>(sameLength[1] ^ 1);
    const std::string held[] = {"", own + " and more", directory + std::string(1, '\0') + other,
                                "/elsewhere/" + std::string(1, '\0') + text, sameLength, own};
    for (const std::string& before : held) {
        SCOPED_TRACE(before.size());
        ASSERT_TRUE(GetEngineSession().KeptStatements().Visit(own, [](TKeptTables::TEntry&) {}))
            << "kept under its own text's name";
        std::string key = before;
        std::unique_ptr<TDataQuery> statement = TakeKeptStatement(directory, text, key);
        ASSERT_NE(statement, nullptr);
        EXPECT_EQ(key, own) << "the name it was kept under, handed back";
        std::string missed = before;
        EXPECT_EQ(TakeKeptStatement(directory, text, missed), nullptr) << "taken, so kept no more";
        EXPECT_EQ(missed, before) << "nothing found leaves the caller's string as it was";
        KeepStatement(std::move(statement), text, before);
        EXPECT_EQ(KeptCount(), 1u);
        for (const auto& [dir, txt] : {std::pair{directory, other}, std::pair{std::string("/elsewhere/"), text}})
            EXPECT_EQ(TakeKeptStatement(dir, txt, missed), nullptr) << "found by another text or directory";
    }
    Run(insert, dir_.string(), 21);
    EXPECT_EQ(KeptCount(), 1u) << "taken up by the next run of its text";
    EXPECT_EQ(Check(insert), (std::vector<std::string>{"spare|42|added", "spare|42|added"}));
}

// A text run again after its target was made anew with its fields in other
// places: the statement it left must not write or search by the old ones.
TEST_F(KeptStatementTest, ARunAfterTheTargetChangedBindsItsFieldsAfresh) {
    for (const KeptCase& c : KeptCases()) {
        MakeTable(dir_, false);
        Run(c, dir_.string());
        EXPECT_EQ(Check(c), c.expected) << c.what << " before the change";
        MakeTable(dir_, true);
        Run(c, dir_.string());
        EXPECT_EQ(Check(c), c.expected) << c.what << " after the change";
        TDbQuery moved;
        SetSql(moved, {"select Note from MainDb"});
        moved.Open();
        for (const std::string& note : RowsOf(moved)) EXPECT_TRUE(note == "moved" || note.empty()) << c.what << ": " << note;
        moved.Close();
    }
}

// Table names without a folder are found in the query's database directory:
// the same text there names another table.
TEST_F(KeptStatementTest, TheSameTextInAnotherDirectoryWritesThere) {
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    MakeTable(other, false);
    const KeptCase insert = KeptCases().front();
    Run(insert, dir_.string());
    Run(insert, other.string());
    EXPECT_EQ(Check(insert), std::vector<std::string>{"spare|42|added"});
    TDbQuery there;
    there.SetDatabaseName(other.string());
    there.SQL().Add(insert.check);
    there.Open();
    EXPECT_EQ(RowsOf(there), std::vector<std::string>{"spare|42|added"}) << "the other directory's table got its row";
    there.Close();
}

// A "?" marker gets its value from the query's parameters each run; a query
// that gives none must not find the last run's value in a statement taken up.
TEST_F(KeptStatementTest, AMarkerWithoutAParameterKeepsNoValueOfAnotherRun) {
    int recNo = 30;
    const auto run = [&](bool withValue) {
        TDbQuery q;
        q.SetParamCheck(false);
        SetSql(q, {"insert into MainDb (RecNo, Item, Income) values (?, 'marker', ?)"});
        q.Params().CreateParam(ftInteger, "R", ptInput).SetAsInteger(recNo++);
        if (withValue) q.Params().CreateParam(ftFloat, "A", ptInput).SetAsFloat(77);
        return ErrorOf([&] { q.ExecSQL(); });
    };
    const auto incomes = [&] {
        TDbQuery q;
        SetSql(q, {"select Income from MainDb where Item = 'marker'"});
        q.Open();
        std::vector<std::string> rows = RowsOf(q);
        q.Close();
        return rows;
    };
    const std::string fresh = run(false);
    const std::vector<std::string> freshRows = incomes();
    EXPECT_EQ(run(true), "no error");
    std::vector<std::string> expected = freshRows;
    expected.push_back("77");
    EXPECT_EQ(incomes(), expected);
    EXPECT_EQ(run(false), fresh) << "as a fresh parse does";
    expected.insert(expected.end(), freshRows.begin(), freshRows.end());
    EXPECT_EQ(incomes(), expected);
}

// Between runs of the same INSERT, whose target this session opens again
// from what the last run closed, another session appends rows and later
// rebuilds the table, and a run here fails on a RecNo that is there: every
// run must write after the rows the files hold then, into the table as it
// is then, and every row must be found by each of its keys.
TEST_F(KeptStatementTest, InsertsBetweenChangesElsewhereLandAfterThem) {
    const KeptCase insert = KeptCases().front();
    const auto appendElsewhere = [&](int first, int count) {
        testing::InFreshSession([&] {
            TDataFile table;
            testing::OpenIn(table, Path(), {false, false});
            for (int recNo = first; recNo < first + count; ++recNo)
                table.InsertRecord(ledger::Entry(table, recNo, "elsewhere").data());
            table.CloseTable();
        });
    };
    Run(insert, dir_.string(), 20);
    appendElsewhere(21, 5);
    Run(insert, dir_.string(), 26);
    TDbQuery twice;
    SetSql(twice, {"insert into MainDb (RecNo, Item) values (:R, 'twice')"});
    twice.ParamByName("R").SetAsInteger(26);
    EXPECT_ANY_THROW(twice.ExecSQL()) << "RecNo 26 is there";
    Run(insert, dir_.string(), 27);
    appendElsewhere(28, 3);
    testing::InFreshSession([&] {
        TDataFile table;
        table.SetFileName(Path());
        ledger::RebuildEntryTable(table);
    });
    Run(insert, dir_.string(), 31);
    Run(insert, dir_.string(), 32);
    EXPECT_EQ(Check(insert), std::vector<std::string>(5, "spare|42|added"));
    TDataFile table;
    testing::OpenIn(table, Path(), {false, true});
    std::vector<std::int32_t> expected;
    for (std::int32_t recNo = 1; recNo <= 8; ++recNo) expected.push_back(recNo);
    for (std::int32_t recNo = 20; recNo <= 32; ++recNo) expected.push_back(recNo);
    EXPECT_EQ(ledger::ConsistencyProblems(table, expected), "");
}

// Between runs of the same UPDATE and DELETE, whose target this session opens
// again from the object the last run closed, another session appends rows
// they match, deletes one of them and later rebuilds the table: each run
// must change the rows the files hold then, no more and no fewer, and every
// row left must be found by each of its keys.
TEST_F(KeptStatementTest, UpdatesAndDeletesBetweenChangesElsewhereMeetTheRowsThere) {
    const auto elsewhere = [&](const std::function<void(TDataFile&)>& change) {
        testing::InFreshSession([&] {
            TDataFile table;
            testing::OpenIn(table, Path(), {false, false});
            change(table);
            table.CloseTable();
        });
    };
    const auto append = [&](int first, int count, const std::string& item) {
        elsewhere([&](TDataFile& table) {
            for (int recNo = first; recNo < first + count; ++recNo)
                table.InsertRecord(ledger::Entry(table, recNo, item).data());
        });
    };
    const std::vector<std::string> update{"update MainDb set Bigo = :B", "where Item = :I"};
    const std::vector<std::string> remove{"delete from MainDb", "where Item = :I"};
    const auto run = [&](const std::vector<std::string>& sql, const std::string& item) {
        TDbQuery q;
        SetSql(q, sql);
        q.ParamByName("I").SetAsString(item);
        if (&sql == &update) q.ParamByName("B").SetAsString("seen");
        q.ExecSQL();
        return q.RowsAffected();
    };
    const auto rows = [&] {
        TDbQuery q;
        SetSql(q, {"select RecNo, Item, Bigo from MainDb order by RecNo"});
        q.Open();
        std::vector<std::string> found = RowsOf(q);
        q.Close();
        return found;
    };
    const std::vector<std::string> before = rows();
    EXPECT_EQ(run(update, "gone"), 0);
    EXPECT_EQ(run(remove, "gone"), 0);
    ASSERT_EQ(KeptCount(), 2u) << "both kept";
    append(20, 3, "gone");
    EXPECT_EQ(run(update, "gone"), 3);
    EXPECT_EQ(run(remove, "gone"), 3);
    append(23, 2, "gone");
    append(25, 1, "stays");
    EXPECT_EQ(run(update, "stays"), 1);
    elsewhere([&](TDataFile& table) {
        table.SetCurrentRecord(ledger::FindRecNo(table, 23));
        table.DeleteRecord(true);
    });
    EXPECT_EQ(run(remove, "gone"), 1) << "RecNo 23 went elsewhere";
    testing::InFreshSession([&] {
        TDataFile table;
        table.SetFileName(Path());
        ledger::RebuildEntryTable(table);
    });
    append(26, 2, "gone");
    EXPECT_EQ(run(remove, "gone"), 2);
    EXPECT_EQ(run(update, "stays"), 1);
    EXPECT_EQ(run(remove, "gone"), 0);
    std::vector<std::string> expected = before;
    expected.push_back("25|stays|seen");
    EXPECT_EQ(rows(), expected);
    TDataFile table;
    testing::OpenIn(table, Path(), {false, true});
    std::vector<std::int32_t> recNos{1, 2, 3, 4, 5, 6, 7, 8, 25};
    EXPECT_EQ(ledger::ConsistencyProblems(table, recNos), "");
}

// Another session gives Income a minimum between two runs of the same INSERT
// here, and later drops it: each run checks the rules the table holds then,
// though the statement, its target's fields and their rules were kept by
// this session between the runs.
TEST_F(KeptStatementTest, ARuleChangedElsewhereBetweenTwoInsertsIsChecked) {
    MakeTable(dir_, false);
    const auto run = [&](int recNo, double income) {
        TDbQuery q;
        SetSql(q, {"insert into MainDb (RecNo, Item, Income)", "values (:R, 'ruled', :A)"});
        q.ParamByName("R").SetAsInteger(recNo);
        q.ParamByName("A").SetAsFloat(income);
        return ErrorOf([&] { q.ExecSQL(); });
    };
    const auto setMinimum = [&](const char* minimum) {
        testing::InFreshSession([&] { ledger::SetIncomeMinimum(Path(), minimum); });
    };
    const auto ruled = [&] {
        TDbQuery q;
        SetSql(q, {"select RecNo from MainDb where Item = 'ruled'"});
        q.Open();
        std::vector<std::string> rows = RowsOf(q);
        q.Close();
        return rows;
    };
    ASSERT_EQ(run(40, 5), "no error");
    ASSERT_EQ(KeptCount(), 1u);
    setMinimum("0");
    EXPECT_NE(run(41, -5), "no error") << "the minimum added elsewhere";
    EXPECT_EQ(run(42, 5), "no error");
    EXPECT_NE(run(43, -5), "no error") << "the minimum as the last run left it";
    setMinimum("");
    EXPECT_EQ(run(44, -5), "no error") << "the minimum dropped elsewhere";
    EXPECT_EQ(ruled(), (std::vector<std::string>{"40", "42", "44"}));
}

// ---- SELECTs kept for the next run of their text

class KeptSelectTest : public KeptStatementTest {
protected:
    // The day's sums through a fresh query, as the ledger asks for them.
    std::vector<std::string> Sums(int day) {
        TDbQuery q;
        SetSql(q, {"select Sum(Income), Sum(Outcome) from MainDb where 'Date' = :D"});
        q.ParamByName("D").SetAsDate(kDay0 + day);
        q.Open();
        std::vector<std::string> rows = RowsOf(q);
        q.Close();
        return rows;
    }
    static std::size_t KeptQueries() { return GetEngineSession().KeptQueries().Count(); }
    // A row (its day by its number, as Entry sets it) with an income of 25
    // inserted by another session's writer that tries each lock once.
    TStatus InsertOnceElsewhere(int recNo) {
        TStatus result = status::Ok;
        testing::InFreshSession([&] {
            TDataFile table;
            table.SetLockRetryCount(0);
            testing::OpenIn(table, Path(), {false, false});
            try {
                table.InsertRecord(ledger::Entry(table, recNo, "late", 25).data());
            } catch (const EDbEngineError& e) {
                result = e.ErrorCode();
            }
            table.CloseTable();
        });
        return result;
    }
    // A row on day 7 (RecNo 372) with an income of 25, by another session.
    void InsertElsewhere() {
        testing::InFreshSession([&] {
            TDataFile table;
            testing::OpenIn(table, Path(), {false, false});
            table.InsertRecord(ledger::Entry(table, 372, "late", 25).data());
            table.CloseTable();
        });
    }
};

// Each run of a kept SELECT reads the table as it is then: rows another
// session added, the table made anew with its fields elsewhere (bound again,
// not read at the old places), the table gone and made again, a new value
// for its marker.
TEST_F(KeptSelectTest, EachRunReadsTheTableAsItIsThen) {
    MakeTable(dir_, false);
    EXPECT_EQ(Sums(0), std::vector<std::string>{"3000|300"});
    ASSERT_EQ(KeptQueries(), 1u);
    EXPECT_EQ(Sums(7), std::vector<std::string>{"1500|700"}) << "the new date";
    InsertElsewhere();
    EXPECT_EQ(Sums(7), std::vector<std::string>{"1525|700"}) << "another session's row";
    MakeTable(dir_, true);
    EXPECT_EQ(Sums(7), std::vector<std::string>{"1500|700"}) << "the fields moved";
    EXPECT_EQ(Sums(14), std::vector<std::string>{"500|200"});
    EXPECT_EQ(KeptQueries(), 1u);
    EXPECT_TRUE(OpensExclusively()) << "what is kept holds no file";
    fs::remove(dir_ / "MainDb.DAT");
    fs::remove(dir_ / "MainDb.IDX");
    EXPECT_NE(ErrorOf([&] { Sums(7); }), "no error") << "the table is gone";
    MakeTable(dir_, false);
    EXPECT_EQ(Sums(21), std::vector<std::string>{"2500|0"}) << "made again";
}

// The views refreshed after a posting, more of them than are kept, leave
// the posting's INSERT kept for the next one.
TEST_F(KeptSelectTest, QueriesBetweenPostingsLeaveThePostingKept) {
    const KeptCase insert = KeptCases().front();
    Run(insert, dir_.string(), 20);
    for (std::size_t view = 0; view <= TKeptTables::MaxTables; ++view) {
        TDbQuery q;
        SetSql(q, {"select Count(*) from MainDb where RecNo > " + std::to_string(view)});
        q.Open();
        EXPECT_EQ(RowsOf(q), std::vector<std::string>{std::to_string(9 - std::min<std::size_t>(view, 8))});
        q.Close();
    }
    EXPECT_EQ(KeptQueries(), TKeptTables::MaxTables);
    EXPECT_EQ(KeptCount(), 1u) << "the INSERT is still kept";
    Run(insert, dir_.string(), 21);
    EXPECT_EQ(KeptCount(), 1u);
    EXPECT_EQ(Check(insert), (std::vector<std::string>{"spare|42|added", "spare|42|added"}));
}

// A kept SELECT serves only a query that would prepare the text as it was
// prepared: a live request, a marker without a parameter and a named result
// are prepared afresh.
TEST_F(KeptSelectTest, OnlyAQueryPreparedTheSameWayTakesItUp) {
    ASSERT_EQ(Sums(0), std::vector<std::string>{"3000|300"});
    ASSERT_EQ(KeptQueries(), 1u);

    const auto open = [&](bool live, const std::function<void(TDbQuery&)>& use) {
        TDbQuery q;
        q.SetRequestLive(live);
        SetSql(q, {"select Bigo from MainDb where RecNo = 3"});
        q.Open();
        use(q);
        q.Close();
    };
    open(true, [](TDbQuery&) {});
    EXPECT_EQ(KeptQueries(), 1u) << "a live result is not kept";
    open(false, [](TDbQuery&) {});
    ASSERT_EQ(KeptQueries(), 2u) << "the plain one is";
    open(true, [](TDbQuery& q) {
        ASSERT_TRUE(q.CanModify()) << "asked live, the kept plain one does not serve";
        q.Edit();
        q.FieldByName("Bigo").SetAsString("paid");
        q.Post();
    });
    EXPECT_EQ(KeptQueries(), 1u) << "the plain one taken and dropped, the live one not kept";
    open(false, [&](TDbQuery& q) { EXPECT_EQ(RowsOf(q), std::vector<std::string>{"paid"}); });

    // The rows, or the error, a query without the marker's value gets.
    const auto markers = [&](bool withValue) {
        TDbQuery q;
        q.SetParamCheck(false);
        SetSql(q, {"select Sum(Income) from MainDb where Income > ?"});
        if (withValue) q.Params().CreateParam(ftFloat, "A", ptInput).SetAsFloat(1000);
        std::vector<std::string> rows;
        const std::string error = ErrorOf([&] {
            q.Open();
            rows = RowsOf(q);
            q.Close();
        });
        return std::make_pair(error, rows);
    };
    const auto fresh = markers(false);
    EXPECT_EQ(markers(true), std::make_pair(std::string("no error"), std::vector<std::string>{"6000"}));
    EXPECT_EQ(markers(false), fresh) << "as a fresh parse does";

    // A named result goes to the private directory.
    const std::string privateDirectory = GetEngineSession().PrivateDirectory();
    GetEngineSession().SetPrivateDirectory(dir_.string());
    const std::size_t kept = KeptQueries();
    for (int run = 0; run < 2; ++run) {
        TDbQuery into;
        SetSql(into, {"select RecNo, Bigo into Paid from MainDb where Bigo = 'paid'"});
        into.Open();
        into.Close();
    }
    EXPECT_EQ(KeptQueries(), kept) << "a named result is not kept";
    TDbQuery paid;
    SetSql(paid, {"select RecNo from Paid"});
    paid.Open();
    EXPECT_EQ(RowsOf(paid), std::vector<std::string>{"3"}) << "the second run made it as the first did";
    paid.Close();
    GetEngineSession().SetPrivateDirectory(privateDirectory);
    Session().SetActive(false);
    Session().SetActive(true);
    EXPECT_EQ(KeptQueries(), 0u) << "the session's end frees what it kept";
}

// A kept SELECT of one source taken up by a query's open runs at once: the
// read frame its source's open read the headers in (one reader slot) stands
// for the run's first read instead of being ended and begun again. It must
// end with the open however the run goes: with the query still open, or after
// a run that failed, a writer in another session that tries each lock once
// gets through, and the next run reads what it wrote as a fresh session does.
TEST_F(KeptSelectTest, ATakenUpRunEndsItsSourcesReadFrame) {
    struct Statement {
        const char* what;
        std::string sql;
    };
    const std::vector<Statement> statements = {
        {"a key range", "select Sum(Income), Sum(Outcome) from MainDb where 'Date' = :D"},
        {"a condition without index", "select Count(*), Sum(Income) from MainDb where Outcome < :A"},
        {"no condition", "select Count(*), Sum(Income) from MainDb"},
        {"a count the header may answer", "select Count(*) from MainDb"},
        {"a condition no row meets", "select Sum(Income) from MainDb where 1 = 0"},
        {"grouped and ordered", "select Kind, Count(*) from MainDb where 'Date' >= :D group by Kind order by Kind"},
    };
    const auto setParams = [](TDbQuery& q, const std::string& sql) {
        if (sql.find(":D") != std::string::npos) q.ParamByName("D").SetAsDate(kDay0 + 7);
        if (sql.find(":A") != std::string::npos) q.ParamByName("A").SetAsFloat(1000);
    };
    const auto fresh = [&](const std::string& sql) {
        std::vector<std::string> read;
        testing::InFreshSession([&] {
            TDbQuery q;
            SetSql(q, {sql});
            setParams(q, sql);
            q.Open();
            read = RowsOf(q);
            q.Close();
        });
        return read;
    };
    // Without a BLOB file: the frame can stand past the open.
    MakeTable(dir_, false);
    // Its pauses do not sleep: a refused writer gives up at once.
    testing::TFaultyDiskScope disk;
    // Each row on day 7, where every statement's condition lets it through.
    int inserted = 0;
    const auto insertOnce = [&] { return InsertOnceElsewhere(372 + 365 * ++inserted); };
    for (const Statement& s : statements) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(s.what) + ", run " + std::to_string(run));
            const std::vector<std::string> expected = fresh(s.sql);
            TDbQuery q;
            SetSql(q, {s.sql});
            setParams(q, s.sql);
            q.Open();
            EXPECT_EQ(RowsOf(q), expected);
            EXPECT_EQ(insertOnce(), status::Ok) << "the query stays open";
            q.Close();
        }
        EXPECT_EQ(KeptQueries(), std::min<std::size_t>(&s - statements.data() + 1, TKeptTables::MaxTables));
    }
    // Taken up, then failing in its run: a marker's value that is no date.
    for (int run = 0; run < 2; ++run) {
        TDbQuery q;
        SetSql(q, {statements.front().sql});
        q.ParamByName("D").SetAsString("no date");
        EXPECT_NE(ErrorOf([&] { q.Open(); }), "no error");
        EXPECT_EQ(insertOnce(), status::Ok) << "after a failed run " << run;
    }
    EXPECT_TRUE(OpensExclusively()) << "a closed source holds no file";
}

// A SELECT's sources are opened again, by its next run, from the objects its
// close left: a run of a kept text (a new query each time) and a prepared
// query closed and opened again must read what a session that kept nothing
// reads, whatever the last run left on those objects (a filter, a range, an
// index, rows read) and whatever changed the table between the runs.
TEST_F(KeptSelectTest, SourcesOpenedAgainReadAsNewOnesDo) {
    // Each step asks with other values: what a run left on its sources
    // would show in the next one's rows.
    struct Statement {
        std::vector<std::string> sql;
        std::function<void(TDbQuery&, int)> params;
    };
    const std::vector<Statement> statements = {
        {{"select Sum(Income), Sum(Outcome) from MainDb where 'Date' = :D"},
         [](TDbQuery& q, int step) { q.ParamByName("D").SetAsDate(kDay0 + 7 * (step % 3)); }},
        {{"select RecNo, Item from MainDb where Income > :A order by Item"},
         [](TDbQuery& q, int step) { q.ParamByName("A").SetAsFloat(step % 2 == 0 ? 900 : 1400); }},
        {{"select Kind, Count(*) from MainDb where 'Date' >= :D group by Kind"},
         [](TDbQuery& q, int step) { q.ParamByName("D").SetAsDate(kDay0 + 7 * (step % 3)); }},
        {{"select a.RecNo, b.Item from MainDb a join MainDb b on a.RecNo = b.RecNo", "where b.Outcome > :A"},
         [](TDbQuery& q, int step) { q.ParamByName("A").SetAsFloat(step % 2 == 0 ? 0 : 250); }},
    };
    int step = 0;
    const auto rows = [&](TDbQuery& q, const Statement& s) {
        s.params(q, step);
        q.Open();
        std::vector<std::string> read = RowsOf(q);
        q.Close();
        return read;
    };
    const auto fresh = [&](const Statement& s) {
        std::vector<std::string> read;
        testing::InFreshSession([&] {
            TDbQuery q;
            SetSql(q, s.sql);
            read = rows(q, s);
        });
        return read;
    };
    const auto kept = [&](const Statement& s) {
        TDbQuery q;
        SetSql(q, s.sql);
        return rows(q, s);
    };
    std::vector<std::unique_ptr<TDbQuery>> prepared;
    for (const Statement& s : statements) {
        prepared.push_back(std::make_unique<TDbQuery>());
        SetSql(*prepared.back(), s.sql);
        prepared.back()->Prepare();
    }
    const auto changeElsewhere = [&](const std::string& sql) {
        testing::InFreshSession([&] {
            TDbQuery q;
            SetSql(q, {sql});
            q.ExecSQL();
        });
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a row added elsewhere", [&] { InsertElsewhere(); }},
        {"rows changed in place elsewhere", [&] { changeElsewhere("update MainDb set Income = Income + 1, Outcome = Outcome + 1"); }},
        {"a row deleted elsewhere", [&] { changeElsewhere("delete from MainDb where RecNo = 4"); }},
        {"the table made anew", [&] { MakeTable(dir_, false); }},
        // The runs keep what they read of one change; an older copy is put
        // back and changed as often, so its header counts the kept changes.
        {"an older copy put back and changed to the kept change count",
         [&] {
             std::vector<std::vector<std::uint8_t>> older;
             for (const char* name : {"MainDb.DAT", "MainDb.IDX"}) older.push_back(testing::FileBytes(dir_ / name));
             changeElsewhere("update MainDb set Outcome = Outcome + 2");
             for (const Statement& s : statements) kept(s);
             const std::vector<std::uint8_t> keptHeader = testing::FileBytes(dir_ / "MainDb.DAT");
             testing::PutFileBytes(dir_ / "MainDb.DAT", older[0]);
             testing::PutFileBytes(dir_ / "MainDb.IDX", older[1]);
             changeElsewhere("update MainDb set Income = Income + 3");
             // The change counter leads the data file's header.
             const std::vector<std::uint8_t> now = testing::FileBytes(dir_ / "MainDb.DAT");
             ASSERT_TRUE(std::equal(now.begin(), now.begin() + 4, keptHeader.begin()));
         }},
    };
    for (const auto& [change, apply] : changes) {
        apply();
        ++step;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const std::vector<std::string> expected = fresh(statements[i]);
            ASSERT_FALSE(expected.empty()) << statements[i].sql.front();
            EXPECT_EQ(kept(statements[i]), expected) << change << ": " << statements[i].sql.front();
            EXPECT_EQ(rows(*prepared[i], statements[i]), expected) << change << ", prepared: " << statements[i].sql.front();
        }
    }
    EXPECT_EQ(KeptQueries(), std::min(statements.size(), TKeptTables::MaxTables));
    prepared.clear();
    EXPECT_TRUE(OpensExclusively()) << "a closed source holds no file";
}


// A disk that watches the reader slots of index files (a byte each, just
// below the writer region's end; the writer region covers them all): a slot
// taken through one open file while another open file holds one is counted.
// Pauses do not sleep.
class TSlotWatchDisk final : public TDiskIo {
public:
    struct TSlots {
        std::map<const TDiskFile*, int> held;
        int taken = 0;
        int takenBesideAnother = 0;
    };
    std::shared_ptr<TSlots> slots = std::make_shared<TSlots>();

    std::unique_ptr<TDiskFile> Open(const std::string& path, os::FileAccess access, os::ShareMode share) override {
        return std::make_unique<TFile>(PosixDiskIo()->Open(path, access, share), path, slots);
    }
    std::unique_ptr<TDiskFile> Create(const std::string& path) override {
        return std::make_unique<TFile>(PosixDiskIo()->Create(path), path, slots);
    }
    void Pause(std::uint32_t) override {}

private:
    class TFile final : public TDiskFile {
    public:
        TFile(std::unique_ptr<TDiskFile> inner, const std::string& path, std::shared_ptr<TSlots> slots)
            : inner_(std::move(inner)), index_(path.size() > 4 && EqualNoCase(path.substr(path.size() - 4), ".IDX")),
              slots_(std::move(slots)) {}
        ~TFile() override { slots_->held.erase(this); }
        std::size_t ReadAt(void* b, std::size_t n, std::int64_t at) override { return inner_->ReadAt(b, n, at); }
        void WriteAt(const void* b, std::size_t n, std::int64_t at) override { inner_->WriteAt(b, n, at); }
        void WriteAtOnce(const void* b, std::size_t n, std::int64_t at) override { inner_->WriteAtOnce(b, n, at); }
        void Flush() override { inner_->Flush(); }
        std::int64_t Size() override { return inner_->Size(); }
        std::optional<os::FileStamp> Stamp() override { return inner_->Stamp(); }
        std::optional<os::FileStamp> OpenStamp() override { return inner_->OpenStamp(); }
        bool ReleaseShare() override { return inner_->ReleaseShare(); }
        bool Reclaim(const std::string& path, os::ShareMode share) override { return inner_->Reclaim(path, share); }
        bool ReadOnlyOnDisk() override { return inner_->ReadOnlyOnDisk(); }
        void Truncate(std::int64_t size) override { inner_->Truncate(size); }
        void Shorten(std::int64_t size) override { inner_->Shorten(size); }
        bool LockRange(std::uint64_t offset, std::uint64_t length) override {
            if (!inner_->LockRange(offset, length)) return false;
            if (!Slot(offset, length)) return true;
            ++slots_->taken;
            const bool another = std::any_of(slots_->held.begin(), slots_->held.end(),
                                             [&](const auto& h) { return h.first != this && h.second > 0; });
            if (another) ++slots_->takenBesideAnother;
            ++slots_->held[this];
            return true;
        }
        bool UnlockRange(std::uint64_t offset, std::uint64_t length) override {
            const bool done = inner_->UnlockRange(offset, length);
            if (done && Slot(offset, length)) --slots_->held[this];
            return done;
        }

    private:
        bool Slot(std::uint64_t offset, std::uint64_t length) const {
            return index_ && length == 1 && offset >= 0x7FFF0000 && offset < 0x7FFFFFFF;
        }
        static bool EqualNoCase(const std::string& a, const char* b) {
            return std::equal(a.begin(), a.end(), b, [](char x, char y) {
                return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
            });
        }
        std::unique_ptr<TDiskFile> inner_;
        bool index_;
        std::shared_ptr<TSlots> slots_;
    };
};

// A kept SELECT of two sources leaves the frame its last source's open read
// the headers in standing for the statement's first read, and never two:
// whichever source the run reads first, no table's reader slot is taken
// while another table of ours holds one (a writer of the one could wait on
// us while we wait on its lock of the other). Each run (taken up twice)
// reads both tables as another session left them: rows added by a writer
// that tries each lock once while the query stands open, either table made
// anew, an older copy of either put back and changed to the change count
// the runs kept.
TEST_F(KeptSelectTest, SeveralSourcesHoldOneReaderSlotAtATime) {
    const fs::path detail = dir_ / "Detail";
    int line = 0;
    const auto detailRow = [&](int master, const char* name, int money) {
        return std::vector<std::string>{std::to_string(++line), std::to_string(master), name, std::to_string(money)};
    };
    const auto makeDetail = [&](int money) {
        if (fs::exists(dir_ / "Detail.DAT")) {
            TDataFile old;
            old.SetFileName(detail.string());
            old.DeleteTable();
        }
        testing::TTestRows rows;
        for (int master = 1; master <= 8; ++master) {
            rows.push_back(detailRow(master, "Kim", money * master));
            rows.push_back(detailRow(master, master % 2 ? "Lee" : "Park", money));
        }
        testing::CreateTestTable(detail.string(),
                                 {{"Line", fieldtype::Int32}, {"Master", fieldtype::Int32},
                                  {"Name", fieldtype::String, 12}, {"Money", fieldtype::Float}},
                                 rows, {ledger::Index("", {1}, true), ledger::Index("MASTER", {2}, false)});
    };
    const auto detailLineOnceElsewhere = [&](int master) {
        TStatus result = status::Ok;
        testing::InFreshSession([&] {
            TDataFile table;
            table.SetLockRetryCount(0);
            testing::OpenIn(table, detail.string(), {false, false});
            try {
                testing::AppendTestRows(table, {detailRow(master, "late", 7)});
            } catch (const EDbEngineError& e) {
                result = e.ErrorCode();
            }
            table.CloseTable();
        });
        return result;
    };
    const auto changeElsewhere = [&](const std::string& sql) {
        testing::InFreshSession([&] {
            TDbQuery q;
            SetSql(q, {sql});
            q.ExecSQL();
        });
    };
    // The table's files as they are, then `first` applied elsewhere; the
    // answer puts them back and applies `second` (as many changes), so the
    // header counts the changes the runs between kept.
    const auto restoreOlder = [&](const char* table, const std::string& first, const std::string& second) {
        const std::string name(table);
        std::vector<std::vector<std::uint8_t>> older;
        for (const char* ext : {".DAT", ".IDX"}) older.push_back(testing::FileBytes(dir_ / (name + ext)));
        changeElsewhere(first);
        return [this, name, older, second, &changeElsewhere] {
            const std::vector<std::uint8_t> keptHeader = testing::FileBytes(dir_ / (name + ".DAT"));
            testing::PutFileBytes(dir_ / (name + ".DAT"), older[0]);
            testing::PutFileBytes(dir_ / (name + ".IDX"), older[1]);
            changeElsewhere(second);
            // The change counter leads the data file's header.
            const std::vector<std::uint8_t> now = testing::FileBytes(dir_ / (name + ".DAT"));
            ASSERT_TRUE(std::equal(now.begin(), now.begin() + 4, keptHeader.begin()));
        };
    };
    struct Statement {
        const char* what;
        std::vector<std::string> sql;
    };
    const std::string join = "from Detail join MainDb on Detail.Master = MainDb.RecNo";
    const std::vector<Statement> statements = {
        {"the master's range narrows the lines",
         {"select Item, Name, Sum(Money) " + join, "where MainDb.Date >= :D and MainDb.Date <= :E",
          "group by Item, Name order by Name"}},
        {"a condition on the lines", {"select Name, Item, Money " + join, "where Name = 'Kim' order by Money"}},
        {"no condition", {"select Count(*), Sum(Money), Sum(Income) " + join}},
        {"the master first",
         {"select MainDb.RecNo, Name, Money from MainDb join Detail on MainDb.RecNo = Detail.Master",
          "where MainDb.RecNo > 2 order by Money"}},
        {"one table twice", {"select a.RecNo, b.Item from MainDb a join MainDb b on a.RecNo = b.RecNo", "where b.Income > 0"}},
        {"a condition no row meets", {"select Count(*) " + join, "where 1 = 0"}},
    };
    const auto setParams = [](TDbQuery& q) {
        if (q.ParamCount() == 0) return;
        q.ParamByName("D").SetAsDate(kDay0 + 7);
        q.ParamByName("E").SetAsDate(kDay0 + 21);
    };
    const auto rows = [&](const Statement& s) {
        TDbQuery q;
        SetSql(q, s.sql);
        setParams(q);
        q.Open();
        std::vector<std::string> read = RowsOf(q);
        q.Close();
        return read;
    };
    const auto fresh = [&](const Statement& s) {
        std::vector<std::string> read;
        testing::InFreshSession([&] { read = rows(s); });
        return read;
    };
    MakeTable(dir_, false);
    makeDetail(10);
    const auto watch = std::make_shared<TSlotWatchDisk>();
    const TScopedDiskIo installed(watch);
    int inserted = 0;
    std::function<void()> restore;
    struct Change {
        std::string what;
        std::function<void()> apply;
        // Rows added elsewhere while each query stands open; not before a
        // copy is put back, whose header must count what the runs kept.
        bool insertWhileOpen = true;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"the lines made anew", [&] { makeDetail(20); }},
        {"the master made anew", [&] { MakeTable(dir_, false); }},
        {"the lines changed elsewhere",
         [&] {
             restore = restoreOlder("Detail", "update Detail set Money = Money + 1",
                                    "update Detail set Money = Money + 3");
         },
         false},
        {"an older copy of the lines put back", [&] { restore(); }},
        {"the master changed elsewhere",
         [&] {
             restore = restoreOlder("MainDb", "update MainDb set Outcome = Outcome + 2",
                                    "update MainDb set Income = Income + 3");
         },
         false},
        {"an older copy of the master put back", [&] { restore(); }},
    };
    for (const auto& [change, apply, insertWhileOpen] : changes) {
        apply();
        for (const Statement& s : statements) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(change + ": " + s.what + ", run " + std::to_string(run));
                const std::vector<std::string> expected = fresh(s);
                ASSERT_FALSE(expected.empty());
                TDbQuery q;
                SetSql(q, s.sql);
                setParams(q);
                q.Open();
                EXPECT_EQ(RowsOf(q), expected);
                if (insertWhileOpen) {
                    // Day 7, in the first statement's range; a line of its own.
                    const int recNo = 372 + 365 * ++inserted;
                    EXPECT_EQ(InsertOnceElsewhere(recNo), status::Ok) << "the query stays open";
                    EXPECT_EQ(detailLineOnceElsewhere(recNo), status::Ok) << "the query stays open";
                }
                q.Close();
            }
        }
    }
    EXPECT_GT(watch->slots->taken, 0);
    EXPECT_EQ(watch->slots->takenBesideAnother, 0);
    EXPECT_TRUE(OpensExclusively()) << "a closed source holds no file";
}


}  // namespace
}  // namespace orrisel::engine
