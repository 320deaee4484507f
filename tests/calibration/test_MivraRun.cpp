// The calibration tool end to end, offscreen: the Vis tab and its target
// view on rendered targets, picks made with the mouse on the view, Find all,
// Calibrate, Save with its files, a rerun that resumes without picks, Abort.

#include "CalibRunTools.h"
#include "CalibrationTestTools.h"

#include "calibration/CalibFiles.h"
#include "calibration/CalibSetup.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/MivraRun.h"
#include "calibration/Process_Tab_Mivra.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "calibration/calibView.h"
#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "gui/addwidgets_ps.h"
#include "gui/gPalette.h"
#include "tests/ReadOnlyFolder.h"
#include "tests/gui/TabBindingAudit.h"

#include "ui_Vis_Tab_Mivra.h"
#include <QAction>
#include <gmock/gmock.h>

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollArea>

#include <cmath>

using namespace calrun;

namespace {

// Assembles a calibration tool from four tabs, two buttons and a MivraRun, then drives it with
// runMivra, button clicks and mouse releases on the view. runMivra starts a run when none is
// active and otherwise saves and ends it, while abortMivra ends it without saving. Tasks continue
// after the starting call returns, so tests pump events, mostly through waitIdle, before reading
// results. copyFields loads prepared records into the tabs, taking only fields the target has and
// leaving ind, name, surname and parentTab as they are. The last test checks a tab's form without
// the tool.
void copyFields(::TABpar& to, const ::TABpar& from) {
    for (const QString& n : from.fieldNames())
        if (n != "ind" && n != "name" && n != "surname" && n != "parentTab" && to.has(n)) to[n] = from[n];
}

// Members are destroyed in reverse order, so `control` goes before the store, buttons and tabs it
// points to, and `targets` goes last. Several callbacks capture `this`, so a Tool must stay where
// it was built.
struct Tool {
    TargetSet targets;
    gFluxa_Tab input{nullptr, nullptr, std::make_unique<INPpar_Mivra>()};
    Process_Tab_Mivra process;
    Calibration_Tab calibration;
    Vis_Tab_Mivra vis;
    RichTextPushButton run{QStringLiteral("Run")}, abort{QStringLiteral("Abort")};
    Value store;
    std::unique_ptr<MivraRun> control;
    QStringList warnings, questions;
    std::deque<bool> answers;
    int picks = 0;
    int answered = 0;

