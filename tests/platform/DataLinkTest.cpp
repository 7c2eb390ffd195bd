/*
 * Tests how a TDataSource passes its dataset's changes to the data links attached to it. The
 * fixture's five-record dataset is attached through the source to a TRecordingLink, which writes
 * each notice it gets into the shared log. The source's own OnStateChange and OnDataChange
 * handlers write into the same log, so each test reads one ordered list of both. Attach() must run
 * first; it also clears the log, so a test sees only the notices it causes. Further tests cover
 * grid buffer windows, DisableControls, AutoEdit and read-only links, freeing order, circular
 * master links, TBookmarkList and TFieldDataLink.
 */
#include "DataSetFixture.h"

#include "platform/data/BookmarkList.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldDataLink.h"

using namespace orrisel;
using namespace orrisel::data;
using namespace orrisel::data::testing;
using ::testing::ElementsAre;

class DataLinkTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        source = std::make_unique<TDataSource>();
        // The state is logged as a number: the tests see 1 after Open, when State() is dsBrowse, 2
        // after Edit and 0 after Close.
        source->OnStateChange = [this](TDataSource& s) { log.push_back("state " + std::to_string(s.State())); };
        // A null field means the whole record changed, logged as "-"; a field-level change logs
        // that field's name.
        source->OnDataChange = [this](TDataSource&, TField* f) {
            log.push_back("data " + (f != nullptr ? f->FieldName() : std::string("-")));
        };
    }
    void TearDown() override {
        // The link lets go of the source first, while the source still exists, and only then is
        // the source freed.
        link.SetDataSource(nullptr);
        source.reset();
    }
    void Attach() {
        // Order matters: the dataset goes on the source before the link joins, so the link comes
        // up active at once if ds is open. The log is then cleared so those attach notices never
        // reach a test's expectations.
        source->SetDataSet(ds.get());
        link.SetDataSource(source.get());
        log.clear();
    }

    std::unique_ptr<TDataSource> source;
    // log belongs to the DataSetTest base, and base members are built before derived ones, so the
    // reference bound here is already valid.
    TRecordingLink link{log};
};

TEST_F(DataLinkTest, OpenCloseAndEditingReachTheLink) {
    // Closing first makes the later Open produce the link's "active" notice, which is what this
    // test observes.
    ds->Close();
    Attach();
    EXPECT_FALSE(link.Active());
    ds->Open();
    // The link hears each change before the source's own handler runs: "link: …" always precedes
    // the matching "state" or "data" entry.
    EXPECT_THAT(log, ElementsAre("link: active", "state 1"));
    log.clear();
    ds->Edit();
    // Entering edit mode also reports a whole-record change ("record -") after the state change.
    EXPECT_THAT(log, ElementsAre("link: editing", "state 2", "link: record -", "data -"));
    log.clear();
    ds->Cancel();
    // Cancel reports the whole dataset as changed, not just the record, because the restored
    // values must be repainted.
    EXPECT_THAT(log, ElementsAre("link: not editing", "state 1", "link: changed", "data -"));
    log.clear();
    ds->Close();
    EXPECT_THAT(log, ElementsAre("link: inactive", "state 0"));
}

TEST_F(DataLinkTest, FieldChangeNamesTheFieldAndPostAsksForTheControlsValue) {
    Attach();
    // The hook stands in for a control that writes its text into the field when asked during Post.
    link.onUpdateData = [&] { F("Name").SetAsString("typed"); };
    ds->Edit();
    log.clear();
    F("RecNo").SetAsInteger(10);
    // A single field write names that field in both the link's and the source's notice.
    EXPECT_THAT(log, ElementsAre("link: record RecNo", "data RecNo"));
    log.clear();
    ds->Post();
    // The control writes its text while the link is updating: no echo back to it.
    EXPECT_EQ(log.front(), "link: update data");
    // The field written inside UpdateData makes no "record Name" notice, so a control is not told
    // of its own value.
    EXPECT_EQ(std::count(log.begin(), log.end(), "link: record Name"), 0);
    EXPECT_EQ(F("Name").AsString(), "typed");
}

