#pragma once
// The data grid: one column per visible field, one row per record of the
// data link's window, per-cell colouring through OnGetCellParams, title
// cells as push buttons, pictures for BLOB-like fields, frozen leading
// columns and selection of several records. TDBGridLogic holds the
// behaviour and paints through a TCanvas; TUiDBGrid is the Qt widget.
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AppUtils.h"
#include "controls/Placemnt.h"
#include "platform/data/BookmarkList.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Events.h"

namespace orrisel::controls {

enum TDBGridOption : unsigned {
    dgEditing = 0x1, dgAlwaysShowEditor = 0x2, dgTitles = 0x4, dgIndicator = 0x8, dgColumnResize = 0x10,
    dgColLines = 0x20, dgRowLines = 0x40, dgTabs = 0x80, dgRowSelect = 0x100, dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400, dgCancelOnExit = 0x800, dgMultiSelect = 0x1000,
};
using TDBGridOptions = unsigned;

enum TSortMarker { smNone = 0, smDown = 1, smUp = 2 };

using TGetCellParamsEvent =
    std::function<void(QObject* sender, data::TField* field, ui::TFont& font, ui::TColor& background, bool highlight)>;
using TGetCellPropsEvent =
    std::function<void(QObject* sender, data::TField* field, ui::TFont& font, ui::TColor& background)>;
using TGetBtnParamsEvent = std::function<void(QObject* sender, data::TField* field, ui::TFont& font,
                                              ui::TColor& background, TSortMarker& sortMarker, bool isDown)>;
using TCheckTitleBtnEvent = std::function<void(QObject* sender, int col, data::TField* field, bool& enabled)>;
using TTitleClickEvent = std::function<void(QObject* sender, int col, data::TField* field)>;
using TDBEditShowEvent = std::function<void(QObject* sender, data::TField* field, bool& allowEdit)>;
using TKeyPressEvent = std::function<void(QObject* sender, char& key)>;
using TDrawColumnCellEvent =
    std::function<void(QObject* sender, const ui::TRect& rect, int dataCol, data::TField* field, bool selected)>;
using TDrawDataCellEvent =
    std::function<void(QObject* sender, const ui::TRect& rect, data::TField* field, bool selected)>;
using TMouseWheelEvent = std::function<void(QObject* sender, bool& handled)>;

// Glyph index of a field (-1 for none); see TDBGridLogic::FieldGlyph.
constexpr int kNoGlyph = -1;

enum class TGridButton { Left, Right, Middle };

class TDBGridLogic {
public:
    TDBGridLogic();
    virtual ~TDBGridLogic();
    TDBGridLogic(const TDBGridLogic&) = delete;
    TDBGridLogic& operator=(const TDBGridLogic&) = delete;

    data::TDataSource* DataSource() const;
    void SetDataSource(data::TDataSource* source);
    data::TDataLink& DataLink();
    data::TBookmarkList& SelectedRows() { return selected_; }

    TDBGridOptions Options() const;
    void SetOptions(TDBGridOptions options);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool on);
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool on);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    int FixedCols() const;
    void SetFixedCols(int count);
    int RowsHeight() const { return rowHeight_; }
    void SetRowsHeight(int height);
    bool DefaultDrawing = true;
    bool ClearSelection = true;

    TGetCellParamsEvent OnGetCellParams;
    TGetCellPropsEvent OnGetCellProps;
    TGetBtnParamsEvent OnGetBtnParams;
    TCheckTitleBtnEvent OnCheckButton;
    TTitleClickEvent OnTitleBtnClick;
    TDBEditShowEvent OnShowEditor;
    ui::TNotifyEvent OnEditChange;
    TKeyPressEvent OnKeyPress;
    ui::TNotifyEvent OnTopLeftChanged;
    TDrawDataCellEvent OnDrawDataCell;  // the grid's columns are always the fields'
    TDrawColumnCellEvent OnDrawColumnCell;
    TMouseWheelEvent OnMouseWheelDown, OnMouseWheelUp;

    // Columns: the indicator (with dgIndicator), then one per visible field.
    int IndicatorCols() const { return (options_ & dgIndicator) ? 1 : 0; }
    int TitleRows() const { return (options_ & dgTitles) ? 1 : 0; }
    int DataColCount() const { return static_cast<int>(columns_.size()); }
    int ColCount() const { return IndicatorCols() + DataColCount(); }
    data::TField* ColumnField(int dataCol) const;
    int ColWidth(int col) const;
    // A data column's width in pixels, kept as its field's display width in
    // characters (so the nearest width that many characters give).
    void SetColWidth(int col, int width);
    // Grid rows: the title row, then the link's window.
    int RowHeight(int row) const;
    int VisibleDataRows() const;
    // Current cell: the data column and the grid row of the active record.
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int dataCol);
    int Row() const;
    int LeftCol() const { return leftCol_; }  // first scrolling grid column shown
    ui::TRect CellRect(int col, int row) const;  // empty when not shown
    bool MouseCell(int x, int y, int& col, int& row) const;
    void SetClientSize(int width, int height);
    void SetCharWidth(int width) { charWidth_ = std::max(1, width); }

    int FieldGlyph(const data::TField* field) const;
    void Paint(ui::TCanvas& canvas);

    // Input.
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    void KeyPress(char key);
    void MouseDown(TGridButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick);
    void MouseMove(int x, int y);
    void MouseUp(TGridButton button, int x, int y);
    void MouseWheel(bool down);
    void CancelMode();

    // The in-place editor.
    bool EditorMode() const { return editorMode_; }
    const std::string& EditText() const { return editText_; }
    bool ShowEditor(const std::string* startText = nullptr);
    void SetEditText(const std::string& text);
    void HideEditor(bool apply);

    // The title button held down (-1 for none) and whether it looks down.
    int PressedCol() const { return tracking_ ? pressedCol_ : -1; }
    bool PressedDown() const { return tracking_ && pressed_; }

    // Layout: with the default columns, the dataset's field layout.
    void SaveLayout(TIniObject ini, const std::string& section);
    void RestoreLayout(TIniObject ini, const std::string& section);

