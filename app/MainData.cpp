/*
 * Owns the ledger's tables, queries and data sources, opens their files and reacts to their
 * events. The constructor creates every dataset and source under the module, gives each table and
 * query its lock retry settings and binds the handlers. OpenDataFiles then makes the folders,
 * creates any missing file and opens the tables; it sets the month and year query text without
 * opening those queries. The handlers label fields, remove an entry's detail lines, date new
 * records and lay out grids through host_, which may be null. closing_ counts closes under way and
 * keeps state changes from reaching the host while it is above zero.
 */
#include "app/MainData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "app/DataUnit.h"
#include "app/StartDirectories.h"
#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbTable.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DateTimeField.h"
#include "platform/data/Field.h"
#include "platform/data/StringList.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

namespace orrisel::app {

namespace {

using data::TDataSet;
using data::TDataSource;

// Korean texts of the labels and titles (CP949).
const char* const Number = "\xB9\xF8\xC8\xA3";               // 번호
const char* const DateText = "\xB3\xAF\xC2\xA5";             // 날짜
const char* const KindText = "\xB1\xB8\xBA\xD0";             // 구분
const char* const ItemText = "\xC7\xD7\xB8\xF1";             // 항목
const char* const IncomeText = "\xBC\xF6\xC0\xD4";           // 수입
const char* const OutcomeText = "\xC1\xF6\xC3\xE2";          // 지출
const char* const AccountText = "\xB0\xC7\xBC\xF6";          // 건수
const char* const BigoText = "\xBA\xF1\xB0\xED";             // 비고
const char* const DetailNameText = "\xB3\xBB\xBF\xAA(\xC0\xCC\xB8\xA7)";  // 내역(이름)
const char* const MoneyText = "\xB1\xDD\xBE\xD7";            // 금액

// Owned by the module, named as in the form.
template <typename T>
T* Make(data::TComponent* owner, const char* name) {
    auto* component = new T(owner);
    component->SetName(name);
    return component;
}

// With a null dataset, as for MMemoSource and WMemoSource, the source starts unbound.
TDataSource* MakeSource(data::TComponent* owner, const char* name, TDataSet* dataSet) {
    TDataSource* source = Make<TDataSource>(owner, name);
    source->SetDataSet(dataSet);
    return source;
}

// Visible false hides the field; true leaves its visibility as it was, since only hiding is ever
// applied.
struct TFieldLabel {
    const char* Field;
    const char* Label;
    bool Visible = true;
};

// Field names are found without regard to case; a field the current text
// does not select is passed over.
void SetLabels(TDataSet& dataSet, std::initializer_list<TFieldLabel> labels) {
    for (const TFieldLabel& l : labels) {
        data::TField* field = dataSet.FindField(l.Field);
        if (field == nullptr) continue;
        field->SetDisplayLabel(l.Label);
        if (!l.Visible) field->SetVisible(false);
    }
}

// The lock retries and buffer flushing every dataset of the module keeps.
void Configure(engine::TDbTable& table) {
    // A locked record is retried 15 times, with a wait of 100 between tries.
    table.SetLockRetryCount(15);
    table.SetLockWaitTime(100);
    table.SetForceBufferFlush(false);
}

// Queries get the same lock retries but no buffer-flush setting.
void Configure(engine::TDbQuery& query) {
    query.SetLockRetryCount(15);
    query.SetLockWaitTime(100);
}

// One level, as the ledger makes its folders; the system's error when it cannot.
void MakeDirectory(const std::string& dir) {
    if (os::DirectoryExists(dir)) return;
    // EEXIST is accepted, so a folder made between the check and mkdir is no error. mkdir makes
    // one level only, so the parent must already exist, and the mode is reduced by the process
    // umask.
    if (::mkdir(os::SystemPath(dir).c_str(), 0777) != 0 && errno != EEXIST)
        os::ThrowOsError(errno, "Cannot create directory", dir);
}

void CreateMissing(const std::string& dir, const char* file, void (*create)(const std::string&)) {
    // The folder and file are joined with no separator added, so dir must end with one; an
    // existing file is never recreated, so its data is kept.
    if (!os::FileExists(dir + file)) create(dir + file);
}

// A table already open is left as it is.
void OpenTable(engine::TDbTable& table, const std::string& dir, const char* file) {
    // An active table keeps its folder and file name, so calling OpenDataFiles again neither
    // reopens nor redirects it.
    if (table.Active()) return;
    table.SetDatabaseName(dir);
    table.SetTableName(file);
    table.Open();
}

void CloseAll(const std::vector<TDataSet*>& datasets) {
    for (TDataSet* dataSet : datasets) dataSet->Close();
}

void SetQueryText(engine::TDbQuery& query, const std::string& dir, std::initializer_list<const char*> lines) {
    // Only a change of folder disconnects the query; the SQL text is replaced on every call.
    if (query.DatabaseName() != dir) {
        query.Disconnect();
        query.SetDatabaseName(dir);
    }
    data::TStringList text;
    text.Assign(std::vector<std::string>(lines.begin(), lines.end()));
    query.SetSQL(text);
}

// Raises the closing count for its lifetime.
class TClosingScope {
public:
    // Scopes nest: two open scopes leave the count at two, and the state-change handler acts only
    // when it is back to zero.
    explicit TClosingScope(int& count) : count_(count) { ++count_; }
    ~TClosingScope() { --count_; }
    TClosingScope(const TClosingScope&) = delete;
    TClosingScope& operator=(const TClosingScope&) = delete;

private:
    int& count_;
};

}  // namespace

// Each source is built from the dataset member initialised just before it, which holds only
// because members are initialised in their declaration order in the class.
TMainDataModule::TMainDataModule(data::TComponent* owner)
    : data::TComponent(owner),
      MainTable(Make<engine::TDbTable>(this, "MainTable")),
      MainSource(MakeSource(this, "MainSource", MainTable)),
      MonthQuery(Make<engine::TDbQuery>(this, "MonthQuery")),
      MonthSource(MakeSource(this, "MonthSource", MonthQuery)),
      YearQuery(Make<engine::TDbQuery>(this, "YearQuery")),
      YearSource(MakeSource(this, "YearSource", YearQuery)),
      DetailTable(Make<engine::TDbTable>(this, "DetailTable")),
      DetailSource(MakeSource(this, "DetailSource", DetailTable)),
      SummaryQuery(Make<engine::TDbQuery>(this, "SummaryQuery")),
      ItemListQuery(Make<engine::TDbQuery>(this, "ItemListQuery")),
      ItemListSource(MakeSource(this, "ItemListSource", ItemListQuery)),
      ItemQuery(Make<engine::TDbQuery>(this, "ItemQuery")),
      ItemSource(MakeSource(this, "ItemSource", ItemQuery)),
      NameListQuery(Make<engine::TDbQuery>(this, "NameListQuery")),
      NameListSource(MakeSource(this, "NameListSource", NameListQuery)),
      NameQuery(Make<engine::TDbQuery>(this, "NameQuery")),
      NameSource(MakeSource(this, "NameSource", NameQuery)),
      MMemoTable(Make<engine::TDbTable>(this, "MMemoTable")),
      MMemoSource(MakeSource(this, "MMemoSource", nullptr)),
      WMemoTable(Make<engine::TDbTable>(this, "WMemoTable")),
      WMemoSource(MakeSource(this, "WMemoSource", nullptr)),
      PrevDetailTable(Make<engine::TDbTable>(this, "PrevDetailTable")),
      PrevDetailSource(MakeSource(this, "PrevDetailSource", PrevDetailTable)),
      YMemoTable(Make<engine::TDbTable>(this, "YMemoTable")),
      YMemoSource(MakeSource(this, "YMemoSource", YMemoTable)),
      YesanTable(Make<engine::TDbTable>(this, "YesanTable")),
      YesanSource(MakeSource(this, "YesanSource", YesanTable)),
      YesanMemoTable(Make<engine::TDbTable>(this, "YesanMemoTable")),
      YesanMemoSource(MakeSource(this, "YesanMemoSource", YesanMemoTable)),
      InItemQuery(Make<engine::TDbQuery>(this, "InItemQuery")),
      InItemSource(MakeSource(this, "InItemSource", InItemQuery)) {
    for (engine::TDbTable* table : {MainTable, DetailTable, MMemoTable, WMemoTable, PrevDetailTable, YMemoTable,
                                    YesanTable, YesanMemoTable})
        Configure(*table);
    for (engine::TDbQuery* query : {MonthQuery, YearQuery, SummaryQuery, ItemListQuery, ItemQuery, NameListQuery,
                                    NameQuery, InItemQuery})
        Configure(*query);
    // Handlers are bound last, once every dataset and source they reach exists.
    BindEvents();
}

TMainDataModule::~TMainDataModule() {
    // The handlers reach this object: the datasets close while it is whole.
    ++closing_;
    // With host_ cleared and closing_ raised, the handlers that fire as each dataset closes leave
    // the host alone.
    host_ = nullptr;
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i))) dataSet->Close();
    // Clearing the state-change handlers keeps later teardown of the sources from calling back
    // into this object.
    for (TDataSource* source : {MainSource, YesanSource}) source->OnStateChange = nullptr;
}