    // `filesLater`: the listed files are away at the first set-up (blank
    // stand-ins are shown) and come back with `bringFiles`.
    explicit Tool(const std::vector<double>& z = {-10, 0, 10}, int procedure = 0, bool filesLater = false) {
        renderTargets(targets, z);
        // The files are renamed rather than left out, so that bringFiles can restore the same
        // ones.
        if (filesLater)
            for (const QString& n : targets.names) QFile::rename(file(n), file(n) + ".later");
        for (gFluxa_Tab* t : {&input, static_cast<gFluxa_Tab*>(&process), static_cast<gFluxa_Tab*>(&calibration),
                              static_cast<gFluxa_Tab*>(&vis)})
            openStep(*t, 1, ProcessTypes::cal, StepTypes::cal);
        copyFields(input.TABpar(), inputRecord(targets, procedure));
        copyFields(process.TABpar(), processRecord(procedure));
        // The view tab gets accessors, not copies, so a later change to the input or process
        // record is seen the next time it asks.
        vis.inputRecord = [this] { return &input.TABpar(); };
        vis.processRecord = [this] { return &process.TABpar(); };
        // Levels 0..2 of a store holding this one process.
        store = Value::listOf({Value::listOf({}), Value::listOf({Value::listOf({Value::listOf({Value(CALpar())})})}),
                               Value::listOf({Value::listOf({Value::listOf({Value(INPpar_Mivra())})})})});
        MivraRun::Window w;
        w.window = &vis;
        w.vis = &vis;
        w.input = &input;
        w.process = &process;
        w.calibration = &calibration;
        w.tabs = {&input, &process, &calibration, &vis};
        w.buttonRun = &run;
        w.buttonAbort = &abort;
        w.itemList = [this] { return &store; };
        control = std::make_unique<MivraRun>(w);
        control->warning = [this](const QString& t) { warnings << t; };
        // Scripted answers are used up in order, and an empty queue means yes. With answers =
        // {false}, the first question is refused and later ones are accepted. The text is stored
        // either way, so a test can check what was asked.
        control->question = [this](const QString& t) {
            questions << t;
            if (answers.empty()) return true;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        // Answers 1 (Yes) at once, so that no dialog waits for a user. A test that needs another
        // answer replaces this after construction.
        vis.calibView->questionBox = [](const QString&) { return 1; };
        vis.resize(1300, 850);
        vis.show();
        // Comes after resize and show because the first layout fits the zoom to the scroll area,
        // which needs its real size by then.
        vis.setTABpar(true, false);
    }

    CalibView& view() { return *vis.calibView; }
    Calib& calib() { return *vis.calibView->calib; }

    // Reverses the rename made for filesLater, so it fits only a Tool built with that flag. The
    // record is refilled and the tab laid out again, since renaming files changes neither.
    void bringFiles() {
        for (const QString& n : targets.names) QFile::rename(file(n) + ".later", file(n));
        copyFields(input.TABpar(), inputRecord(targets));
        vis.setTABpar(true, false);
    }

    // Clicks the reference point the task waits for, as the user would.
    void clickTruth() {
        ScriptedView truthOf(calib(), targets);
        // The reference point is in image pixels and the event needs view coordinates, hence the
        // scale. At a zoom of 0.5, image point (400, 300) is clicked at (200, 150).
        const Fluxa_lib::Punto p = truthOf.truth();
        const QPointF at(p.x * view().scaleFactor, p.y * view().scaleFactor);
        // Only the release is sent, without a press. The left button is named as the cause, while
        // the set of buttons still held is empty.
        QMouseEvent release(QEvent::MouseButtonRelease, at, view().mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view(), &release);
        ++picks;
    }

    // Runs the event loop until the view is idle again, picking when asked.
    bool waitIdle(int timeoutMs = 60000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Gives each request one click, even if flagGetPoint stays up for several passes. With
            // pointRequests 1 and answered 0 it clicks and sets answered to 1; the next pass
            // compares 1 > 1 and waits for request 2. The count is kept between calls, so a later
            // run goes on from it.
            if (view().flagGetPoint && view().pointRequests > answered) {
                clickTruth();
                answered = view().pointRequests;
            }
            // Both conditions matter: the task flag may already read stop while the worker is
            // still alive. The extra processEvents handles what is still queued, so that labels
            // and buttons are up to date when the caller checks them.
            if (view().flagCurrentTask == CalibTasks::stop && !view().workerAlive()) {
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    QString file(const QString& name) const { return targets.path() + name; }
};

} // namespace

// One Tool passes through start, calibrate, delete, save, resume and abort. Each stage builds on
// the state and files of the one before, so the blocks can't be reordered.
TEST(MivraRun, FullCalibrationSavesResumesAndAborts) {
    Tool tool;
    auto& u = tool.vis.ui();
    EXPECT_EQ(tool.vis.VISpar()["nPlane"].toInt(), 3);
    EXPECT_TRUE(u.status_R->text().endsWith("tgt_2.tif [target image]")) << u.status_R->text().toStdString();
    EXPECT_FALSE(u.w_Commands->isVisible());
    EXPECT_EQ(tool.run.lbl->text(), "Run");
    EXPECT_TRUE(tool.run.toolTip().startsWith("Run Mivra ("));

    tool.control->runMivra();
    EXPECT_EQ(tool.run.lbl->text(), "Save");
    EXPECT_TRUE(tool.run.toolTip().startsWith("Quit Mivra and save results"));
    EXPECT_TRUE(tool.vis.VISpar()["FlagRunning"].toBool());
    EXPECT_TRUE(u.w_Commands->isVisible());
    EXPECT_EQ(u.button_findAll->lbl->text(), QString("Stop"));
    EXPECT_FALSE(u.button_calibrate->isEnabled());
    ASSERT_TRUE(tool.waitIdle());
    // Three picks for each of the three planes would make 9, as in the unknown-planes test. Here 4
    // must be enough for all of them.
    EXPECT_EQ(tool.picks, 4);
    // waitIdle doesn't tell how the task ended, so this is the check that every plane was found:
    // its flag must be 0.
    for (int s : tool.calib().cal.vect.flagPlane) EXPECT_EQ(s, 0);
    EXPECT_EQ(u.button_findAll->lbl->text(), QString("Find all"));
    EXPECT_TRUE(tool.run.isVisibleTo(&tool.vis) || !tool.run.isHidden());
    EXPECT_FALSE(u.button_deleteErr->isEnabled());
    // Screenshots are written only when the variable names a folder. No expectation depends on
    // them.
    if (!qgetenv("FLUXA_CALRUN_SHOTS").isEmpty()) {
        tool.vis.calibView->plotPlane(1);
        QCoreApplication::processEvents();
        tool.vis.grab().save(QString::fromLocal8Bit(qgetenv("FLUXA_CALRUN_SHOTS")) + "/vis_mivra_found.png");
    }

    u.button_calibrate->click();
    ASSERT_TRUE(tool.waitIdle());
    EXPECT_TRUE(tool.calib().FlagCalibration);
    EXPECT_TRUE(u.button_deleteErr->isEnabled());
    EXPECT_TRUE(u.log->toPlainText().startsWith("#Points = ")) << u.log->toPlainText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(tool.file("run1.cal")));
    if (const char* dir = qgetenv("FLUXA_CALRUN_SHOTS").isEmpty() ? nullptr : "set") {
        Q_UNUSED(dir);
        const QString out = QString::fromLocal8Bit(qgetenv("FLUXA_CALRUN_SHOTS"));
        const auto palettes = guiPalettes(QApplication::palette());
        // Uses at most the first two palettes: k = 0 writes the light pictures and k = 1 the dark
        // ones.
        for (int k = 0; k < 2 && k < palettes.size(); ++k) {
            QApplication::setPalette(palettes[k]);
            tool.vis.calibView->plotPlane(0);
            QCoreApplication::processEvents();
            tool.vis.grab().save(out + (k ? "/vis_mivra_dark.png" : "/vis_mivra_light.png"));
            tool.vis.calibView->grab().save(out + (k ? "/view_dark.png" : "/view_light.png"));
        }
    }

    // Delete max. removes a point from the statistics and shows its plane.
    const int before = tool.calib().cal.data.Npti;
    u.button_deleteErr->click();
    EXPECT_EQ(tool.calib().cal.data.Npti, before - 1);

    // Save: resume and process files, the constant file appended.
    tool.control->runMivra();
    // No wait is needed before this check. With no task running, the second runMivra call saves
    // and ends the run before it returns.
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    EXPECT_TRUE(QFileInfo::exists(tool.file("run.mivra")));
    EXPECT_TRUE(QFileInfo::exists(tool.file("run.fluxa_cal")));
    const LoadedList process = loadList(tool.file("run.fluxa_cal"));
    ASSERT_TRUE(process.list) << process.error.toStdString();
    EXPECT_EQ(process.list->list().size(), 2u);
    // The _Mod files belong to runs with optimised planes; the unknown-planes test expects them.
    EXPECT_FALSE(QFileInfo::exists(tool.file("run_Mod.mivra")));
    EXPECT_EQ(tool.calibration.TABpar()["calList"].toTextList(), QStringList{tool.file("run1.cal")});
    EXPECT_TRUE(tool.warnings.isEmpty()) << tool.warnings.join("\n").toStdString();

    // A rerun resumes without picks.
    tool.picks = 0;
    tool.control->runMivra();
    // The run.mivra file saved just above is what this start resumes from, so removing that save
    // would bring the picks back.
    EXPECT_EQ(tool.vis.FlagResume(), 1);
    ASSERT_TRUE(tool.waitIdle());
    EXPECT_EQ(tool.picks, 0);
    for (int s : tool.calib().cal.vect.flagPlane) EXPECT_EQ(s, 0);

    // Abort writes nothing.
    QFile::remove(tool.file("run.mivra"));
    QFile::remove(tool.file("run.fluxa_cal"));
    // The files of the earlier save have been removed, so if either exists after this call, the
    // abort wrote it. The resumed run is still active here, because waitIdle ends only the wait
    // for its task.
    tool.control->abortMivra();
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    EXPECT_FALSE(QFileInfo::exists(tool.file("run.mivra")));
    EXPECT_FALSE(QFileInfo::exists(tool.file("run.fluxa_cal")));
}

// The first layout of the tab's record (the tool's constructor lays it out,
// as the window does when the step is first shown) fits the view, whatever
// zoom the record holds; a later layout keeps the record's zoom.
TEST(MivraRun, TheFirstLayoutOfARecordFitsTheView) {
    Tool t;
    VISpar_Mivra& V = t.vis.VISpar();
    const double fit = t.view().fitFactor(t.vis.scrollArea->size());
    ASSERT_GT(fit, 0.0);
    // If the default zoom happened to equal the fitted one, the two checks below would pass even
    // without any fitting.
    ASSERT_NE(fit, VISpar_Mivra()["scaleFactor"].toDouble()) << "the default zoom must not look fitted";
    EXPECT_DOUBLE_EQ(t.view().scaleFactor, fit) << "first layout";
    EXPECT_DOUBLE_EQ(V["scaleFactor"].toDouble(), fit) << "first layout";

    // Any value other than the fitted one would do. A layout that fitted again would put `fit`
    // back into both the view and the record.
    V["scaleFactor"] = 7.0;
    t.vis.setTABpar(true, false);
    EXPECT_DOUBLE_EQ(t.view().scaleFactor, 7.0) << "laid out before";
    EXPECT_DOUBLE_EQ(V["scaleFactor"].toDouble(), 7.0) << "laid out before";
}

// Each case makes two fits in one run. With an earlier file and the answer No, nothing is written,
// so the second fit asks again: 2 questions. With Yes, the first fit makes the file this run's own
// and the second replaces it silently: 1 question. Without an earlier file, the first fit creates
// it, so none is asked.
TEST(MivraRun, SaveKeepsWhatTheReplaceQuestionChose) {
    const struct {
        const char* what;
        bool existing;    // a constant file of the root before the run
        int answer;       // to the replace question: 1 Yes, 0 No
        int asked;        // replace questions over two fits in the run
        bool saved;
    } cases[] = {
        {"kept: the fit is not saved", true, 0, 2, false},
        {"replaced, then replaced again without a question", true, 1, 1, true},
        {"no earlier file: never asked", false, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tool tool;
        auto& u = tool.vis.ui();
        if (c.existing) {
            QFile old(tool.file("run1.cal"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an earlier calibration");
        }
        QStringList asked;
        // Counts only the replace question and gives it the case's answer. Other questions get 1,
        // as in the Tool's default, so that they can't disturb the count.
        tool.view().questionBox = [&](const QString& q) {
            if (!q.contains("already exist")) return 1;
            asked << q;
            return c.answer;
        };
        tool.control->runMivra();
        ASSERT_TRUE(tool.waitIdle());
        for (int fit = 0; fit < 2; ++fit) {
            u.button_calibrate->click();
            ASSERT_TRUE(tool.waitIdle());
            EXPECT_EQ(bool(tool.calib().FlagCalibration), c.saved);
            // The log has to agree with FlagCalibration: a refused replacement is announced at the
            // start of the text.
            EXPECT_EQ(u.log->toPlainText().startsWith(kCalibrationNotSaved), !c.saved) << u.log->toPlainText().toStdString();
        }
        EXPECT_EQ(asked.size(), c.asked);
        QFile cal(tool.file("run1.cal"));
        ASSERT_TRUE(cal.open(QIODevice::ReadOnly));
        // The old bytes must survive exactly when the fit was not saved, so the two sides are
        // compared as booleans.
        EXPECT_EQ(cal.readAll() == "an earlier calibration", !c.saved);

        // Save: the resume and process files, and the constant file only when it is this run's.
        tool.control->runMivra();
        EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
        EXPECT_TRUE(QFileInfo::exists(tool.file("run.mivra")));
        EXPECT_EQ(tool.calibration.TABpar()["calList"].toTextList(),
                  c.saved ? QStringList{tool.file("run1.cal")} : QStringList{});
        EXPECT_TRUE(tool.warnings.isEmpty()) << tool.warnings.join("\n").toStdString();
    }
}

TEST(MivraRun, TheFirstRealImagesGetTheirOwnLevelsAfterBlankStandIns) {
    Tool tool({-10, 0, 10}, 0, true);
    ASSERT_EQ(tool.calib().imgs.size(), 3u);
    EXPECT_TRUE(tool.view().pixmap().isNull()) << "nothing to show on blanks";
    tool.bringFiles();
    // Levels taken from the blanks (0 to 0) would show the target as one grey.
    const int LMin = tool.vis.VISpar()["LMin"].toInt(), LMax = tool.vis.VISpar()["LMax"].toInt();
    EXPECT_GT(LMax - LMin, 10000) << LMin << " " << LMax;
    EXPECT_FALSE(tool.view().pixmap().isNull());
}

TEST(MivraRun, SaveDuringATaskStopsItFirstAndSaveOnlyWhenEveryPlaneIsFound) {
    Tool tool;
    // waitIdle can't be used in this test: it would make the awaited pick, and the task has to be
    // held at that point.
    tool.control->runMivra();
    // The first pick is awaited: Save is not offered yet.
    QElapsedTimer t;
    t.start();
    while (!tool.view().flagGetPoint && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(tool.view().flagGetPoint);
    EXPECT_TRUE(tool.run.isHidden());
    // Called while a task runs, so the save can't be finished at once. The task is told to stop
    // and the run ends later, from the event loop pumped below.
    tool.control->runMivra();
    // The run ends once the task has stopped.
    t.restart();
    while (tool.vis.VISpar()["FlagRunning"].toBool() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop above also ends after 10 seconds, so the flag has to be checked again.
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    EXPECT_FALSE(tool.view().workerAlive());
    // The file is written although no pick was made. The hidden button keeps Save from the user;
    // the direct call to runMivra still saves.
    EXPECT_TRUE(QFileInfo::exists(tool.file("run.mivra")));
}

TEST(MivraRun, UnusableResumeFileAsksBeforeOverwriting) {
    Tool tool;
    {
        // The enclosing block closes the file, so its text is on disk before runMivra looks at it.
        QFile f(tool.file("run.mivra"));
        f.open(QIODevice::WriteOnly);
        f.write("not a resume file");
    }
    // Refuses the overwrite. Without this entry the empty queue would answer yes and the run would
    // go on.
    tool.answers = {false};
    tool.control->runMivra();
    ASSERT_EQ(tool.questions.size(), 1);
    EXPECT_TRUE(tool.questions[0].startsWith("A calibration result file already exists"));
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    QFile f(tool.file("run.mivra"));
    f.open(QIODevice::ReadOnly);
    // A refused start must leave the existing file byte for byte as it was.
    EXPECT_EQ(f.readAll(), QByteArray("not a resume file"));
}

TEST(MivraRun, MissingImageStopsTheStart) {
    Tool tool;
    QFile::remove(tool.file("tgt_1.tif"));
    Value imEx = tool.input.TABpar()["imEx"];
    // The record carries its own flags for which images exist, and deleting the file doesn't
    // change them. Entry [0][1] belongs to tgt_1.tif, so it is cleared by hand and the changed
    // copy is written back below.
    imEx.list()[0].list()[1] = false;
    tool.input.TABpar()["imEx"] = imEx;
    tool.control->runMivra();
    ASSERT_EQ(tool.warnings.size(), 1);
    EXPECT_TRUE(tool.warnings[0].startsWith("No valid image files found!\n[" + tool.file("tgt_1.tif")))
        << tool.warnings[0].toStdString();
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    // An issue of the set-up marks the Run button.
    tool.input.TABpar()["errorMessage"] = QStringLiteral("Some issue");
    // The message was put straight into the input record, so a new layout is needed before the Run
    // button can show it.
    tool.vis.setTABpar(true, false);
    EXPECT_TRUE(tool.run.lbl->text().contains(QChar(0x26A0)));
    EXPECT_TRUE(tool.run.toolTip().startsWith("Run Mivra (some issues detected!)"));
}

TEST(MivraRun, UnknownPlanesWritePlaneFilesAndTheOptimisedRows) {
    Tool tool({-6, 0, 6}, 1);
    // Set on the record directly and followed by a layout, so that the run starts with plane
    // optimisation on.
    tool.input.TABpar()["FlagOptPlane"] = true;
    tool.vis.setTABpar(true, false);
    tool.control->runMivra();
    ASSERT_TRUE(tool.waitIdle());
    // Every plane from its three reference points.
    EXPECT_EQ(tool.picks, 9);
    tool.vis.ui().button_calibrate->click();
    ASSERT_TRUE(tool.waitIdle());
    ASSERT_TRUE(tool.calib().FlagCalibration) << tool.vis.ui().log->toPlainText().toStdString();
    tool.control->runMivra();
    for (const char* f : {"run.mivra", "run.fluxa_cal", "run_Mod.mivra", "run_Mod.fluxa_cal"})
        EXPECT_TRUE(QFileInfo::exists(tool.file(f))) << f;
    const auto rows = tool.input.TABpar()["plapar"].list();
    ASSERT_EQ(rows.size(), 3u);
    // Each row holds six values. The rounding check scales by 1000 and compares with the nearest
    // integer: 1.235 becomes 1235 and passes, while 1.2354 becomes 1235.4 and fails by 0.4.
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<double> r = rows[k].toDoubleList();
        ASSERT_EQ(r.size(), 6u);
        // Rounded to 3 decimals; plane 0 is the reference.
        for (double v : r) EXPECT_NEAR(v * 1000, std::round(v * 1000), 1e-6);
        // Plane numbers in file names start at 1, so row 0 belongs to plane 1. The name also
        // depends on the plane's last fitted value, taken unrounded from costPlanes.
        const QString name = planeParFileName(tool.targets.path(), "run", "", static_cast<int>(k) + 1,
                                              tool.calib().cal.vect.costPlanes[k][5]);
        EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
        const auto back = readPlaneParFile(name);
        ASSERT_EQ(back.size(), 6u);
        // The rows are rounded to 3 decimals, which can shift a value by up to 0.0005, so the file
        // and the row are compared within 0.001 rather than for equality.
        EXPECT_NEAR(back[5].second, r[5], 1e-3);
    }
    // Plane 0 is held as the reference.
    EXPECT_EQ(rows[0].toDoubleList(), (std::vector<double>{0, 0, 0, 0, 0, -6}));
}

TEST(MivraRun, FailedWritesAreReportedAndTheRunStillEnds) {
    Tool tool({-10, 0});
    QTemporaryDir out;
    // Output goes to a folder of its own, so that locking it leaves the target images alone. The
    // slash is added because path() comes without one at the end.
    tool.input.TABpar()["path_out"] = out.path() + "/";
    tool.vis.setTABpar(true, false);
    tool.control->runMivra();
    ASSERT_TRUE(tool.waitIdle());
    // Locked only after the planes are found, so that the start works normally and just the save
    // fails. Being declared after `out`, the lock is destroyed before the temporary folder is.
    ReadOnlyFolder lock(out.path());
    // Where the folder can't be locked the writes would succeed, so the test is skipped instead of
    // failing.
    if (!lock.locked()) GTEST_SKIP() << "no way to lock a folder here";
    tool.control->runMivra();
    EXPECT_FALSE(tool.vis.VISpar()["FlagRunning"].toBool());
    // One warning for each failed write, in this order: the first failure must not keep the second
    // file from being tried, nor the run from ending.
    ASSERT_EQ(tool.warnings.size(), 2) << tool.warnings.join("\n").toStdString();
    EXPECT_TRUE(tool.warnings[0].startsWith("Error while trying to save the calibration process file"));
    EXPECT_TRUE(tool.warnings[1].startsWith("Error while saving the configuration file"));
}

TEST(VisTabMivraForm, BindingAndFormContract) {
    // Unlike in Tool, no inputRecord or processRecord is set here, so the layout further down has
    // to work without them.
    Vis_Tab_Mivra tab;
    EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
    auto& u = tab.ui();
    EXPECT_EQ(u.button_close_tab->shortcut(), QKeySequence("Alt+K"));
    EXPECT_EQ(tab.minimumWidth(), 1050);
    EXPECT_EQ(tab.maximumWidth(), 2000);
    EXPECT_EQ(u.w_Commands->minimumWidth(), 330);
    EXPECT_EQ(u.w_Commands->maximumWidth(), 500);
    EXPECT_EQ(u.spin_xOriOff->minimum(), -9999);
    EXPECT_EQ(u.spin_ym->maximum(), 9999);
    EXPECT_EQ(u.label_min->text(), "min  ");
    EXPECT_EQ(u.spin_cam->toolTip(), "Camera number  (from 1 to number of cameras)");
    EXPECT_EQ(u.Vis_Mivra_splitter->widget(0)->objectName(), "scroll_area_Vis_Mivra");
    EXPECT_TRUE(u.status_L->text().isEmpty());
    // The context menu: the point under the menu first, then the maximum-error entries.
    QStringList texts;
    for (QAction* a : tab.calibView->contextMenuActions) texts << a->text();
    // The order is part of the contract, so the texts are compared as a list.
    EXPECT_EQ(texts, (QStringList{"Delete point", "Focus max.", "Delete max."}));
    // No images: no plane, no camera, nothing shown.
    tab.setTABpar(true, false);
    // With nothing loaded, the plane and the upper limit of its spin box must both be 0, so that
    // no plane can be chosen.
    EXPECT_EQ(tab.VISpar()["plane"].toInt(), 0);
    EXPECT_EQ(u.spin_plane->maximum(), 0);
    EXPECT_FALSE(u.g_Image->isEnabled());
    EXPECT_TRUE(u.status_R->text().isEmpty());
}
