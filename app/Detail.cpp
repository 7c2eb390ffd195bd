/*
 * The detail-lines window of one ledger entry and the logic behind it. TDetailLogic works on the
 * main data module's datasets. DetailTable holds the entry's lines, PrevDetailTable keeps the last
 * amount per item and name, and NameListQuery lists those remembered names for the current item,
 * filtered by an initial-syllable tab. The logic's constructor hooks DetailTable's AfterPost, so
 * each posted line with a name updates PrevDetailTable and requeries the list; the destructor and
 * FormClose unhook it. TDetailForm builds the toolbar, the lines grid and the panel of remembered
 * names, binds the grids in FormShow and forwards clicks to the logic. ShowDetailForm runs the
 * window modally and returns the lines' Money total.
 */
#include "app/Detail.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <cerrno>
#include <fstream>

#include "app/AddFunc.h"
#include "app/GetNumber.h"
#include "app/MainData.h"
#include "app/MainLogic.h"
#include "app/PrevDetail.h"
#include "app/PrnDetail.h"
#include "app/PrnWeek.h"
#include "controls/UiDBCtrl.h"
#include "controls/UiSpeedButton.h"
#include "platform/data/Field.h"
#include "platform/os/Cp949.h"
#include "platform/os/DateText.h"
#include "platform/os/OsError.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

// Tab order of TabControl1 and index order for NameListCondition: fourteen syllable tabs, then a
// catch-all last tab whose own text is never put into a query.
const std::array<std::string, 15> NameTabs{
    "\xB0\xA1", "\xB3\xAA", "\xB4\xD9", "\xB6\xF3", "\xB8\xB6", "\xB9\xD9", "\xBB\xE7", "\xBE\xC6",
    "\xC0\xDA", "\xC2\xF7", "\xC4\xAB", "\xC5\xB8", "\xC6\xC4", "\xC7\xCF",
    "\xB1\xE2\xC5\xB8"};  // 가 나 다 라 마 바 사 아 자 차 카 타 파 하, 기타

// Ten hints for DBNavigator1, in the navigator's button order.
const std::array<std::string, 10> DetailNavigatorHints{
    "\xC3\xB3\xC0\xBD\xC0\xB8\xB7\xCE",          // 처음으로
    "\xBE\xD5\xC0\xB8\xB7\xCE",                  // 앞으로
    "\xB4\xD9\xC0\xBD\xC0\xB8\xB7\xCE",          // 다음으로
    "\xB8\xB6\xC1\xF6\xB8\xB7\xC0\xB8\xB7\xCE",  // 마지막으로
    "\xBB\xF5\xB7\xCE\xBF\xEE \xB3\xBB\xBF\xAA",  // 새로운 내역
    "\xB3\xBB\xBF\xAA \xBB\xE8\xC1\xA6",          // 내역 삭제
    "\xC6\xED\xC1\xFD\xC7\xCF\xB1\xE2",          // 편집하기
    "\xC0\xFA\xC0\xE5\xC7\xCF\xB1\xE2",          // 저장하기
    "\xC3\xEB\xBC\xD2\xC7\xCF\xB1\xE2",          // 취소하기
    "\xB4\xD9\xBD\xC3 \xC0\xD0\xB1\xE2"};        // 다시 읽기

namespace {

const char* const DetailCaption = "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA";  // 세부내역
const char* const InfoCaption = "\xBE\xCB\xB8\xB2";                   // 알림
const char* const ItemText = "\xC7\xD7\xB8\xF1";                      // 항목
const char* const MoneyText = "\xB1\xDD\xBE\xD7";                     // 금액

// Compares the first two characters of the name column against a tab's text with the given
// operator, e.g. op ">=" gives "substring(name from 1 for 2) >='<tab>'".
std::string SubstringFrom(const std::string& op, const std::string& tab) {
    return "substring(name from 1 for 2) " + op + "'" + tab + "'";
}

}  // namespace

