/*
 * Lays out the donation certificate as a fixed report bound to its own NaibQuery. It holds a title
 * band with the form's blank fields, a ruled column header, one detail line per Item and Summary
 * row, a summary band with the total and the request and confirmation texts, and a page footer.
 * RLAllSummary is created empty so the caller can set the total.
 */
#include "app/PrnNaib.h"

#include "app/PrnParts.h"

namespace orrisel::app {

namespace {

// In mm, the item column runs from 15 to 115 and the money column from 120 to 170, so rules span
// Width = 120 + 50 - 15 = 155.
constexpr double Left = 15, ItemWidth = 100, MoneyLeft = 120, MoneyWidth = 50, Width = MoneyLeft + MoneyWidth - Left;
// Spacing between text lines in the title and summary bands.
constexpr double Row = 7;

}  // namespace

TPrnNaibReport::TPrnNaibReport() {
    ReportTitle = "\xB1\xE2\xBA\xCE\xB1\xDD \xB3\xB3\xC0\xD4 \xC1\xF5\xB8\xED\xBF\xF8";  // 기부금 납입 증명원
    // The detail band prints one line per row of the report's own NaibQuery, not of a dataset
    // passed in.
    DataSet = &NaibQuery;
    BuildTop();
    // Rules and texts a text line apart, for the text export.
    auto& header = AddBand(ui::TRBandKind::ColumnHeader, 12);
    // In the 12-high header, rules at 0 and 9.5 bracket the captions at 4.
    AddRule(header, Left, 0, Width);
    AddLabel(header, "\xB1\xE2\xBA\xCE\xB1\xDD\xB3\xBB\xBF\xAA", Left, 4, ItemWidth);  // 기부금내역
    AddLabel(header, "\xC1\xF6\xC3\xE2", MoneyLeft, 4, MoneyWidth, data::taRightJustify);  // 지출
    AddRule(header, Left, 9.5, Width);
    // Detail lines are 6 high, with their text 0.5 down.
    auto& detail = AddBand(ui::TRBandKind::Detail, 6);
    AddField(detail, NaibQuery, "Item", Left, 0.5, ItemWidth);
    AddField(detail, NaibQuery, "Summary", MoneyLeft, 0.5, MoneyWidth, data::taRightJustify);
    BuildSummary();
    AddPageFooter(*this);
}

void TPrnNaibReport::BuildTop() {
    // The band is nine rows (63 mm) tall; the field labels sit at rows 3, 4, 5 and 7, which is 21,
    // 28, 35 and 49 mm.
    auto& band = AddBand(ui::TRBandKind::Title, 9 * Row);
    auto& title = AddLabel(band, "\xB1\xE2\xBA\xCE\xB1\xDD \xB3\xB3\xC0\xD4 \xC1\xF5\xB8\xED\xBF\xF8", 45, 0, 100, data::taCenter);  // 기부금 납입 증명원
    title.Font = ui::TFont("\xB1\xBC\xB8\xB2", 20, ui::fsBold);  // 굴림
    // The label is made taller to fit the 20-point bold title.
    title.Height = 10;
    AddLabel(band, "\xC1\xD6        \xBC\xD2 :", Left, 3 * Row, 100);  // 주        소 :
    AddLabel(band, "\xBC\xBA        \xB8\xED :", Left, 4 * Row, 100);  // 성        명 :
    AddLabel(band, "\xC1\xD6\xB9\xCE\xB5\xEE\xB7\xCF\xB9\xF8\xC8\xA3 :", Left, 5 * Row, 100);  // 주민등록번호 :
    AddLabel(band, "\xB1\xE2\xBA\xCE\xB1\xDD\xB3\xB3\xC0\xD4\xB3\xBB\xBF\xAA", Left, 7 * Row, 100);  // 기부금납입내역
}

void TPrnNaibReport::BuildSummary() {
    // Twenty rows (140 mm) leave room for the sign-off lines down to row 16, at 112 mm.
    auto& band = AddBand(ui::TRBandKind::Summary, 20 * Row);
    AddRule(band, Left, 0, Width);
    AddLabel(band, "\xC3\xD1\xBE\xD7", Left, 3, ItemWidth);  // 총액
    // The caption is empty; the total is set later through RLAllSummary.
    RLAllSummary = &AddLabel(band, {}, MoneyLeft, 3, MoneyWidth, data::taRightJustify);
    // Closes the total line at 3 + 7 = 10 mm.
    AddRule(band, Left, 3 + Row, Width);
    AddLabel(band, "\xBC\xD2\xB5\xE6\xBC\xBC\xB9\xFD\xB9\xD7 \xB5\xBF\xBD\xC3\xC7\xE0\xB7\xC9\xBF\xA1 \xC0\xC7\xB0\xC5 \xC0\xA7\xC0\xC7 \xB3\xB3\xC0\xD4\xB1\xDD\xBE\xD7\xBF\xA1 \xB4\xEB\xC7\xCF\xBF\xA9 \xBC\xD2\xB5\xE6\xB0\xF8\xC1\xA6\xB8\xA6 \xB9\xDE\xB0\xED\xC0\xDA", Left, 3 * Row, Width);  // 소득세법및 동시행령에 의거 위의 납입금액에 대하여 소득공제를 받고자
    AddLabel(band, "\xC7\xCF\xBF\xC0\xB4\xCF \xC3\xB3\xB8\xAE\xC7\xCF\xBF\xA9 \xC1\xD6\xBD\xC3\xB1\xE2\xB8\xA6 \xB9\xD9\xB6\xF8\xB4\xCF\xB4\xD9", Left, 4 * Row, Width);  // 하오니 처리하여 주시기를 바랍니다
    AddLabel(band, "\xBD\xC5 \xC3\xBB \xC0\xCE :                     \xC0\xCE", 95, 6 * Row, 80);  // 신 청 인 :                     인
    AddLabel(band, "     \xB3\xE2     \xBF\xF9    \xC0\xCF", 45, 8 * Row, 100, data::taCenter);  //      년     월    일
    AddLabel(band, "\xC0\xA7\xBF\xCD \xB0\xB0\xC0\xCC \xB3\xB3\xC0\xD4\xC7\xCF\xBF\xB4\xC0\xBD\xC0\xBB \xC1\xF5\xB8\xED\xC7\xD5\xB4\xCF\xB4\xD9", 45, 10 * Row, 100, data::taCenter);  // 위와 같이 납입하였음을 증명합니다
    AddLabel(band, "\xB1\xB3\xC8\xB8", 95, 12 * Row, 80);  // 교회
    AddLabel(band, "\xB1\xB3\xC8\xB8\xC1\xD6\xBC\xD2)", 95, 13 * Row, 80);  // 교회주소)
    AddLabel(band, "\xC0\xFC\xC8\xAD\xB9\xF8\xC8\xA3)", 95, 14 * Row, 80);  // 전화번호)
    AddLabel(band, "\xB4\xE7\xC8\xB8\xC0\xE5(\xB4\xE3 \xC0\xD3 \xB8\xF1 \xBB\xE7)              \xC0\xCE", 95, 16 * Row, 80);  // 당회장(담 임 목 사)              인
}

}  // namespace orrisel::app
