// The data grid: rows and columns over the data link's window, selection,
// keys and clicks moving the dataset, editing, title buttons and colours.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "Shots.h"
#include "controls/UiDBCtrl.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/TempConfigHome.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Answering.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls {
namespace {

using namespace orrisel::data;

// The row height assumed for both the title row and the data rows when sizing grids and locating
// cells.
constexpr int kRowHeight = 18;

// Fixture with a 30-record memory dataset (a 20-character name, a currency amount and a memo)
// linked to one data source. services records the questions asked and the beeps, and answers
// questions from a preset list.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.AddColumn("Name", ftString, 20);
        ds.AddColumn("Amount", ftCurrency);
        ds.AddColumn("Note", ftMemo);
        ds.Open();
        for (int i = 0; i < 30; ++i) {
            ds.Append();
            ds.FieldByName("Name").SetAsString(Name(i));
            // Every third record (i % 3 == 0) gets a negative amount of -1000 times i+1, so record
            // 0 holds -1000 and record 3 holds -4000. The other records hold 2500.5 times i.
            ds.FieldByName("Amount").SetAsFloat(i % 3 == 0 ? -1000.0 * (i + 1) : 2500.5 * i);
            ds.Post();
        }
        // Returns to the first record, so every test starts on record 0.
        ds.First();
        source.SetDataSet(&ds);
    }
    // Each name is a CP949 prefix followed by the record number.
    static std::string Name(int i) { return os::Utf8ToCp949("교인 ") + std::to_string(i); }
    // A grid with a title row and five data rows.
    void Attach(TDBGridLogic& grid) {
        grid.SetDataSource(&source);
        // The height fits the title row, 2 extra pixels and five data rows, so the link buffers
        // five records.
        grid.SetClientSize(400, kRowHeight + 2 + 5 * kRowHeight);
    }
    std::string Current() { return ds.FieldByName("Name").AsString(); }
    // Name(0) minus its one-digit suffix gives the prefix length, so the rest of the current name
    // parses as the record number.
    int CurrentNo() { return std::stoi(Current().substr(Name(0).size() - 1)); }
    // The records the grid's rows show, top to bottom.
    std::vector<int> RowsShown(TDBGridLogic& grid) {
        std::vector<int> shown;
        DataLink& link = grid.DataLink();
        const int active = link.ActiveRecord();
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            shown.push_back(CurrentNo());
        }
        link.SetActiveRecord(active);
        return shown;
    }
    // The middle pixel of a cell, used as a click or hit-test point.
    ui::TPoint Center(TDBGridLogic& grid, int col, int row) {
        const ui::TRect r = grid.CellRect(col, row);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    ui::testing::AnsweringServices services;
    data::testing::TMemoryDataSet ds;
    TDataSource source;
    using DataLink = data::TDataLink;
};

