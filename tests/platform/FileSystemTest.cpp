/*
 * Exercises the file-system layer inside a temporary test directory. Names resolve to the spelling
 * already on disk whatever their letter case or separators, while the as-spelt checks accept only
 * the exact name. Delete, rename, copy and move fail with a sharing violation while a File holds
 * the name, and copy and move keep the source's modification time. Wildcard search ignores case
 * and takes a double-byte character as one, unique names skip numbers taken in any spelling, and
 * the temporary directory follows TMPDIR. Failures are compared by the OsErrorKind that KindOf
 * extracts.
 */
#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/TempNames.h"

#include "platform/FileFixture.h"
#include "tools/SecondFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace orrisel::os {
namespace {

using testing::TempDirTest;

using FileSystemTest = TempDirTest;

// ResolvePath maps each part of the asked name to an existing entry that matches without regard to
// case. A part with no match keeps the asked spelling, so a new file in a resolved folder and a
// missing folder both come back as written.
TEST_F(FileSystemTest, ResolvesNamesWithoutRegardToCase) {
    WriteText("Data/MainDb.Dat", "x");
    WriteText("Data/\xC7\xD1.Dat", "x");  // a Korean name
    struct Case {
        std::string asked, resolved;
    } cases[] = {
        {"Data/MainDb.Dat", "Data/MainDb.Dat"},
        {"data\\MAINDB.DAT", "Data/MainDb.Dat"},
        {"DATA/maindb.dat", "Data/MainDb.Dat"},
        {"data/new.dat", "Data/new.dat"},         // a new file keeps its spelling
        {"missing/X.dat", "missing/X.dat"},
        {"data/\xC7\xD1.DAT", "Data/\xC7\xD1.Dat"},
        {"data/./maindb.dat", "Data/MainDb.Dat"},
        {"Data//./MainDb.Dat", "Data/MainDb.Dat"},  // exact, spelt untidily
        {"Data/maindb.dat", "Data/MainDb.Dat"},     // exact folder, name differs in case
        {"Data/../Data/maindb.dat", "Data/../Data/MainDb.Dat"},
        {"Data/new.dat", "Data/new.dat"},
        {"Twin/a.dat", "Twin/a.dat"},  // two spellings: the exact one wins
        {"twin/A.DAT", "Twin/A.DAT"},
        {"twin/a.dat", "Twin/a.dat"},
    };
    // These are written after the table but before any lookup. Twin holds two names that differ
    // only in case, so a loose match is ambiguous and the exact spelling of the file part decides
    // which one is returned.
    WriteText("Twin/a.dat", "x");
    WriteText("Twin/A.DAT", "x");
    // Dot parts and doubled slashes are dropped from the result, but a .. part stays as asked, as
    // the Data/../Data case shows.
    for (const Case& c : cases) EXPECT_EQ(ResolvePath(Path(c.asked)), Path(c.resolved)) << c.asked;
    EXPECT_TRUE(FileExists(Path("DATA\\MAINDB.dat")));
    // FileExists is false for a name that matches a directory; DirectoryExists answers that case,
    // also without regard to case.
    EXPECT_FALSE(FileExists(Path("data")));
    EXPECT_TRUE(DirectoryExists(Path("DATA")));
    // An open resolves its name the same way, and the File records the spelling on disk as its
    // path.
    File f = File::Open(Path("data/maindb.dat"), FileAccess::ReadOnly, ShareMode::DenyNone);
    EXPECT_EQ(f.Path(), Path("Data/MainDb.Dat"));
    EXPECT_EQ(NormalizeSeparators("a\\b\\c"), "a/b/c");
}

// A table's open asks whether its journal exists under exactly the name it
// derived: the answer is the one a path object's look at the system's
// spelling of the name gives, and no other letter case counts.
TEST_F(FileSystemTest, AFileAsSpeltIsFoundByOneLookAtThatName) {
    WriteText("Data/MainDb.JNL", "x");
    WriteText("Data/\xC7\xD1.JNL", "x");  // a Korean name
    // One link points at an existing journal and one at a name never written, so a dangling link
    // must count as no file.
    std::filesystem::create_symlink(Path("Data/MainDb.JNL"), Path("Data/Link.JNL"));
    std::filesystem::create_symlink(Path("Data/Gone.JNL"), Path("Data/Dangling.JNL"));
    const struct Case {
        std::string name;
        bool found;
    } cases[] = {
        {"Data/MainDb.JNL", true},     {"Data/maindb.jnl", false},     {"DATA/MainDb.JNL", false},
        {"Data\\MainDb.JNL", true},    {"Data/\xC7\xD1.JNL", true},    {"Data/\xC7\xD1.jnl", false},
        {"Data", false},               {"Data/Missing.JNL", false},    {"Data/Link.JNL", true},
        {"Data/Dangling.JNL", false},  {"Data/\xFF\xFF.JNL", false},
    };
    for (const Case& c : cases) {
        std::error_code error;
        bool general = false;
        try {
            // is_regular_file follows links and looks only at the exact system spelling that
            // SystemPath produces, so another letter case is never found.
            general = std::filesystem::is_regular_file(SystemPath(Path(c.name)), error);
        } catch (const EOSError&) {
            general = false;  // no system spelling: no file
        }
        EXPECT_EQ(general, c.found) << c.name;
        // FileExistsAsSpelt must give the same answer in every case. A name SystemPath refuses
        // counts as absent rather than throwing, since a throw would fail this check.
        EXPECT_EQ(FileExistsAsSpelt(Path(c.name)), c.found) << c.name;
    }
}

// A name spelt as given must be the one the whole conversion gives: a
// backslash or a byte past ASCII anywhere, first or last, sends the name
// through it; a name it cannot convert is refused either way.
TEST(SystemPath, IsTheConversionOfTheNameWithItsSeparatorsTurned) {
    // The list puts backslashes and bytes above ASCII first, in the middle and last, and past the
    // first 100 characters of long names, so no name may skip the conversion.
    const std::string names[] = {
        "/tmp/Data/MainDb.Dat", "MainDb.Dat", "a", ".", "/",
        "\\", "Data\\MainDb.Dat", "\\Data/MainDb.Dat", "Data/MainDb.Dat\\",
        "\xC7\xD1.Dat", "Data/\xC7\xD1", "Data\\\xC7\xD1.JNL", "\x7F\x01 name",
        "Data/\xFF\xFF.JNL", "\xFF", std::string(100, 'x') + "\xC7\xD1" + std::string(37, 'y'),
        std::string(100, 'x') + "\\" + std::string(37, 'y'), std::string(257, 'z'),
    };
    for (const std::string& name : names) {
        std::string turned = name;
        // The expected spelling turns every backslash into a slash first, then converts the whole
        // name from CP949 to UTF-8.
        std::replace(turned.begin(), turned.end(), '\\', '/');
        std::string general;
        bool converts = true;
        try {
            general = Cp949ToUtf8(turned);
        } catch (const EEncodingError&) {
            converts = false;
        }
        // The name handed over without a copy spells what the conversion does.
        if (converts) {
            EXPECT_EQ(SystemPath(name), general) << name;
            EXPECT_EQ(std::string(SystemName(name).c_str()), general) << name;
        } else {
            // When the conversion throws EEncodingError, both SystemPath and SystemName report an
            // EOSError instead.
            EXPECT_THROW(SystemPath(name), EOSError) << name;
            EXPECT_THROW(SystemName{name}, EOSError) << name;
        }
    }
    // An empty name is refused by both.
    EXPECT_THROW(SystemPath(""), EOSError);
    EXPECT_THROW(SystemName{std::string()}, EOSError);
}

// While the file is open in either share mode, delete and rename fail, even through another letter
// case of its name, and the refusal leaves the content and the target untouched.
TEST_F(FileSystemTest, DeleteAndRenameAreRefusedWhileOpen) {
    WriteText("a.dat", "a");
    WriteText("b.dat", "b");
    for (ShareMode share : {ShareMode::DenyNone, ShareMode::Exclusive}) {
        File open = File::Open(Path("a.dat"), FileAccess::ReadOnly, share);
        EXPECT_EQ(KindOf([&] { DeleteFile(Path("A.DAT")); }), OsErrorKind::SharingViolation);
        EXPECT_EQ(KindOf([&] { RenameFile(Path("a.dat"), Path("c.dat")); }), OsErrorKind::SharingViolation);
    }
    EXPECT_EQ(ReadText("a.dat"), "a");
    EXPECT_FALSE(OnDisk("c.dat"));
    struct Case {
        const char* name;
        std::function<void()> action;
        OsErrorKind kind;
    } failures[] = {
        {"onto another file", [&] { RenameFile(Path("a.dat"), Path("b.dat")); }, OsErrorKind::FileExists},
        {"onto another spelling", [&] { RenameFile(Path("a.dat"), Path("B.DAT")); }, OsErrorKind::FileExists},
        {"missing source", [&] { RenameFile(Path("x.dat"), Path("y.dat")); }, OsErrorKind::FileNotFound},
        {"delete missing", [&] { DeleteFile(Path("x.dat")); }, OsErrorKind::FileNotFound},
    };
    // Renaming onto a name that exists in any letter case fails with FileExists; a missing source
    // or a missing delete target gives FileNotFound.
    for (const Case& c : failures) EXPECT_EQ(KindOf(c.action), c.kind) << c.name;
    EXPECT_EQ(ReadText("b.dat"), "b");

    // A rename between two spellings of one file is allowed and changes only the case on disk; it
    // does not trip the FileExists check above.
    RenameFile(Path("A.dat"), Path("A.DAT"));  // only the letter case changes
    EXPECT_TRUE(OnDisk("A.DAT"));
    EXPECT_FALSE(OnDisk("a.dat"));
    // The old spelling still resolves to A.DAT, so the lowercase name works as the source here.
    RenameFile(Path("a.dat"), Path("c.dat"));
    EXPECT_EQ(ReadText("c.dat"), "a");
    DeleteFile(Path("C.dat"));
    EXPECT_FALSE(OnDisk("c.dat"));
}

TEST_F(FileSystemTest, CopiesContentAndTime) {
    WriteText("src.dat", std::string(200000, 'q'));
    // Both access and modification time are set to 1000000000 seconds; together with the
    // 200000-byte content, this time is what the copy must carry over.
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Path("src.dat").c_str(), old, 0);
    WriteText("dst.dat", "old");
    // With the third argument true, a copy onto an existing target is refused; the source spelt in
    // another case still resolves.
    EXPECT_EQ(KindOf([&] { CopyFile(Path("SRC.dat"), Path("dst.dat"), true); }), OsErrorKind::FileExists);
    {
        // A target held open, even with DenyNone, cannot be overwritten.
        File busy = File::Open(Path("dst.dat"), FileAccess::ReadOnly, ShareMode::DenyNone);
        EXPECT_EQ(KindOf([&] { CopyFile(Path("src.dat"), Path("dst.dat"), false); }), OsErrorKind::SharingViolation);
    }
    {
        // An exclusive open of the source blocks reading it for a copy.
        File locked = File::Open(Path("src.dat"), FileAccess::ReadOnly, ShareMode::Exclusive);
        EXPECT_EQ(KindOf([&] { CopyFile(Path("src.dat"), Path("new.dat"), false); }), OsErrorKind::SharingViolation);
    }
    EXPECT_EQ(ReadText("dst.dat"), "old");
    // A target spelt in another case writes into the existing dst.dat rather than creating
    // DST.dat.
    CopyFile(Path("SRC.dat"), Path("DST.dat"), false);
    EXPECT_EQ(ReadText("dst.dat"), std::string(200000, 'q'));
    EXPECT_FALSE(OnDisk("DST.dat"));
    std::vector<FoundFile> found = FindFiles(dir_, "dst.*");
    ASSERT_EQ(found.size(), 1u);
    // FindFiles reads back the copied file's modification time, which must equal the source's.
    EXPECT_EQ(found[0].modifiedUnixSeconds, 1000000000);
}

