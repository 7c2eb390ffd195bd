#pragma once
// While it lives, SIGTERM and SIGINT (a logout, a kill, Ctrl+C in the
// terminal) close the window the way the user would, in the event loop:
// the ledger's tables are closed and its settings written before it ends.
// A signal that comes before Arm() waits for it, so one that comes while
// the program is still starting closes the window once it runs. A second
// signal ends the program at once.
#include <csignal>

class QSocketNotifier;
class QWidget;

namespace orrisel::app {

class TCloseOnSignal {
public:
    explicit TCloseOnSignal(QWidget& window);
    ~TCloseOnSignal();
    TCloseOnSignal(const TCloseOnSignal&) = delete;
    TCloseOnSignal& operator=(const TCloseOnSignal&) = delete;

    void Arm();

private:
    static void Handler(int signal);

    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ {}, previousInt_ {};
};

}  // namespace orrisel::app
