/*
 * Drives TUnzipper end to end on archives built in memory and written to disk. The tests cover
 * pattern selection, folder handling, overwrite modes, password retries, damaged and unsupported
 * entries, missing or cut-off central directories, comments and sorting, attribute restoration,
 * cancellation, question-mark name prompts and self-extractor scanning. Each test sets public
 * properties and event callbacks, then checks the files under out, the LastReport failures and the
 * messages the fixture recorded.
 */
#include "UnzipFixture.h"

#include "platform/os/FileSystem.h"
#include "zip/FileUtils.h"
#include "zip/ZipErrors.h"

namespace orrisel::zip {
namespace {

using testing::TestEntry;
using testing::UnzipFixture;

// A long shared body. The third field of a test entry is the compression method, as the
// unsupported method 9 message below shows.
const std::string Text(3000, 'x');

class UnzipperTest : public UnzipFixture {};

TEST_F(UnzipperTest, SelectsByPatternAndRecreatesFolders) {
    WriteArchive(testing::BuildArchive({{"Data/MainDb.Dat", "table", 0},
                                        {"Data/MainDb.Idx", Text, 8},
                                        {"Memo/Week.Dat", "memo"},
                                        {"Config.ini", "ini"},
                                        {"Data/", ""}}));
    // Patterns match regardless of case: *.dat takes both .Dat entries and config.INI takes
    // Config.ini, hence 2 + 1.
    unzip.FilesList = {"*.dat", "config.INI"};
    EXPECT_EQ(unzip.UnZip(), 2 + 1);
    EXPECT_EQ(ReadFile("out/MainDb.Dat"), "table");  // without RecreateDirs: flat
    EXPECT_EQ(ReadFile("out/Week.Dat"), "memo");
    EXPECT_FALSE(Exists("out/MainDb.Idx"));

    unzip.RecreateDirs = true;
    // The pattern with a drive prefix does not match the stored Data\MainDb.Dat, as the wildcard
    // table also shows, so only the .Idx entry is extracted.
    unzip.FilesList = {"data\\*.idx", "c:\\data\\*.dat"};
    int started = -1;
    std::int64_t total = 0;
    // Receives the selected count and the uncompressed byte total before extraction starts.
    unzip.OnStartUnZipInfo = [&](TUnzipper&, int n, std::int64_t bytes, bool&) { started = n, total = bytes; };
    EXPECT_EQ(unzip.UnZip(), 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(total, static_cast<std::int64_t>(Text.size()));
    EXPECT_EQ(ReadFile("out/Data/MainDb.Idx"), Text);

    unzip.DoAll = true;
    // The root folder is matched to the stored Data/ regardless of case, while entries outside it,
    // such as Memo/Week.Dat, keep their full path.
    unzip.SetRootDir("data");
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    EXPECT_EQ(unzip.UnZip(), 5);  // the folder entry counts too
    EXPECT_EQ(ReadFile("out/MainDb.Idx"), Text);  // RootDir taken off the stored folder
    EXPECT_EQ(ReadFile("out/Memo/Week.Dat"), "memo");
    EXPECT_EQ(unzip.LastReport().selected, 5);
    EXPECT_TRUE(unzip.LastReport().failures.empty());
}

TEST_F(UnzipperTest, OverwriteModesKeepOrReplaceTheExistingFile) {
    // Packs the DOS date and time fields, with the year offset from 1980 in bits 25 and up, then
    // month, day and hour, and minutes and seconds left at zero.
    const std::uint32_t dos2020 = (40u << 25) | (6u << 21) | (15u << 16) | (12u << 11);
    const TDateTime entryTime = DosDateTimeToDateTime(dos2020);
    struct Case {
        TUZOverwriteMode mode;
        double fileAge;  // days relative to the entry
        TMessageAnswer answer;
        bool replaced;
    };
    // ifNewer replaces only when the entry is newer than the file (file at -1 day), and ifOlder
    // only when the entry is older (file at +1 day). Equal times replace under neither, and Never
    // ignores a Yes answer.
    const Case cases[] = {
        {TUZOverwriteMode::Always, 0, TMessageAnswer::No, true},
        {TUZOverwriteMode::Never, -5, TMessageAnswer::Yes, false},
        {TUZOverwriteMode::Prompt, 0, TMessageAnswer::Yes, true},
        {TUZOverwriteMode::Prompt, 0, TMessageAnswer::No, false},
        {TUZOverwriteMode::ifNewer, -1, TMessageAnswer::No, true},
        {TUZOverwriteMode::ifNewer, 0, TMessageAnswer::No, false},
        {TUZOverwriteMode::ifOlder, 1, TMessageAnswer::No, true},
        {TUZOverwriteMode::ifOlder, -1, TMessageAnswer::No, false},
    };
    WriteArchive(testing::BuildArchive({TestEntry{"f.txt", "new", 0, "", false, dos2020}}));
    for (const Case& c : cases) {
        // Each case restarts from the same old file, with its modified time set relative to the
        // entry time.
        WriteFile("out/f.txt", "old");
        os::SetFileModified(Path("out/f.txt"), entryTime + c.fileAge);
        messages.shown.clear();
        messages.answer = c.answer;
        std::vector<TSkipReason> skipped;
        unzip.OnSkippingFile = [&](TUnzipper&, TSkipReason r, const std::string&, int) { skipped.push_back(r); };
        unzip.OverwriteMode = c.mode;
        unzip.DoAll = true;
        EXPECT_EQ(unzip.UnZip(), c.replaced ? 1 : 0) << static_cast<int>(c.mode);
        EXPECT_EQ(ReadFile("out/f.txt"), c.replaced ? "new" : "old") << static_cast<int>(c.mode);
        EXPECT_EQ(skipped.size(), c.replaced ? 0u : 1u);
        if (!c.replaced) {
            EXPECT_EQ(skipped[0], TSkipReason::NotOverwritten);
        }
        if (c.mode == TUZOverwriteMode::Prompt) {
            EXPECT_EQ(messages.shown, std::vector<std::string>{"File Exists Alert: Replace existing file f.txt?"});
        }
    }
    EXPECT_EQ(AllFiles(), (std::set<std::string>{"a.zip", "out/f.txt"}));  // no temporary file left
}

TEST_F(UnzipperTest, PasswordsAreRetriedThroughTheHandlerOnly) {
    const std::string secret = Text + "secret";
    WriteArchive(testing::BuildArchive({{"plain.txt", "plain"},
                                        {"s.txt", secret, 8, "right"},
                                        {"d.txt", "descriptor", 0, "right", true, 0x5A8C6B21}}));
    WriteFile("out/s.txt", "keep me");
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    unzip.Password = "wrong";
    // With the wrong password and no OnBadPassword handler, only plain.txt is written. Both
    // encrypted entries fail, the first with BadPassword, and the existing s.txt is left as it
    // was.
    EXPECT_EQ(unzip.UnZip(), 1);
    ASSERT_EQ(unzip.LastReport().failures.size(), 2u);
    EXPECT_EQ(unzip.LastReport().failures[0].reason, TSkipReason::BadPassword);
    EXPECT_EQ(ReadFile("out/s.txt"), "keep me");

    std::vector<std::string> offered;
    // The handler receives the rejected password and may replace it. It is called only once here,
    // so the corrected password carries on to d.txt.
    unzip.OnBadPassword = [&](TUnzipper&, int, std::string& password) {
        offered.push_back(password);
        password = "right";
    };
    EXPECT_EQ(unzip.UnZip(), 3);
    EXPECT_EQ(offered, std::vector<std::string>{"wrong"});
    EXPECT_EQ(ReadFile("out/s.txt"), secret);
    EXPECT_EQ(ReadFile("out/d.txt"), "descriptor");  // checked against the DOS time
}

TEST_F(UnzipperTest, BadCrcAndUnsupportedMethodsLeaveExistingFilesIntact) {
    testing::Bytes bytes = testing::BuildArchive({{"crc.txt", "abcdef"}, {"m9.txt", "data", 9}, {"m7.txt", "x", 7}});
    // The local header is 30 bytes plus the 7-byte name crc.txt, so offset 37 is the first data
    // byte. XOR 0x20 turns 'a' into 'A', which the calc check below confirms.
    bytes[30 + 7] ^= 0x20;  // first data byte of crc.txt
    WriteArchive(bytes);
    for (const char* name : {"out/crc.txt", "out/m9.txt", "out/m7.txt"}) WriteFile(name, "precious");
    std::uint32_t calc = 0, stored = 0;
    unzip.OnBadCRC = [&](TUnzipper&, std::uint32_t c, std::uint32_t s, int) { calc = c, stored = s; };
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    // Nothing is extracted: crc.txt is damaged and methods 9 and 7 are unsupported, giving three
    // failures.
    EXPECT_EQ(unzip.UnZip(), 0);
    EXPECT_EQ(stored, Crc32("abcdef", 6));
    EXPECT_EQ(calc, Crc32("Abcdef", 6));
    const auto& failures = unzip.LastReport().failures;
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].reason, TSkipReason::Damaged);
    EXPECT_EQ(failures[1].reason, TSkipReason::UnsupportedMethod);
    EXPECT_EQ(failures[1].message, "unsupported compression method 9");
    EXPECT_EQ(messages.shown.size(), 2u);
    for (const char* name : {"out/crc.txt", "out/m9.txt", "out/m7.txt"}) EXPECT_EQ(ReadFile(name), "precious");
    // Four files means the archive plus the three untouched originals, with no temporary file
    // left.
    EXPECT_EQ(AllFiles().size(), 4u);
}

TEST_F(UnzipperTest, MissingOrDamagedDirectories) {
    WriteArchive({});
    // An empty file has no end record, so the default incomplete mode throws EIncompleteZip and
    // the zip name is cleared. Under izAssumeBad the same file throws EBadZipFile instead.
    EXPECT_THROW(unzip.UnZip(), EIncompleteZip);
    EXPECT_EQ(unzip.ZipName(), "");
    WriteArchive({});
    unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    EXPECT_THROW(unzip.UnZip(), EBadZipFile);

    // The directory cut off: rebuilt from the local headers.
    testing::Bytes bytes = testing::BuildArchive({{"one.txt", "first"}, {"two/t.txt", Text, 8}});
    // Each local header is 30 bytes plus its name (7 for one.txt, 9 for two/t.txt) plus its data:
    // 5 stored bytes, then Text coded with method 8. Keeping 10 bytes beyond that cuts off the
    // central directory.
    const std::size_t localEnd = 30 + 7 + 5 + 30 + 9 + testing::Coded({"", Text, 8}).size();
    bytes.resize(localEnd + 10);
    WriteArchive(bytes);
    TIncompleteZipMode asked = TIncompleteZipMode::izAssumeMulti;
    unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
    // The handler sees the mode set before the run and switches it to izAssumeBad, under which
    // both entries are still extracted.
    unzip.OnInCompleteZip = [&](TUnzipper&, TIncompleteZipMode& mode) {
        asked = mode;
        mode = TIncompleteZipMode::izAssumeBad;
    };
    unzip.DoAll = true;
    unzip.RecreateDirs = true;
    EXPECT_EQ(unzip.UnZip(), 2);
    EXPECT_EQ(asked, TIncompleteZipMode::izAssumeMulti);
    EXPECT_EQ(ReadFile("out/two/t.txt"), Text);
}

TEST_F(UnzipperTest, CommentsQueriesAndSorting) {
    TestEntry big{"b/big.txt", Text, 8};
    big.dosDateTime = 0x5C210000;  // 2026-01-01, newer than the others
    WriteArchive(testing::BuildArchive({{"z.txt", "zz"}, big, {"a.txt", "a"}}, "archive note"));
    unzip.ReadZip();
    EXPECT_FALSE(unzip.EndCentral().comment.has_value());
    EXPECT_EQ(unzip.GetZipComment(), "archive note");
    EXPECT_EQ(unzip.GetFileComment(0), "");
    ASSERT_EQ(unzip.Count(), 3);
    unzip.Sort(TZipSortMode::ByName);
    EXPECT_EQ(unzip.FileName(0), "a.txt");
    // The entry was built with a slash, but FullName gives the path with a backslash.
    EXPECT_EQ(unzip.Entry(1).FullName(), "b\\big.txt");
    unzip.Sort(TZipSortMode::ByDate);
    // The newest entry sorts first by date, and FileName gives the name without its folder.
    EXPECT_EQ(unzip.FileName(0), "big.txt");
    // Index 3 is past the three entries.
    EXPECT_THROW(unzip.FileName(3), EListError);
    unzip.SetZipComment("changed");
    // Setting the comment marks the end record as changed.
    EXPECT_TRUE(unzip.EndCentral().commentChanged);
}

TEST_F(UnzipperTest, AttributesAndDatesAreRestoredWithoutSetIdBits) {
    const std::uint32_t unixMode = 0104755;  // set-uid, rwxr-xr-x regular file
    // The Unix mode goes in the high 16 bits of the external attributes.
    TestEntry tool{"tool", "#!/bin/sh\n", 0, "", false, 0x5A8C6B21, unixMode << 16, 0x031E};
    // 0x21 sets the DOS read-only and archive attribute bits.
    TestEntry readOnly{"ro.txt", "r", 0, "", false, 0x5A8C6B21, 0x21};
    WriteArchive(testing::BuildArchive({tool, readOnly}));
    unzip.DoAll = true;
    EXPECT_EQ(unzip.UnZip(), 2);
    const auto perms = std::filesystem::status(Path("out/tool")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    // The execute bits are kept while the set-uid bit from the stored mode is dropped.
    EXPECT_EQ(perms & std::filesystem::perms::set_uid, std::filesystem::perms::none);
    EXPECT_TRUE(os::IsReadOnlyFile(Path("out/ro.txt")));
    EXPECT_EQ(GetFileDateTime(Path("out/ro.txt")), DosDateTimeToDateTime(0x5A8C6B21));
    // A read-only file is replaced only when that is asked for.
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    // Both files now exist: tool is replaced, but the read-only ro.txt fails with CannotCreate.
    EXPECT_EQ(unzip.UnZip(), 1);
    EXPECT_EQ(unzip.LastReport().failures.at(0).reason, TSkipReason::CannotCreate);
    unzip.ReplaceReadOnly = true;
    EXPECT_EQ(unzip.UnZip(), 2);
}

TEST_F(UnzipperTest, CancelStopsTheRunAndKeepsTheOldFile) {
    const std::string big(100000, 'b');
    WriteArchive(testing::BuildArchive({{"big.dat", big}, {"next.dat", "n"}}));
    WriteFile("out/big.dat", "old");
    int pumps = 0;
    messages.onPump = [&] {
        // Cancels on the third message pump, before big.dat is finished.
        if (++pumps == 3) unzip.Cancel();
    };
    int completed = -1;
    unzip.OnUnZipComplete = [&](TUnzipper&, int n) { completed = n; };
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    try {
        unzip.UnZip();
        FAIL() << "not canceled";
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User Aborted Operation");
    }
    // OnUnZipComplete still fires, reporting zero finished files.
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(ReadFile("out/big.dat"), "old");
    // Neither a temporary file nor next.dat is left behind.
    EXPECT_EQ(AllFiles(), (std::set<std::string>{"a.zip", "out/big.dat"}));
    // The flag does not outlive the run.
    EXPECT_EQ(unzip.UnZip(), 2);
    EXPECT_EQ(ReadFile("out/big.dat"), big);
}

TEST_F(UnzipperTest, NamesEndingInAQuestionMarkAskTheUser) {
    WriteArchive(testing::BuildArchive({{"f.txt", "f"}}));
    // The chooser's answer is set before the question-mark name, so SetZipName can take it.
    messages.chosen = Path("a.zip");
    unzip.SetZipName(Path("?"));
    EXPECT_EQ(unzip.ZipName(), Path("a.zip"));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"chooser: Open a Zip File"});
    messages.chosen = Path("out");
    // The folder is picked through ChooseDirectory, which the recorder does not log.
    unzip.SetDestDir("?");
    EXPECT_EQ(unzip.DestDir(), Path("out"));
    messages.chosen.reset();
    // With nothing chosen, both setters throw EUserCanceled and keep the previous name. A longer
    // name ending in ? asks as well.
    EXPECT_THROW(unzip.SetZipName("other?"), EUserCanceled);
    EXPECT_THROW(unzip.SetDestDir("?"), EUserCanceled);
    EXPECT_EQ(unzip.ZipName(), Path("a.zip"));
}

TEST_F(UnzipperTest, SelfExtractorWithoutDirectoryIsScannedFromItsArchivePart) {
    testing::Bytes bytes(14000, 'x');
    // A local-header signature is planted in the program bytes, yet extraction below still finds
    // the real entry placed after all 14000 filler bytes.
    const std::string decoy = "PK\x03\x04 in the program part";
    std::copy(decoy.begin(), decoy.end(), bytes.begin() + 100);
    testing::Bytes archive = testing::BuildArchive({{"f.txt", "inside"}});
    archive.resize(30 + 5 + 6);  // local header and data only
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    WriteArchive(bytes, "setup.EXE");
    unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    unzip.DoAll = true;
    EXPECT_EQ(unzip.UnZip(), 1);
    EXPECT_EQ(ReadFile("out/f.txt"), "inside");
}

}  // namespace
}  // namespace orrisel::zip
