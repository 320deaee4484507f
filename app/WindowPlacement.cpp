/*
 * Works on a window's client rectangle plus frame margins, so that a place is judged with the
 * title bar included. Margins come from a saved geometry, from the live window or from the style;
 * the rectangle is grown by them, moved or shrunk within a screen's available area, and reduced to
 * the client part again before it is applied. Until the window manager has framed the window its
 * margins are a guess, so an armed event filter waits for the real frame and then runs a callback
 * once.
 */
#include "app/WindowPlacement.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

namespace windowPlacement {

namespace {
// The frame's margins around the client rectangle it holds.
QMargins marginsAround(const QRect& client, const QRect& frame) {
    // A client at (8, 31) of 800x600 in a frame at (0, 0) of 816x639 gives left 8, top 31, right
    // 8, bottom 8. A negative difference counts as 0.
    return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
            std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom())};
}

QMargins frameOf(const QWidget* window, const QByteArray& saved) {
    // All-zero recorded margins tell nothing of a title bar, so they fall through to the window's
    // own.
    if (const auto m = savedFrameMargins(saved); m && !m->isNull()) return *m;
    return frameMargins(window);
}

} // namespace

bool isFramed(const QWidget* window) { return window->isVisible() && window->frameGeometry() != window->geometry(); }

QMargins frameMargins(const QWidget* window) {
    if (isFramed(window)) return marginsAround(window->geometry(), window->frameGeometry());
    // Not known yet: a title bar as the style draws one.
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window), 0, 0};
}

QRect centredIn(const QRect& area, const QSize& client, const QMargins& frame) {
    const QSize outer = client.grownBy(frame);
    const QPoint corner(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                        area.y() + std::max(0, (area.height() - outer.height()) / 2));
    // In a 1920x1080 area at the origin, an 800x600 client with a 30 pixel title bar has its frame
    // corner at (560, 225) and its client at (560, 255).
    return QRect(corner + QPoint(frame.left(), frame.top()), client);
}

std::optional<QMargins> savedFrameMargins(const QByteArray& geometry) {
    // QWidget::saveGeometry's layout: magic, version, frame rectangle,
    // normal rectangle, screen, two states, screen width, and from version
    // 3 on the client rectangle the frame was measured around.
    QDataStream in(geometry);
    // Must match the stream version saveGeometry writes with, whatever Qt's current default is.
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    in >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 3) return std::nullopt;
    QRect frame, normal, client;
    qint32 screen = 0, screenWidth = 0;
    quint8 maximized = 0, fullScreen = 0;
    in >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> client;
    // Data cut short leave the stream in an error state, and the margins are not taken from
    // half-read rectangles.
    if (in.status() != QDataStream::Ok || !frame.isValid() || !client.isValid()) return std::nullopt;
    return marginsAround(client, frame);
}

QRect fitOnScreens(const QRect& client, const QMargins& frame, const QList<QRect>& areas) {
    if (areas.isEmpty()) return client;
    const QRect outer = client.marginsAdded(frame);
    QRect area = areas.first();
    qint64 best = 0;
    for (const QRect& a : areas) {
        const QRect common = a.intersected(outer);
        const qint64 overlap = qint64(common.width()) * common.height();
        // Strictly greater: on a tie the earlier area stays, and with no overlap the first one
        // does.
        if (overlap > best) best = overlap, area = a;
    }
    QRect fitted = outer;
    fitted.setWidth(std::min(outer.width(), area.width()));
    fitted.setHeight(std::min(outer.height(), area.height()));
    // The size was cut to the area first, so the upper bound never falls below the lower one, as
    // std::clamp requires. A frame 800 wide at 1800 in a 1920 wide area moves to 1120.
    fitted.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - fitted.width()));
    fitted.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - fitted.height()));
    return fitted.marginsRemoved(frame);
}

void keepOnScreen(QWidget* window, const QByteArray& saved) {
    if (!window || window->isMaximized() || window->isFullScreen()) return;
    QList<QRect> areas;
    // The primary screen goes first because fitOnScreens falls back to the first area.
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) areas << s->availableGeometry();
    const QMargins frame = frameOf(window, saved);
    const QRect client = window->geometry();
    const QRect fitted = fitOnScreens(client, frame, areas);
    if (fitted == client) return;
    // A screen smaller than the window's minimum: the minimum gives way.
    window->setMinimumSize(std::min(window->minimumWidth(), fitted.width()),
                           std::min(window->minimumHeight(), fitted.height()));
    window->setGeometry(fitted);
}

void showCentredOver(QWidget* window, const QWidget* over) {
    window->show();
    if (over && over->isVisible()) {
        const QRect frame = window->frameGeometry();
        // Shifts by the distance between the two frame centres: from (300, 250) to (500, 400) adds
        // (200, 150) to the position.
        window->move(window->pos() + over->frameGeometry().center() - frame.center());
    }
    keepOnScreen(window);
    window->raise();
    window->activateWindow();
}

FramedWatch::FramedWatch(QWidget* window, std::function<void()> framed) : window_(window), framed_(std::move(framed)) {}

void FramedWatch::arm() {
    if (armed_) return;
    armed_ = true;
    window_->installEventFilter(this);
}

void FramedWatch::disarm() {
    if (!armed_) return;
    armed_ = false;
    window_->removeEventFilter(this);
}

bool FramedWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The frame comes with the first placement by the window manager.
    const bool placed =
        type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate;
    if (watched == window_ && placed && isFramed(window_)) {
        // Before the callback, which may move the window: the events that causes would otherwise
        // come back here and call it again.
        disarm();
        try {
            framed_();
        } catch (...) {
            pri.Error.red(QStringLiteral("The window could not be placed on the screen: ") + exceptionMessage());
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace windowPlacement