// Column 0 is the indicator, so three fields give four columns.
TEST_F(GridTest, RowsFollowTheLinkWindowAndCellsMapBothWays) {
    TDBGridLogic grid;
    Attach(grid);
    ASSERT_EQ(grid.DataColCount(), 3);
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.DataLink().BufferCount(), 5);
    EXPECT_EQ(RowsShown(grid), (std::vector<int>{0, 1, 2, 3, 4}));
    // Seven Down presses reach record 7, and the window scrolls so that record 7 is the last
    // buffered one, on row 5, the bottom data row under the title.
    for (int i = 0; i < 7; ++i) grid.KeyDown(Qt::Key_Down, {});
    EXPECT_EQ(CurrentNo(), 7);
    EXPECT_EQ(RowsShown(grid), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(grid.Row(), 5);  // the bottom row under the title
    // PageDown moves by the five visible rows, from record 7 to 12.
    grid.KeyDown(Qt::Key_PageDown, {});
    EXPECT_EQ(CurrentNo(), 12);
    grid.KeyDown(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(CurrentNo(), 0);
    EXPECT_EQ(RowsShown(grid).front(), 0);
    // Every cell centre in the title row and the five data rows must map back to its own column
    // and row. A point far below the grid maps to no cell.
    for (int col = 0; col < grid.ColCount(); ++col)
        for (int row = 0; row < 6; ++row) {
            const ui::TPoint p = Center(grid, col, row);
            int c = -1, r = -1;
            ASSERT_TRUE(grid.MouseCell(p.X, p.Y, c, r));
            EXPECT_EQ(c, col);
            EXPECT_EQ(r, row);
        }
    int c = 0, r = 0;
    EXPECT_FALSE(grid.MouseCell(5, 2000, c, r));
}

TEST_F(GridTest, ClicksAndWheelMoveTheDataSetAndColumns) {
    TDBGridLogic grid;
    Attach(grid);
    // Grid row 4 is the fourth data row, record 3. Grid column 2 is data column 1, because
    // SelectedIndex counts data columns only.
    ui::TPoint p = Center(grid, 2, 4);
    grid.MouseDown(TGridButton::Left, {}, p.X, p.Y, false);
    EXPECT_EQ(CurrentNo(), 3);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // A forward wheel step moves one record ahead. Once OnMouseWheelUp marks the event handled,
    // the grid does not move.
    grid.MouseWheel(true);
    EXPECT_EQ(CurrentNo(), 4);
    bool handled = true;
    grid.OnMouseWheelUp = [&](QObject*, bool& h) { h = handled; };
    grid.MouseWheel(false);
    EXPECT_EQ(CurrentNo(), 4);
    // Right stops at the last data column, so two presses from 1 end on 2. End and then Home
    // return to 0.
    grid.KeyDown(Qt::Key_Right, {});
    grid.KeyDown(Qt::Key_Right, {});
    EXPECT_EQ(grid.SelectedIndex(), 2);
    grid.KeyDown(Qt::Key_End, {});
    grid.KeyDown(Qt::Key_Home, {});
    EXPECT_EQ(grid.SelectedIndex(), 0);
}

TEST_F(GridTest, FrozenColumnsStayAndHomeAndLeftStopAtTheFirstFreeColumn) {
    TDBGridLogic grid;
    Attach(grid);
    // Frozen data columns are capped so one of the three keeps scrolling: asking for 5 gives 2.
    grid.SetFixedCols(5);
    EXPECT_EQ(grid.FixedCols(), 2);  // one column keeps scrolling
    // With data column 0 frozen, Home and Left stop at data column 1.
    grid.SetFixedCols(1);
    grid.SetSelectedIndex(2);
    grid.KeyDown(Qt::Key_Home, {});
    EXPECT_EQ(grid.SelectedIndex(), 1);
    grid.KeyDown(Qt::Key_Left, {});
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // A press in the frozen column moves the record, not the column.
    const ui::TPoint p = Center(grid, 1, 3);
    grid.MouseDown(TGridButton::Left, {}, p.X, p.Y, false);
    EXPECT_EQ(CurrentNo(), 2);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // Scrolling never hides the frozen column.
    grid.SetClientSize(120, 200);
    grid.KeyDown(Qt::Key_End, {});
    EXPECT_FALSE(grid.CellRect(1, 0).IsEmpty());
    EXPECT_FALSE(grid.CellRect(3, 0).IsEmpty());
    EXPECT_GE(grid.LeftCol(), 2);
}

TEST_F(GridTest, DownAtTheEndAppendsOnlyWhenTheGridMayEdit) {
    TDBGridLogic grid;
    Attach(grid);
    // On the last record, Down appends only when the grid is not read-only. Escape cancels the
    // insert, so the count stays at 30.
    ds.Last();
    grid.SetReadOnly(true);
    grid.KeyDown(Qt::Key_Down, {});
    EXPECT_EQ(ds.State(), dsBrowse);
    grid.SetReadOnly(false);
    grid.KeyDown(Qt::Key_Down, {});
    EXPECT_EQ(ds.State(), dsInsert);
    grid.KeyDown(Qt::Key_Escape, {});
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 30);
}