// Builds the where clause for tab `tab`. A middle tab selects names from its own text up to but
// not including the next tab's, e.g. tab 2 gives ">= NameTabs[2]" and "< NameTabs[3]".
std::string NameListCondition(int tab) {
    const int last = static_cast<int>(NameTabs.size()) - 1;
    // The catch-all tab, or anything past it, selects names that sort before the first tab's text.
    if (tab >= last) return "where " + SubstringFrom("<", NameTabs[0]);
    // The last syllable tab has no upper bound, so it takes every name from its text on.
    if (tab == last - 1) return "where " + SubstringFrom(">=", NameTabs[tab]);
    // The two pieces join without a blank, as the ledger always sent them.
    return "where " + SubstringFrom(">=", NameTabs[tab]) + "And " + SubstringFrom("<", NameTabs[tab + 1]);
}

// Joins names with a trailing blank each and breaks the line after every perLine names:
// {"A","B","C"} with 2 gives "A B \r\nC ".
std::string NameListLine(const std::vector<std::string>& names, int perLine) {
    // Zero or negative counts become 1, which also keeps the modulo below from dividing by zero.
    perLine = std::max(perLine, 1);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += names[i] + " ";
        if ((i + 1) % static_cast<std::size_t>(perLine) == 0) text += "\r\n";
    }
    return text;
}

// From here on every post to DetailTable, including the ones made by AddFromNameList, runs
// DetailTableAfterPost.
TDetailLogic::TDetailLogic(TMainFormLogic& main, std::string item) : main_(main), item_(std::move(item)) {
    Data().DetailTable->AfterPost = [this](data::TDataSet& sender) { DetailTableAfterPost(sender); };
}

// Unhooks the handler so DetailTable never calls into a destroyed object.
TDetailLogic::~TDetailLogic() { Data().DetailTable->AfterPost = nullptr; }

TMainDataModule& TDetailLogic::Data() const { return main_.Data(); }

void TDetailLogic::SetTab(int tab) {
    // Out-of-range tab indexes are pulled to the nearest tab before the query is rebuilt.
    tab_ = std::clamp(tab, 0, static_cast<int>(NameTabs.size()) - 1);
    RefreshNameList();
}

// Closes and rebuilds the query text on every call, so the list reflects the current tab and item
// and the cursor starts over.
void TDetailLogic::RefreshNameList() {
    engine::TDbQuery& query = *Data().NameListQuery;
    query.Close();
    query.SetDatabaseName(main_.Directories().DataDir);
    query.SQL().Clear();
    query.SQL().Add("Select Item, Name, Money From PrDetail");
    query.SQL().Add(NameListCondition(tab_));
    query.SQL().Add("And Item = :AItem");
    query.SQL().Add("order by Name");
    // Binds the item the window was opened for; the SQL's AItem parameter restricts the list to
    // that item's names.
    query.ParamByName("AItem").SetAsString(item_);
    query.Open();
    query.FieldByName("Item").SetDisplayLabel(ItemText);
    query.FieldByName("Money").SetDisplayLabel(MoneyText);
}

