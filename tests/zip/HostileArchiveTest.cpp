// Hostile archives under the sanitizers: whatever the bytes, nothing is
// written outside the destination, files already there stay intact unless
// replaced by sound data, no temporary file is left, and no crash or hang.
#include "UnzipFixture.h"

#include "zip/ZipErrors.h"

#include <random>

#include "support/ByteMutation.h"
#include "support/ChildCases.h"

namespace orrisel::zip {
namespace {

using testing::Bytes;
using testing::TestEntry;

// Repetitive text, so that entries given method 8 compress to something other than their plain
// bytes.
const std::string Table(400, 't');
const std::string Secret = "pass word text, pass word text, pass word text";

class HostileArchiveTest : public testing::UnzipFixture {
protected:
    // The sentinel outside the destination and the file already in out/ must both survive every
    // extraction. contents_ lists every content a file under out/ may legitimately hold.
    void SetUp() override {
        UnzipFixture::SetUp();
        WriteFile("outside.txt", "sentinel");
        WriteFile("out/keep.txt", "precious");
        contents_ = {"precious", "plain", Table, Secret, "abc"};
    }

    // Four entries plus a comment. Two entries are given "pw", the password Extract supplies, so
    // their data can be decoded. Find relies on there being exactly four central headers.
    Bytes Good() const {
        return testing::BuildArchive({{"keep.txt", "plain"},
                                      {"Data/MainDb.Dat", Table, 8},
                                      {"s.txt", Secret, 8, "pw"},
                                      {"d.txt", "abc", 0, "pw", true}},
                                     "comment");
    }

    // Runs an extraction of everything; returns the failure reasons.
    std::vector<TSkipReason> Extract(const Bytes& bytes, TIncompleteZipMode mode = TIncompleteZipMode::izAssumeBad,
                                     bool recreate = true) {
        WriteArchive(bytes);
        // DoAll with overwrite Always makes every entry be attempted, so keep.txt may end up
        // replaced by "plain" and nothing else.
        unzip.IncompleteZipMode = mode;
        unzip.DoAll = true;
        unzip.RecreateDirs = recreate;
        unzip.OverwriteMode = TUZOverwriteMode::Always;
        unzip.Password = "pw";
        std::vector<TSkipReason> reasons;
        try {
            unzip.UnZip();
            // Failures are collected only when UnZip returns normally; a thrown refusal leaves the
            // list empty.
            for (const auto& f : unzip.LastReport().failures) reasons.push_back(f.reason);
        } catch (const orrisel::Exception&) {
            // A refused archive is an outcome; the checks below still hold.
        }
        // Invariants are checked whether the archive was refused or not.
        CheckInvariants();
        return reasons;
    }

    void CheckInvariants() {
        // Every file in the scratch folder except the archive must be the untouched sentinel or
        // lie under out/.
        for (const std::string& file : AllFiles()) {
            if (file == "a.zip") continue;
            if (file == "outside.txt") {
                EXPECT_EQ(ReadFile(file), "sentinel");
                continue;
            }
            ASSERT_TRUE(file.starts_with("out/")) << "written outside the destination: " << file;
            EXPECT_EQ(file.find(".unzip-"), std::string::npos) << "temporary file left: " << file;
            const std::string content = ReadFile(file);
            // A file matching no listed content means partial, decoded-garbage or foreign data was
            // written.
            EXPECT_TRUE(std::find(contents_.begin(), contents_.end(), content) != contents_.end())
                << file << " holds data no entry has";
        }
    }

