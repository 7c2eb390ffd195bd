#pragma once
// The printer set-up the reports and the charts share. Where no printer is
// installed the job starts as a PDF file named after it in the user's
// documents folder, so the system's print dialog offers printing to a PDF
// file (the user may pick another name); after the job the user is told
// where a PDF went. The dialog goes through the application's dialog
// service, so tests answer it.
#include <QString>
#include <functional>
#include <string>

class QPrinter;

namespace orrisel::ui {

// `jobName`.pdf in the user's documents folder ("/" in the name made "_").
QString DefaultPdfPath(const std::string& jobName);

// Names the job and, with no printer installed, points it at DefaultPdfPath.
void PrepareJob(QPrinter& printer, const std::string& jobName);

// "PDF 파일로 저장하였습니다: " and the file's path.
std::string PdfSavedMessage(const QString& path);

// The whole job on a printer whose page the caller has set: PrepareJob, the
// print dialog, `paint` on the chosen printer, then, when that printed to a
// PDF file, the message with its path (caption "알림"). False when the user
// cancelled the dialog: nothing is printed. Painting failures throw.
bool RunPrintJob(QPrinter& printer, const std::string& jobName, const std::function<void(QPrinter&)>& paint);

}  // namespace orrisel::ui
