/*
 * Drives TZipper end to end on real files in a fresh directory: compression levels and their
 * header flags, encryption, comments, names, include and exclude lists, update modes, damaged or
 * full archives, refused settings and split block sets. Most tests write sources with WriteSource,
 * call Zip, and judge the result by reading it back with the library's own TUnzipper through
 * ReadBack. Failure tests start from a finished archive and check that it stays byte-for-byte the
 * same and that StrayFiles finds no leftover temporaries. Limits that would change the whole
 * process are set in a forked child through InChild.
 */
#include "ZipperFixture.h"

#include "platform/os/File.h"
#include "zip/ZipErrors.h"

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orrisel::zip {
namespace {

using testing::LocalTime;
using Files = std::map<std::string, std::string>;
using testing::Bytes;

// Compressible test data: text with a small random number, each followed by 40 bytes of which
// about three in four are zero. A seed always gives the same bytes, so tests compare against a
// second call.
std::string Mixed(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size) {
        data += "Week " + std::to_string(random() % 500) + " income 1,250,000 ";
        for (int i = 0; i < 40; ++i) data += static_cast<char>(random() % 4 == 0 ? random() : 0);
    }
    data.resize(size);
    return data;
}

// Random bytes that deflate cannot shrink, used where the archive must grow about as large as its
// inputs.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

class ZipperTest : public testing::ZipperFixture {};

TEST_F(ZipperTest, EveryLevelReadsBackWithTheFlagsOfItsLevel) {
    const std::string data = Mixed(150000, 1);
    WriteSource("Data/MainDb.Dat", data);
    WriteSource("empty.txt", "");
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        // The archive is removed each round, so each level writes a new archive instead of
        // updating the last one.
        std::filesystem::remove(Path("a.zip"));
        zip.PackLevel = level;
        zip.FilesList = {"*"};
        EXPECT_EQ(zip.Zip(), 2);
        EXPECT_EQ(ReadBack(), (Files{{"Data\\MainDb.Dat", data}, {"empty.txt", ""}}));
        zip.ReadZip();
        const TZipHeaderInfo& entry = zip.Entry(0);
        EXPECT_EQ(entry.FullName(), "Data\\MainDb.Dat");
        // Level 0 stores; every other level deflates (method 8).
        EXPECT_EQ(entry.method, level == 0 ? 0 : 8);
        // General purpose flag bits 1–2 carry the deflate option: 4 (fast) for levels 1 and 2, 2
        // (maximum) for 8 and 9, and none for the levels between.
        EXPECT_EQ(entry.flags, level == 1 || level == 2 ? 4 : level >= 8 ? 2 : 0);
        EXPECT_EQ(entry.internalAttributes, level == 0 ? 0 : 0);  // mostly zero bytes: binary
        EXPECT_EQ(zip.Entry(1).method, 0);  // an empty file is stored
        EXPECT_EQ(zip.Entry(1).compressedSize, 0u);
    }
}

TEST_F(ZipperTest, EncryptedEntriesNeedThePassword) {
    WriteSource("a.txt", Mixed(20000, 2));
    WriteSource("e.txt", "");
    zip.Password = "secret";
    EXPECT_EQ(zip.Zip(), 2);
    zip.ReadZip();
    EXPECT_TRUE(zip.Entry(0).IsEncrypted());
    // Even an empty file gets the encryption header, so its packed size is exactly that header.
    EXPECT_EQ(zip.Entry(1).compressedSize, EncryptionHeaderSize);
    readPassword = "secret";
    EXPECT_EQ(ReadBack(), (Files{{"a.txt", Mixed(20000, 2)}, {"e.txt", ""}}));

    TUnzipper wrong;
    wrong.SetZipName(Path("a.zip"));
    wrong.SetDestDir(Path("out"));
    // Only a.txt: the empty entry has no data a CRC could refuse, so a wrong
    // password passes its one check byte one time in 256.
    wrong.FilesList = {"a.txt"};
    wrong.Password = "guess";
    // Nothing is extracted and a.txt is not created, so a failed decryption leaves no partial file
    // behind.
    EXPECT_EQ(wrong.UnZip(), 0);
    EXPECT_FALSE(Exists("out/a.txt"));
}

