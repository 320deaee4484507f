/*
 * Builds the Vis tab's form, ties its controls to the record, and decides when results of a
 * running step are drawn. Setup fills in the hooks, callbacks, sliders and event filters that the
 * remaining methods rely on, so it has to come first. Sliders and spins both work through the
 * record: a moved slider writes the spin and its record field, and a record value sets the
 * slider's position. Live draws go straight to the plot while the tab can be seen; otherwise the
 * newest one is held in pendingLive_ until a show or paint event queues it.
 */
#include "tabs/vis/Vis_Tab.h"

#include "core/ItemAddress.h"
#include "ui_Vis_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "gui/ModuleWarning.h"
#include "gui/focusKey.h"
#include "gui/gFluxa_Tab_p.h"
#include "gui/plot/MplCanvas.h"
#include "gui/plot/PlotNavigationBar.h"
#include "tabs/vis/Vis_MapMaker.h"
#include "tabs/vis/Vis_Tab_menus.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <utility>

using namespace VisTabTables;

namespace {
using Vis = VISpar::F;
} // namespace

Vis_Tab::Vis_Tab(QWidget* parent, bool flagInit) : Vis_Tab(parent, FormLater{}) {
    // Runs once the delegated constructor has finished, so the base class, the record and the
    // tab's name exist before the form is set up.
    buildForm();
    if (flagInit) initialize();
}

Vis_Tab::Vis_Tab(QWidget* parent, FormLater)
    : gFluxa_Tab(parent, FormLater{}, makeTabForm<Ui_VisTab>(), std::make_unique<::VISpar>()) {
    replaceSignals<VIS_Tab_Signals>();
    setTABname(QStringLiteral("Vis"));
}

void Vis_Tab::setUpTab() {
    setUpForm();
    addPlotToolBar();

    Ui_VisTab& ui = visUi();
    hideFormUndoButtons();
    for (QSlider* s : {ui.slider_min, ui.slider_max, ui.slider_mean, ui.slider_range}) {
        // Every level slider shares one integer scale, whatever the units of its spin;
        // slider_set() and setSpinFromSlider() convert between the two. An arrow key moves a
        // hundredth of the travel.
        s->setRange(0, nStepsSlider);
        s->setSingleStep(nStepsSlider / 100);
    }
    setTipTable(QStringLiteral("spin_tips"), spin_tips());
    setTipTable(QStringLiteral("button_tips"), button_tips());
    setTipTable(QStringLiteral("combo_tips"), combo_tips());
    setTipTable(QStringLiteral("check_tips"), {});
    setTipTable(QStringLiteral("radio_tips"), {});
    setTipTable(QStringLiteral("line_edit_tips"), {});

    const QPixmap brush(icons_path() + QStringLiteral("brush_cursor.png"));
    // A null pixmap, as from an icon that cannot be loaded, falls back to the system's wait
    // cursor.
    brush_cursor = brush.isNull() ? QCursor(Qt::WaitCursor)
                                  : QCursor(brush.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    CursorTimer = new QTimer(this);
    // Single shot: each brushCursor() call starts the timer anew and gets one return to the arrow.
    CursorTimer->setSingleShot(true);
    connect(CursorTimer, &QTimer::timeout, this, &Vis_Tab::forceRestoreArrowCursor);

    pri.Time.blue(QStringLiteral("Colormap generation: start"));
    colorMapMenu = buildColorMapMenu(this, [this](const QString& name) { chooseColorMap(name); });
    pri.Time.blue(QStringLiteral("Colormap generation: end"));
    pri.Time.blue(QStringLiteral("Vector color generation: start"));
    vectorColorMenu = buildVectorColorMenu(this, [this](const QString& name) { chooseVectorColor(name); });
    pri.Time.blue(QStringLiteral("Vector color generation: end"));

    bindForm([this] {
        Ui_VisTab& u = visUi();
        for (QAbstractSpinBox* spin : {u.spin_img, u.spin_it, u.spin_frame, u.spin_cam}) addSpin_valueChanged(spin);
    });
    wireSliders();
    // Ctrl+G is also "?" > "Guide": the levels take it only from inside the tab.
    new FocusKey(ui.button_restore, this);
    for (QAbstractButton* b : {ui.button_automatic_levels, ui.button_automatic_sizes}) b->setChecked(true);

    // initialize() calls these two hooks directly, so they must be set before it runs.
    hooks().adjustTABpar = [this] { adjustVISpar(); };
    hooks().setTABlayout = [this] { setVISlayout(); };
    addTABsetting([this] { setMapVar(); });
    stepResultsPresent = [this](const Value& ind) { return visStepResultsPresent(gui(), ind); };
    askOpenFile = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, QString(), filter);
    };
    // Adapts an action without a result to the callback type that wrappedCallback() takes; the
    // action's wrapper returns false each time.
    auto once = [](std::function<void()> f) {
        return [f = std::move(f)]() -> std::optional<bool> {
            f();
            return false;
        };
    };
    // A file loaded while the record already shows a loaded file (or none)
    // can leave the record as it was: the pass runs here in any case, and
    // the edit then stores what it shows.
    auto loading = [this](bool (Vis_Tab::*load)()) {
        // A cancelled file dialog makes the loader return false, and then no pass runs.
        return [this, load]() -> std::optional<bool> {
            if ((this->*load)()) setTABpar(true, false, true);
            return false;
        };
    };
    load_Img_callback = wrappedCallback(QStringLiteral("Loading image"), loading(&Vis_Tab::loadImg), {});
    load_Res_callback = wrappedCallback(QStringLiteral("Loading result"), loading(&Vis_Tab::loadRes), {});
    ui.plot->axes->setFormatCoord([this](double x, double y) { return custom_format_coord(x, y); });
    ui.plot->addfuncrelease.insert(QStringLiteral("fPlotCallback"),
                                   wrappedCallback(QStringLiteral("Plot interaction"),
                                                   once([this] { updatingPlot(); }), {}));

    maps_ = new Vis_MapMaker(this);
    // The finished map arrives by signal, outside the callbacks wrapped above, so its drawing gets
    // a guard of its own.
    connect(maps_, &Vis_MapMaker::ready, this, [this] {
        tabDetail::guardedHandler(this, "map drawing", [this] { showReadyMap(); });
    });
    connect(ui.plot, &QCustomPlot::afterLayout, this, [this] { redrawArrowsIfResized(); });
    // A live draw held back off screen is made when the tab comes into view.
    ui.plot->installEventFilter(this);
    // The tab is watched as well as the canvas, because plotOnScreen() accepts any visible part of
    // the tab: with only the controls in view the canvas may get no paint event.
    installEventFilter(this);

    // The plot's keys act where it has the focus (a click gives it): Ctrl+C
    // in a text copies the text.
    ui.plot->setFocusPolicy(Qt::ClickFocus);
    QS_copy2clipboard = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), ui.plot, nullptr, nullptr,
                                      Qt::WidgetWithChildrenShortcut);
    connect(QS_copy2clipboard, &QShortcut::activated, ui.plot, [this] { visUi().plot->copy2clipboard(); });
    QS_copy2newfig = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), ui.plot, nullptr, nullptr,
                                   Qt::WidgetWithChildrenShortcut);
    connect(QS_copy2newfig, &QShortcut::activated, ui.plot,
            [this] { visUi().plot->copy2newfig(visUi().name_var->toolTip()); });

    setFlagAddPrev(false);
}

