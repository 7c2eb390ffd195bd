/*
 * Checks TMemoryDataSet through the DataSetTest fixture, most tests starting on record 1 of five.
 * Covered are opening and default fields, navigation at both ends, and append, insert, edit,
 * cancel and delete with their event order, read through LogEvents. Later tests cover misuse
 * messages, required fields, OnValidate and OnChange, calculated and lookup fields, bookmarks,
 * Locate and Lookup, filtering and the Find methods. A last test covers the TFieldDefs and
 * TIndexDefs lookups by name. Results are checked against the shared log, Current() and All().
 */
#include "DataSetFixture.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/IntegerField.h"
#include "platform/data/StringField.h"

using namespace orrisel;
using namespace orrisel::data;
using namespace orrisel::data::testing;
using ::testing::ElementsAre;

TEST_F(DataSetTest, OpenMakesDefaultFieldsAndStandsOnTheFirstRecord) {
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0);  // default fields go with the close
    LogEvents();
    ds->Open();
    EXPECT_THAT(log, ElementsAre("BeforeOpen", "AfterOpen"));
    EXPECT_EQ(ds->State(), dsBrowse);
    // Opening again builds the five default fields anew, one per column.
    EXPECT_EQ(ds->FieldCount(), 5);
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(ds->RecordCount(), rows);
    // FieldByName ignores case: "INCOME" returns the same field object as "Income".
    EXPECT_EQ(&ds->FieldByName("INCOME"), &F("Income"));  // names ignore case
    // Columns can only be added to a closed dataset.
    EXPECT_THROW(ds->AddColumn("X", ftString, 3), EDatabaseError);
}

TEST_F(DataSetTest, NavigationAtTheEdges) {
    EXPECT_THAT(All(), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Current(), 5);  // Next past the end stays on the last record
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    // MoveBy returns how far it really moved: from record 5, -2 reaches 3.
    EXPECT_EQ(ds->MoveBy(-2), -2);
    EXPECT_EQ(Current(), 3);
    // Only two records lie above record 3, so asking for -10 moves -2 and sets Bof.
    EXPECT_EQ(ds->MoveBy(-10), -2);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(ds->MoveBy(-1), 0);  // at Bof nothing moves
    // From record 1, asking for 10 moves 4 to record 5 and sets Eof.
    EXPECT_EQ(ds->MoveBy(10), 4);
    EXPECT_TRUE(ds->Eof());
    ds->Prior();
    EXPECT_FALSE(ds->Eof());
    // Prior clears Eof, and RecNo gives the ordinal 4.
    EXPECT_EQ(ds->RecNo(), 4);
}

