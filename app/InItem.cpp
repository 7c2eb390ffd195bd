/*
 * Lays out and drives the item breakdown dialog. The constructor builds a grid of gradient labels,
 * a read-only detail grid and a button row. ShowBreakdown fills them from one summary row and a
 * data source and remembers both, and PrintInItemReport reuses that remembered pair, so it needs
 * ShowBreakdown to have run first. showEvent sizes the first grid columns once the layout has
 * given the grid its width.
 */
#include "app/InItem.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/AddFunc.h"
#include "app/prnInItem.h"
#include "controls/FxCurrencyLabel.h"
#include "controls/FxGradLabel.h"
#include "controls/UiDBCtrl.h"
#include "controls/UiSpeedButton.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

// Example: a 300-pixel grid gives 80, 90 and 100. The first two columns give up 30 pixels between
// them, so the columns fall short of the grid by that much.
std::array<int, 3> InItemColumnWidths(int gridWidth) {
    return {gridWidth / 3 - 20, gridWidth / 3 - 10, gridWidth / 3};
}

void InItemCellParams(const data::TField& field, ui::TFont& font, bool highlight) {
    // Selected cells keep the grid's highlight font, and every field other than Item is left
    // untouched.
    if (highlight || field.FieldName() != "Item") return;
    font.SetStyle(ui::fsBold);
    font.SetColor(ui::clNavy);
}

namespace {

controls::TFxGradLabel* GradLabel(QWidget* parent) {
    auto* label = new controls::TFxGradLabel(parent);
    // Pale enough for the dark text to stay readable across the label.
    label->SetStartColor(ui::clWhite);
    label->SetEndColor(0xF0D8C0);
    ui::TFont font;
    font.SetStyle(ui::fsBold);
    font.SetColor(ui::clNavy);
    label->SetFont(font);
    label->setMinimumWidth(160);
    label->setFixedHeight(22);
    return label;
}

ui::TLabel* Caption(QWidget* parent, const std::string& text) {
    auto* label = new ui::TLabel(parent);
    label->SetCaption(text);
    return label;
}

controls::TUiSpeedButton* Button(QWidget* parent, const std::string& caption) {
    auto* button = new controls::TUiSpeedButton(parent);
    button->SetCaption(caption);
    button->setFixedSize(80, 26);
    return button;
}

}  // namespace

TInItemForm::TInItemForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::ToQString("\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA"));  // 세부내역
    resize(460, 420);
    auto* column = new QVBoxLayout(this);

    auto* facts = new QGridLayout;
    LblItem = GradLabel(this);
    LblDate = GradLabel(this);
    LblSummary = new controls::TFxCurrencyLabel(this);
    LblSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblCount = GradLabel(this);
    facts->addWidget(Caption(this, "\xC7\xD7\xB8\xF1"), 0, 0);  // 항목
    facts->addWidget(LblItem, 0, 1);
    facts->addWidget(Caption(this, "\xB3\xAF\xC2\xA5"), 0, 2);  // 날짜
    facts->addWidget(LblDate, 0, 3);
    facts->addWidget(Caption(this, "\xC3\xD1\xBE\xD7"), 1, 0);  // 총액
    facts->addWidget(LblSummary, 1, 1);
    facts->addWidget(Caption(this, "\xBC\xBC\xBA\xCE\xC7\xD7\xB8\xF1\xB0\xB9\xBC\xF6"), 1, 2);  // 세부항목갯수
    auto* count = new QHBoxLayout;
    count->addWidget(LblCount, 1);
    count->addWidget(Caption(this, "\xB0\xB3"));  // 개
    facts->addLayout(count, 1, 3);
    column->addLayout(facts);

    DetailGrid = new controls::TUiDBGrid(this);
    DetailGrid->SetReadOnly(true);
    // A null field is skipped because InItemCellParams takes a reference; the background is never
    // changed here.
    DetailGrid->OnGetCellParams = [](QObject*, data::TField* field, ui::TFont& font, ui::TColor&, bool highlight) {
        if (field) InItemCellParams(*field, font, highlight);
    };
    column->addWidget(DetailGrid, 1);

    auto* buttons = new QHBoxLayout;
    PrintButton = Button(this, "\xC0\xCE\xBC\xE2");  // 인쇄
    // Both menu entries lead to PrintInItemReport, and the flag chooses a file export over the
    // preview.
    PrintMenu = NewPrintMenu(this, [this](bool toFile) { PrintInItemReport(toFile); });
    PrintButton->SetDropDownMenu(PrintMenu);
    UiSpeedButton11 = Button(this, "\xBF\xB9\xBB\xEA");  // 예산
    UiSpeedButton11->setToolTip(ui::ToQString("\xBF\xB9\xBB\xEA"));
    UiSpeedButton11->OnClick = [this](QObject*) {
        // ShowBudget is set by the caller; while it is empty the button does nothing.
        if (ShowBudget) ShowBudget();
    };
    BitBtn1 = Button(this, "\xC8\xAE\xC0\xCE(&O)");  // 확인(&O)
    BitBtn1->OnClick = [this](QObject*) { accept(); };
    buttons->addWidget(PrintButton);
    buttons->addWidget(UiSpeedButton11);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    column->addLayout(buttons);
}

void TInItemForm::ShowBreakdown(const TItemBreakdown& row, data::TDataSource* source) {
    row_ = row;
    source_ = source;
    setWindowTitle(ui::ToQString(row.Caption));
    LblItem->SetCaption(row.Item);
    LblDate->SetCaption(row.DateText);
    LblSummary->SetValue(row.Summary);
    DetailGrid->SetDataSource(source);
    // A null source, or one without a dataset, counts as zero rows; the grid is still given that
    // source.
    count_ = source && source->DataSet() ? source->DataSet()->RecordCount() : 0;
    LblCount->SetCaption(std::to_string(count_));
}

void TInItemForm::PrintInItemReport(bool toFile) {
    // Printing before ShowBreakdown, or after it was given no dataset, does nothing.
    data::TDataSet* rows = source_ ? source_->DataSet() : nullptr;
    if (!rows) return;
    TPrnInItemReport report(*rows, row_.Caption, row_.Item);
    report.RLRegName->Caption = Reports.ChurchName;
    report.RLDate->Caption = row_.DateText;
    // The footer sum is the window's stored total, not a recomputed sum of the printed rows.
    report.SetSums({FormatMoney(row_.Summary)});
    PrintOrExport(report, toFile, Reports);
}

void TInItemForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Activating the layout first makes DetailGrid->width() the laid-out width rather than the
    // width the grid had before it was shown.
    layout()->activate();
    const std::array<int, 3> widths = InItemColumnWidths(DetailGrid->width());
    // At most three data columns are sized. The indicator columns are skipped by offsetting the
    // index, so widths[0] goes to the first data column.
    for (int col = 0; col < std::min<int>(3, DetailGrid->DataColCount()); ++col)
        DetailGrid->SetColWidth(DetailGrid->IndicatorCols() + col, widths[static_cast<std::size_t>(col)]);
}

}  // namespace orrisel::app
