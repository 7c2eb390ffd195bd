// Archives written by our zipper (directly and through `ziptool create`)
// are tested by unzip, Python's zipfile and 7z, and Python compares every
// entry byte for byte with the file it came from. Archives first made by
// zip and 7z are updated by us and tested the same way.
#include "zip/ZipperFixture.h"

#include "zip/ZipErrors.h"
#include "zip/peer/PeerShell.h"

#include <cstdio>
#include <random>

namespace orrisel::zip {
namespace {

using testing::LocalTime;

// Reads every entry of the archive and compares it with the file of that
// name under the root; checks the archive comment unless it is "-".
constexpr const char* CheckScript = R"(import os, sys, zipfile
archive, root, password, comment = sys.argv[1:5]
z = zipfile.ZipFile(archive)
if password:
    z.setpassword(password.encode())
bad = z.testzip()
if bad:
    sys.exit('testzip failed at ' + bad)
if comment != '-' and z.comment != comment.encode():
    sys.exit('archive comment %r' % z.comment)
count = 0
for info in z.infolist():
    if info.is_dir():
        continue
    raw = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
    with open(os.path.join(root, raw.decode('cp949')), 'rb') as f:
        if z.read(info) != f.read():
            sys.exit('content differs: ' + raw.decode('cp949'))
    count += 1
print(count)
)";

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

std::string Ledger(std::size_t size) {
    std::string data;
    for (int i = 0; data.size() < size; ++i)
        data += "2024-06-" + std::to_string(i % 30 + 1) + "\tOffering\t" + std::to_string(i * 1000 % 77777) + "\n";
    data.resize(size);
    return data;
}

class ZipperPeerTest : public testing::ZipperFixture {
protected:
    // Zips in 64 KiB blocks and renames the parts as the peers name them:
    // p.z01, p.z02, ..., p.zip. Returns the number of parts.
    int ZipAsPeerSet(int files) {
        TMultiZipInfo info;
        info.MultiMode = TMultiMode::mmBlocks;
        info.BlockSize = info.FirstBlockSize = TMultiZipInfo::MinBlockSize;
        zip.SetMultiZipInfo(info);
        EXPECT_EQ(zip.Zip(), files);
        const int parts = zip.NumberOfParts();
        for (int n = 1; n <= parts; ++n) {
            char peerName[16];
            std::snprintf(peerName, sizeof peerName, n == parts ? "p.zip" : "p.z%02d", n);
            std::filesystem::rename(PartFileName(Path("a.zip"), n), Path(peerName));
        }
        return parts;
    }

    void SetUp() override {
        ZipperFixture::SetUp();
        ASSERT_TRUE(std::ofstream(Path("check.py")) << CheckScript);
    }

    void WriteCorpus() {
        WriteSource("Data/MainDb.Dat", Ledger(200000));
        WriteSource("Data/Noise.Blb", Noise(70000, 1));
        WriteSource("Data/Zeros.Idx", std::string(100000, '\0'));
        WriteSource("Memo/Empty.Dat", "");
        WriteSource(os::Cp949ToUtf8("\xC7\xD1\xB1\xDB\x81\x41.txt"), "won \\ and hangul");
    }

    // unzip -t, 7z t and the Python check all accept the archive; returns the
    // number of files Python compared.
    int ExpectPeersAccept(const std::string& archive, const std::string& password = "",
                          const std::string& comment = "-") {
        const std::string a = Quote(Path(archive));
        const Outcome unzip = Shell("unzip -tq " + (password.empty() ? "" : "-P " + password + " ") + a);
        EXPECT_EQ(unzip.status, 0) << unzip.out;
        const Outcome sevenZip = Shell("7z t -p" + Quote(password) + " " + a);
        EXPECT_EQ(sevenZip.status, 0) << sevenZip.out;
        const Outcome python = Shell("python3 " + Quote(Path("check.py")) + " " + a + " " + Quote(Path("src")) + " " +
                                   Quote(password) + " " + Quote(comment));
        EXPECT_EQ(python.status, 0) << python.out;
        return std::atoi(python.out.c_str());
    }

    std::string Ziptool(const std::string& arguments) {
        const Outcome run = Shell("cd " + Quote(Path("src")) + " && " ORRISEL_BIN_DIR "/ziptool create " + arguments);
        EXPECT_EQ(run.status, 0) << run.out;
        return run.out.substr(run.out.rfind("zipped "));
    }
};

TEST_F(ZipperPeerTest, ZiptoolArchivesAtEveryLevel) {
    WriteCorpus();
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        const std::string name = "l" + std::to_string(level) + ".zip";
        EXPECT_EQ(Ziptool("../" + name + " --level " + std::to_string(level) + " --recurse --relative '*'"),
                  "zipped 5\n");
        EXPECT_EQ(ExpectPeersAccept(name), 5);
    }
}

