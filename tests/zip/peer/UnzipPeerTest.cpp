// Archives made by zip, Python's zipfile and 7z are listed and extracted by
// ziptool with the names, sizes and CRCs those tools report, and with the
// bytes of the files they were made from.
#include "zip/ZipTestDir.h"
#include "zip/peer/PeerShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace orrisel::zip {
namespace {

// Full path of the ziptool program under the directory named by ORRISEL_BIN_DIR.
const std::string ZipTool = std::string(ORRISEL_BIN_DIR) + "/ziptool";

// zipfile's view of an archive, in ziptool's list format.
const char* PythonList = R"(python3 -c '
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print("%s\t%d\t%d\t%d\t%08x" % (i.filename, i.file_size, i.compress_size, i.compress_type, i.CRC))
' )";

// Each test starts from a src/ tree of four files written in SetUp; files_ keeps every name with
// its bytes so that ExpectExtracted can compare what ziptool writes back.
class UnzipPeerTest : public testing::ZipTestDir {
protected:
    void SetUp() override {
        ZipTestDir::SetUp();
        // The fixed seed gives the same 70000 bytes on every run, and random bytes barely
        // compress, unlike the other files.
        std::mt19937 rng(1212);
        std::string random(70000, '\0');
        for (char& c : random) c = static_cast<char>(rng());
        std::string text;
        // There are 4000 lines whose day runs from 1 to 28 and whose number i * 7919 % 100000
        // varies, so the text repeats enough to compress well and holds non-ASCII bytes.
        for (int i = 0; i < 4000; ++i) text += "2026-12-" + std::to_string(i % 28 + 1) + " 헌금 " + std::to_string(i * 7919 % 100000) + "\n";
        // The empty file checks a zero-length entry and the 40000 equal bytes a highly
        // compressible one; paths under data/ and memo/ check that folders are recreated.
        files_ = {{"src/ledger.txt", text}, {"src/data/MainDb.Dat", random}, {"src/data/empty.dat", ""},
                  {"src/memo/week.dat", std::string(40000, 'w')}};
        for (const auto& [name, bytes] : files_) WriteFile(name, bytes);
    }

    Outcome Tool(const std::string& args) { return Shell(ZipTool + " " + args); }

    // ziptool's list equals the reference listing, line for line.
    void ExpectListedAs(const std::string& archive, const std::string& reference) {
        // The status is asserted first, so a failed run is not reported as a listing mismatch; the
        // comparison is exact, so every field, tab and newline must match.
        const Outcome ours = Tool("list " + Quote(archive));
        ASSERT_EQ(ours.status, 0) << ours.out;
        EXPECT_EQ(ours.out, reference) << archive;
    }

    void ExpectPythonListing(const std::string& archive) {
        // PythonList ends in a space, so the quoted archive path becomes its sys.argv[1].
        const Outcome python = Shell(std::string(PythonList) + Quote(archive));
        ASSERT_EQ(python.status, 0) << python.out;
        ExpectListedAs(archive, python.out);
    }

    // Extracts into a fresh folder and compares every source file below `root`.
    void ExpectExtracted(const std::string& archive, const std::string& extra = "", const std::string& root = "src/") {
        // Each call gets its own folder x1, x2 and so on, so a later extraction in the same test
        // cannot pass on files that an earlier one left.
        const std::string out = "x" + std::to_string(++extractions_);
        const Outcome r = Tool("extract " + Quote(archive) + " " + Quote(Path(out)) + " " + extra);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const auto& [name, bytes] : files_) {
            // Only files under root are checked, with root cut off: src/data/empty.dat is looked
            // for as x1/data/empty.dat, which matches archives made from inside src.
            if (!name.starts_with(root)) continue;
            EXPECT_EQ(ReadFile(out + "/" + name.substr(root.size())), bytes) << archive << ": " << name;
        }
    }

    std::vector<std::pair<std::string, std::string>> files_;
    int extractions_ = 0;
};

TEST_F(UnzipPeerTest, ZipAtEveryLevel) {
    for (int level = 0; level <= 9; ++level) {
        const std::string archive = Path("l" + std::to_string(level) + ".zip");
        // zip runs inside src and adds ".", so entry names are relative to src, as
        // ExpectExtracted's default root assumes; level 0 stores and level 9 compresses most.
        ASSERT_EQ(Shell("cd " + Quote(Path("src")) + " && zip -q -r -" + std::to_string(level) + " " + Quote(archive) + " .").status, 0);
        ExpectPythonListing(archive);
        ExpectExtracted(archive);
    }
    EXPECT_EQ(Tool("test " + Quote(Path("l9.zip"))).status, 0);
}

