#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/TableFileName.h"

namespace orrisel::engine {
namespace {

TEST(TableFileNameTest, ForceFileExtensionTrimsAndReplacesOrKeepsTheExtension) {
    struct TCase {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const TCase cases[] = {
        {"/d/MainDb", ".DAT", "/d/MainDb.DAT"},
        {"/d/MainDb.Dat", ".DAT", "/d/MainDb.Dat"},  // kept in its own letter case
        {"/d/MainDb.Dat", ".IDX", "/d/MainDb.IDX"},
        {"  /d/MainDb.dat  ", ".DAT", "/d/MainDb.dat"},
        {" /d/MainDb ", ".BLB", "/d/MainDb.BLB"},
        {"/d/Main.Db.Dat", ".IDX", "/d/Main.Db.IDX"},  // only the last dot
        {"/d.x/MainDb", ".DAT", "/d.x/MainDb.DAT"},    // a dot in a folder is no extension
        {"c:\\d.x\\MainDb", ".DAT", "c:\\d.x\\MainDb.DAT"},
        {"/d/MainDb.", ".DAT", "/d/MainDb.DAT"},
        {"/d/MainDb.DATA", ".DAT", "/d/MainDb.DAT"},
        {"/d/\xC7\xD1.dat", ".IDX", "/d/\xC7\xD1.IDX"},
        {"MainDb", ".DAT", "MainDb.DAT"},
        {"   ", ".DAT", ".DAT"},
        {"", ".DAT", ".DAT"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ForceFileExtension(c.name, c.extension), c.expected) << '"' << c.name << '"';
        // Spelt over a name held before, longer, shorter or empty: nothing of it stays.
        for (const std::string held : {std::string(300, 'x'), std::string("/e/Other.JNL"), std::string()}) {
            std::string into = held;
            ForceFileExtensionInto(into, c.name, c.extension);
            EXPECT_EQ(into, c.expected) << '"' << c.name << "\" over \"" << held << '"';
        }
        // The spelling told without making it: the name itself, and none that
        // differs by a byte, a letter case, a length or the blanks trimmed.
        const std::string expected = c.expected;
        EXPECT_TRUE(SpeltWithExtension(expected, c.name, c.extension)) << '"' << c.name << '"';
        std::vector<std::string> others = {expected + "X", expected.substr(0, expected.size() - 1), " " + expected,
                                           std::string(c.name) + c.extension};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::string other = expected;
            other[i] = static_cast<char>(other[i] ^ 0x20);
            others.push_back(other);
        }
        for (const std::string& other : others) {
            if (other == expected) continue;
            EXPECT_FALSE(SpeltWithExtension(other, c.name, c.extension)) << '"' << c.name << "\" as \"" << other << '"';
        }
    }
}

// The reopen's look at a kept spelling, compared where it lies, answers as
// the copy of it does: for a name kept under another spelling, one spelt as
// on disk (nothing kept), and one never resolved.
TEST(TableFileNameTest, NamesAsAnswersAsTheKeptSpellingCopied) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orrisel-names-as-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "MainDb.Dat").string()) << "x";
    const std::string onDisk = (dir / "MainDb.Dat").string();
    const std::string asked = (dir / "MAINDB.DAT").string();
    const std::string never = (dir / "Detail.Dat").string();
    TFileNameCache cache;
    EXPECT_EQ(cache.Resolve(asked), onDisk);
    EXPECT_EQ(cache.Resolve(onDisk), onDisk);
    ASSERT_EQ(cache.Kept(asked), onDisk);  // the case that has a spelling of its own
    ASSERT_EQ(cache.Kept(onDisk), "");
    for (const std::string& name : {asked, onDisk, never}) {
        for (const std::string& spelling : {asked, onDisk, never, std::string(), onDisk + "x"}) {
            const std::string kept = cache.Kept(name);
            EXPECT_EQ(cache.NamesAs(name, spelling), spelling == (kept.empty() ? name : kept))
                << name << " as " << spelling;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orrisel::engine
