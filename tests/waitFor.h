#pragma once
// Waiting on the event loop for a condition, for tests of windows and workers.

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// Processes events until `done` holds or `ms` have passed.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
