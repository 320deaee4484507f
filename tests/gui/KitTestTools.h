#pragma once
// Small helpers for offscreen widget tests.

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <ostream>

#include <gtest/gtest.h>

// Shows a top-level window and waits until it is the active window, so that
// focus events reach its widgets.
inline ::testing::AssertionResult showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return ::testing::AssertionFailure() << "window never became active";
    return ::testing::AssertionSuccess();
}

// Gives the keyboard focus to a widget through a real focus event.
inline void giveFocus(QWidget* widget) {
    widget->QWidget::setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// One notch of the mouse wheel (downwards) over the centre of a widget, as
// the platform delivers it; true when the widget took it.
inline bool turnWheel(QWidget* widget) {
    const QPointF local = QPointF(widget->rect().center());
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

inline void PrintTo(const QFont& font, std::ostream* os) {
    *os << font.toString().toStdString();
}