// Collects every listed name in the query's current order with grid updates suspended. Returns
// empty when the query is not open.
std::vector<std::string> TDetailLogic::ListedNames() const {
    std::vector<std::string> names;
    engine::TDbQuery& query = *Data().NameListQuery;
    if (!query.Active()) return names;
    const data::TBookmark mark = query.GetBookmark();
    query.DisableControls();
    for (query.First(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("Name").AsString());
    // Returns to the row the user had, when that row is still valid, so a file save leaves the
    // grid's selection where it was.
    if (!mark.empty() && query.BookmarkValid(mark)) query.GotoBookmark(mark);
    query.EnableControls();
    return names;
}

// Copies the selected remembered name and its amount into a new detail line. Returns false without
// touching the table when the list is closed or empty or the name is blank.
bool TDetailLogic::AddFromNameList() {
    engine::TDbQuery& list = *Data().NameListQuery;
    if (!list.Active() || list.IsEmpty()) return false;
    const std::string name = list.FieldByName("Name").AsString();
    if (name.empty()) return false;
    engine::TDbTable& lines = *Data().DetailTable;
    lines.Append();
    lines.FieldByName("Name").SetAsString(name);
    lines.FieldByName("Money").SetAsCurrency(list.FieldByName("Money").AsCurrency());
    // The post fires DetailTableAfterPost, which stores the amount back into PrevDetailTable and
    // requeries the list.
    lines.Post();
    return true;
}

// Keeps PrevDetailTable at one row per item and name holding the last Money posted for it.
void TDetailLogic::DetailTableAfterPost(data::TDataSet& sender) {
    const data::TField& name = sender.FieldByName("Name");
    // A blank name is no name: the table may hold it as empty text, not null.
    if (name.IsNull() || name.AsString().empty()) return;
    engine::TDbTable& recent = *Data().PrevDetailTable;
    // Exact match on both keys (options 0). A match is edited in place; otherwise a new row is
    // appended with both keys filled in.
    if (recent.Locate("Item;Name", {data::Variant(item_), data::Variant(name.AsString())}, 0)) {
        recent.Edit();
    } else {
        recent.Append();
        recent.FieldByName("Item").SetAsString(item_);
        recent.FieldByName("Name").SetAsString(name.AsString());
    }
    // Money is written for both the edited and the appended row, so the last posted amount wins.
    recent.FieldByName("Money").SetAsCurrency(sender.FieldByName("Money").AsCurrency());
    recent.Post();
    // Requeries so a new name or amount shows in the list at once.
    RefreshNameList();
}

bool TDetailLogic::PrevData() const { return main_.Settings().ShowPrevDetails; }
void TDetailLogic::SetPrevData(bool down) { main_.Settings().ShowPrevDetails = down; }
int TDetailLogic::PrevDataHeight() const { return main_.Settings().PrevDetailsHeight; }
void TDetailLogic::SetPrevDataHeight(int height) { main_.Settings().PrevDetailsHeight = height; }

// The four lines of the text file: the entry's date and item from MainTable, a heading, then the
// listed names broken every perLine names.
std::vector<std::string> TDetailLogic::NameListLines(int perLine) {
    engine::TDbTable& entry = *Data().MainTable;
    return {"\xB3\xAF\xC2\xA5 :" + os::FormatDateTime("YYYY-MM-DD", entry.FieldByName("Date").AsDateTime()),  // 날짜 :
            "\xC7\xD7\xB8\xF1 :" + entry.FieldByName("Item").AsString(),                                    // 항목 :
            "### \xB3\xBB\xBF\xAA \xB8\xAE\xBD\xBA\xC6\xAE ###",  // ### 내역 리스트 ###
            NameListLine(ListedNames(), perLine)};
}

// Each line is converted for display and ended with CRLF; binary mode keeps those endings as
// written. Fails with an OS error when the file cannot be opened or written, using EIO when errno
// gives no cause.
void TDetailLogic::WriteNameListFile(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += os::Cp949ToDisplay(line) + "\r\n";
    std::ofstream file(os::SystemPath(fileName), std::ios::binary | std::ios::trunc);
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file || !file.flush()) os::ThrowOsError(errno != 0 ? errno : EIO, "Cannot write", fileName);
}

void TDetailLogic::SaveNameListText(const std::function<int()>& askNumber) {
    ui::TFileDialogOptions options;
    options.Title = "\xB3\xBB\xBF\xAA(\xC0\xCC\xB8\xA7)\xB8\xAE\xBD\xBA\xC6\xAE\xB8\xA6 \xC5\xD8\xBD\xBA\xC6\xAE\xB7\xCE "
                    "\xC0\xFA\xC0\xE5\xC7\xCF\xB1\xE2";  // 내역(이름)리스트를 텍스트로 저장하기
    options.Filter = "\xC5\xD8\xBD\xBA\xC6\xAE \xC6\xC4\xC0\xCF\xB8\xED(*.txt)|*.txt|"
                     "\xB8\xF0\xB5\xE7\xC8\xAD\xC0\xCF(*.*)|*.*";  // 텍스트 파일명(*.txt)|*.txt|모든화일(*.*)|*.*
    options.DefaultExt = "Txt";
    options.InitialDir = main_.Directories().DataDir;
    const std::optional<std::string> fileName = ui::Application().Dialogs().SaveFileName(options);
    if (!fileName) return;
    // The number is asked only after a file name was chosen, so cancelling the dialog asks
    // nothing.
    const int perLine = askNumber();
    WriteNameListFile(*fileName, NameListLines(perLine));
    InfoBox(*fileName + "\xB7\xCE \xC0\xFA\xC0\xE5\xC0\xCC \xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.", InfoCaption);  // 로 저장이 되었습니다.
    const int answer = ui::Application().MessageBox(
        "\xC0\xFA\xC0\xE5\xB5\xC8 \xB9\xAE\xBC\xAD\xB8\xA6 \xB9\xAE\xBC\xAD \xC6\xED\xC1\xFD\xB1\xE2\xB7\xCE "
        "\xBA\xD2\xB7\xAF \xBF\xC0\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",  // 저장된 문서를 문서 편집기로 불러 오시겠습니까?
        "\xC8\xAE\xC0\xCE", ui::MB_YESNO | ui::MB_ICONQUESTION);                // 확인
    // Only on the Yes answer is the saved file handed to the system's document opener.
    if (answer == ui::IDYES) ui::Application().Launcher().OpenDocument(*fileName);
}

