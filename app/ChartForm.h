#pragma once
// What the two chart windows share: income ("수입") against outcome ("지출")
// as two line series over a point table, the 3-D switch, printing through
// the system's print dialog, and the copy to the clipboard with its message.
// TChartMonth2Form and TChartYearForm give the caption and the bottom axis.
#include <QDialog>
#include <string>

class QCheckBox;

namespace orrisel::data {
class TDataSet;
}

namespace orrisel::ui {
class TDataChart;
class TLineSeries;
}  // namespace orrisel::ui

namespace orrisel::controls {
class TUiSpeedButton;
}

namespace orrisel::app {

class TChartForm : public QDialog {
public:
    TChartForm(const std::string& caption, std::string bottomAxisTitle, QWidget* parent = nullptr);

    // Draws the points of `points` (`labelField`, InSummary, OutSummary)
    // under the title.
    void ShowPoints(data::TDataSet& points, const std::string& labelField, const std::string& title);

    // UiSpeedButton1: the chart on a landscape page through the printer
    // set-up the reports use (a PDF file where no printer is installed).
    void PrintChart();
    // UiSpeedButton2: the chart as a picture on the clipboard, and the message.
    void CopyChart();

    controls::TUiSpeedButton* UiSpeedButton1 = nullptr;  // 인쇄하기
    controls::TUiSpeedButton* UiSpeedButton2 = nullptr;  // 클립보드
    controls::TUiSpeedButton* OKButton = nullptr;
    QCheckBox* CheckBox1 = nullptr;                      // 3차원 그래프
    ui::TDataChart* DBChart1 = nullptr;
    ui::TLineSeries* Series1 = nullptr;                  // 수입
    ui::TLineSeries* Series2 = nullptr;                  // 지출

private:
    std::string bottomAxisTitle_;
};

}  // namespace orrisel::app
