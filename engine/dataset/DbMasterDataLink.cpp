/*
 * Keeps a detail dataset in step with its master. The named master fields are looked up again
 * whenever the link's activity or layout changes, and the detail's OnMasterChange or
 * OnMasterDisable handler is called from there and from record changes.
 */
#include "engine/dataset/DbMasterDataLink.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace orrisel::engine {

using namespace data;

void TDbMasterDataLink::SetFieldNames(const std::string& names) {
    if (names == fieldNames_) return;
    fieldNames_ = names;
    ActiveChanged();
}

void TDbMasterDataLink::ActiveChanged() {
    // Cleared first, so an inactive link has no fields.
    fields_.clear();
    if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
    // No handler runs while the detail is inactive or being destroyed.
    if (!detail_.Active() || detail_.Destroying()) return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TDbMasterDataLink::CheckBrowseMode() {
    if (detail_.Active()) detail_.CheckBrowseMode();
}

void TDbMasterDataLink::RecordChanged(TField* field) {
    // Ignored while the master is entering a key or when no link field was found.
    if (DataSource()->State() == dsSetKey || !detail_.Active() || fields_.empty()) return;
    // A null field stands for the whole record; otherwise only a change in a link field counts.
    if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange();
}

}  // namespace orrisel::engine
