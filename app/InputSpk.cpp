/*
 * Builds the picker's pages once per run from a table of CP949 code ranges and literal cells, then
 * shows them as one grid per tab in a frameless tool window. Recipes feeds CellsOf, which walks
 * each range with NextCode. SpecialCharPages keeps the result, and SpecialCharText joins it into
 * one text. The grids and CellDblClick both index the same cached pages, so a cell at a row and
 * column maps back to cell row × SpCharColumns + column. ShowFor must name a target before a
 * double click inserts anything.
 */
#include "app/InputSpk.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AddFunc.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

// A piece of a page: consecutive codes from `first` to `last` (the trail
// byte runs 0xA1..0xFE, then the next lead byte), or a literal text.
struct Piece {
    // With text null, first and last are two-byte codes, lead byte high and trail byte low; with
    // text set, both are unused.
    unsigned first = 0, last = 0;
    const char* text = nullptr;
};

Piece Codes(unsigned first, unsigned last) { return {first, last, nullptr}; }
Piece Literal(const char* text) { return {0, 0, text}; }

struct PageRecipe {
    const char* caption;
    std::vector<Piece> pieces;
};

// Undefined codes are left out; the few odd cells are kept as they were.
const std::vector<PageRecipe>& Recipes() {
    // Built on the first call and kept for the run; each recipe becomes one tab, in this order.
    static const std::vector<PageRecipe> recipes = {
        {"\xB1\xE2\xC8\xA3",  // 기호
         {Codes(0xA1A2, 0xA1AF), Literal("\xA1\xA1"), Codes(0xA1B0, 0xA1FA), Literal("+ "), Codes(0xA1FB, 0xA2AA),
          Codes(0xA2AC, 0xA2E5)}},
        {"\xC7\xD1\xB1\xDB\xC0\xDA\xB8\xF0",  // 한글자모
         {Codes(0xA4A1, 0xA4D3), Codes(0xA4D5, 0xA4FE), Codes(0xA4FE, 0xA4FE)}},
        {"\xB1\xD7\xB8\xAE\xBD\xBA\xBE\xEE",  // 그리스어
         {Codes(0xA5A1, 0xA5AA), Codes(0xA5B0, 0xA5B9), Codes(0xA5C1, 0xA5D8), Codes(0xA5E1, 0xA5F8)}},
        {"\xBC\xB1\xB9\xAE\xC0\xDA", {Codes(0xA6A1, 0xA6E4)}},  // 선문자
        {"\xB5\xB5\xB7\xAE\xC7\xFC",                             // 도량형
         {Codes(0xA7A1, 0xA7EF), Codes(0xA8A1, 0xA8A4), Codes(0xA8A6, 0xA8A6), Codes(0xA8A6, 0xA8A6),
          Codes(0xA8A8, 0xA8AF)}},
        {"\xBF\xF8\xB9\xAE\xC0\xDA", {Codes(0xA8B1, 0xA9FE)}},                       // 원문자
        {"\xC0\xCF\xBA\xBB\xBE\xEE", {Codes(0xAAA1, 0xAAF3), Codes(0xABA1, 0xABF6)}},  // 일본어
        {"\xB7\xAF\xBD\xC3\xBE\xC6\xBE\xEE", {Codes(0xACA1, 0xACC1), Codes(0xACD1, 0xACF1)}},  // 러시아어
    };
    return recipes;
}

// Steps through the trail bytes 0xA1..0xFE: 0xA1B3 gives 0xA1B4, while 0xA1FE wraps to the next
// lead byte as 0xA2A1.
unsigned NextCode(unsigned code) { return (code & 0xFF) == 0xFE ? ((code & 0xFF00) + 0x100) | 0xA1 : code + 1; }

std::vector<std::string> CellsOf(const PageRecipe& recipe) {
    std::vector<std::string> cells;
    for (const Piece& piece : recipe.pieces) {
        if (piece.text) {
            cells.emplace_back(piece.text);
            continue;
        }
        // The loop stops only on reaching `last`, so `last` must lie at or after `first` in
        // NextCode's order; Codes(0xA1FB, 0xA2AA) yields A1FB..A1FE and then A2A1..A2AA, 14 cells
        // in all.
        for (unsigned code = piece.first;; code = NextCode(code)) {
            // Each code becomes a two-byte cell with the lead byte first, so 0xA1A2 gives the
            // bytes A1 then A2.
            cells.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
            if (code == piece.last) break;
        }
    }
    return cells;
}

}  // namespace

const std::vector<TSpCharPage>& SpecialCharPages() {
    // Built once on first use, so the grids and CellDblClick see the same vector for the whole
    // run.
    static const std::vector<TSpCharPage> pages = [] {
        std::vector<TSpCharPage> result;
        for (const PageRecipe& recipe : Recipes()) result.push_back({recipe.caption, CellsOf(recipe)});
        return result;
    }();
    return pages;
}

const std::string& SpecialCharText() {
    // Joins the cells page after page; every cell built here is two bytes, so cell n of the whole
    // sequence starts at byte 2n.
    static const std::string text = [] {
        std::string all;
        for (const TSpCharPage& page : SpecialCharPages())
            for (const std::string& cell : page.Cells) all += cell;
        return all;
    }();
    return text;
}

