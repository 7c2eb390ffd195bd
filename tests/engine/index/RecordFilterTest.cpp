#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "../CursorTestSupport.h"
#include "../ExprAgreementCases.h"
#include "../ExprTestSupport.h"
#include "../FilterFieldsSupport.h"
#include "engine/base/BaseRoutines.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/expr/FilterExprParser.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

using namespace testing;

// Columns read from a record buffer of the member table.
class BufferColumns : public ExprRecordReader {
public:
    BufferColumns(TDataFile& table, const std::uint8_t* record) : table_(table), record_(record) {}
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override {
        bool isNull = true;
        result.ClearValue();
        table_.Fields().GetField(TFieldList::Logical, column.fieldNumber, record_, result.value.data(), isNull);
        result.isNull = isNull;
    }

private:
    TDataFile& table_;
    const std::uint8_t* record_;
};

// The dataset's view of the member table for the filter text compiler.
FilterFieldVector MemberFields() {
    return FilterFieldVector({{"Id", 1, data::ftInteger, 0}, {"Name", 2, data::ftString, 30},
                              {"Amount", 3, data::ftInteger, 0}});
}

class RecordFilterTest : public CursorTest {
protected:
    static ExprNodePtr Condition(const std::string& text) { return MemberCondition(text); }
    // The filter made from the condition, active.
    TFilter* Filter(TDataFile& table, const std::string& text) {
        TFilter* handle = nullptr;
        EXPECT_EQ(TDataFileCursor(table).AddFilter(Condition(text), false, handle), status::Ok);
        EXPECT_EQ(TDataFileCursor(table).ActivateFilter(handle), status::Ok);
        return handle;
    }
    // Ids of the records the evaluator accepts, in primary order, read with no filter.
    std::vector<std::int32_t> Evaluated(TDataFile& table, const std::string& text) {
        return Evaluated(table, *Condition(text));
    }
    std::vector<std::int32_t> Evaluated(TDataFile& table, const ExpressionNode& tree) {
        std::vector<std::int32_t> ids;
        const std::uint32_t physical = table.GetPhysicalRecordCount();
        for (std::uint32_t n = 1; n <= physical; ++n) {
            TRecord* record = nullptr;
            while (!table.FetchRecord(n, false, false, TDataFile::Forward, record)) {
            }
            if (record->Status() == SlotInUse) {
                BufferColumns columns(table, record->Buffer());
                ExpressionNode result;
                EvaluateExpression(tree, &columns, result, table.SortId(), table.LocaleId());
                if (result.AsBool()) ids.push_back(IdOf(table, record->Buffer()));
            }
            table.ReleaseRecord(record);
        }
        table.EndRead();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::int32_t> Sorted(std::vector<std::int32_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The records a filter's bitmap passes; in the agreement rows record n has id n.
    static std::vector<std::int32_t> Passed(const TFilter& filter, std::uint32_t physical) {
        std::vector<std::int32_t> ids;
        for (std::uint32_t n = 1; n <= physical; ++n)
            if (BitmapTestBit(n, filter.Bitmap().data())) ids.push_back(static_cast<std::int32_t>(n));
        return ids;
    }
    // The member table holding the agreement rows; its physical record count.
    std::uint32_t CreateAgreementTable(TDataFile& table) {
        Create(table, MemberTable());
        InsertAgreementRows(table);
        return table.GetPhysicalRecordCount();
    }
    // The candidate bitmap of records 1 to `physical`.
    static std::vector<std::uint8_t> EveryRecord(std::uint32_t physical) {
        std::vector<std::uint8_t> every(physical / 8 + 1, 0);
        for (std::uint32_t n = 1; n <= physical; ++n) BitmapSetBit(n, every.data());
        return every;
    }
    void InsertAgreementRows(TDataFile& table) {
        int id = 0;
        for (const AgreementRow& row : kAgreementRows) {
            Member m{++id, std::nullopt, std::nullopt};
            if (row.name) m.name = row.name;
            if (!row.amountNull) m.amount = row.amount;
            Insert(table, m);
        }
    }
};

TEST_F(RecordFilterTest, IndexedFiltersShowExactlyWhatTheEvaluatorAccepts) {
    for (std::uint16_t locale : {std::uint16_t{0}, std::uint16_t{1042}}) {
        TDataFile table;
        Create(table, MemberTable(locale), locale ? "Korean" : "Bytes");
        InsertAgreementRows(table);
        for (const auto& c : kAgreementCases) {
            if (c.localeId != locale) continue;
            SCOPED_TRACE(std::string(c.condition) + " locale " + std::to_string(locale));
            TFilter* handle = Filter(table, c.condition);
            EXPECT_EQ(Sorted(Forward(table)), std::vector<std::int32_t>(c.records.begin(), c.records.end()));
            EXPECT_EQ(TDataFileCursor(table).GetRecordCount(), static_cast<std::int32_t>(c.records.size()));
            EXPECT_EQ(TDataFileCursor(table).DropFilter(handle), status::Ok);
        }
    }
}

TEST_F(RecordFilterTest, EqualityOnAnIndexedFieldIsAnsweredByTheIndexAlone) {
    TDataFile table;
    Create(table, MemberTable());
    InsertAgreementRows(table);
    const struct {
        const char* text;
        std::uint8_t level;
    } cases[] = {
        {"Name = 'Kim'", 0},          {"Amount > 0", 0},
        {"Amount IN (0, 7, 10)", 0},   {"Amount NOT BETWEEN 1 AND 5", 0},
        {"Amount > -3", 0},            {"Amount IN (-3, 7)", 0},
        {"Amount BETWEEN -5 AND -1", 0},
        {"Amount > 0 AND Name LIKE '%i%'", 1},
        {"UPPER(Name) = 'KIM'", 0},
        {"UPPER(Name) = 'Kim'", 2},  // the key side would upper-case the constant too
        {"Name LIKE 'K%'", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFilter* handle = Filter(table, c.text);
        EXPECT_EQ(handle->OptimisationLevel(), c.level);
        EXPECT_EQ(Sorted(Forward(table)), Evaluated(table, c.text));
        EXPECT_EQ(TDataFileCursor(table).DropFilter(handle), status::Ok);
    }
}

TEST_F(RecordFilterTest, IndexAccessDescribesTheIndexesAndCountsKeys) {
    TDataFile table;
    Create(table, MemberTable());
    InsertAgreementRows(table);
    TIndexExprAccess access(table.IndexFile());
    EXPECT_EQ(access.IndexCount(), 4u);
    EXPECT_EQ(access.Index(IdxAmount).firstField, MemberAmount);
    EXPECT_TRUE(access.Index(IdxNameCi).caseInsensitive);
    EXPECT_FALSE(access.Index(IdxName).caseInsensitive);
    EXPECT_TRUE(access.IsStringField(MemberName));
    EXPECT_FALSE(access.IsStringField(MemberAmount));
    ExpressionNode five;
    five.kind = NodeKind::Constant;
    five.dataType = ExprType::Int32;
    five.SetInt32(5);
    EXPECT_EQ(access.EstimateKeyCount(IdxAmount, keyop::Greater, &five, 0), 2u);  // 10 and 7
    EXPECT_EQ(access.EstimateKeyCount(IdxAmount, keyop::LessOrEqual, &five, 0), 3u);  // nulls not among them
    EXPECT_EQ(access.EstimateKeyCount(IdxAmount, keyop::IsNull, nullptr, 0), 1u);
    EXPECT_EQ(access.VisibleRecordCount(), 6u);
    EXPECT_EQ(table.IndexFile().CurrentIndexSlot(), 0);

    TDataFile heap;
    Create(heap, MemberTable(0, false), "Heap");
    EXPECT_EQ(TIndexExprAccess(heap.IndexFile()).IndexCount(), 0u);  // no usable index
}

TEST_F(RecordFilterTest, FiltersWithAndWithoutIndexHelpAgreeOnRandomTables) {
    std::mt19937 random(20261212);
    const char* names[] = {"Kim", "KIM", "Lee", "Park", "LEE", "Kimberly", "kim", ""};
    const char* templates[] = {
        "Amount %s %d", "Name %s '%n'", "Amount %s %d AND Name %s '%n'", "Amount %s %d OR Name %s '%n'",
        "NOT (Amount %s %d)", "Amount IS NULL OR Name IS NULL", "Amount BETWEEN %d AND %d", "Name <> '%n'",
        "Amount NOT BETWEEN %d AND %d", "Amount IN (%d, %d, %d)", "Name NOT IN ('%n', '%n')",
        "Name IN ('%n', '%n') AND NOT (Amount %s %d)", "UPPER(Name) %s '%n'",
    };
    // Filter texts of a dataset, compiled with random options.
    const char* texts[] = {"Name = '%n*'", "Name <> '%n*'", "Name = '%n' OR Amount < %d", "Name = '%n'"};
    const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    for (int round = 0; round < 3; ++round) {
        TDataFile table;
        TDataFileCursor cursor(table);
        Create(table, MemberTable(), ("Random" + std::to_string(round)).c_str());
        for (int id = 1; id <= 150; ++id) {
            Member m{id, std::nullopt, std::nullopt};
            if (random() % 6) m.name = names[random() % 8];
            if (random() % 6) m.amount = static_cast<std::int32_t>(random() % 21) - 10;
            Insert(table, m);
        }
        for (int id = 3; id <= 150; id += 7) {
            cursor.SetRecNo(id - id / 7);
            table.DeleteRecord(true);
        }
        for (int i = 0; i < 40; ++i) {
            std::string text;
            for (const char* p = templates[random() % std::size(templates)]; *p; ++p) {
                if (*p != '%') {
                    text += *p;
                    continue;
                }
                const char kind = *++p;
                if (kind == 's') text += ops[random() % 6];
                if (kind == 'd') text += std::to_string(static_cast<int>(random() % 25) - 12);
                if (kind == 'n') text += names[random() % 7];
            }
            SCOPED_TRACE(text);
            TFilter* handle = Filter(table, text);
            const std::vector<std::int32_t> expected = Evaluated(table, text);
            EXPECT_EQ(Sorted(Forward(table)), expected);
            EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(expected.size()));
            EXPECT_EQ(cursor.DropFilter(handle), status::Ok);
        }
        const FilterFieldVector fields = MemberFields();
        for (int i = 0; i < 20; ++i) {
            std::string text;
            for (const char* p = texts[random() % std::size(texts)]; *p; ++p) {
                if (*p != '%') text += *p;
                else if (*++p == 'n') text += names[random() % 7];
                else text += std::to_string(static_cast<int>(random() % 10));
            }
            const auto options = static_cast<std::uint8_t>(random() % 2 ? FilterOption::CaseInsensitive : 0);
            SCOPED_TRACE(text + " options " + std::to_string(options));
            TExprParser parser(fields, text, options);
            TFilterDefinition definition;
            definition.buffer = parser.FilterData();
            TFilter* handle = nullptr;
            ASSERT_EQ(cursor.AddFilter(definition, handle), status::Ok);
            ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
            EXPECT_EQ(Sorted(Forward(table)), Evaluated(table, *handle->Tree()));
            EXPECT_EQ(cursor.DropFilter(handle), status::Ok);
        }
    }
}

// A table larger than the record cache: a filter reads most records past
// the cache, yet must see what this handle changed and has not written yet
// (exclusive) and what another handle wrote (shared), deletes included.
TEST_F(RecordFilterTest, FiltersReadingPastTheCacheSeeEveryChange) {
    const char* const conditions[] = {"Name LIKE '%hang%'", "Amount >= 5 AND Name LIKE '%hang%'",
                                      "NOT (Name LIKE '%hang%')"};
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        TDataFile table, other;
        const char* name = exclusive ? "Wide" : "WideShared";
        table.SetFileName(Name(name));
        table.SetExclusive(true);
        table.CreateTable(MemberTable());
        table.SetExclusive(exclusive);
        table.OpenTable();
        const auto count = static_cast<std::int32_t>(2 * table.RecordCache().Capacity() + 40);
        for (std::int32_t id = 1; id <= count; ++id) Insert(table, {id, "N" + std::to_string(id), id % 10});
        TDataFile& writer = exclusive ? table : other;
        if (!exclusive) {
            writer.SetFileName(table.FileName());
            writer.OpenTable();
        }
        // Changes spread over the table, so most lie in runs read from the file.
        for (std::int32_t id = 5; id <= count; id += 97) {
            writer.SetCurrentRecord(static_cast<std::uint32_t>(id));
            if (id % 2 == 0) writer.DeleteRecord(true);
            else writer.ModifyRecord(MemberRecord(writer, {id, "Changed", 9}).data(), false, true);
        }
        if (exclusive) {
            ASSERT_GT(table.RecordCache().DirtyCount(), 0u);
        }
        for (const char* text : conditions) {
            SCOPED_TRACE(text);
            TFilter* handle = Filter(table, text);
            const std::vector<std::int32_t> expected = Evaluated(table, text);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Sorted(Forward(table)), expected);
            EXPECT_EQ(TDataFileCursor(table).DropFilter(handle), status::Ok);
        }
    }
}

