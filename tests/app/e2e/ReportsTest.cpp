// The ten reports on a seeded ledger with a church name: the text export
// holds the titles, labels and figures the test adds up itself; the
// question after the export opens the file only on Yes; the preview shows
// the same pages, as many as the rows need.
#include <fstream>
#include <map>
#include <sstream>

#include "Ledger.h"
#include "app/ArchiveTools.h"
#include "Modal.h"
#include "controls/Shots.h"
#include "app/Detail.h"
#include "app/InItem.h"
#include "app/Months.h"
#include "app/Yesan.h"
#include "platform/ui/PopupMenu.h"
#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/Launching.h"
#include "platform/ui/report/ReportPainter.h"
#include "platform/ui/report/ReportTextExportFilter.h"

namespace orrisel::app::e2e {
namespace {

std::string K(const char* utf8) { return os::Utf8ToCp949(utf8); }

const char* const Church = "은혜교회";

struct Booked {
    TDateTime date;
    bool income;
    const char* item;  // UTF-8
    std::int64_t amount;
};

const std::vector<Booked> Ledger = {
    {Day(2023, 12, 24), true, "주일헌금", 100000},  {Day(2023, 12, 31), false, "전기요금", 50000},
    {Day(2024, 2, 25), true, "감사헌금", 70000},    {Day(2024, 3, 3), true, "주일헌금", 150000},
    {Day(2024, 3, 3), false, "선교비", 30000},      {Day(2024, 3, 10), true, "주일헌금", 160000},
    {Day(2024, 3, 10), true, "십일조", 1234567},    {Day(2024, 3, 10), false, "간식비", 45500},
    {Day(2024, 3, 24), false, "수리비", 99999},     {Day(2024, 4, 7), true, "주일헌금", 10000},
};

// "₩1,234,567", as the reports print money.
std::string WonText(std::int64_t won) {
    std::string digits = std::to_string(won < 0 ? -won : won);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return std::string(won < 0 ? "-" : "") + "\u20A9" + digits;
}

// A period's figures and its rows (item, amount), summed from the ledger.
struct Expected {
    std::int64_t carried = 0, income = 0, outcome = 0;
    std::map<std::pair<bool, std::string>, std::int64_t> rows;
};

Expected Sum(TDateTime first, TDateTime last) {
    Expected want;
    for (const Booked& b : Ledger) {
        const std::int64_t in = b.income ? b.amount : 0, out = b.income ? 0 : b.amount;
        if (b.date < first) {
            want.carried += in - out;
        } else if (b.date <= last) {
            want.income += in;
            want.outcome += out;
            want.rows[{b.income, b.item}] += b.amount;
        }
    }
    return want;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The line holding `text`, or "" when none does.
std::string LineWith(const std::string& page, const std::string& text) {
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    return {};
}

struct ReportCase {
    const char* name;
    int group, printIcon;
    const char* title;
    const char* date;
    const char* total;  // the caption of the period's totals
    TDateTime first, last;
};

// The report's texts, and its figures and rows as the test adds them up.
void ExpectReport(const std::string& text, const ReportCase& report) {
    SCOPED_TRACE(text);
    const Expected want = Sum(report.first, report.last);
    EXPECT_NE(LineWith(text, Church), "");
    EXPECT_NE(LineWith(text, report.title), "");
    EXPECT_NE(LineWith(text, report.date), "");
    // Each figure on a line of its own, after its caption.
    const auto figure = [&](const std::string& caption, std::int64_t won) {
        const std::string line = LineWith(text, caption);
        EXPECT_EQ(line.rfind(caption, 0), 0u) << caption;
        EXPECT_NE(line.find(WonText(won)), std::string::npos) << caption;
    };
    figure("이월금", want.carried);
    figure(report.total, want.income);
    figure(report.total, want.outcome);
    figure("총수입액", want.carried + want.income);
    figure("총지출액", want.outcome);
    figure("현잔액", want.carried + want.income - want.outcome);
    for (const auto& [row, amount] : want.rows) {
        EXPECT_EQ(LineWith(text, row.second).rfind(row.second, 0), 0u) << row.second;
        EXPECT_NE(LineWith(text, row.second).find(WonText(amount)), std::string::npos) << row.second;
    }
    for (const char* closing : {"위와 같이 보고합니다.", "     년     월    일", "재정담당                         인",
                                "당회장(담임목사)                     인", "Page 1"})
        EXPECT_NE(LineWith(text, closing), "") << closing;
}

class ReportsTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (const Booked& b : Ledger)
            masters_.push_back(SeedEntry({b.date, b.income ? e2e::Income : e2e::Outcome, K(b.item), b.income ? b.amount : 0,
                       b.income ? 0 : b.amount}));
        WriteSettings([](TSettings&) {});
        ui::TIniFile(ConfigFileName(Home())).WriteString(K("등록정보"), K("사용교회"), K(Church));
    }