// A named file that is not there is reported, the rest zipped, and the
// run ends non-zero with "zipped N" last.
TEST_F(ZipperPeerTest, ZiptoolReportsWhatItCouldNotAdd) {
    WriteSource("a.txt", "alpha");
    const Outcome run = Shell("cd " + Quote(Path("src")) + " && " ORRISEL_BIN_DIR "/ziptool create ../m.zip a.txt gone.txt");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("SKIPPED gone.txt"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("zipped 1\n")) << run.out;
    EXPECT_EQ(ExpectPeersAccept("m.zip"), 1);
}

TEST_F(ZipperPeerTest, EncryptedArchives) {
    WriteCorpus();
    EXPECT_EQ(Ziptool("../e.zip --password s3cret --recurse --relative '*'"), "zipped 5\n");
    EXPECT_EQ(ExpectPeersAccept("e.zip", "s3cret"), 5);
}

TEST_F(ZipperPeerTest, CommentsAndEmptyFiles) {
    WriteSource("empty.txt", "");
    WriteSource("note.txt", "note");
    zip.OnStartZipInfo = [](TZipper&, int, std::int64_t, TEndCentral& end, bool&) { end.SetComment("ledger backup"); };
    zip.OnStartZip = [](TZipper&, const std::string&, TZipHeaderInfo& entry, bool&) { entry.SetComment("from disk"); };
    EXPECT_EQ(zip.Zip(), 2);
    EXPECT_EQ(ExpectPeersAccept("a.zip", "", "ledger backup"), 2);
    const Outcome listed = Shell("unzip -z " + Quote(Path("a.zip")));
    EXPECT_NE(listed.out.find("ledger backup"), std::string::npos) << listed.out;
    const Outcome entryComments = Shell("python3 -c \"import zipfile,sys; print([i.comment for i in zipfile.ZipFile(sys.argv[1]).infolist()])\" " +
                                      Quote(Path("a.zip")));
    EXPECT_NE(entryComments.out.find("[b'from disk', b'from disk']"), std::string::npos) << entryComments.out;
}

// Archives made by the peers (one piped, so its entries carry data
// descriptors) are updated: one file newer, one new; the rest copied.
TEST_F(ZipperPeerTest, UpdatesOfPeerArchives) {
    const std::vector<std::pair<std::string, std::string>> makers{
        {"zip.zip", "zip -q -r ../zip.zip ."},
        {"piped.zip", "zip -q -r - . | cat > ../piped.zip"},
        {"7z.zip", "7z a -bd -tzip ../7z.zip . >/dev/null"},
    };
    WriteSource("Data/MainDb.Dat", Ledger(50000));
    WriteSource("Data/Old.Blb", Noise(3000, 2));
    WriteSource("Config.ini", "[env]\n");
    for (const auto& [archive, command] : makers) {
        const Outcome made = Shell("cd " + Quote(Path("src")) + " && " + command);
        ASSERT_EQ(made.status, 0) << made.out;
    }
    WriteSource("Data/MainDb.Dat", Ledger(60000), LocalTime(24 * 365 * 3));
    WriteSource("Memo/New.Dat", "new memo", LocalTime(24 * 365 * 3));
    for (const auto& [archive, command] : makers) {
        SCOPED_TRACE(archive);
        zip.SetZipName(Path(archive));
        zip.FilesList = {"*"};
        EXPECT_EQ(zip.Zip(), 2);
        EXPECT_EQ(ExpectPeersAccept(archive), 4);
    }
}

// Our parts renamed as the peers name them (name.z01, ..., name.zip): 7z
// reads the set; zip joins it into one file for unzip and Python, which
// read no split sets. Joining mends no entry that spans three parts or more
// (zip itself gets those wrong), so here no entry does.
TEST_F(ZipperPeerTest, BlockSplitSets) {
    for (int i = 0; i < 5; ++i) WriteSource("Data/T" + std::to_string(i) + ".Dat", Noise(50000, 10 + i));
    WriteSource("Config.ini", Ledger(30000));
    ASSERT_GE(ZipAsPeerSet(6), 4);
    const Outcome sevenZip = Shell("7z t " + Quote(Path("p.zip")));
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.out;
    const Outcome joined = Shell("zip -s 0 " + Quote(Path("p.zip")) + " --out " + Quote(Path("joined.zip")));
    ASSERT_EQ(joined.status, 0) << joined.out;
    EXPECT_EQ(ExpectPeersAccept("joined.zip"), 6);
}

// An entry spanning several parts, checked by 7z byte for byte.
TEST_F(ZipperPeerTest, EntriesAcrossManyParts) {
    const std::string big = Noise(300000, 20);
    WriteSource("big.bin", big);
    WriteSource("small.txt", "small");
    ASSERT_GE(ZipAsPeerSet(2), 5);
    const Outcome extracted = Shell("7z x -y -o" + Quote(Path("x")) + " " + Quote(Path("p.zip")));
    ASSERT_EQ(extracted.status, 0) << extracted.out;
    EXPECT_EQ(ReadFile("x/big.bin"), big);
    EXPECT_EQ(ReadFile("x/small.txt"), "small");
}

}  // namespace
}  // namespace orrisel::zip