// A read-only handle keeps the records its filter passed for the walk that
// follows. Over a table whose passing records outgrow what is kept, with
// deleted slots, in key order and by name: the walk forward and back hands
// out the writer's records byte for byte, and a change the writer makes to
// a kept record shows once the reader learns of it (a refresh, or at once
// with strict change detection).
TEST_F(RecordFilterTest, RecordsKeptByAReadOnlyFilterAreTheFilesRecords) {
    const char* const text = "NOT (Name LIKE '%7%')";
    const auto walk = [](TDataFile& table, bool forward) {
        std::vector<std::vector<std::uint8_t>> records;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        TDataFileCursor cursor(table);
        if (forward) cursor.First();
        else cursor.Last();
        while ((forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data())) == status::Ok)
            records.push_back(buffer);
        if (!forward) std::reverse(records.begin(), records.end());
        return records;
    };
    for (const bool strict : {false, true}) {
        for (const int index : {int{idx::PrimarySlot}, int{IdxName}}) {
            SCOPED_TRACE(std::string(strict ? "strict" : "not strict") + ", index " + std::to_string(index));
            TDataFile writer, reader;
            Create(writer, MemberTable(), strict ? "KeptStrict" : "Kept");
            // About six in ten names pass: more than is kept.
            const auto count = static_cast<std::int32_t>(3 * kKeptRecordBytes / writer.GetRecordSize());
            writer.BeginWriteBatch();
            for (std::int32_t id = 1; id <= count; ++id) Insert(writer, {id, "N" + std::to_string(id), id % 10});
            writer.EndWriteBatch();
            for (std::int32_t id : {2, 3, count / 2}) {
                writer.SetCurrentRecord(static_cast<std::uint32_t>(id));
                writer.DeleteRecord(true);
            }
            reader.SetFileName(writer.FileName());
            reader.SetReadOnly(true);
            reader.SetStrictChangeDetection(strict);
            reader.OpenTable();
            ASSERT_TRUE(reader.ReadsPastCache());
            TDataFileCursor(writer).SwitchToIndexNumber(index);
            TDataFileCursor(reader).SwitchToIndexNumber(index);
            Filter(writer, text);
            Filter(reader, text);
            const auto expected = walk(writer, true);
            ASSERT_GT(expected.size() * reader.GetRecordSize(), kKeptRecordBytes);
            EXPECT_EQ(walk(reader, true), expected);
            EXPECT_EQ(walk(reader, false), expected);

            // The filter is built again and keeps the records afresh; the
            // writer then changes the fifth of them.
            EXPECT_EQ(TDataFileCursor(reader).DeactivateFilter(nullptr), status::Ok);
            EXPECT_EQ(TDataFileCursor(reader).ActivateFilter(nullptr), status::Ok);
            TDataFileCursor(reader).First();
            ASSERT_EQ(TDataFileCursor(reader).GetNextRecord(nullptr), status::Ok);
            const std::int32_t changed = IdOf(writer, expected[4].data());
            writer.SetCurrentRecord(static_cast<std::uint32_t>(changed));
            writer.ModifyRecord(MemberRecord(writer, {changed, "N" + std::to_string(changed), 77}).data(), false, true);
            if (!strict) reader.Refresh();
            EXPECT_EQ(walk(reader, true), walk(writer, true));
        }
    }
}

