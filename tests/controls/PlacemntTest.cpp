/*
 * Tests the form-placement helpers inside a temporary settings folder. These cover INI string and
 * integer reads that fall back to defaults, default section, INI and registry names, and
 * TFormPlacement saving and restoring a QDialog's position. Showing a form restores its placement,
 * and closing or destroying it saves, under a section named after the form's class. A stored
 * position is taken only when its PixelsPerInch and FormVersion match. A per-screen key (from
 * ScreenSizeKey) comes before the plain key. Some tests change process-wide options and the
 * application title, and they put them back before they end.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/AppUtils.h"
#include "controls/Placemnt.h"
#include "platform/ui/Application.h"
#include "platform/ui/TempConfigHome.h"

namespace orrisel::controls {
namespace {

namespace fs = std::filesystem;

// A temporary folder that also stands as the user's settings folder.
class PlacementTest : public ::testing::Test {
protected:
    // Every test writes to its own Forms.ini inside the temporary folder.
    void SetUp() override { ini_ = dir_ + "/Forms.ini"; }
    static std::string Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Gives a key's per-screen name for the screen the test runs on.
    static std::string Screen(const std::string& key) { return ScreenSizeKey(key); }
    // Stored positions are used only when their PixelsPerInch equals this rounded logical DPI, so
    // the cases that should restore write this value.
    static int Ppi() { return int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch())); }

    // A form with a placement on the test's INI file.
    struct Form {
        // The placement is attached to a form named Form1, and this struct keeps only a raw
        // pointer to it.
        explicit Form(const std::string& ini) {
            form.setObjectName("Form1");
            placement = new TFormPlacement(&form);
            placement->SetIniFileName(ini);
        }
        QDialog form;
        TFormPlacement* placement;
    };

    // home_ must come before dir_, because members are built in declaration order and dir_ is
    // taken from home_.Dir().
    ui::testing::TempConfigHome home_;
    std::string dir_ = home_.Dir(), ini_;
};

// A value wrapped in single or double quotes survives the INI file. Surrounding blanks there are
// trimmed (" padded " reads back as "padded"), while the registry store returns every value as
// written. A quoted value is written inside an extra pair of double quotes so that reading strips
// only that pair. Without a store, reads give the default.
TEST_F(PlacementTest, QuotedValuesSurviveTheIniFileAndAnyValueTheRegistry) {
    ui::TIniFile file(ini_);
    ui::TRegIniFile reg("Software\\Orrisel\\", ui::TRegRoot::CurrentUser);
    const std::string values[] = {"'Gulim'", "\"Batang\"", "plain", "'half", " padded ", ""};
    for (const std::string& value : values) {
        IniWriteString(&file, "S", "K", value);
        EXPECT_EQ(IniReadString(&file, "S", "K", "?"), value == " padded " ? "padded" : value) << value;
        IniWriteString(&reg, "S", "K", value);
        EXPECT_EQ(IniReadString(&reg, "S", "K", "?"), value) << value;
    }
    IniWriteString(&file, "S", "K", "'Gulim'");
    EXPECT_NE(Content(ini_).find("K=\"'Gulim'\""), std::string::npos);
    EXPECT_EQ(IniReadString({}, "S", "K", "def"), "def");
    EXPECT_EQ(IniReadInteger({}, "S", "K", 7), 7);
}

// A nested widget's name is appended directly to its form's class name, and a non-widget child's
// name follows a dot. Default INI and registry names come from the application name unless options
// override them, and an empty application title is skipped.
TEST_F(PlacementTest, DefaultNames) {
    QDialog form;
    auto* edit = new QLineEdit(new QWidget(&form));
    edit->setObjectName("Edit1");
    auto* link = new QObject(&form);
    link->setObjectName("Grid");
    EXPECT_EQ(GetDefaultSection(nullptr), "");
    EXPECT_EQ(GetDefaultSection(&form), "QDialog");
    EXPECT_EQ(GetDefaultSection(edit), "QDialogEdit1");
    EXPECT_EQ(GetDefaultSection(link), "QDialog.Grid");

    EXPECT_EQ(GetDefaultIniName(), "controls_tests.INI");
    AppStorageOptions().GetDefaultIniName = [] { return std::string("Other.ini"); };
    EXPECT_EQ(GetDefaultIniName(), "Other.ini");
    AppStorageOptions().GetDefaultIniName = nullptr;
    EXPECT_EQ(GetDefaultIniRegKey(), "Software\\controls_tests");
    AppStorageOptions().RegistryPath = "Forms";
    EXPECT_EQ(GetDefaultIniRegKey(), "Software\\controls_tests\\Forms");
    AppStorageOptions().RegistryPath.clear();
    std::string title = ui::Application().Title();
    AppStorageOptions().RegUseAppTitle = true;
    ui::Application().SetTitle("Orrisel");
    EXPECT_EQ(GetDefaultIniRegKey(), "Software\\Orrisel");
    ui::Application().SetTitle("");
    EXPECT_EQ(GetDefaultIniRegKey(), "Software\\controls_tests");  // an empty title names nothing
    ui::Application().SetTitle(title);
    AppStorageOptions().RegUseAppTitle = false;
}

// Positions are stored as Left,Top,Right,Bottom, so 40, 50, 320 x 210 is written as 40,50,360,260,
// under both the per-screen key and the plain key. A second form shown at 0, 0, 100, 100 is moved
// back to it.
TEST_F(PlacementTest, ClosingSavesAndShowingRestores) {
    {
        Form f(ini_);
        f.form.setGeometry(10, 20, 300, 200);
        f.form.show();
        EXPECT_TRUE(f.placement->Restored());
        f.form.setGeometry(40, 50, 320, 210);
        f.form.close();
        EXPECT_TRUE(f.placement->Saved());
    }
    std::string text = Content(ini_);
    EXPECT_NE(text.find("[QDialog]"), std::string::npos);
    EXPECT_NE(text.find(Screen("NormPos") + "=40,50,360,260"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNormPos=40,50,360,260"), std::string::npos);
    EXPECT_NE(text.find("ShowCmd=1"), std::string::npos);
    EXPECT_NE(text.find("FormVersion=0"), std::string::npos);
    EXPECT_NE(text.find("Visible=0"), std::string::npos);

    Form g(ini_);
    g.form.setGeometry(0, 0, 100, 100);
    g.form.show();
    EXPECT_EQ(g.form.geometry(), QRect(40, 50, 320, 210));
}

// An active placement saves nothing until it has restored once. Turning it inactive lets an
// explicit save write the file.
TEST_F(PlacementTest, NothingIsSavedBeforeARestore) {
    Form f(ini_);
    f.placement->SaveFormPlacement();
    EXPECT_FALSE(fs::exists(ini_));
    f.placement->SetActive(false);
    f.placement->SaveFormPlacement();  // an inactive placement saves when asked
    EXPECT_TRUE(fs::exists(ini_));
}

// A stored 5,6,205,106 restores as a 200 x 100 form. In the junk case the values parse as 7, 8, 0,
// 108, whose right edge lies left of its left, so like 9,9,9,9 it is ignored and the form keeps 1,
// 2, 50, 60.
TEST_F(PlacementTest, WhichStoredPositionCounts) {
    struct Case {
        const char* name;
        std::string lines;
        QRect expected;
    };
    std::string ppi = "PixelsPerInch=" + std::to_string(Ppi()) + "\n";
    const Case cases[] = {
        {"this screen's key first", ppi + Screen("NormPos") + "=5,6,205,106\nNormPos=7,8,107,108\n", {5, 6, 200, 100}},
        {"another screen: the plain key", ppi + "NormPos(1x1)=5,6,205,106\nNormPos=7,8,107,108\n", {7, 8, 100, 100}},
        {"other pixels per inch: ignored", "PixelsPerInch=1\nNormPos=7,8,107,108\n", {1, 2, 50, 60}},
        {"blanks or commas, junk as 0", ppi + "NormPos=7 8 , x,108\n", {1, 2, 50, 60}},
        {"empty rectangle: ignored", ppi + "NormPos=9,9,9,9\n", {1, 2, 50, 60}},
        {"nothing stored", "", {1, 2, 50, 60}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file before a new form reads it.
        std::ofstream(ini_, std::ios::binary) << "[QDialog]\n" << c.lines;
        Form f(ini_);
        f.form.setGeometry(1, 2, 50, 60);
        f.form.show();
        EXPECT_EQ(f.form.geometry(), c.expected) << c.name;
    }
}

// A fixed-size form takes only the stored origin (7, 8) and keeps its 70 x 30 size.
TEST_F(PlacementTest, FixedSizeFormKeepsItsSize) {
    std::ofstream(ini_) << "[QDialog]\nPixelsPerInch=" << Ppi() << "\nNormPos=7,8,107,108\n";
    Form f(ini_);
    f.form.setFixedSize(70, 30);
    f.form.show();
    EXPECT_EQ(f.form.geometry(), QRect(7, 8, 70, 30));
}

// Because the stored version 0 differs from 1, the first form keeps its own geometry. Closing it
// writes FormVersion=1, so the second form with version 1 restores 1, 2, 50, 60.
TEST_F(PlacementTest, RaisedVersionIgnoresTheStoreOnceThenSavesTheNewVersion) {
    std::ofstream(ini_) << "[QDialog]\nFormVersion=0\nPixelsPerInch=" << Ppi() << "\nNormPos=7,8,107,108\n";
    {
        Form f(ini_);
        f.placement->SetVersion(1);
        f.form.setGeometry(1, 2, 50, 60);
        f.form.show();
        EXPECT_EQ(f.form.geometry(), QRect(1, 2, 50, 60));
        f.form.close();
    }
    EXPECT_NE(Content(ini_).find("FormVersion=1"), std::string::npos);
    Form g(ini_);
    g.placement->SetVersion(1);
    g.form.show();
    EXPECT_EQ(g.form.geometry(), QRect(1, 2, 50, 60));
}

// A form destroyed while showing saves Visible=1, whereas the closed form above saved Visible=0.
TEST_F(PlacementTest, DestroyedFormSavesAsVisible) {
    {
        Form f(ini_);
        f.form.show();
    }
    EXPECT_NE(Content(ini_).find("Visible=1"), std::string::npos);
}

// The registry store is kept as an INI file under the settings folder. A link writes and reads its
// own subsection below the placement's root section, both through OnSave and OnLoad. Once the form
// is gone, the link no longer refers to the placement.
TEST_F(PlacementTest, RegistryStorageAndLinks) {
    struct Link : TIniLink {
        std::string loaded;
    } link;
    {
        Form f("Software\\Test");
        f.placement->SetUseRegistry(true);
        f.placement->SetOptions(fpPosition | fpActiveControl);
        auto* edit = new QLineEdit(&f.form);
        edit->setObjectName("Edit1");
        link.SetStorage(f.placement);
        link.OnSave = [&](QObject*) { IniWriteString(link.IniObject(), link.RootSection() + "Grid", "Width", "80"); };
        f.form.show();
        edit->setFocus();
        f.form.close();
    }
    EXPECT_EQ(link.IniObjectStorage(), nullptr);  // the placement let go of it
    std::string text = Content(dir_ + "/Orrisel/Registry/HKEY_CURRENT_USER.ini");
    EXPECT_NE(text.find("[Software\\Test\\QDialog]"), std::string::npos) << text;
    EXPECT_NE(text.find("ActiveControl=Edit1"), std::string::npos);
    size_t grid = text.find("[Software\\Test\\QDialog\\Grid]");
    ASSERT_NE(grid, std::string::npos) << text;
    EXPECT_NE(text.find("Width=80", grid), std::string::npos);

    Form g("Software\\Test");
    g.placement->SetUseRegistry(true);
    link.SetStorage(g.placement);
    link.OnLoad = [&](QObject*) { link.loaded = IniReadString(link.IniObject(), link.RootSection() + "Grid", "Width", ""); };
    g.form.show();
    EXPECT_EQ(link.loaded, "80");
    EXPECT_EQ(g.placement->ReadString("ActiveControl", ""), "Edit1");
    link.SetStorage(nullptr);
}

// PreventResize pins the minimum and maximum sizes to the current size, and turning it off frees
// them. MinMaxInfo limits go straight to the form. Assigning an empty info resets them to 0 and
// QWIDGETSIZE_MAX.
TEST_F(PlacementTest, PreventResizeAndLimits) {
    Form f(ini_);
    f.form.resize(120, 80);
    f.form.show();
    f.placement->SetPreventResize(true);
    EXPECT_EQ(f.form.minimumSize(), QSize(120, 80));
    EXPECT_EQ(f.form.maximumSize(), QSize(120, 80));
    f.placement->SetPreventResize(false);
    EXPECT_EQ(f.form.minimumSize(), QSize(0, 0));
    f.placement->MinMaxInfo().SetValue(TWinMinMaxInfo::MinTrackWidth, 90);
    f.placement->MinMaxInfo().SetValue(TWinMinMaxInfo::MaxTrackHeight, 300);
    EXPECT_EQ(f.form.minimumSize(), QSize(90, 0));
    EXPECT_EQ(f.form.maximumHeight(), 300);
    TWinMinMaxInfo none(f.placement);
    f.placement->MinMaxInfo().Assign(none);
    EXPECT_EQ(f.form.minimumSize(), QSize(0, 0));
    EXPECT_EQ(f.form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

}  // namespace
}  // namespace orrisel::controls