void TMainDataModule::BindEvents() {
    // Wraps a member handler into a callable that captures this, so each handler is valid only
    // while the module lives.
    auto bind = [this](void (TMainDataModule::*handler)(TDataSet&)) {
        return [this, handler](TDataSet& sender) { (this->*handler)(sender); };
    };
    MainTable->AfterOpen = bind(&TMainDataModule::MainTableAfterOpen);
    MainTable->BeforeCancel = bind(&TMainDataModule::MainTableBeforeCancel);
    MainTable->BeforeDelete = bind(&TMainDataModule::MainTableBeforeDelete);
    MainTable->OnNewRecord = bind(&TMainDataModule::MainTableNewRecord);
    MonthQuery->AfterOpen = bind(&TMainDataModule::MonthQueryAfterOpen);
    YearQuery->AfterOpen = bind(&TMainDataModule::YearQueryAfterOpen);
    DetailTable->AfterOpen = bind(&TMainDataModule::DetailTableAfterOpen);
    ItemQuery->AfterOpen = bind(&TMainDataModule::ItemQueryAfterOpen);
    NameListQuery->AfterOpen = bind(&TMainDataModule::NameListQueryAfterOpen);
    NameQuery->AfterOpen = bind(&TMainDataModule::NameQueryAfterOpen);
    YesanTable->AfterOpen = bind(&TMainDataModule::YesanTableAfterOpen);
    // Budget rows reuse the main table's new-record handler, so they too default their date.
    YesanTable->OnNewRecord = bind(&TMainDataModule::MainTableNewRecord);
    // InItemQuery reuses the name-list labelling, so its Name field gets the same label.
    InItemQuery->AfterOpen = bind(&TMainDataModule::NameListQueryAfterOpen);
    for (TDataSource* source : {MainSource, YesanSource})
        source->OnStateChange = [this](TDataSource& sender) { MainSourceStateChange(sender); };
}

