#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TWriteCase {
    const char* name;
    bool encrypted;
    std::size_t budget;  // 0: the smallest cache
};

// Two index files put through the same changes: one writes what changed in
// each page, the other writes every page whole as a flush did before (its
// cache holds every page and its file images are forgotten before each
// flush). Their files must be equal byte for byte.
class PageWriteTest : public EngineScratchTest<::testing::TestWithParam<TWriteCase>> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        table.AddField(1, fieldtype::Int32, 4);
        table.encrypted = GetParam().encrypted;
        ranges = Create("Ranges.Dat", GetParam().budget);
        whole = Create("Whole.Dat", TPageCache::DefaultBudget);
    }
    std::unique_ptr<TIndexFile> Create(const char* name, std::size_t budget) {
        auto file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(true);
        file->SetFileName(file->ApplyFileExtension(Name(name)));
        file->CreateFile();
        file->SetPageBudget(budget);
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        return file;
    }
    void Both(const std::function<void(TIndexFile&)>& change) {
        change(*ranges);
        change(*whole);
    }
    // Writes of the ranges file captured as a journal would, then applied;
    // returns the bytes written.
    std::size_t Flush() {
        std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> writes;
        ranges->SetCaptureSpace([&](std::int64_t position, std::int32_t count) {
            writes.emplace_back(position, std::vector<std::uint8_t>(static_cast<std::size_t>(count)));
            return writes.back().second.data();
        });
        ranges->WriteDirtyPages();
        ranges->WriteHeader(false);
        ranges->SetCaptureSpace({});
        std::size_t written = 0;
        for (const auto& [position, bytes] : writes) {
            ranges->Seek(position, 0);
            ranges->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            written += bytes.size();
        }
        whole->ForgetFileImages();
        whole->WriteDirtyPages();
        whole->WriteHeader(false);
        return written;
    }
    void ExpectEqualFiles() {
        const auto a = FileBytes(ranges->FileName());
        const auto b = FileBytes(whole->FileName());
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "first difference at byte " << i << " of page " << i / 4096;
    }
    static void Insert(TIndexFile& file, std::int32_t from, std::int32_t to, std::int32_t step = 1) {
        std::uint8_t key[5] = {1, 0, 0, 0, 0};
        for (std::int32_t r = from; r <= to; r += step) {
            EncodeSortableInt32(r, key + 1);
            file.InsertKey(key, static_cast<std::uint32_t>(r));
        }
    }
    TTestIndexTable table;
    std::unique_ptr<TIndexFile> ranges;
    std::unique_ptr<TIndexFile> whole;
};

TEST_P(PageWriteTest, PagesWrittenByTheirChangesEqualTheirWholeImages) {
    Both([](TIndexFile& f) { Insert(f, 2, 1600, 2); });
    Flush();
    ExpectEqualFiles();
    // New keys among the old ones, others gone: pages change, split and merge.
    Both([](TIndexFile& f) { Insert(f, 1, 1601, 6); });
    Flush();
    ExpectEqualFiles();
    Both([](TIndexFile& f) {
        std::uint8_t key[5] = {1, 0, 0, 0, 0};
        for (std::int32_t r = 4; r <= 1200; r += 4) {
            EncodeSortableInt32(r, key + 1);
            f.DeleteKey(key);
        }
    });
    Flush();
    ExpectEqualFiles();
    EXPECT_EQ(CheckTree(*ranges).entries.size(), CheckTree(*whole).entries.size());
}

// Flush after flush, pages lose keys and take them back at every place in
// them: each is stored over its own file image, longer and shorter than the
// page becomes, while what a store set aside holds the bytes of other pages.
TEST_P(PageWriteTest, PagesShrunkAndGrownFlushByFlushEqualTheirWholeImages) {
    Both([](TIndexFile& f) { Insert(f, 1, 900); });
    Flush();
    ExpectEqualFiles();
    auto remove = [](TIndexFile& f, std::int32_t from, std::int32_t to, std::int32_t step) {
        std::uint8_t key[5] = {1, 0, 0, 0, 0};
        for (std::int32_t r = from; r <= to; r += step) {
            EncodeSortableInt32(r, key + 1);
            f.DeleteKey(key);
        }
    };
    for (std::int32_t round = 1; round <= 9; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int32_t step = 2 + round % 4;
        Both([&](TIndexFile& f) { remove(f, round, 900, step); });
        Flush();
        ExpectEqualFiles();
        Both([&](TIndexFile& f) { Insert(f, round, 900, step); });
        Flush();
        ExpectEqualFiles();
    }
    EXPECT_EQ(CheckTree(*ranges).entries.size(), 900u);
}

