#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "../IndexTestSupport.h"
#include "engine/base/BaseRoutines.h"

namespace orrisel::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A filter that passes the records a predicate names.
class TTestFilter : public TIndexFilter {
public:
    explicit TTestFilter(std::function<bool(std::uint32_t)> passes) : passes_(std::move(passes)) {}
    bool Active() const override { return true; }
    void BuildBitmap(const Bytes& candidates, std::uint32_t physicalCount) override {
        bitmap_.assign(candidates.size(), 0);
        for (std::uint32_t r = 1; r <= physicalCount; ++r)
            if (BitmapTestBit(r, candidates.data()) && passes_(r)) BitmapSetBit(r, bitmap_.data());
    }
    void UpdateRecord(std::uint32_t r, std::span<const std::uint8_t>) override {
        if (bitmap_.size() <= (r - 1) / 8) bitmap_.resize((r - 1) / 8 + 1, 0);
        if (passes_(r)) BitmapSetBit(r, bitmap_.data());
        else BitmapClearBit(r, bitmap_.data());
    }
    const Bytes& Bitmap() const override { return bitmap_; }
    Bytes& Bitmap() override { return bitmap_; }

private:
    std::function<bool(std::uint32_t)> passes_;
    Bytes bitmap_;
};

// A filter that knows where its set bits lie, as one an index answers does:
// the combination leaves everything outside that span hidden.
class TSpanFilter : public TTestFilter {
public:
    using TTestFilter::TTestFilter;
    TBitSpan SetBits() const override {
        TBitSpan span;
        const Bytes& bits = Bitmap();
        for (std::size_t byte = 0; byte < bits.size(); ++byte)
            if (bits[byte] != 0) span.Take(static_cast<std::uint32_t>(byte * 8 + 1));
        return span;
    }
};

// Records whose one 32-bit field holds ten times their record number, with
// the primary index and the system index kept as the data file keeps them.
class IndexCursorTest : public EngineScratchTest<> {
protected:
    void Make(bool primary) {
        table.AddField(1, fieldtype::Int32, 4);
        file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(true);
        file->SetFileName(Name("C.IDX"));
        file->CreateFile();
        file->DefinePrimaryIndex(primary ? MakeDescriptor(table, {1}) : TIndexDescriptor{});
    }
    Bytes Record(std::uint32_t r) const {
        Bytes record(14, 0);
        std::memcpy(&record[5], &r, 4);
        record[9] = 1;
        const std::int32_t value = static_cast<std::int32_t>(r) * 10;
        std::memcpy(&record[10], &value, 4);
        return record;
    }
    Bytes PrimaryKey(std::uint32_t r) const {
        Bytes key{1, 0, 0, 0, 0};
        EncodeSortableInt32(static_cast<std::int32_t>(r) * 10, key.data() + 1);
        return key;
    }
    Bytes SystemKey(std::uint8_t deleted, std::uint32_t r) const {
        Bytes key(5);
        BuildSystemKey(deleted, r, key.data());
        return key;
    }
    void Add(int count) {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t r = ++table.physicalCount;
            if (!file->GetNoPrimaryIndex()) {
                file->InsertKey(PrimaryKey(r).data(), r);
                file->SetCurrentIndex(idx::SystemSlot);
                file->InsertKey(SystemKey(0, r).data(), r);
                file->SetCurrentIndex(0);
            }
            file->IncRecordCount();
        }
        file->ComputeRangeBounds();
    }
    void Delete(std::uint32_t r) {
        file->DeleteKey(PrimaryKey(r).data());
        file->SetCurrentIndex(idx::SystemSlot);
        file->ReplaceKey(SystemKey(0, r).data(), SystemKey(1, r).data(), r);
        file->SetCurrentIndex(0);
        file->DecRecordCount();
        file->ComputeRangeBounds();
    }
    void Reopen() {
        file->WriteDirtyPages();
        file->WriteHeader(false);
        file->Close();
        file->Open();
    }
    void Filter(std::function<bool(std::uint32_t)> passes) {
        file->Cursor().AddFilter(std::make_unique<TTestFilter>(std::move(passes)));
        file->Cursor().BuildAllFilterBitmaps();
    }
    std::vector<std::uint32_t> Forward() {
        std::vector<std::uint32_t> seen;
        for (file->First(); !file->Eof() && seen.size() < 1000; file->Skip(1)) seen.push_back(file->GetCurrentRecordNumber());
        return seen;
    }
    std::uint32_t Current() const { return file->GetCurrentRecordNumber(); }

    TTestIndexTable table;
    std::unique_ptr<TIndexFile> file;
};

TEST_F(IndexCursorTest, EmptyTableHasNoPosition) {
    Make(true);
    Reopen();
    for (auto move : {&TIndexFile::First, &TIndexFile::Last}) {
        (file.get()->*move)();
        EXPECT_TRUE(file->Bof() && file->Eof());
        EXPECT_EQ(file->GetRecordCount(), 0);
        EXPECT_EQ(file->GetRecNo(), 0);
        EXPECT_EQ(file->GetCurrentKey(), nullptr);
    }
}

TEST_F(IndexCursorTest, PlainNavigationAndRecordNumbers) {
    Make(true);
    Add(700);  // three leaves of the primary index
    Reopen();
    EXPECT_EQ(Current(), 1u);
    EXPECT_EQ(file->GetRecordCount(), 700);
    file->Skip(300);
    EXPECT_EQ(Current(), 301u);
    EXPECT_EQ(file->GetRecNo(), 301);
    file->Last();
    EXPECT_EQ(file->GetRecNo(), 700);
    file->Skip(1);
    EXPECT_TRUE(file->Eof());
    EXPECT_EQ(Current(), 700u);
    file->First();
    file->Skip(-1);
    EXPECT_TRUE(file->Bof());
    EXPECT_EQ(Current(), 1u);
    file->SetRecNo(0);
    EXPECT_TRUE(file->Bof());
    EXPECT_EQ(Current(), 1u);
    file->SetRecNo(701);
    EXPECT_TRUE(file->Eof());
    EXPECT_EQ(Current(), 700u);
    for (std::int32_t n : {1, 255, 256, 513, 700}) {
        file->SetRecNo(n);
        EXPECT_EQ(Current(), static_cast<std::uint32_t>(n));
        EXPECT_EQ(file->GetRecNo(), n);
    }
    // Read-ahead stays inside the leaf and follows consecutive records.
    file->SetRecNo(1);
    EXPECT_EQ(file->GetReadAheadCount(10, true), 10);
    EXPECT_EQ(file->GetReadAheadCount(10, false), 1);
    // Ascending appends fill leaves of 371 entries and split them 186/186.
    file->SetRecNo(180);
    EXPECT_EQ(file->GetReadAheadCount(10, true), 7);
    file->SetRecNo(186);
    EXPECT_EQ(file->GetReadAheadCount(10, true), 1);
}