TEST_F(UnzipPeerTest, ZipKoreanNamesWithoutTheUtf8Flag) {
    // zip stores the system's UTF-8 bytes and leaves flag bit 11 clear.
    WriteFile("k/헌금 내역.txt", "offering");
    const std::string archive = Path("k.zip");
    ASSERT_EQ(Shell("cd " + Quote(Path("k")) + " && zip -q " + Quote(archive) + " *").status, 0);
    const Outcome listed = Tool("list " + Quote(archive));
    // Only the name field before the first tab is checked, against the UTF-8 name written to disk.
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\t')), "헌금 내역.txt");
    ASSERT_EQ(Tool("extract " + Quote(archive) + " " + Quote(Path("kx"))).status, 0);
    EXPECT_EQ(ReadFile("kx/헌금 내역.txt"), "offering");
}

TEST_F(UnzipPeerTest, ZipEncryption) {
    const std::string archive = Path("enc.zip");
    ASSERT_EQ(Shell("cd " + Quote(Path("src")) + " && zip -q -r -e -P 'church pw' " + Quote(archive) + " .").status, 0);
    ExpectPythonListing(archive);
    ExpectExtracted(archive, "--password 'church pw'");
    // A wrong password must fail with exit status 1 and a message that names the cause.
    const Outcome wrong = Tool("extract " + Quote(archive) + " " + Quote(Path("bad")) + " --password nope");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("wrong password"), std::string::npos) << wrong.out;
    EXPECT_FALSE(Exists("bad/ledger.txt"));
    EXPECT_EQ(Tool("test " + Quote(archive) + " --password 'church pw'").status, 0);
}

TEST_F(UnzipPeerTest, ZipThroughPipesWithDescriptorsAndZip64LocalExtras) {
    // Written to a pipe, zip cannot seek back: sizes follow the data.
    const std::string piped = Path("piped.zip");
    ASSERT_EQ(Shell("cd " + Quote(Path("src")) + " && zip -q -r - . | cat > " + Quote(piped)).status, 0);
    // Flag bit 3 (value 8) marks entries whose sizes follow the data in a descriptor; folder
    // entries are left out of the check.
    const Outcome flags = Shell("python3 -c 'import sys,zipfile; print(all(i.flag_bits & 8 for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()))' " + Quote(piped));
    EXPECT_EQ(flags.out, "True\n");
    ExpectPythonListing(piped);
    ExpectExtracted(piped);
    // Read from a pipe, the size is unknown: the local header carries Zip64 sizes.
    const std::string z64 = Path("z64.zip");
    // Both ends are pipes here, so zip reads the data from standard input and stores it as one
    // entry named "-".
    ASSERT_EQ(Shell("cat " + Quote(Path("src/data/MainDb.Dat")) + " | zip -q - - | cat > " + Quote(z64)).status, 0);
    // Bytes 18 to 25 are the two 32-bit size fields of the first local header; bytes 31 and 32 are
    // the id of the first extra field, because the fixed header is 30 bytes and the name is one
    // byte.
    const Outcome local = Shell("python3 -c 'import sys; b=open(sys.argv[1],\"rb\").read(); print(b[18:26].hex(), b[31:33].hex())' " + Quote(z64));
    EXPECT_EQ(local.out, "ffffffffffffffff 0100\n");  // sizes deferred, Zip64 extra (id 1) after the name "-"
    ExpectPythonListing(z64);
    ASSERT_EQ(Tool("extract " + Quote(z64) + " " + Quote(Path("p64"))).status, 0);
    EXPECT_EQ(ReadFile("p64/-"), ReadFile("src/data/MainDb.Dat"));
}