void TMainDataModule::OpenDataFiles(const TStartDirectories& directories) {
    const std::string& dataDir = directories.DataDir;
    const std::string& memoDir = directories.MemoDir;
    // Folders come first, since the missing files are created inside them.
    MakeDirectory(dataDir);
    MakeDirectory(memoDir);

    CreateMissing(dataDir, "MainDb.Dat", CreateMainDbTable);
    OpenTable(*MainTable, dataDir, "MainDb.Dat");
    // Only the SQL is set; the month and year queries are not opened here, and their two date
    // parameters must be set before they are.
    SetQueryText(*MonthQuery, dataDir,
                 {"Select Kind, Item, Sum(Income) as InSummary, Sum(OutCome) as OutSummary", "From MainDB",
                  "Where Date <= :CEDate and Date >= : CSDate", "Group by Kind, Item"});
    SetQueryText(*YearQuery, dataDir,
                 {"Select Kind, Item, Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary", "From MainDB T",
                  "Where Date <= : CEDate and Date >= : CSDate", "Group by Kind, Item"});

    CreateMissing(dataDir, "Detail.Dat", CreateDetailTable);
    // The master link is set only while the table is closed; DetailTable then follows MainSource
    // by RecNo through the MasterIndex index, showing the current entry's lines.
    if (!DetailTable->Active()) {
        DetailTable->SetMasterSource(MainSource);
        DetailTable->SetMasterFields("RecNo");
        DetailTable->SetIndexName("MasterIndex");
    }
    OpenTable(*DetailTable, dataDir, "Detail.Dat");

    CreateMissing(dataDir, "PrDetail.Dat", CreatePrDetailTable);
    OpenTable(*PrevDetailTable, dataDir, "PrDetail.Dat");

    CreateMissing(memoDir, "WeekMemo.Dat", CreateWeekMemoTable);
    CreateMissing(memoDir, "MonMemo.Dat", CreateMonthMemoTable);
    CreateMissing(memoDir, "YearMemo.Dat", CreateYearMemoTable);
    // YesaMemo.Dat is created by the same function as YearMemo.Dat, so both share one layout.
    CreateMissing(memoDir, "YesaMemo.Dat", CreateYearMemoTable);
    OpenTable(*WMemoTable, memoDir, "WeekMemo.Dat");
    OpenTable(*MMemoTable, memoDir, "MonMemo.Dat");
    OpenTable(*YMemoTable, memoDir, "YearMemo.Dat");
    OpenTable(*YesanMemoTable, memoDir, "YesaMemo.Dat");
}