// An open stands on the first entry; whatever is asked of it first answers
// from there, across leaves, and after a range came since.
TEST_F(IndexCursorTest, FirstUseAfterOpenStandsOnTheFirstEntry) {
    struct Case {
        const char* name;
        std::function<void()> before;  // between the open and the first use
        std::function<void()> use;
        std::uint32_t current;
        std::optional<std::int32_t> recNo;  // none: counted from a range the cursor stands before
        bool bof;
    };
    const std::vector<Case> cases = {
        {"record number", nullptr, [] {}, 1, 1, false},
        {"step forward", nullptr, [this] { file->Skip(1); }, 2, 2, false},
        {"step past a leaf", nullptr, [this] { file->Skip(400); }, 401, 401, false},
        {"step back", nullptr, [this] { file->Skip(-1); }, 1, 1, true},
        {"key", nullptr, [this] { EXPECT_EQ(0, std::memcmp(file->GetCurrentKey(), PrimaryKey(1).data(), 5)); }, 1, 1,
         false},
        {"read-ahead", nullptr, [this] { EXPECT_EQ(file->GetReadAheadCount(10, true), 10); }, 1, 1, false},
        {"failed search", nullptr, [this] { EXPECT_FALSE(file->FindKey(PrimaryKey(900).data(), false, false)); }, 1, 1,
         false},
        {"range since",
         [this] {
             file->SetRangeStart(PrimaryKey(5).data());
             file->SetRangeEnd(PrimaryKey(14).data());
             file->ActivateRange();
         },
         [this] { file->Skip(1); }, 2, std::nullopt, false},
        // Its bitmaps are built through the system index, and the first entry is hidden.
        {"filter since", [this] { Filter([](std::uint32_t r) { return r % 2 == 0; }); }, [] {}, 2, 2, false},
        {"filter since, step forward", [this] { Filter([](std::uint32_t r) { return r % 2 == 0; }); },
         [this] { file->Skip(1); }, 4, 4, false},
    };
    Make(true);
    Add(700);  // three leaves of the primary index
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        EXPECT_FALSE(file->Bof() || file->Eof());
        EXPECT_EQ(file->Cursor().KeyPosition(), 1);
        if (c.before) c.before();
        c.use();
        EXPECT_EQ(Current(), c.current);
        if (c.recNo) {
            EXPECT_EQ(file->GetRecNo(), *c.recNo);
        }
        EXPECT_EQ(file->Bof(), c.bof);
    }
}

TEST_F(IndexCursorTest, FilteredNavigation) {
    Make(true);
    Add(20);
    Delete(4);
    Filter([](std::uint32_t r) { return r % 2 == 0; });
    EXPECT_EQ(file->GetRecordCount(), 9);
    EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{2, 6, 8, 10, 12, 14, 16, 18, 20}));
    file->Last();
    EXPECT_EQ(Current(), 20u);
    file->Skip(1);
    EXPECT_TRUE(file->Eof());
    EXPECT_EQ(Current(), 20u);
    file->First();
    file->Skip(3);
    EXPECT_EQ(Current(), 10u);
    file->Skip(-10);
    EXPECT_TRUE(file->Bof());
    EXPECT_EQ(Current(), 2u);
    // Key position 3 is record 3, hidden: the cursor moves on to record 6,
    // whose number counts every key before it.
    file->SetRecNo(3);
    EXPECT_EQ(Current(), 6u);
    EXPECT_EQ(file->GetRecNo(), 5);
    // Records written and deleted keep the bitmaps in step.
    file->Cursor().ClearBitmapsForRecord(6);
    EXPECT_EQ(file->GetRecordCount(), 8);
    file->Cursor().ClearBitmapsForRecord(6);
    EXPECT_EQ(file->GetRecordCount(), 8);
    Add(2);
    file->Cursor().UpdateBitmapsForRecord(21, Record(21));
    file->Cursor().UpdateBitmapsForRecord(22, Record(22));
    EXPECT_EQ(file->GetRecordCount(), 9);
    EXPECT_TRUE(file->Cursor().IsVisible(22));
    EXPECT_FALSE(file->Cursor().IsVisible(21));
}

