#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "../DataFileTestSupport.h"
#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/ChangedSpan.h"
#include "engine/index/IndexPage.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes U16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

Bytes U32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

struct PackCase {
    const char* name;
    TPageFormat format;
    std::uint8_t kind;
    std::vector<std::pair<Bytes, std::uint32_t>> entries;  // key, value (child pages count value / 4096)
    Bytes expected;                                        // entry area
    std::uint16_t used;
};

std::vector<PackCase> PackCases() {
    const Bytes shared(300, 'k');
    const Bytes longA = Cat({shared, Text("0123456789")});
    const Bytes longB = Cat({shared, Text("99"), Bytes(8, 0)});
    const Bytes quirk = Cat({Text("a"), Bytes(256, 0)});
    return {
        {"children", {3, 0, false, true, 0, false}, 0, {{Text("abc"), 4096}, {Text("abd"), 8192}},
         Cat({Text("abc"), U32(4096), U32(1), Text("abd"), U32(8192), U32(2)}), 0},
        {"leaf mode 0", {3, 0, false, true, 0, false}, 3, {{Text("abc"), 5}, {Text("abd"), 6}},
         Cat({Text("abc"), U32(5), Text("abd"), U32(6)}), 0},
        {"leading bytes", {4, 0, false, true, 1, false}, 3, {{Text("abcd"), 1}, {Text("abxy"), 2}},
         Cat({U16(0), Text("abcd"), U32(1), U16(2), Text("xy"), U32(2)}), 18},
        {"trailing zeros before the identity", {8, 1, false, false, 2, true}, 2,
         {{Cat({Text("ab"), Bytes(2, 0), Bytes{0x80, 0, 0, 7}}), 9}},
         Cat({U16(2), Text("ab"), Bytes{0x80, 0, 0, 7}, U32(9)}), 12},
        {"both, leading count capped", {310, 0, false, true, 3, false}, 3, {{longA, 1}, {longB, 2}},
         Cat({Bytes{0, 0}, longA, U32(1), Bytes{255, 8}, Bytes(longB.begin() + 255, longB.end() - 8), U32(2)}),
         static_cast<std::uint16_t>(316 + 53)},
        {"trailing count examines the span mod 256", {257, 0, false, true, 2, false}, 3, {{quirk, 1}},
         Cat({U16(1), Bytes(quirk.begin(), quirk.end() - 1), U32(1)}), 262},
    };
}

TEST(IndexPageTest, PackedFormsAreExact) {
    for (const PackCase& c : PackCases()) {
        SCOPED_TRACE(c.name);
        TPage page;
        page.SetUp(c.format);
        page.SetPosition(4096);
        page.SetKind(c.kind);
        page.SetCurrentPosition(0);
        std::uint32_t count = 1;
        for (const auto& [key, value] : c.entries) page.InsertEntry(key.data(), value, count++);
        std::array<std::uint8_t, 4096> image{};
        page.Store(image.data());
        EXPECT_EQ(image[0], c.kind);
        EXPECT_EQ(LoadU16(&image[1]), c.entries.size());
        EXPECT_EQ(LoadU16(&image[11]), c.used);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), image.begin() + 13));
        EXPECT_TRUE(std::all_of(image.begin() + 13 + static_cast<std::ptrdiff_t>(c.expected.size()), image.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // Unpacking gives the same page back.
        TPage again;
        again.SetUp(c.format);
        ASSERT_TRUE(again.Load(image.data(), false, 3 * 4096));
        std::array<std::uint8_t, 4096> second{};
        again.Store(second.data());
        EXPECT_EQ(image, second);
    }
}

// A page filled by appends (the build from sorted keys) is the page the
// inserts after the last entry make: same stored bytes, used bytes, counts
// and current entry, on every level and packing.
TEST(IndexPageTest, AppendedEntriesMakeTheInsertedPage) {
    for (const PackCase& c : PackCases()) {
        SCOPED_TRACE(c.name);
        TPage inserted, appended;
        for (TPage* page : {&inserted, &appended}) {
            page->SetUp(c.format);
            page->SetPosition(4096);
            page->SetKind(c.kind);
            page->SetCurrentPosition(0);
        }
        std::uint32_t count = 3;
        for (const auto& [key, value] : c.entries) {
            inserted.SetCurrentPosition(inserted.EntryCount());
            inserted.InsertEntry(key.data(), value, count);
            appended.AppendEntry(key.data(), value, count);
            count += 2;
            EXPECT_EQ(appended.CurrentPosition(), inserted.CurrentPosition());
            EXPECT_EQ(appended.UsedBytes(), inserted.UsedBytes());
            EXPECT_EQ(appended.TotalKeyCount(), inserted.TotalKeyCount());
        }
        std::array<std::uint8_t, 4096> a{}, b{};
        inserted.Store(a.data());
        appended.Store(b.data());
        EXPECT_EQ(a, b);
        EXPECT_EQ(LoadU16(&b[11]), c.used);
    }
}

TEST(IndexPageTest, AKindOfAnotherLevelKeepsKeysAndValues) {
    TPage page;
    page.SetUp({6, 0, false, true, 0, false});
    page.SetKind(idx::KindLeaf);
    page.SetCurrentPosition(0);
    const std::vector<Bytes> keys = {Text("aaaaaa"), Text("bbbbbb"), Text("cccccc")};
    for (std::size_t i = 0; i < keys.size(); ++i) page.InsertEntry(keys[i].data(), 40 + i, 1);
    for (std::uint8_t kind : {idx::KindInner, idx::KindRootLeaf}) {
        page.SetKind(kind);
        ASSERT_EQ(page.EntryCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_TRUE(std::equal(keys[n - 1].begin(), keys[n - 1].end(), page.Key(n))) << int(kind) << " " << n;
            EXPECT_EQ(page.Value(n), 39u + n);
        }
    }
}

TEST(IndexPageTest, CapacityAndPins) {
    TPage page;
    page.SetUp({10, 0, false, true, 0, false});
    page.SetKind(3);
    EXPECT_EQ(page.Capacity(), 255);
    page.SetKind(0);
    EXPECT_EQ(page.Capacity(), 204);
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(page.Pin());
    EXPECT_FALSE(page.Pin());
}

// Keys inserted into a leaf together (a run of swapped keys) leave the page
// exactly as inserting them one after the other does: the same stored
// bytes, packed sizes, count, key total and current entry, for every packing,
// at the front, amid and past the last entry, from one key to many.
TEST(IndexPageTest, LeafEntriesInsertedTogetherMatchInsertsOneByOne) {
    const std::vector<TPageFormat> formats = {{12, 0, false, true, 1, false}, {12, 1, false, false, 2, true},
                                              {12, 1, false, false, 3, true}, {300, 0, false, true, 3, false},
                                              {10, 0, false, true, 0, false}};
    std::mt19937 random(28);
    for (const TPageFormat& format : formats) {
        SCOPED_TRACE(::testing::Message() << "key size " << format.keySize << " mode " << int(format.compression));
        const std::size_t k = format.keySize;
        // Keys share leading bytes and end in runs of zeros, so every count varies.
        auto makeKey = [&] {
            Bytes key(k, 0);
            const std::size_t body = random() % (k + 1);
            for (std::size_t i = 0; i < body; ++i) key[i] = "ab"[random() % 2 == 0 || i < k / 2 ? 0 : 1];
            if (format.identitySuffix) key[k - 1 - random() % 4] = static_cast<std::uint8_t>(random());
            return key;
        };
        for (int trial = 0; trial < 60; ++trial) {
            TPage together, single;
            for (TPage* page : {&together, &single}) {
                page->SetUp(format);
                page->SetKind(idx::KindLeaf);
            }
            const int existing = static_cast<int>(random() % 12);
            for (int n = 0; n < existing; ++n) {
                const Bytes key = makeKey();
                for (TPage* page : {&together, &single}) {
                    page->SetCurrentPosition(n);
                    page->InsertEntry(key.data(), 100 + n, 0);
                }
            }
            // Known totals are kept up to date as entries come.
            if (trial % 2 == 0) ASSERT_EQ(together.TotalKeyCount(), single.TotalKeyCount());
            const int count = 1 + static_cast<int>(random() % 9);
            Bytes keys;
            std::vector<std::uint32_t> values;
            for (int n = 0; n < count; ++n) {
                const Bytes key = makeKey();
                keys.insert(keys.end(), key.begin(), key.end());
                values.push_back(500 + static_cast<std::uint32_t>(n));
            }
            const int after = trial % 3 == 0 ? 0 : trial % 3 == 1 ? existing : static_cast<int>(random() % (existing + 1));
            together.SetCurrentPosition(after);
            together.InsertLeafEntries(keys.data(), k, values.data(), count);
            single.SetCurrentPosition(after);
            for (int n = 0; n < count; ++n) single.InsertEntry(keys.data() + n * k, values[n], 0);
            ASSERT_EQ(together.EntryCount(), single.EntryCount()) << "trial " << trial;
            ASSERT_EQ(together.CurrentPosition(), single.CurrentPosition()) << "trial " << trial;
            ASSERT_EQ(together.UsedBytes(), single.UsedBytes()) << "trial " << trial;
            ASSERT_EQ(together.TotalKeyCount(), single.TotalKeyCount()) << "trial " << trial;
            ASSERT_EQ(together.Overfull(), single.Overfull()) << "trial " << trial;
            std::array<std::uint8_t, 4096> a{}, b{};
            together.Store(a.data());
            single.Store(b.data());
            ASSERT_EQ(a, b) << "trial " << trial;
        }
    }
}

// A page format and the kind of page the cases below store in it.
struct FormatCase {
    TPageFormat format;
    std::uint8_t kind;
};

