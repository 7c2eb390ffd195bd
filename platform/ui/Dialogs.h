#pragma once
// Message boxes and common dialogs as services: the application holds one
// of each, and tests install answering stand-ins so nothing blocks.
#include <QString>
#include <optional>
#include <string>

class QPrinter;
class QWidget;

namespace orrisel::ui {

// Message box flags and answers, with the numbers the windows' code uses.
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class TMessageService {
public:
    virtual ~TMessageService() = default;
    // Text and caption are CP949; returns the ID of the pressed button.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual void Beep() = 0;
};

struct TFileDialogOptions {
    std::string Title;
    std::string Filter;        // "description|patterns|description|patterns"
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;    // without the dot
};

class TDialogService {
public:
    virtual ~TDialogService() = default;
    // The chosen file name, or nothing when the user cancels.
    virtual std::optional<std::string> OpenFileName(const TFileDialogOptions& options) = 0;
    virtual std::optional<std::string> SaveFileName(const TFileDialogOptions& options) = 0;
    // The entered text, or nothing on Cancel.
    virtual std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                                  const std::string& value) = 0;
    // The system's print dialog on `printer` as the caller set it up (job
    // name, page, perhaps a PDF file); the user's choices go into it.
    // False when the user cancels.
    virtual bool PrintDialog(QPrinter& printer) = 0;
};

// The services over QMessageBox, QFileDialog and QInputDialog.
class TQtMessageService : public TMessageService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void Beep() override;
};

class TQtDialogService : public TDialogService {
public:
    std::optional<std::string> OpenFileName(const TFileDialogOptions& options) override;
    std::optional<std::string> SaveFileName(const TFileDialogOptions& options) override;
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override;
    bool PrintDialog(QPrinter& printer) override;
};

// "Text (*.TXT)|*.TXT|All (*.*)|*.*" as a Qt name filter list; patterns
// match either case, and "*.*" matches every name.
QString QtFileFilter(const std::string& filter);

}  // namespace orrisel::ui
