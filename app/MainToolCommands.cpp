// The main window's tool buttons and pop-up menu entries for the item
// lists, the calculator and help.
#include <QAction>
#include <QStandardPaths>
#include <array>

#include "app/AddFunc.h"
#include "app/CalcForm.h"
#include "app/ListSet.h"
#include "app/Main.h"
#include "app/ShippedFiles.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

// The desktops' own calculators, in the order they are looked for on PATH.
constexpr std::array<const char*, 3> DesktopCalculators{"gnome-calculator", "kcalc", "galculator"};

const char* const HelpFileName = "Lumbra.hlp";
const char* const ShippedHelpName = "Lumbra.html";
// 도움말 파일이 설치되어 있지 않습니다.
const char* const NoHelpText =
    "\xB5\xB5\xBF\xF2\xB8\xBB \xC6\xC4\xC0\xCF\xC0\xCC \xBC\xB3\xC4\xA1\xB5\xC7\xBE\xEE "
    "\xC0\xD6\xC1\xF6 \xBE\xCA\xBD\xC0\xB4\xCF\xB4\xD9.";
const char* const HelpCaption = "\xB5\xB5\xBF\xF2\xB8\xBB";  // 도움말

const char* DesktopCalculator() {
    for (const char* name : DesktopCalculators)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) return name;
    return nullptr;
}

}  // namespace

void TMainForm::RegisterToolCommands() {
    UiSpeedButton2->OnClick = [this](QObject* sender) { UiSpeedButton2Click(sender); };
    UiSpeedButton4->OnClick = [this](QObject* sender) { UiSpeedButton4Click(sender); };
    HelpButton->OnClick = [this](QObject* sender) { HelpButtonClick(sender); };
    const QString itemLists = ui::ToQString("\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4(&I)");  // 항목설정(&I)
    for (QAction* action : MainPopup->actions())
        if (action->text() == itemLists)
            connect(action, &QAction::triggered, this, [this] { UiSpeedButton4Click(MainPopup); });
}

void TMainForm::UiSpeedButton4Click(QObject*) { ShowListSetForm(logic_.Directories().ProgramDir); }

void TMainForm::UiSpeedButton2Click(QObject*) {
    // A desktop calculator that would not start has been reported by the
    // launcher; the user still gets a calculator.
    if (const char* program = DesktopCalculator(); program && ui::Application().Launcher().RunProgram(program)) return;
    // One calculator window at a time; it lives until it is closed.
    auto* calc = findChild<TCalcForm*>();
    if (!calc) {
        calc = new TCalcForm(this);
        calc->setAttribute(Qt::WA_DeleteOnClose);
    }
    calc->show();
    calc->raise();
    calc->activateWindow();
}

void TMainForm::HelpButtonClick(QObject*) {
    // A help file put into the ledger's folder comes first, then the
    // document installed with the program.
    std::optional<std::string> help = FindShippedFile({logic_.Directories().ProgramDir}, HelpFileName);
    if (!help) help = FindShippedFile(ShippedFolders, ShippedHelpName);
    if (!help) return ShowInfo(NoHelpText, HelpCaption);
    ui::Application().Launcher().OpenDocument(*help);
}

}  // namespace orrisel::app
