/*
 * Builds an index file with a fixed-size primary index and a compressed secondary index, keeps its
 * undamaged bytes, then writes damaged or cut copies back to disk and runs a full workload against
 * each. A case passes when the workload reports a nonzero engine status rather than crashing or
 * looping. SetUp records each slot's root position and one leaf position, so damage cases can aim
 * at bytes inside those pages. Workload reopens the file from disk every time, so each test must
 * call Write before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../IndexTestSupport.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

// A file with a fixed-size primary index and a compressed secondary index,
// three levels deep in neither but with several leaves in each; every
// damaged field must end in an engine error, never a crash or a loop.
class IndexHostileTest : public EngineScratchTest<> {
protected:
    // 700 keys per index is enough to give each index several leaves under one root of kind 0,
    // which SetUp asserts.
    static constexpr std::uint32_t Keys = 700;

    void SetUp() override {
        EngineScratchTest::SetUp();
        table.AddField(1, fieldtype::Int32, 4);
        table.AddField(2, fieldtype::String, 21);
        // Leaves room for the record numbers Workload later inserts, from Keys + 1 through Keys +
        // 1500.
        table.physicalCount = Keys + 1500;
        TIndexFile file(table);
        file.SetExclusive(true);
        file.SetFileName(Name("H.IDX"));
        file.CreateFile();
        file.DefinePrimaryIndex(MakeDescriptor(table, {1}));
        file.AddSecondaryIndex(MakeDescriptor(table, {2}, "ByName", false, 3));
        for (std::uint8_t slot : {0, 1}) {
            file.SetCurrentIndex(slot);
            // Key builds the key from the slot and record number, so every record r gets the same
            // key here and in Workload.
            for (std::uint32_t r = 1; r <= Keys; ++r) file.InsertKey(Key(slot, r).data(), r);
            TPage* root = nullptr;
            ASSERT_TRUE(file.GetPage(file.RootPosition(), false, root));
            TPageRef ref(file, root);
            ASSERT_EQ(root->Kind(), 0);
            // Damage cases address pages 0 and 1 through these root positions.
            roots[slot] = root->Position();
            // Value(2) of the root is kept as a leaf position, which damage cases address as pages
            // 2 and 3.
            leaves[slot] = root->Value(2);
        }
        // One increment per inserted key keeps the header's record count equal to Keys.
        for (std::uint32_t r = 1; r <= Keys; ++r) file.IncRecordCount();
        // Pages are flushed before the header is written and the file closed, so the bytes read
        // back hold the finished file.
        file.WriteDirtyPages();
        file.WriteHeader(false);
        file.Close();
        std::ifstream in(Name("H.IDX"), std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::uint8_t> Key(std::uint8_t slot, std::uint32_t r) const {
        // Slot 0 keys are 5 bytes: a flag of 1 and a sortable int32. Slot 1 keys are 27 bytes: the
        // flag, a 21-byte name and the record number at offset 23. For example, r = 100 gives
        // "Name3" because 100 % 97 = 3, so names repeat and only the trailing number tells such
        // keys apart.
        std::vector<std::uint8_t> key(slot == 0 ? 5 : 27, 0);
        key[0] = 1;
        if (slot == 0) {
            EncodeSortableInt32(static_cast<std::int32_t>(r), key.data() + 1);
        } else {
            const std::string name = "Name" + std::to_string(r % 97);
            std::memcpy(key.data() + 1, name.data(), name.size());
            EncodeSortableInt32(static_cast<std::int32_t>(r), key.data() + 23);
        }
        return key;
    }
    void Write(const std::vector<std::uint8_t>& bytes) {
        // Truncating lets a shorter vector shorten the file, which the truncation test depends on.
        std::ofstream out(Name("H.IDX"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Everything a table does with its index: walks both ways, searches,
    // inserts that split and take free pages, deletes that merge.
    void Workload() {
        TIndexFile file(table);
        file.SetFileName(Name("H.IDX"));
        file.Open();
        for (std::uint8_t slot : {0, 1}) {
            file.SetCurrentIndex(slot);
            file.First();
            // Both walks are capped at 2000 steps, more than any index holds, so a damaged link
            // cycle cannot hang the test.
            for (int i = 0; i < 2000 && !file.Eof(); ++i) file.Skip(1);
            for (int i = 0; i < 2000 && !file.Bof(); ++i) file.Skip(-1);
            file.SetRecNo(Keys / 2);
            file.FindKey(Key(slot, 350).data(), true, false);
            // Deletes 100 keys (r = 1, 4, ..., 298) so that pages empty and merge. The 1500
            // inserts that follow split pages and reuse freed ones.
            for (std::uint32_t r = 1; r <= 300; r += 3) file.DeleteKey(Key(slot, r).data());
            for (std::uint32_t r = Keys + 1; r <= Keys + 1500; ++r) file.InsertKey(Key(slot, r).data(), r);
        }
        file.WriteDirtyPages();
    }
    TTestIndexTable table;
    std::uint32_t roots[2] = {};
    std::uint32_t leaves[2] = {};
    std::vector<std::uint8_t> original;
};

TEST_F(IndexHostileTest, TheUndamagedFileWorks) {
    // The undamaged file must give status 0, so every nonzero status in the other tests comes from
    // the damage itself.
    EXPECT_EQ(StatusOf([&] { Workload(); }), 0);
}

struct Damage {
    const char* field;
    int page;  // -1 header, else 0/1 root of slot, 2/3 a leaf of slot 0/1
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

TEST_F(IndexHostileTest, EveryDamagedFieldIsAnEngineError) {
    // Header descriptors start at offset 14 and are 120 bytes apart; the system descriptor is
    // entry 31.
    const std::size_t slot0 = 14, slot1 = 14 + 120, system = 14 + 31 * 120;
    const std::vector<Damage> cases = {
        {"version", -1, 8, {4}},
        {"append position unaligned", -1, 9, {0x01, 0x10, 0, 0}},
        {"append position short of the pages", -1, 9, {0, 0x20, 0, 0}},
        {"append position huge", -1, 9, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"secondary count", -1, 13, {31}},
        {"secondary count past the slots in use", -1, 13, {2}},
        {"key size", -1, slot1 + 31, {0x00, 0x08}},
        {"key size against the fields", -1, slot0 + 31, {6, 0}},
        {"name length", -1, slot1, {40}},
        {"compression", -1, slot1 + 36, {7}},
        {"field count", -1, slot0 + 37, {17}},
        {"field number", -1, slot0 + 54, {9, 0}},
        {"root unaligned", -1, slot0 + 86, {0x01, 0x10, 0, 0}},
        {"root past the end", -1, slot0 + 86, {0, 0, 0, 0x70}},
        {"root on a leaf", -1, slot0 + 86, {}},
        {"free head unaligned", -1, slot1 + 90, {0x05, 0x10, 0, 0}},
        {"free head on a used page", -1, slot1 + 90, {}},
        {"system key size", -1, system + 31, {6, 0}},
        {"kind", 0, 0, {9}},
        {"root kind as a leaf", 0, 0, {3}},
        {"leaf kind as a root", 2, 0, {0}},
        {"entry count zero", 0, 1, {0, 0}},
        {"entry count high", 2, 1, {0xFF, 0}},
        {"entry count low", 2, 1, {3, 0}},
        {"compressed entry count", 3, 1, {0x80, 0}},
        {"previous link", 2, 3, {0, 0x30, 0, 0}},
        {"previous link unaligned", 2, 3, {7, 0, 0, 0}},
        {"next link to itself", 2, 7, {}},
        {"used bytes on a fixed page", 2, 11, {1, 0}},
        {"used bytes on a compressed page", 3, 11, {0xFF, 0x0F}},
        {"child position", 0, 13 + 5, {0, 0, 0, 0}},
        {"child position to the root", 0, 13 + 5, {}},
        {"child position to a sibling", 0, 13 + 5, {}},
        {"subtree count", 0, 13 + 9, {1, 0, 0, 0}},
        {"record number zero", 2, 13 + 5, {0, 0, 0, 0}},
        {"leading count", 3, 13 + 10 + 0, {0xF0}},
        {"trailing count", 3, 13 + 1, {0xF0}},
        {"stray byte after the entries", 2, 4000, {1}},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.field);
        std::vector<std::uint8_t> bytes = original;
        const std::uint32_t pages[4] = {roots[0], roots[1], leaves[0], leaves[1]};
        // Cases with no bytes get them here from positions that are known only after SetUp.
        std::vector<std::uint8_t> value = d.bytes;
        const std::string field = d.field;
        auto u32 = [](std::uint32_t v) {
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        };
        if (field == "root on a leaf") value = u32(leaves[0]);
        if (field == "free head on a used page") value = u32(leaves[1]);
        if (field == "next link to itself") value = u32(leaves[0]);
        if (field == "child position to the root") value = u32(roots[0]);
        // A root entry is 13 bytes here: a 5-byte key, a child position and a subtree count. The
        // second entry's child therefore sits at 13 + 13 + 5, and copying it into the first entry
        // leaves two entries pointing at one page.
        if (field == "child position to a sibling") value = u32(LoadU32(&bytes[roots[0] + 13 + 9 + 4 + 5]));
        // Header cases use file offsets; page cases use offsets from the page start. For example,
        // "kind" writes 9 at roots[0] + 0.
        const std::size_t at = (d.page < 0 ? 0 : pages[d.page]) + d.offset;
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        // Guards against a case that rewrites bytes with their own values and so damages nothing.
        ASSERT_NE(bytes, original);
        Write(bytes);
        EXPECT_NE(StatusOf([&] { Workload(); }), 0);
    }
}

TEST_F(IndexHostileTest, TruncatedFilesAreEngineErrors) {
    // The lengths are: empty, inside the header, one byte short of a page, partway into the second
    // page, half the file, and one page short of the end.
    for (std::size_t length : {std::size_t{0}, std::size_t{13}, std::size_t{4095}, std::size_t{4096 + 2000},
                               original.size() / 2, original.size() - 4096}) {
        SCOPED_TRACE(length);
        Write(std::vector<std::uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_NE(StatusOf([&] { Workload(); }), 0);
    }
}

// Seeded bit flips anywhere in the file: an error or a sound run, never a crash.
TEST_F(IndexHostileTest, RandomFlipsNeverCrash) {
    std::uint32_t seed = 77;
    int errors = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> bytes = original;
        for (int flips = 0; flips < 4; ++flips) {
            // A fixed-seed linear congruential step makes the 60 rounds of four flips each the
            // same on every run.
            seed = seed * 1103515245u + 12345u;
            // Bits 8 and up of the seed pick the byte, and bits 4 to 6 pick which bit to flip.
            bytes[(seed >> 8) % bytes.size()] ^= static_cast<std::uint8_t>(1u << ((seed >> 4) % 8));
        }
        Write(bytes);
        if (StatusOf([&] { Workload(); }) != 0) ++errors;
    }
    // Only requires that some round fails. Rounds that still run cleanly are allowed, but none may
    // crash.
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace orrisel::engine
