/*
 * Shows the calibration target for one plane and camera, starts the calibration tasks, and keeps
 * the tab's record, its widgets and the engine in step. adjustVISpar sets the engine up when its
 * inputs changed and settles counts, levels, mask and zoom in the record; setVISlayout then
 * carries these to the widgets and relies on them being settled. The view answers through
 * callbacks that fill the spin boxes, log and status lines. Engine data are read under engineLock.
 * The record counts planes from 1 within a camera, the engine from 0 across all cameras.
 */
#include "calibration/Vis_Tab_Mivra.h"

#include "ui_Vis_Tab_Mivra.h"

#include "calibration/CalibSetup.h"
#include "calibration/calibView.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "engine/LateModule.h"
#include "gui/ModuleWarning.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

using VisM = VISpar_Mivra::F;

// Runs parallel to taskButtons, which is filled in the constructor: entry i is the task of button
// i, so both lists must change together.
const QList<CalibTasks> taskOrder = {CalibTasks::findAllPlanes, CalibTasks::findCurrentPlane, CalibTasks::calibrate,
                                     CalibTasks::savePoints};

// Whether any listed image file exists (missing ones are shown as blanks).
bool anyImageFile(const Value& imEx) {
    // imEx holds one list per camera with one flag per image file. Anything that is not a list
    // counts as no image.
    if (!imEx.isList()) return false;
    for (const Value& cam : imEx.list())
        if (cam.isList())
            for (const Value& e : cam.list())
                if (e.toBool()) return true;
    return false;
}
} // namespace

QString calibrationModuleMissing(const Fluxa_lib::LateModuleError& e) {
    return QStringLiteral("The calibration cannot look for the target's dots or fit the cameras.\n") +
           QString::fromStdString(e.reason());
}

