#pragma once
// A band: a strip across the page of a given height holding printable
// items, printed where its kind says (once at the start, on every page, per
// record, at a group break, at the end).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/report/ReportItems.h"

namespace orrisel::ui {

enum class TRBandKind { Title, PageHeader, ColumnHeader, Detail, GroupHeader, GroupFooter, Summary, PageFooter };

class TRBand {
public:
    explicit TRBand(TRBandKind kind, double height = 10) : Kind(kind), Height(height) {}

    TRBandKind Kind;
    double Height;           // mm
    std::string GroupField;  // group header and footer: the field they break on

    template <class Item>
    Item& Add() {
        items_.push_back(std::make_unique<Item>());
        return static_cast<Item&>(*items_.back());
    }
    const std::vector<std::unique_ptr<TRPrintable>>& Items() const { return items_; }

    // The band's elements with its top edge at `top` on the page.
    void Render(data::TDataSet* reportData, double left, double top, TReportPage& page) const;
    void Accumulate(data::TDataSet* reportData);
    void Reset();

private:
    std::vector<std::unique_ptr<TRPrintable>> items_;
};

}  // namespace orrisel::ui