    std::vector<std::string> contents_;
};

TEST_F(HostileArchiveTest, TraversalNamesAreRefused) {
    // These names cover parent steps with either separator, absolute and drive-qualified paths, a
    // control character and bytes that are not text.
    const char* names[] = {"../outside.txt", "a/../../outside.txt", "..\\outside.txt", "x/./../../outside.txt",
                           "/tmp/orrisel-abs.txt", "\\outside.txt", "C:outside.txt", "c:\\outside.txt",
                           "ctl\x01.txt", "..", "a/..", "not text \xFF\xC7.txt"};
    for (const char* name : names) {
        for (bool recreate : {true, false}) {
            // Each name is tried with folder recreation on and off. Each attempt must yield
            // exactly one UnsafeName failure and nothing else.
            const auto reasons = Extract(testing::BuildArchive({{name, "abc"}}), TIncompleteZipMode::izAssumeMulti,
                                         recreate);
            EXPECT_EQ(reasons, std::vector<TSkipReason>{TSkipReason::UnsafeName}) << name;
        }
    }
    // The absolute-path target lies outside the scratch folder, so CheckInvariants cannot see it
    // and it is checked here.
    EXPECT_FALSE(std::filesystem::exists("/tmp/orrisel-abs.txt"));
}

// Names the file system cannot hold are refused whole, before any folder is
// made; a deep name that fits is made in one pass.
TEST_F(HostileArchiveTest, OverlongNamesAreRefusedBeforeAnythingIsCreated) {
    std::string deep;
    while (deep.size() < 65000) deep += "folder-name-of-some-length/";
    // The first name is about 65000 characters long; the other two have a 300-character component,
    // one as a folder and one as the file.
    const std::string names[] = {deep + "f.txt", std::string(300, 'n') + "/f.txt", "d/" + std::string(300, 'n')};
    // In a child with a generous bound: a deep name checked folder by folder
    // took a minute and more.
    EXPECT_EQ(orrisel::testing::RunCasesInChildren(3, 10, [&](int i) {
                  const std::string& name = names[i];
                  SCOPED_TRACE(name.substr(0, 40));
                  EXPECT_EQ(Extract(testing::BuildArchive({{name, "abc"}})),
                            std::vector<TSkipReason>{TSkipReason::UnsafeName});
                  // A count of one proves no folder was made for a refused name.
                  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(Path("out")),
                                          std::filesystem::recursive_directory_iterator()),
                            1);  // keep.txt alone
                  return std::string();
              }),
              "");
    std::string fits;
    // A thousand nested folders of one letter each, 2000 characters in all, short enough to be
    // created.
    for (int i = 0; i < 1000; ++i) fits += "a/";
    EXPECT_TRUE(Extract(testing::BuildArchive({{fits + "f.txt", "abc"}})).empty());
    EXPECT_EQ(ReadFile("out/" + fits + "f.txt"), "abc");
}

TEST_F(HostileArchiveTest, LinksInTheDestinationAreNotFollowed) {
    std::filesystem::create_directory_symlink(dir_, Path("out/link"));
    EXPECT_EQ(Extract(testing::BuildArchive({{"link/outside.txt", "abc"}})),
              std::vector<TSkipReason>{TSkipReason::CannotCreate});
    // A link where the file goes is replaced by the file, never written through.
    std::filesystem::create_symlink(Path("outside.txt"), Path("out/f.txt"));
    EXPECT_TRUE(Extract(testing::BuildArchive({{"f.txt", "abc"}})).empty());
    EXPECT_FALSE(std::filesystem::is_symlink(Path("out/f.txt")));
    EXPECT_EQ(ReadFile("out/f.txt"), "abc");
}

TEST_F(HostileArchiveTest, TruncationAtEveryByte) {
    const Bytes good = Good();
    // Every prefix is tried, from the empty file up to one byte short, in both incomplete-archive
    // modes.
    for (std::size_t size = 0; size < good.size(); ++size) {
        for (auto mode : {TIncompleteZipMode::izAssumeMulti, TIncompleteZipMode::izAssumeBad}) {
            Extract(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), mode);
            // The loop stops at the first prefix whose invariant check hit an ASSERT, and names
            // that prefix.
            ASSERT_FALSE(HasFatalFailure()) << "cut at " << size;
        }
    }
    EXPECT_TRUE(Extract(good).empty());  // and the whole one is sound
    EXPECT_EQ(ReadFile("out/Data/MainDb.Dat"), Table);
}

// Offsets into Good(): the central directory and the end record.
struct Layout {
    std::size_t central[4];
    std::size_t end;
};

// Scans every offset for the two signatures, keeping the first four central headers and the last
// end record.
Layout Find(const Bytes& b) {
    Layout l{};
    int n = 0;
    for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
        const std::uint32_t sig = GetU32(b.data() + i);
        if (sig == CentralHeaderSignature && n < 4) l.central[n++] = i;
        if (sig == EndCentralSignature) l.end = i;
    }
    return l;
}

