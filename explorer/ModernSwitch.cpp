/*
 * Draws a small switch that tells whether a project or process item takes part in the run queue,
 * and keeps that choice in the item's record. A press flips the state, writes the record, emits
 * toggled and starts the slide of the handle; when the slide ends, applyLayout() sets colour, tips
 * and resting place. setSwitch() sets the state from outside without writing the record or
 * emitting. While the item holds the running step, a timer repaints the handle with the current
 * frame of the main window's gear movie.
 */
#include "explorer/ModernSwitch.h"

#include "core/ItemAddress.h"
#include "core/workspaceRecords.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab_p.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// A project (TREpar) and a process item (ITEpar) keep the switch under the
// same field.
constexpr auto kQueue = ITEpar::F::FlagQueue;

} // namespace

ModernSwitch::ModernSwitch(QWidget* parent, const QString& name_, TABpar* par_)
    : QWidget(parent), name(name_), par(par_) {
    gui = tabDetail::resolveGui(parent, this);
    setFixedSize(switchWidth, switchHeight);
    setCursor(Qt::PointingHandCursor);
    if (par) {
        const Value* q = par->find(kQueue);
        // On is the default: only a number that reads as false switches it off, while an absent
        // field or another kind of value counts as on.
        _checked = !q || !q->isNumber() || q->toBool();
    }
    // Scaled once, at the first switch made, and then shared by the others. A pixmap needs the
    // running application, so it cannot be a global constant.
    static const QPixmap gear = [] {
        const int side = switchHeight - 2 * handleMargin;
        return TreeIcons::pixmap(QStringLiteral("gear.png"))
            .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }();
    handle_image = gear;
    applyLayout();

    auto* main = mainWindowServices(gui);
    setEnabled(!main || main->FlagRun() == RunControl::idle);
    // A switch made in the middle of a run has to pick up the turning gear by itself.
    if (holdsRunningStep()) startTimer();
}

bool ModernSwitch::holdsRunningStep() const {
    auto* main = mainWindowServices(gui);
    const TABpar* running = main ? main->runningProcdata() : nullptr;
    if (!running || !par) return false;
    const Value* ind = running->find(dataTreePar::F::ind);
    if (!ind) return false;
    // A project matches on its number alone, so its switch turns for whichever of its steps is
    // running; other items are compared by address.
    if (par->parClass() == QStringLiteral("TREpar")) {
        const Value* project = par->find(TREpar::F::project);
        return project && project->isNumber() && project->toInt() == ItemAddress::part(*ind, ItemAddress::Project);
    }
    const Value* own = par->find(TABpar::F::ind);
    if (!own) return false;
    return ItemAddress::samePrefix(*own, *ind, ItemAddress::Step);
}

// With width 60, height 24 and margin 3, the handle is 18 wide and rests at 39 when on, ending 3
// before the right edge, and at 3 when off.
int ModernSwitch::restingPosition(bool state) const {
    return state ? width() - height() + handleMargin : handleMargin;
}

void ModernSwitch::applyLayout() {
    // Clearing the flag lets presses through again and brings the word back.
    FlagAnimation = false;
    const QString who = name.isEmpty() ? QStringLiteral("Item") : name;
    if (_checked) {
        _bg_color = QColor(46, 204, 113);
        setToolTip(who + QStringLiteral(" added to run queue."));
    } else {
        _bg_color = QColor(175, 175, 175, 128);
        setToolTip(who + QStringLiteral(" excluded from run queue."));
    }
    setStatusTip(toolTip());
    _handle_position = restingPosition(_checked);
    update();
}

void ModernSwitch::setHandlePosition(int x) {
    _handle_position = x;
    update();
}

QPropertyAnimation* ModernSwitch::slide() {
    // Made at the first toggle: most switches never slide.
    if (!animation) {
        animation = new QPropertyAnimation(this, "handle_position", this);
        animation->setDuration(slideTime);
        // finished comes when the slide reaches its end, not after stop(), so code that stops it
        // must restart it or call applyLayout() itself.
        connect(animation, &QPropertyAnimation::finished, this, [this] { applyLayout(); });
    }
    return animation;
}

