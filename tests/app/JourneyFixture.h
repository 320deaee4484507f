#pragma once
// A window driven as a user drives it, for the whole-job tests: four
// synthetic 16-bit pairs with a known displacement, the explorer's buttons,
// the tabs' own widgets, Run, and every message box collected.

#include "JourneyWindow.h"

#include "ModalTools.h"
#include "ReadOnlyFolder.h"
#include "app/Inheritance.h"
#include "app/RunQueue.h"
#include "core/Saving_tools.h"
#include "processing/stepRunner.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_import.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/output/Output_Tab.h"
#include "tabs/process/Process_Tab.h"
#include "tabs/vis/Vis_Tab.h"
#include "tests/processing/PipelineFixture.h"
#include "ui_Input_Tab.h"
#include "ui_Output_Tab.h"
#include "ui_Process_Tab.h"
#include "ui_gFluxa.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>

#include <QTimer>

#include <atomic>
#include <cmath>

using namespace pipeline_test;

constexpr int kPairs = 4;

inline const QString kNothingToRun = QStringLiteral(
    "No valid process found in the present projects!\nPlease, check for critical issues related to each step of the "
    "defined processes.");

inline double meanOf(const MatVar& v) {
    double sum = 0;
    int n = 0;
    for (double x : v.data)
        if (std::isfinite(x)) sum += x, ++n;
    return n ? sum / n : NAN;
}

class JourneyTest : public JourneyWindowTest {
protected:
    void TearDown() override {
        testSeams::pairTaskStart = {};
        testSeams::earlierPairConverted = {};
        JourneyWindowTest::TearDown();
    }
    void SetUp() override {
        JourneyWindowTest::SetUp();
        writeNamedPairs(imgFolder());
        QDir().mkpath(outFolder());
    }
    // The kPairs pairs in `folder`, named as the synthpiv tool names them
    // (README): img0001_a.tif, ...
    static void writeNamedPairs(const QString& folder) {
        writePairs(folder, kPairs, 256);
        QDir img(folder);
        for (int k = 0; k < kPairs; ++k)
            for (int f = 0; f < 2; ++f)
                ASSERT_TRUE(img.rename(frameName(k, f), QStringLiteral("img%1_%2.tif")
                                                            .arg(k + 1, 4, 10, QLatin1Char('0'))
                                                            .arg(QLatin1Char(f == 0 ? 'a' : 'b'))));
    }

    QString imgFolder() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/img/"); }
    QString outFolder() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/results/"); }
    QString resultRoot() const { return outFolder() + QStringLiteral("out_Fluxa/first"); }

    // New project, PIV process, its minimum step switched on.
    void newPivProcess() {
        newProcess(ProcessTypes::piv);
        StepButton* min = explorer().stepButtonBar->buttons.value(StepTypes::min);
        ASSERT_TRUE(min && min->isVisible() && min->isEnabled());
        min->click();
        QApplication::processEvents();
        ASSERT_TRUE(item(0)["active"].toBool());
    }
    // Shows the minimum step as a click on its row does.
    void showMinStep() {
        clickStepRow(0, 0);
        ASSERT_EQ(shownStep()[3].toInt(), 0);
    }
    // Output folder, root and result type through the Output tab.
    void chooseOutput(const QString& folder, const QString& root) {
        chooseOutputFolder(folder, root);
        Ui_OutputTab& ui = output().outUi();
        ui.combo_outType->setCurrentIndex(0);
        emit ui.combo_outType->activated(0);
        QApplication::processEvents();
    }

    // The whole set-up of the first PIV, ready to run.
    Vis_Tab& visTab() { return *dynamic_cast<Vis_Tab*>(window->w_Vis()); }
    // A window whose first PIV step has run to its end, its Vis tab brought
    // into view with its button.
    void runTheFirstPivAndShowItsVisTab() {
        make();
        setUpFirstPiv();
        ASSERT_FALSE(HasFatalFailure());
        pressRun();
        ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        ASSERT_TRUE(visTab().buttonTab());
        visTab().buttonTab()->click();
    }