TEST_F(HostileArchiveTest, InflatedCountsSizesAndOffsets) {
    const Bytes good = Good();
    const Layout at = Find(good);
    // Both helpers write little-endian, as the zip records store their fields.
    const auto put16 = [](Bytes& b, std::size_t at, std::uint16_t v) { b[at] = v & 0xFF, b[at + 1] = v >> 8; };
    const auto put32 = [&](Bytes& b, std::size_t at, std::uint32_t v) { put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16); };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        // Whole means refused before any entry is selected, Entries means some entries fail, and
        // Rebuilt means all four entries are still extracted.
        enum { Whole, Entries, Rebuilt } refused;  // Rebuilt: read from the local headers instead
    };
    // Offset 42 in a central header holds the local header offset. The second entry's value is
    // reused to make entries share a header or overlap.
    const std::uint32_t secondOffset = GetU32(good.data() + at.central[1] + 42);
    const Case cases[] = {
        {"entry count", [&](Bytes& b) { put16(b, at.end + 8, 0xFFFF), put16(b, at.end + 10, 0xFFFF); }, Case::Whole},
        {"directory size", [&](Bytes& b) { put32(b, at.end + 12, 0xFFFFFFF0); }, Case::Whole},
        {"directory offset", [&](Bytes& b) { put32(b, at.end + 16, 0xFFFFFF00); }, Case::Rebuilt},
        {"name length", [&](Bytes& b) { put16(b, at.central[0] + 28, 0xFFFF); }, Case::Whole},
        {"shared local header", [&](Bytes& b) { put32(b, at.central[2] + 42, secondOffset); }, Case::Whole},
        {"compressed size", [&](Bytes& b) { put32(b, at.central[1] + 20, 0x7FFFFFFF); }, Case::Entries},
        {"uncompressed size too small", [&](Bytes& b) { put32(b, at.central[1] + 24, 10); }, Case::Entries},
        {"uncompressed size too large", [&](Bytes& b) { put32(b, at.central[1] + 24, 0x7FFFFFFE); }, Case::Entries},
        {"stored size too small", [&](Bytes& b) { put32(b, at.central[0] + 24, 2); }, Case::Entries},
        {"zip64 sizes", [&](Bytes& b) { put32(b, at.central[0] + 20, 0xFFFFFFFF); }, Case::Entries},
        {"overlapping entry", [&](Bytes& b) { put32(b, at.central[1] + 42, secondOffset + 40); }, Case::Entries},
        {"local extra length", [&](Bytes& b) { put16(b, 28, 0xFFFF); }, Case::Entries},
        {"local method", [&](Bytes& b) { put16(b, 8, 8); }, Case::Entries},
        {"short encrypted entry", [&](Bytes& b) { put32(b, at.central[3] + 20, 5); }, Case::Entries},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.change(bytes);
        // An earlier case may have replaced keep.txt with "plain", so it is reset to tell each
        // case apart.
        WriteFile("out/keep.txt", "precious");
        const auto reasons = Extract(bytes, TIncompleteZipMode::izAssumeMulti);
        switch (c.refused) {
            case Case::Whole:
                EXPECT_TRUE(unzip.LastReport().selected == 0 && unzip.ZipName().empty()) << c.what;
                break;
            case Case::Entries: EXPECT_FALSE(reasons.empty()) << c.what; break;
            case Case::Rebuilt: EXPECT_EQ(unzip.LastReport().extracted, 4) << c.what; break;
        }
        // keep.txt may only be untouched or replaced by the sound entry's data.
        EXPECT_TRUE(ReadFile("out/keep.txt") == "precious" || ReadFile("out/keep.txt") == "plain") << c.what;
    }
}

TEST_F(HostileArchiveTest, SeededBitFlips) {
    const Bytes good = Good();
    // A fixed seed makes every round repeatable from its number.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 600; ++round) {
        Bytes bytes = good;
        const int flips = 1 + static_cast<int>(rng() % 3);
        // One to three single-bit flips at random byte positions.
        for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        Extract(bytes, round % 2 ? TIncompleteZipMode::izAssumeBad : TIncompleteZipMode::izAssumeMulti);
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
    }
}

// Each case in a child process, so that a crash, a hang or a sanitizer
// report fails the test and names the case; the invariants hold throughout.
TEST_F(HostileArchiveTest, SeededMutationsInChildProcesses) {
    const Bytes good = Good();
    const std::string failure = orrisel::testing::RunCasesInChildren(800, 10, [&](int i) {
        // The seed depends only on the case index, so a failing case reproduces on its own.
        std::mt19937 rng(4104u + static_cast<unsigned>(i));
        Bytes bytes = orrisel::testing::MutateBytes(good, rng, 64);
        // One case in three gets a second mutation pass that may span the whole archive.
        if (rng() % 3 == 0) bytes = orrisel::testing::MutateBytes(bytes, rng, bytes.size());
        WriteFile("out/keep.txt", "precious");
        // The mode alternates between cases, and every third case runs with folder recreation off.
        Extract(bytes, i % 2 ? TIncompleteZipMode::izAssumeBad : TIncompleteZipMode::izAssumeMulti, i % 3 != 0);
        return std::string();
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace orrisel::zip
