/*
 * Tests TDataChart, a Qt chart view whose line series read their points from a dataset. The
 * fixture builds four monthly records and points two series at the InSummary and OutSummary
 * fields, with Month as the labels. It then calls RefreshData, which copies the values into Qt
 * line series, and the tests read those series back through chart() and DrawnPoints. Further tests
 * cover the 3-D view switch, the legend and axis as drawn, printing to PDF and copying to the
 * clipboard; pictures are saved under ORRISEL_SHOTS_DIR.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QPrinter>
#include <filesystem>

#include "platform/data/Field.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Chart.h"
#include "platform/ui/QtText.h"
#include "support/MemoryDataSet.h"

namespace orrisel::ui {
namespace {

using data::testing::TMemoryDataSet;

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Month holds at most two characters, which is enough for "1" to "4".
        points.AddColumn("Month", data::ftString, 2);
        points.AddColumn("InSummary", data::ftFloat);
        points.AddColumn("OutSummary", data::ftFloat);
        points.Open();
        const double in[] = {100, 0, 250.5, 40};
        for (int m = 0; m < 4; ++m) {
            points.Append();
            points.FieldByName("Month").SetAsString(std::to_string(m + 1));
            points.FieldByName("InSummary").SetAsFloat(in[m]);
            // Leaving OutSummary unset for month 2 produces the null value that the series must
            // cope with.
            if (m != 1) points.FieldByName("OutSummary").SetAsFloat(m * 10.0);  // month 2 stays null
            points.Post();
        }
        // Leaves the cursor on the second record, so a test can confirm that reading the points
        // does not move it.
        points.First();
        points.Next();
        chart.resize(400, 300);
        // The title is given in CP949 and must arrive in the Qt chart decoded.
        chart.Title = {os::Utf8ToCp949("올해의 수입지출통계 - 2024년")};
        for (const char* field : {"InSummary", "OutSummary"}) {
            TLineSeries& s = chart.AddSeries();
            s.DataSource = &points;
            s.XLabelsSource = "Month";
            s.YValues = field;
        }
        chart.RefreshData();
    }
    std::vector<double> Drawn(int index) {
        // Assumes the series at that index is a QLineSeries; for any other kind the cast gives
        // null.
        auto* line = qobject_cast<QLineSeries*>(chart.chart()->series().at(index));
        std::vector<double> ys;
        for (const QPointF& p : line->points()) ys.push_back(p.y());
        return ys;
    }

    TMemoryDataSet points;
    TDataChart chart;
};

TEST_F(ChartTest, SeriesTakeTheFieldValuesInRecordOrder) {
    ASSERT_EQ(chart.chart()->series().size(), 2);
    EXPECT_EQ(Drawn(0), (std::vector<double>{100, 0, 250.5, 40}));
    // OutSummary holds m × 10 for the months 0, null, 20 and 30, which are drawn as 0, 0, 20 and
    // 30.
    EXPECT_EQ(Drawn(1), (std::vector<double>{0, 0, 20, 30}));  // null reads as 0
    std::vector<std::string> labels;
    for (const auto& p : chart.DrawnPoints(0)) labels.push_back(p.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(chart.chart()->title(), QString::fromUtf8("올해의 수입지출통계 - 2024년"));
    // Reading the points leaves the dataset where it was.
    EXPECT_EQ(points.FieldByName("Month").AsString(), "2");
}

TEST_F(ChartTest, RefreshFollowsTheDataAndThreeDViewAddsDepthOnly) {
    // Edits the current record, month 2; the chart shows the change only after RefreshData.
    points.Edit();
    points.FieldByName("InSummary").SetAsFloat(7);
    points.Post();
    chart.RefreshData();
    EXPECT_EQ(Drawn(0), (std::vector<double>{100, 7, 250.5, 40}));
    chart.SetView3D(true);
    EXPECT_TRUE(chart.View3D());
    // The 3-D view doubles the Qt series to four, while each data series keeps its four points.
    EXPECT_EQ(chart.chart()->series().size(), 4);
    EXPECT_EQ(chart.DrawnPoints(0).size(), 4u);
    chart.SetView3D(false);
    EXPECT_EQ(chart.chart()->series().size(), 2);
}

// The legend's entries a viewer sees: each shown marker's label.
QStringList LegendShown(QChart& chart) {
    QStringList shown;
    // A hidden legend counts as showing nothing, even if it still has markers.
    if (!chart.legend()->isVisible()) return shown;
    for (QLegendMarker* marker : chart.legend()->markers())
        if (marker->isVisible()) shown << marker->label();
    return shown;
}

// Pixels of `color` inside the legend's box in a picture of the chart.
int LegendInk(TDataChart& chart, const QColor& color) {
    const QImage picture = chart.grab().toImage();
    // Maps the legend's scene box into widget pixels and clips it to the picture, so no pixel
    // outside the picture is read.
    const QRect box = chart.mapFromScene(chart.chart()->legend()->geometry()).boundingRect() & picture.rect();
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ink += QColor(picture.pixel(x, y)) == color;
    return ink;
}

TEST_F(ChartTest, LegendNamesTheTwoLinesAfterTheThreeDViewIsSwitchedOnAndOff) {
    chart.Series()[0]->Title = os::Utf8ToCp949("수입");
    chart.Series()[1]->Title = os::Utf8ToCp949("지출");
    chart.RefreshData();
    chart.show();
    QApplication::processEvents();
    const QStringList two{QString::fromUtf8("수입"), QString::fromUtf8("지출")};
    const QColor income = qobject_cast<QLineSeries*>(chart.chart()->series().at(0))->color();
    ASSERT_EQ(LegendShown(*chart.chart()), two);
    const int inkBefore = LegendInk(chart, income);
    // Requiring more than 20 pixels makes sure the income marker is really painted in the legend,
    // so the later count comparison means something.
    ASSERT_GT(inkBefore, 20);
    const QImage before = chart.grab().toImage();

    // Switched back and forth, and looked at before the event loop runs,
    // as a print or a copy right after the switch would.
    for (const bool on : {true, false, true, false}) {
        chart.SetView3D(on);
        EXPECT_EQ(LegendShown(*chart.chart()), two) << "3-D " << on;
        // While the 3-D view is on, four markers exist, but only the two named lines are shown.
        EXPECT_EQ(chart.chart()->legend()->markers().size(), on ? 4 : 2);
    }
    EXPECT_EQ(LegendInk(chart, income), inkBefore);
    // The same picture as before, at once and once settled: legend and axis
    // labels in place, nothing of the 3-D view left beside them.
    EXPECT_TRUE(chart.grab().toImage() == before);
    QApplication::processEvents();
    EXPECT_TRUE(chart.grab().toImage() == before);
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(chart.grab().save(QStringLiteral(ORRISEL_SHOTS_DIR "/DataChart_3d_on_off.png")));
}

TEST_F(ChartTest, AmountAxisShowsWholeWonWithSeparators) {
    // A German default locale would group digits with dots. It is set only around RefreshData and
    // restored straight after.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    chart.RefreshData();
    QLocale::setDefault(QLocale::c());
    auto* left = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).at(0));
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(chart.chart()->localizeNumbers());
    // Axis labels are whole numbers with no decimals.
    ASSERT_EQ(left->labelFormat(), QStringLiteral("%.0f"));
    // The chart keeps its own locale, so amounts are grouped with commas whatever the default
    // locale was during the refresh.
    EXPECT_EQ(chart.chart()->locale().toString(1234567.0, 'f', 0), QStringLiteral("1,234,567"));
}

TEST_F(ChartTest, PrintsAndCopiesAPicture) {
    const auto pdf = std::filesystem::temp_directory_path() / "orrisel-chart-test.pdf";
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        chart.Print(printer);
    }
    // More than 1000 bytes shows that a drawn page was written, not an empty file.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    std::filesystem::remove(pdf);
    chart.CopyToClipboard();
    const QPixmap copied = QGuiApplication::clipboard()->pixmap();
    // The copied picture has the widget's own size.
    EXPECT_EQ(copied.size(), chart.size());
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(chart.grab().save(QStringLiteral(ORRISEL_SHOTS_DIR "/DataChart.png")));
}

}  // namespace
}  // namespace orrisel::ui
