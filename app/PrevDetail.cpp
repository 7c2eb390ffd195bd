/*
 * Runs the recent-detail dialog, which owns two queries, a table and two data sources, opening
 * them on show and closing them on close. FormShow fills the item lookup from a grouped query over
 * PrDetail. FillFor then reopens the live detail query and filters it to one item. A change in the
 * lookup or a switch of tab calls FillFor again with the shown item. The controls hold raw
 * pointers into the owned datasets, so the destructor detaches them before the datasets are freed.
 */
#include "app/PrevDetail.h"

#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/AddFunc.h"
#include "app/Detail.h"
#include "app/MainLogic.h"
#include "controls/UiDBCtrl.h"
#include "controls/UiLookup.h"
#include "controls/UiLookupView.h"
#include "controls/UiSpeedButton.h"
#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

// Single quotes are doubled, so O'Neil gives (Item = 'O''Neil'); every other character passes
// unchanged.
std::string PrevDetailFilter(const std::string& item) {
    std::string quoted;
    for (char c : item) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return "(Item = '" + quoted + "')";
}

TPrevDetailForm::TPrevDetailForm(TMainFormLogic& main, std::string item, QWidget* parent)
    : TFormDialog(parent), main_(main), item_(std::move(item)) {
    // The unique_ptr arrays own the datasets, and the design-named members are plain aliases into
    // them that stay valid for the form's lifetime.
    queries_[0] = std::make_unique<engine::TDbQuery>();
    queries_[1] = std::make_unique<engine::TDbQuery>();
    table_ = std::make_unique<engine::TDbTable>();
    ItemListQuery = queries_[0].get();
    PrevDetailQuery = queries_[1].get();
    PrevDetailTable = table_.get();
    // The query is live, so edits made in the grid and the navigator write back to PrDetail.
    PrevDetailQuery->SetRequestLive(true);
    // All three datasets get the same lock retry count and lock wait time.
    for (engine::TDbQuery* query : {ItemListQuery, PrevDetailQuery}) {
        query->SetLockRetryCount(15);
        query->SetLockWaitTime(100);
    }
    PrevDetailTable->SetLockRetryCount(15);
    PrevDetailTable->SetLockWaitTime(100);
    sources_[0] = std::make_unique<data::TDataSource>();
    sources_[1] = std::make_unique<data::TDataSource>();
    ItemListSource = sources_[0].get();
    PrevDetailSource = sources_[1].get();
    ItemListSource->SetDataSet(ItemListQuery);
    PrevDetailSource->SetDataSet(PrevDetailQuery);

    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new ui::TLabel(this);
    label->SetCaption("\xC7\xD7  \xB8\xF1");  // 항  목
    label->setFixedSize(40, 20);
    ItemLookupEdit = std::make_unique<controls::TUiDBLookupCombo>();
    ItemLookupView = new controls::TLookupComboView(*ItemLookupEdit, this);
    ItemLookupView->setFixedSize(180, 22);
    UiSpeedButton1 = new controls::TUiSpeedButton(this);
    UiSpeedButton1->SetCaption("\xC3\xA3\xB1\xE2");  // 찾기
    UiSpeedButton1->setFixedSize(50, 26);
    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->SetHints(DetailNavigatorHints);
    top->addWidget(label);
    top->addWidget(ItemLookupView);
    top->addWidget(UiSpeedButton1);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(DBNavigator1);
    TabControl1 = new QTabBar(this);
    for (const std::string& tab : NameTabs) TabControl1->addTab(ui::ToQString(tab));
    TabControl1->setExpanding(false);
    layout->addWidget(TabControl1);
    NameDBGrid = new controls::TUiDBGrid(this);
    layout->addWidget(NameDBGrid, 1);

    // A change in the lookup and any tab switch both refill the grid from the lookup's shown text.
    ItemLookupEdit->OnChange = [this] { ItemLookupEditChange(); };
    UiSpeedButton1->OnClick = [this](QObject* s) { UiSpeedButton1Click(s); };
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int) { ItemLookupEditChange(); });
}

TPrevDetailForm::~TPrevDetailForm() {
    // The controls let go of the datasets before the datasets go.
    ItemLookupEdit->SetLookupSource(nullptr);
    NameDBGrid->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
    CloseOnce();
}

