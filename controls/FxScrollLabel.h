#pragma once
// A label whose caption moves one pixel to the left every Delay
// milliseconds while Active, entering again from the right once it has left.
#include <QTimer>

#include "controls/FxControls.h"

namespace orrisel::controls {

// The offset after one step of scrolling over a picture that wide.
int NextScrollOffset(int offset, int pictureWidth);

class TFxScrollLabel : public TFxCustomLabel {
public:
    explicit TFxScrollLabel(QWidget* parent = nullptr);

    bool Active() const { return active_; }
    // On remembers the offset; off puts it back.
    void SetActive(bool value);
    int Delay() const { return delay_; }
    void SetDelay(int ms);
    bool TimerRunning() const { return timer_.isActive(); }
    int TimerInterval() const { return timer_.interval(); }

    // One step of the timer.
    void Tick();

private:
    void Restart();

    QTimer timer_;
    bool active_ = false;
    int delay_ = 40;
    int savedOffSetX_ = 0;
};

}  // namespace orrisel::controls