void TMainDataModule::CloseAllTables() {
    // closing_ is raised only for the duration of this close and drops back afterwards, so state
    // changes during it do not reach the host.
    TClosingScope scope(closing_);
    std::vector<TDataSet*> datasets;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i))) datasets.push_back(dataSet);
    CloseAll(datasets);
}

void TMainDataModule::CloseDataFiles() {
    // Unlike CloseAllTables, this raises closing_ and never lowers it, so MainSourceStateChange
    // stays silent afterwards; only the listed datasets are closed, and the other queries keep
    // their state.
    ++closing_;
    CloseAll({MainTable, DetailTable, MonthQuery, YearQuery, WMemoTable, MMemoTable, YMemoTable, YesanTable,
              PrevDetailTable});
}

void TMainDataModule::MainTableAfterOpen(TDataSet& sender) {
    // RecNo, Date and Kind get labels but are hidden.
    SetLabels(sender, {{"RecNo", Number, false},
                       {"Date", DateText, false},
                       {"Kind", KindText, false},
                       {"Item", ItemText},
                       {"Income", IncomeText},
                       {"OutCome", OutcomeText},
                       {"Account", AccountText},
                       {"Bigo", BigoText}});
}

void TMainDataModule::MainTableBeforeCancel(TDataSet& sender) {
    // Only cancelling an insert removes the entry's detail lines; cancelling an edit keeps them.
    if (sender.State() == data::dsInsert) DeleteDetailLines();
}

void TMainDataModule::MainTableBeforeDelete(TDataSet&) { DeleteDetailLines(); }

void TMainDataModule::DeleteDetailLines() {
    data::TField* recNo = MainTable->FindField("RecNo");
    // Nothing is deleted when the detail table is closed, or the entry has no RecNo field or a
    // null one.
    if (!DetailTable->Active() || recNo == nullptr || recNo->IsNull()) return;
    // The detail table follows the current entry; a line of another entry,
    // were it ever shown, is passed over rather than lost.
    const std::int32_t entry = recNo->AsInteger();
    DetailTable->First();
    // Delete leaves the cursor on the following record, so only a kept line calls Next: with lines
    // of MasterIndex 7, 7, 9 and entry 7, two deletes are followed by one Next to Eof.
    while (!DetailTable->Eof()) {
        if (DetailTable->FieldByName("MasterIndex").AsInteger() == entry)
            DetailTable->Delete();
        else
            DetailTable->Next();
    }
}

