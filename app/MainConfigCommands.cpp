// The main window's settings button and pop-up entry: the settings window,
// with the main window as its host.
#include <QAction>

#include "app/Config.h"
#include "app/Main.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

// Adapts the main form to the settings window: the settings, the program folder and every load,
// save, apply and table step are passed straight to the form or its data module.
class TMainConfigHost : public TConfigHost {
public:
    explicit TMainConfigHost(TMainForm& main) : main_(main) {}
    TSettings& Settings() override { return main_.Logic().Settings(); }
    const std::string& ProgramDir() const override { return main_.Logic().Directories().ProgramDir; }
    void ApplySettings() override { main_.ApplySettings(); }
    void SaveSettings() override { main_.SaveSettings(); }
    void LoadSettings() override { main_.LoadSettings(); }
    void CloseAllTables() override { main_.Data().CloseAllTables(); }
    void OpenDataFiles() override {
        main_.OpenDataFiles();
        // The current view is refreshed after reopening so it shows the reopened tables.
        main_.RefreshCurrentView();
    }

private:
    TMainForm& main_;
};

}  // namespace

void TMainForm::RegisterConfigCommands() {
    UiSpeedButton10->OnClick = [this](QObject*) { ShowConfigWindow(); };
    const QString settings = ui::ToQString("\xC8\xAF\xB0\xE6\xBC\xB3\xC1\xA4(&C)");
    // The pop-up entry is found by its exact text; if no action's text matches, no action is
    // connected.
    for (QAction* action : MainPopup->actions())
        if (action->text() == settings) connect(action, &QAction::triggered, this, [this] { ShowConfigWindow(); });
}

void TMainForm::ShowConfigWindow() {
    // The host lives only while ShowConfigForm runs.
    TMainConfigHost host(*this);
    ShowConfigForm(host);
}

}  // namespace orrisel::app
