/*
 * Qt widgets that paint a TUiDBLookupList or TUiDBLookupCombo and turn keys, mouse and wheel into
 * calls on that logic. Because the logic holds no window, each handler calls it and then update()
 * to repaint. TLookupListView draws the rows from the list's fields and drives a QTimer at the
 * auto-scroll period the list returns. TLookupComboView paints the combo's frame and shown text
 * and owns a pop-up TLookupListView. After every action that can open or close the list, it calls
 * SyncDropDown, which shows or hides that window to match the combo.
 */
#include "controls/UiLookupView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "platform/os/Cp949.h"
#include "platform/os/Ticks.h"

namespace orrisel::controls {

namespace {

// The logic keeps CP949 text, so it is converted before Qt sees it; typed keys go back through
// DisplayToCp949.
QString Show(const std::string& cp949) { return QString::fromStdString(os::Cp949ToDisplay(cp949)); }

}  // namespace

TLookupListView::TLookupListView(TUiDBLookupList& list, QWidget* parent, bool popup)
    : QWidget(parent, popup ? Qt::ToolTip | Qt::FramelessWindowHint : Qt::Widget), list_(list) {
    if (popup) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        hide();
    } else {
        setFocusPolicy(Qt::StrongFocus);
    }
    connect(&autoScroll_, &QTimer::timeout, this, [this] {
        // Each tick repeats the tracking step; a returned -1 stops the timer, otherwise it
        // restarts with the new period.
        Schedule(list_.TimerTick());
        update();
    });
}

void TLookupListView::Schedule(int period) {
    if (period < 0) autoScroll_.stop();
    else autoScroll_.start(period);
}

int TLookupListView::ItemHeight() const { return fontMetrics().height(); }

void TLookupListView::PaintRow(QPainter& painter, int row) {
    // Rows have one fixed font-based height, so row n starts at n times that height.
    const QRect r(0, row * ItemHeight(), width(), ItemHeight());
    const bool empty = list_.HasEmptyItem() && row == 0;
    const bool selected = row == list_.SelectedRow();
    painter.fillRect(r, selected ? palette().highlight() : palette().base());
    painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
    if (empty) {
        painter.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Show(list_.DisplayEmpty()));
        return;
    }
    // Each column is the field's display width in "M" widths plus 4 pixels, and the last column
    // takes the rest. DisplayWidth 10 with an 8-pixel "M" gives 84. Text is inset 2 pixels on the
    // left and 3 on the right, and a separator is drawn on the column's last pixel.
    const int mWidth = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    int x = 0;
    const auto& fields = list_.ListFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool last = i + 1 == fields.size();
        const int w = last ? width() - x : fields[i]->DisplayWidth() * mWidth + 4;
        const QString text = Show(list_.RowText(row, fields[i]));
        const Qt::Alignment align = fields[i]->Alignment() == data::taRightJustify ? Qt::AlignRight
                                    : fields[i]->Alignment() == data::taCenter     ? Qt::AlignHCenter
                                                                                   : Qt::AlignLeft;
        painter.drawText(QRect(x + 2, r.top(), w - 5, r.height()), Qt::AlignVCenter | align, text);
        x += w;
        if (!last) painter.drawLine(x - 1, r.top(), x - 1, r.bottom());
    }
}

void TLookupListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // Only record rows and the empty item are painted; the space below them keeps the base colour.
    const int rows = list_.VisibleRecords() + (list_.HasEmptyItem() ? 1 : 0);
    for (int row = 0; row < rows; ++row) PaintRow(painter, row);
    painter.setPen(palette().dark().color());
    // Inset by one pixel because rect()'s right and bottom edges lie outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLookupListView::keyPressEvent(QKeyEvent* e) {
    // Left and Right step the same way as Up and Down.
    static constexpr std::pair<int, TUiDBLookupList::TListKey> keys[] = {
        {Qt::Key_PageUp, TUiDBLookupList::lkPageUp}, {Qt::Key_PageDown, TUiDBLookupList::lkPageDown},
        {Qt::Key_Home, TUiDBLookupList::lkHome},     {Qt::Key_End, TUiDBLookupList::lkEnd},
        {Qt::Key_Up, TUiDBLookupList::lkUp},         {Qt::Key_Left, TUiDBLookupList::lkUp},
        {Qt::Key_Down, TUiDBLookupList::lkDown},     {Qt::Key_Right, TUiDBLookupList::lkDown}};
    for (const auto& [qt, key] : keys)
        if (qt == e->key()) {
            list_.KeyDown(key);
            update();
            return;
        }
    // Keys without text go to QWidget so they reach the parent.
    if (e->text().isEmpty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The tick count lets the search start over after SearchPause.
    list_.ProcessSearchKey(os::DisplayToCp949(e->text().toStdString()), os::GetTickCount());
    update();
}

void TLookupListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A pop-up has NoFocus, so clicking it does not take the focus from the combo.
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    // The row comes from integer division: y 37 with 15-pixel rows is row 2.
    list_.SelectRow(static_cast<int>(e->position().y()) / ItemHeight());
    update();
}

