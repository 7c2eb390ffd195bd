/*
 * Tests zip helper routines: percentage rounding, clamping and converting packed DOS date-times, a
 * buffered stream over a memory stream, and an OEM code-page round trip. Further tests cover
 * directory walking with masks and recursion, file copying, temporary names and folder creation.
 * DirSearchTest builds on ZipTestDir, whose dir_ is the scratch folder that WriteFile, ReadFile
 * and Path work in.
 */
#include "zip/BufferStream.h"
#include "zip/DirSearch.h"
#include "zip/FileUtils.h"
#include "zip/MemoryStream.h"
#include "zip/ZipErrors.h"
#include "ZipTestDir.h"

#include "platform/os/Calendar.h"

#include <algorithm>
#include <numeric>

namespace orrisel::zip {
namespace {

using testing::ZipTestDir;

// The total comes first and the part second. For example, 50 out of 10 would be 500%, which is
// capped at 100.
TEST(FileUtilsTest, PercentageRoundsHalvesToEvenAndCaps) {
    EXPECT_EQ(Percentage(0, 5), 0);
    EXPECT_EQ(Percentage(200, 1), 0);   // 0.5 -> 0
    EXPECT_EQ(Percentage(200, 3), 2);   // 1.5 -> 2
    EXPECT_EQ(Percentage(3, 1), 33);
    EXPECT_EQ(Percentage(10, 50), 100);
    EXPECT_EQ(Percentage64(30'000'000'000LL, 60'000'000'000LL), 50);  // no overflow
}

TEST(FileUtilsTest, DosDateClamp) {
    const auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s2) {
        // The year counts from 1980 in the top seven bits, followed by 4 bits of month, 5 of day,
        // 5 of hour and 6 of minute. The low 5 bits hold seconds halved, so 10 means 20 s.
        return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s2;
    };
    const std::uint32_t valid = pack(2024, 2, 29, 13, 45, 10);
    EXPECT_EQ(ClampDosDateTime(valid), valid);
    // Each field is clamped to its nearest legal value: month 0 becomes 1, hour 31 becomes 23,
    // minute 60 becomes 59, and a seconds field of 31 (62 s) becomes 29 (58 s).
    EXPECT_EQ(ClampDosDateTime(pack(2024, 0, 5, 31, 60, 31)), pack(2024, 1, 5, 23, 59, 29));
    // Year 2100 is beyond the range and drops to 2099; month 13 becomes 12 and day 0 becomes 1.
    EXPECT_EQ(ClampDosDateTime(pack(2100, 13, 0, 1, 1, 1)), pack(2099, 12, 1, 1, 1, 1));
    // 31 February does not exist, so the conversion gives 0.0 instead of rolling into March.
    EXPECT_EQ(DosDateTimeToDateTime(pack(2023, 2, 31, 0, 0, 0)), 0.0);
    const TDateTime when = DosDateTimeToDateTime(valid);
    EXPECT_EQ(os::DecodeDate(when), (os::DateParts{2024, 2, 29}));
    // Converting back must reproduce every packed field, including the 20 seconds.
    EXPECT_EQ(DateTimeToDosDateTime(when), valid);
}

TEST(FileUtilsTest, BufferedStreamReadsWritesAndSeeks) {
    TMemoryStream memory;
    std::vector<std::uint8_t> data(10000);
    std::iota(data.begin(), data.end(), 0);
    {
        // The inner scope ends the buffered stream's life before memory is inspected, and the
        // checks after it rely on pending writes having reached memory by then.
        TS_BufferStream buffered(memory);
        EXPECT_EQ(buffered.Write(data.data(), data.size()), data.size());
        EXPECT_EQ(buffered.Size(), 10000);
        EXPECT_EQ(buffered.Seek(0, TSeekOrigin::Beginning), 0);
        std::vector<std::uint8_t> back(data.size());
        EXPECT_EQ(buffered.Read(back.data(), back.size()), back.size());
        EXPECT_EQ(back, data);
        EXPECT_EQ(buffered.Seek(-5, TSeekOrigin::End), 9995);
        // A seek past the end is expected to report 9995, the position the previous seek left.
        EXPECT_EQ(buffered.Seek(5, TSeekOrigin::End), 9995);
        std::uint8_t b = 0;
        buffered.Read(&b, 1);
        EXPECT_EQ(b, data[9995]);
        buffered.PutBack(42);
        buffered.Read(&b, 1);
        EXPECT_EQ(b, 42);
        buffered.Seek(0, TSeekOrigin::Beginning);
        // PutBack is only valid straight after a read; a seek in between makes it throw.
        EXPECT_THROW(buffered.PutBack(1), EStreamError);
        // 7 is not one of the seek origins, so it must be refused.
        EXPECT_THROW(buffered.Seek(0, static_cast<TSeekOrigin>(7)), EStreamError);
        // Writing after reading lands at the logical position.
        buffered.Seek(100, TSeekOrigin::Beginning);
        buffered.Read(&b, 1);
        // Reading one byte at 100 moves the logical position to 101, so the write must replace
        // byte 101 and leave byte 102 alone.
        buffered.Write("\xFF", 1);
    }
    EXPECT_EQ(memory.Bytes()[101], 0xFF);
    EXPECT_EQ(memory.Bytes()[102], data[102]);
}

// Valid two-byte characters and ASCII, including the backslash, pass unchanged. Each byte that
// cannot form a character comes back as '?'.
TEST(FileUtilsTest, OemRoundTripKeepsCp949CharactersOnly) {
    std::string text = "\xC7\xD1\xB1\xDB a\\b \xFF\x41 \x80 \xC7";
    OemRoundTrip(text);
    EXPECT_EQ(text, "\xC7\xD1\xB1\xDB a\\b ?A ? ?");  // 0xFF leads nothing: the A stays
}

class DirSearchTest : public ZipTestDir {
protected:
    std::vector<std::string> Walk(const std::string& start, const std::string& mask, bool recurse) {
        TDirSearch search(start, mask, recurse);
        std::vector<std::string> found;
        TSearchRec record;
        std::string path;
        // NextFile signals the end by clearing path. The substring drops dir_ and its separator so
        // results compare as relative names.
        for (search.NextFile(record, path); !path.empty(); search.NextFile(record, path))
            found.push_back(path.substr(dir_.size() + 1));
        return found;
    }
};

TEST_F(DirSearchTest, MaskRecursionWildcardFoldersAndLinkLoops) {
    WriteFile("a.dat", "1");
    WriteFile("b.txt", "2");
    WriteFile("readme", "3");
    WriteFile("sub/c.dat", "4");
    WriteFile("sub/deep/d.dat", "5");
    WriteFile("zz/e.dat", "6");
    std::filesystem::create_directory_symlink(dir_, Path("sub/loop"));
    using V = std::vector<std::string>;
    EXPECT_EQ(Walk(dir_, "*.dat", false), (V{"a.dat"}));
    // Recursive results use backslash separators and list the loop link's target folder only once,
    // so the walk does not follow the link back into dir_.
    EXPECT_EQ(Walk(dir_, "*.dat", true), (V{"a.dat", "sub\\c.dat", "sub\\deep\\d.dat", "zz\\e.dat"}));
    EXPECT_EQ(Walk(dir_, "*.*", false), (V{"a.dat", "b.txt", "readme"}));
    // A wildcard in the start path selects matching folders, and the mask then applies inside
    // them.
    EXPECT_EQ(Walk(dir_ + "/s*", "*.dat", false), (V{"sub\\c.dat"}));
    EXPECT_TRUE(Walk(dir_ + "/missing", "*.*", true).empty());
}

TEST_F(DirSearchTest, CopyFileByStreamCopiesAndMakesTempNames) {
    WriteFile("src.bin", std::string(20000, 'x') + "end");
    CopyFileByStream(Path("src.bin"), Path("dst.bin"));
    EXPECT_EQ(ReadFile("dst.bin"), ReadFile("src.bin"));
    // Each call creates an existing file with a fresh name under the given prefix.
    const std::string temp = MakeTempFileName(dir_ + "/");
    EXPECT_NE(temp.find("QVT"), std::string::npos);
    EXPECT_TRUE(DoesFileExist(temp));
    EXPECT_NE(MakeTempFileName(dir_ + "/"), temp);
    // Every missing level of the path is made in one call.
    EXPECT_TRUE(ForceDirectoryTree(Path("x/y/z")));
    EXPECT_TRUE(DoesDirectoryExist(Path("x/y/z")));
}

}  // namespace
}  // namespace orrisel::zip
