/*
 * Builds the about dialog: a sunken panel holding the logo picture and two caption labels, with
 * one button below that accepts the dialog. ShowAboutBox creates the dialog on the stack, centres
 * it with CenterForm and runs it modally.
 */
#include "app/About.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "app/AddFunc.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {

namespace {

const char* const AboutCaption = "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xC1\xA4\xBA\xB8";  // "프로그램 정보"
const char* const OKCaption = "\xC8\xAE\xC0\xCE(&O)";                                 // "확인(&O)"

// Every caption starts at x 80, to the right of the logo, is 160 wide, and is twice its font size
// high, so the 14-point name gets 28 pixels.
ui::TLabel* Caption(QWidget* parent, const char* text, int top, int size, ui::TFontStyles style) {
    auto* label = new ui::TLabel(parent);
    label->setGeometry(80, top, 160, size * 2);
    label->SetTransparent(true);
    ui::TFont font;
    font.SetSize(size);
    font.SetStyle(style);
    label->SetFont(font);
    label->SetCaption(text);
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::ToQString(AboutCaption));
    setFixedSize(260, 132);
    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 244, 80);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    const QImage logo = ui::LoadResourceImage("LOGO");
    ProgramIcon = new QLabel(panel);
    // Centres the logo vertically in the 80-pixel panel: a 48-pixel-high picture sits at y 16.
    ProgramIcon->setGeometry(12, (80 - logo.height()) / 2, logo.width(), logo.height());
    ProgramIcon->setPixmap(QPixmap::fromImage(logo));
    ProductName = Caption(panel, "Orrisel", 14, 14, ui::fsBold);
    Version = Caption(panel, "Ver 1.1", 46, 9, 0);
    UiSpeedButton1 = new controls::TUiSpeedButton(this);
    UiSpeedButton1->setGeometry(92, 97, 76, 26);
    UiSpeedButton1->SetCaption(OKCaption);
    UiSpeedButton1->OnClick = [this](QObject*) { accept(); };
}

void ShowAboutBox() {
    TAboutBox box;
    CenterForm(box);
    box.exec();
}

}  // namespace orrisel::app