// The records a read-only handle's filter kept stay the file's through every
// change of its view. Between the views the writer changes kept records so
// that some leave the filter and some enter it, deletes one and inserts
// into its slot; the reader learns of it by a refresh (at once with strict
// change detection), then both take the same view and walk it alike.
TEST_F(RecordFilterTest, RecordsKeptByAReadOnlyFilterStayTheFilesRecordsThroughEveryChangeOfView) {
    const auto walk = [](TDataFile& table) {
        std::vector<std::vector<std::uint8_t>> records;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        TDataFileCursor cursor(table);
        cursor.First();
        while (cursor.GetNextRecord(buffer.data()) == status::Ok) records.push_back(buffer);
        return records;
    };
    struct TView {
        const char* name;
        std::function<void(TDataFile&, TFilter*)> take;
    };
    const TView views[] = {
        {"the same view", [](TDataFile&, TFilter*) {}},
        {"a range of amounts",
         [](TDataFile& t, TFilter*) {
             TDataFileCursor(t).SwitchToIndexNumber(IdxAmount);
             const auto low = MemberRecord(t, {0, {}, 2}), high = MemberRecord(t, {0, {}, 6});
             TDataFileCursor(t).SetRange(false, low.data(), 1, high.data(), 1);
         }},
        {"another expression",
         [](TDataFile& t, TFilter* f) {
             EXPECT_EQ(TDataFileCursor(t).SetFilterExpression(f, Condition("NOT (Name LIKE '%3%')")), status::Ok);
         }},
        {"another index", [](TDataFile& t, TFilter*) { TDataFileCursor(t).SwitchToIndexNumber(IdxName); }},
        {"the filter built again",
         [](TDataFile& t, TFilter* f) {
             EXPECT_EQ(TDataFileCursor(t).DeactivateFilter(f), status::Ok);
             EXPECT_EQ(TDataFileCursor(t).ActivateFilter(f), status::Ok);
         }},
    };
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        TDataFile writer, reader;
        Create(writer, MemberTable(), strict ? "ViewsStrict" : "Views");
        const auto count = static_cast<std::int32_t>(2 * kKeptRecordBytes / writer.GetRecordSize());
        writer.BeginWriteBatch();
        for (std::int32_t id = 1; id <= count; ++id) Insert(writer, {id, "N" + std::to_string(id), id % 10});
        writer.EndWriteBatch();
        reader.SetFileName(writer.FileName());
        reader.SetReadOnly(true);
        reader.SetStrictChangeDetection(strict);
        reader.OpenTable();
        ASSERT_TRUE(reader.ReadsPastCache());
        TFilter* const mine = Filter(writer, "NOT (Name LIKE '%7%')");
        TFilter* const theirs = Filter(reader, "NOT (Name LIKE '%7%')");
        ASSERT_EQ(walk(reader), walk(writer));
        std::int32_t next = count;
        for (const TView& view : views) {
            SCOPED_TRACE(view.name);
            // Among the first records, which the pass kept: one leaves the
            // filter, one enters it, one changes its amount, one goes and a
            // new record takes its slot.
            const std::int32_t base = 10 * (1 + static_cast<std::int32_t>(&view - views));
            const std::pair<std::int32_t, Member> changes[] = {
                {base + 1, {base + 1, "N" + std::to_string(base + 1) + "7", (base + 1) % 10}},
                {base + 7, {base + 7, "N" + std::to_string(base + 2), 3}},
                {base + 4, {base + 4, "N" + std::to_string(base + 4), 5}},
            };
            for (const auto& [number, member] : changes) {
                writer.SetCurrentRecord(static_cast<std::uint32_t>(number));
                writer.ModifyRecord(MemberRecord(writer, member).data(), false, true);
            }
            writer.SetCurrentRecord(static_cast<std::uint32_t>(base + 5));
            writer.DeleteRecord(true);
            Insert(writer, {++next, "New" + std::to_string(next), 4});
            if (!strict) reader.Refresh();
            view.take(writer, mine);
            view.take(reader, theirs);
            EXPECT_EQ(walk(reader), walk(writer));
        }
    }
}

