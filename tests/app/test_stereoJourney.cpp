// A stereo PIV job through the window, as a user does it: a stereo process,
// the calibration files of its two cameras in the calibration step, the
// disparity step started one millimetre off the laser plane, the stereo step,
// Run. The plane the disparity step finds must reach the stereo step, and the
// three-component field must match the one the images were made with.

#include "JourneyWindow.h"

#include "app/Inheritance.h"
#include "calibration/Calibration_Tab.h"
#include "core/dataTreePar.h"
#include "gui/TabAreaWidget.h"
#include "tabs/Vis_Tab.h"
#include "tabs/Input_Tab_import.h"
#include "tests/processing/PipelineFixture.h"
#include "tools/synthstereo/SynthStereo.h"
#include "ui_Calibration_Tab.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

using namespace pipeline_test;

namespace {

constexpr int kPairs = 4; // more pairs than cameras: the pair number is the longer sequence of the names

// Displacement, mm per frame interval, at a world point.
std::array<double, 3> field3(double x, double y, double) { return {0.3 + 0.004 * y, -0.2 + 0.003 * x, 0.15}; }

synthstereo::Params sceneParams() {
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
        // Named so that the Input tab finds both cameras' frames: cam1_a0001.tif, ...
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
    QString resultRoot(const QString& root) const { return outFolder() + QStringLiteral("out_Fluxa/") + root; }

    Calibration_Tab& calibration() { return *dynamic_cast<Calibration_Tab*>(window->w_Calibration); }
    gFluxa_Tab& disparity() { return *window->w_Process_Disp; }

    // Shows step c of the process as a click on its row does.
    void showStepRow(int c) {
        ProcessTree* tree = explorer().processTree;
        tree->setCurrentItem(tree->topLevelItem(0)->child(c));
        explorer().processTree_item_selection(tree);
        QApplication::processEvents();
        ASSERT_EQ(shownStep()[3].toInt(), c);
    }
    // A value typed into a spin box of a tab, then Return.
    template <class Spin, class T> void typeInto(gFluxa_Tab& tab, const char* name, T value) {
        auto* spin = tab.findChild<Spin*>(QString::fromLatin1(name));
        ASSERT_TRUE(spin) << name;
        spin->setValue(value);
        const auto edited = tab.callbackOf(QString::fromLatin1(name));
        ASSERT_TRUE(edited) << name;
        edited();
        QApplication::processEvents();
    }
    void typeText(gFluxa_Tab& tab, const char* name, const QString& text) {
        auto* edit = tab.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(edit) << name;
        edit->setText(text);
        const auto edited = tab.callbackOf(QString::fromLatin1(name));
        ASSERT_TRUE(edited) << name;
        edited();
        QApplication::processEvents();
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
    // a plane 1 mm off the true one, and small windows for small images.
    void setUpDisparity() {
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
        typeText(disparity(), "line_edit_IW", QStringLiteral("64, 64, 32, 32"));
        typeInto<QSpinBox>(disparity(), "spin_Nit", 3);
        typeInto<QSpinBox>(disparity(), "spin_SemiWidth_Epipolar", 8);
        typeInto<QSpinBox>(disparity(), "spin_Filter_SemiWidth", 2);
        typeInto<QDoubleSpinBox>(disparity(), "spin_Threshold", 0.1);
        EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 1) << output().TABpar()["warningMessage"].toText().toStdString();
        EXPECT_NE(item(kDisp)["OptionDone"].toInt(), 0) << item(kDisp)["warningMessage"].toText().toStdString();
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

    // Checks the results of a whole run on disk and in the records.
    void expectStereoResults() {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        for (int s : {kDisp, kStereo})
            EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized)
                << s << item(s).procdata()["Log"].toText().toStdString();
        EXPECT_EQ(item(kDisp)["progress"].toInt(), 3);
        EXPECT_EQ(item(kStereo)["progress"].toInt(), kPairs);

        // The plane found, in the disparity step's file and in both steps' Output records.
        EXPECT_TRUE(QFileInfo::exists(resultRoot("disp") + ".clz"));
        for (int s : {kDisp, kStereo}) {
            const Value outputs = *tabVersions(window->itemList(), "Output", address(0, 0, 0, s, 0));
            const TABpar& OUT = outputs[outputs.size() - 1].record();
            EXPECT_NEAR(OUT["zconst"].toDouble(), scene.plane[0], 0.05) << s;
            EXPECT_NEAR(OUT["xterm"].toDouble(), scene.plane[1], 1e-3) << s;
            EXPECT_NEAR(OUT["yterm"].toDouble(), scene.plane[2], 1e-3) << s;
        }
        // The stereo step ran on it.
        const ValueMap& used = item(kStereo).procdata()["OUT_dict"].map();
        EXPECT_NEAR(used.at("zconst").toDouble(), scene.plane[0], 0.05);

        // Every pair's file, and a mean field of three components that matches
        // the truth at each vector: rms under 2 % of the largest displacement
        // per component, the out-of-plane mean within 0.05 px.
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
            EXPECT_LT(rms, 0.02 * maxD[c]) << "component " << c;
        }
        EXPECT_NEAR(sumW / n * res, 0.15 * res, 0.05);
    }

    // The window, its Vis tab open on the stereo step's mean, light and dark.
    void grabVis(const QString& name) {
        const QByteArray dir = qgetenv("FLUXA_JOURNEY_SHOTS");
        if (dir.isEmpty()) return;
        TabAreaWidget* area = form().tabAreaWidget;
        // The Log pane closed, the Vis pane open: the field has the room.
        if (auto* close = window->w_Log->findChild<QAbstractButton*>(QStringLiteral("button_close_tab"));
            close && window->w_Log->isVisible())
            close->click();
        const int k = int(area->tabWidgets.indexOf(static_cast<gFluxa_Tab*>(window->w_Vis)));
        if (k >= 0 && !window->w_Vis->isVisible()) area->buttons[k]->click();
        window->resize(1600, 1000);
        for (int dark : {0, 1}) {
            window->setGFluxaPalette(dark);
            QApplication::processEvents();
            waitFor([] { return false; }, 300);
            window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1_%2.png").arg(name, dark ? "dark" : "light"));
        }
        window->setGFluxaPalette(0);
    }


    static constexpr int kCal = 0, kDisp = 2, kStereo = 3;
    synthstereo::Params scene = sceneParams();
};

} // namespace

TEST_F(StereoJourneyTest, DisparityThenStereoStepsOnTheCalibrationFilesOfTheCalibrationStep) {
    make();
    newProcess(ProcessTypes::spiv);
    ASSERT_FALSE(HasFatalFailure());
    QStringList cal;
    for (int c = 0; c < 2; ++c) {
        cal << folder() + QStringLiteral("cam%1.cal").arg(c + 1);
        synthstereo::writeCal(scene, c, cal.back().toStdString());
    }
    importCalibrationFiles(cal);
    setUpDisparity();
    setUpStereo();
    ASSERT_FALSE(HasFatalFailure());

    pressRun(120000);
    EXPECT_EQ(item(kCal)["flagRun"].toInt(), RunState::finalized) << "a ready calibration step counts as done";
    expectStereoResults();
    grabVis(QStringLiteral("stereo_files"));
}
