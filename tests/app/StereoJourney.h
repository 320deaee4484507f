#pragma once
// The stereo PIV journey through the window (tests/app/test_stereoJourney.cpp
// and the README walk of its test images): a stereo process, its calibration
// step (imported files or the calibration tool, with the reference dots
// clicked on the view), the disparity and stereo steps, Run, and the checks of
// what the run wrote.

#include "JourneyWindow.h"
#include "app/WindowLook.h"
#include "core/ItemAddress.h"

#include "app/Inheritance.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/FluxaTable.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "calibration/calib.h"
#include "calibration/calibView.h"
#include "core/dataTreePar.h"
#include "gui/TabAreaWidget.h"
#include "tabs/input/Input_Tab_import.h"
#include "tabs/vis/Vis_Tab.h"
#include "tests/processing/PipelineFixture.h"
#include "tools/calibtarget/CalibTarget.h"
#include "tools/synthstereo/SynthStereo.h"
#include "ui_Calibration_Tab.h"
#include "ui_Input_Tab_Mivra.h"
#include "ui_Vis_Tab.h"
#include "ui_Vis_Tab_Mivra.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace stereojourney {

using namespace pipeline_test;

constexpr int kPairs = 4; // more pairs than cameras: the pair number is the longer sequence of the names

// Displacement, mm per frame interval, at a world point.
inline std::array<double, 3> field3(double x, double y, double) { return {0.3 + 0.004 * y, -0.2 + 0.003 * x, 0.15}; }

inline synthstereo::Params sceneParams() {
    synthstereo::Params p;
    p.width = p.height = 320;
    p.plane = {0.4, 0.03, -0.02};
    // Thin enough for the disparity step to find the plane, thick enough
    // for the out-of-plane motion (a quarter of it) to keep most particles.
    p.sheetThickness = 0.6;
    return p;
}

