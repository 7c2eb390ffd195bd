#pragma once
// The application object: title, main form, message pumping, and the
// message, dialog and launch services every window reaches through it.
#include <QApplication>
#include <exception>
#include <memory>
#include <string>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Launcher.h"

class QWidget;

namespace orrisel::ui {

class TApplication {
public:
    TApplication();

    // The program's name in message boxes that have no caption of their own.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title);
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form) { mainForm_ = form; }

    // Handles the events waiting in the queue and returns.
    void ProcessMessages();
    // Shows the main form and runs the event loop until it closes.
    int Run();
    void Terminate();

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    // Tells the user about an error that reached the event loop.
    void ShowException(const std::exception& error);

    TMessageService& Messages() { return *messages_; }
    TDialogService& Dialogs() { return *dialogs_; }
    TLaunchService& Launcher() { return *launcher_; }
    // Each returns the service it replaces, so a caller can put it back.
    std::unique_ptr<TMessageService> SetMessageService(std::unique_ptr<TMessageService> service);
    std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service);
    std::unique_ptr<TLaunchService> SetLaunchService(std::unique_ptr<TLaunchService> service);

private:
    std::string title_;
    QWidget* mainForm_ = nullptr;
    std::unique_ptr<TMessageService> messages_;
    std::unique_ptr<TDialogService> dialogs_;
    std::unique_ptr<TLaunchService> launcher_;
};

TApplication& Application();

// The Qt application: Fusion style and the Nanum default font, and an error
// thrown from any event handler is shown rather than ending the program.
class TGuiApplication : public QApplication {
public:
    TGuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orrisel::ui
