/*
 * Drives one calibration run from the window's buttons to the files on disk. runMivra() switches
 * between start() and stop() on a running flag kept in the Vis tab's record, and both call
 * initDataAndSetImgFromGui(), which loads the engine from the tab records and drops the images it
 * rejects. The resume flag is shared with the Vis tab: 1 leads to a resumed run, 0 to a new one,
 * and -1 makes stop() skip the result files. stop() can return early and be called again once the
 * engine's task has ended. A saving stop writes the records as they ran, then, for some
 * procedures, again with the optimised values.
 */
#include "calibration/MivraRun.h"

#include "calibration/CalibFiles.h"
#include "calibration/CalibSetup.h"
#include "calibration/CalibrationTree.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "calibration/calibView.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "engine/LateModule.h"
#include "gui/addwidgets_ps.h"

#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>

#include <cmath>

using namespace Fluxa_lib;

namespace {
using CalTab = CALpar::F;
using InM = INPpar_Mivra::F;
using ProM = PROpar_Mivra::F;
using VisM = VISpar_Mivra::F;
} // namespace

// The Window struct is copied, so later changes to the caller's struct are not seen here. The
// hooks put into the Vis and input tabs capture this object and must not be called after it is
// gone, while the button connections end with it. The buttons and the input tab's type are
// checked, but the Vis tab is used without a test and must be set.
MivraRun::MivraRun(const Window& w, QObject* parent) : QObject(parent), w_(w) {
    if (w_.iconPlay.isNull()) w_.iconPlay = QIcon(icons_path() + QStringLiteral("play.png"));
    if (w_.iconSaveAndStop.isNull()) w_.iconSaveAndStop = QIcon(icons_path() + QStringLiteral("save_and_stop.png"));
    warning = [this](const QString& text) { warningDialog(w_.window, text); };
    question = [this](const QString& text) { return questionDialog(w_.window, text); };
    w_.vis->initDataAndSetImgFromGui = [this](const ::TABpar& INP, const ::TABpar& PRO) {
        initDataAndSetImgFromGui(INP, PRO);
    };
    w_.vis->buttonRunMivra = w_.buttonRun;
    // Outside a run the button shows the set-up's issues after every layout.
    auto issuesOnButton = [this] {
        // During a run the button reads "Save", so a layout pass must not turn it back into "Run".
        if (!running()) setRunMivraButtonText(false);
    };
    w_.vis->setRunButtonText = issuesOnButton;
    if (auto* input = dynamic_cast<Input_Tab_Mivra*>(w_.input)) input->setRunMivraButtonText = issuesOnButton;
    if (w_.buttonRun) connect(w_.buttonRun, &QPushButton::clicked, this, [this] { runMivra(); });
    if (w_.buttonAbort) connect(w_.buttonAbort, &QPushButton::clicked, this, [this] { abortMivra(); });
}

bool MivraRun::running() const { return w_.vis->VISpar().get(VisM::FlagRunning); }

// Joins the folder and name root held by the engine data with the camera suffix of the input
// record. The added text goes between suffix and extension, so "_Mod" gives a second file beside
// the plain one. The path follows the engine's current data, so it is right only after the set-up
// has filled them.
QString MivraRun::runFile(const QString& add, const QString& ext) const {
    const CalData& d = w_.vis->calibView->calib->cal.data;
    return QString::fromStdString(d.percorsoOut) + QString::fromStdString(d.NomeFileOut) +
           CalibSetup::cameraSuffix(w_.input->TABpar()) + add + ext;
}

// ================================================================ set-up pair