// The report's sum is computed by SumDetailMoney, which walks DetailTable and leaves it on its
// first row.
void TDetailLogic::PrintDetailReport(bool toFile, const TReportRoad& road) {
    TMainDataModule& data = Data();
    TPrnDetailReport report(*data.DetailTable, item_);
    report.RLRegName->Caption = road.ChurchName;
    report.RLDate->Caption = WeekReportDate(data.MainTable->FieldByName("Date").AsDateTime());
    report.SetSums({FormatMoney(SumDetailMoney(data))});
    PrintOrExport(report, toFile, road);
}

// ---- the window ----

TDetailForm::TDetailForm(TMainFormLogic& main, const std::string& item, QWidget* parent)
    : TFormDialog(parent), logic_(main, item) {
    setWindowTitle(ui::ToQString(DetailCaption));
    BuildLayout();
}

// CloseOnce runs the close handling here, so settings are stored even when the window is destroyed
// without a regular close.
TDetailForm::~TDetailForm() { CloseOnce(); }

void TDetailForm::BuildLayout() {
    resize(660, 520);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    // Every toolbar and panel button is a speed button of the given width and a height of 26.
    auto button = [this](const char* caption, int width) {
        auto* b = new controls::TUiSpeedButton(this);
        b->SetCaption(caption);
        b->setFixedSize(width, 26);
        return b;
    };
    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->SetHints(DetailNavigatorHints);
    PrevDataButton = button("\xC0\xCC\xC0\xFC\xB5\xA5\xC0\xCC\xC5\xB8", 80);  // 이전데이타
    // A group of its own with AllowAllUp, so the button toggles between down and up.
    PrevDataButton->SetGroupIndex(1);
    PrevDataButton->SetAllowAllUp(true);
    NameListTextSaveButton = button("TXT", 40);
    NameListTextSaveButton->setToolTip(ui::ToQString(
        "\xB3\xBB\xBF\xAA(\xC0\xCC\xB8\xA7)\xB8\xF1\xB7\xCF  \xC5\xD8\xBD\xBA\xC6\xAE\xB7\xCE \xC0\xFA\xC0\xE5"));  // 내역(이름)목록  텍스트로 저장
    UiSpeedButton2 = button("\xC0\xCE\xBC\xE2", 60);  // 인쇄
    // The print button's drop-down menu; its choice decides whether the report is printed or
    // written to a file.
    PrintMenu = NewPrintMenu(this, [this](bool toFile) { PrintDetailReport(toFile); });
    UiSpeedButton2->SetDropDownMenu(PrintMenu);
    UiSpeedButton2->SetMarkDropDown(true);
    UiSpeedButton11 = button("\xBF\xB9\xBB\xEA", 50);  // 예산
    UiSpeedButton11->setToolTip(ui::ToQString("\xBF\xB9\xBB\xEA"));
    OKButton = button("\xC8\xAE\xC0\xCE(&O)", 80);  // 확인(&O)
    tools->addWidget(DBNavigator1);
    tools->addWidget(PrevDataButton);
    tools->addWidget(NameListTextSaveButton);
    tools->addWidget(UiSpeedButton2);
    tools->addWidget(UiSpeedButton11);
    tools->addStretch();
    tools->addWidget(OKButton);
    layout->addLayout(tools);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    DetailGrid = new controls::TUiDBGrid(Splitter1);
    Panel4 = new QWidget(Splitter1);
    auto* panel = new QVBoxLayout(Panel4);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* panelTools = new QHBoxLayout;
    auto* title = new ui::TLabel(Panel4);
    title->SetCaption("\xC0\xCC\xC0\xFC\xB5\xA5\xC0\xCC\xC5\xB8 \xC2\xFC\xC1\xB6\xC3\xDF\xB0\xA1");  // 이전데이타 참조추가
    title->setFixedSize(130, 20);
    title->SetTransparent(true);
    ItemLabel = new ui::TLabel(Panel4);
    // The panel names the item whose remembered lines are listed.
    ItemLabel->SetCaption(logic_.Item() + " ");
    ItemLabel->setFixedHeight(20);
    ItemLabel->SetTransparent(true);
    AddButton = button("\xC3\xDF\xB0\xA1", 60);                     // 추가
    BitBtn2 = button("\xC5\xA9\xB1\xE2\xC1\xB6\xC0\xFD", 70);       // 크기조절
    BitBtn3 = button("\xC6\xED\xC1\xFD\xC7\xCF\xB1\xE2", 70);       // 편집하기
    for (QWidget* w : std::initializer_list<QWidget*>{title, ItemLabel}) panelTools->addWidget(w);
    panelTools->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{AddButton, BitBtn2, BitBtn3}) panelTools->addWidget(w);
    panel->addLayout(panelTools);
    TabControl1 = new QTabBar(Panel4);
    for (const std::string& tab : NameTabs) TabControl1->addTab(ui::ToQString(tab));
    TabControl1->setExpanding(false);
    panel->addWidget(TabControl1);
    NameDBGrid = new controls::TUiDBGrid(Panel4);
    NameDBGrid->SetReadOnly(true);
    panel->addWidget(NameDBGrid);
    // Neither pane can be collapsed; Panel4 is hidden instead when the button is up.
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    PrevDataButton->OnClick = [this](QObject* s) { PrevDataButtonClick(s); };
    BitBtn2->OnClick = [this](QObject* s) { BitBtn2Click(s); };
    BitBtn3->OnClick = [this](QObject* s) { BitBtn3Click(s); };
    AddButton->OnClick = [this](QObject* s) { AddButtonClick(s); };
    NameListTextSaveButton->OnClick = [this](QObject* s) { NameListTextSaveButtonClick(s); };
    UiSpeedButton11->OnClick = [this](QObject*) {
        if (ShowBudget) ShowBudget();
    };
    OKButton->OnClick = [this](QObject*) { accept(); };
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int index) { TabControl1Change(index); });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this](int pos, int index) { Splitter1Moved(pos, index); });
    // Bolds and colours the Item column except on highlighted cells; other columns keep the grid's
    // defaults.
    NameDBGrid->OnGetCellParams = [](QObject*, data::TField* field, ui::TFont& font, ui::TColor&, bool highlight) {
        if (field == nullptr || highlight || field->FieldName() != "Item") return;
        font.SetStyle(ui::fsBold);
        font.SetColor(0x800000);  // navy
    };
}