// The order matters: the view must exist before the set-up object that works on its calib, and the
// buttons, menu actions and hooks must be in place before initialize() runs at the end.
Vis_Tab_Mivra::Vis_Tab_Mivra(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_VisTab_Mivra>(), std::make_unique<::VISpar_Mivra>()),
      ownINP_(std::make_unique<INPpar_Mivra>()), ownPRO_(std::make_unique<PROpar_Mivra>()) {
    setTABname(QStringLiteral("Vis_Mivra"));
    // The keys are the spin boxes' names in the form without their prefix: "plane" belongs to
    // spin_plane.
    setTipTable(QStringLiteral("spin_tips"), {{"plane", "Plane number"},
                                              {"cam", "Camera number"},
                                              {"LMin", "Minimum intensity level"},
                                              {"LMax", "Maximum intensity level"},
                                              {"yOriOff", "Origin y shift"},
                                              {"xOriOff", "Origin x shift"},
                                              {"yp", "Maximum y limit"},
                                              {"ym", "Minimum y limit"},
                                              {"xp", "Maximum x limit"},
                                              {"xm", "Minimum x limit"}});
    setTipTable(QStringLiteral("radio_tips"), {{"ShowMask", "Show mask"}});
    setTipTable(QStringLiteral("button_tips"), {{"findAll", "Find points in all planes"},
                                                {"find", "Find points in current plane"},
                                                {"copyGrid", "Copy grid limits to all planes"},
                                                {"saveCoord", "Save point coordinates"},
                                                {"calibrate", "Calibration"},
                                                {"focusErr", "Focus on max. error point"},
                                                {"deleteErr", "Deletion of max. error point"},
                                                {"zoom_minus", "Zoom out"},
                                                {"zoom_equal", "Reset zoom"},
                                                {"zoom_plus", "Zoom in"},
                                                {"restore", "Restore intensity levels"},
                                                {"PlotMask", "Plot mask"}});
    setTipTable(QStringLiteral("check_tips"), {});
    setTipTable(QStringLiteral("line_edit_tips"), {});
    setTipTable(QStringLiteral("combo_tips"), {});

    Ui_VisTab_Mivra& u = ui();
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scroll_area_Vis_Mivra"));
    scrollArea->setBackgroundRole(QPalette::Dark);
    calibView = new CalibView(
        scrollArea, [this](const QString& t) { outFromCalibView(t); },
        [this](const QString& t) { outToStatusBarFromCalibView(t); }, [this](const QString& t) { textFromCalib(t); },
        [this](bool e) { workerCompleted(e); });
    scrollArea->setWidget(calibView);
    // Index 0 puts the view left of the command panel, so the stored splitter sizes read view
    // width, then panel width.
    u.Vis_Mivra_splitter->insertWidget(0, scrollArea);
    u.status_L->clear();
    u.status_R->clear();
    setLogFont(fontPixelSize - dfontLog);
    // The set-up works on the calib owned by the view, so both act on the same engine data.
    setup = std::make_unique<CalibSetup>(*calibView->calib);

    bindForm([this, &u] {
        for (QAbstractSpinBox* s : {static_cast<QAbstractSpinBox*>(u.spin_plane), static_cast<QAbstractSpinBox*>(u.spin_cam),
                                    static_cast<QAbstractSpinBox*>(u.spin_xOriOff), static_cast<QAbstractSpinBox*>(u.spin_yOriOff),
                                    static_cast<QAbstractSpinBox*>(u.spin_xm), static_cast<QAbstractSpinBox*>(u.spin_xp),
                                    static_cast<QAbstractSpinBox*>(u.spin_ym), static_cast<QAbstractSpinBox*>(u.spin_yp)})
            addSpin_valueChanged(s);
    });

    u.Vis_Mivra_splitter->addfuncout.insert(
        QStringLiteral("setScrollAreaWidth"), wrappedCallback(QStringLiteral("Splitter sizes"), [this]() -> std::optional<bool> {
            // A factor of 0 or less means there is nothing to fit; the earlier default scale then
            // stays.
            const double f = calibView->fitFactor(scrollArea->size());
            if (f > 0) VISpar()[VisM::defaultScaleFactor] = f;
            Value::List sizes;
            for (int s : ui().Vis_Mivra_splitter->sizes()) sizes.push_back(s);
            VISpar().set(VisM::splitterSizes, Value(sizes));
            return true;
        }, {}));

    taskButtons = {u.button_findAll, u.button_find, u.button_calibrate, u.button_saveCoord};
    functionButtons = {u.button_deleteErr, u.button_focusErr, u.button_copyGrid};
    // setTaskButtonsText disables these while a task runs, so plane, origin and limits cannot be
    // edited under it.
    buttonsToDisable = {u.spin_plane, u.g_OriOff, u.g_GriLim};
    for (int i = 0; i < taskButtons.size(); ++i) {
        const CalibTasks task = taskOrder[i];
        // Index 3 is savePoints. Saving leaves the mask display as it is, while the other three
        // tasks switch back to the target image.
        const bool focus = i != 3;
        connect(taskButtons[i], &QAbstractButton::clicked, this,
                wrappedCallback(QStringLiteral("Mivra task"), [this, task, focus]() -> std::optional<bool> {
                    FlagSettingParGuard guard;
                    taskButtonPressed(task, focus);
                    return true;
                }, {}));
    }
    auto functionCallback = [this](CalibFunctions f) {
        return wrappedCallback(QStringLiteral("Mivra function"), [this, f]() -> std::optional<bool> {
            FlagSettingParGuard guard;
            functionButtonPressed(f, true);
            return true;
        }, {});
    };
    connect(u.button_deleteErr, &QAbstractButton::clicked, this, functionCallback(CalibFunctions::removeMaxErrPoint));
    connect(u.button_focusErr, &QAbstractButton::clicked, this, functionCallback(CalibFunctions::findMaxErrPoint));
    // The context menu reads: the point under the menu, then the maximum-error entries.
    struct Entry {
        CalibFunctions f;
        QString text;
        QIcon icon;
    };
    // Each entry is prepended below, so the menu shows this list reversed: "Delete point" first,
    // then the two maximum-error entries. setVISlayout counts on this when it puts its separator
    // after the first action.
    const QList<Entry> entries = {{CalibFunctions::removeMaxErrPoint, calibFunctionsText[1], u.button_deleteErr->icon()},
                                  {CalibFunctions::findMaxErrPoint, calibFunctionsText[2], u.button_focusErr->icon()},
                                  {CalibFunctions::RemovePoint, QStringLiteral("Delete point"), u.button_deleteErr->icon()}};
    for (const Entry& e : entries) {
        auto* a = new QAction(e.icon, e.text, this);
        connect(a, &QAction::triggered, this, functionCallback(e.f));
        calibView->contextMenuActions.prepend(a);
        // The maximum-error entries need a finished calibration; deleting the point under the menu
        // does not, so it stays enabled.
        if (e.f != CalibFunctions::RemovePoint) buttonsToDisableNotCalibrated << a;
    }
    buttonsToDisableNotCalibrated << u.button_focusErr << u.button_deleteErr;

    hooks().adjustTABpar = [this] { adjustVISpar(); };
    hooks().setTABlayout = [this] { setVISlayout(); };
    setFlagAddPrev(false);
    // Must be set before initialize(), since setVISlayout and setTaskButtonsText compare against
    // it to tell whether the tab is idle.
    calibView->flagCurrentTask = CalibTasks::stop;
    if (flagInit) initialize();
}

// Defined here because the header only forward-declares CalibSetup, and unique_ptr needs the
// complete type to delete it.
Vis_Tab_Mivra::~Vis_Tab_Mivra() = default;