    // Opens the report's group and clicks its text-save icon, answering the
    // save dialog with `file` and the question with `answer`.
    void ExportThroughIcon(const ReportCase& report, const std::string& file, int answer) {
        services_.Dialogs().fileAnswers.push_back(file);
        services_.Messages().answers.push_back(answer);
        if (report.group != grWeek) OpenGroup(report.group);
        ClickIcon(report.printIcon + 1);
    }

    // Exports the open group's report through its text-save icon.
    std::string ExportOpenGroup(int textIcon, const std::string& name) {
        services_.Dialogs().fileAnswers.push_back(DataDir() + name);
        services_.Messages().answers.push_back(ui::IDNO);
        ClickIcon(textIcon);
        return ReadFile(DataDir() + name);
    }

    // Every preview from now on is recorded in previewed_: its page count
    // and its pages as the export writes them.
    void RecordPreviews(TMainForm& form) {
        form.ReportPreviewer = [this](ui::TReport&, const ui::TReportPages& pages) {
            ui::TReportTextExportFilter(DataDir() + "preview.txt").Export(pages);
            previewed_.push_back({pages.pages.size(), ReadFile(DataDir() + "preview.txt")});
        };
    }

    // Both entries of a window's print menu: the preview, then the export
    // to `name` in the data folder, answered No. The exported text.
    std::string PrintBothWays(ui::TPopupMenu& menu, const std::string& name) {
        services_.Dialogs().fileAnswers.push_back(DataDir() + name);
        services_.Messages().answers.push_back(ui::IDNO);
        menu.actions().at(0)->trigger();
        menu.actions().at(1)->trigger();
        return ReadFile(DataDir() + name);
    }

    // `open` brings the window up; `prepare` acts in it, then both entries
    // of its print menu are used (the export to `file`) and it is closed.
    // The exported text, once the one preview showed `pages` pages of it.
    template <class Window>
    std::string PrintFromWindow(const std::string& file, std::size_t pages, const std::function<void()>& open,
                                const std::function<void(Window&)>& prepare = {}) {
        std::string text;
        OnModal<Window>([&](Window& window) {
            if (prepare) prepare(window);
            text = PrintBothWays(*window.PrintMenu, file);
            window.close();
        });
        open();
        EXPECT_EQ(previewed_.size(), 1u);
        if (!previewed_.empty()) {
            EXPECT_EQ(previewed_.back().pages, pages);
            EXPECT_EQ(previewed_.back().text, text);
        }
        return text;
    }

    struct Previewed {
        std::size_t pages;
        std::string text;
    };
    std::vector<Previewed> previewed_;
    std::vector<int> masters_;  // RecNo of each entry of Ledger
};

class SettlementReportsTest : public ReportsTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(SettlementReportsTest, TextExportHoldsTheFiguresAndTextsOfThePage) {
    const ReportCase& report = GetParam();
    ui::testing::RecordingLaunches launches;
    TMainForm& form = StartLedger();
    const std::string file = DataDir() + "report.txt";
    ExportThroughIcon(report, file, ui::IDNO);

    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 1u);
    EXPECT_EQ(services_.Dialogs().fileDialogs[0].Title, form.SaveDialog1.Title);
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(services_.Messages().asked[0].text, K("저장된 문서를 문서 편집기로 불러 오시겠습니까?"));
    EXPECT_EQ(services_.Messages().asked[0].caption, K("알림"));
    // No: the file stays and nothing is opened.
    EXPECT_TRUE(launches.Launcher().requests.empty());
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());

    ExpectReport(text, report);

    // Yes opens the written file in the desktop's editor.
    ExportThroughIcon(report, file, ui::IDYES);
    ASSERT_EQ(launches.Launcher().requests.size(), 1u);
    EXPECT_EQ(launches.Launcher().requests[0].kind, ui::testing::LaunchRequest::Document);
    EXPECT_EQ(launches.Launcher().requests[0].name, file);
}