void TMainDataModule::MainTableNewRecord(TDataSet& sender) {
    data::TField& date = sender.FieldByName("Date");
    // Only a null date is filled, from the host's week calendar; with no host the date stays null.
    if (date.IsNull() && host_ != nullptr) date.SetAsDateTime(host_->WeekCalendarDate());
}

void TMainDataModule::MainSourceStateChange(TDataSource&) {
    // Summaries are refreshed on every state change of the main or budget source, except while any
    // close is under way or no host is set.
    if (closing_ == 0 && host_ != nullptr) host_->UpdateSummaries();
}

void TMainDataModule::MonthQueryAfterOpen(TDataSet& sender) {
    SetLabels(sender, {{"Kind", KindText},
                       {"Item", ItemText},
                       {"InSummary", IncomeText},
                       {"OutSummary", OutcomeText},
                       {"AccountSummary", "\xC3\xD1\xB0\xC7\xBC\xF6"}});  // 총건수
}

void TMainDataModule::YearQueryAfterOpen(TDataSet& sender) {
    SetLabels(sender, {{"Kind", KindText}, {"Item", ItemText}, {"InSummary", IncomeText}, {"OutSummary", OutcomeText}});
}

void TMainDataModule::DetailTableAfterOpen(TDataSet& sender) {
    SetLabels(sender, {{"RecNo", Number, false},
                       {"MasterIndex", "\xB8\xDE\xC0\xCE\xC0\xCE\xB5\xA6\xBD\xBA", false},  // 메인인덱스
                       {"Name", DetailNameText},
                       {"Money", MoneyText},
                       {"Bigo", BigoText}});
}

void TMainDataModule::YesanTableAfterOpen(TDataSet& sender) {
    SetLabels(sender, {{"RecNo", Number, false},
                       {"Date", DateText, false},
                       {"Kind", KindText},
                       {"Item", ItemText},
                       {"Income", IncomeText},
                       {"OutCome", OutcomeText},
                       {"Bigo", "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA"}});  // 세부내역
}

void TMainDataModule::NameListQueryAfterOpen(TDataSet& sender) { SetLabels(sender, {{"Name", DetailNameText}}); }

void TMainDataModule::ItemQueryAfterOpen(TDataSet& sender) {
    // The display format is set only when Date exists and is a date-time field; otherwise the cast
    // yields null and nothing changes.
    if (auto* date = dynamic_cast<data::TDateTimeField*>(sender.FindField("Date"))) date->SetDisplayFormat("YYYY/MM/DD");
    LayOutGrid(TLedgerGrid::ItemGrid, {ItemText, KindText, DateText, IncomeText, OutcomeText});
}

void TMainDataModule::NameQueryAfterOpen(TDataSet&) {
    LayOutGrid(TLedgerGrid::NameGrid, {"\xC0\xCC\xB8\xA7(\xB3\xBB\xBF\xAA)",  // 이름(내역)
                                       KindText, ItemText,
                                       "\xC7\xD7\xB8\xF1\xC3\xD1\xBE\xD7"});  // 항목총액
}

// Titles the columns there are; with all of them, the first is 30 narrower
// than an equal share of the grid's width and the others take that share.
void TMainDataModule::LayOutGrid(TLedgerGrid grid, const std::vector<std::string>& titles) {
    // With no host there is no grid to lay out.
    if (host_ == nullptr) return;
    const int count = host_->RebuildGridColumns(grid);
    const int wanted = static_cast<int>(titles.size());
    // Titles go to as many columns as both counts allow; with fewer columns than titles, no width
    // is set.
    for (int i = 0; i < std::min(count, wanted); ++i) host_->SetGridColumnTitle(grid, i, titles[static_cast<std::size_t>(i)]);
    if (count < wanted) return;
    // The share is an integer: a 602-wide grid with five titles gives 120, so the first column is
    // 90 and the other four are 120 each, 570 in all.
    const int share = host_->GridWidth(grid) / wanted;
    host_->SetGridColumnWidth(grid, 0, share - 30);
    // Columns past the titles' count keep their width.
    for (int i = 1; i < wanted; ++i) host_->SetGridColumnWidth(grid, i, share);
}

}  // namespace orrisel::app
