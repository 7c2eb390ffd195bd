/*
 * Exercises the banded report engine. Prepare lays the bands over the rows of a dataset into pages
 * of positioned elements, which the tests read back in reading order through Texts. The same
 * report then goes to the text export filter, to PDF, to the preview dialog and to a painted
 * image. The fixture builds a three-column in-memory dataset and a temporary folder per test.
 * Label and Bound add items to bands, and Simple builds the standard title, header, detail and
 * footer layout most tests share. AnsweringServices scripts the dialog answers and records the
 * messages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <unistd.h>

#include "platform/data/Field.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/Cp949.h"
#include "platform/os/DateText.h"
#include "platform/os/OsError.h"
#include "platform/ui/Answering.h"
#include "platform/ui/Printing.h"
#include "platform/ui/report/Report.h"
#include "platform/ui/report/ReportPainter.h"
#include "platform/ui/report/ReportPreview.h"
#include "platform/ui/report/ReportTextExportFilter.h"
#include "support/MemoryDataSet.h"

#include <QPrintPreviewWidget>
#include <QPrinterInfo>

namespace orrisel::ui {
namespace {

using data::testing::TMemoryDataSet;
namespace fs = std::filesystem;

// Report text is held as CP949 bytes, so UTF-8 literals are converted to match what the fields
// store.
std::string K(const char* utf8) { return os::Utf8ToCp949(utf8); }

// Every text of a page, top to bottom and left to right.
std::vector<std::string> Texts(const TReportPage& page) {
    std::vector<const TReportElement*> items;
    for (const TReportElement& e : page.elements)
        if (e.kind == TElementKind::Text) items.push_back(&e);
    // A stable sort keeps the insertion order of items at the same position.
    // LastPageFooterAndSystemData relies on this for the title and the date, which are both at
    // left 0.
    std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
        return a->top < b->top || (a->top == b->top && a->left < b->left);
    });
    std::vector<std::string> out;
    for (const TReportElement* e : items) out.push_back(e->text);
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pages of a PDF file as Qt writes it; -1 when it is no PDF.
int PdfPages(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    // Output that is short or lacks the header counts as no PDF, so a failed print gives -1 rather
    // than 0 pages.
    if (bytes.size() < 1000 || bytes.substr(0, 5) != "%PDF-") return -1;
    int pages = 0;
    for (auto at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.AddColumn("Kind", data::ftString, 10);
        data.AddColumn("Item", data::ftString, 20);
        data.AddColumn("Income", data::ftFloat);
        data.Open();
        // The process id in the name keeps test processes that run side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("orrisel-report-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Add(const std::string& kind, const std::string& item, double income) {
        data.Append();
        data.FieldByName("Kind").SetAsString(kind);
        data.FieldByName("Item").SetAsString(item);
        data.FieldByName("Income").SetAsFloat(income);
        // Post stores the appended record; the field values are set in between.
        data.Post();
    }
    TRLabel& Label(TRBand& band, const std::string& caption, double left = 0) {
        auto& l = band.Add<TRLabel>();
        l.Caption = caption;
        l.Left = left;
        return l;
    }
    template <class Item>
    Item& Bound(TRBand& band, const std::string& field, double left, double width) {
        auto& t = band.Add<Item>();
        // if constexpr compiles only the branch for the item type, so TRDBText binds a field and
        // TRExpr takes an expression.
        if constexpr (std::is_same_v<Item, TRDBText>) t.DataField = field;
        else t.Expression = field;
        t.Left = left;
        t.Width = width;
        return t;
    }
    // Title, column header, detail (Item, Income), page footer "Page n".
    void Simple(double pageHeight) {
        report.DataSet = &data;
        report.Page.Height = pageHeight;
        Label(report.AddBand(TRBandKind::Title, 10), "Title");
        Label(report.AddBand(TRBandKind::ColumnHeader, 10), "Head");
        TRBand& detail = report.AddBand(TRBandKind::Detail, 10);
        Bound<TRDBText>(detail, "Item", 0, 30);
        auto& footer = report.AddBand(TRBandKind::PageFooter, 10).Add<TRSystemData>();
        footer.Prefix = "Page ";
    }

    TMemoryDataSet data;
    TReport report;
    fs::path dir;
};

TEST_F(ReportTest, PaginatesAroundHeadersAndFooters) {
    for (int i = 1; i <= 12; ++i) Add("A", "r" + std::to_string(i), i);
    // The 12 rows go 5 on page 1 and 6 on page 2, leaving r12 and the summary for page 3.
    Simple(100);  // 70 mm above the footer: title and header leave room for 5, later pages 6
    Label(report.AddBand(TRBandKind::Summary, 10), "End");
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.pages.size(), 3u);
    EXPECT_EQ(Texts(pages.pages[0]),
              (std::vector<std::string>{"Title", "Head", "r1", "r2", "r3", "r4", "r5", "Page 1"}));
    EXPECT_EQ(Texts(pages.pages[1]),
              (std::vector<std::string>{"Head", "r6", "r7", "r8", "r9", "r10", "r11", "Page 2"}));
    EXPECT_EQ(Texts(pages.pages[2]), (std::vector<std::string>{"Head", "r12", "End", "Page 3"}));
    // The footer sits at the bottom margin whatever the page holds.
    for (const TReportPage& page : pages.pages) EXPECT_DOUBLE_EQ(page.elements.back().top, 80);
}

TEST_F(ReportTest, BandTallerThanAPageTakesAPageOfItsOwn) {
    Add("A", "r1", 1);
    Add("A", "r2", 2);
    Simple(100);
    // Bands are indexed in the order they were added (title 0, header 1, detail 2), so this makes
    // each detail row 150 high, taller than the 100 page.
    report.Bands()[2]->Height = 150;
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.pages.size(), 2u);
    EXPECT_EQ(Texts(pages.pages[1]), (std::vector<std::string>{"Head", "r2", "Page 2"}));
}

TEST_F(ReportTest, EmptyDataPrintsFramePagesOnlyWhenAsked) {
    Simple(100);
    Label(report.AddBand(TRBandKind::Summary, 10), "End");
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(Texts(pages.pages[0]), (std::vector<std::string>{"Title", "Head", "End", "Page 1"}));
    report.PrintIfEmpty = false;
    // PrintIfEmpty is true by default, as the first Prepare showed by giving one page without
    // records.
    EXPECT_TRUE(report.Prepare().pages.empty());
}

TEST_F(ReportTest, ClosedDataPrintsAnEmptyReportWithZeroSums) {
    Add("A", "x", 7);
    Simple(100);
    auto& sum = Bound<TRExpr>(report.AddBand(TRBandKind::Summary, 10), "SUM(Income)", 0, 30);
    sum.DisplayMask = "0";
    // Prepare neither reopens the closed dataset nor fails. The sum over no records prints as 0
    // under the mask "0".
    data.Close();
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(Texts(pages.pages[0]), (std::vector<std::string>{"Title", "Head", "0", "Page 1"}));
    EXPECT_FALSE(data.Active());
}

TEST_F(ReportTest, LastPageFooterAndSystemData) {
    Add("A", "x", 1);
    Simple(100);
    // With this off, the only page, which is also the last, has no "Page 1". The override fixes
    // the date, so the Date item prints a known value.
    report.LastPageFooter = false;
    auto& stamp = report.Bands()[0]->Add<TRSystemData>();
    stamp.Info = TRSystemKind::Date;
    auto& count = report.Bands()[0]->Add<TRSystemData>();
    count.Info = TRSystemKind::PageNumberOfCount;
    count.Left = 50;
    os::ClockOverride clock(os::EncodeDate(2024, 3, 5));
    const TReportPages pages = report.Prepare();
    EXPECT_EQ(Texts(pages.pages[0]),
              (std::vector<std::string>{"Title", os::DateToStr(os::EncodeDate(2024, 3, 5)), "1 / 1", "Head", "x"}));
}

// A group header prints when Kind changes. The group footer prints after the group's last record,
// with that record's Item and the group's sum and count. For group A, 10 + 20 = 30 and the count
// is 2. The summary totals every record: 10 + 20 + 5 + 1 + 2 = 38, shown as "38.0", with a count
// of 5. Function names match in any case.
TEST_F(ReportTest, GroupsBreakOnTheirFieldAndTotalTheirRecords) {
    Add("A", "a1", 10);
    Add("A", "a2", 20);
    Add("B", "b1", 5);
    Add("C", "c1", 1);
    Add("C", "c2", 2);
    report.DataSet = &data;
    TRBand& header = report.AddBand(TRBandKind::GroupHeader, 5);
    header.GroupField = "Kind";
    Bound<TRDBText>(header, "Kind", 0, 20);
    Bound<TRDBText>(report.AddBand(TRBandKind::Detail, 5), "Item", 0, 20);
    TRBand& footer = report.AddBand(TRBandKind::GroupFooter, 5);
    footer.GroupField = "Kind";
    Bound<TRDBText>(footer, "Item", 0, 20);  // the group's last record
    Bound<TRExpr>(footer, "Sum(Income)", 30, 20).DisplayMask = "#,##0";
    Bound<TRExpr>(footer, "COUNT", 60, 20);
    TRBand& summary = report.AddBand(TRBandKind::Summary, 5);
    Bound<TRExpr>(summary, "SUM(Income)", 0, 20).DisplayMask = "0.0";
    Bound<TRExpr>(summary, "count", 30, 20);
    const std::vector<std::string> expected{"A", "a1", "a2", "a2", "30", "2", "B", "b1", "b1", "5", "1",
                                            "C", "c1", "c2", "c2", "3", "2", "38.0", "5"};
    // The cursor is left on the second record, yet a1 still prints: Prepare starts from the first
    // record and then restores the position.
    data.First();
    data.Next();
    EXPECT_EQ(Texts(report.Prepare().pages.at(0)), expected);
    EXPECT_EQ(data.FieldByName("Item").AsString(), "a2");  // the cursor stays put
    // Preparing again starts the totals over.
    EXPECT_EQ(Texts(report.Prepare().pages.at(0)), expected);
}

TEST_F(ReportTest, BadExpressionsAndFieldsAreReported) {
    Add("A", "a", 1);
    report.DataSet = &data;
    // The cases are an unclosed parenthesis, an unsupported function, an empty argument and an
    // unknown field. Each gets a fresh TReport so one failure cannot carry over to the next.
    for (const char* expr : {"SUM(Income", "AVG(Income)", "SUM()", "Missing"}) {
        TReport r;
        r.DataSet = &data;
        Bound<TRExpr>(r.AddBand(TRBandKind::Summary, 5), expr, 0, 10);
        EXPECT_THROW(r.Prepare(), std::exception) << expr;
    }
}

// The expected lines fit 2.5 mm per character column: the 40 mm rule is 16 dashes, the page number
// at 8 mm follows 3 spaces, and each Hangul syllable takes two columns. The 10 mm title band gives
// two lines, hence the empty one. The mask's backslash comes out as the won sign in the UTF-8
// file.
TEST_F(ReportTest, TextExportLaysColumnsOutAndWritesUtf8WithWonSign) {
    Add("A", K("헌금"), 1000);
    Add("A", "Rent", 25000);
    report.DataSet = &data;
    report.Page.Height = 60;
    Label(report.AddBand(TRBandKind::Title, 10), K("보고서"), 0);
    TRBand& head = report.AddBand(TRBandKind::ColumnHeader, 5);
    Label(head, K("항목"), 0);
    auto& money = Label(head, K("수입"), 20);
    money.Width = 20;
    money.Alignment = data::taRightJustify;
    TRBand& detail = report.AddBand(TRBandKind::Detail, 5);
    Bound<TRDBText>(detail, "Item", 0, 20);
    auto& income = Bound<TRDBText>(detail, "Income", 20, 20);
    income.DisplayMask = "\\#,##0";
    income.Alignment = data::taRightJustify;
    auto& rule = report.AddBand(TRBandKind::Summary, 5).Add<TRShape>();
    rule.Width = 40;
    TRBand& total = report.AddBand(TRBandKind::Summary, 5);
    auto& sum = Bound<TRExpr>(total, "SUM(Income)", 20, 20);
    sum.DisplayMask = "\\#,##0";
    sum.Alignment = data::taRightJustify;
    auto& page = report.AddBand(TRBandKind::PageFooter, 5).Add<TRSystemData>();
    page.Prefix = "Page ";
    page.Left = 8;

    const std::string file = (dir / "out.txt").string();
    TReportTextExportFilter filter(file);
    report.ExportToFilter(filter);
    EXPECT_EQ(ReadFile(file),
              "보고서\n"
              "\n"
              "항목        수입\n"
              "헌금      ₩1,000\n"
              "Rent     ₩25,000\n"
              "----------------\n"
              "         ₩26,000\n"
              "   Page 1\n");
}

TEST_F(ReportTest, ExportToAnUnwritablePlaceFailsWithTheFileName) {
    Simple(100);
    // The folders on the path do not exist. Export throws EOSError with the file name in it and
    // creates none of them.
    TReportTextExportFilter filter((dir / "no" / "such" / "out.txt").string());
    try {
        report.ExportToFilter(filter);
        FAIL() << "exported";
    } catch (const os::EOSError& e) {
        EXPECT_NE(std::string(e.what()).find("out.txt"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(ReportTest, PrintsToPdfOnePdfPagePerReportPage) {
    for (int i = 1; i <= 12; ++i) Add("A", K("항목") + std::to_string(i), i);
    Simple(100);
    const std::string pdf = (dir / "report.pdf").string();
    report.PrintToPdf(pdf);
    // The 12 rows split into 3 pages exactly as in the pagination test, one PDF page each.
    EXPECT_EQ(PdfPages(pdf), 3);
}

TEST_F(ReportTest, PreviewPrintsThroughThePrintDialogAndTellsWhereThePdfWent) {
    for (int i = 1; i <= 12; ++i) Add("A", K("항목") + std::to_string(i), i);
    Simple(100);
    report.ReportTitle = K("주간/보고서");
    testing::AnsweringServices services;
    const TReportPages pages = report.Prepare();
    TReportPreview preview(report, pages);
    preview.resize(500, 600);
    preview.show();
    QApplication::processEvents();
    // Makes sure the screenshot folder exists before the grab is saved.
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(preview.grab().save(QStringLiteral(ORRISEL_SHOTS_DIR "/ReportPreview.png")));
    EXPECT_EQ(preview.Preview->pageCount(), 3);
    const fs::path pdf = dir / "chosen.pdf";

    // Cancelled: nothing printed, nothing said, the preview stays.
    services.Dialogs().printAnswers = {std::nullopt};
    EXPECT_FALSE(preview.PrintPages());
    ASSERT_EQ(services.Dialogs().printDialogs.size(), 1u);
    EXPECT_EQ(services.Dialogs().printDialogs[0].docName, report.ReportTitle);
    // Which kind of dialog is offered depends on the machine, so the PDF defaults are checked only
    // where no printer exists.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer: the dialog offers a PDF file named after the report.
        EXPECT_TRUE(services.Dialogs().printDialogs[0].toPdf);
        EXPECT_EQ(services.Dialogs().printDialogs[0].fileName, DefaultPdfPath(report.ReportTitle).toStdString());
        // The slash in the title becomes "_" in the default file name.
        EXPECT_TRUE(DefaultPdfPath(report.ReportTitle).endsWith(QString::fromUtf8("주간_보고서.pdf")));
    }
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(services.Messages().asked.empty());

    // Printed to a PDF file of the user's choice: every page, and its path told.
    services.Dialogs().printAnswers = {pdf.string()};
    EXPECT_TRUE(preview.PrintPages());
    EXPECT_EQ(PdfPages(pdf), 3);
    ASSERT_EQ(services.Messages().asked.size(), 1u);
    EXPECT_EQ(services.Messages().asked[0].text, K("PDF 파일로 저장하였습니다: ") + pdf.string());
    EXPECT_EQ(services.Messages().asked[0].caption, K("알림"));
    // A completed print closes the preview as accepted.
    EXPECT_EQ(preview.result(), QDialog::Accepted);
}

TEST_F(ReportTest, PreviewGoesToTheReplaceablePreviewer) {
    Add("A", "x", 1);
    Simple(100);
    int shown = 0;
    // The previewer takes the place of the preview dialog. Preview prepares the pages and hands
    // them over along with the report itself.
    report.Previewer = [&](TReport& r, const TReportPages& pages) {
        EXPECT_EQ(&r, &report);
        // Index 2 is the first detail row, after "Title" and "Head".
        EXPECT_EQ(Texts(pages.pages.at(0)).at(2), "x");
        ++shown;
    };
    report.Preview();
    EXPECT_EQ(shown, 1);
}

TEST_F(ReportTest, KoreanPagePicture) {
    Add("A", K("주일헌금"), 150000);
    Add("A", K("감사헌금"), 30000);
    report.DataSet = &data;
    report.Page = {120, 80, false, 10, 10, 10, 10};
    auto& title = Label(report.AddBand(TRBandKind::Title, 12), K("주간수입지출보고서"), 0);
    title.Width = 100;
    title.Alignment = data::taCenter;
    title.Height = 12;
    title.Font = TFont(K("굴림체"), 14, fsBold);
    auto& box = report.Bands()[0]->Add<TRShape>();
    box.Shape = TRShapeKind::Rectangle;
    box.Width = 100;
    box.Height = 12;
    TRBand& detail = report.AddBand(TRBandKind::Detail, 7);
    Bound<TRDBText>(detail, "Item", 0, 50).Font = TFont(K("굴림체"), 10);
    auto& money = Bound<TRDBText>(detail, "Income", 50, 50);
    money.DisplayMask = "\\###,###,###,##0";
    money.Alignment = data::taRightJustify;
    const TReportPages pages = report.Prepare();
    const double k = 4;  // pixels per mm
    // At 4 px per mm, the 120 by 80 page fills this 480 by 320 image.
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintReportPage(painter, pages.pages.at(0), k);
    }
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    // The pixel windows lie inside the title, item and amount areas once the page's margins are
    // added. The empty strip is 38 px, that is 9.5 mm.
    EXPECT_GT(inked(100, 45, 380, 80), 50);  // the title inside its box
    EXPECT_GT(inked(40, 90, 200, 115), 20);  // the first item
    EXPECT_GT(inked(300, 90, 440, 115), 20); // its right-aligned amount
    EXPECT_EQ(inked(0, 0, 480, 38), 0);      // nothing above the top margin
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(ORRISEL_SHOTS_DIR "/KoreanReportPage.png")));
}

}  // namespace
}  // namespace orrisel::ui
