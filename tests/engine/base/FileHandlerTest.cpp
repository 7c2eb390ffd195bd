#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/FileHandler.h"
#include "engine/base/LockRetry.h"
#include "engine/base/MemoryFile.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

TStatus StatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDbEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

std::string Content(TFileHandler& f) {
    f.Seek(0, 0);
    std::string data(1 << 20, '\0');
    data.resize(static_cast<std::size_t>(f.Read(data.data(), static_cast<std::int32_t>(data.size()), true)));
    return data;
}

class FileHandlerTest : public EngineScratchTest<::testing::TestWithParam<bool>> {
protected:
    bool InMemory() const { return GetParam(); }
    // A created file holding `data`, closed again.
    void Make(const std::string& name, const std::string& data) {
        TFileHandler f;
        f.SetInMemory(InMemory());
        f.SetExclusive(true);
        f.SetFileName(name);
        f.CreateFile();
        f.Write(data.data(), static_cast<std::int32_t>(data.size()));
        f.Close();
    }
    void Prepare(TFileHandler& f, const std::string& name, bool exclusive = false) {
        f.SetInMemory(InMemory());
        f.SetExclusive(exclusive);
        f.SetFileName(name);
    }
};

TEST_P(FileHandlerTest, CreateWriteReadTruncate) {
    TFileHandler f;
    Prepare(f, Name("T.DAT"));
    EXPECT_EQ(StatusOf([&] { f.CreateFile(); }), status::ExclusiveNeeded);
    EXPECT_EQ(StatusOf([&] { f.Open(); }), status::BadPath);
    f.SetExclusive(true);
    f.CreateFile();
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(f.FileExists());
    f.Write("0123456789", 10);
    EXPECT_EQ(f.Seek(0, 2), 10);
    f.Seek(4, 0);
    f.Write(nullptr, 0);
    EXPECT_EQ(Content(f), "0123");
    char buf[8];
    f.Seek(2, 0);
    EXPECT_EQ(f.Read(buf, 8, true), 2);
    f.Seek(2, 0);
    EXPECT_EQ(StatusOf([&] { f.Read(buf, 8, false); }), status::ReadError);
    EXPECT_EQ(StatusOf([&] { f.CreateFile(); }), status::FileInUse);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
}

TEST_P(FileHandlerTest, SettingsWhileOpen) {
    Make(Name("T.DAT"), "x");
    TFileHandler f;
    Prepare(f, Name("T.DAT"));
    f.Open();
    EXPECT_EQ(StatusOf([&] { f.SetFileName(Name("T.DAT")); }), 0);
    EXPECT_EQ(StatusOf([&] { f.SetFileName(Name("U.DAT")); }), status::FileInUse);
    EXPECT_EQ(StatusOf([&] { f.SetExclusive(true); }), status::FileInUse);
    EXPECT_EQ(StatusOf([&] { f.SetReadOnly(true); }), status::FileInUse);
    EXPECT_EQ(StatusOf([&] { f.SetInMemory(!InMemory()); }), status::FileInUse);
    EXPECT_EQ(StatusOf([&] { f.SetExclusive(false); }), 0);  // unchanged value
    EXPECT_EQ(StatusOf([&] { f.Delete(); }), status::FileInUse);
    EXPECT_EQ(StatusOf([&] { f.Rename(Name("U.DAT")); }), status::FileInUse);
    try {
        f.SetFileName(Name("U.DAT"));
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.Errors()[0].message, "Data file " + Name("T.DAT") + " is already in use");
    }
}

TEST_P(FileHandlerTest, SharingBetweenHandlers) {
    Make(Name("T.DAT"), "data");
    TFileHandler a, b;
    Prepare(a, Name("T.DAT"), true);
    Prepare(b, Name("T.DAT"));
    a.Open();
    EXPECT_EQ(StatusOf([&] { b.Open(); }), status::AccessDenied);
    a.Close();
    a.SetExclusive(false);
    a.Open();
    b.Open();  // two shared opens
    EXPECT_EQ(Content(b), "data");
}

