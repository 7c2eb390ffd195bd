#include "engine/index/PageCache.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace orrisel::engine {

std::size_t TPageCache::StartingBudget() {
    // Read once: every open makes a cache, and the environment is the process's.
    static const std::size_t budget = [] {
        const char* text = std::getenv("ORRISEL_INDEX_PAGE_BUDGET");
        if (text == nullptr) return DefaultBudget;
        const std::string_view value(text);
        std::size_t bytes = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
        return error == std::errc{} && end == value.data() + value.size() ? bytes : DefaultBudget;
    }();
    return budget;
}

void TPageCache::SetBudget(std::size_t bytes) {
    capacity_ = std::max(bytes / idx::PageSize, MinPages);
}

TPage* TPageCache::Lookup(std::uint8_t slot, std::uint32_t position) {
    if (position == 0) return nullptr;  // an emptied page's position
    TPage*& recent = recent_[RecentIndex(slot, position)];
    if (recent == nullptr || recent->Position() != position || recent->Format().slot != slot) {
        const auto found = byPosition_.find(Key(slot, position));
        if (found == byPosition_.end()) return nullptr;
        recent = found->second;
    }
    return recent;
}

TPage* TPageCache::Find(std::uint8_t slot, std::uint32_t position) {
    TPage* page = Lookup(slot, position);
    if (page != nullptr) lists_.Use(*page);
    return page;
}

TPage* TPageCache::FindPinned(std::uint8_t slot, std::uint32_t position, bool& pinned) {
    TPage* page = Lookup(slot, position);
    // The pin moves the page to the pinned list as its newest: one move.
    if (page != nullptr) pinned = page->PinAsUsed();
    return page;
}

TPage* TPageCache::Grow() {
    pages_.push_back(std::make_unique<TCachedPage>());
    lists_.Add(*pages_.back());
    return pages_.back().get();
}

TPage* TPageCache::Reusable() {
    if (pages_.size() < capacity_) return Grow();
    TCacheEntry* free = lists_.Oldest(TCacheState::Free);
    if (free == nullptr) return nullptr;
    auto& page = static_cast<TPage&>(*free);
    Place(page, 0);
    lists_.Use(page);
    return &page;
}

TPage* TPageCache::OldestDirty() const {
    return static_cast<TPage*>(lists_.Oldest(TCacheState::Dirty));
}

void TPageCache::Place(TPage& page, std::uint32_t position) {
    // Only a page object that leaves a position changes what a kept pointer
    // may point at; one placed from none (new, or emptied when it left its
    // last position, which counted then) or where it was already read (a
    // read takes such an object) holds what no keeper met.
    if (page.Position() != 0 && page.Position() != position) Changed();
    if (position != page.Position()) ForgetFileImage(page);
    if (page.Position() != 0) byPosition_.erase(Key(page.Format().slot, page.Position()));
    page.SetPosition(position);
    if (position != 0) byPosition_[Key(page.Format().slot, position)] = &page;
}

const std::uint8_t* TPageCache::FileImage(const TPage& page) const {
    const auto& image = static_cast<const TCachedPage&>(page).fileImage;
    return image.empty() ? nullptr : image.data();
}

void TPageCache::ExchangeFileImage(TPage& page, std::vector<std::uint8_t>& image, std::size_t end) {
    Cached(page).fileImage.swap(image);
    Cached(page).fileImageEnd = end;
    page.NoteStoredImage();
}

std::uint8_t* TPageCache::FileImageToStoreOver(TPage& page) {
    auto& image = Cached(page).fileImage;
    return image.empty() ? nullptr : image.data();
}

void TPageCache::StoredOver(TPage& page, std::size_t end) {
    Cached(page).fileImageEnd = end;
    page.NoteStoredImage();
}

std::uint8_t* TPageCache::FileImageToFill(TPage& page) {
    auto& image = Cached(page).fileImage;
    image.resize(idx::PageSize);
    Cached(page).fileImageEnd = idx::PageSize;
    return image.data();
}

void TPageCache::ForgetFileImage(TPage& page) { Cached(page).fileImage.clear(); }

void TPageCache::ForgetFileImages() {
    for (const auto& page : pages_) page->fileImage.clear();
}

void TPageCache::Forget() {
    Changed();
    byPosition_.clear();
    for (const auto& page : pages_) {
        page->ClearPins();
        page->SetUp(page->Format());
        page->SetPosition(0);
        page->fileImage.clear();
    }
}

void TPageCache::UnpinAll() {
    lists_.ForEach(TCacheState::Pinned, [](TCacheEntry& e) { e.ClearPins(); });
}

bool TPageCache::KeepsEveryPage(std::size_t count) {
    if (pages_.size() > count || lists_.Count(TCacheState::Free) != pages_.size()) return false;
    bool placed = true;
    lists_.ForEach(TCacheState::Free, [&](TCacheEntry& e) { placed = placed && static_cast<TPage&>(e).Position() != 0; });
    return placed;
}

void TPageCache::KeepNewestClean(std::size_t count) {
    // A table closed and opened statement after statement keeps all its
    // pages each time: the answer without the list of kept pages built.
    if (KeepsEveryPage(count)) return;
    std::vector<const TPage*> kept;  // newest first
    kept.reserve(std::min(count, lists_.Count(TCacheState::Free)));
    lists_.ForEach(TCacheState::Free, [&](TCacheEntry& e) {
        const auto& page = static_cast<const TPage&>(e);
        if (kept.size() < count && page.Position() != 0) kept.push_back(&page);
    });
    if (kept.size() == pages_.size()) return;
    ForgetRecent();
    byPosition_.clear();
    std::sort(kept.begin(), kept.end());
    std::erase_if(pages_, [&](const auto& page) { return !std::binary_search(kept.begin(), kept.end(), page.get()); });
    for (const auto& page : pages_) byPosition_[Key(page->Format().slot, page->Position())] = page.get();
}

void TPageCache::Trim() {
    Changed();
    ForgetRecent();
    TrimCacheEntries(pages_, capacity_, [&](TPage& page) {
        if (page.Position() != 0) byPosition_.erase(Key(page.Format().slot, page.Position()));
    });
}

void TPageCache::Clear() {
    Changed();
    ForgetRecent();
    byPosition_.clear();
    pages_.clear();
}

}  // namespace orrisel::engine
