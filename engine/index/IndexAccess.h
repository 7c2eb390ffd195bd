#pragma once
// What the parts of an index file (tree, cursor, record filters, the
// optimiser's view, the integrity check) need of the file they belong to:
// its pages, the current index and its keys, a few header facts, and one
// another. TIndexFile implements it and owns the parts; the parts include
// this header, never IndexFile.h, so no part reaches back into the file.
//
// Costs: a page fetch is one virtual call; a key comparison and a look at
// the table are none. The table and the current key layout live here, so
// CompareKeys is a direct call on the layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/DbEngineError.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/IndexKey.h"
#include "engine/index/IndexPage.h"
#include "engine/index/IndexTable.h"

namespace orrisel::engine {

class TIndexCursor;
class TIndexTree;
class TPageRef;

class TIndexAccess {
public:
    TIndexAccess(const TIndexAccess&) = delete;
    TIndexAccess& operator=(const TIndexAccess&) = delete;

    // Pages of the current index. GetPage answers false with no page when
    // the operation has to start over (another process changed the table).
    virtual bool GetPage(std::uint32_t position, bool asNew, TPage*& page) = 0;
    void ReleasePage(TPage* page) {
        if (page != nullptr) page->UnpinAsUsed();
    }
    // A page taken from the free chain or appended: set up empty, dirty, pinned.
    virtual TPage* AllocatePage() = 0;
    // Makes sure the next `count` AllocatePage calls neither read nor are
    // refused: the free chain's pages they take are read, checked as
    // AllocatePage checks them and pinned into `pins`, and the rest fit
    // below the file's largest size (9479 otherwise). Changes nothing.
    virtual void ReservePages(int count, std::vector<TPageRef>& pins) = 0;
    // The page goes onto the current index's free chain.
    virtual void FreePage(TPage& page) = 0;
    // Changes of what the cached page objects of the current index may
    // hold: the cache's own (TPageCache::Changes) and the index's pages
    // freed or taken. Another index's pages freed or taken leave it as it was.
    virtual std::uint64_t PageChanges() const = 0;
    virtual std::uint32_t RootPosition() const = 0;
    virtual void SetRootPosition(std::uint32_t position) = 0;
    // The file position a new page is appended at (the file's end).
    virtual std::uint32_t AppendPosition() const = 0;
    // Raises the page-corruption status naming the file.
    [[noreturn]] void PageCorrupt() const { RaiseEngineError(status::CorruptIndexBuffers, IndexFileName()); }
    virtual const std::string& IndexFileName() const = 0;

    // The current index and its keys.
    virtual std::uint8_t CurrentIndexSlot() const = 0;
    virtual void SetCurrentIndex(std::uint8_t slot) = 0;
    // No index current, or index 0 of a table without primary index.
    virtual bool BitmapMode() const = 0;
    const TKeyLayout& CurrentLayout() const { return *layout_; }
    std::size_t CurrentKeySize() const { return layout_->keySize; }
    // Over the current layout unless another is given. Keys that compare as
    // their bytes (the system index's, numbers') do so inline: the tree's
    // checks of runs of keys make one or two a key.
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, bool descending,
                    const TKeyLayout* layout = nullptr) const {
        const TKeyLayout& used = layout != nullptr ? *layout : *layout_;
        if (KeysCompareAsBytes(used)) return CompareKeyBytes(a, b, length, descending);
        return engine::CompareKeys(used, a, b, length, descending);
    }
    // Keys of the current index that compare with a stored constant as `op`
    // (keyop); 0 in bitmap mode.
    virtual std::uint32_t EstimateKeyCount(int op, const std::uint8_t* constant, std::size_t partialLength) = 0;

    // Header facts.
    virtual std::uint32_t HeaderRecordCount() const = 0;
    virtual bool GetNoPrimaryIndex() const = 0;
    virtual int GetSecondaryIndexCount() const = 0;
    virtual TIndexDescriptor GetIndexDescriptor(int slot) const = 0;

    TIndexTable& Table() const { return table_; }
    virtual TIndexTree& Tree() = 0;
    virtual TIndexCursor& Cursor() = 0;

protected:
    explicit TIndexAccess(TIndexTable& table) : table_(table) {}
    ~TIndexAccess() = default;

    TIndexTable& table_;
    // The layout of no index: no key.
    const TKeyLayout noLayout_;
    // The current index's key layout, kept by the file for as long as the
    // index's definition stays; the file points it elsewhere as the index changes.
    const TKeyLayout* layout_ = &noLayout_;
};

}  // namespace orrisel::engine
