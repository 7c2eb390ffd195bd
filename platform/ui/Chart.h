#pragma once
// The data-aware chart: line series whose points come from a dataset's
// fields (a label field for the bottom axis, a value field), titles, a 3-D
// view, printing and a copy to the clipboard as a picture.
#include <QChartView>
#include <QLineSeries>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/ui/Font.h"

class QCategoryAxis;
class QPrinter;
class QValueAxis;

namespace orrisel::ui {

class TLineSeries {
public:
    std::string Title;             // CP949
    data::TDataSet* DataSource = nullptr;
    std::string XLabelsSource;     // field giving each point's label
    std::string YValues;           // field giving each point's value
    bool MarksVisible = false;

    struct Point {
        std::string label;
        double value;
    };
    // The points as the dataset holds them now, in record order; a null
    // value counts as 0.
    std::vector<Point> ReadPoints() const;
};

class TDataChart : public QChartView {
public:
    explicit TDataChart(QWidget* parent = nullptr);

    std::vector<std::string> Title;  // CP949 lines
    std::string LeftAxisTitle;
    std::string BottomAxisTitle;
    TFont BottomAxisFont;
    int Chart3DPercent = 15;

    TLineSeries& AddSeries();
    const std::vector<std::unique_ptr<TLineSeries>>& Series() const { return series_; }

    bool View3D() const { return view3D_; }
    void SetView3D(bool on);
    // Reads every series' dataset again and redraws.
    void RefreshData();
    // The points drawn for series `index` (label, value).
    std::vector<TLineSeries::Point> DrawnPoints(std::size_t index) const;

    void Print(QPrinter& printer);
    void CopyToClipboard();

private:
    void Rebuild();
    void AddDepth(QLineSeries& front, double span);

    QCategoryAxis* bottom_;  // owned by the chart
    QValueAxis* left_;
    std::vector<std::unique_ptr<TLineSeries>> series_;
    std::vector<std::vector<TLineSeries::Point>> points_;
    bool view3D_ = false;
};

}  // namespace orrisel::ui