// The data sources are bound only when the window shows, then the list is queried and the stored
// panel state applied.
void TDetailForm::FormShow() {
    TMainDataModule& data = logic_.Data();
    DBNavigator1->SetDataSource(data.DetailSource);
    DetailGrid->SetDataSource(data.DetailSource);
    NameDBGrid->SetDataSource(data.NameListSource);
    logic_.RefreshNameList();
    LayOutNameGrid();
    PrevDataButton->SetDown(logic_.PrevData());
    // Sets the panel from the stored button state before the user sees it.
    ApplyPrevData();
}

// Stores the button state and unhooks AfterPost, so posts made after the window closes no longer
// touch PrevDetailTable.
void TDetailForm::FormClose() {
    logic_.SetPrevData(PrevDataButton->Down());
    logic_.Data().DetailTable->AfterPost = nullptr;
}

// Shows Panel4 and enables AddButton only while the button is down, then sizes the panel to the
// stored height.
void TDetailForm::ApplyPrevData() {
    const bool down = PrevDataButton->Down();
    AddButton->setEnabled(down);
    Panel4->setVisible(down);
    if (!down) return;
    const int height = logic_.PrevDataHeight();
    // At least 60 pixels stay for the lines grid: splitter 400 and stored 150 give sizes {250,
    // 150}; splitter 100 gives total 210 and {60, 150}.
    const int total = std::max(Splitter1->height(), height + 60);
    Splitter1->setSizes({total - height, height});
}

