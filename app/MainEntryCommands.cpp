// The main window's commands on ledger entries: adding through the entry
// window, editing, deleting, the detail lines, and the week grid's double
// click that leads to them.
#include <QEvent>
#include <QMouseEvent>
#include <QString>

#include "app/AddFunc.h"
#include "app/Detail.h"
#include "app/Input.h"
#include "app/Main.h"
#include "app/Settings.h"
#include "app/Yesan.h"
#include "engine/dataset/DbTable.h"

namespace orrisel::app {

namespace {

const char* const IncomeKind = "\xBC\xF6\xC0\xD4";   // 수입
const char* const OutcomeKind = "\xC1\xF6\xC3\xE2";  // 지출
const char* const WarningCaption = "\xB0\xE6\xB0\xED";  // 경고
// "입력한 내용을 저장하지 못했습니다."
const std::string RefusedText =
    "\xC0\xD4\xB7\xC2\xC7\xD1 \xB3\xBB\xBF\xEB\xC0\xBB \xC0\xFA\xC0\xE5\xC7\xCF\xC1\xF6 "
    "\xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9.";
// "금액은 0보다 작을 수 없습니다."
const std::string NegativeText = "\xB1\xDD\xBE\xD7\xC0\xBA 0\xBA\xB8\xB4\xD9 \xC0\xDB\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";

// WriteEntry takes a plain int and tests only for wmAppend, so any other value, wmEdit included,
// edits the current record. RunEntryWindow always passes wmEdit because AddEntry has already
// appended the bare entry it fills in.
enum TWriteMode { wmAppend = 1, wmEdit = 2 };

// Keeps the dataset's controls quiet for the life of the scope.
class TControlsDisabled {
public:
    // The controls are disabled in the constructor and enabled again in the destructor, so they
    // come back on even when a Post throws. Copying is deleted so that each disable is matched by
    // exactly one enable.
    explicit TControlsDisabled(data::TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    data::TDataSet& dataSet_;
};

// An inactive or empty table has no current entry, so the edit, delete and detail commands return
// without doing anything.
bool HasCurrentEntry(const engine::TDbTable& table) { return table.Active() && !table.IsEmpty(); }

// A post that failed leaves no half-made record behind.
void CancelEdits(data::TDataSet& table) {
    // Cancel is called only while a record is being edited or inserted. This rolls back the record
    // that Append or Edit opened before the failing Post.
    if (table.State() == data::dsEdit || table.State() == data::dsInsert) table.Cancel();
}

// When the amount is below Currency{}, NegativeText replaces the engine's message. For example, an
// amount of -500 shows RefusedText followed by NegativeText, while an amount of 0 or more shows
// RefusedText followed by error.Message().
void TellRefused(const Exception& error, Currency amount) {
    ShowInfo(RefusedText + "\n" + (amount < Currency{} ? NegativeText : error.Message()), WarningCaption);
}

// Moves the table onto the entry; false when it is gone.
bool GoToEntry(engine::TDbTable& table, int recNo) {
    // The field reference is read again at each cursor position. When the table already sits on
    // the entry, no scan is done. A failed scan leaves the cursor at Eof, and callers then do
    // nothing to the table.
    data::TField& field = table.FieldByName("RecNo");
    if (HasCurrentEntry(table) && field.AsInteger() == recNo) return true;
    for (table.First(); !table.Eof(); table.Next())
        if (field.AsInteger() == recNo) return true;
    return false;
}

bool SameName(const std::string& a, const char* b) {
    // Both names go through Latin-1 and are compared without case, so a field named "item" or
    // "ITEM" matches "Item".
    return QString::fromLatin1(a).compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
}

// A double click on the week grid: the item or count column edits the
// entry, the income or outcome column opens its detail lines.
class TWeekGridShortcuts : public QObject {
public:
    explicit TWeekGridShortcuts(TMainForm& form) : QObject(form.MainGrid), form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Every other event returns false, so the grid still handles clicks, keys and painting
        // itself.
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        controls::TUiDBGrid& grid = *form_.MainGrid;
        int col = 0, row = 0;
        const QPoint at = mouse->position().toPoint();
        // Only a left double click on a data cell counts. The indicator columns and the title rows
        // are passed through to the grid.
        if (mouse->button() != Qt::LeftButton || !grid.MouseCell(at.x(), at.y(), col, row) ||
            col < grid.IndicatorCols() || row < grid.TitleRows())
            return false;
        // Grid columns count the indicator columns and field columns do not. With one indicator
        // column, for example, grid column 3 gives field column 2. A column without a field is
        // ignored.
        const data::TField* field = grid.ColumnField(col - grid.IndicatorCols());
        if (!field) return false;
        const std::string& name = field->FieldName();
        const bool edit = SameName(name, "Item") || SameName(name, "Account");
        if (!edit && !SameName(name, "Income") && !SameName(name, "Outcome")) return false;
        // The in-place editor is hidden before the command opens its window.
        if (grid.EditorMode()) grid.HideEditor(false);
        if (edit)
            form_.EditEntry();
        else
            form_.ShowEntryDetails();
        // Returning true consumes the double click, so the grid does not act on it as well.
        return true;
    }

private:
    TMainForm& form_;
};

// The lambdas capture the form, its data module and its logic by reference, so the returned
// TEntryDetails must not be used after the form is gone.
TEntryDetails EntryDetails(TMainForm& form) {
    TMainDataModule& data = form.Data();
    TMainFormLogic& main = form.Logic();
    TEntryDetails access;
    access.Sum = [&data] { return SumDetailMoney(data); };
    access.Count = [&data] { return CountDetailLines(data); };
    access.Show = [&main, &form](const std::string& item) {
        return ShowDetailForm(main, item, form.ReportRoad(), [&form] { ShowYesanForSelectedYear(form); });
    };
    return access;
}

TInputContext EntryContext(TMainForm& form, TInputMode mode) {
    TInputContext context;
    context.ConfigFile = ConfigFileName(form.Logic().Directories().ProgramDir);
    context.Mode = mode;
    context.Details = EntryDetails(form);
    const engine::TDbTable& table = *form.Data().MainTable;
    // The Item and Bigo sizes are read from the table's field definitions on every call, never
    // from fixed numbers.
    context.ItemSize = table.FieldByName("Item").Size();
    context.BigoSize = table.FieldByName("Bigo").Size();
    return context;
}

// The entry window until what it gives is written: a refused write shows
// the window again with what the user typed. `writes` names the results
// that are written to the current entry.
int RunEntryWindow(TMainForm& form, TInputMode mode) {
    // Each pass builds a new context and shows EntryValues, which hold what the user typed last,
    // so a refused write reopens the window with that input. For example, in Add mode mrOk is
    // written and returned, while in Edit mode mrOk is returned unwritten.
    for (;;) {
        const int result = ShowInputForm(form.EntryValues, EntryContext(form, mode));
        const bool writes = result == mrYes || (mode == TInputMode::Add && result == mrOk);
        if (!writes || form.WriteEntry(form.EntryValues, wmEdit)) return result;
    }
}

}  // namespace

void TMainForm::RegisterEntryCommands() {
    // Icons 0 to 4 of the week group are bound here. Both add commands share AddEntry and differ
    // only in the Kind they preset.
    SetIconCommand(grWeek, 0, [this] { AddEntry(IncomeKind); });
    SetIconCommand(grWeek, 1, [this] { AddEntry(OutcomeKind); });
    SetIconCommand(grWeek, 2, [this] { EditEntry(); });
    SetIconCommand(grWeek, 3, [this] { DeleteEntry(); });
    SetIconCommand(grWeek, 4, [this] { ShowEntryDetails(); });
    // The filter's QObject parent is MainGrid, so the grid deletes it. This needs MainGrid to have
    // been built by BuildWeekPage first.
    MainGrid->installEventFilter(new TWeekGridShortcuts(*this));
}

void TMainForm::AddEntry(const std::string& kind) {
    engine::TDbTable& table = *Data().MainTable;
    int result = mrOk;
    // Each mrOk from the entry window starts another fresh entry. mrYes keeps the entry and ends
    // the loop, and any other result removes the bare entry and ends the loop.
    while (result == mrOk) {
        EntryValues.Clear();
        EntryValues.Kind = kind;
        EntryValues.Account = 1;
        // Posted bare first, so its detail lines have an entry to point at.
        if (!WriteEntry(EntryValues, wmAppend)) return;
        // The new entry's RecNo is kept so that GoToEntry can find it again, even after the entry
        // window has moved the cursor, when the user gives up.
        const int entry = table.FieldByName("RecNo").AsInteger();
        result = RunEntryWindow(*this, TInputMode::Add);
        if (result != mrYes && result != mrOk && GoToEntry(table, entry)) table.Delete();
        UpdateSummaries();
    }
}

void TMainForm::EditEntry() {
    if (!HasCurrentEntry(*Data().MainTable)) return;
    ReadEntry(EntryValues);
    if (RunEntryWindow(*this, TInputMode::Edit) == mrYes) UpdateSummaries();
}

void TMainForm::DeleteEntry() {
    engine::TDbTable& table = *Data().MainTable;
    // "정말로 삭제하시겠습니까?", "삭제하기"
    if (HasCurrentEntry(table) &&
        AskYesNo("\xC1\xA4\xB8\xBB\xB7\xCE \xBB\xE8\xC1\xA6\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",
                 "\xBB\xE8\xC1\xA6\xC7\xCF\xB1\xE2") == mrYes)
        table.Delete();
    // The summaries are refreshed even when nothing was deleted, for example when the table is
    // empty or the user answers no.
    UpdateSummaries();
}

void TMainForm::ShowEntryDetails() {
    engine::TDbTable& table = *Data().MainTable;
    if (!HasCurrentEntry(table)) return;
    // ShowDetailForm's result is taken as the detail lines' sum, and CorrectAmount compares it
    // with the entry's amount.
    CorrectAmount(ShowDetailForm(logic_, table.FieldByName("Item").AsString(), ReportRoad(),
                                 [this] { ShowYesanForSelectedYear(*this); }));
}

void TMainForm::ReadEntry(TEntryValues& values) {
    const engine::TDbTable& table = *Data().MainTable;
    values.Kind = table.FieldByName("Kind").AsString();
    values.Item = table.FieldByName("Item").AsString();
    values.Income = table.FieldByName("Income").AsCurrency();
    values.Outcome = table.FieldByName("Outcome").AsCurrency();
    values.Account = table.FieldByName("Account").AsInteger();
    values.Bigo = table.FieldByName("Bigo").AsString();
}

bool TMainForm::WriteEntry(const TEntryValues& values, int mode) {
    engine::TDbTable& table = *Data().MainTable;
    try {
        // The guard is destroyed before the outer catch runs, so the controls are enabled again
        // before the refusal message shows.
        TControlsDisabled quiet(table);
        try {
            if (mode == wmAppend)
                table.Append();
            else
                table.Edit();
            table.FieldByName("Kind").SetAsString(values.Kind);
            table.FieldByName("Item").SetAsString(values.Item);
            table.FieldByName("Income").SetAsCurrency(values.Income);
            table.FieldByName("Outcome").SetAsCurrency(values.Outcome);
            table.FieldByName("Account").SetAsInteger(values.Account);
            table.FieldByName("Bigo").SetAsString(values.Bigo);
            table.Post();
        } catch (...) {
            CancelEdits(table);
            throw;
        }
    } catch (const Exception& error) {
        TellRefused(error, values.Amount());
        return false;
    }
    return true;
}

void TMainForm::CorrectAmount(Currency sum) {
    engine::TDbTable& table = *Data().MainTable;
    try {
        TControlsDisabled quiet(table);
        // Kind is compared byte for byte with IncomeKind, and any other Kind selects Outcome. The
        // field is chosen before the current-entry check.
        data::TField& amount =
            table.FieldByName(table.FieldByName("Kind").AsString() == IncomeKind ? "Income" : "Outcome");
        // A zero sum or an equal amount changes nothing. For example, an expense with Outcome
        // 10000 and a detail sum of 12000 triggers the warning and then Outcome becomes 12000.
        if (HasCurrentEntry(table) && sum != Currency{} && sum != amount.AsCurrency()) {
            WarnAmountCorrected();
            try {
                table.Edit();
                amount.SetAsCurrency(sum);
                table.Post();
            } catch (...) {
                CancelEdits(table);
                throw;
            }
        }
    } catch (const Exception& error) {
        TellRefused(error, sum);
    }
    UpdateSummaries();
}

}  // namespace orrisel::app