TEST_F(DataLinkTest, GridWindowScrollsWithTheDataset) {
    Attach();
    // A link asking for three buffers makes the dataset keep three; at the first record the window
    // is records 1..3 with row 0 active.
    link.SetBufferCount(3);
    EXPECT_EQ(ds->BufferCount(), 3);
    EXPECT_EQ(link.RecordCount(), 3);
    EXPECT_EQ(link.ActiveRecord(), 0);
    log.clear();
    ds->Next();
    ds->Next();
    // Moving inside the window scrolls by 0; only the active row changes, from 0 to 2 after two
    // Next calls.
    EXPECT_THAT(log, ElementsAre("link: scrolled 0", "data -", "link: scrolled 0", "data -"));
    EXPECT_EQ(link.ActiveRecord(), 2);
    log.clear();
    ds->Next();  // past the window: the rows move up by one
    EXPECT_THAT(log, ElementsAre("link: scrolled 1", "data -"));
    EXPECT_EQ(link.ActiveRecord(), 2);
    // The window now holds records 2..4 and the current record 4 stays on the last row.
    EXPECT_EQ(Current(), 4);
    // Rows the grid paints: make each buffered record active in turn.
    std::vector<int> shown;
    // Each row is made active in turn to read its record, then the saved row is restored so the
    // current record is 4 again.
    const int active = link.ActiveRecord();
    for (int row = 0; row < link.RecordCount(); ++row) {
        link.SetActiveRecord(row);
        shown.push_back(Current());
    }
    link.SetActiveRecord(active);
    EXPECT_THAT(shown, ElementsAre(2, 3, 4));
    log.clear();
    // From record 4, MoveBy(-3) reaches record 1, above the window's top (2), so the window moves
    // up one and record 1 lands on row 0.
    ds->MoveBy(-3);
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_EQ(Current(), 1);
    EXPECT_THAT(log, ElementsAre("link: scrolled -1", "data -"));
}

TEST_F(DataLinkTest, TwoLinksKeepTheirOwnWindows) {
    Attach();
    // A second link with its own tag shares the log; it asks for no buffers, so its window stays
    // one row.
    TRecordingLink edit(log, "edit");
    edit.SetDataSource(source.get());
    link.SetBufferCount(4);
    // After Last the four-row grid window holds records 2..5 with 5 on row 3, while the one-row
    // link sees only row 0.
    ds->Last();
    EXPECT_EQ(link.ActiveRecord(), 3);
    EXPECT_EQ(edit.ActiveRecord(), 0);
    EXPECT_EQ(edit.RecordCount(), 1);
    edit.SetDataSource(nullptr);
    // Dropping back to one buffer keeps record 5 current.
    link.SetBufferCount(1);
    EXPECT_EQ(ds->BufferCount(), 1);
    EXPECT_EQ(Current(), 5);  // shrinking keeps the active record
}

TEST_F(DataLinkTest, DisableControlsHoldsNoticesBackUntilEnabled) {
    Attach();
    // While controls are disabled, the Next, Edit, field write and Post below log nothing;
    // EnableControls then sends one "changed" notice for all of them.
    ds->DisableControls();
    ds->Next();
    ds->Edit();
    F("Name").SetAsString("quiet");
    ds->Post();
    EXPECT_TRUE(log.empty());
    ds->EnableControls();
    EXPECT_THAT(log, ElementsAre("link: changed", "data -"));
}

TEST_F(DataLinkTest, AutoEditStartsEditingAndReadOnlyLinksDoNot) {
    Attach();
    // With the source's AutoEdit on and the link writable, Edit() puts the browsing dataset into
    // dsEdit and returns true.
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    link.SetReadOnly(false);
    source->AutoEdit = false;
    // With AutoEdit off, a browsing dataset is not put into edit, so Edit() returns false.
    EXPECT_FALSE(link.Edit());
}

TEST_F(DataLinkTest, DisabledSourceLooksInactive) {
    Attach();
    // Disabling the source makes it report dsInactive and the link inactive even though ds is
    // still open.
    source->SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source->State(), dsInactive);
    source->SetEnabled(true);
    EXPECT_TRUE(link.Active());
}

TEST_F(DataLinkTest, FreedDatasetOrSourceLeavesNoDanglingLinks) {
    Attach();
    // Freeing the dataset clears the source's pointer to it; freeing the source clears the link's
    // pointer in turn.
    ds.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
}

TEST_F(DataLinkTest, CircularMasterLinkIsRefused) {
    TDataSource detailSource;
    TMemoryDataSet detail;
    detail.AddColumn("A", ftInteger);
    detailSource.SetDataSet(&detail);
    detail.MasterSource = source.get();  // detail follows ds
    // The loop is complete only once the source gets ds, so that last SetDataSet is the step that
    // throws.
    ds->MasterSource = &detailSource;
    try {
        source->SetDataSet(ds.get());  // ds -> detailSource -> detail -> source -> ds
        FAIL() << "loop accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Circular datalinks are not allowed");
    }
    // Both MasterSource pointers are cleared before the local detailSource and detail go at the
    // end of the body, while ds lives on until TearDown.
    ds->MasterSource = nullptr;
    detail.MasterSource = nullptr;
}

