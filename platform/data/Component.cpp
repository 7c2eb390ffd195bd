/*
 * Keeps an ownership tree: each component sits in its owner's list, and an owner deletes its
 * children when it is destroyed. A separate, two-way free-notification list links components
 * regardless of ownership. Insertion and removal are reported to every other child and then to the
 * owner through Notification. Destruction first tells each free-notification partner with
 * opRemove, then deletes the children, then leaves the owner. Names are kept unique among one
 * owner's children, ignoring case.
 */
#include "platform/data/Component.h"

#include "platform/data/DatabaseError.h"
#include "platform/os/Collation.h"

#include <algorithm>

namespace orrisel::data {

namespace {
void Erase(std::vector<TComponent*>& list, TComponent* c) {
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}
}  // namespace

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Marks destroying_ first, so handlers called below can see this component is going.
    BeginDestroy();
    // Tell those who asked, then free what we own (each child removes itself).
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        // The partner's back-reference is erased before it is notified, so its handler cannot
        // reach this entry again.
        Erase(other->freeNotifies_, this);
        other->Notification(this, TOperation::opRemove);
    }
    while (!components_.empty()) delete components_.back();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() { destroying_ = true; }

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    // Empty names are never checked, so any number of unnamed components may share an owner.
    if (owner_ != nullptr && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other != nullptr && other != this)
            throw EDatabaseError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (os::AnsiSameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // Checked before the move: a refused component stays with its old owner.
    if (!component->name_.empty() && FindComponent(component->name_) != nullptr)
        throw EDatabaseError("A component named " + component->name_ + " already exists");
    // A component belongs to at most one owner, so it is taken from the old one before joining
    // this list.
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    NotifyAll(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    NotifyAll(component, TOperation::opRemove);
    Erase(components_, component);
    component->owner_ = nullptr;
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    // A copy: a handler may add or remove components.
    const std::vector<TComponent*> list = components_;
    for (TComponent* c : list)
        if (c != component) c->Notification(component, operation);
    // The owner hears last, after every other child.
    Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    // Both sides record each other once, so a repeated request for the same pair does nothing.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
        component->freeNotifies_.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    Erase(freeNotifies_, component);
    Erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace orrisel::data
