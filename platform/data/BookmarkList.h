#pragma once
// The records selected in a multi-select grid, as bookmarks kept in the
// dataset's order.
#include "platform/data/DataSetTypes.h"

#include <functional>
#include <vector>

namespace orrisel::data {

class TDataLink;
class TDataSet;

class TBookmarkList {
public:
    explicit TBookmarkList(TDataLink& link) : link_(link) {}

    int Count() const { return static_cast<int>(list_.size()); }
    const TBookmark& operator[](int index) const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool on);
    void Clear();
    // Where `bookmark` is or would go (dataset order); true when present.
    bool Find(const TBookmark& bookmark, int& index) const;
    int IndexOf(const TBookmark& bookmark) const;
    // Deletes every selected record from the dataset.
    void Delete();
    // Drops bookmarks whose records are gone; true when any was.
    bool Refresh();
    // The grid's link became active or inactive: a new dataset starts empty.
    void LinkActive(bool active);

    std::function<void()> OnChange;

private:
    TDataSet& DataSet() const;
    TBookmark CurrentBookmark() const;
    void Changed();

    TDataLink& link_;
    std::vector<TBookmark> list_;
};

}  // namespace orrisel::data
