/*
 * Manages a year's budget lines. TYesanLogic holds the shown year as its 1 January and two cached
 * totals. OpenYesan creates the file when it is missing, points YesanTable at the data directory,
 * opens it and calls SetYear. SetYear filters the table on that date and calls UpdateTotals.
 * UpdateTotals sums the filtered rows, rewinds to the first row and ends in the virtual
 * YearChanged. TYesanForm builds its widgets, opens the table on its first show, and hooks
 * AfterScroll so the detail row follows the table cursor. Its YearChanged redraws the year, the
 * totals and the detail. Closing detaches the grid before CloseYesan.
 */
#include "app/Yesan.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/AddFunc.h"
#include "app/DataUnit.h"
#include "app/Editor.h"
#include "app/GridColors.h"
#include "app/InputYesan.h"
#include "app/Main.h"
#include "app/MainData.h"
#include "app/PrnYear.h"
#include "app/PrnYearYesan.h"
#include "controls/CurrEdit.h"
#include "controls/UiDBCtrl.h"
#include "controls/UiSpeedButton.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/Cp949.h"
#include "platform/os/DateText.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const std::string YesanFile = "Yesan.Dat";
// A line counts as income only when its Kind equals this exactly. Every other Kind, including an
// empty one, is treated as outcome by AmountOf and SaveYesanLine.
const std::string IncomeKind = "\xBC\xF6\xC0\xD4";  // 수입
constexpr std::size_t ItemBytes = 10;

// Reads Income for income lines and Outcome for every other kind, so a line shows the one column
// it was stored in.
Currency AmountOf(engine::TDbTable& table, const std::string& kind) {
    return table.FieldByName(kind == IncomeKind ? "Income" : "Outcome").AsCurrency();
}

// A memo shown on one line: each line break a blank.
std::string OneLine(std::string text) {
    // Each CR and each LF is replaced on its own, so a CRLF pair becomes two blanks and the text
    // keeps its length.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// Divides the scaled integer by Currency::Scale, so a scaled value of 3 * Scale gives 3.0.
double ToDouble(Currency value) { return static_cast<double>(value.scaled) / Currency::Scale; }

}  // namespace

// Walks the string one character at a time. A lead byte that has a byte after it counts as two
// bytes; any other byte counts as one. The walk stops before the first character that would end
// past ItemBytes. For example, nine single bytes followed by a pair gives next = 11 > 10, so the
// cut keeps 9 bytes. Empty input gives an empty string.
std::string CutYesanItem(const std::string& item) {
    std::size_t end = 0;
    while (end < item.size()) {
        // A lead byte in the last position has no partner, so it is taken as one byte and nothing
        // past the end is read.
        const bool pair = os::IsCp949LeadByte(static_cast<unsigned char>(item[end])) && end + 1 < item.size();
        const std::size_t next = end + (pair ? 2 : 1);
        // The walk stops here rather than skipping the character, so no later, shorter character
        // can slip in after a gap.
        if (next > ItemBytes) break;
        end = next;
    }
    return item.substr(0, end);
}

// ---------------------------------------------------------------- logic

TYesanLogic::TYesanLogic(TMainDataModule& data, TStartDirectories directories)
    : data_(data), directories_(std::move(directories)), year_(os::EncodeDate(YearOfDate(os::Now()), 1, 1)) {}

// The file is created first, so Open finds a table. Calling SetYear(year_) applies the filter for
// a year that was set before the table was open; SetYear skips the filter while the table is
// inactive, as in ShowYesanForm.
void TYesanLogic::OpenYesan() {
    engine::TDbTable& table = *data_.YesanTable;
    if (!os::FileExists(directories_.DataDir + YesanFile)) CreateYesanTable(directories_.DataDir + YesanFile);
    table.Close();
    table.SetDatabaseName(directories_.DataDir);
    table.SetTableName(YesanFile);
    table.Open();
    SetYear(year_);
}

// Called from both done and the destructor.
void TYesanLogic::CloseYesan() { data_.YesanTable->Close(); }

int TYesanLogic::YearNumber() const { return YearOfDate(year_); }