TEST_P(SettlementReportsTest, PreviewShowsOnePageAndACancelledSaveWritesNothing) {
    const ReportCase& report = GetParam();
    TMainForm& form = StartLedger();
    // The previewed pages, written out the way the export writes them.
    std::vector<std::string> previewed;
    form.ReportPreviewer = [&](ui::TReport&, const ui::TReportPages& pages) {
        EXPECT_EQ(pages.pages.size(), 1u);
        ui::TReportTextExportFilter(DataDir() + "preview.txt").Export(pages);
        previewed.push_back(ReadFile(DataDir() + "preview.txt"));
    };
    if (report.group != grWeek) OpenGroup(report.group);
    ClickIcon(report.printIcon);
    ASSERT_EQ(previewed.size(), 1u);
    const Expected want = Sum(report.first, report.last);
    EXPECT_NE(LineWith(previewed[0], report.title), "");
    EXPECT_NE(LineWith(previewed[0], "현잔액").find(WonText(want.carried + want.income - want.outcome)),
              std::string::npos);
    EXPECT_TRUE(services_.Dialogs().fileDialogs.empty());

    // The save dialog cancelled: no file, no question.
    ClickIcon(report.printIcon + 1);
    EXPECT_EQ(services_.Dialogs().fileDialogs.size(), 1u);
    EXPECT_TRUE(services_.Messages().asked.empty());
    EXPECT_FALSE(std::filesystem::exists(DataDir() + "report.txt"));
}

TEST_F(ReportsTest, PeriodOfTheWholeYearEqualsTheYearReportAndLeavesTheMonthPage) {
    TMainForm& form = StartLedger();
    form.resize(900, 720);  // room for all of the year group's icons
    QApplication::processEvents();
    OpenGroup(grMonth);
    const int monthRows = form.Data().MonthQuery->RecordCount();
    const std::string firstItem = form.Data().MonthQuery->FieldByName("Item").AsString();
    OpenGroup(grYear);
    services_.Dialogs().fileAnswers.push_back(DataDir() + "year.txt");
    services_.Messages().answers.push_back(ui::IDNO);
    ClickIcon(3);

    // January to December, as the period window offers them, to a file.
    services_.Dialogs().fileAnswers.push_back(DataDir() + "period.txt");
    services_.Messages().answers.push_back(ui::IDNO);
    RecordPreviews(form);
    OnModal<TMonthsForm>([](TMonthsForm& window) {
        window.PrintMenu->actions().at(0)->trigger();
        window.PrintMenu->actions().at(1)->trigger();
        QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    });
    ClickIcon(5);
    const std::string period = ReadFile(DataDir() + "period.txt"), year = ReadFile(DataDir() + "year.txt");
    ASSERT_EQ(previewed_.size(), 1u);
    EXPECT_EQ(previewed_[0].pages, 1u);
    EXPECT_EQ(previewed_[0].text, period);
    for (const char* caption : {"이월금", "총수입액", "총지출액", "현잔액"})
        EXPECT_EQ(LineWith(period, caption), LineWith(year, caption)) << caption;
    ExpectReport(period, {"Period", grYear, 0, "기간결산보고서", "2024년1월~2024년12월",
                                                     "기간총액", Day(2024, 1, 1), Day(2024, 12, 31)});

    // The month page's rows are still the month's.
    EXPECT_EQ(form.Data().MonthQuery->RecordCount(), monthRows);
    EXPECT_EQ(form.Data().MonthQuery->FieldByName("Item").AsString(), firstItem);
    EXPECT_EQ(Sum(Day(2024, 3, 1), Day(2024, 3, 31)).rows.size(), static_cast<std::size_t>(monthRows));
}

