#pragma once
// A component that watches every event of one widget: before the widget
// handles it (a handler may mark it handled, and the widget never sees it)
// and after. All hooks on one widget share one event filter; the newest
// hook is asked first.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orrisel::controls {

class TUiWindowHook;
using THookMessageEvent = std::function<void(TUiWindowHook* sender, QEvent* event, bool& handled)>;

class TUiWindowHook : public QObject {
public:
    explicit TUiWindowHook(QObject* owner = nullptr);
    ~TUiWindowHook() override;

    bool Active() const { return active_; }
    void SetActive(bool active);
    QWidget* WinControl() const { return control_; }
    // Moves the hook to another widget (or none), keeping Active.
    void SetWinControl(QWidget* control);

    THookMessageEvent BeforeMessage, AfterMessage;

protected:
    virtual void DoBeforeMessage(QEvent* event, bool& handled);
    virtual void DoAfterMessage(QEvent* event, bool& handled);

private:
    friend class THookRecord;
    void Hook();
    void Unhook();

    bool active_ = true;
    QPointer<QWidget> control_;
};

}  // namespace orrisel::controls
