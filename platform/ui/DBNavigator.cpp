/*
 * Implements the navigator. TNavigatorLogic keeps a data link to the source, recomputes the ten
 * enabled flags whenever the link reports a change, and routes each click to a dataset operation.
 * TDBNavigator is a row of tool buttons with drawn glyphs that mirrors those flags and hints.
 * State flows from a link notification to UpdateButtons, then to buttonsEnabled_, then to
 * ButtonsChanged and finally to the widgets. The widget's own enabled state feeds back into the
 * logic through changeEvent and SetNavigatorEnabled.
 */
#include "platform/ui/DBNavigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Events.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {

const std::string DeleteRecordQuestion = "\xB7\xB9\xC4\xDA\xB5\xE5\xB8\xA6 \xBB\xE8\xC1\xA6\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";  // 레코드를 삭제하시겠습니까?

namespace {

const char* const ConfirmCaption = "\xC8\xAE\xC0\xCE";  // 확인

// 처음, 이전, 다음, 마지막, 삽입, 삭제, 편집, 저장, 취소, 새로 고침
const std::array<std::string, kNavigateButtons> DefaultHints{
    "\xC3\xB3\xC0\xBD", "\xC0\xCC\xC0\xFC", "\xB4\xD9\xC0\xBD", "\xB8\xB6\xC1\xF6\xB8\xB7",
    "\xBB\xF0\xC0\xD4", "\xBB\xE8\xC1\xA6", "\xC6\xED\xC1\xFD", "\xC0\xFA\xC0\xE5",
    "\xC3\xEB\xBC\xD2", "\xBB\xF5\xB7\xCE \xB0\xED\xC4\xA7"};

}  // namespace

// Forwards the link's active, dataset and editing notifications to the owner, so the button states
// follow the dataset without polling.
class TNavigatorLogic::TNavDataLink : public data::TDataLink {
public:
    explicit TNavDataLink(TNavigatorLogic& owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_.UpdateButtons(); }
    void DataSetChanged() override { owner_.UpdateButtons(); }
    void EditingChanged() override { owner_.UpdateButtons(); }

private:
    TNavigatorLogic& owner_;
};

// The buttons start all disabled, because buttonsEnabled_ is value-initialised, until a source or
// an enable change triggers UpdateButtons.
TNavigatorLogic::TNavigatorLogic() : link_(std::make_unique<TNavDataLink>(*this)), hints_(DefaultHints) {}

TNavigatorLogic::~TNavigatorLogic() = default;

data::TDataSource* TNavigatorLogic::DataSource() const { return link_->DataSource(); }

void TNavigatorLogic::SetDataSource(data::TDataSource* source) {
    link_->SetDataSource(source);
    // Recomputes at once so that the buttons match the new source even if no link notification
    // follows.
    UpdateButtons();
}

void TNavigatorLogic::SetNavigatorEnabled(bool on) {
    // Returning when nothing changed avoids a needless recompute and repaint.
    if (enabled_ == on) return;
    enabled_ = on;
    UpdateButtons();
}

void TNavigatorLogic::SetHints(const std::array<std::string, kNavigateButtons>& hints) {
    hints_ = hints;
    ButtonsChanged();
}

void TNavigatorLogic::UpdateButtons() {
    // Starts all false, so with no source, an inactive dataset or the navigator disabled, every
    // button stays off.
    std::array<bool, kNavigateButtons> enabled{};
    data::TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
    if (enabled_ && dataSet != nullptr) {
        const bool up = !dataSet->Bof();
        const bool down = !dataSet->Eof();
        const bool canModify = dataSet->CanModify();
        const bool editing = link_->Editing();
        enabled[nbFirst] = enabled[nbPrior] = up;
        enabled[nbNext] = enabled[nbLast] = down;
        enabled[nbInsert] = enabled[nbRefresh] = canModify;
        // Bof and Eof both true means the dataset is empty, so there is no record to delete.
        enabled[nbDelete] = canModify && !(dataSet->Bof() && dataSet->Eof());
        enabled[nbEdit] = canModify && !editing;
        enabled[nbPost] = enabled[nbCancel] = canModify && editing;
    }
    buttonsEnabled_ = enabled;
    ButtonsChanged();
}