TEST_F(GridTest, MultiSelectWithCtrlClickShiftArrowsAndDelete) {
    TDBGridLogic grid;
    Attach(grid);
    // Ctrl-click toggles the clicked record's selection (record 1, on row 2), so a second
    // Ctrl-click removes it.
    grid.SetOptions(grid.Options() | dgMultiSelect);
    EXPECT_TRUE(grid.MultiSelect());
    const ui::TPoint second = Center(grid, 1, 2);
    grid.MouseDown(TGridButton::Left, Qt::ControlModifier, second.X, second.Y, false);
    EXPECT_EQ(grid.SelectedRows().Count(), 1);
    grid.MouseDown(TGridButton::Left, Qt::ControlModifier, second.X, second.Y, false);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    // From record 1: two steps down select 1..3, one back deselects 3.
    grid.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    grid.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 3);
    grid.KeyDown(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 2);
    EXPECT_EQ(CurrentNo(), 2);
    grid.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 3);

    auto& messages = services.Messages();
    // The service answers 7, which declines, so the prompt names all selected records and nothing
    // is deleted.
    messages.answers = {7};  // No
    grid.KeyDown(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "Delete all selected records?");
    EXPECT_EQ(ds.RecordCount(), 30);
    // With the answer 6 the three selected records 1 to 3 are deleted and the selection is
    // cleared. From the top, the rows now show record 0 and then 4 onward.
    messages.answers = {6};
    grid.KeyDown(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.RecordCount(), 27);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    ds.First();
    EXPECT_EQ(RowsShown(grid), (std::vector<int>{0, 4, 5, 6, 7}));
    // A plain click selects just the clicked record; Escape clears.
    grid.MouseDown(TGridButton::Left, {}, second.X, second.Y, false);
    EXPECT_EQ(grid.SelectedRows().Count(), 1);
    grid.KeyDown(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.asked.back().text, "Delete record?");
    grid.KeyDown(Qt::Key_Escape, {});
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    // SetMultiSelect(false) also clears the option flag.
    grid.SetMultiSelect(false);
    EXPECT_EQ(grid.Options() & dgMultiSelect, 0u);
}

TEST_F(GridTest, TitleButtonsClickOnlyWhenReleasedOverThePressedTitle) {
    TDBGridLogic grid;
    Attach(grid);
    // A press marks the title as pressed and moving off it releases the press. A release clicks
    // only when it is over the title that was pressed.
    grid.SetTitleButtons(true);
    std::vector<int> clicks;
    grid.OnTitleBtnClick = [&](QObject*, int col, TField* field) {
        EXPECT_EQ(field, grid.ColumnField(col));
        clicks.push_back(col);
    };
    const ui::TPoint name = Center(grid, 1, 0), amount = Center(grid, 2, 0);
    grid.MouseDown(TGridButton::Left, {}, amount.X, amount.Y, false);
    EXPECT_TRUE(grid.PressedDown());
    grid.MouseMove(name.X, name.Y);
    EXPECT_FALSE(grid.PressedDown());
    grid.MouseUp(TGridButton::Left, name.X, name.Y);
    EXPECT_TRUE(clicks.empty());
    grid.MouseDown(TGridButton::Left, {}, amount.X, amount.Y, false);
    grid.MouseUp(TGridButton::Left, amount.X, amount.Y);
    // The callback receives the data column index: the Amount title is grid column 2, which is
    // data column 1.
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(grid.PressedCol(), -1);
    // When OnCheckButton disables the button, a press beeps and the title stays unpressed.
    grid.OnCheckButton = [](QObject*, int, TField*, bool& enabled) { enabled = false; };
    grid.MouseDown(TGridButton::Left, {}, amount.X, amount.Y, false);
    EXPECT_EQ(grid.PressedCol(), -1);
    EXPECT_EQ(services.Messages().beeps, 1);
    EXPECT_EQ(CurrentNo(), 0);  // a title press does not move the dataset
}

