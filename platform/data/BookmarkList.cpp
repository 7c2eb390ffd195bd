/*
 * Keeps the bookmarks of selected records sorted by the dataset's CompareBookmarks, so Find can
 * binary-search them. OnChange fires after each change that alters the list. Selection always
 * works on the current record's bookmark. Delete and Refresh check the list against the live
 * dataset, and a change in the link's activation empties it. Methods that need the dataset throw
 * when the link is inactive or has none.
 */
#include "platform/data/BookmarkList.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::data {

TDataSet& TBookmarkList::DataSet() const {
    TDataSet* ds = link_.DataSet();
    if (ds == nullptr || !link_.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    return *ds;
}

const TBookmark& TBookmarkList::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return list_[static_cast<std::size_t>(index)];
}

TBookmark TBookmarkList::CurrentBookmark() const {
    // An inactive link has no current record, so callers get an empty bookmark rather than an
    // error.
    if (!link_.Active()) return {};
    return DataSet().GetBookmark();
}

void TBookmarkList::Changed() {
    if (OnChange) OnChange();
}

// On a miss, lo ends at the insertion point. For example, entries ordered as 10, 20, 30 and a
// search for 25 give index 2. With the link inactive no comparison is made and index is 0.
bool TBookmarkList::Find(const TBookmark& bookmark, int& index) const {
    int lo = 0;
    int hi = Count() - 1;
    if (link_.Active()) {
        TDataSet& ds = DataSet();
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const int c = ds.CompareBookmarks(list_[static_cast<std::size_t>(mid)], bookmark);
            if (c == 0) {
                index = mid;
                return true;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    }
    index = lo;
    return false;
}

int TBookmarkList::IndexOf(const TBookmark& bookmark) const {
    int index = -1;
    return Find(bookmark, index) ? index : -1;
}

bool TBookmarkList::CurrentRowSelected() const {
    const TBookmark current = CurrentBookmark();
    return !current.empty() && IndexOf(current) >= 0;
}

void TBookmarkList::SetCurrentRowSelected(bool on) {
    const TBookmark current = CurrentBookmark();
    if (current.empty()) return;
    int index = 0;
    const bool present = Find(current, index);
    // Nothing is done when the row is already in the wanted state, so OnChange fires only on a
    // real change.
    if (present == on) return;
    // Inserting at Find's index keeps the list in dataset order.
    if (on)
        list_.insert(list_.begin() + index, current);
    else
        list_.erase(list_.begin() + index);
    Changed();
}

void TBookmarkList::Clear() {
    if (list_.empty()) return;
    list_.clear();
    Changed();
}

void TBookmarkList::Delete() {
    TDataSet& ds = DataSet();
    ds.DisableControls();
    try {
        // From the last, so earlier bookmarks stay where they were.
        while (!list_.empty()) {
            const TBookmark bookmark = list_.back();
            list_.pop_back();
            // Bookmarks the dataset no longer accepts are dropped without deleting anything.
            if (!ds.BookmarkValid(bookmark)) continue;
            ds.GotoBookmark(bookmark);
            ds.Delete();
        }
    } catch (...) {
        ds.EnableControls();
        Changed();
        throw;
    }
    ds.EnableControls();
    Changed();
}

bool TBookmarkList::Refresh() {
    TDataSet& ds = DataSet();
    const std::size_t before = list_.size();
    // Keeps only the bookmarks BookmarkValid accepts. The size comparison tells whether anything
    // went, so OnChange fires only then.
    std::erase_if(list_, [&](const TBookmark& b) { return !ds.BookmarkValid(b); });
    if (list_.size() == before) return false;
    Changed();
    return true;
}

void TBookmarkList::LinkActive(bool) { Clear(); }

}  // namespace orrisel::data