// A DELETE's group of rows leaves the bitmaps in one call as a clear of each
// row in turn leaves them: the visible count, the rows walked, each filter's
// bits and the record numbers' positions, with rows hidden already, a row
// twice, numbers outside the table, and in physical order a visible bitmap
// shown from its only filter.
TEST_F(IndexCursorTest, RowsClearedTogetherLeaveWhatClearsOfEachLeave) {
    const std::vector<std::uint32_t> rows{6, 7, 8, 8, 0, 12, 40, 5000, 3, 14, 2};
    for (const bool spanned : {false, true}) {
        struct TState {
            std::int32_t count = 0, visible = 0, recNo = 0;
            std::vector<std::uint32_t> walk;
            std::vector<Bytes> filterBits;
        } states[2];  // [together]
        for (const bool together : {false, true}) {
            SCOPED_TRACE(testing::Message() << "spanned " << spanned << ", together " << together);
            table = TTestIndexTable{};
            Make(!spanned);
            Add(60);
            if (spanned) Reopen();  // physical order, shown from its only filter
            TIndexCursor& cursor = file->Cursor();
            const auto even = [](std::uint32_t r) { return r % 2 == 0; };
            if (spanned) cursor.AddFilter(std::make_unique<TSpanFilter>(even));
            else cursor.AddFilter(std::make_unique<TTestFilter>(even));
            if (!spanned) cursor.AddFilter(std::make_unique<TTestFilter>([](std::uint32_t r) { return r % 10 != 4; }));
            cursor.BuildAllFilterBitmaps();
            file->First();
            file->Skip(5);
            if (together) cursor.ClearBitmapsForRecords(rows);
            else
                for (const std::uint32_t r : rows) cursor.ClearBitmapsForRecord(r);
            TState& state = states[together ? 1 : 0];
            state.count = file->GetRecordCount();
            state.visible = cursor.VisibleCount();
            state.walk = Forward();
            file->SetRecNo(4);
            state.recNo = file->GetRecNo();
            for (const auto& filter : cursor.Filters()) state.filterBits.push_back(filter->Bitmap());
            file.reset();
        }
        // Of the rows shown, 2, 6, 8, 12, 40 (and 14 where shown) go.
        EXPECT_EQ(states[0].walk.size(), spanned ? 30u - 6u : 24u - 5u);
        EXPECT_EQ(states[1].count, states[0].count);
        EXPECT_EQ(states[1].visible, states[0].visible);
        EXPECT_EQ(states[1].walk, states[0].walk);
        EXPECT_EQ(states[1].recNo, states[0].recNo);
        EXPECT_EQ(states[1].filterBits, states[0].filterBits);
    }
}

// A DELETE's rows cleared from visible bits shown from another bitmap (the
// record bitmap of a table without primary index, or the only filter's over
// every slot) leave what a combination of the sources gives: each record's
// visibility, the count, the walk and the numbering, against the rows'
// own model and against the same bitmaps combined afresh. Two filters keep
// visible bits of their own, the general path, for the same rows. The close
// then leaves the record bitmap as a spare all set again (the cleared rows
// are still records, so the next open's walk shows them all).
TEST_F(IndexCursorTest, RowsClearedFromShownBitsLeaveWhatACombinationGives) {
    struct Case {
        const char* name;
        bool primary;
        int filters;  // 0: shown from the record bitmap; 1: from the filter's
    };
    const Case cases[] = {{"record bitmap", false, 0}, {"only filter, no primary", false, 1},
                          {"only filter, primary", true, 1}, {"two filters", true, 2}};
    const std::vector<std::uint32_t> rows{6, 7, 8, 8, 0, 12, 40, 5000, 3, 14, 2, 1024, 1025, 1500};
    const auto passes = [](int filters, std::uint32_t r) {
        return (filters < 1 || r % 2 == 0) && (filters < 2 || r % 10 != 4);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table = TTestIndexTable{};
        Make(c.primary);
        Add(2003);
        Reopen();
        TIndexCursor& cursor = file->Cursor();
        for (int f = 0; f < c.filters; ++f)
            cursor.AddFilter(std::make_unique<TSpanFilter>([&, f](std::uint32_t r) { return passes(f + 1, r); }));
        cursor.BuildAllFilterBitmaps();
        cursor.CombineFilterBitmaps();
        file->First();
        cursor.ClearBitmapsForRecords(rows);
        const auto cleared = [&](std::uint32_t r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
        std::vector<std::uint32_t> expected;
        for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
            if (passes(c.filters, r) && !cleared(r)) expected.push_back(r);
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(cursor.VisibleCount(), static_cast<std::int32_t>(expected.size()));
            EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
            std::vector<std::uint32_t> visible;
            for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
                if (cursor.IsVisible(r)) visible.push_back(r);
            EXPECT_EQ(visible, expected);
            const std::vector<std::uint32_t> walk = Forward();
            EXPECT_EQ(walk, std::vector<std::uint32_t>(expected.begin(),
                                                       expected.begin() + std::min<std::size_t>(1000, expected.size())));
            // Numbering is the cursor's own (physical order numbers slots):
            // compared between the two states below.
            file->SetRecNo(300);
            return std::pair{Current(), file->GetRecNo()};
        };
        const auto numbered = check("cleared");
        // The same sources combined whole: a filter that passes every record
        // added and dropped makes the combination start from them again.
        cursor.AddFilter(std::make_unique<TTestFilter>([](std::uint32_t) { return true; }));
        cursor.BuildFilterBitmap(*cursor.Filters().back(), false);
        cursor.RemoveFilter(cursor.Filters().back().get());
        cursor.CombineFilterBitmaps();
        EXPECT_EQ(check("combined afresh"), numbered);

        // Two filters' visible bits are their own; the record bitmap, where
        // it was filled, is every slot again as a spare.
        TSpareBitmaps spares = cursor.TakeSpares();
        if (!c.primary) {
            ASSERT_EQ(spares.ones.size(), file->Cursor().BitmapBytes());
            EXPECT_TRUE(std::all_of(spares.ones.begin(), spares.ones.end(), [](std::uint8_t b) { return b == 0xFF; }));
        }
        Reopen();
        file->Cursor().GiveSpares(std::move(spares));
        file->Cursor().Start();
        for (int f = 0; f < c.filters; ++f)
            file->Cursor().AddFilter(std::make_unique<TSpanFilter>([&, f](std::uint32_t r) { return passes(f + 1, r); }));
        file->Cursor().BuildAllFilterBitmaps();
        std::vector<std::uint32_t> all;
        for (std::uint32_t r = 1; r <= table.physicalCount && all.size() < 1000; ++r)
            if (passes(c.filters, r)) all.push_back(r);
        EXPECT_EQ(Forward(), all);
        file.reset();
    }
}