// A page changed entry by entry stores exactly what unpacking it again
// (which recomputes a compressed leaf's packed counts and checks them against
// the stored ones) gives back; stored over the image its file holds, after
// one change or several, it packs the same bytes as from scratch.
TEST(IndexPageTest, ChangesPackLikeAFullRecompute) {
    const std::vector<FormatCase> cases = {
        {{12, 0, false, true, 1, false}, idx::KindRootLeaf}, {{12, 1, false, false, 2, true}, idx::KindRootLeaf},
        {{12, 1, false, false, 3, true}, idx::KindRootLeaf}, {{300, 0, false, true, 3, false}, idx::KindRootLeaf},
        {{10, 0, false, true, 0, false}, idx::KindRootLeaf}, {{10, 0, false, true, 0, false}, idx::KindRoot}};
    std::mt19937 random(16);
    for (const auto& [format, kind] : cases) {
        SCOPED_TRACE(::testing::Message() << "key size " << format.keySize << " mode " << int(format.compression)
                                          << " kind " << int(kind));
        const std::size_t k = format.keySize;
        const int most = static_cast<int>(std::min<std::size_t>(40, 3000 / (k + 8)));
        // Keys share leading bytes and end in runs of zeros, so every count varies.
        auto makeKey = [&] {
            Bytes key(k, 0);
            const std::size_t body = random() % (k + 1);
            for (std::size_t i = 0; i < body; ++i) key[i] = "ab"[random() % 2 == 0 || i < k / 2 ? 0 : 1];
            if (format.identitySuffix) key[k - 1 - random() % 4] = static_cast<std::uint8_t>(random());
            return key;
        };
        auto pick = [&](int count) { return count == 0 ? 0 : 1 + static_cast<int>(random() % count); };
        TPage page, other;
        page.SetUp(format);
        page.SetKind(kind);
        // Entries move only between pages of one level.
        const std::uint8_t otherKind = page.HasChildren() ? idx::KindInner : idx::KindLeaf;
        other.SetUp(format);
        other.SetKind(otherKind);
        std::vector<Bytes> model;
        std::array<std::uint8_t, 4096> fileImage{};
        page.Store(fileImage.data());
        page.NoteStoredImage();
        for (int step = 0; step < 1500; ++step) {
            const int count = page.EntryCount();
            switch (random() % 7) {
            case 0:
            case 1:
                if (count < most) {
                    const Bytes key = makeKey();
                    page.SetCurrentPosition(static_cast<int>(random() % (count + 1)));
                    page.InsertEntry(key.data(), 1 + step, 1);
                    model.insert(model.begin() + page.CurrentPosition() - 1, key);
                }
                break;
            case 2:
                page.SetCurrentPosition(pick(count));
                if (count > 0) model.erase(model.begin() + page.CurrentPosition() - 1);
                page.DeleteEntry();
                break;
            case 3:
                if (count > 0) {
                    const int n = pick(count);
                    model[n - 1] = makeKey();
                    page.SetKey(n, model[n - 1].data());
                }
                break;
            case 4:
                if (count > 2) {
                    const int first = pick(count - 1), many = 1 + static_cast<int>(random() % 2);
                    model.erase(model.begin() + first - 1, model.begin() + first - 1 + many);
                    page.RemoveEntries(first, many);
                }
                break;
            case 5:
                if (count > 0) {
                    const int n = pick(count);
                    page.SetValue(n, 5000 + step);
                    if (page.HasChildren()) page.SetSubtreeCount(pick(count), 1 + random() % 900);
                }
                break;
            default:
                if (count + 2 <= most) {
                    other.SetUp(format);
                    other.SetKind(otherKind);
                    const Bytes a = makeKey(), b = makeKey();
                    other.InsertEntry(a.data(), 7, 1);
                    other.InsertEntry(b.data(), 8, 1);
                    const bool front = random() % 2 == 0;
                    if (front) page.PrependEntries(other, 1, 2);
                    else page.AppendEntries(other, 1, 2);
                    model.insert(front ? model.begin() : model.end(), {a, b});
                }
            }
            // Every byte of an image is the page's: none is left from what the buffer held.
            std::array<std::uint8_t, 4096> image;
            image.fill(0x5A);
            page.Store(image.data());
            TPage again;
            again.SetUp(format);
            ASSERT_TRUE(again.Load(image.data(), false, 4096)) << "step " << step;
            ASSERT_EQ(again.UsedBytes(), page.UsedBytes());
            std::array<std::uint8_t, 4096> second;
            second.fill(0xC3);
            again.Store(second.data());
            ASSERT_EQ(image, second) << "step " << step;
            if (random() % 3 == 0) {
                std::array<std::uint8_t, 4096> over;
                over.fill(0xA5);
                std::size_t lent = 0;
                page.Store(over.data(), fileImage.data(), idx::PageSize, &lent);
                ASSERT_EQ(over, image) << "step " << step;
                // The bytes it says it took over as they stood are left out of
                // the comparison that finds what a write must carry.
                const TByteRange whole = ChangedSpan(fileImage.data(), over.data(), over.size());
                const TByteRange around =
                    ChangedSpanAround(fileImage.data(), over.data(), over.size(), {idx::PageHeaderSize, lent});
                ASSERT_EQ(around.offset, whole.offset) << "step " << step;
                ASSERT_EQ(around.length, whole.length) << "step " << step;
                // Stored over that image itself, nothing past where it says
                // its changes end differs from the file's image.
                std::array<std::uint8_t, 4096> own = fileImage;
                page.Store(own.data(), own.data(), idx::PageSize);
                ASSERT_EQ(own, image) << "step " << step;
                const std::size_t changeEnd = page.StoredChangeEnd();
                ASSERT_TRUE(std::equal(fileImage.begin() + changeEnd, fileImage.end(), image.begin() + changeEnd))
                    << "step " << step << ", changes said to end at " << changeEnd;
                fileImage = over;
                page.NoteStoredImage();
            }
            // A reused buffer that holds zeros only from some point on (before
            // or past where the page's entries end) is left as a clear one is.
            const std::size_t zerosFrom = random() % 4097;
            std::array<std::uint8_t, 4096> reused{};
            std::fill_n(reused.begin(), zerosFrom, std::uint8_t{0x3C});
            ASSERT_EQ(page.Store(reused.data(), nullptr, zerosFrom), page.Store(second.data())) << "step " << step;
            ASSERT_EQ(reused, image) << "step " << step << ", zeros from " << zerosFrom;
            ASSERT_EQ(again.EntryCount(), static_cast<int>(model.size()));
            for (int n = 1; n <= again.EntryCount(); ++n)
                ASSERT_TRUE(std::equal(model[n - 1].begin(), model[n - 1].end(), again.Key(n))) << "entry " << n;
        }
    }
}

// A fixed-size page whose entries changed only in place (an insert's
// counts on its path, a key or a value set) stored over its own file image
// copies only those entries and leaves the rest as the image holds them:
// the bytes are those of a store from scratch, and nothing changes past
// where the page says its changes end. Any change that moves entries, or
// a compressed leaf's key, takes the whole store again.
TEST(IndexPageTest, InPlaceChangesStoredOverTheImageEqualAStoreFromScratch) {
    const std::vector<FormatCase> cases = {
        {{9, 0, false, false, 0, false}, idx::KindRoot},  {{9, 1, false, false, 0, true}, idx::KindInner},
        {{4, 0, false, true, 0, false}, idx::KindInner},  {{40, 0, true, true, 0, false}, idx::KindRoot},
        {{8, 0, false, true, 0, false}, idx::KindLeaf},   {{12, 0, false, false, 0, false}, idx::KindRootLeaf}};
    std::mt19937 random(33);
    for (const auto& [format, kind] : cases) {
        SCOPED_TRACE(::testing::Message() << "key size " << format.keySize << " kind " << int(kind));
        TPage page;
        page.SetUp(format);
        page.SetKind(kind);
        const int most = std::min(page.Capacity(), 120);
        Bytes key(format.keySize, 0);
        for (int n = 1; n <= most; ++n) {
            for (auto& b : key) b = static_cast<std::uint8_t>(random());
            page.SetCurrentPosition(n - 1);
            page.InsertEntry(key.data(), static_cast<std::uint32_t>(n), 1 + random() % 500);
        }
        std::array<std::uint8_t, 4096> fileImage{};
        page.Store(fileImage.data());
        page.NoteStoredImage();
        ASSERT_EQ(page.StoredChangeEnd(), idx::PageHeaderSize) << "nothing changed since the image";
        int shortcuts = 0;
        for (int round = 0; round < 300; ++round) {
            const int count = page.EntryCount();
            int last = 0;
            for (int change = 1 + static_cast<int>(random() % 3); change > 0; --change) {
                const int n = 1 + static_cast<int>(random() % count);
                switch (random() % 3) {
                case 0:
                    page.SetValue(n, 1 + random() % 90000);
                    break;
                case 1:
                    for (auto& b : key) b = static_cast<std::uint8_t>(random());
                    page.SetKey(n, key.data());
                    break;
                default:
                    // A leaf entry counts one key: nothing changes there.
                    if (!page.HasChildren()) continue;
                    page.SetSubtreeCount(n, 1 + random() % 90000);
                }
                last = std::max(last, n);
            }
            // Now and then one that moves entries: the store is whole again.
            const bool moved = random() % 5 == 0;
            if (moved) {
                page.SetCurrentPosition(1 + static_cast<int>(random() % count));
                page.DeleteEntry();
                for (auto& b : key) b = static_cast<std::uint8_t>(random());
                page.SetCurrentPosition(static_cast<int>(random() % page.EntryCount()));
                page.InsertEntry(key.data(), 7, 3);
            }
            const std::size_t changeEnd = page.StoredChangeEnd();
            if (moved || last == count) {
                ASSERT_EQ(changeEnd, idx::PageSize) << "round " << round;
            } else {
                ASSERT_LT(changeEnd, idx::PageSize) << "round " << round;
                ++shortcuts;
            }
            std::array<std::uint8_t, 4096> scratch;
            scratch.fill(0x5A);
            const std::size_t end = page.Store(scratch.data());
            std::array<std::uint8_t, 4096> own = fileImage;
            ASSERT_EQ(page.Store(own.data(), own.data(), idx::PageSize), end) << "round " << round;
            ASSERT_EQ(own, scratch) << "round " << round;
            ASSERT_TRUE(std::equal(fileImage.begin() + changeEnd, fileImage.end(), own.begin() + changeEnd))
                << "round " << round;
            // What the comparison up to there finds is what the whole page's finds.
            const TByteRange whole = ChangedSpan(fileImage.data(), own.data(), own.size());
            const TByteRange near = ChangedSpan(fileImage.data(), own.data(), std::max(changeEnd, end));
            ASSERT_EQ(near.offset, whole.offset) << "round " << round;
            ASSERT_EQ(near.length, whole.length) << "round " << round;
            fileImage = own;
            page.NoteStoredImage();
        }
        EXPECT_GT(shortcuts, 100);
    }
    // A compressed leaf's key packs against its neighbours: never in place.
    TPage leaf;
    leaf.SetUp({12, 0, false, true, 3, false});
    leaf.SetKind(idx::KindRootLeaf);
    Bytes key(12, 1);
    for (int n = 1; n <= 20; ++n) {
        key[11] = static_cast<std::uint8_t>(n);
        leaf.SetCurrentPosition(n - 1);
        leaf.InsertEntry(key.data(), static_cast<std::uint32_t>(n), 1);
    }
    leaf.NoteStoredImage();
    leaf.SetKey(3, key.data());
    EXPECT_EQ(leaf.StoredChangeEnd(), idx::PageSize);
}

// An index file whose primary key is one bytes field: 1 flag byte and a
// big-endian number, padded to the key size.
class IndexTreeTest : public EngineScratchTest<> {
protected:
    void Make(std::uint16_t keySize, std::uint8_t compression) {
        table.AddField(1, fieldtype::Bytes, static_cast<std::uint16_t>(keySize - 1));
        file.reset();  // a file made again is claimed anew
        file = NewFile("T.IDX", compression);
        keySize_ = keySize;
    }
    // Another index file of the same table's field 1.
    std::unique_ptr<TIndexFile> NewFile(const char* name, std::uint8_t compression) {
        auto made = std::make_unique<TIndexFile>(table);
        made->SetExclusive(true);
        made->SetFileName(Name(name));
        made->CreateFile();
        made->DefinePrimaryIndex(MakeDescriptor(table, {1}, {}, true, compression));
        return made;
    }
    // Make(400) with a second index "B" over a 399-byte field 2, in the file
    // and in a reference file of the same shape, which it returns.
    std::unique_ptr<TIndexFile> MakeTwoIndexes(std::uint8_t compression) {
        Make(400, compression);
        table.AddField(2, fieldtype::Bytes, 399);
        std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
        for (TIndexFile* f : {file.get(), reference.get()})
            f->AddSecondaryIndex(MakeDescriptor(table, {2}, "B", true, compression));
        return reference;
    }
    Bytes Key(std::uint32_t v) const {
        Bytes key(keySize_, 0);
        key[0] = 1;
        for (int i = 0; i < 4; ++i) key[1 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        return key;
    }
    std::vector<std::uint32_t> FreeChain() {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t p = file->GetIndexDescriptor(0).freeHead; p != 0 && chain.size() < 100000;) {
            chain.push_back(p);
            TPage* page = nullptr;
            EXPECT_TRUE(file->GetPage(p, false, page));
            TPageRef ref(*file, page);
            p = page->Next();
        }
        return chain;
    }
    void Flush() {
        file->WriteDirtyPages();
        file->WriteHeader(false);
    }
    // This file and `reference` ("R.IDX") written out hold the same bytes;
    // both are closed and removed.
    void ExpectSameBytesAsReference(std::unique_ptr<TIndexFile>& reference) {
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX")));
        reference.reset();
        file.reset();
        std::filesystem::remove(Name("T.IDX"));
        std::filesystem::remove(Name("R.IDX"));
    }
    // A tree's depth as a DELETE keeps it for its groups of rows: found
    // again only once the tree took or freed a page (TreeChanges), as a root
    // that splits or collapses does.
    struct TKeptDepth {
        int depth = -1;
        std::uint64_t changesAt = 0;
        int compared = 0;  // checks made with no page taken or freed since
        int changed = 0;   // depths found again that differ from the kept one
    };
    // The current index's depth, `depth`, is the kept one while the tree
    // took or freed no page since it was kept; then kept anew.
    void ExpectKeptDepth(TKeptDepth& kept, int depth) {
        const std::uint64_t changes = file->TreeChanges(file->CurrentIndexSlot());
        if (kept.depth >= 0 && changes == kept.changesAt) {
            EXPECT_EQ(depth, kept.depth) << "the depth changed with no page taken or freed";
            ++kept.compared;
        } else if (kept.depth >= 0 && depth != kept.depth) {
            ++kept.changed;
        }
        kept.depth = depth;
        kept.changesAt = changes;
    }
    TTestIndexTable table;
    std::unique_ptr<TIndexFile> file;
    std::uint16_t keySize_ = 0;
};

TEST_F(IndexTreeTest, FirstSplitMakesTwoLeavesUnderANewRoot) {
    Make(10, 0);
    for (std::uint32_t v = 1; v <= 255; ++v) file->InsertKey(Key(v).data(), v);
    EXPECT_EQ(CheckTree(*file).depth, 1);
    file->InsertKey(Key(256).data(), 256);
    const TTreeShape shape = CheckTree(*file);
    EXPECT_EQ(shape.depth, 2);
    EXPECT_EQ(shape.leafSizes, (std::vector<int>{128, 128}));
}