TEST_F(ReportsTest, PerItemReportTitlesTheSearchedTextAndSumsItsRows) {
    TMainForm& form = StartLedger();
    OpenGroup(grItem);
    // Before any search: the plain title and nothing summed.
    const std::string before = ExportOpenGroup(1, "item0.txt");
    EXPECT_NE(LineWith(before, "항목별 총계"), "") << before;
    EXPECT_EQ(LineWith(before, "항목별 총계-"), "");
    EXPECT_NE(LineWith(before, "수입총액").find(WonText(0)), std::string::npos) << before;

    form.ItemLookUpEdit->SetText(K("헌금"));
    QTest::mouseClick(form.ItemRadio1, Qt::LeftButton);
    QTest::mouseClick(form.UiSpeedButton3, Qt::LeftButton);
    const std::string text = ExportOpenGroup(1, "item.txt");
    SCOPED_TRACE(text);
    RecordPreviews(form);
    ClickIcon(0);
    ASSERT_EQ(previewed_.size(), 1u);
    EXPECT_EQ(previewed_[0].pages, 1u);
    EXPECT_EQ(previewed_[0].text, text);
    EXPECT_NE(LineWith(text, Church), "");
    EXPECT_NE(LineWith(text, "항목별 총계-헌금"), "");
    std::int64_t income = 0, outcome = 0;
    int rows = 0;
    for (const Booked& b : Ledger)
        if (std::string(b.item).find("헌금") != std::string::npos && os::DecodeDate(b.date).year == 2024) {
            (b.income ? income : outcome) += b.amount;
            ++rows;
        }
    EXPECT_EQ(rows, 4);
    EXPECT_NE(LineWith(text, "수입총액").find(WonText(income)), std::string::npos);
    EXPECT_NE(LineWith(text, "지출총액").find(WonText(outcome)), std::string::npos);
    EXPECT_EQ(LineWith(text, "수입총액").rfind("수입총액", 0), 0u);
    int printed = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) printed += line.find("헌금 ") != std::string::npos;
    EXPECT_EQ(printed, rows);
}

TEST_F(ReportsTest, PerPersonReportAndCertificateOfAName) {
    SeedDetail(masters_[3], K("김철수"), 50000);    // 주일헌금
    SeedDetail(masters_[6], K("김철수"), 1000000);  // 십일조
    SeedDetail(masters_[6], K("이영희"), 234567);
    SeedDetail(masters_[7], K("김철수"), 45500);    // 간식비, an outcome line
    TMainForm& form = StartLedger();
    OpenGroup(grName);

    // The certificate needs a name first.
    ClickIcon(3);
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(services_.Messages().asked[0].text, K("먼저 이름을 선택해 주세요."));
    EXPECT_EQ(services_.Messages().asked[0].caption, K("알림"));
    EXPECT_TRUE(services_.Dialogs().fileDialogs.empty());

    form.NameLookupEdit->SetText(K("김철수"));
    QTest::mouseClick(form.NameRadio1, Qt::LeftButton);
    QTest::mouseClick(form.NameButton, Qt::LeftButton);
    const std::string text = ExportOpenGroup(1, "name.txt");
    RecordPreviews(form);
    ClickIcon(0);
    ClickIcon(2);
    ASSERT_EQ(previewed_.size(), 2u);
    EXPECT_EQ(previewed_[0].pages, 1u);
    EXPECT_EQ(previewed_[0].text, text);
    EXPECT_EQ(previewed_[1].pages, 1u);
    {
        SCOPED_TRACE(text);
        EXPECT_NE(LineWith(text, "개인(세부항목)총계-김철수"), "");
        EXPECT_NE(LineWith(text, "주일헌금").find(WonText(50000)), std::string::npos);
        EXPECT_NE(LineWith(text, "십일조").find(WonText(1000000)), std::string::npos);
        EXPECT_NE(LineWith(text, "간식비").find(WonText(45500)), std::string::npos);
        EXPECT_NE(LineWith(text, "총계 ").find(WonText(1095500)), std::string::npos);
    }

    // What the person gave: the two income items and their sum, no outcome line.
    const std::string certificate = ExportOpenGroup(3, "naib.txt");
    SCOPED_TRACE(certificate);
    EXPECT_EQ(previewed_[1].text, certificate);
    for (const char* text : {"기부금 납입 증명원", "주        소 :", "성        명 :", "주민등록번호 :", "기부금납입내역",
                             "소득세법및 동시행령에 의거 위의 납입금액에 대하여 소득공제를 받고자",
                             "하오니 처리하여 주시기를 바랍니다", "위와 같이 납입하였음을 증명합니다", "교회주소)",
                             "전화번호)", "당회장(담 임 목 사)              인", "Page 1"})
        EXPECT_NE(LineWith(certificate, text), "") << text;
    EXPECT_NE(LineWith(certificate, "주일헌금").find(WonText(50000)), std::string::npos);
    EXPECT_NE(LineWith(certificate, "십일조").find(WonText(1000000)), std::string::npos);
    EXPECT_EQ(LineWith(certificate, "간식비"), "");
    EXPECT_EQ(LineWith(certificate, "총액").rfind("총액", 0), 0u);
    EXPECT_NE(LineWith(certificate, "총액").find(WonText(1050000)), std::string::npos);
    EXPECT_EQ(LineWith(certificate, Church), "");
}