// A record bitmap that did not hold every slot when rows were cleared from it
// (a record deleted before its build, or before a rebuild between two
// groups of clears) is no spare of ones: set again only where the rows were,
// it would hide the deleted record's slot from the next fill.
TEST_F(IndexCursorTest, ARecordBitmapNotEverySlotBeforeItsClearsIsNoSpareOfOnes) {
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt);
        table = TTestIndexTable{};
        Make(true);
        Add(2003);
        if (!rebuilt) Delete(700);
        Reopen();
        TIndexCursor& cursor = file->Cursor();
        cursor.AddFilter(std::make_unique<TSpanFilter>([](std::uint32_t r) { return r % 3 == 0; }));
        cursor.BuildAllFilterBitmaps();
        cursor.ClearBitmapsForRecords(std::vector<std::uint32_t>{9});
        if (rebuilt) {
            Delete(700);
            cursor.BuildAllFilterBitmaps();
            EXPECT_TRUE(cursor.IsVisible(9));  // rebuilt from the index, where 9 is still a record
        }
        cursor.ClearBitmapsForRecords(std::vector<std::uint32_t>{12});
        const TSpareBitmaps spares = cursor.TakeSpares();
        EXPECT_TRUE(std::all_of(spares.ones.begin(), spares.ones.end(), [](std::uint8_t b) { return b == 0xFF; }));
        file.reset();
    }
}

// Records appended one by one (as a result table is written) combine only
// their own bit; the count and the walk must match a full recombine.
TEST_F(IndexCursorTest, AppendedRecordsKeepTheVisibleCount) {
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        table = TTestIndexTable{};
        Make(primary);
        Add(5);
        if (!primary) Reopen();
        Filter([](std::uint32_t r) { return r % 3 != 0; });
        std::vector<std::uint32_t> expected{1, 2, 4, 5};
        for (std::uint32_t r = 6; r <= 40; ++r) {
            Add(1);
            file->Cursor().UpdateBitmapsForRecord(r, Record(r));
            if (r % 3 != 0) expected.push_back(r);
            if (r % 7 == 0) {  // a deletion between appends leaves the count in step
                file->Cursor().ClearBitmapsForRecord(expected.front());
                expected.erase(expected.begin());
            }
            ASSERT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(expected.size())) << r;
        }
        EXPECT_EQ(file->Cursor().VisibleCount(), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(Forward(), expected);
        file->Cursor().CombineFilterBitmaps();
        EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
        file.reset();
    }
}

TEST_F(IndexCursorTest, FilterHidingEverythingGivesNoPosition) {
    Make(true);
    Add(5);
    Filter([](std::uint32_t) { return false; });
    EXPECT_EQ(file->GetRecordCount(), 0);
    file->First();
    EXPECT_TRUE(file->Bof() && file->Eof());
    EXPECT_EQ(Current(), 0u);
}

TEST_F(IndexCursorTest, RecordBitmapFromEitherSideOfTheSystemIndex) {
    for (int deleted : {2, 7}) {
        SCOPED_TRACE(deleted);
        table = TTestIndexTable{};
        Make(true);
        Add(10);
        for (int r = 1; r <= deleted; ++r) Delete(static_cast<std::uint32_t>(r * 10 / (deleted + 1) + 0));
        Filter([](std::uint32_t) { return true; });
        EXPECT_EQ(file->GetRecordCount(), 10 - deleted);
        std::vector<std::uint32_t> live = Forward();
        EXPECT_EQ(live.size(), static_cast<std::size_t>(10 - deleted));
        file.reset();
    }
}

TEST_F(IndexCursorTest, RangeAndFilterTogether) {
    Make(true);
    Add(30);
    file->SetRangeStart(PrimaryKey(5).data());
    file->SetRangeEnd(PrimaryKey(14).data());
    file->ActivateRange();
    Filter([](std::uint32_t r) { return r % 3 == 0; });
    EXPECT_EQ(file->GetRecordCount(), 3);
    EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{6, 9, 12}));
    EXPECT_TRUE(file->FindKey(PrimaryKey(9).data(), false, false));
    EXPECT_FALSE(file->FindKey(PrimaryKey(10).data(), false, false));
    EXPECT_EQ(Current(), 9u);
    file->FindKey(PrimaryKey(10).data(), true, false);
    EXPECT_EQ(Current(), 12u);
}

TEST_F(IndexCursorTest, BitmapModeVisitsPhysicalOrder) {
    Make(false);
    Add(8);
    Reopen();
    EXPECT_TRUE(file->BitmapMode());
    EXPECT_EQ(file->GetRecordCount(), 8);
    EXPECT_EQ(Current(), 1u);
    file->Skip(2);
    EXPECT_EQ(Current(), 3u);
    EXPECT_EQ(file->GetRecNo(), 3);
    EXPECT_EQ(file->GetReadAheadCount(4, true), 4);
    file->Last();
    EXPECT_EQ(Current(), 8u);
    file->Skip(1);
    EXPECT_TRUE(file->Eof());
    Filter([](std::uint32_t r) { return r % 2 == 0; });
    EXPECT_EQ(file->GetRecordCount(), 4);
    file->GotoPhysicalRecord(3);
    EXPECT_EQ(Current(), 4u);
    EXPECT_EQ(file->GetRecNo(), 2);
    EXPECT_EQ(file->GetReadAheadCount(4, true), 3);
    file->SetRecNo(7);
    EXPECT_EQ(Current(), 8u);
    EXPECT_FALSE(file->FindKey(PrimaryKey(8).data(), true, false));
}