TEST_F(DataLinkTest, BookmarkListSelectsInDatasetOrderAndDeletes) {
    Attach();
    link.SetBufferCount(3);
    TBookmarkList selected(link);
    int changes = 0;
    selected.OnChange = [&] { ++changes; };
    // Rows are selected out of order (record 4, then 1, then 2), yet the bookmarks below come out
    // in dataset order.
    ds->MoveBy(3);
    selected.SetCurrentRowSelected(true);
    ds->First();
    selected.SetCurrentRowSelected(true);
    ds->Next();
    selected.SetCurrentRowSelected(true);
    // Selecting an already selected row adds nothing and fires no OnChange, so changes counts
    // three.
    selected.SetCurrentRowSelected(true);  // twice is once
    EXPECT_EQ(selected.Count(), 3);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(selected.CurrentRowSelected());
    EXPECT_LT(ds->CompareBookmarks(selected[0], selected[1]), 0);
    EXPECT_LT(ds->CompareBookmarks(selected[1], selected[2]), 0);
    selected.SetCurrentRowSelected(false);
    EXPECT_FALSE(selected.CurrentRowSelected());
    selected.SetCurrentRowSelected(true);
    log.clear();
    // Delete removes the dataset records of all three bookmarks (1, 2 and 4) and empties the list,
    // leaving 3 and 5.
    selected.Delete();
    EXPECT_EQ(selected.Count(), 0);
    EXPECT_THAT(All(), ElementsAre(3, 5));
}

TEST_F(DataLinkTest, BookmarkListRefreshDropsDeletedRecords) {
    Attach();
    TBookmarkList selected(link);
    selected.SetCurrentRowSelected(true);
    ds->Next();
    selected.SetCurrentRowSelected(true);
    ds->Delete();
    // Refresh drops the bookmark of the deleted record and returns true; with nothing left to drop
    // it returns false.
    EXPECT_TRUE(selected.Refresh());
    EXPECT_EQ(selected.Count(), 1);
    EXPECT_FALSE(selected.Refresh());
}

TEST_F(DataLinkTest, RebuiltBuffersKeepTheWindowAndTheNewOrder) {
    Attach();
    link.SetBufferCount(3);
    ds->MoveBy(3);
    // Reversing rebuilds the buffers: the three-row window size survives and the current record
    // sits on row 0.
    ds->Reverse();
    EXPECT_EQ(ds->BufferCount(), 3);
    EXPECT_EQ(link.RecordCount(), 3);
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_THAT(All(), ElementsAre(5, 4, 3, 2, 1));
}

TEST_F(DataLinkTest, FieldLinkFollowsItsFieldAndWritesTheControlsValue) {
    Attach();
    TFieldDataLink edit;
    std::string shown;  // the control's text
    int focus = 0;
    // The control's text follows the field's DisplayText on each data change, and OnUpdateData
    // writes the text back with SetText during Post.
    edit.OnDataChange = [&] { shown = edit.Field() != nullptr ? edit.Field()->DisplayText() : ""; };
    edit.OnUpdateData = [&] { edit.Field()->SetText(shown); };
    edit.OnFocusControl = [&] { ++focus; };
    edit.SetDataSource(source.get());
    edit.SetFieldName("Name");
    EXPECT_EQ(shown, "Name1");
    ds->Next();
    EXPECT_EQ(shown, "Name2");
    EXPECT_TRUE(edit.Edit());
    shown = "typed";
    // Modified marks the control as holding unsaved text, so the change to another field below
    // does not overwrite it.
    edit.Modified();
    F("RecNo").SetAsInteger(20);  // another field: the control keeps its text
    EXPECT_EQ(shown, "typed");
    ds->Post();
    EXPECT_EQ(F("Name").AsString(), "typed");
    ds->Edit();
    shown = "dropped";
    edit.Modified();
    // Reset discards the typed text and reloads the field's value, so Post stores "typed" again.
    edit.Reset();
    EXPECT_EQ(shown, "typed");
    ds->Post();
    EXPECT_EQ(F("Name").AsString(), "typed");
    F("Name").Required = true;
    ds->Edit();
    F("Name").Clear();
    // Posting a cleared required field throws and asks the linked control to take focus once.
    EXPECT_THROW(ds->Post(), EDatabaseError);
    EXPECT_EQ(focus, 1);  // the required field's control was asked to take the focus
    ds->Cancel();
    F("Name").SetReadOnly(true);
    EXPECT_FALSE(edit.CanModify());
    EXPECT_FALSE(edit.Edit());
    // A failed SetFieldName keeps the previous name and field.
    EXPECT_THROW(edit.SetFieldName("Missing"), EDatabaseError);
    EXPECT_EQ(edit.FieldName(), "Name");
    EXPECT_EQ(edit.Field(), &F("Name"));
    ds->Close();
    // Closing the dataset drops the link's field.
    EXPECT_EQ(edit.Field(), nullptr);
    edit.SetDataSource(nullptr);
}