TEST_F(UnzipPeerTest, PythonZipfileWithKoreanNamesAndComments) {
    const std::string archive = Path("py.zip");
    // The script writes an archive comment, a deflated entry under a Korean folder, a stored
    // entry, an explicit folder entry and a level-9 entry with a Korean name; ../py.zip as seen
    // from src is the Path("py.zip") checked below.
    const Outcome made = Shell(R"(cd )" + Quote(Path("src")) + R"( && python3 -c '
import zipfile
with zipfile.ZipFile("../py.zip", "w") as z:
    z.comment = b"backup"
    z.write("ledger.txt", "장부/ledger.txt", zipfile.ZIP_DEFLATED)
    z.write("data/MainDb.Dat", "data/MainDb.Dat", zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo("data/"), b"")
    z.write("memo/week.dat", "헌금.dat", zipfile.ZIP_DEFLATED, 9)
')");
    ASSERT_EQ(made.status, 0) << made.out;
    ExpectPythonListing(archive);
    ASSERT_EQ(Tool("extract " + Quote(archive) + " " + Quote(Path("k"))).status, 0);
    EXPECT_EQ(ReadFile("k/장부/ledger.txt"), ReadFile("src/ledger.txt"));
    EXPECT_EQ(ReadFile("k/헌금.dat"), ReadFile("src/memo/week.dat"));
    EXPECT_EQ(ReadFile("k/data/MainDb.Dat"), ReadFile("src/data/MainDb.Dat"));
}

// 7z's own technical listing of the files (not folders) in ziptool's form,
// without the method (7z names methods instead of numbering them).
std::string SevenZipListing(const std::string& archive) {
    // With -slt, 7z prints each item as a block of "Key = value" lines, and empty lines separate
    // the blocks.
    const Outcome r = Shell("7z l -slt " + Quote(archive));
    std::istringstream in(r.out);
    std::string line, path, size, packed, crc, listing;
    bool folder = false;
    const auto value = [&](const std::string& key) { return line.substr(key.size()); };
    while (std::getline(in, line)) {
        if (line.starts_with("Path = ")) path = value("Path = ");
        else if (line.starts_with("Folder = ")) folder = value("Folder = ") == "+";
        else if (line.starts_with("Size = ")) size = value("Size = ");
        else if (line.starts_with("Packed Size = ")) packed = value("Packed Size = ");
        else if (line.starts_with("CRC = ")) crc = value("CRC = ");
        else if (line.empty() && !path.empty() && !size.empty()) {
            // Folder blocks are read but not listed, and the fields are cleared either way.
            if (!folder) {
                // The CRC is lowercased to match the %08x form of the Python listing that
                // ziptool's list is held to.
                for (char& c : crc) c = static_cast<char>(std::tolower(c));
                // An item with no CRC value is listed as 00000000, the CRC of empty data.
                if (crc.empty()) crc = "00000000";
                listing += path + "\t" + size + "\t" + packed + "\t" + crc + "\n";
            }
            path.clear(), size.clear(), folder = false, crc.clear();
        }
    }
    return listing;
}

// Drops folder lines (names ending in "/") and the method, which is the fourth of five
// tab-separated fields: "a\t5\t7\t8\tab12cd34" becomes "a\t5\t7\tab12cd34".
std::string WithoutMethodsAndFolders(const std::string& listing) {
    std::istringstream in(listing);
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && line.substr(0, line.find('\t')).ends_with("/")) continue;
        const std::size_t crcTab = line.rfind('\t');
        // Searching from crcTab - 1 skips the tab just found and finds the tab before the method.
        const std::size_t methodTab = line.rfind('\t', crcTab - 1);
        out += line.substr(0, methodTab) + line.substr(crcTab) + "\n";
    }
    return out;
}

TEST_F(UnzipPeerTest, SevenZipArchives) {
    // The file is added both on disk and to files_, so ExpectExtracted also checks a Korean name
    // that contains a space.
    WriteFile("src/한글 이름.txt", "korean name");
    files_.push_back({"src/한글 이름.txt", "korean name"});
    for (const char* level : {"-mx=0", "-mx=5", "-mx=9"}) {
        const std::string archive = Path(std::string("7z") + level + ".zip");
        const Outcome made = Shell("cd " + Quote(Path("src")) + " && 7z a -tzip " + level + " " + Quote(archive) + " . ");
        ASSERT_EQ(made.status, 0) << made.out;
        const Outcome ours = Tool("list " + Quote(archive));
        ASSERT_EQ(ours.status, 0) << ours.out;
        EXPECT_EQ(WithoutMethodsAndFolders(ours.out), SevenZipListing(archive)) << level;
        ExpectExtracted(archive);
    }
}

TEST_F(UnzipPeerTest, UnsupportedMethodsAreRefusedAndExistingFilesStay) {
    for (const char* method : {"BZip2", "LZMA", "Deflate64"}) {
        const std::string archive = Path(std::string(method) + ".zip");
        ASSERT_EQ(Shell("cd " + Quote(Path("src")) + " && 7z a -tzip -mm=" + method + " " + Quote(archive) + " ledger.txt").status, 0);
        // The file is rewritten every round, so each method starts from the same existing file;
        // --overwrite is passed, so only the refusal can keep it.
        WriteFile("dest/ledger.txt", "the file that was there");
        const Outcome r = Tool("extract " + Quote(archive) + " " + Quote(Path("dest")) + " --overwrite");
        EXPECT_EQ(r.status, 1) << method;
        EXPECT_NE(r.out.find("unsupported method"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("extracted 0 of 1"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile("dest/ledger.txt"), "the file that was there") << method;
        // dest must still hold only that one entry, so the refused extraction created nothing
        // else.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("dest")), {}), 1) << method;
    }
}

}  // namespace
}  // namespace orrisel::zip