TEST_P(FileHandlerTest, ByteRangeLocks) {
    Make(Name("T.DAT"), std::string(100, 'x'));
    TFileHandler a, b;
    Prepare(a, Name("T.DAT"));
    Prepare(b, Name("T.DAT"));
    a.Open();
    b.Open();
    struct Step {
        TFileHandler* file;
        bool lock;
        std::int64_t offset, length;
        bool ok;
        bool okInMemory;  // a memory file's one lock list knows no owners
    };
    const Step steps[] = {
        {&a, true, 10, 10, true, true},
        {&b, true, 15, 10, false, false},   // overlaps another open's range
        {&a, true, 15, 10, false, false},   // overlaps its own range
        {&b, true, 20, 10, true, true},
        {&a, false, 10, 5, false, false},   // no such range
        {&b, false, 10, 10, false, true},   // held by the other open
        {&a, false, 10, 10, true, false},
        {&b, true, 12, 3, true, true},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.file->LockRegion(s.offset, s.length, s.lock), InMemory() ? s.okInMemory : s.ok)
            << (s.file == &a ? "a " : "b ") << (s.lock ? "lock " : "unlock ") << s.offset << "+" << s.length;
    }
    EXPECT_TRUE(LockRegionWithRetry(a, 40, 5));
}

TEST_P(FileHandlerTest, ExclusiveFilesSkipLocking) {
    Make(Name("T.DAT"), "x");
    TFileHandler f;
    Prepare(f, Name("T.DAT"), true);
    f.Open();
    EXPECT_TRUE(f.LockRegion(0, 10, true));
    EXPECT_TRUE(f.LockRegion(0, 10, true));
    EXPECT_TRUE(f.LockRegion(5, 1, false));
}

TEST_P(FileHandlerTest, DeleteAndRename) {
    Make(Name("T.DAT"), "x");
    TFileHandler f;
    Prepare(f, Name("T.DAT"));
    f.Rename(Name("U.DAT"));
    EXPECT_EQ(f.FileName(), Name("U.DAT"));
    EXPECT_TRUE(f.FileExists());
    Make(Name("T.DAT"), "y");
    EXPECT_EQ(StatusOf([&] { f.Rename(Name("T.DAT")); }), status::OsError);  // taken
    f.Delete();
    EXPECT_FALSE(f.FileExists());
    EXPECT_EQ(StatusOf([&] { f.Delete(); }), status::DeleteError);
    EXPECT_EQ(StatusOf([&] { f.Rename(Name("V.DAT")); }), status::OsError);
}

