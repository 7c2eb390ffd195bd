#pragma once
// The link from a detail dataset to its master: it knows the master fields
// by name and tells the detail when the master's current values changed
// (a new range is due) or the master went away (no range).
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataLink.h"

namespace orrisel::data {
class TDataSet;
class TField;
}  // namespace orrisel::data

namespace orrisel::engine {

class TDbMasterDataLink : public data::TDataLink {
public:
    explicit TDbMasterDataLink(data::TDataSet& detail) : detail_(detail) {}

    // ";"-separated master field names; a different value re-reads them.
    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string& names);
    // The master's fields of those names while the link is active.
    const std::vector<data::TField*>& Fields() const { return fields_; }

    // Set by the detail.
    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    // Before the master moves, the detail posts or cancels its edit.
    void CheckBrowseMode() override;
    // The master's fields may have been made anew.
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(data::TField* field) override;

private:
    data::TDataSet& detail_;
    std::string fieldNames_;
    std::vector<data::TField*> fields_;
};

}  // namespace orrisel::engine
