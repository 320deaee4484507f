#include "app/WindowPlacement.h"

#include <QApplication>
#include <QDataStream>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

namespace windowPlacement {

namespace {
// The frame's margins around the client rectangle it holds.
QMargins marginsAround(const QRect& client, const QRect& frame) {
    return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
            std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom())};
}

QMargins frameOf(const QWidget* window, const QByteArray& saved) {
    if (const auto m = savedFrameMargins(saved); m && !m->isNull()) return *m;
    const QRect frame = window->frameGeometry(), client = window->geometry();
    if (window->isVisible() && frame != client) return marginsAround(client, frame);
    // Not known yet: a title bar as the style draws one.
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window), 0, 0};
}

} // namespace

std::optional<QMargins> savedFrameMargins(const QByteArray& geometry) {
    // QWidget::saveGeometry's layout: magic, version, frame rectangle,
    // normal rectangle, screen, two states, screen width, and from version
    // 3 on the client rectangle the frame was measured around.
    QDataStream in(geometry);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    in >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 3) return std::nullopt;
    QRect frame, normal, client;
    qint32 screen = 0, screenWidth = 0;
    quint8 maximized = 0, fullScreen = 0;
    in >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> client;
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
        if (overlap > best) best = overlap, area = a;
    }
    QRect fitted = outer;
    fitted.setWidth(std::min(outer.width(), area.width()));
    fitted.setHeight(std::min(outer.height(), area.height()));
    fitted.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - fitted.width()));
    fitted.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - fitted.height()));
    return fitted.marginsRemoved(frame);
}

void keepOnScreen(QWidget* window, const QByteArray& saved) {
    if (!window || window->isMaximized() || window->isFullScreen()) return;
    QList<QRect> areas;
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
        window->move(window->pos() + over->frameGeometry().center() - frame.center());
    }
    keepOnScreen(window);
    window->raise();
    window->activateWindow();
}

} // namespace windowPlacement