TEST_F(GridTest, TitlesSizeAndMoveColumns) {
    TDBGridLogic grid;
    Attach(grid);
    // A column is the display width times the character width plus 4 pixels. Dragging the Name
    // title's right edge to 4 plus 7 times 5 from its left makes it 5 characters, or 39 pixels.
    grid.SetCharWidth(7);
    const ui::TRect name = grid.CellRect(1, 0);
    grid.MouseDown(TGridButton::Left, {}, name.Right - 1, 5, false);
    grid.MouseMove(name.Left + 4 + 7 * 5, 5);
    grid.MouseUp(TGridButton::Left, name.Left + 39, 5);
    EXPECT_EQ(ds.FieldByName("Name").DisplayWidth(), 5);
    EXPECT_EQ(grid.ColWidth(1), 5 * 7 + 4);
    // Set in pixels: the nearest whole number of characters, at least one.
    grid.SetColWidth(2, 100);
    EXPECT_EQ(ds.FieldByName("Amount").DisplayWidth(), 14);
    EXPECT_EQ(grid.ColWidth(2), 14 * 7 + 4);
    grid.SetColWidth(2, 2);
    EXPECT_EQ(grid.ColWidth(2), 1 * 7 + 4);
    // The indicator column ignores SetColWidth; its width still matches its cell's right edge.
    grid.SetColWidth(0, 100);  // the indicator keeps its width
    EXPECT_EQ(grid.ColWidth(0), grid.CellRect(0, 0).Right);
    // Field names in data column order, separated by spaces.
    const auto order = [&] {
        std::string names;
        for (int d = 0; d < grid.DataColCount(); ++d) names += grid.ColumnField(d)->FieldName() + " ";
        return names;
    };
    // Presses one title and releases over another, to move a column.
    const auto drag = [&](TGridButton button, int from, int to) {
        grid.MouseDown(button, {}, Center(grid, from, 0).X, 5, false);
        grid.MouseUp(button, Center(grid, to, 0).X, 5);
    };
    // Dragging Note (grid column 3) onto the first data column puts it first.
    drag(TGridButton::Left, 3, 1);
    EXPECT_EQ(order(), "Note Name Amount ");
    // With title buttons the left press is a button; the right button moves.
    grid.SetTitleButtons(true);
    drag(TGridButton::Left, 3, 1);
    EXPECT_EQ(order(), "Note Name Amount ");
    drag(TGridButton::Right, 3, 1);
    EXPECT_EQ(order(), "Amount Note Name ");
    // Without dgColumnResize the right drag moves nothing either, and title drags never move the
    // dataset.
    grid.SetOptions(grid.Options() & ~dgColumnResize);
    drag(TGridButton::Right, 3, 1);
    EXPECT_EQ(order(), "Amount Note Name ");
    EXPECT_EQ(CurrentNo(), 0);
}

TEST_F(GridTest, MemoShowsItsPictureUnlessBothTextHandlersMayEditIt) {
    TDBGridLogic grid;
    Attach(grid);
    TField& memo = ds.FieldByName("Note");
    // The memo shows glyph 1 and a plain string field shows none. With both OnGetText and
    // OnSetText set, the memo becomes editable text and loses its glyph. Read-only brings the
    // glyph back, and SetShowGlyphs(false) hides it.
    EXPECT_EQ(grid.FieldGlyph(&memo), 1);
    EXPECT_EQ(grid.FieldGlyph(&ds.FieldByName("Name")), kNoGlyph);
    memo.OnGetText = [](TField&, std::string& text, bool) { text = "memo"; };
    memo.OnSetText = [](TField&, const std::string&) {};
    EXPECT_EQ(grid.FieldGlyph(&memo), kNoGlyph);
    grid.SetReadOnly(true);
    EXPECT_EQ(grid.FieldGlyph(&memo), 1);
    grid.SetShowGlyphs(false);
    EXPECT_EQ(grid.FieldGlyph(&memo), kNoGlyph);
}