protected:
    virtual void Invalidate() {}
    virtual QObject* Sender() { return nullptr; }
    virtual bool Focused() const { return true; }
    virtual void SetFocus() {}
    virtual void EditorChanged() {}  // the editor was shown, hidden or moved

private:
    class TGridDataLink;
    friend class TGridDataLink;

    void LinkActiveChanged();
    void DataChanged();
    void Scrolled();
    void BuildColumns();
    void ClampFixed();
    int FrozenGridCols() const { return IndicatorCols() + fixedCols_; }
    int ColLeft(int col) const;
    bool CanEditGrid() const;
    bool CanInsert() const;
    data::TDataSet* ActiveDataSet() const;
    void ClearSelectionNow();
    void MoveRecords(int distance, Qt::KeyboardModifiers shift);
    void ShiftSelectStep(int distance, bool shift);
    void MoveColumn(int dataCol);
    void EnsureColumnShown();
    void DeleteRecords();
    void PlatformKey(int key, Qt::KeyboardModifiers shift);
    bool TitleHit(int x, int y, int& dataCol) const;
    void TitleMouseDown(int dataCol);
    void TitlePress(TGridButton button, int x, int dataCol);
    int TitleColAt(int x) const;
    void EndTitleDrag(int x);
    void DataMouseDown(Qt::KeyboardModifiers shift, int col, int row);

    void DrawDataCell(ui::TCanvas& canvas, int col, int row, int dataCol);
    void DrawIndicator(ui::TCanvas& canvas, int row);
    void DrawTitle(ui::TCanvas& canvas, int col);

    std::unique_ptr<TGridDataLink> link_;
    data::TBookmarkList selected_;
    std::vector<data::TField*> columns_;
    TDBGridOptions options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                              dgConfirmDelete | dgCancelOnExit;
    bool showGlyphs_ = true;
    bool multiSelect_ = false;
    bool selecting_ = false;
    bool titleButtons_ = false;
    bool readOnly_ = false;
    int pressedCol_ = -1;
    bool pressed_ = false;
    bool tracking_ = false;
    enum class TTitleDrag { None, Size, Move } drag_ = TTitleDrag::None;
    int dragCol_ = -1;  // the column being sized or moved
    int fixedCols_ = 0;
    int storedFixedCols_ = 0;
    data::TBookmark anchor_;
    int rowHeight_ = 18;
    int charWidth_ = 7;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int selectedIndex_ = 0;
    int paintCurrentRow_ = -1;  // Row() before painting moves the link's active record
    int leftCol_ = 0;
    bool editorMode_ = false;
    std::string editText_;
};

class TUiDBGrid : public QWidget, public TDBGridLogic {
public:
    explicit TUiDBGrid(QWidget* parent = nullptr);

    // The grid as it would show, painted off-screen.
    QImage Picture();

    // A mouse press and a double click, each after the grid has moved to
    // the pressed cell.
    std::function<void(QObject* sender, TGridButton button, int x, int y)> OnMouseDown;
    ui::TNotifyEvent OnDblClick;

    // Where the layout is saved: the dataset's field layout under the
    // placement's section (with the grid named, and the storage open).
    TFormPlacement* IniStorage() const { return iniLink_.IniObjectStorage(); }
    void SetIniStorage(TFormPlacement* storage) { iniLink_.SetStorage(storage); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void Invalidate() override { update(); }
    QObject* Sender() override { return this; }
    bool Focused() const override { return hasFocus() || editor_->hasFocus(); }
    void SetFocus() override { setFocus(); }
    void EditorChanged() override;

private:
    void MousePress(QMouseEvent* event, bool doubleClick);
    void IniLayout(bool save);

    QLineEdit* editor_;
    TIniLink iniLink_;
};

}  // namespace orrisel::controls
