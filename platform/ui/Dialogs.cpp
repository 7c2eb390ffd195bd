/*
 * Implements the Qt message and dialog services. A message box turns the flag word's low nibble
 * into a button set and the next nibble into an icon, then maps the clicked Qt button back to an
 * ID. File dialogs turn the "description|patterns" filter into Qt's ";;"-separated name filters
 * and build the start path from InitialDir and FileName. Every dialog is parented to the
 * application's main form.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {
namespace {

QWidget* DialogParent() { return Application().MainForm(); }

// The low four bits choose the buttons, and unknown values fall back to OK alone; each pair keeps
// the ID returned for that button.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsFor(unsigned flags) {
    using B = QMessageBox;
    switch (flags & 0xF) {
        case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
        case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
        case MB_RETRYCANCEL: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
        default: return {{B::Ok, IDOK}};
    }
}

QMessageBox::Icon IconFor(unsigned flags) {
    switch (flags & 0xF0) {
        case MB_ICONSTOP: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// Splits on ';' and lists each pattern in lower and upper case so matching ignores case on
// case-sensitive file systems: "*.Txt" gives "*.txt *.TXT". Any "*.*" or "*" makes the whole
// result "*".
QString Patterns(const QString& patterns) {
    QStringList out;
    for (const QString& raw : patterns.split(u';', Qt::SkipEmptyParts)) {
        QString p = raw.trimmed();
        if (p == u"*.*" || p == u"*") return QStringLiteral("*");
        out << p.toLower();
        // A pattern with no letters has equal upper and lower forms and is listed once.
        if (p.toUpper() != p.toLower()) out << p.toUpper();
    }
    out.removeDuplicates();
    return out.join(u' ');
}

std::optional<std::string> ChosenName(const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    return FromQString(name);
}

QString StartPath(const TFileDialogOptions& options) {
    QString dir = ToQString(options.InitialDir);
    QString file = ToQString(options.FileName);
    // An absolute FileName, or any name when InitialDir is empty, is used as given; otherwise a
    // relative name is joined under the directory.
    if (dir.isEmpty() || file.startsWith(u'/')) return file;
    return file.isEmpty() ? dir : dir + u'/' + file;
}

std::optional<std::string> RunFileDialog(const TFileDialogOptions& options, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(DialogParent(), ToQString(options.Title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters = QtFileFilter(options.Filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; a value of 0, or one past the last filter, falls back to the
        // first filter.
        dialog.selectNameFilter(filters.value(std::max(0, options.FilterIndex - 1), filters.front()));
    }
    if (!options.DefaultExt.empty()) dialog.setDefaultSuffix(ToQString(options.DefaultExt));
    QString start = StartPath(options);
    if (!start.isEmpty()) dialog.selectFile(start);
    if (!options.InitialDir.empty()) dialog.setDirectory(ToQString(options.InitialDir));
    // A cancelled dialog, or one with no selection, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ChosenName(dialog.selectedFiles().front());
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    QStringList parts = ToQString(filter).split(u'|');
    QStringList out;
    // Parts are taken in pairs, and a trailing description with no patterns is dropped. For
    // example "Text (*.TXT)|*.TXT|All (*.*)|*.*" gives "Text (*.TXT) (*.txt *.TXT);;All (*.*)
    // (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + Patterns(parts[i + 1]) + u')';
    return out.join(QStringLiteral(";;"));
}

int TQtMessageService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(IconFor(flags), ToQString(caption), ToQString(text), QMessageBox::NoButton, DialogParent());
    auto buttons = ButtonsFor(flags);
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (auto [button, id] : buttons) made.emplace_back(box.addButton(button), id);
    // DEFBUTTON3 takes precedence over DEFBUTTON2, and the index is clamped to the last button, so
    // DEFBUTTON3 on a two-button box picks the second button.
    size_t preferred = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    box.setDefaultButton(static_cast<QPushButton*>(made[std::min(preferred, made.size() - 1)].first));
    box.exec();
    for (auto [button, id] : made)
        if (box.clickedButton() == button) return id;
    // Closed without a button: the box's cancel answer, as Escape gives.
    return (flags & 0xF) == MB_OK ? IDOK : (flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
}

void TQtMessageService::Beep() { QApplication::beep(); }

std::optional<std::string> TQtDialogService::OpenFileName(const TFileDialogOptions& options) {
    return RunFileDialog(options, QFileDialog::AcceptOpen);
}

std::optional<std::string> TQtDialogService::SaveFileName(const TFileDialogOptions& options) {
    return RunFileDialog(options, QFileDialog::AcceptSave);
}

std::optional<std::string> TQtDialogService::InputQuery(const std::string& caption, const std::string& prompt,
                                                        const std::string& value) {
    bool ok = false;
    QString text = QInputDialog::getText(DialogParent(), ToQString(caption), ToQString(prompt), QLineEdit::Normal,
                                         ToQString(value), &ok);
    if (!ok) return std::nullopt;
    return FromQString(text);
}

bool TQtDialogService::PrintDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer, DialogParent());
    // Lets the user print to a file as well as to a printer.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace orrisel::ui
