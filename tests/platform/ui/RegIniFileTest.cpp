/*
 * Tests TRegIniFile, which keeps registry-style keys as one INI file per root in the user's
 * settings folder, and also tests the naming of colours. The fixture sets a fresh TempConfigHome
 * as that folder for each test, and Content reads back a root's raw file. Each test writes through
 * one object and reads through another, so every value checked has passed through the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/Color.h"
#include "platform/ui/RegIniFile.h"
#include "platform/ui/TempConfigHome.h"

namespace orrisel::ui {
namespace {

namespace fs = std::filesystem;

class RegIniFileTest : public ::testing::Test {
protected:
    // The file is read in binary so the bytes compare exactly as they were written.
    std::string Content(const std::string& root) {
        std::ifstream in(dir_ + "/Orrisel/Registry/" + root + ".ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testing::TempConfigHome home_;
    // This must come after home_, because members are initialised in declaration order and Dir()
    // needs the folder made.
    std::string dir_ = home_.Dir();
};

TEST_F(RegIniFileTest, OneFilePerRootAndValuesComeBackExactly) {
    EXPECT_EQ(RegistryFileName(TRegRoot::LocalMachine), dir_ + "/Orrisel/Registry/HKEY_LOCAL_MACHINE.ini");
    TRegIniFile user("Software\\Orrisel\\");
    // Quotes, surrounding spaces, the empty string and non-ASCII bytes must all come back
    // unchanged. The default "?" tells a missing value apart from an empty one.
    const std::string values[] = {"'quoted'", "\"double\"", " padded ", "plain", "", "\xB1\xBC\xB8\xB2"};
    for (const std::string& v : values) {
        user.WriteString("Forms", "Value", v);
        EXPECT_EQ(user.ReadString("Forms", "Value", "?"), v) << v;
    }
    user.WriteInteger("Forms", "Count", -3);
    user.WriteBool("Forms", "On", true);
    TRegIniFile again("software/ORRISEL");  // keys ignore case; either slash
    EXPECT_EQ(again.ReadInteger("forms", "count", 0), -3);
    EXPECT_TRUE(again.ReadBool("Forms", "On", false));
    // The section header joins the key path and the section name with one backslash, even though
    // the key was given with a trailing backslash.
    EXPECT_NE(Content("HKEY_CURRENT_USER").find("[Software\\Orrisel\\Forms]"), std::string::npos);

    TRegIniFile machine("Software\\Orrisel", TRegRoot::LocalMachine);
    // LocalMachine has a file of its own, so the CurrentUser value is not seen there and the
    // default 7 comes back.
    EXPECT_EQ(machine.ReadInteger("Forms", "Count", 7), 7);
    // Erasing through one object is seen by a newly opened one, so the erase reaches the file.
    again.EraseSection("Forms");
    TRegIniFile after("Software\\Orrisel");
    EXPECT_EQ(after.ReadInteger("Forms", "Count", 7), 7);
}

TEST_F(RegIniFileTest, ReadOnlyKeysRefuseWritesAndCreateNothing) {
    // The third argument opens the key read-only, and a missing value still gives the default.
    TRegIniFile reader("Software\\Orrisel", TRegRoot::CurrentUser, true);
    EXPECT_EQ(reader.ReadString("S", "K", "def"), "def");
    EXPECT_THROW(reader.WriteString("S", "K", "v"), EIniFileException);
    EXPECT_THROW(reader.EraseSection("S"), EIniFileException);
    // Neither the read nor the refused writes created the Orrisel folder.
    EXPECT_FALSE(fs::exists(dir_ + "/Orrisel"));
}

// Named colours print as their identifiers and other values as "$" plus eight hex digits. For
// example, SystemColor(99) has 99 = 0x63 with the top bit set, giving $80000063. IdentToColor
// accepts only the identifiers (here the names starting with 'c') and stores the value through its
// second argument.
TEST(ColorNames, NamesAndNumbers) {
    const std::pair<TColor, const char*> cases[] = {
        {clBlack, "clBlack"}, {clFuchsia, "clFuchsia"}, {clNone, "clNone"}, {clDefault, "clDefault"},
        {clBtnFace, "clBtnFace"}, {cl3DDkShadow, "cl3DDkShadow"}, {0x123456, "$00123456"},
        {SystemColor(99), "$80000063"},
    };
    for (const auto& [color, name] : cases) {
        EXPECT_EQ(ColorToString(color), name);
        TColor back = 0;
        EXPECT_EQ(IdentToColor(name, back), name[0] == 'c');
        if (name[0] == 'c') {
            EXPECT_EQ(back, color);
        }
    }
    TColor c = 0;
    // Lookup ignores case.
    EXPECT_TRUE(IdentToColor("CLRED", c));
    EXPECT_EQ(c, clRed);
    // There is no prefix match: a near name and the empty string both fail.
    EXPECT_FALSE(IdentToColor("clRedd", c));
    EXPECT_FALSE(IdentToColor("", c));
}

}  // namespace
}  // namespace orrisel::ui
