/*
 * Builds the dialog both chart windows share: a tool row with print, clipboard and the 3-D switch,
 * a chart with two line series, and an OK button at the bottom. ShowPoints binds both series to a
 * point table the caller supplies and refreshes the chart. The buttons then act on whatever the
 * chart currently shows. The bottom axis title is stored at construction and applied in
 * ShowPoints.
 */
#include "app/ChartForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrinter>
#include <QVBoxLayout>

#include "app/AddFunc.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Printing.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림

// Every tool button and the OK button share one fixed size of 90 by 26, so the layouts never
// stretch them.
controls::TUiSpeedButton* Button(QWidget* parent, const std::string& caption) {
    auto* button = new controls::TUiSpeedButton(parent);
    button->SetCaption(caption);
    button->setFixedSize(90, 26);
    return button;
}

// Each series is added to the chart and given its legend title; point marks are turned off, so
// only the lines are drawn.
ui::TLineSeries& Series(ui::TDataChart& chart, const std::string& title) {
    ui::TLineSeries& series = chart.AddSeries();
    series.Title = title;
    series.MarksVisible = false;
    return series;
}

}  // namespace

TChartForm::TChartForm(const std::string& caption, std::string bottomAxisTitle, QWidget* parent)
    : QDialog(parent), bottomAxisTitle_(std::move(bottomAxisTitle)) {
    setWindowTitle(ui::ToQString(caption));
    resize(640, 460);
    auto* column = new QVBoxLayout(this);

    auto* tools = new QHBoxLayout;
    UiSpeedButton1 = Button(this, "\xC0\xCE\xBC\xE2\xC7\xCF\xB1\xE2");  // 인쇄하기
    UiSpeedButton2 = Button(this, "\xC5\xAC\xB8\xB3\xBA\xB8\xB5\xE5");  // 클립보드
    CheckBox1 = new QCheckBox(ui::ToQString("3\xC2\xF7\xBF\xF8 \xB1\xD7\xB7\xA1\xC7\xC1"), this);  // 3차원 그래프
    tools->addWidget(UiSpeedButton1);
    tools->addWidget(UiSpeedButton2);
    tools->addWidget(CheckBox1);
    tools->addStretch(1);
    column->addLayout(tools);

    DBChart1 = new ui::TDataChart(this);
    DBChart1->LeftAxisTitle = "\xB1\xDD\xBE\xD7(\\)";  // 금액(\), the backslash shows as the won sign
    DBChart1->Chart3DPercent = 35;
    // The chart opens flat; the 35 percent depth set above only shows once the check box turns the
    // 3-D view on.
    DBChart1->SetView3D(false);
    Series1 = &Series(*DBChart1, "\xBC\xF6\xC0\xD4");  // 수입
    Series2 = &Series(*DBChart1, "\xC1\xF6\xC3\xE2");  // 지출
    column->addWidget(DBChart1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OKButton = Button(this, "\xC8\xAE\xC0\xCE(&O)");  // 확인(&O)
    bottom->addWidget(OKButton);
    column->addLayout(bottom);

    UiSpeedButton1->OnClick = [this](QObject*) { PrintChart(); };
    UiSpeedButton2->OnClick = [this](QObject*) { CopyChart(); };
    OKButton->OnClick = [this](QObject*) { accept(); };
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { DBChart1->SetView3D(on); });
}

void TChartForm::ShowPoints(data::TDataSet& points, const std::string& labelField, const std::string& title) {
    DBChart1->Title = {title};
    // Both series read the same table and the same label column; only the value column differs,
    // InSummary for the first series and OutSummary for the second.
    for (auto [series, values] : {std::pair{Series1, "InSummary"}, std::pair{Series2, "OutSummary"}}) {
        series->DataSource = &points;
        series->XLabelsSource = labelField;
        series->YValues = values;
    }
    DBChart1->BottomAxisFont = ui::TFont("\xB1\xBC\xB8\xB2\xC3\xBC", 10);  // 굴림체
    DBChart1->BottomAxisTitle = bottomAxisTitle_;
    // RefreshData comes last, after the source, columns, font and axis title are set, so the
    // redraw uses all of them.
    DBChart1->RefreshData();
}

void TChartForm::PrintChart() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The print job takes the window title as its document name, and the callback draws the chart
    // on the printer that RunPrintJob passes in.
    ui::RunPrintJob(printer, ui::FromQString(windowTitle()), [this](QPrinter& target) { DBChart1->Print(target); });
}

void TChartForm::CopyChart() {
    DBChart1->CopyToClipboard();
    ShowInfo("\xB1\xD7\xB7\xA1\xC7\xC1\xB0\xA1 \xC5\xAC\xB8\xB3\xBA\xB8\xB5\xE5\xB7\xCE \xBA\xB9\xBB\xE7\xB0\xA1 "
             "\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9. \xBE\xC6\xB7\xA1\xC7\xD1\xB1\xDB\xB0\xFA \xB0\xB0\xC0\xBA "
             "\xBF\xF6\xB5\xE5\xBF\xA1\xBC\xAD \xBA\xD9\xBF\xA9\xB3\xD6\xB1\xE2\xB8\xA6 \xBC\xB1\xC5\xC3\xC7\xCF"
             "\xBD\xC3\xB8\xE9, \xB1\xD7\xB7\xA1\xC7\xC1\xB8\xA6 \xBB\xF0\xC0\xD4\xC7\xD2 \xBC\xF6 "
             "\xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.",
             Notice);
}

}  // namespace orrisel::app