TEST_F(RecordFilterTest, WritesKeepAFilteredViewCurrent) {
    TDataFile table;
    Create(table, MemberTable());
    InsertAgreementRows(table);
    Filter(table, "Amount > 4");
    EXPECT_EQ(Sorted(Forward(table)), (std::vector<std::int32_t>{1, 4, 6}));
    Insert(table, {7, "New", 9});
    Insert(table, {8, "Low", 1});
    EXPECT_EQ(Sorted(Forward(table)), (std::vector<std::int32_t>{1, 4, 6, 7}));
    EXPECT_EQ(TDataFileCursor(table).DeactivateFilter(nullptr), status::Ok);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Thirteen records: the bitmaps' last byte has room for three more. Another
// handle adds record 14, which the filter refuses, and this handle's own
// insert of 15 takes the table past it: 14 must not show up.
TEST_F(RecordFilterTest, SlotsPastTheTableEndNeverPassAFilter) {
    const char* const conditions[] = {"Amount > 2", "NOT (Amount = 0)", "Amount > 10 OR Name = 'N1'", "Name <> 'N2'"};
    int n = 0;
    for (const char* text : conditions) {
        for (bool primary : {true, false}) {
            SCOPED_TRACE(std::string(text) + (primary ? ", primary index" : ", no primary index"));
            TDataFile reader, writer;
            Create(reader, MemberTable(0, primary), ("Member" + std::to_string(++n)).c_str());
            for (int id = 1; id <= 13; ++id) Insert(reader, {id, "N" + std::to_string(id), id});
            Filter(reader, text);
            writer.SetFileName(reader.FileName());
            writer.OpenTable();
            Insert(writer, {14, "N2", 0});
            Insert(reader, {15, "N15", 15});
            std::vector<std::int32_t> expected = Evaluated(reader, text);
            ASSERT_EQ(expected.back(), 15);
            EXPECT_EQ(Sorted(Forward(reader)), expected);
            EXPECT_EQ(TDataFileCursor(reader).GetRecordCount(), static_cast<std::int32_t>(expected.size()));
        }
    }
}

// Another handle adds a record the filter passes and one it refuses.
// Whichever operation of this handle finds the change first, its filtered
// view shows the one that passes from then on.
TEST_F(RecordFilterTest, AFilterSeesTheRecordsAnotherHandleAdded) {
    struct LearnCase {
        const char* what;
        std::function<void(TDataFile&)> learn;
    };
    const std::vector<LearnCase> cases = {
        {"its own insert", [this](TDataFile& t) { Insert(t, {20, "Own", 20}); }},
        {"a refresh", [](TDataFile& t) { t.Refresh(); }},
        {"a record lock", [](TDataFile& t) {
             t.LockRecord(3);
             t.UnlockRecord(3);
         }},
    };
    const char* const text = "Amount > 2";
    int n = 0;
    for (const LearnCase& c : cases) {
        for (bool primary : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (primary ? ", primary index" : ", no primary index"));
            TDataFile reader, writer;
            Create(reader, MemberTable(0, primary), ("Added" + std::to_string(++n)).c_str());
            for (int id = 1; id <= 6; ++id) Insert(reader, {id, "N" + std::to_string(id), id});
            Filter(reader, text);
            ASSERT_EQ(Sorted(Forward(reader)), (std::vector<std::int32_t>{3, 4, 5, 6}));
            writer.SetFileName(reader.FileName());
            writer.OpenTable();
            Insert(writer, {7, "N7", 7});
            Insert(writer, {8, "N8", 0});
            c.learn(reader);
            const std::vector<std::int32_t> expected = Evaluated(reader, text);
            ASSERT_NE(std::find(expected.begin(), expected.end(), 7), expected.end());
            EXPECT_EQ(Sorted(Forward(reader)), expected);
            EXPECT_EQ(TDataFileCursor(reader).GetRecordCount(), static_cast<std::int32_t>(expected.size()));
        }
    }
}

