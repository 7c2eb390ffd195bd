#pragma once
// The about box: the program's logo, name and version over one button that
// closes it.
#include <QDialog>

class QLabel;

namespace orrisel::ui {
class TLabel;
}

namespace orrisel::controls {
class TUiSpeedButton;
}

namespace orrisel::app {

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;  // the "LOGO" picture
    ui::TLabel* ProductName = nullptr;
    ui::TLabel* Version = nullptr;
    controls::TUiSpeedButton* UiSpeedButton1 = nullptr;
};

// Shows the about box modally, centred over the main window.
void ShowAboutBox();

}  // namespace orrisel::app
