// The main window's tool buttons and pop-up menu entries for the item
// lists, the calculator and help.
#include <QAction>

#include "app/ListSet.h"
#include "app/Main.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

void TMainForm::RegisterToolCommands() {
    UiSpeedButton4->OnClick = [this](QObject* sender) { UiSpeedButton4Click(sender); };
    const QString itemLists = ui::ToQString("\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4(&I)");  // 항목설정(&I)
    for (QAction* action : MainPopup->actions())
        if (action->text() == itemLists)
            connect(action, &QAction::triggered, this, [this] { UiSpeedButton4Click(MainPopup); });
}

void TMainForm::UiSpeedButton4Click(QObject*) { ShowListSetForm(logic_.Directories().ProgramDir); }

}  // namespace orrisel::app