Ui_VisTab_Mivra& Vis_Tab_Mivra::ui() { return form<Ui_VisTab_Mivra>(); }
int& Vis_Tab_Mivra::FlagResume() { return setup->FlagResume; }
bool Vis_Tab_Mivra::FlagInitData() const { return setup->FlagInitData; }

void Vis_Tab_Mivra::initialize() {
    const QString stars(20, QLatin1Char('*'));
    pri.Info.yellow(stars + QStringLiteral("   VIS MIVRA initialization   ") + stars);
    setTABpar(true, false);
    add_TABpar(QStringLiteral("initialization"));
}

// Keeps copies of both records so that adjustVISpar can tell later whether the engine's inputs
// changed. They are taken before the engine call, so they stay even if that call throws.
void Vis_Tab_Mivra::initDataFromGui(const ::TABpar& INP, const ::TABpar& PRO) {
    setupINP_ = INP.clone();
    setupPRO_ = PRO.clone();
    setup->initDataFromGui(INP, PRO, VISpar());
}
QList<int> Vis_Tab_Mivra::setImgFromGui() { return setup->setImgFromGui(VISpar()); }

void Vis_Tab_Mivra::setLogFont(int pixelSize) {
    QFont f(QStringLiteral("Courier New"));
    // Large log offsets could bring the size to zero or below, which QFont does not accept; 6
    // pixels is the floor.
    f.setPixelSize(std::max(pixelSize, 6));
    ui().log->setFont(f);
}

// ================================================================ tasks

void Vis_Tab_Mivra::taskButtonPressed(CalibTasks task, bool focus) {
    if (focus) VISpar()[VisM::FlagPlotMask] = false;
    if (focus) calibView->calib->flagPlotMask = false;
    // The buttons are refreshed only if the view reports that it carried the request out;
    // otherwise their texts and states stay as they were.
    if (calibView->executeCalibTask(task)) setTaskButtonsText();
}

void Vis_Tab_Mivra::functionButtonPressed(CalibFunctions function, bool focus) {
    if (focus) {
        VISpar().set(VisM::FlagPlotMask, false);
        calibView->calib->flagPlotMask = false;
    }
    calibView->executeCalibFunction(function);
}

// While idle, all task buttons show their own text and are enabled. While a task runs, its button
// takes text 0 and stays enabled, and the others are disabled. Call it after each change of
// flagCurrentTask.
void Vis_Tab_Mivra::setTaskButtonsText() {
    const bool idle = calibView->flagCurrentTask == CalibTasks::stop;
    for (int i = 0; i < taskButtons.size(); ++i) {
        // The cast is unchecked, so whatever is put in taskButtons must be a RichTextPushButton.
        auto* b = static_cast<RichTextPushButton*>(taskButtons[i]);
        if (idle) {
            b->setText(calibTasksText[static_cast<int>(taskOrder[i])]);
            b->setEnabled(true);
        } else if (taskOrder[i] == calibView->flagCurrentTask) {
            b->setText(calibTasksText[0]);
            b->setEnabled(true);
        } else {
            b->setEnabled(false);
        }
    }
    for (QWidget* w : buttonsToDisable) w->setEnabled(idle);
    const bool calibrated = calibView->calib->cal.flagCalibrated;
    // The list mixes buttons and menu actions, which share no base class with setEnabled, so each
    // object is tried as a widget and then as an action.
    for (QObject* o : buttonsToDisableNotCalibrated) {
        if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(calibrated);
        else if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(calibrated);
    }
    setRunMivraButtonLayout();
}

void Vis_Tab_Mivra::setRunMivraButtonLayout() {
    // Outside a run the button's visibility is left alone, and without an owner there may be no
    // button at all.
    if (!buttonRunMivra || !VISpar().get(VisM::FlagRunning)) return;
    // Save only once every plane, the last one included, has been found.
    bool all;
    {
        auto lock = calibView->calib->engineLock();
        const auto& fp = calibView->calib->cal.vect.flagPlane;
        // A plane state of 0 counts as found: {0, 0, 0} shows the button, {0, 0, 1} hides it. The
        // test for empty is needed because all_of is true on an empty range. The lock ends with
        // this block, before the widget is touched.
        all = !fp.empty() && std::all_of(fp.begin(), fp.end(), [](int s) { return s == 0; });
    }
    buttonRunMivra->setVisible(all);
}

void Vis_Tab_Mivra::workerCompleted(bool flagError) {
    if (flagError)
        warningDialog(this, QStringLiteral("An error occurred during calibration!\n\nPlease, restart the procedure manually."));
    // If a task is still marked as current, it is brought to a stop first. setTaskButtonsText
    // refreshes the Run/Save button itself, so the other branch has to do it only when no task was
    // stopped.
    if (calibView->flagCurrentTask != CalibTasks::stop && calibView->executeCalibTask(CalibTasks::stop))
        setTaskButtonsText();
    else
        setRunMivraButtonLayout();
}

