#pragma once
// Reading every record of a dataset the windows also show: the controls do
// not follow the walk, and the cursor goes back to the record it was on.
#include <functional>

#include "platform/data/DataSet.h"

namespace orrisel::ui {

void WalkKeepingPosition(data::TDataSet& data, const std::function<void()>& walk);

}  // namespace orrisel::ui