TEST_F(ZipperTest, CommentsAreWrittenKeptAndChanged) {
    WriteSource("a.txt", "alpha");
    // OnStartZipInfo sees the file count and byte total before anything is written and may set the
    // archive comment on the end record; OnStartZip may set each new entry's comment.
    zip.OnStartZipInfo = [](TZipper&, int files, std::int64_t bytes, TEndCentral& end, bool&) {
        EXPECT_EQ(files, 1);
        EXPECT_EQ(bytes, 5);
        end.SetComment("weekly backup");
    };
    zip.OnStartZip = [](TZipper&, const std::string&, TZipHeaderInfo& entry, bool&) { entry.SetComment("first"); };
    ASSERT_EQ(zip.Zip(), 1);
    zip.OnStartZipInfo = nullptr;
    zip.OnStartZip = nullptr;

    WriteSource("b.txt", "beta");  // an update carries both comments over
    zip.FilesList = {"*"};
    ASSERT_EQ(zip.Zip(), 1);
    TUnzipper reader;
    reader.SetZipName(Path("a.zip"));
    reader.ReadZip();
    EXPECT_EQ(reader.GetZipComment(), "weekly backup");
    EXPECT_EQ(reader.GetFileComment(0), "first");
    // b.txt was added without a handler, so its comment is empty.
    EXPECT_EQ(reader.GetFileComment(1), "");

    // A changed comment is written when the archive name changes (an open
    // reader would keep the archive from being replaced).
    reader.CloseZip();
    // With an empty list Zip adds nothing; SetZipComment and SetFileComment change the held
    // records, and the checks below find them in a.zip after the zipper moves to other.zip.
    zip.FilesList.clear();
    zip.SetZipComment("changed");
    zip.SetFileComment(1, "second");
    zip.SetZipName(Path("other.zip"));
    // The reader's name is moved away and back before ReadZip, which then shows the rewritten
    // comments next to the untouched first one.
    reader.SetZipName(Path("b.zip"));
    reader.SetZipName(Path("a.zip"));
    reader.ReadZip();
    EXPECT_EQ(reader.GetZipComment(), "changed");
    EXPECT_EQ(reader.GetFileComment(1), "second");
    EXPECT_EQ(reader.GetFileComment(0), "first");
}

// Names that differ only in a trail byte that looks like a letter are two files.
TEST_F(ZipperTest, Cp949NamesKeepTheirTrailBytes) {
    // upper and lower differ only in their second byte; the sources are written under their UTF-8
    // names and the archive must store the CP949 bytes.
    const std::string upper = "\x81\x41.txt", lower = "\x81\x61.txt", hangul = "\xB0\xA1\xB3\xAA.dat";
    for (const std::string& name : {upper, lower, hangul}) WriteSource(os::Cp949ToUtf8(name), name);
    EXPECT_EQ(zip.Zip(), 3);
    EXPECT_TRUE(zip.LastZipReport().failures.empty());
    EXPECT_EQ(ReadBack(), (Files{{upper, upper}, {lower, lower}, {hangul, hangul}}));
}

TEST_F(ZipperTest, NamesTwiceOrTheArchiveItselfAreNotAddedAgain) {
    WriteSource("a.txt", "alpha");
    zip.SetZipName(Path("src/self.zip"));
    // a.txt matches both a.txt and *.txt, and self.zip, the archive being written inside the
    // source folder, matches *.zip.
    zip.FilesList = {"a.txt", "*.txt", "*.zip"};
    std::vector<std::pair<TSkipReason, std::string>> skipped;
    zip.OnSkippingFile = [&](TUnzipper&, TSkipReason reason, const std::string& name, int index) {
        EXPECT_EQ(index, -1);
        skipped.emplace_back(reason, name);
    };
    EXPECT_EQ(zip.Zip(), 1);
    // Only one of the extra matches is reported as skipped, with reason NotOverwritten.
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].first, TSkipReason::NotOverwritten);
    EXPECT_EQ(ReadBack("src/self.zip"), (Files{{"a.txt", "alpha"}}));
    // Zipping again finds the archive, and still leaves it out.
    EXPECT_EQ(zip.Zip(), 0);
    EXPECT_EQ(zip.Count(), 1);
}

