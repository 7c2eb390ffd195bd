/*
 * Tests the engine's BLOB file: a 512-byte file header followed by fixed-size blocks, each with an
 * 18-byte block header, chained into variable-length values owned by record numbers. TestTable
 * plays the owning table: it supplies block size and encryption, and counts every BeginRead, which
 * runs the file's own change check. The helpers follow the order a record operation uses: open a
 * value, truncate and write it, SaveModifiedBlobs, CloseBlob to learn the first block, then
 * WriteDirtyBlocks and WriteHeader. The tests cover the on-disk layout, handle limits, free-block
 * reuse, caching and read-ahead on exclusive and shared opens, access through a record buffer's
 * field, and damaged files that must end in particular status codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/blob/BlobFields.h"
#include "engine/blob/BlobFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "tests/engine/BaseScratchDir.h"
#include "tests/engine/DataFileTestSupport.h"

namespace orrisel::engine {
namespace {

using testing::Damage;
using testing::Damaged;
using testing::FileBytes;
using testing::FlipBits;
using testing::KeyByte;
using testing::PutFileBytes;

// The table side of a BLOB file: its settings and a read check that looks
// at the BLOB file's own change counter.
class TestTable : public TBlobFileOwner {
public:
    // The file member is declared last, so blockSize_ and encrypted_ are already set when
    // TBlobFile is built with this table as its owner.
    explicit TestTable(std::uint32_t blockSize = 512, bool encrypted = false)
        : blockSize_(blockSize), encrypted_(encrypted), file(*this) {}

    std::uint32_t GetBlobBlockSize() const override { return blockSize_; }
    bool IsEncrypted() const override { return encrypted_; }
    bool StrictChangeDetection() const override { return false; }
    // Each call is counted in reads before the check runs, and its result is returned unchanged;
    // tests compare reads before and after loads to see how many times the file was consulted.
    bool BeginRead() override {
        ++reads;
        return file.CheckForChanges();
    }

    std::uint32_t blockSize_;
    bool encrypted_;
    // Only BeginRead increments this counter.
    int reads = 0;
    TBlobFile file;
};

// Bytes count up from seed and wrap past 255, since iota works on uint8_t: Pattern(3, 254) gives
// 254, 255, 0. Different seeds let one value be told from another.
std::vector<std::uint8_t> Pattern(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

// Passes only if action throws EDbEngineError carrying the expected code. A normal return is
// reported as a failure, and any other exception type propagates out of the test.
void ExpectStatus(TStatus expected, const std::function<void()>& action, const std::string& what) {
    try {
        action();
        ADD_FAILURE() << what << ": no error";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), expected) << what << ": " << e.what();
    }
}

class BlobFileTest : public EngineScratchTest<> {
protected:
    // The name "T" gets the .BLB extension, as ApplyFileExtension shows in NewFileHeader.
    std::filesystem::path Path() const { return dir_ / "T.BLB"; }

    // Writing the header right after creation leaves a file that is only the 512-byte header,
    // which NewFileHeader checks byte for byte.
    void CreateIn(TestTable& table) {
        table.file.SetFileName(Name("T"));
        table.file.SetExclusive(true);
        table.file.CreateFile();
        table.file.WriteHeader(false);
    }
    // Passing false opens the file shared, which the tests use to put two TBlobFile objects on one
    // file.
    void OpenIn(TestTable& table, bool exclusive = true) {
        table.file.SetFileName(Name("T"));
        table.file.SetExclusive(exclusive);
        table.file.Open();
    }
    // Writes the value as a record operation would, then flushes.
    static std::uint32_t Save(TBlobFile& file, std::uint32_t record, const std::vector<std::uint8_t>& value,
                              std::uint32_t firstBlock = 0) {
        // A firstBlock of 0 opens a new, empty value. Truncating to 0 before the write makes the
        // new bytes replace the old value entirely. An empty value writes nothing, so its chain is
        // freed and CloseBlob reports 0. SaveModifiedBlobs must run before CloseBlob, which then
        // returns the chain's first block through firstBlock; the dirty blocks and header are then
        // flushed so the file on disk matches.
        std::int32_t handle = 0;
        EXPECT_EQ(file.OpenBlob(firstBlock, 1, record, TBlobOpenMode::Write, handle), status::Ok);
        EXPECT_EQ(file.TruncateBlob(handle, 0), status::Ok);
        if (!value.empty()) {
            EXPECT_EQ(file.WriteBlob(handle, 0, static_cast<std::uint32_t>(value.size()), value.data()), status::Ok);
        }
        file.SaveModifiedBlobs();
        EXPECT_EQ(file.CloseBlob(handle, firstBlock), status::Ok);
        file.WriteDirtyBlocks();
        file.WriteHeader(false);
        return firstBlock;
    }
    // Saves and closes the open value, flushes, and opens the file again;
    // the value's first block goes back.
    std::uint32_t SaveAndReopen(TestTable& table, std::int32_t handle) {
        // Unlike Save, nothing is truncated here, so only what was written through the handle
        // changes. Closing and reopening makes later loads read the file as written.
        table.file.SaveModifiedBlobs();
        std::uint32_t first = 0;
        EXPECT_EQ(table.file.CloseBlob(handle, first), status::Ok);
        table.file.WriteDirtyBlocks();
        table.file.WriteHeader(false);
        table.file.Close();
        OpenIn(table);
        return first;
    }
    static std::vector<std::uint8_t> Load(TBlobFile& file, std::uint32_t firstBlock, std::uint32_t record,
                                          TBlobOpenMode mode = TBlobOpenMode::Read) {
        // The buffer is sized from GetBlobSize, so reading exactly that many bytes is expected to
        // return Ok rather than EndOfBlob. For a value of length 0 the read copies nothing.
        std::int32_t handle = 0;
        EXPECT_EQ(file.OpenBlob(firstBlock, 1, record, mode, handle), status::Ok);
        std::uint32_t length = 0;
        EXPECT_EQ(file.GetBlobSize(handle, length), status::Ok);
        std::vector<std::uint8_t> value(length);
        std::uint32_t count = 0;
        EXPECT_EQ(file.ReadBlob(handle, 0, value.data(), length, count), status::Ok);
        std::uint32_t position = 0;
        EXPECT_EQ(file.CloseBlob(handle, position), status::Ok);
        return value;
    }
};

// Header bytes seen here: a header-write count at 0, the version at 8, the first free block at 9
// and the next free position at 13 as a little-endian 32-bit value. Bytes 13 to 16 are 00 02 00
// 00, which is 512.
TEST_F(BlobFileTest, NewFileHeader) {
    TestTable table;
    CreateIn(table);
    table.file.Close();
    std::vector<std::uint8_t> expected(512, 0);
    expected[0] = 1;   // one header write
    expected[8] = 3;   // version
    expected[14] = 2;  // next free position 512
    expected[17] = 1;  // written after a change
    EXPECT_EQ(FileBytes(Path()), expected);
    TestTable tiny(32);  // blocks smaller than their own header
    // The failed open must leave the file object closed.
    ExpectStatus(status::BlobFieldsOrBlockSize, [&] { OpenIn(tiny); }, "block size 32");
    EXPECT_FALSE(tiny.file.IsOpen());
    // Surrounding spaces are trimmed and the extension is replaced with .BLB, but a name already
    // ending in .blb, in any case, keeps its own spelling.
    EXPECT_EQ(table.file.ApplyFileExtension(" Data/T.dat "), "Data/T.BLB");
    EXPECT_EQ(table.file.ApplyFileExtension("Data/T.blb"), "Data/T.blb");
}

struct ChainCase {
    std::uint32_t blockSize;
    std::uint32_t length;
    bool encrypted;
};

class BlobChainTest : public BlobFileTest, public ::testing::WithParamInterface<ChainCase> {};

// Each block starts with 18 header bytes: the previous link at 0, the next link at 4, the used
// bytes as 16 bits at 8, the record number at 10, and the value's length at 14 (set in the first
// block only). Data begins at 18, leaving 494 bytes in a 512-byte block.
TEST_P(BlobChainTest, BlocksAndTheirHeaders) {
    const ChainCase c = GetParam();
    TestTable table(c.blockSize, c.encrypted);
    CreateIn(table);
    const std::vector<std::uint8_t> value = Pattern(c.length, 1);
    const std::uint32_t first = Save(table.file, 7, value);
    EXPECT_EQ(first, 512u);
    const std::uint32_t dataBytes = c.blockSize - 18;
    // Ceiling division: 2000 bytes in 494-byte blocks gives (2000 + 493) / 494 = 5 blocks. A new
    // file hands these out one after another from 512.
    const std::uint32_t blocks = (c.length + dataBytes - 1) / dataBytes;
    EXPECT_EQ(table.file.Header().nextFreePosition, 512 + blocks * c.blockSize);
    table.file.Close();

    std::vector<std::uint8_t> bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 512 + std::size_t{blocks} * c.blockSize);
    if (c.encrypted) {
        // On an encrypted file the 512-byte header is XOR-masked with the KeyByte stream starting
        // at position 0; applying the same mask again recovers the plain bytes.
        for (std::size_t i = 0; i < 512; ++i) bytes[i] ^= KeyByte(i, 90, 60);
    }
    EXPECT_EQ(LoadU32(&bytes[13]), 512 + blocks * c.blockSize);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint8_t* block = &bytes[512 + std::size_t{b} * c.blockSize];
        if (c.encrypted) {  // header and data are two streams
            // The block header and the data each restart the key stream at position 0.
            for (std::size_t i = 0; i < 18; ++i) block[i] ^= KeyByte(i, 90, 60);
            for (std::size_t i = 0; i < dataBytes; ++i) block[18 + i] ^= KeyByte(i, 90, 60);
        }
        const std::uint32_t position = 512 + b * c.blockSize;
        // Only the last block is partly used: for 2000 bytes, block 4 holds 2000 - 4 * 494 = 24.
        const std::uint32_t used = std::min(dataBytes, c.length - b * dataBytes);
        // The first block has no previous link and the last has no next link; the others link to
        // their neighbours one block size away.
        EXPECT_EQ(LoadU32(block + 0), b == 0 ? 0 : position - c.blockSize) << b;
        EXPECT_EQ(LoadU32(block + 4), b + 1 == blocks ? 0 : position + c.blockSize) << b;
        EXPECT_EQ(LoadU16(block + 8), used) << b;
        EXPECT_EQ(LoadU32(block + 10), 7u) << b;
        EXPECT_EQ(LoadU32(block + 14), b == 0 ? c.length : 0) << b;
        EXPECT_EQ(std::memcmp(block + 18, value.data() + b * dataBytes, used), 0) << b;
    }
    OpenIn(table);
    EXPECT_EQ(Load(table.file, first, 7), value);
}

// These cases sit at the boundaries. 494 bytes fill one block exactly, while 495 spill one byte
// into a second block. 64-byte blocks hold 46 data bytes, so 93 bytes take 3 blocks (46 + 46 + 1).
INSTANTIATE_TEST_SUITE_P(Sizes, BlobChainTest,
                         ::testing::Values(ChainCase{512, 1, false}, ChainCase{512, 494, false},
                                           ChainCase{512, 495, false}, ChainCase{512, 2000, false},
                                           ChainCase{64, 93, false}, ChainCase{512, 1200, true},
                                           ChainCase{1024, 3000, true}));

// A read that runs past the end copies what exists and returns EndOfBlob with count set to the
// bytes copied. From offset 99 of a 100-byte value that is 1 byte; at or beyond the end, even at
// 4000000000, it is 0.
TEST_F(BlobFileTest, ReadsAtTheEndAndUnknownHandles) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(100, 0));
    std::int32_t handle = 0;
    ASSERT_EQ(table.file.OpenBlob(first, 1, 1, TBlobOpenMode::Read, handle), status::Ok);
    EXPECT_GT(handle, 0);
    std::uint8_t out[16] = {};
    std::uint32_t count = 99;
    EXPECT_EQ(table.file.ReadBlob(handle, 90, out, 10, count), status::Ok);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(out[9], 99);
    EXPECT_EQ(table.file.ReadBlob(handle, 99, out, 10, count), status::EndOfBlob);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 99);
    EXPECT_EQ(table.file.ReadBlob(handle, 100, out, 10, count), status::EndOfBlob);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(table.file.ReadBlob(handle, 4000000000u, out, 10, count), status::EndOfBlob);
    EXPECT_EQ(count, 0u);

    // Only one value is open, so handle + 1 was never issued, and every operation on it must
    // answer BadBlobHandle.
    const std::int32_t unknown = handle + 1;
    std::uint32_t length = 0;
    EXPECT_EQ(table.file.ReadBlob(unknown, 0, out, 1, count), status::BadBlobHandle);
    EXPECT_EQ(table.file.WriteBlob(unknown, 0, 1, out), status::BadBlobHandle);
    EXPECT_EQ(table.file.TruncateBlob(unknown, 0), status::BadBlobHandle);
    EXPECT_EQ(table.file.GetBlobSize(unknown, length), status::BadBlobHandle);
    EXPECT_EQ(table.file.CloseBlob(unknown, length), status::BadBlobHandle);

    EXPECT_EQ(table.file.TruncateBlob(handle, 150), status::Ok);  // grows with zeros
    EXPECT_EQ(table.file.ReadBlob(handle, 140, out, 10, count), status::Ok);
    EXPECT_EQ(out[0], 0);
    // Writing at 200 into a 150-byte value grows it to 202, the write's end.
    EXPECT_EQ(table.file.WriteBlob(handle, 200, 2, out), status::Ok);
    EXPECT_EQ(table.file.GetBlobSize(handle, length), status::Ok);
    EXPECT_EQ(length, 202u);
    // A write reaching past offset 0x7FFFFFFF is refused with BadBlobLength rather than growing
    // the value.
    EXPECT_EQ(table.file.WriteBlob(handle, 0x7FFFFFFF, 1, out), status::BadBlobLength);
}

TEST_F(BlobFileTest, AtMost64OpenValues) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(10, 0));
    std::vector<std::int32_t> handles;
    // Empty values and the stored one alternate, so the handle table fills with both kinds.
    for (std::size_t i = 0; i < TBlobFile::MaxOpenBlobs; ++i) {
        std::int32_t handle = 0;
        ASSERT_EQ(table.file.OpenBlob(i % 2 ? first : 0, 1, 1, TBlobOpenMode::Read, handle), status::Ok) << i;
        handles.push_back(handle);
    }
    std::int32_t extra = 0;
    EXPECT_EQ(table.file.OpenBlob(0, 1, 1, TBlobOpenMode::Read, extra), status::TooManyOpenBlobs);
    std::uint32_t position = 0;
    // Closing one handle frees a slot, and the next open then succeeds.
    ASSERT_EQ(table.file.CloseBlob(handles[10], position), status::Ok);
    EXPECT_FALSE(table.file.IsOpenBlob(handles[10]));
    EXPECT_TRUE(table.file.IsOpenBlob(handles[11]));  // the others keep their handles
    std::uint32_t length = 0;
    EXPECT_EQ(table.file.GetBlobSize(handles[11], length), status::Ok);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(table.file.OpenBlob(0, 1, 1, TBlobOpenMode::Read, extra), status::Ok);
    // The new handle equals none handed out before, not even the closed handles[10].
    EXPECT_EQ(std::count(handles.begin(), handles.end(), extra), 0);
    // FreeBlobBuffers closes every value still open, including the one opened last.
    table.file.FreeBlobBuffers();
    EXPECT_FALSE(table.file.IsOpenBlob(extra));
}

// Trace: a 3-block value holds 512, 1024 and 1536. Shortening it to 10 bytes keeps 512 and frees
// 1024 and then 1536, so the free head is 1536, which links on to 1024. A new 2-block value takes
// 1536 and then 1024, so its chain runs 1536 to 1024, as the links read at 273 and 274 show.
// Freeing that chain last frees 1024, which becomes the head.
TEST_F(BlobFileTest, FreedBlocksAreReusedLastFreedFirst) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(3 * 494, 0));  // 512, 1024, 1536
    const std::uint32_t end = table.file.Header().nextFreePosition;
    // Rewriting the same size keeps the same blocks.
    EXPECT_EQ(Save(table.file, 1, Pattern(3 * 494, 9), first), first);
    EXPECT_EQ(table.file.Header().nextFreePosition, end);
    // A firstFreeBlock of 0 means no blocks are free.
    EXPECT_EQ(table.file.Header().firstFreeBlock, 0u);
    // Shortening frees 1024, then 1536.
    EXPECT_EQ(Save(table.file, 1, Pattern(10, 3), first), first);
    EXPECT_EQ(table.file.Header().firstFreeBlock, 1536u);
    // A value of another record takes 1536 first, then 1024; the file stays.
    const std::uint32_t second = Save(table.file, 2, Pattern(2 * 494, 5));
    EXPECT_EQ(second, 1536u);
    EXPECT_EQ(table.file.Header().nextFreePosition, end);
    EXPECT_EQ(table.file.Header().firstFreeBlock, 0u);
    table.file.Close();
    const std::vector<std::uint8_t> bytes = FileBytes(Path());
    EXPECT_EQ(LoadU32(&bytes[1536 + 4]), 1024u);
    EXPECT_EQ(LoadU32(&bytes[1024 + 0]), 1536u);
    // Length 0 frees the whole chain and leaves no reference.
    OpenIn(table);
    EXPECT_EQ(Load(table.file, first, 1), Pattern(10, 3));
    EXPECT_EQ(Load(table.file, second, 2), Pattern(2 * 494, 5));
    EXPECT_EQ(Save(table.file, 2, {}, second), 0u);
    EXPECT_EQ(table.file.Header().firstFreeBlock, 1024u);
}

TEST_F(BlobFileTest, EveryWriteMarksTheValueModified) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(10, 0));
    std::int32_t handle = 0;
    ASSERT_EQ(table.file.OpenBlob(first, 1, 1, TBlobOpenMode::Write, handle), status::Ok);
    const std::uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
    // The write lies within the current 10 bytes and does not grow the value; it must still be
    // saved.
    ASSERT_EQ(table.file.WriteBlob(handle, 2, 3, patch), status::Ok);  // inside the value
    EXPECT_EQ(SaveAndReopen(table, handle), first);
    std::vector<std::uint8_t> expected = Pattern(10, 0);
    std::copy(patch, patch + 3, expected.begin() + 2);
    EXPECT_EQ(Load(table.file, first, 1), expected);
}

// An emptied memo keeps no block, and copies of its no bytes touch nothing.
TEST_F(BlobFileTest, EmptyValueCopiesNoBytes) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(10, 0));
    EXPECT_EQ(Save(table.file, 1, {}, first), 0u);
    std::int32_t handle = 0;
    // A first block of 0 opens a new, empty value. A zero-length write or read with a null buffer
    // is accepted, and the read sets count to 0.
    ASSERT_EQ(table.file.OpenBlob(0, 1, 1, TBlobOpenMode::Write, handle), status::Ok);
    EXPECT_EQ(table.file.WriteBlob(handle, 0, 0, nullptr), status::Ok);
    std::uint32_t count = 1;
    EXPECT_EQ(table.file.ReadBlob(handle, 0, nullptr, 0, count), status::Ok);
    EXPECT_EQ(count, 0u);
    table.file.SaveModifiedBlobs();
    std::uint32_t position = 0;
    // Nothing was ever written, so no block is allocated and the reported first block is 0.
    EXPECT_EQ(table.file.CloseBlob(handle, position), status::Ok);
    EXPECT_EQ(position, 0u);
}

TEST_F(BlobFileTest, ValuesLargerThanTheCache) {
    TestTable table;
    CreateIn(table);
    // The value spans more blocks than the cache holds, so the load must work without keeping the
    // whole chain cached.
    const std::vector<std::uint8_t> value = Pattern(400000, 4);  // about 810 blocks, cache 511
    const std::uint32_t first = Save(table.file, 3, value);
    table.file.Close();
    OpenIn(table);
    EXPECT_EQ(Load(table.file, first, 3), value);
    EXPECT_LE(table.file.CachedBlockCount(), 511u);
}

TEST_F(BlobFileTest, AnotherRecordsChain) {
    TestTable table;
    CreateIn(table);
    const std::uint32_t first = Save(table.file, 1, Pattern(10, 0));
    // The chain is stamped with record 1. Read mode for record 2 yields an empty value, while
    // write mode raises CorruptBlobBuffers.
    EXPECT_TRUE(Load(table.file, first, 2).empty());  // read mode: no value of ours
    std::int32_t handle = 0;
    ExpectStatus(status::CorruptBlobBuffers,
                 [&] { (void)table.file.OpenBlob(first, 1, 2, TBlobOpenMode::Write, handle); }, "write mode");
    // Modified values of two records cannot be saved together.
    std::int32_t a = 0;
    std::int32_t b = 0;
    ASSERT_EQ(table.file.OpenBlob(0, 1, 1, TBlobOpenMode::Write, a), status::Ok);
    ASSERT_EQ(table.file.OpenBlob(0, 2, 2, TBlobOpenMode::Write, b), status::Ok);
    EXPECT_EQ(table.file.WriteBlob(a, 0, 1, "x"), status::Ok);
    EXPECT_EQ(table.file.WriteBlob(b, 0, 1, "y"), status::Ok);
    ExpectStatus(status::CorruptBlobBuffers, [&] { table.file.SaveModifiedBlobs(); }, "two records");
    // Restamping the modified values with one record number, 5, lets the save go through; both
    // values then load only under record 5.
    table.file.SetBlobsRecordNumber(5);
    table.file.SaveModifiedBlobs();
    std::uint32_t pa = 0;
    std::uint32_t pb = 0;
    EXPECT_EQ(table.file.CloseBlob(a, pa), status::Ok);
    EXPECT_EQ(table.file.CloseBlob(b, pb), status::Ok);
    EXPECT_EQ(Load(table.file, pa, 5), std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(Load(table.file, pb, 5), std::vector<std::uint8_t>{'y'});
}

// The memo field holds a flag byte at memo.offset followed by a 4-byte reference. While the value
// is open, the reference holds the negated handle; once stored or closed it holds the first block.
TEST_F(BlobFileTest, FieldsOfARecordBuffer) {
    TestTable table;
    CreateIn(table);
    FieldDescriptorList fields = {testing::Field(1, "ID", fieldtype::Int32),
                                  testing::Field(2, "MEMO", fieldtype::Blob, 0, 22)};
    LayoutFields(fields, "T.DAT");
    const EngineFieldDescriptor& memo = fields[1];
    std::vector<std::uint8_t> record(19);
    InitRecordSlot(record.data(), 19, 4, 4);

    // The ID field is an Int32, not a BLOB, so opening it is refused. Closing the memo before it
    // was opened finds no handle.
    EXPECT_EQ(OpenBlobField(table.file, fields[0], record.data(), TBlobOpenMode::Write), status::NotABlobField);
    EXPECT_EQ(CloseBlobField(table.file, memo, record.data()), status::BadBlobHandle);
    ASSERT_EQ(OpenBlobField(table.file, memo, record.data(), TBlobOpenMode::Write), status::Ok);
    const auto slot = static_cast<std::int32_t>(LoadU32(&record[memo.offset + 1]));
    EXPECT_LT(slot, 0);
    EXPECT_TRUE(table.file.IsOpenBlob(-slot));
    // Opening a field that already holds a handle succeeds again without a second value.
    EXPECT_EQ(OpenBlobField(table.file, memo, record.data(), TBlobOpenMode::Write), status::Ok);  // already open
    ASSERT_EQ(WriteBlobField(table.file, memo, record.data(), 0, 5, "hello"), status::Ok);
    std::uint32_t length = 0;
    EXPECT_EQ(GetBlobFieldSize(table.file, memo, record.data(), length), status::Ok);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(TruncateBlobField(table.file, memo, record.data(), 4), status::Ok);
    table.file.SaveModifiedBlobs();
    std::vector<std::uint8_t> stored = record;
    // References are written into a copy. The live record keeps the handle, which the reads and
    // close that follow depend on.
    table.file.StoreBlobReferences(fields, stored.data());
    EXPECT_EQ(stored[memo.offset], 1);
    EXPECT_EQ(LoadU32(&stored[memo.offset + 1]), 512u);
    char out[8] = {};
    std::uint32_t count = 0;
    // After the truncate to 4 bytes, asking for 8 returns "hell" with EndOfBlob.
    EXPECT_EQ(ReadBlobField(table.file, memo, record.data(), 0, out, 8, count), status::EndOfBlob);
    EXPECT_EQ(std::string(out, count), "hell");
    EXPECT_EQ(CloseBlobField(table.file, memo, record.data()), status::Ok);
    EXPECT_EQ(LoadU32(&record[memo.offset + 1]), 512u);

    // A negative reference that matches no open handle makes open fail with BadBlobOffset and read
    // with BadBlobHandle.
    StoreU32(&record[memo.offset + 1], static_cast<std::uint32_t>(-12345));  // no such handle
    EXPECT_EQ(OpenBlobField(table.file, memo, record.data(), TBlobOpenMode::Read), status::BadBlobOffset);
    EXPECT_EQ(ReadBlobField(table.file, memo, record.data(), 0, out, 1, count), status::BadBlobHandle);
}

TEST_F(BlobFileTest, EmptyKeepsTheCounter) {
    TestTable table;
    CreateIn(table);
    Save(table.file, 1, Pattern(2000, 0));
    const std::uint32_t counter = table.file.Header().changeCounter;
    // Empty drops every block and cached block and shrinks the file back to its header. The change
    // counter keeps counting from its old value rather than restarting, so after WriteHeader it is
    // one higher.
    table.file.Empty();
    table.file.WriteHeader(false);
    EXPECT_EQ(table.file.Header().changeCounter, counter + 1);
    EXPECT_EQ(table.file.Header().nextFreePosition, 512u);
    EXPECT_EQ(table.file.CachedBlockCount(), 0u);
    table.file.Close();
    EXPECT_EQ(FileBytes(Path()).size(), 512u);
}

TEST_F(BlobFileTest, WriterLockAndReaderSlots) {
    TestTable table;
    CreateIn(table);
    table.file.Close();
    TestTable a;
    TestTable b;
    OpenIn(a, false);
    OpenIn(b, false);
    // While A holds the write lock, B cannot lock even one byte just below 0x7FFFFFFF.
    a.file.LockForWrite();
    EXPECT_FALSE(b.file.LockRegion(0x7FFFFFFF - 77, 1, true));  // every reader slot is covered
    a.file.UnlockForWrite();
    b.file.LockForRead();
    // While B holds its read lock, A cannot take the 65535 bytes from 0x7FFF0000; once B unlocks,
    // it can.
    EXPECT_FALSE(a.file.LockRegion(0x7FFF0000, 65535, true));
    b.file.UnlockForRead();
    EXPECT_TRUE(a.file.LockRegion(0x7FFF0000, 65535, true));
    EXPECT_TRUE(a.file.LockRegion(0x7FFF0000, 65535, false));
}

// Two processes of one shared table, each with its own BLOB file object.
TEST_F(BlobFileTest, ChangesOfAnotherWriterRereadTheHeader) {
    TestTable setup;
    CreateIn(setup);
    // Setup leaves a 2-block chain freed, so both of its blocks are on the free list when A and B
    // open the file.
    const std::uint32_t old = Save(setup.file, 1, Pattern(2 * 494, 0));
    Save(setup.file, 1, {}, old);  // two free blocks: 1024 then 512
    setup.file.Close();

    TestTable a;
    TestTable b;
    OpenIn(a, false);
    OpenIn(b, false);
    // A's save uses both free blocks, but B's in-memory header still lists them as free.
    const std::uint32_t valueA = Save(a.file, 2, Pattern(2 * 494, 1));  // takes both free blocks
    EXPECT_EQ(a.file.Header().firstFreeBlock, 0u);

    // B reads A's value: the read check notices the change and starts again.
    EXPECT_EQ(Load(b.file, valueA, 2), Pattern(2 * 494, 1));
    EXPECT_GE(b.reads, 1);
    // A write begins with the change check; B must not hand out A's blocks.
    const std::uint32_t valueB = Save(a.file, 3, Pattern(300, 2));
    // After A's second save, B's change check returns true, and B's own save must then land on
    // blocks that A holds none of.
    EXPECT_TRUE(b.file.CheckForChanges());
    const std::uint32_t valueC = Save(b.file, 4, Pattern(2 * 494, 3));
    EXPECT_NE(valueC, valueA);
    EXPECT_NE(valueC, valueB);
    a.file.Close();
    b.file.Close();

    TestTable check;
    // A fresh exclusive open reads all three values straight from the file, confirming that no
    // chain overwrote another.
    OpenIn(check);
    EXPECT_EQ(Load(check.file, valueA, 2), Pattern(2 * 494, 1));
    EXPECT_EQ(Load(check.file, valueB, 3), Pattern(300, 2));
    EXPECT_EQ(Load(check.file, valueC, 4), Pattern(2 * 494, 3));
}

// A read brings in the blocks after the value's first as well; they must
// never stand in for what the file holds later.
TEST_F(BlobFileTest, BlocksReadAheadNeverServeOlderBytes) {
    TestTable setup;
    CreateIn(setup);
    const std::uint32_t first = Save(setup.file, 1, Pattern(3 * 494, 0));   // 512..1536
    const std::uint32_t second = Save(setup.file, 2, Pattern(3 * 494, 1));  // 2048..3072, read with the first
    setup.file.Close();

    // Exclusive: the value is rewritten in place and leaves the cache; the
    // next read of it must come from the file again.
    TestTable table;
    OpenIn(table);
    // Reading the second value and then the first brings blocks of both into memory.
    EXPECT_EQ(Load(table.file, second, 2), Pattern(3 * 494, 1));
    EXPECT_EQ(Load(table.file, first, 1), Pattern(3 * 494, 0));
    // Same size, same record, so the rewrite reuses the value's three blocks in place.
    EXPECT_EQ(Save(table.file, 2, Pattern(3 * 494, 7), second), second);
    Save(table.file, 3, Pattern(700 * 494, 3));  // more blocks than the cache holds
    // Loading again must give the bytes just written, not those read before the rewrite.
    EXPECT_EQ(Load(table.file, second, 2), Pattern(3 * 494, 7));
    EXPECT_EQ(Load(table.file, first, 1), Pattern(3 * 494, 0));
    table.file.Close();

    // Shared: another writer rewrites the value in place, which moves no
    // header field; what this one read before holds the old bytes.
    TestTable reader;
    TestTable writer;
    OpenIn(reader, false);
    OpenIn(writer, false);
    // The reader's load of the first value reaches into the second value's blocks, which the
    // writer then changes.
    EXPECT_EQ(Load(reader.file, first, 1), Pattern(3 * 494, 0));
    EXPECT_EQ(Save(writer.file, 2, Pattern(3 * 494, 9), second), second);
    // The writer's in-place rewrite changes no header field, yet the reader must still return the
    // new bytes.
    EXPECT_EQ(Load(reader.file, second, 2), Pattern(3 * 494, 9));
}

// Values read in the file's order, as a scan of an exclusive table reads
// them: each read reaches twice as far as the one before, and what a write
// changed since is never served from such a read.
TEST_F(BlobFileTest, ValuesReadInTheFilesOrderTakeFewReads) {
    constexpr std::uint32_t Values = 60;
    // Value i is 1482 - i bytes, still above 2 * 494, so every value needs three blocks and the 60
    // values fill 180 consecutive blocks.
    const auto valueOf = [](std::uint32_t i, std::uint8_t round) { return Pattern(3 * 494 - i, static_cast<std::uint8_t>(i + round)); };
    TestTable setup;
    CreateIn(setup);
    std::vector<std::uint32_t> firsts;
    for (std::uint32_t i = 0; i < Values; ++i) firsts.push_back(Save(setup.file, i + 1, valueOf(i, 0)));
    setup.file.Close();

    TestTable table;
    OpenIn(table);
    // reads counts BeginRead calls, so at most 5 means most loads were served without going to the
    // file.
    for (std::uint32_t i = 0; i < Values; ++i) ASSERT_EQ(Load(table.file, firsts[i], i + 1), valueOf(i, 0)) << i;
    // 180 blocks: 8, 16, 32, 64 and 127 blocks a read.
    EXPECT_LE(table.reads, 5);

    // Read up to value 20, whose last read reaches to value 39; value 20 is
    // rewritten in place and pushed out of the cache by a value larger than
    // the cache. Its next read must come from the file again.
    table.file.Close();
    OpenIn(table);
    for (std::uint32_t i = 0; i <= 20; ++i) ASSERT_EQ(Load(table.file, firsts[i], i + 1), valueOf(i, 0)) << i;
    // Value 20 belongs to record 21, since record numbers run i + 1.
    EXPECT_EQ(Save(table.file, 21, valueOf(20, 7), firsts[20]), firsts[20]);
    Save(table.file, Values + 1, Pattern(700 * 494, 3));
    for (std::uint32_t i = 20; i < Values; ++i) {
        // Only value 20 carries the round-7 bytes; every other value must still show round 0.
        EXPECT_EQ(Load(table.file, firsts[i], i + 1), valueOf(i, i == 20 ? 7 : 0)) << i;
    }
    table.file.Close();

    // A shared file's read serves one value only: no read grows there.
    TestTable shared;
    OpenIn(shared, false);
    for (std::uint32_t i = 0; i < 8; ++i) ASSERT_EQ(Load(shared.file, firsts[i], i + 1), valueOf(i, 0)) << i;
    // At least one BeginRead per value: 8 loads, 8 or more reads.
    EXPECT_GE(shared.reads, 8);
}

// A value read alone on an exclusive file is copied from the read's bytes,
// which the file keeps for the next values: a change the cache holds, not
// yet written, must still win over them. A shared file's read serves one
// value, so there the cache keeps what was read for the next read of it.
TEST_F(BlobFileTest, ReadsKeptOutsideTheCacheNeverHideAChange) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        TestTable setup(512, encrypted);
        CreateIn(setup);
        // 2 * 494 + 30 bytes need three blocks. The 998-byte replacement still needs three, so the
        // rewrite keeps the same first block.
        const std::uint32_t first = Save(setup.file, 1, Pattern(2 * 494 + 30, 0));
        const std::uint32_t second = Save(setup.file, 2, Pattern(300, 1));
        setup.file.Close();

        TestTable table(512, encrypted);
        OpenIn(table);
        EXPECT_EQ(Load(table.file, first, 1), Pattern(2 * 494 + 30, 0));
        std::int32_t handle = 0;
        ASSERT_EQ(table.file.OpenBlob(first, 1, 1, TBlobOpenMode::Write, handle), status::Ok);
        const std::vector<std::uint8_t> changed = Pattern(2 * 494 + 10, 5);
        ASSERT_EQ(table.file.TruncateBlob(handle, 0), status::Ok);
        ASSERT_EQ(table.file.WriteBlob(handle, 0, static_cast<std::uint32_t>(changed.size()), changed.data()), status::Ok);
        table.file.SaveModifiedBlobs();
        std::uint32_t written = 0;
        ASSERT_EQ(table.file.CloseBlob(handle, written), status::Ok);
        EXPECT_EQ(written, first);
        // The rewritten blocks are dirty and not yet flushed, yet the load must return them.
        EXPECT_EQ(Load(table.file, first, 1), changed);  // the changed blocks are only in the cache
        EXPECT_EQ(Load(table.file, second, 2), Pattern(300, 1));
        table.file.WriteDirtyBlocks();
        table.file.WriteHeader(false);
        table.file.Close();

        TestTable shared(512, encrypted);
        OpenIn(shared, false);
        EXPECT_EQ(Load(shared.file, first, 1), changed);
        const int reads = shared.reads;
        EXPECT_EQ(Load(shared.file, first, 1), changed);
        // The second load of the same value adds no BeginRead call, so it is served from what the
        // first load kept.
        EXPECT_EQ(shared.reads, reads);
    }
}

// Writes inside a value, across its end, at its end and past it (the gap
// reads as zeros), each against the same bytes kept beside it; the value
// saved and read back is the last of them.
TEST_F(BlobFileTest, WritesInsideAcrossAndPastTheEnd) {
    struct Write {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // Trace: {0,10} makes 10 bytes; {2,3} lies inside; {8,6} crosses the end to 14; {14,4} starts
    // at the end, giving 18; {25,2} leaves a zero gap from 18 to 24 and ends at 27. The
    // zero-length writes at 0, 27 and 30 are checked against a copy resized to the write's end, so
    // the one at 30 must leave the value 30 bytes long. {1,40} gives 41, and {600,500} gives 1100,
    // which spans three blocks.
    const Write writes[] = {{0, 10}, {2, 3}, {8, 6}, {14, 4}, {25, 2}, {0, 0}, {27, 0}, {30, 0}, {1, 40}, {600, 500}};
    TestTable table;
    CreateIn(table);
    std::int32_t handle = 0;
    ASSERT_EQ(table.file.OpenBlob(0, 1, 1, TBlobOpenMode::Write, handle), status::Ok);
    std::vector<std::uint8_t> expected;
    std::uint8_t seed = 1;
    for (const Write& w : writes) {
        // seed grows by 50 for each write and wraps as a uint8_t, so consecutive writes carry
        // different bytes.
        const std::vector<std::uint8_t> bytes = Pattern(w.length, seed += 50);
        ASSERT_EQ(table.file.WriteBlob(handle, w.offset, w.length, bytes.data()), status::Ok);
        if (expected.size() < w.offset + w.length) expected.resize(w.offset + w.length);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + w.offset);
        std::uint32_t length = 0;
        ASSERT_EQ(table.file.GetBlobSize(handle, length), status::Ok);
        std::vector<std::uint8_t> value(length);
        std::uint32_t count = 0;
        ASSERT_EQ(table.file.ReadBlob(handle, 0, value.data(), length, count), status::Ok);
        ASSERT_EQ(value, expected) << "write at " << w.offset << " of " << w.length;
    }
    const std::uint32_t first = SaveAndReopen(table, handle);
    EXPECT_EQ(Load(table.file, first, 1), expected);
}

// A value opened after another was closed shows nothing of it: not its
// length, not its bytes where it grows.
TEST_F(BlobFileTest, ValueOpenedAfterAnotherShowsNothingOfIt) {
    TestTable table;
    CreateIn(table);
    const std::vector<std::uint8_t> large = Pattern(3000, 50);
    const std::uint32_t first = Save(table.file, 1, large);
    const std::uint32_t small = Save(table.file, 2, Pattern(10, 9));
    EXPECT_EQ(Load(table.file, first, 1), large);
    EXPECT_EQ(Load(table.file, small, 2), Pattern(10, 9));
    EXPECT_EQ(Load(table.file, first, 1), large);

    std::int32_t handle = 0;
    // The large value was read just before; a new value for record 3 must still report length 0.
    ASSERT_EQ(table.file.OpenBlob(0, 1, 3, TBlobOpenMode::Write, handle), status::Ok);
    std::uint32_t length = 99;
    EXPECT_EQ(table.file.GetBlobSize(handle, length), status::Ok);
    EXPECT_EQ(length, 0u);
    const std::uint8_t two[2] = {1, 2};
    EXPECT_EQ(table.file.WriteBlob(handle, 5, 2, two), status::Ok);
    EXPECT_EQ(table.file.TruncateBlob(handle, 20), status::Ok);
    // The buffer is pre-filled with 0xEE so any byte the read leaves untouched shows up in the
    // comparison.
    std::vector<std::uint8_t> out(20, 0xEE);
    std::uint32_t count = 0;
    EXPECT_EQ(table.file.ReadBlob(handle, 0, out.data(), 20, count), status::Ok);
    std::vector<std::uint8_t> expected(20, 0);
    expected[5] = 1;
    expected[6] = 2;
    // Bytes 0 to 4 and 7 to 19 read as zeros, with nothing of the 3000-byte value showing through.
    EXPECT_EQ(out, expected);
    table.file.SaveModifiedBlobs();
    std::uint32_t written = 0;
    EXPECT_EQ(table.file.CloseBlob(handle, written), status::Ok);
    EXPECT_EQ(Load(table.file, written, 3), expected);
    EXPECT_EQ(Load(table.file, small, 2), Pattern(10, 9));
}

// A file with two values, damaged in turn.
class HostileBlobFileTest : public BlobFileTest {
protected:
    void SetUp() override {
        BlobFileTest::SetUp();
        TestTable table;
        CreateIn(table);
        first_ = Save(table.file, 1, Pattern(3 * 494, 0));  // 512, 1024, 1536
        // The file is then 2560 bytes: the header plus four blocks.
        second_ = Save(table.file, 2, Pattern(100, 1));     // 2048
        table.file.Close();
        good_ = FileBytes(Path());
    }
    // Writes a copy of the good file with one damage applied. Each Damage names the case, its byte
    // offset, the bytes to put there and the status expected.
    void Put(const Damage& damage) { PutFileBytes(Path(), Damaged(good_, damage)); }
    static std::vector<std::uint8_t> U32(std::uint32_t value) {
        std::vector<std::uint8_t> bytes(4);
        StoreU32(bytes.data(), value);
        return bytes;
    }
    std::uint32_t first_ = 0;
    std::uint32_t second_ = 0;
    std::vector<std::uint8_t> good_;
};

TEST_F(HostileBlobFileTest, DamagedHeader) {
    const std::vector<Damage> cases = {
        {"version", 8, {2}, status::WrongVersion},
        {"end not on a block", 13, U32(2600), status::CorruptBlobBuffers},
        {"end before the first block", 13, U32(0), status::CorruptBlobBuffers},
        {"end beyond the limit", 13, U32(0xFFFFFE00), status::CorruptBlobBuffers},
        {"free head beyond the end", 9, U32(2560), status::CorruptBlobBuffers},
        {"free head not on a block", 9, U32(700), status::CorruptBlobBuffers},
    };
    for (const Damage& c : cases) {
        Put(c);
        TestTable table;
        ExpectStatus(c.expected, [&] { OpenIn(table); }, c.what);
        // A failed open must leave the file closed.
        EXPECT_FALSE(table.file.IsOpen()) << c.what;
    }
    // Each cut leaves less than the 512-byte header, so the open must fail with ReadError.
    for (std::size_t length : {0, 4, 17, 511}) {
        PutFileBytes(Path(), std::vector<std::uint8_t>(good_.begin(), good_.begin() + length));
        TestTable table;
        ExpectStatus(status::ReadError, [&] { OpenIn(table); }, "cut at " + std::to_string(length));
    }
}

TEST_F(HostileBlobFileTest, DamagedChains) {
    // 8711 is answered, the rest raised.
    const std::vector<Damage> cases = {
        {"link to itself", 1024 + 4, U32(1024), status::CorruptBlobBuffers},
        {"link back to the first block", 1024 + 4, U32(512), status::CorruptBlobBuffers},
        {"link not on a block", 512 + 4, U32(1000), status::CorruptBlobBuffers},
        {"link beyond the end", 512 + 4, U32(4096), status::CorruptBlobBuffers},
        {"link into another record", 512 + 4, U32(2048), status::CorruptBlobBuffers},
        {"used bytes above the block", 512 + 8, {0xF0, 0x01}, status::BadBlobLength},
        {"length beyond the file", 512 + 14, U32(0xFFFFFFF0), status::BadBlobLength},
        {"length of the whole file plus one", 512 + 14, U32(4 * 494 + 1), status::BadBlobLength},
        {"chain ends early", 1024 + 4, U32(0), status::EndOfBlob},
        {"length above the chain", 512 + 14, U32(4 * 494), status::EndOfBlob},
    };
    for (const Damage& c : cases) {
        Put(c);
        TestTable table;
        OpenIn(table);
        std::int32_t handle = 0;
        // EndOfBlob comes back as a status, while every other case is raised.
        if (c.expected == status::EndOfBlob) {
            EXPECT_EQ(table.file.OpenBlob(first_, 1, 1, TBlobOpenMode::Read, handle), status::EndOfBlob) << c.what;
        } else {
            ExpectStatus(c.expected, [&] { (void)table.file.OpenBlob(first_, 1, 1, TBlobOpenMode::Read, handle); },
                         c.what);
        }
        // handle is reset to 0 for each case, and no failed open may leave a value open.
        EXPECT_FALSE(table.file.IsOpenBlob(handle)) << c.what;
    }
    // References in a record that point nowhere.
    PutFileBytes(Path(), good_);
    TestTable table;
    OpenIn(table);
    std::int32_t handle = 0;
    // 600 is not on a block, 2560 is the end of the file, 100 falls inside the header, and
    // 0x80000000 is far beyond the end.
    for (std::uint32_t reference : {600u, 2560u, 100u, 0x80000000u}) {
        ExpectStatus(status::BadBlobOffset,
                     [&] { (void)table.file.OpenBlob(reference, 1, 1, TBlobOpenMode::Read, handle); },
                     "reference " + std::to_string(reference));
    }
}

TEST_F(HostileBlobFileTest, DamagedFreeChainsAndFreeing) {
    {  // Freeing a chain that runs back into itself stops.
        // 1536's next link points back to 1024, so freeing the chain at save time raises
        // BadBlobOffset instead of walking the loop.
        Put({"loop", 1536 + 4, U32(1024), status::BadBlobOffset});
        TestTable table;
        OpenIn(table);
        std::int32_t handle = 0;
        ASSERT_EQ(table.file.OpenBlob(first_, 1, 1, TBlobOpenMode::Write, handle), status::Ok);
        EXPECT_EQ(table.file.TruncateBlob(handle, 0), status::Ok);
        ExpectStatus(status::BadBlobOffset, [&] { table.file.SaveModifiedBlobs(); }, "looping chain freed");
    }
    {  // A chain whose first block is already the free head.
        std::vector<std::uint8_t> bad = good_;
        // The free head names 512, which is first_ itself, so freeing that chain would free a
        // block twice.
        StoreU32(&bad[9], 512);
        PutFileBytes(Path(), bad);
        TestTable table;
        OpenIn(table);
        ExpectStatus(status::BadBlobOffset, [&] { Save(table.file, 1, {}, first_); }, "freed twice");
    }
    {  // A free chain whose head links to itself.
        std::vector<std::uint8_t> bad = good_;
        // The free head 1024 links to itself, so taking a block for a new value raises
        // CorruptBlobBuffers.
        StoreU32(&bad[9], 1024);
        StoreU32(&bad[1024 + 4], 1024);
        PutFileBytes(Path(), bad);
        TestTable table;
        OpenIn(table);
        ExpectStatus(status::CorruptBlobBuffers, [&] { Save(table.file, 9, Pattern(10, 0)); }, "free loop");
    }
    {  // A free chain that leads into the value being written.
        std::vector<std::uint8_t> bad = good_;
        // The free head is 2048, second_'s own block. Growing second_ to 700 bytes needs another
        // block, which would come from the free list.
        StoreU32(&bad[9], 2048);
        PutFileBytes(Path(), bad);
        TestTable table;
        OpenIn(table);
        std::int32_t handle = 0;
        ASSERT_EQ(table.file.OpenBlob(second_, 1, 2, TBlobOpenMode::Write, handle), status::Ok);
        const std::vector<std::uint8_t> longer = Pattern(700, 0);
        EXPECT_EQ(table.file.WriteBlob(handle, 0, 700, longer.data()), status::Ok);
        ExpectStatus(status::CorruptBlobBuffers, [&] { table.file.SaveModifiedBlobs(); }, "free into own chain");
    }
}

TEST_F(HostileBlobFileTest, SeededBitFlipsNeverCrash) {
    // The fixed seed makes the 300 rounds repeatable; each round flips 1 to 3 bits of the good
    // file.
    std::mt19937 random(1117);
    for (int round = 0; round < 300; ++round) {
        PutFileBytes(Path(), FlipBits(good_, random, 1 + round % 3));
        TestTable table;
        try {
            OpenIn(table);
            for (auto [first, record] : {std::pair{first_, 1u}, std::pair{second_, 2u}}) {
                std::int32_t handle = 0;
                const TStatus result = table.file.OpenBlob(first, 1, record, TBlobOpenMode::Write, handle);
                if (result != status::Ok) continue;
                // Damage may refuse any step; only a raise must name the file.
                (void)table.file.WriteBlob(handle, 0, 600, Pattern(600, 9).data());
                table.file.SaveModifiedBlobs();
                std::uint32_t position = 0;
                (void)table.file.CloseBlob(handle, position);
            }
            table.file.WriteDirtyBlocks();
        } catch (const EDbEngineError& e) {
            // Any raised engine error must name T.BLB; an exception of another type would fail the
            // test.
            EXPECT_NE(std::string(e.what()).find("T.BLB"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
