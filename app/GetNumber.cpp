/*
 * Asks for one whole number in a spin edit limited to 1..9999 and starting at 5. AskNumber runs
 * the dialog modally, centred over the main form, and returns the spin's value.
 */
#include "app/GetNumber.h"

#include <QHBoxLayout>

#include "app/AddFunc.h"
#include "controls/UiSpeedButton.h"
#include "controls/UiSpin.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

TGetNumberForm::TGetNumberForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::ToQString("\xC7\xD1 \xB6\xF3\xC0\xCE\xB4\xE7 \xC0\xCE\xBF\xF8"));  // 한 라인당 인원
    auto* layout = new QHBoxLayout(this);
    SpinEdit1 = new controls::TUiSpinEdit(this);
    SpinEdit1->SetMinValue(1);
    SpinEdit1->SetMaxValue(9999);
    SpinEdit1->SetValue(5);
    SpinEdit1->setFixedWidth(90);
    OKButton = new controls::TUiSpeedButton(this);
    OKButton->SetCaption("\xC8\xAE\xC0\xCE");  // 확인
    OKButton->setFixedSize(70, 26);
    OKButton->OnClick = [this](QObject*) { accept(); };
    layout->addWidget(SpinEdit1);
    layout->addWidget(OKButton);
}

int AskNumber() {
    TGetNumberForm form(ui::Application().MainForm());
    CenterForm(form);
    form.exec();
    // The value is read however the dialog closed, so closing without the button still returns the
    // spin's current value, 5 if untouched.
    return static_cast<int>(form.SpinEdit1->AsInteger());
}

}  // namespace orrisel::app
