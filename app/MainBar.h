#pragma once
// The groups of the main window's outlook bar and the icons in each, in the
// order the window's commands count them.
#include <string>
#include <vector>

#include "controls/OutlookBar.h"

namespace orrisel::app {

struct TBarIcon {
    std::string Caption;
    std::string Picture;  // the name of its picture among the program's resources
};

struct TBarGroup {
    std::string Caption;
    std::vector<TBarIcon> Icons;
};

// 주간결산, 월간결산, 년간결산, 항목별헌금, 개인별헌금 and Tessly.
const std::vector<TBarGroup>& MainBarGroups();

// Adds the groups and their icons to the bar.
void FillOutlookBar(controls::TOutlookBarLogic& bar);

}  // namespace orrisel::app