class StereoJourneyTest : public JourneyWindowTest {
protected:
    void SetUp() override {
        JourneyWindowTest::SetUp();
        qputenv("FLUXA_DISPARITYPAUSE", "0");
        QDir().mkpath(imgFolder());
        QDir().mkpath(outFolder());
    }
    // The particle images of `scene`, named so that the Input tab finds both
    // cameras' frames: cam1_a0001.tif, ...
    void writeImages() {
        for (int k = 0; k < kPairs; ++k) {
            const auto s = synthstereo::generate(scene, field3, k);
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < 2; ++f)
                    synthstereo::writeImage(s.images[c][f], (imgFolder() + QStringLiteral("cam%1_%2%3.tif")
                                                                               .arg(c + 1)
                                                                               .arg(QLatin1Char(f ? 'b' : 'a'))
                                                                               .arg(k + 1, 4, 10, QLatin1Char('0')))
                                                                .toStdString());
        }
    }
    void TearDown() override {
        JourneyWindowTest::TearDown();
        qunsetenv("FLUXA_DISPARITYPAUSE");
    }

    QString folder() const { return QDir(tmp.path()).canonicalPath() + QLatin1Char('/'); }
    QString imgFolder() const { return folder() + QStringLiteral("img/"); }
    QString outFolder() const { return folder() + QStringLiteral("results/"); }
    virtual QString resultRoot(const QString& root) const { return outFolder() + QStringLiteral("out_Fluxa/") + root; }

    Calibration_Tab& calibration() { return *dynamic_cast<Calibration_Tab*>(window->w_Calibration()); }
    gFluxa_Tab& disparity() { return *window->w_Process_Disp(); }

    // Shows step c of the process as a click on its row does.
    void showStepRow(int c) {
        clickStepRow(0, c);
        ASSERT_EQ(shownStep()[3].toInt(), c);
    }
    // A widget of a tab set as a user does, then its edit handler (Return).
    template <class W, class Set> void editWidget(gFluxa_Tab& tab, const char* name, Set set) {
        auto* w = tab.findChild<W*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        set(*w);
        const auto edited = tab.callbackOf(QString::fromLatin1(name));
        ASSERT_TRUE(edited) << name;
        edited();
        QApplication::processEvents();
    }
    template <class Spin, class T> void typeInto(gFluxa_Tab& tab, const char* name, T value) {
        editWidget<Spin>(tab, name, [&](Spin& spin) { spin.setValue(value); });
    }
    void typeText(gFluxa_Tab& tab, const char* name, const QString& text) {
        editWidget<QLineEdit>(tab, name, [&](QLineEdit& edit) { edit.setText(text); });
    }

    // The images of the scene, the window, a new stereo process whose
    // calibration step takes the scene's calibration files.
    void newStereoProcessOnCalibrationFiles() {
        writeImages();
        make();
        newProcess(ProcessTypes::spiv);
        ASSERT_FALSE(HasFatalFailure());
        importCalibrationFiles(writeCalibrationFiles());
    }
    // The calibration step takes the two cameras' files through its import.
    void importCalibrationFiles(const QStringList& files) {
        showStepRow(kCal);
        calibration().askCalibrationFiles = [files] { return files; };
        calibration().ui().button_import->click();
        QApplication::processEvents();
        ASSERT_EQ(calibration().TABpar()["calList"].toTextList(), files);
        EXPECT_EQ(item(kCal)["OptionDone"].toInt(), 1) << item(kCal)["warningMessage"].toText().toStdString();
    }

    // The disparity step: images, output, the region seen by both cameras,
    // a plane 1 mm off the true one (and 1 degree turned about y when
    // tilted); the disparity tab as it opens.
    void setUpDisparityStart(bool tilted = false) {
        showStepRow(kDisp);
        typeImageFolder(imgFolder());
        ASSERT_EQ(input().TABpar()["ncam"].toInt(), 2);
        ASSERT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), kPairs);
        EXPECT_EQ(input().TABpar()["calList"].toTextList().size(), 2);
        chooseOutputFolder(outFolder(), QStringLiteral("disp"));
        const auto region = synthstereo::commonRegion(scene, 1.0);
        typeInto<QDoubleSpinBox>(output(), "spin_x_min", region[0]);
        typeInto<QDoubleSpinBox>(output(), "spin_x_max", region[1]);
        typeInto<QDoubleSpinBox>(output(), "spin_y_min", region[2]);
        typeInto<QDoubleSpinBox>(output(), "spin_y_max", region[3]);
        typeInto<QDoubleSpinBox>(output(), "spin_zconst", scene.plane[0] + 1.0);
        if (tilted) typeInto<QDoubleSpinBox>(output(), "spin_xterm", scene.plane[1] + std::tan(M_PI / 180));
    }
    // The disparity tab as it opens.
    void expectDisparityDefaults() {
        const PROpar_Disp defaults;
        for (const char* f : {"Nit", "frames", "IntIniz", "Vect", "SemiWidth_Epipolar", "Filter_SemiWidth", "Threshold",
                              "Nit_OutDet", "Std_Threshold"})
            EXPECT_EQ(disparity().TABpar()[f], defaults[f]) << f;
        EXPECT_DOUBLE_EQ(disparity().TABpar()["Threshold"].toDouble(), 0.5);
    }
    // The disparity step can run: its Output tab and the step are ready.
    void expectDisparityReady() {
        EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 1)
            << output().TABpar()["warningMessage"].toText().toStdString();
        EXPECT_NE(item(kDisp)["OptionDone"].toInt(), 0) << item(kDisp)["warningMessage"].toText().toStdString();
    }
    // ... with small windows for small images.
    void setUpDisparity() {
        setUpDisparityStart();
        typeText(disparity(), "line_edit_IW", QStringLiteral("64, 64, 32, 32"));
        typeInto<QSpinBox>(disparity(), "spin_Nit", 3);
        typeInto<QSpinBox>(disparity(), "spin_SemiWidth_Epipolar", 8);
        typeInto<QSpinBox>(disparity(), "spin_Filter_SemiWidth", 2);
        typeInto<QDoubleSpinBox>(disparity(), "spin_Threshold", 0.1);
        expectDisparityReady();
    }

    // The stereo step took the images, the output and the region of the
    // disparity step; it writes under its own root.
    void setUpStereo() {
        showStepRow(kStereo);
        EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
        EXPECT_EQ(output().TABpar()["path"].toText(), outFolder());
        EXPECT_DOUBLE_EQ(output().TABpar()["zconst"].toDouble(), scene.plane[0] + 1.0);
        chooseOutputFolder(outFolder(), QStringLiteral("stereo"));
        EXPECT_TRUE(output().TABpar()["FlagDISP"].toBool());
        EXPECT_FALSE(output().TABpar()["unit"].toBool()) << "physical units: mm and, with dt 1000 us, mm per interval";
        EXPECT_DOUBLE_EQ(output().TABpar()["dt"].toDouble(), 1000.0);
    }

    // The plane the disparity step found, in the newest Output record of step s.
    void expectScenePlaneIn(int s) {
        const Value outputs = *tabVersions(window->itemList(), "Output", ItemAddress::of(0, 0, 0, s, 0));
        const TABpar& OUT = outputs[outputs.size() - 1].record();
        EXPECT_NEAR(OUT["zconst"].toDouble(), scene.plane[0], 0.05) << s;
        EXPECT_NEAR(OUT["xterm"].toDouble(), scene.plane[1], 1e-3) << s;
        EXPECT_NEAR(OUT["yterm"].toDouble(), scene.plane[2], 1e-3) << s;
    }
    // The disparity iterations chain, so `lost`, one of the step's files,
    // gone as its last iteration sends its result, makes the step not done,
    // named in its log and in the run's end box; Run does the whole step
    // again and writes the file back.
    void expectDisparityFileGoneMakesRunDoTheStepAgain(const QString& lost) {
        std::atomic<bool> dispRuns = false;
        std::atomic<bool> removed = false;
        QObject::connect(&window->runQueue()->runner(), &StepRunner::indProcChanged, window.get(),
                         [&](int) { dispRuns = item(kDisp).procdata()["flagRun"].toInt() == RunState::running; });
        testSeams::pairResultSent = [&](int index) {
            if (dispRuns && index == 2 && !removed) removed = QFile::remove(lost);
        };
        pressRun(120000);
        testSeams::pairResultSent = {};
        ASSERT_TRUE(removed);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("1 of its 7 files: ") + lost)) << boxes[0].toStdString();
        EXPECT_NE(item(kDisp)["flagRun"].toInt(), RunState::finalized);
        EXPECT_TRUE(item(kDisp).procdata()["Log"].toText().contains(lost));

        boxes.clear();
        pressRun(120000);
        expectStereoResults();
        EXPECT_TRUE(QFileInfo::exists(lost));
    }
    // Checks the results of a whole run on disk and in the records.
    void expectStereoResults(int disparityIterations = 3) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        for (int s : {kDisp, kStereo})
            EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized)
                << s << item(s).procdata()["Log"].toText().toStdString();
        EXPECT_EQ(item(kDisp)["progress"].toInt(), disparityIterations);
        EXPECT_EQ(item(kStereo)["progress"].toInt(), kPairs);

        // The plane found, in the disparity step's file and in both steps' Output records.
        EXPECT_TRUE(QFileInfo::exists(resultRoot("disp") + ".clz"));
        for (int s : {kDisp, kStereo}) expectScenePlaneIn(s);
        // The stereo step ran on it.
        const ValueMap& used = item(kStereo).procdata()["OUT_dict"].map();
        EXPECT_NEAR(used.at("zconst").toDouble(), scene.plane[0], 0.05);

        // Every pair's file, and a mean field of three components that matches
        // the truth at each vector: rms under 2 % of the largest displacement
        // per component, or under 0.03 px where that is less than 0.03 px (a
        // good correlation's own error), the out-of-plane mean within 0.05 px.
        for (int n = 1; n <= kPairs; ++n)
            EXPECT_TRUE(QFileInfo::exists(resultRoot("stereo") + QStringLiteral("_%1.mat").arg(n))) << n;
        const auto mean = readMat(resultRoot("stereo") + ".mat");
        ASSERT_TRUE(mean) << resultRoot("stereo").toStdString();
        for (const char* v : {"x", "y", "U", "V", "W"}) ASSERT_TRUE(mean->names.contains(v)) << v;
        const MatVar &x = (*mean)["x"], &y = (*mean)["y"];
        const MatVar* comp[3] = {&(*mean)["U"], &(*mean)["V"], &(*mean)["W"]};
        double se[3] = {0, 0, 0}, maxD[3] = {0, 0, 0}, sumW = 0;
        int n = 0;
        for (std::size_t k = 0; k < x.data.size(); ++k) {
            const auto d = field3(x.data[k], y.data[k], 0);
            bool finite = true;
            for (const MatVar* c : comp) finite = finite && std::isfinite(c->data[k]);
            if (!finite) continue;
            for (int c = 0; c < 3; ++c) {
                se[c] += std::pow(comp[c]->data[k] - d[c], 2);
                maxD[c] = std::max(maxD[c], std::abs(d[c]));
            }
            sumW += comp[2]->data[k];
            ++n;
        }
        ASSERT_GT(n, 50);
        const double res = item(kStereo).procdata()["res"].toDouble(); // pixels per mm
        ASSERT_GT(res, 1.0);
        for (int c = 0; c < 3; ++c) {
            const double rms = std::sqrt(se[c] / n);
            EXPECT_LT(rms, std::max(0.02 * maxD[c], 0.03 / res)) << "component " << c << ", " << rms * res << " px";
        }
        EXPECT_NEAR(sumW / n * res, 0.15 * res, 0.05);
    }

    // The Log pane closed and the Vis pane brought into view with its button,
    // in a large window: the field has the room.
    void showVisPane() {
        window->resize(1600, 1000);
        if (auto* close = window->w_Log()->findChild<QAbstractButton*>(QStringLiteral("button_close_tab"));
            close && window->w_Log()->isVisible())
            close->click();
        ASSERT_TRUE(window->w_Vis()->buttonTab());
        window->w_Vis()->buttonTab()->click();
        QApplication::processEvents();
    }
    // The window, its Vis tab open on the stereo step's mean, light and dark.
    void grabVis(const QString& name) {
        const QByteArray dir = qgetenv("FLUXA_JOURNEY_SHOTS");
        if (dir.isEmpty()) return;
        showVisPane();
        for (int dark : {0, 1}) {
            window->look().setGFluxaPalette(dark);
            QApplication::processEvents();
            waitFor([] { return false; }, 300);
            window->grab().save(QString::fromLocal8Bit(dir) +
                                QStringLiteral("/%1_%2.png").arg(name, dark ? "dark" : "light"));
        }
        window->look().setGFluxaPalette(0);
    }

    // ---------------------------------------------------------------- calibration tool

    // Target images of both cameras: a plane of white dots 2 mm apart at
    // each z, seen by the cameras that took the particle images.
    void renderTargets() {
        for (int c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < kTargetZ.size(); ++k) {
                calibtarget::Params t;
                t.width = scene.width;
                t.height = scene.height;
                t.seed = 7 + k + 100 * std::size_t(c);
                t.model = scene.camera.model;
                t.camera = synthstereo::cameraConstants(scene, c);
                t.target.whiteDots = true;
                t.target.pitchX = t.target.pitchY = 2;
                t.target.dotDiameter = 0.5;
                t.target.iMin = t.target.jMin = -9;
                t.target.iMax = t.target.jMax = 9;
                t.pose.T = Eigen::Vector3d(0, 0, kTargetZ[k]);
                t.noise = 0.004;
                targets[c].push_back(calibtarget::render(t));
                calibtarget::writeTiff(targets[c].back().image, targetFile(int(k), c + 1).toStdString());
            }
    }
    QString targetFolder() const { return folder() + QStringLiteral("targets/"); }
    QString targetFile(int k, int cam) const {
        return targetFolder() + QStringLiteral("tgt_%1_cam%2.tif").arg(k).arg(cam);
    }

    Input_Tab_Mivra& mivraInput() { return *dynamic_cast<Input_Tab_Mivra*>(window->w_Input_Mivra()); }
    Vis_Tab_Mivra& mivraVis() { return *dynamic_cast<Vis_Tab_Mivra*>(window->w_Vis_Mivra()); }
    gFluxa_Tab& mivraProcess() { return *window->w_Process_Mivra(); }
    CalibView& view() { return *mivraVis().calibView; }

    // The tool button on the Calibration tab of the step on show.
    void switchCalibrationToolOn() {
        QAbstractButton* tool = calibration().findChild<QAbstractButton*>(QStringLiteral("button_Mivra"));
        ASSERT_TRUE(tool);
        if (!tool->isChecked()) tool->click();
        QApplication::processEvents();
        ASSERT_TRUE(calibration().TABpar()["FlagMivra"].toBool());
        ASSERT_TRUE(form().button_Run_Mivra->isVisible());
    }
    // The calibration tool of the calibration step, set up for camera 1:
    // the target images with their z, white dots of 8 pixels 2 mm apart, a
    // pinhole camera without distortion.
    void setUpCalibrationTool() {
        showStepRow(kCal);
        switchCalibrationToolOn();
        ASSERT_FALSE(HasFatalFailure());

        Ui_InputTab_Mivra& in = mivraInput().ui();
        if (!in.radio_Cam->isChecked()) in.radio_Cam->click();
        QStringList files;
        for (std::size_t k = 0; k < kTargetZ.size(); ++k) files << targetFile(int(k), 1);
        mivraInput().askImageFiles = [files](const QString&) { return files; };
        in.button_import->click();
        QApplication::processEvents();
        typeText(mivraInput(), "line_edit_cameras", QStringLiteral("1"));
        for (std::size_t k = 0; k < kTargetZ.size(); ++k)
            mivraInput().table()->item(int(k), 1)->setText(QString::number(kTargetZ[k]));
        typeText(mivraInput(), "line_edit_root_out", QStringLiteral("cal"));
        const TABpar& INP = mivraInput().TABpar();
        ASSERT_EQ(INP["filenames"].size(), kTargetZ.size());
        ASSERT_EQ(INP["plapar"][2].toDoubleList(), std::vector<double>{kTargetZ[2]});
        EXPECT_TRUE(INP["errorMessage"].toText().isEmpty()) << INP["errorMessage"].toText().toStdString();

        auto* color = mivraProcess().findChild<QPushButton*>(QStringLiteral("button_DotColor"));
        ASSERT_TRUE(color);
        if (mivraProcess().TABpar()["DotColor"].toInt() != 1) color->click();
        chooseIn(mivraProcess(), "combo_DotTypeSearch", 1);
        chooseIn(mivraProcess(), "combo_CorrMod", 0);
        typeInto<QSpinBox>(mivraProcess(), "spin_DotDiam", 8);
        typeInto<QDoubleSpinBox>(mivraProcess(), "spin_DotDx", 2.0);
        typeInto<QDoubleSpinBox>(mivraProcess(), "spin_DotDy", 2.0);
        const TABpar& PRO = mivraProcess().TABpar();
        EXPECT_EQ(PRO["DotColor"].toInt(), 1);
        EXPECT_EQ(PRO["CalibProcType"].toInt(), 0);
        EXPECT_EQ(PRO["CorrMod"].toInt(), 0);
        EXPECT_DOUBLE_EQ(PRO["DotDx"].toDouble(), 2.0);
    }
    void chooseIn(gFluxa_Tab& tab, const char* name, int index) {
        auto* combo = tab.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(combo) << name;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        QApplication::processEvents();
    }

    // Where the reference point the running task asks for lies in the image
    // of camera `cam` (1 or 2): the origin dot, then its neighbours along x and y.
    QPointF truthOfPick(int cam) {
        Calib& calib = *view().calib;
        static const int ij[3][2] = {{0, 0}, {0, 1}, {1, 0}};
        const int k = calib.flagRicerca - 1;
        const calibtarget::Dot* d = targets[cam - 1][std::size_t(calib.plane.load())].dot(0, ij[k][0], ij[k][1]);
        return QPointF(d->x, d->y);
    }
    // Runs the event loop until the tool is idle again; each pick asked for
    // is a click on the reference dot, as the user makes it.
    bool clickPicksUntilIdle(int cam, int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (view().flagGetPoint && view().pointRequests > answeredPicks) {
                const QPointF at = (missedPicks.isEmpty() ? truthOfPick(cam) : missedPicks.takeFirst()) * view().scaleFactor;
                QMouseEvent release(QEvent::MouseButtonRelease, at, view().mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&view(), &release);
                answeredPicks = view().pointRequests;
                ++picks;
            }
            if (view().flagCurrentTask == CalibTasks::stop && !view().workerAlive()) {
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }
    // The tool's Run, which searches the planes, until it waits for the user.
    void findPlanesWithTool(int cam) {
        picks = 0;
        form().button_Run_Mivra->click();
        ASSERT_TRUE(mivraVis().VISpar()["FlagRunning"].toBool()) << boxes.join("\n").toStdString();
        ASSERT_TRUE(clickPicksUntilIdle(cam))
            << "picks " << picks << ", asked " << view().pointRequests << ", task " << int(view().flagCurrentTask)
            << ", plane " << view().calib->plane.load() << ", image shown " << !view().pixmap().isNull() << "\n"
            << boxes.join("\n").toStdString() << "\n"
            << mivraVis().ui().log->toPlainText().toStdString();
    }
    // Run, the picks, Calibrate, Save: the camera's file joins the list.
    void calibrateCamera(int cam) {
        if (cam > 1) typeText(mivraInput(), "line_edit_cameras", QString::number(cam));
        ASSERT_EQ(mivraInput().TABpar()["cams"], Value::listOf({cam}));
        runCalibrationTool(cam);
        EXPECT_EQ(calibration().TABpar()["calList"].size(), std::size_t(cam));
    }
    // The tool's Run, with the reference dots clicked when the search asks for
    // them; then Calibrate and Save.
    void runCalibrationTool(int cam) {
        findPlanesWithTool(cam);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GE(picks, 3);
        for (int s : view().calib->cal.vect.flagPlane) EXPECT_EQ(s, 0) << "every plane's dots found";
        mivraVis().ui().button_calibrate->click();
        ASSERT_TRUE(clickPicksUntilIdle(cam));
        ASSERT_TRUE(view().calib->FlagCalibration.load()) << mivraVis().ui().log->toPlainText().toStdString();
        form().button_Run_Mivra->click(); // Save
        ASSERT_TRUE(waitFor([this] { return !mivraVis().VISpar()["FlagRunning"].toBool(); }));
    }

    int picks = 0, answeredPicks = 0;
    QList<QPointF> missedPicks; // image points clicked before the reference dots
    std::array<std::vector<calibtarget::Rendering>, 2> targets;
    static inline const std::vector<double> kTargetZ{-2.0, 0.0, 2.0};

    static constexpr int kCal = 0, kDisp = 2, kStereo = 3;
    synthstereo::Params scene = sceneParams();

    // The two cameras' calibration files of the scene, as the stereo tests make them.
    QStringList writeCalibrationFiles() {
        QStringList cal;
        for (int c = 0; c < 2; ++c) {
            cal << folder() + QStringLiteral("cam%1.cal").arg(c + 1);
            synthstereo::writeCal(scene, c, cal.back().toStdString());
        }
        return cal;
    }
};

} // namespace stereojourney