void MivraRun::initDataAndSetImgFromGui(const ::TABpar& INP0, const ::TABpar& PRO) {
    // The first pass uses the records passed in. When images are rejected, their entries are
    // removed from the input tab's own record, and the second pass runs on that record rather than
    // on INP0.
    Vis_Tab_Mivra& vis = *w_.vis;
    vis.initDataFromGui(INP0, PRO);
    const QList<int> rejected = vis.setImgFromGui();
    if (rejected.isEmpty()) return;
    ::TABpar& INP = w_.input->TABpar();
    const QStringList names = INP[InM::filenames].toTextList();
    QString text = QStringLiteral("The following image files encountered issues while importing (they may have "
                                  "incompatible sizes with the first image file of the list \"%1\" or be not in "
                                  "grayscale format):\n")
                       .arg(names.value(0));
    for (int i = 0; i < rejected.size(); ++i)
        text += QStringLiteral("- ") + names.value(rejected[i]) + (i + 1 < rejected.size() ? QStringLiteral(";") : QStringLiteral(".")) +
                QStringLiteral("\n");
    text += QStringLiteral("They will not be added to the list.");
    warning(text);
    Value::List files = INP[InM::filenames].list();
    Value::List rows = INP[InM::plapar].isList() ? INP[InM::plapar].list() : Value::List{};
    Value imList = INP[InM::imList], imEx = INP[InM::imEx];
    // Erasing from the last rejected index to the first keeps the remaining indices valid, given
    // that they come in ascending order. With five images and 1 and 3 rejected, 3 goes first, then
    // 1, which leaves 0, 2 and 4. The other way round, 3 would hit the wrong image after the
    // shift.
    for (auto it = rejected.crbegin(); it != rejected.crend(); ++it) {
        const auto k = static_cast<size_t>(*it);
        if (k < files.size()) files.erase(files.begin() + static_cast<std::ptrdiff_t>(k));
        if (k < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(k));
        // These two lists are nested, one inner list per camera, so image k is removed from each
        // camera's list. The bounds test allows for lists shorter than the file names.
        for (Value* l : {&imList, &imEx})
            if (l->isList())
                for (Value& cam : l->list())
                    if (cam.isList() && k < cam.list().size())
                        cam.list().erase(cam.list().begin() + static_cast<std::ptrdiff_t>(k));
    }
    INP.set(InM::filenames, Value(files));
    INP.set(InM::plapar, Value(rows));
    INP.set(InM::imList, imList);
    INP.set(InM::imEx, imEx);
    if (auto* input = dynamic_cast<Input_Tab_Mivra*>(w_.input)) input->adjust_list_images();
    w_.input->adjustTABparInd();
    // The engine was loaded with the longer list, so data and images are set up again from the
    // shortened record.
    vis.initDataFromGui(INP, PRO);
    vis.setImgFromGui();
}

// ================================================================ run

void MivraRun::runMivra() {
    if (!running()) start();
    else stop();
}

void MivraRun::abortMivra() {
    // Set before stop() is called, since stop() reads this value to decide whether anything is
    // saved. It is also set when no run is active.
    w_.vis->FlagResume() = -1;
    if (running()) stop();
}

