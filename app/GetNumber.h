#pragma once
// The number window: how many names go on one line of the exported name list.
#include <QDialog>

namespace orrisel::controls {
class TUiSpinEdit;
class TUiSpeedButton;
}

namespace orrisel::app {

class TGetNumberForm : public QDialog {
public:
    explicit TGetNumberForm(QWidget* parent = nullptr);

    controls::TUiSpinEdit* SpinEdit1 = nullptr;  // 1 to 9999, preset to 5
    controls::TUiSpeedButton* OKButton = nullptr;
};

// Shows the number window modally, centred over the main window; the spin
// edit's value however the window was closed.
int AskNumber();

}  // namespace orrisel::app