TEST_F(FileSystemTest, MovesFilesOntoAnotherFileSystem) {
    // A folder on another file system means MoveFile cannot rely on a rename; the test is skipped
    // when no such folder is found.
    const std::string other = orrisel::testing::FolderOnAnotherFileSystem(dir_);
    if (other.empty()) GTEST_SKIP() << "no second file system at hand";
    const std::string source = other + "/T0.DAT";
    std::ofstream(source, std::ios::binary) << std::string(100000, 'm');
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, source.c_str(), old, 0);
    WriteText("taken.dat", "mine");
    // A taken target name is refused before anything moves.
    EXPECT_EQ(KindOf([&] { MoveFile(source, Path("taken.dat")); }), OsErrorKind::FileExists);
    {
        // Any open of the source, even DenyNone, blocks the move.
        File busy = File::Open(source, FileAccess::ReadOnly, ShareMode::DenyNone);
        EXPECT_EQ(KindOf([&] { MoveFile(source, Path("moved.dat")); }), OsErrorKind::SharingViolation);
    }
    EXPECT_EQ(ReadText("taken.dat"), "mine");
    EXPECT_TRUE(FileExists(source));
    MoveFile(source, Path("moved.dat"));
    EXPECT_FALSE(FileExists(source));
    EXPECT_EQ(ReadText("moved.dat"), std::string(100000, 'm'));
    const std::vector<FoundFile> found = FindFiles(dir_, "*");
    // Only taken.dat and moved.dat may remain, so no partly written file survives the cross-device
    // copy.
    ASSERT_EQ(found.size(), 2u) << "a part file left behind";
    EXPECT_EQ(found[0].name, "moved.dat");
    EXPECT_EQ(found[0].modifiedUnixSeconds, 1000000000);
    // And back, where a rename would not do either.
    MoveFile(Path("moved.dat"), other + "/back.dat");
    EXPECT_FALSE(OnDisk("moved.dat"));
    // The folder on the other file system is removed here.
    std::filesystem::remove_all(other);
}