TEST_F(GridTest, EditorWritesThroughTheDataSetStates) {
    TDBGridLogic grid;
    Attach(grid);
    int changes = 0;
    grid.OnEditChange = [&](QObject*) { ++changes; };
    bool allow = false;
    grid.OnShowEditor = [&](QObject*, TField*, bool& a) { a = allow; };
    // F2 asks OnShowEditor, which refuses. Once allowed, a typed key opens the editor holding that
    // character and puts the dataset in edit state.
    grid.KeyDown(Qt::Key_F2, {});
    EXPECT_FALSE(grid.EditorMode());
    allow = true;
    grid.KeyPress('Z');
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(grid.EditText(), "Z");
    // After two typed characters OnEditChange has fired once.
    grid.KeyPress('Y');
    EXPECT_EQ(changes, 1);
    // Return closes the editor, but the record stays in edit until Down moves away and posts it.
    grid.KeyDown(Qt::Key_Return, {});
    EXPECT_FALSE(grid.EditorMode());
    grid.KeyDown(Qt::Key_Down, {});
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(Current(), "ZY");
    // Escape throws the change away; a picture column never edits.
    grid.KeyPress('Q');
    grid.KeyDown(Qt::Key_Escape, {});
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Current(), "ZY");
    // Data column 2 is the memo, shown as a picture, so the editor will not open on it.
    grid.SetSelectedIndex(2);
    EXPECT_FALSE(grid.ShowEditor());
    // OnKeyPress may cancel a character.
    grid.SetSelectedIndex(0);
    // Clearing the character in OnKeyPress keeps it from opening the editor.
    grid.OnKeyPress = [](QObject*, char& key) { key = '\0'; };
    grid.KeyPress('A');
    EXPECT_FALSE(grid.EditorMode());
}

// --- The widget ---

class GridWidgetTest : public GridTest {
protected:
    // Name is shown 12 characters wide, the grid is tall enough for eight data rows, and it takes
    // focus so real key events reach it.
    void SetUp() override {
        GridTest::SetUp();
        ds.FieldByName("Name").SetDisplayWidth(12);
        grid.resize(420, kRowHeight + 2 + 8 * kRowHeight);
        grid.SetDataSource(&source);
        grid.show();
        grid.setFocus();
    }
    // Cell centre as a QPoint for QTest.
    QPoint At(int col, int row) {
        const ui::TPoint p = Center(grid, col, row);
        return {p.X, p.Y};
    }
    TUiDBGrid grid;
};

TEST_F(GridWidgetTest, ClicksAndKeysMoveTheDataSet) {
    EXPECT_EQ(grid.DataLink().BufferCount(), 8);
    // Row 5 shows record 4, and column 2 is data column 1.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, At(2, 5));
    EXPECT_EQ(CurrentNo(), 4);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(CurrentNo(), 6);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(CurrentNo(), 29);
    // Typing Korean starts the editor with it; Enter posts.
    QTest::keyClick(&grid, Qt::Key_Home);
    // A key event with key code 0 but with text delivers a character that has no key of its own;
    // the grid opens its line editor holding it.
    QKeyEvent korean(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("감"));
    QApplication::sendEvent(&grid, &korean);
    ASSERT_TRUE(grid.EditorMode());
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QString::fromUtf8("감"));
    // After Ctrl+End the current record is 29, so once Down posts the edit, the last record holds
    // the CP949 form of the typed text.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Last();
    EXPECT_EQ(Current(), os::Utf8ToCp949("감"));
}

// OnMouseDown sees the record the press moved to: row 3 is record 2 and row 6 is record 5.
TEST_F(GridWidgetTest, PressAndDoubleClickEventsSeeTheRowTheyHit) {
    std::vector<int> pressed, doubled;
    grid.OnMouseDown = [&](QObject* sender, TGridButton button, int, int) {
        EXPECT_EQ(sender, &grid);
        EXPECT_EQ(button, TGridButton::Left);
        pressed.push_back(CurrentNo());
    };
    grid.OnDblClick = [&](QObject*) { doubled.push_back(CurrentNo()); };
    QTest::mouseClick(&grid, Qt::LeftButton, {}, At(2, 3));
    // A double click's first press comes as a click of its own.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, At(2, 6));
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, At(2, 6));
    ASSERT_GE(pressed.size(), 3u);
    EXPECT_EQ(pressed.front(), 2);
    EXPECT_EQ(pressed.back(), 5);
    EXPECT_EQ(doubled, std::vector<int>{5});
}

