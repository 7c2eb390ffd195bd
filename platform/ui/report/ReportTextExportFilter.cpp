/*
 * Turns laid-out report pages into fixed-column plain text. Render checks the grid sizes and finds
 * the leftmost left edge of any exported element across all pages, so every page shares one origin
 * column. RenderPage then orders a page's non-empty texts and horizontal lines by position and
 * groups those within half a line of each other into rows. Each item goes at the column its left
 * edge gives, shifted for right or centre alignment. Export converts the rendered text with
 * Cp949ToDisplay and writes it to FileName.
 */
#include "platform/ui/report/ReportTextExportFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/os/Cp949.h"
#include "platform/os/Exception.h"
#include "platform/os/File.h"

namespace orrisel::ui {

namespace {

// Every other kind, and empty text, is left out of the text and does not move the origin either.
bool Exported(const TReportElement& e) {
    return (e.kind == TElementKind::Text && !e.text.empty()) || e.kind == TElementKind::HorLine;
}

// Millimetres to whole columns, halves rounded away from zero: 6.25 mm at 2.5 mm per column is
// 2.5, giving 3.
int Columns(double mm, double perColumn) { return static_cast<int>(std::lround(mm / perColumn)); }

// Puts `text` at `column`, or one blank after what the line already holds.
void PutAt(std::string& line, int column, const std::string& text) {
    std::size_t start = static_cast<std::size_t>(std::max(column, 0));
    // An item that would start at or before the end of what the line holds goes one blank past it
    // instead, so items never overwrite each other: with "abc" and column 2, start becomes 4,
    // giving "abc " and then the text.
    if (!line.empty() && start <= line.size()) start = line.size() + 1;
    line.resize(std::max(line.size(), start), ' ');
    line += text;
}

// A line of nothing but blanks yields npos and is emptied completely.
void TrimRight(std::string& line) {
    const auto end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string TReportTextExportFilter::RenderPage(const TReportPage& page, double origin) const {
    std::vector<const TReportElement*> items;
    for (const TReportElement& e : page.elements)
        if (Exported(e)) items.push_back(&e);
    // Stable, so elements at the same position keep their page order.
    std::stable_sort(items.begin(), items.end(), [](const TReportElement* a, const TReportElement* b) {
        return a->top < b->top || (a->top == b->top && a->left < b->left);
    });
    std::string out;
    std::size_t i = 0;
    double lastTop = 0;
    while (i < items.size()) {
        const double top = items[i]->top;
        std::vector<const TReportElement*> row;
        // A row takes each following item whose top is less than half a line below the row's
        // first: with LineHeight 5 and a first top of 10.0, an item at 12.4 joins the row and one
        // at 12.5 starts the next.
        for (; i < items.size() && items[i]->top < top + LineHeight / 2; ++i) row.push_back(items[i]);
        // Re-sorted by left, because a later-sorted item with a slightly lower top can still lie
        // further left.
        std::sort(row.begin(), row.end(),
                  [](const TReportElement* a, const TReportElement* b) { return a->left < b->left; });
        // Extra newlines keep vertical gaps: rows 15 mm apart at 5 mm per line give 3 - 1 = 2, so
        // two empty lines follow the previous row's own newline. A page's first row gets none.
        if (!out.empty()) out.append(std::max(Columns(top - lastTop, LineHeight) - 1, 0), '\n');
        lastTop = top;
        std::string line;
        for (const TReportElement* e : row) {
            const int column = Columns(e->left - origin, CharWidth);
            const int width = Columns(e->width, CharWidth);
            // A horizontal line becomes dashes spanning its width in columns.
            const std::string text =
                e->kind == TElementKind::HorLine ? std::string(static_cast<std::size_t>(width), '-') : e->text;
            const int spare = std::max(width - static_cast<int>(text.size()), 0);
            // The spare columns are counted in bytes of text; text wider than the element gets no
            // shift. Centring divides the spare as an integer, so 5 spare columns shift the text
            // by 2.
            const int shift = e->alignment == data::taRightJustify ? spare
                              : e->alignment == data::taCenter     ? spare / 2
                                                                   : 0;
            PutAt(line, column + shift, text);
        }
        TrimRight(line);
        out += line + '\n';
    }
    return out;
}

std::string TReportTextExportFilter::Render(const TReportPages& pages) const {
    // Written as negations so a NaN size is refused too.
    if (!(CharWidth > 0) || !(LineHeight > 0)) throw Exception("Text export needs a positive column width and line height");
    // Starting at the page width means that elements lying further right never set the origin.
    double origin = pages.pageWidth;
    for (const TReportPage& page : pages.pages)
        for (const TReportElement& e : page.elements)
            if (Exported(e)) origin = std::min(origin, e.left);
    std::string out;
    for (std::size_t p = 0; p < pages.pages.size(); ++p) {
        // Each page already ends in a newline, so one more leaves an empty line between pages.
        if (p > 0) out += '\n';
        out += RenderPage(pages.pages[p], origin);
    }
    return out;
}

void TReportTextExportFilter::Export(const TReportPages& pages) const {
    // The whole text is rendered and converted before the file is created.
    const std::string text = os::Cp949ToDisplay(Render(pages));
    os::File file = os::File::CreateAlways(FileName);
    file.Write(text.data(), text.size());
}

}  // namespace orrisel::ui
