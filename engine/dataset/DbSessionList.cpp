/*
 * Implements the process-wide session list: name lookup with case-insensitive comparison, a bitmap
 * of automatic session numbers guarded by the list's recursive mutex, registration of session
 * links, and a default session made lazily. Sessions() is the usual way in: it gets the singleton
 * through Instance(), which sets up the engine locks first, and then makes the default session
 * through the maker that the session module supplied. The list holds plain pointers to registered
 * sessions and owns only the default session.
 */
#include "engine/dataset/DbSessionList.h"

#include <algorithm>

#include "engine/dataset/ComponentMessages.h"
#include "engine/base/DbSession.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

TDbSessionList::~TDbSessionList() {
    // Freeing the default session stops the engine.
    default_.reset();
}

TDbSessionLink* TDbSessionList::FindSession(std::string_view name) const {
    if (name.empty()) return DefaultSession();
    for (TDbSessionLink* session : sessions_)
        if (os::AnsiCompareText(session->SessionName(), name) == 0) return session;
    return nullptr;
}

TDbSessionLink& TDbSessionList::GetSession(std::string_view name) const {
    TDbSessionLink* session = FindSession(name);
    if (session == nullptr) ComponentError(msg::InvalidSessionName, name);
    return *session;
}

int TDbSessionList::TakeAutoNumber() {
    std::lock_guard guard(lock_);
    // Finds the first unused slot. With {used, free, used} the search stops at index 1, which is
    // marked used and returned as 1. With {used, used} it reaches the end, so the number is 2,
    // equal to the old size, and push_back adds slot 2 as used.
    auto free = std::find(autoNumbers_.begin(), autoNumbers_.end(), false);
    const auto number = static_cast<std::size_t>(free - autoNumbers_.begin());
    if (free == autoNumbers_.end()) autoNumbers_.push_back(true);
    else *free = true;
    return static_cast<int>(number);
}

void TDbSessionList::ReleaseAutoNumber(int number) {
    std::lock_guard guard(lock_);
    // Negative or unknown numbers are ignored, and releasing a free number changes nothing. The
    // vector never shrinks, so later takes reuse the lowest released slot.
    if (number >= 0 && static_cast<std::size_t>(number) < autoNumbers_.size())
        autoNumbers_[static_cast<std::size_t>(number)] = false;
}

void TDbSessionList::Add(TDbSessionLink* session) { sessions_.push_back(session); }

void TDbSessionList::Remove(TDbSessionLink* session) {
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

TDbSessionList& TDbSessionList::Instance() {
    // The engine's locks are made first so they outlive the list, whose end
    // stops the engine.
    EngineFileLock();
    EngineFormatLock();
    static TDbSessionList list;
    return list;
}

void TDbSessionList::EnsureDefaultSession() {
    // With no maker set, defaultMade_ stays false, so a call made after the maker is set still
    // makes the session.
    if (defaultMade_ || makeDefault_ == nullptr) return;
    defaultMade_ = true;  // first: the new session's constructor comes back here
    default_ = makeDefault_();
}

TDbSessionList& Sessions() {
    // Instance() alone never makes the default session; only this path does.
    TDbSessionList& list = TDbSessionList::Instance();
    list.EnsureDefaultSession();
    return list;
}

}  // namespace orrisel::engine