// With flagMod the run starts from the given origins and with an empty log; otherwise it searches
// all planes and keeps the log. The record goes to plane 1 of camera 1 and is laid out before the
// task starts, so the view already shows the place where the run begins.
void Vis_Tab_Mivra::runMivra(bool flagMod) {
    setFlagBridge(false);
    calibView->flagFirstTask = flagMod ? CalibTasks::findPlanesFromOrigin : CalibTasks::findAllPlanes;
    VISpar().set(VisM::plane, 1);
    VISpar().set(VisM::cam, 1);
    VISpar().set(VisM::FlagPlotMask, false);
    calibView->calib->flagPlotMask = false;
    if (flagMod) ui().log->clear();
    setVISlayout();
    if (calibView->executeCalibTask(calibView->flagFirstTask)) setTaskButtonsText();
}

void Vis_Tab_Mivra::stopMivra() {
    calibView->executeCalibTask(CalibTasks::stop);
    setTaskButtonsText();
    // Must follow setTaskButtonsText, which may have hidden the button because planes were still
    // missing while the record is marked as running.
    if (buttonRunMivra) buttonRunMivra->show();
    setVISlayout();
    setFlagBridge(true);
    adjustTABparInd();
}

// ================================================================ view callbacks

void Vis_Tab_Mivra::outFromCalibView(const QString& text) {
    Calib& calib = *calibView->calib;
    const int p = calib.plane;
    // At least 1, so that the division below is valid while the engine has no planes.
    const int perCam = std::max(calib.nPlanesPerCam, 1);
    // Undoes enginePlane. With 5 planes per camera, engine plane 7 gives c = 1 and pc = 2, shown
    // as camera 2, plane 3.
    const int c = p / perCam, pc = p - c * perCam;
    FlagSettingParGuard guard;
    VISpar().set(VisM::plane, pc + 1);
    VISpar().set(VisM::cam, c + 1);
    Ui_VisTab_Mivra& u = ui();
    // The range is widened first because setValue clamps to it. Signals are blocked so that values
    // coming from the engine are not taken for edits and sent back.
    auto set = [](QSpinBox* s, int v) {
        const QSignalBlocker block(s);
        if (v > s->maximum()) s->setMaximum(v);
        if (v < s->minimum()) s->setMinimum(v);
        s->setValue(v);
    };
    set(u.spin_cam, c + 1);
    set(u.spin_plane, pc + 1);
    {
        auto lock = calib.engineLock();
        const auto& v = calib.cal.vect;
        const auto P = static_cast<size_t>(p);
        // A negative plane turns into a huge index and fails this test too. The size of xOrShift
        // stands for the other five vectors, which must be equally long.
        if (P < v.xOrShift.size()) {
            set(u.spin_xOriOff, v.xOrShift[P]);
            set(u.spin_yOriOff, v.yOrShift[P]);
            set(u.spin_xm, v.remPointsLe[P]);
            set(u.spin_xp, v.remPointsRi[P]);
            set(u.spin_ym, v.remPointsDo[P]);
            set(u.spin_yp, v.remPointsUp[P]);
        }
    }
    const QString shown = text + (calib.flagPlotMask ? QStringLiteral(" [CC mask]") : QStringLiteral(" [target image]"));
    u.status_R->setText(shown);
    calibView->setStatusTip(shown);
}

void Vis_Tab_Mivra::outToStatusBarFromCalibView(const QString& text) { ui().status_L->setText(text); }

void Vis_Tab_Mivra::textFromCalib(const QString& text) { ui().log->setPlainText(text); }

// ================================================================ record rules

QWidget* Vis_Tab_Mivra::partInView() {
    return VISpar().get(VisM::FlagRunning) ? ui().w_Commands : nullptr;
}

int Vis_Tab_Mivra::enginePlane() {
    // Plane 3 of camera 2 with 5 planes per camera gives 2 + 1 * 5 = 7. Plane 0, which stands for
    // no plane, can give -1, so callers have to check the result.
    return (VISpar().get(VisM::plane) - 1) + (VISpar().get(VisM::cam) - 1) * calibView->calib->nPlanesPerCam;
}

bool Vis_Tab_Mivra::plotCurrentPlane() {
    const int p = enginePlane();
    if (p < 0 || p >= calibView->calib->nPlanes) return false;
    return calibView->plotPlane(p);
}

