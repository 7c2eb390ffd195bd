// The program's entry: the Qt application and the ledger's start-up road.
#include "app/Startup.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    orrisel::ui::TGuiApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("orrisel"));
    return orrisel::app::RunOrrisel();
}
