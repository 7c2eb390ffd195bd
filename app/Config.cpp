/*
 * Holds the settings dialog and the backup it runs. The constructor builds three pages once.
 * ShowSettings loads them from the host's settings, and OK writes them back and applies them. A
 * backup runs RunBackup, then WithTablesClosed, then BackupFiles: the files are zipped into a side
 * file that replaces the archive only when every file went in. A restore goes through RunRestore.
 * While either one runs, WhileBusy disables the window and shows a panel.
 */
#include "app/Config.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/AddFunc.h"
#include "app/Restore.h"
#include "app/ZipMessages.h"
#include "controls/ToolEdit.h"
#include "controls/UiCombos.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"
#include "zip/Zipper.h"

namespace orrisel::app {

namespace {

// The platform's modal results of the two buttons.
constexpr int mrYes = 6, mrNo = 7;

// Two caption|pattern pairs joined by |, the .exe files first and all files second; the programs
// page picks the second one with FilterIndex 2.
const char* const ProgramFilter = "\xBD\xC7\xC7\xE0 \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5(*.exe)|*.exe|\xB8\xF0\xB5\xE7 \xC8\xAD\xC0\xCF\xB5\xE9(*.*)|*.*";

// The folder and the kinds of table file each target takes; the settings
// file is named alone.
const std::array<std::array<const char*, 2>, 3> TargetFolders{{{"Data/", "Memo/"}, {"Tessly/", nullptr}, {"Quenby/", nullptr}}};
const std::array<const char*, 3> TableKinds{"*.idx", "*.dat", "*.blb"};

// The window's panel that says what is being done while it is done.
class TBusyPanel {
public:
    // The panel is a child of the window, centred on it, and is repainted at once because the work
    // that follows may run before the event loop paints.
    TBusyPanel(QWidget& window, const std::string& caption) : panel_(new QLabel(&window)) {
        panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel_->setAlignment(Qt::AlignCenter);
        panel_->setAutoFillBackground(true);
        panel_->setText(ui::ToQString(caption));
        panel_->setGeometry((window.width() - 200) / 2, (window.height() - 30) / 2, 200, 30);
        panel_->show();
        panel_->repaint();
    }
    // Deleting the label removes it from its parent, so the panel disappears when its owner resets
    // it, or when an exception unwinds past it.
    ~TBusyPanel() { delete panel_; }
    TBusyPanel(const TBusyPanel&) = delete;
    TBusyPanel& operator=(const TBusyPanel&) = delete;

private:
    QLabel* panel_;
};

}  // namespace

// The separator goes only between lines: {"a","b"} with "\n" gives "a\nb", and an empty list gives
// "".
std::string JoinedText(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : separator) + lines[i];
    return text;
}

// Returns an empty string on success, or a message when the tables could not be reopened. An
// exception from the work itself is rethrown after the tables are reopened.
std::string WithTablesClosed(TConfigHost& host, const std::function<void()>& work) {
    host.CloseAllTables();
    try {
        work();
    } catch (...) {
        // If this reopen throws as well, its exception leaves in place of the work's.
        host.OpenDataFiles();
        throw;
    }
    // A reopen that fails after the work succeeded is returned rather than thrown, so the caller
    // can still report the work's result.
    try {
        host.OpenDataFiles();
    } catch (const std::exception& e) {
        // 데이타를 다시 열지 못했습니다:
        return std::string("\xB5\xA5\xC0\xCC\xC5\xB8\xB8\xA6 \xB4\xD9\xBD\xC3 \xBF\xAD\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9: ") + e.what();
    }
    return {};
}

// Targets 0 to 2 index TargetFolders and skip the null folder slots; target 3 adds the settings
// file on its own.
std::vector<std::string> BackupPatterns(const TBackupTargets& targets, const std::string& programDir) {
    std::vector<std::string> patterns;
    for (std::size_t target = 0; target < TargetFolders.size(); ++target) {
        if (!targets[target]) continue;
        for (const char* folder : TargetFolders[target])
            if (folder)
                for (const char* kind : TableKinds) patterns.push_back(programDir + folder + kind);
    }
    if (targets[3]) patterns.push_back(ConfigFileName(programDir));
    return patterns;
}

