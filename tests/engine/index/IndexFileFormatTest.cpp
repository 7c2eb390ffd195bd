/*
 * Tests the on-disk format of an index file and the rules for changing it. The format is a
 * 4096-byte header holding a one-byte change counter at 0, the version at 8, descriptor slots of
 * 120 bytes from offset 14 and a changed byte at 3979. Each test builds a table of three fields in
 * SetUp, makes a new exclusive file with Create, and then reopens it with Reopen, either as the
 * only user or alongside other openers. The tests cover header writes and change detection, index
 * definition and its refusals, compacting deletes that park freed page chains, layouts kept across
 * index switches, enciphered headers and pages, region locks, and version checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "../IndexTestSupport.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

// Reads the whole named file as raw bytes, so tests can compare disk contents byte for byte; a
// file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class IndexFileFormatTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        // Field 1 (Int32, 4) gives a 5-byte key part and field 2 (String, 21) gives 22 bytes, as
        // the key sizes checked below show; field 3 is a Blob, which cannot be indexed.
        table.AddField(1, fieldtype::Int32, 4);
        table.AddField(2, fieldtype::String, 21);
        table.AddField(3, fieldtype::Blob, 4);
    }
    // Passes the data file name through ApplyFileExtension, which turns "Ledger.Dat" into
    // "Ledger.IDX", and creates the file with exclusive use, which index maintenance requires.
    std::unique_ptr<TIndexFile> Create() {
        auto file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(true);
        file->SetFileName(file->ApplyFileExtension(Name("Ledger.Dat")));
        file->CreateFile();
        return file;
    }
    // Opens the existing "Ledger.IDX" by name. Passing false lets several openers share the file,
    // as the reader/writer and locking tests need.
    std::unique_ptr<TIndexFile> Reopen(bool exclusive = true) {
        auto file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(exclusive);
        file->SetFileName(Name("Ledger.IDX"));
        file->Open();
        return file;
    }
    TTestIndexTable table;
};

TEST_F(IndexFileFormatTest, NewFileIsExactlyItsHeader) {
    auto file = Create();
    EXPECT_EQ(file->FileName(), Name("Ledger.IDX"));
    file->WriteHeader(false);
    // Every byte not set below must be zero, so any stray write anywhere in the header fails the
    // comparison.
    std::array<std::uint8_t, 4096> expected{};
    expected[0] = 1;          // change counter after the first write
    expected[8] = 3;          // version
    expected[10] = 0x10;      // append position 4096
    // The system descriptor lives in slot 31: 14 + 31 * 120 = 3734. Its name is stored as a length
    // byte 11 followed by the 11 characters, and its key size sits at the same offset 31 within
    // the slot as in slot 0.
    const std::size_t system = 14 + 31 * 120;
    expected[system] = 11;
    std::memcpy(&expected[system + 1], "Sys Deleted", 11);
    expected[system + 31] = 5;  // key size
    expected[3979] = 1;         // written while marked changed
    const auto bytes = FileBytes(Name("Ledger.IDX"));
    // A new file holds only its header; no page has been appended yet.
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
    // Unchanged: no write unless forced, and then the counter moves on.
    file->WriteHeader(false);
    EXPECT_EQ(FileBytes(Name("Ledger.IDX"))[0], 1);
    file->WriteHeader(true);
    EXPECT_EQ(FileBytes(Name("Ledger.IDX"))[0], 2);
    // A forced write stores 0 in the changed byte, while the first write stored 1 because the new
    // file was still marked changed.
    EXPECT_EQ(FileBytes(Name("Ledger.IDX"))[3979], 0);
}

TEST_F(IndexFileFormatTest, ReadingClearsTheChangedByteAndSeesOtherWriters) {
    Create()->WriteHeader(false);
    auto reader = Reopen(false);
    // The reader's in-memory image has the changed byte cleared, even though the file holds 1
    // there.
    EXPECT_EQ(reader->HeaderImage()[3979], 0);
    EXPECT_EQ(reader->ChangeCounter(), 1u);
    EXPECT_FALSE(reader->HeaderChanged());
    {
        // A second opener of the same file writes a new record count. The reader only learns of it
        // through HeaderChanged, which compares against the counter on disk.
        auto writer = Reopen(false);
        writer->IncRecordCount();
        writer->WriteHeader(false);
    }
    EXPECT_TRUE(reader->HeaderChanged());
    EXPECT_EQ(reader->HeaderRecordCount(), 1u);
    EXPECT_EQ(reader->ChangeCounter(), 2u);
}

TEST_F(IndexFileFormatTest, DescriptorRoundTripAndPrimaryDefinition) {
    auto file = Create();
    TIndexDescriptor d = MakeDescriptor(table, {1, 2});
    // The primary index ignores the given name; slot 0 stores an empty name.
    d.name = "ignored";
    d.caseInsensitive = 1;
    d.fieldDescending[1] = 1;
    file->DefinePrimaryIndex(d);
    EXPECT_FALSE(file->GetNoPrimaryIndex());
    const TIndexDescriptor back = file->GetIndexDescriptor(0);
    EXPECT_EQ(back.name, "");
    // The primary key is field 1's 5 bytes plus field 2's 22 bytes, with nothing added.
    EXPECT_EQ(back.keySize, 5 + 22);
    EXPECT_EQ(back.caseInsensitive, 1);
    EXPECT_EQ(back.fieldCount, 2);
    EXPECT_EQ(back.fieldDescending[1], 1);
    EXPECT_EQ(back.fieldNumbers[1], 2);
    // Slot 0 begins at header offset 14. Its raw bytes carry the key size 27 as a 16-bit value at
    // 31 and the second field number 2 as a 16-bit value at 56.
    const std::uint8_t* bytes = file->HeaderImage() + 14;
    EXPECT_EQ(LoadU16(bytes + 31), 27);
    EXPECT_EQ(bytes[34], 1);
    EXPECT_EQ(bytes[37], 2);
    EXPECT_EQ(bytes[39], 1);
    EXPECT_EQ(LoadU16(bytes + 56), 2);
    // A second DefinePrimaryIndex is refused with PrimaryIndexExists.
    EXPECT_EQ(StatusOf([&] { file->DefinePrimaryIndex(d); }), status::PrimaryIndexExists);
}

TEST_F(IndexFileFormatTest, TableWithoutPrimaryIndexFields) {
    auto file = Create();
    // An empty descriptor sets the no-primary flag and a key size of 0, and the file switches to
    // bitmap mode.
    file->DefinePrimaryIndex(TIndexDescriptor{});
    EXPECT_TRUE(file->GetNoPrimaryIndex());
    EXPECT_EQ(file->GetIndexDescriptor(0).keySize, 0);
    EXPECT_TRUE(file->BitmapMode());
}

TEST_F(IndexFileFormatTest, SecondaryIndexRefusals) {
    auto file = Create();
    file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
    file->AddSecondaryIndex(MakeDescriptor(table, {2}, "ByName", false));
    // A secondary key on field 2 is its 22 bytes plus 4 more that a primary key of the same field
    // would not have.
    EXPECT_EQ(file->GetIndexDescriptor(1).keySize, 22 + 4);
    struct Case {
        TIndexDescriptor d;
        TStatus expected;
    };
    TIndexDescriptor tooMany = MakeDescriptor(table, {2}, "Wide");
    tooMany.fieldCount = 17;
    // In order: a blank name, a name starting with a digit, a duplicate that differs only in case
    // and trailing spaces, a Blob field, and 17 fields.
    const Case cases[] = {
        {MakeDescriptor(table, {2}, "  "), status::IndexNameMissing},
        {MakeDescriptor(table, {2}, "1st"), status::UnknownIndex},
        {MakeDescriptor(table, {2}, "BYNAME  "), status::IndexExists},
        {MakeDescriptor(table, {3}, "Blob"), status::BadIndexFieldType},
        {tooMany, status::IndexLimits},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusOf([&] { file->AddSecondaryIndex(c.d); }), c.expected) << c.d.name;
        // A refused add must leave the count unchanged, so no partial slot remains.
        EXPECT_EQ(file->GetSecondaryIndexCount(), 1);
    }
    // A Korean name starts with a lead byte, which counts as a letter.
    file->AddSecondaryIndex(MakeDescriptor(table, {1}, "\xC0\xCC\xB8\xA7"));
    // Adds I3 through I30, 28 names. With ByName and the name above, that makes 30 secondaries, so
    // the next add hits IndexLimits.
    for (int i = 3; i <= 30; ++i) file->AddSecondaryIndex(MakeDescriptor(table, {1}, "I" + std::to_string(i)));
    EXPECT_EQ(StatusOf([&] { file->AddSecondaryIndex(MakeDescriptor(table, {1}, "Extra")); }), status::IndexLimits);
}

TEST_F(IndexFileFormatTest, MaintenanceNeedsExclusiveUse) {
    Create()->WriteHeader(false);
    auto file = Reopen(false);
    // The file was reopened without exclusive use, so every definition change is refused before it
    // touches the header.
    EXPECT_EQ(StatusOf([&] { file->DefinePrimaryIndex(MakeDescriptor(table, {1})); }), status::ExclusiveNeeded);
    EXPECT_EQ(StatusOf([&] { file->AddSecondaryIndex(MakeDescriptor(table, {2}, "N")); }), status::ExclusiveNeeded);
    EXPECT_EQ(StatusOf([&] { file->DeleteIndex(true); }), status::ExclusiveNeeded);
}

TEST_F(IndexFileFormatTest, CompactingDeleteMovesDescriptorsDownAndKeepsTheChain) {
    auto file = Create();
    file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
    for (const char* name : {"A", "B", "C"}) file->AddSecondaryIndex(MakeDescriptor(table, {1}, name, true));
    // Fills only index A with keys, so A owns pages that the delete must free.
    file->SetCurrentIndex(1);
    std::uint8_t key[5] = {1, 0, 0, 0, 0};
    for (std::uint32_t r = 1; r <= 600; ++r) {
        EncodeSortableInt32(static_cast<std::int32_t>(r), key + 1);
        file->InsertKey(key, r);
    }
    const std::uint32_t append = file->AppendPosition();
    // A compacting delete of the current index A moves B and C down one slot each. A's descriptor
    // is parked in the first free slot, 3, with its free-page chain kept and its root cleared.
    file->DeleteIndex(true);
    EXPECT_EQ(file->GetSecondaryIndexCount(), 2);
    EXPECT_EQ(file->GetIndexDescriptor(1).name, "B");
    EXPECT_EQ(file->GetIndexDescriptor(2).name, "C");
    const TIndexDescriptor parked = file->GetIndexDescriptor(3);
    EXPECT_EQ(parked.name, "A");
    EXPECT_NE(parked.freeHead, 0u);
    EXPECT_EQ(parked.root, 0u);
    // The next index takes the parked slot and its freed pages first.
    file->AddSecondaryIndex(MakeDescriptor(table, {1}, "D", true));
    // The new index takes slot 3 and inherits A's chain instead of starting an empty one.
    EXPECT_EQ(file->GetIndexDescriptor(3).freeHead, parked.freeHead);
    file->SetCurrentIndex(3);
    for (std::uint32_t r = 1; r <= 600; ++r) {
        EncodeSortableInt32(static_cast<std::int32_t>(r), key + 1);
        file->InsertKey(key, r);
    }
    // Inserting the same 600 keys draws only on the inherited free pages, so the file's append
    // position does not move.
    EXPECT_EQ(file->AppendPosition(), append);
    EXPECT_EQ(CheckTree(*file).entries.size(), 600u);
}

// A slot's key layout is kept while other indexes are current; every way
// its definition changes must reach the next switch back to it.
TEST_F(IndexFileFormatTest, SwitchingBackFindsAChangedDefinition) {
    // Field 4 gives cases a field that no original index uses, so a stale layout shows up as a
    // wrong field offset.
    table.AddField(4, fieldtype::Int32, 4);
    struct Case {
        const char* what;
        std::function<void(TIndexFile&)> change;
        std::uint8_t slot;
        const char* name;
        std::uint16_t field;
    };
    const std::vector<Case> cases = {
        {"redefined", [&](TIndexFile& f) { f.SetIndexDescriptor(1, MakeDescriptor(table, {2}, "A2")); }, 1, "A2", 2},
        {"renamed and refielded",
         [&](TIndexFile& f) { f.SetIndexNameAndFields(1, MakeDescriptor(table, {4}, "A3")); }, 1, "A3", 4},
        {"a compacting delete moved the next one down",
         [&](TIndexFile& f) {
             f.SetCurrentIndex(2);
             f.DeleteIndex(true);
         },
         2, "C", 4},
        {"an entries-only delete keeps the definition",
         [&](TIndexFile& f) {
             f.SetCurrentIndex(2);
             f.DeleteIndex(false);
         },
         2, "", 0},
        {"primary redefined after its delete",
         [&](TIndexFile& f) {
             f.SetCurrentIndex(0);
             f.DeleteIndex(false);
             f.SetIndexDescriptor(0, MakeDescriptor(table, {4}));
         },
         0, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Create();
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        for (auto [name, field] : {std::pair{"A", 1}, {"B", 2}, {"C", 4}})
            file->AddSecondaryIndex(MakeDescriptor(table, {static_cast<std::uint16_t>(field)}, name));
        // Visits every slot so that each one has a kept layout before the change.
        for (std::uint8_t slot : {1, 2, 3, 0}) file->SetCurrentIndex(slot);
        // Leaves slot 3 current, so the change happens while the slot under test is not current.
        file->SetCurrentIndex(3);
        c.change(*file);
        // Moves to some other slot first, so the final SetCurrentIndex is a real switch back
        // rather than a no-op.
        file->SetCurrentIndex(c.slot == 1 ? 2 : 1);
        file->SetCurrentIndex(c.slot);
        const TIndexDescriptor stored = file->GetIndexDescriptor(c.slot);
        EXPECT_EQ(file->CurrentIndexName(), stored.name);
        EXPECT_EQ(file->CurrentKeySize(), stored.keySize);
        // The cleared cases expect key size 0 and no segments, so the name is not checked.
        if (c.field == 0) {
            EXPECT_EQ(stored.keySize, 0);
            EXPECT_TRUE(file->CurrentLayout().segments.empty());
            continue;
        }
        EXPECT_EQ(stored.name, c.name);
        ASSERT_EQ(file->CurrentLayout().segments.size(), 1u);
        // The segment must point at the new field's offset in the table, not the one cached before
        // the change.
        EXPECT_EQ(file->CurrentLayout().segments[0].field.offset, table.fields.at(c.field).offset);
    }
}

// Another process redefines an index while this one keeps its layout.
TEST_F(IndexFileFormatTest, ReadingTheHeaderAgainFindsARedefinition) {
    table.AddField(4, fieldtype::Int32, 4);
    {
        auto file = Create();
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        file->AddSecondaryIndex(MakeDescriptor(table, {1}, "A"));
        file->AddSecondaryIndex(MakeDescriptor(table, {2}, "B"));
        file->WriteHeader(false);
    }
    auto reader = Reopen(false);
    // Switching to 1 and then 2 leaves a kept layout for slot 1 that the patch below makes stale.
    reader->SetCurrentIndex(1);
    reader->SetCurrentIndex(2);
    {
        // Index 1 now on field 4, and the change counter moved on.
        std::fstream f(Name("Ledger.IDX"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.put(static_cast<char>(reader->ChangeCounter() + 1));
        // Slot 1 starts at 14 + 120, and its first field number is at 54 within the slot. Writing
        // 4 there moves index 1 to field 4.
        f.seekp(14 + 120 + 54);
        f.put(4);
    }
    // Only the higher counter on disk reveals the other process's change; the switch back to slot
    // 1 must then reread the descriptor.
    ASSERT_TRUE(reader->HeaderChanged());
    reader->SetCurrentIndex(1);
    EXPECT_EQ(reader->CurrentIndexName(), "A");
    ASSERT_EQ(reader->CurrentLayout().segments.size(), 1u);
    EXPECT_EQ(reader->CurrentLayout().segments[0].field.offset, table.fields.at(4).offset);
}

TEST_F(IndexFileFormatTest, EmptyingClearsEveryChain) {
    auto file = Create();
    file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
    file->AddSecondaryIndex(MakeDescriptor(table, {1}, "A", true));
    file->SetCurrentIndex(1);
    std::uint8_t key[5] = {1, 0, 0, 0, 0};
    for (std::uint32_t r = 1; r <= 300; ++r) {
        EncodeSortableInt32(static_cast<std::int32_t>(r), key + 1);
        file->InsertKey(key, r);
    }
    // After a compacting delete of the only secondary, its chain sits in a slot past the count,
    // where a loop over live indexes alone would miss it.
    file->DeleteIndex(true);  // its chain now sits in slot 1, past the count
    ASSERT_EQ(file->GetSecondaryIndexCount(), 0);
    ASSERT_NE(file->GetIndexDescriptor(1).freeHead, 0u);
    // Makes the record count nonzero so the check that Empty resets it means something.
    file->IncRecordCount();
    file->Empty();
    // Checks slots 0 through 32, the system slot included, for a cleared chain and root.
    for (int slot = 0; slot < 33; ++slot) {
        EXPECT_EQ(file->GetIndexDescriptor(slot).freeHead, 0u) << slot;
        EXPECT_EQ(file->GetIndexDescriptor(slot).root, 0u) << slot;
    }
    // The file is cut back to its bare header, with the append position at 4096 to match.
    EXPECT_EQ(file->AppendPosition(), 4096u);
    EXPECT_EQ(file->HeaderRecordCount(), 0u);
    EXPECT_EQ(fs::file_size(Name("Ledger.IDX")), 4096u);
}

TEST_F(IndexFileFormatTest, EncipheredHeaderReadsBack) {
    table.encrypted = true;
    {
        auto file = Create();
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        file->WriteHeader(false);
    }
    auto bytes = FileBytes(Name("Ledger.IDX"));
    ASSERT_EQ(bytes.size(), 4096u);
    // On disk the version byte no longer reads 3; deciphering the whole 4096-byte header with the
    // data seeds restores it.
    EXPECT_NE(bytes[8], 3);
    DecipherBuffer(bytes.data(), 4096, kDataSeedA, kDataSeedB);
    EXPECT_EQ(bytes[8], 3);
    auto file = Reopen(false);
    EXPECT_EQ(file->GetIndexDescriptor(0).keySize, 5);
    // Reading a deciphered header must not look like a change made by another writer.
    EXPECT_FALSE(file->HeaderChanged());
}

TEST_F(IndexFileFormatTest, EncipheredPagesReadBack) {
    table.encrypted = true;
    std::uint8_t key[5] = {1, 0, 0, 0, 0};
    std::uint32_t root = 0;
    {
        auto file = Create();
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        for (std::uint32_t r = 1; r <= 800; ++r) {
            EncodeSortableInt32(static_cast<std::int32_t>(r), key + 1);
            file->InsertKey(key, r);
        }
        // RootPosition is the byte offset of the root page in the file; it is saved here for
        // reading the raw bytes after the file is closed.
        root = file->RootPosition();
        // Flushes cached pages before the header write so the file holds every page the tree
        // references.
        file->WriteDirtyPages();
        file->WriteHeader(false);
    }
    auto bytes = FileBytes(Name("Ledger.IDX"));
    // The whole 4096-byte root page must lie inside the file before it is deciphered in place.
    ASSERT_GT(bytes.size(), root + 4096u);
    std::uint8_t* page = &bytes[root];
    EXPECT_NE(page[0], 0);  // the root's kind byte 0, enciphered
    DecipherBuffer(page, 4096, kDataSeedA, kDataSeedB);
    EXPECT_EQ(page[0], 0);
    auto file = Reopen(false);
    // Reopening with deciphering must find all 800 keys again through the tree.
    EXPECT_EQ(CheckTree(*file).entries.size(), 800u);
}

TEST_F(IndexFileFormatTest, WriterLockAndReaderSlots) {
    Create()->WriteHeader(false);
    auto a = Reopen(false);
    auto b = Reopen(false);
    ASSERT_TRUE(a->LockForWrite());
    // A second LockForWrite by the same holder succeeds rather than blocking on itself.
    EXPECT_TRUE(a->LockForWrite());  // held already
    // The write lock covers 65535 bytes from 0x7FFF0000, so both its first and its last byte are
    // refused to another opener.
    EXPECT_FALSE(b->LockRegion(0x7FFF0000, 1, true));
    EXPECT_FALSE(b->LockRegion(0x7FFF0000 + 65534, 1, true));
    a->UnlockForWrite();
    // Once A releases the write lock, B can take the same byte.
    EXPECT_TRUE(b->LockRegion(0x7FFF0000, 1, true));
    EXPECT_TRUE(b->LockRegion(0x7FFF0000, 1, false));
    // Readers take one byte each below 0x7FFFFFFF and do not shut each other out.
    ASSERT_TRUE(a->LockForRead());
    ASSERT_TRUE(b->LockForRead());
    // A writer's region covers every reader slot.
    TIndexFile c(table);
    c.SetFileName(Name("Ledger.IDX"));
    c.Open();
    // C asks for the whole write region while A and B hold read bytes inside it, so it is refused.
    EXPECT_FALSE(c.LockRegion(0x7FFF0000, 65535, true));
    a->UnlockForRead();
    b->UnlockForRead();
    // With both read bytes released, B can take the whole region even though it already holds
    // locks on its first byte.
    EXPECT_TRUE(b->LockRegion(0x7FFF0000, 65535, true));
}

TEST_F(IndexFileFormatTest, WrongVersionIsRefused) {
    Create()->WriteHeader(false);
    {
        std::fstream f(Name("Ledger.IDX"), std::ios::in | std::ios::out | std::ios::binary);
        // Offset 8 holds the version, 3 in a good file; writing 2 must make Open fail.
        f.seekp(8);
        f.put(2);
    }
    TIndexFile file(table);
    file.SetFileName(Name("Ledger.IDX"));
    EXPECT_EQ(StatusOf([&] { file.Open(); }), status::WrongVersion);
    // A refused open leaves the object closed rather than half open.
    EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace orrisel::engine
