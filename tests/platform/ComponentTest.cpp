/*
 * Checks component ownership: an owner frees the components it owns, a component deleted early
 * leaves its owner's list, and free notifications reach a watcher even under another owner. It
 * also checks that names are unique within an owner regardless of case. TWatcher records each
 * destruction in a shared log and clears its watched pointer when told that this target is being
 * removed.
 */
#include "platform/data/Component.h"
#include "platform/data/DatabaseError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orrisel::data;

namespace {

class TWatcher : public TComponent {
public:
    TWatcher(TComponent* owner, std::vector<std::string>& log, std::string name)
        : TComponent(owner), log_(log), tag_(std::move(name)) {}
    // The entry is logged in the destructor body, before the base TComponent destructor frees
    // owned components, so an owner's entry comes before those of the components it owns.
    ~TWatcher() override { log_.push_back("free " + tag_); }
    TComponent* watched = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        // Only the removal of the watched target clears the pointer; every other notification is
        // ignored.
        if (op == TOperation::opRemove && c == watched) {
            watched = nullptr;
            log_.push_back(tag_ + " lost its target");
        }
    }

private:
    std::vector<std::string>& log_;
    std::string tag_;
};

}  // namespace

TEST(ComponentTest, OwnerFreesWhatItOwns) {
    std::vector<std::string> log;
    auto* owner = new TWatcher(nullptr, log, "owner");
    new TWatcher(owner, log, "a");
    auto* b = new TWatcher(owner, log, "b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Deleting b takes it out of the owner's list, so the count drops from 2 to 1 and the owner
    // does not free b a second time.
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    // b was freed by hand, then the owner logged itself before freeing a.
    EXPECT_EQ(log, (std::vector<std::string>{"free b", "free owner", "free a"}));
}

TEST(ComponentTest, FreeNotificationReachesOthersOfAnyOwner) {
    std::vector<std::string> log;
    // form is on the stack, so its destructor frees watcher at the end of the test.
    TWatcher form(nullptr, log, "form");
    auto* target = new TWatcher(nullptr, log, "target");
    auto* watcher = new TWatcher(&form, log, "watcher");
    watcher->watched = target;
    // target has no owner, so only this registration makes its destruction notify watcher.
    watcher->FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_EQ(log[0], "free target");
    // The notification arrives after target's destructor body has logged, so it comes second.
    EXPECT_EQ(log[1], "watcher lost its target");
}

TEST(ComponentTest, NamesAreUniqueWithinAnOwnerIgnoringCase) {
    // owner is on the stack and frees a and b when the test ends.
    TComponent owner;
    auto* a = new TComponent(&owner);
    a->SetName("MainTable");
    auto* b = new TComponent(&owner);
    // "maintable" clashes with "MainTable" because names are compared without case.
    EXPECT_THROW(b->SetName("maintable"), EDatabaseError);
    b->SetName("MainSource");
    EXPECT_EQ(owner.FindComponent("MAINTABLE"), a);
    EXPECT_EQ(owner.FindComponent("none"), nullptr);
    TComponent other;
    auto* twin = new TComponent(&other);
    twin->SetName("MAINTABLE");
    // twin's name "MAINTABLE" clashes with a's name, so owner refuses to take it.
    EXPECT_THROW(owner.InsertComponent(twin), EDatabaseError);
    EXPECT_EQ(twin->Owner(), &other);  // refused, so still owned (and freed) by its old owner
}