// Physical order with nothing narrowing it shows its records as the record
// bitmap holds them: records appended, gone or hidden by a filter for a
// while change what is shown, in any order, and the count follows.
TEST_F(IndexCursorTest, PhysicalOrderWithoutFiltersFollowsItsRecords) {
    using TChange = std::function<void(std::vector<std::uint32_t>&)>;
    const TChange clear3 = [&](std::vector<std::uint32_t>& shown) {
        file->Cursor().ClearBitmapsForRecord(3);
        shown.erase(std::find(shown.begin(), shown.end(), 3u));
    };
    const TChange append = [&](std::vector<std::uint32_t>& shown) {
        Add(1);
        file->Cursor().UpdateBitmapsForRecord(table.physicalCount, Record(table.physicalCount));
        shown.push_back(table.physicalCount);
    };
    const TChange rewriteLast = [&](std::vector<std::uint32_t>&) {
        file->Cursor().UpdateBitmapsForRecord(table.physicalCount, Record(table.physicalCount));
    };
    const TChange evenForAWhile = [&](std::vector<std::uint32_t>&) {
        Filter([](std::uint32_t r) { return r % 2 == 0; });
        EXPECT_EQ(file->GetRecordCount(), 10);
        EXPECT_FALSE(file->Cursor().IsVisible(5));
        file->Cursor().RemoveFilter(file->Cursor().Filters().front().get());
        file->Cursor().CombineFilterBitmaps();
    };
    const std::vector<std::vector<TChange>> cases = {
        {clear3, append}, {append, clear3}, {rewriteLast, clear3}, {evenForAWhile, clear3, append},
        {evenForAWhile, append, append}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        table = TTestIndexTable{};
        Make(false);
        Add(20);
        Reopen();
        std::vector<std::uint32_t> shown;
        for (std::uint32_t r = 1; r <= 20; ++r) shown.push_back(r);
        for (const TChange& change : cases[i]) {
            change(shown);
            EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(shown.size()));
            EXPECT_EQ(Forward(), shown);
            for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
                EXPECT_EQ(file->Cursor().IsVisible(r), std::count(shown.begin(), shown.end(), r) == 1) << r;
        }
        file.reset();
    }
}

// A filtered view far into its table: the walk and the record numbers start
// at the first visible record, and a record shown below it, then hidden
// again, moves that start.
TEST_F(IndexCursorTest, PhysicalOrderFromTheFirstVisibleRecord) {
    Make(false);
    Add(2000);
    Reopen();
    std::vector<std::uint32_t> shown{900, 901, 1500};
    Filter([&](std::uint32_t r) { return std::find(shown.begin(), shown.end(), r) != shown.end(); });
    struct Place {
        std::uint32_t at, current;
        std::int32_t recNo;
    };
    auto check = [&](const std::vector<std::uint32_t>& walk, const std::vector<Place>& places) {
        EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(walk.size()));
        EXPECT_EQ(Forward(), walk);
        for (const Place& p : places) {
            file->GotoPhysicalRecord(p.at);
            EXPECT_EQ(Current(), p.current) << p.at;
            EXPECT_EQ(file->GetRecNo(), p.recNo) << p.at;
        }
    };
    check({900, 901, 1500}, {{1, 900, 1}, {900, 900, 1}, {901, 901, 2}, {902, 1500, 3}, {2000, 1500, 3}});
    shown.push_back(40);
    file->Cursor().UpdateBitmapsForRecord(40, Record(40));
    check({40, 900, 901, 1500}, {{1, 40, 1}, {41, 900, 2}, {901, 901, 3}, {1500, 1500, 4}});
    shown.pop_back();
    file->Cursor().UpdateBitmapsForRecord(40, Record(40));
    check({900, 901, 1500}, {{1, 900, 1}, {1499, 1500, 3}});
}

// A filtered view ending far before its table's end: walks forward stop and
// walks back start at the last visible record, read-ahead and placing by
// record number included, and a record shown above it, appended past the
// old end, or hidden again, moves that end.
TEST_F(IndexCursorTest, PhysicalOrderUpToTheLastVisibleRecord) {
    Make(false);
    Add(2000);
    Reopen();
    std::vector<std::uint32_t> shown{40, 900, 901};
    const auto passes = [&](std::uint32_t r) { return std::find(shown.begin(), shown.end(), r) != shown.end(); };
    file->Cursor().AddFilter(std::make_unique<TSpanFilter>(passes));
    file->Cursor().BuildAllFilterBitmaps();
    const auto backward = [&] {
        std::vector<std::uint32_t> seen;
        for (file->Last(); !file->Bof() && seen.size() < 1000; file->Skip(-1)) seen.insert(seen.begin(), Current());
        return seen;
    };
    auto check = [&](const std::vector<std::uint32_t>& walk, std::uint32_t readAheadFrom, std::int32_t readAhead) {
        EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(walk.size()));
        EXPECT_EQ(Forward(), walk);
        EXPECT_EQ(backward(), walk);
        file->Last();
        EXPECT_EQ(Current(), walk.back());
        EXPECT_EQ(file->GetRecNo(), static_cast<std::int32_t>(walk.size()));
        // Past the last visible record a placing snaps back to it (in
        // physical order a record number is a slot's).
        file->GotoPhysicalRecord(table.physicalCount);
        EXPECT_EQ(Current(), walk.back());
        file->SetRecNo(static_cast<std::int32_t>(walk.back() + 1));
        EXPECT_EQ(Current(), walk.back());
        file->GotoPhysicalRecord(readAheadFrom);
        ASSERT_EQ(Current(), readAheadFrom);
        EXPECT_EQ(file->GetReadAheadCount(1000, true), readAhead) << readAheadFrom;
        // Back within 1000 records of the last, down to the lowest visible one there.
        const std::uint32_t lowest = *std::find_if(walk.begin(), walk.end(), [&](std::uint32_t r) { return r + 999 >= walk.back(); });
        file->GotoPhysicalRecord(walk.back());
        EXPECT_EQ(file->GetReadAheadCount(1000, false), static_cast<std::int32_t>(walk.back() - lowest) + 1);
    };
    check({40, 900, 901}, 901, 1);
    shown.push_back(1700);
    file->Cursor().UpdateBitmapsForRecord(1700, Record(1700));
    check({40, 900, 901, 1700}, 901, 800);
    Add(1);
    shown.push_back(2001);
    file->Cursor().UpdateBitmapsForRecord(2001, Record(2001));
    check({40, 900, 901, 1700, 2001}, 1700, 302);
    shown = {40, 900};
    for (std::uint32_t r : {901u, 1700u, 2001u}) file->Cursor().UpdateBitmapsForRecord(r, Record(r));
    check({40, 900}, 40, 861);
}