// Any date becomes 1 January of its year: 15 July 2024 gives 2024-01-01 and the filter "(Date =
// 2024-01-01)". UpdateTotals runs even on an inactive table, which leaves both totals at zero.
void TYesanLogic::SetYear(TDateTime date) {
    year_ = os::EncodeDate(YearOfDate(date), 1, 1);
    engine::TDbTable& table = *data_.YesanTable;
    if (table.Active()) {
        table.SetFilter("(Date = " + os::FormatDateTime("YYYY-MM-DD", year_) + ")");
        table.SetFiltered(true);
    }
    UpdateTotals();
}

// Moving a year from 1 January stays on 1 January.
void TYesanLogic::PrevYear() { SetYear(AddYears(year_, -1)); }
void TYesanLogic::NextYear() { SetYear(AddYears(year_, 1)); }
void TYesanLogic::ThisYear() { SetYear(os::Now()); }

// Both totals are reset first, so an inactive table reports zeros.
void TYesanLogic::UpdateTotals() {
    sumIncome_ = sumOutcome_ = Currency{};
    engine::TDbTable& table = *data_.YesanTable;
    if (table.Active()) {
        // This keeps bound controls from following each row of the walk. On an exception they are
        // enabled again before rethrowing; otherwise the grid would stay frozen.
        table.DisableControls();
        try {
            // Both columns are added for every row, whatever its Kind. SaveYesanLine keeps the
            // column that does not belong to the line at zero.
            for (table.First(); !table.Eof(); table.Next()) {
                sumIncome_ += table.FieldByName("Income").AsCurrency();
                sumOutcome_ += table.FieldByName("Outcome").AsCurrency();
            }
            // The loop leaves the cursor at Eof, so it is put back on the first line of the year.
            table.First();
        } catch (...) {
            table.EnableControls();
            throw;
        }
        table.EnableControls();
    }
    // Runs last, so an override reads the fresh sums.
    YearChanged();
}

bool TYesanLogic::HasCurrentLine() const {
    const engine::TDbTable& table = *data_.YesanTable;
    // Under the year filter, IsEmpty means the shown year has no lines.
    return table.Active() && !table.IsEmpty();
}

YesanLine TYesanLogic::ReadYesanLine() const {
    // With no current line, the result has empty strings and a zero amount, which ShowCurrentLine
    // shows as cleared fields.
    if (!HasCurrentLine()) return {};
    engine::TDbTable& table = *data_.YesanTable;
    YesanLine line;
    line.Kind = table.FieldByName("Kind").AsString();
    line.Item = table.FieldByName("Item").AsString();
    line.Amount = AmountOf(table, line.Kind);
    // Bigo goes through WithoutCrLf here and through WithCrLf in SaveYesanLine. The two calls form
    // a pair.
    line.Bigo = WithoutCrLf(table.FieldByName("Bigo").AsString());
    return line;
}