// Each kind of damage to a two-level tree, made in the page cache, is named
// by the integrity check; the tree as built has no fault.
TEST_F(IndexTreeTest, IntegrityCheckNamesEachBrokenRule) {
    struct Damage {
        const char* fault;
        std::function<void(TPage& root, TPage& firstLeaf, const Bytes& small)> apply;
    };
    const std::vector<Damage> cases = {
        {"subtree count differs", [](TPage& root, TPage&, const Bytes&) { root.SetSubtreeCount(1, 7); }},
        {"key is not its child's first", [](TPage& root, TPage&, const Bytes& small) { root.SetKey(2, small.data()); }},
        {"next link broken", [](TPage&, TPage& leaf, const Bytes&) { leaf.SetNext(0); }},
        {"key out of order",
         [](TPage&, TPage& leaf, const Bytes& small) { leaf.SetKey(leaf.EntryCount(), small.data()); }},
        {"reached twice", [](TPage& root, TPage&, const Bytes&) { root.SetValue(2, root.Value(1)); }},
        {"root kind below the root", [](TPage&, TPage& leaf, const Bytes&) { leaf.SetKind(idx::KindRootLeaf); }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.fault);
        table.fields.clear();
        Make(10, 0);
        for (std::uint32_t v = 10; v < 610; ++v) file->InsertKey(Key(v).data(), v);
        ASSERT_TRUE(CheckIndexIntegrity(*file).Sound());
        TPage* root = nullptr;
        ASSERT_TRUE(file->GetPage(file->RootPosition(), false, root));
        TPageRef rootRef(*file, root);
        TPage* leaf = nullptr;
        ASSERT_TRUE(file->GetPage(root->Value(1), false, leaf));
        TPageRef leafRef(*file, leaf);
        damage.apply(*root, *leaf, Key(1));
        const TIndexIntegrity found = CheckIndexIntegrity(*file);
        EXPECT_TRUE(std::any_of(found.faults.begin(), found.faults.end(),
                                [&](const std::string& f) { return f.find(damage.fault) != std::string::npos; }))
            << ::testing::PrintToString(found.faults);
    }
}

class IndexTreeModelTest : public IndexTreeTest, public ::testing::WithParamInterface<int> {
protected:
    // The rows of a DELETE's next group, from the rows left.
    using TGroups = std::function<std::vector<std::uint32_t>(const std::set<std::uint32_t>&, std::mt19937&, int)>;
    void GroupsDeletedMatchDeletesFromTheRoot(std::uint8_t compression, const TGroups& groups);
};

// Live keys from a random start, as a statement's rows meet them: mostly
// neighbours, one in `skipOneIn` skipped, and when `reversed` the second half
// taken from its end back. `length` is drawn once the start is.
std::vector<std::uint32_t> NeighbourKeys(const std::set<std::uint32_t>& live, std::mt19937& random,
                                         const std::function<int()>& length, unsigned skipOneIn, bool reversed) {
    std::vector<std::uint32_t> order;
    auto it = live.begin();
    std::advance(it, static_cast<long>(random() % live.size()));
    const int most = length();
    for (int n = 0; n < most && it != live.end(); ++n, ++it) {
        if (random() % skipOneIn == 0 && std::next(it) != live.end()) ++it;
        order.push_back(*it);
    }
    if (reversed) std::reverse(order.begin() + static_cast<long>(order.size() / 2), order.end());
    return order;
}

// Stretches of neighbouring keys with a jump of a leaf or two between them
// (leaves of about ten keys), all reversed when asked: a run that leaves its
// leaf goes on beside it or further, either way.
std::vector<std::uint32_t> JumpingKeys(const std::set<std::uint32_t>& live, std::mt19937& random, bool reversed) {
    std::vector<std::uint32_t> order;
    auto it = live.begin();
    std::advance(it, static_cast<long>(random() % live.size()));
    for (int stretch = 0; stretch < 4 && it != live.end(); ++stretch) {
        for (int n = 1 + static_cast<int>(random() % 8); n > 0 && it != live.end(); --n) order.push_back(*it++);
        for (int jump = 3 + static_cast<int>(random() % 25); jump > 0 && it != live.end(); --jump) ++it;
    }
    if (reversed) std::reverse(order.begin(), order.end());
    return order;
}

// Seeded inserts and deletes, the tree checked against a plain ordered map
// after every step: same keys in order, sound pages, and every page either
// in the tree or on the free chain, the chain used before the file grows.
TEST_P(IndexTreeModelTest, RandomUpdatesKeepEveryInvariant) {
    // Pages of about ten keys: three levels after a few hundred keys.
    Make(400, static_cast<std::uint8_t>(GetParam()));
    std::mt19937 random(1234u + static_cast<unsigned>(GetParam()));
    std::map<std::uint32_t, std::uint32_t> model;
    int deepest = 0;
    TKeptDepth kept;
    for (int step = 0; step < 1500; ++step) {
        const std::size_t chainBefore = FreeChain().size();
        const std::uint32_t appendBefore = file->AppendPosition();
        const bool insert = model.empty() || (random() % 100) < (step < 900 ? 65u : 35u);
        if (insert) {
            std::uint32_t v;
            do {
                v = random() % 20000;
            } while (model.count(v));
            file->InsertKey(Key(v).data(), v + 1);
            model[v] = v + 1;
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            // A missing key beside it first: its descent must leave every count as it was.
            std::uint32_t missing = it->first + 1;
            while (model.count(missing)) ++missing;
            ASSERT_EQ(StatusOf([&] { file->DeleteKey(Key(missing).data()); }), status::KeyNotFound) << "step " << step;
            file->DeleteKey(Key(it->first).data());
            model.erase(it);
        }
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "step " << step;
        ASSERT_EQ(shape.entries.size(), model.size());
        deepest = std::max(deepest, shape.depth);
        ExpectKeptDepth(kept, shape.depth);
        auto it = model.begin();
        for (const auto& [key, record] : shape.entries) {
            ASSERT_EQ(Bytes(key.begin(), key.end()), Key(it->first));
            ASSERT_EQ(record, it->second);
            ++it;
        }
        const std::vector<std::uint32_t> chain = FreeChain();
        std::set<std::uint32_t> all(shape.pages);
        for (std::uint32_t p : chain) ASSERT_TRUE(all.insert(p).second) << "a free page is in the tree";
        ASSERT_EQ(all.size(), file->AppendPosition() / 4096 - 1) << "a page is neither used nor free";
        if (chainBefore > static_cast<std::size_t>(shape.depth) + 1) {
            ASSERT_EQ(file->AppendPosition(), appendBefore);
        }
        if (step % 100 == 0) Flush();
    }
    EXPECT_GE(deepest, 3);
    // The tree grew through its levels between steps that moved no page.
    EXPECT_GE(kept.changed, 2);
    EXPECT_GT(kept.compared, 500);
}

// A record's keys for three indexes (unique primary, unique B, non-unique C
// whose keys end with the record number) go in through the search and the
// insert along its path: a key one unique index holds already refuses the
// record with every index and the header as they were, whichever index
// refuses it; else each index holds its key where the model says, keeps
// every invariant, and the landing is the key's entry and position.
TEST_P(IndexTreeModelTest, RecordKeysGoInWholeOrNotAtAll) {
    Make(400, static_cast<std::uint8_t>(GetParam()));
    table.AddField(2, fieldtype::Bytes, 399);
    table.AddField(3, fieldtype::Bytes, 399);
    file->AddSecondaryIndex(MakeDescriptor(table, {2}, "B", true, static_cast<std::uint8_t>(GetParam())));
    file->AddSecondaryIndex(MakeDescriptor(table, {3}, "C", false, static_cast<std::uint8_t>(GetParam())));
    std::mt19937 random(4321u + static_cast<unsigned>(GetParam()));
    std::array<std::map<Bytes, std::uint32_t>, 3> model;
    std::array<std::vector<std::uint32_t>, 2> used;  // values of the unique indexes
    const auto keysOf = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t record) {
        std::vector<TRecordKey> keys(3);
        const std::array<Bytes, 3> bytes = {Key(a), Key(b), Cat({Key(c), U32(record)})};
        for (std::uint8_t slot = 0; slot < 3; ++slot) {
            keys[slot].slot = slot;
            std::copy(bytes[slot].begin(), bytes[slot].end(), keys[slot].key.begin());
        }
        return keys;
    };
    const auto trees = [&] {
        std::vector<TTreeShape> shapes;
        for (std::uint8_t slot = 0; slot < 3; ++slot) {
            file->SetCurrentIndex(slot);
            shapes.push_back(CheckTree(*file));
        }
        return shapes;
    };
    // Which index refuses: none, the first, the second (the third takes equal values).
    std::array<int, 2> refusedBy{};
    for (std::uint32_t record = 1; record <= 500; ++record) {
        const int refuse = model[0].empty() ? 0 : static_cast<int>(random() % 3);
        const auto pick = [&](std::size_t slot) {
            if (refuse == static_cast<int>(slot) + 1) return used[slot][random() % used[slot].size()];
            std::uint32_t v;
            do {
                v = random() % 100000;
            } while (model[slot].count(Key(v)));
            return v;
        };
        const std::uint32_t a = pick(0), b = pick(1), c = random() % 50;
        std::vector<TRecordKey> keys = keysOf(a, b, c, record);
        const std::vector<TTreeShape> before = trees();
        const std::vector<std::uint8_t> header(file->HeaderImage(), file->HeaderImage() + 4096);
        // The index asked for its key position: each in turn, or none.
        const auto positioned = static_cast<std::uint8_t>(record % 4 == 3 ? idx::NoIndex : record % 4);
        const TStatus status = StatusOf([&] {
            file->PlanRecordKeys(keys, true);
            file->InsertRecordKeys(keys, record, positioned);
        });
        const std::vector<TTreeShape> after = trees();
        ASSERT_FALSE(HasFailure()) << "record " << record;
        if (refuse != 0) {
            ++refusedBy[static_cast<std::size_t>(refuse - 1)];
            ASSERT_EQ(status, status::DuplicateKey) << "record " << record << " refused by " << refuse;
            ASSERT_TRUE(std::equal(header.begin(), header.end(), file->HeaderImage())) << "record " << record;
            for (std::size_t slot = 0; slot < 3; ++slot) {
                ASSERT_EQ(after[slot].entries, before[slot].entries) << "index " << slot << ", record " << record;
                ASSERT_EQ(after[slot].pages, before[slot].pages) << "index " << slot << ", record " << record;
            }
            continue;
        }
        ASSERT_EQ(status, 0) << "record " << record;
        used[0].push_back(a);
        used[1].push_back(b);
        for (std::uint8_t slot = 0; slot < 3; ++slot) {
            const std::size_t k = file->GetIndexDescriptor(slot).keySize;
            const Bytes key(keys[slot].key.begin(), keys[slot].key.begin() + static_cast<std::ptrdiff_t>(k));
            auto& index = model[slot];
            index[key] = record;
            file->SetCurrentIndex(slot);
            const TLeafPosition at = file->Tree().AtLanding(keys[slot].landing, key.data());
            ASSERT_TRUE(at.page) << "index " << int{slot} << ", record " << record;
            // A position not asked for may be left unknown (0), never wrong.
            const auto position = static_cast<std::uint32_t>(std::distance(index.begin(), index.find(key)) + 1);
            if (slot == positioned || at.keyPosition != 0) {
                ASSERT_EQ(at.keyPosition, position) << "index " << int{slot} << ", record " << record;
            }
            ASSERT_EQ(after[slot].entries.size(), index.size());
            auto it = index.begin();
            for (const auto& [stored, number] : after[slot].entries) {
                ASSERT_EQ(Bytes(stored.begin(), stored.end()), it->first);
                ASSERT_EQ(number, it->second);
                ++it;
            }
        }
        if (record % 100 == 0) Flush();
    }
    for (int n : refusedBy) EXPECT_GT(n, 0);
    file->SetCurrentIndex(0);
    EXPECT_GE(CheckTree(*file).depth, 3);
}

