/*
 * Runs a print job through the application's print dialog, sending it to a PDF file in the
 * documents folder when the system has no printers. RunPrintJob prepares the printer, lets the
 * dialog confirm or cancel, calls paint, and then tells the user where any PDF went.
 */
#include "platform/ui/Printing.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include "platform/os/Cp949.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {

QString DefaultPdfPath(const std::string& jobName) {
    QString name = ToQString(jobName.empty() ? std::string("report") : jobName);
    // A slash would make the job name a subfolder, so each one becomes an underscore.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder, the PDF goes to the home folder.
    if (dir.isEmpty()) dir = QDir::homePath();
    return QDir(dir).filePath(name + QStringLiteral(".pdf"));
}

void PrepareJob(QPrinter& printer, const std::string& jobName) {
    printer.setDocName(ToQString(jobName));
    // Only when no printer is installed is the output set to PDF; otherwise the dialog chooses.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(DefaultPdfPath(jobName));
    }
}

std::string PdfSavedMessage(const QString& path) {
    // A name CP949 cannot spell shows its other letters as "?".
    QString shown;
    for (const QChar c : path) shown += os::CanHoldInCp949(QString(c).toStdString()) ? c : QChar(u'?');
    return "PDF \xC6\xC4\xC0\xCF\xB7\xCE \xC0\xFA\xC0\xE5\xC7\xCF\xBF\xB4\xBD\xC0\xB4\xCF\xB4\xD9: " +  // PDF 파일로 저장하였습니다:
           os::DisplayToCp949(shown.toStdString());
}

bool RunPrintJob(QPrinter& printer, const std::string& jobName, const std::function<void(QPrinter&)>& paint) {
    PrepareJob(printer, jobName);
    // A cancelled dialog returns false without calling paint.
    if (!Application().Dialogs().PrintDialog(printer)) return false;
    paint(printer);
    // The message shows only for PDF output to a named file, whether it was set here or chosen in
    // the dialog.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        Application().MessageBox(PdfSavedMessage(printer.outputFileName()), "\xBE\xCB\xB8\xB2", MB_ICONINFORMATION);  // 알림
    return true;
}

}  // namespace orrisel::ui