void MivraRun::start() {
    Vis_Tab_Mivra& vis = *w_.vis;
    ::TABpar& VIS = vis.VISpar();
    VIS.set(VisM::FlagRunning, false);
    if (w_.calibration) w_.calibration->fullCallback();
    VIS.set(VisM::FlagRunning, true);
    disableTab_Vis(true);
    const ::TABpar& INP = w_.input->TABpar();
    const ::TABpar& PRO = w_.process->TABpar();
    // A failure is kept as text and handled after the try block. The run is already marked as
    // running, so abortMivra() goes on into stop(), which restores the window and tries the set-up
    // again under its own handler.
    QString failed;
    try {
        initDataAndSetImgFromGui(INP, PRO);
    } catch (const Fluxa_lib::LateModuleError& e) {
        failed = calibrationModuleMissing(e);
    } catch (const std::exception& e) {
        failed = QStringLiteral("Error while initialising the calibration process:\n%1").arg(e.what());
    }
    if (!failed.isEmpty()) {
        warning(failed);
        abortMivra();
        return;
    }
    // Read now because abortMivra() overwrites the flag with -1, and removeQuestion() must know
    // whether a resume was found by the set-up.
    const int flagResumeAtStart = vis.FlagResume();
    // The first issue found wins: the input record's message, then the Vis record's, then the
    // first image marked as not valid.
    QString issue = INP.get(InM::errorMessage);
    if (issue.isEmpty()) issue = VIS.get(VisM::errorMessage);
    if (issue.isEmpty()) {
        const Value& imEx = VIS[VisM::imEx];
        const Value& imList = VIS[VisM::imList];
        // The outer condition tests the issue text too, because the break below leaves only the
        // inner loop. Camera c and image k address the same place in imEx and imList, and a name
        // absent from imList gives an empty text.
        for (size_t c = 0; imEx.isList() && c < imEx.list().size() && issue.isEmpty(); ++c) {
            const Value& l = imEx.list()[c];
            for (size_t k = 0; l.isList() && k < l.list().size(); ++k)
                if (!l.list()[k].toBool()) {
                    QString file;
                    if (imList.isList() && c < imList.list().size()) file = imList.list()[c].toTextList().value(static_cast<int>(k));
                    issue = QStringLiteral("No valid image files found!\n[%1,...]").arg(file);
                    break;
                }
        }
    }
    if (!issue.isEmpty()) {
        warning(issue);
        abortMivra();
        removeQuestion(flagResumeAtStart);
        return;
    }
    vis.hooks().buttonAction();
    priCal.Info.white(QStringLiteral("Running calibration   FlagRestart=%1").arg(vis.FlagResume()));
    if (vis.FlagResume() == 1 && !vis.setup->resumeWarning.isEmpty()) warning(vis.setup->resumeWarning);
    // With 0 or 1 the run starts at once, and 1 passes true to ask for a resume. With other values
    // the user is asked first: yes sets the flag to 0 and starts a new run, no ends it through
    // stop().
    if (vis.FlagResume() == 0 || vis.FlagResume() == 1) {
        vis.runMivra(vis.FlagResume() == 1);
        return;
    }
    if (question(QStringLiteral("A calibration result file already exists in the current output path. Do you want to "
                                "overwrite it?"))) {
        vis.FlagResume() = 0;
        vis.runMivra(false);
    } else {
        stop();
    }
}

// Offers to delete the plain result file, without any added text, only if the set-up had found a
// resume. In other cases the error can't come from loading that file. Nothing is deleted unless
// the user agrees.
void MivraRun::removeQuestion(int flagResumeAtStart) {
    if (flagResumeAtStart != 1) return;
    const QString file = runFile(QString(), outExt::mivra);
    if (question(QStringLiteral("The calibration result file:\n%1\nalready exists in the current output path. The above "
                                "error could arise from the attempt of loading such a file.\n\nDo you want to remove "
                                "the file from the disk?\n\n(Please, consider to choose a different output name root "
                                "for your process)")
                     .arg(file)))
        QFile::remove(file);
}