void Vis_Tab_Mivra::adjustVISpar() {
    ::VISpar_Mivra& V = VISpar();
    const ::TABpar& old = TABpar_old();
    Calib& calib = *calibView->calib;
    // The view stays hidden until setVISlayout shows it again, which it does only if the current
    // plane has an image.
    calibView->hide();
    const bool running = V.get(VisM::FlagRunning);
    // True at the end of a run as well as at its start, since the panel and the space left for the
    // view change both times.
    const bool FlagNewRun = !(V[VisM::FlagRunning] == old[VisM::FlagRunning]);
    if (FlagNewRun) {
        // The panel as wide as its buttons need, within its limits.
        QWidget* panel = ui().w_Commands;
        const int w = std::clamp(panel->sizeHint().width(), panel->minimumWidth(), panel->maximumWidth());
        // A tab 1000 wide with a panel of 300 gives {700, 300}; a tab narrower than the panel
        // gives the view 0. The sizes are only recorded here, and setVISlayout applies them.
        V.set(VisM::splitterSizes, Value::listOf({std::max(width() - w, 0), w}));
    }
    // The owner's record is used if there is a callback and it returns one; otherwise the tab
    // falls back on its own.
    const ::TABpar& INP = inputRecord && inputRecord() ? *inputRecord() : *ownINP_;
    const ::TABpar& PRO = processRecord && processRecord() ? *processRecord() : *ownPRO_;
    auto changed = [](const ::TABpar& cur, const std::unique_ptr<::TABpar>& prev) {
        // Without an earlier copy the record counts as changed. A difference in ind alone does
        // not, so it causes no new set-up.
        return !prev || cur.isDifferentFrom(*prev, {TABpar::F::ind});
    };
    // The engine is set up again only while no run is active: during a run
    // it holds the planes found so far.
    bool FlagNewSet = false;
    if (!running && !FlagHoldSetup && !calibView->workerAlive()) {
        FlagNewSet = !setup->FlagInitData || changed(INP, setupINP_) || changed(PRO, setupPRO_);
        if (FlagNewSet) {
            // Blank stand-ins of missing files are no images: levels taken
            // from them would hide the first real image behind one level.
            const bool hadImages = !calib.imgs.empty() && anyImageFile(V[VisM::imEx]);
            // Without its module the calibration still shows the targets;
            // the user learns why it can do nothing with them.
            try {
                // The owner's function replaces the tab's own pair. In that pair the data come
                // first and the images second.
                if (initDataAndSetImgFromGui) {
                    initDataAndSetImgFromGui(INP, PRO);
                } else {
                    initDataFromGui(INP, PRO);
                    setImgFromGui();
                }
            } catch (const Fluxa_lib::LateModuleError& e) {
                // Only the missing module is handled here, so the adjustment goes on with whatever
                // the engine holds; other exceptions pass through.
                priCal.Error.red(QString::fromStdString(e.reason()));
                warnModuleUnavailable(this, QString::fromStdString(e.fileName()), calibrationModuleMissing(e));
            }
            // Images that appear get their own levels.
            if (!hadImages && !calib.imgs.empty() && anyImageFile(V[VisM::imEx])) V[VisM::FlagResetLevels] = true;
        }
    }
    V.set(VisM::nPlane, calib.nPlanesPerCam);
    V.set(VisM::nCam, calib.nCams);
    const int nPlane = calib.nPlanesPerCam, nCam = calib.nCams;
    // Plane 0 stands for none. When the planes vanish the record goes to 0; when they appear it
    // goes to the last one, so 0 with 5 planes becomes 5. The camera follows the same rule.
    if (V.get(VisM::plane) != 0 && nPlane == 0)
        V[VisM::plane] = 0;
    else if (V.get(VisM::plane) == 0 && nPlane > 0)
        V[VisM::plane] = nPlane;
    if (V.get(VisM::cam) != 0 && nCam == 0)
        V[VisM::cam] = 0;
    else if (V.get(VisM::cam) == 0 && nCam > 0)
        V[VisM::cam] = nCam;
    int maskType, radius;
    {
        // Both values are copied under the lock, which is released before the record and the view
        // are worked on.
        auto lock = calib.engineLock();
        maskType = std::abs(calib.cal.data.FlagPos);
        radius = std::abs(calib.cal.data.raggioInizialeRicerca);
    }
    V.set(VisM::MaskType, maskType);
    // Types 2 and 3 have no mask to plot, so the flag is cleared before it is passed to calib
    // below. setVISlayout uses the same two types to disable the button.
    if (maskType == 2 || maskType == 3) V[VisM::FlagPlotMask] = false;
    V.set(VisM::DotDiam, radius);
    calib.flagShowMask = V.get(VisM::FlagShowMask);
    calib.flagPlotMask = V.get(VisM::FlagPlotMask);

    // Remembers that the plane has been plotted in this pass, so that the level and zoom steps
    // below do not plot it again.
    bool plotted = false;
    if (!(V[VisM::FlagPlotMask] == old[VisM::FlagPlotMask])) {
        plotCurrentPlane();
        plotted = true;
    }
    const bool resetLevels = V.get(VisM::FlagResetLevels);
    if (resetLevels || FlagNewRun || FlagNewSet) {
        if (!plotted) plotCurrentPlane();
        plotted = true;
        // enginePlane can be -1 when no plane is selected; plane 0 then stands in.
        calib.setLMinMax(std::max(enginePlane(), 0));
    }
    V.set(VisM::LLim, calib.LLim);
    if (resetLevels) {
        V.set(VisM::LMin, calib.LMin);
        V.set(VisM::LMax, calib.LMax);
    } else {
        // Without a reset the user's levels are kept as far as they fit. An LMax above the new
        // limit falls back to the image's own, and LMin is held at least one below LMax: with LMax
        // 200, an LMin of 230 becomes 199.
        if (V.get(VisM::LMax) > calib.LLim) V[VisM::LMax] = calib.LMax;
        if (V.get(VisM::LMin) > V.get(VisM::LMax) - 1) V[VisM::LMin] = V.get(VisM::LMax) - 1;
    }
    // The record has the last word: this replaces the levels setLMinMax may just have computed,
    // unless they were taken over by the reset above.
    calib.LMin = V.get(VisM::LMin);
    calib.LMax = V.get(VisM::LMax);
    // A one-time request, cleared once served so that the next adjustment keeps the user's levels.
    // FlagResetZoom below works the same way.
    V.set(VisM::FlagResetLevels, false);
    if (V.get(VisM::FlagResetZoom) || FlagNewRun || !(V[VisM::FlagPlotMask] == old[VisM::FlagPlotMask]) || FlagNewSet) {
        if (!plotted) plotCurrentPlane();
        fitView();
    }
    // Comes after fitView, which may have written a new scale to the record.
    calibView->scaleFactor = V.get(VisM::scaleFactor);
    V.set(VisM::FlagResetZoom, false);
}