// Physical order over every slot with one filter: the visible records are
// that filter's own bits. Each change of a record, of the filters or of the
// filter's bits (a rebuild that fails half-way included) shows as the
// records it leaves, with the count, walk and each record's visibility in
// step; a filter that goes leaves what was visible until the next combination.
TEST_F(IndexCursorTest, PhysicalOrderShownFromItsOnlyFilter) {
    Make(false);
    Add(2000);
    Reopen();
    std::vector<std::uint32_t> passing{40, 900, 901, 1999};
    std::optional<std::uint32_t> failAt;
    const auto passes = [&](std::uint32_t r) {
        if (failAt && r >= *failAt) throw std::runtime_error("failed read");
        return std::find(passing.begin(), passing.end(), r) != passing.end();
    };
    TIndexCursor& cursor = file->Cursor();
    cursor.AddFilter(std::make_unique<TSpanFilter>(passes));
    cursor.BuildAllFilterBitmaps();
    TIndexFilter& only = *cursor.Filters().front();
    const auto check = [&](std::vector<std::uint32_t> walk) {
        std::sort(walk.begin(), walk.end());
        EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(walk.size()));
        EXPECT_EQ(Forward(), walk);
        for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
            ASSERT_EQ(cursor.IsVisible(r), std::count(walk.begin(), walk.end(), r) == 1) << r;
    };
    check(passing);
    passing.push_back(41);
    cursor.UpdateBitmapsForRecord(41, Record(41));
    check(passing);
    passing.erase(std::find(passing.begin(), passing.end(), 900u));
    cursor.UpdateBitmapsForRecord(900, Record(900));
    check(passing);
    cursor.ClearBitmapsForRecord(901);
    passing.erase(std::find(passing.begin(), passing.end(), 901u));
    check(passing);
    Add(1);
    passing.push_back(2001);
    cursor.UpdateBitmapsForRecord(2001, Record(2001));
    check(passing);
    // Built afresh: all that passes now, the filter's bits and the visible ones.
    passing = {7, 1500};
    cursor.BuildFilterBitmap(only, false);
    check(passing);
    // A rebuild failing half-way leaves the records shown before.
    const std::vector<std::uint32_t> before = passing;
    passing = {3, 4, 1600};
    failAt = 1000;
    EXPECT_THROW(cursor.BuildFilterBitmap(only, false), std::runtime_error);
    failAt.reset();
    for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
        ASSERT_EQ(cursor.IsVisible(r), std::count(before.begin(), before.end(), r) == 1) << r;
    cursor.BuildFilterBitmap(only, false);
    check(passing);
    // A second filter narrows the first; gone again, the first alone shows.
    cursor.AddFilter(std::make_unique<TTestFilter>([](std::uint32_t r) { return r % 2 == 0; }));
    cursor.BuildFilterBitmap(*cursor.Filters().back(), false);
    check({4, 1600});
    cursor.RemoveFilter(cursor.Filters().back().get());
    cursor.CombineFilterBitmaps();
    check(passing);
    // The only filter gone: what it showed stays until the combination.
    cursor.RemoveFilter(&only);
    for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
        ASSERT_EQ(cursor.IsVisible(r), std::count(passing.begin(), passing.end(), r) == 1) << r;
    cursor.CombineFilterBitmaps();
    std::vector<std::uint32_t> every(table.physicalCount);
    std::iota(every.begin(), every.end(), 1u);
    every.erase(std::find(every.begin(), every.end(), 901u));
    EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(every.size()));
    EXPECT_EQ(Forward(), std::vector<std::uint32_t>(every.begin(), every.begin() + 1000));  // its walk stops there
    for (std::uint32_t r = 1; r <= table.physicalCount; ++r) ASSERT_EQ(cursor.IsVisible(r), r != 901) << r;
}

// A close leaves its table-sized bitmaps as spares of known bytes: the record
// bitmap all set (its last byte too, which the table's end had cut) while its
// fill stands, a filter's bitmap all clear again however its marks moved. The
// next open's builds take them and still decide every bit themselves: a
// record deleted meanwhile (as by another process) stays hidden, and no mark
// of the filter before shows.
TEST_F(IndexCursorTest, SparesAClosedCursorLeavesAreSetOrClearWhole) {
    const auto all = [](const Bytes& bits, std::uint8_t value) {
        return std::all_of(bits.begin(), bits.end(), [&](std::uint8_t b) { return b == value; });
    };
    for (const bool primary : {false, true}) {
        SCOPED_TRACE(primary);
        table = TTestIndexTable{};
        Make(primary);
        Add(2003);
        Reopen();
        std::vector<std::uint32_t> passing{40, 900, 1999};
        const auto passes = [&](std::uint32_t r) { return std::find(passing.begin(), passing.end(), r) != passing.end(); };
        const auto filter = [&](std::vector<std::uint32_t> records) {
            passing = std::move(records);
            file->Cursor().AddFilter(std::make_unique<TSpanFilter>(passes));
            file->Cursor().BuildAllFilterBitmaps();
            return Forward();
        };
        const auto reopenWith = [&](TSpareBitmaps spares) {
            Reopen();
            file->Cursor().GiveSpares(std::move(spares));
            file->Cursor().Start();
        };
        EXPECT_EQ(filter({40, 900, 1999}), (std::vector<std::uint32_t>{40, 900, 1999}));
        TSpareBitmaps spares = file->Cursor().TakeSpares();
        ASSERT_EQ(spares.ones.size(), file->Cursor().BitmapBytes());
        EXPECT_TRUE(all(spares.ones, 0xFF));
        ASSERT_EQ(spares.zeros.size(), file->Cursor().BitmapBytes());
        EXPECT_TRUE(all(spares.zeros, 0));

        // Written between the close and the open: the record bitmap is no
        // longer every slot, whatever spare is at hand.
        if (primary) Delete(7);
        reopenWith(std::move(spares));
        if (primary) {
            Bytes marked;
            file->Cursor().MarkKeysBetween(PrimaryKey(10).data(), PrimaryKey(12).data(), marked);
            ASSERT_EQ(marked.size(), file->Cursor().BitmapBytes());
            for (std::uint32_t r = 1; r <= table.physicalCount; ++r)
                ASSERT_EQ(BitmapTestBit(r, marked.data()), r >= 10 && r <= 12) << r;
        }
        const std::vector<std::uint32_t> shown =
            primary ? std::vector<std::uint32_t>{5, 6, 8, 2002} : std::vector<std::uint32_t>{5, 6, 7, 8, 2002};
        EXPECT_EQ(filter({5, 6, 7, 8, 2002}), shown);
        EXPECT_EQ(file->GetRecordCount(), static_cast<std::int32_t>(shown.size()));

        // Marks moved by single records after the build: all cleared again.
        passing.push_back(3);
        file->Cursor().UpdateBitmapsForRecord(3, Record(3));
        passing.push_back(2003);
        file->Cursor().UpdateBitmapsForRecord(2003, Record(2003));
        spares = file->Cursor().TakeSpares();
        ASSERT_EQ(spares.zeros.size(), file->Cursor().BitmapBytes());
        EXPECT_TRUE(all(spares.zeros, 0));
        EXPECT_TRUE(all(spares.ones, 0xFF));
        reopenWith(std::move(spares));
        EXPECT_EQ(filter({1, 2, 2002}), (std::vector<std::uint32_t>{1, 2, 2002}));
        EXPECT_EQ(file->GetRecordCount(), 3);
        file.reset();
    }
}

