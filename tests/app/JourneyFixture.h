#pragma once
// A window driven as a user drives it, for the whole-job tests: four
// synthetic 16-bit pairs with a known displacement, the explorer's buttons,
// the tabs' own widgets, Run, and every message box collected.

#include "WindowFixture.h"

#include "ModalTools.h"
#include "ReadOnlyFolder.h"
#include "app/Inheritance.h"
#include "app/RunQueue.h"
#include "core/Saving_tools.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "tabs/Input_Tab.h"
#include "tabs/Input_Tab_import.h"
#include "tabs/Input_Tab_tools.h"
#include "tabs/Output_Tab.h"
#include "tabs/Process_Tab.h"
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

#include <cmath>

using namespace pipeline_test;

constexpr int kPairs = 4;

inline const QString kNothingToRun = QStringLiteral(
    "No valid process found in the present projects!\nPlease, check for critical issues related to each step of the "
    "defined processes.");

class JourneyTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Named as the synthpiv tool names them (README): img0001_a.tif, ...
        writePairs(imgFolder(), kPairs, 256);
        QDir().mkpath(outFolder());
        QDir img(imgFolder());
        for (int k = 0; k < kPairs; ++k)
            for (int f = 0; f < 2; ++f)
                ASSERT_TRUE(img.rename(frameName(k, f), QStringLiteral("img%1_%2.tif")
                                                            .arg(k + 1, 4, 10, QLatin1Char('0'))
                                                            .arg(QLatin1Char(f == 0 ? 'a' : 'b'))));
    }

    QString imgFolder() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/img/"); }
    QString outFolder() const { return QDir(tmp.path()).canonicalPath() + QStringLiteral("/results/"); }
    QString resultRoot() const { return outFolder() + QStringLiteral("out_Fluxa/first"); }

    Ui_gFluxa& form() { return window->form(); }
    Fluxa_Explorer& explorer() { return *form().Explorer; }
    Input_Tab& input() { return *dynamic_cast<Input_Tab*>(window->w_Input); }
    Output_Tab& output() { return *dynamic_cast<Output_Tab*>(window->w_Output); }
    Process_Tab& process() { return *dynamic_cast<Process_Tab*>(window->w_Process); }
    Value shownStep() { return window->form().tabAreaWidget->TABpar()["ind"]; }
    ITEpar& item(int step) { return *itemAt(window->itemList(), address(0, 0, 0, step, 0)); }

    // New project, PIV process, its minimum step switched on.
    void newPivProcess() {
        gFluxa& w = *window;
        w.show();
        ASSERT_TRUE(waitForPool());
        ASSERT_TRUE(w.FlagParPoolInit);
        explorer().projectActionBar->button("new")->click();
        QApplication::processEvents();
        ASSERT_EQ(w.itemList().list()[0].size(), 1u);
        explorer().addProcess(ProcessTypes::piv);
        QApplication::processEvents();
        StepButton* min = explorer().stepButtonBar->buttons.value(StepTypes::min);
        ASSERT_TRUE(min && min->isVisible() && min->isEnabled());
        min->click();
        QApplication::processEvents();
        ASSERT_TRUE(item(0)["active"].toBool());
    }
    // Shows the minimum step as a click on its row does.
    void showMinStep() {
        ProcessTree* tree = explorer().processTree;
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        explorer().processTree_item_selection(tree);
        QApplication::processEvents();
        ASSERT_EQ(shownStep()[3].toInt(), 0);
    }
    // Every message box shown until the test ends: its text, answered with
    // its default (or first) button.
    void collectBoxes() {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes << box->text();
            if (QAbstractButton* b = box->defaultButton()) b->click();
            else box->done(0);
        });
        poll->start(5);
    }
    // Shows a step as its step button does.
    void showStep(int type) {
        explorer().stepButtonBar->buttons.value(type)->click();
        QApplication::processEvents();
    }
    // Types a folder into the Input tab and waits for the scan and import.
    void typeImageFolder(const QString& folder) {
        QLineEdit* path = input().inpUi().line_edit_path;
        path->setText(folder);
        emit path->returnPressed();
        // The scan and the import run in the background.
        ASSERT_TRUE(waitFor([&] {
            return !input().FlagAsyncCallEvaluation() && !input().imTreeWidget()->imTree->itemWorker;
        }));
        QApplication::processEvents();
    }
    // Output folder, root and result type through the Output tab.
    void chooseOutput(const QString& folder, const QString& root) {
        Ui_OutputTab& ui = output().outUi();
        if (ui.radio_Same_as_input->isChecked()) ui.radio_Same_as_input->click();
        ASSERT_FALSE(output().TABpar()["FlagSame_as_input"].toBool());
        ui.line_edit_path->setText(folder);
        emit ui.line_edit_path->returnPressed();
        ui.line_edit_root->setText(root);
        emit ui.line_edit_root->returnPressed();
        ui.combo_outType->setCurrentIndex(0);
        emit ui.combo_outType->activated(0);
        QApplication::processEvents();
        EXPECT_EQ(output().TABpar()["root"].toText(), root);
    }
    void choosePreset(const QString& preset) {
        QComboBox* top = process().ui().combo_top;
        const int k = top->findText(preset);
        ASSERT_GE(k, 0) << preset.toStdString();
        top->setCurrentIndex(k);
        emit top->activated(k);
        QApplication::processEvents();
    }
    // Presses Run and waits for the queue to end.
    void pressRun() {
        if (!collecting) collectBoxes();
        collecting = true;
        QSignalSpy ended(window->runQueue, &RunQueue::runFinished);
        form().button_Run->click();
        // A refused queue ends at once, without a run.
        ASSERT_TRUE(ended.count() > 0 || !boxes.isEmpty() || ended.wait(50000));
        ASSERT_TRUE(waitFor([this] { return window->FlagRun() == RunControl::idle; }));
    }

    // The whole set-up of the first PIV, ready to run.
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

    QTemporaryDir tmp;
    QStringList boxes;
    bool collecting = false;
};

inline double meanOf(const MatVar& v) {
    double sum = 0;
    int n = 0;
    for (double x : v.data)
        if (std::isfinite(x)) sum += x, ++n;
    return n ? sum / n : NAN;
}

