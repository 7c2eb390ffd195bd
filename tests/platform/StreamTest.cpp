/*
 * Checks byte streams. It covers position and size bookkeeping, short reads against a ReadBuffer
 * that must get every byte, zero-filling of gaps, CopyFrom with and without a count, and a memory
 * stream saved to and loaded from a file in the TempDirTest directory.
 */
#include "FileFixture.h"

#include "platform/data/Stream.h"

#include <gtest/gtest.h>

using namespace orrisel::data;

TEST(StreamTest, MemoryStreamReadsWritesAndSeeks) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.Seek(-2, soFromEnd);
    char buf[8] = {};
    // Read returns the bytes it actually got, 2 of the 8 asked for, and returns 0 at the end
    // instead of failing.
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_STREQ(buf, "lo");
    EXPECT_EQ(s.Read(buf, 8), 0);
    s.SetPosition(7);  // writing past the end fills the gap
    s.WriteBuffer("!", 1);
    // One byte at position 7 makes the size 8, and the gap at 5 and 6 reads as zeros.
    EXPECT_EQ(s.Size(), 8);
    EXPECT_EQ(s.Bytes()[5], 0);
    s.SetSize(2);
    // Shrinking below the position pulls the position back to the new end.
    EXPECT_EQ(s.Position(), 2);
    // From position 2, moving back 3 would go before the start.
    EXPECT_THROW(s.Seek(-3, soFromCurrent), EStreamError);
    s.SetPosition(0);
    // Only 2 bytes exist, so ReadBuffer, which needs all 3, throws.
    EXPECT_THROW(s.ReadBuffer(buf, 3), EStreamError);
}

TEST(StreamTest, CopyFromTakesTheWholeSourceOrACount) {
    TMemoryStream a;
    a.WriteBuffer("abcdef", 6);
    TMemoryStream b;
    // A count of 0 copies the whole source from its start, even though a's position is at its end
    // after the write.
    EXPECT_EQ(b.CopyFrom(a, 0), 6);
    a.SetPosition(2);
    // With a count, copying starts at a's current position, 2, which appends "cde".
    b.CopyFrom(a, 3);
    EXPECT_EQ(std::string(b.Bytes().begin(), b.Bytes().end()), "abcdefcde");
    a.SetPosition(5);
    // Only one byte is left after position 5, so asking for 3 throws.
    EXPECT_THROW(b.CopyFrom(a, 3), EStreamError);
}

class FileStreamTest : public orrisel::os::testing::TempDirTest {};

TEST_F(FileStreamTest, MemoryStreamGoesToAFileAndBack) {
    TMemoryStream s;
    s.WriteBuffer("\x00\x01\x02" "data", 7);
    s.SaveToFile(Path("Blob.bin"));
    TMemoryStream back;
    back.LoadFromFile(Path("blob.BIN"));  // names ignore case, as the ledger asks for them
    EXPECT_EQ(back.Bytes(), s.Bytes());
    {
        TFileStream f(Path("Blob.bin"), fmOpenReadWrite);
        f.SetSize(3);
    }
    back.LoadFromFile(Path("Blob.bin"));
    EXPECT_EQ(back.Size(), 3);
    EXPECT_ANY_THROW(TFileStream(Path("missing.bin"), fmOpenRead));
}