void TDetailForm::LayOutNameGrid() {
    const int width = NameDBGrid->width();
    // Splits the grid's width into thirds less margins, each at least 20 wide: width 600 gives
    // 140, 180, 180. Columns are counted after the indicator columns.
    const int widths[] = {width / 3 - 60, width / 3 - 20, width / 3 - 20};
    for (int i = 0; i < NameDBGrid->DataColCount() && i < 3; ++i)
        NameDBGrid->SetColWidth(NameDBGrid->IndicatorCols() + i, std::max(widths[i], 20));
}

void TDetailForm::PrevDataButtonClick(QObject*) {
    logic_.SetPrevData(PrevDataButton->Down());
    ApplyPrevData();
}

// Each move stores Panel4's new height for the next ApplyPrevData.
void TDetailForm::Splitter1Moved(int, int) { logic_.SetPrevDataHeight(Panel4->height()); }

void TDetailForm::BitBtn2Click(QObject*) {
    InfoBox("\xB9\xD9\xB7\xCE \xC0\xA7\xBF\xA1 \xBA\xB8\xC0\xCC\xB4\xC2 \xB0\xA1\xB7\xCE\xC1\xD9 \xB9\xAB\xB4\xCC\xC0\xC7 "
            "\xB3\xAA\xB4\xAE\xB9\xD9\xB8\xA6 \xB8\xB6\xBF\xEC\xBD\xBA\xB7\xCE \xB5\xE5\xB7\xA1\xB1\xD7\xC7\xCF\xBF\xA9 "
            "\xC1\xB6\xC0\xFD\xC7\xD2 \xBC\xF6 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.",  // 바로 위에 보이는 가로줄 무늬의 나눔바를 마우스로 드래그하여 조절할 수 있습니다.
            InfoCaption);
}

// Closes PrevDetailTable around the edit window, then reopens it and requeries so edits made there
// show in the list.
void TDetailForm::BitBtn3Click(QObject*) {
    TMainDataModule& data = logic_.Data();
    data.PrevDetailTable->Close();
    ShowPrevDetailForm(logic_.Main(), logic_.Item());
    data.PrevDetailTable->Open();
    logic_.RefreshNameList();
}

void TDetailForm::TabControl1Change(int index) {
    logic_.SetTab(index);
    LayOutNameGrid();
}

void TDetailForm::AddButtonClick(QObject*) { logic_.AddFromNameList(); }

void TDetailForm::NameListTextSaveButtonClick(QObject*) { logic_.SaveNameListText(AskNumber); }

void TDetailForm::PrintDetailReport(bool toFile) { logic_.PrintDetailReport(toFile, Reports); }

// ---- routines ----

Currency ShowDetailForm(TMainFormLogic& main, const std::string& item, const TReportRoad& reports,
                        const std::function<void()>& showBudget) {
    {
        // Scoped so the window is destroyed, and its close handling run, before the lines are
        // summed.
        TDetailForm form(main, item, ui::Application().MainForm());
        form.Reports = reports;
        form.ShowBudget = showBudget;
        form.setWindowTitle(ui::ToQString(item + " - " + DetailCaption));
        CenterForm(form);
        form.exec();
    }
    // The total of the entry's detail lines as DetailTable holds them after the window closed.
    return SumDetailMoney(main.Data());
}

namespace {

// Walks the detail table's rows with controls disabled, from and back to the first.
template <class Visit>
void WalkDetailLines(TMainDataModule& data, Visit&& visit) {
    // Both walkers leave the table on its first row; the callers rely on no other position.
    engine::TDbTable& table = *data.DetailTable;
    table.DisableControls();
    try {
        for (table.First(); !table.Eof(); table.Next()) visit(table);
        table.First();
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

}  // namespace

// Adds up Money over every detail line; an empty table gives a zero Currency.
Currency SumDetailMoney(TMainDataModule& data) {
    Currency sum{};
    WalkDetailLines(data, [&](engine::TDbTable& t) { sum = sum + t.FieldByName("Money").AsCurrency(); });
    return sum;
}

// Counts every detail line by the same walk as the sum.
int CountDetailLines(TMainDataModule& data) {
    int count = 0;
    WalkDetailLines(data, [&](engine::TDbTable&) { ++count; });
    return count;
}

}  // namespace orrisel::app