    void setUpFirstPiv() {
        newPivProcess();
        ASSERT_EQ(shownStep()[3].toInt(), 0) << "the minimum step is shown once switched on";
        typeImageFolder(imgFolder());
        ASSERT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), kPairs);
        chooseOutput(outFolder(), QStringLiteral("first"));
        showStep(StepTypes::piv);
        ASSERT_EQ(shownStep()[3].toInt(), 1);
        // The PIV step took the images and the output of the step before it.
        EXPECT_EQ(input().TABpar()["path"].toText(), imgFolder());
        EXPECT_EQ(output().TABpar()["path"].toText(), outFolder());
        choosePreset(QStringLiteral("preview"));
    }

    // Step `step` of the second process made in the project, the first
    // one's row in the list once the first is in the bin.
    ITEpar& secondItem(int step) { return *itemAt(window->itemList(), ItemAddress::of(0, 0, 0, step, 0)); }
    // A second process of the project, set up as the first one and writing
    // under its root; its PIV step is shown. The first, run, goes to the bin
    // first: its results stay on disk as files of no step in the list (Run
    // starts no step over a listed step's files).
    void setUpSecondPivAtTheFirstRoot() {
        ProcessTree* tree = explorer().processTree;
        tree->setCurrentItem(tree->topLevelItem(0));
        explorer().processTree_item_selection(tree);
        QApplication::processEvents();
        explorer().processActionBar->button("delete")->click();
        QApplication::processEvents();
        ASSERT_EQ(tree->topLevelItemCount(), 0);
        explorer().addProcess(ProcessTypes::piv);
        QApplication::processEvents();
        StepButton* min = explorer().stepButtonBar->buttons.value(StepTypes::min);
        ASSERT_TRUE(min && min->isVisible() && min->isEnabled());
        min->click();
        QApplication::processEvents();
        ASSERT_EQ(shownStep()[2].toInt(), 0);
        typeImageFolder(imgFolder());
        chooseOutput(outFolder(), QStringLiteral("first"));
        showStep(StepTypes::piv);
        choosePreset(QStringLiteral("preview"));
    }

    // The mean file of the PIV step carries the displacement of the images.
    void expectTheImagesMean() {
        const auto mean = readMat(resultRoot() + ".mat");
        ASSERT_TRUE(mean) << resultRoot().toStdString();
        EXPECT_NEAR(meanOf((*mean)["U"]), kU, 0.05);
    }
    // From now on the PIV step's pairs from the k-th on wait until the run
    // is paused or stopped; the minimum step before it runs freely.
    void holdPivPairsFrom(int k) {
        pivStarted = false;
        QObject::connect(&window->runQueue()->runner(), &StepRunner::indProcChanged, window.get(),
                         [this](int pos) { pivStarted = pos == 1; });
        testSeams::pairTaskStart = [this, k](int i, const testSeams::WaitForExit& waitForExit) {
            if (pivStarted && i >= k) waitForExit(20);
        };
    }
    // Run, paused as soon as the PIV step has finalised k pairs (those after
    // the k-th wait for the pause).
    void runPausedAfterPivPairs(int k) {
        holdPivPairsFrom(k);
        int finalised = 0;
        const auto pauseAtK = QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                                               [&, k](int pos, int, int status, const Value&) {
                                                   if (pos == 1 && (status & FLAG_FINALIZED[0]) && ++finalised == k)
                                                       form().button_pause->click();
                                               });
        pressRun();
        testSeams::pairTaskStart = {};
        QObject::disconnect(pauseAtK);
    }
    // Run with no box on the way, the PIV step done with the images' mean.
    void runToTheImagesMean() {
        boxes.clear();
        pressRun();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
        expectTheImagesMean();
    }

    std::atomic<bool> pivStarted = false;
};

