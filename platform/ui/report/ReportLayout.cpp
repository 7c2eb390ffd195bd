/*
 * Lays out a report in one pass. Run resets the bands, opens the first page, and walks the dataset
 * printing group headers, details and footers. It then prints the summaries and the last footer,
 * and fills in page numbers and dates. Print alone turns pages, with y_ and bodyOnPage_ tracking
 * the current page.
 */
#include "platform/ui/report/ReportLayout.h"

#include <utility>

#include "platform/data/Field.h"
#include "platform/os/Clock.h"
#include "platform/ui/DataWalk.h"

namespace orrisel::ui {

TReportLayout::TReportLayout(TReport& report) : report_(report) {
    width_ = report.Page.Width;
    height_ = report.Page.Height;
    // Landscape A4 becomes 297 mm wide and 210 mm high, so every later height check uses the
    // turned sheet.
    if (report.Page.Landscape) std::swap(width_, height_);
    result_.pageWidth = width_;
    result_.pageHeight = height_;
}

std::vector<TRBand*> TReportLayout::All(TRBandKind kind) const {
    std::vector<TRBand*> bands;
    for (const auto& band : report_.Bands())
        if (band->Kind == kind) bands.push_back(band.get());
    return bands;
}

void TReportLayout::CollectGroups() {
    for (const auto& band : report_.Bands()) {
        const bool header = band->Kind == TRBandKind::GroupHeader;
        if (!header && band->Kind != TRBandKind::GroupFooter) continue;
        Group* group = nullptr;
        for (Group& g : groups_)
            if (g.field == band->GroupField) group = &g;
        // A header and footer with the same GroupField share one group; groups keep the order of
        // their first band, outermost first.
        if (!group) group = &groups_.emplace_back(Group{nullptr, nullptr, band->GroupField, {}});
        (header ? group->header : group->footer) = band.get();
    }
}

double TReportLayout::FooterHeight() const {
    double height = 0;
    for (const TRBand* band : All(TRBandKind::PageFooter)) height += band->Height;
    return height;
}

void TReportLayout::Put(TRBandKind kind) {
    for (const TRBand* band : All(kind)) {
        band->Render(report_.DataSet, report_.Page.LeftMargin, y_, result_.pages.back());
        y_ += band->Height;
    }
}

void TReportLayout::StartPage() {
    result_.pages.emplace_back();
    y_ = report_.Page.TopMargin;
    bodyOnPage_ = false;
    // The page header is skipped only on the first page with FirstPageHeader off; the title
    // follows it on the first page alone.
    if (result_.pages.size() > 1 || report_.FirstPageHeader) Put(TRBandKind::PageHeader);
    if (result_.pages.size() == 1) Put(TRBandKind::Title);
    Put(TRBandKind::ColumnHeader);
}

void TReportLayout::EndPage(bool last) {
    if (last && !report_.LastPageFooter) return;
    // With A4 portrait, a 10 mm bottom margin and 8 mm of footers, the footers start at 297 - 10 -
    // 8 = 279 mm.
    y_ = height_ - report_.Page.BottomMargin - FooterHeight();
    Put(TRBandKind::PageFooter);
}

// A band taller than a whole page still prints (cut at the paper's edge)
// rather than turning pages for ever.
void TReportLayout::Print(TRBand* band) {
    if (!band) return;
    const double limit = height_ - report_.Page.BottomMargin - FooterHeight();
    // Headers placed by StartPage do not count as body, so the first body band on a page never
    // forces a break.
    if (bodyOnPage_ && y_ + band->Height > limit) {
        EndPage(false);
        StartPage();
    }
    band->Render(report_.DataSet, report_.Page.LeftMargin, y_, result_.pages.back());
    y_ += band->Height;
    bodyOnPage_ = true;
}

int TReportLayout::FirstChangedGroup() {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const std::string key = report_.DataSet->FieldByName(groups_[i].field).AsString();
        // Keys compare as strings; the first differing group counts, and every group inside it
        // closes and reopens with it.
        if (key != groups_[i].key) return static_cast<int>(i);
    }
    return -1;
}

void TReportLayout::CloseGroups(std::size_t from) {
    // Footers close innermost first, each reset after printing so its totals restart for the next
    // group.
    for (std::size_t i = groups_.size(); i-- > from;) {
        Print(groups_[i].footer);
        if (groups_[i].footer) groups_[i].footer->Reset();
    }
}

void TReportLayout::OpenGroups(std::size_t from) {
    for (std::size_t i = from; i < groups_.size(); ++i) {
        groups_[i].key = report_.DataSet->FieldByName(groups_[i].field).AsString();
        Print(groups_[i].header);
    }
}

void TReportLayout::RunRecords() {
    data::TDataSet& data = *report_.DataSet;
    const std::vector<TRBand*> details = All(TRBandKind::Detail);
    data.First();
    if (!data.Eof()) OpenGroups(0);
    while (!data.Eof()) {
        // Every band accumulates before the details print, so totals already include the current
        // record.
        for (const auto& band : report_.Bands()) band->Accumulate(report_.DataSet);
        for (TRBand* detail : details) Print(detail);
        data.Next();
        // At the end of the data, changed is 0, so every group's footer prints.
        const int changed = data.Eof() ? 0 : FirstChangedGroup();
        if (changed < 0) continue;
        // The footers print over the group's last record.
        if (!data.Eof()) data.Prior();
        // Grouped on Region with records A, A, B: Next lands on B, group 0 changed, Prior returns
        // to the second A for the footer, then Next reopens with key B.
        CloseGroups(static_cast<std::size_t>(changed));
        if (data.Eof()) break;
        data.Next();
        OpenGroups(static_cast<std::size_t>(changed));
    }
}

void TReportLayout::ResolveSystemData() {
    // One clock reading serves every page, so all dates and times agree.
    const TDateTime now = os::Now();
    const int count = static_cast<int>(result_.pages.size());
    for (int p = 0; p < count; ++p)
        for (TReportElement& e : result_.pages[static_cast<std::size_t>(p)].elements)
            if (e.pending) {
                e.text = e.pending->TextFor(p + 1, count, now);
                e.pending = nullptr;
            }
}

TReportPages TReportLayout::Run() {
    for (const auto& band : report_.Bands()) band->Reset();
    // A closed dataset has no rows to print: the report comes out empty.
    const bool empty = !report_.DataSet || !report_.DataSet->Active() || report_.DataSet->IsEmpty();
    // Only an empty report with PrintIfEmpty off comes back without pages; otherwise at least one
    // page is produced.
    if (empty && !report_.PrintIfEmpty) return result_;
    CollectGroups();
    StartPage();
    if (report_.DataSet && !empty) WalkKeepingPosition(*report_.DataSet, [this] { RunRecords(); });
    for (TRBand* summary : All(TRBandKind::Summary)) Print(summary);
    EndPage(true);
    ResolveSystemData();
    return result_;
}

}  // namespace orrisel::ui