TEST_F(RecordFilterTest, CompiledFilterBuffersCompareWithOptionsAndEmptyTextAsNull) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    Insert(table, {1, "KIMBERLY", 1});
    Insert(table, {2, "Lee", 2});
    Insert(table, {3, std::nullopt, 3});
    Insert(table, {4, "kimchi", 4});
    const FilterFieldVector fields = MemberFields();
    const struct {
        const char* text;
        std::uint8_t options;
        std::vector<std::int32_t> ids;
        std::uint8_t level;
    } cases[] = {
        {"Name = 'kim*'", FilterOption::CaseInsensitive, {1, 4}, 0},
        {"Name = 'kim*'", 0, {4}, 0},
        {"Name = 'KIMBERLY'", FilterOption::CaseInsensitive | FilterOption::NoPartialCompare, {1}, 0},
        {"Name = NULL", 0, {3}, 0},
        {"Name <> NULL AND Amount >= 2", 0, {2, 4}, 0},
        {"Amount > 1 AND NOT (Name = 'Lee')", 0, {3, 4}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TExprParser parser(fields, c.text, c.options);
        TFilterDefinition definition;
        definition.buffer = parser.FilterData();
        TFilter* handle = nullptr;
        ASSERT_EQ(cursor.AddFilter(definition, handle), status::Ok);
        ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
        EXPECT_EQ(Sorted(Forward(table)), c.ids);
        EXPECT_EQ(handle->OptimisationLevel(), c.level);
        EXPECT_EQ(cursor.DropFilter(handle), status::Ok);
    }
}

TEST_F(RecordFilterTest, DamagedFilterBuffersAreRefusedCleanly) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    Insert(table, {1, "Kim", 1});
    const FilterFieldVector fields = MemberFields();
    TExprParser parser(fields, "Name = 'Kim' AND Amount > 0", 0);
    const std::vector<std::uint8_t> good = parser.FilterData();
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> bytes = good;
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        TFilterDefinition definition;
        definition.buffer = bytes;
        TFilter* handle = nullptr;
        try {
            if (cursor.AddFilter(definition, handle) == status::Ok) {
                EXPECT_EQ(cursor.ActivateFilter(handle), status::Ok);
            }
        } catch (const EDbEngineError&) {
            // Refused with an engine error: fine.
        }
        EXPECT_EQ(cursor.DropFilter(nullptr), status::Ok);
    }
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{1}));
}

// The member table's records as a filter reads them, counted.
class CountedRecords : public TFilterRecords {
public:
    explicit CountedRecords(TDataFile& table) : table_(table) {}
    bool FindFilterField(std::string_view, ExprFieldInfo&) const override { return false; }
    const std::uint8_t* ReadFilterRecord(std::uint32_t number, TFilterScan& scan) override {
        ++reads;
        TRecord* found = nullptr;
        while (!table_.FetchRecord(number, false, false, TDataFile::Forward, found)) {
        }
        const bool live = found->Status() == SlotInUse;
        if (live) scan.bytes.assign(found->Buffer(), found->Buffer() + table_.GetRecordSize());
        table_.ReleaseRecord(found);
        return live ? scan.bytes.data() : nullptr;
    }
    void ReadFilterColumn(const std::uint8_t* record, const ExpressionNode& column, ExpressionNode& result) override {
        BufferColumns(table_, record).ReadColumn(column, result);
    }
    // Every condition through the evaluator.
    bool FilterFieldDescriptor(std::uint16_t, EngineFieldDescriptor&) const override { return false; }
    std::size_t reads = 0;

private:
    TDataFile& table_;
};

// Whichever way the AND nests, the parts an index answers leave the other
// parts only the records they all accept to read.
TEST_F(RecordFilterTest, IndexedPartsNarrowWhatTheOtherPartsRead) {
    TDataFile table;
    const std::uint32_t physical = CreateAgreementTable(table);
    const std::vector<std::uint8_t> every = EveryRecord(physical);
    const std::size_t between = Evaluated(table, "Amount >= 5 AND Amount <= 7").size();
    ASSERT_LT(between, Evaluated(table, "Amount >= 5").size());
    for (const char* text : {"Name LIKE '%i%' AND Amount >= 5 AND Amount <= 7",
                             "Amount >= 5 AND (Name LIKE '%i%' AND Amount <= 7)"}) {
        SCOPED_TRACE(text);
        CountedRecords records(table);
        TFilter filter(table.IndexFile(), records, Condition(text), false);
        filter.BuildBitmap(every, physical);
        EXPECT_EQ(records.reads, between);
        EXPECT_EQ(BitmapCount(filter.Bitmap().data(), filter.Bitmap().size(), physical), Evaluated(table, text).size());
    }
}

