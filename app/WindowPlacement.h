#pragma once
// Keeps a top-level window where the user can reach it: its frame, title
// bar included, inside one screen's available area. A geometry saved on a
// screen that is gone, larger than the one at hand, or with the title bar
// above the top edge comes back whole on a screen.

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace windowPlacement {

// The window frame's margins (title bar on top) recorded in a geometry
// saved by QWidget::saveGeometry; nothing when the data are not such a
// geometry.
std::optional<QMargins> savedFrameMargins(const QByteArray& geometry);

// `client` (the window without its frame) moved, and shrunk where it is
// larger, so that it plus `frame` lies inside one of `areas`: the area it
// overlaps most, or the first one (the primary screen's) when it overlaps
// none.
QRect fitOnScreens(const QRect& client, const QMargins& frame, const QList<QRect>& areas);

// Whether the window manager has framed the window: before that its frame
// is not known.
bool isFramed(const QWidget* window);

// The window's frame margins once it is framed, else a guess: a title bar
// as tall as the style draws one.
QMargins frameMargins(const QWidget* window);

// A window of `client` size in `frame` centred, frame included, in `area`:
// the client rectangle. A frame larger than the area keeps its top-left
// corner on it.
QRect centredIn(const QRect& area, const QSize& client, const QMargins& frame);

// Applies fitOnScreens to a window with its screens' available areas. The
// frame is the one recorded in `saved` (the geometry just restored), else
// the window's own, else a title bar as tall as the style draws one. A
// maximised or full-screen window is left to the window system.
void keepOnScreen(QWidget* window, const QByteArray& saved = {});

// Shows `window` centred over `over` (a window the user sees), kept on
// screen.
void showCentredOver(QWidget* window, const QWidget* over);

// Calls `framed` once, the first time the window shows inside a window
// manager's frame after arm(): a place worked out on a guessed frame is
// then worked out again, on the real one, as the window appears.
class FramedWatch : public QObject {
public:
    FramedWatch(QWidget* window, std::function<void()> framed);
    void arm();
    void disarm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> framed_;
    bool armed_ = false;
};

} // namespace windowPlacement