// Runs in two stages. With a task alive it asks for the task to stop, connects to taskEnded and
// returns, so callers can't assume that the run is over afterwards. The second call, made from
// that signal, clears the running flag, saves, and sets the engine up again.
void MivraRun::stop() {
    Vis_Tab_Mivra& vis = *w_.vis;
    CalibView& view = *vis.calibView;
    // The engine is read and set up again below: a task still running ends first.
    if (view.workerAlive()) {
        if (view.flagCurrentTask != CalibTasks::stop) view.executeCalibTask(CalibTasks::stop);
        // The stored connection doubles as a "already waiting" mark. Without the test, a second
        // press of Save would add another connection and stop() would be entered more than once.
        if (!waitForTask_)
            waitForTask_ = connect(&view, &CalibView::taskEnded, this, [this] {
                // The worker can still be alive when the signal arrives, in which case the
                // connection is kept for the next one.
                if (w_.vis->calibView->workerAlive()) return;
                disconnect(waitForTask_);
                waitForTask_ = {};
                // An abort pressed during the wait has set the resume flag to -1 meanwhile, so
                // this later call skips the files even if Save was pressed first.
                if (running()) stop();
            });
        return;
    }
    ::TABpar& VIS = vis.VISpar();
    VIS.set(VisM::FlagRunning, false);
    disableTab_Vis(false);
    if (vis.FlagResume() != -1) {
        const bool calibrated = view.calib->FlagCalibration;
        // Must come before updateINPpar(), which replaces the starting plane and cylinder values
        // in the records. This file keeps the values the run began with, and the "_Mod" one below
        // gets the optimised ones.
        saveCal(QString());
        const ::TABpar& PRO = w_.process->TABpar();
        // Planes count as optimised only outside procedure 0, where the same flag merely shows the
        // plane constants. The cylinder model, CamMod 4, leads to a "_Mod" file under every
        // procedure.
        const bool planes = PRO[ProM::FlagPlane].toBool() && PRO.get(ProM::CalibProcType) != 0;
        if (calibrated && (planes || PRO.get(ProM::CamMod) == 4)) {
            if (w_.input->TABpar().get(InM::FlagOptPlane)) savePlanePar();
            vis.FlagHoldSetup = true;
            updateINPpar();
            vis.FlagHoldSetup = false;
            saveCal(QStringLiteral("_Mod"));
        }
        if (calibrated) appendCalibration();
    }
    // A failing set-up is only logged, so that the Vis tab is still told of the stop and a pending
    // quit still goes through. The quit comes last, after the files are written.
    try {
        initDataAndSetImgFromGui(w_.input->TABpar(), w_.process->TABpar());
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Error while setting up the calibration: %1").arg(e.what()));
    }
    vis.stopMivra();
    if (w_.closeIfRequested) w_.closeIfRequested();
}

// ================================================================ window

void MivraRun::disableTab_Vis(bool Flag) {
    if (w_.managingTabs) w_.managingTabs->setEnabled(!Flag);
    // The Vis tab and the tab area stay enabled because the run is controlled from there. The tab
    // area hides its own undo, back and forward buttons instead.
    for (gFluxa_Tab* t : w_.tabs)
        if (t != w_.vis && t != w_.tabArea) t->setEnabled(!Flag);
    if (w_.input) {
        if (w_.input->button_back()) w_.input->button_back()->setEnabled(!Flag);
        if (w_.input->button_forward()) w_.input->button_forward()->setEnabled(!Flag);
    }
    if (w_.buttonRun) w_.buttonRun->setVisible(!Flag);
    if (w_.buttonAbort) w_.buttonAbort->setVisible(Flag);
    setRunMivraButtonText(Flag);
    if (w_.tabArea) {
        w_.tabArea->setFlagDisplayControls(!Flag);
        for (QPushButton* b : {w_.tabArea->button_restore_undo(), w_.tabArea->button_back(), w_.tabArea->button_forward()})
            if (b) b->setVisible(!Flag);
        w_.tabArea->display_controls();
    }
    if (w_.labelUpdating) w_.labelUpdating->setVisible(Flag);
}

void MivraRun::setRunMivraButtonText(bool FlagRunning) {
    auto* b = qobject_cast<RichTextPushButton*>(w_.buttonRun);
    if (!b) return;
    QString tip;
    if (!FlagRunning) {
        const bool issues =
            !w_.vis->VISpar().get(VisM::errorMessage).isEmpty() || !w_.input->TABpar().get(InM::errorMessage).isEmpty();
        QString text = QStringLiteral("Run");
        if (issues) {
            // The warning sign is drawn 2 px smaller than the button's font, but not under 6 px. A
            // size of 14 gives 12, and 7 gives 6. Qt reports -1 for a font sized in points, and 12
            // is used then.
            const int px = std::max(b->font().pixelSize() > 0 ? b->font().pixelSize() - 2 : 12, 6);
            text += QStringLiteral("<span style=\"font-size: %1px\"><sup> \u26A0</sup></span>").arg(px);
        }
        b->setText(text);
        b->setIcon(w_.iconPlay);
        tip = QStringLiteral("Run Mivra") + (issues ? QStringLiteral(" (some issues detected!)") : QString());
    } else {
        b->setText(QStringLiteral("Save"));
        b->setIcon(w_.iconSaveAndStop);
        tip = QStringLiteral("Quit Mivra and save results");
    }
    tip += QStringLiteral(" (") + b->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(")");
    b->setToolTip(tip);
    b->setStatusTip(tip);
}