bool Vis_Tab_Mivra::imageExists() {
    ::VISpar_Mivra& V = VISpar();
    const int cam = V.get(VisM::cam), plane = V.get(VisM::plane), nCam = V.get(VisM::nCam);
    const int nPlane = V.get(VisM::nPlane);
    if (cam <= 0 || plane <= 0) return false;
    const Value& imEx = V[VisM::imEx];
    // The test for nCam == 0 also protects the access to the first camera's list below.
    if (!imEx.isList() || static_cast<int>(imEx.list().size()) != nCam || nCam == 0) return false;
    int tt;
    {
        auto lock = calibView->calib->engineLock();
        tt = calibView->calib->cal.data.TipoTarget;
    }
    // Each image file covers 1 + tt planes. With tt = 1, 10 planes need 5 files; any other number
    // means that imEx does not belong to the current planes.
    if (nPlane / (1 + tt) != static_cast<int>(imEx.list()[0].size())) return false;
    const auto& l = imEx.list()[static_cast<size_t>(cam - 1)];
    // Maps the plane to its file, counted from 0. With tt = 1, planes 3 and 4 both give 1, the
    // second file; with tt = 0, plane 3 gives 2.
    const int k = (plane + tt) / (1 + tt) - 1;
    return l.isList() && k >= 0 && k < static_cast<int>(l.list().size()) && l.list()[static_cast<size_t>(k)].toBool();
}

