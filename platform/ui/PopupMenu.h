#pragma once
// A pop-up menu as the controls use it: whether it opens by itself when its
// control is pressed, how it lines up with the point it opens at, and which
// control opened it last.
#include <QMenu>
#include <QPointer>

namespace orrisel::ui {

enum class TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public QMenu {
public:
    explicit TPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}

    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment value) { alignment_ = value; }
    QObject* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(QObject* component) { popupComponent_ = component; }

    // Opens at the screen point, lined up by Alignment, and returns when the
    // menu closes.
    void Popup(int x, int y);

private:
    bool autoPopup_ = true;
    TPopupAlignment alignment_ = TPopupAlignment::paLeft;
    QPointer<QObject> popupComponent_;
};

}  // namespace orrisel::ui
