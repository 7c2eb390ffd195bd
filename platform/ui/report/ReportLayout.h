#pragma once
// Pagination: walks the dataset once, prints the bands where their kinds
// belong and starts a new page when the next band would cross the page
// footer. Group bands break on a change of their field's value.
#include <string>
#include <vector>

#include "platform/ui/report/Report.h"

namespace orrisel::ui {

class TReportLayout {
public:
    explicit TReportLayout(TReport& report);
    TReportPages Run();

private:
    struct Group {
        TRBand* header = nullptr;
        TRBand* footer = nullptr;
        std::string field;
        std::string key;
    };

    std::vector<TRBand*> All(TRBandKind kind) const;
    void CollectGroups();
    void StartPage();
    void EndPage(bool last);
    void Put(TRBandKind kind);  // every band of the kind, no page break
    void Print(TRBand* band);
    void RunRecords();
    int FirstChangedGroup();
    void CloseGroups(std::size_t from);
    void OpenGroups(std::size_t from);
    void ResolveSystemData();
    double FooterHeight() const;

    TReport& report_;
    TReportPages result_;
    std::vector<Group> groups_;
    double width_ = 0, height_ = 0;
    double y_ = 0;
    bool bodyOnPage_ = false;
};

}  // namespace orrisel::ui
