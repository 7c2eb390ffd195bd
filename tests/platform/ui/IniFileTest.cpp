/*
 * Tests TIniFile, which reads and writes INI settings files holding CP949 text. Each test writes
 * raw bytes to Config.Ini in a fresh temporary folder and opens it with TIniFile. It then checks
 * the values read, the exact bytes written back, or the EIniFileException thrown. Lookups ignore
 * the case of section and key names, writes keep every unrelated line, and malformed input must
 * never break later reads or writes. ParseIniInteger, the parser for integer values, is tested on
 * its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/ui/IniFile.h"

namespace orrisel::ui {
namespace {

namespace fs = std::filesystem;

// CP949 names as the ledger writes them.
const std::string Form = "\xC6\xFB";                          // 폼
const std::string Top = "\xC0\xA7";                           // 위
const std::string Income = "\xBC\xF6\xC0\xD4\xC7\xD7\xB8\xF1";  // 수입항목

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrisel-ini-XXXXXX").string();
        // mkdtemp replaces the X's in place with a unique suffix and creates the folder, so each
        // test gets its own files.
        dir_ = mkdtemp(pattern.data());
        path_ = dir_ + "/Config.Ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode keeps "\r\n" and every other byte exactly as written.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    std::string Content() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_, path_;
};

TEST_F(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
    // Mixes CRLF and LF line endings, spaces around keys and values, quoted values and a comment
    // line.
    Write("; kept\r\n[Form]\r\n Left = 10 \r\nTop=\"quoted\"\r\nq='single'\r\n[" + Form + "]\r\n" + Top +
          "=-5\r\n[Colors]\nBack=$FF\nFore=0x80000005\nBad=12x\n");
    TIniFile ini(path_);
    struct Case {
        std::string section, key, expected;
    } cases[] = {
        {"form", "LEFT", "10"}, {"FORM", "top", "quoted"}, {"Form", "q", "single"},
        {Form, Top, "-5"},      {"form", "missing", "def"}, {"nosuch", "Left", "def"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.key;
    EXPECT_EQ(ini.ReadInteger(Form, Top, 0), -5);
    // "$FF" is read as hexadecimal, giving 255.
    EXPECT_EQ(ini.ReadInteger("colors", "back", 0), 255);
    // A value above INT_MAX is kept as its 32-bit pattern.
    EXPECT_EQ(ini.ReadInteger("colors", "fore", 0), static_cast<int>(0x80000005u));
    // "12x" is not a number, so the default of 7 comes back.
    EXPECT_EQ(ini.ReadInteger("colors", "bad", 7), 7);
    // "10" counts as true.
    EXPECT_TRUE(ini.ReadBool("form", "left", false));
    // Sections come back in file order, spelled as they are in the file.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Form", Form, "Colors"}));
    EXPECT_EQ(ini.ReadSection("FORM"), (std::vector<std::string>{"Left", "Top", "q"}));
}

TEST_F(IniFileTest, TrailBytesThatLookLikeLettersAreNotFolded) {
    // 0xB0 0x41 and 0xB0 0x61 are two different Korean characters.
    Write("[S]\r\n\xB0\x41=upper\r\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "\xB0\x41", ""), "upper");
    // The section "s" still matches "S"; only the lower-case trail byte 0x61 stops the key from
    // matching, because it is not folded to 0x41.
    EXPECT_EQ(ini.ReadString("s", "\xB0\x61", "none"), "none");
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine) {
    Write("; comment\r\n[A]\r\nOld=1\r\nUnknown=x\r\n\r\n[B]\r\nK=2\r\n");
    TIniFile ini(path_);
    // An existing key is rewritten in place and takes the caller's spelling, "old".
    ini.WriteString("a", "old", "9");
    // A new key goes after the section's last key, before the blank line that separates it from
    // [B].
    ini.WriteString("A", "New", "n");
    // A new section is appended at the end after a blank line, with CRLF endings like the rest of
    // the file.
    ini.WriteInteger("C", "Num", -3);
    EXPECT_EQ(Content(), "; comment\r\n[A]\r\nold=9\r\nUnknown=x\r\nNew=n\r\n\r\n[B]\r\nK=2\r\n\r\n[C]\r\nNum=-3\r\n");
    EXPECT_EQ(TIniFile(path_).ReadInteger("c", "num", 0), -3);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    Write("[" + Income + "]\r\nCount=2\r\nItems0=1,a\r\nItems1=0,b\r\n[Z]\r\nK=1\r\n");
    TIniFile ini(path_);
    // DeleteKey matches the key regardless of case.
    ini.DeleteKey(Income, "items1");
    EXPECT_EQ(ini.ReadSectionValues(Income), (std::vector<std::string>{"Count=2", "Items0=1,a"}));
    ini.EraseSection(Income);
    ini.WriteInteger(Income, "Count", 0);
    // EraseSection removes the header and all of its lines, so writing the section again appends
    // it after [Z] as a new section.
    EXPECT_EQ(Content(), "[Z]\r\nK=1\r\n\r\n[" + Income + "]\r\nCount=0\r\n");
    EXPECT_FALSE(ini.ValueExists(Income, "Items0"));
    EXPECT_TRUE(ini.SectionExists("z"));
}

TEST_F(IniFileTest, MissingFileIsCreatedOnFirstWriteAndFoundWhateverItsCase) {
    TIniFile missing(path_);
    EXPECT_EQ(missing.ReadInteger("A", "B", 42), 42);
    // Reading a missing file does not create it.
    EXPECT_FALSE(fs::exists(path_));
    missing.WriteBool("A", "B", true);
    // After the rename to lower case, the next open must still find the file whatever its
    // spelling.
    fs::rename(path_, dir_ + "/config.ini");
    TIniFile lower(path_);
    EXPECT_TRUE(lower.ReadBool("a", "b", false));
    EXPECT_EQ(lower.FileName(), dir_ + "/config.ini");
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile) {
    TIniFile ini(path_);
    const std::pair<std::string, std::string> bad[] = {
        {"S", ""}, {"S", "a=b"}, {"S", "[x"}, {"S", ";x"}, {"S]", "k"}, {"", "k"}, {"S\n[T]", "k"},
    };
    for (const auto& [section, key] : bad) EXPECT_THROW(ini.WriteString(section, key, "v"), EIniFileException) << key;
    // A line break in a value would inject a new section, so it is refused too.
    EXPECT_THROW(ini.WriteString("S", "k", "line\r\n[Injected]"), EIniFileException);
    // Refused writes leave no file behind.
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniFileTest, HostileBytesNeverBreakReadingOrWriting) {
    std::mt19937 random(20261212);
    // Holds characters that matter to the format, CP949 lead and trail bytes, and an embedded NUL.
    constexpr char bytes[] = "[]=;\"'\r\n \t\0aZ\x81\xB0\xFE\x41";  // with a NUL
    // Subtracting one drops the terminator but keeps the NUL inside the array.
    const std::string alphabet(bytes, sizeof bytes - 1);
    for (int round = 0; round < 200; ++round) {
        std::string content;
        // Each round writes up to 299 random bytes; the fixed seed makes every round repeatable.
        for (int i = 0, n = int(random() % 300); i < n; ++i) content += alphabet[random() % alphabet.size()];
        Write(content);
        TIniFile ini(path_);
        for (const std::string& section : ini.ReadSections())
            for (const std::string& key : ini.ReadSection(section)) ini.ReadString(section, key, "");
        size_t before = ini.ReadSections().size();
        ini.WriteString("Fuzz", "Key", "value");
        TIniFile again(path_);
        EXPECT_EQ(again.ReadString("fuzz", "key", ""), "value") << round;
        // Writing may add a section but never loses an existing one.
        EXPECT_LE(before, again.ReadSections().size()) << round;
    }
}

TEST_F(IniFileTest, UnusableFilesAreClearErrors) {
    // The comma expression first creates the file with a temporary stream, then passes path_ on;
    // 16 << 20 plus one is 16,777,217 bytes.
    fs::resize_file((std::ofstream(path_), path_), (16 << 20) + 1);  // larger than any settings file
    EXPECT_THROW(TIniFile{path_}, EIniFileException);
    fs::remove(path_);
    fs::create_directory(path_);  // a folder where the file should be
    EXPECT_THROW(TIniFile{path_}, EIniFileException);
    fs::remove(path_);
    // Opening a path in a missing folder succeeds; only the write fails.
    TIniFile ini(dir_ + "/no-such-folder/Config.Ini");
    EXPECT_THROW(ini.WriteString("S", "k", "v"), EIniFileException);
}

TEST(ParseIniInteger, Forms) {
    // Accepted forms are decimal with an optional sign, or hexadecimal after '$' or "0X". Hex is
    // read as a 32-bit pattern, so "$FFFFFFFF" is -1, while "$123456789" has nine digits and
    // fails. Decimal above 2147483647, empty text, a lone '$', a fraction and letters all fail.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},        {"-7", true, -7},           {"+3", true, 3},        {"$1f", true, 31},
        {"0XFF", true, 255},     {"$FFFFFFFF", true, -1},    {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"", false, 0},            {"1.5", false, 0},      {"$", false, 0},
        {"$123456789", false, 0}, {"abc", false, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(ParseIniInteger(c.text, value), c.ok) << c.text;
        // On failure only the returned flag is checked.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace orrisel::ui
