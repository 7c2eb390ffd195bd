#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

#include "platform/FileFixture.h"

#include <sys/stat.h>

#include <functional>
#include <optional>

namespace orrisel::os {
namespace {

using testing::TempDirTest;

class FileTest : public TempDirTest {
protected:
    File OpenRw(const std::string& name) { return File::Open(Path(name), FileAccess::ReadWrite, ShareMode::DenyNone); }
};

TEST_F(FileTest, ShareModesConflictLikeWindows) {
    struct Case {
        FileAccess firstAccess;
        ShareMode first;
        FileAccess secondAccess;
        ShareMode second;
        bool conflict;
    } cases[] = {
        {FileAccess::ReadWrite, ShareMode::DenyNone, FileAccess::ReadWrite, ShareMode::DenyNone, false},
        {FileAccess::ReadOnly, ShareMode::DenyNone, FileAccess::ReadWrite, ShareMode::DenyNone, false},
        {FileAccess::ReadWrite, ShareMode::DenyNone, FileAccess::ReadWrite, ShareMode::Exclusive, true},
        {FileAccess::ReadOnly, ShareMode::DenyNone, FileAccess::ReadOnly, ShareMode::Exclusive, true},
        {FileAccess::ReadWrite, ShareMode::Exclusive, FileAccess::ReadOnly, ShareMode::DenyNone, true},
        {FileAccess::ReadOnly, ShareMode::Exclusive, FileAccess::ReadWrite, ShareMode::Exclusive, true},
    };
    WriteText("t.dat", "x");
    for (const Case& c : cases) {
        File first = File::Open(Path("t.dat"), c.firstAccess, c.first);
        if (c.conflict)
            EXPECT_EQ(KindOf([&] { File::Open(Path("t.dat"), c.secondAccess, c.second); }),
                      OsErrorKind::SharingViolation);
        else
            EXPECT_NO_THROW(File::Open(Path("t.dat"), c.secondAccess, c.second));
        first.Close();
        EXPECT_NO_THROW(File::Open(Path("t.dat"), c.secondAccess, c.second));
    }
}

TEST_F(FileTest, CreateAlwaysLeavesAFileInUseIntact) {
    WriteText("t.dat", "keep");
    {
        File other = File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::DenyNone);
        EXPECT_EQ(KindOf([&] { File::CreateAlways(Path("t.dat")); }), OsErrorKind::SharingViolation);
        EXPECT_EQ(ReadText("t.dat"), "keep");
    }
    File created = File::CreateAlways(Path("T.DAT"));  // replaces the file of another spelling
    EXPECT_EQ(created.Size(), 0);
    EXPECT_EQ(created.Share(), ShareMode::Exclusive);
    EXPECT_EQ(created.Path(), Path("t.dat"));
    EXPECT_FALSE(OnDisk("T.DAT"));
    EXPECT_EQ(KindOf([&] { OpenRw("t.dat"); }), OsErrorKind::SharingViolation);
}

TEST_F(FileTest, FailuresHaveKinds) {
    WriteText("there.dat", "x");
    WriteText("ro.dat", "x");
    chmod(Path("ro.dat").c_str(), 0444);
    std::filesystem::create_directory(Path("sub"));
    struct Case {
        const char* name;
        std::function<void()> action;
        OsErrorKind kind;
    } cases[] = {
        {"missing", [&] { OpenRw("nothing.dat"); }, OsErrorKind::FileNotFound},
        {"missing directory", [&] { File::CreateAlways(Path("no/x.dat")); }, OsErrorKind::PathNotFound},
        {"directory", [&] { OpenRw("sub"); }, OsErrorKind::AccessDenied},
        {"read-only for writing", [&] { OpenRw("ro.dat"); }, OsErrorKind::AccessDenied},
        {"create over read-only", [&] { File::CreateAlways(Path("ro.dat")); }, OsErrorKind::AccessDenied},
        {"create new over existing", [&] { File::CreateNew(Path("THERE.dat")); }, OsErrorKind::FileExists},
        {"name not CP949", [&] { OpenRw("\x80.dat"); }, OsErrorKind::InvalidName},
        {"as spelt, other letter case",
         [&] { File::OpenAsSpelt(Path("THERE.DAT"), FileAccess::ReadOnly, ShareMode::DenyNone); },
         OsErrorKind::FileNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(KindOf(c.action), c.kind) << c.name;
    EXPECT_NO_THROW(File::Open(Path("ro.dat"), FileAccess::ReadOnly, ShareMode::DenyNone));
    EXPECT_NO_THROW(File::Open(Path("THERE.DAT"), FileAccess::ReadOnly, ShareMode::DenyNone));
    EXPECT_NO_THROW(File::OpenAsSpelt(Path("there.dat"), FileAccess::ReadOnly, ShareMode::DenyNone));
    EXPECT_TRUE(IsReadOnlyFile(Path("RO.DAT")));
    EXPECT_FALSE(IsReadOnlyFile(Path("there.dat")));
}

// A file that may be missing: not there, the answer is a closed file and no
// failure; there, it is the file as OpenAsSpelt opens it; every other failure
// is the one OpenAsSpelt reports.
TEST_F(FileTest, AFileThatMayBeMissingIsOpenedOnlyWhenThere) {
    WriteText("there.dat", "abc");
    WriteText("ro.dat", "x");
    chmod(Path("ro.dat").c_str(), 0444);
    std::filesystem::create_directory(Path("sub"));
    const auto openIfPresent = [&](const char* name, FileAccess access = FileAccess::ReadWrite) {
        return File::OpenIfPresent(Path(name), access, ShareMode::DenyNone);
    };
    for (const char* missing : {"nothing.dat", "no/x.dat", "THERE.DAT"}) {
        SCOPED_TRACE(missing);
        File file;
        EXPECT_NO_THROW(file = openIfPresent(missing));
        EXPECT_FALSE(file.IsOpen());
    }
    File present = openIfPresent("there.dat");
    ASSERT_TRUE(present.IsOpen());
    char bytes[3] = {};
    EXPECT_EQ(present.ReadAt(bytes, 3, 0), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(present.OpenStamp(),
              File::OpenAsSpelt(Path("there.dat"), FileAccess::ReadOnly, ShareMode::DenyNone).OpenStamp());
    EXPECT_EQ(present.Path(), Path("there.dat"));
    EXPECT_TRUE(openIfPresent("ro.dat", FileAccess::ReadOnly).IsOpen());
    present.Close();
    const File held = File::OpenAsSpelt(Path("there.dat"), FileAccess::ReadWrite, ShareMode::Exclusive);
    EXPECT_EQ(KindOf([&] { openIfPresent("there.dat"); }), OsErrorKind::SharingViolation);
    EXPECT_EQ(KindOf([&] { openIfPresent("sub"); }), OsErrorKind::AccessDenied);
    EXPECT_EQ(KindOf([&] { openIfPresent("ro.dat"); }), OsErrorKind::AccessDenied);
}

// An open file answers what IsReadOnlyFile answers for its name, from the
// permission bits it was opened with and the system's write check.
TEST_F(FileTest, AnOpenFileTellsWhetherItIsReadOnlyOnDisk) {
    WriteText("rw.dat", "x");
    WriteText("ro.dat", "x");
    WriteText("group.dat", "x");
    chmod(Path("ro.dat").c_str(), 0444);
    chmod(Path("group.dat").c_str(), 0420);  // a write bit, but not the owner's
    struct Case {
        const char* name;
        FileAccess access;
    } cases[] = {{"rw.dat", FileAccess::ReadOnly}, {"RW.DAT", FileAccess::ReadWrite}, {"ro.dat", FileAccess::ReadOnly},
                 {"group.dat", FileAccess::ReadOnly}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File opened = File::Open(Path(c.name), c.access, ShareMode::DenyNone);
        File moved = std::move(opened);
        EXPECT_EQ(moved.ReadOnlyOnDisk(), IsReadOnlyFile(Path(c.name)));
    }
    EXPECT_FALSE(File::Open(Path("rw.dat"), FileAccess::ReadOnly, ShareMode::DenyNone).ReadOnlyOnDisk());
    EXPECT_TRUE(File::Open(Path("ro.dat"), FileAccess::ReadOnly, ShareMode::DenyNone).ReadOnlyOnDisk());
}

// A released file claims nothing: every other open, exclusive ones too, is
// free as after a close. Reclaim takes the claim back only while the name
// still names the very file, its claim free and, for writing, the file
// still writable; the file stays released when it refuses.
TEST_F(FileTest, AReleasedFileIsReclaimedOnlyWhileItsNameStillNamesIt) {
    struct Case {
        const char* name;
        FileAccess access;
        // Done between the release and the reclaim; what stays open meanwhile.
        std::function<std::optional<File>()> between;
        bool reclaimed;
    } cases[] = {
        {"untouched", FileAccess::ReadOnly, [] { return std::optional<File>(); }, true},
        {"written", FileAccess::ReadWrite,
         [this] {
             WriteText("t.dat", "changed");
             return std::optional<File>();
         },
         true},
        {"replaced by a rename", FileAccess::ReadOnly,
         [this] {
             WriteText("other.dat", "other");
             std::filesystem::rename(Disk("other.dat"), Disk("t.dat"));
             return std::optional<File>();
         },
         false},
        {"deleted", FileAccess::ReadOnly,
         [this] {
             std::filesystem::remove(Disk("t.dat"));
             return std::optional<File>();
         },
         false},
        {"open exclusively elsewhere", FileAccess::ReadOnly,
         [this] {
             return std::optional<File>(File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::Exclusive));
         },
         false},
        {"made read-only, for writing", FileAccess::ReadWrite,
         [this] {
             chmod(Disk("t.dat").c_str(), 0444);
             return std::optional<File>();
         },
         false},
        {"made read-only, for reading", FileAccess::ReadOnly,
         [this] {
             chmod(Disk("t.dat").c_str(), 0444);
             return std::optional<File>();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("t.dat", "kept");
        chmod(Disk("t.dat").c_str(), 0644);
        File file = File::Open(Path("t.dat"), c.access, ShareMode::DenyNone);
        EXPECT_FALSE(file.ReadOnlyOnDisk());
        ASSERT_TRUE(file.ReleaseShare());
        // Free as after a close.
        EXPECT_NO_THROW(File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::Exclusive));
        std::optional<File> held = c.between();
        EXPECT_EQ(file.Reclaim(Path("t.dat"), ShareMode::DenyNone), c.reclaimed);
        held.reset();
        if (!OnDisk("t.dat")) continue;
        const auto openExclusive = [&] { File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::Exclusive); };
        if (!c.reclaimed) {
            EXPECT_NO_THROW(openExclusive());
            continue;
        }
        EXPECT_EQ(KindOf(openExclusive), OsErrorKind::SharingViolation);
        // The stamp of the reclaim's look is the file's as it stands.
        EXPECT_EQ(file.OpenStamp(), file.Stamp());
        EXPECT_EQ(file.ReadOnlyOnDisk(), IsReadOnlyFile(Path("t.dat")));
    }
}

// The claim goes back exclusive when asked so, and a file holding a byte
// range keeps its claim (its locks would outlive what they guard).
TEST_F(FileTest, AReclaimTakesTheShareAskedAndARangeKeepsTheClaim) {
    WriteText("t.dat", "x");
    File file = OpenRw("t.dat");
    ASSERT_TRUE(file.LockRange(0, 1));
    EXPECT_FALSE(file.ReleaseShare());
    EXPECT_EQ(KindOf([&] { File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::Exclusive); }),
              OsErrorKind::SharingViolation);
    ASSERT_TRUE(file.UnlockRange(0, 1));
    ASSERT_TRUE(file.ReleaseShare());
    ASSERT_TRUE(file.Reclaim(Path("t.dat"), ShareMode::Exclusive));
    EXPECT_EQ(file.Share(), ShareMode::Exclusive);
    EXPECT_EQ(KindOf([&] { OpenRw("t.dat"); }), OsErrorKind::SharingViolation);
}

// An open's stamp is its own look at the file: no later write shows in it.
TEST_F(FileTest, TheOpenStampIsTheFileAsOpened) {
    WriteText("t.dat", "x");
    File file = OpenRw("t.dat");
    const FileStamp opened = file.OpenStamp();
    EXPECT_EQ(opened, file.Stamp());
    file.WriteAt("more", 4, 1);
    EXPECT_EQ(file.OpenStamp(), opened);
    EXPECT_EQ(file.Stamp().size, 5);
}

TEST_F(FileTest, ReadWriteSeekTruncate) {
    File f = File::CreateAlways(Path("t.dat"));
    f.Write("0123456789", 10);
    EXPECT_EQ(f.Seek(4, SeekOrigin::Begin), 4);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(f.Seek(-1, SeekOrigin::Current), 6);
    EXPECT_EQ(f.Read(buf, sizeof buf), 4u);  // short at the end of the file
    EXPECT_EQ(f.Seek(0, SeekOrigin::End), 10);
    f.Seek(4, SeekOrigin::Begin);
    f.Truncate();
    EXPECT_EQ(f.Size(), 4);
    EXPECT_EQ(f.Seek(0, SeekOrigin::End), 4);
    f.Flush();
    EXPECT_THROW(f.Seek(-1, SeekOrigin::Begin), EOSError);
    f.Close();
    EXPECT_EQ(ReadText("t.dat"), "0123");
}

TEST_F(FileTest, PositionedReadsAndWritesLeaveThePositionAlone) {
    File f = File::CreateAlways(Path("t.dat"));
    f.Write("0123456789", 10);
    f.Seek(2, SeekOrigin::Begin);
    f.WriteAt("ab", 2, 12);  // past the end: the gap reads as zeros
    char buf[16] = {};
    EXPECT_EQ(f.ReadAt(buf, sizeof buf, 8), 6u);  // short at the end of the file
    EXPECT_EQ(std::string(buf, 6), std::string("89\0\0ab", 6));
    EXPECT_EQ(f.Position(), 2);
    f.Truncate(5);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.ReadAt(buf, 4, 5), 0u);
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    f.Close();
    EXPECT_THROW(f.ReadAt(buf, 1, 0), EOSError);
}

// Two opens in one process behave as two processes do.
TEST_F(FileTest, RangeLocksFollowWindowsRules) {
    WriteText("t.dat", "x");
    File a = OpenRw("t.dat"), b = OpenRw("t.dat");
    struct Step {
        File* file;
        bool lock;
        std::uint64_t offset, length;
        bool expected;
    } steps[] = {
        {&a, true, 0, 10, true},
        {&a, true, 5, 10, false},   // overlaps a range it holds
        {&a, true, 10, 5, true},    // adjacent is fine
        {&b, true, 12, 1, false},   // held by the other open
        {&b, true, 15, 5, true},
        {&a, false, 0, 5, false},   // unlock must match a held range exactly
        {&a, false, 0, 15, false},
        {&b, false, 0, 10, false},  // not b's range
        {&a, false, 0, 10, true},
        {&a, false, 0, 10, false},  // already unlocked
        {&b, true, 0, 10, true},
        {&a, true, 9, 1, false},
        {&a, true, 0, 0, false},    // empty range
        {&a, true, ~0ull - 4, 8, false},
        {&a, true, 1ull << 40, 1, true},  // far beyond the end of the file
    };
    for (const Step& s : steps) {
        bool got = s.lock ? s.file->LockRange(s.offset, s.length) : s.file->UnlockRange(s.offset, s.length);
        EXPECT_EQ(got, s.expected) << (s.file == &a ? "a " : "b ") << (s.lock ? "lock " : "unlock ") << s.offset
                                   << "+" << s.length;
    }
    EXPECT_EQ(a.HeldRanges(), (std::vector<File::Range>{{10, 5}, {1ull << 40, 1}}));
    a.Close();  // closing frees its ranges
    EXPECT_TRUE(b.LockRange(10, 5));
}

TEST_F(FileTest, ReadOnlyOpensTakeReadLocks) {
    WriteText("t.dat", "x");
    File r1 = File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::DenyNone);
    File r2 = File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::DenyNone);
    File w = OpenRw("t.dat");
    EXPECT_TRUE(r1.LockRange(0, 10));
    EXPECT_TRUE(r2.LockRange(0, 10));  // read locks share
    EXPECT_FALSE(w.LockRange(5, 1));
    EXPECT_TRUE(r1.UnlockRange(0, 10));
    EXPECT_TRUE(r2.UnlockRange(0, 10));
    EXPECT_TRUE(w.LockRange(5, 1));
    EXPECT_FALSE(r1.LockRange(0, 10));
}

TEST_F(FileTest, ClosingAnotherDescriptorKeepsTheLock) {
    WriteText("t.dat", "x");
    File a = OpenRw("t.dat"), b = OpenRw("t.dat");
    ASSERT_TRUE(a.LockRange(100, 4));
    File::Open(Path("t.dat"), FileAccess::ReadOnly, ShareMode::DenyNone).Close();
    b.Close();
    File c = OpenRw("t.dat");
    EXPECT_FALSE(c.LockRange(100, 4));
    File moved = std::move(a);  // the lock travels with the object
    EXPECT_FALSE(c.LockRange(101, 1));
    EXPECT_TRUE(moved.UnlockRange(100, 4));
    EXPECT_TRUE(c.LockRange(100, 4));
}

}  // namespace
}  // namespace orrisel::os
