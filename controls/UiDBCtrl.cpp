/*
 * Runs a data-aware grid: TDBGridLogic keeps the columns, geometry, painting, keys, mouse,
 * multi-selection and in-place editing, and TUiDBGrid is the Qt widget that feeds it events and
 * shows the result. The private TGridDataLink passes each data-source notification into the logic,
 * which rebuilds its column list from the active dataset's visible fields and repaints. Painting
 * walks the link's buffered records by making each one active in turn, then restores the real
 * active record. Keys pass through KeyDown, which handles or filters them, and then PlatformKey,
 * which moves records, changes the column or opens and closes the editor. TUiDBGrid paints through
 * a bitmap, hosts a QLineEdit as the editor, and saves and restores field layouts through an INI
 * link.
 */
#include "controls/UiDBCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <array>

#include "controls/DBUtils.h"
#include "controls/UiUtils.h"
#include "platform/data/DataSet.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

namespace {

// Pixel width of the indicator column; ColWidth returns it for every grid column below
// IndicatorCols().
constexpr int kIndicatorWidth = 11;
// The order of these names is the glyph index: FieldGlyph returns 0 to 3 for blob, memo, picture
// and OLE fields, and DrawTitle uses 7 and 8 for its sort markers.
const std::array<const char*, 9> kGlyphNames = {"DBG_BLOB", "DBG_MEMO",     "DBG_PICT",   "DBG_OLE", "DBG_OBJECT",
                                                "DBG_DATA", "DBG_NOTEMPTY", "DBG_SMDOWN", "DBG_SMUP"};

// Callers in this file pass only 0 to 3, 7 or 8; FieldGlyph's kNoGlyph is always checked before
// any call.
const QImage& Glyph(int index) { return SharedResourceImage(kGlyphNames[static_cast<std::size_t>(index)]); }

// Maps the field's alignment to canvas alignment; any value other than right or center draws
// left-justified.
ui::TAlignment CellAlignment(const data::TField& field) {
    switch (field.Alignment()) {
        case data::taRightJustify: return ui::TAlignment::taRightJustify;
        case data::taCenter: return ui::TAlignment::taCenter;
        default: return ui::TAlignment::taLeftJustify;
    }
}

// The parameter carries every modifier flag, not just Shift; this tests only Control.
bool Ctrl(Qt::KeyboardModifiers shift) { return shift & Qt::ControlModifier; }

}  // namespace

// Tells the grid of every change the data source reports.
class TDBGridLogic::TGridDataLink : public data::TDataLink {
public:
    // The grid owns this link through link_, so the referenced grid outlives every callback.
    explicit TGridDataLink(TDBGridLogic& grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_.LinkActiveChanged(); }
    // Dataset and layout changes both rebuild the column list, because field visibility or order
    // may have changed.
    void DataSetChanged() override { grid_.DataChanged(); }
    void LayoutChanged() override { grid_.DataChanged(); }
    // A field value change leaves the columns as they are and only needs a repaint.
    void RecordChanged(data::TField*) override { grid_.Invalidate(); }
    void EditingChanged() override { grid_.Invalidate(); }
    // The base handling runs first, then the grid repaints and reports the new top row.
    void DataSetScrolled(int distance) override {
        TDataLink::DataSetScrolled(distance);
        grid_.Scrolled();
    }
    // Before the dataset takes the record's data, a pending in-place edit is written into its
    // field, so the typed text is not lost.
    void UpdateData() override {
        if (grid_.editorMode_) grid_.HideEditor(true);
    }

private:
    TDBGridLogic& grid_;
};

// selected_ is built from *link_, which works only while link_ is declared, and so constructed,
// before selected_.
TDBGridLogic::TDBGridLogic() : link_(std::make_unique<TGridDataLink>(*this)), selected_(*link_) {
    selected_.OnChange = [this] { Invalidate(); };
}

// Detaching the source here stops the link from calling back into a grid being destroyed.
TDBGridLogic::~TDBGridLogic() { link_->SetDataSource(nullptr); }

data::TDataSource* TDBGridLogic::DataSource() const { return link_->DataSource(); }
data::TDataLink& TDBGridLogic::DataLink() { return *link_; }

// LinkActiveChanged also runs directly here, so columns, buffer size and editor are rebuilt at
// once after a source swap.
void TDBGridLogic::SetDataSource(data::TDataSource* source) {
    link_->SetDataSource(source);
    LinkActiveChanged();
}

// Null when there is no source or the link is inactive; most handlers use this as their guard.
data::TDataSet* TDBGridLogic::ActiveDataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

// The anchor bookmark belongs to the old data and is dropped; the editor is closed without
// writing; SetClientSize then resizes the link's buffer to the rows that fit, and EditorChanged
// hides the editor widget.
void TDBGridLogic::LinkActiveChanged() {
    selected_.LinkActive(link_->Active());
    anchor_.clear();
    editorMode_ = false;
    BuildColumns();
    SetClientSize(clientWidth_, clientHeight_);
    EditorChanged();
    Invalidate();
}

void TDBGridLogic::DataChanged() {
    BuildColumns();
    Invalidate();
}

// Scrolling ends any title-button tracking before the repaint.
void TDBGridLogic::Scrolled() {
    tracking_ = false;
    Invalidate();
    ui::Fire(OnTopLeftChanged, Sender());
}

// Example: with storedFixedCols_ 3 and only 2 visible fields, ClampFixed makes fixedCols_ 1; when
// 5 fields show again the frozen count returns to 3, because it is always restored from the stored
// value first.
void TDBGridLogic::BuildColumns() {
    columns_.clear();
    if (data::TDataSet* ds = ActiveDataSet())
        for (data::TField* field : ds->Fields())
            if (field->Visible()) columns_.push_back(field);
    // Keeps the current column inside the new list, e.g. 4 when only 5 fields remain; with no
    // fields it becomes 0.
    selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(0, DataColCount() - 1));
    fixedCols_ = storedFixedCols_;
    ClampFixed();
}

