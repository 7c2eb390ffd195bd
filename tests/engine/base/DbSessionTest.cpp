/*
 * Tests the engine's file session: repeated starts keep one session, stopped-engine calls fail
 * with EngineNotStarted, and another session can be made current and freed. Most cases cover
 * temporary table names, built from a per-thread prefix and a counter from 0 in the private
 * directory, the process temp folder, or memory. A disk name is claimed by creating an empty file,
 * which ReleaseDiskName removes. Folders that cannot hold the file give BadPath. The session's
 * password list is also checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../BaseScratchDir.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/MemoryFile.h"
#include "platform/os/TempNames.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

class DbSessionTest : public EngineScratchTest<> {
protected:
    // Up to the first five digits of the thread id, the prefix the session is expected to put
    // before every temporary name's counter.
    static std::string Prefix() { return std::to_string(::gettid()).substr(0, 5); }
};

TEST_F(DbSessionTest, StartStopAndNotStarted) {
    StartEngine();  // a second start keeps the session
    TFileSession* first = &GetEngineSession();
    StartEngine();
    EXPECT_EQ(&GetEngineSession(), first);
    StopEngine();
    EXPECT_FALSE(EngineStarted());
    // Unary plus turns each captureless lambda into a plain function pointer, so the braced list
    // has one element type to loop over.
    for (auto call : {+[] { GetEngineSession(); }, +[] { SetSessionDirectory("x"); },
                      +[] { GetSessionDirectory(); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::EngineNotStarted);
        }
    }
}

TEST_F(DbSessionTest, FurtherSessionsAndTheCurrentOne) {
    // The private directory is set through whichever session is current, so only the other one
    // changes.
    auto other = CreateEngineSession();
    TFileSession* global = &GetEngineSession();
    SetEngineSession(other.get());
    SetSessionDirectory("/tmp/other");
    EXPECT_EQ(other->PrivateDirectory(), "/tmp/other");
    EXPECT_EQ(global->PrivateDirectory(), "");
    // Freeing the current session nulls the pointer and leaves none current until the global one
    // is set again.
    FreeEngineSession(other);
    EXPECT_EQ(other, nullptr);
    EXPECT_THROW(GetEngineSession(), EDbEngineError);  // nothing current any more
    SetEngineSession(global);
    EXPECT_EQ(GetSessionDirectory(), "");
}

TEST_F(DbSessionTest, DiskTempNamesSkipTakenNumbers) {
    TFileSession& session = GetEngineSession();
    session.SetPrivateDirectory(dir_.string());
    const std::string stem = dir_.string() + "/" + Prefix();
    // Number 0 is taken by a foreign file, so the first name gets 1; the empty file then claims 1,
    // so the next call yields 2.
    std::ofstream(stem + "0.DAT") << "taken";
    std::string first = session.MakeTempTableName(false);
    EXPECT_EQ(first, stem + "1.DAT");
    // The name is claimed by an empty file, so the next call moves on.
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(session.MakeTempTableName(false), stem + "2.DAT");
}

// A folder the name cannot be made in is reported, not searched on for ever.
TEST_F(DbSessionTest, DiskTempNamesInAFolderThatCannotHoldThemAreABadPath) {
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    // "missing" does not exist and "plain" is a regular file; neither can hold a new file.
    for (const char* folder : {"missing", "plain"}) {
        SCOPED_TRACE(folder);
        TFileSession& session = GetEngineSession();
        session.SetPrivateDirectory((dir_ / folder).string());
        try {
            session.MakeTempTableName(false);
            ADD_FAILURE() << "a name was made";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::BadPath);
        }
    }
    // Puts the private directory back to empty so the engine session is not left pointing into the
    // scratch folder.
    GetEngineSession().SetPrivateDirectory("");
}

TEST_F(DbSessionTest, DiskTempNamesWithoutPrivateDirectoryGoToTheProcessFolder) {
    const fs::path old = fs::current_path();
    // The current directory is switched to the empty scratch folder to show that no name is made
    // there.
    fs::current_path(dir_);
    const std::string name = GetEngineSession().MakeTempTableName(false);
    fs::current_path(old);
    const std::string folder = os::ProcessTempDirectory();
    EXPECT_EQ(name, folder + Prefix() + "0.DAT");
    EXPECT_TRUE(fs::is_empty(dir_)) << "a temporary name in the current folder";
    EXPECT_EQ(folder.rfind(os::TempDirectory(), 0), 0u) << folder;
    // The process folder must sit under the system temp directory and be open to its owner only.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Taken away meanwhile, the folder is made again.
    fs::remove_all(folder);
    const std::string again = GetEngineSession().MakeTempTableName(false);
    EXPECT_EQ(again, folder + Prefix() + "0.DAT");
    EXPECT_TRUE(fs::exists(again));
    fs::remove(again);
}

TEST_F(DbSessionTest, DiskTempNamesInAFolderWithAKoreanNameAreReservedAndReleased) {
    // The session's names are CP949; the folder on disk is spelt in UTF-8.
    const fs::path folder = dir_ / fs::path(u8"\uD55C\uAE00");
    fs::create_directories(folder);
    TFileSession& session = GetEngineSession();
    session.SetPrivateDirectory(dir_.string() + "/\xC7\xD1\xB1\xDB");
    const std::string name = session.MakeTempTableName(false);
    const fs::path onDisk = folder / (Prefix() + "0.DAT");
    ASSERT_TRUE(fs::exists(onDisk)) << name;
    // The reserved 0 makes the next number 1, and the returned name keeps the CP949 spelling it
    // was given.
    EXPECT_EQ(session.MakeTempTableName(false), dir_.string() + "/\xC7\xD1\xB1\xDB/" + Prefix() + "1.DAT");
    ReleaseDiskName(name);
    EXPECT_FALSE(fs::exists(onDisk));
    ReleaseDiskName(name);  // gone already: nothing to do
}

TEST_F(DbSessionTest, ReleasingANameRemovesOnlyAFile) {
    // Releasing removes a regular file, leaves a directory with a matching name in place, and
    // ignores a path whose folder is missing.
    const std::string file = (dir_ / "F.DAT").string(), folder = (dir_ / "D.DAT").string();
    std::ofstream(file) << "";
    fs::create_directories(folder);
    ReleaseDiskName(file);
    ReleaseDiskName(folder);
    ReleaseDiskName((dir_ / "missing" / "M.DAT").string());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(DbSessionTest, MemoryTempNamesHaveNoDirectoryAndSkipListedFiles) {
    TFileSession& session = GetEngineSession();
    TMemoryFile* file = nullptr;
    // The listed memory file is spelt in lower case yet still blocks number 0, so the name gets 1.
    session.MemoryFiles().Create(Prefix() + "0.dat", file);
    EXPECT_EQ(session.MakeTempTableName(true), Prefix() + "1.DAT");
    // Spaces around the directory are trimmed, and in "/mem/" number 0 is free again.
    session.SetPrivateDirectory(" /mem ");
    EXPECT_EQ(session.MakeTempTableName(true), "/mem/" + Prefix() + "0.DAT");
}

TEST_F(DbSessionTest, Passwords) {
    TFileSession& session = GetEngineSession();
    session.AddPassword("Secret");
    // Adding a password twice or adding an empty one is harmless; the empty one never counts as
    // held.
    session.AddPassword("Secret");
    session.AddPassword("");
    EXPECT_TRUE(session.HasPassword("Secret"));
    EXPECT_FALSE(session.HasPassword("secret"));
    EXPECT_FALSE(session.HasPassword(""));
    // Matching is case-sensitive, so the upper-case remove has no effect, and one remove clears a
    // password added twice.
    session.RemovePassword("SECRET");
    EXPECT_TRUE(session.HasPassword("Secret"));
    session.RemovePassword("Secret");
    EXPECT_FALSE(session.HasPassword("Secret"));
    session.AddPassword("a");
    session.AddPassword("b");
    session.RemoveAllPasswords();
    EXPECT_FALSE(session.HasPassword("a"));
}

}  // namespace
}  // namespace orrisel::engine