// Append or Edit puts the table into edit state. Date is always the shown year's 1 January, so the
// saved line stays inside the current filter. On any exception Cancel drops the pending row before
// rethrowing, so the table is not left in edit state. The totals are refreshed only after a
// successful Post.
void TYesanLogic::SaveYesanLine(const YesanLine& line, bool append) {
    engine::TDbTable& table = *data_.YesanTable;
    if (append) table.Append();
    else table.Edit();
    try {
        const bool income = line.Kind == IncomeKind;
        table.FieldByName("Kind").SetAsString(line.Kind);
        table.FieldByName("Item").SetAsString(CutYesanItem(line.Item));
        table.FieldByName("Date").SetAsDateTime(year_);
        // The other column is written as zero, so a line edited from outcome to income loses its
        // old amount.
        table.FieldByName("Income").SetAsCurrency(income ? line.Amount : Currency{});
        table.FieldByName("Outcome").SetAsCurrency(income ? Currency{} : line.Amount);
        table.FieldByName("Bigo").SetAsString(WithCrLf(line.Bigo));
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    UpdateTotals();
}

bool TYesanLogic::DeleteCurrentLine() {
    bool deleted = false;
    if (HasCurrentLine()) {
        // Deletes only when AskYesNo returns 6. Any other answer leaves the row in place.
        if (AskYesNo("\xC1\xA4\xB8\xBB\xB7\xCE \xBB\xE8\xC1\xA6 \xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",  // 정말로 삭제 하시겠습니까?
                     "\xB0\xE6\xB0\xED") == 6) {                                                                   // 경고
            data_.YesanTable->Delete();
            deleted = true;
        }
    } else {
        InfoBox("\xBC\xB1\xC5\xC3\xB5\xC8 \xB5\xA5\xC0\xCC\xC5\xB8\xB0\xA1 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.",  // 선택된 데이타가 없습니다.
                "\xBE\xCB\xB8\xB2");                                                                      // 알림
    }
    // The totals are recomputed on every path, including when nothing was deleted.
    UpdateTotals();
    return deleted;
}

// The report reads YesanTable under its current year filter. Its sums are the cached totals and
// are not added up again.
void TYesanLogic::PrintYesanReport(bool toFile, const TReportRoad& road) {
    TPrnYearYesanReport report(*data_.YesanTable);
    report.RLRegName->Caption = road.ChurchName;
    report.RLDate->Caption = YearReportDate(YearNumber());
    report.SetSums({FormatMoney(sumIncome_), FormatMoney(sumOutcome_)});
    PrintOrExport(report, toFile, road);
}

// ---------------------------------------------------------------- window

namespace {

const std::string Gulim = "\xB1\xBC\xB8\xB2";  // 굴림

// A button with no caption is 25 pixels wide and one with a caption is 72; both are 25 high. A
// tooltip is set only when a hint is given.
controls::TUiSpeedButton* Button(QWidget* parent, const std::string& caption, const std::string& hint = {}) {
    auto* button = new controls::TUiSpeedButton(parent);
    button->SetCaption(caption);
    if (!hint.empty()) button->setToolTip(ui::ToQString(hint));
    button->setFixedSize(caption.empty() ? 25 : 72, 25);
    return button;
}

// Labels are transparent by default so the dialog's background shows through.
ui::TLabel* Text(QWidget* parent, const std::string& caption, int size = 9) {
    auto* label = new ui::TLabel(parent);
    label->SetFont(ui::TFont(Gulim, size));
    label->SetCaption(caption);
    label->SetTransparent(true);
    return label;
}

// A framed field of the current line or a total.
ui::TLabel* Field(QWidget* parent) {
    // Unlike Text, the field is opaque in the window colour and framed, so empty values still show
    // a box.
    ui::TLabel* label = Text(parent, {});
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(110);
    label->setFixedHeight(24);
    label->SetTransparent(false);
    label->SetColor(ui::clWindow);
    return label;
}

}  // namespace

// BuildLayout must run before BindEvents, which dereferences the widget pointers it creates.
TYesanForm::TYesanForm(TMainDataModule& data, TStartDirectories directories, TSettings settings, QWidget* parent)
    : QDialog(parent), TYesanLogic(data, std::move(directories)), settings_(std::move(settings)) {
    BuildLayout();
    BindEvents();
    // FormCreate: the current line follows the table.
    Data().YesanTable->AfterScroll = [this](data::TDataSet&) { ShowCurrentLine(); };
}

// AfterScroll belongs to the data module's table, which outlives this form. It is cleared first so
// that a later scroll does not call into a destroyed form.
TYesanForm::~TYesanForm() {
    Data().YesanTable->AfterScroll = nullptr;
    YesanGrid->SetDataSource(nullptr);
    CloseYesan();
}

void TYesanForm::BuildLayout() {
    setWindowTitle(ui::ToQString("Orrisel - \xBF\xB9\xBB\xEA"));  // 예산
    resize(720, 480);
    auto* top = new QHBoxLayout;
    // The year number is shown in 14-point type next to the "year budget" heading.
    Year3Label = Text(this, {}, 14);
    UiSpeedButton5 = Button(this, "\xC0\xCC\xC0\xFC\xC7\xD8");  // 이전해
    UiSpeedButton6 = Button(this, "\xB4\xD9\xC0\xBD\xC7\xD8");  // 다음해
    UiSpeedButton7 = Button(this, "\xBF\xC3\xC7\xD8", "\xBF\xC3\xC7\xD8\xB7\xCE \xC0\xCC\xB5\xBF");  // 올해, 올해로 이동
    top->addWidget(Year3Label);
    top->addWidget(Text(this, "\xB3\xE2 \xBF\xB9\xBB\xEA", 14));  // 년 예산
    top->addSpacing(16);
    for (QWidget* w : {UiSpeedButton5, UiSpeedButton6, UiSpeedButton7}) top->addWidget(w);
    top->addStretch();
    SumIncomeEdit = Field(this);
    SumOutcomeEdit = Field(this);
    top->addWidget(Text(this, "\xBC\xF6\xC0\xD4\xBF\xB9\xBB\xEA\xC5\xEB\xB0\xE8"));  // 수입예산통계
    top->addWidget(SumIncomeEdit);
    top->addWidget(Text(this, "\xC1\xF6\xC3\xE2\xBF\xB9\xBB\xEA\xC5\xEB\xB0\xE8"));  // 지출예산통계
    top->addWidget(SumOutcomeEdit);

    YesanGrid = new controls::TUiDBGrid(this);
    YesanGrid->SetReadOnly(true);
    YesanGrid->SetShowGlyphs(false);  // the remark shows as its text

    auto* detail = new QHBoxLayout;
    Label1 = Field(this);
    Label2 = Field(this);
    CurrEdit = new controls::TCurrencyEdit(this);
    CurrEdit->SetReadOnly(true);
    CurrEdit->setMinimumWidth(120);
    BigoMemo = new QPlainTextEdit(this);
    BigoMemo->setReadOnly(true);
    BigoMemo->setMaximumHeight(64);
    detail->addWidget(Text(this, "\xC1\xBE\xB7\xF9"));  // 종류
    detail->addWidget(Label1);
    detail->addWidget(Text(this, "\xC7\xD7\xB8\xF1"));  // 항목
    detail->addWidget(Label2);
    detail->addWidget(Text(this, "\xB1\xDD\xBE\xD7"));  // 금액
    detail->addWidget(CurrEdit);
    detail->addWidget(Text(this, "\xBA\xF1\xB0\xED"));  // 비고
    detail->addWidget(BigoMemo, 1);

    auto* buttons = new QHBoxLayout;
    UiSpeedButton3 = Button(this, "\xBB\xE8\xC1\xA6");  // 삭제
    UiSpeedButton1 = Button(this, "\xC3\xDF\xB0\xA1");  // 추가
    EditButton = Button(this, "\xB0\xED\xC4\xA1\xB1\xE2");  // 고치기
    YesanMemoButton = Button(this, "\xBF\xB9\xBB\xEA\xB8\xDE\xB8\xF0");  // 예산메모
    UiSpeedButton2 = Button(this, "\xC0\xCE\xBC\xE2");  // 인쇄
    // The menu passes its item's flag: false previews the report, true exports it.
    PrintMenu = NewPrintMenu(this, [this](bool toFile) { PrintYesanReport(toFile); });
    UiSpeedButton2->SetDropDownMenu(PrintMenu);
    UiSpeedButton2->SetMarkDropDown(true);
    for (QWidget* w : {UiSpeedButton3, UiSpeedButton1, EditButton, YesanMemoButton}) buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(UiSpeedButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(YesanGrid, 1);
    layout->addLayout(detail);
    layout->addLayout(buttons);
}

void TYesanForm::BindEvents() {
    UiSpeedButton5->OnClick = [this](QObject*) { PrevYear(); };
    UiSpeedButton6->OnClick = [this](QObject*) { NextYear(); };
    UiSpeedButton7->OnClick = [this](QObject*) { ThisYear(); };
    UiSpeedButton1->OnClick = [this](QObject*) { AddButtonClick(); };
    EditButton->OnClick = [this](QObject*) { EditButtonClick(); };
    UiSpeedButton3->OnClick = [this](QObject*) { DeleteButtonClick(); };
    YesanMemoButton->OnClick = [this](QObject*) { YesanMemoButtonClick(); };
    // The print button only drops its menu down: a plain click opening the
    // memo editor would surprise whoever meant to print.
    YesanGrid->OnGetCellParams = [this](QObject*, data::TField* field, ui::TFont& font, ui::TColor& background,
                                        bool highlight) {
        // Cells with no field keep the grid's own font and colour.
        if (field) CellColors(settings_, CellFacts(*field, highlight), font, background);
    };
    // This lets eventFilter turn a double click on the grid into an edit.
    YesanGrid->installEventFilter(this);
}

// Runs once, from the first showEvent. OnGetText is set on the Bigo field of the opened table, so
// the grid shows each memo on one line.
void TYesanForm::FormShow() {
    OpenYesan();
    data::TField& bigo = Data().YesanTable->FieldByName("Bigo");
    bigo.OnGetText = [](data::TField& field, std::string& text, bool) { text = OneLine(field.AsString()); };
    YesanGrid->SetDataSource(Data().YesanSource);
    // Sizes only when there are more than four data columns. With a grid 700 wide, fifth = 140 and
    // the first four columns get 110, 120, 130 and 130 (490 in all). The fifth column gets 700 -
    // 490 - 40 = 170. Widths are offset past the indicator columns.
    if (YesanGrid->DataColCount() > 4) {
        const int fifth = YesanGrid->width() / 5;
        const int widths[] = {fifth - 30, fifth - 20, fifth - 10, fifth - 10};
        int used = 0;
        for (int col = 0; col < 4; ++col) {
            YesanGrid->SetColWidth(YesanGrid->IndicatorCols() + col, widths[col]);
            used += widths[col];
        }
        YesanGrid->SetColWidth(YesanGrid->IndicatorCols() + 4, YesanGrid->width() - used - 40);
    }
    ShowCurrentLine();
}

void TYesanForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The shown_ guard keeps a later show, such as after a minimize, from reopening the table.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TYesanForm::done(int result) {
    // FormClose: the grid lets go before the table closes.
    YesanGrid->SetDataSource(nullptr);
    CloseYesan();
    QDialog::done(result);
}

bool TYesanForm::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on after the edit.
    if (watched == YesanGrid && event->type() == QEvent::MouseButtonDblClick) EditButtonClick();
    return QDialog::eventFilter(watched, event);
}

// Called at the end of every UpdateTotals, so the year label, the totals and the detail always
// change together.
void TYesanForm::YearChanged() {
    Year3Label->SetCaption(std::to_string(YearNumber()));
    SumIncomeEdit->SetCaption(FormatMoney(SumIncome()));
    SumOutcomeEdit->SetCaption(FormatMoney(SumOutcome()));
    SumIncomeEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SumOutcomeEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ShowCurrentLine();
}

void TYesanForm::ShowCurrentLine() {
    const bool current = HasCurrentLine();
    // Only the edit button depends on a current line. Delete stays enabled and reports a missing
    // line itself.
    EditButton->SetEnabled(current);
    const YesanLine line = ReadYesanLine();
    Label1->SetCaption(line.Kind);
    Label2->SetCaption(line.Item);
    CurrEdit->SetValue(ToDouble(line.Amount));
    BigoMemo->setPlainText(ui::ToQString(line.Bigo));
}

void TYesanForm::AddButtonClick() { ShowInputYesanForAdd(*this, this); }

void TYesanForm::EditButtonClick() {
    if (HasCurrentLine()) ShowInputYesanForEdit(*this, ReadYesanLine(), this);
}

void TYesanForm::DeleteButtonClick() { DeleteCurrentLine(); }

void TYesanForm::PrintYesanReport(bool toFile) { TYesanLogic::PrintYesanReport(toFile, Reports); }

// The memo is keyed by the four-digit year text, for example "2024".
void TYesanForm::YesanMemoButtonClick() {
    ShowEditor(Data(), mmYesan, os::FormatDateTime("YYYY", Year()));
}

// std::stoi throws on text that is not a number. SetYear runs before the table is open, so it only
// stores the year; the filter comes with OpenYesan on the first show. The form lives on the stack
// and is destroyed when exec returns.
void ShowYesanForm(TMainForm& main, const std::string& yearText) {
    TYesanForm form(main.Data(), main.Logic().Directories(), main.Logic().Settings(), &main);
    form.Reports = main.ReportRoad();
    form.SetYear(os::EncodeDate(std::stoi(yearText), 1, 1));
    CenterForm(form);
    form.exec();
}

void ShowYesanForSelectedYear(TMainForm& main) {
    // The selected date is formatted as a four-digit year and parsed back by ShowYesanForm.
    ShowYesanForm(main, os::FormatDateTime("YYYY", main.Logic().SelectedDate));
}

}  // namespace orrisel::app