TEST_F(FileSystemTest, ModificationTimeInLocalTime) {
    WriteText("t.dat", "x");
    // Stamps are TDateTime values in local time, and each must read back unchanged, including a
    // bare date at midnight and 23:59:59.
    const TDateTime stamps[] = {EncodeDate(2005, 1, 2) + EncodeTime(14, 5, 8, 0), EncodeDate(1999, 12, 31),
                                EncodeDate(2024, 7, 1) + EncodeTime(23, 59, 59, 0)};
    for (TDateTime stamp : stamps) {
        SetFileModified(Path("T.DAT"), stamp);
        ASSERT_TRUE(FileModified(Path("t.dat")));
        EXPECT_EQ(*FileModified(Path("t.dat")), stamp);
    }
    // For a missing file FileModified gives an empty optional, while setting its time throws
    // EOSError.
    EXPECT_FALSE(FileModified(Path("none.dat")));
    EXPECT_THROW(SetFileModified(Path("none.dat"), stamps[0]), EOSError);
}

TEST_F(FileSystemTest, FindsFilesByWildcard) {
    // Every entry is two bytes long, which the size check at the end relies on.
    for (const char* name : {"Main.Dat", "main.idx", "Other.DAT", "readme", "\xC7\xD1.dat"}) WriteText(name, "12");
    std::filesystem::create_directory(Path("Sub.dat"));
    chmod(Path("readme").c_str(), 0444);
    auto names = [&](const std::string& pattern) {
        std::vector<std::string> out;
        for (const FoundFile& f : FindFiles(dir_, pattern)) out.push_back(f.name);
        return out;
    };
    using Names = std::vector<std::string>;
    // Matching ignores case and includes directories such as Sub.dat; the expected lists also fix
    // the order in which FindFiles returns entries.
    EXPECT_EQ(names("*.dat"), (Names{"Main.Dat", "Other.DAT", "Sub.dat", "\xC7\xD1.dat"}));
    EXPECT_EQ(names("MAIN.*"), (Names{"Main.Dat", "main.idx"}));
    // *.* matches all six entries, readme included, which has no dot.
    EXPECT_EQ(names("*.*").size(), 6u);
    EXPECT_EQ(names("?.dat"), (Names{"\xC7\xD1.dat"}));  // ? takes a whole double-byte character
    EXPECT_TRUE(names("*.zip").empty());
    // A missing directory gives an empty list, not an error.
    EXPECT_TRUE(FindFiles(Path("nowhere"), "*").empty());
    std::vector<FoundFile> all = FindFiles(dir_, "*");
    auto find = [&](const std::string& n) {
        return *std::find_if(all.begin(), all.end(), [&](const FoundFile& f) { return f.name == n; });
    };
    EXPECT_TRUE(find("Sub.dat").isDirectory);
    // readOnly reflects the 0444 mode set above.
    EXPECT_TRUE(find("readme").readOnly);
    EXPECT_FALSE(find("Main.Dat").readOnly);
    EXPECT_EQ(find("Main.Dat").size, 2u);
}