void TLookupListView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int y = static_cast<int>(e->position().y());
    // Above the view the distance is y itself, which is negative; below it counts from 1, at y
    // equal to height(); inside it is 0.
    const int distance = y < 0 ? y : y >= height() ? y - height() + 1 : 0;
    Schedule(list_.TrackMouse(distance));
    update();
}

void TLookupListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    list_.StopTracking();
    // The timer is stopped here as well, because StopTracking only resets the list's tracking.
    autoScroll_.stop();
    // The flag says whether the release landed on the view.
    if (OnRelease) OnRelease(rect().contains(e->position().toPoint()));
}

void TLookupListView::wheelEvent(QWheelEvent* e) {
    // Each wheel event scrolls one line, whatever the size of its delta.
    list_.Scroll(e->angleDelta().y() < 0 ? TUiDBLookupList::scLineDown : TUiDBLookupList::scLineUp);
    update();
}

TLookupComboView::TLookupComboView(TUiDBLookupCombo& combo, QWidget* parent)
    : QWidget(parent), combo_(combo), listView_(new TLookupListView(combo.List(), this, true)) {
    setFocusPolicy(Qt::StrongFocus);
    // The height is at least 21 pixels, or the font height plus 4 for borders plus 3.
    resize(145, std::max(21, TUiDBLookupCombo::MinHeight(fontMetrics().height(), 4)));
    listView_->OnRelease = [this](bool inside) {
        // Closing and then syncing hides the drop-down window in the same step.
        combo_.CloseUp(inside);
        SyncDropDown();
    };
}

int TLookupComboView::ButtonWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void TLookupComboView::SyncDropDown() {
    // Only a mismatch between the combo and the window changes anything, so this can run after
    // every action.
    if (combo_.ListVisible() && !listView_->isVisible()) {
        // The pop-up is a top-level window, so it is placed in global coordinates within the
        // screen's available area.
        const QPoint at = mapToGlobal(QPoint(0, 0));
        const QRect screen = this->screen()->availableGeometry();
        const int natural = LookupListNaturalWidth(combo_.ListFields(),
                                                   fontMetrics().horizontalAdvance(QLatin1Char('M')),
                                                   ButtonWidth(), screen.width());
        // The two extra pixels are the list view's frame.
        const int rowsHeight = combo_.List().RowCount() * listView_->ItemHeight() + 2;
        const TLookupRect r = combo_.DropDownRect({at.x(), at.y(), width(), height()},
                                                  {screen.x(), screen.y(), screen.width(), screen.height()},
                                                  natural, rowsHeight);
        listView_->setGeometry(r.left, r.top, r.width, r.height);
        listView_->show();
    } else if (!combo_.ListVisible() && listView_->isVisible()) {
        listView_->hide();
    }
    listView_->update();
    update();
}

void TLookupComboView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    // Drawn disabled while the lookup list is not active, even when the widget is enabled.
    if (!combo_.ListActive()) option.state &= ~QStyle::State_Enabled;
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    // The text area leaves out the button's width and a one-pixel frame.
    const QRect area = rect().adjusted(1, 1, -ButtonWidth() - 1, -1);
    // The focus highlight shows only while the list is closed.
    const bool focused = hasFocus() && !combo_.ListVisible();
    if (focused) painter.fillRect(area, palette().highlight());
    painter.setPen(!isEnabled() ? palette().color(QPalette::Disabled, QPalette::Text)
                   : focused    ? palette().highlightedText().color()
                                : palette().text().color());
    painter.drawText(area.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Show(combo_.ShownText()));
}

void TLookupComboView::keyPressEvent(QKeyEvent* e) {
    const bool alt = e->modifiers() & Qt::AltModifier;
    TUiDBLookupCombo::TComboKey key = TUiDBLookupCombo::ckOther;
    switch (e->key()) {
        case Qt::Key_Up: key = TUiDBLookupCombo::ckUp; break;
        case Qt::Key_Down: key = TUiDBLookupCombo::ckDown; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: key = TUiDBLookupCombo::ckEnter; break;
        case Qt::Key_Escape: key = TUiDBLookupCombo::ckEscape; break;
        default: break;
    }
    // Only Up, Down, Enter and Escape go to KeyDown; other keys with text go to KeyPress for the
    // search.
    bool consumed = key != TUiDBLookupCombo::ckOther && combo_.KeyDown(key, alt);
    if (!consumed && key == TUiDBLookupCombo::ckOther && !e->text().isEmpty())
        consumed = combo_.KeyPress(os::DisplayToCp949(e->text().toStdString()), os::GetTickCount());
    // Runs after every key, because a consumed key may have opened or closed the list.
    SyncDropDown();
    // An unconsumed Enter or Escape goes on to the form's default or cancel button.
    if (consumed) e->accept();
    else QWidget::keyPressEvent(e);
}

void TLookupComboView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // When the focus cannot be taken, the click opens and closes nothing.
    if (!hasFocus()) return;
    if (combo_.ListVisible()) combo_.CloseUp(false);
    else combo_.DropDown();
    SyncDropDown();
}

void TLookupComboView::focusOutEvent(QFocusEvent* e) {
    // Losing focus closes the list without accepting its selection.
    combo_.CloseUp(false);
    SyncDropDown();
    QWidget::focusOutEvent(e);
}

}  // namespace orrisel::controls
