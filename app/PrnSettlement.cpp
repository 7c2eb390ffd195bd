/*
 * Builds the settlement report shared by the month and period reports. The constructor adds the
 * title, column header, detail, summary and page footer bands in that order. TSettlementForm
 * supplies the title, the total caption and the names of the income and outcome fields. The money
 * labels in the title and summary bands are created empty and kept as members, and SetTexts fills
 * them afterwards from preformatted texts trimmed of blanks.
 */
#include "app/PrnSettlement.h"

#include "app/PrnParts.h"

namespace orrisel::app {

namespace {

// Columns across the 190 mm between the margins.
constexpr double ItemLeft = 10, ItemWidth = 60;
// The income column spans 75 to 120 mm and the outcome column 125 to 170 mm.
constexpr double IncomeLeft = 75, OutcomeLeft = 125, MoneyWidth = 45;
constexpr double RowHeight = 7;

// An empty, right-aligned money cell, filled in later by SetTexts.
ui::TRLabel& AddMoney(ui::TRBand& band, double left, double top) {
    return AddLabel(band, {}, left, top, MoneyWidth, data::taRightJustify);
}

// Each rule runs from 10 to 170 mm, 160 mm across the item and both money columns.
void AddLine(ui::TRBand& band, double top) { AddRule(band, ItemLeft, top, OutcomeLeft + MoneyWidth - ItemLeft); }

}  // namespace

TPrnSettlementReport::TPrnSettlementReport(const TSettlementForm& form, data::TDataSet& dataSet) {
    ReportTitle = form.Title;
    DataSet = &dataSet;
    BuildTitle(form.Title);
    BuildColumns(form, dataSet);
    BuildSummary(form.TotalCaption);
    AddPageFooter(*this);
}

void TPrnSettlementReport::BuildTitle(const std::string& title) {
    // The band is 32 mm tall, with the registration name at 0, the title at 8 and the date at 22.
    auto& band = AddBand(ui::TRBandKind::Title, 32);
    RLRegName = &AddLabel(band, "\xB5\xEE\xB7\xCF\xB1\xB3\xC8\xB8\xB8\xED", ItemLeft, 0, 100);  // 등록교회명
    RLTitle = &AddLabel(band, title, 45, 8, 100, data::taCenter);
    RLTitle->Font = ui::TFont("\xB1\xBC\xB8\xB2", 18, ui::fsBold);  // 굴림
    RLTitle->Height = 9;
    // The date label is left empty, under the outcome column, for the caller to set.
    RLDate = &AddLabel(band, {}, OutcomeLeft, 22, MoneyWidth, data::taRightJustify);
}

void TPrnSettlementReport::BuildColumns(const TSettlementForm& form, data::TDataSet& dataSet) {
    // Rules and texts stay a text line apart, so the text export keeps them
    // on lines of their own.
    auto& header = AddBand(ui::TRBandKind::ColumnHeader, 12);
    AddLine(header, 0);
    AddLabel(header, "\xC7\xD7\xB8\xF1", ItemLeft, 4, ItemWidth);  // 항목
    AddLabel(header, "\xBC\xF6\xC0\xD4", IncomeLeft, 4, MoneyWidth, data::taRightJustify);  // 수입
    AddLabel(header, "\xC1\xF6\xC3\xE2", OutcomeLeft, 4, MoneyWidth, data::taRightJustify);  // 지출
    AddLine(header, 9.5);

    auto& detail = AddBand(ui::TRBandKind::Detail, 6);
    AddField(detail, dataSet, "Item", ItemLeft, 0.5, ItemWidth);
    // The money columns read whichever fields the form names, so each derived report picks its own
    // sums.
    AddField(detail, dataSet, form.IncomeField, IncomeLeft, 0.5, MoneyWidth, data::taRightJustify);
    AddField(detail, dataSet, form.OutcomeField, OutcomeLeft, 0.5, MoneyWidth, data::taRightJustify);
}

void TPrnSettlementReport::BuildSummary(const std::string& totalCaption) {
    // 112 mm is enough for the sign-off lines down to row(13), at 94 mm.
    auto& band = AddBand(ui::TRBandKind::Summary, 16 * RowHeight);
    AddLine(band, 0);
    // Summary rows start 3 mm below the rule and lie 7 mm apart: row(0) = 3, row(4) = 31 and
    // row(5) = 38.
    const auto row = [](int n) { return 3 + n * RowHeight; };
    AddLabel(band, "\xC0\xCC\xBF\xF9\xB1\xDD", ItemLeft, row(0), ItemWidth);  // 이월금
    // The carried amount sits alone in the income column.
    RLPrevSummary = &AddMoney(band, IncomeLeft, row(0));
    AddLabel(band, totalCaption, ItemLeft, row(1), ItemWidth);
    RLIncome = &AddMoney(band, IncomeLeft, row(1));
    RLOutcome = &AddMoney(band, OutcomeLeft, row(1));
    AddLabel(band, "\xC3\xD1\xBC\xF6\xC0\xD4\xBE\xD7", ItemLeft, row(2), ItemWidth);  // 총수입액
    RLAllIncome = &AddMoney(band, IncomeLeft, row(2));
    AddLabel(band, "\xC3\xD1\xC1\xF6\xC3\xE2\xBE\xD7", ItemLeft, row(3), ItemWidth);  // 총지출액
    RLAllOutcome = &AddMoney(band, OutcomeLeft, row(3));
    AddLabel(band, "\xC7\xF6\xC0\xDC\xBE\xD7", ItemLeft, row(4), ItemWidth);  // 현잔액
    RLSummary = &AddMoney(band, IncomeLeft, row(4));
    AddLine(band, row(5));

    AddLabel(band, "\xC0\xA7\xBF\xCD \xB0\xB0\xC0\xCC \xBA\xB8\xB0\xED\xC7\xD5\xB4\xCF\xB4\xD9.", 45, row(7), 100, data::taCenter);  // 위와 같이 보고합니다.
    AddLabel(band, "     \xB3\xE2     \xBF\xF9    \xC0\xCF", 45, row(9), 100, data::taCenter);  //      년     월    일
    AddLabel(band, "\xC0\xE7\xC1\xA4\xB4\xE3\xB4\xE7                         \xC0\xCE", 85, row(11), 90);  // 재정담당                         인
    AddLabel(band, "\xB4\xE7\xC8\xB8\xC0\xE5(\xB4\xE3\xC0\xD3\xB8\xF1\xBB\xE7)                     \xC0\xCE", 85, row(13), 90);  // 당회장(담임목사)                     인
}

void TPrnSettlementReport::SetTexts(const TSettlementTexts& texts) {
    // TrimmedText drops the blanks around each money text before it is shown in its right-aligned
    // cell.
    RLPrevSummary->Caption = TrimmedText(texts.Carried);
    RLIncome->Caption = TrimmedText(texts.Income);
    RLOutcome->Caption = TrimmedText(texts.Outcome);
    RLAllIncome->Caption = TrimmedText(texts.AllIncome);
    RLAllOutcome->Caption = TrimmedText(texts.Outcome);
    RLSummary->Caption = TrimmedText(texts.Balance);
}

}  // namespace orrisel::app
