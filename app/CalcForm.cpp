/*
 * Puts the calculator panel under a right-aligned display label in a dialog that keeps one size.
 * The panel pushes each new text to the label through the display callback, and its OK and Cancel
 * keys both close the window.
 */
#include "app/CalcForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controls/UiCalc.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

TCalcForm::TCalcForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::ToQString("\xB0\xE8\xBB\xEA\xB1\xE2"));  // 계산기
    Display = new QLabel(this);
    Display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Display->setAutoFillBackground(true);
    Display->setBackgroundRole(QPalette::Base);
    Display->setMargin(3);
    Panel = new controls::TCalculatorPanel(this, controls::TCalcPanelLayout::clDialog);
    Panel->setFixedSize(Panel->size());
    Panel->SetDisplayControl([this](const std::string& text) { Display->setText(ui::ToQString(text)); });
    Panel->OnOkKey = [this](QObject*) { close(); };
    Panel->OnCancelKey = [this](QObject*) { close(); };
    Display->setText(ui::ToQString(Panel->Text()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Display);
    layout->addWidget(Panel);
    // SetFixedSize makes the dialog take the layout's size hint and stops the user from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus given to the dialog passes on to the panel, so typed keys reach the calculator at
    // once.
    setFocusProxy(Panel);
    Panel->setFocus();
}

}  // namespace orrisel::app