// ================================================================ files

void MivraRun::saveCal(const QString& add) {
    // The process file and the configuration file have separate handlers, so a failure of the
    // first doesn't keep the second from being written. Errors are logged and shown, not passed on
    // to the caller.
    Vis_Tab_Mivra& vis = *w_.vis;
    CalibSetup::storePlaneLists(*vis.calibView->calib, vis.VISpar());
    const QString file = runFile(add, outExt::mivra);
    try {
        writeMivraFile(file, w_.input->TABpar(), w_.process->TABpar(), vis.VISpar());
        priCal.Info.white(QStringLiteral(">>> Saving calibration process file %1").arg(file));
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Error while trying to save the calibration process file: %1.\n%2\n").arg(file, e.what()));
        warning(QStringLiteral("Error while trying to save the calibration process file: %1.\n%2").arg(file, e.what()));
    }
    // Done before ind is read below, as ind is what finds this step in the workspace store.
    for (gFluxa_Tab* t : {w_.input, w_.process, static_cast<gFluxa_Tab*>(&vis)})
        if (t) t->adjustTABparInd();
    const QString proc = runFile(add, outExt::cal);
    try {
        Value* store = w_.itemList ? w_.itemList() : nullptr;
        if (!store || !store->isList()) throw std::runtime_error("no workspace store");
        const std::vector<int> ind = w_.input->TABpar()[InM::ind].toIntList();
        if (ind.size() < 3) throw std::runtime_error("the step has no address");
        Value::List levels;
        // Entry 0 of the store is skipped. In every further level the first three numbers of ind
        // are followed downwards, so {0, 2, 1} picks store[L][0][2][1], and the value found is
        // wrapped in a list of one. A negative index becomes a huge size_t and fails the same
        // bounds test as one too large.
        for (std::size_t L = 1; L < store->list().size(); ++L) {
            const Value& level = store->list()[L];
            const Value* v = &level;
            for (int k = 0; k < 3; ++k) {
                if (!v->isList() || static_cast<std::size_t>(ind[static_cast<size_t>(k)]) >= v->list().size())
                    throw std::runtime_error("the step is not in the workspace store");
                v = &v->list()[static_cast<std::size_t>(ind[static_cast<size_t>(k)])];
            }
            levels.push_back(Value::listOf({*v}));
        }
        saveList(Value(std::move(levels)), proc);
    } catch (const std::exception& e) {
        priCal.Error.red(QStringLiteral("Error while saving the configuration file %1!\n%2").arg(proc, e.what()));
        warning(QStringLiteral("Error while saving the configuration file %1!\n%2").arg(proc, e.what()));
    }
}

// Writes one file per plane, numbered from 1. The camera suffix is added only for a single camera:
// ids {3} give "_cam3", while several ids or none give no suffix.
void MivraRun::savePlanePar() {
    Calib& calib = *w_.vis->calibView->calib;
    const ::TABpar& INP = w_.input->TABpar();
    const std::vector<int> cams = INP[InM::cams].toIntList();
    const QString S = cams.size() == 1 ? QStringLiteral("_cam") + QString::number(cams[0]) : QString();
    std::vector<std::array<double, 6>> rows;
    QString out, root;
    {
        // The engine's values are copied inside this block, so the lock isn't held during the
        // slower disk writes.
        auto lock = calib.engineLock();
        rows = calib.cal.vect.costPlanes;
        out = QString::fromStdString(calib.cal.data.percorsoOut);
        root = QString::fromStdString(calib.cal.data.NomeFileOut);
    }
    QStringList failed;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString file = planeParFileName(out, root, S, static_cast<int>(i) + 1, rows[i][5]);
        try {
            writePlaneParFile(file, rows[i]);
        } catch (const std::exception& e) {
            priCal.Error.red(QStringLiteral("Error while trying to save the plane parameter file: %1.\n%2\n").arg(file, e.what()));
            failed << file;
        }
        priCal.Info.white(QStringLiteral("    Saving plane data file %1").arg(file));
    }
    if (!failed.isEmpty())
        warning(QStringLiteral("Error while trying to save the plane parameter files:\n%1").arg(failed.join('\n')));
}

