/*
 * Tests TMainDataModule, which opens or creates the ledger's table files in the data and memo
 * folders. It links each entry's detail lines to it and deletes or drops those lines along with
 * it. It dates new entries, runs the summaries when table state changes, and labels fields and
 * grid columns. The fixture activates the engine session with a private folder under the temporary
 * folder before the module exists. FakeHost answers the module's callbacks to the main window: the
 * calendar date, summary runs and grid column setup. TearDown destroys the module before the
 * session is deactivated.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DataUnit.h"
#include "app/MainData.h"
#include "app/StartDirectories.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbQuery.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"
#include "engine/dataset/DbTable.h"
#include "platform/FileFixture.h"
#include "platform/data/DataSource.h"
#include "platform/data/DateTimeField.h"
#include "platform/data/Field.h"
#include "platform/os/DateText.h"

namespace orrisel::app {
namespace {

using namespace data;

// Used both as the Kind value of the entries the tests post and as an expected field label.
const std::string Income = "\xBC\xF6\xC0\xD4";  // 수입

// The main window as the data module sees it: a fixed calendar date, a count
// of summary runs, and grids whose columns follow their query's fields.
class FakeHost : public TMainDataHost {
public:
    explicit FakeHost(TMainDataModule& module) : module_(module) {}

    // The date that new entries default to; tests compare entry dates with it and with offsets
    // from it.
    TDateTime calendar = 45361;  // Sunday 2024-03-10
    int summaries = 0;
    int width = 500;
    struct Grid {
        std::vector<std::string> titles;
        std::vector<int> widths;
    };
    std::map<TLedgerGrid, Grid> grids;

    TDateTime WeekCalendarDate() const override { return calendar; }
    void UpdateSummaries() override { ++summaries; }
    // Columns are rebuilt from the query's field count, with empty titles and width 64. That 64 is
    // what remains where the module sets no width.
    int RebuildGridColumns(TLedgerGrid grid) override {
        TDataSet& query = grid == TLedgerGrid::ItemGrid ? *static_cast<TDataSet*>(module_.ItemQuery)
                                                        : *static_cast<TDataSet*>(module_.NameQuery);
        Grid& g = grids[grid];
        g.titles.assign(static_cast<std::size_t>(query.FieldCount()), "");
        g.widths.assign(static_cast<std::size_t>(query.FieldCount()), 64);
        return query.FieldCount();
    }
    int GridWidth(TLedgerGrid) const override { return width; }
    void SetGridColumnTitle(TLedgerGrid grid, int column, const std::string& title) override {
        // at() throws for a column past the rebuilt count, so a title or width set beyond the grid
        // fails the test.
        grids[grid].titles.at(static_cast<std::size_t>(column)) = title;
    }
    void SetGridColumnWidth(TLedgerGrid grid, int column, int w) override {
        grids[grid].widths.at(static_cast<std::size_t>(column)) = w;
    }

private:
    TMainDataModule& module_;
};

class MainDataTest : public os::testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The session is set up before the module is made, since the module's tables open through
        // it.
        engine::Session().SetActive(true);
        std::filesystem::create_directories(Disk("priv"));
        engine::Session().SetPrivateDir(Path("priv"));
        dirs_ = MakeStartDirectories(dir_);
        module_ = std::make_unique<TMainDataModule>();
        host_ = std::make_unique<FakeHost>(*module_);
        module_->SetHost(host_.get());
    }
    void TearDown() override {
        // The module goes first, while the session it uses is still active. The session's private
        // folder is then cleared for the next test.
        module_.reset();
        engine::Session().SetActive(false);
        engine::Session().SetPrivateDir("");
        TempDirTest::TearDown();
    }

    // Posts an entry with its detail lines; its RecNo.
    int AddEntry(const std::string& item, std::vector<int> lines) {
        // The detail lines are posted after the entry, so the master link set up by OpenDataFiles
        // (RecNo to MasterIndex) gives them the new entry's RecNo. The return value is that RecNo,
        // read after posting.
        engine::TDbTable& main = *module_->MainTable;
        main.Append();
        main.FieldByName("Kind").SetAsString(Income);
        main.FieldByName("Item").SetAsString(item);
        main.Post();
        for (int money : lines) {
            module_->DetailTable->Append();
            module_->DetailTable->FieldByName("Name").SetAsString("n" + std::to_string(money));
            module_->DetailTable->FieldByName("Money").SetAsCurrency(Currency::FromUnits(money));
            module_->DetailTable->Post();
        }
        return main.FieldByName("RecNo").AsInteger();
    }
    // The detail lines of every entry, as MasterIndex values, read apart
    // from the module.
    std::vector<int> AllDetailMasters() {
        // A table object of its own is not limited by the module's master link, so it sees every
        // entry's lines.
        engine::TDbTable table;
        table.SetDatabaseName(dirs_.DataDir);
        table.SetTableName("Detail.Dat");
        table.Open();
        std::vector<int> masters;
        for (; !table.Eof(); table.Next()) masters.push_back(table.FieldByName("MasterIndex").AsInteger());
        return masters;
    }
    bool LocateEntry(int recNo) {
        // Moving the main table also moves the detail table to the lines of that entry.
        return module_->MainTable->Locate("RecNo", {Variant(recNo)}, 0);
    }

    TStartDirectories dirs_;
    std::unique_ptr<TMainDataModule> module_;
    std::unique_ptr<FakeHost> host_;
};


// Three data tables and four memo tables, seven in all, are created by OpenDataFiles; Yesan.Dat is
// not among them.
const char* const DataTables[] = {"MainDb.Dat", "Detail.Dat", "PrDetail.Dat"};
const char* const MemoTables[] = {"WeekMemo.Dat", "MonMemo.Dat", "YearMemo.Dat", "YesaMemo.Dat"};

TEST_F(MainDataTest, OpeningAnEmptyFolderCreatesTheFoldersAndTheSevenTables) {
    module_->OpenDataFiles(dirs_);
    for (const char* file : DataTables) EXPECT_TRUE(os::FileExists(dirs_.DataDir + file)) << file;
    for (const char* file : MemoTables) EXPECT_TRUE(os::FileExists(dirs_.MemoDir + file)) << file;
    EXPECT_FALSE(os::FileExists(dirs_.DataDir + "Yesan.Dat"));  // the budget window makes it

    struct Bound {
        engine::TDbTable* table;
        std::string dir;
        std::string file;
    };
    const Bound bound[] = {
        {module_->MainTable, dirs_.DataDir, "MainDb.Dat"},     {module_->DetailTable, dirs_.DataDir, "Detail.Dat"},
        {module_->PrevDetailTable, dirs_.DataDir, "PrDetail.Dat"}, {module_->WMemoTable, dirs_.MemoDir, "WeekMemo.Dat"},
        {module_->MMemoTable, dirs_.MemoDir, "MonMemo.Dat"},   {module_->YMemoTable, dirs_.MemoDir, "YearMemo.Dat"},
        {module_->YesanMemoTable, dirs_.MemoDir, "YesaMemo.Dat"},
    };
    auto expectOpen = [&] {
        for (const Bound& b : bound) {
            SCOPED_TRACE(b.file);
            EXPECT_TRUE(b.table->Active());
            EXPECT_EQ(b.table->DatabaseName(), b.dir);
            EXPECT_EQ(b.table->TableName(), b.file);
        }
        EXPECT_FALSE(module_->YesanTable->Active());
    };
    expectOpen();
    EXPECT_EQ(module_->DetailTable->MasterSource(), module_->MainSource);
    EXPECT_EQ(module_->DetailTable->MasterFields(), "RecNo");
    EXPECT_EQ(module_->DetailTable->IndexName(), "MasterIndex");

    // The month and year queries get their folder and first texts, unopened.
    EXPECT_EQ(module_->MonthQuery->DatabaseName(), dirs_.DataDir);
    // The query texts are compared exactly as stored, spacing included.
    EXPECT_EQ(module_->MonthQuery->SQL().Text(),
              "Select Kind, Item, Sum(Income) as InSummary, Sum(OutCome) as OutSummary\nFrom MainDB\n"
              "Where Date <= :CEDate and Date >= : CSDate\nGroup by Kind, Item\n");
    EXPECT_EQ(module_->YearQuery->SQL().Text(),
              "Select Kind, Item, Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary\nFrom MainDB T\n"
              "Where Date <= : CEDate and Date >= : CSDate\nGroup by Kind, Item\n");
    EXPECT_FALSE(module_->MonthQuery->Active());

    // Again while open: nothing moves; after CloseAllTables: the same files.
    const int entry = AddEntry("a", {});
    // A second open while the tables are already open leaves the main table on the same record.
    module_->OpenDataFiles(dirs_);
    expectOpen();
    EXPECT_EQ(module_->MainTable->FieldByName("RecNo").AsInteger(), entry);
    module_->CloseAllTables();
    for (const Bound& b : bound) EXPECT_FALSE(b.table->Active()) << b.file;
    module_->OpenDataFiles(dirs_);
    expectOpen();
    // Closing and reopening finds the same files, so the entry posted before is still there.
    EXPECT_TRUE(LocateEntry(entry));
}

TEST_F(MainDataTest, AMissingDetailTableIsMadeAgainEmptyAndTheEntriesStay) {
    module_->OpenDataFiles(dirs_);
    const int first = AddEntry("a", {10, 20});
    const int second = AddEntry("b", {30});
    module_->CloseAllTables();
    // Every Detail.* file is removed while the tables are closed, so the detail table has to be
    // made again from nothing.
    for (const os::FoundFile& f : os::FindFiles(dirs_.DataDir, "Detail.*")) os::DeleteFile(dirs_.DataDir + f.name);

    module_->OpenDataFiles(dirs_);
    EXPECT_TRUE(AllDetailMasters().empty());
    EXPECT_TRUE(LocateEntry(first));
    EXPECT_TRUE(LocateEntry(second));
    // The main table is not rebuilt along with the detail table; both entries remain.
    EXPECT_EQ(module_->MainTable->RecordCount(), 2);
}

TEST_F(MainDataTest, CloseAllTablesReleasesEveryTableFileQueriesIncluded) {
    module_->OpenDataFiles(dirs_);
    AddEntry("a", {});
    engine::TDbQuery& query = *module_->SummaryQuery;
    query.SetDatabaseName(dirs_.DataDir);
    query.SQL().Add("Select Sum(T.Income) as InSummary From MainDB T");
    query.Open();
    // Whether the table's files can be had alone, as a restore needs them.
    auto alone = [this] {
        engine::TDbTable table;
        table.SetDatabaseName(dirs_.DataDir);
        table.SetTableName("MainDb.Dat");
        table.SetExclusive(true);
        try {
            table.Open();
        } catch (const engine::EDbEngineError& e) {
            return e.ErrorCode() != engine::status::AccessDenied;
        }
        return true;
    };
    module_->MainTable->Close();
    // Closing MainTable alone is not enough, because the open SummaryQuery still holds the file.
    EXPECT_FALSE(alone());  // the executed query still holds MainDb
    module_->CloseAllTables();
    EXPECT_FALSE(query.Active());
    // Every dataset component of the module is checked, not only the seven bound tables.
    for (int i = 0; i < module_->ComponentCount(); ++i) {
        if (auto* dataSet = dynamic_cast<data::TDataSet*>(module_->Components(i))) {
            EXPECT_FALSE(dataSet->Active()) << dataSet->Name();
        }
    }
    EXPECT_TRUE(alone());
}

TEST_F(MainDataTest, ANewEntryTakesTheCalendarsSundayUnlessDated) {
    module_->OpenDataFiles(dirs_);
    engine::TDbTable& main = *module_->MainTable;
    main.Append();
    // MainTableNewRecord fills in the host's calendar date when Append makes the record.
    EXPECT_EQ(main.FieldByName("Date").AsDateTime(), host_->calendar);
    main.FieldByName("Date").SetAsDateTime(host_->calendar - 7);
    module_->MainTableNewRecord(main);  // a date already set is kept
    EXPECT_EQ(main.FieldByName("Date").AsDateTime(), host_->calendar - 7);
    main.Cancel();

    // The budget table shares the handler.
    CreateYesanTable(dirs_.DataDir + "Yesan.Dat");
    module_->YesanTable->SetDatabaseName(dirs_.DataDir);
    module_->YesanTable->SetTableName("Yesan.Dat");
    module_->YesanTable->Open();
    module_->YesanTable->Append();
    EXPECT_EQ(module_->YesanTable->FieldByName("Date").AsDateTime(), host_->calendar);
    module_->YesanTable->Cancel();
}

TEST_F(MainDataTest, DeletingAnEntryDeletesItsDetailLinesFirst) {
    module_->OpenDataFiles(dirs_);
    const int kept = AddEntry("kept", {5});
    const int three = AddEntry("three", {10, 20, 30});
    const int bare = AddEntry("bare", {});
    int linesSeenAtDelete = -1;
    // The wrapper keeps the module's own handler by value and runs it first, then counts the lines
    // still on disk. That count shows what the handler has already removed.
    module_->MainTable->BeforeDelete = [&, handler = module_->MainTable->BeforeDelete](TDataSet& sender) {
        handler(sender);
        linesSeenAtDelete = static_cast<int>(AllDetailMasters().size());
    };

    ASSERT_TRUE(LocateEntry(three));
    module_->MainTable->Delete();
    // Of the four lines on disk, the three of the deleted entry are gone before the entry row is
    // deleted, leaving the single line of the kept entry.
    EXPECT_EQ(linesSeenAtDelete, 1);  // gone before the entry
    EXPECT_EQ(AllDetailMasters(), std::vector<int>{kept});

    ASSERT_TRUE(LocateEntry(bare));
    // An entry with no lines is deleted without trouble.
    module_->MainTable->Delete();
    EXPECT_EQ(AllDetailMasters(), std::vector<int>{kept});
    EXPECT_FALSE(LocateEntry(bare));
    EXPECT_TRUE(LocateEntry(kept));
}

TEST_F(MainDataTest, CancelKeepsTheLinesOfAnEditAndDropsThoseOfANewEntry) {
    module_->OpenDataFiles(dirs_);
    const int entry = AddEntry("a", {10, 20});
    EXPECT_EQ(module_->DetailTable->RecordCount(), 2);  // the lines just entered show
    ASSERT_TRUE(LocateEntry(entry));
    module_->MainTable->Edit();
    module_->MainTable->FieldByName("Item").SetAsString("changed");
    module_->MainTable->Cancel();  // Esc in the week grid
    // Cancelling an edit of an existing entry keeps its lines and restores the old Item.
    EXPECT_EQ(AllDetailMasters(), (std::vector<int>{entry, entry}));
    EXPECT_EQ(module_->MainTable->FieldByName("Item").AsString(), "a");
    EXPECT_EQ(module_->DetailTable->RecordCount(), 2);

    // Lines entered for a new entry that is then cancelled go with it; the
    // lines of the entry shown before stay.
    module_->MainTable->Append();
    // This line is posted under the new, not yet posted entry, so the disk holds three lines
    // before the cancel.
    module_->DetailTable->Append();
    module_->DetailTable->FieldByName("Name").SetAsString("new");
    module_->DetailTable->Post();
    ASSERT_EQ(AllDetailMasters().size(), 3u);
    module_->MainTable->Cancel();
    // Cancelling the new entry removes its posted line and returns to the entry shown before.
    EXPECT_EQ(AllDetailMasters(), (std::vector<int>{entry, entry}));
    EXPECT_EQ(module_->MainTable->FieldByName("RecNo").AsInteger(), entry);
    EXPECT_EQ(module_->DetailTable->RecordCount(), 2);
}

TEST_F(MainDataTest, StateChangesRunTheSummariesButNotWhileClosing) {
    module_->OpenDataFiles(dirs_);
    // Opening the files runs the summaries at least once, as do the insert and post of an entry.
    EXPECT_GT(host_->summaries, 0);
    host_->summaries = 0;
    AddEntry("a", {});
    EXPECT_GT(host_->summaries, 0);  // insert and post

    host_->summaries = 0;
    module_->CloseAllTables();
    // CloseAllTables neither runs the summaries nor sets Closing, so the reopen after it runs them
    // again.
    EXPECT_EQ(host_->summaries, 0);
    EXPECT_FALSE(module_->Closing());
    module_->OpenDataFiles(dirs_);
    EXPECT_GT(host_->summaries, 0);  // running again after the backup's close

    host_->summaries = 0;
    module_->CloseDataFiles();
    // CloseDataFiles sets Closing and closes the three data tables, but the memo table stays open.
    EXPECT_TRUE(module_->Closing());
    EXPECT_FALSE(module_->MainTable->Active());
    EXPECT_FALSE(module_->DetailTable->Active());
    EXPECT_TRUE(module_->PrevDetailTable->Active() == false);
    EXPECT_TRUE(module_->YesanMemoTable->Active());  // closed with the process
    // While Closing is set, opening and closing a table and destroying the module run no
    // summaries.
    module_->MainTable->Open();
    module_->MainTable->Close();
    module_.reset();
    EXPECT_EQ(host_->summaries, 0);
}

// Opens the query on the data folder with the lines and the year 2024 as
// the date range where the text asks for one.
void RunQuery(engine::TDbQuery& query, const std::string& dir, const std::vector<std::string>& lines) {
    // The query is closed before its SQL text and folder are replaced. Any parameter other than
    // the two dates gets "%", which matches every value in a like clause.
    query.Close();
    query.SetDatabaseName(dir);
    query.SQL().Assign(lines);
    for (int i = 0; i < query.ParamCount(); ++i) {
        engine::TDbParam& p = query.Params()[i];
        if (p.Name == "CSDate") p.SetAsDate(45292);       // 2024-01-01
        else if (p.Name == "CEDate") p.SetAsDate(45657);  // 2024-12-31
        else p.SetAsString("%");
    }
    query.Open();
}

TEST_F(MainDataTest, OpeningADatasetLabelsItsFields) {
    module_->OpenDataFiles(dirs_);
    const int entry = AddEntry("a", {10});
    CreateYesanTable(dirs_.DataDir + "Yesan.Dat");
    module_->YesanTable->SetDatabaseName(dirs_.DataDir);
    module_->YesanTable->SetTableName("Yesan.Dat");
    module_->YesanTable->Open();
    // Every label below is read after its dataset is opened: the main and detail tables by
    // OpenDataFiles, the budget table just above and the queries by RunQuery.
    ASSERT_TRUE(LocateEntry(entry));
    RunQuery(*module_->MonthQuery, dirs_.DataDir,
             {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary, Sum(T.Account) As "
              "AccountSummary ",
              "From MainDB T", "Where 'Date' <= :CEDate and 'Date' >= :CSDate", "Group by Kind, Item",
              "Order by Kind, Item"});
    RunQuery(*module_->YearQuery, dirs_.DataDir,
             {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary", "From MainDB T",
              "Where 'Date' <= :CEDate and 'Date' >= :CSDate", "Group by Kind, Item"});
    RunQuery(*module_->NameListQuery, dirs_.DataDir, {"Select Name", "From Detail T", "Group by Name", "Order By Name"});
    RunQuery(*module_->InItemQuery, dirs_.DataDir, {"Select Name", "From Detail T", "Group by Name", "Order By Name"});

    struct Label {
        TDataSet* dataSet;
        const char* field;
        std::string label;
        bool visible;
    };
    const std::string kind = "\xB1\xB8\xBA\xD0", item = "\xC7\xD7\xB8\xF1", income = Income,
                      outcome = "\xC1\xF6\xC3\xE2", bigo = "\xBA\xF1\xB0\xED", number = "\xB9\xF8\xC8\xA3",
                      date = "\xB3\xAF\xC2\xA5", name = "\xB3\xBB\xBF\xAA(\xC0\xCC\xB8\xA7)";
    TDataSet* main = module_->MainTable;
    TDataSet* detail = module_->DetailTable;
    TDataSet* yesan = module_->YesanTable;
    TDataSet* month = module_->MonthQuery;
    TDataSet* year = module_->YearQuery;
    // The same field name can have a different label or visibility in each dataset: the main table
    // hides Kind while the budget table shows it, and Bigo has its own label in the budget table.
    const Label labels[] = {
        {main, "RecNo", number, false},
        {main, "Date", date, false},
        {main, "Kind", kind, false},
        {main, "Item", item, true},
        {main, "Income", income, true},
        {main, "Outcome", outcome, true},
        {main, "Account", "\xB0\xC7\xBC\xF6", true},
        {main, "Bigo", bigo, true},
        {detail, "RecNo", number, false},
        {detail, "MasterIndex", "\xB8\xDE\xC0\xCE\xC0\xCE\xB5\xA6\xBD\xBA", false},
        {detail, "Name", name, true},
        {detail, "Money", "\xB1\xDD\xBE\xD7", true},
        {detail, "Bigo", bigo, true},
        {yesan, "RecNo", number, false},
        {yesan, "Date", date, false},
        {yesan, "Kind", kind, true},
        {yesan, "Item", item, true},
        {yesan, "Income", income, true},
        {yesan, "Outcome", outcome, true},
        {yesan, "Bigo", "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA", true},
        {month, "Kind", kind, true},
        {month, "Item", item, true},
        {month, "InSummary", income, true},
        {month, "OutSummary", outcome, true},
        {month, "AccountSummary", "\xC3\xD1\xB0\xC7\xBC\xF6", true},
        {year, "Kind", kind, true},
        {year, "Item", item, true},
        {year, "InSummary", income, true},
        {year, "OutSummary", outcome, true},
        {module_->NameListQuery, "Name", name, true},
        {module_->InItemQuery, "Name", name, true},
    };
    for (const Label& l : labels) {
        TField& field = l.dataSet->FieldByName(l.field);
        EXPECT_EQ(field.DisplayLabel(), l.label) << l.dataSet->Name() << "." << l.field;
        EXPECT_EQ(field.Visible(), l.visible) << l.dataSet->Name() << "." << l.field;
    }
}

TEST_F(MainDataTest, ThePerItemAndPerPersonGridsAreTitledAndSized) {
    module_->OpenDataFiles(dirs_);
    AddEntry("a", {10, 20});
    // Opening the query makes the module call the host to rebuild the item grid, then title and
    // size its columns.
    RunQuery(*module_->ItemQuery, dirs_.DataDir,
             {"select Item, Kind, 'Date', Income, Outcome from maindb", "where Item like :PItem",
              "and ('Date' <= :CEDate and 'Date' >= :CSDate)", "order by Date"});
    auto* date = dynamic_cast<TDateTimeField*>(&module_->ItemQuery->FieldByName("Date"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->DisplayFormat(), "YYYY/MM/DD");
    // The entry's date defaulted to the calendar date, so the row shows that date in the field's
    // display format.
    EXPECT_EQ(date->DisplayText(), os::FormatDateTime("YYYY/MM/DD", 45361));  // "/": the locale's separator
    const FakeHost::Grid& items = host_->grids[TLedgerGrid::ItemGrid];
    EXPECT_EQ(items.titles, (std::vector<std::string>{"\xC7\xD7\xB8\xF1", "\xB1\xB8\xBA\xD0", "\xB3\xAF\xC2\xA5",
                                                      Income, "\xC1\xF6\xC3\xE2"}));
    // The first column gets 70 and the rest 100 each.
    EXPECT_EQ(items.widths, (std::vector<int>{70, 100, 100, 100, 100}));

    // The narrower grid width does not change the widths expected below, which are the same 70 and
    // 100.
    host_->width = 403;
    RunQuery(*module_->NameQuery, dirs_.DataDir,
             {"select Name, Kind, Item, Sum(Money) As Summary from detail",
              "join maindb on detail.Masterindex = maindb.RecNo", "where Name like :PName",
              "group by Name, Kind, Item", "order by Name"});
    const FakeHost::Grid& names = host_->grids[TLedgerGrid::NameGrid];
    EXPECT_EQ(names.titles, (std::vector<std::string>{"\xC0\xCC\xB8\xA7(\xB3\xBB\xBF\xAA)", "\xB1\xB8\xBA\xD0",
                                                      "\xC7\xD7\xB8\xF1", "\xC7\xD7\xB8\xF1\xC3\xD1\xBE\xD7"}));
    EXPECT_EQ(names.widths, (std::vector<int>{70, 100, 100, 100}));

    // A grid with fewer columns than titles is titled as far as it goes, not sized.
    RunQuery(*module_->ItemQuery, dirs_.DataDir, {"select Item, Kind from maindb"});
    EXPECT_EQ(host_->grids[TLedgerGrid::ItemGrid].titles,
              (std::vector<std::string>{"\xC7\xD7\xB8\xF1", "\xB1\xB8\xBA\xD0"}));
    EXPECT_EQ(host_->grids[TLedgerGrid::ItemGrid].widths, (std::vector<int>{64, 64}));
}

}  // namespace
}  // namespace orrisel::app
