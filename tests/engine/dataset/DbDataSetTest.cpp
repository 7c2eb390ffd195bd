/*
 * Tests TDbDataSet over a four-entry table through EntryDataSet, which opens the file named by
 * path and records where the engine's cursor stands after each delete. The fixture builds the
 * table again before each test. DeleteShowsTheRecordAfterTheDeletedOne builds a fresh table under
 * a new name for every case, so each case starts from the same four rows. The helpers walk RecNo
 * values from the current record, reopen the file directly to check its records and indexes, and
 * turn an EDatabaseError into its message. The last fixture goes through the default session and
 * TDbDBDataSet, whose table path comes from the database directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/dataset/DbDBDataSet.h"
#include "engine/dataset/DbDataSet.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbFieldTypes.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace orrisel::engine {
namespace {

using namespace data;

// The dataset over the entry table at a path, as a table component would
// supply it.
class EntryDataSet : public TDbDataSet {
public:
    // Left empty, CreateHandle returns null, which Open reports as "Error creating table handle."
    std::string path;
    // The RecNo the engine stands on when a delete returns to the dataset; 0 at an end.
    int engineAfterDelete = -1;

protected:
    // After the base delete, reads the engine's current record straight from the file with a fresh
    // cursor; a failed read means the engine stands at an end, which is stored as 0.
    void InternalDelete() override {
        TDbDataSet::InternalDelete();
        TDataFile& file = *Handle();
        std::vector<std::uint8_t> record(file.GetRecordSize());
        // Only status::Ok counts as standing on a record.
        const bool on = TDataFileCursor(file).GetCurrentRecord(record.data(), false) == status::Ok;
        engineAfterDelete = on ? ledger::RecNoOf(file, record.data()) : 0;
    }
    std::unique_ptr<TDataFile> CreateHandle() override {
        if (path.empty()) return nullptr;
        auto file = std::make_unique<TDataFile>();
        file->SetFileName(path);
        file->OpenTable();
        return file;
    }
};

// Counts record and editing notifications, and keeps the field name whenever a record notification
// names a field.
class CountingLink : public TDataLink {
public:
    int changes = 0;
    int editing = 0;
    std::vector<std::string> fields;

protected:
    void RecordChanged(TField* field) override {
        ++changes;
        if (field != nullptr) fields.push_back(field->FieldName());
    }
    void EditingChanged() override { ++editing; }
};

class DbDataSetTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest<>::SetUp();
        CreateEntries("Entry");
    }
    // Four entries: RecNo 1 Offering, 2 Tithe, 3 Building, 4 Tithe; the dataset opens them.
    void CreateEntries(const std::string& name) {
        // The table is created exclusively and closed again, so the dataset can open it on its
        // own.
        TDataFile table;
        table.SetFileName(Name(name.c_str()));
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable(true));
        table.OpenTable();
        const char* items[] = {"Offering", "Tithe", "Building", "Tithe"};
        // Income is 100 times RecNo (100, 200, 300, 400); the Income filters and lookups below
        // depend on this.
        for (int i = 0; i < 4; ++i) table.InsertRecord(ledger::Entry(table, i + 1, items[i], 100.0 * (i + 1)).data());
        table.CloseTable();
        data_.path = Name(name.c_str());
    }
    void TearDown() override {
        data_.Close();
        EngineScratchTest<>::TearDown();
    }
    // RecNo values from the current record to the end.
    std::vector<int> Rest() {
        std::vector<int> seen;
        // Leaves the dataset at Eof.
        for (; !data_.Eof(); data_.Next()) seen.push_back(data_.FieldByName("RecNo").AsInteger());
        return seen;
    }
    std::vector<int> All() {
        data_.First();
        return Rest();
    }
    // The table's records and indexes checked straight from the file.
    std::string FileProblems(const std::vector<std::int32_t>& expected) {
        // The dataset is closed first, so the check reads the file as it stands on disk through a
        // new handle.
        data_.Close();
        TDataFile table;
        table.SetFileName(Name("Entry"));
        table.OpenTable();
        std::string problems = ledger::ConsistencyProblems(table, expected);
        // The consistency check is given the expected keys, but the record count is compared here
        // on its own.
        if (TDataFileCursor(table).GetRecordCount() != static_cast<std::int32_t>(expected.size()))
            problems += "record count differs; ";
        table.CloseTable();
        return problems;
    }
    template <class F>
    static std::string ErrorOf(F&& action) {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return {};
    }

    EntryDataSet data_;
};

TEST_F(DbDataSetTest, FieldDefinitionsFollowTheEngineTypes) {
    data_.Open();
    struct Expected {
        const char* name;
        TFieldType type;
        int size;
    } expected[] = {{"RecNo", ftInteger, 0},  {"Date", ftDate, 0},     {"Kind", ftString, 4},
                    {"Item", ftString, 30},   {"Income", ftCurrency, 0}, {"Outcome", ftCurrency, 0},
                    {"Account", ftString, 20}, {"Bigo", ftString, 60},  {"Memo", ftMemo, 0}};
    // There are nine definitions in table order, with FieldNo counted from 1; size is given only
    // for strings.
    ASSERT_EQ(data_.FieldDefs().Count(), 9);
    for (int i = 0; i < 9; ++i) {
        const TFieldDef& def = data_.FieldDefs()[i];
        EXPECT_EQ(def.Name, expected[i].name);
        EXPECT_EQ(def.DataType, expected[i].type) << def.Name;
        EXPECT_EQ(def.Size, expected[i].size) << def.Name;
        EXPECT_EQ(def.FieldNo, i + 1);
    }
    // A BCD field with 2 decimals maps to ftBCD with size 2 and precision 20; an engine type with
    // no mapping gives ftUnknown.
    EngineFieldDescriptor bcd;
    bcd.fieldType = fieldtype::Bcd;
    bcd.decimals = 2;
    EXPECT_EQ(PlatformFieldType(bcd).type, ftBCD);
    EXPECT_EQ(PlatformFieldType(bcd).size, 2);
    EXPECT_EQ(PlatformFieldType(bcd).precision, 20);
    bcd.fieldType = 13;
    EXPECT_EQ(PlatformFieldType(bcd).type, ftUnknown) << "an unmapped type adds no definition";
    EXPECT_EQ(EngineFieldType(ftAutoInc).type, fieldtype::Int32);
    EXPECT_EQ(EngineFieldType(ftAutoInc).subType, 29);
    EXPECT_EQ(EngineFieldType(ftMemo).subType, 22);
}

TEST_F(DbDataSetTest, NavigatesCountsAndNumbersRecords) {
    data_.Open();
    EXPECT_EQ(data_.RecordCount(), 4);
    EXPECT_EQ(All(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(data_.Eof());
    data_.Last();
    EXPECT_EQ(data_.RecNo(), 4);
    data_.Prior();
    EXPECT_EQ(data_.FieldByName("Item").AsString(), "Building");
    EXPECT_DOUBLE_EQ(data_.FieldByName("Income").AsFloat(), 300.0);
    EXPECT_TRUE(data_.FieldByName("Bigo").IsNull());
    data_.SetRecNo(2);
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 2);
    data_.First();
    EXPECT_TRUE(data_.Bof());
    // Prior on the first record stays there with Bof set.
    data_.Prior();
    EXPECT_TRUE(data_.Bof());
    EXPECT_EQ(data_.RecNo(), 1);
}

// The null state alone (no bytes asked for) must agree with a read of the
// value, for plain fields and for a memo whose open value the BLOB file sizes.
TEST_F(DbDataSetTest, NullStateAgreesWithTheValueRead) {
    data_.Open();
    const struct {
        const char* name;
        bool null;
    } fields[] = {{"RecNo", false},   {"Date", false},    {"Kind", false},  {"Item", false}, {"Income", false},
                  {"Outcome", true},  {"Account", true},  {"Bigo", true},   {"Memo", true}};
    for (const auto& f : fields) {
        TField& field = data_.FieldByName(f.name);
        // The buffer is larger than DataSize and prefilled, and is used only after IsNull has been
        // asked with no buffer.
        std::vector<std::uint8_t> value(static_cast<std::size_t>(field.DataSize()) + 8, 0xAB);
        EXPECT_EQ(field.IsNull(), f.null) << f.name;
        EXPECT_EQ(field.GetData(value.data()), !f.null) << f.name;
    }
    EXPECT_EQ(data_.FieldByName("Item").AsString(), "Offering");
    TField& memo = data_.FieldByName("Memo");
    data_.Edit();
    {
        // Writing "Advent" makes the memo non-null before any post; a second write-mode stream
        // empties it again, and Cancel drops the open value.
        auto stream = data_.CreateBlobStream(&memo, bmWrite);
        stream->Write("Advent", 6);
    }
    EXPECT_FALSE(memo.IsNull()) << "the open value's length decides";
    {
        auto stream = data_.CreateBlobStream(&memo, bmWrite);
    }
    EXPECT_TRUE(memo.IsNull()) << "an emptied open value is null";
    data_.Cancel();
    EXPECT_TRUE(memo.IsNull());
}

TEST_F(DbDataSetTest, InsertsEditsAndDeletesThroughTheFile) {
    data_.Open();
    data_.Append();
    // An appended record has RecNo -1 until it is posted; afterwards it is the fifth record,
    // whatever its key value.
    EXPECT_EQ(data_.RecNo(), -1) << "not posted yet";
    // The key field RecNo is 9, while the dataset's RecNo() is its position.
    data_.FieldByName("RecNo").SetAsInteger(9);
    data_.FieldByName("Item").SetAsString("Mission");
    data_.Post();
    EXPECT_EQ(data_.FieldByName("Item").AsString(), "Mission");
    EXPECT_EQ(data_.RecNo(), 5);

    data_.First();
    data_.Edit();
    data_.FieldByName("Bigo").SetAsString("corrected");
    data_.Post();
    data_.Next();
    data_.Edit();
    data_.FieldByName("Item").SetAsString("Lost");
    // Cancel throws away the "Lost" edit, so the second record still reads "Tithe".
    data_.Cancel();
    EXPECT_EQ(data_.FieldByName("Item").AsString(), "Tithe");
    data_.Next();
    // Deleting the third record (Building) shows RecNo 4.
    data_.Delete();
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 4);

    // An insert that is cancelled adds nothing, so the final keys are 1, 2, 4 and 9.
    data_.Insert();
    data_.FieldByName("RecNo").SetAsInteger(7);
    data_.Cancel();
    EXPECT_EQ(All(), (std::vector<int>{1, 2, 4, 9}));
    data_.First();
    EXPECT_EQ(data_.FieldByName("Bigo").AsString(), "corrected");
    EXPECT_EQ(FileProblems({1, 2, 4, 9}), "");
}

// Values read back as they were written: a text filling its field to the
// last byte (no terminator inside the field's bytes), one cut at a
// double-byte character, a date through its conversion, a null text as
// empty; and the same after moving away and back, where the record buffers
// hold other rows' bytes.
TEST_F(DbDataSetTest, ValuesReadBackWholeAfterMoving) {
    data_.Open();
    const std::string full(30, 'x');
    // 29 bytes followed by a two-byte character that would overrun the 30-byte field; only the 29
    // bytes are expected back.
    const std::string cut = std::string(29, 'y') + "\xB0\xA1";
    const struct {
        int recNo;
        std::string item;
        std::string read;
        double date;
    } rows[] = {{1, full, full, 44470}, {2, cut, std::string(29, 'y'), 36526}, {3, "", "", 2}};
    for (const auto& r : rows) {
        data_.SetRecNo(r.recNo);
        data_.Edit();
        data_.FieldByName("Item").SetAsString(r.item);
        data_.FieldByName("Date").SetAsDateTime(r.date);
        data_.Post();
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& r : rows) {
            data_.SetRecNo(r.recNo);
            TField& item = data_.FieldByName("Item");
            EXPECT_EQ(item.IsNull(), r.read.empty()) << r.recNo;
            EXPECT_EQ(item.AsString(), r.read) << r.recNo;
            EXPECT_EQ(data_.FieldByName("Date").AsDateTime(), r.date) << r.recNo;
        }
        // Moving to the last row fills the record buffers with other bytes before the second pass
        // reads the rows again.
        data_.Last();
    }
}

// A delete shows the record the engine placed after it (the one before it
// when it was the last shown), in the order, filter and range shown; the
// walk goes on from there and the dataset is at neither end.
TEST_F(DbDataSetTest, DeleteShowsTheRecordAfterTheDeletedOne) {
    // deleted is the RecNo located and deleted; shown is the RecNo expected afterwards; rest is
    // the walk from there to the end.
    struct Case {
        const char* what;
        const char* index;
        const char* filter;
        const char* range;  // an item, over the index by item
        int deleted;
        int shown;  // 0: none left
        std::vector<int> rest;
    };
    // RecNo 1 Offering, 2 Tithe, 3 Building, 4 Tithe; by item 3, 1, 2, 4.
    const std::vector<Case> cases = {
        {"first", "", "", "", 1, 2, {2, 3, 4}},
        {"middle", "", "", "", 2, 3, {3, 4}},
        {"last", "", "", "", 4, 3, {3}},
        {"by item, middle", "ITEM", "", "", 1, 2, {2, 4}},
        {"by item, last", "ITEM", "", "", 4, 2, {2}},
        {"filter, before a hidden one", "", "Income <> 200", "", 1, 3, {3, 4}},
        {"filter, last", "", "Income <> 200", "", 4, 3, {3}},
        {"by item, filter, before a hidden one", "ITEM", "Income <> 200", "", 1, 4, {4}},
        {"by item, filter, last", "ITEM", "Income <> 200", "", 4, 1, {1}},
        {"filter, last shown before hidden ones", "", "Item <> 'Tithe'", "", 3, 1, {1}},
        {"by item, filter, last shown before hidden ones", "ITEM", "Item <> 'Tithe'", "", 1, 3, {3}},
        {"range, last", "ITEM", "", "Tithe", 4, 2, {2}},
        {"range, the only one, others after it", "ITEM", "", "Building", 3, 0, {}},
    };
    // Each case gets its own table, so the deletes of one case never carry into the next. For
    // example, "by item, filter, before a hidden one" sees the order 3, 1, 2, 4; the filter Income
    // <> 200 hides 2, so 3, 1, 4 are shown; deleting 1 leaves the engine on 4 and the rest is {4}.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateEntries("Deleted" + std::to_string(++n));
        data_.SetFilter(c.filter);
        // Filtering is turned on only when the case has filter text.
        data_.SetFiltered(*c.filter != '\0');
        data_.Open();
        if (*c.index != '\0') data_.SwitchToIndex(c.index);
        if (*c.range != '\0') {
            data_.SetLinkRanges({Variant(std::string(c.range))});
            data_.ApplyRange();
        }
        // The delete needs the row to be located first, so a failed Locate stops the case.
        ASSERT_TRUE(data_.Locate("RecNo", {Variant(c.deleted)}, {}));
        data_.Delete();
        EXPECT_EQ(data_.IsEmpty(), c.shown == 0);
        EXPECT_EQ(data_.Bof() || data_.Eof(), c.shown == 0);
        // Shown as the engine placed it, not found again afterwards.
        EXPECT_EQ(data_.engineAfterDelete, c.shown);
        if (c.shown != 0) {
            EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), c.shown);
        }
        EXPECT_EQ(Rest(), c.rest);
        // The filter is cleared after closing, so the next case opens unfiltered unless it sets
        // its own filter.
        data_.Close();
        data_.SetFilter("");
        data_.SetFiltered(false);
    }
}

// While the dataset edits, a second handle on the same file cannot lock the first record; after
// Cancel, and after Post, it can.
TEST_F(DbDataSetTest, EditingLocksTheRecordUntilPostOrCancel) {
    data_.Open();
    data_.Edit();
    TDataFile other;
    other.SetFileName(Name("Entry"));
    other.OpenTable();
    const std::uint32_t first = ledger::FindRecNo(other, 1);
    EXPECT_THROW(other.LockRecord(first), EDbEngineError);
    data_.Cancel();
    other.LockRecord(first);
    other.UnlockRecord(first);
    data_.Edit();
    data_.FieldByName("Item").SetAsString("Tithe");
    data_.Post();
    other.LockRecord(first);
    other.UnlockRecord(first);
    other.CloseTable();
}

// A post refused by a duplicate key leaves the edit open with its record
// lock; cancelling it frees the record for another user.
TEST_F(DbDataSetTest, RefusedPostKeepsTheEditsLockUntilCancel) {
    data_.Open();
    data_.Edit();
    data_.FieldByName("RecNo").SetAsInteger(2);
    EXPECT_THROW(data_.Post(), EDbEngineError);
    EXPECT_EQ(data_.State(), dsEdit);
    TDataFile other;
    other.SetFileName(Name("Entry"));
    other.OpenTable();
    // No retries, so the second handle is refused the lock at once.
    other.SetLockRetryCount(0);
    const std::uint32_t first = ledger::FindRecNo(other, 1);
    EXPECT_THROW(other.LockRecord(first), EDbEngineError);
    data_.Cancel();
    // Cancel brings back the original key 1.
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 1);
    other.LockRecord(first);
    other.UnlockRecord(first);
    other.CloseTable();
}

TEST_F(DbDataSetTest, DuplicateKeyOnPostKeepsTheEdit) {
    data_.Open();
    data_.Append();
    data_.FieldByName("RecNo").SetAsInteger(2);
    // The duplicate key is refused, but the dataset stays in insert mode, so the key can be
    // changed and posted.
    EXPECT_THROW(data_.Post(), EDbEngineError);
    EXPECT_EQ(data_.State(), dsInsert);
    data_.FieldByName("RecNo").SetAsInteger(5);
    data_.Post();
    EXPECT_EQ(FileProblems({1, 2, 3, 4, 5}), "");
}

TEST_F(DbDataSetTest, FilterTextAndCallbackFilter) {
    data_.SetFilter("Item = 'Tithe'");
    data_.Open();
    // The filter text is set but Filtered is off, so all four rows show; FindFirst and FindNext
    // still use the text and find 2, then 4.
    EXPECT_EQ(All().size(), 4u) << "not filtered yet";
    EXPECT_TRUE(data_.FindFirst()) << "Find uses the filter while Filtered is off";
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 2);
    EXPECT_TRUE(data_.FindNext());
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 4);
    EXPECT_FALSE(data_.FindNext());
    EXPECT_EQ(All().size(), 4u) << "the search leaves the filter off";

    data_.SetFiltered(true);
    // A filtered dataset does not report itself as sequenced.
    EXPECT_FALSE(data_.IsSequenced());
    EXPECT_EQ(All(), (std::vector<int>{2, 4}));
    EXPECT_EQ(data_.RecordCount(), 2);
    data_.Last();
    // Changing the filter while filtering moves to the new filter's first record: Income >= 300
    // gives RecNo 3, then 4.
    data_.SetFilter("Income >= 300");
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 3) << "a new filter starts at its first record";
    EXPECT_EQ(Rest(), (std::vector<int>{3, 4}));

    data_.Close();
    data_.SetFilter("");
    // The callback keeps the odd keys, 1 and 3, and takes effect once Filtered is on.
    data_.OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName("RecNo").AsInteger() % 2 == 1; };
    data_.Open();
    EXPECT_EQ(All(), (std::vector<int>{1, 3}));
    data_.SetFiltered(false);
    EXPECT_EQ(All(), (std::vector<int>{1, 2, 3, 4}));

    data_.SetFiltered(true);
    // A filter text that does not compile raises an error and leaves the callback filter in force.
    EXPECT_NE(ErrorOf([&] { data_.SetFilter("Item = "); }), "");
    EXPECT_EQ(All(), (std::vector<int>{1, 3})) << "a filter that does not compile keeps the one there is";
}

TEST_F(DbDataSetTest, BookmarksGoBackAndCompare) {
    data_.Open();
    data_.SetRecNo(3);
    const TBookmark third = data_.GetBookmark();
    data_.First();
    const TBookmark first = data_.GetBookmark();
    EXPECT_TRUE(data_.BookmarkValid(third));
    data_.GotoBookmark(third);
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 3);
    // Bookmarks compare in record order; two empty bookmarks are equal, and an empty one sorts
    // after any real one.
    EXPECT_LT(data_.CompareBookmarks(first, third), 0);
    EXPECT_GT(data_.CompareBookmarks(third, first), 0);
    EXPECT_EQ(data_.CompareBookmarks(third, third), 0);
    EXPECT_EQ(data_.CompareBookmarks({}, {}), 0);
    EXPECT_EQ(data_.CompareBookmarks(third, {}), -1);
    EXPECT_EQ(data_.CompareBookmarks({}, third), 1);
    data_.Delete();
    // Deleting the bookmarked record makes its bookmark invalid.
    EXPECT_FALSE(data_.BookmarkValid(third));
    EXPECT_FALSE(data_.BookmarkValid("x")) << "a short bookmark is refused, not read";
}

TEST_F(DbDataSetTest, DataLinksHearOfChanges) {
    TDataSource source(nullptr);
    source.SetDataSet(&data_);
    CountingLink link;
    link.SetDataSource(&source);
    data_.Open();
    data_.Edit();
    // Edit sends one editing notification and Post sends another; SetAsString reports the field it
    // changed.
    EXPECT_EQ(link.editing, 1);
    data_.FieldByName("Item").SetAsString("Tithe");
    EXPECT_EQ(link.fields, std::vector<std::string>{"Item"});
    data_.Post();
    EXPECT_EQ(link.editing, 2);
    EXPECT_GT(link.changes, 1);
    // Unhooks the link from the source before both go out of scope.
    link.SetDataSource(nullptr);
}

TEST_F(DbDataSetTest, BlobStreamThroughTheDataSet) {
    data_.Open();
    TField& memo = data_.FieldByName("Memo");
    data_.Edit();
    {
        auto stream = data_.CreateBlobStream(&memo, bmWrite);
        const std::string text = "Thanksgiving";
        stream->Write(text.data(), static_cast<std::int32_t>(text.size()));
    }
    data_.Post();
    // Moving away and back fetches the posted record, so the read below comes from the stored
    // memo.
    data_.Next();
    data_.First();
    auto stream = data_.CreateBlobStream(&memo, bmRead);
    std::string text(32, '\0');
    text.resize(static_cast<std::size_t>(stream->Read(text.data(), 32)));
    EXPECT_EQ(text, "Thanksgiving");
    // In browse state a write stream is refused with the edit-mode error.
    EXPECT_EQ(ErrorOf([&] { data_.CreateBlobStream(&memo, bmWrite); }), "Dataset not in edit or insert mode");
}

TEST_F(DbDataSetTest, RangesOverTheCurrentIndex) {
    data_.Open();
    data_.SwitchToIndex("ITEM");
    EXPECT_TRUE(data_.GetIsIndexField(&data_.FieldByName("Item")));
    EXPECT_FALSE(data_.GetIsIndexField(&data_.FieldByName("RecNo")));
    // The range covers the two "Tithe" rows of the ITEM index; CancelRange brings back all four.
    data_.SetLinkRanges({Variant(std::string("Tithe"))});
    data_.ApplyRange();
    EXPECT_EQ(data_.RecordCount(), 2);
    data_.CancelRange();
    EXPECT_EQ(data_.RecordCount(), 4);
    // Asking for key field 1 raises the range error.
    EXPECT_EQ(ErrorOf([&] { data_.KeyField(1); }), "Field index out of range");
}

TEST_F(DbDataSetTest, LocateAndLookupByKeyOrByScan) {
    data_.Open();
    EXPECT_TRUE(data_.Locate("RecNo", {Variant(3)}, 0));
    EXPECT_EQ(data_.FieldByName("Item").AsString(), "Building");
    // Locate takes no options here; key 8 does not exist.
    EXPECT_FALSE(data_.Locate("RecNo", {Variant(8)}, 0));
    EXPECT_EQ(data_.Lookup("RecNo", {Variant(2)}, "Item").AsString(), "Tithe");
    // A Lookup that finds no match gives null and leaves the dataset on RecNo 3.
    EXPECT_TRUE(data_.Lookup("RecNo", {Variant(8)}, "Item").IsNull());
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 3) << "Lookup leaves the dataset where it was";
    data_.SwitchToIndex("ITEM");
    // Under the ITEM index, "Bui" matches Building only with loPartialKey.
    EXPECT_TRUE(data_.Locate("Item", {Variant("Bui")}, loPartialKey));
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 3);
    EXPECT_FALSE(data_.Locate("Item", {Variant("Bui")}, 0));
    // Income has no index, so Locate scans the rows; 400 belongs to RecNo 4.
    EXPECT_TRUE(data_.Locate("Income", {Variant(400.0)}, 0)) << "no index: the scan";
    EXPECT_EQ(data_.FieldByName("RecNo").AsInteger(), 4);
}

TEST_F(DbDataSetTest, MisuseRaisesTheDatabaseErrors) {
    EntryDataSet none;
    // none has no path, so opening fails and the dataset stays inactive.
    EXPECT_EQ(ErrorOf([&] { none.Open(); }), "Error creating table handle.");
    EXPECT_FALSE(none.Active());
    data_.Open();
    EXPECT_EQ(ErrorOf([&] { data_.FieldByName("Item").SetAsString("x"); }), "Dataset not in edit or insert mode");
    data_.FieldByName("Item").SetReadOnly(true);
    data_.Edit();
    EXPECT_EQ(ErrorOf([&] { data_.FieldByName("Item").SetAsString("x"); }), "Field 'Item' cannot be modified");
    data_.Cancel();
    char text[8] = "abc";
    char out[8] = {};
    // Translate copies "abc" into out and returns 3.
    EXPECT_EQ(TDbDataSet::Translate(text, out, true), 3);
    EXPECT_STREQ(out, "abc");
}

// The entry table of the dataset's database directory.
class SessionEntryDataSet : public TDbDBDataSet {
protected:
    std::unique_ptr<TDataFile> CreateHandle() override {
        auto file = std::make_unique<TDataFile>();
        // The table is found in the directory of the dataset's database.
        file->SetFileName(Database()->Directory() + "/Entry");
        file->OpenTable();
        return file;
    }
};

// Through the default session, left inactive (its engine stopped) after.
class DbDBDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id; the session is made active before the table
        // is created in that directory.
        dir_ = std::filesystem::temp_directory_path() / ("orrisel-dbdataset-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Session().SetActive(true);
        TDataFile table;
        table.SetFileName((dir_ / "Entry").string());
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable());
        table.OpenTable();
        table.InsertRecord(ledger::Entry(table, 1).data());
        table.CloseTable();
    }
    void TearDown() override {
        Session().SetActive(false);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(DbDBDataSetTest, HoldsItsDatabaseWhileOpen) {
    SessionEntryDataSet data;
    data.SetDatabaseName(dir_.string());
    data.Open();
    ASSERT_NE(data.Database(), nullptr);
    // While open, the dataset holds its database, which counts one dataset.
    EXPECT_EQ(data.Database()->DataSetCount(), 1);
    EXPECT_EQ(data.FieldByName("RecNo").AsInteger(), 1);
    // The session name cannot be changed while the dataset is open.
    EXPECT_THROW(data.SetSessionName("Other"), EDatabaseError);
    data.Close();
    EXPECT_EQ(data.Database(), nullptr);
    // Opening with an unknown session name raises this message and leaves the dataset inactive; an
    // empty name opens through the default session again.
    data.SetSessionName("Nowhere");
    try {
        data.Open();
        ADD_FAILURE() << "no such session";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Session name Nowhere is not valid.");
    }
    EXPECT_FALSE(data.Active());
    data.SetSessionName("");
    data.Open();
    EXPECT_TRUE(data.Active());
    Session().SetActive(false);
    EXPECT_FALSE(data.Active()) << "closing the session closes its databases and their datasets";
    EXPECT_EQ(data.Database(), nullptr);
}

}  // namespace
}  // namespace orrisel::engine