Vis_Tab::~Vis_Tab() = default;

Ui_VisTab& Vis_Tab::visUi() {
    return form<Ui_VisTab>();
}

void Vis_Tab::addPlotToolBar() {
    Ui_VisTab& ui = visUi();
    // Takes the present bar and keeps the one returned, so the method can be called again to
    // rebuild it.
    Ptoolbar = replacePlotToolBar(Ptoolbar, ui.plot, ui.lay_w_Plot, this);
}

void Vis_Tab::initialize() {
    hooks().adjustTABpar();
    hooks().setTABlayout();
    initializeTab(QStringLiteral("VIS"), TabKind::data, false);
}

// ---------------------------------------------------------------- readers

NdArray Vis_Tab::readImageFile(const QString& fileName) {
    return ::readImageFile(fileName, image_file, nbits);
}

ResultMap Vis_Tab::readResultFile(const QString& fileName) {
    return ::readResultFile(fileName, result_file, [this, fileName](const QString& module, const QString& reason) {
        warnModuleUnavailable(this, module,
                              QStringLiteral("The result file %1 cannot be read.\n%2").arg(fileName, reason));
    });
}

std::pair<double, double> Vis_Tab::getXYRes(int t) const {
    return ::getXYRes(TABpar(), t);
}

// ---------------------------------------------------------------- cursor

void Vis_Tab::brushCursor() {
    // A timer left running from an earlier call would end the new brush too soon. Qt stacks
    // override cursors, so the stack is emptied first and holds just the brush afterwards.
    if (CursorTimer->isActive()) CursorTimer->stop();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(brush_cursor);
    FlagNormalCursor = false;
    // The timeout is delivered by the event loop, so a draw that keeps this thread busy for longer
    // than 250 ms also keeps the brush until it returns.
    CursorTimer->start(250);
}

// Empties the whole stack of override cursors, including those set by other code of the
// application.
void Vis_Tab::forceRestoreArrowCursor() {
    CursorTimer->stop();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    FlagNormalCursor = true;
}

// ---------------------------------------------------------------- sliders