// Sets error for a missing name or a thrown zip error. Fills failed with one "name: message" line
// for each file the zipper could not add. Sets written only when the archive was replaced.
TBackupResult BackupFiles(const std::string& archive, const std::string& programDir, const TBackupTargets& targets) {
    namespace fs = std::filesystem;
    TBackupResult result;
    if (archive.empty()) {
        result.error = NoArchiveName;
        return result;
    }
    // A fresh archive: entries of an older backup must not survive in it.
    const std::string fresh = archive + ".new";
    std::error_code ignored;
    // Removes any leftover .new file from an earlier failed run first, ignoring errors.
    fs::remove(fresh, ignored);
    try {
        zip::TZipper zipper;
        zipper.RecreateDirs = true;
        // Stores the entries by their paths relative to programDir, the root set next.
        zipper.SetRelativePaths(true);
        zipper.SetZipName(fresh);
        zipper.SetRootDir(programDir);
        zipper.FilesList = BackupPatterns(targets, programDir);
        result.files = zipper.Zip();
        for (const zip::TUnzipFailure& failure : zipper.LastZipReport().failures)
            result.failed.push_back(failure.name + ": " + failure.message);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    // The rename runs only with no error and no failed file, so a partial backup never replaces
    // the previous archive. A failed rename is reported through error.
    if (result.error.empty() && result.failed.empty()) {
        std::error_code renamed;
        fs::rename(fresh, archive, renamed);
        if (renamed) result.error = renamed.message();
        result.written = !renamed;
    }
    // Whenever the archive was not replaced, the side file is removed.
    if (!result.written) fs::remove(fresh, ignored);
    return result;
}

// busy is called with true before the zipping and with false after it, so the window can lock
// itself; busy may be empty.
TBackupResult RunBackup(TConfigHost& host, const std::string& archive, const TBackupTargets& targets,
                        const std::function<void(bool)>& busy) {
    // An empty name is reported here and returns a default result without closing any table.
    if (archive.empty()) {
        ShowInfo(NoArchiveName, NoticeCaption);
        return {};
    }
    // The settings changed since the start belong in the backup.
    host.SaveSettings();
    TBackupResult result;
    const std::string reopenError = WithTablesClosed(host, [&] {
        // This message shows after the tables are closed and before the zipping starts.
        ShowInfo("\xB9\xE9\xBE\xF7\xC7\xCF\xB1\xE2 \xC0\xFC\xBF\xA1 Tessly\xB0\xFA Quenby \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBD\xC7\xC7\xE0\xC1\xDF\xC0\xCC\xB8\xE9 \xC1\xBE\xB7\xE1\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.", NoticeCaption);
        TLedgerZipMessages messages;
        if (busy) busy(true);
        result = BackupFiles(archive, host.ProgramDir(), targets);
        if (busy) busy(false);
    });
    std::string text;
    // The success text appears only when the archive was written; otherwise the text adds the
    // error and the failed files, one per line.
    if (result.written) {
        text = "\xB9\xE9\xBE\xF7\xC0\xCC \xBC\xBA\xB0\xF8\xC0\xFB\xC0\xB8\xB7\xCE \xBC\xF6\xC7\xE0\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.";
    } else {
        text = "\xB9\xE9\xBE\xF7\xC7\xCF\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. \xC0\xCC\xC0\xFC \xB9\xE9\xBE\xF7 \xC8\xAD\xC0\xCF\xC0\xBA \xB1\xD7\xB4\xEB\xB7\xCE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
        if (!result.error.empty()) text += "\n" + result.error;
        if (!result.failed.empty()) text += "\n\n\xC0\xD0\xC1\xF6 \xB8\xF8\xC7\xD1 \xC8\xAD\xC0\xCF:\n" + JoinedText(result.failed, "\n");
    }
    // A reopen failure is appended in either case, after two line breaks.
    if (!reopenError.empty()) text += "\n\n" + reopenError;
    ShowInfo(text, NoticeCaption);
    return result;
}

// --- The window ---

TConfigForm::TConfigForm(TConfigHost& host, QWidget* parent) : TFormDialog(parent), host_(host) {
    // The whole dialog uses this 9-point font, and every page and control inherits it.
    setFont(QFont(ui::ToQString("\xB1\xBC\xB8\xB2\xC3\xBC"), 9));
    PageControl1 = new QTabWidget(this);
    TabSheet4 = BuildOptionsPage();
    TabSheet1 = BuildColorsPage();
    TabSheet2 = BuildProgramsPage();
    PageControl1->addTab(TabSheet4, ui::ToQString("\xBF\xC9\xBC\xC7"));
    PageControl1->addTab(TabSheet1, ui::ToQString("\xC5\xEB\xB0\xE8\xBF\xB5\xBF\xAA\xB1\xDB\xB2\xC3/\xBB\xF6"));
    PageControl1->addTab(TabSheet2, ui::ToQString("\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5"));
    BitBtn1 = new QPushButton(ui::ToQString("\xC8\xAE\xC0\xCE(&O)"), this);
    BitBtn2 = new QPushButton(ui::ToQString("\xC3\xEB\xBC\xD2(&C)"), this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Cancel ends the dialog with mrNo and OK ends it with mrYes in BitBtn1Click; ShowConfigForm
    // returns that code.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrNo); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(324, 310);
    // FormCreate runs last because it fills controls that the page builders made.
    FormCreate();
}

QWidget* TConfigForm::BuildOptionsPage() {
    auto* page = new QWidget;
    auto* password = new QGroupBox(ui::ToQString("\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBD\xC3\xC0\xDB\xBD\xC3 \xBE\xCF\xC8\xA3"), page);
    CheckPassword = new QCheckBox(ui::ToQString("\xBE\xCF\xC8\xA3 \xBB\xE7\xBF\xEB"), password);
    EditPassword = new QLineEdit(password);
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* passwordRow = new QHBoxLayout(password);
    passwordRow->addWidget(CheckPassword);
    passwordRow->addWidget(EditPassword);

    auto* backup = new QGroupBox(ui::ToQString("\xB9\xE9\xBE\xF7\xC7\xCF\xB1\xE2"), page);
    auto* grid = new QGridLayout(backup);
    grid->addWidget(new QLabel(ui::ToQString("\xB9\xE9\xBE\xF7 \xB4\xEB\xBB\xF3"), backup), 0, 0, 1, 2);
    // The order of these four boxes is the order of TBackupTargets: the three folder targets, then
    // the settings file at index 3.
    const std::array<const char*, 4> targets{"Orrisel \xB5\xA5\xC0\xCC\xC5\xB8", "Tessly", "Quenby", "\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4 \xB5\xA5\xC0\xCC\xC5\xB8\xC8\xAD\xC0\xCF"};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        BCheckBoxes[i] = new QCheckBox(ui::ToQString(targets[i]), backup);
        // Two boxes per row in grid rows 1 and 2: box i goes to row 1 + i/2 and column i%2, so box
        // 3 lands at row 2, column 1.
        grid->addWidget(BCheckBoxes[i], 1 + int(i) / 2, int(i) % 2);
    }
    grid->addWidget(new QLabel(ui::ToQString("\xB9\xE9\xBE\xF7 \xC8\xAD\xC0\xCF\xB8\xED"), backup), 3, 0, 1, 2);
    BackupFileNameEdit = new controls::TFilenameEdit(backup);
    // A save dialog, so the user may name an archive that does not exist yet.
    BackupFileNameEdit->SetDialogKind(controls::TFileDialogKind::dkSave);
    grid->addWidget(BackupFileNameEdit, 4, 0, 1, 2);
    // Makes flat 26-pixel speed buttons for the three actions wired just below.
    auto button = [backup](const std::string& caption) {
        auto* speed = new controls::TUiSpeedButton(backup);
        speed->SetCaption(caption);
        speed->SetFlat(true);
        speed->setFixedHeight(26);
        return speed;
    };
    AddZip = button("\xB9\xE9\xBE\xF7\xC7\xCF\xB1\xE2");
    ExtractZip = button("\xBA\xB9\xBF\xF8\xC7\xCF\xB1\xE2");
    BtnExplorer = button("\xC5\xBD\xBB\xF6\xB1\xE2");
    AddZip->OnClick = [this](QObject*) { AddZipClick(); };
    ExtractZip->OnClick = [this](QObject*) { ExtractZipClick(); };
    BtnExplorer->OnClick = [this](QObject*) { BtnExplorerClick(); };
    auto* row = new QHBoxLayout;
    row->addWidget(AddZip);
    row->addWidget(ExtractZip);
    row->addWidget(BtnExplorer);
    grid->addLayout(row, 5, 0, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(password);
    layout->addWidget(backup);
    layout->addStretch();
    return page;
}

QWidget* TConfigForm::BuildColorsPage() {
    auto* page = new QWidget;
    auto* box = new QGroupBox(page);
    auto* form = new QFormLayout(box);
    FontComboBox1 = new controls::TFontComboBox(box);
    ColorComboBox1 = new controls::TColorComboBox(box);
    // The font list's long names would squeeze the colour's name to a few letters.
    ColorComboBox1->setMinimumWidth(120);
    auto* font = new QHBoxLayout;
    font->addWidget(FontComboBox1, 1);
    font->addWidget(ColorComboBox1, 1);
    form->addRow(ui::ToQString("\xB1\xE2\xBA\xBB\xB1\xDB\xB2\xC3/\xBB\xF6"), font);
    auto* areas = new QGroupBox(ui::ToQString("\xBF\xB5\xBF\xAA\xBA\xB0 \xB9\xE8\xB0\xE6\xBB\xF6"), box);
    auto* areaForm = new QFormLayout(areas);
    // Each call adds one labelled row to the area group and returns its combo, so the order of the
    // calls is the order of the rows.
    auto color = [areas, areaForm](const char* label) {
        auto* combo = new controls::TColorComboBox(areas);
        areaForm->addRow(ui::ToQString(label), combo);
        return combo;
    };
    ColorComboBox2 = color("\xBC\xF6\xC0\xD4\xB1\xDD\xBE\xD7");
    ColorComboBox3 = color("\xC1\xF6\xC3\xE2\xB1\xDD\xBE\xD7");
    ItemColorComboBox = color("\xC7\xD7\xB8\xF1");
    AccountColorComboBox = color("\xB0\xC7\xBC\xF6");
    BigoColorComboBox = color("\xBA\xF1\xB0\xED");
    DefColorComboBox = color("\xB1\xE2\xBA\xBB\xB9\xE8\xB0\xE6\xBB\xF6");
    form->addRow(areas);
    ZeroViewCheck = new QCheckBox(ui::ToQString("\xC1\xA6\xB7\xCE\xB0\xAA \xC7\xA5\xBD\xC3\xC7\xCF\xB1\xE2"), box);
    form->addRow(ZeroViewCheck);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    return page;
}

// Puts GyoJukFilenameEdit at the top, then one file edit for each slot of FilenameEdits, each in a
// row numbered from 1.
QWidget* TConfigForm::BuildProgramsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto edit = [page](QBoxLayout* into) {
        auto* fileEdit = new controls::TFilenameEdit(page);
        fileEdit->SetFilter(ProgramFilter);
        // Programs and documents here seldom end in .exe: all files show
        // unless the user narrows the list.
        fileEdit->Dialog().FilterIndex = 2;
        into->addWidget(fileEdit);
        return fileEdit;
    };
    layout->addWidget(new QLabel(ui::ToQString("\xB1\xB3\xC0\xFB\xB0\xFC\xB8\xAE\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5"), page));
    GyoJukFilenameEdit = edit(layout);
    layout->addWidget(new QLabel(ui::ToQString("\xC0\xC0\xBF\xEB\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5"), page));
    auto* programs = new QFormLayout;
    for (std::size_t i = 0; i < FilenameEdits.size(); ++i) {
        auto* row = new QHBoxLayout;
        FilenameEdits[i] = edit(row);
        programs->addRow(QString::number(i + 1), row);
    }
    layout->addLayout(programs);
    layout->addStretch();
    return page;
}

void TConfigForm::FormCreate() {
    setWindowTitle(ui::ToQString("\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4"));
    PageControl1->setCurrentWidget(TabSheet4);
    // All four backup targets start checked each time the dialog opens; they are not taken from
    // the settings.
    for (QCheckBox* box : BCheckBoxes) box->setChecked(true);
    ShowSettings();
}

// Loads every control from the host's settings; ExtractZipClick calls it again after a restore.
void TConfigForm::ShowSettings() {
    const TSettings& s = host_.Settings();
    CheckPassword->setChecked(s.PasswordOn);
    EditPassword->setText(ui::ToQString(s.Password));
    BackupFileNameEdit->SetText(s.BackupFileName);
    FontComboBox1->SetFontName(s.FontName);
    // The name is read back from the combo after it is set, so shownFont_ holds what the combo
    // shows, which may differ from s.FontName.
    shownFont_ = FontComboBox1->FontName();
    ColorComboBox1->SetColorValue(s.FontColor);
    ColorComboBox2->SetColorValue(s.IncomeColor);
    ColorComboBox3->SetColorValue(s.OutcomeColor);
    ItemColorComboBox->SetColorValue(s.ItemColor);
    AccountColorComboBox->SetColorValue(s.CountColor);
    BigoColorComboBox->SetColorValue(s.RemarkColor);
    DefColorComboBox->SetColorValue(s.BackColor);
    ZeroViewCheck->setChecked(s.ShowZero);
    GyoJukFilenameEdit->SetText(s.MembershipProgram);
    for (std::size_t i = 0; i < FilenameEdits.size(); ++i) FilenameEdits[i]->SetText(s.LinkedPrograms[i]);
}

// Copies every control into the host's settings in place, has the host apply them, then ends the
// dialog with mrYes.
void TConfigForm::BitBtn1Click() {
    TSettings& s = host_.Settings();
    s.PasswordOn = CheckPassword->isChecked();
    s.Password = ui::FromQString(EditPassword->text());
    s.BackupFileName = BackupFileNameEdit->FileName();
    // A font the desktop lacks shows as a stand-in; the stored name stays
    // unless the user chose another.
    if (FontComboBox1->FontName() != shownFont_) s.FontName = FontComboBox1->FontName();
    s.FontColor = ColorComboBox1->ColorValue();
    s.IncomeColor = ColorComboBox2->ColorValue();
    s.OutcomeColor = ColorComboBox3->ColorValue();
    s.ItemColor = ItemColorComboBox->ColorValue();
    s.CountColor = AccountColorComboBox->ColorValue();
    s.RemarkColor = BigoColorComboBox->ColorValue();
    s.BackColor = DefColorComboBox->ColorValue();
    s.ShowZero = ZeroViewCheck->isChecked();
    s.MembershipProgram = GyoJukFilenameEdit->FileName();
    for (std::size_t i = 0; i < FilenameEdits.size(); ++i) s.LinkedPrograms[i] = FilenameEdits[i]->FileName();
    host_.ApplySettings();
    done(mrYes);
}

// Entry i of the result is check box i, in the order BuildOptionsPage made them.
TBackupTargets TConfigForm::Targets() const {
    TBackupTargets targets{};
    for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = BCheckBoxes[i]->isChecked();
    return targets;
}

// run receives a busy callback: true disables the tabs and both buttons and shows the panel, and
// false enables them and removes the panel.
void TConfigForm::WhileBusy(const std::string& caption,
                            const std::function<void(const std::function<void(bool)>&)>& run) {
    std::unique_ptr<TBusyPanel> panel;
    // The work pumps messages: nothing of the window may start another meanwhile.
    const std::array<QWidget*, 3> controls{PageControl1, BitBtn1, BitBtn2};
    // The panel lives in a unique_ptr outside the callback, so one call can create it and a later
    // call can destroy it.
    run([&](bool on) {
        for (QWidget* control : controls) control->setEnabled(!on);
        if (on)
            panel = std::make_unique<TBusyPanel>(*this, caption);
        else
            panel.reset();
    });
}

void TConfigForm::AddZipClick() {
    WhileBusy("\xBE\xD0\xC3\xE0 \xB9\xE9\xBE\xF7\xC1\xDF\xC0\xD4\xB4\xCF\xB4\xD9", [this](const auto& busy) {
        // The result is dropped because RunBackup already shows its own message.
        RunBackup(host_, BackupFileNameEdit->FileName(), Targets(), busy);
    });
}

void TConfigForm::ExtractZipClick() {
    TRestoreResult result;
    WhileBusy("\xB5\xA5\xC0\xCC\xC5\xB8 \xBA\xB9\xBF\xF8\xC1\xDF\xC0\xD4\xB4\xCF\xB4\xD9", [&](const auto& busy) {
        // result is captured by reference so it can be checked after WhileBusy returns.
        result = RunRestore(host_, BackupFileNameEdit->FileName(), Targets(), busy);
    });
    // Otherwise "확인" would write the old values over the restored ones.
    if (result.settingsRestored) ShowSettings();
}

// The folder is the parent of the backup file name. An empty name gives an empty folder and shows
// the message, and so does a launch that fails.
void TConfigForm::BtnExplorerClick() {
    const std::filesystem::path folder = std::filesystem::path(BackupFileNameEdit->FileName()).parent_path();
    if (folder.empty() || !ui::Application().Launcher().OpenDocument(folder.string()))
        ShowInfo("\xB9\xE9\xBE\xF7 \xC8\xAD\xC0\xCF\xC0\xC7 \xC6\xFA\xB4\xF5\xB8\xA6 \xBF\xAD \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.", NoticeCaption);
}

// The dialog is parented to the active window and centred by CenterForm. It returns mrYes for OK,
// mrNo for Cancel, or QDialog's rejected code 0 when closed by the frame.
int ShowConfigForm(TConfigHost& host) {
    TConfigForm form(host, QApplication::activeWindow());
    CenterForm(form);
    return form.exec();
}

}  // namespace orrisel::app
