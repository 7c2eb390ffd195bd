/*
 * Connects one dataset to its data links. SetDataSet registers this source with the dataset,
 * refusing any dataset whose master chain already leads back here. UpdateState derives the
 * source's state from the enabled flag and the dataset. The dataset feeds events in through
 * DataEvent, which turns deUpdateState into a state recomputation. While the state is not
 * inactive, DataEvent forwards every other event to each link and then fires OnDataChange or
 * OnUpdateData. Adding or removing a link makes the dataset recount its buffers, and a free
 * notification drops the dataset pointer if the dataset is destroyed first.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

#include <algorithm>

namespace orrisel::data {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    BeginDestroy();
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // This is checked before anything changes, so a refused dataset leaves the current link in
    // place. For example, if dataset D's master source is this source, linking D here would make D
    // its own master.
    if (IsLinkedTo(dataSet)) throw EDatabaseError("Circular datalinks are not allowed");
    if (dataSet_ != nullptr) {
        // The old dataset is unregistered and its notification dropped before the new one is
        // registered, so the source is never registered with two datasets.
        dataSet_->UnregisterDataSource(this);
        RemoveFreeNotification(dataSet_);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        FreeNotification(dataSet_);
        dataSet_->RegisterDataSource(this);
    }
    // The new dataset may be in a different state, or be null, which yields dsInactive.
    UpdateState();
}

bool MasterChainReaches(const TDataSource* source,
                        const std::function<bool(const TDataSource*, const TDataSet*)>& hit) {
    // Bounded: a loop that does not pass through what we look for must not hang us.
    for (int hops = 0; source != nullptr && hops < 1000; ++hops) {
        const TDataSet* dataSet = source->DataSet();
        // The hit test runs before the null check, so `hit` also sees a source that has no
        // dataset.
        if (hit(source, dataSet)) return true;
        if (dataSet == nullptr) return false;
        source = dataSet->GetDataSource();
    }
    return false;
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    if (dataSet == nullptr) return false;
    // The walk starts at the dataset's own master source. For example, with B fed by this source
    // and A fed by a source on B, the walk goes from A's source to B and then to this source,
    // which is a hit.
    return MasterChainReaches(dataSet->GetDataSource(),
                              [this](const TDataSource* s, const TDataSet*) { return s == this; });
}

void TDataSource::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    UpdateState();
}

void TDataSource::Edit() {
    // No null check is needed here, because UpdateState only yields dsBrowse when enabled_ is set
    // and dataSet_ is not null.
    if (AutoEdit && state_ == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddDataLink(TDataLink* link) {
    links_.push_back(link);
    // The dataset's buffer count depends on its sources' links, so it is recounted on every add.
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    // Skipped while the dataset is being torn down, since it will not need buffers again.
    if (dataSet_ != nullptr && !dataSet_->Destroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
    // For example, with the source disabled the state is dsInactive even while the dataset is
    // editing.
    const TDataSetState state = enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
    if (state == state_) return;
    state_ = state;
    // Links hear of the change before the OnStateChange handler runs.
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange) OnStateChange(*this);
}

void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info) {
    // Dispatch walks a copy, so a link may add or remove links while it handles the event.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event except deUpdateState.
    if (state_ == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange)
                OnDataChange(*this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default: break;
    }
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component == dataSet_) SetDataSet(nullptr);
}

}  // namespace orrisel::data