// The records whose keys lie between two keys, marked by walking the keys
// inside (few of them) or by walking the keys outside and inverting (most
// of them): ranges ending inside leaves and on their edges, single keys,
// empty and reversed ranges, past either end, over deleted records. Every
// live record's bit is its own answer, and the span said to hold the marks
// holds every record marked.
TEST_F(IndexCursorTest, KeysMarkedBetweenTwoKeysAreTheRecordsInside) {
    Make(true);
    constexpr std::uint32_t Records = 3000;
    Add(static_cast<int>(Records));
    for (std::uint32_t r : {1u, 2u, 400u, 1501u, 2999u}) Delete(r);
    const auto live = [](std::uint32_t r) { return r != 1 && r != 2 && r != 400 && r != 1501 && r != 2999; };
    struct Case {
        std::uint32_t low, high;  // records whose keys bound the range
    };
    const Case cases[] = {{10, 12},   {1, 3000},    {3, 2998},   {700, 700}, {400, 400},  {399, 1502},
                          {1, 200},   {2900, 4000}, {900, 300},  {0, 0},     {3001, 5000}, {5, 2600},
                          {1000, 1999}, {17, 1717}, {1200, 1210}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        Bytes marked;
        TBitSpan span;
        file->Cursor().MarkKeysBetween(PrimaryKey(c.low).data(), PrimaryKey(c.high).data(), marked, &span);
        ASSERT_EQ(marked.size(), file->Cursor().BitmapBytes());
        // A deleted record has no key to mark; an inverted marking leaves its
        // bit set, for the record bitmap to hide.
        for (std::uint32_t r = 1; r <= Records; ++r) {
            if (!live(r)) continue;
            const bool inside = r >= c.low && r <= c.high;
            ASSERT_EQ(BitmapTestBit(r, marked.data()), inside) << r;
            if (inside) {
                ASSERT_TRUE((r - 1) / 8 >= span.from && (r - 1) / 8 < span.to) << r;
            }
        }
    }
}

// The visible records follow the filters taking part when combined again,
// and combining with nothing changed gives the same records.
TEST_F(IndexCursorTest, CombiningAgainFollowsTheFiltersTakingPart) {
    Make(true);
    Add(30);
    Filter([](std::uint32_t r) { return r % 2 == 0; });
    TIndexCursor& cursor = file->Cursor();
    const TIndexFilter* even = cursor.Filters().front().get();
    cursor.AddFilter(std::make_unique<TTestFilter>([](std::uint32_t r) { return r % 3 == 0; }));
    cursor.BuildFilterBitmap(*cursor.Filters().back(), false);
    EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{6, 12, 18, 24, 30}));
    cursor.CombineFilterBitmaps();
    EXPECT_EQ(file->GetRecordCount(), 5);
    cursor.RemoveFilter(even);
    cursor.CombineFilterBitmaps();
    EXPECT_EQ(file->GetRecordCount(), 10);
    EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
}

// In physical order a read reaches the farthest visible record within its
// limit, over hidden ones, and never past the table's ends.
TEST_F(IndexCursorTest, BitmapReadAheadSpansHiddenRecords) {
    Make(false);
    Add(20);
    Reopen();
    Filter([](std::uint32_t r) { return r == 2 || r == 5 || r == 6 || r == 13 || r == 19; });
    const struct {
        std::uint32_t at;
        std::int32_t maximum;
        bool forward;
        std::int32_t count;
    } cases[] = {
        {2, 8, true, 5},    // 2 .. 6; 13 lies beyond the limit
        {2, 3, true, 1},    // 3 and 4 hidden, 5 out of reach
        {6, 7, true, 1},    // nothing visible in 7 .. 12
        {6, 8, true, 8},    // 6 .. 13
        {19, 8, true, 1},   // the last record
        {13, 10, false, 9}, // 13 down to 5
        {5, 8, false, 4},   // 5 down to 2, never below record 1
    };
    for (const auto& c : cases) {
        file->GotoPhysicalRecord(c.at);
        ASSERT_EQ(Current(), c.at);
        EXPECT_EQ(file->GetReadAheadCount(c.maximum, c.forward), c.count) << c.at << " " << c.maximum;
    }
}

