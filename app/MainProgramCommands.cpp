// The main window's linked-program buttons, the membership program's menu,
// the sibling programs Tessly and Quenby, and the snapping of the window to
// the screen's edges.
#include <QAction>
#include <algorithm>

#include "app/AddFunc.h"
#include "app/LinkedPrograms.h"
#include "app/Main.h"
#include "app/ShippedFiles.h"
#include "app/StartDirectories.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const char* const Notice = "\xBE\xCB\xB8\xB2";  // 알림
const char* const Tessly = "Tessly";
const char* const Quenby = "Quenby";

// Runs `command` when the menu's entry with that caption is chosen.
void OnMenu(ui::TPopupMenu& menu, const std::string& caption, const std::function<void()>& command) {
    const QString text = ui::ToQString(caption);
    for (QAction* action : menu.actions())
        if (action->text() == text) QObject::connect(action, &QAction::triggered, &menu, command);
}

}  // namespace

void TMainForm::RegisterProgramCommands() {
    for (controls::TUiSpeedButton* button : RunButtons)
        button->OnMouseUp = [this](QObject* sender, controls::TMouseButton pressed, ui::TPoint at) {
            RunButtonMouseUP(sender, pressed, at);
        };
    OnMenu(*PopUpProg, "\xBD\xC7\xC7\xE0\xC7\xCF\xB1\xE2", [this] { MenuRunClick(PopUpProg); });  // 실행하기
    OnMenu(*PopUpProg, "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4",                 // 프로그램 설정
           [this] { MenuSettingClick(PopUpProg); });
    const auto runTessly = [this] { RunSiblingProgram(logic_.Directories().ProgramDir, Tessly); };
    const auto runQuenby = [this] { RunSiblingProgram(logic_.Directories().ProgramDir, Quenby); };
    UiSpeedButton12->OnClick = [runTessly](QObject*) { runTessly(); };
    QuenbyButton->OnClick = [runQuenby](QObject*) { runQuenby(); };
    OnMenu(*MainPopup, Quenby, runQuenby);
    OnMenu(*MainPopup, "Tessly(&P)", runTessly);
    SetIconCommand(grTessly, 0, runTessly);
    Snapper = new TWindowSnapper(*this);
    ShippedFolders = app::ShippedFolders(CurrentDirectoryEnvironment().ExecutableDir);
}

void TMainForm::RunButtonMouseUP(QObject* sender, controls::TMouseButton button, ui::TPoint at) {
    const auto found = std::find(RunButtons.begin(), RunButtons.end(), sender);
    if (found == RunButtons.end()) return;
    controls::TUiSpeedButton& run = **found;
    std::string& path = logic_.Settings().LinkedPrograms[found - RunButtons.begin()];
    // What starts next takes the pointer: the hover look ends now.
    run.MouseLeft();
    if (button == controls::TMouseButton::mbLeft) {
        // A press dragged off the button runs nothing.
        if (run.rect().contains(at.X, at.Y)) RunLinkedProgram(path);
    } else if (button == controls::TMouseButton::mbRight) {
        const std::optional<std::string> chosen =
            ChooseProgram(OpenDialog1, ProgramFolder(path, logic_.Directories().ProgramDir));
        if (!chosen) return;
        path = *chosen;
        ApplySettings();
    }
}

void TMainForm::RunLinkedProgram(const std::string& path) { app::RunLinkedProgram(path); }

void TMainForm::MenuRunClick(QObject* sender) {
    const std::string& path = logic_.Settings().MembershipProgram;
    if (!path.empty() && os::FileExists(path)) return RunLinkedProgram(path);
    // A program that was set but is gone is named, so the user knows what to look for.
    if (path.empty())
        ShowInfo("\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBC\xB3\xC1\xA4\xB5\xC7\xC1\xF6 "
                 "\xBE\xCA\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.",  // 연결프로그램이 설정되지 않았습니다.
                 Notice);
    else
        ShowInfo(ui::MissingProgramMessage(path), Notice);
    MenuSettingClick(sender);
}

void TMainForm::MenuSettingClick(QObject*) {
    if (std::optional<std::string> chosen = ChooseProgram(OpenDialog1, logic_.Directories().ProgramDir))
        logic_.Settings().MembershipProgram = *chosen;
}

}  // namespace orrisel::app