// Runs of neighbouring keys deleted one after another, as a DELETE removes
// its rows, each run ascending or descending, with inserts between that
// split leaves: the file ends byte for byte as deletes that each search
// from the root leave it, holds the model's keys, and keeps every rule.
// A missing key within the last delete's leaf is refused and changes no page.
TEST_P(IndexTreeModelTest, RunsOfNeighbouringDeletesMatchDeletesFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    Make(400, compression);
    std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
    std::mt19937 random(77u + static_cast<unsigned>(GetParam()));
    std::map<std::uint32_t, std::uint32_t> model;
    const auto flushBoth = [&] {
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
    };
    const auto insert = [&](std::uint32_t v) {
        if (!model.emplace(v, v + 1).second) return;
        file->InsertKey(Key(v).data(), v + 1);
        reference->InsertKey(Key(v).data(), v + 1);
    };
    for (std::uint32_t v = 0; v < 1200; v += 2) insert(v);
    for (int run = 0; run < 120 && !model.empty(); ++run) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        std::vector<std::uint32_t> keys;
        for (int n = 1 + static_cast<int>(random() % 24); n > 0 && it != model.end(); --n, ++it) keys.push_back(it->first);
        if (random() % 2 == 0) std::reverse(keys.begin(), keys.end());
        for (std::size_t n = 0; n < keys.size(); ++n) {
            if (n == keys.size() / 2) {
                // Odd keys are never in the index.
                flushBoth();
                ASSERT_EQ(StatusOf([&] { file->DeleteKey(Key(keys[n] | 1).data()); }), status::KeyNotFound);
                ASSERT_EQ(file->PageCache().DirtyCount(), 0u) << "run " << run;
            }
            file->DeleteKey(Key(keys[n]).data());
            ASSERT_TRUE(TIndexTree(*reference).Delete(Key(keys[n]).data()));
            model.erase(keys[n]);
        }
        for (int n = static_cast<int>(random() % 12); n > 0; --n) insert(2 * (random() % 600));
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "run " << run;
        ASSERT_EQ(shape.entries.size(), model.size());
        auto expected = model.begin();
        for (const auto& entry : shape.entries) {
            ASSERT_EQ(Bytes(entry.first.begin(), entry.first.end()), Key(expected->first));
            ++expected;
        }
        flushBoth();
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "run " << run;
    }
}

// Leaves left about half full by ascending appends, some with a key or two
// to spare, lose runs of neighbouring keys: each removal that takes a leaf
// below half borrows from or merges with a neighbour, often the first of a
// run, over and over as the spare keys halve (a run at a leaf's front, a run
// from its end back, a lone key between). After every run the tree keeps
// every rule and holds the model's keys, and the file holds byte for byte
// what deletes of each key from the root leave.
TEST_P(IndexTreeModelTest, RunsThroughLeavesAtHalfMatchDeletesFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    Make(400, compression);
    std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
    std::mt19937 random(9091u + compression);
    std::set<std::uint32_t> live;
    const auto insert = [&](std::uint32_t v) {
        if (!live.insert(v).second) return;
        file->InsertKey(Key(v).data(), v + 1);
        TIndexTree(*reference).Insert(Key(v).data(), v + 1);
    };
    for (std::uint32_t v = 0; v < 4 * 900; v += 4) insert(v);
    for (int n = 0; n < 120; ++n) insert(4 * static_cast<std::uint32_t>(random() % 900) + 1 + random() % 3);
    for (int run = 0; live.size() > 20; ++run) {
        ASSERT_LT(run, 1000);
        auto it = live.begin();
        std::advance(it, static_cast<long>(random() % live.size()));
        std::vector<std::uint32_t> keys;
        const int length = run % 5 == 4 ? 1 : 2 + static_cast<int>(random() % 30);
        for (int n = 0; n < length && it != live.end(); ++n, ++it) keys.push_back(*it);
        if (run % 3 == 1) std::reverse(keys.begin(), keys.end());
        Bytes bytes;
        for (const std::uint32_t v : keys) {
            const Bytes key = Key(v);
            bytes.insert(bytes.end(), key.begin(), key.end());
        }
        std::size_t done = 0;
        file->DeleteKeys(bytes.data(), keySize_, keys.size(), done);
        ASSERT_EQ(done, keys.size()) << "run " << run;
        for (const std::uint32_t v : keys) {
            ASSERT_TRUE(TIndexTree(*reference).Delete(Key(v).data())) << "run " << run;
            live.erase(v);
        }
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "run " << run;
        ASSERT_EQ(shape.entries.size(), live.size()) << "run " << run;
        auto expected = live.begin();
        for (const auto& entry : shape.entries) {
            ASSERT_EQ(Bytes(entry.first.begin(), entry.first.end()), Key(*expected)) << "run " << run;
            ++expected;
        }
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "run " << run;
    }
}

// A page written over the image its file holds compares only up to where
// both images hold nothing but zeros. Pages that shrink (their last entries
// deleted), grow again, and free pages read back from the file for reuse
// whose bytes past the header are not zeros: after every flush the file holds
// exactly what writing every changed page whole leaves ("R.IDX" forgets its
// file images before each flush). Pages read back from the file shrink too.
TEST_P(IndexTreeModelTest, PagesWrittenOverTheirImagesMatchWholePageWrites) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    Make(40, compression);
    std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
    std::mt19937 random(31u + static_cast<unsigned>(GetParam()));
    std::vector<std::uint32_t> values(2500);
    for (std::uint32_t i = 0; i < values.size(); ++i) values[i] = i;
    std::shuffle(values.begin(), values.end(), random);
    const auto flushBoth = [&](const char* stage) {
        Flush();
        reference->ForgetFileImages();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << stage;
    };
    const auto insert = [&](std::uint32_t v) {
        file->InsertKey(Key(v).data(), v + 1);
        reference->InsertKey(Key(v).data(), v + 1);
    };
    const auto remove = [&](std::uint32_t v) {
        file->DeleteKey(Key(v).data());
        reference->DeleteKey(Key(v).data());
    };
    for (std::uint32_t v : values) insert(v);
    ASSERT_NO_FATAL_FAILURE(flushBoth("filled"));
    // Every leaf loses keys, an eighth at a time, flushed in between.
    for (std::uint32_t step = 0; step < 4; ++step) {
        for (std::uint32_t v = 0; v < values.size(); ++v)
            if (v % 8 == 7 - step) remove(v);
        ASSERT_NO_FATAL_FAILURE(flushBoth("shrunk"));
    }
    for (std::uint32_t v = 0; v < values.size(); v += 8) {
        remove(v);
        insert(v);
    }
    for (std::uint32_t v = 0; v < values.size(); ++v)
        if (v % 8 == 4) insert(v);
    ASSERT_NO_FATAL_FAILURE(flushBoth("grown"));
    // Pages read back from the file, whose loads found zeros past their
    // entries, shrink: their stores clear the bytes their entries left.
    file->DiscardPages();
    reference->DiscardPages();
    for (std::uint32_t v = 0; v < values.size(); ++v)
        if (v % 8 < 5) remove(v);
    ASSERT_NO_FATAL_FAILURE(flushBoth("emptied"));
    // The free pages as the file holds them get bytes past their header; the
    // pages they are reused for must not keep them.
    const std::vector<std::uint32_t> chain = FreeChain();
    ASSERT_GT(chain.size(), 4u);
    file->DiscardPages();
    reference->DiscardPages();
    for (const char* name : {"T.IDX", "R.IDX"}) {
        Bytes bytes = testing::FileBytes(Name(name));
        for (std::uint32_t position : chain) std::fill_n(bytes.begin() + position + 4000, 96, std::uint8_t{0x6B});
        testing::PutFileBytes(Name(name), bytes);
    }
    for (std::uint32_t v : values) insert(v);
    ASSERT_NO_FATAL_FAILURE(flushBoth("refilled"));
    const TTreeShape shape = CheckTree(*file);
    EXPECT_EQ(shape.entries.size(), values.size());
}

// Keys that arrive in order go after the last key of the leaf the previous
// insert landed on without a descent; that shortcut must leave the tree as a
// descent would. Phases of appends past the end, ascending runs from a
// random key in the middle (which cross into the next leaf's keys), single
// keys anywhere and deletes (which merge and move the leaves a run stands
// on), through both insert paths, with a repeat of the key just inserted
// refused. After every step: the keys against a map, every invariant of the
// tree, the free chain, and for an insert that split nothing the parents of
// every page from the landed leaf up, and the landing's key position.
TEST_P(IndexTreeModelTest, KeysInOrderKeepEveryInvariant) {
    Make(400, static_cast<std::uint8_t>(GetParam()));
    std::mt19937 random(777u + static_cast<unsigned>(GetParam()));
    std::map<std::uint32_t, std::uint32_t> model;
    enum Phase { Append, Run, Mixed, Deletes };
    std::uint32_t next = 0;  // the run's next key
    const auto parentsFrom = [&](std::uint32_t leaf) {
        // Each page's parent by a walk of every level.
        std::map<std::uint32_t, std::uint32_t> parentOf{{file->RootPosition(), 0}};
        for (std::vector<std::uint32_t> level{file->RootPosition()}; !level.empty();) {
            std::vector<std::uint32_t> below;
            for (std::uint32_t p : level) {
                TPage* page = nullptr;
                ASSERT_TRUE(file->GetPage(p, false, page));
                TPageRef ref(*file, page);
                if (!page->HasChildren()) continue;
                for (int n = 1; n <= page->EntryCount(); ++n) {
                    parentOf[page->Value(n)] = p;
                    below.push_back(page->Value(n));
                }
            }
            level = std::move(below);
        }
        for (std::uint32_t p = leaf;; p = parentOf.at(p)) {
            TPage* page = nullptr;
            ASSERT_TRUE(file->GetPage(p, false, page));
            TPageRef ref(*file, page);
            ASSERT_EQ(page->ParentPosition(), parentOf.at(p)) << "page " << p;
            if (p == file->RootPosition()) break;
        }
    };
    for (int step = 0; step < 1600; ++step) {
        const Phase phase = static_cast<Phase>(step / 100 % 4);
        if (phase == Deletes && !model.empty() && random() % 2 == 0) {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            file->DeleteKey(Key(it->first).data());
            model.erase(it);
        } else {
            std::uint32_t v = 0;
            if (phase == Append) v = model.empty() ? 1 : model.rbegin()->first + 1 + random() % 3;
            if (phase == Run) {
                if (step % 25 == 0 || next >= 40000) next = random() % 20000;
                v = next;
            }
            if (phase == Mixed || phase == Deletes) v = random() % 40000;
            while (model.count(v)) ++v;
            next = v + 1 + random() % 4;
            const std::uint32_t appendBefore = file->AppendPosition();
            const std::uint32_t freeBefore = file->GetIndexDescriptor(0).freeHead;
            std::uint32_t leaf = 0, keyPosition = 0;
            if (random() % 2 == 0) {
                file->InsertKey(Key(v).data(), v + 1);
            } else {
                std::vector<TRecordKey> keys(1);
                const Bytes key = Key(v);
                std::copy(key.begin(), key.end(), keys[0].key.begin());
                file->PlanRecordKeys(keys, true);
                file->InsertRecordKeys(keys, v + 1, 0);
                leaf = keys[0].landing.leaf;
                keyPosition = keys[0].landing.keyPosition;
                // The same key again is refused, whichever way it is searched.
                ASSERT_EQ(StatusOf([&] { file->PlanRecordKeys(keys, true); }), status::DuplicateKey) << "step " << step;
            }
            model[v] = v + 1;
            const bool split = file->AppendPosition() != appendBefore || file->GetIndexDescriptor(0).freeHead != freeBefore;
            if (leaf != 0 && !split) {
                parentsFrom(leaf);
                ASSERT_EQ(keyPosition, static_cast<std::uint32_t>(std::distance(model.begin(), model.find(v)) + 1))
                    << "step " << step;
            }
        }
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "step " << step;
        ASSERT_EQ(shape.entries.size(), model.size()) << "step " << step;
        auto it = model.begin();
        for (const auto& [key, record] : shape.entries) {
            ASSERT_EQ(Bytes(key.begin(), key.end()), Key(it->first)) << "step " << step;
            ASSERT_EQ(record, it->second) << "step " << step;
            ++it;
        }
        std::set<std::uint32_t> all(shape.pages);
        for (std::uint32_t p : FreeChain()) ASSERT_TRUE(all.insert(p).second) << "a free page is in the tree";
        ASSERT_EQ(all.size(), file->AppendPosition() / 4096 - 1) << "a page is neither used nor free";
        if (step % 100 == 0) Flush();
    }
    EXPECT_GE(CheckTree(*file).depth, 3);
}

