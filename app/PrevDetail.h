#pragma once
// The recent-detail window: edits PrDetail, the names used before with their
// last amounts, for one item at a time picked in a lookup combo over the
// items PrDetail holds. It owns its datasets; the live query over PrDetail
// is filtered to the item, so rows are edited, added and deleted in place
// through the navigator and the grid.
#include <QDialog>
#include <memory>
#include <string>

class QTabBar;

namespace orrisel::data {
class TDataSource;
}
namespace orrisel::engine {
class TDbQuery;
class TDbTable;
}
namespace orrisel::controls {
class TLookupComboView;
class TUiDBGrid;
class TUiDBLookupCombo;
class TUiSpeedButton;
}
namespace orrisel::ui {
class TDBNavigator;
}

namespace orrisel::app {

class TMainFormLogic;

// The filter that keeps one item's rows; quotes in the item are doubled so
// any item text stays one literal.
std::string PrevDetailFilter(const std::string& item);

class TPrevDetailForm : public QDialog {
public:
    TPrevDetailForm(TMainFormLogic& main, std::string item, QWidget* parent = nullptr);
    ~TPrevDetailForm() override;

    // Fills the grid with the rows of the item.
    void FillFor(const std::string& item);
    // The search: locates `name` exactly; false (after telling the user)
    // when there is none, the cursor staying where it was.
    bool FindName(const std::string& name);

    // Event handlers.
    void FormShow();
    void FormClose();
    void ItemLookupEditChange();
    void UiSpeedButton1Click(QObject* sender);

    // Datasets and controls, by their design names.
    engine::TDbQuery* ItemListQuery = nullptr;
    engine::TDbQuery* PrevDetailQuery = nullptr;
    engine::TDbTable* PrevDetailTable = nullptr;
    data::TDataSource* ItemListSource = nullptr;
    data::TDataSource* PrevDetailSource = nullptr;
    std::unique_ptr<controls::TUiDBLookupCombo> ItemLookupEdit;
    controls::TLookupComboView* ItemLookupView = nullptr;
    controls::TUiSpeedButton* UiSpeedButton1 = nullptr;  // 찾기
    ui::TDBNavigator* DBNavigator1 = nullptr;
    controls::TUiDBGrid* NameDBGrid = nullptr;
    QTabBar* TabControl1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TMainFormLogic& main_;
    std::string item_;
    std::unique_ptr<data::TDataSource> sources_[2];
    std::unique_ptr<engine::TDbQuery> queries_[2];
    std::unique_ptr<engine::TDbTable> table_;
    bool shown_ = false;
    bool closed_ = false;
};

// The recent-detail window for the item, modal, freed afterwards.
void ShowPrevDetailForm(TMainFormLogic& main, const std::string& item);

}  // namespace orrisel::app