const QStringList& Vis_Tab::levelNames() {
    // Each name serves as record field, as key of the spin tips, and as the ending of the object
    // names "spin_..." and "slider_...", so a renamed widget or field must be changed in all of
    // these.
    static const QStringList names{Vis::min, Vis::max, Vis::mean, Vis::range};
    return names;
}

const QStringList& Vis_Tab::fieldRepNames() {
    static const QStringList names{Vis::nclev, Vis::vecsize, Vis::vecwid, Vis::vecspac, Vis::streamdens};
    return names;
}

// Gives null when no spin box has that name; slider_set() and setSpinFromSlider() check for it.
QAbstractSpinBox* Vis_Tab::spinOf(const QString& name) const {
    return qobject_cast<QAbstractSpinBox*>(formWidget(QStringLiteral("spin_") + name));
}

QSlider* Vis_Tab::sliderOf(const QString& name) const {
    return findChild<QSlider*>(QStringLiteral("slider_") + name);
}

namespace {

struct Bounds {
    double lo, hi;
};
// Reads the limits of either kind of spin as doubles. The argument must be a QDoubleSpinBox or a
// QSpinBox.
Bounds boundsOf(const QAbstractSpinBox* spin) {
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(spin)) return {d->minimum(), d->maximum()};
    auto* s = qobject_cast<const QSpinBox*>(spin);
    return {double(s->minimum()), double(s->maximum())};
}
} // namespace

void Vis_Tab::slider_set(const QString& name) {
    QAbstractSpinBox* spin = spinOf(name);
    QSlider* slider = sliderOf(name);
    if (!spin || !slider) return;
    const Bounds b = boundsOf(spin);
    int position = 0;
    // Equal bounds would divide by zero, so the slider then stays at 0. Otherwise the value's
    // share of the range is scaled: 50 within 0 to 200 is 0.25, which on a slider reaching 1000
    // gives position 250.
    if (b.hi > b.lo) {
        const double v = TABpar()[name].toDouble();
        const double p = (v - b.lo) / (b.hi - b.lo) * slider->maximum();
        // Converting a double outside the range of int is undefined, hence the clamp to 2e9 either
        // way and 0 for NaN or infinity. QSlider then limits the position to its own range.
        position = std::isfinite(p) ? int(std::trunc(std::clamp(p, -2e9, 2e9))) : 0;
    }
    // Without the blocker valueChanged would run the slider's callback, which writes the record
    // from the coarser slider position and so could alter the value just read.
    const QSignalBlocker block(slider);
    slider->setValue(position);
}

void Vis_Tab::setSpinFromSlider(const QString& name) {
    QAbstractSpinBox* spin = spinOf(name);
    QSlider* slider = sliderOf(name);
    // A slider maximum of 0 would divide by zero below.
    if (!spin || !slider || slider->maximum() == 0) return;
    const Bounds b = boundsOf(spin);
    // The inverse of slider_set(): with bounds -10 to 10 and a maximum of 1000, position 250 gives
    // -10 + 20 / 1000 * 250 = -5.
    const double v = b.lo + (b.hi - b.lo) / slider->maximum() * slider->value();
    // Keeps the spin's own change signals from answering a change that came from the slider.
    const QSignalBlocker block(spin);
    if (auto* d = qobject_cast<QDoubleSpinBox*>(spin)) {
        d->setValue(v);
        // Stores what the spin holds, not v: the spin rounds to its decimals, and record and
        // display must agree.
        TABpar()[name] = d->value();
    } else if (auto* s = qobject_cast<QSpinBox*>(spin)) {
        // The cast cuts toward zero, so 7.9 becomes 7.
        s->setValue(int(v));
        TABpar()[name] = s->value();
    }
}

void Vis_Tab::sliderFieldRep_changing(const QString& name) {
    setSpinFromSlider(name);
}

void Vis_Tab::spinFieldRep_action(const QString& name) {
    slider_set(name);
}

void Vis_Tab::wireSliders() {
    // One wiring serves both groups of sliders; the member function passed in decides what a move
    // does. Name and function are captured by value because the callback outlives this call.
    auto wire = [this](const QString& name, void (Vis_Tab::*changing)(const QString&)) {
        QSlider* slider = sliderOf(name);
        const Function callback = wrappedCallback(
            spin_tips().value(name),
            [this, name, changing]() -> std::optional<bool> {
                (this->*changing)(name);
                return false;
            },
            {});
        connect(slider, &QSlider::valueChanged, this, callback);
    };
    for (const QString& n : levelNames()) wire(n, &Vis_Tab::sliderLevels_changing);
    for (const QString& n : fieldRepNames()) wire(n, &Vis_Tab::sliderFieldRep_changing);
    // Streamlines are drawn again only when the slider is released.
    for (const QString& n : {QStringLiteral("nclev"), QStringLiteral("streamdens")}) {
        QSlider* slider = sliderOf(n);
        // The representation is looked up at each press, since it can change after wiring. For
        // anything but streamlines the text is empty, which makes QToolTip hide a tip instead of
        // showing one.
        connect(slider, &QSlider::sliderPressed, this, [this, slider] {
            const bool streamlines = TABpar().get(Vis::field_rep) == 2;
            QToolTip::showText(slider->mapToGlobal(QPoint(0, 0)),
                               streamlines ? QStringLiteral("Release to repaint") : QString(), slider);
        });
    }
}