// The report as a PDF file and its first page painted as a picture, both
// under build/shots/; then the PDF's pages as the desktop's PDF renderer
// draws them (<name>_pdf-1.png ...) and the text it reads from it.
struct Pictured {
    QImage page;
    std::string pdf;  // the file's bytes
    std::vector<QImage> pdfPages;
    std::string pdfText;  // UTF-8
    double pageWidth = 0, pageHeight = 0;  // mm
};

constexpr int PdfDpi = 100;

// The PDF's pages rendered at PdfDpi, saved as `prefix`-1.png, -2.png ...
std::vector<QImage> RenderPdfPages(const std::string& pdf, const std::string& prefix) {
    const auto pageFile = [&](int page) { return prefix + "-" + std::to_string(page) + ".png"; };
    for (int page = 1; std::filesystem::remove(pageFile(page)); ++page) {}
    const auto [out, status] =
        app::testing::RunCommand("pdftoppm -r " + std::to_string(PdfDpi) + " -png '" + pdf + "' '" + prefix + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
    std::vector<QImage> pages;
    for (int page = 1; std::filesystem::exists(pageFile(page)); ++page)
        pages.emplace_back(QString::fromStdString(pageFile(page)));
    return pages;
}

Pictured Picture(ui::TReport& report, const ui::TReportPages& pages, const std::string& name) {
    Pictured out;
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    const std::string shots = std::string(ORRISEL_SHOTS_DIR) + "/";
    const std::string pdf = shots + name + ".pdf";
    report.PrintToPdf(pdf);
    out.pdf = ReadFile(pdf);
    out.pageWidth = pages.pageWidth;
    out.pageHeight = pages.pageHeight;
    constexpr double dotsPerMm = 4;
    out.page = QImage(static_cast<int>(pages.pageWidth * dotsPerMm), static_cast<int>(pages.pageHeight * dotsPerMm),
                      QImage::Format_RGB32);
    out.page.fill(Qt::white);
    QPainter painter(&out.page);
    ui::PaintReportPage(painter, pages.pages.at(0), dotsPerMm);
    painter.end();
    EXPECT_TRUE(out.page.save(QString::fromStdString(shots + name + ".png")));
    out.pdfPages = RenderPdfPages(pdf, shots + name + "_pdf");
    const auto [text, status] = app::testing::RunCommand("pdftotext -enc UTF-8 -layout '" + pdf + "' - 2>&1");
    EXPECT_EQ(status, 0) << text;
    out.pdfText = text;
    return out;
}

// A one-page PDF whose text is set in an embedded Korean (Nanum) font.
void ExpectKoreanPdf(const std::string& bytes) {
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    int pages = 0;
    for (auto at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    EXPECT_EQ(pages, 1);
    EXPECT_NE(bytes.find("Nanum"), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
}

// The rendered PDF: one page of the report's paper size, ink in each of the
// `inked` areas (mm, as {left, top, right, bottom}), and every one of
// `texts` read back from it as text (UTF-8).
void ExpectRenderedPdf(const Pictured& pictured, const std::vector<ui::TRect>& inked,
                       const std::vector<std::string>& texts) {
    SCOPED_TRACE(pictured.pdfText);
    ASSERT_EQ(pictured.pdfPages.size(), 1u);
    const QImage& page = pictured.pdfPages[0];
    const double dotsPerMm = PdfDpi / 25.4;
    EXPECT_NEAR(page.width(), pictured.pageWidth * dotsPerMm, 2);
    EXPECT_NEAR(page.height(), pictured.pageHeight * dotsPerMm, 2);
    for (const ui::TRect& mm : inked) {
        const auto dots = [&](int v) { return static_cast<int>(v * dotsPerMm); };
        EXPECT_GT(controls::testing::CountNear(page, {dots(mm.Left), dots(mm.Top), dots(mm.Right), dots(mm.Bottom)}, 0x000000),
                  50)
            << mm.Left << "," << mm.Top;
    }
    // The reader joins glyphs set apart without blanks and reads the
    // embedded Nanum font's blank as U+0001, so the texts are compared
    // without blanks and control characters.
    const auto unblanked = [](std::string text) {
        std::erase_if(text, [](unsigned char c) { return c <= ' '; });
        return text;
    };
    const std::string read = unblanked(pictured.pdfText);
    for (const std::string& text : texts) EXPECT_NE(read.find(unblanked(text)), std::string::npos) << text;
}

TEST_F(ReportsTest, PictureOfTheWeekReport) {
    TMainForm& form = StartLedger();
    Pictured week;
    form.ReportPreviewer = [&](ui::TReport& report, const ui::TReportPages& pages) {
        ASSERT_EQ(pages.pages.size(), 1u);
        week = Picture(report, pages, "report_week");
    };
    ClickIcon(5);
    ASSERT_FALSE(week.page.isNull());
    ExpectKoreanPdf(week.pdf);
    // The title stands in the upper middle of the page, in ink.
    EXPECT_GT(controls::testing::CountNear(week.page, {240, 60, 600, 110}, 0x000000), 200);
    const Expected want = Sum(Day(2024, 3, 10), Day(2024, 3, 10));
    ExpectRenderedPdf(week, {{60, 15, 150, 28}},
                      {Church, "주간수입지출보고서", "2024년3월2째주", "십일조", WonText(1234567),
                       WonText(want.carried + want.income - want.outcome), "위와 같이 보고합니다."});
}

TEST_F(ReportsTest, PictureOfTheCertificate) {
    SeedDetail(masters_[3], K("김철수"), 50000);
    SeedDetail(masters_[6], K("김철수"), 1000000);
    TMainForm& form = StartLedger();
    OpenGroup(grName);
    form.NameLookupEdit->SetText(K("김철수"));
    Pictured naib;
    form.ReportPreviewer = [&](ui::TReport& report, const ui::TReportPages& pages) {
        ASSERT_EQ(pages.pages.size(), 1u);
        naib = Picture(report, pages, "report_naib");
    };
    ClickIcon(2);
    ASSERT_FALSE(naib.page.isNull());
    ExpectKoreanPdf(naib.pdf);
    // The title and the lines of the two gifts, in ink.
    EXPECT_GT(controls::testing::CountNear(naib.page, {240, 40, 600, 90}, 0x000000), 200);
    EXPECT_GT(controls::testing::CountNear(naib.page, {60, 340, 700, 380}, 0x000000), 100);
    ExpectRenderedPdf(naib, {{60, 10, 150, 23}, {15, 85, 175, 95}},
                      {"기부금 납입 증명원", "주일헌금", WonText(50000), "십일조", WonText(1000000),
                       WonText(1050000), "위와 같이 납입하였음을 증명합니다"});
}

// Each page's money text right after the caption that starts its line.
void ExpectSum(const std::string& text, const std::string& caption, std::int64_t won) {
    const std::string line = LineWith(text, caption);
    EXPECT_EQ(line.rfind(caption, 0), 0u) << caption;
    EXPECT_NE(line.find(WonText(won)), std::string::npos) << caption << ": " << line;
}

TEST_F(ReportsTest, DetailReportOfAnEntryRunsOntoASecondPage) {
    // Forty named lines under the Sunday's 주일헌금: more than one page holds.
    std::int64_t sum = 0;
    for (int i = 1; i <= 40; ++i) {
        SeedDetail(masters_[5], K("교인") + (i < 10 ? "0" : "") + std::to_string(i), 1000 * i);
        sum += 1000 * i;
    }
    SeedDetail(masters_[6], K("다른사람"), 777);  // a line of another entry
    TMainForm& form = StartLedger();
    RecordPreviews(form);
    ASSERT_TRUE(form.Data().MainTable->Locate("RecNo", {data::Variant(masters_[5])}, 0));
    const std::string text = PrintFromWindow<TDetailForm>("detail.txt", 2, [&] { form.ShowEntryDetails(); });
    ASSERT_GE(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(services_.Messages().asked[0].text, K("저장된 문서를 문서 편집기로 불러 오시겠습니까?"));
    SCOPED_TRACE(text);
    for (const char* line : {Church, "주일헌금 - 세부내역", "2024년3월2째주", "세부내역", "금액", "Page 1", "Page 2"})
        EXPECT_NE(LineWith(text, line), "") << line;
    for (int i = 1; i <= 40; ++i) {
        const std::string name = std::string("교인") + (i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_NE(LineWith(text, name).find(WonText(1000 * i)), std::string::npos) << name;
    }
    EXPECT_EQ(LineWith(text, "다른사람"), "");
    ExpectSum(text, "총계", sum);
    // The sum closes the last page.
    EXPECT_GT(text.find("총계"), text.find("Page 1"));
}

TEST_F(ReportsTest, BreakdownReportOfAMonthItemListsItsGiversAndTheWindowsTotal) {
    SeedDetail(masters_[6], K("김철수"), 1000000);  // 십일조 of 10 March
    SeedDetail(masters_[6], K("이영희"), 234567);
    SeedDetail(masters_[5], K("김철수"), 5000);     // 주일헌금: another item
    TMainForm& form = StartLedger();
    RecordPreviews(form);
    OpenGroup(grMonth);
    data::TDataSet& month = *form.Data().MonthQuery;
    for (month.First(); !month.Eof() && month.FieldByName("Item").AsString() != K("십일조");) month.Next();
    ASSERT_FALSE(month.Eof());
    const std::string text = PrintFromWindow<TInItemForm>("initem.txt", 1, [&] { form.ShowMonthItemDetail(); });
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(services_.Messages().asked[0].caption, K("알림"));
    SCOPED_TRACE(text);
    for (const char* line : {Church, "세부내역 / 월간 - 십일조", "2024년 3월", "합계", "Page 1"})
        EXPECT_NE(LineWith(text, line), "") << line;
    EXPECT_NE(LineWith(text, "김철수").find(WonText(1000000)), std::string::npos);
    EXPECT_NE(LineWith(text, "이영희").find(WonText(234567)), std::string::npos);
    EXPECT_EQ(LineWith(text, WonText(5000)), "");
    ExpectSum(text, "총계", Sum(Day(2024, 3, 1), Day(2024, 3, 31)).rows.at({true, "십일조"}));
}

TEST_F(ReportsTest, BudgetReportPrintsTheShownYearsLinesAndTotals) {
    TMainForm& form = StartLedger();
    RecordPreviews(form);
    const std::string text = PrintFromWindow<TYesanForm>("yesan.txt", 1, [&] { ShowYesanForSelectedYear(form); },
                                                         [](TYesanForm& window) {
        window.SaveYesanLine({e2e::Income, K("주일헌금"), Won(5000000), K("첫째 줄\n둘째 줄")}, true);
        window.SaveYesanLine({e2e::Income, K("십일조"), Won(12000000), {}}, true);
        window.SaveYesanLine({e2e::Outcome, K("선교비"), Won(3000000), {}}, true);
        window.PrevYear();
        window.SaveYesanLine({e2e::Outcome, K("수리비"), Won(999), {}}, true);  // 2023's
        window.NextYear();
    });
    SCOPED_TRACE(text);
    for (const char* line : {Church, "예산책정보고서", "2024년", "항목", "세부내역", "Page 1"})
        EXPECT_NE(LineWith(text, line), "") << line;
    // The remark on the line of its item, its line break a blank.
    const std::string sunday = LineWith(text, "주일헌금");
    EXPECT_NE(sunday.find(WonText(5000000)), std::string::npos);
    EXPECT_NE(sunday.find("첫째 줄"), std::string::npos);
    EXPECT_NE(sunday.find("둘째 줄"), std::string::npos);
    EXPECT_NE(LineWith(text, "십일조").find(WonText(12000000)), std::string::npos);
    EXPECT_NE(LineWith(text, "선교비").find(WonText(3000000)), std::string::npos);
    EXPECT_EQ(LineWith(text, "수리비"), "");
    ExpectSum(text, "수입예산계", 5000000 + 12000000);
    ExpectSum(text, "지출예산계", 3000000);
}

INSTANTIATE_TEST_SUITE_P(
    Settlements, SettlementReportsTest,
    ::testing::Values(
        ReportCase{"Week", grWeek, 5, "주간수입지출보고서", "2024년3월2째주", "금주총액", Day(2024, 3, 10), Day(2024, 3, 10)},
        ReportCase{"Month", grMonth, 1, "월간수입지출보고서", "2024년3월", "이달총액", Day(2024, 3, 1), Day(2024, 3, 31)},
        ReportCase{"Year", grYear, 2, "년간수입지출보고서", "2024년", "올해총액", Day(2024, 1, 1), Day(2024, 12, 31)}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orrisel::app::e2e