TEST_P(FileHandlerTest, CopyToAndCopyFrom) {
    // Two whole chunks: the copy ends with a read of 0 bytes.
    std::string data(TFileHandler::CopyChunk * 2, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    Make(Name("S.DAT"), data);
    TFileHandler s;
    Prepare(s, Name("S.DAT"));
    s.Open();
    s.CopyTo(Name("C.DAT"));
    TFileHandler c;
    Prepare(c, Name("C.DAT"));
    c.Open();
    EXPECT_EQ(Content(c), data);

    Make(Name("Small.DAT"), "abc");
    c.CopyFrom(Name("Small.DAT"));
    std::string expected = data;
    expected.replace(0, 3, "abc");
    EXPECT_EQ(Content(c), expected);  // the old tail stays
    EXPECT_EQ(StatusOf([&] { c.CopyFrom(Name("Missing.DAT")); }), status::BadPath);
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, FileHandlerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

class DiskFileHandlerTest : public FileHandlerTest {};

TEST_F(DiskFileHandlerTest, ReadOnlyAttributeForcesReadOnly) {
    const std::string name = Name("R.DAT");
    std::ofstream(name) << "data";
    ::chmod(name.c_str(), 0444);
    for (const char* asked : {"R.DAT", "r.dat"}) {  // also when the name differs in case
        TFileHandler f;
        f.SetFileName(Name(asked));
        f.Open();
        EXPECT_TRUE(f.ReadOnly()) << asked;
        EXPECT_TRUE(f.ReadOnlyByAttribute()) << asked;
        EXPECT_EQ(StatusOf([&] { f.Write("x", 1); }), status::WriteError) << asked;
    }
}

TEST_F(DiskFileHandlerTest, NamesIgnoreLetterCase) {
    std::ofstream(Name("MainDb.Dat")) << "data";
    TFileHandler f;
    f.SetFileName(Name("MAINDB.DAT"));
    EXPECT_TRUE(f.FileExists());
    f.Open();
    EXPECT_EQ(Content(f), "data");
}

// An offered spelling is tried first and becomes the handler's name when a
// file stands under it; with none there the handler's own name is found as
// before; one there but refused for writing opens read-only as ever.
TEST_F(DiskFileHandlerTest, OfferedSpellingsAreTriedFirst) {
    struct Case {
        const char* label;
        const char* offered;
        const char* name;  // the handler's name after the open
        bool readOnlyOnDisk;
    };
    const Case cases[] = {
        {"there", "MainDb.Dat", "MainDb.Dat", false},
        {"missing", "MainDb.Old", "maindb.dat", false},
        {"in a missing folder", "gone/MainDb.Dat", "maindb.dat", false},
        {"there, read-only on disk", "MainDb.Dat", "MainDb.Dat", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "MainDb.Dat") << "data";
        if (c.readOnlyOnDisk) ::chmod((dir_ / "MainDb.Dat").c_str(), 0444);
        TFileHandler f;
        f.SetFileName(Name("maindb.dat"));
        f.OfferSpelling(Name(c.offered));
        f.Open();
        EXPECT_EQ(f.FileName(), Name(c.name));
        EXPECT_EQ(f.DiskName(), Name("MainDb.Dat"));
        EXPECT_EQ(f.ReadOnlyByAttribute(), c.readOnlyOnDisk);
        EXPECT_EQ(Content(f), "data");
        f.Close();
        std::ofstream(dir_ / "Other.Dat") << "other";
        f.OfferSpelling(Name("Other.Dat"));
        f.SetFileName(Name("maindb.dat"));  // a name set afterwards drops the offer
        f.Open();
        EXPECT_EQ(f.FileName(), Name("maindb.dat"));
        EXPECT_EQ(Content(f), "data");
        f.Close();
    }
}

// A handler that took its file from a kept record fills that record again
// at its next TakeOpenFile. Files of longer, shorter and other names, opened
// read-only or not, in turn: each record must hold what a fresh handler's
// record holds for the same file, and the open it is offered to must read
// that file, so no name or flag of the record's last use stays in it.
TEST_F(DiskFileHandlerTest, AKeptRecordFilledAgainHoldsWhatAFreshOneDoes) {
    const std::pair<const char*, bool> files[] = {{"AVeryLongTableNameForTheFirst.Dat", false},
                                                  {"B.Dat", true},
                                                  {"Middling.Dat", false},
                                                  {"B.Dat", false},
                                                  {"AVeryLongTableNameForTheFirst.Dat", true},
                                                  {"C.Dat", false}};
    for (const auto& [name, readOnly] : files) std::ofstream(Name(name)) << name;
    const auto take = [&](TFileHandler& f, const char* name, bool readOnly) {
        f.SetFileName(Name(name));
        f.SetReadOnly(readOnly);
        f.Open();
        EXPECT_EQ(Content(f), name);
        std::unique_ptr<TFileHandler::TKeptOpen> kept = f.TakeOpenFile();
        f.Close();
        return kept;
    };
    TFileHandler reused;
    std::unique_ptr<TFileHandler::TKeptOpen> kept = take(reused, files[0].first, files[0].second);
    for (std::size_t i = 1; i < std::size(files); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(kept, nullptr);
        reused.OfferOpenFile(std::move(kept));
        reused.Open();  // from the record: its room is the handler's again
        EXPECT_EQ(Content(reused), files[i - 1].first) << "the kept file";
        reused.Close();
        const auto& [name, readOnly] = files[i];
        kept = take(reused, name, readOnly);
        TFileHandler fresh;
        const std::unique_ptr<TFileHandler::TKeptOpen> expected = take(fresh, name, readOnly);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(kept->fileName, expected->fileName);
        EXPECT_EQ(kept->diskName, expected->diskName);
        EXPECT_EQ(kept->readOnly, expected->readOnly);
        EXPECT_EQ(kept->io, expected->io);
        EXPECT_NE(kept->disk, nullptr);
    }
    reused.OfferOpenFile(std::move(kept));
    reused.Open();
    EXPECT_EQ(Content(reused), std::string(std::rbegin(files)->first));
}

// The session remembers how a name asked in another case is spelt on disk;
// a change made behind the engine's back between two opens (as another
// process would make it) must still be seen.
TEST_F(DiskFileHandlerTest, RemembersSpellingsButSeesChangesBetweenOpens) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& dir)> change;
        const char* content;  // nullptr: the open fails with BadPath
        const char* diskLeaf;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, "data", "MainDb.Dat"},
        {"renamed to another case", [](const fs::path& d) { fs::rename(d / "MainDb.Dat", d / "mainDB.dAT"); }, "data", "mainDB.dAT"},
        {"replaced under another case",
         [](const fs::path& d) {
             fs::remove(d / "MainDb.Dat");
             std::ofstream(d / "MAINDB.Dat") << "new";
         },
         "new", "MAINDB.Dat"},
        {"deleted", [](const fs::path& d) { fs::remove(d / "MainDb.Dat"); }, nullptr, nullptr},
        {"renamed away", [](const fs::path& d) { fs::rename(d / "MainDb.Dat", d / "Other.Dat"); }, nullptr, nullptr},
        {"replaced by a folder",
         [](const fs::path& d) {
             fs::remove(d / "MainDb.Dat");
             fs::create_directory(d / "MainDb.Dat");
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "MainDb.Dat") << "data";
        TFileHandler f;
        f.SetFileName(Name("MAINDB.DAT"));
        f.Open();  // the spelling is now remembered
        EXPECT_EQ(f.DiskName(), Name("MainDb.Dat")) << c.label;
        f.Close();
        c.change(dir_);
        if (!c.content) {
            EXPECT_EQ(StatusOf([&] { f.Open(); }), status::BadPath) << c.label;
            EXPECT_FALSE(f.IsOpen()) << c.label;
            continue;
        }
        f.Open();
        EXPECT_EQ(f.DiskName(), Name(c.diskLeaf)) << c.label;
        EXPECT_EQ(Content(f), c.content) << c.label;
    }
}