// Bounds on one indexed column, however they are written and whatever else
// is ANDed beside them, give the evaluator's rows; the parts no index serves
// read only the records inside the bounds, and nothing when they are empty.
TEST_F(RecordFilterTest, BoundsOnOneColumnAreOneKeyRange) {
    TDataFile table;
    const std::uint32_t physical = CreateAgreementTable(table);
    const std::vector<std::uint8_t> every = EveryRecord(physical);
    const struct {
        const char* text;
        std::uint8_t level;
        const char* readsAsMany;  // the records the unserved parts may read; none when null
    } cases[] = {
        {"Amount >= 0 AND Amount <= 7", 0, nullptr},
        {"Amount <= 7 AND Amount >= 0", 0, nullptr},
        {"Amount > 0 AND Amount < 10", 0, nullptr},
        {"Amount < 10 AND Amount >= 0", 0, nullptr},
        {"Amount BETWEEN 0 AND 7", 0, nullptr},
        {"Amount >= 5 AND Amount <= 5", 0, nullptr},
        {"Amount = 5 AND Amount >= 0", 0, nullptr},
        {"Amount >= 7 AND Amount <= 5", 0, nullptr},
        {"Amount BETWEEN 7 AND 5", 0, nullptr},
        {"Amount < 5 AND Amount >= 0", 0, nullptr},  // a null amount counts as 0 to both bounds
        {"Amount < 5 AND Amount > 0", 0, nullptr},
        {"Amount >= 0 AND Amount <= 7 AND Id > 1", 0, nullptr},
        {"Name LIKE '%i%' AND Amount >= 5 AND Amount <= 7", 1, "Amount >= 5 AND Amount <= 7"},
        {"Amount <= 7 AND (Name LIKE '%i%' AND Amount > 0)", 1, "Amount <= 7 AND Amount > 0"},
        {"Amount >= 7 AND Name LIKE '%i%' AND Amount <= 5", 1, "Amount >= 7 AND Amount <= 5"},
        {"Name >= 'K' AND Name < 'L'", 0, nullptr},
        {"UPPER(Name) >= 'K' AND UPPER(Name) <= 'KIM'", 0, nullptr},  // the case-insensitive index
        {"UPPER(Name) <= 'LEE' AND UPPER(Name) > 'KIM' AND Name LIKE '%e%'", 1,
         "UPPER(Name) <= 'LEE' AND UPPER(Name) > 'KIM'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CountedRecords records(table);
        TFilter filter(table.IndexFile(), records, Condition(c.text), false);
        filter.BuildBitmap(every, physical);
        EXPECT_EQ(Passed(filter, physical), Evaluated(table, c.text));
        EXPECT_EQ(filter.OptimisationLevel(), c.level);
        EXPECT_EQ(records.reads, c.readsAsMany ? Evaluated(table, c.readsAsMany).size() : 0u);
    }
    // A null bound (a parameter without a value) has no key: the records
    // the other bound's keys give are read.
    ExprNodePtr nullBound = Condition("Amount >= 0 AND Amount <= 7");
    ExpressionNode& lower = *nullBound->left->right;
    ASSERT_EQ(lower.kind, NodeKind::Constant);
    lower.ClearValue();
    lower.isNull = true;
    const std::vector<std::int32_t> expected = Evaluated(table, *nullBound);
    CountedRecords records(table);
    TFilter filter(table.IndexFile(), records, std::move(nullBound), false);
    filter.BuildBitmap(every, physical);
    EXPECT_EQ(Passed(filter, physical), expected);
    EXPECT_EQ(records.reads, Evaluated(table, "Amount <= 7").size());
}

// A condition an index answers, built from narrower candidates than every
// record (every other one, or a bitmap that ends early): the records both
// hold, and no set bit outside where the filter says its bits lie.
TEST_F(RecordFilterTest, IndexAnsweredConditionsNarrowByTheCandidatesWhereTheirMarksLie) {
    TDataFile table;
    Create(table, MemberTable());
    // Amounts in runs of 24 records, every 50th without one: a value's records lie together.
    for (int id = 1; id <= 240; ++id)
        Insert(table, id % 50 == 0 ? Member{id, "N", std::nullopt} : Member{id, "N", id / 24});
    const std::uint32_t physical = table.GetPhysicalRecordCount();
    std::vector<std::uint8_t> odd(physical / 8 + 1, 0), early(10, 0);
    for (std::uint32_t n = 1; n <= physical; n += 2) BitmapSetBit(n, odd.data());
    for (std::uint32_t n = 1; n <= 80; ++n) BitmapSetBit(n, early.data());
    const struct {
        const char* name;
        std::vector<std::uint8_t> bits;
    } candidateSets[] = {{"every", EveryRecord(physical)}, {"odd", odd}, {"first 80", early}};
    const struct {
        const char* text;
        bool single;  // one condition: no record outside the candidates passes
    } conditions[] = {{"Amount = 3", true},     {"Amount BETWEEN 2 AND 4", true}, {"Amount IN (1, 8)", true},
                      {"Amount <> 3", true},    {"Amount IS NULL", true},         {"Amount >= 0", true},
                      {"Amount = 99", true},    {"Amount = 1 OR Amount = 9", false}};
    auto isCandidate = [](const std::vector<std::uint8_t>& bits, std::int32_t id) {
        const auto n = static_cast<std::uint32_t>(id);  // record n holds id n
        return (n - 1) / 8 < bits.size() && BitmapTestBit(n, bits.data());
    };
    for (const auto& condition : conditions) {
        const std::vector<std::int32_t> evaluated = Evaluated(table, condition.text);
        for (const auto& candidates : candidateSets) {
            SCOPED_TRACE(std::string(condition.text) + " from " + candidates.name);
            std::vector<std::int32_t> expected;
            for (const std::int32_t id : evaluated)
                if (isCandidate(candidates.bits, id)) expected.push_back(id);
            CountedRecords records(table);
            TFilter filter(table.IndexFile(), records, Condition(condition.text), false);
            filter.BuildBitmap(candidates.bits, physical);
            // Records past the bitmap's end are not in it; an OR's operands are
            // read from every record, the combination narrows them.
            const std::vector<std::uint8_t>& bits = filter.Bitmap();
            std::vector<std::int32_t> passed =
                Passed(filter, std::min<std::uint32_t>(physical, static_cast<std::uint32_t>(bits.size() * 8)));
            if (!condition.single) std::erase_if(passed, [&](std::int32_t id) { return !isCandidate(candidates.bits, id); });
            EXPECT_EQ(passed, expected);
            const TBitSpan span = filter.SetBits();
            for (std::size_t byte = 0; byte < bits.size(); ++byte) {
                const bool outside = byte < span.from || byte >= span.to;
                EXPECT_TRUE(!outside || bits[byte] == 0) << "byte " << byte;
            }
        }
    }
    // One value's records span the bytes they lie in, not the table.
    CountedRecords records(table);
    TFilter filter(table.IndexFile(), records, Condition("Amount = 3"), false);
    filter.BuildBitmap(EveryRecord(physical), physical);
    EXPECT_LE(filter.SetBits().to - filter.SetBits().from, 4u);
}

// A record written since a filter was built that passes it now, where the
// filter had no record, stays visible when the bitmaps are combined whole
// again (another filter activated), and one that no longer passes stays out.
TEST_F(RecordFilterTest, RecordsWrittenAfterTheBuildCountWhenBitmapsCombineAgain) {
    TDataFile table;
    Create(table, MemberTable());
    for (int id = 1; id <= 200; ++id) Insert(table, {id, "N", id == 100 || id == 101 ? 5 : 1});
    Filter(table, "Amount = 5");
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{100, 101}));
    for (const auto& [id, amount] : {std::pair{3, 5}, std::pair{197, 5}, std::pair{101, 1}}) {
        table.SetCurrentRecord(static_cast<std::uint32_t>(id));
        table.ModifyRecord(MemberRecord(table, {id, "N", amount}).data(), false, true);
    }
    const std::vector<std::int32_t> expected{3, 100, 197};
    EXPECT_EQ(Forward(table), expected);
    Filter(table, "Id > 0");
    EXPECT_EQ(Forward(table), expected);
    EXPECT_EQ(Backward(table), (std::vector<std::int32_t>{197, 100, 3}));
    EXPECT_EQ(TDataFileCursor(table).GetRecordCount(), 3);
}