TEST_F(ZipperTest, ExcludedAndUncompressedPatterns) {
    WriteSource("a.txt", Mixed(5000, 3));
    WriteSource("b.log", "log");
    WriteSource("sub/c.dat", Mixed(5000, 4));
    // The exclusion matches b.log although the pattern is upper case.
    zip.ExcludeList = {"*.LOG"};
    // *.dat makes sub\c.dat stored; sub\*.txt matches nothing, since a.txt sits at the root and is
    // deflated.
    zip.NoCompressList = {"*.dat", "sub\\*.txt"};
    EXPECT_EQ(zip.Zip(), 2);
    zip.ReadZip();
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Entry(0).FullName(), "a.txt");
    EXPECT_EQ(zip.Entry(0).method, 8);
    EXPECT_EQ(zip.Entry(1).FullName(), "sub\\c.dat");
    EXPECT_EQ(zip.Entry(1).method, 0);
    EXPECT_EQ(zip.Entry(1).internalAttributes, 0);
}

TEST_F(ZipperTest, MissingAndLockedFilesAreReportedAndTheRestIsAdded) {
    WriteSource("a.txt", "alpha");
    WriteSource("locked.txt", "held");
    // The exclusive handle keeps the library from opening locked.txt while it is held.
    os::File holder = os::File::Open(Path("src/locked.txt"), os::FileAccess::ReadWrite, os::ShareMode::Exclusive);
    // gone.txt names a file that does not exist.
    zip.FilesList = {"*.txt", "gone.txt"};
    std::vector<std::string> missing, unreadable;
    zip.OnNoSuchFile = [&](TZipper&, const std::string& name) { missing.push_back(name); };
    zip.OnSkippingFile = [&](TUnzipper&, TSkipReason reason, const std::string& name, int) {
        EXPECT_EQ(reason, TSkipReason::CannotOpen);
        unreadable.push_back(name);
    };
    EXPECT_EQ(zip.Zip(), 1);
    EXPECT_EQ(missing.size(), 1u);
    EXPECT_EQ(unreadable.size(), 1u);
    const auto& failures = zip.LastZipReport().failures;
    // Both problems reach the report, the missing file before the locked one, and only a.txt
    // counts as added.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].name.find("gone.txt"), std::string::npos);
    EXPECT_NE(failures[1].name.find("locked.txt"), std::string::npos);
    EXPECT_EQ(zip.LastZipReport().added, 1);
    EXPECT_EQ(ReadBack(), (Files{{"a.txt", "alpha"}}));

    // A newer file that cannot be read does not cost the entry it would replace.
    holder.Close();
    zip.FilesList = {"*"};
    ASSERT_EQ(zip.Zip(), 1);
    // A copy an hour newer would replace the entry, but it is locked again, so Zip adds nothing
    // and the old "held" content stays.
    WriteSource("locked.txt", "newer", LocalTime(1));
    holder = os::File::Open(Path("src/locked.txt"), os::FileAccess::ReadWrite, os::ShareMode::Exclusive);
    zip.FilesList = {"*"};
    EXPECT_EQ(zip.Zip(), 0);
    EXPECT_EQ(ReadBack(), (Files{{"a.txt", "alpha"}, {"locked.txt", "held"}}));
}