// A file made read-only between two opens is opened for reading, whether
// writing was asked or not; one made writable again is opened for writing.
TEST_F(DiskFileHandlerTest, ReadOnlyAttributeSeenAtEveryOpen) {
    const std::string name = Name("Ro.Dat");
    std::ofstream(name) << "data";
    for (const bool askedReadOnly : {false, true}) {
        ::chmod(name.c_str(), 0644);
        TFileHandler f;
        f.SetReadOnly(askedReadOnly);
        f.SetFileName(Name("RO.DAT"));
        f.Open();
        EXPECT_EQ(f.ReadOnly(), askedReadOnly);
        EXPECT_FALSE(f.ReadOnlyByAttribute());
        f.Close();
        ::chmod(name.c_str(), 0444);
        f.Open();
        EXPECT_TRUE(f.ReadOnly()) << askedReadOnly;
        EXPECT_TRUE(f.ReadOnlyByAttribute()) << askedReadOnly;
        EXPECT_EQ(Content(f), "data");
        f.Close();
    }
    ::chmod(name.c_str(), 0644);
}

// A handler keeps the disk it was opened with until it closes, whatever the
// session installs meanwhile; a write-through file flushes every write.
TEST_F(DiskFileHandlerTest, KeepsItsDiskUntilCloseAndReportsItsFailures) {
    TFileHandler f;
    f.SetFileName(Name("K.DAT"));
    f.SetExclusive(true);
    f.SetWriteThrough(true);
    std::shared_ptr<testing::TFaultyDiskIo> io;
    {
        testing::TFaultyDiskScope disk;
        io = disk.io;
        f.CreateFile();
    }
    f.Write("abc", 3);
    EXPECT_EQ(io->plan->Calls(testing::TDiskOp::Write), 1);
    EXPECT_EQ(io->plan->Calls(testing::TDiskOp::Flush), 1);
    io->plan->Arm(testing::TDiskOp::Write, 1);
    EXPECT_EQ(StatusOf([&] { f.Write("d", 1); }), status::WriteError);
    io->plan->Arm(testing::TDiskOp::Flush, 1);
    EXPECT_EQ(StatusOf([&] { f.Flush(); }), status::WriteError);
    EXPECT_EQ(Content(f), "abc");
    f.Close();

    io->plan->Disarm();
    f.SetWriteThrough(false);
    f.Open();
    f.Seek(0, 2);
    f.Write("d", 1);
    EXPECT_EQ(io->plan->Calls(testing::TDiskOp::Write), 0) << "opened after the scope ended";
    EXPECT_EQ(Content(f), "abcd");
}

