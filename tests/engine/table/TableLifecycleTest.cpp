/*
 * Tests how a table's files are created, opened, renamed, emptied, encrypted and deleted. The
 * fixture gives every case the one table name "Entry" in a scratch directory and counts what that
 * directory holds. Most cases create the table through the fixture's Create, then open a fresh
 * TDataFile on the same name. Each case checks either the status the engine reports or the files
 * and header values it leaves behind. Creation is refused when a definition goes past a limit, and
 * those refusals must leave no file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../IndexTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;
using ledger::EntryTable;
using ledger::Field;
using ledger::Index;

// Fixture whose helpers all work on the one table name "Entry" in dir_, so files left by one step
// are the ones the next step opens.
class TableLifecycleTest : public EngineScratchTest<> {
protected:
    // Names the table and sets its sharing mode; exclusive is the default because several table
    // operations here are refused on a shared table.
    void Prepare(TDataFile& table, bool exclusive = true) {
        table.SetFileName(Name("Entry"));
        table.SetExclusive(exclusive);
    }
    // Creates through a short-lived TDataFile and turns any engine error into its status, so a
    // refusal can be compared as a number; 0 means the create went through.
    TStatus Create(const TTableCreateArgs& args, bool exclusive = true, bool readOnly = false) {
        TDataFile table;
        Prepare(table, exclusive);
        table.SetReadOnly(readOnly);
        return StatusOf([&] { table.CreateTable(args); });
    }
    // Counts every entry in the scratch directory, not only files named "Entry", so a stray
    // journal or temporary file also shows up.
    int FileCount() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
};

// One refused definition: a label for the failure message, an edit applied to a fresh
// EntryTable(), and the status the create must give.
struct LimitCase {
    const char* what;
    std::function<void(TTableCreateArgs&)> change;
    TStatus expected;
};

TEST_F(TableLifecycleTest, CreationLimitsAndTheirStatusesLeaveNoFiles) {
    // Counts are added to what EntryTable() already holds: its two secondary indexes plus 31 make
    // 33 and plus 29 make 31. Likewise 270 strings of 250 bytes make 67500 bytes, above 65535, and
    // five such strings in one key make 1250 bytes, above 1036.
    const std::vector<LimitCase> cases = {
        {"blank password", [](auto& a) { a.format.encrypted = true; a.format.password = "   "; }, 10015},
        {"16-letter password", [](auto& a) { a.format.encrypted = true; a.format.password = std::string(16, 'p'); }, 10015},
        {"locale not installed", [](auto& a) { a.format.localeId = 0x7777; }, 15878},
        {"1025 fields",
         [](auto& a) {
             // Replaces every field, so field numbers 1..1025 are all Int16 and the lone primary
             // index on field 1 stays valid; only the count can be at fault.
             a.fields.clear();
             for (int i = 1; i <= 1025; ++i) a.fields.push_back(Field(static_cast<std::uint16_t>(i), ("F" + std::to_string(i)).c_str(), ft::Int16));
             // Drops the secondary indexes as well, since they name fields that no longer exist
             // and could fail for that reason first.
             a.indexes = {Index("", {1}, true)};
         },
         9492},
        {"33 secondary indexes",
         [](auto& a) { for (int i = 0; i < 31; ++i) a.indexes.push_back(Index(("X" + std::to_string(i)).c_str(), {ledger::Kind}, false)); },
         9487},
        {"31 secondary indexes (refused by the index file)",
         [](auto& a) { for (int i = 0; i < 29; ++i) a.indexes.push_back(Index(("X" + std::to_string(i)).c_str(), {ledger::Kind}, false)); },
         9487},
        {"block size 63", [](auto& a) { a.format.blobBlockSize = 63; }, 9498},
        {"33 BLOB fields",
         [](auto& a) { for (int i = 0; i < 33; ++i) a.fields.push_back(Field(static_cast<std::uint16_t>(20 + i), ("M" + std::to_string(i)).c_str(), ft::Blob, 0, 22)); },
         9498},
        {"record above 65535 bytes",
         [](auto& a) { for (int i = 0; i < 270; ++i) a.fields.push_back(Field(static_cast<std::uint16_t>(20 + i), ("S" + std::to_string(i)).c_str(), ft::String, 250)); },
         9477},
        {"empty field name", [](auto& a) { a.fields[2].name = "  "; }, 10038},
        {"name starting with a digit", [](auto& a) { a.fields[2].name = "1Kind"; }, 10038},
        {"names differing in case", [](auto& a) { a.fields[2].name = "ITEM"; }, 10038},
        {"full-width names differing in case",
         [](auto& a) {
             a.fields[6].name = "\xA3\xC1\xA3\xC3";  // full-width "AC"
             a.fields[7].name = "\xA3\xE1\xA3\xE3";  // full-width "ac"
         },
         10038},
        {"duplicate field number", [](auto& a) { a.fields[2].fieldNumber = 2; }, 10000},
        {"type 0", [](auto& a) { a.fields[2].fieldType = 0; }, 10000},
        {"string of 251", [](auto& a) { a.fields[2].size = 251; }, 10000},
        {"default not a number", [](auto& a) { a.fields[0].defaultValue = "abc"; }, 10006},
        {"minimum not a date", [](auto& a) { a.fields[1].minimum = "yesterday"; }, 10006},
        {"unknown key field", [](auto& a) { a.indexes[1].fieldNumbers[0] = 99; }, 10023},
        {"unknown primary key field", [](auto& a) { a.indexes[0].fieldNumbers[0] = 99; }, 10023},
        {"secondary without fields", [](auto& a) { a.indexes[1].fieldNumbers[0] = 0; }, 10026},
        {"primary without fields", [](auto& a) { a.indexes[0].fieldNumbers[0] = 0; }, 10026},
        {"key above 1036 bytes",
         [](auto& a) {
             // Adds five 250-byte strings numbered 20..24 so the new index names real fields and
             // only its key size is over the limit.
             for (int i = 0; i < 5; ++i) a.fields.push_back(Field(static_cast<std::uint16_t>(20 + i), ("S" + std::to_string(i)).c_str(), ft::String, 250));
             a.indexes.push_back(Index("WIDE", {20, 21, 22, 23, 24}, true));
         },
         10026},
        {"index name with a digit first", [](auto& a) { a.indexes[1].name = "9ITEM"; }, 10022},
        {"index names differing in case", [](auto& a) { a.indexes[2].name = " item "; }, 10027},
    };
    // Each case starts from an untouched EntryTable(), so no edit carries over into the next one.
    for (const LimitCase& c : cases) {
        TTableCreateArgs args = EntryTable();
        c.change(args);
        // The label is streamed into the message so a failure names the case that failed.
        EXPECT_EQ(Create(args), c.expected) << c.what;
        // A refused create must leave the directory empty, including when the refusal comes late,
        // as with the index-file count.
        EXPECT_EQ(FileCount(), 0) << c.what;
    }
    // A non-exclusive create and a read-only create are refused with their own statuses and also
    // leave no files.
    EXPECT_EQ(Create(EntryTable(), false), 10253);
    EXPECT_EQ(Create(EntryTable(), true, true), 11013);
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(TableLifecycleTest, CreateStoresTrimmedNamesAndOpensWithItsIndexes) {
    TTableCreateArgs args = EntryTable();
    // 31 letters padded with spaces on both sides: the stored name is trimmed and then cut to 30
    // letters, as the check below shows.
    args.fields[7].name = "  " + std::string(31, 'B') + " ";
    // Stored trimmed and upper-cased, so it reads back as "ITEM".
    args.indexes[1].name = " item ";
    // EntryTable() without the argument asks for no BLOB file, which is why only .DAT and .IDX
    // must exist.
    ASSERT_EQ(Create(args), 0);
    EXPECT_TRUE(fs::exists(dir_ / "Entry.DAT"));
    EXPECT_TRUE(fs::exists(dir_ / "Entry.IDX"));
    EXPECT_FALSE(fs::exists(dir_ / "Entry.BLB"));

    TDataFile table;
    // Opened shared so the exclusive, delete-on-close and change-detection settings can be tried
    // on an open table.
    Prepare(table, false);
    table.OpenTable();
    EXPECT_EQ(table.StoredFields()[7].name, std::string(30, 'B'));
    EXPECT_EQ(table.IndexFile().GetSecondaryIndexCount(), 2);
    EXPECT_EQ(table.IndexFile().GetIndexDescriptor(1).name, "ITEM");
    EXPECT_EQ(table.IndexFile().GetIndexDescriptor(1).keySize, 31 + 1 + 4);  // identity suffix
    EXPECT_EQ(table.IndexFile().GetIndexDescriptor(0).keySize, 5);
    // Lock retry count and wait time as a fresh table reports them when nothing has set them.
    EXPECT_EQ(table.LockRetryCount(), 15);
    EXPECT_EQ(table.LockWaitTime(), 100);
    // While the table is open these three settings are refused with the same status rather than
    // taken silently.
    EXPECT_EQ(StatusOf([&] { table.SetExclusive(true); }), 10031);
    EXPECT_EQ(StatusOf([&] { table.SetDeleteOnClose(true); }), 10031);
    EXPECT_EQ(StatusOf([&] { table.SetStrictChangeDetection(true); }), 10031);
    table.CloseTable();
    table.CloseTable();  // nothing happens the second time

    table.DeleteTable();  // no ".BLB" to delete is no failure
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(TableLifecycleTest, RenameMovesAllThreeFilesAndDeleteOnCloseRemovesThem) {
    // EntryTable(true) also gives a BLOB file, so the rename has three files to move.
    ASSERT_EQ(Create(EntryTable(true)), 0);
    TDataFile table;
    Prepare(table);
    // Renamed through a table that is not open; the closing count checks that no file is left
    // under the old name.
    table.RenameTable(Name("Moved"));
    for (const char* leaf : {"Moved.DAT", "Moved.IDX", "Moved.BLB"}) EXPECT_TRUE(fs::exists(dir_ / leaf)) << leaf;
    EXPECT_EQ(FileCount(), 3);
    // Set before opening; once the table is open the setting is refused, as the earlier test
    // shows.
    table.SetDeleteOnClose(true);
    table.OpenTable();
    table.CloseTable();
    EXPECT_EQ(FileCount(), 0);
}

// Names ignore letter case: the table asked for in another case, and files
// of one table spelt unlike each other (copied from elsewhere), are all
// found, read, written and deleted.
TEST_F(TableLifecycleTest, FilesSpeltInAnotherLetterCaseAreFound) {
    // asked is the name handed to the table; renames respell the files just made on disk before
    // the table is opened.
    struct Case {
        const char* what;
        const char* asked;
        std::vector<std::pair<const char*, const char*>> renames;
    };
    const std::vector<Case> cases = {
        {"asked in another case", "ENTRY", {}},
        {"index and BLOB spelt unlike the data file", "Entry", {{"Entry.IDX", "entry.idx"}, {"Entry.BLB", "ENTRY.blb"}}},
        {"every file spelt otherwise", "eNTRY", {{"Entry.DAT", "entry.dat"}, {"Entry.IDX", "ENTRY.Idx"}, {"Entry.BLB", "Entry.blb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case recreates the table, since the previous case deleted it at close.
        ASSERT_EQ(Create(EntryTable(true)), 0);
        // Only the letter case changes, so on a case-blind file system these renames change the
        // spelling alone.
        for (const auto& [from, to] : c.renames) fs::rename(dir_ / from, dir_ / to);
        {
            TDataFile table;
            table.SetFileName(Name(c.asked));
            table.SetExclusive(true);
            table.OpenTable();
            EXPECT_EQ(table.IndexFile().GetSecondaryIndexCount(), 2);
            // The write must reach the respelt files rather than new files, and the count of three
            // below checks exactly that.
            table.InsertRecord(ledger::Entry(table, 7).data());
            table.CloseTable();
            EXPECT_EQ(FileCount(), 3);  // no second index or BLOB file, no journal left
        }
        // A second table opens the written files, finds the record and then deletes every file at
        // close, whatever its spelling.
        TDataFile table;
        table.SetFileName(Name(c.asked));
        table.SetExclusive(true);
        table.SetDeleteOnClose(true);
        table.OpenTable();
        // Record 7 was the only insert, so it is found at record number 1.
        EXPECT_EQ(ledger::FindRecNo(table, 7), 1u);
        table.CloseTable();
        EXPECT_EQ(FileCount(), 0);
    }
}

// A table created and left open has its index definitions and writes as
// one opened after; one deleted at close needs no journal at all.
TEST_F(TableLifecycleTest, TableCreatedOpenWritesAndLeavesOnlyWhatItKeeps) {
    // The same created-and-open table is run once deleted at close and once kept; only the kept
    // one remains for the shared open at the end.
    for (const bool deleteOnClose : {true, false}) {
        SCOPED_TRACE(deleteOnClose ? "deleted at close" : "kept");
        TDataFile table;
        Prepare(table);
        table.SetDeleteOnClose(deleteOnClose);
        // The second argument leaves the table open after the create, so it can be written without
        // a separate open.
        table.CreateTable(EntryTable(true), true);
        ASSERT_TRUE(table.TableOpen());
        EXPECT_EQ(table.IndexFile().GetSecondaryIndexCount(), 2);
        for (int i = 1; i <= 3; ++i) table.InsertRecord(ledger::Entry(table, i).data());
        EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3}), "");
        // A journal is kept only for a table that outlives its close; a table deleted at close
        // writes none.
        EXPECT_EQ(fs::exists(dir_ / "Entry.JNL"), !deleteOnClose);
        table.CloseTable();
        // Kept means .DAT, .IDX and .BLB with the journal gone at close; deleted means nothing at
        // all.
        EXPECT_EQ(FileCount(), deleteOnClose ? 0 : 3);
    }
    // Reads the kept table's files, so the three inserts made while it was still open from the
    // create must be there.
    TDataFile table;
    Prepare(table, false);
    table.OpenTable();
    EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3}), "");
    table.CloseTable();
}

// A table created and left open holds the definition as it was stored, not
// as it was asked for: texts cut to their fields, exactly what an open of
// the same files reads.
TEST_F(TableLifecycleTest, TableCreatedOpenHoldsWhatALaterOpenReads) {
    struct TCase {
        const char* what;
        bool inMemory;
        std::function<void(TTableCreateArgs&)> change;
    };
    const std::vector<TCase> cases = {
        {"plain", false, [](TTableCreateArgs&) {}},
        {"texts longer than their fields", false,
         [](TTableCreateArgs& a) {
             a.format.description = std::string(70, 'D');
             a.fields[2].description = "a" + std::string(60, 'd');
             a.fields[3].defaultValue = std::string(52, 'x');
         }},
        {"encrypted, with a memo field", false,
         [](TTableCreateArgs& a) {
             a.format.encrypted = true;
             a.format.password = " pw ";
             a.format.description = std::string(60, 'E');
             a.fields.push_back(ledger::Field(ledger::Memo, "Memo", ft::Blob, 0, 22));
         }},
        {"in memory", true, [](TTableCreateArgs& a) { a.format.description = std::string(55, 'M'); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTableCreateArgs args = EntryTable();
        c.change(args);
        // Added every round, since the encrypted case can only be reopened with it; the " pw "
        // given at creation is stored trimmed to "pw".
        GetEngineSession().AddPassword("pw");
        DataFileHeader created;
        FieldDescriptorList fields;
        std::vector<TIndexDescriptor> indexes;
        // Gathers the primary descriptor in slot 0 and each secondary after it, up to and
        // including the secondary count.
        const auto takeIndexes = [](TDataFile& table) {
            std::vector<TIndexDescriptor> all;
            for (int slot = 0; slot <= table.IndexFile().GetSecondaryIndexCount(); ++slot) {
                all.push_back(table.IndexFile().GetIndexDescriptor(slot));
                all.back().root = 0;  // the insert below gives each tree its root
            }
            return all;
        };
        {
            TDataFile table;
            Prepare(table);
            table.SetInMemory(c.inMemory);
            table.CreateTable(args, true);
            // Snapshots taken straight after the create, before the insert, so they hold the
            // stored definition as the create produced it.
            created = table.Header();
            fields = table.StoredFields();
            indexes = takeIndexes(table);
            table.InsertRecord(ledger::Entry(table, 1).data());
            table.CloseTable();
        }
        TDataFile table;
        Prepare(table, false);
        table.SetInMemory(c.inMemory);
        table.OpenTable();
        DataFileHeader read = table.Header();
        // The insert made while the table was open from the create shows up in the next record
        // number read from the files.
        EXPECT_EQ(read.nextRecordNumber, 2u);  // the insert reached the files
        // These four counters move with the insert, so they are copied from the snapshot and the
        // comparison covers only the definition.
        read.changeCounter = created.changeCounter;
        read.lastWriteStamp = created.lastWriteStamp;
        read.nextRecordNumber = created.nextRecordNumber;
        read.lastIdentity = created.lastIdentity;
        EXPECT_EQ(read, created);
        EXPECT_EQ(table.StoredFields(), fields);
        EXPECT_EQ(takeIndexes(table), indexes);
        table.CloseTable();
        // Deleted by hand because nothing set delete-on-close, so the next round creates from
        // scratch.
        table.DeleteTable();
        GetEngineSession().RemovePassword("pw");
    }
}

// A closed table's journal record and record runs go to the session, and the
// next open takes them: what it reads and journals is its own all the same.
TEST_F(TableLifecycleTest, AClosedTableLendsItsBuffersToTheNextOpen) {
    TBufferPool& pool = GetEngineSession().Buffers();
    // Starts from an empty pool so the counts below come from this table alone.
    pool.Clear();
    std::vector<std::int32_t> numbers;
    {
        TDataFile table;
        Prepare(table);
        table.CreateTable(EntryTable(true), true);
        // Three hundred inserts are made so the table uses record runs as well as a journal
        // record, and has something to lend.
        for (std::int32_t i = 1; i <= 300; ++i) {
            table.InsertRecord(ledger::Entry(table, i).data());
            numbers.push_back(i);
        }
        table.CloseTable();
    }
    // The first close hands its buffers to the pool; lent is the baseline the next opens are
    // measured against.
    const std::size_t lent = pool.KeptCount();  // read and write runs, journal record
    EXPECT_GE(lent, 1u);
    for (const std::int32_t more : {301, 302}) {
        SCOPED_TRACE(more);
        TDataFile table;
        Prepare(table, false);
        table.OpenTable();
        // Opening takes buffers from the pool instead of making new ones, so fewer stay kept.
        EXPECT_LT(pool.KeptCount(), lent);
        // Borrowed buffers must not carry over content: every record written so far still reads
        // back right.
        EXPECT_EQ(ledger::ConsistencyProblems(table, numbers), "");
        table.InsertRecord(ledger::Entry(table, more).data());
        numbers.push_back(more);
        table.CloseTable();
        // The close returns all it took, and any new buffer made for the insert as well.
        EXPECT_GE(pool.KeptCount(), lent);  // every one given back
    }
    TDataFile table;
    Prepare(table, false);
    table.OpenTable();
    EXPECT_EQ(ledger::ConsistencyProblems(table, numbers), "");
    table.CloseTable();
}

TEST_F(TableLifecycleTest, EncryptedTableNeedsItsPassword) {
    TTableCreateArgs args = EntryTable();
    args.format.encrypted = true;
    args.format.password = "  secret ";
    ASSERT_EQ(Create(args), 0);
    // A password given at creation is used only for the create and is not left in the session.
    EXPECT_FALSE(GetEngineSession().HasPassword("secret"));  // only for the create

    TDataFile table;
    Prepare(table, false);
    // With no password in the session and no handler set, the open is refused.
    EXPECT_EQ(StatusOf([&] { table.OpenTable(); }), 10498);
    int asked = 0;
    // The first call returns true, so the open asks the session again; the password is still
    // missing, so a second call returns false and the open fails with asked at 2.
    table.SetPasswordCallback([&] { return ++asked == 1 ? true : false; });
    EXPECT_EQ(StatusOf([&] { table.OpenTable(); }), 10498);  // answered true without adding it
    EXPECT_EQ(asked, 2);
    table.SetPasswordCallback([&] {
        // Added trimmed, it now matches the password stored from "  secret ".
        GetEngineSession().AddPassword("secret");  // stored trimmed
        return true;
    });
    // This time the handler adds the password before answering, so the open goes through.
    table.OpenTable();
    EXPECT_TRUE(table.IsEncrypted());
    EXPECT_EQ(table.GetTablePassword(), "secret");
    table.CloseTable();
    GetEngineSession().RemovePassword("secret");
    EXPECT_EQ(StatusOf([&] { table.OpenTable(); }), 10498);  // the handler went with the close
}

TEST_F(TableLifecycleTest, EncipheredTableBytes) {
    TTableCreateArgs args = EntryTable();
    args.format.encrypted = true;
    args.format.password = "pw";
    args.format.description = "Entries";
    ASSERT_EQ(Create(args), 0);
    // Lets the shared open below read the enciphered table.
    GetEngineSession().AddPassword("pw");
    std::vector<std::uint8_t> plain;
    {
        TDataFile table;
        Prepare(table, false);
        table.OpenTable();
        table.InsertRecord(ledger::Entry(table, 7, "Tithe").data());
        // The slot as the table holds it in memory, deciphered, to compare with the bytes on disk.
        plain = ledger::ReadSlot(table, 1);
        table.CloseTable();
    }
    const auto bytes = testing::FileBytes(dir_ / "Entry.DAT");
    // Header: plain except the characters of the description and password.
    EXPECT_EQ(bytes[35], 7);
    // The description is enciphered on its own, each character combined with the key byte for its
    // place in the text.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(bytes[36 + i], static_cast<std::uint8_t>("Entries"[i] ^ testing::KeyByte(i, kPasswordSeedA, kPasswordSeedB)));
    EXPECT_EQ(bytes[87], 2);
    EXPECT_EQ(bytes[88], static_cast<std::uint8_t>('p' ^ testing::KeyByte(0, kPasswordSeedA, kPasswordSeedB)));
    EXPECT_EQ(bytes[89], static_cast<std::uint8_t>('w' ^ testing::KeyByte(1, kPasswordSeedA, kPasswordSeedB)));
    // The slot: one stream of S bytes from its first byte.
    const std::size_t fieldCount = args.fields.size();
    // The first slot starts after a 127-byte block plus 768 bytes for each field, so with only one
    // record the file must end where that slot ends.
    const std::size_t at = 127 + fieldCount * 768;
    ASSERT_EQ(bytes.size(), at + plain.size());
    // Checks the plain slot's leading byte and the two 32-bit values after it, each expected to be
    // 1 for the first and only record.
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(LoadU32(&plain[1]), 1u);
    EXPECT_EQ(LoadU32(&plain[5]), 1u);
    // The slot uses the data seeds, starting the stream at its first byte instead of at its offset
    // in the file.
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(bytes[at + i], static_cast<std::uint8_t>(plain[i] ^ testing::KeyByte(i, kDataSeedA, kDataSeedB))) << i;
    // Descriptors: one stream over the whole block.
    EXPECT_EQ(bytes[127 + 84], static_cast<std::uint8_t>(ft::Int32 ^ testing::KeyByte(84, kDataSeedA, kDataSeedB)));
    GetEngineSession().RemovePassword("pw");
}

TEST_F(TableLifecycleTest, ReadOnlyFileIsReadWithoutLocksAndRefusesWrites) {
    ASSERT_EQ(Create(EntryTable()), 0);
    {
        TDataFile table;
        Prepare(table, false);
        table.OpenTable();
        table.InsertRecord(ledger::Entry(table, 1).data());
        table.CloseTable();
    }
    // A leftover journal could need writing, so it goes before the data file is made read-only.
    fs::remove(dir_ / "Entry.JNL");
    // Takes write permission from everyone, so only a read-only open can succeed.
    fs::permissions(dir_ / "Entry.DAT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    TDataFile table;
    Prepare(table, false);
    table.OpenTable();
    // A file that cannot be written is not opened as shared, so nothing takes locks.
    EXPECT_FALSE(table.Shared());
    EXPECT_EQ(ledger::FindRecNo(table, 1), 1u);
    // Writes are refused with the same status as a create asked for read-only.
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(ledger::Entry(table, 2).data()); }), 11013);
    table.LockRecord(1);  // nothing to lock
    EXPECT_TRUE(table.Locks().LockedRecords().empty());
    table.CloseTable();
    // A table that only reads does not create a journal.
    EXPECT_FALSE(fs::exists(dir_ / "Entry.JNL"));
    // Gives the owner write permission back, so the file can be changed and removed after the
    // test.
    fs::permissions(dir_ / "Entry.DAT", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(TableLifecycleTest, EmptyTableRestartsRecordsAndIdentity) {
    ASSERT_EQ(Create(EntryTable(true)), 0);
    TDataFile table;
    Prepare(table);
    table.OpenTable();
    for (int i = 1; i <= 5; ++i) table.InsertRecord(ledger::Entry(table, i).data());
    EXPECT_EQ(table.GetPhysicalRecordCount(), 5u);
    TDataFile shared;
    // A table that was never opened: emptying it, even when read-only, does nothing and gives
    // status 0.
    EXPECT_EQ(StatusOf([&] { shared.SetReadOnly(true); shared.EmptyTable(); }), 0);  // closed: nothing
    table.EmptyTable();
    EXPECT_EQ(table.GetPhysicalRecordCount(), 0u);
    // The index file's own header count drops to zero, not only the data file's.
    EXPECT_EQ(table.IndexFile().HeaderRecordCount(), 0u);
    EXPECT_EQ(ledger::FindRecNo(table, 3), 0u);
    table.InsertRecord(ledger::Entry(table, 3).data());
    EXPECT_EQ(ledger::FindRecNo(table, 3), 1u);
    // Both the record number and the identity start again at 1 after emptying.
    EXPECT_EQ(TDataFile::GetRecordIdentity(ledger::ReadSlot(table, 1).data()), 1u);
    table.CloseTable();

    // Reopened shared; emptying is refused with the same status as a shared create.
    Prepare(table, false);
    table.OpenTable();
    EXPECT_EQ(StatusOf([&] { table.EmptyTable(); }), 10253);
    table.CloseTable();
}

}  // namespace
}  // namespace orrisel::engine
