/*
 * Builds the shared list-report form in one constructor: a title band, a column header and detail
 * band laid out left to right from the column widths, and a summary band with one row per sum.
 * Each column's left edge and width are recorded by field so that a sum lines up under its column.
 * Given sums get empty labels, collected in SumLabels in order, which SetSums fills later.
 */
#include "app/PrnTotals.h"

#include <map>
#include <stdexcept>

#include "app/PrnParts.h"

namespace orrisel::app {

namespace {

constexpr double FirstLeft = 10;
const std::string SumMask = "\\###,###,###0";

// Total width in mm of all columns; the title, both rules and the date label span it.
double TableWidth(const std::vector<TTotalsColumn>& columns) {
    double width = 0;
    for (const TTotalsColumn& column : columns) width += column.Width;
    return width;
}

}  // namespace

// An empty text leaves the title as it is; title "A" with text "B" gives "A-B".
std::string TotalsTitle(const std::string& title, const std::string& text) {
    return text.empty() ? title : title + "-" + text;
}

TPrnTotalsReport::TPrnTotalsReport(const std::string& title, const std::vector<TTotalsColumn>& columns,
                                   const std::vector<TTotalsSum>& sums, data::TDataSet& dataSet, bool dated) {
    ReportTitle = title;
    DataSet = &dataSet;
    const double width = TableWidth(columns);

    // The dated band is taller (30 against 24) to make room for the date label at top 21.
    auto& top = AddBand(ui::TRBandKind::Title, dated ? 30 : 24);
    RLRegName = &AddLabel(top, "\xB5\xEE\xB7\xCF\xB1\xB3\xC8\xB8\xB8\xED", FirstLeft, 0, 100);  // 등록교회명
    RLTitle = &AddLabel(top, title, FirstLeft, 8, width, data::taCenter);
    RLTitle->Font = ui::TFont("\xB1\xBC\xB8\xB2", 18, ui::fsBold);  // 굴림
    RLTitle->Height = 9;
    // The date label's right edge meets the table's: with 180 mm of columns it starts at 10 + 180
    // - 60 = 130.
    if (dated) RLDate = &AddLabel(top, {}, FirstLeft + width - 60, 21, 60, data::taRightJustify);

    // Rules and texts a text line apart, for the text export.
    auto& header = AddBand(ui::TRBandKind::ColumnHeader, 12);
    auto& detail = AddBand(ui::TRBandKind::Detail, 6);
    AddRule(header, FirstLeft, 0, width);
    // Where each field's column stands, so its sum prints under it.
    std::map<std::string, std::pair<double, double>> placed;
    double left = FirstLeft;
    for (const TTotalsColumn& column : columns) {
        // Labels are 2 mm narrower than their column, leaving a gap before the next; a field
        // listed twice keeps its last position.
        placed[column.Field] = {left, column.Width - 2};
        const data::TAlignment alignment = column.Money ? data::taRightJustify : data::taLeftJustify;
        AddLabel(header, column.Caption, left, 4, column.Width - 2, alignment);
        AddField(detail, dataSet, column.Field, left, 0.5, column.Width - 2, alignment);
        left += column.Width;
    }
    AddRule(header, FirstLeft, 9.5, width);

    // Seven per sum row: two sums give 8 + 14 = 22, fitting rows at 3 and 10.
    auto& summary = AddBand(ui::TRBandKind::Summary, 8 + 7.0 * static_cast<double>(sums.size()));
    AddRule(summary, FirstLeft, 0, width);
    double rowTop = 3;
    for (const TTotalsSum& sum : sums) {
        AddLabel(summary, sum.Caption, FirstLeft, rowTop, 40);
        // Throws std::out_of_range when a sum names a field that has no column.
        const auto [sumLeft, sumWidth] = placed.at(sum.Field);
        if (sum.Given)
            SumLabels.push_back(&AddLabel(summary, {}, sumLeft, rowTop, sumWidth, data::taRightJustify));
        else
            AddExpr(summary, dataSet, "SUM(" + sum.Field + ")", SumMask, sumLeft, rowTop, sumWidth);
        rowTop += 7;
    }
    if (dated) AddPageFooter(*this);
}

void TPrnTotalsReport::SetSums(const std::vector<std::string>& texts) {
    // A count mismatch throws before any label changes.
    if (texts.size() != SumLabels.size()) throw std::invalid_argument("one text per given sum");
    for (std::size_t i = 0; i < texts.size(); ++i) SumLabels[i]->Caption = TrimmedText(texts[i]);
}

}  // namespace orrisel::app