TEST_F(IndexCursorTest, DescendingIndexRunsBackward) {
    table.AddField(1, fieldtype::Int32, 4);
    file = std::make_unique<TIndexFile>(table);
    file->SetExclusive(true);
    file->SetFileName(Name("D.IDX"));
    file->CreateFile();
    TIndexDescriptor d = MakeDescriptor(table, {1});
    d.descending = 1;
    d.fieldDescending[0] = 1;
    file->DefinePrimaryIndex(d);
    table.physicalCount = 500;
    for (std::uint32_t r = 1; r <= 500; ++r) {
        file->InsertKey(PrimaryKey(r).data(), r);
        file->IncRecordCount();
    }
    file->ResetRange();
    const std::vector<std::uint32_t> seen = Forward();
    ASSERT_EQ(seen.size(), 500u);
    EXPECT_EQ(seen.front(), 500u);
    EXPECT_EQ(seen.back(), 1u);
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(CheckTree(*file).entries.size(), 500u);
    // Nearest search goes to the first key not below in the index's order.
    file->FindKey(PrimaryKey(250).data(), true, false);
    EXPECT_EQ(Current(), 250u);
    // Range keys of one comparison swap ends on a descending index.
    const Bytes value = [] {
        Bytes b(4);
        const std::int32_t v = 2500;
        std::memcpy(b.data(), &v, 4);
        return b;
    }();
    EXPECT_EQ(file->EstimateKeyCount(keyop::Greater, value.data(), 0), 250u);
    EXPECT_EQ(file->EstimateKeyCount(keyop::LessOrEqual, value.data(), 0), 250u);
    EXPECT_EQ(file->EstimateKeyCount(keyop::Equal, value.data(), 0), 1u);
}

TEST_F(IndexCursorTest, RepositionKeepsTheCursorAtBof) {
    Make(true);
    Add(10);
    Reopen();
    file->Skip(-1);
    ASSERT_TRUE(file->Bof());
    // Found the first record again: still at BOF.
    EXPECT_TRUE(file->FindKey(PrimaryKey(1).data(), false, true));
    EXPECT_TRUE(file->Bof());
    EXPECT_EQ(Current(), 1u);
    // Found a later one: BOF is gone.
    EXPECT_TRUE(file->FindKey(PrimaryKey(5).data(), false, true));
    EXPECT_FALSE(file->Bof());
    EXPECT_EQ(Current(), 5u);
    file->Last();
    file->Skip(1);
    ASSERT_TRUE(file->Eof());
    EXPECT_TRUE(file->FindKey(PrimaryKey(10).data(), false, true));
    EXPECT_TRUE(file->Eof());
    EXPECT_TRUE(file->FindKey(PrimaryKey(3).data(), false, true));
    EXPECT_FALSE(file->Eof());
}

TEST_F(IndexCursorTest, SkipResumesAfterAnotherProcessChangedTheTable) {
    Make(true);
    Add(700);
    Reopen();
    file->SetRecNo(180);
    file->WriteDirtyPages();
    table.changesToReport = 1;
    table.onChange = [&] { file->DiscardPages(); };
    file->Skip(10);  // runs into the second leaf, which is not cached
    EXPECT_EQ(table.changesToReport, 0);
    EXPECT_EQ(Current(), 190u);
    EXPECT_EQ(file->GetRecNo(), 190);
}

TEST_F(IndexCursorTest, SelectingIndexesByName) {
    Make(true);
    file->AddSecondaryIndex(MakeDescriptor(table, {1}, "ByValue", false));
    file->SelectIndexByName("byvalue");
    EXPECT_EQ(file->CurrentIndexSlot(), 1);
    file->SelectIndexByName("Nothing");
    EXPECT_EQ(file->CurrentIndexSlot(), 0);
    file->SetCurrentIndex(idx::NoIndex);
    EXPECT_TRUE(file->BitmapMode());
    file->SelectIndexByName("");
    EXPECT_EQ(file->CurrentIndexSlot(), 0);
}

// Work that makes another index current for a while (the record bitmap's
// count of deleted keys, a filter's index scan, the optimiser's estimate)
// leaves the cursor where it stood: on its entry, at an end, or on its
// physical record, with the next step going on from there.
TEST_F(IndexCursorTest, AnotherIndexMadeCurrentForAWhileLeavesThePlace) {
    struct Case {
        const char* what;
        bool physical;     // no index current: physical order
        std::int32_t at;   // record stood on; 0: before the first, 701: past the last
        std::uint32_t next;  // after Skip(1); 0: at the end
    };
    const std::vector<Case> cases = {
        {"first entry", false, 1, 2},
        {"end of the first leaf", false, 186, 187},
        {"middle leaf", false, 400, 401},
        {"last entry", false, 700, 0},
        {"before the first", false, 0, 2},  // a step from BOF leaves the first entry
        {"past the last", false, 701, 0},
        {"physical order", true, 400, 401},
        {"physical order, past the last", true, 701, 0},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> swaps = {
        {"system index and back", [&] {
             const std::uint8_t shown = file->CurrentIndexSlot();
             file->SetCurrentIndex(idx::SystemSlot);
             file->SetCurrentIndex(shown);
         }},
        {"work on the system index", [&] { file->Cursor().WithIndex(idx::SystemSlot, [] {}); }},
        {"bitmaps built", [&] { file->Cursor().BuildAllFilterBitmaps(); }},
    };
    Make(true);
    Add(700);
    Delete(3);
    Reopen();
    Filter([](std::uint32_t r) { return r != 500; });
    for (const Case& c : cases) {
        for (const auto& [how, swap] : swaps) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            file->SetCurrentIndex(c.physical ? idx::NoIndex : idx::PrimarySlot);
            file->Cursor().BuildAllFilterBitmaps();
            if (c.at == 0) {
                file->First();
                file->Skip(-1);
            } else if (c.at == 701) {
                file->Last();
                file->Skip(1);
            } else if (c.physical) {
                file->GotoPhysicalRecord(static_cast<std::uint32_t>(c.at));
            } else {
                file->SetRecNo(c.at < 3 ? c.at : c.at - 1);  // record 3 is deleted
            }
            if (c.at != 0 && c.at != 701) {
                ASSERT_EQ(Current(), static_cast<std::uint32_t>(c.at));
            }
            const bool bof = file->Bof(), eof = file->Eof();
            const std::int32_t recNo = file->GetRecNo();
            const std::uint32_t current = Current();
            swap();
            EXPECT_EQ(file->Bof(), bof);
            EXPECT_EQ(file->Eof(), eof);
            EXPECT_EQ(file->GetRecNo(), recNo);
            EXPECT_EQ(Current(), current);
            file->Skip(1);
            EXPECT_EQ(file->Eof() ? 0u : Current(), c.next);
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
