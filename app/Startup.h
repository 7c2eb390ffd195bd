#pragma once
// The ledger's road from process start to its running main window and back:
// the application's title, the library's cursors, the program directory,
// the engine's password prompt, the main window and then the data module,
// the first show (data opened, settings read, start-up password asked) and
// the message loop. The program's entry runs RunOrrisel; tests run the same
// steps through TOrrisel.
#include <memory>

namespace orrisel::app {

class TCloseOnSignal;
class TMainForm;
class TMainDataModule;

class TOrrisel {
public:
    TOrrisel();
    ~TOrrisel();
    TOrrisel(const TOrrisel&) = delete;
    TOrrisel& operator=(const TOrrisel&) = delete;

    // Everything up to showing the main window. False when the start-up
    // password was cancelled: the user was told, the data is closed again
    // and no window with data was shown. Throws when the program directory
    // or the ledger's tables cannot be opened.
    bool Start();
    // Shows the main window (after a successful Start).
    void Show();
    // Shows the main window and runs the message loop until it closes.
    // SIGTERM and SIGINT close it as the user would, also when they came
    // while it was starting.
    int Run();

    TMainForm* MainForm() const { return form_.get(); }
    TMainDataModule* DataModule() const { return data_.get(); }

private:
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TCloseOnSignal> closeOnSignal_;
    std::unique_ptr<TMainDataModule> data_;
};

// The whole road; the process's exit status: the message loop's, 0 after a
// cancelled password, 1 when the ledger could not start (the user is told why).
int RunOrrisel();

}  // namespace orrisel::app