TEST_F(RecordFilterTest, CallbackFiltersSeeEveryLiveRecord) {
    TDataFile table;
    Create(table, MemberTable());
    for (int id = 1; id <= 6; ++id) Insert(table, {id, "N", id});
    int calls = 0;
    TFilterDefinition definition;
    definition.callbackData = &table;
    definition.callback = [&](void* data, const std::uint8_t* record, std::uint32_t) {
        ++calls;
        return IdOf(*static_cast<TDataFile*>(data), record) % 2 == 0;
    };
    TFilter* handle = nullptr;
    ASSERT_EQ(TDataFileCursor(table).AddFilter(definition, handle), status::Ok);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));  // not active yet
    ASSERT_EQ(TDataFileCursor(table).ActivateFilter(handle), status::Ok);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 4, 6}));
    EXPECT_EQ(Backward(table), (std::vector<std::int32_t>{6, 4, 2}));
}

TEST_F(RecordFilterTest, FilterHandleErrorsAndTheFilterLimit) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    Insert(table, {1, "Kim", 1});
    TFilter* handle = nullptr;
    EXPECT_EQ(cursor.AddFilter(TFilterDefinition{}, handle), status::BadFilterExpression);
    EXPECT_EQ(handle, nullptr);
    TFilter* filter = Filter(table, "Amount = 1");
    TFilter* stranger = reinterpret_cast<TFilter*>(&table);
    EXPECT_EQ(cursor.DropFilter(stranger), status::BadFilterHandle);
    EXPECT_EQ(cursor.ActivateFilter(stranger), status::BadFilterHandle);
    EXPECT_EQ(cursor.DeactivateFilter(stranger), status::BadFilterHandle);
    EXPECT_EQ(cursor.SetFilterExpression(filter, nullptr), status::BadFilterExpression);
    EXPECT_EQ(cursor.SetFilterExpression(filter, Condition("Amount = 2")), status::Ok);
    EXPECT_EQ(Forward(table), std::vector<std::int32_t>{});
    EXPECT_EQ(cursor.DeactivateFilter(filter), status::Ok);
    EXPECT_EQ(cursor.SetFilterExpression(filter, Condition("Amount = 2")), status::BadFilterHandle);
    EXPECT_EQ(cursor.DropFilter(filter), status::Ok);
    EXPECT_EQ(cursor.DropFilter(filter), status::BadFilterHandle);

    for (int i = 0; i < TDataFileCursor::MaxFilters; ++i) {
        TFilterDefinition definition;
        definition.callback = [](void*, const std::uint8_t*, std::uint32_t) { return true; };
        ASSERT_EQ(cursor.AddFilter(definition, handle), status::Ok);
    }
    TFilterDefinition definition;
    definition.callback = [](void*, const std::uint8_t*, std::uint32_t) { return true; };
    EXPECT_EQ(Raised([&] { (void)cursor.AddFilter(definition, handle); }), status::TooManyFilters);
    // A tree refused for the limit goes with the refusal (LeakSanitizer
    // watches), and so does one refused for a missing handle.
    EXPECT_EQ(Raised([&] { (void)cursor.AddFilter(Condition("Amount = 3"), false, handle); }),
              status::TooManyFilters);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(table.IndexFile().GetFilterCount(), TDataFileCursor::MaxFilters);
    EXPECT_EQ(cursor.SetFilterExpression(stranger, Condition("Amount = 3")), status::BadFilterHandle);
}