// Returns null for any index outside the columns, including the -1 that indicator and title
// arithmetic can produce.
data::TField* TDBGridLogic::ColumnField(int dataCol) const {
    return dataCol >= 0 && dataCol < DataColCount() ? columns_[static_cast<std::size_t>(dataCol)] : nullptr;
}

// --- Properties ---

TDBGridOptions TDBGridLogic::Options() const {
    // The multi-select flag lives in multiSelect_, not options_, so it is merged back in when
    // options are read.
    return multiSelect_ ? options_ | dgMultiSelect : options_ & ~dgMultiSelect;
}

void TDBGridLogic::SetOptions(TDBGridOptions options) {
    // The flag is routed through SetMultiSelect, so switching it off also clears the selected
    // rows.
    options_ = options & ~dgMultiSelect;
    SetMultiSelect(options & dgMultiSelect);
    SetClientSize(clientWidth_, clientHeight_);
    Invalidate();
}

void TDBGridLogic::SetMultiSelect(bool on) {
    multiSelect_ = on;
    if (!on) selected_.Clear();
}

void TDBGridLogic::SetTitleButtons(bool on) {
    titleButtons_ = on;
    Invalidate();
    // Re-applies the unchanged options, which recomputes the client size and the link's buffer
    // count.
    SetOptions(Options());
}

void TDBGridLogic::SetShowGlyphs(bool on) {
    if (showGlyphs_ == on) return;
    showGlyphs_ = on;
    Invalidate();
}

int TDBGridLogic::FixedCols() const { return fixedCols_; }

void TDBGridLogic::SetFixedCols(int count) {
    // Negative counts become 0; storedFixedCols_ keeps the request, fixedCols_ the effective value
    // after clamping.
    storedFixedCols_ = std::max(0, count);
    fixedCols_ = storedFixedCols_;
    ClampFixed();
    Invalidate();
}

// At least one column keeps scrolling.
void TDBGridLogic::ClampFixed() {
    // Without an active link or columns the effective count stays as requested; otherwise e.g. 4
    // data columns with 6 requested leaves 3 frozen, and leftCol_ moves to at least the first
    // non-frozen grid column.
    if (!link_->Active() || DataColCount() == 0) return;
    fixedCols_ = std::min(fixedCols_, DataColCount() - 1);
    leftCol_ = std::max(leftCol_, FrozenGridCols());
    EnsureColumnShown();
}

void TDBGridLogic::SetRowsHeight(int height) {
    // Zero or negative heights are ignored; a new height changes VisibleDataRows, so the buffer is
    // resized through SetClientSize.
    if (height <= 0 || height == rowHeight_) return;
    rowHeight_ = height;
    SetClientSize(clientWidth_, clientHeight_);
    Invalidate();
}

// --- Geometry ---

int TDBGridLogic::ColWidth(int col) const {
    // Data columns are offset by IndicatorCols(); missing fields give width 0.
    if (col < IndicatorCols()) return kIndicatorWidth;
    const data::TField* field = ColumnField(col - IndicatorCols());
    if (field == nullptr) return 0;
    const int glyphWidth = FieldGlyph(field) != kNoGlyph ? Glyph(0).width() + 4 : 0;
    // Width is the display width in characters times charWidth_ plus 4 pixels of padding, at least
    // the glyph width plus 4; e.g. 10 characters at 7 pixels gives 74.
    return std::max(field->DisplayWidth() * charWidth_ + 4, glyphWidth);
}

void TDBGridLogic::SetColWidth(int col, int width) {
    data::TField* field = col < IndicatorCols() ? nullptr : ColumnField(col - IndicatorCols());
    if (field == nullptr) return;
    // Converts back with rounding and a minimum of one character: 74 pixels at 7 per character
    // gives (70 + 3) / 7 = 10.
    field->SetDisplayWidth(std::max(1, (width - 4 + charWidth_ / 2) / charWidth_));
}

// Title rows are 2 pixels taller than data rows.
int TDBGridLogic::RowHeight(int row) const { return row < TitleRows() ? rowHeight_ + 2 : rowHeight_; }

int TDBGridLogic::VisibleDataRows() const {
    // Example: height 200, title row 18, row height 16 gives 182 / 16 = 11 rows; it is at least 1
    // however small the grid is.
    const int rows = (clientHeight_ - (TitleRows() ? RowHeight(0) : 0)) / std::max(1, rowHeight_);
    return std::max(1, rows);
}

void TDBGridLogic::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    // The link buffers one record per visible data row, which is the set Paint walks.
    link_->SetBufferCount(VisibleDataRows());
    EnsureColumnShown();
}

// The grid row of the active record: the title rows plus the record's position in the link's
// buffer.
int TDBGridLogic::Row() const { return link_->Active() ? TitleRows() + link_->ActiveRecord() : TitleRows(); }

// Left edge of a grid column: frozen columns in order, then scrolling ones
// from LeftCol; -1 when scrolled out.
int TDBGridLogic::ColLeft(int col) const {
    // Example: with 2 frozen columns and leftCol_ 4, column 3 is scrolled out (-1) and column 5
    // starts after the widths of columns 0, 1 and 4.
    if (col >= FrozenGridCols() && col < leftCol_) return -1;
    int x = 0;
    for (int c = 0; c < col; ++c)
        if (c < FrozenGridCols() || c >= leftCol_) x += ColWidth(c);
    return x;
}

ui::TRect TDBGridLogic::CellRect(int col, int row) const {
    const int left = ColLeft(col);
    // Out-of-range columns, scrolled-out columns and negative rows give an empty rect.
    if (col < 0 || col >= ColCount() || left < 0 || row < 0) return {};
    const int dataRows = link_->Active() ? link_->RecordCount() : 0;
    // Data rows past the buffered records give an empty rect; title rows never do.
    if (row >= TitleRows() + std::max(dataRows, 0) && row >= TitleRows()) return {};
    // Example: title row 18 high, row height 16, one title row; grid row 3 is the third data row
    // and starts at 18 + 2 * 16 = 50.
    const int top = row < TitleRows() ? 0 : (TitleRows() ? RowHeight(0) : 0) + (row - TitleRows()) * rowHeight_;
    return {left, top, left + ColWidth(col), top + RowHeight(row)};
}