// The handler paints negative amounts in red text on yellow and records the highlight flag for
// each such cell.
TEST_F(GridWidgetTest, CellColoursComeFromOnGetCellParamsEvenOnTheSelectedRow) {
    std::vector<bool> highlights;
    grid.OnGetCellParams = [&](QObject* sender, TField* field, ui::TFont& font, ui::TColor& background, bool highlight) {
        EXPECT_EQ(sender, &grid);
        if (field->FieldName() != "Amount" || field->AsFloat() >= 0) return;
        font.SetColor(ui::clRed);
        background = ui::clYellow;
        highlights.push_back(highlight);
    };
    grid.SetOptions(grid.Options() | dgAlwaysShowSelection);  // drawn selected without focus
    grid.SetSelectedIndex(1);  // record 0 (a negative amount) is current on the amount column
    // Picture renders the grid to an image, so pixel colours can be read just inside each cell's
    // top-left corner.
    const QImage picture = grid.Picture();
    testing::SaveShot(grid, "UiDBGrid");
    const auto cellColour = [&](int col, int row) {
        const ui::TRect r = grid.CellRect(col, row);
        return picture.pixelColor(r.Left + 1, r.Top + 1);
    };
    EXPECT_EQ(cellColour(2, 1), ui::ToQColor(ui::clYellow));  // selected and still the handler's background
    EXPECT_EQ(cellColour(2, 4), ui::ToQColor(ui::clYellow));  // record 3: -4000
    EXPECT_EQ(cellColour(2, 2), ui::ToQColor(ui::clWindow));  // record 1: positive and not current
    EXPECT_NE(cellColour(1, 1), ui::ToQColor(ui::clYellow));
    ASSERT_FALSE(highlights.empty());
    // The first handler call for a negative amount carries highlight true, and the -4000 cell
    // contains red text pixels.
    EXPECT_TRUE(highlights.front());
    EXPECT_GT(testing::CountNear(picture, grid.CellRect(2, 4), ui::clRed), 0);
}

// The placement keeps field layout under its own section plus the dataset name, with one entry per
// field named after the dataset and the field.
TEST_F(GridTest, LayoutGoesThroughThePlacementUnderTheDataSetSection) {
    ui::testing::TempConfigHome home;
    const std::string file = home.Dir() + "/Grid.ini";
    ds.SetName("People");
    QDialog form;
    form.setObjectName("Form1");
    auto* placement = new TFormPlacement(&form);
    placement->SetIniFileName(file);
    auto* grid = new TUiDBGrid(&form);
    grid->SetDataSource(&source);
    grid->SetIniStorage(placement);
    placement->RestoreFormPlacement();  // a placement saves only after it restored
    ds.FieldByName("Amount").SetDisplayWidth(17);
    placement->SaveFormPlacement();
    // Unnamed, the grid leaves the file alone.
    EXPECT_EQ(ui::TIniFile(file).ReadString(placement->IniSection() + "\\People", "PeopleAmount", "-"), "-");
    grid->setObjectName("Grid1");
    placement->SaveFormPlacement();
    // Once the grid is named, saving writes Amount's entry, which holds its index 1 and display
    // width 17.
    EXPECT_EQ(ui::TIniFile(file).ReadString(placement->IniSection() + "\\People", "PeopleAmount", ""), "1,17,1");
    ds.FieldByName("Amount").SetDisplayWidth(5);
    // Changing the width and index and then restoring brings back width 17 and index 1, so Amount
    // is again the second data column.
    ds.FieldByName("Amount").SetIndex(0);
    placement->RestoreFormPlacement();
    EXPECT_EQ(ds.FieldByName("Amount").DisplayWidth(), 17);
    EXPECT_EQ(ds.FieldByName("Amount").Index(), 1);
    ASSERT_NE(grid->ColumnField(1), nullptr);
    EXPECT_EQ(grid->ColumnField(1)->FieldName(), "Amount");
}

}  // namespace
}  // namespace orrisel::controls
