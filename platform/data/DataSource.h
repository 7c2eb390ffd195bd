#pragma once
// The connector between one dataset and the data links (controls) that
// show it: it passes the dataset's events on and reports state and data
// changes through its own events.
#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orrisel::data {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
public:
    using TNotifyEvent = std::function<void(TDataSource&)>;
    using TDataChangeEvent = std::function<void(TDataSource&, TField* field)>;

    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);  // "Circular datalinks are not allowed"
    // The dataset's state while enabled and linked, else inactive.
    TDataSetState State() const { return state_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool AutoEdit = true;
    // Puts the dataset into edit state when AutoEdit and browsing.
    void Edit();
    // True when `dataSet`'s master sources lead back to this source.
    bool IsLinkedTo(const TDataSet* dataSet) const;

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    const std::vector<TDataLink*>& DataLinks() const { return links_; }
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, std::intptr_t info);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void UpdateState();
    void NotifyDataLinks(TDataEvent event, std::intptr_t info);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    TDataSetState state_ = dsInactive;
    bool enabled_ = true;
};

// Follows a source to its dataset, that dataset's master source and so on,
// until `hit` says yes (true) or the chain ends (false).
bool MasterChainReaches(const TDataSource* source,
                        const std::function<bool(const TDataSource*, const TDataSet*)>& hit);

}  // namespace orrisel::data