// A linear search over every visible cell; cell rects do not overlap, so the first hit is the only
// one. On a miss both outputs are set to -1.
bool TDBGridLogic::MouseCell(int x, int y, int& col, int& row) const {
    const int rows = TitleRows() + (link_->Active() ? link_->RecordCount() : 0);
    for (row = 0; row < rows; ++row)
        for (col = 0; col < ColCount(); ++col) {
            const ui::TRect r = CellRect(col, row);
            if (!r.IsEmpty() && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
        }
    col = row = -1;
    return false;
}

void TDBGridLogic::SetSelectedIndex(int dataCol) {
    if (DataColCount() == 0) return;
    // Out-of-range requests are clamped; the editor is then closed with apply, so text typed for
    // the old column goes into the old column's field.
    dataCol = std::clamp(dataCol, 0, DataColCount() - 1);
    if (dataCol == selectedIndex_) return;
    if (editorMode_) HideEditor(true);
    selectedIndex_ = dataCol;
    EnsureColumnShown();
    Invalidate();
}

// Scrolls so that the current column shows, never left of the first
// non-frozen column.
void TDBGridLogic::EnsureColumnShown() {
    // If the current column lies left of leftCol_, scrolling jumps to it; otherwise leftCol_
    // advances one column at a time until its right edge fits the client width or it becomes the
    // leftmost scrolling column.
    const int oldLeft = leftCol_;
    leftCol_ = std::max(leftCol_, FrozenGridCols());
    const int col = IndicatorCols() + selectedIndex_;
    if (col >= FrozenGridCols()) {
        if (col < leftCol_) leftCol_ = col;
        while (leftCol_ < col && clientWidth_ > 0 && ColLeft(col) + ColWidth(col) > clientWidth_) ++leftCol_;
    }
    // OnTopLeftChanged fires only when the first scrolling column actually moved.
    if (leftCol_ != oldLeft) {
        tracking_ = false;
        ui::Fire(OnTopLeftChanged, Sender());
    }
}

// --- Painting ---

int TDBGridLogic::FieldGlyph(const data::TField* field) const {
    using namespace data;
    // No glyph when glyphs are off or there is no field.
    if (!showGlyphs_ || field == nullptr) return kNoGlyph;
    // A field the grid can edit and that has both text handlers is drawn as text, whatever its
    // type.
    if (!readOnly_ && field->CanModify() && field->OnGetText && field->OnSetText) return kNoGlyph;
    // These results index kGlyphNames.
    switch (field->DataType()) {
        case ftBytes: case ftVarBytes: case ftBlob: case ftTypedBinary: return 0;
        case ftMemo: case ftFmtMemo: return 1;
        case ftGraphic: return 2;
        case ftParadoxOle: case ftDBaseOle: return 3;
        default: return kNoGlyph;
    }
}

void TDBGridLogic::Paint(ui::TCanvas& canvas) {
    canvas.Brush().Color = ui::clWindow;
    // The fill is at least 1x1, so an unsized grid still gets a valid rect.
    canvas.FillRect({0, 0, std::max(clientWidth_, 1), std::max(clientHeight_, 1)});
    // Titles are drawn even while the link is inactive.
    if (TitleRows())
        for (int col = 0; col < ColCount(); ++col) DrawTitle(canvas, col);
    if (!link_->Active()) return;
    const int active = link_->ActiveRecord();
    // Captured before the loop, because Row() follows the link's active record, which the loop
    // changes.
    paintCurrentRow_ = Row();
    // Restore puts back the real active record and clears paintCurrentRow_ on every exit,
    // including an exception from a draw handler.
    struct Restore {
        TDBGridLogic* grid;
        int active;
        ~Restore() {
            grid->link_->SetActiveRecord(active);
            grid->paintCurrentRow_ = -1;
        }
    } restore{this, active};
    // Each buffered record is made active in turn, so field texts and CurrentRowSelected read that
    // row.
    for (int r = 0; r < link_->RecordCount(); ++r) {
        link_->SetActiveRecord(r);
        const int row = TitleRows() + r;
        if (IndicatorCols()) DrawIndicator(canvas, row);
        for (int d = 0; d < DataColCount(); ++d) DrawDataCell(canvas, IndicatorCols() + d, row, d);
    }
}

void TDBGridLogic::DrawDataCell(ui::TCanvas& canvas, int col, int row, int dataCol) {
    ui::TRect rect = CellRect(col, row);
    if (rect.IsEmpty()) return;
    data::TField* field = ColumnField(dataCol);
    // The current cell is the selected column on the current row, or the whole row with
    // dgRowSelect; the cell under an open editor is not drawn selected.
    const bool current = row == paintCurrentRow_ && (dataCol == selectedIndex_ || (options_ & dgRowSelect));
    const bool drawSelected = current && !(editorMode_ && dataCol == selectedIndex_);
    // The highlight shows only while focused, unless dgAlwaysShowSelection is set.
    const bool shown = drawSelected && ((options_ & dgAlwaysShowSelection) || Focused());
    // The font is reset for each cell so a handler's changes do not carry over to the next cell.
    canvas.Font() = ui::TFont();
    canvas.Font().SetColor(shown ? ui::clHighlightText : ui::clWindowText);
    canvas.Brush().Color = shown ? ui::clHighlight : ui::clWindow;
    // Leaves the last pixel row or column of the cell unpainted for the grid lines.
    if ((options_ & dgRowLines)) --rect.Bottom;
    if ((options_ & dgColLines)) --rect.Right;
    ui::TColor background = canvas.Brush().Color;
    // Handlers are also told about rows picked by multi-select, not only the focused cell.
    const bool highlight = shown || (multiSelect_ && selected_.CurrentRowSelected());
    // OnGetCellParams wins; with OnGetCellProps a highlighted cell may change its font, but its
    // background change is discarded and its font color restored, so highlight colors stay.
    if (OnGetCellParams) {
        OnGetCellParams(Sender(), field, canvas.Font(), background, highlight);
    } else if (OnGetCellProps) {
        if (highlight) {
            ui::TColor throwAway = background;
            const ui::TColor fontColor = canvas.Font().Color();
            OnGetCellProps(Sender(), field, canvas.Font(), throwAway);
            canvas.Font().SetColor(fontColor);
        } else {
            OnGetCellProps(Sender(), field, canvas.Font(), background);
        }
    }
    canvas.Brush().Color = background;
    // With DefaultDrawing off nothing is filled or drawn here, but both draw events still fire.
    if (DefaultDrawing) {
        const int glyph = FieldGlyph(field);
        canvas.FillRect(rect);
        if (glyph != kNoGlyph) {
            const QImage& image = Glyph(glyph);
            // The glyph is centered in the cell, with olive as the transparent color.
            DrawBitmapTransparent(canvas, (rect.Left + rect.Right - image.width()) / 2,
                                  (rect.Top + rect.Bottom - image.height()) / 2, image, ui::clOlive);
        } else if (field != nullptr) {
            ui::TRect textRect{rect.Left + 2, rect.Top, rect.Right - 2, rect.Bottom};
            DrawGridCellText(canvas, field->DisplayText(), textRect, CellAlignment(*field), TVertAlignment::vaCenter);
        }
    }
    // Both draw events get the selected state, not whether the highlight is actually shown.
    ui::Fire(OnDrawDataCell, Sender(), rect, field, drawSelected);
    ui::Fire(OnDrawColumnCell, Sender(), rect, dataCol, field, drawSelected);
    // The focus frame marks a single cell only, never a selected row.
    if (DefaultDrawing && shown && Focused() && !(options_ & dgRowSelect)) {
        canvas.Brush().Color = ui::clWindowText;
        canvas.FrameRect(rect);
    }
}

void TDBGridLogic::DrawIndicator(ui::TCanvas& canvas, int row) {
    // The indicator is always grid column 0.
    ui::TRect rect = CellRect(0, row);
    canvas.Brush().Color = ui::clBtnFace;
    canvas.FillRect(rect);
    const bool current = row == paintCurrentRow_;
    if (current) {
        // The platform's marks: arrow when browsing, bar when editing, star when inserting.
        const data::TDataSetState state = link_->DataSet()->State();
        const std::string mark = state == data::dsInsert ? "*" : state == data::dsEdit ? "I" : "\xA2\xBA";
        canvas.Font() = ui::TFont();
        canvas.Font().SetSize(6);
        DrawGridCellText(canvas, mark, rect, ui::TAlignment::taCenter, TVertAlignment::vaCenter);
    }
    // A multi-selected row refills the indicator, so its image replaces the text mark; the image
    // gap is 1 pixel when both line kinds are on, else 2.
    if (multiSelect_ && link_->DataSet()->State() == data::dsBrowse && selected_.CurrentRowSelected()) {
        const QImage& image = SharedResourceImage(current ? "DBG_MSARROW" : "DBG_MSDOT");
        canvas.Brush().Color = ui::clBtnFace;
        canvas.FillRect(rect);
        ui::TRect r{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
        const int gap = (options_ & dgColLines) && (options_ & dgRowLines) ? 1 : 2;
        DrawBitmapTransparent(canvas, r.Right - image.width() - gap, (r.Top + r.Bottom - image.height()) / 2, image,
                              ui::clWhite);
    }
}

void TDBGridLogic::DrawTitle(ui::TCanvas& canvas, int col) {
    // Column 0 with an indicator gives data column -1, so its title is only filled and framed.
    ui::TRect rect = CellRect(col, 0);
    if (rect.IsEmpty()) return;
    const int dataCol = col - IndicatorCols();
    data::TField* field = ColumnField(dataCol);
    // Drawn sunken only while a title button is held and the pointer stays over it.
    const bool down = PressedDown() && titleButtons_ && dataCol == pressedCol_;
    canvas.Font() = ui::TFont();
    canvas.Brush().Color = ui::clBtnFace;
    canvas.FillRect(rect);
    // The frame colors swap when the button is down.
    if (titleButtons_ || ((options_ & dgColLines) && (options_ & dgRowLines)))
        ui::Frame3D(canvas, rect, down ? ui::clBtnShadow : ui::clBtnHighlight,
                    down ? ui::clBtnHighlight : ui::clBtnShadow, 1);
    // With no field or an inactive link the title stays empty.
    if (field == nullptr || !link_->Active()) return;
    ui::TColor background = ui::clBtnFace;
    TSortMarker marker = smNone;
    // The handler may change the font, background and sort marker, and is told whether the button
    // is down.
    if (titleButtons_ && OnGetBtnParams) OnGetBtnParams(Sender(), field, canvas.Font(), background, marker, down);
    canvas.Brush().Color = background;
    canvas.FillRect(rect);
    // A pressed title shifts its content one pixel right and down.
    if (down) {
        ++rect.Left;
        ++rect.Top;
    }
    const QImage* markerImage = marker == smNone ? nullptr : &Glyph(marker == smDown ? 7 : 8);
    // Example: a title 80 wide with an 8-pixel marker reserves 14 pixels, so the caption is
    // shortened to 62; without a marker 1 pixel is reserved.
    const int markerRoom = markerImage ? markerImage->width() + 6 : 1;
    const std::string caption = ShortenTextToWidth(field->DisplayLabel(), canvas, rect.Width() - markerRoom - 4);
    ui::TRect textRect{rect.Left + 2, rect.Top, rect.Right - markerRoom, rect.Bottom};
    DrawGridCellTextWrapped(canvas, caption, textRect, CellAlignment(*field), TVertAlignment::vaCenter, false);
    // The marker is drawn only when the title is more than 3 pixels wider than it.
    if (markerImage && markerImage->width() + 3 < rect.Width())
        DrawBitmapTransparent(canvas, rect.Right - markerImage->width() - (down ? 2 : 3),
                              (rect.Top + rect.Bottom - markerImage->height()) / 2, *markerImage, ui::clFuchsia);
}

// --- Keys ---

bool TDBGridLogic::CanEditGrid() const {
    data::TDataSet* ds = ActiveDataSet();
    // Editing needs an active dataset that allows changes and a grid that is not read-only.
    return ds != nullptr && !readOnly_ && ds->CanModify();
}

bool TDBGridLogic::CanInsert() const { return CanEditGrid() && (options_ & dgEditing); }

// The selection is cleared only with multi-select and ClearSelection set; either way,
// Shift-extension restarts.
void TDBGridLogic::ClearSelectionNow() {
    if (multiSelect_ && ClearSelection) selected_.Clear();
    selecting_ = false;
}

// Returns early for keys handled here and otherwise hands the key on to PlatformKey; keys that
// jump between records clear the multi-selection first.
void TDBGridLogic::KeyDown(int key, Qt::KeyboardModifiers shift) {
    data::TDataSet* ds = ActiveDataSet();
    if (ds == nullptr) return;
    const bool ctrl = Ctrl(shift);
    const bool frozen = fixedCols_ > 0;
    const bool rowSelect = options_ & dgRowSelect;
    switch (key) {
        case Qt::Key_PageUp: case Qt::Key_PageDown:
            ClearSelectionNow();
            break;
        case Qt::Key_Home:
            // Home with frozen columns goes to the first non-frozen column instead of column 0.
            if (!ctrl && frozen && DataColCount() > 1 && !rowSelect) return SetSelectedIndex(fixedCols_);
            if (ctrl || rowSelect || DataColCount() == 1) ClearSelectionNow();
            break;
        case Qt::Key_End:
            if (ctrl || rowSelect || DataColCount() == 1) ClearSelectionNow();
            break;
        case Qt::Key_Left:
            // Ctrl+Left with frozen columns jumps to the first scrolling column; plain Left stops
            // there.
            if (ctrl && frozen) return SetSelectedIndex(fixedCols_);
            if (!ctrl && frozen && !rowSelect && selectedIndex_ <= fixedCols_) return;
            if (!ctrl && rowSelect) ClearSelectionNow();
            break;
        case Qt::Key_Right:
            if (!ctrl && rowSelect) ClearSelectionNow();
            break;
        case Qt::Key_Up: case Qt::Key_Down:
            if (ctrl) {
                ClearSelectionNow();
                break;
            }
            // While browsing without the editor, Up and Down go through MoveRecords, which can
            // append a record or extend the selection; otherwise PlatformKey moves.
            if (ds->State() == data::dsBrowse && !editorMode_)
                return MoveRecords(key == Qt::Key_Down ? 1 : -1, shift);
            break;
        case Qt::Key_Delete:
            // Ctrl+Delete deletes only when the grid can edit and the dataset has records.
            if (ctrl && CanEditGrid() && !ds->IsEmpty()) return DeleteRecords();
            break;
        case Qt::Key_Escape:
            ClearSelectionNow();
            break;
        case Qt::Key_Insert:
            if (CanInsert()) ClearSelectionNow();
            break;
        case Qt::Key_Tab: case Qt::Key_Backtab:
            // With multi-select, Tab clears the selection only when it wraps to another record.
            if (multiSelect_ && !(shift & Qt::AltModifier)) {
                const bool back = key == Qt::Key_Backtab || (shift & Qt::ShiftModifier);
                if ((back && selectedIndex_ == 0) || (!back && selectedIndex_ == DataColCount() - 1))
                    ClearSelectionNow();
            }
            break;
        default:
            break;
    }
    PlatformKey(key, shift);
}

// What the grid does with a key it does not take itself.
void TDBGridLogic::PlatformKey(int key, Qt::KeyboardModifiers shift) {
    data::TDataSet* ds = ActiveDataSet();
    const bool ctrl = Ctrl(shift);
    const bool back = key == Qt::Key_Backtab || (shift & Qt::ShiftModifier);
    switch (key) {
        // The editor is applied before the move so the typed text stays with its record.
        case Qt::Key_Up: if (editorMode_) HideEditor(true); ds->MoveBy(-1); break;
        case Qt::Key_Down:
            if (editorMode_) HideEditor(true);
            // Down on an inserted record with no changes does not move.
            if (ds->State() == data::dsInsert && !ds->Modified()) break;
            ds->MoveBy(1);
            break;
        // Page keys move by the number of rows that fit.
        case Qt::Key_PageUp: ds->MoveBy(-VisibleDataRows()); break;
        case Qt::Key_PageDown: ds->MoveBy(VisibleDataRows()); break;
        case Qt::Key_Home: if (ctrl) ds->First(); else SetSelectedIndex(0); break;
        case Qt::Key_End: if (ctrl) ds->Last(); else SetSelectedIndex(DataColCount() - 1); break;
        case Qt::Key_Left: if (!editorMode_) SetSelectedIndex(selectedIndex_ - 1); break;
        case Qt::Key_Right: if (!editorMode_) SetSelectedIndex(selectedIndex_ + 1); break;
        case Qt::Key_Tab: case Qt::Key_Backtab:
            // At the first column Backtab goes to the prior record's last column unless at Bof; at
            // the last column Tab goes to the next record's first column unless at Eof.
            if (back && selectedIndex_ == 0) {
                if (!ds->Bof()) { ds->Prior(); SetSelectedIndex(DataColCount() - 1); }
            } else if (!back && selectedIndex_ == DataColCount() - 1) {
                if (!ds->Eof()) { ds->Next(); SetSelectedIndex(0); }
            } else {
                SetSelectedIndex(selectedIndex_ + (back ? -1 : 1));
            }
            break;
        case Qt::Key_Escape:
            // The first Escape closes the editor, which cancels the record; with no editor open,
            // an edit state is cancelled.
            if (editorMode_) HideEditor(false);
            else if (IsEditMode(ds->State())) ds->Cancel();
            break;
        case Qt::Key_Insert: if (CanInsert()) ds->Insert(); break;
        case Qt::Key_F2: ShowEditor(); break;
        case Qt::Key_Return: case Qt::Key_Enter:
            if (editorMode_) HideEditor(true);
            else ShowEditor();
            break;
        default: break;
    }
}

void TDBGridLogic::MoveRecords(int distance, Qt::KeyboardModifiers shift) {
    data::TDataSet* ds = ActiveDataSet();
    if (!multiSelect_) {
        // MoveBy returns the distance moved; Down at the last record moves 0 and sets Eof, and a
        // new record is appended when inserting is allowed.
        const bool atEnd = distance > 0 && ds->MoveBy(distance) == 0 && ds->Eof();
        if (atEnd && CanInsert()) ds->Append();
        return;
    }
    ShiftSelectStep(distance, shift & Qt::ShiftModifier);
}

// Up and Down with multi-select: Shift extends the selection from the
// anchor and walking back over it deselects.
void TDBGridLogic::ShiftSelectStep(int distance, bool shift) {
    data::TDataSet* ds = ActiveDataSet();
    if (!shift) {
        ClearSelectionNow();
        if (ds->MoveBy(distance) == 0 && distance > 0 && ds->Eof() && CanInsert()) ds->Append();
        return;
    }
    // Screen updates are held during the moves and selection changes; Enable releases them on
    // every return.
    ds->DisableControls();
    struct Enable {
        data::TDataSet* ds;
        ~Enable() { ds->EnableControls(); }
    } enable{ds};
    // The first Shift step saves the anchor bookmark and selects both the anchor row and the row
    // it moves to.
    if (!selecting_) {
        selecting_ = true;
        anchor_ = ds->GetBookmark();
        selected_.SetCurrentRowSelected(true);
        ds->MoveBy(distance);
        selected_.SetCurrentRowSelected(true);
        return;
    }
    // Example: anchor at record 5, current at 7, so side > 0; Up moves toward the anchor and
    // deselects 7 before moving to 6, while Down moves to 8 and selects it.
    const int side = ds->CompareBookmarks(ds->GetBookmark(), anchor_);
    const bool towardAnchor = distance > 0 ? side < 0 : side > 0;
    if (towardAnchor) {
        selected_.SetCurrentRowSelected(false);
        ds->MoveBy(distance);
    } else {
        ds->MoveBy(distance);
        selected_.SetCurrentRowSelected(true);
    }
}

void TDBGridLogic::DeleteRecords() {
    data::TDataSet* ds = ActiveDataSet();
    if (options_ & dgConfirmDelete) {
        const std::string question =
            selected_.Count() < 2 ? "Delete record?" : "Delete all selected records?";
        // Any answer other than kYes leaves the records untouched.
        constexpr unsigned kYesNoQuestion = 4 | 32;
        constexpr int kYes = 6;
        if (ui::Application().MessageBox(question, "Confirm", kYesNoQuestion) != kYes) return;
    }
    // The editor is closed without writing, so a pending edit does not post before the delete.
    if (editorMode_) HideEditor(false);
    // Selected rows are deleted as a group when there are any; otherwise only the current record.
    if (selected_.Count() > 0)
        selected_.Delete();
    else
        ds->Delete();
}

void TDBGridLogic::KeyPress(char key) {
    if (ActiveDataSet() == nullptr) return;
    // OnKeyPress may change the key or set it to zero to swallow it; a printable key then opens
    // the editor with that character as the whole text.
    if (!editorMode_) {
        if (OnKeyPress) OnKeyPress(Sender(), key);
        if (key == '\0') return;
        if (static_cast<unsigned char>(key) >= 0x20) {
            const std::string text(1, key);
            ShowEditor(&text);
        }
        return;
    }
    if (OnKeyPress) OnKeyPress(Sender(), key);
    // With the editor open, printable keys are appended to the edit text.
    if (key != '\0' && static_cast<unsigned char>(key) >= 0x20) SetEditText(editText_ + key);
}

// --- The in-place editor ---

bool TDBGridLogic::ShowEditor(const std::string* startText) {
    data::TField* field = ColumnField(selectedIndex_);
    // The editor is refused for row selection, read-only grids or fields, fields drawn as glyphs,
    // or when editing is off.
    if (editorMode_ || field == nullptr || !(options_ & dgEditing) || (options_ & dgRowSelect) || readOnly_ ||
        !field->CanModify() || FieldGlyph(field) != kNoGlyph)
        return false;
    bool allow = true;
    if (OnShowEditor) OnShowEditor(Sender(), field, allow);
    // OnShowEditor may veto it, and the link must put the dataset into editing first.
    if (!allow || !link_->Edit()) return false;
    editorMode_ = true;
    // A start text replaces the field's text rather than appending to it.
    editText_ = startText ? *startText : field->Text();
    EditorChanged();
    Invalidate();
    return true;
}

void TDBGridLogic::SetEditText(const std::string& text) {
    // OnEditChange fires only for a real change while editing.
    if (!editorMode_ || text == editText_) return;
    editText_ = text;
    ui::Fire(OnEditChange, Sender());
}

void TDBGridLogic::HideEditor(bool apply) {
    if (!editorMode_) return;
    // The mode is cleared first, so a nested call, such as one from UpdateData while writing,
    // returns at once; Changed updates the editor widget and repaints on every exit, including a
    // raising SetText.
    editorMode_ = false;
    struct Changed {
        TDBGridLogic* grid;
        ~Changed() { grid->EditorChanged(); grid->Invalidate(); }
    } changed{this};
    data::TDataSet* ds = ActiveDataSet();
    data::TField* field = ColumnField(selectedIndex_);
    if (ds == nullptr || field == nullptr) return;
    if (!apply) {
        ds->Cancel();
        return;
    }
    // The field is written only when the text differs from its current text.
    if (field->Text() != editText_) field->SetText(editText_);  // a bad text raises and keeps the record editing
}

// --- Mouse ---

bool TDBGridLogic::TitleHit(int x, int y, int& dataCol) const {
    int col = -1, row = -1;
    // Only row 0 counts as a title; the indicator's title gives data column -1.
    if (!TitleRows() || !MouseCell(x, y, col, row) || row != 0) return false;
    dataCol = col - IndicatorCols();
    return true;
}

void TDBGridLogic::MouseDown(TGridButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick) {
    // The grid always takes focus, but double-clicks do nothing more here; the widget handles
    // them.
    SetFocus();
    if (doubleClick || !link_->Active()) return;
    int col = -1, row = -1;
    if (!MouseCell(x, y, col, row)) return;
    // Presses on the indicator's title are ignored.
    if (row < TitleRows()) {
        if (col >= IndicatorCols()) TitlePress(button, x, col - IndicatorCols());
        return;
    }
    if (button != TGridButton::Left) return;
    DataMouseDown(shift, col, row);
}

// A title press sizes a column at its right edge, presses a title button,
// or starts moving the column (with title buttons, the right button moves).
void TDBGridLogic::TitlePress(TGridButton button, int x, int dataCol) {
    const bool resize = options_ & dgColumnResize;
    const bool left = button == TGridButton::Left;
    // The sizing zone is the last 3 pixels of the title: with its right edge at 120, x from 117 to
    // 119.
    if (resize && left && x >= CellRect(IndicatorCols() + dataCol, 0).Right - 3) {
        drag_ = TTitleDrag::Size;
    } else if (titleButtons_ && left) {
        return TitleMouseDown(dataCol);
    } else if (resize && (left || (button == TGridButton::Right && titleButtons_))) {
        drag_ = TTitleDrag::Move;
    } else {
        return;
    }
    // Remembered for MouseMove while sizing and for EndTitleDrag.
    dragCol_ = dataCol;
}

// The data column whose title lies under x, -1 for none.
int TDBGridLogic::TitleColAt(int x) const {
    for (int col = IndicatorCols(); col < ColCount(); ++col) {
        const ui::TRect r = CellRect(col, 0);
        if (!r.IsEmpty() && x >= r.Left && x < r.Right) return col - IndicatorCols();
    }
    return -1;
}

void TDBGridLogic::EndTitleDrag(int x) {
    const TTitleDrag drag = drag_;
    // A size drag has already been applied by MouseMove, so only a move acts here; the moved field
    // takes the target field's place in the dataset's field order.
    drag_ = TTitleDrag::None;
    const int target = TitleColAt(x);
    data::TField* moved = ColumnField(dragCol_);
    if (drag != TTitleDrag::Move || target < 0 || target == dragCol_ || moved == nullptr) return;
    const bool wasCurrent = dragCol_ == selectedIndex_;
    moved->SetIndex(ColumnField(target)->Index());
    // The current column follows the moved column.
    if (wasCurrent) SetSelectedIndex(target);
}

void TDBGridLogic::TitleMouseDown(int dataCol) {
    data::TField* field = ColumnField(dataCol);
    bool enabled = field != nullptr;
    // OnCheckButton may disable the button, which makes the press only beep.
    if (enabled && OnCheckButton) OnCheckButton(Sender(), dataCol, field, enabled);
    if (!enabled) {
        DefaultBeep();
        return;
    }
    // From here MouseMove keeps the pressed look in step with the pointer, and MouseUp fires the
    // click.
    pressedCol_ = dataCol;
    tracking_ = true;
    pressed_ = true;
    Invalidate();
}

void TDBGridLogic::DataMouseDown(Qt::KeyboardModifiers shift, int col, int row) {
    data::TDataSet* ds = ActiveDataSet();
    // The editor is applied when the click lands outside the edited cell.
    if (editorMode_ && (row != Row() || col - IndicatorCols() != selectedIndex_)) HideEditor(true);
    // Grid rows map one to one to buffered records, so the row difference is the record distance
    // from the current one.
    const int distance = row - Row();
    if (distance != 0) ds->MoveBy(distance);
    // A press on the indicator or a frozen column moves the record only.
    if (col >= FrozenGridCols()) SetSelectedIndex(col - IndicatorCols());
    if (!multiSelect_) return;
    selecting_ = false;
    // A plain click clears the selection and, with ClearSelection, selects the clicked row;
    // Ctrl+click toggles it.
    if (!Ctrl(shift)) {
        selected_.Clear();
        if (ClearSelection) selected_.SetCurrentRowSelected(true);
    } else {
        selected_.SetCurrentRowSelected(!selected_.CurrentRowSelected());
    }
    Invalidate();
}

void TDBGridLogic::MouseMove(int x, int y) {
    if (drag_ == TTitleDrag::Size) {
        const int col = IndicatorCols() + dragCol_;
        // Example: a title starting at 40 and the pointer at 110 sets 70 pixels, which SetColWidth
        // turns into characters.
        SetColWidth(col, x - CellRect(col, 0).Left);
        return;
    }
    if (!tracking_) return;
    int dataCol = -1;
    // The button looks pressed only while the pointer is over the title that was pressed.
    const bool over = TitleHit(x, y, dataCol) && dataCol == pressedCol_;
    if (over != pressed_) {
        pressed_ = over;
        Invalidate();
    }
}

void TDBGridLogic::MouseUp(TGridButton button, int x, int y) {
    // Any button release ends a size or move drag.
    if (drag_ != TTitleDrag::None) return EndTitleDrag(x);
    if (!tracking_ || button != TGridButton::Left) return;
    tracking_ = false;
    pressed_ = false;
    Invalidate();
    int dataCol = -1;
    // The click fires only when released over the same title it started on.
    if (TitleHit(x, y, dataCol) && dataCol == pressedCol_ && ColumnField(dataCol) != nullptr)
        ui::Fire(OnTitleBtnClick, Sender(), dataCol, ColumnField(dataCol));
    pressedCol_ = -1;
}

void TDBGridLogic::CancelMode() {
    // Drops any drag and title tracking without firing events.
    drag_ = TTitleDrag::None;
    tracking_ = false;
    pressed_ = false;
    Invalidate();
}

void TDBGridLogic::MouseWheel(bool down) {
    bool handled = false;
    // The handler may set handled to stop the default one-record move.
    const TMouseWheelEvent& event = down ? OnMouseWheelDown : OnMouseWheelUp;
    if (event) event(Sender(), handled);
    if (handled || ActiveDataSet() == nullptr) return;
    SetFocus();
    ActiveDataSet()->MoveBy(down ? 1 : -1);
}

// --- Layout ---

void TDBGridLogic::SaveLayout(TIniObject ini, const std::string& section) {
    // The layout is stored through the dataset's fields; without a dataset nothing is written.
    if (data::TDataSet* ds = link_->DataSet()) SaveFieldsLayout(*ds, ini, section);
}

void TDBGridLogic::RestoreLayout(TIniObject ini, const std::string& section) {
    if (data::TDataSet* ds = link_->DataSet()) RestoreFieldsLayout(*ds, ini, section, false);
    // Columns are rebuilt because restored fields may change visibility, order or widths.
    BuildColumns();
    Invalidate();
}

// --- The widget ---

TUiDBGrid::TUiDBGrid(QWidget* parent) : QWidget(parent), editor_(new QLineEdit(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Paint fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    editor_->hide();
    editor_->setFrame(false);
    // Lets navigation keys typed in the editor reach the grid.
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text CP949 can hold becomes the edit text; anything else is reverted to the last
        // accepted text.
        if (auto cp949 = ui::TryFromQString(text)) SetEditText(*cp949);
        else editor_->setText(ui::ToQString(EditText()));  // text CP949 cannot hold is refused
    });
    // Column widths are measured in the width of '0' in the default font.
    SetCharWidth(QFontMetrics(ui::TFont().ToQFont()).horizontalAdvance(QLatin1Char('0')));
    iniLink_.OnSave = [this](QObject*) { IniLayout(true); };
    iniLink_.OnLoad = [this](QObject*) { IniLayout(false); };
}

void TUiDBGrid::IniLayout(bool save) {
    const TIniObject ini = iniLink_.IniObject();
    data::TDataSet* ds = DataLink().DataSet();
    // Needs an object name, a dataset and an INI object; monostate means there is none.
    if (objectName().isEmpty() || ds == nullptr || std::holds_alternative<std::monostate>(ini)) return;
    const std::string root = iniLink_.RootSection();
    const std::string section = root.empty() ? root : root + GetComponentIniSection(*ds);
    if (save)
        SaveLayout(ini, section);
    else
        RestoreLayout(ini, section);
}

QImage TUiDBGrid::Picture() {
    // The bitmap is at least 1x1, and the whole grid is repainted into it.
    ui::TBitmap bitmap(std::max(1, width()), std::max(1, height()));
    Paint(bitmap.Canvas());
    return bitmap.Image();
}

void TUiDBGrid::paintEvent(QPaintEvent*) {
    // Each paint event redraws the whole grid and copies it to the widget.
    const QImage picture = Picture();
    QPainter(this).drawImage(0, 0, picture);
}

void TUiDBGrid::resizeEvent(QResizeEvent*) {
    // A resize changes the buffered row count and may move the editor's cell.
    SetClientSize(width(), height());
    EditorChanged();
}

void TUiDBGrid::EditorChanged() {
    if (!EditorMode()) {
        // Focus returns to the grid only when the editor had it.
        if (editor_->hasFocus()) setFocus();
        editor_->hide();
        return;
    }
    const ui::TRect r = CellRect(IndicatorCols() + SelectedIndex(), Row());
    // One pixel smaller in each direction, so the grid lines stay visible.
    editor_->setGeometry(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    editor_->setText(ui::ToQString(EditText()));
    editor_->show();
    editor_->setFocus();
}

void TUiDBGrid::keyPressEvent(QKeyEvent* event) {
    const bool before = EditorMode();
    // KeyDown runs first for navigation, F2, Enter and the like; text then opens the editor only
    // if it was closed before and after.
    KeyDown(event->key(), event->modifiers());
    // Text CP949 cannot hold becomes empty and is ignored.
    const std::string text = event->text().isEmpty() ? std::string() : ui::TryFromQString(event->text()).value_or("");
    if (before || EditorMode() || text.empty() || static_cast<unsigned char>(text[0]) < 0x20) return;
    // A single byte goes through KeyPress and its handler; a multibyte CP949 character opens the
    // editor directly.
    if (text.size() == 1)
        KeyPress(text[0]);
    else
        ShowEditor(&text);  // a Korean character starts the editor with it
}

// The editor's keys that move between cells go to the grid.
bool TUiDBGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the editor are examined; the listed keys go to the grid and are
    // consumed, so the editor never sees them.
    if (watched != editor_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
        case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_PageUp: case Qt::Key_PageDown:
            KeyDown(key->key(), key->modifiers());
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

namespace {
TGridButton ButtonOf(Qt::MouseButton b) {
    // Every button other than right and middle maps to Left.
    return b == Qt::RightButton ? TGridButton::Right : b == Qt::MiddleButton ? TGridButton::Middle : TGridButton::Left;
}
}  // namespace

void TUiDBGrid::MousePress(QMouseEvent* event, bool doubleClick) {
    const QPoint p = event->position().toPoint();
    // The logic runs before the OnMouseDown handler, which gets the same button.
    MouseDown(ButtonOf(event->button()), event->modifiers(), p.x(), p.y(), doubleClick);
    if (OnMouseDown) OnMouseDown(this, ButtonOf(event->button()), p.x(), p.y());
}

void TUiDBGrid::mousePressEvent(QMouseEvent* event) { MousePress(event, false); }
void TUiDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The logic only takes focus on a double-click; a left double-click then opens the editor on
    // the current cell.
    MousePress(event, true);
    if (event->button() == Qt::LeftButton) ShowEditor();
    if (OnDblClick) OnDblClick(this);
}
void TUiDBGrid::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}
void TUiDBGrid::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(ButtonOf(event->button()), event->position().toPoint().x(), event->position().toPoint().y());
}
void TUiDBGrid::wheelEvent(QWheelEvent* event) {
    // Only vertical wheel movement counts; a negative delta moves down one record.
    if (event->angleDelta().y() != 0) MouseWheel(event->angleDelta().y() < 0);
}

}  // namespace orrisel::controls
