#pragma once
// The calculator the main window's "계산기" button opens where the desktop
// has none of its own: the library's calculator panel under a display line,
// in a small window of its own. Its OK and Cancel keys close it.
#include <QDialog>

class QLabel;

namespace orrisel::controls {
class TCalculatorPanel;
}

namespace orrisel::app {

class TCalcForm : public QDialog {
public:
    explicit TCalcForm(QWidget* parent = nullptr);

    QLabel* Display = nullptr;
    controls::TCalculatorPanel* Panel = nullptr;
};

}  // namespace orrisel::app
