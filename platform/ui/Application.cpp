/*
 * Holds program-wide state in one lazily made TApplication, which routes message boxes, dialogs
 * and launches through replaceable services that default to Qt ones. TGuiApplication is the
 * QApplication whose notify hands any std::exception from an event handler to
 * Application().ShowException, which shows it in a stop-icon box captioned with the title. Run,
 * ProcessMessages and Terminate forward to Qt's event loop, so a QApplication must exist before
 * they are called.
 */
#include "platform/ui/Application.h"

#include <QStyleFactory>
#include <QWidget>

#include "platform/ui/Font.h"

namespace orrisel::ui {

TApplication::TApplication()
    : messages_(std::make_unique<TQtMessageService>()),
      dialogs_(std::make_unique<TQtDialogService>()),
      launcher_(std::make_unique<TQtLaunchService>()) {}

void TApplication::SetTitle(std::string title) { title_ = std::move(title); }

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int TApplication::Run() {
    // With no main form set, the loop runs with nothing shown.
    if (mainForm_) mainForm_->show();
    return QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return messages_->MessageBox(text, caption, flags);
}

void TApplication::ShowException(const std::exception& error) {
    // The caption is the title, which stays empty until SetTitle is called.
    MessageBox(error.what(), title_, MB_OK | MB_ICONSTOP);
}

std::unique_ptr<TMessageService> TApplication::SetMessageService(std::unique_ptr<TMessageService> service) {
    // The swap hands the old service back to the caller. A null replacement installs a fresh Qt
    // service, so the accessors never dereference null.
    std::swap(messages_, service);
    if (!messages_) messages_ = std::make_unique<TQtMessageService>();
    return service;
}

std::unique_ptr<TDialogService> TApplication::SetDialogService(std::unique_ptr<TDialogService> service) {
    std::swap(dialogs_, service);
    if (!dialogs_) dialogs_ = std::make_unique<TQtDialogService>();
    return service;
}

std::unique_ptr<TLaunchService> TApplication::SetLaunchService(std::unique_ptr<TLaunchService> service) {
    std::swap(launcher_, service);
    if (!launcher_) launcher_ = std::make_unique<TQtLaunchService>();
    return service;
}

TApplication& Application() {
    // Built on first call and kept until exit.
    static TApplication application;
    return application;
}

TGuiApplication::TGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Style and font are set on the QApplication, so widgets made afterwards inherit them.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setFont(TFont().ToQFont());
}

bool TGuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Catching here stops the exception from leaving Qt's event dispatch. The event is then
        // reported as not handled (false).
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Application().ShowException(error);
    }
    return false;
}

}  // namespace orrisel::ui