// ---------------------------------------------------------------- colour menus

void Vis_Tab::chooseColorMap(const QString& name) {
    ::VISpar& v = vis();
    // The name goes both under the shown variable's key, as that variable's own choice, and into
    // the field for the map in use; the two must be written together to agree.
    v[Vis::vcolorMap].map().insert(v.get(Vis::variableKey), name);
    v.set(Vis::colorMap, name);
}

void Vis_Tab::chooseVectorColor(const QString& name) {
    ::VISpar& v = vis();
    v[Vis::vvectorColor].map().insert(v.get(Vis::variableKey), name);
    v.set(Vis::vectorColor, name);
}

void Vis_Tab::popMenuBelow(QMenu* menu, QWidget* button) {
    // The point (0, height) is the button's lower left corner. exec() runs its own event loop and
    // returns when the menu closes, so other events are handled meanwhile.
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

void Vis_Tab::button_cmap_action() {
    popMenuBelow(colorMapMenu, visUi().button_cmap);
}

void Vis_Tab::button_cvec_action() {
    popMenuBelow(vectorColorMenu, visUi().button_cvec);
}

// ---------------------------------------------------------------- live plot

bool Vis_Tab::plotOnScreen() const {
    // Any part of the tab counts, not only the canvas: a control in view can
    // be edited, and an edit must start from the run's newest state.
    return isVisible() && !window()->isMinimized() && !visibleRegion().isEmpty();
}

void Vis_Tab::drawLive(const Value& ind, bool live) {
    // Results of a step other than the one shown are dropped, not held.
    if (!ItemAddress::sameStep(TABpar()[Vis::ind], ind)) return;
    // A plot nobody sees costs the GUI thread as much as one on screen.
    if (!plotOnScreen()) {
        // The reset is sticky: if a stored result is held back and a live one follows, the later
        // draw still reads the files again, although its live flag is true.
        const bool reset = (pendingLive_ && pendingLive_->reset) || !live;
        // Only the newest state is kept, so many results arriving off screen cost one draw later.
        pendingLive_ = PendingLive{ind, live, reset};
        return;
    }
    // This draw replaces whatever was held; a drawPendingLive() already queued then finds nothing
    // and returns.
    pendingLive_.reset();
    drawLiveNow(ind, live, !live);
}

void Vis_Tab::drawLiveNow(const Value& ind, bool live, bool reset) {
    FlagReset = reset;
    // The next live result redraws it: no need for a map finer than the screen.
    const bool wasLive = std::exchange(liveDraw, live);
    // liveDraw must describe this draw alone, so the former value is put back on both ways out,
    // and an exception goes on to the caller.
    try {
        setTABpar_at(ind, true, false);
    } catch (...) {
        liveDraw = wasLive;
        throw;
    }
    liveDraw = wasLive;
}

void Vis_Tab::drawPendingLive() {
    // Cleared before the early return, so that a later show or paint event can queue another try
    // when the tab is still out of view.
    pendingQueued_ = false;
    if (!pendingLive_ || !plotOnScreen()) return;
    // Emptied before drawing: paint events caused by the draw find nothing pending, and a draw
    // that fails is not repeated at each repaint.
    const PendingLive p = *std::exchange(pendingLive_, std::nullopt);
    if (!ItemAddress::sameStep(TABpar()[Vis::ind], p.ind)) return; // another step is shown now
    tabDetail::guardedHandler(this, "live plot", [&] { drawLiveNow(p.ind, p.live, p.reset); });
}

bool Vis_Tab::eventFilter(QObject* watched, QEvent* event) {
    // Shown or exposed (scrolled into view): drawn after the event, once.
    if (pendingLive_ && !pendingQueued_ && (watched == visUi().plot || watched == this) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Paint)) {
        // Several show and paint events can arrive before the queued call runs; the flag lets just
        // the first of them queue it.
        pendingQueued_ = true;
        // Queued because drawing here would change the plot in the middle of its own show or paint
        // event.
        QMetaObject::invokeMethod(this, [this] { drawPendingLive(); }, Qt::QueuedConnection);
    }
    // The event is not consumed: the base class decides about it in either case.
    return gFluxa_Tab::eventFilter(watched, event);
}