TEST_P(PageWriteTest, APageChangedInTwoPlacesWritesLittleAndEqualsItsWholeImage) {
    Both([](TIndexFile& f) { Insert(f, 1, 100); });
    Flush();
    // The first and the last entry of the root leaf take new record numbers.
    Both([](TIndexFile& f) {
        TPage* page = nullptr;
        ASSERT_TRUE(f.GetPage(f.RootPosition(), false, page));
        ASSERT_EQ(page->EntryCount(), 100);
        page->SetValue(1, 7001);
        page->SetValue(page->EntryCount(), 7100);
        page->MarkDirty();
        f.UnpinAllPages();
    });
    const std::size_t written = Flush();
    ExpectEqualFiles();
    // The span between the two record numbers and the header's counter:
    // less than the one page a whole write of the page alone would take.
    EXPECT_GT(written, 4u);
    EXPECT_LT(written, std::size_t{idx::PageSize});
}

// A flush of an index whose journal is not there to complete it: whichever
// write fails, the pages it carried stay changed, so the next flush writes
// them and the file opened afresh holds every key.
class PageWriteFaultTest : public EngineScratchTest<> {
protected:
    static constexpr std::int32_t Keys = 1200;

    void SetUp() override {
        EngineScratchTest::SetUp();
        table.AddField(1, fieldtype::Int32, 4);
    }
    // Even keys flushed, then the odd ones inserted among them: every page
    // the next flush writes is new or changed.
    std::unique_ptr<TIndexFile> Changed(std::size_t budget) {
        auto file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(true);
        file->SetFileName(file->ApplyFileExtension(Name("Fault.Dat")));
        file->CreateFile();
        file->SetPageBudget(budget);
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        Insert(*file, 2);
        Flush(*file);
        Insert(*file, 1);
        return file;
    }
    static void Insert(TIndexFile& file, std::int32_t from) {
        std::uint8_t key[5] = {1, 0, 0, 0, 0};
        for (std::int32_t r = from; r <= Keys; r += 2) {
            EncodeSortableInt32(r, key + 1);
            file.InsertKey(key, static_cast<std::uint32_t>(r));
        }
    }
    static void Flush(TIndexFile& file) {
        file.UnpinAllPages();
        file.WriteDirtyPages();
        file.WriteHeader(false);
    }
    TTestIndexTable table;
};

TEST_F(PageWriteFaultTest, PagesAFailedFlushCarriedAreWrittenByTheNext) {
    for (std::size_t budget : {TPageCache::DefaultBudget, std::size_t{0}}) {
        long writes = 0;
        {
            testing::TFaultyDiskScope disk;
            auto file = Changed(budget);
            disk.plan.Arm(testing::TDiskOp::Write, 0, 0);
            Flush(*file);
            writes = disk.plan.Calls(testing::TDiskOp::Write);
        }
        ASSERT_GT(writes, 1);
        for (long n = 1; n <= writes; ++n) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", write " + std::to_string(n) + " of " +
                         std::to_string(writes));
            testing::TFaultyDiskScope disk;
            auto file = Changed(budget);
            disk.plan.Arm(testing::TDiskOp::Write, n);
            EXPECT_EQ(StatusOf([&] { Flush(*file); }), status::WriteError);
            disk.plan.Disarm();
            Flush(*file);
            file->Close();
            file->Open();
            std::vector<std::uint32_t> numbers;
            for (const auto& entry : CheckTree(*file).entries) numbers.push_back(entry.second);
            std::vector<std::uint32_t> expected(Keys);
            std::iota(expected.begin(), expected.end(), 1u);
            EXPECT_EQ(numbers, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageWriteTest,
                         ::testing::Values(TWriteCase{"Plain", false, TPageCache::DefaultBudget},
                                           TWriteCase{"Enciphered", true, TPageCache::DefaultBudget},
                                           TWriteCase{"SmallestCache", false, 0},
                                           TWriteCase{"EncipheredSmallestCache", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orrisel::engine