void TNavigatorLogic::BtnClick(TNavigateBtn button) {
    // Checks the cached flags, so a stale click or a direct call for a disabled button does
    // nothing and fires no event.
    if (!buttonsEnabled_[button]) return;
    data::TDataSet* dataSet = link_->DataSet();
    if (dataSet == nullptr) return;
    // BeforeAction runs before the operation and OnClick after it; an exception from the operation
    // propagates and skips OnClick.
    Fire(BeforeAction, Sender(), button);
    RunAction(*dataSet, button);
    Fire(OnClick, Sender(), button);
}

void TNavigatorLogic::RunAction(data::TDataSet& dataSet, TNavigateBtn button) {
    switch (button) {
        case nbFirst: dataSet.First(); break;
        case nbPrior: dataSet.Prior(); break;
        case nbNext: dataSet.Next(); break;
        case nbLast: dataSet.Last(); break;
        case nbInsert: dataSet.Insert(); break;
        case nbDelete:
            // With ConfirmDelete off the record is deleted without asking; otherwise only an IDOK
            // answer deletes it.
            if (!ConfirmDelete ||
                Application().MessageBox(DeleteRecordQuestion, ConfirmCaption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                dataSet.Delete();
            break;
        case nbEdit: dataSet.Edit(); break;
        case nbPost: dataSet.Post(); break;
        case nbCancel: dataSet.Cancel(); break;
        case nbRefresh: dataSet.Refresh(); break;
    }
}

namespace {

// The button's picture, drawn rather than loaded: a 16-pixel glyph.
QIcon NavigatorGlyph(TNavigateBtn button) {
    // Glyphs are drawn on a transparent 16x16 pixmap. Cases fall through, so First is Prior's
    // triangle plus a bar, Last is Next's triangle plus a bar, and Insert is Delete's horizontal
    // line plus a vertical one.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 0);
    auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        painter.fillPath(path, ink);
    };
    painter.setPen(QPen(ink, 2));
    switch (button) {
        case nbFirst: painter.fillRect(QRectF(3, 3, 2, 10), ink); [[fallthrough]];
        case nbPrior: triangle({12, 3}, {12, 13}, {6, 8}); break;
        case nbLast: painter.fillRect(QRectF(11, 3, 2, 10), ink); [[fallthrough]];
        case nbNext: triangle({4, 3}, {4, 13}, {10, 8}); break;
        case nbInsert: painter.drawLine(QPointF(8, 3), QPointF(8, 13)); [[fallthrough]];
        case nbDelete: painter.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
        case nbEdit: triangle({3, 12}, {13, 12}, {8, 4}); break;
        case nbPost: painter.drawPolyline(QPolygonF({{3, 8}, {7, 12}, {13, 4}})); break;
        case nbCancel:
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case nbRefresh:
            // Qt arc angles are in sixteenths of a degree: this draws a 270-degree arc starting at
            // the top, and the triangle that follows is its arrowhead.
            painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
            triangle({8, 0}, {8, 6}, {12, 3});
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigateButtons; ++i) {
        auto button = static_cast<TNavigateBtn>(i);
        auto* tool = new QToolButton(this);
        tool->setIcon(NavigatorGlyph(button));
        tool->setFixedSize(25, 25);
        // Each lambda captures its own button value, so every click routes to its own action.
        connect(tool, &QToolButton::clicked, this, [this, button] { BtnClick(button); });
        layout->addWidget(tool);
        buttons_[i] = tool;
    }
    // Applies the initial enabled states and hints once every button exists.
    ButtonsChanged();
}

void TDBNavigator::ButtonsChanged() {
    for (int i = 0; i < kNavigateButtons; ++i) {
        // Stops while buttons_, which starts all null, is still being filled.
        if (buttons_[i] == nullptr) return;
        buttons_[i]->setEnabled(ButtonEnabled(static_cast<TNavigateBtn>(i)));
        buttons_[i]->setToolTip(ToQString(Hints()[i]));
    }
}

void TDBNavigator::changeEvent(QEvent* event) {
    // Disabling the widget or one of its parents also disables the logic, so all buttons go off
    // and clicks are refused.
    if (event->type() == QEvent::EnabledChange) SetNavigatorEnabled(isEnabled());
    QWidget::changeEvent(event);
}

}  // namespace orrisel::ui