// Past about 21 MB a 32-bit "done x 100" wraps; the percentages must not.
TEST_F(ZipperTest, ProgressOfLargeFilesStaysBetween0And100) {
    // A 30,000,000-byte file made by resizing an empty one, stored at level 0.
    WriteFile("src/large.bin", "");
    std::filesystem::resize_file(Path("src/large.bin"), 30'000'000);
    WriteSource("small.txt", "small");
    zip.PackLevel = 0;
    std::vector<int> file, total;
    zip.OnFilePercentDone = [&](TUnzipper&, int percent) { file.push_back(percent); };
    zip.OnTotalPercentDone = [&](TUnzipper&, int percent) { total.push_back(percent); };
    EXPECT_EQ(zip.Zip(), 2);
    for (const std::vector<int>* seen : {&file, &total}) {
        ASSERT_FALSE(seen->empty());
        EXPECT_TRUE(std::is_sorted(seen->begin(), seen->end()));  // one large file, then one tiny
        EXPECT_GE(seen->front(), 0);
        // Both lists must end at exactly 100.
        EXPECT_EQ(seen->back(), 100);
    }
    EXPECT_GT(total.size(), 100u);  // the large file reports as it goes
}

TEST_F(ZipperTest, EmptyFileListOnANewNameWritesOnlyTheEndRecord) {
    zip.FilesList.clear();
    EXPECT_EQ(zip.Zip(), 0);
    // With no files the archive is only the fixed end record.
    EXPECT_EQ(std::filesystem::file_size(Path("a.zip")), EndCentralSize);
}

// Disposing deletes what was added, unless the handler keeps it.
TEST_F(ZipperTest, DisposeDeletesAddedFiles) {
    WriteSource("a.txt", "alpha");
    WriteSource("b.txt", "beta");
    zip.Dispose = true;
    // Setting skip keeps b.txt; a.txt is deleted once it has been added.
    zip.OnDisposeFile = [](TZipper&, const std::string& name, bool& skip) { skip = name.ends_with("b.txt"); };
    EXPECT_EQ(zip.Zip(), 2);
    EXPECT_FALSE(Exists("src/a.txt"));
    EXPECT_TRUE(Exists("src/b.txt"));
}

// How f.txt on disk compares with its archived copy after the first Zip.
enum class Disk { Newer, Equal, Older, Missing };

struct UpdateCase {
    Disk disk;
    TZipAction action;
    // replaced and extraAdded together give the count Zip must return.
    bool replaced;       // f.txt holds the disk's content afterwards
    bool extraAdded;     // a file the archive did not have is added
};

class ZipperUpdateTest : public testing::ZipperFixture, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(ZipperUpdateTest, Semantics) {
    const UpdateCase c = GetParam();
    WriteSource("f.txt", "old");
    WriteSource("keep.txt", "kept");
    // The first Zip archives both files at the default time, LocalTime(0).
    ASSERT_EQ(zip.Zip(), 2);
    // keep.txt leaves the disk but must stay in the archive in every mode.
    std::filesystem::remove(Path("src/keep.txt"));
    const int shift = c.disk == Disk::Newer ? 1 : c.disk == Disk::Older ? -1 : 0;
    // Equal writes new content with the same time, so only the time can decide; Missing writes the
    // file and then removes it.
    WriteSource("f.txt", "new", LocalTime(shift));
    if (c.disk == Disk::Missing) std::filesystem::remove(Path("src/f.txt"));
    WriteSource("extra.txt", "extra");

    zip.ZipAction = c.action;
    zip.FilesList = {"*"};
    // Zip returns the entries it added plus those it replaced.
    EXPECT_EQ(zip.Zip(), int{c.replaced} + int{c.extraAdded});
    Files expected{{"f.txt", c.replaced ? "new" : "old"}, {"keep.txt", "kept"}};
    if (c.extraAdded) expected["extra.txt"] = "extra";
    EXPECT_EQ(ReadBack(), expected);
    EXPECT_EQ(zip.Entry(0).FullName(), "f.txt");  // a replaced entry keeps its place
}