void Vis_Tab_Mivra::setVISlayout() {
    ::VISpar_Mivra& V = VISpar();
    const ::TABpar& old = TABpar_old();
    Ui_VisTab_Mivra& u = ui();
    Calib& calib = *calibView->calib;
    calibView->hide();
    const bool FlagImg = !calib.imgs.empty();
    const int nPlane = V.get(VisM::nPlane), nCam = V.get(VisM::nCam);
    u.g_Image->setEnabled(FlagImg);
    u.spin_plane->setEnabled(FlagImg && nPlane > 1 && calibView->flagCurrentTask == CalibTasks::stop);
    u.spin_cam->setEnabled(FlagImg && nCam > 1);
    const int maskType = V.get(VisM::MaskType);
    const bool noMask = maskType == 2 || maskType == 3;
    const bool FlagMask = !noMask && !calib.ccMask.empty();
    u.g_Mask->setVisible(FlagMask);
    u.g_Zoom->setEnabled(FlagImg || FlagMask);
    u.g_Levels->setEnabled(FlagImg || FlagMask);
    u.button_PlotMask->setEnabled(!noMask);
    const bool running = V.get(VisM::FlagRunning);
    // Must be read before setVisible below changes it. isHidden tells whether the panel itself is
    // hidden, even when the whole tab is not on screen.
    const bool panelAppears = running && u.w_Commands->isHidden();
    u.w_Commands->setVisible(running);
    // Once laid out, the tab is brought into view again with the panel whole
    // (a tab wider than a small screen's tab area).
    if (panelAppears)
        QTimer::singleShot(0, this, [this] {
            if (hooks().buttonAction) hooks().buttonAction();
        });
    if (running) {
        // The menu is built anew at each layout during a run. The actions have the tab as parent,
        // so they outlive the menus that list them.
        auto* menu = new QMenu(calibView);
        for (int i = 0; i < calibView->contextMenuActions.size(); ++i) {
            if (i == 1) menu->addSeparator();
            menu->addAction(calibView->contextMenuActions[i]);
        }
        // deleteLater rather than delete, because the old menu may still be open or handling an
        // event.
        if (calibView->contextMenu) calibView->contextMenu->deleteLater();
        calibView->contextMenu = menu;
    } else if (calibView->contextMenu) {
        calibView->contextMenu->deleteLater();
        calibView->contextMenu = nullptr;
    }
    {
        // Blocked because setting ranges and values would otherwise signal edits and come back as
        // changes of the record.
        const QSignalBlocker b1(u.spin_plane), b2(u.spin_cam), b3(u.spin_LMin), b4(u.spin_LMax);
        // Ranges come before values, since setValue clamps to the current range. Without planes
        // the range is 0 to 0, which matches the record's 0 for none.
        u.spin_plane->setRange(nPlane > 0 ? 1 : 0, nPlane);
        u.spin_cam->setRange(nCam > 0 ? 1 : 0, nCam);
        const int LLim = V.get(VisM::LLim), LMin = V.get(VisM::LMin), LMax = V.get(VisM::LMax);
        // Each level's range ends one short of the other's value, so the spin boxes keep LMin
        // below LMax.
        u.spin_LMin->setRange(-LLim, LMax - 1);
        u.spin_LMax->setRange(LMin + 1, LLim);
        u.spin_plane->setValue(V.get(VisM::plane));
        u.spin_cam->setValue(V.get(VisM::cam));
        u.spin_LMin->setValue(LMin);
        u.spin_LMax->setValue(LMax);
    }
    const QList<int> sizes = [&] {
        QList<int> s;
        for (int v : V[VisM::splitterSizes].toIntList()) s << v;
        return s;
    }();
    if (sizes.size() == 2) u.Vis_Mivra_splitter->setSizes(sizes);
    calibView->scaleFactor = V.get(VisM::scaleFactor);
    calib.LMin = V.get(VisM::LMin);
    calib.LMax = V.get(VisM::LMax);
    calib.flagShowMask = V.get(VisM::FlagShowMask);
    calib.flagPlotMask = V.get(VisM::FlagPlotMask);
    // Without an image the view stays hidden and old status texts are cleared. The Run button's
    // text does not depend on the image, so it is still updated.
    if (!imageExists()) {
        u.status_L->clear();
        u.status_R->clear();
        setRunButtonText();
        return;
    }
    // The start or end of a run changes the space left for the view, and the first planes bring a
    // new picture, so both are fitted afresh. This has to follow setSizes above.
    if (!(V[VisM::FlagRunning] == old[VisM::FlagRunning]) || (nPlane > 0 && old.get(VisM::nPlane) == 0)) {
        plotCurrentPlane();
        resetZoom();
    }
    setZoom();
    plotCurrentPlane();
    calibView->show();
    if (!V.FlagInit) resetZoom(); // first layout of this record
    setRunButtonText();
}

// ================================================================ zoom

void Vis_Tab_Mivra::fitView() {
    const double f = calibView->fitFactor(scrollArea->size());
    // With nothing to fit, the record's scale and scroll position stay as they are.
    if (f <= 0) return;
    VISpar().set(VisM::defaultScaleFactor, f);
    VISpar().set(VisM::scaleFactor, f);
    VISpar().set(VisM::scrollBarValues, Value::listOf({0, 0}));
    calibView->scaleFactor = f;
}

// Scales about the centre of the visible part and starts from the recorded scroll values, not from
// those of the bars.
void Vis_Tab_Mivra::applyZoom(double f) {
    calibView->scaleFactor *= f;
    VISpar().set(VisM::scaleFactor, calibView->scaleFactor);
    const std::vector<int> old = VISpar()[VisM::scrollBarValues].toIntList();
    QScrollBar* bars[2] = {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()};
    Value::List values;
    for (int i = 0; i < 2; ++i) {
        const int v = i < static_cast<int>(old.size()) ? old[static_cast<size_t>(i)] : 0;
        // Keeps the centre in place: with f = 1.25, a value of 100 and a page of 400, the new
        // value is 125 + 50 = 175, and the centre moves from 300 to 375 = 300 * 1.25. Zooming out
        // can give a negative value, which the bar itself clamps.
        values.push_back(static_cast<int>(f * v + (f - 1) * bars[i]->pageStep() / 2));
    }
    VISpar().set(VisM::scrollBarValues, Value(values));
    setZoom();
}