namespace {

QTableWidget* PageGrid(QWidget* parent, const TSpCharPage& page) {
    // Rounds up to whole rows: 46 cells give (46 + 14) / 15 = 4 rows, and the last row holds one
    // cell and 14 empty places without an item.
    const int rows = (static_cast<int>(page.Cells.size()) + SpCharColumns - 1) / SpCharColumns;
    auto* grid = new QTableWidget(rows, SpCharColumns, parent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->setDefaultSectionSize(22);
    // Cells are read-only, so a double click reaches cellDoubleClicked instead of opening an
    // editor.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < static_cast<int>(page.Cells.size()); ++i) {
        auto* item = new QTableWidgetItem(ui::ToQString(page.Cells[static_cast<std::size_t>(i)]));
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(i / SpCharColumns, i % SpCharColumns, item);
    }
    return grid;
}

controls::TUiSpeedButton* SmallButton(QWidget* parent, const std::string& caption) {
    auto* button = new controls::TUiSpeedButton(parent);
    button->SetCaption(caption);
    button->setFixedSize(20, 20);
    return button;
}

}  // namespace

// Qt::Tool with `owner` as parent ties the picker to the owner's window; the frameless hint
// removes the system title bar, which Panel1 and the two small buttons replace.
TInputSpChar::TInputSpChar(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setWindowTitle(ui::ToQString("\xC6\xAF\xBC\xF6\xB9\xAE\xC0\xDA"));  // 특수문자
    Panel1 = new ui::TLabel(this);
    Panel1->SetCaption("\xC6\xAF\xBC\xF6\xB9\xAE\xC0\xDA\xC0\xD4\xB7\xC2");  // 특수문자입력
    Panel1->SetColor(ui::clActiveCaption);
    ui::TFont titleFont("\xB1\xBC\xB8\xB2", 9);  // 굴림
    titleFont.SetColor(ui::clCaptionText);
    Panel1->SetFont(titleFont);
    // The form filters Panel1's mouse events in order to drag the frameless window.
    Panel1->installEventFilter(this);
    PinButton = SmallButton(this, "^");
    PinButton->setToolTip(ui::ToQString("\xB0\xA1\xC0\xE5 \xC0\xA7\xB7\xCE \xB0\xED\xC1\xA4\xBD\xC3\xC5\xB0\xB1\xE2"));  // 가장 위로 고정시키기
    PinButton->SetGroupIndex(1);
    PinButton->SetAllowAllUp(true);
    // The pin passes its Down state to SetStayOnTop.
    PinButton->OnClick = [this](QObject*) { SetStayOnTop(PinButton->Down()); };
    CloseButton = SmallButton(this, "x");
    CloseButton->OnClick = [this](QObject*) { close(); };

    PageControl = new QTabWidget(this);
    const auto& pages = SpecialCharPages();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QTableWidget* grid = PageGrid(PageControl, pages[p]);
        const int page = static_cast<int>(p);
        // Each grid's lambda captures its page number, so CellDblClick knows which page's cells
        // the row and column refer to.
        QObject::connect(grid, &QTableWidget::cellDoubleClicked, this,
                         [this, page](int row, int column) { CellDblClick(page, row, column); });
        PageControl->addTab(grid, ui::ToQString(pages[p].Caption));
        Grids.push_back(grid);
    }

    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->addWidget(Panel1, 1);
    title->addWidget(PinButton);
    title->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(title);
    layout->addWidget(PageControl, 1);
    // Fifteen 24-pixel columns make 360 pixels, plus 24 more, for a width of 384.
    resize(24 * SpCharColumns + 24, 300);
}

void TInputSpChar::ShowFor(QPlainTextEdit* target) {
    // A later call replaces the target, so the picker inserts into the editor that opened it last.
    target_ = target;
    // Only the first showing is centred; later calls keep wherever the user dragged the window.
    if (!placed_) {
        CenterForm(*this);
        placed_ = true;
    }
    show();
    raise();
}

void TInputSpChar::CellDblClick(int page, int row, int column) {
    const auto& cells = SpecialCharPages().at(static_cast<std::size_t>(page)).Cells;
    const std::size_t index = static_cast<std::size_t>(row) * SpCharColumns + static_cast<std::size_t>(column);
    // A double click on one of the last row's empty places gives an index past the cells and is
    // ignored, as is any double click before ShowFor named a target.
    if (!target_ || index >= cells.size()) return;
    target_->insertPlainText(ui::ToQString(cells[index]));
}

void TInputSpChar::SetStayOnTop(bool on) {
    // Changing a window flag hides a shown widget in Qt and can move it, so visibility and
    // position are taken first and restored afterwards.
    const bool shown = isVisible();
    const QPoint at = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    move(at);
    if (shown) show();
}

void TInputSpChar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
}

bool TInputSpChar::eventFilter(QObject* watched, QEvent* event) {
    // Only the title panel's mouse events drive the drag; everything else takes the normal path.
    if (watched != Panel1) return QWidget::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton) break;
            // The window system moves the window where it can; else we do.
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            // For a manual drag, the press point's distance from the frame's corner is kept. A
            // press at (500, 300) with the frame at (420, 280) keeps (80, 20), and a move to (600,
            // 350) then puts the window at (520, 330).
            dragging_ = true;
            dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        case QEvent::MouseMove:
            if (dragging_) move(mouse->globalPosition().toPoint() - dragOffset_);
            // Moves are consumed only while a manual drag is running.
            return dragging_;
        case QEvent::MouseButtonRelease:
            // A release ends the drag and still goes on to the panel.
            dragging_ = false;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orrisel::app