// Keys in order go in after the last insert's leaf on the pages its check
// held; the file must end byte for byte as inserts that each search from
// the root leave it. Each sequence is run through both on files of small
// and large keys; the odd ones delete keys between their inserts.
TEST_P(IndexTreeModelTest, InsertsAfterTheLastLeafMatchInsertsFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    struct TCase {
        const char* name;
        // The key of a step; `run` is the sequence's own state.
        std::function<std::uint32_t(int step, std::mt19937& random, std::uint32_t& run)> key;
        bool deletes;
    };
    const TCase cases[] = {
        {"ascending", [](int step, std::mt19937&, std::uint32_t&) { return static_cast<std::uint32_t>(step); }, false},
        {"ascending with gaps",
         [](int step, std::mt19937& random, std::uint32_t&) { return 8u * step + random() % 8; }, false},
        {"every ninth out of order",
         [](int step, std::mt19937& random, std::uint32_t&) {
             return step % 9 == 8 ? static_cast<std::uint32_t>(random() % 40000) : 10u * step;
         },
         false},
        {"runs from random starts",
         [](int step, std::mt19937& random, std::uint32_t& run) {
             if (step % 30 == 0) run = random() % 30000;
             return run += 1 + random() % 3;
         },
         false},
        {"descending", [](int step, std::mt19937&, std::uint32_t&) { return 40000u - step; }, false},
        // Ascending passes, each between the keys of the passes before (a
        // DELETE's system keys among those of earlier deletes).
        {"ascending passes amid earlier ones",
         [](int step, std::mt19937&, std::uint32_t&) { return 16u * (step % 100) + static_cast<std::uint32_t>(step / 100); },
         false},
        // Ascending passes, each below the ones before: a pass's keys go one
        // after another into the middle of leaves, each right after the last.
        {"ascending passes below earlier ones",
         [](int step, std::mt19937&, std::uint32_t&) { return 100u * (14u - step / 100) + step % 100; }, false},
        {"ascending with deletes", [](int step, std::mt19937&, std::uint32_t&) { return 3u * step; }, true},
    };
    for (const std::uint16_t keySize : {std::uint16_t{10}, std::uint16_t{400}}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", key size " + std::to_string(keySize));
            table.fields.clear();
            Make(keySize, compression);
            std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
            std::mt19937 random(99u + compression);
            std::set<std::uint32_t> model;
            std::uint32_t run = 0;
            for (int step = 0; step < 1500; ++step) {
                const std::uint32_t v = c.key(step, random, run);
                if (model.insert(v).second) {
                    file->InsertKey(Key(v).data(), v + 1);
                    // A tree of its own each time remembers no leaf: every insert descends.
                    TIndexTree(*reference).Insert(Key(v).data(), v + 1);
                }
                if (c.deletes && step % 5 == 4) {
                    auto it = model.begin();
                    std::advance(it, static_cast<long>(random() % model.size()));
                    file->DeleteKey(Key(*it).data());
                    ASSERT_TRUE(TIndexTree(*reference).Delete(Key(*it).data()));
                    model.erase(it);
                }
            }
            const TTreeShape shape = CheckTree(*file);
            ASSERT_EQ(shape.entries.size(), model.size());
            EXPECT_GE(shape.depth, 2);
            ASSERT_NO_FATAL_FAILURE(ExpectSameBytesAsReference(reference));
        }
    }
}

// The same comparison over the key forms the shortcut meets in tables: a
// name index under a locale that is not unique (the record's identity ends
// each key, so one name's keys run together), descending, case-insensitive
// or stored complemented, and a descending bytes key. Names come a few at
// a time, each key going after the last of its name, wherever that leaf is.
TEST_P(IndexTreeModelTest, InsertsAfterTheLastLeafMatchOnEveryKeyForm) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    struct TForm {
        const char* name;
        std::uint16_t type, width, locale;
        bool unique, descending, caseInsensitive, fieldDescending;
    };
    const TForm forms[] = {
        {"names not unique", fieldtype::String, 20, 1042, false, false, false, false},
        {"long names not unique, descending", fieldtype::String, 300, 1042, false, true, false, false},
        {"names not unique, case-insensitive", fieldtype::String, 20, 1042, false, false, true, false},
        {"names not unique, descending field, no locale", fieldtype::String, 20, 0, false, false, false, true},
        {"bytes, descending", fieldtype::Bytes, 40, 0, true, true, false, false},
    };
    // Latin and Korean names, some equal but for case or a hyphen.
    const std::vector<std::string> names = {"kim",  "Kim",  "\xB9\xDA", "lee", "LEE", "co-op", "coop",
                                            "\xB1\xE8", "a",    "\xB1\xE8\xB9\xDA", "zz", "Zz"};
    struct TPattern {
        const char* name;
        std::function<std::size_t(int step)> nameAt;
        bool deletes;
    };
    const TPattern patterns[] = {
        {"runs of one name", [](int step) { return static_cast<std::size_t>(step / 150); }, false},
        {"names in turn", [](int step) { return static_cast<std::size_t>(step); }, false},
        {"names in turn with deletes", [](int step) { return static_cast<std::size_t>(step * 7 / 3); }, true},
    };
    for (const TForm& form : forms) {
        for (const TPattern& pattern : patterns) {
            SCOPED_TRACE(std::string(form.name) + ", " + pattern.name);
            table.fields.clear();
            table.localeId = form.locale;
            table.AddField(1, fieldtype::Int32, 4);
            table.AddField(2, form.type, form.width);
            TIndexDescriptor byName = MakeDescriptor(table, {2}, "ByName", form.unique, compression);
            byName.descending = form.descending;
            byName.caseInsensitive = form.caseInsensitive;
            byName.fieldDescending[0] = form.fieldDescending;
            const auto open = [&](const char* name) {
                auto made = std::make_unique<TIndexFile>(table);
                made->SetExclusive(true);
                made->SetFileName(Name(name));
                made->CreateFile();
                made->DefinePrimaryIndex(MakeDescriptor(table, {1}, {}, true, compression));
                made->AddSecondaryIndex(byName);
                made->SetCurrentIndex(1);
                return made;
            };
            file.reset();
            file = open("T.IDX");
            std::unique_ptr<TIndexFile> reference = open("R.IDX");
            const std::size_t size = table.fields.at(2).offset + 1u + form.width;
            const auto keyOf = [&](std::uint32_t identity, const std::string& text) {
                Bytes record(size, 0);
                StoreU32(record.data() + 5, identity);
                record[table.fields.at(2).offset] = 1;
                std::copy(text.begin(), text.end(), record.begin() + table.fields.at(2).offset + 1);
                Bytes key(file->CurrentKeySize());
                EXPECT_TRUE(BuildRecordKey(file->CurrentLayout(), record, key.data()));
                return key;
            };
            std::mt19937 random(7u + compression);
            std::vector<Bytes> held;
            for (int step = 0; step < 1500; ++step) {
                // A unique index takes each name once: the step makes it so.
                const std::string& base = names[pattern.nameAt(step) % names.size()];
                const std::string text = form.unique ? base + std::to_string(step) : base;
                const Bytes key = keyOf(static_cast<std::uint32_t>(step + 1), text);
                file->InsertKey(key.data(), static_cast<std::uint32_t>(step + 1));
                TIndexTree(*reference).Insert(key.data(), static_cast<std::uint32_t>(step + 1));
                held.push_back(key);
                if (pattern.deletes && step % 5 == 4) {
                    const std::size_t at = random() % held.size();
                    file->DeleteKey(held[at].data());
                    ASSERT_TRUE(TIndexTree(*reference).Delete(held[at].data()));
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            const TTreeShape shape = CheckTree(*file);
            ASSERT_EQ(shape.entries.size(), held.size());
            EXPECT_GE(shape.depth, 2);
            ASSERT_NO_FATAL_FAILURE(ExpectSameBytesAsReference(reference));
        }
    }
}

// A DELETE's rows, each taking its key out of two indexes and moving a
// third key to the end of the second, in runs of neighbouring rows with
// inserts between: key changes that stand on the pages their last walk met
// leave the file byte for byte as changes that each descend from the root.
TEST_P(IndexTreeModelTest, RowsAcrossIndexesMatchChangesFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    std::unique_ptr<TIndexFile> reference = MakeTwoIndexes(compression);
    std::mt19937 random(555u + compression);
    std::map<std::uint32_t, std::uint32_t> live;  // first index's value -> second's
    // Both files change alike; the reference's trees remember no path.
    const auto change = [&](std::uint8_t slot, std::uint32_t v, bool insert) {
        file->SetCurrentIndex(slot);
        reference->SetCurrentIndex(slot);
        if (insert) {
            file->InsertKey(Key(v).data(), v + 1);
            TIndexTree(*reference).Insert(Key(v).data(), v + 1);
        } else {
            file->DeleteKey(Key(v).data());
            ASSERT_TRUE(TIndexTree(*reference).Delete(Key(v).data()));
        }
    };
    const auto add = [&](std::uint32_t r, std::uint32_t second) {
        live[2 * r] = second;
        change(0, 2 * r, true);
        change(1, second, true);
    };
    // The second index's keys of neighbouring rows lie in three areas.
    for (std::uint32_t r = 0; r < 900; ++r) add(r, 2 * (r / 3 + 300 * (r % 3)));
    std::uint32_t next = 900;
    for (int run = 0; run < 40 && !live.empty(); ++run) {
        auto it = live.begin();
        std::advance(it, static_cast<long>(random() % live.size()));
        for (int n = 1 + static_cast<int>(random() % 24); n > 0 && it != live.end(); --n) {
            const auto [first, second] = *it;
            it = live.erase(it);
            change(0, first, false);
            change(1, second, false);
            change(1, 2 * (20000 + first), true);  // the row's key among the removed ones
            ASSERT_FALSE(HasFailure()) << "run " << run;
        }
        for (int n = static_cast<int>(random() % 12); n > 0; --n, ++next) add(next, 2 * (5000 + next));
        ASSERT_FALSE(HasFailure()) << "run " << run;
        for (std::uint8_t slot : {0, 1}) {
            file->SetCurrentIndex(slot);
            CheckTree(*file);
            ASSERT_FALSE(HasFailure()) << "run " << run << ", index " << int{slot};
        }
        file->SetCurrentIndex(0);
        ASSERT_EQ(CheckTree(*file).entries.size(), live.size());
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "run " << run;
    }
    EXPECT_GE(CheckTree(*file).depth, 3);
}

// Statements of a few changes each, the file closed between them and opened
// again from what the close kept (its pages and where the last inserts
// landed), by the same handle or a fresh one, with room kept for many pages
// or few. A kept leaf is a hint the next insert walks from the root before
// it trusts it: within some statements deletes in either index change the
// trees first, and between some another handle writes the file (nothing
// kept is adopted then). The file holds byte for byte what inserts and
// deletes from the root leave, and every tree keeps its invariants.
TEST_P(IndexTreeModelTest, InsertsAfterAReopenFromKeptLeavesMatchInsertsFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    struct TCase {
        const char* name;
        // The second index's key of a statement; the first index's ascend.
        std::function<std::uint32_t(int statement, std::mt19937& random)> key;
        int deleteOneIn;       // 0: no deletes
        int otherWriterOneIn;  // 0: no other handle writes
    };
    const TCase cases[] = {
        {"ascending in both", [](int s, std::mt19937&) { return 2u * s; }, 0, 0},
        {"cycling over fifty places", [](int s, std::mt19937&) { return 1000u * (s % 50) + s; }, 0, 0},
        {"descending", [](int s, std::mt19937&) { return 100000u - s; }, 0, 0},
        {"ascending with deletes", [](int s, std::mt19937&) { return 2u * s; }, 3, 0},
        {"random with deletes and another writer", [](int, std::mt19937& r) { return r() % 50000u; }, 4, 7},
        {"ascending with another writer", [](int s, std::mt19937&) { return 4u * s; }, 0, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        table.fields.clear();
        std::unique_ptr<TIndexFile> reference = MakeTwoIndexes(compression);
        std::mt19937 random(77u + compression);
        std::array<std::set<std::uint32_t>, 2> live;
        // `into` changes alike with the reference, whose trees remember no
        // leaf. Keys are unique: an insert of a live key is left out.
        const auto change = [&](TIndexFile& into, std::uint8_t slot, std::uint32_t v, bool insert) {
            if (insert ? !live[slot].insert(v).second : live[slot].erase(v) == 0) return;
            into.SetCurrentIndex(slot);
            reference->SetCurrentIndex(slot);
            if (insert) {
                into.InsertKey(Key(v).data(), v + 1);
                TIndexTree(*reference).Insert(Key(v).data(), v + 1);
            } else {
                into.DeleteKey(Key(v).data());
                ASSERT_TRUE(TIndexTree(*reference).Delete(Key(v).data()));
            }
        };
        const auto reopen = [&](bool freshHandle, std::size_t budget) {
            Flush();
            std::unique_ptr<TIndexFile::TKeptIndex> kept = file->Keep(budget);
            ASSERT_TRUE(kept);
            file->Close();
            if (freshHandle) {
                file = std::make_unique<TIndexFile>(table);
                file->SetExclusive(true);
                file->SetFileName(Name("T.IDX"));
            }
            file->OfferKept(std::move(kept));
            file->Open();
        };
        for (int s = 0; s < 400; ++s) {
            if (c.deleteOneIn != 0 && s % c.deleteOneIn == 0 && !live[s % 2].empty()) {
                const std::uint8_t slot = static_cast<std::uint8_t>(s % 2);
                auto it = live[slot].begin();
                std::advance(it, static_cast<long>(random() % live[slot].size()));
                change(*file, slot, *it, false);
            }
            change(*file, 0, 4u * s, true);
            change(*file, 1, c.key(s, random), true);
            ASSERT_FALSE(HasFailure()) << "statement " << s;
            if (c.otherWriterOneIn != 0 && s % c.otherWriterOneIn == c.otherWriterOneIn - 1) {
                Flush();
                file->Close();
                TIndexFile other(table);
                other.SetExclusive(true);
                other.SetFileName(Name("T.IDX"));
                other.Open();
                change(other, 0, 4u * s + 1, true);
                change(other, 1, 2u * s + 1 + 200000u, true);
                other.WriteDirtyPages();
                other.WriteHeader(false);
                other.Close();
                file->Open();
            } else {
                ASSERT_NO_FATAL_FAILURE(reopen(s % 3 == 1, s % 4 == 2 ? 2 * idx::PageSize : 256 * idx::PageSize));
            }
            if (s % 50 != 49) continue;
            for (std::uint8_t slot : {0, 1}) {
                file->SetCurrentIndex(slot);
                ASSERT_EQ(CheckTree(*file).entries.size(), live[slot].size()) << "statement " << s;
            }
        }
        file->SetCurrentIndex(0);
        EXPECT_GE(CheckTree(*file).depth, 3);
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        Bytes ours = testing::FileBytes(Name("T.IDX"));
        const Bytes theirs = testing::FileBytes(Name("R.IDX"));
        // The change counter tells the flushes of each statement from the
        // reference's one; every other byte is the same.
        ASSERT_EQ(ours.size(), theirs.size());
        std::copy_n(theirs.begin() + idx::HdrChangeCounter, sizeof(std::uint32_t), ours.begin() + idx::HdrChangeCounter);
        ASSERT_EQ(ours, theirs);
        reference.reset();
        file.reset();
        std::filesystem::remove(Name("T.IDX"));
        std::filesystem::remove(Name("R.IDX"));
    }
}

// A statement's keys deleted as one sequence: runs of neighbours ascending
// (some to a leaf's end and on, some down to and past half a leaf, some a
// whole subtree), gaps, descending stretches, single keys, inserts between
// and a missing key that ends a sequence. The file holds byte for byte what
// deletes of each key from the root leave, and every key before the missing
// one is gone, none after it.
TEST_P(IndexTreeModelTest, SequencesOfDeletesMatchDeletesFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    Make(400, compression);
    std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
    std::mt19937 random(777u + compression);
    std::set<std::uint32_t> live;
    const auto insert = [&](std::uint32_t v) {
        live.insert(v);
        file->InsertKey(Key(v).data(), v + 1);
        TIndexTree(*reference).Insert(Key(v).data(), v + 1);
    };
    for (std::uint32_t v = 0; v < 1200; ++v) insert(2 * v);
    for (int sequence = 0; sequence < 36 && live.size() > 50; ++sequence) {
        std::vector<std::uint32_t> order = NeighbourKeys(
            live, random, [&] { return sequence % 7 == 0 ? 60 : 1 + static_cast<int>(random() % 30); }, 16,
            sequence % 3 == 1);
        const bool missing = sequence % 5 == 4;
        const std::size_t gone = order.size();
        if (missing) {
            order.push_back(2 * 9000 + 1);  // never inserted
            // A live key after it stays in.
            for (auto last = live.rbegin(); last != live.rend(); ++last)
                if (std::find(order.begin(), order.end(), *last) == order.end()) {
                    order.push_back(*last);
                    break;
                }
        }
        Bytes keys;
        for (const std::uint32_t v : order) {
            const Bytes key = Key(v);
            keys.insert(keys.end(), key.begin(), key.end());
        }
        std::size_t done = 0;
        if (missing) {
            EXPECT_THROW(file->DeleteKeys(keys.data(), keySize_, order.size(), done), EDbEngineError);
        } else {
            file->DeleteKeys(keys.data(), keySize_, order.size(), done);
        }
        EXPECT_EQ(done, gone) << "sequence " << sequence;
        for (std::size_t n = 0; n < gone; ++n) {
            live.erase(order[n]);
            ASSERT_TRUE(TIndexTree(*reference).Delete(Key(order[n]).data())) << "sequence " << sequence;
        }
        for (int n = static_cast<int>(random() % 8); n > 0; --n) {
            const std::uint32_t v = 2 * static_cast<std::uint32_t>(random() % 1200);
            if (!live.count(v)) insert(v);
        }
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "sequence " << sequence;
        ASSERT_EQ(shape.entries.size(), live.size());
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "sequence " << sequence;
    }
}

// Rows deleted together, their keys' flag turned from in use to deleted:
// runs of neighbouring in-use keys (some past half their leaf, some
// with gaps, some descending) swapped with their deleted keys, which land
// amid earlier ones, past a leaf's last entry or past the last leaf, and
// fill leaves to their split. The file holds byte for byte what each key's
// delete and insert from the root leave, and many keys went as runs.
TEST_P(IndexTreeModelTest, RunsOfKeySwapsMatchDeletesAndInsertsFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    Make(24, compression);
    std::unique_ptr<TIndexFile> reference = NewFile("R.IDX", compression);
    const auto flagged = [&](std::uint8_t flag, std::uint32_t v) {
        Bytes key = Key(v);
        key[0] = flag;
        return key;
    };
    const auto insert = [&](std::uint8_t flag, std::uint32_t v) {
        file->InsertKey(flagged(flag, v).data(), v + 1);
        TIndexTree(*reference).Insert(flagged(flag, v).data(), v + 1);
    };
    // Deleted keys below the keys in use, or (odd parameters) above them,
    // where they go on past the last leaf.
    const std::uint8_t gone = compression % 2 == 0 ? 1 : 3;
    std::mt19937 random(4242u + compression);
    std::set<std::uint32_t> live;
    for (std::uint32_t v = 0; v < 3000; ++v) {
        // Every tenth is deleted already: the deleted keys have neighbours.
        insert(v % 10 == 3 ? gone : 2, v);
        if (v % 10 != 3) live.insert(v);
    }
    std::size_t asRuns = 0, keys = 3000;
    TKeptDepth kept;
    for (int sequence = 0; sequence < 60 && live.size() > 100; ++sequence) {
        const std::vector<std::uint32_t> order = NeighbourKeys(
            live, random, [&] { return sequence % 6 == 0 ? 120 : 2 + static_cast<int>(random() % 40); }, 20,
            sequence % 5 == 2);
        Bytes from, to;
        std::vector<std::uint32_t> records;
        for (const std::uint32_t v : order) {
            const Bytes in = flagged(2, v), out = flagged(gone, v);
            from.insert(from.end(), in.begin(), in.end());
            to.insert(to.end(), out.begin(), out.end());
            records.push_back(v + 1);
        }
        for (std::size_t n = 0; n < order.size();) {
            const std::size_t at = n * keySize_;
            const std::size_t run =
                file->SwapKeys(from.data() + at, to.data() + at, keySize_, records.data() + n, order.size() - n);
            ASSERT_NE(run, 1u);
            if (run == 0) {
                file->DeleteKey(from.data() + at);
                file->InsertKey(to.data() + at, records[n]);
                ++n;
            }
            asRuns += run;
            n += run;
        }
        for (const std::uint32_t v : order) {
            live.erase(v);
            ASSERT_TRUE(TIndexTree(*reference).Delete(flagged(2, v).data())) << "sequence " << sequence;
            TIndexTree(*reference).Insert(flagged(gone, v).data(), v + 1);
        }
        // New rows now and then, past every other.
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
            const std::uint32_t v = 3000 + static_cast<std::uint32_t>(sequence * 8 + n);
            insert(2, v);
            live.insert(v);
            ++keys;
        }
        const TTreeShape shape = CheckTree(*file);
        ASSERT_FALSE(HasFailure()) << "sequence " << sequence;
        ASSERT_EQ(shape.entries.size(), keys);  // a swap leaves as many keys
        ExpectKeptDepth(kept, shape.depth);
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "sequence " << sequence;
    }
    EXPECT_GT(asRuns, 500u);
    EXPECT_GT(kept.compared, 5);
}

// A DELETE's groups of rows taken out of two indexes of one file, each
// index's keys in the rows' order, until both trees are empty: runs with
// gaps (found by the leaf's search), descending stretches, leaves that
// merge or share with a neighbour mid-run while the other index keeps its
// pages, runs that leave a leaf for the one beside it, one further on or one
// merged away, and roots that collapse. After every group both trees keep
// every rule and hold the model's keys, and the file holds byte for byte
// what deletes of each key from the root leave.
TEST_P(IndexTreeModelTest, GroupsDeletedThroughMergesSharesAndCollapsesMatchDeletesFromTheRoot) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    GroupsDeletedMatchDeletesFromTheRoot(compression, [](const std::set<std::uint32_t>& rows, std::mt19937& random,
                                                         int group) {
        return NeighbourKeys(
            rows, random, [&] { return 1 + static_cast<int>(random() % 48); }, 4, group % 4 == 3);
    });
}

