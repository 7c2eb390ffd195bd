#pragma once
// The base of every named, owned object: an owner frees the components it
// owns, and components told of each other's end drop their references.
#include <string>
#include <vector>

namespace orrisel::data {

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Names are unique (ignoring case) among the components of one owner.
    virtual void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Asks to be told (Notification opRemove) when `component` goes away,
    // whoever owns it.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    bool Destroying() const { return destroying_; }
    bool Loading() const { return loading_; }
    void SetLoading(bool on) { loading_ = on; }

    int Tag = 0;

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    // Called first by destructors of derived classes that must act while
    // still whole; safe to call more than once.
    void BeginDestroy();

private:
    void NotifyAll(TComponent* component, TOperation operation);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
    bool loading_ = false;
};

}  // namespace orrisel::data
