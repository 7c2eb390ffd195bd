#pragma once
// The data module: the tables, queries and data sources the ledger's windows
// share, made once and kept for the life of the process, with the handlers
// that keep derived data in step (display labels when a dataset opens, the
// new entry's date, the detail lines of a deleted entry, the week summaries
// after a change of the entry or budget table).
//
// The module holds no widget: what it needs of the main window (the week
// calendar's date, the summaries, the column layout of the per-item and
// per-person grids) goes through TMainDataHost, which the main window
// implements. Without a host those handlers leave the window alone.
//
// Closing: while the module closes its tables (CloseAllTables, and for good
// from CloseDataFiles or its destructor on) a state change runs no
// summaries, so shutting down never opens a query again.
#include <string>
#include <vector>

#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbTable.h"
#include "platform/data/Component.h"
#include "platform/data/DataSource.h"
#include "platform/os/Money.h"

namespace orrisel::app {

struct TStartDirectories;

// The main window's grids whose columns the data module lays out.
enum class TLedgerGrid { ItemGrid, NameGrid };

// What the data module asks of the main window. Columns count from 0.
class TMainDataHost {
public:
    virtual ~TMainDataHost() = default;
    // The week calendar's date (Calendar1).
    virtual TDateTime WeekCalendarDate() const = 0;
    // The week page's summaries (TMainForm.UpdateSummaries).
    virtual void UpdateSummaries() = 0;
    // Rebuilds the grid's columns from its dataset's fields; the column count.
    virtual int RebuildGridColumns(TLedgerGrid grid) = 0;
    virtual int GridWidth(TLedgerGrid grid) const = 0;
    virtual void SetGridColumnTitle(TLedgerGrid grid, int column, const std::string& title) = 0;
    virtual void SetGridColumnWidth(TLedgerGrid grid, int column, int width) = 0;
};

class TMainDataModule : public data::TComponent {
public:
    explicit TMainDataModule(data::TComponent* owner = nullptr);
    ~TMainDataModule() override;

    TMainDataHost* Host() const { return host_; }
    void SetHost(TMainDataHost* host) { host_ = host; }

    // The data work of opening the ledger, safe to run again while open:
    // makes the data and memo folders when missing (one level; EOSError when
    // one cannot be made), creates each missing table ("MainDb.Dat",
    // "Detail.Dat", "PrDetail.Dat" in the data folder, "WeekMemo.Dat",
    // "MonMemo.Dat", "YearMemo.Dat", "YesaMemo.Dat" in the memo folder), opens
    // MainTable, DetailTable (the lines of MainTable's current entry),
    // PrevDetailTable and the four memo tables, and gives MonthQuery and
    // YearQuery the data folder and their first texts (not opened). A table
    // already open stays as it is. Engine failures come out as EDbEngineError.
    void OpenDataFiles(const TStartDirectories& directories);
    // Closes every dataset of the module, queries included, so that no
    // table file stays open (a backup or restore works on the files).
    void CloseAllTables();
    // The main window's close: MainTable, DetailTable, MonthQuery, YearQuery,
    // WMemoTable, MMemoTable, YMemoTable, YesanTable and PrevDetailTable closed
    // in this order. The module is closing from then on.
    void CloseDataFiles();
    bool Closing() const { return closing_ != 0; }

    // Components, in the order of the form, owned by the module.
    engine::TDbTable* const MainTable;
    data::TDataSource* const MainSource;
    engine::TDbQuery* const MonthQuery;
    data::TDataSource* const MonthSource;
    engine::TDbQuery* const YearQuery;
    data::TDataSource* const YearSource;
    engine::TDbTable* const DetailTable;
    data::TDataSource* const DetailSource;
    engine::TDbQuery* const SummaryQuery;
    engine::TDbQuery* const ItemListQuery;
    data::TDataSource* const ItemListSource;
    engine::TDbQuery* const ItemQuery;
    data::TDataSource* const ItemSource;
    engine::TDbQuery* const NameListQuery;
    data::TDataSource* const NameListSource;
    engine::TDbQuery* const NameQuery;
    data::TDataSource* const NameSource;
    engine::TDbTable* const MMemoTable;
    data::TDataSource* const MMemoSource;  // not linked to the table
    engine::TDbTable* const WMemoTable;
    data::TDataSource* const WMemoSource;  // not linked to the table
    engine::TDbTable* const PrevDetailTable;
    data::TDataSource* const PrevDetailSource;
    engine::TDbTable* const YMemoTable;
    data::TDataSource* const YMemoSource;
    engine::TDbTable* const YesanTable;
    data::TDataSource* const YesanSource;
    engine::TDbTable* const YesanMemoTable;
    data::TDataSource* const YesanMemoSource;
    engine::TDbQuery* const InItemQuery;
    data::TDataSource* const InItemSource;

    // Event handlers, bound by the constructor.
    void MainTableAfterOpen(data::TDataSet& sender);
    // Only a new, never-posted entry takes its detail lines along; the
    // cancel of an edit keeps them.
    void MainTableBeforeCancel(data::TDataSet& sender);
    // The entry's detail lines go before the entry.
    void MainTableBeforeDelete(data::TDataSet& sender);
    // A new entry or budget line without a date takes the week calendar's.
    void MainTableNewRecord(data::TDataSet& sender);
    // Any state change of the entry or budget table: the week summaries.
    void MainSourceStateChange(data::TDataSource& sender);
    void MonthQueryAfterOpen(data::TDataSet& sender);
    void YearQueryAfterOpen(data::TDataSet& sender);
    void DetailTableAfterOpen(data::TDataSet& sender);
    void ItemQueryAfterOpen(data::TDataSet& sender);
    void NameListQueryAfterOpen(data::TDataSet& sender);
    void NameQueryAfterOpen(data::TDataSet& sender);
    void YesanTableAfterOpen(data::TDataSet& sender);

private:
    // Deletes the lines the detail table shows that belong to the current entry.
    void DeleteDetailLines();
    void LayOutGrid(TLedgerGrid grid, const std::vector<std::string>& titles);
    void BindEvents();

    TMainDataHost* host_ = nullptr;
    int closing_ = 0;  // nesting count; stays up once the module closes for good
};

}  // namespace orrisel::app