TEST_P(IndexTreeModelTest, GroupsWithJumpsDeletedThroughMergesSharesAndCollapsesMatchDeletesFromTheRoot) {
    GroupsDeletedMatchDeletesFromTheRoot(static_cast<std::uint8_t>(GetParam()),
                                         [](const std::set<std::uint32_t>& rows, std::mt19937& random, int group) {
                                             return JumpingKeys(rows, random, group % 2 == 1);
                                         });
}

void IndexTreeModelTest::GroupsDeletedMatchDeletesFromTheRoot(std::uint8_t compression, const TGroups& groups) {
    std::unique_ptr<TIndexFile> reference = MakeTwoIndexes(compression);
    std::map<std::uint32_t, std::uint32_t> live;  // first index's value -> second's
    for (std::uint32_t r = 0; r < 700; ++r) {
        // The second index's keys of neighbouring rows lie in two areas.
        live[2 * r] = 2 * (r / 2 + 400 * (r % 2));
        for (std::uint8_t slot : {0, 1}) {
            const std::uint32_t v = slot == 0 ? 2 * r : live[2 * r];
            file->SetCurrentIndex(slot);
            file->InsertKey(Key(v).data(), v + 1);
            reference->SetCurrentIndex(slot);
            TIndexTree(*reference).Insert(Key(v).data(), v + 1);
        }
    }
    file->SetCurrentIndex(0);
    ASSERT_GE(CheckTree(*file).depth, 3);
    std::mt19937 random(31337u + compression);
    std::set<std::uint32_t> rows;
    for (const auto& row : live) rows.insert(row.first);
    TKeptDepth kept[2];
    for (int group = 0; !rows.empty(); ++group) {
        ASSERT_LT(group, 400);
        const std::vector<std::uint32_t> order = groups(rows, random, group);
        for (std::uint8_t slot : {0, 1}) {
            Bytes keys;
            for (const std::uint32_t r : order) {
                const Bytes key = Key(slot == 0 ? r : live[r]);
                keys.insert(keys.end(), key.begin(), key.end());
            }
            file->SetCurrentIndex(slot);
            std::size_t done = 0;
            file->DeleteKeys(keys.data(), keySize_, order.size(), done);
            ASSERT_EQ(done, order.size()) << "group " << group;
            reference->SetCurrentIndex(slot);
            for (const std::uint32_t r : order)
                ASSERT_TRUE(TIndexTree(*reference).Delete(Key(slot == 0 ? r : live[r]).data())) << "group " << group;
        }
        for (const std::uint32_t r : order) rows.erase(r), live.erase(r);
        for (std::uint8_t slot : {0, 1}) {
            file->SetCurrentIndex(slot);
            const TTreeShape shape = CheckTree(*file);
            ASSERT_FALSE(HasFailure()) << "group " << group << ", index " << int{slot};
            ASSERT_EQ(shape.entries.size(), live.size()) << "group " << group;
            ExpectKeptDepth(kept[slot], shape.depth);
        }
        Flush();
        reference->WriteDirtyPages();
        reference->WriteHeader(false);
        ASSERT_EQ(testing::FileBytes(Name("T.IDX")), testing::FileBytes(Name("R.IDX"))) << "group " << group;
    }
    for (std::uint8_t slot : {0, 1}) {
        file->SetCurrentIndex(slot);
        EXPECT_EQ(file->RootPosition(), 0u);
        // Down to the empty tree, level by level; most groups free a page.
        EXPECT_GE(kept[slot].changed, 3) << int{slot};
        EXPECT_GT(kept[slot].compared, 0) << int{slot};
    }
}

INSTANTIATE_TEST_SUITE_P(Compression, IndexTreeModelTest, ::testing::Values(0, 1, 2, 3));

// Leaf sizes after ascending appends as the split rule gives them: a full
// page splits into ceil(n/2) and floor(n/2), and appends go on to the right.
std::vector<std::vector<int>> AppendShape(int count, int leafCapacity, int innerCapacity) {
    std::vector<std::vector<int>> levels{{0}};
    for (int i = 0; i < count; ++i) {
        ++levels[0].back();
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const int cap = l == 0 ? leafCapacity : innerCapacity;
            if (levels[l].back() <= cap) break;
            const int n = levels[l].back();
            levels[l].back() = (n + 1) / 2;
            levels[l].push_back(n / 2);
            if (l + 1 == levels.size()) levels.push_back({1});
            ++levels[l + 1].back();
        }
    }
    return levels;
}