// fitView only writes the record; the factor 1.0 changes neither scale nor scroll values but
// brings them to the view.
void Vis_Tab_Mivra::resetZoom() {
    fitView();
    applyZoom(1.0);
}

void Vis_Tab_Mivra::setZoom() {
    const QPixmap pm = calibView->pixmap();
    // Resize before scrolling: the bars' ranges follow the size of the view, and values set
    // earlier would be clamped to the old ranges.
    if (!pm.isNull()) calibView->resize(pm.size() * calibView->scaleFactor);
    const std::vector<int> v = VISpar()[VisM::scrollBarValues].toIntList();
    if (v.size() == 2) {
        scrollArea->horizontalScrollBar()->setValue(v[0]);
        scrollArea->verticalScrollBar()->setValue(v[1]);
    }
}

void Vis_Tab_Mivra::resizeEvent(QResizeEvent* event) {
    gFluxa_Tab::resizeEvent(event);
    // Keeps the scale and applies the recorded scroll position again; a resize does not refit the
    // picture.
    setZoom();
}

void Vis_Tab_Mivra::showEvent(QShowEvent* event) {
    gFluxa_Tab::showEvent(event);
    if (FlagInitVIS) return;
    // Set before the picture is looked at, so a first show without one also ends this initial fit.
    FlagInitVIS = true;
    const QPixmap pm = calibView->pixmap();
    if (pm.isNull()) return;
    const double w = pm.width() ? pm.width() : 1, h = pm.height() ? pm.height() : 1;
    // The smaller ratio lets the whole picture fit: 1600 x 1000 in an area of 800 x 600 gives 0.5
    // and 0.6, so 0.5. Only the view's scale is set here, not the record's.
    calibView->scaleFactor = std::min(scrollArea->width() / w, scrollArea->height() / h);
    setZoom();
}

// ================================================================ handlers

void Vis_Tab_Mivra::button_zoom_minus_action() { applyZoom(0.8); }
// The reciprocal of the zoom-out factor 0.8, so one step in undoes one step out.
void Vis_Tab_Mivra::button_zoom_plus_action() { applyZoom(1.25); }
void Vis_Tab_Mivra::button_zoom_equal_action() { resetZoom(); }
// Only raises the request; adjustVISpar computes the levels and clears the flag.
void Vis_Tab_Mivra::button_restore_action() { VISpar()[VisM::FlagResetLevels] = true; }
void Vis_Tab_Mivra::button_PlotMask_action() { VISpar()[VisM::FlagPlotMask] = ui().button_PlotMask->isChecked(); }
void Vis_Tab_Mivra::button_PlotMask_set() {
    // Blocked so that showing the record's state does not count as a click.
    const QSignalBlocker block(ui().button_PlotMask);
    ui().button_PlotMask->setChecked(VISpar().get(VisM::FlagPlotMask));
}
void Vis_Tab_Mivra::button_copyGrid_action() {
    VISpar().set(VisM::FlagPlotMask, false);
    calibView->copyRemPoints();
}

void Vis_Tab_Mivra::originSpin(const char* name, bool flagX) {
    auto* spin = findChild<QSpinBox*>(QString::fromLatin1(name));
    // Only a spin box with the keyboard focus passes its value on; changes made by the program
    // while the user is elsewhere stop here. A name without a matching spin box is ignored.
    if (!spin || !spin->hasFocus()) return;
    VISpar().set(VisM::FlagPlotMask, false);
    calibView->calib->flagPlotMask = false;
    calibView->spinOriginChanged(spin->value(), spin, flagX, false);
}

// flagX picks the axis, and flagPos picks the upper limit (xp, yp) over the lower one (xm, ym).
// The focus rule is that of originSpin.
void Vis_Tab_Mivra::limitSpin(const char* name, bool flagX, bool flagPos) {
    auto* spin = findChild<QSpinBox*>(QString::fromLatin1(name));
    if (!spin || !spin->hasFocus()) return;
    VISpar().set(VisM::FlagPlotMask, false);
    calibView->calib->flagPlotMask = false;
    calibView->spinRemPoints(spin->value(), spin, flagX, flagPos);
}

void Vis_Tab_Mivra::spin_xOriOff_action() { originSpin("spin_xOriOff", true); }
void Vis_Tab_Mivra::spin_yOriOff_action() { originSpin("spin_yOriOff", false); }
void Vis_Tab_Mivra::spin_xm_action() { limitSpin("spin_xm", true, false); }
void Vis_Tab_Mivra::spin_xp_action() { limitSpin("spin_xp", true, true); }
void Vis_Tab_Mivra::spin_ym_action() { limitSpin("spin_ym", false, false); }
void Vis_Tab_Mivra::spin_yp_action() { limitSpin("spin_yp", false, true); }
