/*
 * Tests LoadSettings and SaveSettings on the Config.Ini file in a temporary program folder, with
 * section and key names written as CP949 bytes. The fixture fixes the program folder, the file
 * name and the fallback window bounds. Through these it checks several things: the defaults when
 * the file is missing, a full round trip and the raw text written, a church name that is read but
 * never written, unknown entries kept across a save, and damaged values read as defaults without
 * the file being touched.
 */
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "platform/FileFixture.h"
#include "platform/ui/IniFile.h"

namespace orrisel::app {
namespace {

// CP949 texts.
const std::string Gulimche = "\xB1\xBC\xB8\xB2\xC3\xBC";              // 굴림체
const std::string Dotumche = "\xB5\xB8\xBF\xF2\xC3\xBC";              // 돋움체
const std::string Church = "\xBC\xAD\xBF\xEF\xB1\xB3\xC8\xB8";        // 서울교회
const std::string Secret = "\xBE\xCF\xC8\xA3" "Ab1";                  // 암호Ab1
// Form holds the window's Width and Height, Env holds the colours and the panel height, and
// Register holds the church and password keys. These are the sections and keys that the damaged
// file below spreads its values across.
const std::string Form = "\xC6\xFB";                                  // 폼
const std::string Width = "\xB3\xCA\xBA\xF1";                         // 너비
const std::string Height = "\xB3\xF4\xC0\xCC";                        // 높이
const std::string Env = "\xC8\xAF\xB0\xE6";                           // 환경
const std::string FontColor = "\xB1\xE2\xBA\xBB\xB1\xDB\xB2\xC3\xBB\xF6";  // 기본글꼴색
const std::string PanelHeight = "\xC0\xCC\xC0\xFC\xC2\xFC\xC1\xB6\xBF\xB5\xBF\xAA\xC5\xA9\xB1\xE2";  // 이전참조영역크기
const std::string BackColor = "\xB1\xE2\xBA\xBB\xB9\xE8\xB0\xE6\xBB\xF6";  // 기본배경색
const std::string Register = "\xB5\xEE\xB7\xCF\xC1\xA4\xBA\xB8";      // 등록정보
const std::string ChurchKey = "\xBB\xE7\xBF\xEB\xB1\xB3\xC8\xB8";     // 사용교회
const std::string PasswordOn = "\xBE\xCF\xC8\xA3\xBB\xE7\xBF\xEB";   // 암호사용

// The bounds that Load falls back on when the file gives none it can use.
const TWindowBounds Current{20, 30, 640, 480};

class SettingsTest : public os::testing::TempDirTest {
protected:
    // The folder ends in a slash; ConfigFileName builds the file inside it, where ReadText and
    // WriteText find it as "Config.Ini".
    std::string ProgramDir() const { return dir_ + "/"; }
    std::string File() const { return ConfigFileName(ProgramDir()); }
    TSettings Load() const { return LoadSettings(File(), Current, ProgramDir()); }
};

TEST_F(SettingsTest, AMissingFileGivesTheDefaultsAndIsNotMade) {
    TSettings s = Load();
    EXPECT_EQ(s.Bounds, Current);
    EXPECT_FALSE(s.ShowPrevDetails);
    // The defaults include a panel height of 210, white backgrounds, and a backup archive in the
    // program folder.
    EXPECT_EQ(s.PrevDetailsHeight, 210);
    EXPECT_EQ(s.FontName, Gulimche);
    EXPECT_EQ(s.FontColor, 0);
    EXPECT_EQ(s.BackColor, 0xFFFFFF);
    EXPECT_EQ(s.IncomeColor, 0xFFFF);
    EXPECT_EQ(s.OutcomeColor, 0xFF00);
    EXPECT_EQ(s.ItemColor, 0xFFFFFF);
    EXPECT_EQ(s.CountColor, 0xFFFFFF);
    EXPECT_EQ(s.RemarkColor, 0xFFFFFF);
    EXPECT_FALSE(s.ShowZero);
    EXPECT_EQ(s.BackupFileName, ProgramDir() + "Backup.Zip");
    EXPECT_EQ(s.MembershipProgram, "");
    EXPECT_EQ(s.LinkedPrograms, (std::array<std::string, 4>{}));
    EXPECT_EQ(s.ChurchName, "");
    EXPECT_EQ(s.Password, "");
    EXPECT_FALSE(s.PasswordOn);
    EXPECT_EQ(s, DefaultSettings(Current, ProgramDir()));
    // Loading alone must never create the file.
    EXPECT_FALSE(os::FileExists(File()));
}

TEST_F(SettingsTest, EveryValueComesBackAsWritten) {
    TSettings s = DefaultSettings(Current, ProgramDir());
    s.Bounds = {-5, 1200, 1024, 700};
    s.ShowPrevDetails = true;
    s.PrevDetailsHeight = 333;
    s.FontName = Dotumche;
    s.FontColor = ui::clNavy;
    // Written as a signed 32-bit number, this colour is negative: 0x80000005 becomes -2147483643,
    // as checked below.
    s.BackColor = ui::clWindow;  // a system colour: the high bit set
    s.IncomeColor = ui::clAqua;
    s.OutcomeColor = ui::clSilver;
    s.ItemColor = 0x123456;
    s.CountColor = 0x010203;
    s.RemarkColor = ui::clBtnFace;
    s.ShowZero = true;
    s.BackupFileName = ProgramDir() + Church + "/Backup.Zip";
    s.MembershipProgram = "/opt/" + Church + "/member";
    s.LinkedPrograms = {"/usr/bin/a", "", "/usr/bin/c d", "/opt/" + Dotumche};
    s.Password = Secret;
    s.PasswordOn = true;
    SaveSettings(File(), s);
    EXPECT_EQ(Load(), s);
    // The saved file uses CRLF line ends after each section header.
    std::string text = ReadText("Config.Ini");
    EXPECT_NE(text.find("[" + Form + "]\r\n"), std::string::npos);
    EXPECT_NE(text.find(Width + "=1024"), std::string::npos);
    EXPECT_NE(text.find(BackColor + "=-2147483643"), std::string::npos);
    EXPECT_NE(text.find(PasswordOn + "=1"), std::string::npos);
}

TEST_F(SettingsTest, TheChurchNameIsReadButNeverWritten) {
    // A hand-written file with LF line ends is read as well.
    WriteText("Config.Ini", "[" + Register + "]\n" + ChurchKey + "=" + Church + "\n");
    TSettings s = Load();
    EXPECT_EQ(s.ChurchName, Church);
    s.ChurchName = "changed";
    SaveSettings(File(), s);
    // Saving left the file's own church key as it was, so the changed name never reached the disk.
    EXPECT_EQ(Load().ChurchName, Church);

    // Without a file, saving from scratch does not create the church key at all.
    std::filesystem::remove(Disk("Config.Ini"));
    SaveSettings(File(), s);
    EXPECT_FALSE(ui::TIniFile(File()).ValueExists(Register, ChurchKey));
}

TEST_F(SettingsTest, UnknownKeysAndSectionsSurviveASave) {
    // A comment line, an unknown key inside a known section, and a whole unknown section.
    const std::string original = "; kept\n[" + Env + "]\nFuture=" + Church + "\n[Other]\nX=1\n";
    WriteText("Config.Ini", original);
    SaveSettings(File(), Load());
    ui::TIniFile ini(File());
    EXPECT_EQ(ini.ReadString(Env, "Future", ""), Church);
    EXPECT_EQ(ini.ReadString("Other", "X", ""), "1");
    // The comment stays the first line, now ending in CRLF.
    EXPECT_EQ(ReadText("Config.Ini").rfind("; kept\r\n", 0), 0u);
}

TEST_F(SettingsTest, DamagedValuesReadAsDefaultsAndNothingIsLost) {
    // Each value is damaged in its own way: a non-numeric width, a negative height, a non-numeric
    // colour, a zero panel height, a "$FF" hex colour, and "yes" for a flag.
    const std::string damaged = "[" + Form + "]\n" + Width + "=abc\n" + Height + "=-40\n"
                                "[" + Env + "]\n" + FontColor + "=zz\n" + PanelHeight + "=0\n" + BackColor + "=$FF\n"
                                "[" + Register + "]\n" + PasswordOn + "=yes\n";
    WriteText("Config.Ini", damaged);
    TSettings s = Load();
    // With the width and height both unusable, all four bounds come from Current.
    EXPECT_EQ(s.Bounds, Current);
    EXPECT_EQ(s.FontColor, 0);
    // A panel height of 0 is refused and the default 210 is used.
    EXPECT_EQ(s.PrevDetailsHeight, 210);
    EXPECT_EQ(s.BackColor, 0xFF);  // hexadecimal is a number
    // Only numbers count as flags here, so "yes" reads as off.
    EXPECT_FALSE(s.PasswordOn);
    EXPECT_EQ(ReadText("Config.Ini"), damaged);  // reading changes nothing
    SaveSettings(File(), s);
    // What was read from the damaged file saves and reloads unchanged.
    EXPECT_EQ(Load(), s);
}

}  // namespace
}  // namespace orrisel::app