TEST(Wildcard, Matches) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},    {"ABC", "abc", true},    {"abc", "a?c", true},   {"ac", "a?c", false},
        {"abc", "*", true},      {"", "*", true},         {"abc", "a*", true},    {"abc", "*c", true},
        {"abc", "*b", false},    {"abcbc", "*bc", true},  {"readme", "*.*", true}, {"a.b.c", "*.c", true},
        {"abc", "", false},      {"a", "a**", true},
    };
    // A star matches any run of characters, empty too, a question mark exactly one, and letters
    // compare without case. An empty pattern matches nothing, and *.* also matches a name with no
    // dot.
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FileSystemTest, UniqueNamesSkipTakenOnes) {
    WriteText("T0.DAT", "");
    WriteText("t1.dat", "");  // taken in another spelling
    // Numbering skips each name that exists in any letter case, so T0.DAT and t1.dat push the
    // first new name to T2.DAT.
    UniqueFile first = CreateUniqueFile(dir_, "T", ".DAT");
    EXPECT_EQ(first.path, Path("T2.DAT"));
    EXPECT_TRUE(first.file.IsOpen());
    // A trailing backslash on the directory is accepted and yields the same folder.
    UniqueFile second = CreateUniqueFile(dir_ + "\\", "T", ".DAT");
    EXPECT_EQ(second.path, Path("T3.DAT"));
    // With 10 as the fourth argument, the name comes out as T10.DAT.
    EXPECT_EQ(CreateUniqueFile(dir_, "T", ".DAT", 10).path, Path("T10.DAT"));
}

TEST(TempNames, DirectoryFollowsTmpdir) {
    // TMPDIR is saved and then restored or unset, so later tests see the environment they started
    // with.
    const char* saved = std::getenv("TMPDIR");
    std::string keep = saved ? saved : "";
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/x/", "/x/"}, {"", "/tmp/"}};
    for (const Case& c : cases) {
        setenv("TMPDIR", c.value, 1);
        EXPECT_EQ(TempDirectory(), c.expected);
    }
    if (saved)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
}  // namespace orrisel::os
