/*
 * Builds and runs the main window: the constructor lays out the controls, pop-ups and bindings,
 * then each command area fills a (group, icon) map that OutLookBarIconClick looks up. FormShow
 * opens the data and loads the settings on every call, but asks the password only until the first
 * show succeeds. RefreshCurrentView then refreshes the page of the outlook bar's selected group.
 * The week view filters the data module's main table with the page of the calendar's date and
 * refills the week combo box; its figures come from the logic object. As the data module's host,
 * the window answers its column, width and title requests on the item and name grids, and unhooks
 * itself on destruction if it is still the host.
 */
#include "app/Main.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>

#include "app/AddFunc.h"
#include "app/GridColors.h"
#include "app/MainBar.h"
#include "engine/dataset/DbTable.h"
#include "platform/os/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {

namespace {

const std::string Title = "Orrisel Ver 1.3P";

// Sets a flag for the life of the scope.
class TFlagScope {
public:
    // The old value is restored, not cleared, so nested scopes leave the flag as the outer scope
    // set it. SetWeekCalendar uses it so that Calendar1Change skips its refresh while the date is
    // moved from code.
    explicit TFlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = saved_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Only '/' counts as a separator: "C:/Tools/app.exe" gives "app.exe", and a path with no slash
// comes back whole.
std::string FileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The Register* calls write into iconCommands_ by assignment, so a later registration for the same
// (group, icon) replaces an earlier one.
TMainForm::TMainForm(TStartDirectories directories, QWidget* parent)
    : QWidget(parent), logic_(std::move(directories)) {
    BuildLayout();
    BuildPopups();
    BindEvents();
    RegisterToolCommands();
    RegisterEntryCommands();
    RegisterMemoCommands();
    RegisterViewCommands();
    RegisterPrintCommands();
    RegisterChartCommands();
    RegisterConfigCommands();
    RegisterProgramCommands();
}

TMainForm::~TMainForm() {
    // The data module may outlive the window: it must not call back into it.
    if (logic_.HasData() && Data().Host() == this) Data().SetHost(nullptr);
}

// Must come before FormShow and FormClose, which reach the module only through Data().
void TMainForm::ConnectData(TMainDataModule& data) {
    logic_.SetData(&data);
    data.SetHost(this);
    MainGrid->SetDataSource(data.MainSource);
    MonthGrid->SetDataSource(data.MonthSource);
    YearGrid->SetDataSource(data.YearSource);
    ItemGrid->SetDataSource(data.ItemSource);
    NameGrid->SetDataSource(data.NameSource);
}

// --- Opening and closing ---

void TMainForm::OpenDataFiles() {
    ui::Application().SetTitle(Title);
    setWindowTitle(ui::ToQString(Title));
    Notebook1->setCurrentIndex(grWeek);
    Data().OpenDataFiles(logic_.Directories());
    // SetWeekCalendar keeps this move from refreshing. SelectedDate is then read back, so it holds
    // the Sunday and not today.
    SetWeekCalendar(NextDayOfWeek(Sunday, os::Date()));
    logic_.SelectedDate = Calendar1->CalendarDate();
    SaveDialog1.Title = "\xC5\xD8\xBD\xBA\xC6\xAE\xC6\xC4\xC0\xCF\xB7\xCE \xC0\xFA\xC0\xE5(\xC0\xCE\xBC\xE2)..";  // 텍스트파일로 저장(인쇄)..
    // 텍스트 문서(*.TXT)|*.TXT|모든 화일(*.*)|*.*
    SaveDialog1.Filter = "\xC5\xD8\xBD\xBA\xC6\xAE \xB9\xAE\xBC\xAD(*.TXT)|*.TXT|\xB8\xF0\xB5\xE7 \xC8\xAD\xC0\xCF(*.*)|*.*";
    SaveDialog1.InitialDir = logic_.Directories().DataDir;
}

bool TMainForm::FormShow() {
    OpenDataFiles();
    LoadSettings();
    // A cancelled password leaves FirstShown false, so RefreshCurrentView and UpdateSummaries stay
    // no-ops, and the next FormShow asks again.
    if (!logic_.FirstShown && !logic_.CheckStartupPassword()) return false;
    logic_.FirstShown = true;
    RefreshCurrentView();
    return true;
}

void TMainForm::FormClose() {
    // Makes the close run once, whether it comes from closeEvent or a direct call; closed_ also
    // stops UpdateSummaries.
    if (closed_) return;
    closed_ = true;
    // Closing the entry table changes its state: the data module runs no
    // summaries from here on.
    Data().CloseDataFiles();
    SaveSettings();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // With no data module joined there is nothing to close or save, but the window still closes.
    if (logic_.HasData()) FormClose();
    event->accept();
}

// --- Views ---

void TMainForm::RefreshCurrentView() {
    if (!logic_.FirstShown) return;
    switch (OutLookBar->SelectedButton()) {
        case grWeek:
            // Snaps the calendar to the next Sunday from its own date under the flag, so this move
            // does not call back into the refresh.
            SetWeekCalendar(NextDayOfWeek(Sunday, Calendar1->CalendarDate()));
            RefreshWeekView();
            break;
        case grMonth:
            RefreshMonthView();
            break;
        case grYear:
            RefreshYearView();
            break;
        default:
            break;
    }
}

void TMainForm::SetWeekCalendar(TDateTime date) {
    TFlagScope updating(logic_.CalendarUpdate);
    Calendar1->SetCalendarDate(date);
}

void TMainForm::RefreshWeekView() {
    const TDateTime date = Calendar1->CalendarDate();
    logic_.SelectedDate = date;
    const TWeekPage page = WeekPageOf(date);
    Year1Label->SetCaption(page.YearText);
    Month1Label->SetCaption(page.MonthText);
    engine::TDbTable& table = *Data().MainTable;
    table.SetFilter(page.Filter);
    table.SetFiltered(true);
    {
        // The blocker keeps the clear and refill from sending index changes, so ComboBox1Click
        // does not move the calendar mid-refresh.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->clear();
        for (int week = 1; week <= page.WeekCount; ++week) ComboBox1->addItem(QString::number(week));
        // The combo shows weeks numbered from 1 at indices from 0, so WeekIndex 2 selects "3".
        // ComboBox1Click maps the index back the same way.
        ComboBox1->setCurrentIndex(page.WeekIndex);
    }
    UpdateSummaries();
    // Grid columns count the indicator: 2 and 3 are the income and outcome.
    if (MainGrid->ColCount() > 4) {
        MainGrid->SetColWidth(2, 100);
        MainGrid->SetColWidth(3, 100);
    }
}

void TMainForm::UpdateSummaries() {
    // Before the first show nothing is on screen; while closing nothing may
    // open a query again.
    if (!logic_.FirstShown || closed_ || Data().Closing()) return;
    ShowWeekFigures(logic_.WeekFigures(Calendar1->CalendarDate()));
}

void TMainForm::ShowWeekFigures(const TWeekFigures& figures) {
    WIncomeEdit->SetValue(figures.Income);
    WOutcomeEdit->SetValue(figures.Outcome);
    PrevMoneyEdit->SetValue(figures.Carried);
    // Total income comes from AllIncome(), while total outcome repeats the week's Outcome.
    AllIncomeEdit->SetValue(figures.AllIncome());
    AllOutcomeEdit->SetValue(figures.Outcome);
    SummaryEdit->SetValue(figures.Balance());
}

// --- Events ---

void TMainForm::OutLookBarChange(QObject*) {
    // Selecting an icon changes the bar too; only an opened group counts.
    if (OutLookBar->SelectedIcon() != -1) return;
    const int group = OutLookBar->SelectedButton();
    // A group at or past Notebook1's page count, such as grTessly, keeps the current page but
    // still reaches OpenViewGroup.
    if (group < Notebook1->count()) Notebook1->setCurrentIndex(group);
    FxScrollLabel1->SetActive(false);
    FxScrollLabel2->SetActive(false);
    if (group == grWeek)
        Calendar1->SetCalendarDate(logic_.SelectedDate);
    else
        OpenViewGroup(group);
}

void TMainForm::OutLookBarIconClick(QObject*) {
    // A (group, icon) pair that nobody registered is not found, and the click does nothing.
    const auto command = iconCommands_.find({OutLookBar->SelectedButton(), OutLookBar->SelectedIcon()});
    if (command != iconCommands_.end()) command->second();
}

void TMainForm::SetIconCommand(int group, int icon, std::function<void()> command) {
    iconCommands_[{group, icon}] = std::move(command);
}

void TMainForm::Calendar1Change(QObject*) {
    if (!logic_.CalendarUpdate) RefreshCurrentView();
}

void TMainForm::PMonth1ButtonClick(QObject*) { Calendar1->SetCalendarDate(StartOfPrevMonth(Calendar1->CalendarDate())); }

void TMainForm::NMonth1ButtonClick(QObject*) { Calendar1->SetCalendarDate(StartOfNextMonth(Calendar1->CalendarDate())); }

void TMainForm::ThisWeekButtonClick(QObject*) { Calendar1->SetCalendarDate(os::Date()); }

void TMainForm::ComboBox1Click(int index) {
    if (index < 0) return;
    // A negative index means no selection. Otherwise index n picks the (n+1)th Sunday of the
    // calendar's month: index 0 is the first Sunday.
    Calendar1->SetCalendarDate(NthDayOfWeekInMonth(Calendar1->Year(), Calendar1->Month(), Sunday, index + 1));
}

void TMainForm::WeekSum1ButtonClick(QObject*) { Notebook2->setCurrentIndex(0); }

void TMainForm::YearSum1ButtonClick(QObject*) { Notebook2->setCurrentIndex(1); }

void TMainForm::GridGetCellParams(QObject*, data::TField* field, ui::TFont& font, ui::TColor& background,
                                  bool highlight) {
    // A null field gets no call, so the cell keeps the font and background it came with.
    if (field) CellColors(logic_.Settings(), CellFacts(*field, highlight), font, background);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
    MainPopup->Popup(event->globalPos().x(), event->globalPos().y());
}

// --- Settings ---

TWindowBounds TMainForm::Bounds() const { return {pos().y(), pos().x(), width(), height()}; }

void TMainForm::LoadSettings() {
    logic_.LoadSettings(Bounds());
    // The logic reads the settings with the current bounds passed in; the window is then placed
    // from what the settings hold.
    const TWindowBounds& bounds = logic_.Settings().Bounds;
    move(bounds.Left, bounds.Top);
    resize(bounds.Width, bounds.Height);
    ApplySettings();
}

void TMainForm::SaveSettings() { logic_.SaveSettings(Bounds()); }

void TMainForm::ApplySettings() {
    // The grids take the font and colours cell by cell (GridGetCellParams).
    for (controls::TUiDBGrid* grid : Grids()) grid->update();
    const auto& programs = logic_.Settings().LinkedPrograms;
    // LinkedPrograms is indexed by RunButtons' positions, so it must have at least as many entries
    // as there are buttons (four).
    for (std::size_t i = 0; i < RunButtons.size(); ++i) {
        // SetButtonIcon replaces this tooltip with the file's own name when the file exists.
        RunButtons[i]->setToolTip(ui::ToQString(FileNameOnly(programs[i])));
        SetButtonIcon(programs[i], *RunButtons[i]);
    }
}

void TMainForm::SetButtonIcon(const std::string& path, controls::TUiSpeedButton& button) {
    const QFileInfo file(ui::ToQString(path));
    QImage glyph;
    // An empty path, a missing file or an icon with no pixmap leaves glyph null, so the button
    // falls back to the "OPEN" resource image.
    if (!path.empty() && file.exists()) {
        const QIcon icon = QFileIconProvider().icon(file);
        const QPixmap picture = icon.pixmap(32, 32);
        button.setToolTip(file.fileName());
        if (!picture.isNull()) {
            // The glyph is 4 pixels smaller than the button each way, and the icon is drawn at
            // (1,1) and 7 smaller: a 36×36 button gets a 32×32 glyph holding a 29×29 icon.
            glyph = QImage(button.width() - 4, button.height() - 4, QImage::Format_ARGB32_Premultiplied);
            glyph.fill(Qt::transparent);
            QPainter painter(&glyph);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRect(1, 1, button.width() - 7, button.height() - 7), picture);
        }
    }
    button.SetGlyph(glyph.isNull() ? ui::LoadResourceImage("OPEN") : glyph);
}

// --- The data module's host ---

TDateTime TMainForm::WeekCalendarDate() const { return Calendar1->CalendarDate(); }

controls::TUiDBGrid& TMainForm::Grid(TLedgerGrid grid) const {
    // Only two grids serve the host; any value other than ItemGrid maps to NameGrid.
    return grid == TLedgerGrid::ItemGrid ? *ItemGrid : *NameGrid;
}

std::array<controls::TUiDBGrid*, 5> TMainForm::Grids() const {
    return {MainGrid, MonthGrid, YearGrid, ItemGrid, NameGrid};
}

int TMainForm::RebuildGridColumns(TLedgerGrid grid) {
    // The grids' columns follow their dataset's visible fields.
    return Grid(grid).DataColCount();
}

int TMainForm::GridWidth(TLedgerGrid grid) const { return Grid(grid).width(); }

void TMainForm::SetGridColumnTitle(TLedgerGrid grid, int column, const std::string& title) {
    // A column with no field gets no title.
    if (data::TField* field = Grid(grid).ColumnField(column)) field->SetDisplayLabel(title);
}

void TMainForm::SetGridColumnWidth(TLedgerGrid grid, int column, int width) {
    controls::TUiDBGrid& target = Grid(grid);
    // The host counts columns from the first data column. Adding IndicatorCols() turns column 0
    // into grid column 1 on a grid with one indicator column.
    target.SetColWidth(target.IndicatorCols() + column, width);
}

}  // namespace orrisel::app