// A close lists the slots whose last insert ended its leaf and forgets every
// slot's leaf, looking only at the slots used since the last time it did:
// the list must hold every slot a statement's inserts used, the highest
// too, in slot order, and nothing forgotten may come back.
TEST_F(IndexTreeTest, KeptInsertLeavesListEverySlotUsedAndNoOther) {
    Make(10, 0);
    for (int n = 1; n <= idx::MaxSecondaryIndexes; ++n)
        file->AddSecondaryIndex(MakeDescriptor(table, {1}, "S" + std::to_string(n)));
    std::vector<std::uint8_t> slots(idx::MaxSecondaryIndexes + 1);
    std::iota(slots.begin(), slots.end(), std::uint8_t{0});
    std::mt19937 random(21);
    std::uint32_t v = 0;
    std::set<std::uint8_t> expected;  // the slots used since the last forgetting
    for (int round = 0; round < 40; ++round) {
        std::shuffle(slots.begin(), slots.end(), random);
        const std::size_t used = round == 0 ? slots.size() : 1 + random() % 4;
        for (std::size_t i = 0; i < used; ++i) {
            file->SetCurrentIndex(slots[i]);
            // Ascending in every index: each insert lands at its leaf's end.
            for (int n = 0; n < 3; ++n, ++v) file->InsertKey(Key(v).data(), v + 1);
            expected.insert(slots[i]);
        }
        const std::vector<TInsertLeaf> leaves = file->Tree().LastInsertLeaves();
        std::vector<std::uint8_t> listed;
        for (const TInsertLeaf& leaf : leaves) listed.push_back(leaf.slot);
        ASSERT_EQ(listed, std::vector<std::uint8_t>(expected.begin(), expected.end())) << "round " << round;
        for (const TInsertLeaf& leaf : leaves) {
            file->SetCurrentIndex(leaf.slot);
            EXPECT_EQ(leaf.leaf, file->Tree().DescendLast().page->Position()) << "slot " << int{leaf.slot};
        }
        // Every other round forgets: the next round's list holds its own slots alone.
        if (round % 2 == 0) continue;
        file->Tree().ForgetLastLeaves();
        expected.clear();
        ASSERT_TRUE(file->Tree().LastInsertLeaves().empty()) << "round " << round;
    }
}

TEST_F(IndexTreeTest, AscendingAppendsFollowTheSplitRule) {
    for (std::uint16_t keySize : {10, 100}) {
        SCOPED_TRACE(keySize);
        table.fields.clear();
        Make(keySize, 0);
        for (std::uint32_t v = 1; v <= 10000; ++v) file->InsertKey(Key(v).data(), v);
        const TTreeShape shape = CheckTree(*file);
        const int leafCap = 4083 / (keySize + 6), innerCap = 4083 / (keySize + 10);
        const auto levels = AppendShape(10000, leafCap, innerCap);
        EXPECT_EQ(shape.depth, static_cast<int>(levels.size()));
        EXPECT_EQ(shape.leafSizes, levels[0]);
        std::size_t pages = 0;
        for (const auto& level : levels) pages += level.size();
        EXPECT_EQ(file->AppendPosition(), (pages + 1) * 4096);
        file.reset();
    }
    // Sizes worked out by hand for the small key: 78 leaves under one root.
    EXPECT_EQ(AppendShape(10000, 255, 204)[0].size(), 78u);
    EXPECT_EQ(AppendShape(10000, 255, 204).size(), 2u);
}

TEST_F(IndexTreeTest, FileDoesNotGrowWhenKeysComeBack) {
    for (std::uint8_t compression : {0, 3}) {
        SCOPED_TRACE(int{compression});
        table.fields.clear();
        Make(40, compression);
        std::vector<std::uint32_t> values(3000);
        for (std::uint32_t i = 0; i < values.size(); ++i) values[i] = i * 7919 % 3001;
        for (std::uint32_t v : values) file->InsertKey(Key(v).data(), v + 1);
        Flush();
        const auto size = fs::file_size(Name("T.IDX"));
        for (std::uint32_t v : values) file->DeleteKey(Key(v).data());
        EXPECT_EQ(file->RootPosition(), 0u);
        EXPECT_EQ(FreeChain().size(), size / 4096 - 1);
        for (std::uint32_t v : values) file->InsertKey(Key(v).data(), v + 1);
        Flush();
        EXPECT_EQ(fs::file_size(Name("T.IDX")), size);
        EXPECT_EQ(CheckTree(*file).entries.size(), values.size());
        file.reset();
    }
}

