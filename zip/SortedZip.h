#pragma once
// Archive entries kept in one of the orders the library offers.
#include "zip/ObjectList.h"
#include "zip/ZipHeaderInfo.h"

namespace orrisel::zip {

enum class TZipSortMode {
    ByName,
    ByFileName,
    ByDirectoryName,
    ByDate,
    ByCompressedSize,
    ByUnCompressedSize,
    ByRate,
    ByNone,
};

class TSortedZip : public TSortedObjectList {
public:
    explicit TSortedZip(TDuplicates duplicates, TZipSortMode mode = TZipSortMode::ByNone)
        : TSortedObjectList(duplicates), sortMode_(mode) {}

    TZipSortMode SortMode() const noexcept { return sortMode_; }
    // Only while the list is empty: the order of held entries would break.
    void SetSortMode(TZipSortMode mode);
    TZipHeaderInfo* Entry(int index) const { return static_cast<TZipHeaderInfo*>(Items(index)); }

    int Compare(const void* key1, const void* key2) const override;

private:
    TZipSortMode sortMode_;
};

}  // namespace orrisel::zip
