#include "platform/ui/Chart.h"

#include <QCategoryAxis>
#include <QClipboard>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QLegendMarker>
#include <QPainter>
#include <QPrinter>
#include <QValueAxis>
#include <algorithm>

#include "platform/data/Field.h"
#include "platform/os/Exception.h"
#include "platform/ui/DataWalk.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {

namespace {

// Category labels must differ: a repeated label gets trailing blanks.
void AddCategory(QCategoryAxis& axis, const std::string& label, std::size_t at) {
    QString text = ToQString(label);
    while (axis.categoriesLabels().contains(text)) text += QLatin1Char(' ');
    axis.append(text, static_cast<double>(at));
}

}  // namespace

std::vector<TLineSeries::Point> TLineSeries::ReadPoints() const {
    std::vector<Point> points;
    if (!DataSource || !DataSource->Active()) return points;
    data::TDataSet& data = *DataSource;
    data::TField& value = data.FieldByName(YValues);
    data::TField* label = XLabelsSource.empty() ? nullptr : &data.FieldByName(XLabelsSource);
    WalkKeepingPosition(data, [&] {
        for (data.First(); !data.Eof(); data.Next())
            points.push_back({label ? label->DisplayText() : std::to_string(points.size() + 1),
                              value.IsNull() ? 0.0 : value.AsFloat()});
    });
    return points;
}

TDataChart::TDataChart(QWidget* parent)
    : QChartView(parent), bottom_(new QCategoryAxis), left_(new QValueAxis) {
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    // Whole won with thousands separators, whatever the system's locale.
    left_->setLabelFormat(QStringLiteral("%.0f"));
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    bottom_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The axes stay for the chart's life: axes taken out and made anew on
    // each rebuild left the old labels and grid drawn beside the new.
    c->addAxis(bottom_, Qt::AlignBottom);
    c->addAxis(left_, Qt::AlignLeft);
}

TLineSeries& TDataChart::AddSeries() {
    series_.push_back(std::make_unique<TLineSeries>());
    points_.emplace_back();
    return *series_.back();
}

void TDataChart::SetView3D(bool on) {
    if (view3D_ == on) return;
    view3D_ = on;
    Rebuild();
}

void TDataChart::RefreshData() {
    for (std::size_t i = 0; i < series_.size(); ++i) points_[i] = series_[i]->ReadPoints();
    Rebuild();
}

std::vector<TLineSeries::Point> TDataChart::DrawnPoints(std::size_t index) const {
    return index < points_.size() ? points_[index] : std::vector<TLineSeries::Point>{};
}

// The 3-D view: a darker copy of each line set back by the depth, so the
// lines read as ribbons standing in the chart.
void TDataChart::AddDepth(QLineSeries& front, double span) {
    auto* back = new QLineSeries;
    const double dx = Chart3DPercent / 100.0;
    const double dy = span * Chart3DPercent / 400.0;
    for (const QPointF& p : front.points()) back->append(p.x() + dx, p.y() + dy);
    QPen pen = front.pen();
    pen.setColor(front.color().darker(160));
    pen.setWidthF(std::max(pen.widthF(), 2.0));
    back->setPen(pen);
    chart()->addSeries(back);
    chart()->legend()->markers(back).front()->setVisible(false);
}

void TDataChart::Rebuild() {
    QChart* c = chart();
    c->removeAllSeries();
    QStringList lines;
    for (const std::string& line : Title) lines << ToQString(line);
    c->setTitle(lines.join(QLatin1Char('\n')));

    std::size_t count = 0;
    double low = 0, high = 0;
    for (const auto& points : points_) {
        count = std::max(count, points.size());
        for (const auto& p : points) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    }
    const double span = high > low ? high - low : 1;

    QCategoryAxis& bottom = *bottom_;
    for (const QString& label : bottom.categoriesLabels()) bottom.remove(label);
    bottom.setTitleText(ToQString(BottomAxisTitle));
    bottom.setTitleFont(BottomAxisFont.ToQFont());
    bottom.setRange(0, count > 1 ? static_cast<double>(count - 1) + (view3D_ ? Chart3DPercent / 100.0 : 0) : 1);
    left_->setTitleText(ToQString(LeftAxisTitle));
    // Nice numbers change the tick count too: start each time from the same.
    left_->setTickCount(5);
    left_->setRange(low, high + (view3D_ ? span * Chart3DPercent / 400.0 : 0) + span * 0.05);
    left_->applyNiceNumbers();

    for (std::size_t i = 0; i < series_.size(); ++i) {
        auto* line = new QLineSeries;
        line->setName(ToQString(series_[i]->Title));
        line->setPointLabelsVisible(series_[i]->MarksVisible);
        for (std::size_t k = 0; k < points_[i].size(); ++k) {
            line->append(static_cast<double>(k), points_[i][k].value);
            if (k >= static_cast<std::size_t>(bottom.count())) AddCategory(bottom, points_[i][k].label, k);
        }
        c->addSeries(line);
        if (view3D_) AddDepth(*line, span);
    }
    for (QAbstractSeries* s : c->series()) {
        s->attachAxis(bottom_);
        s->attachAxis(left_);
    }
    // New legend entries stay hidden until the legend's layout places them,
    // and axis labels wait for the chart's layout: passes Qt posts for
    // later. Lay out now, so a picture taken before the event loop runs (a
    // grab, a print, the clipboard) shows the legend and the labels.
    c->layout()->activate();
    c->legend()->layout()->activate();
}

void TDataChart::Print(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception("Cannot start printing");
    const QRect page = painter.viewport();
    render(&painter, QRectF(page), rect(), Qt::KeepAspectRatio);
    painter.end();
}

void TDataChart::CopyToClipboard() { QGuiApplication::clipboard()->setPixmap(grab()); }

}  // namespace orrisel::ui