// zaUpdate replaces only a newer file and adds new ones; zaReplace replaces any file found on disk
// and adds; zaFreshen replaces only a newer file and never adds.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipperUpdateTest,
    ::testing::Values(UpdateCase{Disk::Newer, TZipAction::zaUpdate, true, true},
                      UpdateCase{Disk::Equal, TZipAction::zaUpdate, false, true},
                      UpdateCase{Disk::Older, TZipAction::zaUpdate, false, true},
                      UpdateCase{Disk::Missing, TZipAction::zaUpdate, false, true},
                      UpdateCase{Disk::Newer, TZipAction::zaReplace, true, true},
                      UpdateCase{Disk::Equal, TZipAction::zaReplace, true, true},
                      UpdateCase{Disk::Older, TZipAction::zaReplace, true, true},
                      UpdateCase{Disk::Missing, TZipAction::zaReplace, false, true},
                      UpdateCase{Disk::Newer, TZipAction::zaFreshen, true, false},
                      UpdateCase{Disk::Equal, TZipAction::zaFreshen, false, false},
                      UpdateCase{Disk::Older, TZipAction::zaFreshen, false, false},
                      UpdateCase{Disk::Missing, TZipAction::zaFreshen, false, false}));

TEST_F(ZipperTest, UpdatingCopiesEntriesWithTheirDataDescriptors) {
    // Entries copied from an existing archive keep their data descriptors, encryption and methods
    // while n.txt is added after them.
    WriteArchive(testing::BuildArchive({{"d.txt", Mixed(4000, 5), 8, "", true},
                                        {"p.txt", Mixed(3000, 6), 8, "pw", true},
                                        {"s.txt", "stored", 0}}));
    WriteSource("n.txt", "new");
    zip.FilesList = {"n.txt"};
    EXPECT_EQ(zip.Zip(), 1);
    zip.ReadZip();
    ASSERT_EQ(zip.Count(), 4);
    // The first copied entry still carries its data descriptor.
    EXPECT_TRUE(zip.Entry(0).HasDataDescriptor());
    readPassword = "pw";
    EXPECT_EQ(ReadBack(), (Files{{"d.txt", Mixed(4000, 5)}, {"p.txt", Mixed(3000, 6)}, {"s.txt", "stored"},
                                 {"n.txt", "new"}}));
}