// Copies the optimised values from the engine back into the input and process records. The tabs
// are refreshed only after the block that holds the engine lock has ended.
void MivraRun::updateINPpar() {
    Calib& calib = *w_.vis->calibView->calib;
    ::TABpar& INP = w_.input->TABpar();
    ::TABpar& PRO = w_.process->TABpar();
    // Rounds to three decimals: 0.12345 becomes 123.45, then 123, then 0.123.
    auto r3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    {
        auto lock = calib.engineLock();
        const int tt = calib.cal.data.TipoTarget;
        if (PRO[ProM::FlagPlane].toBool()) {
            Value::List rows;
            const int n = static_cast<int>(INP[InM::filenames].size());
            for (int k = 0; k < n; ++k) {
                // With TipoTarget 1 the engine holds two rows per image, and the record takes the
                // first: image 2 reads row 4. With 0, row and image number agree. A row the engine
                // lacks is filled with zeros, so the record keeps one row per file name.
                const auto idx = static_cast<size_t>(k * (1 + tt));
                Value::List row;
                for (int i = 0; i < 6; ++i)
                    row.push_back(idx < calib.cal.vect.costPlanes.size() ? r3(calib.cal.vect.costPlanes[idx][static_cast<size_t>(i)]) : 0.0);
                rows.push_back(Value(row));
            }
            INP.set(InM::plapar, Value(rows));
        }
        // Index 23 is the last one read, so the first camera's row needs at least 24 values. A
        // shorter row leaves the cylinder parameters as they are.
        if (PRO.get(ProM::CamMod) == 4 && !calib.cal.vect.cost.empty() && calib.cal.vect.cost[0].size() > 23) {
            PRO.set(ProM::CylRad, calib.cal.vect.cost[0][21]);
            PRO.set(ProM::CylThick, calib.cal.vect.cost[0][22]);
            PRO.set(ProM::CylNRatio, calib.cal.vect.cost[0][23]);
        }
    }
    w_.input->fullCallback();
    w_.process->adjustTABparInd();
}

void MivraRun::appendCalibration() {
    const ::TABpar& INP = w_.input->TABpar();
    Calib& calib = *w_.vis->calibView->calib;
    std::string out, root;
    {
        auto lock = calib.engineLock();
        out = calib.cal.data.percorsoOut;
        root = calib.cal.data.NomeFileOut;
    }
    QStringList files;
    // Without camera mode there is a single calibration file, named with id 1.
    const std::vector<int> ids = INP.get(InM::FlagCam) ? INP[InM::cams].toIntList() : std::vector<int>{1};
    for (int id : ids) files << QString::fromStdString(calFileName(out, root, id));
    auto* tab = dynamic_cast<Calibration_Tab*>(w_.calibration);
    if (!tab) return;
    const QStringList current = tab->TABpar()[CalTab::calList].toTextList();
    QStringList fresh;
    // Files already listed are left out, so repeating a run with the same output name adds no
    // duplicates and ends without a warning.
    for (const QString& f : files)
        if (!current.contains(f)) fresh << f;
    tab->hooks().buttonAction();
    if (fresh.isEmpty()) return;
    const int ncam = tab->TABpar().get(CalTab::ncam);
    // Comes after the duplicate test, so a full list gives a warning only when there is something
    // new to add. With ncam 2, two listed files refuse the import.
    if (current.size() >= ncam) {
        warning(QStringLiteral("The calibration file list already contains a number of files equal to the number of "
                               "cameras specified (%1). The results of the current Mivra process will not be appended "
                               "to the list.")
                    .arg(ncam));
        return;
    }
    tab->calTree()->importLists(fresh);
}