void TPrevDetailForm::FormShow() {
    ItemListQuery->Close();
    ItemListQuery->SetDatabaseName(main_.Directories().DataDir);
    ItemListQuery->SQL().Clear();
    // Group by yields each item once, in order, as the lookup's list.
    for (const char* line : {"Select Item", "From PrDetail", "Group by Item", "Order By Item"}) ItemListQuery->SQL().Add(line);
    ItemListQuery->Open();
    ItemLookupEdit->SetLookupSource(ItemListSource);
    ItemLookupEdit->SetLookupField("Item");
    ItemLookupEdit->SetLookupDisplay("Item");
    // Shows the item the form was opened with before any detail rows are read.
    ItemLookupEdit->SetDisplayValue(item_);
    NameDBGrid->SetDataSource(PrevDetailSource);
    DBNavigator1->SetDataSource(PrevDetailSource);
    FillFor(item_);
    CenterForm(*this);
    setWindowTitle(ui::ToQString("\xC0\xCC\xC0\xFC \xB5\xA5\xC0\xCC\xC5\xB8 \xC6\xED\xC1\xFD"));  // 이전 데이타 편집
}

void TPrevDetailForm::FormClose() {
    PrevDetailQuery->Close();
    ItemListQuery->Close();
}

void TPrevDetailForm::FillFor(const std::string& item) {
    item_ = item;
    // Controls are disabled so the grid does not redraw through the close, reopen and filter
    // steps.
    PrevDetailQuery->DisableControls();
    try {
        PrevDetailQuery->Close();
        PrevDetailQuery->SetDatabaseName(main_.Directories().DataDir);
        PrevDetailQuery->SQL().Clear();
        // Every row is read here; the restriction to the item comes from the filter below, not
        // from the SQL.
        PrevDetailQuery->SQL().Add("Select Item, Name, Money From PrDetail");
        PrevDetailQuery->Open();
        data::TField& itemField = PrevDetailQuery->FieldByName("Item");
        itemField.SetDisplayLabel("\xC7\xD7\xB8\xF1");  // 항목
        itemField.SetVisible(false);
        PrevDetailQuery->FieldByName("Name").SetDisplayLabel("\xC0\xCC\xB8\xA7");   // 이름
        PrevDetailQuery->FieldByName("Money").SetDisplayLabel("\xB1\xDD\xBE\xD7");  // 금액
        PrevDetailQuery->SetFilter(PrevDetailFilter(item));
        PrevDetailQuery->SetFiltered(true);
    } catch (...) {
        PrevDetailQuery->EnableControls();
        throw;
    }
    PrevDetailQuery->EnableControls();
    // With Item hidden, only Name and Money remain. A 400-pixel grid, for example, gives them 180
    // and 190. Any other column count keeps its widths.
    if (NameDBGrid->DataColCount() == 2) {
        const int width = NameDBGrid->width();
        NameDBGrid->SetColWidth(NameDBGrid->IndicatorCols(), width / 2 - 20);
        NameDBGrid->SetColWidth(NameDBGrid->IndicatorCols() + 1, width / 2 - 10);
    }
}

void TPrevDetailForm::ItemLookupEditChange() {
    // An empty shown text falls back to the current item, so clearing the combo refills the same
    // item rather than none.
    const std::string item = ItemLookupEdit->ShownText();
    FillFor(item.empty() ? item_ : item);
}

bool TPrevDetailForm::FindName(const std::string& name) {
    if (PrevDetailQuery->Locate("Name", {data::Variant(name)}, 0)) return true;
    InfoBox("\"" + name + "\" \xC0\xCC\xB8\xA7\xC0\xBB \xC3\xA3\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.",  // 이름을 찾을 수 없습니다.
            "\xBE\xCB\xB8\xB2");  // 알림
    return false;
}

void TPrevDetailForm::UiSpeedButton1Click(QObject*) {
    const std::optional<std::string> name = ui::Application().Dialogs().InputQuery(
        "\xC3\xA3\xC0\xBB \xC0\xCC\xB8\xA7", "\xC0\xCC\xB8\xA7\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4", "");  // 찾을 이름 / 이름을 입력해 주세요
    // Nothing happens on cancel, which returns no value, or on an empty name.
    if (name && !name->empty()) FindName(*name);
}

void ShowPrevDetailForm(TMainFormLogic& main, const std::string& item) {
    // The form is modal, on the stack, with the main form as parent, and is freed when exec
    // returns.
    TPrevDetailForm form(main, item, ui::Application().MainForm());
    form.exec();
}

}  // namespace orrisel::app
