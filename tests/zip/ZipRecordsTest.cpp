/*
 * Checks the zip record types on their own, without files on disk: a TZipHeaderInfo's name parts
 * and sizes, its local and central records written to and read back from a TMemoryStream, UTF-8
 * names and clamped DOS dates in a central record built byte by byte, the search for the end
 * record behind a long comment, and the orders a TSortedZip keeps. Records are made either through
 * the setters or with PutU16/PutU32, so a reading test does not lean on the writer. Each test
 * stands alone, and Sample supplies the shared entry.
 */
#include "zip/ByteOrder.h"
#include "zip/EndCentral.h"
#include "zip/MemoryStream.h"
#include "zip/SortedZip.h"
#include "zip/ZipHeaderInfo.h"
#include "zip/ZipErrors.h"

#include <gtest/gtest.h>

namespace orrisel::zip {
namespace {

// The shared entry has a directory and a file name set apart, the stored method, and a distinct
// value in each numeric field, so a round trip shows which field went where.
TZipHeaderInfo Sample() {
    TZipHeaderInfo e;
    e.SetDirectory("data");
    e.SetFileName("MainDb.Dat");
    e.method = 0;
    e.dosDateTime = e.rawDosDateTime = 0x5A8C6B21;
    e.crc32 = 0xDEADBEEF;
    e.compressedSize = 123;
    e.uncompressedSize = 456;
    e.externalAttributes = 0x21;
    return e;
}

TEST(ZipRecordsTest, NamePartsKeepTheLengthInvariant) {
    TZipHeaderInfo e = Sample();
    // SetDirectory adds the trailing backslash, and FileNameLength counts both parts: 5 for the
    // directory with its backslash plus 10 for the file name.
    EXPECT_EQ(e.Directory(), "data\\");
    EXPECT_EQ(e.FileNameLength(), 5 + 10);
    // SetStoredName splits at the last separator and turns each '/' into a backslash, so the
    // directory keeps both of its levels.
    e.SetStoredName("dir/sub/file.txt");
    EXPECT_EQ(e.Directory(), "dir\\sub\\");
    EXPECT_EQ(e.FileName(), "file.txt");
    e.SetStoredName("plain.txt");
    EXPECT_EQ(e.Directory(), "");
    e.SetDirectory("");
    EXPECT_EQ(e.FileNameLength(), 9);
    e.SetComment(std::string("note"));
    EXPECT_TRUE(e.HasComment());
    // The central size is the 46-byte fixed part plus the 9-byte name plus the 4-byte comment.
    EXPECT_EQ(e.CentralRecordSize(), 46u + 9 + 4);
}

TEST(ZipRecordsTest, LocalAndCentralRecordsRoundTrip) {
    TMemoryStream stream;
    // Two leading bytes make the local header start at a nonzero offset, which WriteLocal records
    // in localHeaderOffset.
    stream.Write("xx", 2);
    TZipHeaderInfo written = Sample();
    written.WriteLocal(stream);
    EXPECT_EQ(written.localHeaderOffset, 2u);
    const std::int64_t centralAt = stream.Position();
    written.SetComment(std::string("hello"));
    written.WriteCentral(stream);
    // 46 fixed bytes, 15 for the name and 5 for the comment "hello".
    EXPECT_EQ(stream.Size(), centralAt + 46 + 15 + 5);
    // The 30-byte fixed local header is followed at once by the name, so its first byte sits at 2
    // + 30.
    EXPECT_EQ(stream.Bytes()[2 + 30], 'd');
    EXPECT_EQ(stream.Bytes()[2 + 30 + 4], '/');  // stored with '/'

    // Reading starts again at the local header; ReadLocal must leave the stream at the central
    // record's start, where the next read picks up.
    stream.SetPosition(2);
    TZipHeaderInfo local;
    ASSERT_TRUE(local.ReadLocal(stream));
    EXPECT_EQ(local.FullName(), "data\\MainDb.Dat");
    EXPECT_EQ(local.crc32, 0xDEADBEEFu);
    EXPECT_EQ(stream.Position(), centralAt);

    TZipHeaderInfo central;
    ASSERT_TRUE(central.ReadCentral(stream));
    EXPECT_EQ(central.centralRecordOffset, centralAt);
    EXPECT_EQ(central.FullName(), "data\\MainDb.Dat");
    EXPECT_EQ(central.compressedSize, 123u);
    EXPECT_EQ(central.uncompressedSize, 456u);
    EXPECT_EQ(central.externalAttributes, 0x21u);
    EXPECT_EQ(central.fileCommentLength, 5);
    // The central read takes the comment length from the record but leaves comment empty, while
    // the position still moves past the comment bytes.
    EXPECT_FALSE(central.comment.has_value());
    EXPECT_EQ(stream.Position(), stream.Size());

    // Not a record, or cut short: false and the stream stays.
    stream.SetPosition(0);
    EXPECT_FALSE(central.ReadCentral(stream));
    EXPECT_EQ(stream.Position(), 0);
    // Fifty bytes hold the 46-byte fixed part but only 4 of the 15 name bytes, so the read must
    // fail and leave the cursor where it was.
    TMemoryStream cut(std::vector<std::uint8_t>(stream.Bytes().begin() + centralAt, stream.Bytes().begin() + centralAt + 50));
    EXPECT_FALSE(central.ReadCentral(cut));
    EXPECT_EQ(cut.Position(), 0);
}

TEST(ZipRecordsTest, Utf8NamesAndClampedDates) {
    std::vector<std::uint8_t> r;
    PutU32(r, CentralHeaderSignature);
    PutU16(r, 20);
    PutU16(r, 20);
    // The UTF-8 flag makes the reader convert the stored name to CP949 instead of keeping its
    // bytes as they are.
    PutU16(r, FlagUtf8Name);
    PutU16(r, 0);
    // In the DOS layout the year from 1980 sits in bits 25 up, the month in 21–24, the day in
    // 16–20 and the hour in 11–15; month 0 and hour 31 are out of range, so the reader keeps this
    // raw value but clamps dosDateTime, here to month 1 and hour 23.
    const std::uint32_t badDate = (44u << 25) | (0u << 21) | (3u << 16) | (31u << 11);
    PutU32(r, badDate);
    for (int i = 0; i < 3; ++i) PutU32(r, 0);
    const std::string name = "\xED\x95\x9C/\xEA\xB8\x80.txt";  // 한/글.txt in UTF-8
    PutU16(r, static_cast<std::uint16_t>(name.size()));
    for (int i = 0; i < 4; ++i) PutU16(r, 0);
    PutU32(r, 0);
    PutU32(r, 0);
    r.insert(r.end(), name.begin(), name.end());
    TMemoryStream stream(r);
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadCentral(stream));
    EXPECT_EQ(e.Directory(), "\xC7\xD1\\");   // CP949
    EXPECT_EQ(e.FileName(), "\xB1\xDB.txt");
    EXPECT_TRUE(e.nameHeldExactly);
    EXPECT_EQ(e.StoredNameLength(), name.size());  // the record's own length counts
    EXPECT_EQ(e.CentralRecordSize(), 46u + name.size());
    EXPECT_EQ(e.rawDosDateTime, badDate);
    EXPECT_EQ((e.dosDateTime >> 11) & 31, 23u);
    EXPECT_EQ((e.dosDateTime >> 21) & 15, 1u);
}

// Builds a bare end record with 3 entries at central offset 77 and the given comment, laid out by
// the writer.
std::vector<std::uint8_t> EndRecord(const std::string& comment) {
    TEndCentral end;
    end.totalEntries = end.entriesThisDisk = 3;
    end.centralOffset = 77;
    end.SetComment(comment);
    TMemoryStream s;
    end.WriteEndCentral(s);
    return s.Bytes();
}

TEST(ZipRecordsTest, FindsTheEndRecordBehindCommentsAndFalseSignatures) {
    TEndCentral end;
    TMemoryStream exact(EndRecord(""));
    ASSERT_TRUE(end.FindEndCentral(exact));
    EXPECT_EQ(end.totalEntries, 3);
    EXPECT_EQ(end.recordOffset, 0u);

    std::vector<std::uint8_t> bytes(1000, 'P');
    // The comment carries an end signature of its own and many 'P' bytes, so the search must tell
    // the real record, at offset 1000, from the false one inside its comment.
    const auto withComment = EndRecord(std::string("PK\x05\x06 inside the comment, PPP") + std::string(70000, 'c'));
    ASSERT_EQ(withComment.size(), 22u + 0xFFFF);  // the comment is cut at its longest
    bytes.insert(bytes.end(), withComment.begin(), withComment.end());
    TMemoryStream commented(bytes);
    ASSERT_TRUE(end.FindEndCentral(commented));
    EXPECT_EQ(end.recordOffset, 1000u);
    EXPECT_EQ(end.commentLength, 0xFFFF);
    // The comment starts right after the 22-byte fixed part: 1000 + 22.
    EXPECT_EQ(end.commentOffset, 1022u);

    // One byte short of the 22-byte fixed record.
    TMemoryStream tooShort(std::vector<std::uint8_t>(21, 0));
    EXPECT_FALSE(end.FindEndCentral(tooShort));
    // 5000 bytes with no end signature anywhere.
    TMemoryStream none(std::vector<std::uint8_t>(5000, 'P'));
    EXPECT_FALSE(end.FindEndCentral(none));
}

TEST(ZipRecordsTest, SortedViewOrders) {
    struct Row {
        const char* name;
        std::uint32_t date, packed, size, offset;
    };
    const Row rows[] = {{"b\\Zeta.txt", 0x50000000, 50, 100, 300},
                        {"a\\alpha.txt", 0x58000000, 10, 100, 0},
                        {"C.txt", 0x50000000, 90, 100, 200}};
    // Builds a list in the given mode from the three rows and returns the first letter of each
    // file name in list order.
    const auto order = [&](TZipSortMode mode) {
        TSortedZip list(TDuplicates::Accept, mode);
        list.OwnsObjects = true;
        for (const Row& r : rows) {
            auto* e = new TZipHeaderInfo;
            e->SetStoredName(r.name);
            e->dosDateTime = r.date;
            e->compressedSize = r.packed;
            e->uncompressedSize = r.size;
            e->localHeaderOffset = r.offset;
            list.Add(e);
        }
        std::string names;
        for (int i = 0; i < list.Count(); ++i) names += list.Entry(i)->FileName().substr(0, 1);
        return names;
    };
    // Full names compare without regard to case, so a\alpha precedes b\Zeta precedes C.txt.
    EXPECT_EQ(order(TZipSortMode::ByName), "aZC");
    // Only the file part counts here: alpha, C, Zeta.
    EXPECT_EQ(order(TZipSortMode::ByFileName), "aCZ");
    // The empty directory of C.txt comes first, then a, then b.
    EXPECT_EQ(order(TZipSortMode::ByDirectoryName), "CaZ");
    EXPECT_EQ(order(TZipSortMode::ByDate), "aZC");  // newest first, equal dates as inserted
    // Largest packed size first: 90, 50, 10.
    EXPECT_EQ(order(TZipSortMode::ByCompressedSize), "CZa");
    // All three have 100 unpacked bytes, so the rate order matches the packed order here.
    EXPECT_EQ(order(TZipSortMode::ByRate), "CZa");
    // Equal unpacked sizes keep insertion order: Zeta, alpha, C.
    EXPECT_EQ(order(TZipSortMode::ByUnCompressedSize), "ZaC");
    // ByNone gives the order of localHeaderOffset: 0, 200, 300.
    EXPECT_EQ(order(TZipSortMode::ByNone), "aCZ");
}

TEST(ZipRecordsTest, NamesDifferingInATrailByteAreNotTheSameName) {
    // 0x81 0x41 and 0x81 0x61 are two characters; folding the trail byte
    // would make them one name and refuse the second entry.
    TSortedZip byName(TDuplicates::Error, TZipSortMode::ByName);
    for (const char* name : {"\x81\x41.txt", "\x81\x61.txt"}) {
        auto* e = new TZipHeaderInfo;
        e->SetStoredName(name);
        EXPECT_NO_THROW(byName.Add(e));
    }
    // This name differs from the first only in the case of TXT, so it counts as a duplicate; Add
    // throws, and the test deletes the entry itself since the list did not take it.
    auto* same = new TZipHeaderInfo;
    same->SetStoredName("\x81\x41.TXT");
    EXPECT_THROW(byName.Add(same), EListError);
    delete same;
}

}  // namespace
}  // namespace orrisel::zip
