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
const std::string GulimChe = "\xB1\xBC\xB8\xB2\xC3\xBC";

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
    auto* button = new controls::TUiSpeedButton(parent);
    button->setToolTip(ui::ToQString(hint));
    button->SetGlyph(ui::LoadResourceImage(picture));
    button->SetFlat(true);
    button->setFixedSize(34, 34);
    return button;
}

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
    grid->setRowStretch(row, 1);
    return panel;
}

controls::TUiCalendar* Calendar(QWidget* parent) {
    auto* calendar = new controls::TUiCalendar(parent);
    calendar->SetOutRectDay(true);
    calendar->SetSplitLine(true);
    calendar->SetOutLine(true);
    calendar->SetColor(ui::clWindow);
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
const std::string ByYear = "\xB3\xE2\xB0\xA3\xB1\xE2\xC1\xD8";       // 년간기준
const std::string Everything = "\xC0\xFC\xC3\xBC\xB1\xE2\xC1\xD8";   // 전체기준
const std::string YearWord = "\xB3\xE2";   // 년
const std::string MonthWord = "\xBF\xF9";  // 월

}  // namespace

void TMainForm::BuildLayout() {
    resize(800, 600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);
    root->addWidget(BuildToolBar());

    auto* body = new QHBoxLayout;
    OutLookBar = new controls::TOutlookBar(this);
    OutLookBar->setFixedWidth(100);
    OutLookBar->SetScrollDelay(1);
    FillOutlookBar(*OutLookBar);
    body->addWidget(OutLookBar);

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
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);

    Calendar1 = Calendar(page);
    grid->addWidget(Calendar1, 0, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    Year1Label = Caption(page, "", 16, ui::fsBold);
    Month1Label = Caption(page, "", 16, ui::fsBold);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setFixedWidth(50);
    heading->addWidget(Year1Label);
    heading->addWidget(Caption(page, YearWord, 12));
    heading->addWidget(Month1Label);
    heading->addWidget(Caption(page, MonthWord, 12));
    heading->addWidget(ComboBox1);
    heading->addWidget(Caption(page, "\xC1\xD6", 12));  // 주
    heading->addStretch(1);
    side->addLayout(heading);

    auto* moves = new QHBoxLayout;
    PMonth1Button = SpeedButton(page, PrevMonth);
    NMonth1Button = SpeedButton(page, NextMonth);
    // 이번주로 이동
    ThisWeekButton = SpeedButton(page, "\xC0\xCC\xB9\xF8\xC1\xD6\xB7\xCE \xC0\xCC\xB5\xBF",
                                 "\xC0\xCC\xB9\xF8\xC1\xD6\xB7\xCE \xC0\xCC\xB5\xBF", 96);
    WeekSum1Button = SpeedButton(page, "\xC0\xCC\xB9\xF8\xC1\xD6");  // 이번주
    YearSum1Button = SpeedButton(page, "\xB0\xE1\xBB\xEA");          // 결산
    // The two summary pages are chosen like tabs: one button stays down.
    for (auto* button : {WeekSum1Button, YearSum1Button}) button->SetGroupIndex(1);
    WeekSum1Button->SetDown(true);
    for (auto* button : {PMonth1Button, NMonth1Button, ThisWeekButton}) moves->addWidget(button);
    moves->addSpacing(16);
    for (auto* button : {WeekSum1Button, YearSum1Button}) moves->addWidget(button);
    moves->addStretch(1);
    side->addLayout(moves);

    Notebook2 = new QStackedWidget(page);
    Notebook2->addWidget(MoneyPanel(page, {{Carried, &PrevMoneyEdit}, {IncomeSum, &WIncomeEdit}, {OutcomeSum, &WOutcomeEdit}}));
    Notebook2->addWidget(MoneyPanel(page, {{"\xC3\xD1\xBC\xF6\xC0\xD4", &AllIncomeEdit},     // 총수입
                                           {"\xC3\xD1\xC1\xF6\xC3\xE2", &AllOutcomeEdit},    // 총지출
                                           {Balance, &SummaryEdit}}));
    Notebook2->widget(0)->setObjectName(ui::ToQString("\xC1\xD6\xB0\xA3\xC0\xCC\xB9\xF8\xC1\xD6"));  // 주간이번주
    Notebook2->widget(1)->setObjectName(ui::ToQString("\xC1\xD6\xB0\xA3\xC0\xFC\xC3\xBC"));          // 주간전체
    side->addWidget(Notebook2, 0, Qt::AlignLeft);
    side->addStretch(1);
    grid->addLayout(side, 0, 1);

    MainGrid = NewGrid();
    grid->addWidget(MainGrid, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TMainForm::BuildMonthPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    Calendar2 = Calendar(page);
    grid->addWidget(Calendar2, 0, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    Year2Label = Caption(page, "", 16, ui::fsBold);
    Month2Label = Caption(page, "", 16, ui::fsBold);
    heading->addWidget(Year2Label);
    heading->addWidget(Caption(page, YearWord, 12));
    heading->addWidget(Month2Label);
    heading->addWidget(Caption(page, MonthWord, 12));
    heading->addStretch(1);
    side->addLayout(heading);
    auto* moves = new QHBoxLayout;
    PMonth2Button = SpeedButton(page, PrevMonth);
    NMonth2Button = SpeedButton(page, NextMonth);
    // 이번달로 이동
    ThisMonthButton = SpeedButton(page, "\xC0\xCC\xB9\xF8\xB4\xDE\xB7\xCE \xC0\xCC\xB5\xBF",
                                  "\xC0\xCC\xB9\xF8\xB4\xDE\xB7\xCE \xC0\xCC\xB5\xBF", 96);
    for (auto* button : {PMonth2Button, NMonth2Button, ThisMonthButton}) moves->addWidget(button);
    moves->addStretch(1);
    side->addLayout(moves);
    side->addWidget(MoneyPanel(page, {{Carried, &PrevMoneyEdit2},
                                      {IncomeSum, &MIncomeEdit},
                                      {OutcomeSum, &MOutcomeEdit},
                                      {Balance, &SummaryEdit2}}),
                    0, Qt::AlignLeft);
    grid->addLayout(side, 0, 1);

    MonthGrid = NewGrid();
    grid->addWidget(MonthGrid, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TMainForm::BuildYearPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    Calendar3 = Calendar(page);
    grid->addWidget(Calendar3, 0, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    Year3Label = Caption(page, "", 16, ui::fsBold);
    heading->addWidget(Year3Label);
    heading->addWidget(Caption(page, YearWord, 12));
    heading->addStretch(1);
    side->addLayout(heading);
    auto* moves = new QHBoxLayout;
    UiSpeedButton5 = SpeedButton(page, "\xC0\xCC\xC0\xFC\xC7\xD8");  // 이전해
    UiSpeedButton6 = SpeedButton(page, "\xB4\xD9\xC0\xBD\xC7\xD8");  // 다음해
    // 올해로 이동
    UiSpeedButton7 = SpeedButton(page, "\xBF\xC3\xC7\xD8\xB7\xCE \xC0\xCC\xB5\xBF",
                                 "\xBF\xC3\xC7\xD8\xB7\xCE \xC0\xCC\xB5\xBF", 96);
    for (auto* button : {UiSpeedButton5, UiSpeedButton6, UiSpeedButton7}) moves->addWidget(button);
    moves->addStretch(1);
    side->addLayout(moves);
    side->addWidget(MoneyPanel(page, {{Carried, &PrevMoneyEdit3},
                                      {IncomeSum, &YIncomeEdit},
                                      {OutcomeSum, &YOutcomeEdit},
                                      {Balance, &SummaryEdit3}}),
                    0, Qt::AlignLeft);
    grid->addLayout(side, 0, 1);

    YearGrid = NewGrid();
    grid->addWidget(YearGrid, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TMainForm::BuildItemPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* query = new QHBoxLayout;
    ItemLookUpEdit = new controls::TUiLookupEdit(page);
    ItemLookUpEdit->setFixedWidth(220);
    UiSpeedButton3 = SpeedButton(page, Gather);
    ItemRadio1 = Radio(page, ByYear, true);
    ItemRadio2 = Radio(page, Everything, false);
    query->addWidget(Caption(page, "\xC7\xD7\xB8\xF1"));  // 항목
    query->addWidget(ItemLookUpEdit);
    query->addWidget(UiSpeedButton3);
    query->addWidget(ItemRadio1);
    query->addWidget(ItemRadio2);
    query->addStretch(1);
    column->addLayout(query);
    FxScrollLabel1 = new controls::TFxScrollLabel(page);
    FxScrollLabel1->setFixedHeight(20);
    column->addWidget(FxScrollLabel1);
    ItemGrid = NewGrid();
    column->addWidget(ItemGrid, 1);
    auto* sums = new QHBoxLayout;
    sums->addWidget(MoneyPanel(page, {{IncomeSum, &ItemIncomeEdit}}));
    sums->addWidget(MoneyPanel(page, {{OutcomeSum, &ItemOutcomeEdit}}));
    sums->addStretch(1);
    column->addLayout(sums);
    return page;
}

QWidget* TMainForm::BuildNamePage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* query = new QHBoxLayout;
    NameLookupEdit = new controls::TUiLookupEdit(page);
    NameLookupEdit->setFixedWidth(220);
    NameButton = SpeedButton(page, Gather);
    NameRadio1 = Radio(page, ByYear, true);
    NameRadio2 = Radio(page, Everything, false);
    query->addWidget(Caption(page, "\xC0\xCC\xB8\xA7"));  // 이름
    query->addWidget(NameLookupEdit);
    query->addWidget(NameButton);
    query->addWidget(NameRadio1);
    query->addWidget(NameRadio2);
    query->addStretch(1);
    column->addLayout(query);
    FxScrollLabel2 = new controls::TFxScrollLabel(page);
    FxScrollLabel2->setFixedHeight(20);
    column->addWidget(FxScrollLabel2);
    NameGrid = NewGrid();
    column->addWidget(NameGrid, 1);
    auto* sums = new QHBoxLayout;
    sums->addWidget(MoneyPanel(page, {{"\xC3\xD1\xB0\xE8", &NameIncomeEdit}}));  // 총계
    sums->addStretch(1);
    column->addLayout(sums);
    return page;
}

controls::TUiDBGrid* TMainForm::NewGrid() {
    auto* grid = new controls::TUiDBGrid(this);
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
    CalcButton->SetDropDownMenu(PopUpProg);

    MainPopup = new ui::TPopupMenu(this);
    item(MainPopup, "Quenby");
    item(MainPopup, "Tessly(&P)");
    MainPopup->addSeparator();
    item(MainPopup, "\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4(&I)");  // 항목설정(&I)
    item(MainPopup, "\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4(&C)");  // 환경설정(&C)
    QAction* quit = item(MainPopup, "\xC1\xBE\xB7\xE1(&X)");  // 종료(&X)
    connect(quit, &QAction::triggered, this, &QWidget::close);
    item(MainPopup, "\xB0\xED\xC4\xA1\xB1\xE2");  // 고치기
}

void TMainForm::BindEvents() {
    OutLookBar->OnChange = [this](QObject* sender) { OutLookBarChange(sender); };
    Calendar1->OnChange = [this](QObject* sender) { Calendar1Change(sender); };
    PMonth1Button->OnClick = [this](QObject* sender) { PMonth1ButtonClick(sender); };
    NMonth1Button->OnClick = [this](QObject* sender) { NMonth1ButtonClick(sender); };
    ThisWeekButton->OnClick = [this](QObject* sender) { ThisWeekButtonClick(sender); };
    WeekSum1Button->OnClick = [this](QObject* sender) { WeekSum1ButtonClick(sender); };
    YearSum1Button->OnClick = [this](QObject* sender) { YearSum1ButtonClick(sender); };
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Click(index); });
    UiSpeedButton8->OnClick = [](QObject*) { ShowAboutBox(); };
    UiSpeedButton9->OnClick = [this](QObject*) { close(); };
}

}  // namespace orrisel::app
