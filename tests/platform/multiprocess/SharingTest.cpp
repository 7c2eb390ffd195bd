// File sharing between two real processes: the second one is build/bin/oslock.
#include "platform/os/File.h"
#include "platform/os/OsError.h"

#include "platform/FileFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Passed to posix_spawn so the helper inherits this process's environment.
extern char** environ;

namespace orrisel::os {
namespace {

// The helper process with a pipe each way.
class Peer {
public:
    // Starts the helper with the read end of one pipe as its stdin and the write end of the other
    // as its stdout, and closes the ends the parent keeps. The parent then closes the child's
    // ends, so each side sees end of file once the other closes.
    explicit Peer(const std::string& file) {
        int toChild[2], fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string program = ORRISEL_BIN_DIR "/oslock";
        // The helper gets the file path as its only argument.
        char* args[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        // Stdio streams over the parent's ends allow line-at-a-time talk.
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
    }
    // quit asks the helper to exit. Closing both streams and waiting reaps the child, so no zombie
    // is left.
    ~Peer() {
        fputs("quit\n", in_);
        fclose(in_);
        fclose(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // Sends one command line and flushes it so the helper sees it now, then reads one reply line
    // without its newline. Returns "<no answer>" if the helper has closed its output.
    std::string Ask(const std::string& command) {
        fputs((command + "\n").c_str(), in_);
        fflush(in_);
        char line[512] = {};
        if (!fgets(line, sizeof line, out_)) return "<no answer>";
        std::string reply = line;
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }

private:
    pid_t pid_ = 0;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

class SharingTest : public testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The tests open this file as "shared.dat" and "SHARED.DAT", which reaches it only because
        // names are matched regardless of case.
        WriteText("Shared.Dat", "data");
        // Writing to a helper that has already exited then fails with an error instead of killing
        // the test process.
        signal(SIGPIPE, SIG_IGN);
    }
    File OpenHere(FileAccess access, ShareMode share) { return File::Open(Path("shared.dat"), access, share); }
    // Tells whether a read-write open here fails; any failure must be a sharing violation that
    // maps to error 32.
    bool OpenHereConflicts(ShareMode share) {
        try {
            OpenHere(FileAccess::ReadWrite, share);
            return false;
        } catch (const EOSError& e) {
            EXPECT_TRUE(e.IsSharingViolation()) << e.Message();
            EXPECT_EQ(WindowsErrorOf(e.Kind()), 32);  // what the engine reports as "in use"
            return true;
        }
    }
};

// While the helper holds an exclusive open, every open here fails, whatever share mode is asked;
// after it closes, an exclusive open succeeds.
TEST_F(SharingTest, ExclusiveOpenElsewhereIsASharingViolation) {
    Peer peer(Path("SHARED.DAT"));
    ASSERT_EQ(peer.Ask("open rw excl"), "ok");
    EXPECT_TRUE(OpenHereConflicts(ShareMode::DenyNone));
    EXPECT_TRUE(OpenHereConflicts(ShareMode::Exclusive));
    ASSERT_EQ(peer.Ask("close"), "ok");
    EXPECT_FALSE(OpenHereConflicts(ShareMode::Exclusive));
}

TEST_F(SharingTest, SharedOpenHereRefusesAnExclusiveOpenThere) {
    // Here the file is opened first and the helper starts afterwards, so the refusal runs the
    // other way.
    File mine = OpenHere(FileAccess::ReadOnly, ShareMode::DenyNone);
    Peer peer(Path("shared.dat"));
    EXPECT_EQ(peer.Ask("open rw excl"), "sharing");
    EXPECT_EQ(peer.Ask("open rw shared"), "ok");
}

// The helper locks bytes 0 to 9. Every range here that touches them is refused, even one running
// past the file's end; 10 onward is free. Locks taken here refuse the helper in turn, and once it
// unlocks, bytes 0 to 9 can be locked here.
TEST_F(SharingTest, RangeLockedThereCannotBeLockedHere) {
    Peer peer(Path("shared.dat"));
    ASSERT_EQ(peer.Ask("open rw shared"), "ok");
    ASSERT_EQ(peer.Ask("lock 0 10"), "ok");
    File mine = OpenHere(FileAccess::ReadWrite, ShareMode::DenyNone);
    struct Case {
        std::uint64_t offset, length;
        bool locks;
    } cases[] = {{0, 10, false}, {5, 1, false}, {9, 100, false}, {10, 5, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(mine.LockRange(c.offset, c.length), c.locks) << c.offset;
        if (c.locks) {
            EXPECT_TRUE(mine.UnlockRange(c.offset, c.length));
        }
    }
    ASSERT_TRUE(mine.LockRange(20, 4));
    EXPECT_EQ(peer.Ask("lock 22 1"), "refused");
    EXPECT_EQ(peer.Ask("unlock 0 10"), "ok");
    EXPECT_TRUE(mine.LockRange(0, 10));
}

// Closing a second descriptor on the same file in the helper leaves its range lock in place; only
// closing the file it locked with frees the range.
TEST_F(SharingTest, ClosingAnotherDescriptorThereKeepsItsLock) {
    Peer peer(Path("shared.dat"));
    ASSERT_EQ(peer.Ask("open rw shared"), "ok");
    ASSERT_EQ(peer.Ask("lock 100 4"), "ok");
    ASSERT_EQ(peer.Ask("closeother"), "ok");
    File mine = OpenHere(FileAccess::ReadWrite, ShareMode::DenyNone);
    EXPECT_FALSE(mine.LockRange(100, 4));
    ASSERT_EQ(peer.Ask("close"), "ok");  // closing the file itself frees the range
    EXPECT_TRUE(mine.LockRange(100, 4));
}

// Locks taken through read-only opens do not block each other, but a lock through a read-write
// open that touches a read-locked byte is refused.
TEST_F(SharingTest, ReadLocksOfReadOnlyOpensShare) {
    Peer peer(Path("shared.dat"));
    ASSERT_EQ(peer.Ask("open ro shared"), "ok");
    ASSERT_EQ(peer.Ask("lock 0 8"), "ok");
    File reader = OpenHere(FileAccess::ReadOnly, ShareMode::DenyNone);
    EXPECT_TRUE(reader.LockRange(0, 8));
    File writer = OpenHere(FileAccess::ReadWrite, ShareMode::DenyNone);
    EXPECT_FALSE(writer.LockRange(4, 1));
}

}  // namespace
}  // namespace orrisel::os