TEST_F(RecordFilterTest, DeactivatingEveryFilterReturnsToPlainIndexOrder) {
    TDataFile table;
    Create(table, MemberTable());
    for (int id = 1; id <= 5; ++id) Insert(table, {id, "N", id});
    Filter(table, "Amount > 2");
    Filter(table, "Amount < 5");
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{3, 4}));
    EXPECT_TRUE(table.IndexFile().Cursor().Filtering());
    EXPECT_EQ(TDataFileCursor(table).DeactivateFilter(nullptr), status::Ok);
    EXPECT_FALSE(table.IndexFile().Cursor().Filtering());
    EXPECT_TRUE(table.IndexFile().Cursor().VisibleBitmap().empty());
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(TDataFileCursor(table).GetRecordCount(), 5);
}

TEST_F(RecordFilterTest, RestrictedFilterSeesEveryRecordOnceTheFilterBeforeItGoes) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    for (int id = 1; id <= 6; ++id) Insert(table, {id, "N", id});
    TFilter* first = Filter(table, "Amount > 3");
    TFilter* second = nullptr;
    ASSERT_EQ(cursor.AddFilter(Condition("Amount < 6 AND Name LIKE 'N%'"), true, second), status::Ok);
    ASSERT_EQ(cursor.ActivateFilter(second), status::Ok);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5}));
    ASSERT_EQ(cursor.DeactivateFilter(first), status::Ok);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

// A restricted filter's bitmap holds only what the filters before it let
// through when it was built: a new expression for one of those (widening,
// narrowing or moving what it passes) or its drop must not leave it
// answering for the old one.
TEST_F(RecordFilterTest, RestrictedFilterFollowsAChangeOfTheFilterBeforeIt) {
    const char* const restricted = "Amount < 6 AND Name LIKE 'N%'";
    // The first filter's new condition; none for its drop.
    const char* const changes[] = {"Amount > 1", "Amount > 4", "Amount < 3", "Name LIKE 'N%'", nullptr};
    for (const char* change : changes) {
        SCOPED_TRACE(change != nullptr ? change : "dropped");
        TDataFile table;
        TDataFileCursor cursor(table);
        Create(table, MemberTable());
        for (int id = 1; id <= 8; ++id) Insert(table, {id, "N" + std::to_string(id), id});
        TFilter* first = Filter(table, "Amount > 3");
        TFilter* second = nullptr;
        ASSERT_EQ(cursor.AddFilter(Condition(restricted), true, second), status::Ok);
        ASSERT_EQ(cursor.ActivateFilter(second), status::Ok);
        ASSERT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5}));
        if (change != nullptr) ASSERT_EQ(cursor.SetFilterExpression(first, Condition(change)), status::Ok);
        else ASSERT_EQ(cursor.DropFilter(first), status::Ok);
        const std::vector<std::int32_t> expected =
            Evaluated(table, change != nullptr ? std::string("(") + change + ") AND " + restricted : restricted);
        EXPECT_EQ(Forward(table), expected);
        EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(expected.size()));
    }
}

// Writes through the filtered handle keep the visible count and the record
// number right, whether the written record enters, leaves or stays, lies
// before or after the last record counted, or is deleted.
TEST_F(RecordFilterTest, WritesKeepCountsAndRecordNumbersOfTheFilteredView) {
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        TDataFile table;
        Create(table, MemberTable(0, primary), primary ? "WithKey" : "Heap");
        std::map<std::int32_t, std::int32_t> amounts;  // live records by Id (and record number)
        for (int id = 1; id <= 40; ++id) {
            amounts[id] = id % 3 == 0 ? 70 : 20;
            Insert(table, {id, "N", amounts[id]});
        }
        Filter(table, "Amount >= 50");
        TDataFileCursor cursor(table);
        std::mt19937 random(7);
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        for (int step = 0; step < 150; ++step) {
            auto at = amounts.begin();
            std::advance(at, static_cast<std::ptrdiff_t>(random() % amounts.size()));
            const std::int32_t id = at->first;
            SCOPED_TRACE(::testing::Message() << "step " << step << " id " << id);
            table.SetCurrentRecord(static_cast<std::uint32_t>(id));
            const bool deleting = random() % 6 == 0 && amounts.size() > 8;
            if (deleting) {
                table.DeleteRecord(true);
                amounts.erase(at);
            } else {
                at->second = static_cast<std::int32_t>(10 * (1 + random() % 10));
                table.ModifyRecord(MemberRecord(table, {id, "N", at->second}).data(), false, true);
            }
            std::vector<std::int32_t> visible, live;
            for (const auto& [key, amount] : amounts) {
                live.push_back(key);
                if (amount >= 50) visible.push_back(key);
            }
            ASSERT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(visible.size()));
            // A delete leaves the cursor where it was, maybe on the deleted slot.
            if (deleting || cursor.GetCurrentRecord(buffer.data(), false) != status::Ok) continue;
            // A heap counts its visible records; an index numbers every key.
            const auto& numbered = primary ? live : visible;
            const auto found = std::find(numbered.begin(), numbered.end(), IdOf(table, buffer.data()));
            ASSERT_NE(found, numbered.end());
            EXPECT_EQ(cursor.GetRecNo(), found - numbered.begin() + 1);
            if (step % 25 == 0) {
                EXPECT_EQ(Forward(table), visible);
            }
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
