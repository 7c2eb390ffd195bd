#pragma once
// Acting inside a modal window from a test: the step runs once the window
// of the wanted type is up and visible (polled from the event loop that runs
// it); a window that never comes fails the test after some seconds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace orrisel::app::e2e {

template <class Window>
void OnModal(std::function<void(Window&)> step) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, step] {
        auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget());
        if (window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            step(*window);
            return;
        }
        if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "the modal window never came up";
        }
    });
    timer->start();
}

}  // namespace orrisel::app::e2e
