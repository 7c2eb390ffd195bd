// The main window's controls and where they sit.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/About.h"
#include "app/Main.h"
#include "app/MainBar.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {

namespace {

// 굴림 and 굴림체: the Korean faces the window was drawn with.
const std::string Gulim = "\xB1\xBC\xB8\xB2";
// GulimChe is used only for the money labels; every caption uses Gulim.
const std::string GulimChe = "\xB1\xBC\xB8\xB2\xC3\xBC";

// Every button is 25 high and 64 wide unless a width is given. A tooltip is set only when the hint
// is not empty.
controls::TUiSpeedButton* SpeedButton(QWidget* parent, const std::string& caption, const std::string& hint = {},
                                      int width = 64) {
    auto* button = new controls::TUiSpeedButton(parent);
    button->SetCaption(caption);
    button->SetLayout(controls::TButtonLayout::blGlyphLeft);
    if (!hint.empty()) button->setToolTip(ui::ToQString(hint));
    button->setFixedSize(width, 25);
    return button;
}

// A flat tool button: its picture, and its hint under the pointer.
controls::TUiSpeedButton* ToolButton(QWidget* parent, const std::string& hint, const char* picture) {
    // The picture is loaded by its resource name, and the button is flat and fixed at 34 by 34.
    // The hint is its only text.
    auto* button = new controls::TUiSpeedButton(parent);
    button->setToolTip(ui::ToQString(hint));
    button->SetGlyph(ui::LoadResourceImage(picture));
    button->SetFlat(true);
    button->setFixedSize(34, 34);
    return button;
}

// A style of 0 sets no style bits. The label is transparent, so it takes the page's background.
ui::TLabel* Caption(QWidget* parent, const std::string& text, int size = 9, ui::TFontStyles style = 0) {
    auto* label = new ui::TLabel(parent);
    label->SetFont(ui::TFont(Gulim, size, style));
    label->SetCaption(text);
    label->SetTransparent(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

controls::TFxCurrencyLabel* MoneyLabel(QWidget* parent) {
    auto* label = new controls::TFxCurrencyLabel(parent);
    // The value is both right-justified through the control's own alignment and placed right and
    // vertically centred through Qt. It starts at an empty Currency value.
    label->SetFont(ui::TFont(GulimChe, 11, ui::fsBold, ui::clNavy));
    label->SetColor(ui::clWindow);
    label->SetAlignment(ui::TAlignment::taRightJustify);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(150);
    label->setFixedHeight(24);
    label->SetValue({});
    return label;
}

// Captions beside currency labels, one pair per row.
QWidget* MoneyPanel(QWidget* parent, const std::vector<std::pair<std::string, controls::TFxCurrencyLabel**>>& rows) {
    // Each created label is written through its pointer into the caller's field. For example, the
    // week panel fills PrevMoneyEdit, WIncomeEdit and WOutcomeEdit, so these fields exist only
    // after the panel is built.
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    int row = 0;
    for (const auto& [caption, label] : rows) {
        grid->addWidget(Caption(panel, caption, 10, ui::fsBold), row, 0);
        *label = MoneyLabel(panel);
        grid->addWidget(*label, row, 1);
        ++row;
    }
    // The stretch goes on the row after the last pair, row 3 for three pairs, so the pairs stay
    // together at the top.
    grid->setRowStretch(row, 1);
    return panel;
}

controls::TUiCalendar* Calendar(QWidget* parent) {
    auto* calendar = new controls::TUiCalendar(parent);
    calendar->SetOutRectDay(true);
    calendar->SetSplitLine(true);
    calendar->SetOutLine(true);
    calendar->SetColor(ui::clWindow);
    // All three calendars share the fixed 210 by 150 size and the same drawing options.
    calendar->setFixedSize(210, 150);
    return calendar;
}

QRadioButton* Radio(QWidget* parent, const std::string& caption, bool checked) {
    auto* radio = new QRadioButton(ui::ToQString(caption), parent);
    radio->setChecked(checked);
    return radio;
}

const std::string PrevMonth = "\xC0\xCC\xC0\xFC\xB4\xDE";     // 이전달
const std::string NextMonth = "\xB4\xD9\xC0\xBD\xB4\xDE";     // 다음달
const std::string Carried = "\xC0\xCC\xBF\xF9\xB1\xDD";       // 이월금
const std::string IncomeSum = "\xBC\xF6\xC0\xD4\xB0\xE8";     // 수입계
const std::string OutcomeSum = "\xC1\xF6\xC3\xE2\xB0\xE8";    // 지출계
const std::string Balance = "\xC7\xF6\xC0\xDC\xBE\xD7";       // 현잔액
const std::string Gather = "\xC5\xEB\xB0\xE8\xB3\xBB\xB1\xE2";       // 통계내기
const std::string YearBasis = "\xB3\xE2\xB0\xA3\xB1\xE2\xC1\xD8";       // 년간기준
const std::string AllBasis = "\xC0\xFC\xC3\xBC\xB1\xE2\xC1\xD8";   // 전체기준
const std::string YearWord = "\xB3\xE2";   // 년
const std::string MonthWord = "\xBF\xF9";  // 월

// A page of one period: its calendar top left, beside it the period's
// heading, buttons and figures (`side`), its grid below.
QWidget* CalendarPage(QWidget* page, controls::TUiCalendar* calendar, QLayout* side, controls::TUiDBGrid* grid) {
    // The calendar takes row 0 column 0 and the side column takes row 0 column 1. The grid spans
    // both columns of row 1, and row 1 and column 1 take all spare space.
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(calendar, 0, 0, Qt::AlignTop);
    layout->addLayout(side, 0, 1);
    // Grids are first made with the form as parent by NewGrid and are moved onto their page here.
    grid->setParent(page);
    layout->addWidget(grid, 1, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

// "2024 년  3 월": the year label, and the month label when there is one.
QHBoxLayout* Heading(QWidget* page, ui::TLabel*& year, ui::TLabel** month) {
    // The year label is always made. The month label is made only when a pointer is given, and the
    // year page passes nullptr.
    auto* heading = new QHBoxLayout;
    year = Caption(page, "", 16, ui::fsBold);
    heading->addWidget(year);
    heading->addWidget(Caption(page, YearWord, 12));
    if (month) {
        *month = Caption(page, "", 16, ui::fsBold);
        heading->addWidget(*month);
        heading->addWidget(Caption(page, MonthWord, 12));
    }
    return heading;
}

// The column beside a calendar: heading, buttons, figures.
QVBoxLayout* SideColumn(QHBoxLayout* heading, QHBoxLayout* buttons, QWidget* figures) {
    auto* side = new QVBoxLayout;
    // The stretch is added after the labels so they stay on the left. The final stretch keeps the
    // whole column at the top beside the calendar.
    heading->addStretch(1);
    side->addLayout(heading);
    side->addLayout(buttons);
    side->addWidget(figures, 0, Qt::AlignLeft);
    side->addStretch(1);
    return side;
}

// A button that moves to today's week, month or year, captioned by its hint.
controls::TUiSpeedButton* NowButton(QWidget* page, const std::string& hint) { return SpeedButton(page, hint, hint, 96); }

// Buttons side by side, left-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<controls::TUiSpeedButton*> buttons) {
    auto* row = new QHBoxLayout;
    for (controls::TUiSpeedButton* button : buttons) row->addWidget(button);
    row->addStretch(1);
    return row;
}

// The per-item and per-person pages: a lookup edit with its "통계내기"
// button and range choice, a scrolling hint, the grid and the sums.
struct TQueryControls {
    // The constructor builds the query row and the hint. Finish must be called afterwards to add
    // the grid and the sums, and the page's column layout stays in this order.
    TQueryControls(QWidget* page, const std::string& caption) : page(page), column(new QVBoxLayout(page)) {
        Edit = new controls::TUiLookupEdit(page);
        Edit->setFixedWidth(220);
        Button = SpeedButton(page, Gather);
        ByYear = Radio(page, YearBasis, true);
        Everything = Radio(page, AllBasis, false);
        auto* query = new QHBoxLayout;
        query->addWidget(Caption(page, caption));
        for (QWidget* widget : std::initializer_list<QWidget*>{Edit, Button, ByYear, Everything}) query->addWidget(widget);
        query->addStretch(1);
        column->addLayout(query);
        Hint = new controls::TFxScrollLabel(page);
        Hint->setFixedHeight(20);
        column->addWidget(Hint);
    }
    // The grid under the hint, the sums under the grid.
    void Finish(controls::TUiDBGrid* grid, const std::vector<std::pair<std::string, controls::TFxCurrencyLabel**>>& sums) {
        // The grid takes stretch 1, so it alone grows with the page, and the sums stay
        // left-aligned below it.
        grid->setParent(page);
        column->addWidget(grid, 1);
        column->addWidget(MoneyPanel(page, sums), 0, Qt::AlignLeft);
    }

    QWidget* page;
    QVBoxLayout* column;
    controls::TUiLookupEdit* Edit;
    controls::TUiSpeedButton* Button;
    QRadioButton* ByYear;
    QRadioButton* Everything;
    controls::TFxScrollLabel* Hint;
};

}  // namespace

void TMainForm::BuildLayout() {
    resize(800, 600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);
    root->addWidget(BuildToolBar());

    auto* body = new QHBoxLayout;
    // The bar's width is fixed at 100, and the page stack beside it takes the remaining width.
    OutLookBar = new controls::TOutlookBar(this);
    OutLookBar->setFixedWidth(100);
    OutLookBar->SetScrollDelay(1);
    FillOutlookBar(*OutLookBar);
    body->addWidget(OutLookBar);

    // The pages are added in the order week, month, year, item, name, so they sit at indexes 0 to
    // 4 of Notebook1.
    Notebook1 = new QStackedWidget(this);
    Notebook1->addWidget(BuildWeekPage());
    Notebook1->addWidget(BuildMonthPage());
    Notebook1->addWidget(BuildYearPage());
    Notebook1->addWidget(BuildItemPage());
    Notebook1->addWidget(BuildNamePage());
    body->addWidget(Notebook1, 1);
    root->addLayout(body, 1);
}

QWidget* TMainForm::BuildToolBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    UiSpeedButton2 = ToolButton(bar, "\xB0\xE8\xBB\xEA\xB1\xE2", "TB_CALC");             // 계산기
    UiSpeedButton4 = ToolButton(bar, "\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4", "TB_ITEMS");     // 항목설정
    UiSpeedButton11 = ToolButton(bar, "\xBF\xB9\xBB\xEA", "TB_BUDGET");                    // 예산
    UiSpeedButton12 = ToolButton(bar, "Tessly", "TB_TESSLY");
    QuenbyButton = ToolButton(bar, "Quenby", "TB_QUENBY");
    CalcButton = ToolButton(bar, "\xB1\xB3\xC0\xFB\xB0\xFC\xB8\xAE", "TB_MEMBERS");         // 교적관리
    for (auto* button : {UiSpeedButton2, UiSpeedButton4, UiSpeedButton11, UiSpeedButton12, QuenbyButton, CalcButton})
        row->addWidget(button);
    row->addSpacing(8);
    // The number of run buttons follows the size of RunButtons. Each button is named from 1 up, so
    // i = 0 gives "Run1Button".
    for (std::size_t i = 0; i < RunButtons.size(); ++i) {
        RunButtons[i] = new controls::TUiSpeedButton(bar);
        RunButtons[i]->SetFlat(true);
        RunButtons[i]->setFixedSize(34, 34);
        RunButtons[i]->setObjectName(QStringLiteral("Run%1Button").arg(i + 1));
        row->addWidget(RunButtons[i]);
    }
    row->addSpacing(8);
    WeekMemoButton = ToolButton(bar, "\xC1\xD6\xB0\xA3\xB8\xDE\xB8\xF0", "TB_WEEKMEMO");    // 주간메모
    MonthMemoButton = ToolButton(bar, "\xBF\xF9\xB0\xA3\xB8\xDE\xB8\xF0", "TB_MONTHMEMO");   // 월간메모
    YearMemoButton = ToolButton(bar, "\xB3\xE2\xB0\xA3\xB8\xDE\xB8\xF0", "TB_YEARMEMO");    // 년간메모
    for (auto* button : {WeekMemoButton, MonthMemoButton, YearMemoButton}) row->addWidget(button);
    // The stretch pushes the last four buttons to the right end of the bar.
    row->addStretch(1);
    UiSpeedButton10 = ToolButton(bar, "\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4", "TB_CONFIG");   // 환경설정
    HelpButton = ToolButton(bar, "\xB5\xB5\xBF\xF2\xB8\xBB", "TB_HELP");                // 도움말
    UiSpeedButton8 = ToolButton(bar, "\xB4\xEB\xC7\xCF\xBF\xA9", "TB_ABOUT");            // 대하여
    UiSpeedButton9 = ToolButton(bar, "\xC1\xBE\xB7\xE1", "TB_EXIT");                    // 종료
    for (auto* button : {UiSpeedButton10, HelpButton, UiSpeedButton8, UiSpeedButton9}) row->addWidget(button);
    return bar;
}


QWidget* TMainForm::BuildWeekPage() {
    auto* page = new QWidget(this);
    Calendar1 = Calendar(page);
    QHBoxLayout* heading = Heading(page, Year1Label, &Month1Label);
    // ComboBox1 sits in the heading after the month label, followed by its own caption.
    ComboBox1 = new QComboBox(page);
    ComboBox1->setFixedWidth(50);
    heading->addWidget(ComboBox1);
    heading->addWidget(Caption(page, "\xC1\xD6", 12));  // 주

    PMonth1Button = SpeedButton(page, PrevMonth);
    NMonth1Button = SpeedButton(page, NextMonth);
    ThisWeekButton = NowButton(page, "\xC0\xCC\xB9\xF8\xC1\xD6\xB7\xCE \xC0\xCC\xB5\xBF");  // 이번주로 이동
    WeekSum1Button = SpeedButton(page, "\xC0\xCC\xB9\xF8\xC1\xD6");  // 이번주
    YearSum1Button = SpeedButton(page, "\xB0\xE1\xBB\xEA");          // 결산
    // The two summary pages are chosen like tabs: one button stays down.
    for (auto* button : {WeekSum1Button, YearSum1Button}) button->SetGroupIndex(1);
    WeekSum1Button->SetDown(true);

    Notebook2 = new QStackedWidget(page);
    // Page 0 of Notebook2 holds the figures of the shown week, and page 1 holds the overall
    // figures.
    Notebook2->addWidget(MoneyPanel(page, {{Carried, &PrevMoneyEdit}, {IncomeSum, &WIncomeEdit}, {OutcomeSum, &WOutcomeEdit}}));
    Notebook2->addWidget(MoneyPanel(page, {{"\xC3\xD1\xBC\xF6\xC0\xD4", &AllIncomeEdit},     // 총수입
                                           {"\xC3\xD1\xC1\xF6\xC3\xE2", &AllOutcomeEdit},    // 총지출
                                           {Balance, &SummaryEdit}}));
    Notebook2->widget(0)->setObjectName(ui::ToQString("\xC1\xD6\xB0\xA3\xC0\xCC\xB9\xF8\xC1\xD6"));  // 주간이번주
    Notebook2->widget(1)->setObjectName(ui::ToQString("\xC1\xD6\xB0\xA3\xC0\xFC\xC3\xBC"));          // 주간전체
    QVBoxLayout* side =
        SideColumn(heading, ButtonRow({PMonth1Button, NMonth1Button, ThisWeekButton, WeekSum1Button, YearSum1Button}),
                   Notebook2);
    // MainGrid is created here. The double-click filter from RegisterEntryCommands can only be
    // installed after this.
    MainGrid = NewGrid();
    return CalendarPage(page, Calendar1, side, MainGrid);
}

QWidget* TMainForm::BuildMonthPage() {
    auto* page = new QWidget(this);
    Calendar2 = Calendar(page);
    QHBoxLayout* heading = Heading(page, Year2Label, &Month2Label);
    PMonth2Button = SpeedButton(page, PrevMonth);
    NMonth2Button = SpeedButton(page, NextMonth);
    ThisMonthButton = NowButton(page, "\xC0\xCC\xB9\xF8\xB4\xDE\xB7\xCE \xC0\xCC\xB5\xBF");  // 이번달로 이동
    QWidget* figures = MoneyPanel(
        page, {{Carried, &PrevMoneyEdit2}, {IncomeSum, &MIncomeEdit}, {OutcomeSum, &MOutcomeEdit}, {Balance, &SummaryEdit2}});
    MonthGrid = NewGrid();
    return CalendarPage(page, Calendar2,
                        SideColumn(heading, ButtonRow({PMonth2Button, NMonth2Button, ThisMonthButton}), figures),
                        MonthGrid);
}

QWidget* TMainForm::BuildYearPage() {
    auto* page = new QWidget(this);
    Calendar3 = Calendar(page);
    QHBoxLayout* heading = Heading(page, Year3Label, nullptr);
    UiSpeedButton5 = SpeedButton(page, "\xC0\xCC\xC0\xFC\xC7\xD8");  // 이전해
    UiSpeedButton6 = SpeedButton(page, "\xB4\xD9\xC0\xBD\xC7\xD8");  // 다음해
    UiSpeedButton7 = NowButton(page, "\xBF\xC3\xC7\xD8\xB7\xCE \xC0\xCC\xB5\xBF");  // 올해로 이동
    QWidget* figures = MoneyPanel(
        page, {{Carried, &PrevMoneyEdit3}, {IncomeSum, &YIncomeEdit}, {OutcomeSum, &YOutcomeEdit}, {Balance, &SummaryEdit3}});
    YearGrid = NewGrid();
    return CalendarPage(page, Calendar3,
                        SideColumn(heading, ButtonRow({UiSpeedButton5, UiSpeedButton6, UiSpeedButton7}), figures),
                        YearGrid);
}

QWidget* TMainForm::BuildItemPage() {
    auto* page = new QWidget(this);
    // The item page's controls are handed to the form's fields one by one, and its grid gets two
    // sum rows.
    TQueryControls controls{page, "\xC7\xD7\xB8\xF1"};  // 항목
    ItemLookUpEdit = controls.Edit;
    UiSpeedButton3 = controls.Button;
    ItemRadio1 = controls.ByYear;
    ItemRadio2 = controls.Everything;
    FxScrollLabel1 = controls.Hint;
    ItemGrid = NewGrid();
    controls.Finish(ItemGrid, {{IncomeSum, &ItemIncomeEdit}, {OutcomeSum, &ItemOutcomeEdit}});
    return page;
}

QWidget* TMainForm::BuildNamePage() {
    auto* page = new QWidget(this);
    TQueryControls controls{page, "\xC0\xCC\xB8\xA7"};  // 이름
    NameLookupEdit = controls.Edit;
    NameButton = controls.Button;
    NameRadio1 = controls.ByYear;
    NameRadio2 = controls.Everything;
    FxScrollLabel2 = controls.Hint;
    NameGrid = NewGrid();
    // The name page shows a single total row instead of separate income and expense sums.
    controls.Finish(NameGrid, {{"\xC3\xD1\xB0\xE8", &NameIncomeEdit}});  // 총계
    return page;
}

controls::TUiDBGrid* TMainForm::NewGrid() {
    auto* grid = new controls::TUiDBGrid(this);
    // Every grid gets the same cell-parameters handler, and GridGetCellParams tells the grids
    // apart by the sender.
    grid->OnGetCellParams = [this](QObject* sender, data::TField* field, ui::TFont& font, ui::TColor& background,
                                   bool highlight) { GridGetCellParams(sender, field, font, background, highlight); };
    return grid;
}

void TMainForm::BuildPopups() {
    auto item = [](ui::TPopupMenu* menu, const std::string& caption) {
        return menu->addAction(ui::ToQString(caption));
    };
    PopUpProg = new ui::TPopupMenu(this);
    item(PopUpProg, "\xBD\xC7\xC7\xE0\xC7\xCF\xB1\xE2");                   // 실행하기
    item(PopUpProg, "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4");  // 프로그램 설정
    // The program popup drops down from CalcButton, so BuildToolBar must have run first.
    CalcButton->SetDropDownMenu(PopUpProg);

    MainPopup = new ui::TPopupMenu(this);
    item(MainPopup, "Quenby");
    item(MainPopup, "Tessly(&P)");
    MainPopup->addSeparator();
    item(MainPopup, "\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4(&I)");  // 항목설정(&I)
    item(MainPopup, "\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4(&C)");  // 환경설정(&C)
    QAction* quit = item(MainPopup, "\xC1\xBE\xB7\xE1(&X)");  // 종료(&X)
    // Only the quit item is connected here; the other items get no action in this method.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    item(MainPopup, "\xB0\xED\xC4\xA1\xB1\xE2");  // 고치기
}

// This binds handlers to controls the build methods created, so it must run after BuildLayout.
void TMainForm::BindEvents() {
    OutLookBar->OnChange = [this](QObject* sender) { OutLookBarChange(sender); };
    OutLookBar->OnIconClick = [this](QObject* sender) { OutLookBarIconClick(sender); };
    Calendar1->OnChange = [this](QObject* sender) { Calendar1Change(sender); };
    PMonth1Button->OnClick = [this](QObject* sender) { PMonth1ButtonClick(sender); };
    NMonth1Button->OnClick = [this](QObject* sender) { NMonth1ButtonClick(sender); };
    ThisWeekButton->OnClick = [this](QObject* sender) { ThisWeekButtonClick(sender); };
    WeekSum1Button->OnClick = [this](QObject* sender) { WeekSum1ButtonClick(sender); };
    YearSum1Button->OnClick = [this](QObject* sender) { YearSum1ButtonClick(sender); };
    // activated fires only on the user's choice, even when the same item is chosen again, and
    // never when the week is set from code.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Click(index); });
    UiSpeedButton8->OnClick = [](QObject*) { ShowAboutBox(); };
    UiSpeedButton9->OnClick = [this](QObject*) { close(); };
}

}  // namespace orrisel::app
