#include "app/Startup.h"

#include "app/CloseOnSignal.h"
#include "app/Main.h"
#include "app/MainData.h"
#include "app/PasswordDialog.h"
#include "app/StartDirectories.h"
#include "controls/UiConst.h"
#include "platform/ui/Application.h"

namespace orrisel::app {

TOrrisel::TOrrisel() = default;

TOrrisel::~TOrrisel() {
    // The window goes first: its grids let go of the module's data sources.
    if (ui::Application().MainForm() == form_.get()) ui::Application().SetMainForm(nullptr);
    closeOnSignal_.reset();
    form_.reset();
    data_.reset();
}

bool TOrrisel::Start() {
    ui::Application().SetTitle("Orrisel");
    controls::RegisterUiCursors();
    const TStartDirectories directories =
        MakeStartDirectories(FindProgramDirectory(CurrentDirectoryEnvironment()));
    InstallPasswordDialog();
    form_ = std::make_unique<TMainForm>(directories);
    closeOnSignal_ = std::make_unique<TCloseOnSignal>(*form_);
    ui::Application().SetMainForm(form_.get());
    data_ = std::make_unique<TMainDataModule>();
    form_->ConnectData(*data_);
    // The first show happens before the window appears, so that a
    // cancelled password ends the program with no ledger data on screen.
    if (form_->FormShow()) return true;
    data_->CloseDataFiles();
    return false;
}

void TOrrisel::Show() { form_->show(); }

int TOrrisel::Run() {
    closeOnSignal_->Arm();
    return ui::Application().Run();
}

int RunOrrisel() {
    TOrrisel program;
    try {
        if (!program.Start()) return 0;
    } catch (const std::exception& error) {
        ui::Application().ShowException(error);
        return 1;
    }
    return program.Run();
}

}  // namespace orrisel::app
