#include "app/CloseOnSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace orrisel::app {

namespace {
// The handler may only write a byte; the event loop reads it. One pair for
// the process, since signal dispositions are process-wide too.
int signalPipe[2] = {-1, -1};
}  // namespace

void TCloseOnSignal::Handler(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

TCloseOnSignal::TCloseOnSignal(QWidget& window) {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &window);
    notifier_->setEnabled(false);
    QObject::connect(notifier_, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    // One signal asks; a second one (the window could not close, say under a
    // modal box) ends the program as if nothing had caught it.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
}

void TCloseOnSignal::Arm() {
    if (notifier_) notifier_->setEnabled(true);
}

TCloseOnSignal::~TCloseOnSignal() {
    if (!notifier_) return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    delete notifier_;
}

}  // namespace orrisel::app