void ModernSwitch::toggle() {
    _checked = !_checked;
    // Stored before the signal goes out, so receivers that read the record find the new state.
    if (par) (*par)[kQueue] = _checked;
    emit toggled(_checked);
    FlagAnimation = true;
    // slide() also creates the animation, so it must come before the uses of `animation` below.
    // The track keeps its old colour until the slide ends.
    slide()->stop();
    animation->setStartValue(_handle_position);
    animation->setEndValue(restingPosition(_checked));
    animation->start();
    update();
}

void ModernSwitch::setSwitch(bool state) {
    // Also leaves a running slide alone when it is already heading for this state.
    if (state == _checked) return;
    if (animation) animation->stop();
    _checked = state;
    applyLayout();
}

void ModernSwitch::startTimer() {
    auto* main = mainWindowServices(gui);
    QMovie* movie = main ? main->gearMovie() : nullptr;
    // FlagRunning is set only when a movie exists, so without one the still gear stays.
    if (FlagRunning || !movie) return;
    FlagRunning = true;
    gearMovie = movie;
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(timerTime);
        connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    timer->start();
    pri.Coding.yellow(QStringLiteral("Start switch timer"));
}

void ModernSwitch::stopTimer() {
    if (!FlagRunning) return;
    if (timer) timer->stop();
    FlagRunning = false;
    // One last repaint puts the still gear back in place of the last movie frame.
    update();
}

void ModernSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !FlagAnimation)
        tabDetail::guardedHandler(this, "switch press", [&] { toggle(); });
    // Accepted even when the press is ignored, so that it does not travel on to the parent widget.
    event->accept();
}

void ModernSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Locked while a queue runs: faded, so the green track does not read as
    // a switch that still answers.
    if (!isEnabled()) p.setOpacity(0.4);
    // Inset by one pixel so that the outline is not cut off at the widget's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(_bg_color);
    p.drawRoundedRect(track, height() / 2.0, height() / 2.0);

    const QRect handle(_handle_position, handleMargin, handle_image.width(), handle_image.height());
    if (FlagRunning && gearMovie) p.drawPixmap(handle, gearMovie->currentPixmap());
    else p.drawPixmap(handle, handle_image);

    // The words for on and off stand on opposite sides, and the moving handle would cross them.
    if (FlagAnimation) return;
    const QFont f = wordFont();
    p.setFont(f);
    const int x = wordLeft();
    const QFontMetrics m(f);
    const int y = (height() - m.height()) / 2;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(x, y, width(), m.height()), Qt::AlignLeft | Qt::AlignVCenter, word());
}

QString ModernSwitch::word() const {
    return _checked ? text_label : QStringLiteral("skip");
}

int ModernSwitch::wordLeft() const {
    return _checked ? 2 * handleMargin : width() - height() - 2 * handleMargin;
}

int ModernSwitch::wordRoom() const {
    // On: up to the resting handle; off: up to the track's rounded end.
    return (_checked ? restingPosition(true) : width() - 2) - wordLeft();
}

QFont ModernSwitch::wordFont() const {
    QFont f = font();
    f.setWeight(QFont::Light);
    // The track has a fixed size: at large font sizes the word would run
    // under the handle or past the track, so it is drawn smaller there.
    const QString shown = word().trimmed();
    // QFontInfo gives the real pixel size, which QFont reports as -1 when the font was set in
    // points. The smallest size tried is 7, and it is kept even if the word still does not fit.
    for (int px = QFontInfo(f).pixelSize(); px > 6; --px) {
        f.setPixelSize(px);
        const QFontMetrics m(f);
        if (m.horizontalAdvance(shown) <= wordRoom() && m.height() <= height()) break;
    }
    return f;
}