// Compressed leaves split on bytes: 4083 used bytes fit, 4084 do not.
TEST_F(IndexTreeTest, CompressedLeafSplitsOnTheByteLimit) {
    for (std::size_t lastSize : {55u, 56u}) {
        SCOPED_TRACE(lastSize);
        table.fields.clear();
        Make(100, 2);
        auto key = [](std::uint32_t v, std::size_t zeros) {
            Bytes k(100, 0x41);
            k[0] = 1;
            for (int i = 0; i < 4; ++i) k[1 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
            std::fill(k.end() - static_cast<std::ptrdiff_t>(zeros), k.end(), 0);
            return k;
        };
        for (std::uint32_t v = 1; v <= 38; ++v) file->InsertKey(key(v, 0).data(), v);  // 106 bytes each
        file->InsertKey(key(39, 106 - lastSize).data(), 39);
        const TTreeShape shape = CheckTree(*file);
        EXPECT_EQ(shape.depth, lastSize == 55 ? 1 : 2);
        file.reset();
    }
}

TEST_F(IndexTreeTest, MissingKeysAndPinsAreErrors) {
    Make(10, 0);
    file->InsertKey(Key(1).data(), 1);
    EXPECT_EQ(StatusOf([&] { file->DeleteKey(Key(2).data()); }), status::KeyNotFound);
    EXPECT_EQ(StatusOf([&] { file->ReplaceKey(Key(2).data(), Key(3).data(), 3); }), status::KeyNotFound);
    file->ReplaceKey(Key(1).data(), Key(5).data(), 1);
    const Bytes five = Key(5);
    EXPECT_EQ(CheckTree(*file).entries.front().first, std::string(five.begin(), five.end()));
    std::vector<TPageRef> pins;
    for (int i = 0; i < 64; ++i) {
        TPage* page = nullptr;
        ASSERT_TRUE(file->GetPage(file->RootPosition(), false, page));
        pins.emplace_back(*file, page);
    }
    TPage* page = nullptr;
    EXPECT_EQ(StatusOf([&] { file->GetPage(file->RootPosition(), false, page); }), status::CorruptIndexBuffers);
}

// A walk between two keys hands out every key from the first not below the
// low key to the last not above the high key once, in order, each leaf's
// part as one run of that leaf's entries: ranges ending inside leaves, on
// their edges, past either end of the index and empty, over keys spread on
// several leaves; and walks back from the last key while a test holds.
TEST_F(IndexTreeTest, WalksBetweenKeysTakeEachKeyInsideOnceALeafAtATime) {
    Make(10, 0);
    constexpr std::uint32_t Keys = 1000;
    // Every third number, so bounds also fall between keys; record numbers count up.
    for (std::uint32_t v = 1; v <= Keys; ++v) file->InsertKey(Key(3 * v).data(), v);
    ASSERT_GT(CheckTree(*file).leafSizes.size(), 3u);
    TIndexTree& tree = file->Tree();
    struct Case {
        std::uint32_t low, high;  // key values
    };
    const Case cases[] = {{3, 3 * Keys}, {0, 5000}, {300, 301}, {301, 302}, {302, 900}, {1, 2}, {3 * Keys + 1, 9999},
                          {600, 300}, {382, 386}, {765, 768}, {1, 3 * Keys - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::vector<std::uint32_t> expected;
        for (std::uint32_t v = 1; v <= Keys; ++v)
            if (3 * v >= c.low && 3 * v <= c.high) expected.push_back(v);
        std::vector<std::uint32_t> visited, runs;
        tree.VisitBetween(Key(c.low).data(), Key(c.high).data(), keySize_, [&](std::uint32_t r) { visited.push_back(r); });
        tree.VisitRunsBetween(Key(c.low).data(), Key(c.high).data(), keySize_, [&](const TPage& leaf, int first, int last) {
            ASSERT_FALSE(leaf.HasChildren());
            ASSERT_TRUE(first >= 1 && first <= last && last <= leaf.EntryCount());
            for (int entry = first; entry <= last; ++entry) runs.push_back(leaf.Value(entry));
        });
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(runs, expected);
    }
    for (std::uint32_t above : {0u, 1u, 2000u, 2999u, 3u * Keys}) {
        SCOPED_TRACE(above);
        std::vector<std::uint32_t> expected, runs;
        for (std::uint32_t v = Keys; v >= 1 && 3 * v > above; --v) expected.push_back(v);
        TLeafPosition at = tree.DescendLast();
        tree.VisitRunsWhile(
            at, false, [&](const std::uint8_t* key) { return file->CompareKeys(key, Key(above).data(), keySize_, false) > 0; },
            [&](const TPage& leaf, int first, int last) {
                ASSERT_TRUE(last >= 1 && last <= first && first <= leaf.EntryCount());
                for (int entry = first; entry >= last; --entry) runs.push_back(leaf.Value(entry));
            });
        EXPECT_EQ(runs, expected);
    }
}

// A walk ending inside a leaf ends at the last key its test holds of, found
// by halving the leaf: for every key of several leaves as the last inside,
// forward from the first key and back from the last, the walk hands out
// exactly the keys up to it. The first key between two bounds and the count
// from it (one descent for both) agree with the keys themselves, and the
// walk from it gives the keys VisitRunsBetween gives.
TEST_F(IndexTreeTest, AWalkEndingInsideALeafEndsAtTheLastKeyInside) {
    Make(10, 0);
    constexpr std::uint32_t Keys = 1000;
    for (std::uint32_t v = 1; v <= Keys; ++v) file->InsertKey(Key(3 * v).data(), v);
    ASSERT_GT(CheckTree(*file).leafSizes.size(), 3u);
    TIndexTree& tree = file->Tree();
    // The number Key() wrote, most significant byte first, back to the record's.
    const auto value = [](const std::uint8_t* key) {
        std::uint32_t v = 0;
        for (int i = 1; i <= 4; ++i) v = v << 8 | key[i];
        return v / 3;
    };
    for (std::uint32_t end = 0; end <= Keys; ++end) {
        SCOPED_TRACE(end);
        std::vector<std::uint32_t> forward, back;
        TLeafPosition at = tree.DescendFirst();
        tree.VisitRunsWhile(
            at, true, [&](const std::uint8_t* key) { return value(key) <= end; },
            [&](const TPage& leaf, int first, int last) {
                for (int entry = first; entry <= last; ++entry) forward.push_back(leaf.Value(entry));
            });
        at = tree.DescendLast();
        tree.VisitRunsWhile(
            at, false, [&](const std::uint8_t* key) { return value(key) > end; },
            [&](const TPage& leaf, int first, int last) {
                for (int entry = first; entry >= last; --entry) back.push_back(leaf.Value(entry));
            });
        std::vector<std::uint32_t> below(end), above(Keys - end);
        std::iota(below.begin(), below.end(), 1u);
        std::iota(above.rbegin(), above.rend(), end + 1);
        ASSERT_EQ(forward, below);
        ASSERT_EQ(back, above);
    }
    struct Case {
        std::uint32_t low, high;  // key values
    };
    const Case cases[] = {{3, 3 * Keys}, {0, 5000}, {300, 301}, {301, 302}, {302, 900}, {1, 2},
                          {3 * Keys + 1, 9999}, {600, 300}, {382, 386}, {1, 3 * Keys - 1}, {1500, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::vector<std::uint32_t> expected, walked, between;
        for (std::uint32_t v = 1; v <= Keys; ++v)
            if (3 * v >= c.low && 3 * v <= c.high) expected.push_back(v);
        std::uint32_t count = 99;
        TLeafPosition at = tree.FirstBetween(Key(c.low).data(), Key(c.high).data(), keySize_, count);
        EXPECT_EQ(count, expected.size());
        EXPECT_EQ(count, tree.CountBetween(Key(c.low).data(), Key(c.high).data(), keySize_));
        ASSERT_EQ(static_cast<bool>(at.page), !expected.empty());
        if (at.page) {
            EXPECT_EQ(at.page->Value(at.entry), expected.front());
            tree.VisitRunsThrough(at, Key(c.high).data(), keySize_, [&](const TPage& leaf, int first, int last) {
                for (int entry = first; entry <= last; ++entry) walked.push_back(leaf.Value(entry));
            });
        }
        tree.VisitRunsBetween(Key(c.low).data(), Key(c.high).data(), keySize_, [&](const TPage& leaf, int first, int last) {
            for (int entry = first; entry <= last; ++entry) between.push_back(leaf.Value(entry));
        });
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(between, expected);
    }
}

TEST_F(IndexTreeTest, ChangedByAnotherProcessStartsOver) {
    Make(10, 0);
    for (std::uint32_t v = 1; v <= 1000; ++v) file->InsertKey(Key(v).data(), v);
    Flush();
    file->DiscardPages();
    table.changesToReport = 1;
    table.onChange = [&] { file->DiscardPages(); };
    file->InsertKey(Key(5000).data(), 5000);
    EXPECT_EQ(table.changesToReport, 0);
    EXPECT_EQ(CheckTree(*file).entries.size(), 1001u);
}

// Whatever a split needs is had before it changes a page. An insert whose
// splits cannot read a page they reach (a neighbour, a parent, a free page)
// is refused with the tree as it was: each read of a run of inserts fails
// in turn, on trees of three levels with free pages and both cache sizes;
// the failed key and the rest then go in.
TEST_F(IndexTreeTest, AnInsertWhoseSplitCannotReadAPageLeavesTheTreeAsItWas) {
    constexpr std::uint32_t Built = 400, Deleted = 120, Added = 60;
    std::vector<std::uint32_t> built(Built), added(Added);
    for (std::uint32_t i = 0; i < Built; ++i) built[i] = 2 * (i * 157 % Built);  // even keys, scattered
    for (std::uint32_t i = 0; i < Added; ++i) added[i] = 2 * (i * 37 % Built) + 1;  // odd keys among them
    // 10 keys a leaf, 9 entries an inner page; the deletes leave free pages.
    const auto build = [&](std::size_t budget) {
        table.fields.clear();
        Make(400, 0);
        file->SetPageBudget(budget);
        for (std::uint32_t v : built) file->InsertKey(Key(v).data(), v + 1);
        for (std::uint32_t i = 0; i < Deleted; ++i) file->DeleteKey(Key(built[i * 3]).data());
        Flush();
        file->DiscardPages();
    };
    for (std::size_t budget : {TPageCache::DefaultBudget, std::size_t{0}}) {
        long reads = 0;
        {
            testing::TFaultyDiskScope disk;
            build(budget);
            ASSERT_FALSE(FreeChain().empty());
            ASSERT_EQ(CheckTree(*file).depth, 3);
            file->DiscardPages();
            disk.plan.Arm(testing::TDiskOp::Read, 0, 0);
            for (std::uint32_t v : added) file->InsertKey(Key(v).data(), v + 1);
            reads = disk.plan.Calls(testing::TDiskOp::Read);
            file.reset();
        }
        ASSERT_GT(reads, 5);
        for (long n = 1; n <= reads; ++n) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", read " + std::to_string(n) + " of " +
                         std::to_string(reads));
            testing::TFaultyDiskScope disk;
            build(budget);
            std::set<std::string> expected;
            for (const auto& entry : CheckTree(*file).entries) expected.insert(entry.first);
            file->DiscardPages();
            disk.plan.Arm(testing::TDiskOp::Read, n);
            std::size_t done = 0;
            TStatus failed = status::Ok;
            for (; done < added.size() && failed == status::Ok; ++done) {
                failed = StatusOf([&] { file->InsertKey(Key(added[done]).data(), added[done] + 1); });
                if (failed == status::Ok) {
                    const Bytes key = Key(added[done]);
                    expected.insert(std::string(key.begin(), key.end()));
                }
            }
            EXPECT_EQ(failed, status::ReadError);
            disk.plan.Disarm();
            std::set<std::string> held;
            for (const auto& entry : CheckTree(*file).entries) held.insert(entry.first);
            EXPECT_EQ(held, expected) << "the keys acknowledged, the failed one not";
            for (std::size_t i = done - 1; i < added.size(); ++i) file->InsertKey(Key(added[i]).data(), added[i] + 1);
            EXPECT_EQ(CheckTree(*file).entries.size(), Built - Deleted + Added);
            file.reset();
        }
    }
}

// A split that would take the file past its largest size is refused
// before it changes a page; a key that needs no new page still goes in.
TEST_F(IndexTreeTest, ASplitPastTheLargestFileIsRefusedWithTheTreeAsItWas) {
    Make(10, 0);
    for (std::uint32_t v = 1; v <= 255; ++v) file->InsertKey(Key(v).data(), v);  // a full root leaf
    Flush();
    file->Close();
    // One more page fits below the largest append position; a root leaf's split takes two.
    std::vector<std::uint8_t> bytes = testing::FileBytes(Name("T.IDX"));
    const std::uint32_t lastPage = idx::MaxAppendPosition / idx::PageSize * idx::PageSize;
    StoreU32(bytes.data() + idx::HdrAppendPosition, lastPage);
    testing::PutFileBytes(Name("T.IDX"), bytes);
    file->Open();
    EXPECT_EQ(StatusOf([&] { file->InsertKey(Key(256).data(), 256); }), status::TableFull);
    TTreeShape shape = CheckTree(*file);
    EXPECT_EQ(shape.depth, 1);
    EXPECT_EQ(shape.entries.size(), 255u);
    EXPECT_EQ(file->AppendPosition(), lastPage);
    file->DeleteKey(Key(1).data());
    file->InsertKey(Key(256).data(), 256);
    shape = CheckTree(*file);
    EXPECT_EQ(shape.entries.size(), 255u);
    EXPECT_EQ(shape.entries.back().second, 256u);
}

// Keys held back from an empty index and built into it at once: the tree
// keeps every rule and holds exactly the keys, records and key positions
// one-at-a-time inserts of the same steps leave (deletes of held keys taken
// back), on one leaf and on several levels; afterwards both take the same inserts and deletes alike.
TEST_P(IndexTreeModelTest, TreesBuiltFromHeldKeysHoldWhatInsertsHold) {
    const auto compression = static_cast<std::uint8_t>(GetParam());
    for (std::uint32_t count : {1u, 9u, 300u, 3000u}) {
        SCOPED_TRACE(count);
        table.fields.clear();
        Make(400, compression);
        auto reference = NewFile("R.IDX", compression);
        std::mt19937 random(count * 31u + compression);
        const auto both = [&](const std::function<void(TIndexFile&)>& step) {
            step(*file);
            step(*reference);
        };
        file->HoldNewKeys();
        std::set<std::uint32_t> met;
        for (std::uint32_t n = 0; n < count; ++n) {
            std::uint32_t v = random() % (count * 4);
            while (!met.insert(v).second) v = (v + 1) % (count * 4);
            const Bytes key = Key(v);
            if (random() % 2 == 0) {
                both([&](TIndexFile& f) { f.InsertKey(key.data(), n + 1); });
            } else {
                std::vector<TRecordKey> keys(1);
                std::copy(key.begin(), key.end(), keys[0].key.begin());
                both([&](TIndexFile& f) {
                    f.PlanRecordKeys(keys, false);
                    f.InsertRecordKeys(keys, n + 1, idx::NoIndex);
                });
            }
            // A row taken back: its key leaves again.
            if (random() % 7 == 0) both([&](TIndexFile& f) { f.DeleteKey(key.data()); });
        }
        EXPECT_EQ(file->RootPosition(), 0u);
        file->BuildHeldKeys();
        const TTreeShape built = CheckTree(*file);
        const TTreeShape inserted = CheckTree(*reference);
        ASSERT_EQ(built.entries, inserted.entries);
        if (count >= 3000) {
            EXPECT_GE(built.depth, 3);
        }
        for (std::uint32_t v = 0; v < count * 4; v += 1 + count / 50) {
            const Bytes key = Key(v);
            const bool found = reference->FindKey(key.data(), true, true);
            EXPECT_EQ(file->FindKey(key.data(), true, true), found) << v;
            EXPECT_EQ(file->GetRecNo(), reference->GetRecNo()) << v;
            EXPECT_EQ(file->GetCurrentRecordNumber(), reference->GetCurrentRecordNumber()) << v;
        }
        // The built tree takes changes as any other.
        std::set<std::uint32_t> in;
        for (const auto& [key, record] : inserted.entries) {
            std::uint32_t v = 0;
            for (int i = 1; i <= 4; ++i) v = v << 8 | static_cast<std::uint8_t>(key[static_cast<std::size_t>(i)]);
            in.insert(v);
        }
        for (int step = 0; step < 400; ++step) {
            const std::uint32_t v = random() % (count * 4 + 50);
            const Bytes key = Key(v);
            if (in.erase(v) != 0) {
                both([&](TIndexFile& f) { f.DeleteKey(key.data()); });
            } else {
                in.insert(v);
                both([&](TIndexFile& f) { f.InsertKey(key.data(), 90000u + static_cast<std::uint32_t>(step)); });
            }
        }
        EXPECT_EQ(CheckTree(*file).entries, CheckTree(*reference).entries);
        reference.reset();
        file.reset();
        fs::remove(Name("T.IDX"));
        fs::remove(Name("R.IDX"));
    }
}

// An index that holds keys takes new ones at once while others are held;
// a delete of a key never held is refused, as in a tree; a dropped holding
// leaves the empty index empty.
TEST_F(IndexTreeTest, HeldKeysAreForEmptyIndexesAlone) {
    Make(10, 3);
    file->InsertKey(Key(5).data(), 5);
    file->HoldNewKeys();
    file->InsertKey(Key(7).data(), 7);
    EXPECT_EQ(CheckTree(*file).entries.size(), 2u);
    file->DeleteKey(Key(5).data());
    file->DeleteKey(Key(7).data());
    EXPECT_EQ(file->RootPosition(), 0u);
    file->InsertKey(Key(8).data(), 8);
    EXPECT_EQ(file->RootPosition(), 0u);
    EXPECT_EQ(StatusOf([&] { file->DeleteKey(Key(9).data()); }), status::KeyNotFound);
    file->DropHeldKeys();
    EXPECT_EQ(file->RootPosition(), 0u);
    file->InsertKey(Key(9).data(), 9);
    ASSERT_EQ(CheckTree(*file).entries.size(), 1u);
    EXPECT_EQ(CheckTree(*file).entries.front().second, 9u);
}

// A file emptied and holding keys again (a kept result's next run) holds
// them in the room its last holding left: each build holds exactly that
// run's keys and records, none of an earlier run's, whether the run before
// held more, held nothing, held too much to be kept, or was dropped unbuilt,
// and with keys taken back.
TEST_F(IndexTreeTest, AHoldingAfterAnEmptyingBuildsOnlyItsOwnKeys) {
    Make(40, 0);
    const struct {
        std::uint32_t first, count;
        bool dropped;
    } runs[] = {{0, 500, false},    {1000, 20, false}, {2000, 0, false}, {3000, 9000, false},
                {20000, 7, false},  {30000, 300, true}, {40000, 50, false}, {50000, 600, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.first);
        file->Empty();
        file->HoldNewKeys();
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        // Descending, so the build sorts them; every fifth taken back.
        for (std::uint32_t n = run.count; n-- > 0;) {
            const Bytes key = Key(run.first + n);
            file->InsertKey(key.data(), n + 1);
            if (n % 5 == 4) file->DeleteKey(key.data());
            else expected.emplace_back(std::string(key.begin(), key.end()), n + 1);
        }
        std::reverse(expected.begin(), expected.end());
        if (run.dropped) {
            file->DropHeldKeys();
            EXPECT_EQ(file->RootPosition(), 0u);
            continue;
        }
        file->BuildHeldKeys();
        EXPECT_EQ(CheckTree(*file).entries, expected);
    }
}

// Keys that compare equal (a unique index not checked) go in one at a
// time in the order they came, as the inserts place them.
TEST_F(IndexTreeTest, EqualHeldKeysGoInAsInsertsPlaceThem) {
    Make(10, 0);
    auto reference = NewFile("R.IDX", 0);
    const std::uint32_t values[] = {3, 3, 1, 3, 2};
    file->HoldNewKeys();
    for (std::uint32_t n = 0; n < std::size(values); ++n) {
        file->InsertKey(Key(values[n]).data(), n + 1);
        reference->InsertKey(Key(values[n]).data(), n + 1);
    }
    file->BuildHeldKeys();
    const TTreeShape built = CheckIndexIntegrity(*file);
    EXPECT_EQ(built.entries, CheckIndexIntegrity(*reference).entries);
    ASSERT_EQ(built.entries.size(), std::size(values));
    EXPECT_EQ(built.entries.front().second, 3u);
}

}  // namespace
}  // namespace orrisel::engine