TEST_F(DataSetTest, EmptyDatasetIsBofAndEofAndRefusesDelete) {
    TMemoryDataSet empty;
    empty.AddColumn("A", ftInteger);
    empty.Open();
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.FieldByName("A").IsNull());
    // Next on an empty dataset changes nothing.
    empty.Next();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    empty.Edit();  // editing nothing inserts
    EXPECT_EQ(empty.State(), dsInsert);
    empty.Cancel();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(DataSetTest, AppendAndPostFireEventsInOrder) {
    LogEvents();
    // Values set in OnNewRecord stay in the posted record, as the Name check after Post shows.
    ds->OnNewRecord = [&](TDataSet&) {
        log.push_back("OnNewRecord");
        F("Name").SetAsString("new");
    };
    ds->Append();
    // Appending fires BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert and AfterScroll, in
    // that order.
    EXPECT_THAT(log, ElementsAre("BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"));
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->RecNo(), -1);  // not posted yet
    EXPECT_FALSE(ds->Modified());  // OnNewRecord's values do not count as the user's change
    F("RecNo").SetAsInteger(6);
    // A value the user sets afterwards does mark the record modified.
    EXPECT_TRUE(ds->Modified());
    log.clear();
    ds->Post();
    EXPECT_THAT(log, ElementsAre("BeforePost", "AfterPost"));
    EXPECT_EQ(ds->State(), dsBrowse);
    // The posted record is the sixth one, so RecNo gives 6.
    EXPECT_EQ(ds->RecNo(), 6);
    EXPECT_EQ(F("Name").AsString(), "new");
    EXPECT_THAT(All(), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(DataSetTest, InsertGoesBeforeTheCurrentRecord) {
    // MoveBy(2) reaches record 3; Insert puts 99 before it, at the third place.
    ds->MoveBy(2);
    ds->Insert();
    F("RecNo").SetAsInteger(99);
    ds->Post();
    EXPECT_EQ(Current(), 99);
    EXPECT_THAT(All(), ElementsAre(1, 2, 99, 3, 4, 5));
}

TEST_F(DataSetTest, EditAndCancelRestoreTheRecord) {
    ds->Next();
    LogEvents();
    ds->Edit();
    EXPECT_THAT(log, ElementsAre("BeforeEdit", "AfterEdit"));
    F("Name").SetAsString("changed");
    EXPECT_EQ(F("Name").AsString(), "changed");
    log.clear();
    ds->Cancel();
    EXPECT_THAT(log, ElementsAre("BeforeCancel", "AfterCancel"));
    // Cancel restores the field's stored value and keeps the cursor on record 2.
    EXPECT_EQ(F("Name").AsString(), "Name2");
    EXPECT_EQ(Current(), 2);
}

TEST_F(DataSetTest, ScrollingPostsAModifiedRecordAndCancelsAnUntouchedInsert) {
    ds->Edit();
    F("Name").SetAsString("kept");
    ds->Next();  // leaves edit state through CheckBrowseMode
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->First();
    EXPECT_EQ(F("Name").AsString(), "kept");
    ds->Append();
    ds->First();  // nothing typed: the new record is dropped
    EXPECT_EQ(ds->RecordCount(), rows);
}

TEST_F(DataSetTest, CancelledInsertOnEmptyDatasetLeavesItEmpty) {
    TMemoryDataSet empty;
    empty.AddColumn("A", ftInteger);
    empty.Open();
    empty.Insert();
    empty.FieldByName("A").SetAsInteger(1);
    // Cancel drops the inserted record even though a value was set.
    empty.Cancel();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecordOrTheLast) {
    LogEvents();
    // Record 2 is deleted, and the cursor goes to the next record, 3.
    ds->MoveBy(1);
    log.clear();
    ds->Delete();
    // BeforeScroll and AfterScroll come between and after the delete events, because the cursor
    // moves to another record.
    EXPECT_THAT(log, ElementsAre("BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"));
    EXPECT_EQ(Current(), 3);
    ds->Last();
    // Deleting the last record (5) makes the new last one, 4, current.
    ds->Delete();
    EXPECT_EQ(Current(), 4);
    EXPECT_THAT(All(), ElementsAre(1, 3, 4));
}

TEST_F(DataSetTest, MisuseRaisesTheFrameworkMessages) {
    // Returns the EDatabaseError message, or "no error" if the action threw nothing.
    auto message = [](auto&& action) {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { F("Name").SetAsString("x"); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(message([&] { ds->FieldByName("Nope"); }), "Field 'Nope' not found");
    EXPECT_EQ(message([&] { ds->Post(); }), "Dataset not in edit or insert mode");
    // Field sizes can only change while the dataset is closed.
    EXPECT_EQ(message([&] { F("RecNo").SetSize(3); }), "Cannot perform this operation on an open dataset");
    F("Name").SetReadOnly(true);
    ds->Edit();
    EXPECT_EQ(message([&] { F("Name").SetAsString("x"); }), "Field 'Name' cannot be modified");
    ds->Cancel();
    // ReadOnlyData makes the dataset refuse to enter edit mode.
    ds->ReadOnlyData = true;
    EXPECT_EQ(message([&] { ds->Edit(); }), "Cannot modify a read-only dataset");
    ds->Close();
    EXPECT_EQ(message([&] { ds->First(); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(DataSetTest, RequiredFieldStopsThePostAndKeepsTheEdit) {
    F("Name").Required = true;
    // The message names the field by its display label rather than its field name.
    F("Name").SetDisplayLabel("내역");
    ds->Append();
    F("RecNo").SetAsInteger(7);
    try {
        ds->Post();
        FAIL() << "post without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field '내역' must have a value");
    }
    // The failed Post leaves the record in insert mode, so the value can be filled in and posted
    // again.
    EXPECT_EQ(ds->State(), dsInsert);
    F("Name").SetAsString("ok");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), rows + 1);
}

TEST_F(DataSetTest, OnValidateSeesTheNewValueAndCanRefuseIt) {
    std::string seen;
    // OnValidate reads the value about to be stored; throwing from it aborts the write.
    F("Name").OnValidate = [&](TField& f) {
        seen = f.AsString();
        if (seen == "bad") throw EDatabaseError("refused");
    };
    ds->Edit();
    F("Name").SetAsString("good");
    EXPECT_EQ(seen, "good");
    EXPECT_THROW(F("Name").SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(seen, "bad");
    EXPECT_EQ(F("Name").AsString(), "good");  // the refused value was never stored
}

// A date's OnValidate reads the day about to be stored through the
// record form's conversion, and its null state, as any other read would.
TEST_F(DataSetTest, OnValidateOfADateSeesTheNewDay) {
    std::vector<std::pair<bool, TDateTime>> seen;
    // Each call records the null flag and the day as read at validation time; a cleared date reads
    // as null with AsDateTime 0.
    F("Date").OnValidate = [&](TField& f) { seen.emplace_back(f.IsNull(), f.AsDateTime()); };
    ds->Edit();
    const TDateTime day = os::EncodeDate(2024, 2, 29);
    F("Date").SetAsDateTime(day);
    F("Date").Clear();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].first);
    EXPECT_EQ(seen[0].second, day);
    EXPECT_TRUE(seen[1].first);
    EXPECT_EQ(seen[1].second, 0);
    ds->Cancel();
}

TEST_F(DataSetTest, OnChangeFollowsEveryStoredValue) {
    std::vector<std::string> changes;
    // Clear fires OnChange as well, with AsString reading an empty string.
    F("Name").OnChange = [&](TField& f) { changes.push_back(f.AsString()); };
    ds->Edit();
    F("Name").SetAsString("a");
    F("Name").Clear();
    EXPECT_THAT(changes, ElementsAre("a", ""));
    EXPECT_TRUE(F("Name").IsNull());
}

TEST_F(DataSetTest, CalculatedFieldFollowsScrollAndEdits) {
    // With persistent fields created on the closed dataset, Open makes no default fields, so only
    // RecNo and Double exist.
    ds->Close();
    auto* calc = new TIntegerField(ds.get());
    calc->SetFieldName("Double");
    calc->SetFieldKind(fkCalculated);
    auto* recNo = new TIntegerField(ds.get());
    recNo->SetFieldName("RecNo");
    recNo->SetDataSet(ds.get());
    calc->SetDataSet(ds.get());
    int calls = 0;
    // OnCalcFields runs for each record shown and skips the computation while RecNo is null.
    ds->OnCalcFields = [&](TDataSet& d) {
        ++calls;
        TField& recNo = d.FieldByName("RecNo");
        if (!recNo.IsNull()) d.FieldByName("Double").SetAsInteger(recNo.AsInteger() * 2);
    };
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 2);  // persistent fields only
    // Record 1 gives 2, and after Next, record 2 gives 4.
    EXPECT_EQ(calc->AsInteger(), 2);
    ds->Next();
    EXPECT_EQ(calc->AsInteger(), 4);
    ds->Edit();
    ds->FieldByName("RecNo").SetAsInteger(21);
    // Writing RecNo during the edit recalculates Double at once; Cancel brings back the value for
    // the stored 2.
    EXPECT_EQ(calc->AsInteger(), 42);
    ds->Cancel();
    EXPECT_EQ(calc->AsInteger(), 4);
    EXPECT_GT(calls, 0);
    // Data fields are not writable while calculating.
    ds->OnCalcFields = [](TDataSet& d) { d.FieldByName("RecNo").SetAsInteger(1); };
    // Writing a data field from OnCalcFields throws, and the dataset stays in browse mode.
    EXPECT_THROW(ds->Next(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DataSetTest, PersistentFieldWithoutColumnOrOfWrongTypeRefusesOpen) {
    ds->Close();
    auto* wrong = new TStringField(ds.get());
    wrong->SetFieldName("RecNo");
    wrong->SetDataSet(ds.get());
    // A persistent field whose type differs from its column makes Open throw and leave the dataset
    // closed.
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(ds->Active());
    delete wrong;
    auto* missing = new TIntegerField(ds.get());
    missing->SetFieldName("Nowhere");
    missing->SetDataSet(ds.get());
    // A persistent field with no matching column also makes Open throw.
    EXPECT_THROW(ds->Open(), EDatabaseError);
    delete missing;
    // With both fields deleted, no persistent fields are left, so Open builds the five default
    // fields again.
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 5);
}

TEST_F(DataSetTest, LookupFieldTakesItsValueFromAnotherDataset) {
    TMemoryDataSet names;
    names.AddColumn("Code", ftInteger);
    names.AddColumn("Title", ftString, 20);
    names.Open();
    for (int i = 1; i <= 3; ++i) {
        names.Append();
        names.FieldByName("Code").SetAsInteger(i);
        names.FieldByName("Title").SetAsString("title " + std::to_string(i));
        names.Post();
    }
    ds->Close();
    // Once any persistent field exists no default fields are made, so each column's field is
    // created here before the lookup field is added.
    ds->FieldDefs().Update();
    for (int i = 0; i < ds->FieldDefs().Count(); ++i) ds->FieldDefs()[i].CreateField(ds.get(), ds.get());
    auto* title = new TStringField(ds.get());
    title->SetFieldName("Title");
    title->SetSize(20);
    title->SetFieldKind(fkLookup);
    // Each record's RecNo is matched against Code in names, and that record's Title becomes this
    // field's value.
    title->KeyFields = "RecNo";
    title->SetLookupDataSet(&names);
    title->LookupKeyFields = "Code";
    title->LookupResultField = "Title";
    title->SetDataSet(ds.get());
    ds->Open();
    // names is moved away from its first record to show that the lookup does not rely on where its
    // cursor stands.
    names.Last();
    EXPECT_EQ(title->AsString(), "title 1");
    ds->MoveBy(2);
    EXPECT_EQ(title->AsString(), "title 3");
    EXPECT_EQ(names.FieldByName("Code").AsInteger(), 3) << "the lookup dataset keeps its place";
    ds->Next();
    // Record 4 has no Code 4 in names, so the lookup field reads null.
    EXPECT_TRUE(title->IsNull());  // no code 4
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord) {
    ds->MoveBy(3);
    const TBookmark mark = ds->GetBookmark();
    ASSERT_FALSE(mark.empty());
    ds->First();
    const TBookmark first = ds->GetBookmark();
    LogEvents();
    ds->GotoBookmark(mark);
    EXPECT_THAT(log, ElementsAre("BeforeScroll", "AfterScroll"));
    EXPECT_EQ(Current(), 4);
    EXPECT_LT(ds->CompareBookmarks(first, mark), 0);
    EXPECT_GT(ds->CompareBookmarks(mark, first), 0);
    // An empty bookmark equals another empty one and sorts after any real bookmark.
    EXPECT_EQ(ds->CompareBookmarks("", ""), 0);
    EXPECT_EQ(ds->CompareBookmarks(mark, ""), -1);
    EXPECT_EQ(ds->CompareBookmarks("", mark), 1);
    ds->Delete();
    // Deleting the bookmarked record makes its bookmark invalid, and going to it throws.
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);
    ds->Append();
    EXPECT_TRUE(ds->GetBookmark().empty());  // a new record has no bookmark yet
    ds->Cancel();
}

TEST_F(DataSetTest, LocateFindsByTextOptionsAndStaysWhenNothingMatches) {
    ds->MoveBy(1);
    // Case-insensitive search finds "Name4"; the case-sensitive search below fails and leaves the
    // cursor where it was.
    EXPECT_TRUE(ds->Locate("Name", {Variant("name4")}, loCaseInsensitive));
    EXPECT_EQ(Current(), 4);
    EXPECT_FALSE(ds->Locate("Name", {Variant("name4")}, 0));
    EXPECT_EQ(Current(), 4);
    // A partial key matches by prefix and takes the first match, record 1.
    EXPECT_TRUE(ds->Locate("Name", {Variant("Name")}, loPartialKey));
    EXPECT_EQ(Current(), 1);
    // Several fields are named with ';' and given one value each; every field must match.
    EXPECT_TRUE(ds->Locate("RecNo;Income", {Variant(3), Variant(Currency::FromUnits(3000))}, 0));
    EXPECT_EQ(Current(), 3);
    EXPECT_FALSE(ds->Locate("RecNo;Income", {Variant(3), Variant(Currency::FromUnits(1))}, 0));
    EXPECT_EQ(Current(), 3);
    // No record has Paid set, so a null key matches at once.
    EXPECT_TRUE(ds->Locate("Paid", {Variant::Null()}, 0));  // null matches null
    // The number of values must equal the number of fields, and a field list with no names throws.
    EXPECT_THROW(ds->Locate("RecNo", {Variant(1), Variant(2)}, 0), EDatabaseError);
    EXPECT_THROW(ds->Locate("", {}, 0), EDatabaseError);
    EXPECT_THROW(ds->Lookup(" ; ", {}, "Name"), EDatabaseError);
}

TEST_F(DataSetTest, LookupReadsAnotherRecordWithoutMoving) {
    ds->MoveBy(1);
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet&) { ++scrolls; };
    // Lookup returns the result field of the matching record, or Null when nothing matches,
    // without firing scroll events or moving the cursor.
    EXPECT_EQ(ds->Lookup("RecNo", {Variant(5)}, "Name"), Variant("Name5"));
    EXPECT_TRUE(ds->Lookup("RecNo", {Variant(50)}, "Name").IsNull());
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(scrolls, 0);
    ds->Next();
    EXPECT_EQ(Current(), 3);  // the cursor is back in step after the lookup
}

TEST_F(DataSetTest, FilterRecordHidesRecordsWhileFiltered) {
    // Accepts only odd RecNos.
    ds->OnFilterRecord = [&](TDataSet& d, bool& accept) { accept = d.FieldByName("RecNo").AsInteger() % 2 == 1; };
    // The handler does nothing until Filtered is on.
    EXPECT_THAT(All(), ElementsAre(1, 2, 3, 4, 5));
    ds->SetFiltered(true);
    EXPECT_EQ(ds->State(), dsBrowse);
    // Turning the filter on moves to the first accepted record, and RecordCount counts only
    // accepted ones.
    EXPECT_EQ(Current(), 1);
    EXPECT_THAT(All(), ElementsAre(1, 3, 5));
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(DataSetTest, RecNoMovesToTheOrdinal) {
    // SetRecNo moves by ordinal, backwards as well as forwards.
    ds->SetRecNo(4);
    EXPECT_EQ(Current(), 4);
    ds->SetRecNo(2);
    EXPECT_EQ(Current(), 2);
}

TEST_F(DataSetTest, RefreshPicksUpTheStoredRows) {
    ds->MoveBy(2);
    // Refresh rereads the rows and keeps the current record and browse state.
    ds->Refresh();
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DataSetTest, ClearFieldsEmptiesTheEditedRecord) {
    // ClearFields needs edit or insert mode; Cancel then brings back the stored values.
    EXPECT_THROW(ds->ClearFields(), EDatabaseError);
    ds->Edit();
    ds->ClearFields();
    EXPECT_TRUE(F("Name").IsNull());
    EXPECT_TRUE(F("RecNo").IsNull());
    ds->Cancel();
    EXPECT_EQ(Current(), 1);
}

TEST_F(DataSetTest, DestroyingAPersistentFieldLeavesTheList) {
    ds->Close();
    ds->FieldDefs().Update();
    // A field made with no owner still joins the dataset's field list at index 0, and deleting it
    // removes it from the list.
    TField* f = ds->FieldDefs()[0].CreateField(nullptr, ds.get());
    EXPECT_EQ(ds->FieldCount(), 1);
    EXPECT_EQ(f->Index(), 0);
    delete f;
    EXPECT_EQ(ds->FieldCount(), 0);
    auto* survivor = ds->FieldDefs()[1].CreateField(nullptr, ds.get());
    ds.reset();  // the dataset goes first: the field must forget it
    EXPECT_EQ(survivor->DataSet(), nullptr);
    delete survivor;
}

TEST_F(DataSetTest, FindRecordUsesTheFilterEvenWhenNotFiltered) {
    // The Find methods apply OnFilterRecord while Filtered stays off, so only even RecNos are
    // found.
    ds->OnFilterRecord = [&](TDataSet& d, bool& accept) { accept = d.FieldByName("RecNo").AsInteger() % 2 == 0; };
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(Current(), 4);
    // After record 4 no even record follows: FindNext returns false, Found turns false and the
    // cursor stays put.
    EXPECT_FALSE(ds->FindNext());
    EXPECT_FALSE(ds->Found());
    EXPECT_EQ(Current(), 4);  // nothing found: no move
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(Current(), 4);
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(Current(), 2);
    EXPECT_THAT(All(), ElementsAre(1, 2, 3, 4, 5));  // Filtered stayed off
}

TEST(DefsTest, FieldAndIndexDefinitionsFindByNameIgnoringCase) {
    TFieldDefs fields;
    fields.Add("RecNo", ftInteger);
    fields.Add("Name", ftString, 30, true);
    // Field names must be unique ignoring case, and must not be empty.
    EXPECT_THROW(fields.Add("name", ftString, 5), EDatabaseError);
    EXPECT_THROW(fields.Add("", ftString, 5), EDatabaseError);
    EXPECT_EQ(fields.Find("NAME").Size, 30);
    // FieldNo is 1-based: Name, added second, has 2.
    EXPECT_EQ(fields.Find("Name").FieldNo, 2);
    EXPECT_THROW(fields.Find("Other"), EDatabaseError);

    TIndexDefs indexes;
    // An index may have no name.
    indexes.Add("", "RecNo", ixPrimary | ixUnique);
    indexes.Add("MasterIndex", "MasterIndex;RecNo", 0);
    indexes.Add("ByName", "Name", ixCaseInsensitive);
    EXPECT_THROW(indexes.Add("byname", "X", 0), EDatabaseError);
    // The field list is matched ignoring case.
    EXPECT_EQ(indexes.FindIndexForFields("masterindex").Name, "MasterIndex");
    // With true as the second argument, Name finds the ixCaseInsensitive index but RecNo finds
    // none, its index lacking that flag.
    EXPECT_EQ(indexes.GetIndexForFields("Name", true)->Name, "ByName");
    EXPECT_EQ(indexes.GetIndexForFields("RecNo", true), nullptr);
    // Field order counts: "RecNo;MasterIndex" does not match the index on "MasterIndex;RecNo".
    EXPECT_EQ(indexes.GetIndexForFields("RecNo;MasterIndex", false), nullptr);
    try {
        indexes.FindIndexForFields("Date");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "No index for fields 'Date'");
    }
    // Names are trimmed and empty parts dropped.
    EXPECT_EQ(SplitFieldNames(" A ; B;;C"), (std::vector<std::string>{"A", "B", "C"}));
}
