/*
 * Checks the table data file end to end: the bytes a new table's header and field descriptors
 * take, their enciphered form, record slots and their checks, header change detection, in-memory
 * tables, and refusal of damaged files. The fixture's Create formats a new table, creates the
 * file, writes descriptors and then the header, and closes; Load opens the .DAT alone and reads
 * the header before the descriptors, since the header's field count says how many descriptors to
 * read. The damaged-file tests start from the bytes of a good file, spoil one part, and expect the
 * load to raise a given status while the session context names the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "engine/base/ValueConvert.h"
#include "tests/engine/BaseScratchDir.h"
#include "tests/engine/DataFileTestSupport.h"

namespace orrisel::engine {
namespace {

using testing::Damage;
using testing::Damaged;
using testing::Field;
using testing::FlipBits;
using testing::FileBytes;
using testing::KeyByte;
using testing::PutFileBytes;
namespace ft = fieldtype;

class DataFileTest : public EngineScratchTest<> {
protected:
    // Writes a fresh table T with the given format and fields, then closes it so each test reopens
    // it from disk. The header is written last and unforced, after the descriptors.
    void Create(const TNewTableFormat& format, const FieldDescriptorList& fields) {
        TDataFile file;
        file.SetFileName(Name("T"));
        file.SetExclusive(true);
        file.FormatNewTable(format, fields);
        file.CreateFile();
        file.WriteDescriptors();
        file.WriteHeader(false);
        file.Close();
    }
    // Reopens T for reading: the header first, whose field count and record size the descriptor
    // read depends on.
    void Load(TDataFile& file) {
        file.SetFileName(Name("T"));
        file.TFileHandler::Open();  // the .DAT file alone
        file.ReadHeader();
        file.ReadDescriptors();
    }
    std::filesystem::path Path() const { return dir_ / "T.DAT"; }
    // Opening the file raises the status, naming the file.
    void ExpectLoadFails(TStatus expected, const std::string& what) {
        // Only EDbEngineError is caught; any other exception escapes and fails the test, and a
        // load that returns at all is reported as a failure.
        TDataFile file;
        try {
            Load(file);
            ADD_FAILURE() << what << ": loaded";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), expected) << what;
            // The session's context must hold the full path of the file that failed, so an error
            // can always be traced to its table.
            EXPECT_EQ(GetEngineSession().Context().fileName, Path().string()) << what;
        }
    }
};

// The extension is forced to .DAT unless it already is one in any letter case; blanks around the
// name are cut, and a dot in a directory name is not taken as an extension.
TEST_F(DataFileTest, ApplyFileExtension) {
    TDataFile file;
    EXPECT_EQ(file.ApplyFileExtension("  Data/MainDb  "), "Data/MainDb.DAT");
    EXPECT_EQ(file.ApplyFileExtension("Data/MainDb.Dat"), "Data/MainDb.Dat");
    EXPECT_EQ(file.ApplyFileExtension("Data/MainDb.Idx"), "Data/MainDb.DAT");
    EXPECT_EQ(file.ApplyFileExtension("Old.Dir/MainDb"), "Old.Dir/MainDb.DAT");
}

// A handle asked by the same name at every open makes the name it made
// before; a name asked after a rename, or one cut to the engine's length,
// still gives what a fresh handle makes of it, and asking anything but the
// open file's own name while open is refused as before.
TEST_F(DataFileTest, ANameAskedAgainGivesWhatAFreshHandleMakesOfIt) {
    Create({}, {Field(1, "ID", ft::Int32)});
    // A 300-letter name, longer than the engine keeps, so the handle must cut it the same way on
    // every asking.
    const std::string longName = Name(std::string(300, 'L').c_str());
    const struct {
        std::string asked;
        const char* renameTo;  // renamed to this name after, when set
    } turns[] = {
        {Name("T"), nullptr},
        {Name("T"), "U"},
        {Name("T"), nullptr},  // the name made before the rename, not the renamed file's
        {Name("U"), nullptr},
        {Name("T"), nullptr},
        {longName, nullptr},
        {longName, nullptr},
        {Name("T.Dat"), nullptr},
        {Name("T"), nullptr},
        {"", nullptr},
        {Name("U"), "T"},
        {Name("U"), nullptr},
        {"", nullptr},
    };
    TDataFile file;
    for (std::size_t turn = 0; turn < std::size(turns); ++turn) {
        // The name asked this turn, given to a handle that has held names before, possibly one
        // renamed since.
        file.SetFileName(turns[turn].asked);
        // A handle whose name is another one makes it afresh.
        TDataFile fresh;
        // The fresh handle first takes another name, so the second SetFileName really builds the
        // name instead of finding it unchanged.
        fresh.SetFileName(Name("other"));
        fresh.SetFileName(turns[turn].asked);
        EXPECT_EQ(file.FileName(), fresh.FileName()) << "turn " << turn;
        // Renaming after the comparison means the next turn asks a name whose file has moved.
        if (turns[turn].renameTo) file.Rename(Name(turns[turn].renameTo));
    }
    file.SetFileName(Name("T"));
    file.TFileHandler::Open();
    try {
        // Name("T") itself is refused while open even though it leads to the same file: only a
        // string equal to FileName() as stored passes, as the next call shows.
        file.SetFileName(Name("T"));
        ADD_FAILURE() << "a name other than the open file's own taken while open";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), status::FileInUse);
    }
    file.SetFileName(file.FileName());  // its own name changes nothing
    file.Close();
}

// Expected stored bytes at an offset of the file.
struct Bytes {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// One new-table layout: its fields, the record size the layout must give, each stored field's
// physical size and offset in the record, and bytes expected beyond the common header.
struct NewTableCase {
    const char* what;
    FieldDescriptorList fields;
    std::uint16_t recordSize;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> physicalSizeAndOffset;
    std::vector<Bytes> expected;
};

// The header takes 127 bytes and each descriptor 768, so descriptor k starts at 127 + (k - 1) ×
// 768.
constexpr std::size_t D1 = 127;        // first descriptor
constexpr std::size_t D2 = 127 + 768;  // second descriptor

class NewTableBytesTest : public DataFileTest, public ::testing::WithParamInterface<NewTableCase> {};

TEST_P(NewTableBytesTest, HeaderAndDescriptors) {
    const NewTableCase& c = GetParam();
    TNewTableFormat format;
    format.creator1 = 1;
    Create(format, c.fields);
    const std::vector<std::uint8_t> bytes = FileBytes(Path());
    // A new table holds the header and one descriptor per field and no record slots yet.
    ASSERT_EQ(bytes.size(), 127 + c.fields.size() * 768);
    const std::vector<Bytes> common = {
        {0, {1, 0, 0, 0}},           // first header write counts 1
        {4, {0x00, 0x02, 0, 0}},     // block size 512
        {8, {3}},                    // version
        {9, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},  // no deleted chain, next 1, no identity
        {21, {static_cast<std::uint8_t>(c.recordSize), static_cast<std::uint8_t>(c.recordSize >> 8),
              static_cast<std::uint8_t>(c.fields.size()), 0}},
        {35, {0}},                   // no description
        {86, {0, 0}},                // plain, no password
        {103, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},  // locale, sort, creators 1 and 0, area 0, modified
        {114, std::vector<std::uint8_t>(13, 0)},
    };
    // The common header bytes and the case's own bytes are checked the same way.
    for (const auto* list : {&common, &c.expected}) {
        for (const Bytes& b : *list) {
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + b.offset, bytes.begin() + b.offset + b.bytes.size()),
                      b.bytes) << c.what << " at " << b.offset;
        }
    }
    // Loading the file back must give the record size and field layout that creation computed.
    TDataFile file;
    Load(file);
    EXPECT_EQ(file.Header().recordSize, c.recordSize);
    ASSERT_EQ(file.StoredFields().size(), c.physicalSizeAndOffset.size());
    for (std::size_t i = 0; i < c.physicalSizeAndOffset.size(); ++i) {
        EXPECT_EQ(file.StoredFields()[i].physicalSize, c.physicalSizeAndOffset[i].first) << c.what << i;
        EXPECT_EQ(file.StoredFields()[i].offset, c.physicalSizeAndOffset[i].second) << c.what << i;
    }
}

std::vector<NewTableCase> NewTableCases() {
    return {
        {"int32 key and 20-byte string",
         {Field(1, "ID", ft::Int32, 7), Field(2, "NAME", ft::String, 20)},
         36,
         {{4, 9}, {21, 14}},
         {{D1, {1, 0, 2, 'I', 'D', 0}},
          {D1 + 84, {6, 0, 0, 0, 4, 0, 9, 0, 0, 0}},  // size 7 forced to 0
          {D1 + 504, std::vector<std::uint8_t>(264, 0)},
          {D2, {2, 0, 4, 'N', 'A', 'M', 'E', 0}},
          {D2 + 84, {1, 0, 20, 0, 21, 0, 14, 0}}}},
        {"auto-increment field reads the identity",
         {Field(1, "NO", ft::Int32, 0, 29), Field(2, "QTY", ft::Int32)},
         14,
         {{4, 5}, {4, 9}},
         {{D1 + 84, {6, 29, 0, 0, 4, 0, 5, 0}}, {D2 + 84, {6, 0, 0, 0, 4, 0, 9, 0}}}},
        {"BCD, date, memo, boolean, timestamp",
         {[] { auto f = Field(1, "AMOUNT", ft::Bcd); f.decimals = 2; return f; }(), Field(2, "DAY", ft::Date),
          Field(3, "MEMO", ft::Blob, 0, 22), Field(4, "DONE", ft::Boolean), Field(5, "AT", ft::Timestamp)},
         40,
         {{8, 9}, {4, 18}, {4, 23}, {2, 28}, {8, 31}},
         {{25, {1, 0}}, {D1 + 84, {8, 0, 0, 2, 8, 2, 9, 0}}, {D1 + 768 * 2 + 84, {3, 22, 0, 0, 4, 0, 23, 0}}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, NewTableBytesTest, ::testing::ValuesIn(NewTableCases()));

// The encrypted flag at byte 86, the password and the description are enciphered with one key
// stream, and the descriptor block with another whose position runs on across descriptors.
TEST_F(DataFileTest, EncipheredHeaderAndDescriptors) {
    TNewTableFormat format;
    format.encrypted = true;
    // The blanks around the password are cut before it is stored.
    format.password = " Secret ";
    format.description = "Parish";
    Create(format, {Field(1, "ID", ft::Int32), Field(2, "NAME", ft::String, 20)});
    const std::vector<std::uint8_t> bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 127u + 2 * 768);
    EXPECT_EQ(bytes[86], 1);
    const std::string password = "Secret";  // stored trimmed
    EXPECT_EQ(bytes[87], password.size());
    for (std::size_t i = 0; i < password.size(); ++i) {
        // Password byte i is XORed with KeyByte(i, 23, 171), starting again at 0 for the password.
        EXPECT_EQ(bytes[88 + i], static_cast<std::uint8_t>(password[i]) ^ KeyByte(i, 23, 171)) << i;
    }
    const std::string description = "Parish";
    EXPECT_EQ(bytes[35], description.size());
    for (std::size_t i = 0; i < description.size(); ++i) {
        // The description's bytes start the same stream at 0 again, at byte 36 after its length
        // byte at 35.
        EXPECT_EQ(bytes[36 + i], static_cast<std::uint8_t>(description[i]) ^ KeyByte(i, 23, 171)) << i;
    }
    // The descriptor block is one stream: the second descriptor continues it.
    const std::vector<std::uint8_t> plainStarts = {1, 0, 2, 'I', 'D'};
    for (std::size_t i = 0; i < plainStarts.size(); ++i) {
        EXPECT_EQ(bytes[D1 + i], plainStarts[i] ^ KeyByte(i, 90, 60)) << i;
    }
    // The second descriptor's byte 2 is enciphered with stream position 768 + 2, not 2, because
    // the block is one stream.
    EXPECT_EQ(bytes[D2 + 2], 4 ^ KeyByte(768 + 2, 90, 60));
    EXPECT_EQ(bytes[D2 + 84], ft::String ^ KeyByte(768 + 84, 90, 60));

    TDataFile file;
    Load(file);
    EXPECT_TRUE(file.IsEncrypted());
    EXPECT_EQ(file.GetTablePassword(), "Secret");
    EXPECT_EQ(file.Header().description, "Parish");
    EXPECT_EQ(file.StoredFields()[1].name, "NAME");
    EXPECT_EQ(file.StoredFields()[1].offset, 14);
    // Close forgets the password, so a handle that is not open gives an empty one.
    file.Close();
    EXPECT_EQ(file.GetTablePassword(), "");
}

// Runs once on a plain table and once on an enciphered one.
class RecordSlotTest : public DataFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordSlotTest, OneRecordInItsSlot) {
    const bool encrypted = GetParam();
    TNewTableFormat format;
    format.encrypted = encrypted;
    format.password = "pw";
    Create(format, {Field(1, "ID", ft::Int32), Field(2, "NAME", ft::String, 20), Field(3, "OK", ft::Boolean)});
    TDataFile file;
    file.SetExclusive(true);
    Load(file);
    const auto& fields = file.StoredFields();
    // 9 slot header bytes + ID (1 + 4) + NAME (1 + 21) + OK (1 + 2) = 39.
    ASSERT_EQ(file.GetRecordSize(), 9u + 5 + 22 + 3);
    // Filled with 0xEE so any byte that InitRecordSlot fails to clear would show up in the
    // comparison below.
    std::vector<std::uint8_t> slot(file.GetRecordSize(), 0xEE);
    // The first slot added to an empty table is number 1.
    const std::uint32_t n = file.AddRecordSlot();
    EXPECT_EQ(n, 1u);
    // Clears the slot and sets its status, its number n and its identity, here 1.
    InitRecordSlot(slot.data(), file.Header().recordSize, n, 1);
    const std::int32_t id = 7;
    StoreSlotField(slot.data(), fields[0], reinterpret_cast<const std::uint8_t*>(&id));
    // Trailing blanks are cut when the string is stored, so only "Kim" and its terminator land.
    std::uint8_t name[21] = "Kim  ";
    StoreSlotField(slot.data(), fields[1], name);
    const std::uint16_t five = 5;
    // Any nonzero boolean is stored as 1.
    StoreSlotField(slot.data(), fields[2], reinterpret_cast<const std::uint8_t*>(&five));
    file.WriteRecordSlots(n, 1, slot.data());
    file.WriteHeader(false);
    file.Close();

    // The expected slot: status 0 for in use, the slot number, the identity, then each field as a
    // flag byte and its value.
    std::vector<std::uint8_t> expected(39, 0);
    const std::vector<std::uint8_t> head = {0, 1, 0, 0, 0, 1, 0, 0, 0,  // in use, number 1, identity 1
                                            1, 7, 0, 0, 0,              // ID 7
                                            1, 'K', 'i', 'm', 0};       // blanks cut
    std::copy(head.begin(), head.end(), expected.begin());
    // OK's flag byte sits at offset 36 and its value at 37.
    expected[36] = 1;  // boolean 5 stored as 1
    expected[37] = 1;
    if (encrypted) {
        // An enciphered slot uses the descriptor stream, starting at position 0 for each slot.
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] ^= KeyByte(i, 90, 60);
    }
    const std::vector<std::uint8_t> bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 127u + 3 * 768 + 39);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 39, bytes.end()), expected);
    // The next-record number in the header at byte 13 moves from 1 to 2 once a slot is added.
    EXPECT_EQ(LoadU32(&bytes[13]), 2u);

    Load(file);
    std::vector<std::uint8_t> back(39);
    file.ReadRecordSlots(1, 1, back.data());
    // The slot read back must carry number 1 and lie below next record 2.
    EXPECT_NO_THROW(CheckRecordSlot(back.data(), 1, 2, file.FileName()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SlotFieldValue(back.data(), fields[1]))), "Kim");
    EXPECT_EQ(LoadU16(SlotFieldValue(back.data(), fields[2])), 1);
    // Slot 2 lies past the file's end, so reading it raises an engine error.
    EXPECT_THROW(file.ReadRecordSlots(2, 1, back.data()), EDbEngineError);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, RecordSlotTest, ::testing::Bool());

TEST(RecordSlotRulesTest, StoredFormsAndSlotChecks) {
    FieldDescriptorList fields = {Field(1, "NO", ft::Int32, 0, 29), Field(2, "S", ft::String, 4),
                                  Field(3, "M", ft::Blob, 0, 22)};
    // Lays out NO on the identity, S at 9 with 5 bytes (4 + terminator) and M at 15 with 4, giving
    // 9 + 6 + 5 = 20 bytes.
    LayoutFields(fields, "T.DAT");
    std::vector<std::uint8_t> slot(9 + 6 + 5, 0);
    InitRecordSlot(slot.data(), static_cast<std::uint16_t>(slot.size()), 3, 42);
    // The auto-increment field reads the identity given to InitRecordSlot, never null.
    EXPECT_FALSE(IsSlotFieldNull(slot.data(), fields[0]));
    EXPECT_EQ(LoadU32(SlotFieldValue(slot.data(), fields[0])), 42u);
    EXPECT_TRUE(IsSlotFieldNull(slot.data(), fields[1]));

    // A string of blanks is stored as null, as trailing blanks are cut to nothing.
    const std::uint8_t blanks[5] = "    ";
    StoreSlotField(slot.data(), fields[1], blanks);
    EXPECT_TRUE(IsSlotFieldNull(slot.data(), fields[1]));
    // Only the field's 4 bytes are copied, then a terminator, so the X is never stored.
    const std::uint8_t full[5] = {'a', 'b', 'c', 'd', 'X'};  // a fifth byte never lands
    StoreSlotField(slot.data(), fields[1], full);
    EXPECT_EQ(std::vector<std::uint8_t>(slot.begin() + 9, slot.begin() + 15),
              (std::vector<std::uint8_t>{1, 'a', 'b', 'c', 'd', 0}));
    // A null pointer clears the flag and zeroes the value bytes.
    StoreSlotField(slot.data(), fields[1], nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(slot.begin() + 9, slot.begin() + 15), std::vector<std::uint8_t>(6, 0));

    // A BLOB reference of 0 means no data and reads null; any other reference is a value.
    const std::uint32_t noData = 0;
    const std::uint32_t reference = 1024;
    StoreSlotField(slot.data(), fields[2], reinterpret_cast<const std::uint8_t*>(&noData));
    EXPECT_TRUE(IsSlotFieldNull(slot.data(), fields[2]));
    StoreSlotField(slot.data(), fields[2], reinterpret_cast<const std::uint8_t*>(&reference));
    EXPECT_FALSE(IsSlotFieldNull(slot.data(), fields[2]));
    // A null write to the auto-increment field leaves the identity as it was.
    StoreSlotField(slot.data(), fields[0], nullptr);  // the identity is never null
    EXPECT_EQ(RecordSlotIdentity(slot.data()), 42u);

    // The slot stored number 3, so checking it as slot 2 fails; next record 4 must lie above it.
    EXPECT_NO_THROW(CheckRecordSlot(slot.data(), 3, 4, "T.DAT"));
    EXPECT_THROW(CheckRecordSlot(slot.data(), 2, 4, "T.DAT"), EDbEngineError);
    // A deleted slot links to the next deleted slot, here 2; the link must lie below the next
    // record number, so next 2 rejects it.
    MarkRecordSlotDeleted(slot.data(), 2);
    EXPECT_NO_THROW(CheckRecordSlot(slot.data(), 3, 4, "T.DAT"));
    EXPECT_THROW(CheckRecordSlot(slot.data(), 3, 2, "T.DAT"), EDbEngineError);  // link beyond the file
    // A status byte no slot uses makes the slot unsound.
    slot[0] = 7;
    EXPECT_THROW(CheckRecordSlot(slot.data(), 3, 4, "T.DAT"), EDbEngineError);
}

// A run of slots is checked slot by slot: one unsound slot anywhere in it,
// first, in the middle or last, fails the run; the slots past `count` are not read.
TEST(RecordSlotRulesTest, RunsOfSlotsAreCheckedEachOne) {
    constexpr std::uint16_t size = 16;
    constexpr std::uint32_t first = 5, count = 6, next = 20;
    const auto run = [&] {
        // Seven slots of 0xEE, only six made sound, so a check that runs one slot too far meets
        // the seventh.
        std::vector<std::uint8_t> slots(std::size_t{size} * (count + 1), 0xEE);  // one unsound slot past the run
        for (std::uint32_t i = 0; i < count; ++i) InitRecordSlot(slots.data() + std::size_t{i} * size, size, first + i, 0);
        // The third slot is deleted with a link of 19, just below next record 20, so only a lower
        // next record breaks it.
        MarkRecordSlotDeleted(slots.data() + 2u * size, next - 1);
        return slots;
    };
    EXPECT_NO_THROW(CheckRecordSlots(run().data(), size, first, count, next, "T.DAT"));
    // count + 1 reaches the unsound seventh slot.
    EXPECT_THROW(CheckRecordSlots(run().data(), size, first, count + 1, next, "T.DAT"), EDbEngineError);
    // Expecting numbers one higher than stored fails on the very first slot.
    EXPECT_THROW(CheckRecordSlots(run().data(), size, first + 1, count, next, "T.DAT"), EDbEngineError);
    // With next record 19 the deleted slot's link 19 is no longer below it.
    EXPECT_THROW(CheckRecordSlots(run().data(), size, first, count, next - 1, "T.DAT"), EDbEngineError);
    // Spoiling the first, a middle and the last slot in turn: each one alone fails the whole run.
    for (const std::uint32_t bad : {0u, 3u, count - 1}) {
        std::vector<std::uint8_t> slots = run();
        slots[std::size_t{bad} * size] = 7;  // a status no slot has
        EXPECT_THROW(CheckRecordSlots(slots.data(), size, first, count, next, "T.DAT"), EDbEngineError) << bad;
    }
}

TEST(RecordLayoutTest, LimitsOfRecordsAndSlots) {
    // 262 strings of 250 take 262 × 252 = 66024 bytes, above the 16-bit record size.
    FieldDescriptorList wide(262, Field(1, "S", ft::String, 250));  // 262 x 252 bytes
    try {
        LayoutFields(wide, "T.DAT");
        ADD_FAILURE() << "a record above 65535 bytes was laid out";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), status::RecordTooLarge);
    }
    // 259 × 252 + 9 = 65277 fits.
    wide.resize(259);
    EXPECT_EQ(LayoutFields(wide, "T.DAT").recordSize, 9u + 259 * 252);
    // The slot count limit depends on the record size: at 50 bytes per slot the cut falls at
    // 40000000 slots, 2000000000 bytes.
    EXPECT_TRUE(CanAddRecordSlot(99999999, 20));
    EXPECT_FALSE(CanAddRecordSlot(100000000, 20));
    EXPECT_TRUE(CanAddRecordSlot(40000000, 50));
    EXPECT_FALSE(CanAddRecordSlot(40000001, 50));
    // Slot 3 of a 36-byte table with two descriptors starts after the header and descriptors, plus
    // two whole slots before it.
    EXPECT_EQ(RecordSlotPosition(2, 36, 3), 127 + 2 * 768 + 2 * 36);
}

TEST_F(DataFileTest, HeaderChangesSeenAndReset) {
    Create({}, {Field(1, "ID", ft::Int32)});
    TDataFile writer;
    TDataFile reader;
    Load(writer);
    Load(reader);
    EXPECT_FALSE(reader.HeaderChanged());
    writer.MutableHeader().lastIdentity = 5;
    // The first write raises the change counter; the second, with nothing changed, writes nothing.
    writer.WriteHeader(false);
    writer.WriteHeader(false);  // unchanged: not written again
    // The reader sees the counter moved from its own copy and reloads the header, taking counter 2
    // and identity 5.
    EXPECT_TRUE(reader.HeaderChanged());
    EXPECT_EQ(reader.Header().changeCounter, 2u);
    EXPECT_EQ(reader.Header().lastIdentity, 5u);
    // Once reloaded, the same header is no longer seen as changed.
    EXPECT_FALSE(reader.HeaderChanged());
    writer.WriteHeader(true);
    // Byte 113, which a new table's header holds at 1, reads 0 after the forced write.
    EXPECT_EQ(FileBytes(Path())[113], 0);  // a forced write of an unchanged header
    reader.Close();
    writer.Close();

    TDataFile file;
    file.SetExclusive(true);
    Load(file);
    std::vector<std::uint8_t> slot(file.GetRecordSize());
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t n = file.AddRecordSlot();
        InitRecordSlot(slot.data(), file.Header().recordSize, n, n);
        file.WriteRecordSlots(n, 1, slot.data());
    }
    EXPECT_EQ(file.GetPhysicalRecordCount(), 3u);
    // Drops every slot and resets the header's slot numbering.
    file.ResetDataFile();
    file.WriteHeader(false);
    EXPECT_EQ(file.GetPhysicalRecordCount(), 0u);
    file.Close();
    const auto bytes = FileBytes(Path());
    // After the reset the file holds only the header and its one descriptor.
    EXPECT_EQ(bytes.size(), 127u + 768);
    // Counter at 0, next record at 13 back to 1, and no identity at 17.
    EXPECT_EQ(LoadU32(&bytes[0]), 1u);
    EXPECT_EQ(LoadU32(&bytes[13]), 1u);
    EXPECT_EQ(LoadU32(&bytes[17]), 0u);
}

TEST_F(DataFileTest, InMemoryTable) {
    TDataFile file;
    file.SetFileName(Name("Q"));
    // In memory the table never reaches the disk, yet a later in-memory handle of the same name
    // reads what was written.
    file.SetInMemory(true);
    file.SetExclusive(true);
    file.FormatNewTable({}, {Field(1, "ID", ft::Int32)});
    file.CreateFile();
    file.WriteDescriptors();
    file.WriteHeader(false);
    std::vector<std::uint8_t> slot(file.GetRecordSize());
    const std::uint32_t n = file.AddRecordSlot();
    InitRecordSlot(slot.data(), file.Header().recordSize, n, 1);
    file.WriteRecordSlots(n, 1, slot.data());
    file.WriteHeader(false);
    file.Close();
    // No file is left on disk after the close.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Q.DAT"));

    TDataFile again;
    again.SetFileName(Name("Q"));
    again.SetInMemory(true);
    again.TFileHandler::Open();
    again.ReadHeader();
    again.ReadDescriptors();
    // The second handle sees the slot and its bytes exactly as written.
    EXPECT_EQ(again.GetPhysicalRecordCount(), 1u);
    std::vector<std::uint8_t> back(again.GetRecordSize());
    again.ReadRecordSlots(1, 1, back.data());
    EXPECT_EQ(back, slot);
}

TEST_F(DataFileTest, BlobBlockSizeZeroReadsAs512) {
    TNewTableFormat format;
    format.blobBlockSize = 0;
    Create(format, {Field(1, "M", ft::Blob, 0, 22)});
    TDataFile file;
    Load(file);
    // The header keeps the stored 0, while the block size the file answers with is 512.
    EXPECT_EQ(file.Header().blobBlockSize, 0u);
    EXPECT_EQ(file.GetBlobBlockSize(), 512u);
    EXPECT_EQ(file.Header().blobFieldCount, 1);
}

// A table of two fields whose header and descriptors are damaged in turn.
class HostileDataFileTest : public DataFileTest {
protected:
    // Every test here starts from a good three-field table saved in good_, and damages a copy of
    // it.
    void SetUp() override {
        DataFileTest::SetUp();
        Create({}, {Field(1, "ID", ft::Int32), Field(2, "NAME", ft::String, 20), Field(3, "M", ft::Blob, 0, 22)});
        good_ = FileBytes(Path());
    }
    std::vector<std::uint8_t> good_;
};

TEST_F(HostileDataFileTest, TruncatedAnywhereInTheFormat) {
    // Every cut through the header and the start of the first descriptor, then every 97th byte,
    // must fail as a read error.
    for (std::size_t length = 0; length < good_.size(); length += (length < 140 ? 1 : 97)) {
        PutFileBytes(Path(), std::vector<std::uint8_t>(good_.begin(), good_.begin() + length));
        ExpectLoadFails(status::ReadError, "cut at " + std::to_string(length));
    }
}

TEST_F(HostileDataFileTest, EveryFieldCorrupted) {
    // The third descriptor, the BLOB's.
    const std::size_t d3 = 127 + 2 * 768;
    const std::vector<Damage> cases = {
        {"version", 8, {2}, status::WrongVersion},
        {"block size below 64", 4, {63, 0, 0, 0}, status::HeaderError},
        {"block size above 16 bits", 4, {0, 0, 1, 0}, status::HeaderError},
        {"deleted head beyond the slots", 9, {1, 0, 0, 0}, status::HeaderError},
        {"next record 0", 13, {0, 0, 0, 0}, status::HeaderError},
        {"next record beyond the limit", 13, {0x01, 0xE1, 0xF5, 0x05}, status::HeaderError},
        {"record size", 21, {40, 0}, status::HeaderError},
        {"field count 0", 23, {0, 0}, status::HeaderError},
        {"field count larger than the file", 23, {4, 0}, status::ReadError},
        {"field count above 1024", 23, {1, 4}, status::HeaderError},
        {"field count below the fields", 23, {2, 0}, status::HeaderError},
        {"BLOB field count", 25, {0, 0}, status::HeaderError},
        {"description length", 35, {51}, status::HeaderError},
        {"encrypted flag", 86, {2}, status::HeaderError},
        {"encrypted without password", 86, {1}, status::HeaderError},
        {"password length", 87, {16}, status::HeaderError},
        {"locale not installed", 103, {0x7F, 0x7F}, status::LocaleNotAvailable},
        {"computed area", 111, {3, 0}, status::HeaderError},
        {"field number", D1, {2, 0}, status::HeaderError},
        {"name length", D1 + 2, {31}, status::HeaderError},
        {"description text length", D1 + 33, {200}, status::HeaderError},
        {"type 0", D1 + 84, {0}, status::HeaderError},
        {"type 13", D1 + 84, {13}, status::HeaderError},
        {"type 99", D1 + 84, {99}, status::HeaderError},
        {"size of a fixed type", D1 + 86, {4}, status::HeaderError},
        {"decimals of a non-BCD type", D1 + 87, {2}, status::HeaderError},
        {"physical size", D1 + 88, {8}, status::HeaderError},
        {"physical decimals", D1 + 89, {1}, status::HeaderError},
        {"offset overlapping the identity", D1 + 90, {5, 0}, status::HeaderError},
        {"offset beyond the record", D2 + 90, {0xFF, 0xFF}, status::HeaderError},
        {"string size above 250", D2 + 86, {251, 252}, status::HeaderError},
        {"string size with record size kept", D2 + 86, {10, 11}, status::HeaderError},
        {"minimum length", D2 + 94, {51}, status::HeaderError},
        {"maximum length", D2 + 145, {60}, status::HeaderError},
        {"default length", D2 + 196, {99}, status::HeaderError},
        {"computed flag", D2 + 247, {2}, status::HeaderError},
        {"computed without area", D2 + 247, {1}, status::HeaderError},
        {"BLOB turned into an integer", d3 + 84, {6}, status::HeaderError},
        {"BLOB offset", d3 + 90, {0, 1}, status::HeaderError},
    };
    // Each case starts from the good bytes, so only one spoilt part is in the file at a time.
    for (const Damage& d : cases) {
        PutFileBytes(Path(), Damaged(good_, d));
        ExpectLoadFails(d.expected, d.what);
    }
}

// One handle reads the header again at each open: a locale it found
// available before answers for that locale alone, never for another one a
// later header names.
TEST_F(HostileDataFileTest, ALocaleFoundAvailableAnswersForItselfAlone) {
    // A locale installed on the system, the one the Korean cases of the tests below use.
    const std::vector<std::uint8_t> korean = {0x12, 0x04};
    const struct {
        std::vector<std::uint8_t> locale;
        TStatus expected;
    } turns[] = {
        {korean, status::Ok},
        {{0x7F, 0x7F}, status::LocaleNotAvailable},
        {korean, status::Ok},
        {{0x09, 0x04}, status::Ok},  // US English
        {{0x7F, 0x7F}, status::LocaleNotAvailable},
        {{0x7E, 0x7F}, status::LocaleNotAvailable},
        {{0, 0}, status::Ok},
        {{0x7F, 0x7F}, status::LocaleNotAvailable},
        {korean, status::Ok},
    };
    TDataFile file;
    for (std::size_t turn = 0; turn < std::size(turns); ++turn) {
        // The same handle loads each turn's header, so an answer kept from an earlier locale would
        // show up.
        PutFileBytes(Path(), Damaged(good_, {"locale", 103, turns[turn].locale, turns[turn].expected}));
        try {
            Load(file);
            EXPECT_EQ(turns[turn].expected, status::Ok) << "turn " << turn << " loaded";
            // The locale id is the two little-endian bytes at 103.
            EXPECT_EQ(file.GetLocaleId(), turns[turn].locale[0] | turns[turn].locale[1] << 8) << "turn " << turn;
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), turns[turn].expected) << "turn " << turn;
        }
        // Only the file handler closes, keeping the handle's own state between turns.
        file.TFileHandler::Close();
    }
}

TEST_F(HostileDataFileTest, SeededBitFlipsNeverCrash) {
    // A fixed seed makes every run flip the same bits.
    std::mt19937 random(1107);
    for (int round = 0; round < 400; ++round) {
        // One to four bits flipped per round, cycling with the round number.
        PutFileBytes(Path(), FlipBits(good_, random, 1 + round % 4));
        TDataFile file;
        try {
            Load(file);
            // Whatever loads must describe records that lie inside their size.
            for (const auto& f : file.StoredFields()) {
                if (f.HasOwnSlot()) {
                    // A field's flag byte at its offset plus its value bytes must end within the
                    // record; fields that read the identity are skipped.
                    EXPECT_LE(f.offset + f.physicalSize + 1u, file.Header().recordSize);
                }
            }
        } catch (const EDbEngineError& e) {
            // Any refusal must still name the file in the session context.
            EXPECT_EQ(GetEngineSession().Context().fileName, Path().string()) << e.what();
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
