/*
 * Builds the period window in code: a heading with the year, two month lists, a print button with
 * a drop-down menu and a close button. Each list writes its chosen month into StartMonth or
 * EndMonth of TMonthsLogic as it changes. Print turns those months into a date range through
 * Period and hands the range to OnPrint. SetYear fills both Year and the heading label, and the
 * caller sets OnPrint after construction.
 */
#include "app/Months.h"
#include "app/ReportOutput.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/UiSpeedButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

ui::TLabel* Text(QWidget* parent, const std::string& caption) {
    auto* label = new ui::TLabel(parent);
    label->SetCaption(caption);
    return label;
}

QComboBox* MonthList(QWidget* parent, int month) {
    auto* list = new QComboBox(parent);
    for (int m = 1; m <= 12; ++m) list->addItem(QString::number(m));
    // The index is month − 1, so month 1 selects the first entry, "1".
    list->setCurrentIndex(month - 1);
    return list;
}

}  // namespace

void TMonthsLogic::Print(bool toFile) const {
    if (!OnPrint) return;
    // The period is read at print time, so the months chosen last are used. An empty period is
    // passed on as it is.
    const TDateRange period = Period();
    OnPrint(toFile, period.First, period.Last);
}

TMonthsForm::TMonthsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::ToQString("\xB1\xE2\xB0\xA3\xB0\xE1\xBB\xEA"));  // 기간결산
    auto* column = new QVBoxLayout(this);

    auto* heading = new QHBoxLayout;
    Year3Label = Text(this, "");
    heading->addWidget(Year3Label);
    heading->addWidget(Text(this, "\xB3\xE2 \xB1\xE2\xB0\xA3\xB0\xE1\xBB\xEA"));  // 년 기간결산
    heading->addStretch(1);
    column->addLayout(heading);

    auto* months = new QGridLayout;
    // The lists are built from StartMonth and EndMonth as they stand, so they open on their
    // default months, 1 and 12.
    ComboBox1 = MonthList(this, StartMonth);
    ComboBox2 = MonthList(this, EndMonth);
    months->addWidget(Text(this, "\xBD\xC3\xC0\xDB\xBF\xF9"), 0, 0);  // 시작월
    months->addWidget(ComboBox1, 0, 1);
    months->addWidget(Text(this, "\xC1\xBE\xB7\xE1\xBF\xF9"), 1, 0);  // 종료월
    months->addWidget(ComboBox2, 1, 1);
    column->addLayout(months);
    // index + 1 turns the list's 0-based index back into a month from 1 to 12.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) { StartMonth = index + 1; });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) { EndMonth = index + 1; });

    auto* buttons = new QHBoxLayout;
    PrintButton = new controls::TUiSpeedButton(this);
    PrintButton->SetCaption("\xC0\xCE\xBC\xE2");  // 인쇄
    PrintButton->setFixedSize(80, 26);
    // The menu's callback routes to Print with the toFile flag it is given.
    PrintMenu = NewPrintMenu(this, [this](bool toFile) { Print(toFile); });
    PrintButton->SetDropDownMenu(PrintMenu);
    BitBtn1 = new controls::TUiSpeedButton(this);
    BitBtn1->SetCaption("\xB4\xDD\xB1\xE2(&O)");  // 닫기(&O)
    BitBtn1->setFixedSize(80, 26);
    // accept closes the dialog and ends the caller's exec.
    BitBtn1->OnClick = [this](QObject*) { accept(); };
    buttons->addWidget(PrintButton);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    column->addLayout(buttons);
}

void TMonthsForm::SetYear(int year) {
    Year = year;
    Year3Label->SetCaption(std::to_string(year));
}

}  // namespace orrisel::app
