/*
 * Turns each printable item into one placed page element. Place offsets the item's box by the band
 * position, and Render adds the subclass's text. System data leaves its text pending for the
 * layout, shapes carry a kind, and expressions keep totals between Accumulate and Reset.
 */
#include "platform/ui/report/ReportItems.h"

#include <cctype>

#include "platform/data/Field.h"
#include "platform/os/DateText.h"
#include "platform/os/Exception.h"
#include "platform/os/NumberText.h"

namespace orrisel::ui {

namespace {

data::TDataSet& Source(data::TDataSet* own, data::TDataSet* reportData) {
    // The item's own dataset wins over the report's; with neither, rendering throws.
    data::TDataSet* dataSet = own ? own : reportData;
    if (!dataSet) throw Exception("Report item has no dataset");
    return *dataSet;
}

std::string Masked(const std::string& mask, double value) {
    // With no mask the plain number is printed.
    return mask.empty() ? os::FloatToStr(value) : os::FormatFloat(mask, value);
}

std::string Trimmed(const std::string& text) {
    // Only spaces are trimmed, not tabs.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TReportElement TRPrintable::Place(double x, double y) const {
    TReportElement e;
    e.left = x + Left;
    e.top = y + Top;
    e.width = Width;
    e.height = Height;
    e.alignment = Alignment;
    e.font = Font;
    return e;
}

TReportElement TRPrintable::Render(data::TDataSet* reportData, double x, double y) const {
    TReportElement e = Place(x, y);
    e.text = Text(reportData);
    return e;
}

std::string TRDBText::Text(data::TDataSet* reportData) const {
    data::TField& field = Source(DataSet, reportData).FieldByName(DataField);
    // A null field prints its display text even when a mask is set, since it has no number to
    // format.
    if (DisplayMask.empty() || field.IsNull()) return field.DisplayText();
    return os::FormatFloat(DisplayMask, field.AsFloat());
}

TReportElement TRSystemData::Render(data::TDataSet*, double x, double y) const {
    TReportElement e = Place(x, y);
    // The text stays empty here; the layout fills it from TextFor once the page count is known.
    e.pending = this;
    return e;
}

std::string TRSystemData::TextFor(int page, int pageCount, TDateTime now) const {
    switch (Info) {
        case TRSystemKind::Date: return Prefix + os::DateToStr(now);
        case TRSystemKind::Time: return Prefix + os::TimeToStr(now);
        case TRSystemKind::DateTime: return Prefix + os::DateTimeToStr(now);
        case TRSystemKind::PageNumber: return Prefix + os::IntToStr(page);
        case TRSystemKind::PageCount: return Prefix + os::IntToStr(pageCount);
        case TRSystemKind::PageNumberOfCount:
            // With Prefix "Page ", page 2 of 5 prints "Page 2 / 5".
            return Prefix + os::IntToStr(page) + " / " + os::IntToStr(pageCount);
    }
    return Prefix;
}

TReportElement TRShape::Render(data::TDataSet*, double x, double y) const {
    TReportElement e = Place(x, y);
    switch (Shape) {
        case TRShapeKind::HorLine: e.kind = TElementKind::HorLine; break;
        case TRShapeKind::VertLine: e.kind = TElementKind::VertLine; break;
        case TRShapeKind::Rectangle: e.kind = TElementKind::Rectangle; break;
    }
    return e;
}

TRExpr::Parsed TRExpr::Parse() const {
    // Example: " sum( Amount ) " yields Sum over "Amount"; "count" in any case yields Count; a
    // name without parentheses stays a field name as written.
    const std::string text = Trimmed(Expression);
    const std::string upper = Upper(text);
    if (upper == "COUNT") return {Op::Count, {}};
    const auto open = text.find('(');
    if (open == std::string::npos) {
        if (text.empty()) throw Exception("Empty report expression");
        return {Op::Field, text};
    }
    const std::string name = Upper(Trimmed(text.substr(0, open)));
    const std::string field = Trimmed(text.substr(open + 1, text.size() - open - 2));
    // "SUM(Amount" and "AVG(x)" both throw here; the length above assumes a closing parenthesis,
    // which this line then checks.
    if (name != "SUM" || text.back() != ')' || field.empty())
        throw Exception("Invalid report expression '" + Expression + "'");
    return {Op::Sum, field};
}

void TRExpr::Accumulate(data::TDataSet* reportData) {
    // The expression is parsed on every call, so a bad one throws at the first record rather than
    // when it is set.
    const Parsed p = Parse();
    // The count rises for every expression kind; only Sum adds the field's value.
    ++count_;
    if (p.op == Op::Sum) sum_ += Source(DataSet, reportData).FieldByName(p.field).AsFloat();
}

double TRExpr::Value(data::TDataSet* reportData) const {
    const Parsed p = Parse();
    switch (p.op) {
        case Op::Count: return count_;
        case Op::Sum: return sum_;
        case Op::Field: break;
    }
    // A plain field reads the current record, not a total.
    return Source(DataSet, reportData).FieldByName(p.field).AsFloat();
}

std::string TRExpr::Text(data::TDataSet* reportData) const {
    return Masked(DisplayMask, Value(reportData));
}

}  // namespace orrisel::ui