TEST_F(ZipperTest, ADamagedOldEntryStopsTheUpdateAndKeepsTheArchive) {
    Bytes bytes = testing::BuildArchive({{"d.txt", Mixed(4000, 5), 8}});
    // Breaking the first signature byte makes the old entry unreadable when the update copies it.
    bytes[0] = 'X';  // the local header is gone
    WriteArchive(bytes);
    WriteSource("n.txt", "new");
    zip.FilesList = {"n.txt"};
    EXPECT_THROW(zip.Zip(), EBadZipFile);
    // The archive stays byte-for-byte as it was, and no temporary file remains.
    EXPECT_EQ(ReadFile("a.zip"), std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(StrayFiles().empty());
}

// An archive exists; whatever goes wrong next must leave it as it was.
class ZipperFailureTest : public testing::ZipperFixture {
protected:
    // Each failure test starts from a one-entry archive whose bytes are kept for comparison.
    void SetUp() override {
        ZipperFixture::SetUp();
        WriteSource("a.txt", "alpha");
        ASSERT_EQ(zip.Zip(), 1);
        before_ = ReadFile("a.zip");
    }
    void ExpectOldArchiveKept() {
        EXPECT_EQ(ReadFile("a.zip"), before_);
        EXPECT_TRUE(StrayFiles().empty());
    }
    std::string before_;
};

TEST_F(ZipperFailureTest, CancelLeavesTheOldArchiveAndNoTemporaryFile) {
    WriteSource("big.bin", Noise(400000, 7));
    zip.FilesList = {"*"};
    zip.OnFilePercentDone = [](TUnzipper& z, int percent) {
        // Cancelling from the progress handler once the large file passes 10 percent makes Zip
        // throw EUserCanceled.
        if (percent > 10) z.Cancel();
    };
    EXPECT_THROW(zip.Zip(), EUserCanceled);
    ExpectOldArchiveKept();

    zip.OnFilePercentDone = nullptr;
    zip.FilesList = {"*"};
    // Setting stop in OnStartZipInfo cancels before any entry is written.
    zip.OnStartZipInfo = [](TZipper&, int, std::int64_t, TEndCentral&, bool& stop) { stop = true; };
    EXPECT_THROW(zip.Zip(), EUserCanceled);
    ExpectOldArchiveKept();
}

// Runs `work` in a child process after `prepare` and reports how it ended:
// 0 when it raised one of our exceptions, 1 when it returned, 2 otherwise.
int InChild(const std::function<void()>& prepare, const std::function<void()>& work) {
    // The child runs both steps in its own process, so rlimits and a dropped user id never reach
    // the test process; _exit skips atexit handlers and stdio flushing in the child.
    const pid_t child = fork();
    if (child == 0) {
        int code = 2;
        try {
            prepare();
            work();
            code = 1;
        } catch (const Exception&) {
            code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, as when a signal ends it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ZipperFailureTest, AFileSizeLimitFailsTheZipAndKeepsTheOldArchive) {
    WriteSource("big.bin", Noise(300000, 8));
    zip.FilesList = {"*"};
    const int ended = InChild(
        [] {
            // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a
            // killed process.
            signal(SIGXFSZ, SIG_IGN);
            // 100000 bytes, below what 300000 bytes of noise need in the archive.
            const rlimit limit{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [this] { zip.Zip(); });
    // 0 means Zip threw one of the library's exceptions.
    EXPECT_EQ(ended, 0);
    ExpectOldArchiveKept();
}

// Root writes anywhere: the child gives up its rights first.
TEST_F(ZipperFailureTest, AReadOnlyFolderFailsTheZipAndKeepsTheOldArchive) {
    WriteSource("b.txt", "beta");
    zip.FilesList = {"*"};
    // Read and search rights only, so no new file can be made in the archive's folder.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const int ended = InChild(
        [] {
            // Root ignores the permission bits, so a root child switches to uid and gid 65534
            // first; setgid comes before setuid, since once the user id is dropped the group can
            // no longer be changed.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) throw Exception("cannot drop rights");
        },
        [this] { zip.Zip(); });
    EXPECT_EQ(ended, 0);
    // Owner write rights come back before the archive is checked.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    ExpectOldArchiveKept();
}

TEST_F(ZipperTest, FilesOf4GiBAreRefusedBeforeAnythingIsWritten) {
    WriteSource("a.txt", "alpha");
    WriteFile("src/huge.bin", "");
    // 1 << 32 bytes is one more than a 32-bit size field holds; resize_file makes the file without
    // writing its data.
    std::filesystem::resize_file(Path("src/huge.bin"), std::uint64_t{1} << 32);  // sparse
    EXPECT_THROW(zip.Zip(), EUnsupportedZip);
    // The refusal comes before a.zip is even created.
    EXPECT_FALSE(Exists("a.zip"));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(ZipperTest, MoreThan65535EntriesAreRefused) {
    std::vector<testing::TestEntry> entries;
    char name[16];
    // 65535 is the most a 16-bit entry count can hold, so the archive is full before one.txt.
    for (int i = 0; i < 65535; ++i) {
        std::snprintf(name, sizeof name, "f%05d", i);
        entries.push_back({name, ""});
    }
    const Bytes full = testing::BuildArchive(entries);
    WriteArchive(full);
    WriteSource("one.txt", "more");
    zip.FilesList = {"one.txt"};
    EXPECT_THROW(zip.Zip(), EUnsupportedZip);
    // The full archive keeps its size.
    EXPECT_EQ(std::filesystem::file_size(Path("a.zip")), full.size());
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(ZipperTest, SpanningAndTinyBlocksAreRefusedBeforeAnythingIsWritten) {
    WriteSource("a.txt", "alpha");
    TMultiZipInfo info;
    info.MultiMode = TMultiMode::mmSpan;
    zip.SetMultiZipInfo(info);
    // Spanning is refused, and so is a block size of 1000.
    EXPECT_THROW(zip.Zip(), EUnsupportedZip);
    info.MultiMode = TMultiMode::mmBlocks;
    info.BlockSize = 1000;
    zip.SetMultiZipInfo(info);
    EXPECT_THROW(zip.Zip(), EUnsupportedZip);
    // No archive or part file appears beside the source.
    EXPECT_TRUE(AllFiles() == std::set<std::string>{"src/a.txt"});
}

class ZipperBlocksTest : public testing::ZipperFixture {
protected:
    void SetUp() override {
        ZipperFixture::SetUp();
        TMultiZipInfo info;
        info.MultiMode = TMultiMode::mmBlocks;
        // Every part, the first included, gets the smallest size allowed.
        info.BlockSize = info.FirstBlockSize = TMultiZipInfo::MinBlockSize;
        zip.SetMultiZipInfo(info);
    }
};

TEST_F(ZipperBlocksTest, ASplitSetReadsBackUnderItsLastPartsName) {
    const Files files{{"a.bin", Noise(70000, 9)}, {"b.bin", Noise(140000, 10)}, {"c.txt", "small"}};
    for (const auto& [name, data] : files) WriteSource(name, data);
    // Over 210,000 bytes of noise spread across four parts, and the zipper's name becomes that of
    // the last part, a.004.
    EXPECT_EQ(zip.Zip(), 3);
    EXPECT_EQ(zip.ZipName(), Path("a.004"));
    EXPECT_EQ(zip.NumberOfParts(), 4);
    // The first part is filled to exactly the block size.
    EXPECT_EQ(std::filesystem::file_size(Path("a.001")), std::uint64_t{TMultiZipInfo::MinBlockSize});
    EXPECT_FALSE(Exists("a.zip"));
    // Reading starts from the last part, which holds the end record.
    EXPECT_EQ(ReadBack("a.004"), files);

    // Updating the set rewrites it whole.
    WriteSource("d.txt", "more");
    zip.FilesList = {"*"};
    EXPECT_EQ(zip.Zip(), 1);
    EXPECT_EQ(ReadBack("a.004").size(), 4u);
    EXPECT_TRUE(StrayFiles().empty());

    // A missing part is an error at once, asked for only once.
    std::filesystem::remove(Path("a.002"));
    TUnzipper reader;
    reader.SetZipName(Path("a.004"));
    int asked = 0;
    // Each request derives the next part's name from the name given and the disk number.
    reader.OnGetNextDisk = [&](TUnzipper&, int disk, std::string& name) {
        ++asked;
        name = PartFileName(name, disk);
    };
    EXPECT_THROW(reader.ReadZip(), EIncompleteZip);
    EXPECT_EQ(asked, 2);
}

// End records that name parts the set does not have give clear errors.
TEST_F(ZipperBlocksTest, BrokenPartNumbersAreRefused) {
    WriteSource("a.bin", Noise(100000, 11));
    ASSERT_EQ(zip.Zip(), 1);
    const std::string last = ReadFile("a.002");
    // The last end signature in the last part.
    const std::size_t end = last.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    // In the end record, offset 4 holds the number of this disk and offset 6 the disk where the
    // central directory starts; 7 names a part this two-part set lacks.
    for (const std::size_t field : {4u, 6u}) {  // this disk, disk where the directory starts
        SCOPED_TRACE(field);
        std::string broken = last;
        broken[end + field] = 7;
        WriteFile("a.002", broken);
        TUnzipper reader;
        reader.SetZipName(Path("a.002"));
        EXPECT_THROW(reader.ReadZip(), Exception);
        // A refused read leaves no entries.
        EXPECT_EQ(reader.Count(), 0);
    }
}

TEST_F(ZipperBlocksTest, ASetThatFitsOnePartKeepsThePlainName) {
    WriteSource("a.txt", "alpha");
    EXPECT_EQ(zip.Zip(), 1);
    // A set that fits one block is written as a plain archive: no a.001, and its end record says
    // disk 0.
    EXPECT_EQ(zip.ZipName(), Path("a.zip"));
    EXPECT_EQ(zip.EndCentral().thisDisk, 0);
    EXPECT_FALSE(Exists("a.001"));
    EXPECT_EQ(ReadBack(), (Files{{"a.txt", "alpha"}}));
}

}  // namespace
}  // namespace orrisel::zip