// Creates `name` with a spill bound, left open.
void CreateUnwritten(TFileHandler& f, const std::string& name, std::int32_t bound) {
    f.SetFileName(name);
    f.SetExclusive(true);
    f.SetSpillBound(bound);
    f.CreateFile();
}

std::string DiskContent(const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file with a spill bound keeps its bytes in the session until a write
// takes it past the bound, then goes on as a disk file with the same bytes;
// either way it reads back whole, survives a close and goes at delete
// together with an empty file that reserved its name.
TEST_F(DiskFileHandlerTest, SpillBoundKeepsSmallFilesOffTheDisk) {
    struct TCase {
        std::int32_t size;
        bool onDisk;
    };
    const TCase cases[] = {{0, false}, {99, false}, {100, false}, {101, true}, {1000, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = Name(("S" + std::to_string(c.size) + ".DAT").c_str());
        std::ofstream(name).close();  // the reservation of a temporary name
        std::string data(static_cast<std::size_t>(c.size), '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
        TFileHandler f;
        CreateUnwritten(f, name, 100);
        for (std::size_t at = 0; at < data.size(); at += 30) {
            const std::size_t n = std::min<std::size_t>(30, data.size() - at);
            f.Write(data.data() + at, static_cast<std::int32_t>(n));
        }
        EXPECT_EQ(f.Unwritten(), !c.onDisk);
        EXPECT_EQ(fs::file_size(name), c.onDisk ? data.size() : 0u);
        EXPECT_EQ(Content(f), data);
        f.Close();
        f.Open();
        EXPECT_EQ(f.Unwritten(), !c.onDisk);
        EXPECT_EQ(Content(f), data);
        f.Close();
        EXPECT_TRUE(f.FileExists());
        f.Delete();
        EXPECT_FALSE(f.FileExists());
        EXPECT_FALSE(fs::exists(name));
        EXPECT_EQ(StatusOf([&] { f.Delete(); }), status::DeleteError);
    }
}

// Discarding a closed unwritten file drops its bytes; the disk file of its
// name goes only when the name was reserved by it (a temporary table's data
// file), never another file that happens to carry the name.
TEST_F(DiskFileHandlerTest, DiscardUnwrittenRemovesOnlyAReservedName) {
    for (const bool reserved : {true, false}) {
        SCOPED_TRACE(reserved);
        const std::string name = Name(reserved ? "Reserved.DAT" : "Sibling.IDX");
        std::ofstream(name).close();
        TFileHandler f;
        CreateUnwritten(f, name, 100);
        f.Write("abc", 3);
        f.Close();
        EXPECT_TRUE(f.DiscardUnwritten(reserved));
        EXPECT_EQ(fs::exists(name), !reserved);
        EXPECT_FALSE(f.DiscardUnwritten(reserved));  // nothing left to discard
        fs::remove(name);
    }
}

// A spill that fails is raised by the write; the bytes stay readable and the
// next write past the bound spills them.
TEST_F(DiskFileHandlerTest, FailedSpillKeepsTheBytes) {
    testing::TFaultyDiskScope disk;
    TFileHandler f;
    CreateUnwritten(f, Name("F.DAT"), 4);
    f.Write("abc", 3);
    disk.io->plan->Arm(testing::TDiskOp::Write, 1);
    EXPECT_NE(StatusOf([&] { f.Write("de", 2); }), 0);
    EXPECT_TRUE(f.Unwritten());
    EXPECT_EQ(Content(f), "abc");
    disk.io->plan->Disarm();
    f.Seek(0, 2);
    f.Write("de", 2);
    EXPECT_FALSE(f.Unwritten());
    f.Close();
    EXPECT_EQ(DiskContent(Name("F.DAT")), "abcde");
}

// Renaming a closed unwritten file writes it out under the new name.
TEST_F(DiskFileHandlerTest, RenamedUnwrittenFileReachesTheDisk) {
    TFileHandler f;
    CreateUnwritten(f, Name("R1.DAT"), 100);
    f.Write("xyz", 3);
    f.Close();
    f.Rename(Name("R2.DAT"));
    EXPECT_FALSE(fs::exists(Name("R1.DAT")));
    EXPECT_EQ(DiskContent(Name("R2.DAT")), "xyz");
}

}  // namespace
}  // namespace orrisel::engine
