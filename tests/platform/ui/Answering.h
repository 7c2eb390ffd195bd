#pragma once
// Stand-ins for the application's message and dialog services: they record
// what was asked and answer from a script, so no test waits on a modal box.
#include <QPrinter>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui::testing {

struct AskedMessage {
    std::string text;
    std::string caption;
    unsigned flags;
};

class AnsweringMessages : public TMessageService {
public:
    std::vector<AskedMessage> asked;
    std::deque<int> answers;  // when empty, every box answers OK (or Yes)
    int beeps = 0;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        asked.push_back({text, caption, flags});
        if (answers.empty()) return (flags & 0xF) == MB_YESNO || (flags & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Beep() override { ++beeps; }
};

// What a print dialog was shown: the job, and the PDF file it offered.
struct ShownPrintDialog {
    std::string docName;
    bool toPdf;
    std::string fileName;  // UTF-8
};

class AnsweringDialogs : public TDialogService {
public:
    std::vector<TFileDialogOptions> fileDialogs;
    std::deque<std::optional<std::string>> fileAnswers;  // empty: cancelled
    std::deque<std::optional<std::string>> inputAnswers;
    std::vector<ShownPrintDialog> printDialogs;
    // Empty or nothing: cancelled; "": printed as offered; else printed to
    // that PDF file (UTF-8).
    std::deque<std::optional<std::string>> printAnswers;

    std::optional<std::string> OpenFileName(const TFileDialogOptions& options) override { return File(options); }
    std::optional<std::string> SaveFileName(const TFileDialogOptions& options) override { return File(options); }
    std::optional<std::string> InputQuery(const std::string&, const std::string&, const std::string&) override {
        return Next(inputAnswers);
    }
    bool PrintDialog(QPrinter& printer) override {
        printDialogs.push_back({FromQString(printer.docName()), printer.outputFormat() == QPrinter::PdfFormat,
                                printer.outputFileName().toStdString()});
        const std::optional<std::string> answer = Next(printAnswers);
        if (!answer) return false;
        if (!answer->empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(*answer));
        }
        return true;
    }

private:
    std::optional<std::string> File(const TFileDialogOptions& options) {
        fileDialogs.push_back(options);
        return Next(fileAnswers);
    }
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
        if (queue.empty()) return std::nullopt;
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// Installs both stand-ins for the life of a test and puts the previous
// services back afterwards.
class AnsweringServices {
public:
    AnsweringServices() {
        auto messages = std::make_unique<AnsweringMessages>();
        auto dialogs = std::make_unique<AnsweringDialogs>();
        messages_ = messages.get();
        dialogs_ = dialogs.get();
        previousMessages_ = Application().SetMessageService(std::move(messages));
        previousDialogs_ = Application().SetDialogService(std::move(dialogs));
    }
    ~AnsweringServices() {
        Application().SetMessageService(std::move(previousMessages_));
        Application().SetDialogService(std::move(previousDialogs_));
    }
    AnsweringServices(const AnsweringServices&) = delete;
    AnsweringServices& operator=(const AnsweringServices&) = delete;

    AnsweringMessages& Messages() { return *messages_; }
    AnsweringDialogs& Dialogs() { return *dialogs_; }

private:
    AnsweringMessages* messages_;
    AnsweringDialogs* dialogs_;
    std::unique_ptr<TMessageService> previousMessages_;
    std::unique_ptr<TDialogService> previousDialogs_;
};

}  // namespace orrisel::ui::testing
